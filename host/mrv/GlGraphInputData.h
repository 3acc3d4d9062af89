// What a graph is drawn with: its layout, element sizes and colours, and rendering parameters.
#pragma once

#include "mrv/Property.h"

#include "engine/FloatRange.h"

#include <limits>
#include <memory>

namespace mrv {

class GlEdgeBounds;
class GlGraphRenderingParameters;
class GlVertexArrayManager;

class GlGraphInputData {
public:
  // Properties are the graph's "viewLayout", "viewSize" and "viewColor" unless given.
  GlGraphInputData(Graph *graph, GlGraphRenderingParameters *parameters, LayoutProperty *layout = nullptr,
                   SizeProperty *size = nullptr, ColorProperty *color = nullptr);
  ~GlGraphInputData();
  GlGraphInputData(const GlGraphInputData &) = delete;
  GlGraphInputData &operator=(const GlGraphInputData &) = delete;

  Graph *getGraph() const { return graph_; }

  LayoutProperty *getElementLayout() const { return layout_; }
  void setElementLayout(LayoutProperty *p) { layout_ = p; }
  SizeProperty *getElementSize() const { return size_; }
  void setElementSize(SizeProperty *p) { size_ = p; }
  ColorProperty *getElementColor() const { return color_; }
  // The input data owns the colour property when owned is true.
  void setElementColor(ColorProperty *p, bool owned = false);

  // With a weight, the drawers give each element its colour scaled by its weight, as floats, and
  // skip elements whose weight cannot be summed (see summableWeight). None by default.
  const DoubleProperty *getElementWeight() const { return weight_; }
  void setElementWeight(const DoubleProperty *p) { weight_ = p; }

  GlGraphRenderingParameters *getRenderingParameters() const { return parameters_; }
  void setRenderingParameters(GlGraphRenderingParameters *p) { parameters_ = p; }

  GlVertexArrayManager *getGlVertexArrayManager() const { return vertexArrayManager_.get(); }

  // The edges' bounds kept for the level-of-detail selection (mrv/GlEdgeBounds.h): they follow
  // the graph, the properties and the parameters of this input data by themselves.
  GlEdgeBounds &edgeBounds() const;

private:
  Graph *graph_;
  GlGraphRenderingParameters *parameters_;
  LayoutProperty *layout_;
  SizeProperty *size_;
  ColorProperty *color_;
  const DoubleProperty *weight_ = nullptr;
  std::unique_ptr<ColorProperty> ownedColor_;
  std::unique_ptr<GlVertexArrayManager> vertexArrayManager_;
  mutable std::unique_ptr<GlEdgeBounds> edgeBounds_;
};

// A weight adds to a density only when it is a number of at least 0 that a float holds (0, or
// normal): the logarithmic mapping is undefined below 0, one NaN or infinity spoils every pixel it
// covers, and a weight below float's normal range vanishes where GL flushes it. The density's
// selection also leaves out weights whose sums could overflow (splat::weightFit).
inline bool summableWeight(double w) { return splat::weightFit(w) == splat::WeightFit::Fits; }

// Switches a composite between batched vertex-array drawing and per-element drawing.
class GlVertexArrayManager {
public:
  void activate(bool on) { activated_ = on; }
  bool isActivated() const { return activated_; }

private:
  bool activated_ = true;
};

} // namespace mrv
