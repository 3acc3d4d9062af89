#include "engine/ArrayGeometry.h"
#include "engine/FloatRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace splat {

bool summableWeight(double w) { return weightFit(w) == WeightFit::Fits; }

ViewMapping viewMapping(const FrameInputs &inputs, double pixelsPerUnit) {
  ViewMapping v;
  v.transform = WindowTransform(inputs);
  v.pixelsPerUnit = pixelsPerUnit;
  return v;
}

namespace {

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
    float w = 1.f;
    if (e.weights) {
      if (!summableWeight(e.weights[i])) {
        ++counts.skippedWeights;
        continue;
      }
      w = float(e.weights[i]);
    }
    // World coordinates as the host stores them.
    const float ax = float(e.x0[i]), ay = float(e.y0[i]), bx = float(e.x1[i]), by = float(e.y1[i]);
    const double dx = double(bx) - ax, dy = double(by) - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by) || !(len > 0.0)) {
      ++counts.skippedPositions;
      continue;
    }
    emit.value = w;
    ++counts.drawn;
    const float width = e.widths ? float(e.widths[i]) : 0.f;
    if (!(std::fabs(width) * scale >= 1.0)) {
      const WindowTransform::Point a = view.transform(ax, ay, 0.f), b = view.transform(bx, by, 0.f);
      out.addLine(a.x, a.y, b.x, b.y, &w);
      continue;
    }
    const double h = std::max<double>(std::fabs(width), minWorld) / 2.0;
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
    float w = 1.f;
    if (n.weights) {
      if (!summableWeight(n.weights[i])) {
        ++counts.skippedWeights;
        continue;
      }
      w = float(n.weights[i]);
    }
    const float x = float(n.x[i]), y = float(n.y[i]);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      ++counts.skippedPositions;
      continue;
    }
    ++counts.drawn;
    emit.value = w;
    const float size = n.sizes ? std::fabs(float(n.sizes[i])) : 0.f;
    const double px = double(size) * scale;
    if (px < 1.0) {
      const WindowTransform::Point p = view.transform(x, y, 0.f);
      out.addPoint(p.x, p.y, &w);
      continue;
    }
    const double x0 = x - size / 2.0, x1 = x + size / 2.0, y0 = y - size / 2.0, y1 = y + size / 2.0;
    emit.quad(float(x0), float(y0), float(x1), float(y0), float(x1), float(y1), float(x0), float(y1));
  }
  return counts;
}

} // namespace splat
