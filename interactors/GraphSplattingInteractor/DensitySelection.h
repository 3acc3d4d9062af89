// Which elements the density pass draws, and at which level of detail: the host's level-of-detail
// calculator over the splatted kind, the viewport restriction and the weights that cannot be
// summed. Plain CPU work over the graph, shared by every renderer of the density.
#pragma once

#include "engine/SplatSettings.h"

#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlGraphRenderingParameters.h"

#include <limits>
#include <string>
#include <vector>

namespace mrv {

class Camera;
class DoubleProperty;
class Graph;
class GlGraphComposite;
class GlGraphInputData;

// An element the density draws: a node's or an edge's id, as the value's `edges` says, and the
// level of detail it is drawn at.
using SelectedElement = EntityLOD;

struct DensitySelection {
  std::vector<SelectedElement> elements; // in drawing order
  const DoubleProperty *weight = nullptr; // the property summed; null: elements counted
  bool edges = true;                      // the elements are edges (else nodes)
  unsigned int skippedWeights = 0;        // elements left out for a weight that cannot be summed
  unsigned int skippedPositions = 0;      // elements left out for positions the view cannot project
};

// While it lives, the composite displays only the splatted kind of element, and (edges) the
// splatting input data reads the same parameters; both get their own back at the end. The
// host's drawers and its calculator read what to draw from these parameters.
class SplattedKindParameters {
public:
  SplattedKindParameters(GlGraphComposite &composite, GlGraphInputData &splattingData, bool edges);
  ~SplattedKindParameters();
  SplattedKindParameters(const SplattedKindParameters &) = delete;
  SplattedKindParameters &operator=(const SplattedKindParameters &) = delete;

  // The working copy; apply() gives the composite its changes.
  GlGraphRenderingParameters &parameters() { return parameters_; }
  void apply();

private:
  GlGraphComposite &composite_;
  GlGraphInputData &data_;
  const GlGraphRenderingParameters original_;
  GlGraphRenderingParameters *const previous_;
  GlGraphRenderingParameters parameters_;
};

// The numeric property of `graph` named `name`, or null (empty name, no such property, or one
// that holds no numbers).
const DoubleProperty *densityWeight(const Graph &graph, const std::string &name);

// The elements the calculator keeps for the value's kind, under `camera` and the value's
// viewport, with boxes and sizes from `splattingData` (the composite's graph drawn in the
// splatting's colours): edges at the level of detail the calculator computes, without those that
// lie off screen (negative level, which the drawers skip) and, when the value's restriction is
// on, without those whose end nodes' box corners and bends all project outside the value's
// width x height; nodes all at the level of detail 100, in the calculator's order. Edges come
// from the bounds `splattingData` keeps across frames, on up to `threads` threads (0: one a
// core), when it draws the composite's graph.
std::vector<SelectedElement> selectVisibleElements(const splat::FrameValue &value, Camera &camera,
                                                   GlGraphComposite &composite, GlGraphInputData &splattingData,
                                                   unsigned threads = 1);

// Leaves out of `elements` those whose value of `weight` cannot be summed (splat::weightFit,
// with `largest` the largest weight whose sums cannot overflow); none when there is no weight.
// Counts what it leaves out.
DensitySelection withSummableWeights(std::vector<SelectedElement> elements, const DoubleProperty *weight,
                                     bool edges, double largest = std::numeric_limits<float>::max());

// The largest weight the graph's elements of one kind may carry (splat::largestSummableWeight of
// their number).
double largestSummableWeight(const Graph &graph, bool edges);

// Whether every position the element is drawn from lies in the range a view frames
// (splat::framableCoordinate): a node's box corners; an edge's end nodes' positions and its bends.
// Independent of the view: what the graph-wide warning counts and the framing leaves out.
bool framablePositions(const GlGraphInputData &data, bool edges, unsigned int id);

// Leaves out of the selection the elements whose positions are not framable or project to window
// coordinates that are not finite floats under `camera`; adds their number to skippedPositions.
// someUnframable false says that every element's positions are framable (a graph-wide count):
// then a camera that projects the whole framable range to finite coordinates leaves out none,
// and the elements are not visited.
void withProjectablePositions(DensitySelection &selection, const GlGraphInputData &data, const Camera &camera,
                              bool someUnframable = true);

// What the density pass draws for the value: the visible elements with a summable weight, the
// weight named by the value's inputs looked up in the composite's graph.
DensitySelection selectDensityElements(const splat::FrameValue &value, Camera &camera, GlGraphComposite &composite,
                                       GlGraphInputData &splattingData, unsigned threads = 1);

} // namespace mrv
