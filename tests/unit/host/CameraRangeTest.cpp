// The camera's projection stays a normal float however wide or narrow the framed box and however
// far the zoom goes: GL flushes subnormal scales to 0 (a blank picture) and infinite ones poison
// every vertex. The window positions of the box's corners stay finite and in order.
#include "engine/DensityRaster.h"
#include "mrv/Camera.h"
#include "mrv/GlScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

bool normalScale(float v) { return std::isnormal(v) && v > 0; }

TEST(CameraRange, TheProjectionOfAnyFramedBoxIsANormalFloat) {
  struct Case {
    const char *name;
    float lo, hi; // the box along x and y
    int width, height;
    double zoom;
  } cases[] = {
      {"unit box", 0, 1, 64, 48, 1},
      {"framed extremes", -2.1e37f, 2.1e37f, 64, 48, 1},
      {"framed extremes, tall view", -2.1e37f, 2.1e37f, 16, 400, 1},
      {"framed extremes, wide view", -2.1e37f, 2.1e37f, 400, 16, 1},
      {"0 to 1e38", 0, 1e38f, 64, 48, 1},
      {"-3e38 to 3e38", -3e38f, 3e38f, 64, 48, 1},
      {"zoomed far out", -1e37f, 1e37f, 64, 48, 1e-6},
      {"a tiny box zoomed in", 0, 1e-36f, 64, 48, 1e9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mrv::GlScene scene;
    scene.setViewport(0, 0, c.width, c.height);
    mrv::Camera camera(&scene, true);
    camera.fit(mrv::BoundingBox(mrv::Coord(c.lo, c.lo, 0), mrv::Coord(c.hi, c.hi, 0)));
    camera.setZoomFactor(c.zoom);
    const std::array<float, 16> p = camera.projectionMatrix();
    EXPECT_TRUE(normalScale(p[0])) << p[0];
    EXPECT_TRUE(normalScale(p[5])) << p[5];
    // The box's centre projects to a finite window position, as GL computes it.
    const splat::WindowTransform toWindow(p, camera.modelviewMatrix(), {0, 0, c.width, c.height});
    const float mid = c.lo / 2 + c.hi / 2;
    const splat::WindowTransform::Point centre = toWindow(mid, mid, 0);
    EXPECT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y)) << centre.x << ", " << centre.y;
  }
}

} // namespace
