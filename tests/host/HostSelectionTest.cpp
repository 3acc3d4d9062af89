// The level-of-detail selection as optimised: the calculator's one-pass visit of a composite
// records what a visit per element records, its levels of detail and the viewport map are those of
// the camera's own projection; and the drawers follow every change of the camera.
#include "support/GlTestSupport.h"

#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace testsupport;

namespace {

bool sameBits(const mrv::BoundingBox &a, const mrv::BoundingBox &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Nodes of several sizes, some off screen, edges of several widths, a loop and a zero-width edge.
void fill(TestGraph &g) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-30.f, 130.f), size(0.f, 4.f);
  std::vector<mrv::node> nodes;
  for (int i = 0; i < 60; ++i) nodes.push_back(g.node(pos(rng), pos(rng), size(rng), size(rng)));
  for (int i = 0; i < 150; ++i) g.edge(nodes[rng() % nodes.size()], nodes[rng() % nodes.size()], size(rng) - 1.f);
  g.edge(nodes[0], nodes[0], 1.f);
  g.edge(nodes[1], nodes[2], 0.f);
}

// An edge's box: the hull of its ends grown by half its wider end, each end's width following
// the rendering parameters (a fraction of the end node's size, capped at it).
mrv::BoundingBox expectedEdgeBox(const TestGraph &g, mrv::edge e, const mrv::GlGraphRenderingParameters &p) {
  const mrv::node s = g.graph->source(e), t = g.graph->target(e);
  const mrv::Size es = g.size->getEdgeValue(e), ss = g.size->getNodeValue(s), ts = g.size->getNodeValue(t);
  float ws = es.x, wt = es.y;
  const float sn = std::min(ss.x, ss.y), tn = std::min(ts.x, ts.y);
  if (p.isEdgeSizeInterpolate()) ws = sn / 8.f, wt = tn / 8.f;
  if (p.getEdgesMaxSizeToNodesSize()) ws = std::min(ws, sn), wt = std::min(wt, tn);
  const float h = std::max(std::fabs(ws), std::fabs(wt)) / 2.f;
  mrv::BoundingBox bb;
  bb.expand(g.layout->getNodeValue(s));
  bb.expand(g.layout->getNodeValue(t));
  bb[0] = bb[0] - mrv::Coord(h, h, 0);
  bb[1] = bb[1] + mrv::Coord(h, h, 0);
  return bb;
}

// A calculator fed one element at a time, as any other visitor is.
mrv::LayerLODUnit perElement(mrv::GlGraphComposite &composite, mrv::Camera &camera, const mrv::Vector4i &viewport,
                             bool compute) {
  mrv::GlCPULODCalculator calculator;
  mrv::GlLayer layer("fakeLayer", &camera, false);
  layer.acceptVisitor(&calculator);
  const mrv::GlGraphRenderingParameters p = composite.getRenderingParameters();
  if (p.isDisplayNodes())
    for (mrv::node n : composite.getGraph()->nodes()) calculator.visitNode(composite.getInputData(), n);
  if (p.isDisplayEdges())
    for (mrv::edge e : composite.getGraph()->edges()) calculator.visitEdge(composite.getInputData(), e);
  if (compute) calculator.compute(viewport, viewport);
  return calculator.getResult().front();
}

TEST(HostSelection, OnePassVisitRecordsWhatAVisitPerElementRecords) {
  TestGraph g;
  fill(g);
  ViewWindow w(64, 48, g.graph.get());
  w.view()->centerView();
  w.camera().zoomAt(1.6, 20.f, 30.f);
  auto *composite = w.widget()->getScene()->getGlGraphComposite();
  const mrv::Vector4i viewport = w.widget()->getScene()->getViewport();
  const mrv::GlGraphRenderingParameters original = composite->getRenderingParameters();
  struct Case {
    bool nodes, edges, interpolate, cap;
  };
  const Case cases[] = {{true, true, false, true}, {false, true, false, false}, {false, true, true, false},
                        {false, true, true, true}, {true, false, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "nodes " << c.nodes << " edges " << c.edges << " interpolate "
                                      << c.interpolate << " cap " << c.cap);
    mrv::GlGraphRenderingParameters p = original;
    p.setDisplayNodes(c.nodes);
    p.setDisplayEdges(c.edges);
    p.setEdgeSizeInterpolate(c.interpolate);
    p.setEdgesMaxSizeToNodesSize(c.cap);
    composite->setRenderingParameters(p);

    const mrv::LayerLODUnit expected = perElement(*composite, w.camera(), viewport, true);
    mrv::GlCPULODCalculator calculator;
    mrv::GlLayer layer("fakeLayer", &w.camera(), false);
    layer.acceptVisitor(&calculator);
    composite->visitGraphElements(&calculator);
    calculator.compute(viewport, viewport);
    const mrv::LayerLODUnit &got = calculator.getResult().front();

    for (const mrv::ComplexEntityLODUnit &u : got.edgesLODVector)
      ASSERT_TRUE(sameBits(u.boundingBox, expectedEdgeBox(g, mrv::edge(u.id), p))) << "box of edge " << u.id;
    EXPECT_EQ(got.nodesLODVector.size(), c.nodes ? g.graph->numberOfNodes() : 0u);
    EXPECT_EQ(got.edgesLODVector.size(), c.edges ? g.graph->numberOfEdges() : 0u);
    for (auto [a, b] : {std::pair(&got.nodesLODVector, &expected.nodesLODVector),
                        std::pair(&got.edgesLODVector, &expected.edgesLODVector)}) {
      ASSERT_EQ(a->size(), b->size());
      for (size_t i = 0; i < a->size(); ++i) {
        ASSERT_EQ((*a)[i].id, (*b)[i].id) << "entry " << i;
        ASSERT_TRUE(sameBits((*a)[i].boundingBox, (*b)[i].boundingBox)) << "box of entry " << i;
        ASSERT_EQ(std::memcmp(&(*a)[i].lod, &(*b)[i].lod, sizeof(float)), 0) << "lod of entry " << i;
      }
    }
  }
  composite->setRenderingParameters(original);
}

// The level of detail as the camera's own projection of the box gives it.
float referenceLod(const mrv::Camera &camera, const mrv::BoundingBox &bb, float w, float h) {
  const mrv::Coord a = camera.worldTo2DViewport(bb[0]), b = camera.worldTo2DViewport(bb[1]);
  const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  if (!(x1 >= 0.f && x0 <= w && y1 >= 0.f && y0 <= h)) return -1.f;
  return std::max(std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)), 1e-3f);
}

TEST(HostSelection, LevelsOfDetailAreThoseOfTheCamerasProjection) {
  TestGraph g;
  fill(g);
  ViewWindow w(80, 50, g.graph.get());
  w.view()->centerView();
  auto *composite = w.widget()->getScene()->getGlGraphComposite();
  struct Move {
    const char *what;
    double zoom;
    float panX, panY;
  };
  const Move moves[] = {{"fitted", 1.0, 0, 0}, {"zoomed in", 3.7, 0, 0}, {"zoomed out", 0.21, 0, 0},
                        {"panned", 1.0, 33.3f, -12.9f}};
  int offScreen = 0, onScreen = 0;
  for (const Move &m : moves) {
    SCOPED_TRACE(m.what);
    w.view()->centerView();
    w.camera().zoomAt(m.zoom, 31.f, 17.f);
    w.camera().translatePixels(m.panX, m.panY);
    const mrv::Vector4i viewport = w.widget()->getScene()->getViewport();
    mrv::GlCPULODCalculator calculator;
    mrv::GlLayer layer("fakeLayer", &w.camera(), false);
    layer.acceptVisitor(&calculator);
    composite->visitGraphElements(&calculator);
    calculator.compute(viewport, viewport);
    const mrv::LayerLODUnit &unit = calculator.getResult().front();
    for (const auto *v : {&unit.nodesLODVector, &unit.edgesLODVector})
      for (const mrv::ComplexEntityLODUnit &u : *v) {
        const float expected = referenceLod(w.camera(), u.boundingBox, float(viewport[2]), float(viewport[3]));
        ASSERT_EQ(std::memcmp(&u.lod, &expected, sizeof(float)), 0)
            << "id " << u.id << ": " << u.lod << " vs " << expected;
        (expected < 0 ? offScreen : onScreen)++;
      }
  }
  EXPECT_GT(offScreen, 0);
  EXPECT_GT(onScreen, 0);
}

TEST(HostSelection, ViewportMapProjectsAsTheCameraDoes) {
  ViewWindow w(90, 40, nullptr);
  w.widget()->getScene()->setViewport(0, 0, 90, 40);
  mrv::Camera zoomed(w.widget()->getScene(), true), flat(w.widget()->getScene(), false);
  zoomed.setSceneRadius(17.3);
  zoomed.setCenter(mrv::Coord(-4.1f, 250.7f, 0));
  zoomed.zoomAt(2.9, 13.f, 29.f);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-1e4f, 1e4f);
  for (const mrv::Camera *camera : {&w.camera(), &zoomed, &flat}) {
    const mrv::GlViewportMap map(*camera);
    for (int i = 0; i < 2000; ++i) {
      const mrv::Coord p(pos(rng) * (i % 2 ? 1e-3f : 1.f), pos(rng), 0.f);
      const mrv::Coord q = camera->worldTo2DViewport(p);
      const float x = map.x(p.x), y = map.y(p.y);
      ASSERT_EQ(std::memcmp(&x, &q.x, sizeof x), 0) << p << " with the " << (camera->is3D() ? "3D" : "2D") << " camera";
      ASSERT_EQ(std::memcmp(&y, &q.y, sizeof y), 0) << p << " with the " << (camera->is3D() ? "3D" : "2D") << " camera";
    }
  }
}

// The pixel of a node narrower than a pixel, which the drawer snaps to a pixel centre through
// its camera map, follows each change of the camera.
TEST(HostSelection, DrawersFollowEveryChangeOfTheCamera) {
  TestGraph g;
  const mrv::Coord where(21.3f, 14.6f, 0.f);
  mrv::node thin = g.node(where.x, where.y, 0.2f, 6.f, mrv::Color(255, 255, 255, 255));
  g.node(0, 0);
  g.node(40, 30);
  ViewWindow w(64, 48, g.graph.get());
  w.view()->centerView();
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
  mrv::Camera other(w.widget()->getScene(), true);
  struct Step {
    const char *what;
    mrv::Camera *camera;
    std::function<void(mrv::Camera &)> change;
  };
  const Step steps[] = {
      {"fitted", &w.camera(), [](mrv::Camera &) {}},
      {"zoomed", &w.camera(), [](mrv::Camera &c) { c.zoomAt(1.9, 10.f, 12.f); }},
      {"panned by a fraction of a pixel", &w.camera(), [](mrv::Camera &c) { c.translatePixels(0.6f, 0.f); }},
      {"panned", &w.camera(), [](mrv::Camera &c) { c.translatePixels(-7.f, 3.f); }},
      {"another camera", &other, [&](mrv::Camera &c) { c = w.camera(), c.translatePixels(4.4f, 0.f); }},
      {"back to the first", &w.camera(), [](mrv::Camera &) {}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change(*s.camera);
    FloatImage img = renderAdditive(w, [&] {
      s.camera->initGl();
      mrv::GlNode(thin.id).draw(1.f, data, s.camera);
    });
    const mrv::Coord p = s.camera->worldTo2DViewport(where);
    const int px = int(std::floor(p.x));
    int lit = 0, litInColumn = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (img.at(x, y)[0] > 0.5f) ++lit, litInColumn += x == px;
    EXPECT_GT(lit, 0);
    EXPECT_EQ(lit, litInColumn) << "the node should light only column " << px;
  }
}

} // namespace
