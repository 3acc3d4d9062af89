// The host draws elements as a density needs them: additive coverage counts every element once
// per pixel, thin elements still cover one pixel, and the camera's projection matches the raster.
#include "support/GlTestSupport.h"

#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace testsupport;

namespace {

TEST(HostDrawing, CoincidentElementsAddUpPerPixel) {
  TestGraph g;
  const mrv::Color c(64, 128, 255, 255);
  std::vector<mrv::node> nodes;
  const int k = 5;
  for (int i = 0; i < k; ++i) nodes.push_back(g.node(20.f, 20.f, 6.f, 6.f, c));
  mrv::node a = g.node(5, 40, 4.f, 4.f), b = g.node(60, 40, 4.f, 4.f);
  for (int i = 0; i < k; ++i) g.edge(a, b, 3.f, c);
  ViewWindow w(64, 64, g.graph.get());
  w.pixelCamera();
  auto *data = w.view()->getGlMainWidget()->getScene()->getGlGraphComposite()->getInputData();

  FloatImage img = renderAdditive(w, [&] {
    for (mrv::node n : nodes) mrv::GlNode(n.id).draw(1.f, data, &w.camera());
    for (mrv::edge e : g.graph->edges()) mrv::GlEdge(e.id).draw(1.f, data, &w.camera());
  });
  const float expect[3] = {k * 64 / 255.f, k * 128 / 255.f, k * 1.f};
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(img.at(20, 20)[ch], expect[ch], 1e-3) << "node centre, channel " << ch;
    EXPECT_NEAR(img.at(30, 40)[ch], expect[ch], 1e-3) << "edge middle, channel " << ch;
  }
  // Nothing covers a pixel more than k times: no element doubles up on its own pixels.
  for (float v : img.data) ASSERT_LE(v, k * 1.f + 1e-3f);
}

TEST(HostDrawing, SubPixelElementsCoverExactlyOnePixelAcross) {
  TestGraph g;
  mrv::node a = g.node(3.3f, 10.4f, 0.01f, 0.01f), b = g.node(60.2f, 14.9f, 0.01f, 0.01f);
  mrv::edge e = g.edge(a, b, 0.05f, mrv::Color(255, 255, 255, 255));
  mrv::node lone = g.node(40.7f, 50.2f, 0.3f, 0.3f, mrv::Color(255, 255, 255, 255));
  ViewWindow w(64, 64, g.graph.get());
  w.pixelCamera();
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();

  FloatImage edges = renderAdditive(w, [&] { mrv::GlEdge(e.id).draw(1.f, data, &w.camera()); });
  for (int x = 5; x < 59; ++x) {
    int covered = 0;
    for (int y = 0; y < 64; ++y) {
      const float v = edges.at(x, y)[0];
      EXPECT_TRUE(v == 0.f || std::abs(v - 1.f) < 1e-4) << "x=" << x << " y=" << y << " v=" << v;
      covered += v > 0.5f;
    }
    EXPECT_EQ(covered, 1) << "column " << x << " of a shallow thin edge";
  }
  FloatImage point = renderAdditive(w, [&] { mrv::GlNode(lone.id).draw(1.f, data, &w.camera()); });
  int total = 0;
  for (size_t i = 0; i < point.data.size(); i += 4) total += point.data[i] > 0.5f;
  EXPECT_EQ(total, 1);
  EXPECT_NEAR(point.at(40, 50)[0], 1.f, 1e-4);
}

TEST(HostDrawing, WorldTo2DViewportAgreesWithTheRaster) {
  TestGraph g;
  mrv::node n = g.node(3.f, -2.f, 0.5f, 0.5f, mrv::Color(255, 255, 255, 255));
  g.node(-10, -10);
  g.node(10, 10);
  ViewWindow w(80, 60, g.graph.get());
  w.view()->centerView();
  w.camera().zoomAt(1.7, 23.f, 31.f);
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
  FloatImage img = renderAdditive(w, [&] { mrv::GlNode(n.id).draw(1.f, data, &w.camera()); });
  const mrv::Coord p = w.camera().worldTo2DViewport(mrv::Coord(3.f, -2.f, 0.f));
  ASSERT_GE(p.x, 0);
  ASSERT_GE(p.y, 0);
  EXPECT_GT(img.at(int(p.x), int(p.y))[0], 0.5f) << "projected to " << p << ", image " << saveImage("projection", img);
}

// The whole composite, batched or element by element.
FloatImage drawComposite(ViewWindow &w, bool batched) {
  auto *composite = w.widget()->getScene()->getGlGraphComposite();
  composite->getInputData()->getGlVertexArrayManager()->activate(batched);
  return renderAdditive(w, [&] {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    composite->draw(&w.camera());
    glPopAttrib();
  });
}

TEST(HostDrawing, BatchedViewMatchesPerElementDrawing) {
  TestGraph g;
  for (int i = 0; i < 30; ++i) {
    mrv::node a = g.node(float(i * 7 % 50), float(i * 13 % 40), 0.4f + i % 3, 0.4f + i % 4);
    mrv::node b = g.node(float(i * 11 % 50), float(i * 3 % 40), 1.f, 1.f);
    g.edge(a, b, (i % 5) * 0.4f);
  }
  ViewWindow w(64, 48, g.graph.get());
  w.view()->centerView();
  FloatImage a = drawComposite(w, true), b = drawComposite(w, false);
  ASSERT_EQ(a.data.size(), b.data.size());
  for (size_t i = 0; i < a.data.size(); ++i) ASSERT_NEAR(a.data[i], b.data[i], 1e-5) << "at " << i / 4;
}

TEST(HostDrawing, BatchedBentEdgesMatchPerElementDrawingAndStraighteningRestoresTheImage) {
  TestGraph g;
  for (int i = 0; i < 20; ++i) {
    const mrv::node a = g.node(float(i * 7 % 50), float(i * 13 % 40), 1.f, 1.f);
    const mrv::node b = g.node(float(i * 11 % 50), float(i * 3 % 40), 1.f, 1.f);
    g.edge(a, b, (i % 4) * 0.6f);
  }
  ViewWindow w(64, 48, g.graph.get());
  w.view()->centerView();
  const FloatImage straight = drawComposite(w, true);
  for (mrv::edge e : g.graph->edges()) {
    const mrv::Coord a = g.layout->getNodeValue(g.graph->source(e)), b = g.layout->getNodeValue(g.graph->target(e));
    const mrv::Coord mid = (a + b) / 2.f;
    g.layout->setEdgeBends(e, {mid + mrv::Coord(3.f, -2.f, 0), mid + mrv::Coord(-1.f, 4.f, 0)});
  }
  const FloatImage batched = drawComposite(w, true), single = drawComposite(w, false);
  ASSERT_EQ(batched.data.size(), single.data.size());
  for (size_t i = 0; i < batched.data.size(); ++i) ASSERT_NEAR(batched.data[i], single.data[i], 1e-5) << "at " << i / 4;
  EXPECT_NE(batched.data, straight.data) << "the bends changed nothing";
  g.layout->clearEdgeBends();
  EXPECT_FALSE(g.layout->hasEdgeBends());
  EXPECT_EQ(drawComposite(w, true).data, straight.data);
}

// A weight scales each channel of the element's colour as c / 255 * w in float, whatever the
// primitive (a quad node, a point node, a wide edge, a line edge). The colours and weights are
// ones for which other ways of computing it round differently (for example c * (w / 255)).
TEST(HostDrawing, AWeightScalesTheColourExactlyAsFloatsDo) {
  struct Row {
    mrv::Color color;
    double weight;
  };
  const Row rows[] = {{mrv::Color(64, 17, 200, 254), 3.0},
                      {mrv::Color(128, 1, 77, 255), 0.1},
                      {mrv::Color(254, 64, 128, 200), 12.5},
                      {mrv::Color(17, 128, 1, 64), 1000.0},
                      {mrv::Color(200, 77, 254, 128), 0.7}};
  TestGraph g;
  auto *weight = g.graph->getProperty<mrv::DoubleProperty>("weight");
  std::vector<mrv::node> nodes;
  std::vector<mrv::edge> edges;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const float x = 12.f * i;
    const mrv::Color &c = rows[i].color;
    nodes.push_back(g.node(x + 2.f, 6.f, 4.f, 4.f, c));
    nodes.push_back(g.node(x + 2.5f, 16.5f, 0.2f, 0.2f, c));
    edges.push_back(g.edge(g.node(x, 28.5f, 0.1f, 0.1f), g.node(x + 8.f, 28.5f, 0.1f, 0.1f), 3.f, c));
    edges.push_back(g.edge(g.node(x + 0.5f, 38.5f, 0.1f, 0.1f), g.node(x + 8.5f, 38.5f, 0.1f, 0.1f), 0.1f, c));
    for (size_t k = nodes.size() - 2; k < nodes.size(); ++k) weight->setNodeValue(nodes[k], rows[i].weight);
    for (size_t k = edges.size() - 2; k < edges.size(); ++k) weight->setEdgeValue(edges[k], rows[i].weight);
  }
  ViewWindow w(64, 48, g.graph.get());
  w.pixelCamera();
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
  data->setElementWeight(weight);
  const FloatImage img = renderAdditive(w, [&] {
    glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    for (mrv::node n : nodes) mrv::GlNode(n.id).draw(1.f, data, &w.camera());
    for (mrv::edge e : edges) mrv::GlEdge(e.id).draw(1.f, data, &w.camera());
  });
  data->setElementWeight(nullptr);

  const char *shapes[] = {"quad node", "point node", "wide edge", "line edge"};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const int x = 12 * int(i);
    const int at[4][2] = {{x + 2, 6}, {x + 2, 16}, {x + 4, 28}, {x + 4, 38}};
    for (int s = 0; s < 4; ++s)
      for (int ch = 0; ch < 4; ++ch) {
        const float expect = static_cast<float>(rows[i].color[ch]) / 255.f * static_cast<float>(rows[i].weight);
        EXPECT_EQ(img.at(at[s][0], at[s][1])[ch], expect)
            << shapes[s] << ", row " << i << ", channel " << ch << ", image " << saveImage("weighted-colour", img);
      }
  }
}

} // namespace
