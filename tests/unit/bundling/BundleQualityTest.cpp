// The bundling quality figures against polylines whose figures are worked out by hand.
#include "BundleQuality.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Line = std::vector<mrv::Point2>;

// One world unit per cell from the origin, so that the hand counts read off the coordinates.
const mrv::QualityGrid kUnit{0, 0, 1, 256};

// `n` chords of length `chord` along an arc of `degrees` about (cx, cy), starting at `start`
// degrees, counter-clockwise.
Line arc(double cx, double cy, double chord, int n, double degrees, double start) {
  const double step = degrees / n * M_PI / 180, r = chord / (2 * std::sin(step / 2));
  Line l;
  for (int k = 0; k <= n; ++k)
    l.push_back({cx + r * std::cos(start * M_PI / 180 + k * step), cy + r * std::sin(start * M_PI / 180 + k * step)});
  return l;
}

TEST(BundleQuality, CellsCrossedByHandWorkedLines) {
  struct Row {
    const char *name;
    std::vector<Line> lines;
    size_t cells;
  };
  const Row rows[] = {
      {"horizontal, eleven cells", {{{0.5, 0.5}, {10.5, 0.5}}}, 11},
      {"vertical on a cell's left border", {{{3.0, 2.2}, {3.0, 6.7}}}, 5},
      // y = 0.5 + 0.8 (x - 0.5) meets x = 1..5 and y = 1..4 at no corner: 1 + 5 + 4 cells.
      {"slope 0.8", {{{0.5, 0.5}, {5.5, 4.5}}}, 10},
      {"same, backwards", {{{5.5, 4.5}, {0.5, 0.5}}}, 10},
      {"right angle", {{{0.5, 0.5}, {5.5, 0.5}, {5.5, 4.5}}}, 10},
      {"a point", {{{7.2, 7.9}}}, 1},
      {"two lines over the same cells", {{{0.5, 0.5}, {10.5, 0.5}}, {{10.2, 0.7}, {0.1, 0.1}}}, 11},
      // Beyond the grid: clamped to its border cells.
      {"leaving the grid", {{{250.5, 0.5}, {300.0, 0.5}}}, 6},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(mrv::cellsCrossed(row.lines, kUnit), row.cells);
  }
}

TEST(BundleQuality, TheGridFitsTheNodesLargerSide) {
  const mrv::QualityGrid g = mrv::QualityGrid::fitted({{10, 20}, {110, 70}, {60, 30}});
  EXPECT_EQ(g.x0, 10);
  EXPECT_EQ(g.y0, 20);
  EXPECT_DOUBLE_EQ(g.cell, 100.0 / 256);
  // The far corner lands on the last cell, through the clamp.
  EXPECT_EQ(mrv::cellsCrossed({{{110, 70}}}, g), 1u);
  EXPECT_EQ(mrv::cellsCrossed({{{10, 20}, {110, 20}}}, g), 256u);
}

TEST(BundleQuality, TurningAnglesAfterResampling) {
  struct Row {
    const char *name;
    Line line;
    std::vector<double> turns; // degrees, in order
  };
  std::vector<double> ten(35, 10.0);
  const Row rows[] = {
      {"straight, 20 long: 9 interior points", {{0, 0}, {7, 0}, {20, 0}}, std::vector<double>(9, 0.0)},
      // Resampled at 2, 4, ..., 18: the corner at 10 is a sample.
      {"right angle on a sample", {{0, 0}, {10, 0}, {10, 10}}, {0, 0, 0, 0, 90, 0, 0, 0, 0}},
      // 18 long: samples at 8 (before the corner at 9) and 10 (one past it): two turns of 45.
      {"right angle between samples", {{0, 0}, {9, 0}, {9, 9}}, {0, 0, 0, 45, 45, 0, 0, 0}},
      // 36 chords of 1.99 around a full circle: resampled at 1.99, each vertex turns 10 degrees.
      {"circle", arc(50, 50, 1.99, 36, 360, 0), ten},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<double> t = mrv::turningAngles(row.line, 2.0);
    ASSERT_EQ(t.size(), row.turns.size());
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], row.turns[i], 1e-6) << "turn " << i;
  }
}

TEST(BundleQuality, FiguresOfHandWorkedDrawings) {
  struct Row {
    const char *name;
    std::vector<Line> lines;
    double ink, displacement, mean, median, p99;
  };
  // Half a circle of 18 chords of 1.99 from (61.4, 50) over the top to (38.6, 50): every vertex
  // turns 10 degrees and lies r sin(10 k degrees) from the diameter, a mean of
  // r cot(5 degrees) / 17 over the 17 interior vertices.
  const double r = 1.99 / (2 * std::sin(5 * M_PI / 180));
  const Line half = arc(50, 50, 1.99, 18, 180, 0);
  const Row rows[] = {
      {"straight line", {{{0.5, 0.5}, {20.5, 0.5}}}, 1.0, 0.0, 0.0, 0.0, 0.0},
      // Points every 2 along the legs lie |x - y| / sqrt 2 from the diagonal: 2, 4, .., 10, .., 2
      // over sqrt 2, a mean of 50 / (9 sqrt 2); one turn of 90 among 9. The chord passes through
      // cell corners, where the walk takes one of the two side cells: 1 + 10 + 10 cells, as the
      // legs' 11 + 11 - 1.
      {"right angle", {{{0, 0}, {10, 0}, {10, 10}}}, 21.0 / 21.0, 50 / (9 * std::sqrt(2.0)), 10.0, 0.0, 90.0},
      {"half circle", {half}, -1, r / std::tan(5 * M_PI / 180) / 17, 10.0, 10.0, 10.0},
      // The second edge runs down to the first one's row and back: 11 + 11 straight cells, 11 + 3
      // + 3 bundled. Resampled every 1.95, it turns at two samples about each corner and runs
      // straight elsewhere.
      {"one edge bundled onto another",
       {{{0.5, 0.5}, {10.5, 0.5}}, {{0.5, 3.5}, {0.5, 0.7}, {10.5, 0.7}, {10.5, 3.5}}},
       17.0 / 22.0,
       -1,
       -1,
       0.0,
       -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const mrv::BundleQuality q = mrv::measureBundles(row.lines, kUnit);
    // A negative figure is not worked out for that row.
    const std::pair<double, double> figures[] = {{q.inkRatio, row.ink},
                                                 {q.meanDisplacement, row.displacement},
                                                 {q.meanTurn, row.mean},
                                                 {q.medianTurn, row.median},
                                                 {q.p99Turn, row.p99}};
    const char *names[] = {"ink ratio", "displacement", "mean turn", "median turn", "99th percentile turn"};
    for (size_t i = 0; i < 5; ++i) {
      if (figures[i].second >= 0) {
        EXPECT_NEAR(figures[i].first, figures[i].second, 1e-6) << names[i];
      }
    }
  }
}

TEST(BundleQuality, NearestRankPercentiles) {
  std::vector<double> v = {5, 1, 4, 2, 3};
  EXPECT_EQ(mrv::percentile(v, 0.5), 3);
  EXPECT_EQ(mrv::percentile(v, 0.99), 5);
  EXPECT_EQ(mrv::percentile(v, 0.2), 1);
  EXPECT_EQ(mrv::percentile(v, 0.21), 2);
  std::vector<double> none;
  EXPECT_EQ(mrv::percentile(none, 0.5), 0);
}

} // namespace
