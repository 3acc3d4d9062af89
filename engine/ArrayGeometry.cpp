/*
 * Turns arrays of edges and nodes into lines, points and triangles in window coordinates, appended
 * to a DensityElements. An element is tested for its weight, then for finite coordinates, then for
 * fitting the view; the first test it fails decides where GeometryCounts records it. Elements at
 * least a pixel wide become two triangles, thinner ones a line or a point. Both append functions
 * work on a half-open index range, so counts from separate ranges can be added with +=.
 */
#include "engine/ArrayGeometry.h"
#include "engine/FloatRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace splat {

bool summableWeight(double w) { return weightFit(w) == WeightFit::Fits; }

// The scale is stored as given, not derived from the inputs; appendEdges divides by it, so it must
// not be zero.
ViewMapping viewMapping(const FrameInputs &inputs, double pixelsPerUnit) {
  ViewMapping v;
  v.transform = WindowTransform(inputs);
  v.pixelsPerUnit = pixelsPerUnit;
  return v;
}

GeometryCounts &GeometryCounts::operator+=(const GeometryCounts &o) {
  drawn += o.drawn;
  skippedWeights += o.skippedWeights;
  for (int k = 0; k < 5; ++k) weightsByFit[k] += o.weightsByFit[k];
  skippedPositions += o.skippedPositions;
  unprojectable += o.unprojectable;
  // Lists 0 to 4 follow the weight fits and list 5 holds unprojectable elements. Indices go
  // through leftOut again, so merged lists obey the same rule as those filled directly. Skipped
  // positions have only a count.
  for (int k = 0; k < 6; ++k)
    for (std::size_t i : o.firstLeftOut[k]) leftOut(k, i);
  return *this;
}

namespace {

bool finitePoint(const WindowTransform::Point &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Counts a weight left out and says whether the element is drawn.
bool weighed(const double *weights, std::size_t i, double largest, GeometryCounts &counts, float &w) {
  w = 1.f;
  if (!weights) return true;
  const WeightFit fit = weightFit(weights[i], largest);
  if (fit == WeightFit::Fits) {
    w = float(weights[i]);
    return true;
  }
  ++counts.skippedWeights;
  // The enum's value is the index here and in leftOut, so reordering WeightFit changes what each
  // slot means.
  ++counts.weightsByFit[int(fit)];
  counts.leftOut(int(fit), i);
  return false;
}

// Takes world corners, rounds them to float and projects them. Set value before each element, as
// both triangles of a quad carry it.
struct Emitter {
  const ViewMapping &view;
  DensityElements &out;
  float value = 1.f;

  void triangle(double ax, double ay, double bx, double by, double cx, double cy) {
    const WindowTransform::Point a = view.transform(float(ax), float(ay), 0.f);
    const WindowTransform::Point b = view.transform(float(bx), float(by), 0.f);
    const WindowTransform::Point c = view.transform(float(cx), float(cy), 0.f);
    out.addTriangle(a.x, a.y, b.x, b.y, c.x, c.y, &value);
  }
  // The triangles a b c and a c d, as the host's quads.
  void quad(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    triangle(ax, ay, bx, by, cx, cy);
    triangle(ax, ay, cx, cy, dx, dy);
  }
};

} // namespace

GeometryCounts appendEdges(const EdgeArrays &e, std::size_t begin, std::size_t end, const ViewMapping &view,
                           DensityElements &out) {
  GeometryCounts counts;
  Emitter emit{view, out};
  const double scale = view.pixelsPerUnit, minWorld = 1.0 / scale;
  for (std::size_t i = begin; i < end; ++i) {
    float w;
    if (!weighed(e.weights, i, e.largestWeight, counts, w)) continue;
    if (!std::isfinite(e.x0[i]) || !std::isfinite(e.y0[i]) || !std::isfinite(e.x1[i]) || !std::isfinite(e.y1[i])) {
      ++counts.skippedPositions;
      continue;
    }
    // Beyond float range, or beyond what a view frames: never drawn, whatever the view.
    if (!framableCoordinate(e.x0[i]) || !framableCoordinate(e.y0[i]) || !framableCoordinate(e.x1[i]) ||
        !framableCoordinate(e.y1[i])) {
      ++counts.unprojectable;
      counts.leftOut(5, i);
      continue;
    }
    // World coordinates as the host stores them.
    const float ax = float(e.x0[i]), ay = float(e.y0[i]), bx = float(e.x1[i]), by = float(e.y1[i]);
    const double dx = double(bx) - ax, dy = double(by) - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    // The length comes from the rounded floats, so ends at 1.0 and 1.00000001 coincide and the
    // edge is skipped. This also protects the division by len below.
    if (!(len > 0.0)) {
      ++counts.skippedPositions;
      continue;
    }
    const WindowTransform::Point a = view.transform(ax, ay, 0.f), b = view.transform(bx, by, 0.f);
    if (!finitePoint(a) || !finitePoint(b)) {
      ++counts.unprojectable;
      counts.leftOut(5, i);
      continue;
    }
    emit.value = w;
    // Counts elements, not primitives: a quad adds two triangles but one here.
    ++counts.drawn;
    const float width = e.widths ? float(e.widths[i]) : 0.f;
    // Written as a negation so that a NaN width falls to the line. At 100 pixels per unit, a width
    // of 0.005 is half a pixel and gives a line; 0.02 gives a quad.
    if (!(std::fabs(width) * scale >= 1.0)) {
      out.addLine(a.x, a.y, b.x, b.y, &w);
      continue;
    }
    const double h = std::max<double>(std::fabs(width), minWorld) / 2.0;
    // Unit normal of the edge. From (0,0) to (4,0) with width 2, h is 1 and the corners run (0,1),
    // (0,-1), (4,-1), (4,1), in order around the outline as quad needs.
    const double nx = -dy / len, ny = dx / len;
    // a0 a1 b1 b0, each corner rounded to float as the host's vertices are.
    const float a0x = float(ax + nx * h), a0y = float(ay + ny * h), a1x = float(ax - nx * h), a1y = float(ay - ny * h);
    const float b0x = float(bx + nx * h), b0y = float(by + ny * h), b1x = float(bx - nx * h), b1y = float(by - ny * h);
    emit.quad(a0x, a0y, a1x, a1y, b1x, b1y, b0x, b0y);
  }
  return counts;
}

GeometryCounts appendNodes(const NodeArrays &n, std::size_t begin, std::size_t end, const ViewMapping &view,
                           DensityElements &out) {
  GeometryCounts counts;
  Emitter emit{view, out};
  const double scale = view.pixelsPerUnit;
  for (std::size_t i = begin; i < end; ++i) {
    float w;
    if (!weighed(n.weights, i, n.largestWeight, counts, w)) continue;
    if (!std::isfinite(n.x[i]) || !std::isfinite(n.y[i])) {
      ++counts.skippedPositions;
      continue;
    }
    const float x = float(n.x[i]), y = float(n.y[i]);
    const WindowTransform::Point p = view.transform(x, y, 0.f);
    if (!framableCoordinate(n.x[i]) || !framableCoordinate(n.y[i]) || !finitePoint(p)) {
      ++counts.unprojectable;
      counts.leftOut(5, i);
      continue;
    }
    ++counts.drawn;
    emit.value = w;
    // A negative size counts by its magnitude; without a size array nodes become points.
    const float size = n.sizes ? std::fabs(float(n.sizes[i])) : 0.f;
    const double px = double(size) * scale;
    if (px < 1.0) {
      out.addPoint(p.x, p.y, &w);
      continue;
    }
    // The square is centred on the node and aligned to the world axes: size 0.5 at 4 pixels per
    // unit spans 2 pixels, 0.25 units either side.
    const double x0 = x - size / 2.0, x1 = x + size / 2.0, y0 = y - size / 2.0, y1 = y + size / 2.0;
    emit.quad(float(x0), float(y0), float(x1), float(y0), float(x1), float(y1), float(x0), float(y1));
  }
  return counts;
}

} // namespace splat
