// How a bundled drawing looks, in figures comparable across graphs and views: every polyline is
// measured on a grid of 256 cells along the larger side of the nodes' extent, so the figures do
// not depend on the view's size or the world's units.
#pragma once

#include "EdgeBundler.h"

#include <cstddef>
#include <vector>

namespace mrv {

// World to quality-grid units: u = (x - x0) / cell; cells 0 .. size - 1 along both axes.
struct QualityGrid {
  double x0 = 0, y0 = 0, cell = 1;
  int size = 256;
  // `size` cells along the larger side of the points' extent, from its lower left corner.
  static QualityGrid fitted(const std::vector<Point2> &points, int size = 256);
};

struct BundleQuality {
  // Cells crossed by the polylines over cells crossed by the straight edges between their ends
  // (lower: more bundled); both counts too.
  double inkRatio = 0;
  size_t inkBundled = 0, inkStraight = 0;
  // Mean distance, in grid cells, of the resampled interior points from their straight edge.
  double meanDisplacement = 0;
  // Turning angles in degrees between consecutive segments after resampling every
  // `turnSpacing` cells by arc length (0: straight on).
  double meanTurn = 0, medianTurn = 0, p99Turn = 0;
  size_t turns = 0;
};

// The cells of `grid` that the segments of `lines` pass through, each cell once; segments
// leaving the grid count the border cells they are clamped to. Returns the count.
size_t cellsCrossed(const std::vector<std::vector<Point2>> &lines, const QualityGrid &grid);

// Absolute turning angles, in degrees, at the interior points of `line` resampled by arc length
// every `spacing` (evenly, at most `spacing` apart; see resamplePolyline).
std::vector<double> turningAngles(const std::vector<Point2> &line, double spacing);

// Nearest-rank percentile (0 < q <= 1) of `values`, which it sorts; 0 when empty.
double percentile(std::vector<double> &values, double q);

// The figures of `lines` (world coordinates, each from its source to its target) against the
// straight edges between their ends. Spacing in grid cells (2: every 2 pixels of a 256-pixel
// view of the nodes).
BundleQuality measureBundles(const std::vector<std::vector<Point2>> &lines, const QualityGrid &grid,
                             double turnSpacing = 2.0);

} // namespace mrv
