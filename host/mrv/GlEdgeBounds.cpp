#include "mrv/GlEdgeBounds.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

namespace mrv {

namespace {

// Splits [0, n) into as many parts as there are threads (0: one a core), each of at least
// minPerPart elements, and runs f(part, begin, end) for each, the first on the calling thread.
// A thread that cannot be started leaves its part to the calling thread.
class Parts {
public:
  Parts(size_t n, unsigned threads, size_t minPerPart) : n_(n) {
    unsigned t = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    count_ = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(t, n / std::max<size_t>(minPerPart, 1))));
    chunk_ = (n + count_ - 1) / std::max(count_, 1u);
  }
  unsigned count() const { return count_; }
  size_t begin(unsigned part) const { return std::min(n_, part * chunk_); }
  size_t end(unsigned part) const { return std::min(n_, (part + 1) * chunk_); }

  template <typename F> void run(const F &f) const {
    std::vector<std::thread> pool;
    pool.reserve(count_);
    unsigned started = 1;
    for (; started < count_; ++started) {
      try {
        pool.emplace_back(f, started, begin(started), end(started));
      } catch (const std::system_error &) {
        break;
      }
    }
    f(0u, begin(0), end(0));
    for (unsigned part = started; part < count_; ++part) f(part, begin(part), end(part));
    for (std::thread &th : pool) th.join();
  }

private:
  size_t n_, chunk_ = 0;
  unsigned count_ = 1;
};

// Node arrays up to this size stay in a core's own caches: loading their elements ahead would
// only add work to each edge.
constexpr size_t kCachedNodeBytes = 512 * 1024;
// How far ahead a walk over the edges starts loading their ends: enough to cover a memory load's
// latency, near enough that the lines stay cached.
constexpr unsigned int kAhead = 16;

} // namespace

bool GlEdgeBounds::Key::operator==(const Key &o) const {
  return graph == o.graph && nodes == o.nodes && edges == o.edges && layout == o.layout && size == o.size &&
         layoutSerial == o.layoutSerial && layoutWrites == o.layoutWrites && sizeSerial == o.sizeSerial &&
         sizeWrites == o.sizeWrites && interpolate == o.interpolate && cap == o.cap;
}

GlEdgeBounds::~GlEdgeBounds() {
  if (boxes_) munmap(boxes_, capacity_ * sizeof(Box));
}

void GlEdgeBounds::reserve(size_t edges) {
  // Kept when large enough and not more than twice the need.
  if (boxes_ && capacity_ >= edges && capacity_ / 2 <= edges) return;
  if (boxes_) munmap(boxes_, capacity_ * sizeof(Box));
  boxes_ = nullptr;
  capacity_ = 0;
  if (edges == 0) return;
  const size_t bytes = edges * sizeof(Box);
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Fewer TLB entries for the frame's walk; only a hint, so its failure changes nothing.
  if (bytes >= (2u << 20)) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  boxes_ = static_cast<Box *>(p);
  capacity_ = edges;
}

const GlEdgeBounds::Box *GlEdgeBounds::update(const GlGraphInputData &data, unsigned threads) {
  const Graph *graph = data.getGraph();
  const LayoutProperty *layout = data.getElementLayout();
  const SizeProperty *size = data.getElementSize();
  const GlGraphRenderingParameters *p = data.getRenderingParameters();
  Key key;
  key.graph = graph;
  key.nodes = graph ? graph->numberOfNodes() : 0;
  key.edges = graph ? graph->numberOfEdges() : 0;
  key.layout = layout;
  key.size = size;
  key.layoutSerial = layout ? layout->serial() : 0;
  key.layoutWrites = layout ? layout->writeCount() : 0;
  key.sizeSerial = size ? size->serial() : 0;
  key.sizeWrites = size ? size->writeCount() : 0;
  key.interpolate = p && p->isEdgeSizeInterpolate();
  key.cap = p && p->getEdgesMaxSizeToNodesSize();
  if (valid_ && key == key_) return boxes_;

  valid_ = false;
  irregular_.clear();
  extentValid_ = false;
  reserve(key.edges);
  if (key.edges && layout && size) {
    const GlEdgeBoxes box(&data);
    const bool far = static_cast<size_t>(key.nodes) * sizeof(Coord) > kCachedNodeBytes;
    Box *out = boxes_;
    const Parts parts(key.edges, threads, size_t(1) << 15);
    std::vector<std::vector<unsigned int>> irregular(parts.count());
    struct Extent {
      Box box{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
              -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
      bool ordered = true, any = false;
      void add(const Box &b) {
        if (!(b.minX <= b.maxX && b.minY <= b.maxY)) ordered = false;
        box = Box{std::min(box.minX, b.minX), std::min(box.minY, b.minY), std::max(box.maxX, b.maxX),
                  std::max(box.maxY, b.maxY)};
        any = true;
      }
    };
    std::vector<Extent> extents(parts.count());
    auto finite = [](const Coord &p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    parts.run([&](unsigned part, size_t begin, size_t end) {
      Extent &extent = extents[part];
      for (size_t i = begin; i < end; ++i) {
        const edge e(static_cast<unsigned int>(i));
        if (far && i + kAhead < end) box.prefetch(edge(static_cast<unsigned int>(i + kAhead)));
        const BoundingBox bb = box(e);
        out[i] = Box{bb[0].x, bb[0].y, bb[1].x, bb[1].y};
        const std::pair<node, node> &ends = graph->ends(e);
        bool regular = finite(layout->getNodeValue(ends.first)) && finite(layout->getNodeValue(ends.second));
        for (const Coord &b : layout->getEdgeBends(e)) regular = regular && finite(b);
        if (!regular) irregular[part].push_back(e.id);
        else extent.add(out[i]);
      }
    });
    for (const std::vector<unsigned int> &ids : irregular) irregular_.insert(irregular_.end(), ids.begin(), ids.end());
    Extent all;
    bool ordered = true;
    for (const Extent &extent : extents)
      if (extent.any) {
        all.add(extent.box);
        ordered = ordered && extent.ordered;
      }
    extentValid_ = all.any && ordered && all.ordered;
    extent_ = all.box;
  }
  key_ = key;
  valid_ = true;
  ++builds_;
  return boxes_;
}

void selectEdgesOnScreen(const GlGraphInputData &data, const Camera &camera, const Vector4i &viewport,
                         unsigned threads, std::vector<EntityLOD> &out) {
  out.clear();
  const Graph *graph = data.getGraph();
  if (!graph || !data.getElementLayout() || !data.getElementSize()) return;
  const GlEdgeBounds::Box *boxes = data.edgeBounds().update(data, threads);
  const size_t m = graph->numberOfEdges();
  if (m == 0) return;
  const GlViewportMap map(camera);
  const float w = static_cast<float>(viewport[2]), h = static_cast<float>(viewport[3]);
  // Each part writes its kept edges from its own first slot on; the parts are then moved
  // together in order.
  out.resize(m);
  EntityLOD *const o = out.data();
  const Parts parts(m, threads, size_t(1) << 17);
  std::vector<size_t> kept(parts.count());
  parts.run([&](unsigned part, size_t begin, size_t end) {
    EntityLOD *to = o + begin;
    for (size_t i = begin; i < end; ++i) {
      const GlEdgeBounds::Box &b = boxes[i];
      const float lod = boxLod(map, b.minX, b.minY, b.maxX, b.maxY, w, h);
      // Written always, kept when on screen: no branch to mispredict where edges on and off
      // screen alternate.
      *to = EntityLOD(static_cast<unsigned int>(i), lod);
      to += lod >= 0.f;
    }
    kept[part] = static_cast<size_t>(to - (o + begin));
  });
  size_t total = kept[0];
  for (unsigned part = 1; part < parts.count(); ++part) {
    if (total != parts.begin(part)) std::memmove(o + total, o + parts.begin(part), kept[part] * sizeof(EntityLOD));
    total += kept[part];
  }
  out.resize(total);
}

} // namespace mrv
