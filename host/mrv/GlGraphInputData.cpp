#include "mrv/GlGraphInputData.h"
#include "mrv/GlEdgeBounds.h"

namespace mrv {

GlGraphInputData::GlGraphInputData(Graph *graph, GlGraphRenderingParameters *parameters, LayoutProperty *layout,
                                   SizeProperty *size, ColorProperty *color)
    : graph_(graph), parameters_(parameters),
      layout_(layout ? layout : graph->getProperty<LayoutProperty>("viewLayout")),
      size_(size ? size : graph->getProperty<SizeProperty>("viewSize")),
      color_(color ? color : graph->getProperty<ColorProperty>("viewColor")),
      vertexArrayManager_(std::make_unique<GlVertexArrayManager>()) {}

GlGraphInputData::~GlGraphInputData() = default;

GlEdgeBounds &GlGraphInputData::edgeBounds() const {
  if (!edgeBounds_) edgeBounds_ = std::make_unique<GlEdgeBounds>();
  return *edgeBounds_;
}

void GlGraphInputData::setElementColor(ColorProperty *p, bool owned) {
  color_ = p;
  if (owned) ownedColor_.reset(p);
  else if (ownedColor_.get() != p) ownedColor_.reset();
}

} // namespace mrv
