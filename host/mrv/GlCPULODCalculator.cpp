#include "mrv/GlCPULODCalculator.h"
#include "mrv/Camera.h"
#include "mrv/GlElements.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mrv {

namespace {

// The largest record storage of the thread's last calculators, cleared: the calculator is made
// for each frame, and a frame's records (32 bytes per element) reuse the pages of the previous
// frame's instead of faulting fresh ones in. Holds at most one node and one edge vector.
struct Spare {
  std::vector<ComplexEntityLODUnit> nodes, edges;
};

Spare &spare() {
  thread_local Spare s;
  return s;
}

void take(std::vector<ComplexEntityLODUnit> &out, std::vector<ComplexEntityLODUnit> &pool, size_t more) {
  const size_t needed = out.size() + more;
  if (out.empty() && out.capacity() < needed && pool.capacity() >= needed) out.swap(pool);
  out.reserve(needed);
}

void giveBack(std::vector<ComplexEntityLODUnit> &from, std::vector<ComplexEntityLODUnit> &pool) {
  if (from.capacity() <= pool.capacity()) return;
  from.clear();
  pool.swap(from);
}

} // namespace

GlCPULODCalculator::~GlCPULODCalculator() {
  for (LayerLODUnit &unit : result_) {
    giveBack(unit.nodesLODVector, spare().nodes);
    giveBack(unit.edgesLODVector, spare().edges);
  }
}

LayerLODUnit &GlCPULODCalculator::current() {
  if (result_.empty()) result_.emplace_back();
  return result_.back();
}

void GlCPULODCalculator::visit(GlLayer *layer) {
  LayerLODUnit unit;
  unit.camera = &layer->getCamera();
  result_.push_back(std::move(unit));
}

void GlCPULODCalculator::visitNode(const GlGraphInputData *data, node n) {
  if (!(flag_ & RenderingNodes)) return;
  const GlGraphInputData *d = inputData_ ? inputData_ : data;
  current().nodesLODVector.emplace_back(n.id, GlNode(n.id).getBoundingBox(d));
}

void GlCPULODCalculator::visitEdge(const GlGraphInputData *data, edge e) {
  if (!(flag_ & RenderingEdges)) return;
  const GlGraphInputData *d = inputData_ ? inputData_ : data;
  current().edgesLODVector.emplace_back(e.id, GlEdge(e.id).getBoundingBox(d));
}

void GlCPULODCalculator::visitNodes(const GlGraphInputData *data, const Graph &graph) {
  if (!(flag_ & RenderingNodes)) return;
  const GlNodeBoxes box(inputData_ ? inputData_ : data);
  std::vector<ComplexEntityLODUnit> &out = current().nodesLODVector;
  take(out, spare().nodes, graph.numberOfNodes());
  for (node n : graph.nodes()) out.emplace_back(n.id, box(n));
}

void GlCPULODCalculator::visitEdges(const GlGraphInputData *data, const Graph &graph) {
  if (!(flag_ & RenderingEdges)) return;
  const GlEdgeBoxes box(inputData_ ? inputData_ : data);
  std::vector<ComplexEntityLODUnit> &out = current().edgesLODVector;
  const unsigned int m = graph.numberOfEdges();
  take(out, spare().edges, m);
  // Node positions that fit in a core's own caches stay there: loading them ahead would only add
  // work to each edge.
  constexpr size_t cachedNodeBytes = 512 * 1024;
  if (static_cast<size_t>(graph.numberOfNodes()) * sizeof(Coord) <= cachedNodeBytes) {
    for (unsigned int i = 0; i < m; ++i) out.emplace_back(i, box(edge(i)));
    return;
  }
  // Far enough ahead to cover a memory load's latency, near enough that the lines stay cached.
  constexpr unsigned int ahead = 16;
  for (unsigned int i = 0; i < m; ++i) {
    if (i + ahead < m) box.prefetch(edge(i + ahead));
    out.emplace_back(i, box(edge(i)));
  }
}

GlViewportMap::GlViewportMap(const Camera &camera) : is3D_(camera.is3D()) {
  const GlScene *scene = camera.getScene();
  const Vector4i v = scene ? scene->getViewport() : Vector4i{0, 0, 1, 1};
  w_ = std::max(v[2], 1);
  h_ = std::max(v[3], 1);
  hh_ = camera.getSceneRadius() / camera.getZoomFactor();
  hw_ = hh_ * static_cast<double>(w_) / static_cast<double>(h_);
  cx_ = camera.getCenter().x;
  cy_ = camera.getCenter().y;
  if (!is3D_) {
    // A finite float maps to itself.
    xlo_ = ylo_ = -std::numeric_limits<float>::max();
    xhi_ = yhi_ = std::numeric_limits<float>::max();
    return;
  }
  // Within r of the centre, |(v - c) / half| <= 1e36 / size, so the mapped value stays under
  // 1e36, far from a float's largest whatever the rounding; no bound when half is 0 or not finite.
  auto radius = [](double half, int size) {
    return half != 0.0 && std::isfinite(half) ? std::fabs(half) * (1e36 / size) : -1.0;
  };
  const double rx = radius(hw_, w_), ry = radius(hh_, h_);
  xlo_ = cx_ - rx;
  xhi_ = cx_ + rx;
  ylo_ = cy_ - ry;
  yhi_ = cy_ + ry;
}

void GlCPULODCalculator::compute(const Vector4i &globalViewport, const Vector4i &currentViewport) {
  (void)globalViewport;
  const float w = static_cast<float>(currentViewport[2]), h = static_cast<float>(currentViewport[3]);
  for (LayerLODUnit &unit : result_) {
    if (!unit.camera) continue;
    const GlViewportMap map(*unit.camera);
    auto lodOf = [&](const BoundingBox &bb) { return boxLod(map, bb[0].x, bb[0].y, bb[1].x, bb[1].y, w, h); };
    for (auto &u : unit.nodesLODVector) u.lod = lodOf(u.boundingBox);
    for (auto &u : unit.edgesLODVector) u.lod = lodOf(u.boundingBox);
  }
}

} // namespace mrv
