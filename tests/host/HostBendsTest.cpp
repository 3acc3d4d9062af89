// Bent edges: the drawers follow the polyline through the bends, in the plain drawing and the
// density, and the level-of-detail boxes include the bends.
#include "support/GlTestSupport.h"

#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace {

int coveredPixels(const FloatImage &img) {
  int n = 0;
  for (size_t i = 0; i < img.data.size(); i += 4) n += img.data[i] > 0.f;
  return n;
}

float maxValue(const FloatImage &img) {
  float m = 0.f;
  for (size_t i = 0; i < img.data.size(); i += 4) m = std::max(m, img.data[i]);
  return m;
}

TEST(HostBends, AThinBentEdgeFollowsItsLegsAndCoversEachPixelOnce) {
  TestGraph g;
  const mrv::Color white(255, 255, 255, 255);
  const mrv::edge e = g.edge(g.node(5.5f, 5.5f, 0.01f, 0.01f), g.node(50.5f, 40.5f, 0.01f, 0.01f), 0.05f, white);
  g.layout->setEdgeBends(e, {mrv::Coord(50.5f, 5.5f, 0)});
  ViewWindow w(64, 64, g.graph.get());
  w.pixelCamera();
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
  const FloatImage img = renderAdditive(w, [&] { mrv::GlEdge(e.id).draw(1.f, data, &w.camera()); });
  for (int x = 6; x < 50; ++x) EXPECT_EQ(img.at(x, 5)[0], 1.f) << "horizontal leg, x=" << x;
  for (int y = 6; y < 40; ++y) EXPECT_EQ(img.at(50, y)[0], 1.f) << "vertical leg, y=" << y;
  EXPECT_EQ(img.at(28, 22)[0], 0.f) << "the straight chord is not drawn";
  EXPECT_LE(maxValue(img), 1.f) << saveImage("bent_thin", img);
  // Both legs, nothing else: 45 + 35 pixels give or take the ends' half-open rule.
  EXPECT_NEAR(coveredPixels(img), 80, 2);
}

TEST(HostBends, AWideCurvedEdgeIsABandOfItsWidthWithoutDoubleCover) {
  TestGraph g;
  const mrv::Color white(255, 255, 255, 255);
  // Quarter circle of radius 40 around (8, 8) in 4 chords, 8 pixels wide: turns of 22.5 degrees,
  // where quads with square ends would overlap on the inside of each joint.
  const float r = 40.f, cx = 8.f, cy = 8.f, width = 8.f;
  const mrv::edge e = g.edge(g.node(cx + r, cy, 10.f, 10.f), g.node(cx, cy + r, 10.f, 10.f), width, white);
  std::vector<mrv::Coord> bends;
  const int segments = 4;
  for (int i = 1; i < segments; ++i) {
    const double a = M_PI / 2 * i / segments;
    bends.emplace_back(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), 0.f);
  }
  g.layout->setEdgeBends(e, bends);
  ViewWindow w(64, 64, g.graph.get());
  w.pixelCamera();
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
  const FloatImage img = renderAdditive(w, [&] { mrv::GlEdge(e.id).draw(1.f, data, &w.camera()); });
  EXPECT_EQ(maxValue(img), 1.f) << "a joint covered twice: " << saveImage("bent_wide", img);
  // The band's area is the chords' length times the width.
  const double area = 2 * segments * r * std::sin(M_PI / 4 / segments) * width;
  EXPECT_NEAR(coveredPixels(img), area, 0.04 * area);
  // Every covered pixel lies within the band around the arc.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (img.at(x, y)[0] > 0.f) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        const double sagitta = r * (1 - std::cos(M_PI / 4 / segments));
        EXPECT_LE(std::fabs(d - r), width / 2 + sagitta + 0.8) << "pixel " << x << "," << y;
      }
}

TEST(HostBends, BoundingBoxesAndLevelOfDetailIncludeTheBends) {
  TestGraph g;
  // Both ends left of the view; the bend reaches into it.
  const mrv::edge e = g.edge(g.node(-30, 10), g.node(-30, 50), 1.f);
  ViewWindow w(64, 64, g.graph.get());
  w.pixelCamera();
  auto *composite = w.widget()->getScene()->getGlGraphComposite();
  auto lodOf = [&] {
    mrv::GlCPULODCalculator calculator;
    calculator.setRenderingEntitiesFlag(mrv::RenderingEdges);
    calculator.setInputData(composite->getInputData());
    mrv::GlLayer layer("probe", &w.camera(), false);
    layer.acceptVisitor(&calculator);
    composite->visitGraphElements(&calculator);
    const mrv::Vector4i &viewport = w.widget()->getScene()->getViewport();
    calculator.compute(viewport, viewport);
    return calculator.getResult().front().edgesLODVector.at(0).lod;
  };
  EXPECT_LT(lodOf(), 0.f) << "a straight edge off screen";
  g.layout->setEdgeBends(e, {mrv::Coord(20, 30, 0)});
  const mrv::BoundingBox bb = mrv::GlEdge(e.id).getBoundingBox(composite->getInputData());
  EXPECT_FLOAT_EQ(bb[1].x, 20.5f);
  EXPECT_FLOAT_EQ(bb[0].x, -30.5f);
  EXPECT_GE(lodOf(), 0.f) << "the bend is on screen";
  // The scene's box, which fitting the view uses, reaches the bend too.
  const mrv::BoundingBox scene = composite->getBoundingBox();
  EXPECT_GE(scene[1].x, 20.f);
  EXPECT_LE(scene[0].x, -30.f);
  g.layout->clearEdgeBends();
  EXPECT_LT(composite->getBoundingBox()[1].x, 0.f) << "straight again, the box is the nodes'";
}

} // namespace
