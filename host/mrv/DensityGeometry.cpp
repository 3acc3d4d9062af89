#include "mrv/DensityGeometry.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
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

DensityParts::Scratch::~Scratch() { std::free(data_); }

DensityParts::Scratch::Scratch(Scratch &&o) noexcept : data_(o.data_), bytes_(o.bytes_) {
  o.data_ = nullptr;
  o.bytes_ = 0;
}

DensityParts::Scratch &DensityParts::Scratch::operator=(Scratch &&o) noexcept {
  if (this != &o) {
    std::free(data_);
    data_ = o.data_;
    bytes_ = o.bytes_;
    o.data_ = nullptr;
    o.bytes_ = 0;
  }
  return *this;
}

void *DensityParts::Scratch::get(std::size_t bytes) {
  if (bytes <= bytes_ && data_) return data_;
  std::free(data_);
  data_ = nullptr;
  bytes_ = 0;
  // Whole huge pages: scattered reads over tens of megabytes otherwise miss the TLB at nearly
  // every read. Below one huge page, plain pages: a small graph's table stays small.
  constexpr std::size_t huge = std::size_t(2) << 20, page = 4096;
  const bool large = bytes >= huge;
  const std::size_t unit = large ? huge : page;
  const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + unit - 1) / unit * unit;
  if (posix_memalign(&data_, unit, rounded) != 0) {
    data_ = nullptr;
    throw std::bad_alloc();
  }
  if (large) madvise(data_, rounded, MADV_HUGEPAGE); // a hint: without it the memory works the same
  bytes_ = rounded;
  return data_;
}

namespace {

// Cuts ids into one part a thread and calls walk(geometry, elements, begin, end) for each, which
// returns how many of its elements it left out. A thousand elements are worth a thread (an edge
// of the even profile costs several plain ones: small graphs drawn that way gain most).
template <typename Walk>
void collectParts(const Camera &camera, const splat::WindowTransform &toWindow, const std::vector<unsigned> &ids,
                  unsigned channels, splat::Workers &workers, DensityParts &out, Walk walk) {
  const unsigned n = std::max(1u, std::min<unsigned>(workers.threads(), static_cast<unsigned>(ids.size() / 1024 + 1)));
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
    skipped[t] = walk(geometry, el, b, e);
    complete[t] = geometry.complete();
  });
  for (unsigned t = 0; t < n; ++t) {
    out.skipped += skipped[t];
    out.complete = out.complete && complete[t];
  }
}

template <typename Add, typename Prefetch>
void collect(const Camera &camera, const std::vector<unsigned> &ids, unsigned channels, splat::Workers &workers,
             DensityParts &out, Add add, Prefetch prefetch) {
  collectParts(camera, windowTransform(camera), ids, channels, workers, out,
               [&](DensityGeometry &geometry, splat::DensityElements &, std::size_t b, std::size_t e) {
                 // The layout of elements a little ahead is fetched early: random node positions
                 // are the loop's memory misses.
                 constexpr std::size_t ahead = 16;
                 std::size_t skip = 0; // counted here: the neighbouring parts' counters share a cache line
                 for (std::size_t i = b; i < e; ++i) {
                   if (i + ahead < e) prefetch(ids[i + ahead]);
                   skip += !add(geometry, ids[i]);
                 }
                 return skip;
               });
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

namespace {

// A node's position as the edge walk reads it: world x and y, and window x and y.
struct NodeEnd {
  float x, y, wx, wy;
};

// Node positions for the straight edges of one frame, read from the layout or from a table of
// every node projected once.
struct LayoutEnds {
  const LayoutProperty *layout;
  const splat::WindowTransform &toWindow;
  NodeEnd operator()(node n) const {
    const Coord &p = layout->getNodeValue(n);
    const splat::WindowTransform::Point w = toWindow(p.x, p.y, p.z);
    return {p.x, p.y, w.x, w.y};
  }
  float z(node n) const { return layout->getNodeValue(n).z; }
  void prefetch(node n) const { mrv::prefetch(&layout->getNodeValue(n)); }
  bool thinWithoutNodeSizes() const { return false; }
};

struct TableEnds {
  const NodeEnd *table;
  const LayoutProperty *layout;
  bool flat; // every node at depth z0
  float z0;
  // Widths capped at the node sizes: no node's smaller dimension makes an edge thinner than a
  // pixel wider (none below -1 pixel), so a thin edge is a line without reading its ends' sizes.
  bool thinStaysThin;
  NodeEnd operator()(node n) const { return table[n.id]; }
  float z(node n) const { return flat ? z0 : layout->getNodeValue(n).z; }
  void prefetch(node n) const { mrv::prefetch(&table[n.id]); }
  bool thinWithoutNodeSizes() const { return thinStaysThin; }
};

// What emitEdge reads of the input data that does not change from edge to edge.
struct EdgeInputs {
  const GlGraphInputData *data;
  const Graph *graph;
  const LayoutProperty *layout;
  const SizeProperty *size;
  const ColorProperty *color;
  const DoubleProperty *weight;
  bool interpolate, capToNodes;
  ScreenMap map;
  const splat::WindowTransform &toWindow;

  EdgeInputs(const GlGraphInputData *d, const Camera &camera, const splat::WindowTransform &w)
      : data(d), graph(d->getGraph()), layout(d->getElementLayout()), size(d->getElementSize()),
        color(d->getElementColor()), weight(d->getElementWeight()), map(&camera), toWindow(w) {
    const GlGraphRenderingParameters *p = d->getRenderingParameters();
    interpolate = p && p->isEdgeSizeInterpolate();
    capToNodes = p && p->getEdgesMaxSizeToNodesSize();
  }
  bool nodeSizes() const { return interpolate || capToNodes; }
  // Whether an edge of this size is a line by its own widths.
  bool thin(const Size &s) const { return std::fabs(s.x) * map.scale < 1.0 && std::fabs(s.y) * map.scale < 1.0; }
};

// A property's values by element id with the arrays' ends kept at hand: a getter call per edge
// reloads them each time.
template <typename T> struct ById {
  const T *values;
  std::size_t count;
  const T *fallback;
  ById(const std::vector<T> &v, const T &def) : values(v.data()), count(v.size()), fallback(&def) {}
  const T &operator[](unsigned id) const { return id < count ? values[id] : *fallback; }
};

// Primitives of K coordinates gathered a few hundred at a time and appended with one insert per
// array: an append per primitive costs as much as the rest of a thin edge. Flushed before
// anything else may add primitives of the kind.
template <unsigned K> struct Batch {
  static constexpr unsigned kCount = 256;
  std::vector<float> &coordinates, &valuesOut;
  const unsigned channels;
  unsigned n = 0;
  float xy[K * kCount], values[4 * kCount];

  Batch(std::vector<float> &c, std::vector<float> &v, unsigned ch) : coordinates(c), valuesOut(v), channels(ch) {}
  float *next(const float *v) {
    for (unsigned k = 0; k < channels; ++k) values[channels * n + k] = v[k];
    return xy + K * n;
  }
  void added() {
    if (++n == kCount) flush();
  }
  void flush() {
    coordinates.insert(coordinates.end(), xy, xy + K * n);
    valuesOut.insert(valuesOut.end(), values, values + channels * n);
    n = 0;
  }
};

struct LineBatch : Batch<4> {
  explicit LineBatch(splat::DensityElements &o) : Batch<4>(o.lines, o.lineValues, o.channels) {}
  void add(float x0, float y0, float x1, float y1, const float *v) {
    float *p = next(v);
    p[0] = x0, p[1] = y0, p[2] = x1, p[3] = y1;
    added();
  }
};

struct TriangleBatch : Batch<6> {
  explicit TriangleBatch(splat::DensityElements &o) : Batch<6>(o.triangles, o.triangleValues, o.channels) {}
  void add(float x0, float y0, float x1, float y1, float x2, float y2, const float *v) {
    float *p = next(v);
    p[0] = x0, p[1] = y0, p[2] = x1, p[3] = y1, p[4] = x2, p[5] = y2;
    added();
  }
};

struct PointBatch : Batch<2> {
  explicit PointBatch(splat::DensityElements &o) : Batch<2>(o.points, o.pointValues, o.channels) {}
  void add(float x, float y, const float *v) {
    float *p = next(v);
    p[0] = x, p[1] = y;
    added();
  }
};

// The sink of emitNode for the node walk: DensityGeometry's, into batches.
struct NodeSink {
  const splat::WindowTransform &toWindow;
  TriangleBatch &triangles;
  PointBatch &points;
  unsigned channels;
  float weight = 1.f;
  float values[4];

  void color(const Color &c) {
    for (unsigned i = 0; i < channels; ++i) values[i] = weightedChannel(c[i], weight);
  }
  void quad(const Coord &a, const Coord &b, const Coord &c, const Coord &d, const Color &col) {
    color(col);
    const auto pa = toWindow(a.x, a.y, a.z), pb = toWindow(b.x, b.y, b.z), pc = toWindow(c.x, c.y, c.z),
               pd = toWindow(d.x, d.y, d.z);
    triangles.add(pa.x, pa.y, pb.x, pb.y, pc.x, pc.y, values);
    triangles.add(pa.x, pa.y, pc.x, pc.y, pd.x, pd.y, values);
  }
  void point(const Coord &p, const Color &col) {
    color(col);
    const auto pp = toWindow(p.x, p.y, p.z);
    points.add(pp.x, pp.y, values);
  }
};

// The nodes [b, e) of ids as DensityGeometry::addNode adds them, in the same order. Returns the
// nodes left out by their weight.
std::size_t walkNodes(const GlGraphInputData *data, const Camera &camera, const splat::WindowTransform &toWindow,
                      const std::vector<unsigned> &ids, std::size_t b, std::size_t e, splat::DensityElements &out) {
  const ScreenMap map(&camera);
  TriangleBatch triangles(out);
  PointBatch points(out);
  NodeSink sink{toWindow, triangles, points, out.channels, 1.f, {}};
  const DoubleProperty *w = data->getElementWeight();
  static const std::vector<double> unweighted;
  static const double one = 1.0;
  const ById<double> weights = w ? ById<double>(w->nodeValueArray(), w->getNodeDefaultValue()) : ById<double>(unweighted, one);
  const LayoutProperty *layout = data->getElementLayout();
  constexpr std::size_t ahead = 16;
  std::size_t skipped = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (i + ahead < e) prefetch(&layout->getNodeValue(node(ids[i + ahead])));
    sink.weight = 1.f;
    if (w) {
      const double v = weights[ids[i]];
      if (!summableWeight(v)) {
        ++skipped;
        continue;
      }
      sink.weight = static_cast<float>(v);
    }
    emitNode(data, node(ids[i]), map, sink);
  }
  triangles.flush();
  points.flush();
  return skipped;
}

// The edges [b, e) of ids as DensityGeometry::addEdge adds them, in the same order, with what
// does not change per edge read once: a straight edge reads its ends through `ends`, a bent one
// goes through DensityGeometry. Returns the edges left out by their weight.

template <typename Ends>
std::size_t walkEdges(const EdgeInputs &in, const Ends &ends, const std::vector<unsigned> &ids, std::size_t b,
                      std::size_t e, DensityGeometry &geometry, splat::DensityElements &out) {
  const unsigned channels = out.channels;
  const double scale = in.map.scale, minWorld = 1.0 / scale;
  // The ends of the edge a little ahead are fetched early: past the caches, scattered node
  // positions are the loop's memory misses.
  constexpr std::size_t ahead = 16;
  std::size_t skipped = 0;
  float values[4];
  LineBatch lines(out);
  TriangleBatch triangles(out);
  const unsigned *const id = ids.data();
  const std::pair<node, node> *const endsOf = in.graph->numberOfEdges() ? &in.graph->ends(edge(0)) : nullptr;
  static const std::vector<Coord> straight;
  const ById<std::vector<Coord>> bends(in.layout->edgeBendArray(), straight);
  const ById<Size> edgeSize(in.size->edgeValueArray(), in.size->getEdgeDefaultValue()),
      nodeSize(in.size->nodeValueArray(), in.size->getNodeDefaultValue());
  const ById<Color> color(in.color->edgeValueArray(), in.color->getEdgeDefaultValue());
  static const std::vector<double> unweighted;
  static const double one = 1.0;
  const ById<double> weights = in.weight ? ById<double>(in.weight->edgeValueArray(), in.weight->getEdgeDefaultValue())
                                         : ById<double>(unweighted, one);
  const bool weighted = in.weight != nullptr, nodeSizes = in.nodeSizes(), thinAlone = ends.thinWithoutNodeSizes();
  for (std::size_t i = b; i < e; ++i) {
    if (i + ahead < e) {
      const std::pair<node, node> &next = endsOf[id[i + ahead]];
      ends.prefetch(next.first);
      ends.prefetch(next.second);
      if (nodeSizes && !(thinAlone && in.thin(edgeSize[id[i + ahead]]))) {
        mrv::prefetch(&nodeSize[next.first.id]);
        mrv::prefetch(&nodeSize[next.second.id]);
      }
    }
    const edge ed(id[i]);
    if (!bends[ed.id].empty()) {
      lines.flush();
      triangles.flush();
      skipped += !geometry.addEdge(in.data, ed);
      continue;
    }
    float weight = 1.f;
    if (weighted) {
      const double v = weights[ed.id];
      if (!summableWeight(v)) {
        ++skipped;
        continue;
      }
      weight = static_cast<float>(v);
    }
    const std::pair<node, node> &st = endsOf[ed.id];
    const NodeEnd a = ends(st.first), c = ends(st.second);
    const double dx = double(c.x) - a.x, dy = double(c.y) - a.y;
    // A loop or coincident ends has no extent to draw; the length's square root is positive
    // exactly where its square is.
    const double squared = dx * dx + dy * dy;
    if (!(squared > 0.0)) continue;
    const Color col = color[ed.id];
    for (unsigned k = 0; k < channels; ++k) values[k] = weightedChannel(col[k], weight);
    // The widths as edgeWidths gives them.
    const Size s = edgeSize[ed.id];
    float ws = s.x, wt = s.y;
    if (nodeSizes && !(thinAlone && in.thin(s))) {
      const Size ss = nodeSize[st.first.id], ts = nodeSize[st.second.id];
      const float srcNode = std::min(ss.x, ss.y), tgtNode = std::min(ts.x, ts.y);
      if (in.interpolate) ws = srcNode / 8.f, wt = tgtNode / 8.f;
      if (in.capToNodes) ws = std::min(ws, srcNode), wt = std::min(wt, tgtNode);
    }
    if (std::fabs(ws) * scale < 1.0 && std::fabs(wt) * scale < 1.0) {
      lines.add(a.wx, a.wy, c.wx, c.wy, values);
      continue;
    }
    const double len = std::sqrt(squared);
    const float az = ends.z(st.first), cz = ends.z(st.second);
    const double hs = std::max<double>(std::fabs(ws), minWorld) / 2.0;
    const double ht = std::max<double>(std::fabs(wt), minWorld) / 2.0;
    const double nx = -dy / len, ny = dx / len;
    const splat::WindowTransform::Point p0 = in.toWindow(float(a.x + nx * hs), float(a.y + ny * hs), az),
                                        p1 = in.toWindow(float(a.x - nx * hs), float(a.y - ny * hs), az),
                                        q1 = in.toWindow(float(c.x - nx * ht), float(c.y - ny * ht), cz),
                                        q0 = in.toWindow(float(c.x + nx * ht), float(c.y + ny * ht), cz);
    triangles.add(p0.x, p0.y, p1.x, p1.y, q1.x, q1.y, values);
    triangles.add(p0.x, p0.y, q1.x, q1.y, q0.x, q0.y, values);
  }
  lines.flush();
  triangles.flush();
  return skipped;
}

} // namespace

void collectNodes(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, splat::Workers &workers) {
  const splat::WindowTransform toWindow = windowTransform(camera);
  collectParts(camera, toWindow, ids, channels, workers, out,
               [&](DensityGeometry &, splat::DensityElements &el, std::size_t b, std::size_t e) {
                 return walkNodes(data, camera, toWindow, ids, b, e, el);
               });
}

void collectEdges(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, splat::Workers &workers) {
  const LayoutProperty *layout = data->getElementLayout();
  const Graph *graph = data->getGraph();
  const GlGraphRenderingParameters *parameters = data->getRenderingParameters();
  if (parameters && parameters->isEvenEdgeDensity()) {
    collect(
        camera, ids, channels, workers, out,
        [data](DensityGeometry &g, unsigned id) { return g.addEdge(data, edge(id)); },
        [layout, graph](unsigned id) {
          const std::pair<node, node> &ends = graph->ends(edge(id));
          __builtin_prefetch(&layout->getNodeValue(ends.first));
          __builtin_prefetch(&layout->getNodeValue(ends.second));
        });
    return;
  }
  const splat::WindowTransform toWindow = windowTransform(camera);
  const EdgeInputs in(data, camera, toWindow);
  // Every node projected once pays where the edges read about as many ends as there are nodes;
  // a few edges of a large graph read their ends from the layout.
  const unsigned nodes = graph->numberOfNodes();
  const bool table = 2 * ids.size() >= nodes && nodes > 0;
  TableEnds tableEnds{nullptr, layout, true, 0.f, false};
  if (table) {
    auto *t = static_cast<NodeEnd *>(out.nodeTable.get(std::size_t(nodes) * sizeof(NodeEnd)));
    const unsigned pieces = std::max(1u, std::min<unsigned>(workers.threads(), nodes / 16384 + 1));
    const float z0 = layout->getNodeValue(node(0)).z;
    const bool capOnly = in.capToNodes && !in.interpolate;
    std::vector<char> flat(pieces, 1), thinStays(pieces, 1);
    workers.run(static_cast<int>(pieces), [&](int piece, unsigned) {
      const unsigned b = static_cast<unsigned>(std::uint64_t(nodes) * unsigned(piece) / pieces),
                     e = static_cast<unsigned>(std::uint64_t(nodes) * unsigned(piece + 1) / pieces);
      bool same = true;
      for (unsigned i = b; i < e; ++i) {
        const Coord &p = layout->getNodeValue(node(i));
        const splat::WindowTransform::Point w = toWindow(p.x, p.y, p.z);
        t[i] = {p.x, p.y, w.x, w.y};
        same = same && std::memcmp(&p.z, &z0, sizeof z0) == 0;
      }
      flat[piece] = same;
      // min(width, m) of a thin width is thin unless m is below -1 pixel (NaN leaves the width).
      bool stays = capOnly;
      for (unsigned i = b; stays && i < e; ++i) {
        const Size &s = in.size->getNodeValue(node(i));
        const float m = std::min(s.x, s.y);
        stays = !(m < 0.f) || std::fabs(m) * in.map.scale < 1.0;
      }
      thinStays[piece] = stays;
    });
    auto all = [](const std::vector<char> &v) { return std::all_of(v.begin(), v.end(), [](char f) { return f != 0; }); };
    tableEnds.table = t;
    tableEnds.z0 = z0;
    tableEnds.flat = all(flat);
    tableEnds.thinStaysThin = all(thinStays);
  }
  const LayoutEnds layoutEnds{layout, toWindow};
  collectParts(camera, toWindow, ids, channels, workers, out,
               [&](DensityGeometry &geometry, splat::DensityElements &el, std::size_t b, std::size_t e) {
                 return table ? walkEdges(in, tableEnds, ids, b, e, geometry, el)
                              : walkEdges(in, layoutEnds, ids, b, e, geometry, el);
               });
}

} // namespace mrv
