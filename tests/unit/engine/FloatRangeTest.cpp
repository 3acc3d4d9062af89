// Values a double holds but the float pipeline does not: how weights are judged, which array
// elements the geometry leaves out and why, and fixed-point sums of weights up to float's range.
#include "engine/ArrayGeometry.h"
#include "engine/DensityRaster.h"
#include "engine/FloatRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using splat::WeightFit;

TEST(FloatRange, WeightsAreJudgedByWhatAFloatHoldsAndWhatItsSumsMay) {
  const double largestFor3 = splat::largestSummableWeight(3);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double w, largest;
    WeightFit fit;
  } cases[] = {
      {1, largestFor3, WeightFit::Fits},
      {0, largestFor3, WeightFit::Fits},
      {double(std::numeric_limits<float>::min()), largestFor3, WeightFit::Fits},
      {largestFor3, largestFor3, WeightFit::Fits},
      {3e38, double(std::numeric_limits<float>::max()), WeightFit::Fits},
      {3e38, largestFor3, WeightFit::TooLarge},
      {1e308, largestFor3, WeightFit::BeyondFloat},
      {1e39, double(std::numeric_limits<float>::max()), WeightFit::BeyondFloat},
      {1e-310, largestFor3, WeightFit::TooSmall},
      {1e-39, largestFor3, WeightFit::TooSmall}, // a float, but subnormal
      {std::nan(""), largestFor3, WeightFit::Invalid},
      {inf, largestFor3, WeightFit::Invalid},
      {-1, largestFor3, WeightFit::Invalid},
      {-1e308, largestFor3, WeightFit::Invalid},
  };
  for (const Case &c : cases) EXPECT_EQ(splat::weightFit(c.w, c.largest), c.fit) << c.w << " within " << c.largest;
  // The bound keeps the sum of every element's weight, with the headroom, within float.
  EXPECT_LE(largestFor3 * 3 * splat::kOverlapHeadroom, double(std::numeric_limits<float>::max()));
  EXPECT_GT(largestFor3 * 3 * splat::kOverlapHeadroom, double(std::numeric_limits<float>::max()) * 0.99);
}

// Three edges in a unit world shown on 100 x 100 pixels; the middle one changed per row.
TEST(FloatRange, EdgeArraysLeaveOutEachExtremeByReasonAndIndex) {
  splat::FrameInputs in;
  in.width = in.height = 100;
  in.viewport = {0, 0, 100, 100};
  in.projection = {2.f, 0, 0, 0, 0, 2.f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  in.modelview = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const splat::ViewMapping view = splat::viewMapping(in, 100);
  struct Row {
    const char *name;
    double x1, w;
    int weightReason; // splat::WeightFit of the middle edge, 0: none
    bool unprojectable;
  } rows[] = {
      {"normal", 0.9, 2, 0, false},
      {"weight 3e38 among three", 0.9, 3e38, int(WeightFit::TooLarge), false},
      {"weight 1e308", 0.9, 1e308, int(WeightFit::BeyondFloat), false},
      {"weight 1e-310", 0.9, 1e-310, int(WeightFit::TooSmall), false},
      {"weight NaN", 0.9, std::nan(""), int(WeightFit::Invalid), false},
      {"position 1e38", 1e38, 1, 0, true},
      {"position 3e38", -3e38, 1, 0, true},
      {"position 1e39", 1e39, 1, 0, true},
      // Within the framed range, but 2e37 world units are 2e39 pixels: not a float.
      {"projection beyond float", 2e37, 1, 0, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const double x0[] = {0.1, 0.1, 0.1}, y0[] = {0.1, 0.5, 0.9}, x1[] = {0.9, row.x1, 0.9}, y1[] = {0.1, 0.5, 0.9}, w[] = {1, row.w, 1};
    splat::EdgeArrays e;
    e.count = 3;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1, e.weights = w;
    e.largestWeight = splat::largestSummableWeight(3);
    splat::DensityElements out;
    const splat::GeometryCounts c = splat::appendEdges(e, 0, 3, view, out);
    const bool kept = !row.weightReason && !row.unprojectable;
    EXPECT_EQ(c.drawn, kept ? 3u : 2u);
    EXPECT_EQ(out.lineCount(), kept ? 3u : 2u);
    for (int k = 1; k < 5; ++k) {
      EXPECT_EQ(c.weightsByFit[k], k == row.weightReason ? 1u : 0u) << "reason " << k;
      EXPECT_EQ(c.firstLeftOut[k], k == row.weightReason ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
    }
    EXPECT_EQ(c.skippedWeights, row.weightReason ? 1u : 0u);
    EXPECT_EQ(c.unprojectable, row.unprojectable ? 1u : 0u);
    EXPECT_EQ(c.firstLeftOut[5], row.unprojectable ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
    for (float v : out.lines) EXPECT_TRUE(std::isfinite(v));
  }
}

// Fewer than 0 fraction bits: weights near float's range sum in the fixed point, and come back as
// the float they sum to.
TEST(FloatRange, FixedPointWithNegativeFractionBitsSumsWeightsUpToFloatRange) {
  struct Case {
    int bits;
    float a, b;
  } cases[] = {{-40, 1e30f, 3e30f}, {-66, 1e37f, 2e37f}, {-96, 3e38f / 4, 3e38f / 4}, {32, 0.25f, 1.5f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    splat::DensityElements el;
    el.addPoint(2.5f, 1.5f, &c.a);
    el.addPoint(2.5f, 1.5f, &c.b);
    splat::FixedImage img(4, 4, 1, c.bits);
    splat::rasterize(el, img);
    const std::vector<float> f = img.toFloat();
    const float sum = f[1 * 4 + 2];
    EXPECT_NEAR(sum, double(c.a) + double(c.b), (double(c.a) + double(c.b)) * 1e-6);
    EXPECT_TRUE(std::isfinite(sum));
  }
  EXPECT_THROW(splat::FixedImage(1, 1, 1, -97), std::invalid_argument);
}

} // namespace
