// Drawers of single graph elements, as the view draws them: a node is a filled box of its size
// in its colour, an edge a straight quad whose width its size property gives. An element
// thinner than a pixel is widened to exactly one pixel so that it always counts in a density;
// one element never covers a pixel twice.
#pragma once

#include "mrv/BoundingBox.h"
#include "mrv/Color.h"
#include "mrv/Graph.h"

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
