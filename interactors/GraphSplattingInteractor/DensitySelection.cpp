#include "DensitySelection.h"

#include "mrv/Camera.h"
#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlEdgeBounds.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlScene.h"
#include "mrv/Graph.h"

#include "engine/FloatRange.h"

#include <algorithm>
#include <cmath>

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
                                                   GlGraphComposite &composite, GlGraphInputData &splattingData,
                                                   unsigned threads) {
  const bool edges = value.settings.edges;
  const SplattedKindParameters kind(composite, splattingData, edges);
  if (edges && composite.getGraph() && composite.getGraph() == splattingData.getGraph()) {
    // What the calculator's visit and compute keep, from the bounds kept with the input data.
    std::vector<SelectedElement> selected;
    selectEdgesOnScreen(splattingData, camera, value.inputs.viewport, threads, selected);
    if (value.settings.restriction) {
      const ViewportRestriction restriction(splattingData, camera, value.inputs.width, value.inputs.height);
      // Each test reads the edge's end nodes at scattered places: those of an edge a few
      // entries on start loading first.
      constexpr size_t ahead = 16;
      size_t kept = 0;
      for (size_t i = 0; i < selected.size(); ++i) {
        if (i + ahead < selected.size()) restriction.prefetch(selected[i + ahead].id);
        if (restriction.hasAnEndOnScreen(selected[i].id)) selected[kept++] = selected[i];
      }
      selected.resize(kept);
    }
    return selected;
  }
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
                                     bool edges, double largest) {
  DensitySelection selection;
  selection.weight = weight;
  selection.edges = edges;
  if (weight) {
    size_t kept = 0;
    for (const SelectedElement &element : elements) {
      const double w = edges ? weight->getEdgeValue(edge(element.id)) : weight->getNodeValue(node(element.id));
      if (splat::weightFit(w, largest) == splat::WeightFit::Fits) elements[kept++] = element;
    }
    selection.skippedWeights = static_cast<unsigned int>(elements.size() - kept);
    elements.resize(kept);
  }
  selection.elements = std::move(elements);
  return selection;
}

double largestSummableWeight(const Graph &graph, bool edges) {
  return splat::largestSummableWeight(edges ? graph.numberOfEdges() : graph.numberOfNodes());
}

namespace {

bool framable(const Coord &p) { return splat::framableCoordinate(p.x) && splat::framableCoordinate(p.y); }

} // namespace

bool framablePositions(const GlGraphInputData &data, bool edges, unsigned int id) {
  const LayoutProperty *layout = data.getElementLayout();
  if (!edges) {
    const BoundingBox box = GlNodeBoxes(&data)(node(id));
    return framable(box[0]) && framable(box[1]);
  }
  const Graph &graph = *data.getGraph();
  const std::pair<node, node> &ends = graph.ends(edge(id));
  if (!framable(layout->getNodeValue(ends.first)) || !framable(layout->getNodeValue(ends.second))) return false;
  for (const Coord &p : layout->getEdgeBends(edge(id)))
    if (!framable(p)) return false;
  return true;
}

void withProjectablePositions(DensitySelection &selection, const GlGraphInputData &data, const Camera &camera,
                              bool someUnframable) {
  const GlViewportMap map(camera);
  auto projects = [&](const Coord &p) { return std::isfinite(map.x(p.x)) && std::isfinite(map.y(p.y)); };
  const float far = static_cast<float>(splat::kLargestFramedCoordinate);
  if (!someUnframable && projects(Coord(-far, -far, 0)) && projects(Coord(far, far, 0))) return;
  const bool edges = selection.edges;
  const LayoutProperty *layout = data.getElementLayout();
  const Graph &graph = *data.getGraph();
  auto drawable = [&](unsigned int id) {
    if (!framablePositions(data, edges, id)) return false;
    if (!edges) {
      const BoundingBox box = GlNodeBoxes(&data)(node(id));
      return projects(box[0]) && projects(box[1]);
    }
    const std::pair<node, node> &ends = graph.ends(edge(id));
    if (!projects(layout->getNodeValue(ends.first)) || !projects(layout->getNodeValue(ends.second))) return false;
    for (const Coord &p : layout->getEdgeBends(edge(id)))
      if (!projects(p)) return false;
    return true;
  };
  std::vector<SelectedElement> &elements = selection.elements;
  size_t kept = 0;
  if (edges && layout && data.getElementSize() && !elements.empty()) {
    // An edge whose kept bounds lie within the framed range and surely project to finite floats
    // has all its positions there, unless one of them is not finite (which the bounds ignore):
    // only the others are tested one by one, reading their nodes.
    const GlEdgeBounds &bounds = data.edgeBounds();
    const GlEdgeBounds::Box *boxes = data.edgeBounds().update(data, 1);
    const std::vector<unsigned int> &irregular = bounds.irregularEdges();
    const float framed = static_cast<float>(splat::kLargestFramedCoordinate);
    auto inRange = [&](const GlEdgeBounds::Box &b) {
      return b.minX >= -framed && b.maxX <= framed && b.minY >= -framed && b.maxY <= framed &&
             map.surelyFinite(b.minX, b.minY, b.maxX, b.maxY);
    };
    auto isIrregular = [&](unsigned int id) {
      return !irregular.empty() && std::binary_search(irregular.begin(), irregular.end(), id);
    };
    // Mostly all the edges lie in one such box: then only the irregular ones need a test.
    const GlEdgeBounds::Box *extent = bounds.regularExtent();
    const bool allInRange = extent && inRange(*extent);
    if (allInRange && irregular.empty()) return;
    auto surelyDrawable = [&](unsigned int id) {
      return !isIrregular(id) && (allInRange || inRange(boxes[id]));
    };
    for (const SelectedElement &element : elements)
      if (surelyDrawable(element.id) || drawable(element.id)) elements[kept++] = element;
    selection.skippedPositions += static_cast<unsigned int>(elements.size() - kept);
    elements.resize(kept);
    return;
  }
  for (const SelectedElement &element : elements)
    if (drawable(element.id)) elements[kept++] = element;
  selection.skippedPositions += static_cast<unsigned int>(elements.size() - kept);
  elements.resize(kept);
}

DensitySelection selectDensityElements(const splat::FrameValue &value, Camera &camera, GlGraphComposite &composite,
                                       GlGraphInputData &splattingData, unsigned threads) {
  const Graph *graph = splattingData.getGraph();
  const bool edges = value.settings.edges;
  DensitySelection selection =
      withSummableWeights(selectVisibleElements(value, camera, composite, splattingData, threads),
                          graph ? densityWeight(*graph, value.inputs.weight) : nullptr, edges,
                          graph ? largestSummableWeight(*graph, edges) : std::numeric_limits<float>::max());
  selection.edges = edges;
  if (graph) withProjectablePositions(selection, splattingData, camera);
  return selection;
}

} // namespace mrv
