// The engine's passes after the density against the plug-in's GL passes: a table of scenes, each
// drawn by the plug-in, whose density is then fed to the engine; every stage is compared both
// end to end (from the density) and on its own (from the GL pass's own input).
#include "EnginePostSupport.h"

#include "mrv/GlScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace testsupport;
using namespace enginepost;

namespace {

// The order matters: apply() passes the value on as the index into the panel's filter list.
enum class Filter { Sobel3, Sobel5, Prewitt3, Prewitt5, F9x9 };
enum class Source { Density, Graph, Mean };

// Filled by position in kScenes, where a row that stops early keeps the defaults of the remaining
// fields. The flags convert to one another silently, so a field added in the middle would shift
// the meaning of existing rows.
struct Scene {
  const char *name;
  int w, h;
  bool edges = true;
  bool linear = false;
  bool relief = false;
  Filter filter = Filter::F9x9;
  Source source = Source::Density;
  bool keepImage = false;
  bool keptRange = false; // two frames with adjust-to-zoom off, the second with a narrower field
  bool splatting = true;
  bool specular = true;
  bool distinctColors = true; // else the panel's default scale
  int radius = 5;
  double sigma = 3;
};

// Edges of several widths and colours crossing each other, three of them coincident, and nodes
// of several sizes, laid out over the view in pixels.
void buildGraph(TestGraph &g, int w, int h) {
  // Places a node by fractions of the view, so in a 160x120 scene a lies at (16, 24). The
  // kept-range scenes later move a node by its number, so the order of creation here decides which
  // one moves.
  const auto at = [&](double fx, double fy) { return g.node(float(fx * w), float(fy * h), 6, 6); };
  const mrv::node a = at(0.1, 0.2), b = at(0.9, 0.75), c = at(0.2, 0.9), d = at(0.8, 0.1), e = at(0.5, 0.5);
  const mrv::node f = at(0.3, 0.4), k = at(0.65, 0.3);
  g.edge(a, b, 3.f, mrv::Color(255, 40, 0, 255));
  g.edge(c, d, 1.5f, mrv::Color(0, 200, 60, 255));
  // Three edges with the same ends and width but different colours, so the mean of their colours
  // differs from the colour of any one of them.
  g.edge(a, e, 2.f, mrv::Color(40, 80, 255, 255));
  g.edge(a, e, 2.f, mrv::Color(250, 250, 0, 255));
  g.edge(a, e, 2.f, mrv::Color(200, 0, 200, 255));
  g.edge(e, d, 4.f, mrv::Color(0, 255, 255, 200));
  g.edge(f, k, 1.f, mrv::Color(255, 128, 0, 255));
  g.edge(c, k, 2.5f, mrv::Color(128, 128, 255, 255));
  g.size->setNodeValue(e, mrv::Size(18, 14, 1));
  g.size->setNodeValue(f, mrv::Size(10, 10, 1));
}

// Checks just the chosen button of each set and relies on the sets being exclusive to clear the
// rest.
void apply(GraphSplattingInteractorConfigWidget &p, const Scene &s) {
  (s.edges ? p.edgeSplattingRB : p.nodeSplattingRB)->setChecked(true);
  (s.linear ? p.linearMappingRB : p.logMappingRB)->setChecked(true);
  p.diffuseSplattingGB->setChecked(s.splatting);
  p.diffuseRadiusSP->setValue(s.radius);
  p.edgesSplattingSigmaSP->setValue(s.sigma);
  p.bumpmapGB->setChecked(s.relief);
  p.normalMapFilterCB->setCurrentIndex(static_cast<int>(s.filter));
  (s.source == Source::Density ? p.densityColorMappingRB
                               : (s.source == Source::Graph ? p.graphColorsRB : p.meanGraphColorsRB))
      ->setChecked(true);
  p.keepGraphImageCB->setChecked(s.keepImage);
  // The kept range comes into play when the panel does not adjust to the zoom, hence the negation.
  p.adjustSplattingToZoomCB->setChecked(!s.keptRange);
  p.specularCB->setChecked(s.specular);
  // colorIndicesNear needs a scale without repeated colours, so the scenes judged by texel index
  // get one of their own.
  if (s.distinctColors) p.applyColorScale(distinctScale());
}

// One GL frame and what its passes left in their targets.
struct GlFrame {
  splat::FrameValue value;
  splat::DensityMaps maps;
  splat::FloatImage field;
  splat::Range range;
  // The height and normal images stay empty without relief, and the edge colours and colour splat
  // without graph colours. compareFrame tests the same settings before it reads them.
  splat::Rgba8Image diffuse, height, normal, edgeColors, colorSplat, image;
};

// Draws one frame and copies out what it left. With a null scale the colours are read back from
// the component's own texture.
GlFrame drawGlFrame(SplattingView &v, const std::vector<splat::Rgba8> *scale) {
  GlFrame f;
  mrv::GlMainWidget *w = v.window().widget();
  // Grabbing draws the frame, so it comes first: the textures, range and radius read below must
  // all belong to this draw.
  f.image = fromQImage(w->grabImage());
  // The texture reads below need the view's GL context to be current.
  v.window().makeCurrent();
  mrv::GraphSplattingInteractorComponent &c = v.component();
  using T = mrv::GraphSplattingInteractorComponent::Texture;
  // The read buffers are allocated from these sizes, so they must be the textures' own, in device
  // pixels.
  const int W = w->widthInPixels(), H = w->heightInPixels();
  const std::vector<splat::Rgba8> texels = scale ? *scale : readColorScale(c.texture(T::ColorScale));
  f.value = frameValueOf(v, texels);
  const splat::SplatSettings &s = f.value.settings;
  f.maps.density = readRed(c.texture(T::Density), W, H);
  f.field = readRed(c.texture(T::Field), W, H);
  f.range = splat::Range{c.lastFrame().min, c.lastFrame().max};
  f.diffuse = readRgba8(c.texture(T::Diffuse), W, H);
  if (s.bumpmap) {
    f.height = readRgba8(c.texture(T::Height), W, H);
    f.normal = readRgba8(c.texture(T::Normal), W, H);
  }
  if (s.graphColorCondition()) {
    // After the frame the edge target holds the edges' colours, or for the mean their means.
    f.edgeColors = readRgba8(v.probe().edgesRenderingTexId(), W, H);
    // Hands on the input from which the engine's colour pass starts: the sums for the mean, the
    // edges' own colours otherwise.
    if (s.diffuseSource == splat::DiffuseSource::MeanGraphColors)
      f.maps.colorSum = readRgba32(v.probe().colorSumTexId(), W, H);
    else
      f.maps.edgeColors = f.edgeColors;
    f.colorSplat = readRgba8(c.texture(T::ColorSplat), W, H);
  }
  return f;
}

// Without alpha bits in the framebuffer the grabbed alpha says nothing about the drawing, so
// compareFrame then looks at three channels.
bool framebufferHasAlpha(SplattingView &v) {
  v.window().makeCurrent();
  GLint bits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &bits);
  return bits > 0;
}

bool sameRange(splat::Range a, splat::Range b) {
  // The tolerance is relative: a bound of 20 may be off by 0.0004, while a bound of 0 must be met
  // exactly.
  const auto near = [](float x, float y) { return std::fabs(x - y) <= 2e-5f * std::max(std::fabs(x), std::fabs(y)); };
  return near(a.min, b.min) && near(a.max, b.max);
}

// Every stage of the engine against the GL frame: from the GL density through the whole chain,
// and each stage alone from the GL input of the same stage.
void compareFrame(const Scene &scene, const GlFrame &gl, splat::Range keptBefore, splat::Range *keptAfter,
                  const splat::Rgba8Image *keptImage, bool alpha, splat::Workers &workers) {
  const splat::SplatSettings &s = gl.value.settings;
  // The engine starts from the GL density under the settings of the GL frame, so a difference
  // found below comes from the passes after the density.
  const splat::Frame e = splat::finish(gl.value, gl.maps, keptBefore, workers, keptImage);
  // keptBefore is a copy, so a caller may use the same variable for both and carry the range over
  // to the next frame.
  if (keptAfter) *keptAfter = e.keptRange;
  const int channels = alpha ? 4 : 3;

  // End to end.
  EXPECT_TRUE(fieldsNear(e.field, gl.field, 2e-5f));
  EXPECT_TRUE(sameRange(e.range, gl.range)) << "range " << e.range.min << ".." << e.range.max << " vs " << gl.range.min
                                            << ".." << gl.range.max;
  // With distinct colours a pixel can be traced back to its texel, and at most 2% of the covered
  // pixels may be one texel off. The default scale is not required to be free of repeats, so there
  // the bytes are compared.
  if (scene.distinctColors) {
    EXPECT_TRUE(colorIndicesNear(e.diffuse, gl.diffuse, s.colorScale, 0.02));
  } else {
    EXPECT_TRUE(bytesNear(e.diffuse, gl.diffuse, 3, "diffuse"));
  }
  if (s.bumpmap) {
    EXPECT_TRUE(bytesNear(e.heightMap, gl.height, 1, "height"));
    EXPECT_TRUE(bytesNear(e.normalMap, gl.normal, 2, "normals"));
  }
  if (s.graphColorCondition()) {
    EXPECT_TRUE(bytesNear(e.colorSplat, gl.colorSplat, 2, "colour splat"));
  }
  EXPECT_TRUE(bytesNear(e.image, gl.image, 3, "frame", channels));

  // Stage by stage.
  const std::vector<float> kernel = splat::gaussianKernel(splat::blurRadius(gl.value), s.sigma);
  // From here on a stage gets what the GL pass before it left, so an error shows up in the stage
  // that makes it and does not spread to the later ones.
  if (s.splatting) {
    EXPECT_TRUE(fieldsNear(splat::blurField(gl.maps.density, kernel, workers), gl.field, 2e-5f));
  }
  const splat::MappedField mapped = splat::mapField(gl.field, s, gl.range, s.bumpmap, workers);
  if (scene.distinctColors) {
    EXPECT_TRUE(colorIndicesNear(mapped.diffuse, gl.diffuse, s.colorScale, 0.02));
  }
  if (s.bumpmap) {
    EXPECT_TRUE(bytesNear(mapped.height, gl.height, 1, "height alone"));
    EXPECT_TRUE(bytesNear(splat::normalMap(gl.height, s.normalFilter, s.scaleFactor, workers), gl.normal, 2,
                          "normals alone"));
  }
  if (s.graphColorCondition()) {
    splat::Rgba8Image colors = gl.edgeColors;
    if (s.diffuseSource == splat::DiffuseSource::MeanGraphColors) {
      // For the mean, the GL edge target already holds the divided colours, so the engine's
      // division must reproduce it. The blur below starts from the GL colours again, not from
      // these.
      colors = splat::meanColors(gl.maps.density, gl.maps.colorSum, false, workers);
      EXPECT_TRUE(bytesNear(colors, gl.edgeColors, 1, "mean colours alone"));
    }
    EXPECT_TRUE(bytesNear(splat::blurColors(gl.edgeColors, kernel, workers), gl.colorSplat, 2, "colour blur alone"));
  }
  // The last pass draws over this image in place. Relief lights the blurred graph colours when
  // they are in use and the mapped density otherwise; a flat frame blends the mapped density.
  splat::Rgba8Image under = splat::viewUnderneath(gl.value, keptImage);
  if (s.bumpmap)
    splat::lightOver(under, gl.normal, s.graphColorCondition() ? gl.colorSplat : gl.diffuse, splat::lightingOf(s),
                     workers);
  else
    splat::blendOver(under, gl.diffuse, workers);
  EXPECT_TRUE(bytesNear(under, gl.image, 3, "composition alone", channels));
}

// In the 1x97 and 97x1 rows the image is one texel thick in one direction, so a filter tap off the
// centre in that direction falls beyond the edge at every texel.
const Scene kScenes[] = {
    {"log, plain", 160, 120},
    {"linear, plain", 160, 120, true, true},
    {"log, Sobel 3x3", 160, 120, true, false, true, Filter::Sobel3},
    {"linear, Sobel 5x5", 160, 120, true, true, true, Filter::Sobel5},
    {"log, Prewitt 3x3, no specular", 160, 120, true, false, true, Filter::Prewitt3, Source::Density, false, false,
     true, false},
    {"linear, Prewitt 5x5", 160, 120, true, true, true, Filter::Prewitt5},
    {"log, 9x9", 160, 120, true, false, true, Filter::F9x9},
    {"graph colours", 160, 120, true, false, true, Filter::F9x9, Source::Graph},
    {"mean colours", 160, 120, true, true, true, Filter::Sobel3, Source::Mean},
    {"nodes, graph colours chosen", 160, 120, false, false, true, Filter::Sobel5, Source::Graph},
    {"nodes, linear, plain", 160, 120, false, true},
    {"keep image, plain", 160, 120, true, false, false, Filter::F9x9, Source::Density, true},
    {"keep image, relief", 160, 120, true, true, true, Filter::Prewitt3, Source::Mean, true},
    {"kept range", 160, 120, true, true, false, Filter::F9x9, Source::Density, false, true},
    {"kept range, relief", 160, 120, true, false, true, Filter::F9x9, Source::Density, false, true},
    {"no blur", 160, 120, true, true, true, Filter::Sobel3, Source::Density, false, false, false},
    {"default scale, radius 2", 160, 120, true, false, true, Filter::F9x9, Source::Density, false, false, true, true,
     false, 2, 1.5},
    {"1x97, relief", 1, 97, true, false, true, Filter::F9x9},
    {"97x1, relief", 97, 1, true, true, true, Filter::Sobel5, Source::Graph},
    {"317x211, relief, graph colours", 317, 211, true, false, true, Filter::F9x9, Source::Graph},
    {"317x211, linear, plain", 317, 211, true, true},
};

TEST(EnginePostGl, EveryStageAgreesWithTheGlPassesOverTheSceneTable) {
  splat::Workers workers(2);
  for (const Scene &scene : kScenes) {
    SCOPED_TRACE(scene.name);
    TestGraph g;
    buildGraph(g, scene.w, scene.h);
    splat::Rgba8Image kept;
    // The plain window must have the size, graph and background colour of the view drawn later,
    // since a difference would show wherever the kept image is seen through the splatting. It is
    // gone before that view is opened.
    if (scene.keepImage) {
      // The view as the host draws it, without the splatting.
      ViewWindow plain(scene.w, scene.h, g.graph.get());
      plain.pixelCamera();
      plain.widget()->getScene()->setBackgroundColor(mrv::Color(30, 60, 90, 255));
      kept = fromQImage(plain.widget()->grabImage());
    }
    auto v = startDrawing(scene.w, scene.h, g.graph.get());
    v->window().widget()->getScene()->setBackgroundColor(mrv::Color(30, 60, 90, 255));
    apply(v->panel(), scene);
    const bool alpha = framebufferHasAlpha(*v);
    GlFrame first = drawGlFrame(*v, nullptr);
    // Ends the whole test, as without a drawn frame the textures hold nothing worth comparing.
    ASSERT_TRUE(v->component().lastFrame().drawn);
    splat::Range keptRange = splat::emptyRange();
    // The first frame starts from the empty range; keptRange then carries the result into the
    // second frame.
    compareFrame(scene, first, keptRange, &keptRange, scene.keepImage ? &kept : nullptr, alpha, workers);
    if (!scene.keptRange) continue;
    // The coincident edges move apart: the field's maximum drops, the kept range stays.
    g.layout->setNodeValue(mrv::node(4), mrv::Coord(0.5f * scene.w, 0.1f * scene.h, 0));
    const GlFrame second = drawGlFrame(*v, nullptr);
    // The second field's own maximum must be below the first's, else an unchanged range in the
    // next check would prove nothing.
    EXPECT_LT(splat::fieldRange(second.field, workers).max, first.range.max) << "the second field is not narrower";
    // No tolerance is needed: a kept bound is the same float, not one worked out again.
    EXPECT_EQ(second.range.max, first.range.max) << "the plug-in did not keep the range";
    // The kept-range rows of the table leave keepImage off, hence the null image.
    compareFrame(scene, second, keptRange, nullptr, nullptr, alpha, workers);
  }
}

} // namespace
