#include "mrv/GlGraphComposite.h"
#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlElements.h"

#include <GL/glew.h>

#include <typeinfo>

namespace mrv {

GlGraphComposite::GlGraphComposite(Graph *graph, LayoutProperty *layout)
    : graph_(graph), inputData_(graph, &parameters_, layout) {}

GlGraphComposite::~GlGraphComposite() = default;

void GlGraphComposite::visitGraphElements(GlSceneVisitor *visitor) {
  if (!visitor) return;
  // The level-of-detail calculator itself (not a subclass that may visit differently) takes
  // all elements at once.
  if (typeid(*visitor) == typeid(GlCPULODCalculator)) {
    auto *calculator = static_cast<GlCPULODCalculator *>(visitor);
    if (parameters_.isDisplayNodes()) calculator->visitNodes(&inputData_, *graph_);
    if (parameters_.isDisplayEdges()) calculator->visitEdges(&inputData_, *graph_);
    return;
  }
  if (parameters_.isDisplayNodes())
    for (node n : graph_->nodes()) visitor->visitNode(&inputData_, n);
  if (parameters_.isDisplayEdges())
    for (edge e : graph_->edges()) visitor->visitEdge(&inputData_, e);
}

BoundingBox GlGraphComposite::getBoundingBox() {
  BoundingBox bb;
  // Positions no view can frame are left out: the density leaves them out too.
  for (node n : graph_->nodes())
    if (const BoundingBox b = GlNode(n.id).getBoundingBox(&inputData_); b.framable()) bb.expand(b);
  // Bends may reach beyond the nodes (an editor's routed edges), and the whole drawing must fit.
  const LayoutProperty *layout = inputData_.getElementLayout();
  if (layout && layout->hasEdgeBends())
    for (edge e : graph_->edges())
      for (const Coord &p : layout->getEdgeBends(e))
        if (BoundingBox(p, p).framable()) bb.expand(p);
  return bb;
}

void GlGraphComposite::draw(Camera *camera) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT |
               GL_POINT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.f);
  glPointSize(1.f);
  // The even edge profile is for densities drawn additively: blended over the view it would
  // only darken the edges' sides.
  const bool evenEdges = parameters_.isEvenEdgeDensity();
  parameters_.setEvenEdgeDensity(false);

  // Edges first so that nodes lie over them.
  if (inputData_.getGlVertexArrayManager()->isActivated()) {
    if (parameters_.isDisplayEdges()) {
      batch_.clear();
      for (edge e : graph_->edges()) batch_.addEdge(&inputData_, e, camera);
      batch_.draw();
    }
    if (parameters_.isDisplayNodes()) {
      batch_.clear();
      for (node n : graph_->nodes()) batch_.addNode(&inputData_, n, camera);
      batch_.draw();
    }
  } else {
    if (parameters_.isDisplayEdges())
      for (edge e : graph_->edges()) GlEdge(e.id).draw(1.f, &inputData_, camera);
    if (parameters_.isDisplayNodes())
      for (node n : graph_->nodes()) GlNode(n.id).draw(1.f, &inputData_, camera);
  }
  parameters_.setEvenEdgeDensity(evenEdges);
  glPopAttrib();
}

} // namespace mrv
