// The density's selection of edges (the host calculator's records, then what the density pass
// keeps of them) against the same selection written from its rules one edge at a time through the
// camera's own projection, element for element, over graphs from one edge to tens of thousands.
#include "DensitySelection.h"

#include "mrv/Camera.h"
#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlScene.h"
#include "mrv/Property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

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
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-50.f, 150.f), extent(-0.5f, 4.f), width(-0.3f, 2.f);
  g->addNodes(nodes);
  for (mrv::node n : g->nodes()) {
    layout->setNodeValue(n, mrv::Coord(pos(rng), pos(rng), 0.f));
    size->setNodeValue(n, mrv::Size(extent(rng), extent(rng), 1.f));
  }
  for (unsigned int i = 0; i < edges; ++i) {
    const mrv::edge e = g->addEdge(mrv::node(rng() % nodes), mrv::node(rng() % nodes));
    const float w = width(rng);
    size->setEdgeValue(e, mrv::Size(w, i % 3 ? w : w * 0.5f, 1.f));
    if (i % 5 == 0) {
      std::vector<mrv::Coord> bends;
      for (unsigned int k = 0; k < 1 + i % 3; ++k) bends.emplace_back(pos(rng) * 1.5f, pos(rng) * 1.5f, 0.f);
      layout->setEdgeBends(e, bends);
    }
  }
  return g;
}

struct Selected {
  unsigned int id;
  float lod;
  mrv::BoundingBox box;
};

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
    if (params.isEdgeSizeInterpolate()) ws = sn / 8.f, wt = tn / 8.f;
    if (params.getEdgesMaxSizeToNodesSize()) ws = std::min(ws, sn), wt = std::min(wt, tn);
    const float half = std::max(std::fabs(ws), std::fabs(wt)) / 2.f;
    mrv::BoundingBox bb;
    bb.expand(p.layout->getNodeValue(s));
    bb.expand(p.layout->getNodeValue(t));
    for (const mrv::Coord &b : p.layout->getEdgeBends(e)) bb.expand(b);
    bb[0] = bb[0] - mrv::Coord(half, half, 0);
    bb[1] = bb[1] + mrv::Coord(half, half, 0);
    const mrv::Coord a = camera.worldTo2DViewport(bb[0]), b = camera.worldTo2DViewport(bb[1]);
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const bool visible = x1 >= 0.f && x0 <= w && y1 >= 0.f && y0 <= h;
    const float lod = visible ? std::max(std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)), 1e-3f) : -1.f;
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
    if (restriction && !cornerInside(g.source(e)) && !cornerInside(g.target(e)) &&
        std::none_of(bends.begin(), bends.end(), inside))
      continue;
    out.push_back(r);
  }
  return out;
}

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
  struct Widths {
    bool interpolate, cap;
  };
  const Widths widths[] = {{false, false}, {true, false}, {false, true}, {true, true}};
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
        scene.centerScene();
        camera.zoomAt(v.zoom, 57.f, 31.f);
        camera.translatePixels(v.panX, v.panY);
        mrv::GlGraphRenderingParameters params = composite.getRenderingParameters();
        params.setEdgeSizeInterpolate(wd.interpolate);
        params.setEdgesMaxSizeToNodesSize(wd.cap);
        composite.setRenderingParameters(params);

        // The calculator's records, as the density pass asks for them.
        const std::vector<Selected> records = referenceRecords(*g, props, camera, params);
        {
          mrv::SplattedKindParameters kind(composite, splatting, true);
          mrv::GlCPULODCalculator calculator;
          calculator.setInputData(&splatting);
          calculator.setRenderingEntitiesFlag(mrv::RenderingEdges);
          mrv::GlLayer layer("fakeLayer", &camera, false);
          layer.acceptVisitor(&calculator);
          composite.visitGraphElements(&calculator);
          calculator.compute(scene.getViewport(), scene.getViewport());
          const std::vector<mrv::ComplexEntityLODUnit> &got = calculator.getResult().front().edgesLODVector;
          ASSERT_EQ(got.size(), records.size());
          for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].id, records[i].id) << "record " << i;
            ASSERT_TRUE(sameBits(got[i].boundingBox, records[i].box)) << "box of edge " << got[i].id;
            ASSERT_TRUE(sameBits(got[i].lod, records[i].lod))
                << "edge " << got[i].id << ": " << got[i].lod << " vs " << records[i].lod;
            offScreen += got[i].lod < 0.f;
          }
        }

        // What the density pass draws of them, with the restriction off and on.
        for (bool restriction : {false, true}) {
          SCOPED_TRACE(restriction ? "restriction on" : "restriction off");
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
            ASSERT_TRUE(sameBits(drawn[i].lod, expected[i].lod)) << "edge " << drawn[i].id;
          }
          (restriction ? restricted : unrestricted) += drawn.size();
        }
      }
  }
  // The table reaches every branch: edges off screen, and edges the restriction leaves out.
  EXPECT_GT(offScreen, 0u);
  EXPECT_LT(restricted, unrestricted);
}

} // namespace
