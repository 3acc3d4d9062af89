// A frame reuses the density, the field and its range while nothing they are made from
// changed, blurs the kept density again when only the blur's settings changed, and what it
// draws is bit for bit what a full recomputation draws.
#include "support/SplattingFixture.h"

#include "mrv/Camera.h"
#include "mrv/ColorScale.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace testsupport;

namespace {

// Nodes and edges of different lengths and widths, so that every setting shows in the picture.
void fillGraph(TestGraph &g) {
  const mrv::node a = g.node(8, 10, 3, 3), b = g.node(50, 40, 4, 2), c = g.node(30, 6, 2, 5), d = g.node(12, 38, 3, 3);
  g.edge(a, b, 1.5f, mrv::Color(200, 30, 30, 255));
  g.edge(b, c, 0.5f, mrv::Color(30, 200, 30, 255));
  g.edge(c, d, 2.5f, mrv::Color(30, 30, 200, 255));
  g.edge(a, c, 0.2f);
  g.edge(d, b, 1.f);
}

struct Pair {
  TestGraph graph;
  std::unique_ptr<SplattingView> view;
};

// The stages a changed frame computes again.
enum class Computes { Nothing, Field, DensityAndField };

struct Change {
  const char *what;
  std::function<void(GraphSplattingInteractorConfigWidget &)> setup; // before the first frame
  std::function<void(GraphSplattingInteractorConfigWidget &, TestGraph &, mrv::Camera &)> change;
  Computes computes;
};

TEST(RendererReuse, ASingleChangeDrawsWhatAFullRecomputationDraws) {
  auto none = [](GraphSplattingInteractorConfigWidget &) {};
  auto bump = [](GraphSplattingInteractorConfigWidget &p) { p.bumpmapGB->setChecked(true); };
  auto fixedRange = [](GraphSplattingInteractorConfigWidget &p) { p.adjustSplattingToZoomCB->setChecked(false); };
  auto graphColours = [](GraphSplattingInteractorConfigWidget &p) {
    p.bumpmapGB->setChecked(true);
    p.graphColorsRB->setChecked(true);
  };
  auto meanColours = [](GraphSplattingInteractorConfigWidget &p) {
    p.bumpmapGB->setChecked(true);
    p.meanGraphColorsRB->setChecked(true);
  };
  auto noBlur = [](GraphSplattingInteractorConfigWidget &p) { p.diffuseSplattingGB->setChecked(false); };
  constexpr Computes no = Computes::Nothing, field = Computes::Field, all = Computes::DensityAndField;
  using P = GraphSplattingInteractorConfigWidget;
  using G = TestGraph;
  using Cam = mrv::Camera;
  const Change rows[] = {
      {"nothing", none, [](P &, G &, Cam &) {}, no},
      {"linear mapping", none, [](P &p, G &, Cam &) { p.linearMappingRB->setChecked(true); }, no},
      {"colour scale", none,
       [](P &p, G &, Cam &) {
         mrv::ColorScale s;
         s.setColorScale({mrv::Color(0, 0, 255, 255), mrv::Color(255, 255, 0, 255)}, true);
         p.applyColorScale(s);
       },
       no},
      {"relief on", none, [](P &p, G &, Cam &) { p.bumpmapGB->setChecked(true); }, no},
      {"relief off", bump, [](P &p, G &, Cam &) { p.bumpmapGB->setChecked(false); }, no},
      {"relief scale", bump, [](P &p, G &, Cam &) { p.scaleFactorSP->setValue(7.5); }, no},
      {"relief filter", bump, [](P &p, G &, Cam &) { p.normalMapFilterCB->setCurrentIndex(4); }, no},
      {"specular off", bump, [](P &p, G &, Cam &) { p.specularCB->setChecked(false); }, no},
      {"keep graph image", none, [](P &p, G &, Cam &) { p.keepGraphImageCB->setChecked(true); }, no},
      {"adjust to zoom off", none, [](P &p, G &, Cam &) { p.adjustSplattingToZoomCB->setChecked(false); }, no},
      {"radius", none, [](P &p, G &, Cam &) { p.diffuseRadiusSP->setValue(8); }, field},
      {"sigma", none, [](P &p, G &, Cam &) { p.edgesSplattingSigmaSP->setValue(1.5); }, field},
      {"node splatting", none, [](P &p, G &, Cam &) { p.nodeSplattingRB->setChecked(true); }, all},
      {"restriction", none, [](P &p, G &, Cam &) { p.edgeSplattingRestrictionCB->setChecked(true); }, all},
      {"blur off", none, [](P &p, G &, Cam &) { p.diffuseSplattingGB->setChecked(false); }, field},
      {"graph colours", bump, [](P &p, G &, Cam &) { p.graphColorsRB->setChecked(true); }, all},
      {"a node moved", none, [](P &, G &g, Cam &) { g.layout->setNodeValue(mrv::node(1), mrv::Coord(44, 30, 0)); },
       all},
      {"an edge wider", none, [](P &, G &g, Cam &) { g.size->setEdgeValue(mrv::edge(1), mrv::Size(3, 3, 3)); }, all},
      {"an edge added", none, [](P &, G &g, Cam &) { g.edge(mrv::node(0), mrv::node(3), 1.f); }, all},
      {"camera panned", none, [](P &, G &, Cam &c) { c.translatePixels(6, -3); }, all},
      {"camera zoomed", none, [](P &, G &, Cam &c) { c.zoomAt(1.5, 20, 20); }, all},
      // The range kept across frames widens by the new field's.
      {"zoomed, range kept", fixedRange, [](P &, G &, Cam &c) { c.zoomAt(0.4, 20, 20); }, all},
      // The edge colour pass is sized by the radius and sigma: with graph colours they change the density stage.
      {"radius, graph colours", graphColours, [](P &p, G &, Cam &) { p.diffuseRadiusSP->setValue(8); }, all},
      {"sigma, mean colours", meanColours, [](P &p, G &, Cam &) { p.edgesSplattingSigmaSP->setValue(1.5); }, all},
      {"radius, mean colours", meanColours, [](P &p, G &, Cam &) { p.diffuseRadiusSP->setValue(3); }, all},
      {"blur on", noBlur, [](P &p, G &, Cam &) { p.diffuseSplattingGB->setChecked(true); }, field},
      {"radius, blur off", noBlur, [](P &p, G &, Cam &) { p.diffuseRadiusSP->setValue(8); }, field},
      {"sigma, relief", bump, [](P &p, G &, Cam &) { p.edgesSplattingSigmaSP->setValue(4.5); }, field},
  };
  const int w = 64, h = 48;
  for (const Change &r : rows) {
    SCOPED_TRACE(r.what);
    // Two views with the same history; the second is made to compute every stage.
    Pair reusing, full;
    for (Pair *p : {&reusing, &full}) {
      fillGraph(p->graph);
      p->view = std::make_unique<SplattingView>(w, h, p->graph.graph.get());
      p->view->window().pixelCamera();
      r.setup(p->view->panel());
    }
    ASSERT_TRUE(reusing.view->waitUntilDrawing());
    ASSERT_TRUE(full.view->waitUntilDrawing());
    for (Pair *p : {&reusing, &full}) p->view->frame();

    mrv::GraphSplattingInteractorComponent &component = reusing.view->component();
    const unsigned long long fieldsBefore = component.fieldComputations();
    const unsigned long long densitiesBefore = component.densityComputations();
    const unsigned long long fields = fieldsBefore + (r.computes != no ? 1u : 0u);
    const unsigned long long densities = densitiesBefore + (r.computes == all ? 1u : 0u);
    for (Pair *p : {&reusing, &full}) {
      r.change(p->view->panel(), p->graph, p->view->window().camera());
      if (p == &full) p->view->component().discardKeptField();
      p->view->frame();
    }
    EXPECT_EQ(component.fieldComputations(), fields);
    EXPECT_EQ(component.densityComputations(), densities);

    const QImage shown = reusing.view->window().widget()->grabImage();
    full.view->component().discardKeptField();
    const QImage expected = full.view->window().widget()->grabImage();
    EXPECT_EQ(component.fieldComputations(), fields) << "a grab of the same view";
    EXPECT_EQ(component.densityComputations(), densities) << "a grab of the same view";
    ASSERT_EQ(shown.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(component.lastFrame().min, full.view->component().lastFrame().min);
    EXPECT_EQ(component.lastFrame().max, full.view->component().lastFrame().max);
  }
}

// With adjust-to-zoom off the range only widens across frames, and a colour-side change
// resets it to the kept field's own range, as a recomputed frame would.
TEST(RendererReuse, TheKeptRangeWidensAndResetsAsBefore) {
  TestGraph g;
  fillGraph(g);
  auto v = std::make_unique<SplattingView>(64, 48, g.graph.get());
  v->window().pixelCamera();
  v->panel().adjustSplattingToZoomCB->setChecked(false);
  ASSERT_TRUE(v->waitUntilDrawing());
  v->frame();
  mrv::GraphSplattingInteractorComponent &c = v->component();
  const float wideMax = c.lastFrame().max;
  // Zoomed far out, the field's own maximum is different; the range keeps the earlier one.
  v->window().camera().zoomAt(0.2, 32, 24);
  v->frame();
  const float zoomedOutMax = c.lastFrame().max;
  v->frame();
  EXPECT_EQ(c.lastFrame().max, zoomedOutMax) << "a reused frame neither widens nor narrows the range";
  const unsigned long long computed = c.fieldComputations();
  v->panel().linearMappingRB->setChecked(true);
  v->frame();
  EXPECT_EQ(c.fieldComputations(), computed);
  const float resetMin = c.lastFrame().min, resetMax = c.lastFrame().max;
  EXPECT_LE(resetMax, zoomedOutMax);
  // The same reset with every stage computed.
  v->panel().logMappingRB->setChecked(true);
  v->panel().linearMappingRB->setChecked(true);
  c.discardKeptField();
  v->frame();
  EXPECT_EQ(c.lastFrame().min, resetMin);
  EXPECT_EQ(c.lastFrame().max, resetMax);
  EXPECT_GE(zoomedOutMax, wideMax);
}

} // namespace
