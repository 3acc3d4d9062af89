// Each pass of the renderer run alone on a prepared field and read back, against a CPU
// reference of the pass's formula.
#include "support/SplattingFixture.h"

#include "support/CpuReference.h"

#include "mrv/ColorScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace testsupport;
using Texture = mrv::GraphSplattingInteractorComponent::Texture;

namespace {

constexpr float kLargestFloat = std::numeric_limits<float>::max();

// A drawing splatting view of exactly w by h pixels, one world unit per pixel, its context
// current so that passes can run alone.
FloatImage blankImage(int w, int h) {
  FloatImage img;
  img.width = w;
  img.height = h;
  img.data.assign(static_cast<size_t>(w) * h * 4, 0.f);
  return img;
}

void setTexel(FloatImage &img, int x, int y, float r, float g, float b, float a) {
  float *t = img.at(x, y);
  t[0] = r, t[1] = g, t[2] = b, t[3] = a;
}

// Independent uniform values per channel in [lo, hi); about one texel in five exactly 0.
FloatImage randomField(int w, int h, unsigned seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(lo, hi);
  std::bernoulli_distribution zero(0.2);
  FloatImage img = blankImage(w, h);
  for (float &v : img.data) v = zero(rng) ? 0.f : value(rng);
  return img;
}

TEST(RendererPasses, ConvolutionEqualsTheCpuSeparableConvolution) {
  struct Row {
    int radius;
    float sigma;
  };
  // A small kernel, and one whose taps reach past both borders of every row and column.
  const Row rows[] = {{3, 1.7f}, {30, 10.f}};
  const int w = 61, h = 47;
  TestGraph g;
  auto v = startDrawing(w, h, g.graph.get());
  unsigned seed = 1;
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "radius " << r.radius << " sigma " << r.sigma);
    // Each change redraws at once, and that frame builds the program for the new radius.
    v->panel().edgesSplattingSigmaSP->setValue(r.sigma);
    v->panel().diffuseRadiusSP->setValue(r.radius);
    const splat::FrameValue value = v->component().currentFrameValue();
    ASSERT_EQ(value.inputs.convolutionRadius, r.radius);
    ASSERT_EQ(value.settings.sigma, r.sigma);
    v->window().makeCurrent();
    // Negative values and values above 1 must survive the float targets unclamped.
    const FloatImage density = randomField(w, h, seed++, -2.f, 10.f);
    uploadFloatTexture(v->texture(Texture::Density), density);
    const GLuint field = v->component().blurPass(value, v->texture(Texture::Density));
    EXPECT_EQ(field, v->texture(Texture::Field));
    const std::vector<double> kernel = gaussianKernel(r.radius, r.sigma);
    // Each output texel sums at most 61 single-precision products of values below 10 per pass:
    // a few 1e-5 at worst; a wrong weight, tap or border rule is off by 1e-2 or more.
    const float tolerance = 1e-4f;
    const std::string name = "convolution_r" + std::to_string(r.radius);
    EXPECT_TRUE(imagesNear(readTexture(v->texture(Texture::FieldFirstPass), w, h), convolve1D(density, kernel, true),
                           tolerance, name + "_horizontal"));
    EXPECT_TRUE(imagesNear(readTexture(field, w, h), separableConvolution(density, kernel), tolerance, name));
  }
}

TEST(RendererPasses, AnIsolatedTexelBecomesTheOuterProductOfTheKernel) {
  const int size = 41, c = 20, radius = 5;
  const float sigma = 3.f, value = 7.f;
  TestGraph g;
  auto v = startDrawing(size, size, g.graph.get());
  const splat::FrameValue frame = v->component().currentFrameValue();
  ASSERT_EQ(frame.inputs.convolutionRadius, radius) << "the panel's default radius";
  ASSERT_EQ(frame.settings.sigma, sigma) << "the panel's default sigma";
  FloatImage density = blankImage(size, size);
  setTexel(density, c, c, value, value, value, value);
  uploadFloatTexture(v->texture(Texture::Density), density);
  const GLuint field = v->component().blurPass(frame, v->texture(Texture::Density));

  const std::vector<double> k = gaussianKernel(radius, sigma);
  FloatImage expected = blankImage(size, size);
  for (int j = -radius; j <= radius; ++j)
    for (int i = -radius; i <= radius; ++i) {
      const float e = static_cast<float>(value * k[i + radius] * k[j + radius]);
      setTexel(expected, c + i, c + j, e, e, e, e);
    }
  // Two rounded products per texel of values below 7: 1e-6 is ten times their rounding.
  EXPECT_TRUE(imagesNear(readTexture(field, size, size), expected, 1e-6f, "isolated_texel"));
}

TEST(RendererPasses, ReductionFindsTheMinimumOfRedAndTheMaximumOfGreen) {
  struct Row {
    int w, h, side;
  };
  // Power-of-two sides and not, a single texel, both orientations of a long view, and views
  // one texel wide or high (odd, even and power-of-two lengths).
  const Row rows[] = {{1, 1, 1},       {37, 53, 64},        {800, 600, 1024}, {1025, 10, 2048},
                      {1024, 1024, 1024}, {1024, 1025, 2048}, {1, 300, 512},    {300, 1, 512},
                      {1, 2, 2},       {2, 1, 2},           {1, 256, 256},    {257, 1, 512}};
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << r.w << " by " << r.h);
    TestGraph g;
    auto v = startDrawing(r.w, r.h, g.graph.get());
    mrv::SplattingComponentProbe p = v->probe();
    ASSERT_TRUE(p.fboReduction());
    EXPECT_EQ(p.fboReduction()->width(), r.side);
    EXPECT_EQ(p.fboReduction()->height(), r.side);

    struct Field {
      std::string name;
      FloatImage img;
    };
    std::vector<Field> fields;
    // Red and green independent so that a swapped channel shows; blue and alpha far outside
    // both ranges so that reading them shows.
    FloatImage random = randomField(r.w, r.h, 7, -7.5f, 3.25f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> green(-1.f, 42.f), wild(-1e6f, 1e6f);
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        float *t = random.at(x, y);
        t[1] = green(rng), t[2] = wild(rng), t[3] = wild(rng);
      }
    fields.push_back({"random", random});
    // All above 1 or all below 0, no zeros: the neutral texels around a field that does not
    // fill the square must lose against both.
    for (const float sign : {1.f, -1.f}) {
      FloatImage f = randomField(r.w, r.h, 5, 1.5f, 6.f);
      for (float &x : f.data) x = x == 0.f ? sign * 3.f : sign * x;
      fields.push_back({sign > 0 ? "above_one" : "negative", f});
    }
    FloatImage corner = blankImage(r.w, r.h);
    setTexel(corner, r.w - 1, r.h - 1, 9.5f, 9.5f, 9.5f, 9.5f);
    fields.push_back({"top_right", corner});
    fields.push_back({"zero", blankImage(r.w, r.h)});

    // Whatever an earlier frame left in the square outside the occupied corner and its border
    // would win against every field here if a pass read it (the fields below rewrite only that
    // corner and border, so once per size is enough).
    FloatImage stale = blankImage(r.side, r.side);
    for (float &x : stale.data) x = -1e30f;
    for (int y = 0; y < r.side; ++y)
      for (int x = 0; x < r.side; ++x) stale.at(x, y)[1] = 1e30f;

    uploadFloatTexture(v->texture(Texture::Reduction1), stale);
    uploadFloatTexture(v->texture(Texture::Reduction2), stale);
    const splat::FrameValue value = v->component().currentFrameValue();
    for (const Field &f : fields) {
      SCOPED_TRACE(f.name);
      uploadFloatTexture(v->texture(Texture::Density), f.img);
      const splat::Range range = v->component().reductionPass(value, v->texture(Texture::Density));
      const FieldRange expected = fieldRange(f.img);
      // Minima and maxima select stored values, and the copy is modulated by opaque white:
      // nothing is rounded, so the result is exact.
      EXPECT_EQ(range.min, expected.min);
      EXPECT_EQ(range.max, expected.max);
      if (range.min != expected.min || range.max != expected.max)
        ADD_FAILURE() << "field: " << saveImage("reduction_" + std::to_string(r.w) + "x" + std::to_string(r.h) + "_" +
                                                    f.name,
                                                f.img);
    }
    // The frame cycle's entry point only widens the range it is given.
    p.colorMappingInputTexId() = p.densityTexId();
    p.minVar() = &p.minLoc();
    p.maxVar() = &p.maxLoc();
    p.minLoc() = -1000.f;
    p.maxLoc() = 1000.f;
    p.computeSplatFieldMinMaxWithGPUReduction();
    EXPECT_EQ(p.minLoc(), -1000.f);
    EXPECT_EQ(p.maxLoc(), 1000.f);
  }
}

TEST(RendererPasses, DensityCountsCoincidentNodesOrEdgesAsThePanelChooses) {
  const int w = 80, h = 60;
  TestGraph g;
  for (int i = 0; i < 3; ++i) g.node(20, 20, 6, 6);
  const mrv::node a = g.node(10, 40, 4, 4), b = g.node(70, 40, 4, 4);
  for (int i = 0; i < 3; ++i) g.edge(a, b, 2.f);
  auto v = startDrawing(w, h, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();

  // Pixels [x0, x1) by [y0, y1) receive value; with one world unit per pixel, box sides on
  // whole numbers cover exactly the pixels whose centres they enclose.
  auto addBox = [](FloatImage &img, int x0, int y0, int x1, int y1, float value) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 4; ++c) img.at(x, y)[c] += value;
  };
  FloatImage edges = blankImage(w, h);
  addBox(edges, 10, 39, 70, 41, 3.f);
  FloatImage nodes = blankImage(w, h);
  addBox(nodes, 17, 17, 23, 23, 3.f);
  addBox(nodes, 8, 38, 12, 42, 1.f);
  addBox(nodes, 68, 38, 72, 42, 1.f);

  struct Row {
    const char *name;
    QRadioButton *choice;
    const FloatImage &expected;
  };
  const Row rows[] = {{"nodes", v->panel().nodeSplattingRB, nodes}, {"edges", v->panel().edgeSplattingRB, edges}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    r.choice->click(); // announces the change, which draws a frame
    v->window().makeCurrent();
    // White elements added with GL_ONE, GL_ONE: whole counts, exact in float.
    EXPECT_TRUE(imagesNear(readTexture(p.densityTexId(), w, h), r.expected, 0.f, std::string("density_") + r.name));
  }

  // Without splatting the density itself goes on to the reduction and the colour mapping.
  v->panel().diffuseSplattingGB->setChecked(false);
  emit v->panel().configModified(); // as a click on the group box's check does

  EXPECT_EQ(p.colorMappingInputTexId(), p.densityTexId());
  EXPECT_EQ(v->component().lastFrame().min, 0.f);
  EXPECT_EQ(v->component().lastFrame().max, 3.f);
}

// A colour-scale texture whose texels tell their index: red the low byte, green the high
// bits; blue and alpha fixed, to show that all four channels are copied.
constexpr unsigned char kIndexBlue = 123, kIndexAlpha = 200;
void uploadIndexColorScale(GLuint tex) {
  std::vector<unsigned char> texels;
  for (int i = 0; i < 1024; ++i)
    for (unsigned char c : {static_cast<unsigned char>(i & 255), static_cast<unsigned char>(i >> 8), kIndexBlue,
                            kIndexAlpha})
      texels.push_back(c);
  glPushAttrib(GL_TEXTURE_BIT);
  glBindTexture(GL_TEXTURE_1D, tex);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 1024, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glPopAttrib();
}

std::vector<mrv::Color> readColorScale(GLuint tex) {
  std::vector<mrv::Color> texels(1024);
  glPushAttrib(GL_TEXTURE_BIT);
  glBindTexture(GL_TEXTURE_1D, tex);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glPopAttrib();
  return texels;
}

int channelByte(float v) { return static_cast<int>(std::lround(v * 255.f)); }

// Runs the colour mapping of the field with the given range and returns the texel index each
// pixel shows, -1 for a pixel left transparent white; other colours fail the test.
std::vector<int> mappedTexels(SplattingView &v, const FloatImage &field, float min, float max, bool logarithmic) {
  v.window().makeCurrent();
  uploadIndexColorScale(v.texture(Texture::ColorScale));
  uploadFloatTexture(v.texture(Texture::Density), field);
  splat::FrameValue value = v.component().currentFrameValue();
  value.settings.mapping = logarithmic ? splat::Mapping::Logarithmic : splat::Mapping::Linear;
  const GLuint diffuseTex = v.component().colorMappingPass(value, v.texture(Texture::Density), {min, max});
  EXPECT_EQ(diffuseTex, v.texture(Texture::Diffuse));
  const FloatImage diffuse = readTexture(diffuseTex, field.width, field.height);
  std::vector<int> texels;
  for (int y = 0; y < field.height; ++y)
    for (int x = 0; x < field.width; ++x) {
      const float *t = diffuse.at(x, y);
      const int r = channelByte(t[0]), g = channelByte(t[1]), b = channelByte(t[2]), a = channelByte(t[3]);
      if (r == 255 && g == 255 && b == 255 && a == 0) texels.push_back(-1);
      else {
        EXPECT_TRUE(b == kIndexBlue && a == kIndexAlpha && g < 4)
            << "pixel (" << x << ", " << y << ") is no texel of the scale: " << r << "," << g << "," << b << "," << a;
        texels.push_back(r + 256 * g);
      }
    }
  return texels;
}

TEST(RendererPasses, ColourScaleTexturesHoldTheScaleAtEveryTexel) {
  TestGraph g;
  auto v = startDrawing(16, 16, g.graph.get());
  const std::vector<mrv::Color> colors = readColorScale(v->texture(Texture::ColorScale));
  EXPECT_EQ(colors, colorScaleTexels(v->panel().getColorScale()));
  // The panel's default gradient runs from green to dark red.
  EXPECT_EQ(colors.front(), mrv::Color(0, 255, 0, 255));
  EXPECT_EQ(colors.back(), mrv::Color(79, 0, 0, 255));

  const std::vector<mrv::Color> grays = readColorScale(v->texture(Texture::GrayScale));
  EXPECT_EQ(grays, colorScaleTexels(mrv::ColorScale({mrv::Color(0, 0, 0, 255), mrv::Color(255, 255, 255, 255)}, true)));
  EXPECT_EQ(grays.front(), mrv::Color(0, 0, 0, 255));
  EXPECT_EQ(grays.back(), mrv::Color(255, 255, 255, 255));
}

TEST(RendererPasses, ColourMappingPicksTheTexelOfTheMappedValue) {
  struct Known {
    float d;
    int texel;
  };
  struct Row {
    const char *name;
    bool logarithmic;
    float min, max;
    std::vector<Known> known;
  };
  // The logarithmic row's minimum lies above some values: it must play no part.
  const Row rows[] = {{"linear_0_27", false, 0.f, 27.f, {{1.f, 341}, {27.f, 1023}}},
                      {"log_max_15", true, 5.f, 15.f, {{3.f, 812}, {15.f, 1023}}},
                      {"linear_2.5_40", false, 2.5f, 40.f, {{2.5f, 0}, {60.f, 1023}}}};
  const int w = 64, h = 16;
  TestGraph g;
  auto v = startDrawing(w, h, g.graph.get());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    FloatImage field = randomField(w, h, 3, r.logarithmic ? 0.f : r.min, r.max);
    for (int i = 0; i < w * h; ++i) {
      float *t = &field.data[static_cast<size_t>(i) * 4];
      t[1] = t[2] = t[3] = t[0]; // the field's value in every channel, as the density pass writes it
    }
    for (size_t i = 0; i < r.known.size(); ++i) {
      const float d = r.known[i].d;
      setTexel(field, static_cast<int>(i), 0, d, d, d, d);
      // The reference itself agrees with the known texels.
      EXPECT_EQ(colorScaleTexel(colorMappingCoordinate(d, r.min, r.max, r.logarithmic)), r.known[i].texel) << d;
    }
    const std::vector<int> actual = mappedTexels(*v, field, r.min, r.max, r.logarithmic);
    ASSERT_EQ(actual.size(), static_cast<size_t>(w * h));
    for (size_t i = 0; i < r.known.size(); ++i) EXPECT_EQ(actual[i], r.known[i].texel) << r.known[i].d;

    FloatImage expectedImg = blankImage(w, h), actualImg = blankImage(w, h);
    int mismatches = 0;
    for (int i = 0; i < w * h; ++i) {
      const float d = field.data[static_cast<size_t>(i) * 4];
      int expected = -1;
      if (d != 0.f) {
        // The GPU's log and pow carry relative errors near 1e-6; 1e-4 of slack in the
        // coordinate (a tenth of a texel) absorbs them where p·1024 falls next to a whole
        // number, and nowhere else.
        const double pc = colorMappingCoordinate(d, r.min, r.max, r.logarithmic);
        const int lo = colorScaleTexel(pc - 1e-4), hi = colorScaleTexel(pc + 1e-4);
        expected = (actual[i] == hi) ? hi : lo;
      }
      expectedImg.data[static_cast<size_t>(i) * 4] = static_cast<float>(expected);
      actualImg.data[static_cast<size_t>(i) * 4] = static_cast<float>(actual[i]);
      if (actual[i] != expected && mismatches++ < 5)
        ADD_FAILURE() << "pixel " << i % w << ", " << i / w << ": d = " << d << " shows texel " << actual[i]
                      << ", expected " << expected;
    }
    if (mismatches) {
      ADD_FAILURE() << mismatches << " pixels differ; images: "
                    << saveImage(std::string("colour_mapping_") + r.name + "_expected", expectedImg) << ", "
                    << saveImage(std::string("colour_mapping_") + r.name + "_actual", actualImg);
    }
  }
}

TEST(RendererPasses, AUniformFieldMapsToTheColourAtOne) {
  // Minimum equal to maximum must not divide 0 by 0 in the linear mapping.
  const int w = 24, h = 12;
  TestGraph g;
  auto v = startDrawing(w, h, g.graph.get());
  FloatImage field = blankImage(w, h);
  for (float &x : field.data) x = 4.f;
  for (bool logarithmic : {false, true}) {
    SCOPED_TRACE(logarithmic ? "logarithmic" : "linear");
    v->window().makeCurrent();
    uploadFloatTexture(v->texture(Texture::Density), field);
    const splat::Range range =
        v->component().reductionPass(v->component().currentFrameValue(), v->texture(Texture::Density));
    ASSERT_EQ(range.min, 4.f);
    ASSERT_EQ(range.max, 4.f);
    const std::vector<int> texels = mappedTexels(*v, field, range.min, range.max, logarithmic);
    const std::set<int> shown(texels.begin(), texels.end());
    EXPECT_EQ(shown, std::set<int>{1023});
  }
}

} // namespace
