// The element geometry handed to the CPU engine, without GL: collected on several threads it sums
// to the same image as collected on one, weights leave out what the drawers leave out, and a
// shape the engine cannot draw is reported unless the caller takes it as shaded triangles.
#include "engine/DensityRaster.h"
#include "engine/ShadedRaster.h"
#include "mrv/Camera.h"
#include "mrv/DensityGeometry.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"
#include "mrv/GlScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

struct Scene {
  mrv::Graph graph;
  mrv::LayoutProperty *layout = graph.getProperty<mrv::LayoutProperty>("viewLayout");
  mrv::SizeProperty *size = graph.getProperty<mrv::SizeProperty>("viewSize");
  mrv::ColorProperty *color = graph.getProperty<mrv::ColorProperty>("viewColor");
  mrv::DoubleProperty *weight = graph.getProperty<mrv::DoubleProperty>("weight");
  mrv::GlGraphRenderingParameters parameters;
  mrv::GlScene scene;
  mrv::Camera camera{&scene, true};
  std::vector<unsigned> edges;
  std::size_t unsummable = 0;

  // depth: nodes at scattered z instead of all in the plane z = 0, a few at infinite depth
  // (which makes their window coordinates NaN); negative: a few nodes of negative size, whose
  // cap makes thin edges wide.
  explicit Scene(int n, bool depth = false, bool negative = false) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0, 100), width(0.01f, 2.f), w(0, 4), z(-20, 20), nodeSize(0.5f, 12.f);
    std::vector<mrv::node> nodes;
    for (int i = 0; i < n / 4; ++i) {
      nodes.push_back(graph.addNode());
      layout->setNodeValue(nodes.back(), mrv::Coord(pos(rng), pos(rng), !depth ? 0.f : i % 50 == 7 ? INFINITY : z(rng)));
      const float sx = nodeSize(rng), sy = nodeSize(rng);
      size->setNodeValue(nodes.back(), mrv::Size(negative && i % 13 == 5 ? -sx : sx, sy, 1));
    }
    for (int i = 0; i < n; ++i) {
      const mrv::edge e = graph.addEdge(nodes[rng() % nodes.size()], nodes[rng() % nodes.size()]);
      const float wd = width(rng);
      size->setEdgeValue(e, mrv::Size(wd, wd, 1));
      color->setEdgeValue(e, mrv::Color(rng() % 256, rng() % 256, rng() % 256, 255));
      if (i % 7 == 0) layout->setEdgeBends(e, {mrv::Coord(pos(rng), pos(rng), 0)});
      double v = w(rng);
      if (i % 97 == 0) v = i % 2 ? -1.0 : std::numeric_limits<double>::quiet_NaN();
      unsummable += !mrv::summableWeight(v);
      weight->setEdgeValue(e, v);
      edges.push_back(e.id);
    }
    scene.setViewport(0, 0, 320, 200);
    mrv::BoundingBox box;
    for (mrv::node nd : nodes) box.expand(layout->getNodeValue(nd));
    camera.fit(box);
    camera.zoomAt(1.3, 100.f, 80.f); // some elements reach outside
  }
};

// Bit for bit, NaN included.
::testing::AssertionResult sameBits(const std::vector<float> &a, const std::vector<float> &b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " values, not " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
      return ::testing::AssertionFailure() << "value " << i << ": " << a[i] << ", not " << b[i];
  return ::testing::AssertionSuccess();
}

// Every primitive array of the two element lists, bit for bit.
void expectSameElements(const splat::DensityElements &got, const splat::DensityElements &want) {
  EXPECT_TRUE(sameBits(got.triangles, want.triangles));
  EXPECT_TRUE(sameBits(got.triangleValues, want.triangleValues));
  EXPECT_TRUE(sameBits(got.lines, want.lines));
  EXPECT_TRUE(sameBits(got.lineValues, want.lineValues));
  EXPECT_TRUE(sameBits(got.points, want.points));
  EXPECT_TRUE(sameBits(got.pointValues, want.pointValues));
}

splat::FixedImage draw(const mrv::DensityParts &parts, unsigned channels) {
  splat::FixedImage img(320, 200, channels);
  splat::rasterize(parts.pointers(), img);
  return img;
}

TEST(DensityGeometry, CollectedOnThreadsTheGeometrySumsAsCollectedOnOne) {
  Scene s(20000);
  mrv::GlGraphInputData data(&s.graph, &s.parameters);
  data.setElementWeight(s.weight);
  for (unsigned channels : {1u, 4u}) {
    mrv::DensityParts one, four;
    mrv::collectEdges(s.camera, &data, s.edges, channels, one, 1);
    mrv::collectEdges(s.camera, &data, s.edges, channels, four, 4);
    EXPECT_EQ(one.parts.size(), 1u);
    EXPECT_EQ(four.parts.size(), 4u);
    EXPECT_EQ(one.skipped, s.unsummable);
    EXPECT_EQ(four.skipped, s.unsummable);
    EXPECT_TRUE(four.complete);
    const splat::FixedImage a = draw(one, channels), b = draw(four, channels);
    EXPECT_EQ(a.data, b.data) << channels << " channels";
    EXPECT_NE(a.data, std::vector<std::int64_t>(a.data.size(), 0));
    // Element by element through DensityGeometry, the same again.
    splat::DensityElements serial;
    serial.channels = channels;
    mrv::DensityGeometry geometry(s.camera, serial);
    std::size_t left = 0;
    for (unsigned id : s.edges) left += !geometry.addEdge(&data, mrv::edge(id));
    EXPECT_EQ(left, s.unsummable);
    splat::FixedImage c(320, 200, channels);
    splat::rasterize(serial, c);
    EXPECT_EQ(c.data, a.data);
  }
}

// collectEdges reads what does not change per edge once, and the node positions from a table
// of every node projected once when the edges read about as many ends as there are nodes: on one
// thread it must give DensityGeometry's primitives bit for bit, in the same order.
TEST(DensityGeometry, CollectedEdgesAreTheDrawersPrimitivesInOrder) {
  struct Case {
    const char *name;
    unsigned every; // every how many-th edge is selected (1: all, the node table; 10: the layout)
    bool weighted, interpolate, capToNodes, depth, negative;
    unsigned channels;
  };
  const Case cases[] = {
      {"all edges, weighted", 1, true, false, false, false, false, 1},
      {"a tenth of the edges, weighted", 10, true, false, false, false, false, 1},
      {"all edges, colours", 1, false, false, false, false, false, 4},
      {"widths from the node sizes", 1, false, true, false, false, false, 1},
      {"widths capped at the node sizes", 1, false, false, true, false, false, 4},
      {"capped at negative node sizes", 1, true, false, true, false, true, 1},
      {"negative node sizes, not capped", 1, false, false, false, false, true, 1},
      {"both, a tenth of the edges", 10, true, true, true, false, true, 1},
      {"nodes in depth", 1, true, false, false, true, false, 1},
      {"nodes in depth, a tenth of the edges", 10, false, false, false, true, false, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(4000, c.depth, c.negative);
    s.parameters.setEdgeSizeInterpolate(c.interpolate);
    s.parameters.setEdgesMaxSizeToNodesSize(c.capToNodes);
    mrv::GlGraphInputData data(&s.graph, &s.parameters);
    if (c.weighted) data.setElementWeight(s.weight);
    std::vector<unsigned> ids;
    for (std::size_t i = 0; i < s.edges.size(); i += c.every) ids.push_back(s.edges[i]);
    mrv::DensityParts parts;
    mrv::collectEdges(s.camera, &data, ids, c.channels, parts, 1);
    ASSERT_EQ(parts.parts.size(), 1u);
    splat::DensityElements serial;
    serial.channels = c.channels;
    mrv::DensityGeometry geometry(s.camera, serial);
    std::size_t left = 0;
    for (unsigned id : ids) left += !geometry.addEdge(&data, mrv::edge(id));
    const splat::DensityElements &got = parts.parts[0];
    EXPECT_EQ(parts.skipped, left);
    EXPECT_GT(serial.triangleCount(), 0u);
    EXPECT_GT(serial.lineCount(), 0u);
    expectSameElements(got, serial);
  }
}

// The same for nodes: points, boxes thinner than a pixel in one dimension, boxes, negative
// sizes, weights that leave nodes out.
TEST(DensityGeometry, CollectedNodesAreTheDrawersPrimitivesInOrder) {
  struct Case {
    const char *name;
    unsigned every;
    bool weighted;
    unsigned channels;
  };
  const Case cases[] = {
      {"all nodes", 1, false, 1},
      {"all nodes, weighted", 1, true, 1},
      {"every third node, colours", 3, false, 4},
      {"every other node, weighted colours", 2, true, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(40000, false, true);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> w(0, 3);
    for (mrv::node n : s.graph.nodes()) {
      if (n.id % 3 == 0) s.size->setNodeValue(n, mrv::Size(0.1f, 0.2f, 1)); // a point
      if (n.id % 5 == 1) s.size->setNodeValue(n, mrv::Size(0.1f, 6.f, 1));  // a snapped band
      if (n.id % 7 == 2) s.size->setNodeValue(n, mrv::Size(4.f, -0.2f, 1));
      s.weight->setNodeValue(n, n.id % 31 == 4 ? -2.0 : w(rng));
    }
    mrv::GlGraphInputData data(&s.graph, &s.parameters);
    if (c.weighted) data.setElementWeight(s.weight);
    std::vector<unsigned> ids;
    for (mrv::node n : s.graph.nodes())
      if (n.id % c.every == 0) ids.push_back(n.id);
    mrv::DensityParts parts;
    mrv::collectNodes(s.camera, &data, ids, c.channels, parts, 1);
    ASSERT_EQ(parts.parts.size(), 1u);
    splat::DensityElements serial;
    serial.channels = c.channels;
    mrv::DensityGeometry geometry(s.camera, serial);
    std::size_t left = 0;
    for (unsigned id : ids) left += !geometry.addNode(&data, mrv::node(id));
    const splat::DensityElements &got = parts.parts[0];
    EXPECT_EQ(parts.skipped, left);
    if (c.weighted) {
      EXPECT_GT(left, 0u);
    }
    EXPECT_GT(serial.triangleCount(), 0u);
    EXPECT_GT(serial.pointCount(), 0u);
    expectSameElements(got, serial);
  }
}

TEST(DensityGeometry, AnEdgeOfTheEvenProfileIsReportedAsNotDrawn) {
  Scene s(50);
  s.parameters.setEvenEdgeDensity(true);
  mrv::GlGraphInputData data(&s.graph, &s.parameters);
  mrv::DensityParts parts;
  mrv::collectEdges(s.camera, &data, s.edges, 1, parts, 2);
  EXPECT_FALSE(parts.complete);
  s.parameters.setEvenEdgeDensity(false);
  mrv::collectEdges(s.camera, &data, s.edges, 1, parts, 2);
  EXPECT_TRUE(parts.complete);
}

TEST(DensityGeometry, EdgesOfTheEvenProfileTakenAsShadedTrianglesOnThreadsSumAsOnOne) {
  Scene s(20000);
  s.parameters.setEvenEdgeDensity(true);
  mrv::GlGraphInputData data(&s.graph, &s.parameters);
  data.setElementWeight(s.weight);
  for (unsigned channels : {1u, 4u}) {
    mrv::DensityParts one, four;
    one.takeShaded = four.takeShaded = true;
    mrv::collectEdges(s.camera, &data, s.edges, channels, one, 1);
    mrv::collectEdges(s.camera, &data, s.edges, channels, four, 4);
    EXPECT_TRUE(four.complete);
    ASSERT_EQ(four.shadedPointers().size(), 4u);
    EXPECT_EQ(four.skipped, s.unsummable);
    auto sums = [&](const mrv::DensityParts &parts) {
      splat::FixedImage img(320, 200, channels);
      splat::rasterize(parts.pointers(), img);
      splat::ShadedRasterizer().rasterize(parts.shadedPointers(), img);
      return img.data;
    };
    // As DensityGeometry gives them element by element.
    splat::DensityElements plain;
    plain.channels = channels;
    splat::ShadedTriangles shaded;
    shaded.channels = channels;
    mrv::DensityGeometry geometry(s.camera, plain);
    geometry.setShadedOutput(&shaded);
    for (unsigned id : s.edges) geometry.addEdge(&data, mrv::edge(id));
    splat::FixedImage serial(320, 200, channels);
    splat::rasterizeShaded(shaded, serial);
    EXPECT_EQ(plain.triangleCount() + plain.lineCount(), 0u);
    EXPECT_NE(serial.data, std::vector<std::int64_t>(serial.data.size(), 0));
    EXPECT_EQ(sums(one), serial.data) << channels << " channels";
    EXPECT_EQ(sums(four), serial.data) << channels << " channels";
  }
}

} // namespace
