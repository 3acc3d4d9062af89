// Distances between polylines, for tests that bound how far a simplified or bundled polyline
// may move from another.
#pragma once

#include "EdgeBundler.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace testsupport {

// Distance from p to the polyline through `line`.
inline double distanceToPolyline(const mrv::Point2 &p, const std::vector<mrv::Point2> &line) {
  double best = std::hypot(p[0] - line[0][0], p[1] - line[0][1]);
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double dx = line[i + 1][0] - line[i][0], dy = line[i + 1][1] - line[i][1], len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p[0] - line[i][0]) * dx + (p[1] - line[i][1]) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(p[0] - line[i][0] - t * dx, p[1] - line[i][1] - t * dy));
  }
  return best;
}

// The larger of the two one-sided distances between polylines, each measured from points every
// 0.05 along the other (so the segments count, not only their vertices).
inline double polylineDistance(const std::vector<mrv::Point2> &a, const std::vector<mrv::Point2> &b) {
  double worst = 0;
  for (const auto &[from, to] : {std::make_pair(&a, &b), std::make_pair(&b, &a)})
    for (const mrv::Point2 &p : mrv::resamplePolyline(*from, 0.05)) worst = std::max(worst, distanceToPolyline(p, *to));
  return worst;
}

} // namespace testsupport
