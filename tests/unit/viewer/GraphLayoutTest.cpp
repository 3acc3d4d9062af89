// Layouts: finite, spread and repeatable for each method; cancellable while igraph runs.
#include "core/GraphLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace splat;

namespace {

// Two communities joined by one edge, plus a self loop, a double edge and an isolated node.
std::unique_ptr<mrv::Graph> sampleGraph() {
  auto g = std::make_unique<mrv::Graph>();
  g->addNodes(61);
  std::mt19937 rng(3);
  for (unsigned c = 0; c < 2; ++c)
    for (int i = 0; i < 80; ++i)
      g->addEdge(mrv::node(c * 30 + rng() % 30), mrv::node(c * 30 + rng() % 30));
  g->addEdge(mrv::node(0), mrv::node(30));
  g->addEdge(mrv::node(4), mrv::node(4));
  g->addEdge(mrv::node(7), mrv::node(8));
  g->addEdge(mrv::node(7), mrv::node(8));
  return g;
}

// Anchored with fewer anchors than the sample's nodes, so that its propagation runs.
constexpr unsigned kSampleAnchors = 10;

std::vector<mrv::Coord> run(const mrv::Graph &g, LayoutMethod method, int seed) {
  mrv::Graph scratch;
  mrv::LayoutProperty layout(&scratch);
  LayoutOptions o;
  o.method = method;
  o.seed = seed;
  o.anchors = kSampleAnchors;
  computeLayout(g, layout, o);
  std::vector<mrv::Coord> r;
  for (mrv::node n : g.nodes()) r.push_back(layout.getNodeValue(n));
  return r;
}

float meanDistance(const std::vector<mrv::Coord> &p, unsigned a0, unsigned a1, unsigned b0, unsigned b1) {
  double sum = 0;
  unsigned count = 0;
  for (unsigned i = a0; i < a1; ++i)
    for (unsigned j = b0; j < b1; ++j)
      if (i != j) {
        sum += (p[i] - p[j]).norm();
        ++count;
      }
  return static_cast<float>(sum / count);
}

} // namespace

TEST(GraphLayout, EachMethodIsFiniteRepeatableAndKeepsCommunitiesTogether) {
  auto g = sampleGraph();
  for (LayoutMethod method : {LayoutMethod::FruchtermanReingold, LayoutMethod::DrL, LayoutMethod::Anchored}) {
    SCOPED_TRACE(static_cast<int>(method));
    const auto p = run(*g, method, 42);
    ASSERT_EQ(p.size(), 61u);
    for (const mrv::Coord &c : p) {
      EXPECT_TRUE(c.isFinite()) << c;
      EXPECT_EQ(c.z, 0.f);
    }
    EXPECT_EQ(run(*g, method, 42), p);
    EXPECT_NE(run(*g, method, 43), p);
    // A force-directed layout puts a community's nodes nearer each other than the other's.
    EXPECT_LT(meanDistance(p, 0, 30, 0, 30), meanDistance(p, 0, 30, 30, 60));
    EXPECT_LT(meanDistance(p, 30, 60, 30, 60), meanDistance(p, 0, 30, 30, 60));
  }
}

TEST(GraphLayout, CancelStopsInsideIgraphAndLeavesTheLayoutUntouched) {
  auto g = sampleGraph();
  for (LayoutMethod method : {LayoutMethod::FruchtermanReingold, LayoutMethod::DrL, LayoutMethod::Anchored}) {
    SCOPED_TRACE(static_cast<int>(method));
    mrv::Graph scratch;
    mrv::LayoutProperty layout(&scratch);
    layout.setAllNodeValue(mrv::Coord(5, 5, 5));
    int calls = 0;
    LayoutOptions o;
    o.method = method;
    o.anchors = kSampleAnchors;
    o.progress = [&](double f, const QString &stage) {
      EXPECT_EQ(stage, "Computing layout");
      EXPECT_GE(f, 0.0);
      EXPECT_LE(f, 1.0);
      return ++calls < 20;
    };
    EXPECT_THROW(computeLayout(*g, layout, o), GraphLoadCancelled);
    EXPECT_EQ(calls, 20) << "polled while running, stopped at the first refusal";
    for (mrv::node n : g->nodes()) EXPECT_EQ(layout.getNodeValue(n), mrv::Coord(5, 5, 5));
    // igraph's state survives the interruption.
    EXPECT_EQ(run(*g, method, 42), run(*g, method, 42));
  }
}

TEST(GraphLayout, TinyGraphsGetFinitePositions) {
  for (LayoutMethod method : {LayoutMethod::Automatic, LayoutMethod::Anchored})
    for (unsigned n : {1u, 2u, 5u}) {
      mrv::Graph g;
      g.addNodes(n);
      for (const mrv::Coord &c : run(g, method, 1)) EXPECT_TRUE(c.isFinite()) << c;
    }
}

TEST(GraphLayout, TheMethodFollowsTheGraphsSize) {
  const struct {
    unsigned nodes;
    LayoutMethod method;
  } rows[] = {{1, LayoutMethod::FruchtermanReingold},
              {kExactLayoutMaxNodes, LayoutMethod::FruchtermanReingold},
              {kExactLayoutMaxNodes + 1, LayoutMethod::DrL},
              {kDrLMaxNodes, LayoutMethod::DrL},
              {kDrLMaxNodes + 1, LayoutMethod::Anchored},
              {1000000, LayoutMethod::Anchored}};
  for (const auto &row : rows) EXPECT_EQ(chooseLayoutMethod(row.nodes), row.method) << row.nodes;
}

// A ring of cliques, some isolated nodes and a separate path: every node placed, edges short
// against the layout's extent, components the anchors do not reach placed too.
TEST(GraphLayout, AnchoredPlacesEveryNodeNearItsNeighbours) {
  mrv::Graph g;
  constexpr unsigned kCliques = 200, kSize = 6, kIsolated = 7, kPath = 40;
  g.addNodes(kCliques * kSize + kIsolated + kPath);
  for (unsigned c = 0; c < kCliques; ++c) {
    for (unsigned i = 0; i < kSize; ++i)
      for (unsigned j = i + 1; j < kSize; ++j) g.addEdge(mrv::node(c * kSize + i), mrv::node(c * kSize + j));
    g.addEdge(mrv::node(c * kSize), mrv::node(((c + 1) % kCliques) * kSize + 1));
  }
  const unsigned path0 = kCliques * kSize + kIsolated;
  for (unsigned i = 0; i + 1 < kPath; ++i) g.addEdge(mrv::node(path0 + i), mrv::node(path0 + i + 1));

  mrv::Graph scratch;
  mrv::LayoutProperty layout(&scratch);
  LayoutOptions o;
  o.method = LayoutMethod::Anchored;
  o.anchors = 50;
  double last = -1;
  o.progress = [&](double f, const QString &) {
    EXPECT_GE(f, last) << "progress never goes back";
    last = f;
    return true;
  };
  computeLayout(g, layout, o);
  EXPECT_EQ(last, 1.0);

  std::vector<mrv::Coord> p;
  for (mrv::node n : g.nodes()) p.push_back(layout.getNodeValue(n));
  float lo = p[0].x, hi = p[0].x;
  for (const mrv::Coord &c : p) {
    ASSERT_TRUE(c.isFinite()) << c;
    lo = std::min({lo, c.x, c.y});
    hi = std::max({hi, c.x, c.y});
  }
  double edgeSum = 0, randomSum = 0;
  std::mt19937 rng(1);
  for (mrv::edge e : g.edges()) {
    edgeSum += (p[g.source(e).id] - p[g.target(e).id]).norm();
    randomSum += (p[rng() % p.size()] - p[rng() % p.size()]).norm();
  }
  EXPECT_LT(edgeSum, 0.25 * randomSum) << "edges are much shorter than random pairs";
  // Isolated nodes are strewn, not stacked.
  EXPECT_NE(p[kCliques * kSize], p[kCliques * kSize + 1]);
  // Not all on one spot: the path is spread along its length.
  EXPECT_GT((p[path0] - p[path0 + kPath - 1]).norm(), 0.f);
  EXPECT_GT(hi - lo, 0.f);
}

// The frame is set by the largest connected part: components of their own (paths with several
// anchors joined only to each other, lone edges with one) are placed inside its extent, not where
// the coarse force layout pushed them, far out, which would shrink the main part to a corner.
TEST(GraphLayout, AnchoredPlacesSmallComponentsInsideTheMainOnesExtent) {
  mrv::Graph g;
  constexpr unsigned kMain = 1500, kPaths = 12, kPathLength = 30, kPairs = 20;
  g.addNodes(kMain + kPaths * kPathLength + 2 * kPairs);
  std::mt19937 rng(5);
  for (unsigned i = 0; i < 3 * kMain; ++i) g.addEdge(mrv::node(rng() % kMain), mrv::node(rng() % kMain));
  for (unsigned p = 0; p < kPaths; ++p)
    for (unsigned i = 0; i + 1 < kPathLength; ++i)
      g.addEdge(mrv::node(kMain + p * kPathLength + i), mrv::node(kMain + p * kPathLength + i + 1));
  const unsigned pairs0 = kMain + kPaths * kPathLength;
  for (unsigned i = 0; i < kPairs; ++i) g.addEdge(mrv::node(pairs0 + 2 * i), mrv::node(pairs0 + 2 * i + 1));

  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    mrv::Graph scratch;
    mrv::LayoutProperty layout(&scratch);
    LayoutOptions o;
    o.method = LayoutMethod::Anchored;
    o.anchors = 300; // about six to a path, one to every fourth pair
    o.seed = seed;
    computeLayout(g, layout, o);
    mrv::Coord lo = layout.getNodeValue(mrv::node(0)), hi = lo;
    for (unsigned v = 0; v < kMain; ++v) {
      const mrv::Coord c = layout.getNodeValue(mrv::node(v));
      lo = mrv::Coord(std::min(lo.x, c.x), std::min(lo.y, c.y), 0.f);
      hi = mrv::Coord(std::max(hi.x, c.x), std::max(hi.y, c.y), 0.f);
    }
    const float w = hi.x - lo.x, h = hi.y - lo.y;
    ASSERT_GT(w, 0.f);
    ASSERT_GT(h, 0.f);
    int outside = 0;
    for (unsigned v = kMain; v < g.numberOfNodes(); ++v) {
      const mrv::Coord c = layout.getNodeValue(mrv::node(v));
      // A cell's offsets reach a little past its anchor.
      outside += c.x < lo.x - 0.1f * w || c.x > hi.x + 0.1f * w || c.y < lo.y - 0.1f * h || c.y > hi.y + 0.1f * h;
    }
    EXPECT_EQ(outside, 0) << "of " << g.numberOfNodes() - kMain << " nodes in small components";
  }
}
