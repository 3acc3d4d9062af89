#include "mrv/GlCPULODCalculator.h"
#include "mrv/Camera.h"
#include "mrv/GlElements.h"

#include <algorithm>
#include <cmath>

namespace mrv {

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

void GlCPULODCalculator::compute(const Vector4i &globalViewport, const Vector4i &currentViewport) {
  (void)globalViewport;
  const float w = static_cast<float>(currentViewport[2]), h = static_cast<float>(currentViewport[3]);
  for (LayerLODUnit &unit : result_) {
    if (!unit.camera) continue;
    auto lodOf = [&](const BoundingBox &bb) {
      const Coord a = unit.camera->worldTo2DViewport(bb[0]);
      const Coord b = unit.camera->worldTo2DViewport(bb[1]);
      const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
      const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
      if (!(x1 >= 0.f && x0 <= w && y1 >= 0.f && y0 <= h)) return -1.f;
      return std::max(std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)), 1e-3f);
    };
    for (auto &u : unit.nodesLODVector) u.lod = lodOf(u.boundingBox);
    for (auto &u : unit.edgesLODVector) u.lod = lodOf(u.boundingBox);
  }
}

} // namespace mrv
