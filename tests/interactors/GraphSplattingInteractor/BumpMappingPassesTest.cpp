// The bump-mapped relief on the GPU: height and normal maps, the diffuse colour image and the
// lighting pass, each read back and compared with the CPU reference of its formula; then what a
// bump-mapped frame leaves behind.
#include "support/SplattingFixture.h"
#include "support/CpuReference.h"

#include "GraphSplattingShaders.h"

#include "mrv/GlScene.h"
#include "mrv/GlShaderProgram.h"

#include <QGLFramebufferObject>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;
using mrv::Color;
using Texture = mrv::GraphSplattingInteractorComponent::Texture;

namespace {

// One 8-bit step: what storing a channel in an RGBA8 target may move it by (half a step when
// rounding, a whole one when truncating).
constexpr float kStep8 = 1.f / 255.f;

using Texel = std::array<float, 4>;

FloatImage makeImage(int w, int h, const std::function<Texel(int, int)> &f) {
  FloatImage img;
  img.width = w;
  img.height = h;
  img.data.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Texel t = f(x, y);
      for (int c = 0; c < 4; ++c) img.at(x, y)[c] = t[c];
    }
  return img;
}

FloatImage uniformImage(int w, int h, Texel t) {
  return makeImage(w, h, [t](int, int) { return t; });
}

// Largest difference over the first `channels` channels: shows that a fixture tells two
// formulas apart by more than a tolerance.
float largestDifference(const FloatImage &a, const FloatImage &b, int channels = 4) {
  float d = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < channels; ++c) d = std::max(d, std::fabs(a.at(x, y)[c] - b.at(x, y)[c]));
  return d;
}

void setButtonColor(QPushButton *button, Color c) {
  button->setStyleSheet(QString("QPushButton { background-color: rgba(%1,%2,%3,%4)}")
                            .arg(c.getR())
                            .arg(c.getG())
                            .arg(c.getB())
                            .arg(c.getA()));
}

enum class Source { Density, GraphColors, MeanColors };

// A shown splatting view of w by h pixels over its own graph, drawing, with helpers to feed
// one pass prepared inputs and read its outputs.
struct BumpView {
  TestGraph graph;
  SplattingView view;
  int w, h;
  float range[2] = {0, 1};

  BumpView(int width, int height, const std::function<void(TestGraph &)> &build = nullptr)
      : graph(makeGraph(build)), view(width, height, graph.graph.get()), w(width), h(height) {}

  static TestGraph makeGraph(const std::function<void(TestGraph &)> &build) {
    TestGraph g;
    if (build) build(g);
    return g;
  }

  mrv::SplattingComponentProbe probe() { return view.probe(); }
  GraphSplattingInteractorConfigWidget &panel() { return view.panel(); }
  void current() { view.window().makeCurrent(); }
  FloatImage read(GLuint tex) {
    current();
    return readTexture(tex, w, h);
  }
  void upload(GLuint tex, const FloatImage &img) {
    current();
    uploadFloatTexture(tex, img);
  }

  // Radio buttons set from code announce nothing: no frame runs before the next pass.
  void setSplatting(bool edges, bool bump, Source source) {
    (edges ? panel().edgeSplattingRB : panel().nodeSplattingRB)->setChecked(true);
    panel().bumpmapGB->setChecked(bump);
    (source == Source::Density ? panel().densityColorMappingRB
                               : (source == Source::GraphColors ? panel().graphColorsRB : panel().meanGraphColorsRB))
        ->setChecked(true);
  }

  // The field of the next passes: uploaded into the splat-field texture, with range [lo, hi].
  void feedField(const FloatImage &field, float lo, float hi) {
    upload(view.texture(Texture::Field), field);
    range[0] = lo;
    range[1] = hi;
  }

  // The colour mapping, which sets the mapping type, then the height and normal passes, as a
  // frame runs them, on the panel's settings; returns the height and normal maps' textures.
  mrv::GraphSplattingInteractorComponent::NormalMaps runNormalPasses() {
    current();
    mrv::GraphSplattingInteractorComponent &c = view.component();
    const splat::FrameValue value = c.currentFrameValue();
    const GLuint field = view.texture(Texture::Field);
    c.colorMappingPass(value, field, {range[0], range[1]});
    return c.normalMapPass(value, field, {range[0], range[1]});
  }

  std::vector<float> grayLevels() {
    current();
    std::vector<float> rgba(4 * 1024);
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_1D, probe().grayScaleTextureId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glPopAttrib();
    std::vector<float> levels(1024);
    for (int i = 0; i < 1024; ++i) levels[i] = rgba[4 * i];
    return levels;
  }

  // A field whose linear mapping over [0, 1] lands in the middle of a grey-scale texel of the
  // wanted grey byte at every pixel, so that the height map holds exactly those bytes.
  FloatImage fieldForHeights(const std::function<int(int, int)> &byteAt) {
    const std::vector<float> gray = grayLevels();
    return makeImage(w, h, [&](int x, int y) {
      const int b = byteAt(x, y);
      int first = -1, last = -1;
      for (int i = 0; i < 1024; ++i)
        if (std::lround(gray[i] * 255.f) == b) {
          if (first < 0) first = i;
          last = i;
        }
      EXPECT_GE(first, 0) << "no grey texel of level " << b;
      const double p = ((first + last) / 2 + 0.5) / 1024.0;
      return Texel{float(p * p * p), float(p * p * p), 0.f, 0.f};
    });
  }
};

std::unique_ptr<BumpView> drawingView(int w, int h, const std::function<void(TestGraph &)> &build = nullptr) {
  auto v = std::make_unique<BumpView>(w, h, build);
  EXPECT_TRUE(v->view.waitUntilDrawing()) << "the splatting never drew";
  return v;
}

struct Filter {
  int comboIndex;
  const char *name;
  int radius;
  const float *table;
};
const Filter kFilters[] = {{0, "Sobel 3x3", 1, mrv::sobelFilter3x3},
                           {1, "Sobel 5x5", 2, mrv::sobelFilter5x5},
                           {2, "Prewitt 3x3", 1, mrv::prewittFilter3x3},
                           {3, "Prewitt 5x5", 2, mrv::prewittFilter5x5},
                           {4, "9x9", 4, mrv::filter9x9}};

// Selects the filter and scale (each change redraws the view), then runs the two passes on
// heights given as grey bytes; returns the height and normal maps.
std::pair<FloatImage, FloatImage> normalMapOf(BumpView &v, const Filter &f, double scale,
                                              const std::function<int(int, int)> &byteAt) {
  v.panel().linearMappingRB->setChecked(true);
  v.panel().normalMapFilterCB->setCurrentIndex(f.comboIndex);
  EXPECT_EQ(v.panel().getNormalMapFilterName(), f.name);
  v.panel().scaleFactorSP->setValue(scale);
  v.feedField(v.fieldForHeights(byteAt), 0.f, 1.f);
  const auto maps = v.runNormalPasses();
  return {v.read(maps.height), v.read(maps.normal)};
}

FloatImage grayBytes(int w, int h, const std::function<int(int, int)> &byteAt) {
  return makeImage(w, h, [&](int x, int y) {
    const float g = byteAt(x, y) / 255.f;
    return Texel{g, g, g, 1.f};
  });
}

int noiseByte(int x, int y) { return 20 + static_cast<int>((static_cast<unsigned>(x * 73856093 ^ y * 19349663) >> 3) % 211); }

// The normal map stores (n + 1) / 2 in 8 bits from exact 8-bit heights: one 8-bit step covers
// its rounding and the GPU's float sums; the fixtures' slopes put a wrong tap, weight, sign or
// step several steps away.
// Sizes are chosen so that no tap offset k / (size - 1) is half a texel away from a whole one:
// such a tap sits on a texel boundary, where float rounding picks the texel.
TEST(BumpMappingNormalMap, MatchesTheGradientFilterReferenceForEveryFilter) {
  const int W = 12, H = 10;
  auto v = drawingView(W, H);
  struct Fixture {
    const char *name;
    std::function<int(int, int)> byteAt;
    double scale;
  };
  const Fixture fixtures[] = {
      {"ramp_x_one_step", [](int x, int) { return 100 + x; }, 1.0},
      {"ramp_x", [](int x, int) { return 40 + 12 * x; }, 2.5},
      {"ramp_y", [](int, int y) { return 30 + 15 * y; }, 2.0},
      {"bump", [](int x, int y) { return 30 + std::max(0, int(200 - 30 * std::hypot(x - 4.3, y - 5.6))); }, 4.0},
      // Every tap counts, the clamped ones beyond the border included.
      {"noise_and_border", noiseByte, 1.5},
  };
  for (const Fixture &fx : fixtures)
    for (const Filter &f : kFilters) {
      SCOPED_TRACE(std::string(fx.name) + ", " + f.name);
      const auto [heights, normals] = normalMapOf(*v, f, fx.scale, fx.byteAt);
      // The height pass hands the normal pass exactly the wanted bytes (alpha 1 where d != 0).
      EXPECT_TRUE(imagesNear(heights, grayBytes(W, H, fx.byteAt), 0.5f * kStep8,
                             std::string("bump_heights_") + fx.name));
      EXPECT_TRUE(imagesNear(normals, normalMapReference(heights, f.radius, f.table, fx.scale), kStep8,
                             std::string("bump_normals_") + fx.name + "_" + std::to_string(f.comboIndex)));
    }

  // The worked case: a ramp of one grey step per texel, Sobel 3x3, scale 1: Gx = 8 steps,
  // Gy = 0 inside the borders, so n leans towards -x.
  const auto [heights, normals] = normalMapOf(*v, kFilters[0], 1.0, fixtures[0].byteAt);
  const double gx = 8.0 / 255.0, len = std::sqrt(gx * gx + 1);
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) {
      const float *n = normals.at(x, y);
      EXPECT_NEAR(n[0], (-gx / len + 1) / 2, kStep8) << x << "," << y;
      EXPECT_NEAR(n[1], 0.5, kStep8) << x << "," << y;
      EXPECT_NEAR(n[2], (1 / len + 1) / 2, kStep8) << x << "," << y;
      EXPECT_NEAR(n[3], (100 + x) / 255.0, kStep8) << x << "," << y;
    }
}

// On a view this small the steps 1/(W-1) and 1/(H-1) reach other texels than a plain
// one-texel stencil would, for the 5x5 and 9x9 filters.
TEST(BumpMappingNormalMap, StepsAreOneOverSizeMinusOneOnATinyView) {
  const int W = 6, H = 4;
  auto v = drawingView(W, H);
  for (const Filter &f : kFilters) {
    SCOPED_TRACE(f.name);
    const auto [heights, normals] = normalMapOf(*v, f, 2.0, noiseByte);
    const FloatImage expected = normalMapReference(heights, f.radius, f.table, 2.0);
    EXPECT_TRUE(imagesNear(normals, expected, kStep8, "bump_tiny_normals_" + std::to_string(f.comboIndex)));
    if (f.radius > 1) {
      EXPECT_GT(largestDifference(expected, normalMapReference(heights, f.radius, f.table, 2.0, 1.0 / W, 1.0 / H)),
                4 * kStep8)
          << "the fixture cannot tell the steps apart";
    }
  }
}

// Flat normals are (0.5, 0.5, 1) within one 8-bit step; mirrored ones within two (both maps
// rounded).
TEST(BumpMappingNormalMap, ConstantHeightOrZeroScaleIsFlatAndANegativeScaleMirrors) {
  const int W = 12, H = 10;
  auto v = drawingView(W, H);
  const auto constant = [](int, int) { return 150; };
  const FloatImage flat = uniformImage(W, H, {0.5f, 0.5f, 1.f, 0.f});
  for (const Filter &f : kFilters) {
    SCOPED_TRACE(f.name);
    for (double scale : {10.0, -7.0}) {
      const FloatImage normals = normalMapOf(*v, f, scale, constant).second;
      EXPECT_TRUE(imagesNear(normals, flat, kStep8, "bump_constant_" + std::to_string(f.comboIndex), 3));
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_NEAR(normals.at(x, y)[3], 150 / 255.0, 0.5 * kStep8) << "height";
    }
    EXPECT_TRUE(imagesNear(normalMapOf(*v, f, 0.0, noiseByte).second, flat, kStep8,
                           "bump_scale0_" + std::to_string(f.comboIndex), 3));

    const auto [heights, up] = normalMapOf(*v, f, 2.0, noiseByte);
    const FloatImage down = normalMapOf(*v, f, -2.0, noiseByte).second;
    EXPECT_TRUE(imagesNear(down, normalMapReference(heights, f.radius, f.table, -2.0), kStep8,
                           "bump_negative_" + std::to_string(f.comboIndex)));
    const FloatImage mirrored = makeImage(W, H, [&](int x, int y) {
      const float *n = up.at(x, y);
      return Texel{1 - n[0], 1 - n[1], n[2], n[3]};
    });
    EXPECT_TRUE(imagesNear(down, mirrored, 2 * kStep8, "bump_mirror_" + std::to_string(f.comboIndex)));
    EXPECT_GT(largestDifference(up, flat, 3), 0.1f) << "the fixture has no relief to mirror";
  }
}

// The heights are grey-scale texels at the colour-mapping coordinate; a coordinate on a texel
// boundary may read its neighbour, one grey byte away, hence one 8-bit step.
TEST(BumpMappingHeightMap, FollowsTheSelectedMappingThroughTheGreyScale) {
  const int W = 16, H = 8;
  auto v = drawingView(W, H);
  const float lo = 0.3f, hi = 15.f;
  // Two columns of zero field, then values spread over [lo, hi].
  const FloatImage field = makeImage(W, H, [&](int x, int y) {
    const float d = x < 2 ? 0.f : lo + (x - 2) * (y + 1) * 0.12f;
    return Texel{d, d, 0.f, 0.f};
  });
  const std::vector<float> gray = v->grayLevels();
  const FloatImage logRef = heightMapReference(field, lo, hi, true, gray);
  const FloatImage linRef = heightMapReference(field, lo, hi, false, gray);
  ASSERT_GT(largestDifference(logRef, linRef), 10 * kStep8) << "the fixture cannot tell the mappings apart";

  for (const bool logarithmic : {true, false}) {
    SCOPED_TRACE(logarithmic ? "logarithmic" : "linear");
    (logarithmic ? v->panel().logMappingRB : v->panel().linearMappingRB)->setChecked(true);
    v->feedField(field, lo, hi);
    const auto maps = v->runNormalPasses();
    const FloatImage heights = v->read(maps.height);
    EXPECT_TRUE(imagesNear(heights, logarithmic ? logRef : linRef, kStep8,
                           logarithmic ? "bump_heights_log" : "bump_heights_linear"));
    // The normal map carries the height in alpha: 0 where the field is 0.
    const FloatImage normals = v->read(maps.normal);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_NEAR(normals.at(x, y)[3], heights.at(x, y)[0], kStep8) << x << "," << y;
  }
}

// A view one pixel wide or high: the normal pass gets finite steps, and the single column or
// row has no horizontal (or vertical) neighbour, so that gradient is 0.
TEST(BumpMappingNormalMap, OnePixelWideOrHighViewGetsFiniteStepsAndAFiniteNormalMap) {
  for (const auto &[W, H] : {std::pair<int, int>{1, 6}, std::pair<int, int>{6, 1}}) {
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    auto v = drawingView(W, H);
    for (const Filter &f : {kFilters[0], kFilters[4]}) {
      SCOPED_TRACE(f.name);
      const auto byteAt = [](int x, int y) { return 40 + 30 * (x + y); };
      const auto [heights, normals] = normalMapOf(*v, f, 2.0, byteAt);
      EXPECT_TRUE(imagesNear(heights, grayBytes(W, H, byteAt), 0.5f * kStep8, "bump_thin_heights"));
      EXPECT_TRUE(imagesNear(normals, normalMapReference(heights, f.radius, f.table, 2.0), kStep8,
                             "bump_thin_normals_" + std::to_string(W) + "x" + std::to_string(H)));
      v->current();
      const GLuint program = v->probe().normalMapProgram(f.radius)->programId();
      for (const char *uniform : {"stepWidth", "stepHeight"}) {
        float step = NAN;
        glGetUniformfv(program, glGetUniformLocation(program, uniform), &step);
        EXPECT_TRUE(std::isfinite(step)) << uniform << " = " << step;
      }
    }
    v->view.frame();
    v->current();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// The mean-colour pass stores colorSum / ceil(d) in 8 bits: one 8-bit step.
TEST(BumpMappingDiffuse, MeanColoursDivideTheColourSumByTheCeilingOfTheDensity) {
  struct Row {
    float d;
    Texel sum, expected;
  };
  const Row rows[] = {
      {0.25f, {0.4f, 0.2f, 0.1f, 1.0f}, {0.4f, 0.2f, 0.1f, 1.0f}},
      {2.f, {1.0f, 0.5f, 0.0f, 2.0f}, {0.5f, 0.25f, 0.0f, 1.0f}},
      {0.f, {0.9f, 0.8f, 0.7f, 0.6f}, {0, 0, 0, 0}},
      // ceil, not round or floor, and not d itself.
      {1.2f, {1.0f, 0.6f, 0.2f, 2.0f}, {0.5f, 0.3f, 0.1f, 1.0f}},
      // The 8-bit target saturates.
      {3.f, {4.5f, 1.5f, 0.3f, 3.0f}, {1.0f, 0.5f, 0.1f, 1.0f}},
  };
  const int W = 5, H = 3;
  auto v = drawingView(W, H);
  v->setSplatting(true, true, Source::MeanColors);
  auto column = [&](auto pick) { return makeImage(W, H, [&](int x, int) { return pick(rows[x]); }); };
  mrv::GraphSplattingInteractorComponent::DensityMaps maps;
  maps.density = v->view.texture(Texture::Density);
  maps.colors = v->view.texture(Texture::ColorSum);
  const GLuint means = v->view.texture(Texture::EdgeColors);
  v->upload(maps.density, column([](const Row &r) { return Texel{r.d, r.d, r.d, r.d}; }));
  v->upload(maps.colors, column([](const Row &r) { return r.sum; }));
  v->upload(means, uniformImage(W, H, {0.2f, 0.4f, 0.6f, 0.8f}));
  EXPECT_EQ(v->view.component().colorSplattingPass(v->view.component().currentFrameValue(), maps),
            v->view.texture(Texture::ColorSplat));
  EXPECT_TRUE(imagesNear(v->read(means), column([](const Row &r) { return r.expected; }), kStep8, "bump_mean_colours"));
}

// Markers in the colour-splatting textures survive every frame whose graph-colour condition
// does not hold.
TEST(BumpMappingDiffuse, OnlyTheGraphColourConditionTouchesTheColourSplattingTargets) {
  const int W = 32, H = 24;
  auto v = drawingView(W, H, [](TestGraph &g) {
    g.edge(g.node(4, 4), g.node(28, 18), 1.f, Color(255, 0, 0, 255));
    g.edge(g.node(6, 20), g.node(26, 3), 1.f, Color(0, 255, 0, 255));
  });
  v->view.window().pixelCamera();
  const Texel marker8{0.2f, 0.4f, 0.6f, 0.8f}, markerF{7.f, -3.f, 0.5f, 9.f};
  struct Row {
    const char *name;
    bool edges, bump;
    Source source;
    bool colorTargets, colorSum;  // touched
  };
  const Row rows[] = {
      {"edges, density colour mapping", true, true, Source::Density, false, false},
      {"nodes, graph colours", false, true, Source::GraphColors, false, false},
      {"nodes, mean colours", false, true, Source::MeanColors, false, false},
      {"edges, graph colours, no bump mapping", true, false, Source::GraphColors, false, false},
      {"edges, mean colours, no bump mapping", true, false, Source::MeanColors, false, false},
      {"edges, graph colours", true, true, Source::GraphColors, true, false},
      {"edges, mean colours", true, true, Source::MeanColors, true, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    v->setSplatting(r.edges, r.bump, r.source);
    mrv::SplattingComponentProbe p = v->probe();
    const GLuint colorTargets[] = {p.edgesRenderingTexId(), p.colorSplattingFirstPassTexId(), p.colorSplattingTexId()};
    for (GLuint t : colorTargets) v->upload(t, uniformImage(W, H, marker8));
    v->upload(p.colorSumTexId(), uniformImage(W, H, markerF));
    v->view.frame();
    for (GLuint t : colorTargets) {
      // Untouched 8-bit texels read the marker back exactly as stored: within half a step.
      const FloatImage now = v->read(t);
      if (r.colorTargets) {
        EXPECT_GT(largestDifference(now, uniformImage(W, H, marker8)), 0.5f * kStep8)
            << "texture " << t << " was not rewritten";
      } else {
        EXPECT_TRUE(imagesNear(now, uniformImage(W, H, marker8), 0.5f * kStep8, "bump_marker_8bit"));
      }
    }
    const FloatImage sum = v->read(p.colorSumTexId());
    if (r.colorSum) {
      EXPECT_GT(largestDifference(sum, uniformImage(W, H, markerF)), 0.f) << "the colour sum was not rewritten";
    } else {
      EXPECT_TRUE(imagesNear(sum, uniformImage(W, H, markerF), 0.f, "bump_marker_colour_sum"));
    }
  }
}

// Two 8-bit stores (first pass, second pass), each within one step, over a float kernel.
constexpr float kBlurTolerance = 2 * kStep8;

// Frames in the mean mode, then the graph-colour mode: each blurs its own source into the lit
// colour image, on a flat layout and on one where an edge lies nearer the viewer.
TEST(BumpMappingDiffuse, SwitchingTheGraphColourSourceChangesWhatIsBlurred) {
  for (const float z : {0.f, 50.f}) {
    SCOPED_TRACE(z == 0 ? "flat layout" : "an edge nearer the viewer");
    const int W = 40, H = 30;
    auto v = drawingView(W, H, [z](TestGraph &g) {
      g.edge(g.node(5, 5), g.node(35, 9), 1.f, Color(230, 40, 40, 255));
      mrv::node a = g.node(8, 25), b = g.node(30, 4);
      g.layout->setNodeValue(a, mrv::Coord(8, 25, z));
      g.layout->setNodeValue(b, mrv::Coord(30, 4, z));
      g.edge(a, b, 1.5f, Color(40, 200, 90, 255));
    });
    v->view.window().pixelCamera();
    v->panel().diffuseRadiusSP->setValue(3);
    v->panel().edgesSplattingSigmaSP->setValue(1.5);
    const std::vector<double> kernel = gaussianKernel(3, 1.5);
    mrv::SplattingComponentProbe p = v->probe();

    v->setSplatting(true, true, Source::MeanColors);
    v->view.frame();
    const FloatImage means = meanColorReference(v->read(p.densityTexId()), v->read(p.colorSumTexId()));
    const FloatImage meanSource = v->read(p.edgesRenderingTexId());
    EXPECT_TRUE(imagesNear(meanSource, means, kStep8, "bump_switch_means"));
    const FloatImage meanBlur = v->read(p.colorSplattingTexId());
    EXPECT_TRUE(imagesNear(meanBlur, colorBlurReference(meanSource, kernel), kBlurTolerance, "bump_switch_mean_blur"));

    v->setSplatting(true, true, Source::GraphColors);
    v->view.frame();
    const FloatImage edges = v->read(p.edgesRenderingTexId());
    const FloatImage edgeBlur = v->read(p.colorSplattingTexId());
    EXPECT_TRUE(imagesNear(edgeBlur, colorBlurReference(edges, kernel), kBlurTolerance, "bump_switch_edge_blur"));
    EXPECT_GT(largestDifference(edges, means), 0.5f) << "the edge rendering equals the means";
    EXPECT_GT(largestDifference(edgeBlur, meanBlur), 0.1f) << "the blurred image did not change";
  }
}

// The lighting pass alone, drawn into a float target over a known background: the inputs are
// exact 8-bit texels and the output is not rounded, so only the shader's float arithmetic
// (pow included) separates it from the reference; a missing, extra or misweighted term, the
// wrong diffuse image or the wrong alpha moves some channel by more than 0.03 here.
constexpr float kLitTolerance = 2e-3f;

TEST(BumpMappingLighting, LitReliefMatchesTheLightingReference) {
  const int W = 8, H = 6;
  auto v = drawingView(W, H);
  const auto byte = [](int b) { return b / 255.f; };
  const FloatImage flatNormals = uniformImage(W, H, {byte(128), byte(128), byte(255), byte(200)});
  // Normals leaning up to about 30 degrees, heights rising across the view.
  const FloatImage tiltedNormals = makeImage(W, H, [&](int x, int y) {
    const double nx = (x - 3.5) * 0.15, ny = (y - 2.5) * 0.2, len = std::sqrt(nx * nx + ny * ny + 1);
    auto enc = [&](double c) { return byte(int(std::lround((c / len + 1) / 2 * 255))); };
    return Texel{enc(nx), enc(ny), enc(1), byte(30 + 25 * x + 3 * y)};
  });
  const FloatImage zeroFieldNormals = uniformImage(W, H, {byte(128), byte(128), byte(255), 0.f});
  // The colour-mapped field, and the blurred graph colours: different everywhere.
  const FloatImage mapped = makeImage(W, H, [&](int x, int y) {
    return Texel{byte(30 + 25 * x), byte(200 - 20 * y), byte(90 + 10 * (x + y)), byte(100 + 15 * x)};
  });
  const FloatImage graphColors = makeImage(W, H, [&](int x, int y) {
    return Texel{byte(220 - 20 * x), byte(40 + 30 * y), byte(180), byte(255 - 10 * x - 5 * y)};
  });
  const Texel background{0.25f, 0.5f, 0.75f, 0.5f};
  const FloatImage backgroundImage = uniformImage(W, H, background);

  struct Row {
    const char *name;
    bool edges;
    Source source;
    BumpLight light;
    const FloatImage *normals, *density, *graph;
    bool litGraph;  // the graph-colour image is the one lit
  };
  const Color grey51(51, 51, 51, 255), grey204(204, 204, 204, 255), white(255, 255, 255, 255);
  const Color ambient(40, 60, 80, 255), diffuse(200, 150, 100, 255), orange(255, 128, 0, 255);
  const FloatImage red = uniformImage(W, H, {1, 0, 0, 1});
  const FloatImage transparentWhite = uniformImage(W, H, {1, 1, 1, 0});
  const Row rows[] = {
      {"flat region", true, Source::Density, {grey51, grey204, white, false, 10, false}, &flatNormals, &red,
       &graphColors, false},
      {"specular off", true, Source::Density, {ambient, diffuse, orange, false, 5, false}, &tiltedNormals, &mapped,
       &graphColors, false},
      {"specular on", true, Source::Density, {ambient, diffuse, orange, true, 5, false}, &tiltedNormals, &mapped,
       &graphColors, false},
      {"edges, graph colours", true, Source::GraphColors, {ambient, diffuse, orange, true, 12, true}, &tiltedNormals,
       &mapped, &graphColors, true},
      {"edges, mean colours", true, Source::MeanColors, {ambient, diffuse, orange, false, 12, true}, &tiltedNormals,
       &mapped, &graphColors, true},
      {"nodes, graph colours", false, Source::GraphColors, {ambient, diffuse, orange, true, 3, true}, &tiltedNormals,
       &mapped, &graphColors, false},
      {"zero field, density colour mapping", true, Source::Density, {ambient, diffuse, orange, true, 5, false},
       &zeroFieldNormals, &transparentWhite, &graphColors, false},
      {"zero field, graph colours", true, Source::GraphColors, {ambient, diffuse, orange, true, 5, true},
       &zeroFieldNormals, &mapped, &graphColors, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    v->setSplatting(r.edges, true, r.source);
    setButtonColor(v->panel().ambientButton, r.light.ambient);
    setButtonColor(v->panel().diffuseButton, r.light.diffuse);
    setButtonColor(v->panel().specularButton, r.light.specular);
    v->panel().specularCB->setChecked(r.light.useSpecular);
    v->panel().specularExponentSP->setValue(int(r.light.specularExponent));
    mrv::SplattingComponentProbe p = v->probe();
    v->upload(p.normalMapTexId(), *r.normals);
    v->upload(p.diffuseMapTexId(), *r.density);
    v->upload(p.colorSplattingTexId(), *r.graph);

    v->current();
    QGLFramebufferObject target(W, H, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
    target.bind();
    glClearColor(background[0], background[1], background[2], background[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    p.renderSplatFieldWithBumpMapping();
    const FloatImage lit = readFramebuffer(W, H);
    // The pass leaves its own model-view loaded: z must be scaled by 1, not 0, for the normal
    // matrix (the inverse transpose) to exist.
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    target.release();
    EXPECT_EQ(mv[10], 1.f) << "model-view z scale";

    const FloatImage &image = r.litGraph ? *r.graph : *r.density;
    const FloatImage expected = litReliefReference(*r.normals, image, r.light, backgroundImage);
    EXPECT_TRUE(imagesNear(lit, expected, kLitTolerance, std::string("bump_lit_") + std::to_string(&r - rows)));

    if (&r == rows) {
      // The worked example: (1, 0, 0) with the diffuse pixel's alpha, 1.
      EXPECT_TRUE(imagesNear(lit, uniformImage(W, H, {1, 0, 0, 1}), kLitTolerance, "bump_lit_example"));
    }
    if (r.normals == &zeroFieldNormals) {
      EXPECT_TRUE(imagesNear(lit, backgroundImage, 0.f, "bump_lit_zero_field")) << "the framebuffer changed";
      continue;
    }
    // Each row's fixture tells its choices apart.
    const FloatImage &other = r.litGraph ? *r.density : *r.graph;
    EXPECT_GT(largestDifference(expected, litReliefReference(*r.normals, other, r.light, backgroundImage)), 0.03f);
    BumpLight flipped = r.light;
    flipped.heightToAlpha = !flipped.heightToAlpha;
    EXPECT_GT(largestDifference(expected, litReliefReference(*r.normals, image, flipped, backgroundImage)), 0.03f);
    flipped = r.light;
    flipped.useSpecular = !flipped.useSpecular;
    EXPECT_GT(largestDifference(expected, litReliefReference(*r.normals, image, flipped, backgroundImage)), 0.03f);
  }
}

// A whole frame: a big node splatted, lit with ambient 51 and diffuse 204, no specular. Inside,
// the field is flat and at its maximum, so the view shows the colour scale's colour at 1;
// where the field is 0 it shows the background. The view's 8-bit framebuffer: one step.
TEST(BumpMappingLighting, FlatRegionOfAFrameShowsTheColourAtTheTopOfTheScale) {
  const int W = 80, H = 60;
  auto v = drawingView(W, H, [](TestGraph &g) { g.node(40, 30, 50, 40); });
  v->view.window().pixelCamera();
  v->setSplatting(false, true, Source::Density);
  setButtonColor(v->panel().ambientButton, Color(51, 51, 51, 255));
  setButtonColor(v->panel().diffuseButton, Color(204, 204, 204, 255));
  v->panel().specularCB->setChecked(false);
  const QImage img = v->view.window().widget()->grabImage();  // top row first
  const Color top = v->panel().getColorScale().getColorAtPos(1.f);
  const Color bg = v->view.window().widget()->getScene()->getBackgroundColor();
  const FloatImage actual = makeImage(W, H, [&](int x, int y) {
    const QColor q = img.pixelColor(x, H - 1 - y);
    return Texel{q.red() / 255.f, q.green() / 255.f, q.blue() / 255.f, 0.f};
  });
  // The frame as read, with the expected colour at every pixel checked.
  FloatImage expected = actual;
  auto expectPixel = [&](int x, int y, const Color &c) {
    for (int k = 0; k < 3; ++k) expected.at(x, y)[k] = c[k] / 255.f;
  };
  // The node covers x 15..65, y 10..50. The blur (radius 5) keeps the field flat over
  // x 20..60, y 15..45 and 0 beyond 5 pixels outside the node; the 9x9 normal filter reads up
  // to 5 texels away, so the normals are flat over x 25..55, y 20..40.
  for (int y = 20; y <= 40; y += 5)
    for (int x = 25; x <= 55; x += 6) expectPixel(x, y, top);
  const std::pair<int, int> outside[] = {{2, 2}, {77, 57}, {3, 56}, {76, 1}};
  for (const auto &[x, y] : outside) expectPixel(x, y, bg);
  EXPECT_TRUE(imagesNear(actual, expected, kStep8, "bump_flat_frame", 3));
}

// The state a host relies on after the splatting drew, whichever passes ran.
TEST(BumpMappingFrame, LeavesNoGlErrorAndTheHostStateAsItWas) {
  const int W = 32, H = 24;
  auto v = drawingView(W, H, [](TestGraph &g) {
    g.edge(g.node(4, 4), g.node(28, 18), 1.f, Color(255, 0, 0, 255));
    g.edge(g.node(6, 20), g.node(26, 3), 1.f, Color(0, 255, 0, 255));
  });
  v->view.window().pixelCamera();
  const float projection[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -0.1f, 0, -0.3f, 0.2f, 0.1f, 1};
  const float modelview[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  const GLenum caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE};
  for (const Source source : {Source::Density, Source::GraphColors, Source::MeanColors})
    for (const bool enabled : {false, true}) {
      SCOPED_TRACE(std::to_string(int(source)) + (enabled ? ", capabilities on" : ", capabilities off"));
      v->setSplatting(true, true, source);
      v->current();
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      glUseProgram(0);
      glActiveTexture(GL_TEXTURE0);
      glClientActiveTexture(GL_TEXTURE0);
      for (GLenum cap : caps) enabled ? glEnable(cap) : glDisable(cap);
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(projection);
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(modelview);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      while (glGetError() != GL_NO_ERROR) {
      }

      ASSERT_TRUE(v->view.component().draw(v->view.window().widget()));
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

      GLint i = -1;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &i);
      EXPECT_EQ(i, 0) << "framebuffer";
      glGetIntegerv(GL_CURRENT_PROGRAM, &i);
      EXPECT_EQ(i, 0) << "program";
      glGetIntegerv(GL_ACTIVE_TEXTURE, &i);
      EXPECT_EQ(i, GL_TEXTURE0) << "active texture unit";
      glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &i);
      EXPECT_EQ(i, GL_TEXTURE0) << "client active texture unit";
      glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &i);
      EXPECT_EQ(i, 0) << "array buffer";
      glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &i);
      EXPECT_EQ(i, 0) << "element array buffer";
      glGetIntegerv(GL_MATRIX_MODE, &i);
      EXPECT_EQ(i, GL_MODELVIEW) << "matrix mode";
      for (GLenum cap : caps) EXPECT_EQ(glIsEnabled(cap), enabled ? GL_TRUE : GL_FALSE) << "capability " << cap;
      EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
      EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
      for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE3, GL_TEXTURE4}) {
        glClientActiveTexture(unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << "texture coordinates of unit " << unit - GL_TEXTURE0;
      }
      glClientActiveTexture(GL_TEXTURE0);
      float m[16];
      glGetFloatv(GL_PROJECTION_MATRIX, m);
      for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], projection[k]) << "projection[" << k << "]";
      glGetFloatv(GL_MODELVIEW_MATRIX, m);
      for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], modelview[k]) << "model-view[" << k << "]";
    }
}

// Records the buffer names generated and bound, by swapping GLEW's entry points.
struct BufferCalls {
  static inline std::vector<GLuint> generated;
  static inline std::set<GLuint> array, element;
  static inline PFNGLGENBUFFERSPROC realGen = nullptr;
  static inline PFNGLBINDBUFFERPROC realBind = nullptr;
  static void GLAPIENTRY gen(GLsizei n, GLuint *names) {
    realGen(n, names);
    generated.insert(generated.end(), names, names + n);
  }
  static void GLAPIENTRY bind(GLenum target, GLuint name) {
    realBind(target, name);
    if (name && target == GL_ARRAY_BUFFER) array.insert(name);
    if (name && target == GL_ELEMENT_ARRAY_BUFFER) element.insert(name);
  }
  BufferCalls() {
    generated.clear();
    array.clear();
    element.clear();
    realGen = __glewGenBuffers;
    realBind = __glewBindBuffer;
    __glewGenBuffers = gen;
    __glewBindBuffer = bind;
  }
  ~BufferCalls() {
    __glewGenBuffers = realGen;
    __glewBindBuffer = realBind;
  }
};

// Each component owns its lighting quad: a view whose interactor goes deletes its own buffers and
// leaves another view's relief as it was.
TEST(BumpMappingFrame, EachViewDrawsWithQuadBuffersOfItsOwnThatGoWithIt) {
  mrv::GlMainWidget::getFirstQGLWidget();  // loads GLEW before the entry points are swapped
  auto build = [](TestGraph &g) { g.edge(g.node(2, 2), g.node(20, 14), 1.f); };
  auto a = std::make_unique<BumpView>(24, 16, build);
  auto b = std::make_unique<BumpView>(20, 18, build);
  ASSERT_TRUE(a->panel().bumpmapSplatting());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        a->view.frame();
        b->view.frame();
        return a->view.window().widget()->lastFrameInteractorDrew() && b->view.window().widget()->lastFrameInteractorDrew();
      },
      5000));
  std::set<GLuint> arrays[2], elements[2];
  BumpView *views[2] = {a.get(), b.get()};
  for (int k = 0; k < 2; ++k) {
    BufferCalls calls;
    views[k]->view.frame();
    views[k]->view.frame();
    EXPECT_TRUE(BufferCalls::generated.empty()) << "view " << k << " generated buffers again";
    arrays[k] = BufferCalls::array;
    elements[k] = BufferCalls::element;
    ASSERT_EQ(arrays[k].size(), 1u) << "view " << k;
    ASSERT_EQ(elements[k].size(), 1u) << "view " << k;
    EXPECT_NE(*arrays[k].begin(), *elements[k].begin());
  }
  EXPECT_NE(arrays[0], arrays[1]) << "the views share one vertex buffer";
  EXPECT_NE(elements[0], elements[1]) << "the views share one index buffer";

  const QImage before = b->view.window().widget()->grabImage();
  a.reset();
  b->current();
  // Buffers belong to the context group: b's context sees what a deleted.
  EXPECT_FALSE(glIsBuffer(*arrays[0].begin()));
  EXPECT_FALSE(glIsBuffer(*elements[0].begin()));
  EXPECT_TRUE(glIsBuffer(*arrays[1].begin()));
  EXPECT_TRUE(glIsBuffer(*elements[1].begin()));
  EXPECT_EQ(b->view.window().widget()->grabImage(), before) << "the remaining view's relief changed";
}

} // namespace
