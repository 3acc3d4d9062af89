// The engine's kernel, range logic and colour-scale lookup against the plug-in's own generator
// and against the mapping formula evaluated directly in extended precision.
#include "engine/PostFrame.h"

#include "GraphSplattingShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

// The case list mixes ordinary sigmas with zero, tiny and negative ones. EXPECT_EQ on floats has
// no tolerance and a NaN is unequal to itself, so both kernels must give the same real numbers
// even there.
TEST(EnginePostKernel, EqualsThePluginsKernelBitForBit) {
  const struct {
    int radius;
    float sigma;
  } cases[] = {{1, 1.f}, {5, 3.f}, {6, 1.5f}, {2, 0.3f}, {10, 40.f}, {50, 7.25f}, {3, 0.f}, {4, 1e-30f}, {7, -2.f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "radius " << c.radius << ", sigma " << c.sigma);
    const std::unique_ptr<float[]> plugin(mrv::generateGaussianKernel(c.radius, c.sigma));
    const std::vector<float> engine = splat::gaussianKernel(c.radius, c.sigma);
    // Stops the test when the sizes differ, since the loop below indexes the vector up to 2 *
    // radius.
    ASSERT_EQ(engine.size(), static_cast<std::size_t>(2 * c.radius + 1));
    for (int k = 0; k < 2 * c.radius + 1; ++k) EXPECT_EQ(engine[static_cast<std::size_t>(k)], plugin[k]) << "weight " << k;
  }
  // Radius 0 gives an empty kernel, not a single weight of 1.
  EXPECT_TRUE(splat::gaussianKernel(0, 3.f).empty());
}

TEST(EnginePostKernel, AnIsolatedTexelSpreadsIntoTheKernelsOuterProduct) {
  splat::Workers workers(2);
  splat::FloatImage density(41, 37, 0.f);
  density.at(20, 18) = 5.f;
  const std::vector<float> k = splat::gaussianKernel(5, 3.f);
  const splat::FloatImage field = splat::blurField(density, k, workers);
  // The loops run to 6, one texel beyond the kernel's radius of 5, to see that nothing leaks past
  // it. Around (20, 18) the taps stay inside the 41x37 image, so the edge rule plays no part.
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) {
      const bool inside = std::abs(dx) <= 5 && std::abs(dy) <= 5;
      const float expected = inside ? 5.f * k[static_cast<std::size_t>(dx + 5)] * k[static_cast<std::size_t>(dy + 5)] : 0.f;
      EXPECT_NEAR(field.at(20 + dx, 18 + dy), expected, 1e-6f * 5.f) << dx << "," << dy;
    }
  // At the border the taps beyond the edge read the edge texel.
  splat::FloatImage edge(9, 1, 0.f);
  edge.at(0, 0) = 1.f;
  const splat::FloatImage blurred = splat::blurField(edge, k, workers);
  float expected0 = 0;
  // At texel 0 the taps from -5 to 0 read the value 1, so the first six weights add up. The image
  // has one row, which the vertical taps all read, so the expected value counts on the weights
  // summing to 1.
  for (int i = -5; i <= 0; ++i) expected0 += k[static_cast<std::size_t>(i + 5)];
  EXPECT_NEAR(blurred.at(0, 0), expected0, 1e-6f);
}

TEST(EnginePostRange, AdjustToZoomTakesTheFramesRangeElseTheKeptOneWidens) {
  const splat::Range kept{0.f, 20.f}, frame{-1.f, 12.f};
  const splat::RangeChoice zoom = splat::chooseRange(frame, true, kept);
  EXPECT_EQ(zoom.used.min, -1.f);
  EXPECT_EQ(zoom.used.max, 12.f);
  EXPECT_EQ(zoom.kept.max, 20.f) << "adjust-to-zoom leaves the kept range alone";
  const splat::RangeChoice widened = splat::chooseRange(frame, false, kept);
  EXPECT_EQ(widened.used.min, -1.f);
  EXPECT_EQ(widened.used.max, 20.f);
  EXPECT_EQ(widened.kept.max, 20.f);
  EXPECT_EQ(widened.kept.min, -1.f);
  // A frame range that is not a number widens nothing; from the empty range the frame's is taken.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const splat::RangeChoice none = splat::chooseRange(splat::Range{nan, nan}, false, kept);
  EXPECT_EQ(none.used.min, 0.f);
  EXPECT_EQ(none.used.max, 20.f);
  const splat::RangeChoice first = splat::chooseRange(frame, false, splat::emptyRange());
  EXPECT_EQ(first.used.min, -1.f);
  EXPECT_EQ(first.used.max, 12.f);
}

TEST(EnginePostRange, ASettingOrTheWeightResetsTheKeptRangeTheCameraDoesNot) {
  splat::FrameValue a;
  a.settings.radius = 5;
  splat::FrameValue b = a;
  b.inputs.projection[0] = 2.f;
  b.inputs.graphRevision = 7;
  EXPECT_FALSE(splat::rangeResets(a, b));
  b.settings.sigma = 2.f;
  EXPECT_TRUE(splat::rangeResets(a, b));
  // Undoes the change of sigma, so that the weight is the one difference left.
  b = a;
  b.inputs.weight = "count";
  EXPECT_TRUE(splat::rangeResets(a, b));
}

TEST(EnginePostRange, AUniformFieldMapsToTheTopOfTheScale) {
  // With 4..4 the linear quotient would be 0/0. The lowered minimum makes it (4 - min) / (4 - min)
  // = 1, which gives 1024 and is clamped to the last texel, 1023.
  const splat::Range bounds = splat::mappingBounds(splat::Range{4.f, 4.f});
  EXPECT_LT(bounds.min, 4.f);
  EXPECT_EQ(bounds.max, 4.f);
  const splat::ColorMapping linear(splat::Mapping::Linear, bounds);
  EXPECT_EQ(linear.texel(4.f), 1023);
  const splat::Range wide = splat::mappingBounds(splat::Range{1.f, 9.f});
  EXPECT_EQ(wide.min, 1.f) << "a range with width is kept";
}

TEST(EnginePostColorMapping, WorkedExamplesOfTheMapping) {
  const splat::ColorMapping linear(splat::Mapping::Linear, splat::Range{0.f, 27.f});
  // 1/27 has the cube root 1/3, and 1024/3 = 341.3 floors to 341.
  EXPECT_EQ(linear.texel(1.f), 341);
  EXPECT_EQ(linear.texel(27.f), 1023);
  EXPECT_EQ(linear.texel(0.f), 0);
  const splat::ColorMapping log(splat::Mapping::Logarithmic, splat::Range{5.f, 15.f});
  // log(3 + 1) / log(15 + 1) = 0.5, whose cube root 0.7937 gives 812.7, so texel 812.
  EXPECT_EQ(log.texel(3.f), 812) << "the minimum plays no part in the logarithmic mapping";
  EXPECT_EQ(log.texel(15.f), 1023);
  // log(1 - 0.5) is negative, so the value falls to texel 0.
  EXPECT_EQ(log.texel(-0.5f), 0);
}

// floor(1024 p), p the cube root of the quotient, evaluated in long double from the quotient's
// single-precision parts; -1 when p lies too near a texel boundary for float inputs to decide.
int referenceTexel(float d, splat::Mapping mapping, splat::Range b) {
  long double q;
  // The differences are taken in float and widened afterwards, so their rounding is that of single
  // precision; the division and the cube root gain the extra digits.
  if (mapping == splat::Mapping::Linear) q = static_cast<long double>(d - b.min) / static_cast<long double>(b.max - b.min);
  else q = std::log1p(static_cast<long double>(d)) / std::log(static_cast<long double>(b.max + 1.f));
  // Written as a negation so that a NaN quotient gives texel 0 too, along with zero and negative
  // ones.
  if (!(q > 0)) return 0;
  const long double t = 1024.0L * std::cbrt(q);
  // The margin grows with t: near 800 it is 0.08 of a texel. The top of a range gives a t of about
  // 1024, so it is skipped here as well.
  if (std::fabs(t - std::nearbyint(t)) < 1e-4L * std::max(1.0L, t)) return -1;
  return static_cast<int>(std::min(1023.0L, std::floor(t)));
}

TEST(EnginePostColorMapping, EveryTexelAsTheFormulaGivesIt) {
  std::mt19937 rng(7);
  const splat::Range ranges[] = {{0.f, 1.f}, {0.f, 27.f}, {0.f, 51234.f}, {2.5f, 3.75f}, {-0.25f, 0.5f}};
  for (splat::Mapping mapping : {splat::Mapping::Linear, splat::Mapping::Logarithmic})
    for (const splat::Range &r : ranges) {
      SCOPED_TRACE(::testing::Message() << (mapping == splat::Mapping::Linear ? "linear " : "log ") << r.min << ".."
                                        << r.max);
      const splat::ColorMapping m(mapping, r);
      int mismatches = 0, checked = 0;
      std::vector<int> seen(1024, 0);
      std::uniform_real_distribution<float> u(0.f, 1.f);
      // Odd steps take a as it is, even ones its fourth power, which turns 0.1 into 0.0001 and so
      // fills the low end that the cube root stretches over many texels.
      for (int i = 0; i < 200000; ++i) {
        // Values spread over the whole range and, through the cube, over its low end too.
        const float a = u(rng), frac = i % 2 ? a : a * a * a * a;
        // The logarithmic mapping ignores the minimum, so its values start at 0 and not at r.min.
        const float d = mapping == splat::Mapping::Linear ? r.min + frac * (r.max - r.min) : frac * r.max;
        const int expected = referenceTexel(d, mapping, r);
        if (expected < 0) continue;
        ++checked;
        const int got = m.texel(d);
        seen[static_cast<std::size_t>(got)] = 1;
        // The counter takes in every wrong texel, but a failure is written out for the first five.
        if (got != expected && mismatches++ < 5) ADD_FAILURE() << "d = " << d << ": texel " << got << ", formula " << expected;
      }
      EXPECT_EQ(mismatches, 0) << "of " << checked;
      int reached = 0;
      for (int s : seen) reached += s;
      // Undecidable values were skipped before being marked, so this also shows that enough texels
      // were really compared.
      EXPECT_GT(reached, 900) << "the values reach most texels";
    }
}

} // namespace
