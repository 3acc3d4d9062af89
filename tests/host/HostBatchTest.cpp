// A batch of more vertices than one draw takes: drawn in whole primitives, in order, each once.
#include "support/GlTestSupport.h"

#include "mrv/GlElements.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(HostBatch, MoreVerticesThanOneDrawTakesAreDrawnEachOnce) {
  TestGraph g;
  ViewWindow w(16, 16, g.graph.get());
  w.pixelCamera();
  mrv::GlTriangleBatch batch;
  const mrv::Color white(255, 255, 255, 255);
  auto square = [&](float x, float y) { // two triangles over the pixel at (x, y)
    const mrv::GlTriangleBatch::Vertex a{x, y, 0, white}, b{x + 1, y, 0, white}, c{x + 1, y + 1, 0, white},
        d{x, y + 1, 0, white};
    for (const auto &v : {a, b, c, a, c, d}) batch.triangles.push_back(v);
  };
  square(2, 3);
  // Past the first draw's 2^20 vertices (not a multiple of 3 apart from them), off the view.
  while (batch.triangles.size() < (size_t(1) << 20) + 4000) square(-100, -100);
  square(12, 9);
  const FloatImage img = renderAdditive(w, [&] { batch.draw(); });
  EXPECT_EQ(img.at(2, 3)[0], 1.f) << "the first square, drawn once";
  EXPECT_EQ(img.at(12, 9)[0], 1.f) << "the last square, in a later draw";
  int lit = 0;
  for (size_t i = 0; i < img.data.size(); i += 4) lit += img.data[i] > 0.f;
  EXPECT_EQ(lit, 2);
}

} // namespace
