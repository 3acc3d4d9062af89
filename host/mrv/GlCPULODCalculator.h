// Collects the elements a visit meets, per layer camera, and gives each a level of detail: its
// size on screen in pixels, or -1 when it lies outside the viewport.
#pragma once

#include "mrv/BoundingBox.h"
#include "mrv/GlScene.h"

#include <vector>

namespace mrv {

enum RenderingEntitiesFlag { RenderingSimpleEntities = 1, RenderingNodes = 2, RenderingEdges = 4, RenderingAll = 7 };

struct ComplexEntityLODUnit {
  ComplexEntityLODUnit(unsigned int i, const BoundingBox &bb) : id(i), boundingBox(bb) {}
  unsigned int id;
  BoundingBox boundingBox;
  float lod = -1.f;
};

struct LayerLODUnit {
  Camera *camera = nullptr;
  std::vector<ComplexEntityLODUnit> nodesLODVector;
  std::vector<ComplexEntityLODUnit> edgesLODVector;
};

using LayersLODVector = std::vector<LayerLODUnit>;

class GlCPULODCalculator : public GlSceneVisitor {
public:
  void setInputData(const GlGraphInputData *data) { inputData_ = data; }
  void setRenderingEntitiesFlag(RenderingEntitiesFlag flag) { flag_ = flag; }

  // A layer opens a new record under its camera.
  void visit(GlLayer *layer) override;
  void visitNode(const GlGraphInputData *data, node n) override;
  void visitEdge(const GlGraphInputData *data, edge e) override;

  void compute(const Vector4i &globalViewport, const Vector4i &currentViewport);
  LayersLODVector &getResult() { return result_; }

private:
  LayerLODUnit &current();

  const GlGraphInputData *inputData_ = nullptr;
  RenderingEntitiesFlag flag_ = RenderingAll;
  LayersLODVector result_;
};

} // namespace mrv
