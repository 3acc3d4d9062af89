// The density's selection of edges (the host calculator's records, then what the density pass
// keeps of them) against the same selection written from its rules one edge at a time through the
// camera's own projection, element for element, over graphs from one edge to tens of thousands.
#include "DensitySelection.h"

#include "mrv/Camera.h"
#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlEdgeBounds.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlScene.h"
#include "mrv/Property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <memory>
#include <random>
#include <vector>

namespace {

// Borrowed pointers: the reference functions read through them and never free them, so the
// properties must outlive this struct.
struct Props {
  mrv::LayoutProperty *layout;
  mrv::SizeProperty *size;
};

// Nodes anywhere in [-50, 150]² (some of zero or negative size), edges between any two (a few
// loops), widths of either sign, and every fifth edge bent through points that may leave the
// nodes' hull.
std::unique_ptr<mrv::Graph> selectionGraph(unsigned int nodes, unsigned int edges, unsigned int seed) {
  auto g = std::make_unique<mrv::Graph>();
  auto *layout = g->getProperty<mrv::LayoutProperty>("viewLayout");
  auto *size = g->getProperty<mrv::SizeProperty>("viewSize");
  // One generator feeds positions, sizes, end nodes, widths and bends in turn. A draw added or
  // removed anywhere changes everything drawn after it, and so the graph each seed stands for.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-50.f, 150.f), extent(-0.5f, 4.f), width(-0.3f, 2.f);
  // The edges below name their ends as plain ids from 0 to nodes - 1, so the nodes have to exist
  // first. The count must not be zero, as it is also the divisor of the remainder.
  g->addNodes(nodes);
  for (mrv::node n : g->nodes()) {
    layout->setNodeValue(n, mrv::Coord(pos(rng), pos(rng), 0.f));
    size->setNodeValue(n, mrv::Size(extent(rng), extent(rng), 1.f));
  }
  for (unsigned int i = 0; i < edges; ++i) {
    const mrv::edge e = g->addEdge(mrv::node(rng() % nodes), mrv::node(rng() % nodes));
    const float w = width(rng);
    // Every third edge gets a second width half the first, so that a mix-up of the two ends shows.
    // With equal widths it would go unnoticed.
    size->setEdgeValue(e, mrv::Size(w, i % 3 ? w : w * 0.5f, 1.f));
    if (i % 5 == 0) {
      std::vector<mrv::Coord> bends;
      // One to three bends: edge 0 gets one, edge 5 three, edge 10 two. The factor 1.5 stretches
      // the range to [-75, 225], beyond that of the nodes.
      for (unsigned int k = 0; k < 1 + i % 3; ++k) bends.emplace_back(pos(rng) * 1.5f, pos(rng) * 1.5f, 0.f);
      layout->setEdgeBends(e, bends);
    }
  }
  return g;
}

// One record of the reference. A lod of -1 marks an edge off screen, and visible edges have a
// positive one.
struct Selected {
  unsigned int id;
  float lod;
  mrv::BoundingBox box;
};

// Comparing bytes is stricter than comparing values: 0 and -0 differ, while a NaN matches another
// of the same bits.
bool sameBits(const mrv::BoundingBox &a, const mrv::BoundingBox &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every edge in id order: its box the hull of its ends and bends grown by half its wider end
// (each end's width a fraction of its node's size, capped at it, as the parameters say), its level
// of detail the diagonal of the projected box, or -1 when that box misses the viewport.
std::vector<Selected> referenceRecords(const mrv::Graph &g, const Props &p, const mrv::Camera &camera,
                                       const mrv::GlGraphRenderingParameters &params) {
  const mrv::Vector4i viewport = camera.getScene()->getViewport();
  const float w = float(viewport[2]), h = float(viewport[3]);
  std::vector<Selected> out;
  for (mrv::edge e : g.edges()) {
    const mrv::node s = g.source(e), t = g.target(e);
    const mrv::Size es = p.size->getEdgeValue(e), ss = p.size->getNodeValue(s), ts = p.size->getNodeValue(t);
    float ws = es.x, wt = es.y;
    const float sn = std::min(ss.x, ss.y), tn = std::min(ts.x, ts.y);
    // The order matters when both rules are on, because the cap works on the width just derived
    // from the node. For a smaller side of 4 the width is 0.5 and the cap leaves it. For -0.4 it
    // is -0.05 and the cap pulls it down to -0.4.
    if (params.isEdgeSizeInterpolate()) ws = sn / 8.f, wt = tn / 8.f;
    if (params.getEdgesMaxSizeToNodesSize()) ws = std::min(ws, sn), wt = std::min(wt, tn);
    // The sign of a width is dropped here, after the cap. Widths of -0.3 and 1 grow the box by
    // 0.5, and -2 and 1 grow it by 1.
    const float half = std::max(std::fabs(ws), std::fabs(wt)) / 2.f;
    mrv::BoundingBox bb;
    bb.expand(p.layout->getNodeValue(s));
    bb.expand(p.layout->getNodeValue(t));
    for (const mrv::Coord &b : p.layout->getEdgeBends(e)) bb.expand(b);
    // The box grows in x and y alone; its depth stays that of the ends and bends.
    bb[0] = bb[0] - mrv::Coord(half, half, 0);
    bb[1] = bb[1] + mrv::Coord(half, half, 0);
    // Two opposite corners are enough for an upright box. The projection may swap their order
    // along an axis, so the lows and highs are sorted out again below.
    const mrv::Coord a = camera.worldTo2DViewport(bb[0]), b = camera.worldTo2DViewport(bb[1]);
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // Touching the border counts as visible: a box ending exactly at x = 0 or starting exactly at
    // x = w is kept.
    const bool visible = x1 >= 0.f && x0 <= w && y1 >= 0.f && y0 <= h;
    // A box projected to 30 by 40 pixels has the level 50. The floor of 0.001 keeps a box that
    // shrinks to a point above zero, so it cannot be confused with the -1 of an edge off screen.
    const float lod = visible ? std::max(std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)), 1e-3f) : -1.f;
    // Edges off screen are recorded too, so that record i stands for the same edge as entry i of
    // the calculator's result.
    out.push_back({e.id, lod, bb});
  }
  return out;
}

// What the density draws of those records: the visible ones and, with the restriction, only
// those with a corner of an end node's box (its position ± half its size) or a bend inside the
// viewport's width x height.
std::vector<Selected> referenceDrawn(const std::vector<Selected> &records, const mrv::Graph &g, const Props &p,
                                     const mrv::Camera &camera, bool restriction, int width, int height) {
  auto inside = [&](const mrv::Coord &q) {
    const mrv::Coord s = camera.worldTo2DViewport(q);
    return s.x >= 0.f && s.x <= float(width) && s.y >= 0.f && s.y <= float(height);
  };
  // The test looks at two opposite corners, the low and the high one. A node that covers the whole
  // window with both of these outside does not count as inside.
  auto cornerInside = [&](mrv::node n) {
    const mrv::Coord c = p.layout->getNodeValue(n), s = p.size->getNodeValue(n);
    const mrv::Coord half(std::fabs(s.x) / 2.f, std::fabs(s.y) / 2.f, std::fabs(s.z) / 2.f);
    return inside(c - half) || inside(c + half);
  };
  std::vector<Selected> out;
  for (const Selected &r : records) {
    if (r.lod < 0.f) continue;
    const mrv::edge e(r.id);
    const std::vector<mrv::Coord> &bends = p.layout->getEdgeBends(e);
    // An edge that merely crosses the window, with both end nodes and all its bends outside, is
    // dropped when the restriction is on, even though its box is visible.
    if (restriction && !cornerInside(g.source(e)) && !cornerInside(g.target(e)) &&
        std::none_of(bends.begin(), bends.end(), inside))
      continue;
    out.push_back(r);
  }
  return out;
}

// Seven graphs, four views and four width rules give 112 combinations. Each first checks the
// calculator's records against referenceRecords, then the drawn elements against referenceDrawn,
// so a failure shows which of the two stages went wrong.
TEST(DensitySelection, EveryGraphAndViewSelectsWhatTheRulesSelectElementForElement) {
  struct GraphCase {
    unsigned int nodes, edges;
  };
  // Around and far beyond the distance the walk over the edges loads their ends ahead, with node
  // arrays that fit in a core's caches and one that does not.
  const GraphCase graphs[] = {{2, 1}, {5, 16}, {9, 17}, {40, 33}, {300, 1000}, {5000, 40000}, {60000, 50000}};
  struct View {
    const char *what;
    double zoom;
    float panX, panY;
  };
  const View views[] = {{"fitted", 1.0, 0, 0}, {"zoomed in", 6.0, 0, 0}, {"zoomed out", 0.1, 0, 0},
                        {"panned away", 1.0, 5000.f, 0}};
  // Both rules together are a case of their own, since the cap then applies to the interpolated
  // width and not to the edge's own.
  struct Widths {
    bool interpolate, cap;
  };
  const Widths widths[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  // Totals over the whole table, checked after the loops to show that the random graphs did
  // exercise each outcome.
  size_t offScreen = 0, restricted = 0, unrestricted = 0;
  for (const GraphCase &gc : graphs) {
    const std::unique_ptr<mrv::Graph> g = selectionGraph(gc.nodes, gc.edges, gc.edges);
    const Props props{g->getProperty<mrv::LayoutProperty>("viewLayout"), g->getProperty<mrv::SizeProperty>("viewSize")};
    mrv::GlScene scene;
    scene.setViewport(0, 0, 160, 100);
    mrv::GlGraphComposite composite(g.get());
    scene.setGlGraphComposite(&composite);
    mrv::Camera &camera = scene.getLayer("Main")->getCamera();
    // The splatting's own input data, sharing the composite's properties.
    mrv::GlGraphInputData splatting(g.get(), composite.getRenderingParametersPointer());
    for (const View &v : views)
      for (const Widths &wd : widths) {
        SCOPED_TRACE(::testing::Message() << gc.edges << " edges, " << v.what << ", interpolate " << wd.interpolate
                                          << ", cap " << wd.cap);
        // Zooming and panning move the camera from where it stands, so each pass starts from the
        // centred scene again and does not pile up the moves of the last one.
        scene.centerScene();
        camera.zoomAt(v.zoom, 57.f, 31.f);
        camera.translatePixels(v.panX, v.panY);
        // This is a local copy. Changing it has no effect until it is handed back to the composite
        // below, and the settings not touched here are carried over.
        mrv::GlGraphRenderingParameters params = composite.getRenderingParameters();
        params.setEdgeSizeInterpolate(wd.interpolate);
        params.setEdgesMaxSizeToNodesSize(wd.cap);
        composite.setRenderingParameters(params);

        // The calculator's records, as the density pass asks for them.
        const std::vector<Selected> records = referenceRecords(*g, props, camera, params);
        {
          // The inner braces end the life of this object, the calculator and the fake layer before
          // selectVisibleElements runs on the same composite and input data.
          mrv::SplattedKindParameters kind(composite, splatting, true);
          mrv::GlCPULODCalculator calculator;
          calculator.setInputData(&splatting);
          calculator.setRenderingEntitiesFlag(mrv::RenderingEdges);
          mrv::GlLayer layer("fakeLayer", &camera, false);
          layer.acceptVisitor(&calculator);
          composite.visitGraphElements(&calculator);
          // The layer and the graph elements have to be visited first, as they give the calculator
          // its camera and its edges; the result is read after this call.
          calculator.compute(scene.getViewport(), scene.getViewport());
          const std::vector<mrv::ComplexEntityLODUnit> &got = calculator.getResult().front().edgesLODVector;
          // A fatal check, because the loop below indexes both lists by the same i.
          ASSERT_EQ(got.size(), records.size());
          for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].id, records[i].id) << "record " << i;
            ASSERT_TRUE(sameBits(got[i].boundingBox, records[i].box)) << "box of edge " << got[i].id;
            ASSERT_TRUE(sameBits(got[i].lod, records[i].lod))
                << "edge " << got[i].id << ": " << got[i].lod << " vs " << records[i].lod;
            // Adds one for each record marked as off screen.
            offScreen += got[i].lod < 0.f;
          }
        }

        // What the density pass draws of them, with the restriction off and on.
        for (bool restriction : {false, true}) {
          SCOPED_TRACE(restriction ? "restriction on" : "restriction off");
          // Built afresh for each setting. The width and height repeat the 160 x 100 viewport set
          // on the scene and must agree with it, as the reference uses the same two numbers.
          splat::FrameValue value;
          value.settings.edges = true;
          value.settings.restriction = restriction;
          value.inputs.viewport = scene.getViewport();
          value.inputs.width = 160;
          value.inputs.height = 100;
          const std::vector<mrv::SelectedElement> drawn = mrv::selectVisibleElements(value, camera, composite, splatting);
          const std::vector<Selected> expected = referenceDrawn(records, *g, props, camera, restriction, 160, 100);
          ASSERT_EQ(drawn.size(), expected.size());
          for (size_t i = 0; i < drawn.size(); ++i) {
            ASSERT_EQ(drawn[i].id, expected[i].id) << "element " << i;
            // Drawn elements are compared by id and level here; their boxes were already checked
            // in the records.
            ASSERT_TRUE(sameBits(drawn[i].lod, expected[i].lod)) << "edge " << drawn[i].id;
          }
          (restriction ? restricted : unrestricted) += drawn.size();
        }
      }
  }
  // The table reaches every branch: edges off screen, and edges the restriction leaves out.
  EXPECT_GT(offScreen, 0u);
  // Strictly fewer: if the restriction dropped no edge in the whole table, the two totals would be
  // equal and this would fail.
  EXPECT_LT(restricted, unrestricted);
}

} // namespace

namespace {

// A graph in its scene with the splatting's own input data, as the density pass sees them; the
// properties the input data reads may be replaced.
struct SelectionScene {
  SelectionScene(unsigned int nodes, unsigned int edges, unsigned int seed)
      : graph(selectionGraph(nodes, edges, seed)), composite(graph.get()),
        splatting(graph.get(), composite.getRenderingParametersPointer()) {
    // Framing comes last, since it needs both the window's proportions and a graph to frame.
    scene.setViewport(0, 0, 160, 100);
    scene.setGlGraphComposite(&composite);
    scene.centerScene();
  }
  mrv::Camera &camera() { return scene.getLayer("Main")->getCamera(); }
  // Reads the parameters, changes the two width rules and writes all of them back, so both rules
  // are set on every call: passing false turns a rule off again.
  void setWidthRules(bool interpolate, bool cap) {
    mrv::GlGraphRenderingParameters params = composite.getRenderingParameters();
    params.setEdgeSizeInterpolate(interpolate);
    params.setEdgesMaxSizeToNodesSize(cap);
    composite.setRenderingParameters(params);
  }
  // Each call builds a new frame value, so whatever is carried from one call to the next lives in
  // the input data or the graph, which is what the tests below look at.
  std::vector<mrv::SelectedElement> drawn(bool restriction, unsigned threads = 1) {
    splat::FrameValue value;
    value.settings.edges = true;
    value.settings.restriction = restriction;
    value.inputs.viewport = scene.getViewport();
    value.inputs.width = 160;
    value.inputs.height = 100;
    return mrv::selectVisibleElements(value, camera(), composite, splatting, threads);
  }
  // The properties come from the input data, not from the graph by name, so a replaced layout or
  // size is followed. Everything is worked out anew on each call, which makes this the yardstick
  // for bounds that are kept between calls.
  std::vector<Selected> expected(bool restriction) {
    const Props p{splatting.getElementLayout(), splatting.getElementSize()};
    return referenceDrawn(referenceRecords(*graph, p, camera(), composite.getRenderingParameters()), *graph, p,
                          camera(), restriction, 160, 100);
  }

  // The order of these members matters. The composite is built from the graph and the input data
  // from the composite's parameters, and since destruction runs in reverse, the graph goes last.
  std::unique_ptr<mrv::Graph> graph;
  mrv::GlScene scene;
  mrv::GlGraphComposite composite;
  mrv::GlGraphInputData splatting;
};

// Order counts as well as content. A fatal check leaves this helper only, so the calling test
// carries on with its next step.
void expectSameSelection(const std::vector<mrv::SelectedElement> &drawn, const std::vector<Selected> &expected) {
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    ASSERT_EQ(drawn[i].id, expected[i].id) << "element " << i;
    ASSERT_TRUE(sameBits(drawn[i].lod, expected[i].lod)) << "edge " << drawn[i].id;
  }
}

// Answers with a bool instead of failing, so that a test can demand a difference. The sizes are
// compared first because std::equal here reads as many elements of b as a has.
bool sameSelection(const std::vector<mrv::SelectedElement> &a, const std::vector<mrv::SelectedElement> &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
           return x.id == y.id && sameBits(x.lod, y.lod);
         });
}

TEST(DensitySelection, FollowsEveryChangeOfWhatTheEdgesBoundsRead) {
  // A size property made where the last one was destroyed, written as often: only its values differ.
  alignas(mrv::SizeProperty) static unsigned char slot[sizeof(mrv::SizeProperty)];
  // Builds the property in the static storage, copies the graph's sizes and sets the width of edge
  // 2. Two calls make the same writes in the same order at the same address. Nothing destroys the
  // object by itself, so the caller has to run its destructor.
  auto sizesInSlot = [](mrv::Graph *g, float width) {
    auto *p = new (slot) mrv::SizeProperty(g);
    p->copyFrom(*g->getProperty<mrv::SizeProperty>("viewSize"));
    p->setEdgeValue(mrv::edge(2), mrv::Size(width, width, 1.f));
    return p;
  };
  // The optional before step prepares the scene ahead of the first selection, and change is
  // applied between the two selections that are compared.
  struct Case {
    const char *what;
    bool interpolate;
    std::function<void(SelectionScene &)> before, change;
  };
  // Looked up on each use, so a case that swaps the property sees the new one from then on.
  auto layoutOf = [](SelectionScene &s) { return s.splatting.getElementLayout(); };
  auto sizeOf = [](SelectionScene &s) { return s.splatting.getElementSize(); };
  const Case cases[] = {
      {"an edge's end node moved", false, nullptr,
       [&](SelectionScene &s) {
         const mrv::node n = s.graph->source(mrv::edge(0));
         layoutOf(s)->setNodeValue(n, layoutOf(s)->getNodeValue(n) + mrv::Coord(80.f, -60.f, 0.f));
       }},
      {"every node moved", false, nullptr,
       [&](SelectionScene &s) { layoutOf(s)->setAllNodeValue(mrv::Coord(10.f, 20.f, 0.f)); }},
      {"the layout copied from another", false, nullptr,
       [&](SelectionScene &s) {
         mrv::LayoutProperty other(s.graph.get());
         for (mrv::node n : s.graph->nodes()) other.setNodeValue(n, layoutOf(s)->getNodeValue(n) * 0.5f);
         layoutOf(s)->copyFrom(other);
       }},
      {"another layout property", false, nullptr,
       [&](SelectionScene &s) {
         auto *other = s.graph->getProperty<mrv::LayoutProperty>("other layout");
         for (mrv::node n : s.graph->nodes()) other->setNodeValue(n, layoutOf(s)->getNodeValue(n) * -1.f);
         s.splatting.setElementLayout(other);
       }},
      {"bends added", false, nullptr,
       [&](SelectionScene &s) { layoutOf(s)->setEdgeBends(mrv::edge(1), {mrv::Coord(-400.f, 300.f, 0.f)}); }},
      {"bends cleared", false, nullptr, [&](SelectionScene &s) { layoutOf(s)->clearEdgeBends(); }},
      {"an edge's width", false, nullptr,
       [&](SelectionScene &s) { sizeOf(s)->setEdgeValue(mrv::edge(3), mrv::Size(60.f, 60.f, 1.f)); }},
      {"every edge's width", false, nullptr,
       [&](SelectionScene &s) { sizeOf(s)->setAllEdgeValue(mrv::Size(9.f, 3.f, 1.f)); }},
      {"a node's size, widths following the nodes", true, nullptr,
       [&](SelectionScene &s) {
         // The smaller side, 200, gives a width of 200 / 8 = 25 at this end, so the edge's box
         // grows by 12.5 on each side. Without interpolation the edge's own width would be used
         // and the node's size would not matter.
         sizeOf(s)->setNodeValue(s.graph->target(mrv::edge(4)), mrv::Size(300.f, 200.f, 1.f));
       }},
      {"widths following the nodes", false, nullptr, [&](SelectionScene &s) { s.setWidthRules(true, false); }},
      {"widths capped at the nodes", false, nullptr, [&](SelectionScene &s) { s.setWidthRules(false, true); }},
      {"an edge added", false, nullptr,
       [&](SelectionScene &s) { s.graph->addEdge(mrv::node(0), mrv::node(1)); }},
      {"a node added far away and an edge to it", false, nullptr,
       [&](SelectionScene &s) {
         const mrv::node n = s.graph->addNode();
         layoutOf(s)->setNodeValue(n, mrv::Coord(900.f, 900.f, 0.f));
         s.graph->addEdge(mrv::node(5), n);
       }},
      {"a size property of no graph written", false,
       [&](SelectionScene &s) {
         // Static because the input data keeps pointing at it after this step has returned. It is
         // constructed once, and the copy below refreshes its values whenever the step runs.
         static mrv::SizeProperty detached(nullptr);
         detached.copyFrom(*sizeOf(s));
         s.splatting.setElementSize(&detached);
       },
       [&](SelectionScene &s) { sizeOf(s)->setEdgeValue(mrv::edge(6), mrv::Size(50.f, 50.f, 1.f)); }},
      {"a size property in the place of the last, as often written", false,
       [&](SelectionScene &s) { s.splatting.setElementSize(sizesInSlot(s.graph.get(), 0.5f)); },
       [&](SelectionScene &s) {
         // The old object is destroyed before the new one takes its storage. The input data is not
         // told: its pointer stays the same and now leads to the new object, with 70 in place of
         // 0.5 as the width of edge 2.
         sizeOf(s)->~SizeProperty();
         mrv::SizeProperty *p = sizesInSlot(s.graph.get(), 70.f);
         ASSERT_EQ(p, sizeOf(s));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a scene of its own, built from the same seed, so no change leaks into the
    // next.
    SelectionScene s(300, 1000, 11);
    s.setWidthRules(c.interpolate, false);
    if (c.before) c.before(s);
    // This first selection is more than a baseline: it makes the bounds, so that the change then
    // meets bounds that already exist.
    const std::vector<mrv::SelectedElement> before = s.drawn(false);
    expectSameSelection(before, s.expected(false));
    c.change(s);
    const std::vector<mrv::SelectedElement> after = s.drawn(false);
    EXPECT_FALSE(sameSelection(before, after)) << "the change does not reach the selection: the case tests nothing";
    expectSameSelection(after, s.expected(false));
    // With the restriction on, node sizes and bends are read directly too, so the change is also
    // checked along that path.
    expectSameSelection(s.drawn(true), s.expected(true));
    // The property in the static storage must be destroyed by hand, and its storage freed for
    // later use. The input data is first pointed back at the graph's own sizes, so that it never
    // holds a destroyed property.
    if (sizeOf(s) == reinterpret_cast<mrv::SizeProperty *>(slot)) {
      s.splatting.setElementSize(s.graph->getProperty<mrv::SizeProperty>("viewSize"));
      reinterpret_cast<mrv::SizeProperty *>(slot)->~SizeProperty();
    }
  }
}

TEST(DensitySelection, KeepsTheEdgesBoundsWhileNothingTheyReadChanges) {
  SelectionScene s(300, 1000, 5);
  (void)s.drawn(false);
  // The count is taken after the first selection, so the bounds built for that one are not held
  // against the test.
  const std::uint64_t built = s.splatting.edgeBounds().builds();
  // The camera, the restriction, colours and other properties of the graph are not read.
  s.camera().zoomAt(3.0, 40.f, 20.f);
  s.graph->getProperty<mrv::ColorProperty>("viewColor")->setNodeValue(mrv::node(0), mrv::Color(1, 2, 3, 4));
  s.graph->getProperty<mrv::DoubleProperty>("weight")->setEdgeValue(mrv::edge(0), 2.0);
  (void)s.drawn(true);
  // An unchanged count alone would not be enough: this shows that the kept bounds still give the
  // right edges after the camera has moved.
  expectSameSelection(s.drawn(false), s.expected(false));
  EXPECT_EQ(s.splatting.edgeBounds().builds(), built);
}

// The reference is worked out once per view and compared with the selection on each thread count,
// so the results must agree with the rules and thereby with one another.
TEST(DensitySelection, OnThreadsSelectsWhatOneThreadSelects) {
  // Enough edges for the walk to split into several parts, nodes past a core's caches; views
  // where the parts keep all, some or none of their edges.
  SelectionScene s(100000, 400000, 3);
  struct View {
    const char *what;
    double zoom;
    float panX;
  };
  const View views[] = {{"fitted", 1.0, 0.f}, {"zoomed in", 8.0, 0.f}, {"panned half away", 1.0, 100.f},
                        {"panned away", 1.0, 5000.f}};
  for (const View &v : views) {
    SCOPED_TRACE(v.what);
    s.scene.centerScene();
    s.camera().zoomAt(v.zoom, 57.f, 31.f);
    s.camera().translatePixels(v.panX, 0.f);
    const std::vector<Selected> expected = s.expected(false);
    // A count of 0 is passed along with the explicit ones and has to give the same selection.
    for (unsigned threads : {1u, 2u, 3u, 0u}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      // The bounds made again on these threads.
      s.splatting.getElementLayout()->setNodeValue(mrv::node(0), s.splatting.getElementLayout()->getNodeValue(mrv::node(0)));
      // The comparison goes position by position, so edges gathered by different threads must come
      // out in the same id order as from a single one.
      expectSameSelection(s.drawn(false, threads), expected);
    }
  }
}

} // namespace

namespace {

TEST(DensitySelection, LeavesOutTheEdgesWhosePositionsTheViewCannotFrameOrProject) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Twice this value, 2^125, is still a finite float, so the row past the limit tests the limit
  // itself and not an overflow to infinity.
  const float framed = 2.1267647932558654e37f; // 2^124, the largest framed coordinate
  struct EdgeCase {
    const char *what;
    mrv::Coord end;                // the target's position; the source lies amid the ordinary nodes
    std::vector<mrv::Coord> bends;
    float width;
  };
  const EdgeCase edgeCases[] = {
      {"ordinary", {60.f, 40.f, 0.f}, {}, 1.f},
      {"an end of NaN x", {nan, 40.f, 0.f}, {}, 1.f},
      {"an end of infinite y", {60.f, inf, 0.f}, {}, 1.f},
      {"an end at the largest framed x", {framed, 40.f, 0.f}, {}, 1.f},
      {"an end past it", {2.f * framed, 40.f, 0.f}, {}, 1.f},
      {"an end far out but framed", {1e30f, -1e30f, 0.f}, {}, 1.f},
      {"a NaN bend", {60.f, 40.f, 0.f}, {{nan, 0.f, 0.f}}, 1.f},
      {"a bend past the framed range", {60.f, 40.f, 0.f}, {{10.f, -3e37f, 0.f}}, 1.f},
      {"a width wider than the framed range", {60.f, 40.f, 0.f}, {}, 1e38f},
      {"a NaN width", {60.f, 40.f, 0.f}, {}, nan},
  };
  // Every case; those of ordinary widths alone (all edges then lie in one box of ordered
  // bounds); the ordinary edge alone.
  const std::vector<size_t> subsets[] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7}, {0}};
  // The subsets hold indices into edgeCases. Later on, special[i] is the edge made for
  // edgeCases[subset[i]], so the two lists must keep the same order.
  for (const std::vector<size_t> &subset : subsets) {
    SCOPED_TRACE(::testing::Message() << subset.size() << " cases");
    SelectionScene s(200, 300, 9);
    mrv::LayoutProperty *layout = s.splatting.getElementLayout();
    mrv::SizeProperty *size = s.splatting.getElementSize();
    std::vector<mrv::edge> special;
    for (size_t k : subset) {
      const EdgeCase &c = edgeCases[k];
      const mrv::node n = s.graph->addNode();
      layout->setNodeValue(n, c.end);
      // The number of special edges so far serves as the source's id, so the cases start from
      // nodes 0, 1, 2 and so on of the random graph, whose positions are ordinary. Only the target
      // or a bend can then put an edge outside the rule.
      const mrv::edge e = s.graph->addEdge(mrv::node(special.size()), n);
      layout->setEdgeBends(e, c.bends);
      size->setEdgeValue(e, mrv::Size(c.width, c.width, 1.f));
      special.push_back(e);
    }
    struct View {
      const char *what;
      double zoom;
    };
    const View views[] = {{"fitted", 1.0}, {"zoomed in past a float's range", 1e36}, {"zoomed far out", 1e-30}};
    for (const View &v : views) {
      SCOPED_TRACE(v.what);
      s.scene.centerScene();
      s.camera().zoomAt(v.zoom, 80.f, 50.f);
      // The rule: every end and bend framed (|x|, |y| at most 2^124) and projected to finite floats.
      auto fine = [&](const mrv::Coord &p) {
        // A NaN needs no test of its own, since its comparison with the limit is false. The width
        // plays no part in the rule, so the edges 1e38 wide or of NaN width are expected to stay
        // as long as their positions pass.
        const mrv::Coord q = s.camera().worldTo2DViewport(p);
        return std::fabs(double(p.x)) <= double(framed) && std::fabs(double(p.y)) <= double(framed) &&
               std::isfinite(q.x) && std::isfinite(q.y);
      };
      // Filled by hand with every edge at level 1, bypassing selectVisibleElements, so that edges
      // outside the view reach the filter as well.
      mrv::DensitySelection selection;
      selection.edges = true;
      std::vector<unsigned int> expected;
      for (mrv::edge e : s.graph->edges()) {
        selection.elements.emplace_back(e.id, 1.f);
        const std::vector<mrv::Coord> &bends = layout->getEdgeBends(e);
        if (fine(layout->getNodeValue(s.graph->source(e))) && fine(layout->getNodeValue(s.graph->target(e))) &&
            std::all_of(bends.begin(), bends.end(), fine))
          expected.push_back(e.id);
      }
      // Counted beforehand, because the call below removes elements from this same list.
      const size_t all = selection.elements.size();
      mrv::withProjectablePositions(selection, s.splatting, s.camera());
      std::vector<unsigned int> kept;
      for (const mrv::SelectedElement &el : selection.elements) kept.push_back(el.id);
      // Equal vectors mean that the kept elements also stay in their original order.
      EXPECT_EQ(kept, expected);
      EXPECT_EQ(selection.skippedPositions, all - expected.size());
      // The comparison above already covers these edges, but it prints bare ids. Here each special
      // edge is counted, 1 if kept and 0 if not, so that a failure names its case.
      for (size_t i = 0; i < special.size(); ++i)
        EXPECT_EQ(std::count(kept.begin(), kept.end(), special[i].id),
                  std::count(expected.begin(), expected.end(), special[i].id))
            << edgeCases[subset[i]].what;
    }
  }
}

} // namespace
