#include "DensitySelection.h"

#include "mrv/Camera.h"
#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlScene.h"
#include "mrv/Graph.h"

namespace mrv {

namespace {

// The level of detail every node is drawn at: the calculator computes none for nodes.
constexpr float kNodeLod = 100.f;

// An edge counts as on screen when a corner of its source's or its target's box, or one of its
// bends, projects inside the width x height viewport (bounds included; NaN is outside). Only the
// corners are tested: an edge that crosses the screen between two nodes off it is left out.
class ViewportRestriction {
public:
  ViewportRestriction(const GlGraphInputData &data, const Camera &camera, int width, int height)
      : graph_(*data.getGraph()), boxes_(&data), map_(camera), w_(static_cast<float>(width)),
        h_(static_cast<float>(height)) {}

  bool hasAnEndOnScreen(unsigned int edgeId) const {
    const edge e(edgeId);
    const BoundingBox src = boxes_(graph_.source(e));
    if (inside(src[0]) || inside(src[1])) return true;
    const BoundingBox tgt = boxes_(graph_.target(e));
    if (inside(tgt[0]) || inside(tgt[1])) return true;
    for (const Coord &p : boxes_.layout()->getEdgeBends(e))
      if (inside(p)) return true;
    return false;
  }

  // Starts loading the end nodes' positions and sizes: they lie anywhere in the node arrays.
  void prefetch(unsigned int edgeId) const {
    const std::pair<node, node> &ends = graph_.ends(edge(edgeId));
    boxes_.prefetch(ends.first);
    boxes_.prefetch(ends.second);
  }

private:
  bool inside(const Coord &p) const {
    const float x = map_.x(p.x), y = map_.y(p.y);
    return x >= 0.f && x <= w_ && y >= 0.f && y <= h_;
  }
  const Graph &graph_;
  const GlNodeBoxes boxes_;
  const GlViewportMap map_;
  const float w_, h_;
};

} // namespace

SplattedKindParameters::SplattedKindParameters(GlGraphComposite &composite, GlGraphInputData &splattingData,
                                               bool edges)
    : composite_(composite), data_(splattingData), original_(composite.getRenderingParameters()),
      previous_(splattingData.getRenderingParameters()), parameters_(original_) {
  parameters_.setDisplayEdges(edges);
  parameters_.setDisplayNodes(!edges);
  composite_.setRenderingParameters(parameters_);
  // Nodes are drawn with the composite's own parameters, which display them now.
  if (edges) data_.setRenderingParameters(&parameters_);
}

SplattedKindParameters::~SplattedKindParameters() {
  composite_.setRenderingParameters(original_);
  data_.setRenderingParameters(previous_);
}

void SplattedKindParameters::apply() { composite_.setRenderingParameters(parameters_); }

const DoubleProperty *densityWeight(const Graph &graph, const std::string &name) {
  if (name.empty()) return nullptr;
  return dynamic_cast<const DoubleProperty *>(graph.getProperty(name));
}

std::vector<SelectedElement> selectVisibleElements(const splat::FrameValue &value, Camera &camera,
                                                   GlGraphComposite &composite, GlGraphInputData &splattingData) {
  const bool edges = value.settings.edges;
  const SplattedKindParameters kind(composite, splattingData, edges);
  GlCPULODCalculator lodCalculator;
  lodCalculator.setInputData(&splattingData);
  lodCalculator.setRenderingEntitiesFlag(edges ? RenderingEdges : RenderingNodes);
  {
    // An empty layer opens the calculator's record under the camera.
    GlLayer fakeLayer("fakeLayer", &camera, false);
    fakeLayer.acceptVisitor(&lodCalculator);
    composite.visitGraphElements(&lodCalculator);
  }
  std::vector<SelectedElement> selected;
  if (lodCalculator.getResult().empty()) return selected;
  if (!edges) {
    const std::vector<ComplexEntityLODUnit> &nodes = lodCalculator.getResult().front().nodesLODVector;
    selected.reserve(nodes.size());
    for (const ComplexEntityLODUnit &entry : nodes) selected.push_back({entry.id, kNodeLod});
    return selected;
  }
  lodCalculator.compute(value.inputs.viewport, value.inputs.viewport);
  const std::vector<ComplexEntityLODUnit> &entries = lodCalculator.getResult().front().edgesLODVector;
  selected.reserve(entries.size());
  if (value.settings.restriction) {
    const ViewportRestriction restriction(splattingData, camera, value.inputs.width, value.inputs.height);
    // Past the caches each test would wait for its nodes: those of an edge a few entries on
    // start loading first.
    constexpr size_t ahead = 16;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i + ahead < entries.size()) restriction.prefetch(entries[i + ahead].id);
      const ComplexEntityLODUnit &entry = entries[i];
      if (entry.lod >= 0.f && restriction.hasAnEndOnScreen(entry.id)) selected.push_back({entry.id, entry.lod});
    }
  } else {
    for (const ComplexEntityLODUnit &entry : entries)
      if (entry.lod >= 0.f) selected.push_back({entry.id, entry.lod});
  }
  return selected;
}

DensitySelection withSummableWeights(std::vector<SelectedElement> elements, const DoubleProperty *weight,
                                     bool edges) {
  DensitySelection selection;
  selection.weight = weight;
  if (weight) {
    size_t kept = 0;
    for (const SelectedElement &element : elements) {
      const double w = edges ? weight->getEdgeValue(edge(element.id)) : weight->getNodeValue(node(element.id));
      if (summableWeight(w)) elements[kept++] = element;
    }
    selection.skippedWeights = static_cast<unsigned int>(elements.size() - kept);
    elements.resize(kept);
  }
  selection.elements = std::move(elements);
  return selection;
}

DensitySelection selectDensityElements(const splat::FrameValue &value, Camera &camera, GlGraphComposite &composite,
                                       GlGraphInputData &splattingData) {
  const Graph *graph = splattingData.getGraph();
  return withSummableWeights(selectVisibleElements(value, camera, composite, splattingData),
                             graph ? densityWeight(*graph, value.inputs.weight) : nullptr, value.settings.edges);
}

} // namespace mrv
