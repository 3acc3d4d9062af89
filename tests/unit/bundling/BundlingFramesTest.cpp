// The bundler on its CPU path (no GL context) in views whose world-to-pixel frames have
// non-zero, unequal offsets and scales other than 1: the bends come back to the world through
// the frame, so a mix-up of the axes' offsets or the scale shows in world coordinates.
#include "BundleQuality.h"
#include "EdgeBundler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Frame {
  double scale, ox, oy;
};

// Offsets of both signs, unequal, large against the view and against each other.
const Frame kFrames[] = {{2.0, 300.0, -150.0}, {0.5, -40.0, 900.0}, {37.0, 12.5, 512.0}, {1.0, 0.0, 250.0}};

// A graph laid out so that it falls at given view pixels in a 400 x 400 view under a frame.
struct ViewGraph {
  std::unique_ptr<mrv::Graph> graph = std::make_unique<mrv::Graph>();
  mrv::LayoutProperty *layout = graph->getProperty<mrv::LayoutProperty>("viewLayout");
  Frame f;
  explicit ViewGraph(const Frame &frame) : f(frame) {}
  mrv::node at(double px, double py) {
    const mrv::node n = graph->addNode();
    layout->setNodeValue(n, mrv::Coord(float((px - f.ox) / f.scale), float((py - f.oy) / f.scale), 0.f));
    return n;
  }
  mrv::edge edge(double x0, double y0, double x1, double y1) { return graph->addEdge(at(x0, y0), at(x1, y1)); }
  mrv::BundlingFrame frame() const {
    mrv::BundlingFrame b;
    b.scale = f.scale, b.ox = f.ox, b.oy = f.oy, b.width = 400, b.height = 400;
    return b;
  }
  // A bend in view pixels.
  mrv::Point2 toView(const mrv::Coord &c) const { return {c.x * f.scale + f.ox, c.y * f.scale + f.oy}; }
  mrv::BundlingResult run(mrv::BundlingParameters p) const {
    p.splat = mrv::SplatPath::Cpu;
    return mrv::bundleEdges(*graph, *layout, frame(), p);
  }
  // The edge's polyline in world coordinates, ends included.
  std::vector<mrv::Point2> polyline(const mrv::BundlingResult &r, mrv::edge e) const {
    const mrv::Coord a = layout->getNodeValue(graph->source(e)), b = layout->getNodeValue(graph->target(e));
    std::vector<mrv::Point2> l{{a.x, a.y}};
    for (const mrv::Coord &c : r.bends.at(e.id)) l.push_back({c.x, c.y});
    l.push_back({b.x, b.y});
    return l;
  }
};

std::string describe(const Frame &f) {
  return "scale " + std::to_string(f.scale) + ", offsets " + std::to_string(f.ox) + ", " + std::to_string(f.oy);
}

TEST(BundlingFrames, ALoneEdgeKeepsItsBendsOnItsChord) {
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(describe(f));
    ViewGraph g(f);
    const mrv::edge e = g.edge(40, 60, 340, 250);
    mrv::BundlingParameters p;
    p.simplify = 0.f; // every sample, to test each against the chord
    const mrv::BundlingResult r = g.run(p);
    ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
    ASSERT_GT(r.bends[e.id].size(), 20u);
    const mrv::Point2 a{40, 60}, b{340, 250};
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    double worst = 0, lo = 1, hi = 0;
    for (const mrv::Coord &c : r.bends[e.id]) {
      const mrv::Point2 v = g.toView(c);
      worst = std::max(worst, std::fabs((v[0] - a[0]) * (b[1] - a[1]) - (v[1] - a[1]) * (b[0] - a[0])) / len);
      const double t = ((v[0] - a[0]) * (b[0] - a[0]) + (v[1] - a[1]) * (b[1] - a[1])) / (len * len);
      lo = std::min(lo, t), hi = std::max(hi, t);
    }
    EXPECT_LT(worst, 0.25) << "pixels off the chord";
    // The bends run from near one end to near the other: a sample away, not beyond.
    EXPECT_GT(lo, 0.0);
    EXPECT_LT(lo, 2 * p.spacing / len);
    EXPECT_LT(hi, 1.0);
    EXPECT_GT(hi, 1.0 - 2 * p.spacing / len);
  }
}

TEST(BundlingFrames, ParallelEdgesBundleTowardEachOtherAndKeepTheirEnds) {
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(describe(f));
    ViewGraph g(f);
    const double gap = 6;
    const mrv::edge a = g.edge(50, 180, 350, 190), b = g.edge(50, 180 + gap, 350, 190 + gap);
    mrv::BundlingParameters p;
    p.simplify = 0.f; // matched by index
    const mrv::BundlingResult r = g.run(p);
    ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
    const auto la = g.polyline(r, a), lb = g.polyline(r, b);
    ASSERT_EQ(la.size(), lb.size());
    ASSERT_GT(la.size(), 20u);
    const size_t mid = la.size() / 2;
    const mrv::Point2 ma = g.toView({float(la[mid][0]), float(la[mid][1]), 0}),
                      mb = g.toView({float(lb[mid][0]), float(lb[mid][1]), 0});
    EXPECT_LT(std::hypot(ma[0] - mb[0], ma[1] - mb[1]), 0.5 * gap) << "pixels apart in the middle";
    // Toward each other: each middle moved from its own chord toward the other's, by about as much.
    const double ya = ma[1] - (185.0), yb = mb[1] - (185.0 + gap);
    EXPECT_GT(ya, 0.5);
    EXPECT_LT(yb, -0.5);
    EXPECT_NEAR(ya, -yb, 0.1 * gap);
    // The nodes did not move and the polylines leave from them: the first and last bends lie
    // within two samples of their nodes, in view pixels.
    for (const auto *l : {&la, &lb}) {
      const mrv::Point2 s = g.toView({float((*l)[0][0]), float((*l)[0][1]), 0}),
                        s1 = g.toView({float((*l)[1][0]), float((*l)[1][1]), 0});
      const mrv::Point2 t = g.toView({float(l->back()[0]), float(l->back()[1]), 0}),
                        t1 = g.toView({float((*l)[l->size() - 2][0]), float((*l)[l->size() - 2][1]), 0});
      EXPECT_NEAR(s[0], 50, 1e-3);
      EXPECT_NEAR(t[0], 350, 1e-3);
      EXPECT_LT(std::hypot(s1[0] - s[0], s1[1] - s[1]), 2 * p.spacing);
      EXPECT_LT(std::hypot(t1[0] - t[0], t1[1] - t[1]), 2 * p.spacing);
    }
  }
}

// Twenty edges between two jittered clusters, nearly parallel: bundled they form one bundle
// (the ink falls), and the smoothing keeps the bundle a smooth curve: its turns are smaller with
// the default smoothing than without any, and small in absolute terms.
TEST(BundlingFrames, NoisyNearParallelEdgesBundleIntoASmoothCurve) {
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(describe(f));
    ViewGraph g(f);
    unsigned seed = 99;
    auto jitter = [&] { return double((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65535.0 * 30.0 - 15.0; };
    std::vector<mrv::Point2> nodes;
    for (int i = 0; i < 20; ++i) g.edge(60 + jitter(), 150 + jitter(), 340 + jitter(), 250 + jitter());
    for (mrv::node n : g.graph->nodes()) {
      const mrv::Coord c = g.layout->getNodeValue(n);
      nodes.push_back({c.x, c.y});
    }
    const mrv::QualityGrid grid = mrv::QualityGrid::fitted(nodes);
    auto quality = [&](const mrv::BundlingParameters &p) {
      const mrv::BundlingResult r = g.run(p);
      EXPECT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
      std::vector<std::vector<mrv::Point2>> lines;
      for (mrv::edge e : g.graph->edges()) lines.push_back(g.polyline(r, e));
      return mrv::measureBundles(lines, grid);
    };
    const mrv::BundleQuality smooth = quality(mrv::BundlingParameters());
    mrv::BundlingParameters rough;
    rough.smoothPasses = 0;
    const mrv::BundleQuality unsmoothed = quality(rough);
    EXPECT_LT(smooth.inkRatio, 0.6);
    EXPECT_LT(smooth.meanTurn, unsmoothed.meanTurn);
    EXPECT_LT(smooth.p99Turn, unsmoothed.p99Turn);
    EXPECT_LT(smooth.medianTurn, 4.0);
    EXPECT_LT(smooth.p99Turn, 10.0); // seen: 6 with the smoothing, 32 without
  }
}

// Crossing edges pull samples every way, so the last moves, at the smallest kernel, leave kinks
// at the scale of the samples that the smoothing after the last resampling removes: the turns
// stay below bounds that the same runs without those passes exceed (seen: mean 1.8-1.9 and 99th
// percentile 7.2-7.6 degrees with them, 2.4-2.6 and 9.5-10.0 without).
TEST(BundlingFrames, TheLastSmoothingLeavesCrossingBundlesFreeOfKinks) {
  for (unsigned seed : {104u, 105u, 106u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    ViewGraph g(kFrames[0]);
    auto next = [&] { return double((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65535.0 * 380.0 + 10.0; };
    for (int i = 0; i < 200; ++i) {
      const double x0 = next(), y0 = next(), x1 = next(), y1 = next();
      g.edge(x0, y0, x1, y1);
    }
    std::vector<mrv::Point2> nodes;
    for (mrv::node n : g.graph->nodes()) {
      const mrv::Coord c = g.layout->getNodeValue(n);
      nodes.push_back({c.x, c.y});
    }
    mrv::BundlingParameters p;
    p.simplify = 0.f; // every sample as bundled
    const mrv::BundlingResult r = g.run(p);
    ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
    std::vector<std::vector<mrv::Point2>> lines;
    for (mrv::edge e : g.graph->edges()) lines.push_back(g.polyline(r, e));
    const mrv::BundleQuality q = mrv::measureBundles(lines, mrv::QualityGrid::fitted(nodes));
    EXPECT_LT(q.inkRatio, 0.8) << "the edges did not bundle";
    EXPECT_LT(q.meanTurn, 2.15);
    EXPECT_LT(q.p99Turn, 8.5);
  }
}

} // namespace

namespace {

// A run whose estimate exceeds its budget is refused before it starts, naming the figures; one
// within it runs. The estimate grows with the samples: finer spacing, more bytes.
TEST(BundlingBudget, ARunBeyondItsBudgetIsRefusedUpFrontWithTheFigures) {
  ViewGraph g(kFrames[0]);
  for (int i = 0; i < 200; ++i) g.edge(10, 10 + i, 390, 390 - i);
  mrv::BundlingParameters p;
  p.memoryBudget = size_t(1) << 30;
  const mrv::BundlingResult fits = g.run(p);
  ASSERT_EQ(fits.status, mrv::BundlingResult::Done) << fits.message;
  const mrv::BundlingFootprint f = fits.footprint;
  EXPECT_GT(f.samples, 200u * 2);
  EXPECT_GT(f.bytes, 16 * f.samples);
  p.spacing = 1.f;
  const mrv::BundlingResult finer = g.run(p);
  EXPECT_GT(finer.footprint.samples, 4 * f.samples);
  EXPECT_GT(finer.footprint.bytes, f.bytes);

  p.spacing = 5.f;
  p.memoryBudget = f.bytes - 1;
  const mrv::BundlingResult refused = g.run(p);
  EXPECT_EQ(refused.status, mrv::BundlingResult::Refused);
  EXPECT_TRUE(refused.iterations.empty()) << "it ran before refusing";
  for (const auto &b : refused.bends) EXPECT_TRUE(b.empty());
  EXPECT_NE(refused.message.find("200 edges"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find(std::to_string(f.samples) + " samples"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find("MiB"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find("budget"), std::string::npos) << refused.message;
}

TEST(BundlingBudget, TheBudgetParameterIsInMiB) {
  mrv::BundlingParameters p;
  std::string error;
  ASSERT_TRUE(mrv::setBundlingParameter(p, "budget", "3", &error)) << error;
  EXPECT_EQ(p.memoryBudget, size_t(3) << 20);
  EXPECT_FALSE(mrv::setBundlingParameter(p, "budget", "-1", &error));
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

} // namespace
