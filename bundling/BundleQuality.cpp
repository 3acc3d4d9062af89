/*
 * Scores a set of polylines by the grid cells they cover, how far they stray from their chords and
 * how sharply they turn. The measuring pass converts each non-empty line to cell units once, then
 * derives every figure from those converted copies, so lengths and spacings below that point are
 * in cells. Cell coverage comes from a border-to-border walk over a byte mask, while displacement
 * and turns come from evenly resampled points. The percentile step reorders the pooled turns in
 * place.
 */
#include "BundleQuality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mrv {

namespace {

constexpr double kDegrees = 180.0 / M_PI;

// Marks every cell the segment p-q passes through, walking cell borders in the order the
// segment meets them (both ends in grid units).
void markSegment(std::vector<char> &cells, int size, Point2 p, Point2 q) {
  auto clampCell = [size](double v) { return std::clamp(static_cast<int>(std::floor(v)), 0, size - 1); };
  // Clamped into the grid first, so that the walk stays finite and inside it.
  const double hi = std::nextafter(double(size), 0.0);
  // A NaN or infinite coordinate becomes 0, and a coordinate equal to size lands just below it, in
  // the last cell.
  for (Point2 *a : {&p, &q})
    for (double &v : *a) v = std::isfinite(v) ? std::clamp(v, 0.0, hi) : 0.0;
  int ix = clampCell(p[0]), iy = clampCell(p[1]);
  const int ex = clampCell(q[0]), ey = clampCell(q[1]);
  const double dx = q[0] - p[0], dy = q[1] - p[1];
  const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
  const double inf = std::numeric_limits<double>::infinity();
  // Fraction of the segment at which the next vertical border is met: from x = 2.25 with dx = 3 it
  // is (3 - 2.25) / 3 = 0.25, then grows by 1/3 per column. An axis without movement gets
  // infinity, so its border is not reached first.
  double tx = dx != 0 ? ((dx > 0 ? ix + 1 : ix) - p[0]) / dx : inf;
  double ty = dy != 0 ? ((dy > 0 ? iy + 1 : iy) - p[1]) / dy : inf;
  const double stepX = dx != 0 ? 1.0 / std::fabs(dx) : inf, stepY = dy != 0 ? 1.0 / std::fabs(dy) : inf;
  // Rounding may make the walk miss the end cell by one: it stops after the cells it must cross.
  for (int left = std::abs(ex - ix) + std::abs(ey - iy);; --left) {
    cells[size_t(iy) * size + ix] = 1;
    if (left <= 0) break;
    // On a tie y moves first, so (0.5, 0.5) to (1.5, 1.5) also marks cell (0, 1) on its way to (1,
    // 1).
    if (tx < ty) ix = std::clamp(ix + sx, 0, size - 1), tx += stepX;
    else iy = std::clamp(iy + sy, 0, size - 1), ty += stepY;
  }
  cells[size_t(ey) * size + ex] = 1;
}

double distanceToSegment(const Point2 &p, const Point2 &a, const Point2 &b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
  // Clamping t measures to the nearer end when the projection falls outside the segment; a
  // zero-length segment gives the distance to a.
  const double t = len2 > 0 ? std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

} // namespace

QualityGrid QualityGrid::fitted(const std::vector<Point2> &points, int size) {
  QualityGrid g;
  g.size = size;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Point2 &p : points)
    if (std::isfinite(p[0]) && std::isfinite(p[1])) {
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
      y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
  // Without a finite point the bounds stay inverted and the default origin and cell are kept.
  if (!(x1 >= x0)) return g;
  g.x0 = x0;
  g.y0 = y0;
  const double extent = std::max(x1 - x0, y1 - y0);
  // Coincident points have no extent; a cell of 1 keeps later divisions by it defined.
  g.cell = extent > 0 ? extent / size : 1.0;
  return g;
}

size_t cellsCrossed(const std::vector<std::vector<Point2>> &lines, const QualityGrid &grid) {
  std::vector<char> cells(size_t(grid.size) * grid.size, 0);
  auto toGrid = [&](const Point2 &p) { return Point2{(p[0] - grid.x0) / grid.cell, (p[1] - grid.y0) / grid.cell}; };
  for (const std::vector<Point2> &line : lines) {
    // A lone point has no segment, so it is marked as a zero-length one; an empty line marks
    // nothing.
    if (line.size() == 1) markSegment(cells, grid.size, toGrid(line[0]), toGrid(line[0]));
    for (size_t i = 0; i + 1 < line.size(); ++i) markSegment(cells, grid.size, toGrid(line[i]), toGrid(line[i + 1]));
  }
  return size_t(std::count(cells.begin(), cells.end(), 1));
}

std::vector<double> turningAngles(const std::vector<Point2> &line, double spacing) {
  const std::vector<Point2> even = resamplePolyline(line, spacing);
  std::vector<double> turns;
  for (size_t i = 1; i + 1 < even.size(); ++i) {
    const double ux = even[i][0] - even[i - 1][0], uy = even[i][1] - even[i - 1][1];
    const double vx = even[i + 1][0] - even[i][0], vy = even[i + 1][1] - even[i][1];
    // A zero vector has no direction, and atan2(0, 0) would count it as a turn of 0 degrees.
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) continue;
    // Cross and dot product give the signed angle without normalising: (1, 0) then (0, 1) gives
    // atan2(1, 0), 90 degrees.
    turns.push_back(std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy)) * kDegrees);
  }
  return turns;
}

double percentile(std::vector<double> &values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Five values at q = 0.5 give rank 3, index 2; four give rank 2, the lower middle value. Rank 0
  // is raised to 1 below.
  const size_t rank = size_t(std::ceil(std::clamp(q, 0.0, 1.0) * double(values.size())));
  return values[std::max<size_t>(rank, 1) - 1];
}

BundleQuality measureBundles(const std::vector<std::vector<Point2>> &lines, const QualityGrid &grid,
                             double turnSpacing) {
  BundleQuality q;
  std::vector<std::vector<Point2>> inGrid, straight;
  inGrid.reserve(lines.size());
  straight.reserve(lines.size());
  for (const std::vector<Point2> &line : lines) {
    if (line.empty()) continue;
    std::vector<Point2> g;
    g.reserve(line.size());
    for (const Point2 &p : line) g.push_back({(p[0] - grid.x0) / grid.cell, (p[1] - grid.y0) / grid.cell});
    // Must precede the move of g into inGrid.
    straight.push_back({g.front(), g.back()});
    inGrid.push_back(std::move(g));
  }
  // The points are already in cells, so this grid maps them unchanged.
  const QualityGrid unit{0, 0, 1, grid.size};
  q.inkBundled = cellsCrossed(inGrid, unit);
  q.inkStraight = cellsCrossed(straight, unit);
  q.inkRatio = q.inkStraight ? double(q.inkBundled) / double(q.inkStraight) : 0.0;

  std::vector<double> turns;
  double displacement = 0;
  size_t points = 0;
  for (const std::vector<Point2> &line : inGrid) {
    const std::vector<Point2> even = resamplePolyline(line, turnSpacing);
    // Ends are skipped because they lie on the chord; points counts the interior samples of all
    // lines, so longer lines weigh more in the mean.
    for (size_t i = 1; i + 1 < even.size(); ++i, ++points)
      displacement += distanceToSegment(even[i], line.front(), line.back());
    const std::vector<double> t = turningAngles(line, turnSpacing);
    turns.insert(turns.end(), t.begin(), t.end());
  }
  q.meanDisplacement = points ? displacement / double(points) : 0.0;
  q.turns = turns.size();
  double sum = 0;
  for (double t : turns) sum += t;
  q.meanTurn = turns.empty() ? 0.0 : sum / double(turns.size());
  q.medianTurn = percentile(turns, 0.5);
  q.p99Turn = percentile(turns, 0.99);
  return q;
}

} // namespace mrv
