#include "mrv/GlElements.h"
#include "mrv/Camera.h"
#include "mrv/ElementGeometry.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace mrv {

namespace {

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
  // In draws of whole primitives of at most 2^20 vertices each (the same primitives in the same
  // order): counts and the driver's vertex offsets then stay far from 32-bit limits, which a
  // bundled graph of millions of edges passes.
  auto drawArray = [](const std::vector<Vertex> &v, GLenum mode, size_t perPrimitive) {
    const size_t most = (size_t(1) << 20) / perPrimitive * perPrimitive;
    for (size_t first = 0; first < v.size(); first += most) {
      glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &v[first].x);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), v[first].color.data());
      glDrawArrays(mode, 0, static_cast<GLsizei>(std::min(most, v.size() - first)));
    }
  };
  drawArray(triangles, GL_TRIANGLES, 3);
  drawArray(lines, GL_LINES, 2);
  drawArray(points, GL_POINTS, 1);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace mrv
