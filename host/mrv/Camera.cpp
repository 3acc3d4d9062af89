/*
 * Turns a centre, a scene radius and a zoom factor into matrices and pixel conversions. For the 3D
 * camera halfExtents is the common source: the projection, pixelsPerUnit and both point
 * conversions take their extents from it, so they agree on where a point lies. The fits and zoomAt
 * work backwards, choosing the state that puts given world points at given pixels. A 2D camera
 * takes its units as pixels and leaves centre, radius and zoom out of its matrices.
 */
#include "mrv/Camera.h"
#include "mrv/GlScene.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace mrv {

namespace {
// Depth range of the 3D camera: layouts are flat or shallow, so a wide range costs nothing.
constexpr double kDepthRange = 1.0e6;
} // namespace

Camera::Camera(GlScene *scene, bool is3D) : scene_(scene), is3D_(is3D) {}

// Without a scene the viewport is one pixel; width and height are raised to 1 because other
// methods divide by them.
Vector4i Camera::viewport() const {
  Vector4i v = scene_ ? scene_->getViewport() : Vector4i{0, 0, 1, 1};
  v[2] = std::max(v[2], 1);
  v[3] = std::max(v[3], 1);
  return v;
}

// The radius is half the visible height at zoom 1, and the width follows the viewport's aspect:
// radius 30 at zoom 2 in 800 by 600 gives hh = 15 and hw = 20.
void Camera::halfExtents(double &hw, double &hh) const {
  const Vector4i v = viewport();
  hh = sceneRadius_ / zoomFactor_;
  hw = hh * static_cast<double>(v[2]) / static_cast<double>(v[3]);
  // The projection scales by 1 / hw and 1 / hh in float: kept within 2^-125 to 2^125, where it is
  // a normal float (GL flushes smaller ones to 0 and draws nothing; larger ones overflow).
  constexpr double kLargest = 4.2535295865117308e37, kSmallest = 1 / kLargest;
  // Both extents are divided by the same number, so the limits keep the aspect ratio.
  if (const double over = std::max(hw, hh) / kLargest; over > 1) hw /= over, hh /= over;
  if (const double under = std::min(hw, hh) / kSmallest; under < 1) hw /= under, hh /= under;
}

std::array<float, 16> Camera::projectionMatrix() const {
  const Vector4i v = viewport();
  double l, r, b, t, n, f;
  if (is3D_) {
    double hw, hh;
    halfExtents(hw, hh);
    l = -hw, r = hw, b = -hh, t = hh, n = -kDepthRange, f = kDepthRange;
  } else {
    l = 0, r = v[2], b = 0, t = v[3], n = -1, f = 1;
  }
  std::array<float, 16> m{};
  m[0] = static_cast<float>(2.0 / (r - l));
  m[5] = static_cast<float>(2.0 / (t - b));
  m[10] = static_cast<float>(-2.0 / (f - n));
  m[12] = static_cast<float>(-(r + l) / (r - l));
  m[13] = static_cast<float>(-(t + b) / (t - b));
  m[14] = static_cast<float>(-(f + n) / (f - n));
  m[15] = 1.f;
  return m;
}

std::array<float, 16> Camera::modelviewMatrix() const {
  std::array<float, 16> m{};
  m[0] = m[5] = m[10] = m[15] = 1.f;
  if (is3D_) {
    m[12] = -center_.x;
    m[13] = -center_.y;
  }
  return m;
}

void Camera::initGl() const {
  const Vector4i v = viewport();
  glViewport(v[0], v[1], v[2], v[3]);
  const auto p = projectionMatrix();
  const auto mv = modelviewMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(p.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(mv.data());
}

float Camera::pixelsPerUnit() const {
  if (!is3D_) return 1.f;
  double hw, hh;
  halfExtents(hw, hh);
  return static_cast<float>(viewport()[3] / (2.0 * hh));
}

Coord Camera::worldTo2DViewport(const Coord &p) const {
  const Vector4i v = viewport();
  if (!is3D_) return Coord(p.x, p.y, 0.f);
  double hw, hh;
  halfExtents(hw, hh);
  // Goes from world to [-1, 1] to pixels; the viewport's own offset, v[0] and v[1], is not added.
  const double x = ((static_cast<double>(p.x) - center_.x) / hw + 1.0) * 0.5 * v[2];
  const double y = ((static_cast<double>(p.y) - center_.y) / hh + 1.0) * 0.5 * v[3];
  const double z = -static_cast<double>(p.z) / kDepthRange;
  return Coord(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

Coord Camera::viewportTo3DWorld(const Coord &p) const {
  const Vector4i v = viewport();
  if (!is3D_) return Coord(p.x, p.y, 0.f);
  double hw, hh;
  halfExtents(hw, hh);
  const double x = (static_cast<double>(p.x) / v[2] * 2.0 - 1.0) * hw + center_.x;
  const double y = (static_cast<double>(p.y) / v[3] * 2.0 - 1.0) * hh + center_.y;
  return Coord(static_cast<float>(x), static_cast<float>(y), 0.f);
}

void Camera::fit(const BoundingBox &box) {
  zoomFactor_ = 1.0;
  if (!box.isValid()) {
    center_ = Coord();
    sceneRadius_ = 1.0;
    return;
  }
  const Vector4i v = viewport();
  center_ = box.center();
  center_.z = 0.f;
  const double aspect = static_cast<double>(v[2]) / v[3];
  // The larger need wins, plus 5 percent: a box of 80 by 30 in 800 by 600 needs 15 for its height
  // and 40 / 1.333 = 30 for its width, so hh = 31.5.
  double hh = std::max(box.height() / 2.0, box.width() / 2.0 / aspect) * 1.05;
  if (!(hh > 0) || !std::isfinite(hh)) hh = 1.0;
  sceneRadius_ = hh;
}

void Camera::fitWithMargins(const BoundingBox &box, int left, int bottom, int right, int top) {
  fit(box);
  if (!box.isValid()) return;
  const Vector4i v = viewport();
  const double availW = std::max(1, v[2] - left - right), availH = std::max(1, v[3] - bottom - top);
  const double bw = box.width(), bh = box.height();
  double scale = std::min(bw > 0 ? availW / bw : HUGE_VAL, bh > 0 ? availH / bh : HUGE_VAL);
  if (!std::isfinite(scale) || !(scale > 0)) return; // a single point: the plain fit centres it
  // Inverts pixelsPerUnit, which is v[3] / (2 * radius) here because fit has reset the zoom to 1.
  sceneRadius_ = v[3] / (2.0 * scale);
  // The box's centre goes to the centre of the area inside the margins.
  const Coord c = box.center();
  // With 800 by 600, a left margin of 100 and a scale of 10, the free area is centred at pixel
  // 450, 50 right of the middle, so the camera centre moves 5 units left of the box's.
  center_.x = static_cast<float>(c.x - (left + availW / 2 - v[2] / 2.0) / scale);
  center_.y = static_cast<float>(c.y - (bottom + availH / 2 - v[3] / 2.0) / scale);
  center_.z = 0.f;
}

void Camera::translatePixels(float dx, float dy) {
  const double wpp = 1.0 / pixelsPerUnit();
  center_.x -= static_cast<float>(dx * wpp);
  center_.y -= static_cast<float>(dy * wpp);
}

void Camera::zoomAt(double factor, float px, float py) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const Vector4i v = viewport();
  // Must be read before the zoom changes; the centre is then solved so that this point lands on
  // (px, py) again.
  const Coord anchor = viewportTo3DWorld(Coord(px, py, 0));
  const double z = std::clamp(zoomFactor_ * factor, 1e-6, 1e9);
  zoomFactor_ = z;
  const double wpp = 1.0 / pixelsPerUnit();
  center_.x = static_cast<float>(anchor.x - (px - v[2] / 2.0) * wpp);
  center_.y = static_cast<float>(anchor.y - (py - v[3] / 2.0) * wpp);
}

} // namespace mrv
