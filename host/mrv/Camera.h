// Orthographic cameras: the scene's 3D camera (fits, pans, zooms) and 2D cameras whose
// drawing units are the pixels of the bound target, (0, 0) at the lower left.
#pragma once

#include "mrv/BoundingBox.h"
#include "mrv/Coord.h"

#include <array>

namespace mrv {

class GlScene;
using Vector4i = std::array<int, 4>;

class Camera {
public:
  Camera(GlScene *scene, bool is3D = true);

  GlScene *getScene() const { return scene_; }
  bool is3D() const { return is3D_; }

  // Sets the viewport of the scene and loads both matrices.
  void initGl() const;

  // Position in viewport pixels, x to the right and y up from the viewport's lower left.
  Coord worldTo2DViewport(const Coord &p) const;
  Coord viewportTo3DWorld(const Coord &p) const;
  // Screen pixels per world unit at the current zoom (1 for a 2D camera).
  float pixelsPerUnit() const;

  void setCenter(const Coord &c) { center_ = c; }
  const Coord &getCenter() const { return center_; }
  void setSceneRadius(double r) { sceneRadius_ = r > 0 ? r : 1.0; }
  double getSceneRadius() const { return sceneRadius_; }
  void setZoomFactor(double z) { zoomFactor_ = z > 0 ? z : zoomFactor_; }
  double getZoomFactor() const { return zoomFactor_; }

  // Fits the box in the viewport with a small margin.
  void fit(const BoundingBox &box);
  // Fits the box in the viewport less margins of so many pixels on each side (for axes drawn there).
  void fitWithMargins(const BoundingBox &box, int left, int bottom, int right, int top);
  // Moves the view by a number of pixels.
  void translatePixels(float dx, float dy);
  // Zooms by factor (>1 closer) keeping the world point under the pixel (px, py) in place.
  void zoomAt(double factor, float px, float py);

  // Column-major matrices as loaded by initGl.
  std::array<float, 16> projectionMatrix() const;
  std::array<float, 16> modelviewMatrix() const;
  // The viewport initGl loads: the scene's, at least one pixel wide and high.
  Vector4i viewport() const;

private:
  void halfExtents(double &hw, double &hh) const;

  GlScene *scene_;
  bool is3D_;
  Coord center_;
  double sceneRadius_ = 1.0;
  double zoomFactor_ = 1.0;
};

} // namespace mrv
