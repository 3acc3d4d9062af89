/*
 * Copies GL textures and grabbed views into engine images, turns the state of a panel into a frame
 * value and judges whether two images agree. The texture reads need the view's GL context to be
 * current and the texture's real size from the caller, since the buffers are sized from it. The
 * frame value takes its radius from the last frame, so it is built after drawing. The comparisons
 * take the engine's image first and the GL one second, count the mismatches, write out the first
 * four and return an assertion result, so that EXPECT_TRUE prints the details.
 */
#include "EnginePostSupport.h"

#include "mrv/GlScene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace enginepost {

using splat::Rgba8;

namespace {
// Reads level 0 as RGBA into out, which must have room for the whole level. The texture binding
// and the pixel-store settings are pushed before and popped after, so the drawing state of the
// plug-in stays as it was.
void getTexImage(GLuint tex, GLenum type, void *out) {
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Rows must come without padding: under an alignment of 8, a row of 97 texels of four bytes
  // would take 392 bytes instead of 388, and the image would outgrow its buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, out);
  glPopClientAttrib();
  glPopAttrib();
}
} // namespace

splat::FloatImage readRed(GLuint tex, int w, int h) {
  // Goes through a full RGBA read and keeps channel 0, at the cost of a temporary image four times
  // the size.
  const splat::Rgba32fImage rgba = readRgba32(tex, w, h);
  splat::FloatImage out(w, h);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = rgba.pixels[i][0];
  return out;
}

splat::Rgba32fImage readRgba32(GLuint tex, int w, int h) {
  splat::Rgba32fImage out(w, h);
  getTexImage(tex, GL_FLOAT, out.pixels.data());
  return out;
}

splat::Rgba8Image readRgba8(GLuint tex, int w, int h) {
  splat::Rgba8Image out(w, h);
  getTexImage(tex, GL_UNSIGNED_BYTE, out.pixels.data());
  return out;
}

std::vector<Rgba8> readColorScale(GLuint tex1d) {
  // GL writes the whole level, so the scale texture must not have more than these 1024 texels.
  std::vector<Rgba8> texels(1024);
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glBindTexture(GL_TEXTURE_1D, tex1d);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glPopClientAttrib();
  glPopAttrib();
  return texels;
}

splat::Rgba8Image fromQImage(const QImage &image) {
  // This format fixes the byte order in memory to R, G, B, A on any platform, which the indexing
  // by 4 * x below relies on.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  splat::Rgba8Image out(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar *line = rgba.constScanLine(rgba.height() - 1 - y);
    for (int x = 0; x < rgba.width(); ++x)
      out.at(x, y) = Rgba8{line[4 * x], line[4 * x + 1], line[4 * x + 2], line[4 * x + 3]};
  }
  return out;
}

namespace {
Rgba8 rgba(const mrv::Color &c) { return Rgba8{c.getR(), c.getG(), c.getB(), c.getA()}; }

splat::NormalFilter filterOf(const std::string &name) {
  if (name == SOBEL_3X3) return splat::NormalFilter::Sobel3x3;
  if (name == SOBEL_5X5) return splat::NormalFilter::Sobel5x5;
  if (name == PREWITT_3X3) return splat::NormalFilter::Prewitt3x3;
  if (name == PREWITT_5X5) return splat::NormalFilter::Prewitt5x5;
  // A name that matches none of the four above counts as the 9x9 filter.
  return splat::NormalFilter::Filter9x9;
}
} // namespace

// Call it after a frame has been drawn, as the convolution radius comes from the component's last
// frame. The projection and the graph revision are not filled in and keep their defaults.
splat::FrameValue frameValueOf(testsupport::SplattingView &view, const std::vector<Rgba8> &colorScale) {
  GraphSplattingInteractorConfigWidget &p = view.panel();
  splat::FrameValue v;
  splat::SplatSettings &s = v.settings;
  s.edges = p.edgeSplatting();
  s.restriction = p.edgeSplattingRestriction();
  s.splatting = p.splattingEnabled();
  s.mapping = p.getMappingType() == LOGARITHMIC ? splat::Mapping::Logarithmic : splat::Mapping::Linear;
  s.radius = p.getSplattingRadius();
  s.sigma = p.getSplattingSigma();
  s.adjustToZoom = p.adjustSplattingToZoom();
  s.keepGraphImage = p.keepOriginalGraphImageInBackground();
  s.colorScale = colorScale;
  s.gradient = p.gradientColorScale();
  s.bumpmap = p.bumpmapSplatting();
  s.ambient = rgba(p.getAmbientColor());
  s.diffuse = rgba(p.getDiffuseColor());
  s.specular = rgba(p.getSpecularColor());
  s.useSpecular = p.useSpecular();
  s.specularExponent = p.getSpecularExponent();
  s.normalFilter = filterOf(p.getNormalMapFilterName());
  s.scaleFactor = p.getBumpmappingScaleFactor();
  // The mean is asked for first, so it wins if the panel says yes to both questions.
  s.diffuseSource = p.useMeanGraphColorsForDiffuseMap()
                        ? splat::DiffuseSource::MeanGraphColors
                        : (p.useGraphColorsForDiffuseMap() ? splat::DiffuseSource::GraphColors
                                                           : splat::DiffuseSource::Density);
  mrv::GlMainWidget *w = view.window().widget();
  v.inputs.width = w->widthInPixels();
  v.inputs.height = w->heightInPixels();
  v.inputs.background = rgba(w->getScene()->getBackgroundColor());
  v.inputs.weight = view.component().weightProperty();
  v.inputs.convolutionRadius = view.component().lastFrame().radius;
  return v;
}

::testing::AssertionResult fieldsNear(const splat::FloatImage &engine, const splat::FloatImage &gl, float relative) {
  // Comes first because the loop reads both images at the same coordinates.
  if (engine.width != gl.width || engine.height != gl.height) return ::testing::AssertionFailure() << "field sizes differ";
  int bad = 0;
  double worst = 0;
  std::ostringstream first;
  for (int y = 0; y < gl.height; ++y)
    for (int x = 0; x < gl.width; ++x) {
      const float a = engine.at(x, y), b = gl.at(x, y);
      const double scale = std::max(std::fabs(a), std::fabs(b));
      const double d = std::fabs(static_cast<double>(a) - b);
      // At 2e-5, 20 against 20.0003 passes, since 0.0003 is below the allowed 0.0004. A zero on
      // one side alone fails, and so does a NaN, as its difference is below no bound.
      const bool ok = (a == 0.f) == (b == 0.f) && d <= relative * scale;
      if (ok) continue;
      worst = std::max(worst, scale > 0 ? d / scale : d);
      if (bad++ < 4) first << " (" << x << "," << y << ") " << a << " vs " << b << ";";
    }
  if (!bad) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "field: " << bad << " pixels beyond relative " << relative
                                       << " (worst " << worst << "):" << first.str();
}

::testing::AssertionResult colorIndicesNear(const splat::Rgba8Image &engine, const splat::Rgba8Image &gl,
                                            const std::vector<Rgba8> &scale, double share) {
  // Leads from a colour back to its texel. emplace keeps the first of equal colours, so a repeat
  // leaves the map smaller than the scale, which the size check below catches.
  std::map<Rgba8, int> index;
  for (std::size_t k = 0; k < scale.size(); ++k) index.emplace(scale[k], static_cast<int>(k));
  if (index.size() != scale.size()) return ::testing::AssertionFailure() << "the scale repeats colours";
  // White with alpha 0 marks a pixel without a mapped colour. If one image has it the other must
  // have it too, and such a pixel stays out of the covered count.
  const Rgba8 uncovered{255, 255, 255, 0};
  long covered = 0, offByOne = 0, bad = 0;
  std::ostringstream first;
  for (int y = 0; y < gl.height; ++y)
    for (int x = 0; x < gl.width; ++x) {
      const Rgba8 a = engine.at(x, y), b = gl.at(x, y);
      if (b == uncovered || a == uncovered) {
        // The order of the condition matters: bad grows just for a real difference, and it goes on
        // counting after the four messages are used up.
        if (a != b && bad++ < 4) first << " (" << x << "," << y << ") coverage differs;";
        continue;
      }
      ++covered;
      const auto ia = index.find(a), ib = index.find(b);
      if (ia == index.end() || ib == index.end()) {
        if (bad++ < 4) first << " (" << x << "," << y << ") colour not on the scale;";
        continue;
      }
      const int d = std::abs(ia->second - ib->second);
      if (d == 1) ++offByOne;
      if (d > 1 && bad++ < 4) first << " (" << x << "," << y << ") texel " << ia->second << " vs " << ib->second << ";";
    }
  // One pixel two texels off is enough to fail, while slips of one texel are weighed against the
  // share: with 10000 covered pixels, 0.02 allows 200. With no pixel covered, 0 <= 0 passes.
  if (!bad && offByOne <= share * covered) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour indices: " << bad << " pixels wrong, " << offByOne << " of "
                                       << covered << " covered one texel off:" << first.str();
}

::testing::AssertionResult bytesNear(const splat::Rgba8Image &engine, const splat::Rgba8Image &gl, int tolerance,
                                     const std::string &what, int channels) {
  if (engine.width != gl.width || engine.height != gl.height)
    return ::testing::AssertionFailure() << what << ": sizes differ (" << engine.width << "x" << engine.height << " vs "
                                         << gl.width << "x" << gl.height << ")";
  long bad = 0;
  int worst = 0;
  std::ostringstream first;
  for (int y = 0; y < gl.height; ++y)
    for (int x = 0; x < gl.width; ++x)
      for (int c = 0; c < channels; ++c) {
        const int d = std::abs(int(engine.at(x, y)[c]) - int(gl.at(x, y)[c]));
        if (d <= tolerance) continue;
        worst = std::max(worst, d);
        if (bad++ < 4)
          first << " (" << x << "," << y << ")[" << c << "] " << int(engine.at(x, y)[c]) << " vs "
                << int(gl.at(x, y)[c]) << ";";
      }
  if (!bad) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": " << bad << " channels beyond " << tolerance << " (worst " << worst
                                       << "):" << first.str();
}

// From one colour to the next a single channel runs through its 255 steps, so the five legs have
// 1275 steps together. That is more than 1024 texels need, so a linear gradient gives each texel a
// colour of its own.
mrv::ColorScale distinctScale() {
  mrv::ColorScale scale;
  scale.setColorScale({mrv::Color(0, 0, 0, 255), mrv::Color(255, 0, 0, 255), mrv::Color(255, 255, 0, 255),
                       mrv::Color(0, 255, 0, 255), mrv::Color(0, 255, 255, 255), mrv::Color(0, 0, 255, 255)},
                      true);
  return scale;
}

} // namespace enginepost
