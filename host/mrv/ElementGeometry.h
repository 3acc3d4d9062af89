// The geometry of single graph elements as the view draws them, emitted to a sink, so that the GL
// drawers and any other consumer (the CPU engine) see exactly the same shapes.
//
// A sink has
//   quad(a, b, c, d, colour)      the triangles a b c and a c d,
//   line(a, b, colour)            a one-pixel line,
//   point(p, colour)              a one-pixel point,
//   band(left, right, colour)     a bent edge: the quads left[i] right[i] right[i + 1] left[i + 1],
//                                 in order,
//   polyline(points, colour)      a thin bent edge: the lines between consecutive points, in order,
//   profile(band, colour)         an edge with the even cross profile: three quads per segment,
//                                 the colour scaled per vertex (ProfileBand),
// all in world coordinates. The colour is the element's; its weight (elementWeight) scales it.
#pragma once

#include "mrv/Camera.h"
#include "mrv/Color.h"
#include "mrv/Coord.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"
#include "mrv/Graph.h"
#include "mrv/Prefetch.h"
#include "mrv/Property.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace mrv {

// World-to-pixel mapping of a camera along x and y: pixel = world * scale + offset.
struct ScreenMap {
  double scale, ox, oy;
  explicit ScreenMap(const Camera *camera) {
    const Coord o = camera->worldTo2DViewport(Coord(0, 0, 0));
    scale = camera->pixelsPerUnit();
    ox = o.x;
    oy = o.y;
  }
  // World coordinate of the centre of the pixel holding world coordinate v.
  double snapX(double v) const { return (std::floor(v * scale + ox) + 0.5 - ox) / scale; }
  double snapY(double v) const { return (std::floor(v * scale + oy) + 0.5 - oy) / scale; }
};

struct EdgeWidths {
  float src, tgt;
};

inline EdgeWidths edgeWidths(const GlGraphInputData *data, edge e) {
  const Graph *g = data->getGraph();
  const Size s = data->getElementSize()->getEdgeValue(e);
  EdgeWidths w{s.x, s.y};
  const GlGraphRenderingParameters *p = data->getRenderingParameters();
  if (!p || !(p->isEdgeSizeInterpolate() || p->getEdgesMaxSizeToNodesSize())) return w;
  const Size ss = data->getElementSize()->getNodeValue(g->source(e));
  const Size ts = data->getElementSize()->getNodeValue(g->target(e));
  const float srcNode = std::min(ss.x, ss.y), tgtNode = std::min(ts.x, ts.y);
  if (p->isEdgeSizeInterpolate()) {
    w.src = srcNode / 8.f;
    w.tgt = tgtNode / 8.f;
  }
  if (p->getEdgesMaxSizeToNodesSize()) {
    w.src = std::min(w.src, srcNode);
    w.tgt = std::min(w.tgt, tgtNode);
  }
  return w;
}

// The even profile of one edge: four lines along it, each with one point per point of the edge,
// and the profile's height at each point.
struct ProfileBand {
  std::vector<Coord> outerLeft, innerLeft, innerRight, outerRight;
  std::vector<float> height;
};

// Emits the element's geometry to a sink with quad(a, b, c, d, colour) (the triangles a b c and
// a c d), line(a, b, colour), point(p, colour), and for a bent edge band(left, right, colour)
// (the quads left[i] right[i] right[i + 1] left[i + 1] in order) and polyline(points, colour)
// (the lines between consecutive points in order), and profile(band, colour) (three quads per
// segment, the colour scaled per vertex), so the immediate drawers and the batches
// rasterise the same shapes.
template <typename Sink>
void emitNode(const GlGraphInputData *data, node n, const ScreenMap &map, Sink &sink) {
  const Coord p = data->getElementLayout()->getNodeValue(n);
  const Size s = data->getElementSize()->getNodeValue(n);
  const Color c = data->getElementColor()->getNodeValue(n);
  const double wpx = std::fabs(s.x) * map.scale, hpx = std::fabs(s.y) * map.scale;
  if (wpx < 1.0 && hpx < 1.0) {
    sink.point(p, c);
    return;
  }
  // A dimension thinner than a pixel becomes the half-pixel band around the centre of the
  // pixel holding the node, which covers exactly that one pixel.
  double x0, x1, y0, y1;
  if (wpx < 1.0) {
    const double cx = map.snapX(p.x), q = 0.25 / map.scale;
    x0 = cx - q, x1 = cx + q;
  } else {
    x0 = p.x - std::fabs(s.x) / 2.0, x1 = p.x + std::fabs(s.x) / 2.0;
  }
  if (hpx < 1.0) {
    const double cy = map.snapY(p.y), q = 0.25 / map.scale;
    y0 = cy - q, y1 = cy + q;
  } else {
    y0 = p.y - std::fabs(s.y) / 2.0, y1 = p.y + std::fabs(s.y) / 2.0;
  }
  const Coord a(float(x0), float(y0), p.z), b(float(x1), float(y0), p.z), d(float(x1), float(y1), p.z),
      e(float(x0), float(y1), p.z);
  sink.quad(a, b, d, e, c);
}

// A bent edge: connected segments through its bends, the width interpolated along its length.
// Consecutive quads share their joint (the miter line between the two segments), so a gently
// curved polyline covers each pixel once; a turn sharper than the miter limit falls back to the
// next segment's own normal there.
template <typename Sink>
void emitPolyline(const Coord &a, const std::vector<Coord> &bends, const Coord &b, const Color &c,
                  const EdgeWidths &w, const ScreenMap &map, Sink &sink) {
  std::vector<Coord> pts;
  pts.reserve(bends.size() + 2);
  pts.push_back(a);
  for (const Coord &p : bends)
    if (!(p.x == pts.back().x && p.y == pts.back().y)) pts.push_back(p);
  if (b.x == pts.back().x && b.y == pts.back().y && pts.size() > 1) pts.back().z = b.z;
  else pts.push_back(b);
  const size_t n = pts.size();
  if (n < 2) return;
  std::vector<double> along(n, 0.0);
  for (size_t i = 1; i < n; ++i)
    along[i] = along[i - 1] + std::hypot(double(pts[i].x) - pts[i - 1].x, double(pts[i].y) - pts[i - 1].y);
  const double total = along[n - 1];
  if (!(total > 0.0)) return;
  if (std::fabs(w.src) * map.scale < 1.0 && std::fabs(w.tgt) * map.scale < 1.0) {
    sink.polyline(pts, c);
    return;
  }
  const double minWorld = 1.0 / map.scale;
  auto normal = [&](size_t i) { // of segment i -> i + 1
    const double dx = double(pts[i + 1].x) - pts[i].x, dy = double(pts[i + 1].y) - pts[i].y;
    const double len = std::sqrt(dx * dx + dy * dy);
    return std::make_pair(-dy / len, dx / len);
  };
  std::vector<Coord> left(n), right(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = along[i] / total;
    const double h = std::max<double>(std::fabs(w.src + (w.tgt - w.src) * t), minWorld) / 2.0;
    std::pair<double, double> o = normal(std::min(i, n - 2));
    if (i > 0 && i + 1 < n) {
      const std::pair<double, double> p = normal(i - 1);
      const double mx = p.first + o.first, my = p.second + o.second, ml = std::sqrt(mx * mx + my * my);
      const double cosHalf = ml / 2.0; // cosine of half the turn
      if (cosHalf > 0.25) o = {mx / ml / cosHalf, my / ml / cosHalf};
    }
    const Coord &q = pts[i];
    left[i] = Coord(float(q.x + o.first * h), float(q.y + o.second * h), q.z);
    right[i] = Coord(float(q.x - o.first * h), float(q.y - o.second * h), q.z);
  }
  sink.band(left, right, c);
}

// An edge with the even cross profile (see GlGraphRenderingParameters::setEvenEdgeDensity): four
// lines beside the polyline, at the outer and inner ends of the profile's two ramps, with the
// colour scaled from 0 at the outer lines to the profile's height between the inner ones.
template <typename Sink>
void emitProfiledPolyline(const std::vector<Coord> &pts, const Color &c, const EdgeWidths &w, const ScreenMap &map,
                          Sink &sink) {
  const size_t n = pts.size();
  std::vector<double> along(n, 0.0);
  for (size_t i = 1; i < n; ++i)
    along[i] = along[i - 1] + std::hypot(double(pts[i].x) - pts[i - 1].x, double(pts[i].y) - pts[i - 1].y);
  const double total = along[n - 1];
  if (!(total > 0.0)) return;
  auto normal = [&](size_t i) { // of segment i -> i + 1
    const double dx = double(pts[i + 1].x) - pts[i].x, dy = double(pts[i + 1].y) - pts[i].y;
    const double len = std::sqrt(dx * dx + dy * dy);
    return std::make_pair(-dy / len, dx / len);
  };
  ProfileBand band;
  for (auto *v : {&band.outerLeft, &band.innerLeft, &band.innerRight, &band.outerRight}) v->resize(n);
  band.height.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = along[i] / total;
    const double wpx = std::max(std::fabs(double(w.src) + (double(w.tgt) - w.src) * t) * map.scale, 1.0);
    const double inner = std::fabs(wpx / 2.0 - 1.0) / map.scale, outer = (wpx / 2.0 + 1.0) / map.scale;
    band.height[i] = float(std::min(wpx, 2.0) / 2.0);
    std::pair<double, double> o = normal(std::min(i, n - 2));
    if (i > 0 && i + 1 < n) {
      const std::pair<double, double> p = normal(i - 1);
      const double mx = p.first + o.first, my = p.second + o.second, ml = std::sqrt(mx * mx + my * my);
      const double cosHalf = ml / 2.0; // cosine of half the turn
      if (cosHalf > 0.25) o = {mx / ml / cosHalf, my / ml / cosHalf};
    }
    const Coord &q = pts[i];
    auto at = [&](double d) { return Coord(float(q.x + o.first * d), float(q.y + o.second * d), q.z); };
    band.outerLeft[i] = at(outer);
    band.innerLeft[i] = at(inner);
    band.innerRight[i] = at(-inner);
    band.outerRight[i] = at(-outer);
  }
  sink.profile(band, c);
}

// Edges are mostly emitted in id order (the density's selection, the view's loops). Past the
// caches each edge would wait for its two end positions, which lie anywhere in the node array:
// those of the edge a few ids on start loading while this one is emitted.
inline void prefetchEndsAhead(const Graph *g, const LayoutProperty *layout, edge e) {
  constexpr unsigned int ahead = 8;
  const unsigned int m = g->numberOfEdges();
  if (m <= ahead || e.id >= m - ahead) return;
  const std::pair<node, node> &ends = g->ends(edge(e.id + ahead));
  prefetch(&layout->getNodeValue(ends.first));
  prefetch(&layout->getNodeValue(ends.second));
}

template <typename Sink>
void emitEdge(const GlGraphInputData *data, edge e, const ScreenMap &map, Sink &sink) {
  const Graph *g = data->getGraph();
  const LayoutProperty *layout = data->getElementLayout();
  prefetchEndsAhead(g, layout, e);
  const Coord a = layout->getNodeValue(g->source(e));
  const Coord b = layout->getNodeValue(g->target(e));
  const Color c = data->getElementColor()->getEdgeValue(e);
  const EdgeWidths w = edgeWidths(data, e);
  const std::vector<Coord> &bends = layout->getEdgeBends(e);
  if (const GlGraphRenderingParameters *p = data->getRenderingParameters(); p && p->isEvenEdgeDensity()) {
    std::vector<Coord> pts;
    pts.reserve(bends.size() + 2);
    pts.push_back(a);
    for (const Coord &q : bends)
      if (!(q.x == pts.back().x && q.y == pts.back().y)) pts.push_back(q);
    if (b.x == pts.back().x && b.y == pts.back().y && pts.size() > 1) pts.back().z = b.z;
    else pts.push_back(b);
    if (pts.size() >= 2) emitProfiledPolyline(pts, c, w, map, sink);
    return;
  }
  if (!bends.empty()) {
    emitPolyline(a, bends, b, c, w, map, sink);
    return;
  }
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0)) return; // a loop or coincident ends has no extent to draw
  const double minWorld = 1.0 / map.scale;
  if (std::fabs(w.src) * map.scale < 1.0 && std::fabs(w.tgt) * map.scale < 1.0) {
    sink.line(a, b, c);
    return;
  }
  const double hs = std::max<double>(std::fabs(w.src), minWorld) / 2.0;
  const double ht = std::max<double>(std::fabs(w.tgt), minWorld) / 2.0;
  const double nx = -dy / len, ny = dx / len;
  const Coord a0(float(a.x + nx * hs), float(a.y + ny * hs), a.z), a1(float(a.x - nx * hs), float(a.y - ny * hs), a.z);
  const Coord b0(float(b.x + nx * ht), float(b.y + ny * ht), b.z), b1(float(b.x - nx * ht), float(b.y - ny * ht), b.z);
  sink.quad(a0, a1, b1, b0, c);
}

// b / 255.f for every byte b, exactly as that division rounds it, which spares the weighted
// drawing loop four float divisions per element.
inline constexpr std::array<float, 256> kUnitOfByte = [] {
  std::array<float, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<float>(b) / 255.f;
  return t;
}();

// The factor an element's colour channels are multiplied by (1 without a weight property), or
// false when the element's weight cannot be summed and the drawers leave the element out.
inline bool nodeWeight(const GlGraphInputData *data, node n, float &weight) {
  weight = 1.f;
  const DoubleProperty *w = data->getElementWeight();
  if (!w) return true;
  const double v = w->getNodeValue(n);
  if (!summableWeight(v)) return false;
  weight = static_cast<float>(v);
  return true;
}

inline bool edgeWeight(const GlGraphInputData *data, edge e, float &weight) {
  weight = 1.f;
  const DoubleProperty *w = data->getElementWeight();
  if (!w) return true;
  const double v = w->getEdgeValue(e);
  if (!summableWeight(v)) return false;
  weight = static_cast<float>(v);
  return true;
}

// A colour channel as GL's float pipeline receives it from the drawers: the byte / 255 in float
// times the weight in float (a weight of 1 leaves byte / 255, which is also what the unweighted
// byte colour becomes).
inline float weightedChannel(unsigned char byte, float weight) { return kUnitOfByte[byte] * weight; }

} // namespace mrv
