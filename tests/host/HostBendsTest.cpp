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

// Many bent edges like a bundler's (curves sampled every few pixels, wiggles, a sharp turn, a
// repeated point), drawn by the per-element drawer, must give bit for bit the density of the
// same triangles and lines drawn one segment per primitive, in the same order.
TEST(HostBends, ABentEdgeDrawsTheSameTrianglesAsOnePrimitivePerSegment) {
  struct Row {
    const char *name;
    float width;
    bool widthsFromNodes, weighted;
  };
  const Row rows[] = {{"thin", 0.3f, false, false},
                      {"wide", 3.f, false, false},
                      {"widths from the nodes", 1.f, true, false},
                      {"wide and weighted", 2.5f, false, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TestGraph g;
    unsigned seed = 2024;
    auto next = [&] { return float((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65535.f; };
    auto *weight = g.graph->getProperty<mrv::DoubleProperty>("w");
    for (int k = 0; k < 24; ++k) {
      const float x0 = 4 + 120 * next(), y0 = 4 + 120 * next(), x1 = 4 + 120 * next(), y1 = 4 + 120 * next();
      const mrv::Color c(uint8_t(40 + 200 * next()), uint8_t(255 * next()), uint8_t(255 * next()), 255);
      const float nodeSize = 8 + 24 * next();
      const mrv::edge e = g.edge(g.node(x0, y0, nodeSize, nodeSize), g.node(x1, y1, 40 - nodeSize, 40 - nodeSize),
                                 row.width, c);
      weight->setEdgeValue(e, 0.25 + 3.0 * next());
      // A bow through the chord's middle, a point every 3 pixels or so, wiggles of a few tenths.
      const float bow = 30 * (next() - 0.5f), len = std::hypot(x1 - x0, y1 - y0);
      const int n = std::max(3, int(len / 3));
      std::vector<mrv::Coord> bends;
      for (int i = 1; i < n; ++i) {
        const float t = float(i) / float(n), b = bow * 4 * t * (1 - t) + 0.4f * (next() - 0.5f);
        bends.emplace_back(x0 + (x1 - x0) * t - (y1 - y0) / len * b, y0 + (y1 - y0) * t + (x1 - x0) / len * b, 0.f);
        if (i == n / 2) bends.push_back(bends.back());                      // a repeated point
        if (k % 4 == 0 && i == n / 3) bends.emplace_back(x0 + 10, y1, 0.f); // a turn past the miter limit
      }
      g.layout->setEdgeBends(e, bends);
    }
    ViewWindow w(128, 128, g.graph.get());
    w.pixelCamera();
    auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
    data->getRenderingParameters()->setEdgeSizeInterpolate(row.widthsFromNodes);
    if (row.weighted) data->setElementWeight(weight);
    const FloatImage drawn = renderAdditive(w, [&] {
      for (mrv::edge e : g.graph->edges()) mrv::GlEdge(e.id).draw(1.f, data, &w.camera());
    });
    // The edges' geometry from the batch, one primitive per quad or line, its colour before each.
    size_t quads = 0, lines = 0;
    const FloatImage perSegment = renderAdditive(w, [&] {
      mrv::GlTriangleBatch one;
      for (mrv::edge e : g.graph->edges()) {
        one.clear();
        one.addEdge(data, e, &w.camera());
        const float scale = row.weighted ? float(weight->getEdgeValue(e)) : 1.f;
        auto primitive = [&](GLenum mode, const mrv::GlTriangleBatch::Vertex *v, int count) {
          const mrv::Color &c = v->color;
          if (row.weighted)
            glColor4f(c[0] / 255.f * scale, c[1] / 255.f * scale, c[2] / 255.f * scale, c[3] / 255.f * scale);
          else
            glColor4ubv(c.data());
          glBegin(mode);
          for (int i = 0; i < count; ++i) glVertex3fv(&v[i].x);
          glEnd();
        };
        for (size_t i = 0; i + 6 <= one.triangles.size(); i += 6, ++quads) primitive(GL_TRIANGLES, &one.triangles[i], 6);
        for (size_t i = 0; i + 2 <= one.lines.size(); i += 2, ++lines) primitive(GL_LINES, &one.lines[i], 2);
      }
    });
    ASSERT_GT(row.width < 1.f ? lines : quads, 24u * 20) << "the edges were not drawn as bent";
    EXPECT_GT(coveredPixels(drawn), 1000);
    size_t differ = 0;
    for (size_t i = 0; i < drawn.data.size(); ++i) differ += drawn.data[i] != perSegment.data[i];
    EXPECT_EQ(differ, 0u) << saveImage("bent_drawn", drawn) << " " << saveImage("bent_per_segment", perSegment);
  }
}

} // namespace
