// Collects the elements a visit meets, per layer camera, and gives each a level of detail: its
// size on screen in pixels, or -1 when it lies outside the viewport.
#pragma once

#include "mrv/BoundingBox.h"
#include "mrv/GlScene.h"

#include <algorithm>
#include <cmath>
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

// Camera::worldTo2DViewport's x and y with the camera's constants read once: the same operations
// in the same order, hence the same floats, for projecting many points under one camera state.
class GlViewportMap {
public:
  explicit GlViewportMap(const Camera &camera);
  float x(float worldX) const {
    return is3D_ ? static_cast<float>(((static_cast<double>(worldX) - cx_) / hw_ + 1.0) * 0.5 * w_) : worldX;
  }
  float y(float worldY) const {
    return is3D_ ? static_cast<float>(((static_cast<double>(worldY) - cy_) / hh_ + 1.0) * 0.5 * h_) : worldY;
  }

  // Whether every point of [minX, maxX] x [minY, maxY] surely maps to finite floats: their
  // mapped values stay far below a float's largest. False when unsure (NaN bounds included).
  bool surelyFinite(float minX, float minY, float maxX, float maxY) const {
    return minX >= xlo_ && maxX <= xhi_ && minY >= ylo_ && maxY <= yhi_;
  }

private:
  bool is3D_;
  int w_, h_;
  double hw_, hh_;
  float cx_, cy_;
  double xlo_, xhi_, ylo_, yhi_;
};

// The level of detail compute() gives a world box (minimum corner a, maximum corner b): the
// diagonal in pixels of its projection, at least 1e-3, or -1 when the projection misses the
// w x h viewport.
inline float boxLod(const GlViewportMap &map, float ax, float ay, float bx, float by, float w, float h) {
  const float px = map.x(ax), py = map.y(ay), qx = map.x(bx), qy = map.y(by);
  const float x0 = std::min(px, qx), x1 = std::max(px, qx);
  const float y0 = std::min(py, qy), y1 = std::max(py, qy);
  if (!(x1 >= 0.f && x0 <= w && y1 >= 0.f && y0 <= h)) return -1.f;
  return std::max(std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)), 1e-3f);
}

// An element's id and the level of detail it is drawn at. Left undefined by default: lists of
// millions are sized before they are filled.
struct EntityLOD {
  EntityLOD() {}
  EntityLOD(unsigned int i, float l) : id(i), lod(l) {}
  unsigned int id;
  float lod;
};

class GlCPULODCalculator : public GlSceneVisitor {
public:
  GlCPULODCalculator() = default;
  GlCPULODCalculator(const GlCPULODCalculator &) = default;
  GlCPULODCalculator &operator=(const GlCPULODCalculator &) = default;
  // Hands its records' storage to the next calculator of the thread.
  ~GlCPULODCalculator() override;

  void setInputData(const GlGraphInputData *data) { inputData_ = data; }
  void setRenderingEntitiesFlag(RenderingEntitiesFlag flag) { flag_ = flag; }

  // A layer opens a new record under its camera.
  void visit(GlLayer *layer) override;
  void visitNode(const GlGraphInputData *data, node n) override;
  void visitEdge(const GlGraphInputData *data, edge e) override;
  // The same records as visitNode (visitEdge) for every node (edge) of graph, in id order,
  // without a call per element.
  void visitNodes(const GlGraphInputData *data, const Graph &graph);
  void visitEdges(const GlGraphInputData *data, const Graph &graph);

  void compute(const Vector4i &globalViewport, const Vector4i &currentViewport);
  LayersLODVector &getResult() { return result_; }

private:
  LayerLODUnit &current();

  const GlGraphInputData *inputData_ = nullptr;
  RenderingEntitiesFlag flag_ = RenderingAll;
  LayersLODVector result_;
};

} // namespace mrv
