// The element geometry handed to the CPU engine, without GL: collected on several threads it sums
// to the same image as collected on one, weights leave out what the drawers leave out, and a
// shape the engine cannot draw is reported.
#include "engine/DensityRaster.h"
#include "mrv/Camera.h"
#include "mrv/DensityGeometry.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"
#include "mrv/GlScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

  explicit Scene(int n) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0, 100), width(0.01f, 2.f), w(0, 4);
    std::vector<mrv::node> nodes;
    for (int i = 0; i < n / 4; ++i) {
      nodes.push_back(graph.addNode());
      layout->setNodeValue(nodes.back(), mrv::Coord(pos(rng), pos(rng), 0));
      size->setNodeValue(nodes.back(), mrv::Size(1, 1, 1));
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

TEST(DensityGeometry, BinnedAsMadeTheGeometrySumsAsInParts) {
  Scene s(20000);
  mrv::GlGraphInputData data(&s.graph, &s.parameters);
  data.setElementWeight(s.weight);
  std::vector<unsigned> nodes;
  for (mrv::node n : s.graph.nodes()) nodes.push_back(n.id);
  struct Case {
    const char *name;
    std::array<int, 4> viewport;
    unsigned threads;
  };
  const Case cases[] = {
      {"whole target, one thread", {0, 0, 320, 200}, 1},
      {"whole target, three threads", {0, 0, 320, 200}, 3},
      {"a viewport inside the target, seven threads", {37, 21, 201, 133}, 7},
      {"a viewport reaching past the target", {-15, 150, 400, 90}, 2},
      {"a viewport outside the target", {330, 0, 20, 20}, 2},
  };
  mrv::BinnedDensity binned; // kept from case to case, as a frame keeps it
  splat::DensityRasterizer rasterizer;
  for (const Case &c : cases)
    for (bool edges : {true, false}) {
      splat::Workers workers(c.threads);
      const std::vector<unsigned> &ids = edges ? s.edges : nodes;
      data.setElementWeight(edges ? s.weight : nullptr); // the scene weighs its edges only
      mrv::DensityParts parts;
      if (edges) {
        mrv::collectEdges(s.camera, &data, ids, 1, parts, workers);
        mrv::collectEdges(s.camera, &data, ids, 320, 200, c.viewport, binned, workers);
      } else {
        mrv::collectNodes(s.camera, &data, ids, 1, parts, workers);
        mrv::collectNodes(s.camera, &data, ids, 320, 200, c.viewport, binned, workers);
      }
      EXPECT_EQ(binned.skipped, parts.skipped) << c.name;
      EXPECT_TRUE(binned.complete) << c.name;
      splat::RasterOptions o;
      o.viewport = c.viewport;
      o.workers = &workers;
      splat::FixedImage a(320, 200), b(320, 200);
      const splat::RasterStats fromParts = splat::rasterize(parts.pointers(), a, o);
      const splat::RasterStats fromBins = rasterizer.rasterize(binned.bins, b, o);
      EXPECT_EQ(a.data, b.data) << c.name << (edges ? ", edges" : ", nodes");
      EXPECT_EQ(a.magnitude, b.magnitude) << c.name;
      EXPECT_EQ(fromParts.fragments, fromBins.fragments) << c.name;
      // Drawn over an image holding anything, with the floats alongside: the same sums.
      splat::FixedImage over(320, 200);
      std::fill(over.data.begin(), over.data.end(), 12345);
      over.magnitude = 99;
      std::vector<float> floats(7, 1.f);
      EXPECT_EQ(rasterizer.draw(binned.bins, over, floats, o).fragments, fromBins.fragments) << c.name;
      EXPECT_EQ(over.data, a.data) << c.name;
      EXPECT_EQ(over.magnitude, a.magnitude) << c.name;
      EXPECT_EQ(floats, a.toFloat(1)) << c.name;
      if (c.viewport[0] < 320) {
        EXPECT_NE(b.data, std::vector<std::int64_t>(b.data.size(), 0)) << c.name;
      }
    }
}

TEST(DensityGeometry, AnEdgeOfTheEvenProfileIsReportedAsNotDrawn) {
  Scene s(50);
  s.parameters.setEvenEdgeDensity(true);
  mrv::GlGraphInputData data(&s.graph, &s.parameters);
  mrv::DensityParts parts;
  mrv::BinnedDensity binned;
  splat::Workers workers(2);
  mrv::collectEdges(s.camera, &data, s.edges, 1, parts, 2);
  mrv::collectEdges(s.camera, &data, s.edges, 320, 200, {0, 0, 320, 200}, binned, workers);
  EXPECT_FALSE(parts.complete);
  EXPECT_FALSE(binned.complete);
  s.parameters.setEvenEdgeDensity(false);
  mrv::collectEdges(s.camera, &data, s.edges, 1, parts, 2);
  mrv::collectEdges(s.camera, &data, s.edges, 320, 200, {0, 0, 320, 200}, binned, workers);
  EXPECT_TRUE(parts.complete);
  EXPECT_TRUE(binned.complete);
}

} // namespace
