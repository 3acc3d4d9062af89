#include "mrv/GlElements.h"
#include "mrv/Camera.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace mrv {

namespace {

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

EdgeWidths edgeWidths(const GlGraphInputData *data, edge e) {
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

template <typename Sink>
void emitEdge(const GlGraphInputData *data, edge e, const ScreenMap &map, Sink &sink) {
  const Graph *g = data->getGraph();
  const LayoutProperty *layout = data->getElementLayout();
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
constexpr std::array<float, 256> kUnitOfByte = [] {
  std::array<float, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<float>(b) / 255.f;
  return t;
}();

// One colour and one primitive per element: the driver merges consecutive primitives of a kind
// into its own batch and submits it before any state change. With a weight the colour is scaled
// by it as floats: a weight above 1 reaches the target only while the caller has vertex colour
// clamping off.
struct ImmediateSink {
  bool weighted = false;
  float weight = 1.f;
  // Scales the element's colour by w; false when w cannot be summed and the element is skipped.
  bool weigh(double w) {
    if (!summableWeight(w)) return false;
    weighted = true;
    weight = static_cast<float>(w);
    return true;
  }
  void color(const Color &c) const {
    if (weighted)
      glColor4f(kUnitOfByte[c[0]] * weight, kUnitOfByte[c[1]] * weight, kUnitOfByte[c[2]] * weight,
                kUnitOfByte[c[3]] * weight);
    else
      glColor4ubv(c.data());
  }
  void quad(const Coord &a, const Coord &b, const Coord &c, const Coord &d, const Color &col) {
    color(col);
    glBegin(GL_TRIANGLES);
    glVertex3fv(&a.x);
    glVertex3fv(&b.x);
    glVertex3fv(&c.x);
    glVertex3fv(&a.x);
    glVertex3fv(&c.x);
    glVertex3fv(&d.x);
    glEnd();
  }
  // A bent edge in one primitive with one colour: the same triangles and lines in the same order
  // as one quad or line per segment, at a fraction of the driver's cost per primitive.
  void band(const std::vector<Coord> &left, const std::vector<Coord> &right, const Color &col) {
    color(col);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i + 1 < left.size(); ++i)
      for (const Coord *v : {&left[i], &right[i], &right[i + 1], &left[i], &right[i + 1], &left[i + 1]})
        glVertex3fv(&v->x);
    glEnd();
  }
  void profile(const ProfileBand &band, const Color &col) {
    const float unit = weighted ? weight : 1.f;
    const float r = kUnitOfByte[col[0]] * unit, g = kUnitOfByte[col[1]] * unit, b = kUnitOfByte[col[2]] * unit,
                a = kUnitOfByte[col[3]] * unit;
    auto vertex = [&](const Coord &v, float scale) {
      glColor4f(r * scale, g * scale, b * scale, a * scale);
      glVertex3fv(&v.x);
    };
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i + 1 < band.height.size(); ++i) {
      const float h0 = band.height[i], h1 = band.height[i + 1];
      const std::pair<const std::vector<Coord> *, const std::vector<Coord> *> strips[] = {
          {&band.outerLeft, &band.innerLeft}, {&band.innerLeft, &band.innerRight}, {&band.innerRight, &band.outerRight}};
      const float scales[3][2] = {{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}};
      for (int k = 0; k < 3; ++k) {
        const std::vector<Coord> &p = *strips[k].first, &q = *strips[k].second;
        const float sp = scales[k][0], sq = scales[k][1];
        vertex(p[i], sp * h0), vertex(q[i], sq * h0), vertex(q[i + 1], sq * h1);
        vertex(p[i], sp * h0), vertex(q[i + 1], sq * h1), vertex(p[i + 1], sp * h1);
      }
    }
    glEnd();
  }
  void polyline(const std::vector<Coord> &pts, const Color &col) {
    color(col);
    glBegin(GL_LINES);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      glVertex3fv(&pts[i].x);
      glVertex3fv(&pts[i + 1].x);
    }
    glEnd();
  }
  void line(const Coord &a, const Coord &b, const Color &col) {
    color(col);
    glBegin(GL_LINES);
    glVertex3fv(&a.x);
    glVertex3fv(&b.x);
    glEnd();
  }
  void point(const Coord &p, const Color &col) {
    color(col);
    glBegin(GL_POINTS);
    glVertex3fv(&p.x);
    glEnd();
  }
};

} // namespace

struct GlTriangleBatch::Sink {
  GlTriangleBatch &b;
  void quad(const Coord &p, const Coord &q, const Coord &r, const Coord &s, const Color &c) {
    for (const Coord *v : {&p, &q, &r, &p, &r, &s}) b.triangles.push_back({v->x, v->y, v->z, c});
  }
  void line(const Coord &p, const Coord &q, const Color &c) {
    b.lines.push_back({p.x, p.y, p.z, c});
    b.lines.push_back({q.x, q.y, q.z, c});
  }
  void point(const Coord &p, const Color &c) { b.points.push_back({p.x, p.y, p.z, c}); }
  void band(const std::vector<Coord> &left, const std::vector<Coord> &right, const Color &c) {
    for (size_t i = 0; i + 1 < left.size(); ++i) quad(left[i], right[i], right[i + 1], left[i + 1], c);
  }
  void polyline(const std::vector<Coord> &pts, const Color &c) {
    for (size_t i = 0; i + 1 < pts.size(); ++i) line(pts[i], pts[i + 1], c);
  }
  void profile(const ProfileBand &band, const Color &c) {
    auto scaled = [&c](float s) {
      Color r;
      for (int k = 0; k < 4; ++k) r[k] = static_cast<unsigned char>(std::lround(c[k] * std::clamp(s, 0.f, 1.f)));
      return r;
    };
    for (size_t i = 0; i + 1 < band.height.size(); ++i) {
      const Color h0 = scaled(band.height[i]), h1 = scaled(band.height[i + 1]), none = scaled(0.f);
      const Coord *rows[4][2] = {{&band.outerLeft[i], &band.outerLeft[i + 1]},
                                 {&band.innerLeft[i], &band.innerLeft[i + 1]},
                                 {&band.innerRight[i], &band.innerRight[i + 1]},
                                 {&band.outerRight[i], &band.outerRight[i + 1]}};
      const Color colors[4][2] = {{none, none}, {h0, h1}, {h0, h1}, {none, none}};
      for (int k = 0; k < 3; ++k) {
        const Coord &p0 = *rows[k][0], &p1 = *rows[k][1], &q0 = *rows[k + 1][0], &q1 = *rows[k + 1][1];
        const Color &cp0 = colors[k][0], &cp1 = colors[k][1], &cq0 = colors[k + 1][0], &cq1 = colors[k + 1][1];
        b.triangles.push_back({p0.x, p0.y, p0.z, cp0});
        b.triangles.push_back({q0.x, q0.y, q0.z, cq0});
        b.triangles.push_back({q1.x, q1.y, q1.z, cq1});
        b.triangles.push_back({p0.x, p0.y, p0.z, cp0});
        b.triangles.push_back({q1.x, q1.y, q1.z, cq1});
        b.triangles.push_back({p1.x, p1.y, p1.z, cp1});
      }
    }
  }
};

void GlNode::draw(float lod, const GlGraphInputData *data, Camera *camera) {
  if (lod < 0.f) return;
  const node n(id);
  ImmediateSink sink;
  if (const DoubleProperty *w = data->getElementWeight(); w && !sink.weigh(w->getNodeValue(n))) return;
  emitNode(data, n, ScreenMap(camera), sink);
}

BoundingBox GlNode::getBoundingBox(const GlGraphInputData *data) const { return GlNodeBoxes(data)(node(id)); }

GlNodeBoxes::GlNodeBoxes(const GlGraphInputData *data)
    : layout_(data->getElementLayout()), size_(data->getElementSize()) {}

GlEdgeBoxes::GlEdgeBoxes(const GlGraphInputData *data)
    : graph_(data->getGraph()), layout_(data->getElementLayout()), size_(data->getElementSize()) {
  const GlGraphRenderingParameters *p = data->getRenderingParameters();
  interpolate_ = p && p->isEdgeSizeInterpolate();
  capToNodes_ = p && p->getEdgesMaxSizeToNodesSize();
}

// The same widths as edgeWidths, with the rendering parameters read once.
BoundingBox GlEdgeBoxes::operator()(edge e) const {
  const Size &s = size_->getEdgeValue(e);
  float src = s.x, tgt = s.y;
  const std::pair<node, node> &ends = graph_->ends(e);
  if (interpolate_ || capToNodes_) {
    const Size &ss = size_->getNodeValue(ends.first);
    const Size &ts = size_->getNodeValue(ends.second);
    const float srcNode = std::min(ss.x, ss.y), tgtNode = std::min(ts.x, ts.y);
    if (interpolate_) {
      src = srcNode / 8.f;
      tgt = tgtNode / 8.f;
    }
    if (capToNodes_) {
      src = std::min(src, srcNode);
      tgt = std::min(tgt, tgtNode);
    }
  }
  const float h = std::max(std::fabs(src), std::fabs(tgt)) / 2.f;
  BoundingBox bb;
  bb.expand(layout_->getNodeValue(ends.first));
  bb.expand(layout_->getNodeValue(ends.second));
  for (const Coord &p : layout_->getEdgeBends(e)) bb.expand(p);
  bb[0] = bb[0] - Coord(h, h, 0);
  bb[1] = bb[1] + Coord(h, h, 0);
  return bb;
}

void GlEdge::draw(float lod, const GlGraphInputData *data, Camera *camera) {
  if (lod < 0.f) return;
  const edge e(id);
  ImmediateSink sink;
  if (const DoubleProperty *w = data->getElementWeight(); w && !sink.weigh(w->getEdgeValue(e))) return;
  emitEdge(data, e, ScreenMap(camera), sink);
}

BoundingBox GlEdge::getBoundingBox(const GlGraphInputData *data) const { return GlEdgeBoxes(data)(edge(id)); }

void GlTriangleBatch::addNode(const GlGraphInputData *data, node n, const Camera *camera) {
  Sink sink{*this};
  emitNode(data, n, ScreenMap(camera), sink);
}

void GlTriangleBatch::addEdge(const GlGraphInputData *data, edge e, const Camera *camera) {
  Sink sink{*this};
  emitEdge(data, e, ScreenMap(camera), sink);
}

void GlTriangleBatch::draw() const {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  auto drawArray = [](const std::vector<Vertex> &v, GLenum mode) {
    if (v.empty()) return;
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &v[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), v[0].color.data());
    glDrawArrays(mode, 0, static_cast<GLsizei>(v.size()));
  };
  drawArray(triangles, GL_TRIANGLES);
  drawArray(lines, GL_LINES);
  drawArray(points, GL_POINTS);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace mrv
