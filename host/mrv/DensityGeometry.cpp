#include "mrv/DensityGeometry.h"

#include <algorithm>
#include <stdexcept>

namespace mrv {

splat::WindowTransform windowTransform(const Camera &camera) {
  return splat::WindowTransform(camera.projectionMatrix(), camera.modelviewMatrix(), camera.viewport());
}

struct DensityGeometry::Sink {
  const splat::WindowTransform &toWindow;
  splat::DensityElements &out;
  float weight;
  bool &unsupported;
  splat::ShadedTriangles *shaded;
  float values[4];

  void color(const Color &c) {
    for (unsigned i = 0; i < out.channels; ++i) values[i] = weightedChannel(c[i], weight);
  }
  splat::WindowTransform::Point at(const Coord &p) const { return toWindow(p.x, p.y, p.z); }
  void triangle(const splat::WindowTransform::Point &a, const splat::WindowTransform::Point &b,
                const splat::WindowTransform::Point &c) {
    out.addTriangle(a.x, a.y, b.x, b.y, c.x, c.y, values);
  }
  void quad(const Coord &a, const Coord &b, const Coord &c, const Coord &d, const Color &col) {
    color(col);
    const auto pa = at(a), pb = at(b), pc = at(c), pd = at(d);
    triangle(pa, pb, pc);
    triangle(pa, pc, pd);
  }
  void band(const std::vector<Coord> &left, const std::vector<Coord> &right, const Color &col) {
    color(col);
    if (left.size() < 2) return;
    auto l0 = at(left[0]), r0 = at(right[0]);
    for (size_t i = 0; i + 1 < left.size(); ++i) {
      const auto l1 = at(left[i + 1]), r1 = at(right[i + 1]);
      triangle(l0, r0, r1);
      triangle(l0, r1, l1);
      l0 = l1;
      r0 = r1;
    }
  }
  void line(const Coord &a, const Coord &b, const Color &col) {
    color(col);
    const auto pa = at(a), pb = at(b);
    out.addLine(pa.x, pa.y, pb.x, pb.y, values);
  }
  void polyline(const std::vector<Coord> &pts, const Color &col) {
    color(col);
    if (pts.size() < 2) return;
    auto p0 = at(pts[0]);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const auto p1 = at(pts[i + 1]);
      out.addLine(p0.x, p0.y, p1.x, p1.y, values);
      p0 = p1;
    }
  }
  // Its colour varies across the edge: shaded triangles where the caller takes them, with the
  // drawer's vertices and per-vertex colours, in its order.
  void profile(const ProfileBand &band, const Color &col) {
    if (!shaded) {
      unsupported = true;
      return;
    }
    color(col);
    const unsigned ch = out.channels;
    const std::pair<const std::vector<Coord> *, const std::vector<Coord> *> strips[] = {
        {&band.outerLeft, &band.innerLeft}, {&band.innerLeft, &band.innerRight}, {&band.innerRight, &band.outerRight}};
    const float scales[3][2] = {{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}};
    float xy[6], v[12];
    auto vertex = [&](int k, const Coord &c, float scale) {
      const auto p = at(c);
      xy[2 * k] = p.x;
      xy[2 * k + 1] = p.y;
      for (unsigned j = 0; j < ch; ++j) v[ch * unsigned(k) + j] = values[j] * scale;
    };
    for (size_t i = 0; i + 1 < band.height.size(); ++i) {
      const float h0 = band.height[i], h1 = band.height[i + 1];
      for (int k = 0; k < 3; ++k) {
        const std::vector<Coord> &p = *strips[k].first, &q = *strips[k].second;
        const float sp = scales[k][0], sq = scales[k][1];
        vertex(0, p[i], sp * h0), vertex(1, q[i], sq * h0), vertex(2, q[i + 1], sq * h1);
        shaded->add(xy, v);
        vertex(0, p[i], sp * h0), vertex(1, q[i + 1], sq * h1), vertex(2, p[i + 1], sp * h1);
        shaded->add(xy, v);
      }
    }
  }
  void point(const Coord &p, const Color &col) {
    color(col);
    const auto pp = at(p);
    out.addPoint(pp.x, pp.y, values);
  }
};

DensityGeometry::DensityGeometry(const Camera &camera, splat::DensityElements &out)
    : DensityGeometry(camera, windowTransform(camera), out) {}

DensityGeometry::DensityGeometry(const Camera &camera, const splat::WindowTransform &toWindow,
                                 splat::DensityElements &out)
    : toWindow_(toWindow), out_(out), map_(&camera) {
  if (out.channels != 1 && out.channels != 4) throw std::invalid_argument("DensityGeometry: 1 or 4 channels");
}

bool DensityGeometry::addNode(const GlGraphInputData *data, node n) {
  Sink sink{toWindow_, out_, 1.f, unsupported_, shaded_, {}};
  if (!nodeWeight(data, n, sink.weight)) return false;
  emitNode(data, n, map_, sink);
  return true;
}

bool DensityGeometry::addEdge(const GlGraphInputData *data, edge e) {
  Sink sink{toWindow_, out_, 1.f, unsupported_, shaded_, {}};
  if (!edgeWeight(data, e, sink.weight)) return false;
  emitEdge(data, e, map_, sink);
  return true;
}

std::vector<const splat::DensityElements *> DensityParts::pointers() const {
  std::vector<const splat::DensityElements *> p;
  for (const splat::DensityElements &e : parts) p.push_back(&e);
  return p;
}

std::vector<const splat::ShadedTriangles *> DensityParts::shadedPointers() const {
  std::vector<const splat::ShadedTriangles *> p;
  if (takeShaded)
    for (const splat::ShadedTriangles &s : shaded) p.push_back(&s);
  return p;
}

namespace {

template <typename Add, typename Prefetch>
void collect(const Camera &camera, const std::vector<unsigned> &ids, unsigned channels, splat::Workers &workers,
             DensityParts &out, Add add, Prefetch prefetch) {
  const splat::WindowTransform toWindow = windowTransform(camera);
  const unsigned n = std::max(1u, std::min<unsigned>(workers.threads(), static_cast<unsigned>(ids.size() / 4096 + 1)));
  // Parts are only added: those of a frame on more threads keep their memory for the next one.
  if (out.parts.size() < n) out.parts.resize(n);
  for (std::size_t t = n; t < out.parts.size(); ++t) out.parts[t].clear();
  if (out.takeShaded && out.shaded.size() < n) out.shaded.resize(n);
  for (std::size_t t = out.takeShaded ? n : 0; t < out.shaded.size(); ++t) out.shaded[t].clear();
  out.skipped = 0;
  out.complete = true;
  std::vector<std::size_t> skipped(n, 0);
  std::vector<char> complete(n, 1);
  workers.run(static_cast<int>(n), [&](int piece, unsigned) {
    const unsigned t = static_cast<unsigned>(piece);
    splat::DensityElements &el = out.parts[t];
    el.clear();
    el.channels = channels;
    const std::size_t b = ids.size() * t / n, e = ids.size() * (t + 1) / n;
    DensityGeometry geometry(camera, toWindow, el);
    if (out.takeShaded) {
      splat::ShadedTriangles &shaded = out.shaded[t];
      shaded.clear();
      shaded.channels = channels;
      geometry.setShadedOutput(&shaded);
    }
    // The layout of elements a little ahead is fetched early: random node positions are the
    // loop's memory misses.
    constexpr std::size_t ahead = 16;
    std::size_t skip = 0; // counted here: the neighbouring parts' counters share a cache line
    for (std::size_t i = b; i < e; ++i) {
      if (i + ahead < e) prefetch(ids[i + ahead]);
      skip += !add(geometry, ids[i]);
    }
    skipped[t] = skip;
    complete[t] = geometry.complete();
  });
  for (unsigned t = 0; t < n; ++t) {
    out.skipped += skipped[t];
    out.complete = out.complete && complete[t];
  }
}

} // namespace

void collectNodes(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, unsigned threads) {
  splat::Workers workers(splat::resolveThreads(threads));
  collectNodes(camera, data, ids, channels, out, workers);
}

void collectEdges(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, unsigned threads) {
  splat::Workers workers(splat::resolveThreads(threads));
  collectEdges(camera, data, ids, channels, out, workers);
}

void collectNodes(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, splat::Workers &workers) {
  const LayoutProperty *layout = data->getElementLayout();
  collect(
      camera, ids, channels, workers, out, [data](DensityGeometry &g, unsigned id) { return g.addNode(data, node(id)); },
      [layout](unsigned id) { __builtin_prefetch(&layout->getNodeValue(node(id))); });
}

void collectEdges(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, splat::Workers &workers) {
  const LayoutProperty *layout = data->getElementLayout();
  const Graph *graph = data->getGraph();
  collect(
      camera, ids, channels, workers, out, [data](DensityGeometry &g, unsigned id) { return g.addEdge(data, edge(id)); },
      [layout, graph](unsigned id) {
        const std::pair<node, node> &ends = graph->ends(edge(id));
        __builtin_prefetch(&layout->getNodeValue(ends.first));
        __builtin_prefetch(&layout->getNodeValue(ends.second));
      });
}

} // namespace mrv
