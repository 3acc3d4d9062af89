// Drawers of single graph elements, as the view draws them: a node is a filled box of its size
// in its colour, an edge a straight quad whose width its size property gives (a bent edge one
// quad per segment of its polyline). An element
// thinner than a pixel is widened to exactly one pixel so that it always counts in a density;
// one element never covers a pixel twice. An input data with a weight scales each element's
// colour by its weight and leaves out elements whose weight cannot be summed.
#pragma once

#include "mrv/BoundingBox.h"
#include "mrv/Color.h"
#include "mrv/Graph.h"
#include "mrv/Prefetch.h"
#include "mrv/Property.h"

#include <cmath>
#include <vector>

namespace mrv {

class Camera;
class GlGraphInputData;

class GlNode {
public:
  explicit GlNode(unsigned int nodeId = UINT32_MAX) : id(nodeId) {}
  // Draws nothing when lod is negative (off screen).
  void draw(float lod, const GlGraphInputData *data, Camera *camera);
  BoundingBox getBoundingBox(const GlGraphInputData *data) const;
  unsigned int id;
};

class GlEdge {
public:
  explicit GlEdge(unsigned int edgeId = UINT32_MAX) : id(edgeId) {}
  void draw(float lod, const GlGraphInputData *data, Camera *camera);
  BoundingBox getBoundingBox(const GlGraphInputData *data) const;
  unsigned int id;
};

// The world bounding boxes of many nodes or edges of one input data: what a box reads is fetched
// once, and the drawers' own getBoundingBox use the same code, so both give the same boxes.
class GlNodeBoxes {
public:
  explicit GlNodeBoxes(const GlGraphInputData *data);
  const LayoutProperty *layout() const { return layout_; }
  // Starts loading what operator()(n) reads, for walks that know their next nodes ahead.
  void prefetch(node n) const {
    mrv::prefetch(&layout_->getNodeValue(n));
    mrv::prefetch(&size_->getNodeValue(n));
  }
  BoundingBox operator()(node n) const {
    const Coord &p = layout_->getNodeValue(n);
    const Size &s = size_->getNodeValue(n);
    const Coord h(std::fabs(s.x) / 2.f, std::fabs(s.y) / 2.f, std::fabs(s.z) / 2.f);
    return BoundingBox(p - h, p + h);
  }

private:
  const LayoutProperty *layout_;
  const SizeProperty *size_;
};

class GlEdgeBoxes {
public:
  explicit GlEdgeBoxes(const GlGraphInputData *data);
  BoundingBox operator()(edge e) const;
  // Starts loading what operator()(e) reads of e's end nodes: their positions (and sizes when
  // the widths follow them) lie anywhere in the node arrays, and past the caches a walk over the
  // edges otherwise waits for each of them in turn.
  void prefetch(edge e) const {
    const std::pair<node, node> &ends = graph_->ends(e);
    mrv::prefetch(&layout_->getNodeValue(ends.first));
    mrv::prefetch(&layout_->getNodeValue(ends.second));
    if (interpolate_ || capToNodes_) {
      mrv::prefetch(&size_->getNodeValue(ends.first));
      mrv::prefetch(&size_->getNodeValue(ends.second));
    }
  }

private:
  const Graph *graph_;
  const LayoutProperty *layout_;
  const SizeProperty *size_;
  bool interpolate_, capToNodes_;
};

// Element geometry gathered for one draw call per primitive kind: the batched view and the
// per-element drawers rasterise exactly the same shapes.
struct GlTriangleBatch {
  struct Vertex {
    float x, y, z;
    Color color;
  };
  std::vector<Vertex> triangles, lines, points;

  void clear() {
    triangles.clear();
    lines.clear();
    points.clear();
  }
  void addNode(const GlGraphInputData *data, node n, const Camera *camera);
  void addEdge(const GlGraphInputData *data, edge e, const Camera *camera);
  // Draws with client arrays; leaves the arrays disabled.
  void draw() const;

private:
  struct Sink;
};

} // namespace mrv
