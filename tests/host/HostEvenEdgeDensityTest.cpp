// Thin edges drawn into a density: by default an edge covers a pixel or does not, so a sloped
// edge of a pixel or two covers one row in some columns and two in the next, and its blurred
// field beads along it. The even profile adds the same amount along the whole edge.
#include "support/CpuReference.h"
#include "support/GlTestSupport.h"

#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kSize = 220;
constexpr double kPi = 3.14159265358979323846;

struct LoneEdge {
  double degrees;
  float width; // in pixels: the camera maps one world unit to one pixel
};
void PrintTo(const LoneEdge &e, std::ostream *os) { *os << e.degrees << "°, " << e.width << " px"; }

// The field along the edge per unit of its length: for an edge closer to horizontal, the sums of
// the columns it crosses, else of the rows, over the middle of its length (away from its ends).
std::vector<double> sumsAlong(const FloatImage &field, double degrees, double cx, double cy, double halfLength) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  const bool columns = std::fabs(c) >= std::fabs(s);
  std::vector<double> sums;
  const double reach = 0.6 * halfLength * (columns ? std::fabs(c) : std::fabs(s));
  const double centre = columns ? cx : cy;
  for (int i = int(std::ceil(centre - reach)); i <= int(std::floor(centre + reach)); ++i) {
    double sum = 0;
    for (int j = 0; j < kSize; ++j) sum += columns ? field.at(i, j)[0] : field.at(j, i)[0];
    sums.push_back(sum);
  }
  return sums;
}

double relativeVariation(const std::vector<double> &v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  double mean = 0;
  for (double x : v) mean += x;
  mean /= double(v.size());
  return (*hi - *lo) / mean;
}

class EvenEdgeDensity : public ::testing::TestWithParam<LoneEdge> {};

TEST_P(EvenEdgeDensity, ALoneEdgeAddsTheSameAlongItsLengthWithTheProfileAndCoversWholePixelsWithout) {
  const LoneEdge row = GetParam();
  // Off the pixel grid on purpose: the centre and the ends fall inside pixels.
  const double cx = 110.37, cy = 109.71, half = 90;
  const double c = std::cos(row.degrees * kPi / 180), s = std::sin(row.degrees * kPi / 180);
  TestGraph g;
  const mrv::node a = g.node(float(cx - half * c), float(cy - half * s), 8.f, 8.f);
  const mrv::node b = g.node(float(cx + half * c), float(cy + half * s), 8.f, 8.f);
  const mrv::edge e = g.edge(a, b, row.width, mrv::Color(255, 255, 255, 255));
  ViewWindow w(kSize, kSize, g.graph.get());
  w.pixelCamera();
  mrv::GlGraphComposite *composite = w.widget()->getScene()->getGlGraphComposite();
  auto draw = [&] { mrv::GlEdge(e.id).draw(1.f, composite->getInputData(), &w.camera()); };
  const std::vector<double> kernel = gaussianKernel(6, 1.5);

  ASSERT_FALSE(composite->getRenderingParameters().isEvenEdgeDensity()) << "the profile is an option, off by default";
  const FloatImage plain = renderAdditive(w, draw);
  for (size_t i = 0; i < plain.data.size(); i += 4)
    ASSERT_TRUE(plain.data[i] == 0.f || plain.data[i] == 1.f)
        << "without the profile an edge covers a pixel or not; pixel " << i / 4 << " holds " << plain.data[i];
  const double plainVariation = relativeVariation(sumsAlong(separableConvolution(plain, kernel), row.degrees, cx, cy, half));

  composite->getRenderingParametersPointer()->setEvenEdgeDensity(true);
  const FloatImage even = renderAdditive(w, draw);
  const FloatImage field = separableConvolution(even, kernel);
  const std::vector<double> sums = sumsAlong(field, row.degrees, cx, cy, half);
  ASSERT_GT(sums.size(), 50u);
  EXPECT_LE(relativeVariation(sums), 0.05) << row.degrees << "°, " << row.width << " px: unblurred " << relativeVariation(sumsAlong(even, row.degrees, cx, cy, half))
                                           << ", without the profile " << plainVariation << "; "
                                           << saveImage("even-edge", even);
  // The count keeps its meaning: across the edge it sums to its width (at least one pixel), as
  // the band drawn without the profile does; a column crosses it over width / cos(slope).
  double mean = 0;
  for (double v : sums) mean += v;
  mean /= double(sums.size());
  const double across = mean * (std::fabs(c) >= std::fabs(s) ? std::fabs(c) : std::fabs(s));
  EXPECT_NEAR(across, std::max(1.0, double(row.width)), 0.02 * std::max(1.0, double(row.width)));
  for (size_t i = 0; i < even.data.size(); ++i) ASSERT_LE(even.data[i], 1.f + 1e-5f) << "at " << i / 4;
}

INSTANTIATE_TEST_SUITE_P(Slopes, EvenEdgeDensity,
                         ::testing::Values(LoneEdge{0, 1.4f}, LoneEdge{7, 1.4f}, LoneEdge{30, 1.4f}, LoneEdge{45, 1.4f},
                                           LoneEdge{83, 1.4f}, LoneEdge{7, 0.3f}, LoneEdge{30, 0.3f},
                                           LoneEdge{7, 3.2f}, LoneEdge{30, 2.6f}, LoneEdge{83, 5.5f}));

// Where the drawing without the profile beads, the test above would see it.
TEST(EvenEdgeDensityWithout, ASlopedWidenedEdgeBeads) {
  const double cx = 110.37, cy = 109.71, half = 90, degrees = 7;
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  TestGraph g;
  const mrv::node a = g.node(float(cx - half * c), float(cy - half * s), 8.f, 8.f);
  const mrv::node b = g.node(float(cx + half * c), float(cy + half * s), 8.f, 8.f);
  const mrv::edge e = g.edge(a, b, 1.4f, mrv::Color(255, 255, 255, 255));
  ViewWindow w(kSize, kSize, g.graph.get());
  w.pixelCamera();
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
  const FloatImage plain = renderAdditive(w, [&] { mrv::GlEdge(e.id).draw(1.f, data, &w.camera()); });
  EXPECT_GT(relativeVariation(sumsAlong(separableConvolution(plain, gaussianKernel(6, 1.5)), degrees, cx, cy, half)), 0.2);
}

// The view's own drawing ignores the option, which is meant for densities only.
TEST(EvenEdgeDensityWithout, TheCompositeDrawsItsEdgesAsBands) {
  TestGraph g;
  const mrv::node a = g.node(12.3f, 20.2f, 4.f, 4.f), b = g.node(100.6f, 33.9f, 4.f, 4.f);
  g.edge(a, b, 1.4f, mrv::Color(255, 255, 255, 255));
  ViewWindow w(128, 64, g.graph.get());
  w.pixelCamera();
  mrv::GlGraphComposite *composite = w.widget()->getScene()->getGlGraphComposite();
  auto drawView = [&] {
    return renderAdditive(w, [&] {
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      composite->draw(&w.camera());
      glPopAttrib();
    });
  };
  const FloatImage before = drawView();
  composite->getRenderingParametersPointer()->setEvenEdgeDensity(true);
  EXPECT_EQ(drawView().data, before.data);
  EXPECT_TRUE(composite->getRenderingParameters().isEvenEdgeDensity()) << "the option survives the view's drawing";
}

} // namespace
