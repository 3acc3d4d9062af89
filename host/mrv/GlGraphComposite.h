// The scene entity that draws a graph, and hands its elements to visitors.
#pragma once

#include "mrv/GlElements.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"
#include "mrv/GlScene.h"

#include <memory>

namespace mrv {

class GlGraphComposite : public GlSimpleEntity {
public:
  // Draws graph with the given layout (the graph's "viewLayout" when null).
  explicit GlGraphComposite(Graph *graph, LayoutProperty *layout = nullptr);
  ~GlGraphComposite() override;

  Graph *getGraph() const { return graph_; }
  GlGraphInputData *getInputData() { return &inputData_; }

  GlGraphRenderingParameters getRenderingParameters() const { return parameters_; }
  void setRenderingParameters(const GlGraphRenderingParameters &p) { parameters_ = p; }
  GlGraphRenderingParameters *getRenderingParametersPointer() { return &parameters_; }

  // Meets every node and every edge that the current parameters display.
  void visitGraphElements(GlSceneVisitor *visitor);

  void draw(Camera *camera) override;
  BoundingBox getBoundingBox() override;

private:
  Graph *graph_;
  GlGraphRenderingParameters parameters_;
  GlGraphInputData inputData_;
  // Reused across frames so that drawing allocates nothing once the graph was drawn.
  GlTriangleBatch batch_;
};

} // namespace mrv
