// The bundler against a CPU reference of one iteration, and what bundling must and must not do
// to small graphs: close edges attract, lone and symmetric ones keep their shape, ends stay,
// bad edges stay straight, the caller's GL state and objects are untouched.
#include "support/GlTestSupport.h"
#include "support/Polylines.h"

#include "EdgeBundler.h"

#include "mrv/GlShaderProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testsupport;

namespace {

// One world unit per view pixel, origin at the lower left.
mrv::BundlingFrame pixelFrame(int w, int h) {
  mrv::BundlingFrame f;
  f.width = w;
  f.height = h;
  return f;
}

// A GL context for the bundler, and a graph.
struct Fixture {
  TestGraph g;
  std::unique_ptr<ViewWindow> window;
  explicit Fixture(int w = 64, int h = 64) {
    window = std::make_unique<ViewWindow>(w, h, g.graph.get());
    window->makeCurrent();
  }
  // Edges between seeded random points of the square 5 .. 195; with a reach, each edge's second
  // end at most that far from its first along each axis.
  void randomEdges(int count, unsigned int seed, float reach = 0.f) {
    auto next = [&] { return float((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65535.f * 190.f + 5.f; };
    for (int i = 0; i < count; ++i) {
      if (!(reach > 0.f)) {
        g.edge(g.node(next(), next()), g.node(next(), next()));
        continue;
      }
      const float x = next(), y = next(), u = next(), v = next();
      g.edge(g.node(x, y), g.node(std::clamp(x + (u - 100.f) / 95.f * reach, 5.f, 195.f),
                                  std::clamp(y + (v - 100.f) / 95.f * reach, 5.f, 195.f)));
    }
  }
  mrv::BundlingResult run(const mrv::BundlingParameters &p, int w, int h, const mrv::BundlingProgress &progress = {}) {
    window->makeCurrent();
    return mrv::bundleEdges(*g.graph, *g.layout, pixelFrame(w, h), p, progress);
  }
};

// One iteration on the CPU in double precision, written from the method's description: splat
// the samples with bilinear weights, Gaussian blur (sigma a third of the kernel radius, taps to
// the radius, borders clamped), central differences, bilinear look-up, a step along the
// normalised gradient, resample.
std::vector<std::vector<mrv::Point2>> referenceIteration(const std::vector<std::vector<mrv::Point2>> &lines,
                                                         const mrv::BundlingResult::Grid &grid, double h,
                                                         double step, double spacing) {
  const int W = grid.width, H = grid.height;
  std::vector<double> d(size_t(W) * H, 0.0);
  auto at = [&](std::vector<double> &f, int x, int y) -> double & {
    return f[size_t(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)];
  };
  for (const auto &line : lines)
    for (const mrv::Point2 &p : line) {
      const double u = (p[0] - grid.x0) * grid.cell - 0.5, v = (p[1] - grid.y0) * grid.cell - 0.5;
      const int i = int(std::floor(u)), j = int(std::floor(v));
      const double tu = u - i, tv = v - j;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int x = i + dx, y = j + dy;
          if (x < 0 || y < 0 || x >= W || y >= H) continue;
          at(d, x, y) += (dx ? tu : 1 - tu) * (dy ? tv : 1 - tv);
        }
    }
  const double hc = h * grid.cell, sigma = std::max(hc / 3, 0.3);
  const int r = std::max(1, int(std::ceil(hc)));
  std::vector<double> k(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-i * i / (2 * sigma * sigma));
  for (double &w : k) w /= sum;
  std::vector<double> tmp(d.size()), f(d.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i) s += k[i + r] * at(d, x + i, y);
      at(tmp, x, y) = s;
    }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i) s += k[i + r] * at(tmp, x, y + i);
      at(f, x, y) = s;
    }
  std::vector<std::vector<mrv::Point2>> out;
  for (auto line : lines) {
    for (size_t n = 1; n + 1 < line.size(); ++n) {
      const double u = (line[n][0] - grid.x0) * grid.cell - 0.5, v = (line[n][1] - grid.y0) * grid.cell - 0.5;
      const int i = int(std::floor(u)), j = int(std::floor(v));
      const double tu = u - i, tv = v - j;
      double g[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int x = std::clamp(i + dx, 0, W - 1), y = std::clamp(j + dy, 0, H - 1);
          const double wt = (dx ? tu : 1 - tu) * (dy ? tv : 1 - tv);
          g[0] += wt * 0.5 * (at(f, x + 1, y) - at(f, x - 1, y));
          g[1] += wt * 0.5 * (at(f, x, y + 1) - at(f, x, y - 1));
          g[2] += wt * at(f, x, y);
        }
      const double len = std::hypot(g[0], g[1]);
      if (!(len > 0) || !(g[2] > 0)) continue;
      const double norm = std::max(len, 0.1 / hc * g[2]);
      line[n][0] += step * h * g[0] / norm;
      line[n][1] += step * h * g[1] / norm;
    }
    out.push_back(mrv::resamplePolyline(line, spacing));
  }
  return out;
}

std::vector<mrv::Point2> polylineOf(const TestGraph &g, const mrv::BundlingResult &r, mrv::edge e) {
  std::vector<mrv::Point2> line;
  const mrv::Coord a = g.layout->getNodeValue(g.graph->source(e)), b = g.layout->getNodeValue(g.graph->target(e));
  line.push_back({a.x, a.y});
  for (const mrv::Coord &c : r.bends.at(e.id)) line.push_back({c.x, c.y});
  line.push_back({b.x, b.y});
  return line;
}

// Both splat paths, on a grid of one cell per pixel and on a coarser one (cells of about two
// pixels, so that samples fall anywhere inside cells and the kernel spans few of them).
TEST(Bundling, OneIterationMatchesTheCpuReference) {
  struct Row {
    mrv::SplatPath path;
    int resolution;
  };
  for (const Row &row : {Row{mrv::SplatPath::Gpu, 4096}, Row{mrv::SplatPath::Cpu, 4096}, Row{mrv::SplatPath::Gpu, 36},
                         Row{mrv::SplatPath::Cpu, 36}}) {
  const bool onCpu = row.path == mrv::SplatPath::Cpu;
  SCOPED_TRACE(::testing::Message() << (onCpu ? "cpu" : "gpu") << " splat, grid " << row.resolution);
  Fixture f;
  // Three edges close enough to pull at each other, none axis-aligned, ends off cell centres.
  const mrv::edge e0 = f.g.edge(f.g.node(5.3f, 10.2f), f.g.node(58.1f, 21.7f));
  const mrv::edge e1 = f.g.edge(f.g.node(6.9f, 17.4f), f.g.node(55.2f, 15.1f));
  const mrv::edge e2 = f.g.edge(f.g.node(12.6f, 30.8f), f.g.node(49.7f, 8.3f));
  mrv::BundlingParameters p;
  p.iterations = 1;
  p.smoothPasses = 0;
  p.kernel = 0.1f; // 6.4 pixels
  p.spacing = 4.f;  // above half the kernel: the edges are sampled and resampled at this spacing
  p.resolution = row.resolution;
  p.splat = row.path;
  p.simplify = 0.f; // every moved sample, to compare one by one
  const mrv::BundlingResult r = f.run(p, 64, 64);
  ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
  EXPECT_EQ(r.splatOnCpu, onCpu);
  if (row.resolution == 4096) {
    ASSERT_EQ(r.grid.cell, 1.0);
  } else {
    ASSERT_LT(r.grid.cell, 0.6);
  }

  std::vector<std::vector<mrv::Point2>> straight;
  for (mrv::edge e : {e0, e1, e2}) {
    const mrv::Coord a = f.g.layout->getNodeValue(f.g.graph->source(e)), b = f.g.layout->getNodeValue(f.g.graph->target(e));
    straight.push_back(mrv::resamplePolyline({{a.x, a.y}, {b.x, b.y}}, p.spacing));
  }
  const auto expected = referenceIteration(straight, r.grid, 6.4, p.step, p.spacing);
  double maxError = 0, maxMove = 0;
  for (size_t k = 0; k < 3; ++k) {
    const std::vector<mrv::Point2> got = polylineOf(f.g, r, mrv::edge(unsigned(k)));
    ASSERT_EQ(got.size(), expected[k].size()) << "edge " << k;
    for (size_t i = 0; i < got.size(); ++i) {
      // Bends are stored in single precision: 1e-5 of 64 pixels.
      maxError = std::max(maxError, std::hypot(got[i][0] - expected[k][i][0], got[i][1] - expected[k][i][1]));
      maxMove = std::max(maxMove, std::hypot(got[i][0] - straight[k][std::min(i, straight[k].size() - 1)][0],
                                             got[i][1] - straight[k][std::min(i, straight[k].size() - 1)][1]));
    }
  }
  // The GPU blurs in single precision: within 0.01 pixel of a move of about 1.9 pixels.
  EXPECT_LT(maxError, 0.01);
  EXPECT_GT(maxMove, 1.0) << "the samples did not move";
  }
}

TEST(Bundling, CloseParallelEdgesAttractWhileFarOnesAndTheirEndsStay) {
  struct Row {
    float gap;    // pixels between the two edges
    bool attract; // middles come closer
  };
  for (const Row &row : {Row{4.f, true}, Row{8.f, true}, Row{40.f, false}}) {
    SCOPED_TRACE(::testing::Message() << "gap " << row.gap);
    Fixture f(64, 64);
    const float y = 20.f;
    const mrv::edge a = f.g.edge(f.g.node(20.f, y), f.g.node(180.f, y));
    const mrv::edge b = f.g.edge(f.g.node(20.f, y + row.gap), f.g.node(180.f, y + row.gap));
    const std::vector<mrv::Coord> nodesBefore = {f.g.layout->getNodeValue(mrv::node(0)), f.g.layout->getNodeValue(mrv::node(1)),
                                                 f.g.layout->getNodeValue(mrv::node(2)), f.g.layout->getNodeValue(mrv::node(3))};
    mrv::BundlingParameters p; // kernel 0.05 x 200 = 10 pixels
    p.simplify = 0.f;          // the samples, matched by index
    const mrv::BundlingResult r = f.run(p, 200, 200);
    ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
    const auto la = polylineOf(f.g, r, a), lb = polylineOf(f.g, r, b);
    ASSERT_GT(la.size(), 10u);
    ASSERT_EQ(la.size(), lb.size());
    const size_t mid = la.size() / 2;
    const double gap = std::hypot(la[mid][0] - lb[mid][0], la[mid][1] - lb[mid][1]);
    if (row.attract) {
      EXPECT_LT(gap, 0.5 * row.gap);
    } else {
      EXPECT_NEAR(gap, row.gap, 0.5);
      for (const auto &pt : la) EXPECT_NEAR(pt[1], y, 0.5);
    }
    for (int i = 0; i < 4; ++i) {
      const mrv::Coord c = f.g.layout->getNodeValue(mrv::node(unsigned(i)));
      EXPECT_TRUE(c.x == nodesBefore[i].x && c.y == nodesBefore[i].y) << "node " << i << " moved";
    }
    // The polylines still leave from their ends: the first and last bends lie a sample away.
    for (const auto *l : {&la, &lb}) {
      EXPECT_LE(std::hypot((*l)[1][0] - (*l)[0][0], (*l)[1][1] - (*l)[0][1]), 2.0 * p.spacing);
      const size_t n = l->size();
      EXPECT_LE(std::hypot((*l)[n - 2][0] - (*l)[n - 1][0], (*l)[n - 2][1] - (*l)[n - 1][1]), 2.0 * p.spacing);
    }
  }
}

TEST(Bundling, ALoneEdgeStaysStraightAtAnyAngle) {
  for (double degrees : {0.0, 17.0, 45.0, 90.0, 133.0}) {
    SCOPED_TRACE(::testing::Message() << degrees << " degrees");
    Fixture f;
    const double a = degrees * M_PI / 180, len = 120;
    const float cx = 100.3f, cy = 99.6f;
    const mrv::node s = f.g.node(float(cx - len / 2 * std::cos(a)), float(cy - len / 2 * std::sin(a)));
    const mrv::node t = f.g.node(float(cx + len / 2 * std::cos(a)), float(cy + len / 2 * std::sin(a)));
    const mrv::edge e = f.g.edge(s, t);
    mrv::BundlingParameters p;
    p.simplify = 0.f;
    const mrv::BundlingResult r = f.run(p, 200, 200);
    ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
    ASSERT_FALSE(r.bends[e.id].empty());
    double worst = 0;
    for (const mrv::Coord &c : r.bends[e.id]) // distance from the chord
      worst = std::max(worst, std::fabs(-(c.x - cx) * std::sin(a) + (c.y - cy) * std::cos(a)));
    EXPECT_LT(worst, 0.25);
    // Simplified (the default), the straight run collapses to its ends.
    const mrv::BundlingResult simplified = f.run(mrv::BundlingParameters(), 200, 200);
    ASSERT_EQ(simplified.status, mrv::BundlingResult::Done) << simplified.message;
    EXPECT_TRUE(simplified.bends[e.id].empty()) << simplified.bends[e.id].size() << " bends left";
  }
}

// Splatting on the CPU, moving and smoothing run in threads over ranges of edges; any split must
// give the same bends, including splits with more threads than a range has edges to spare and
// uneven ranges: on a few edges (one piece of work) and on many densely sampled ones (pieces for
// every thread, of sizes that vary from one iteration to the next).
TEST(Bundling, TheBendsDoNotDependOnTheThreadCount) {
  struct Case {
    int edges;
    float reach, spacing;
  };
  for (const Case c : {Case{61, 0.f, 5.f}, Case{1500, 0.f, 1.f}, Case{6000, 8.f, 1.f}})
  for (mrv::SplatPath path : {mrv::SplatPath::Cpu, mrv::SplatPath::Gpu}) {
  SCOPED_TRACE(::testing::Message() << c.edges << " edges, " << (path == mrv::SplatPath::Cpu ? "cpu" : "gpu")
                                    << " splat");
  Fixture f;
  f.randomEdges(c.edges, 12345, c.reach);
  mrv::BundlingParameters p;
  p.iterations = 4;
  p.spacing = c.spacing;
  p.splat = path;
  p.threads = 1;
  const mrv::BundlingResult one = f.run(p, 200, 200);
  ASSERT_EQ(one.status, mrv::BundlingResult::Done) << one.message;
  size_t moved = 0;
  for (const auto &b : one.bends) moved += b.empty() ? 0 : 1;
  ASSERT_GT(moved, size_t(c.edges) / 2);
  // The bends stay among the nodes (5 .. 195): a sample lost in the run's buffers shows up far off.
  for (const auto &b : one.bends)
    for (const mrv::Coord &q : b)
      ASSERT_TRUE(q.x > 4.f && q.x < 196.f && q.y > 4.f && q.y < 196.f) << q.x << ", " << q.y;
  for (int threads : {0, 2, 7, 16}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    p.threads = threads;
    const mrv::BundlingResult r = f.run(p, 200, 200);
    ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
    ASSERT_EQ(r.bends.size(), one.bends.size());
    for (size_t e = 0; e < one.bends.size(); ++e) {
      ASSERT_EQ(r.bends[e].size(), one.bends[e].size()) << "edge " << e;
      for (size_t i = 0; i < one.bends[e].size(); ++i) {
        EXPECT_EQ(r.bends[e][i].x, one.bends[e][i].x) << "edge " << e << " bend " << i;
        EXPECT_EQ(r.bends[e][i].y, one.bends[e][i].y) << "edge " << e << " bend " << i;
      }
    }
  }
  }
}

// The largest distance between matching points of two runs' polylines; infinite when an edge's
// polylines have different point counts.
double worstDistance(const TestGraph &g, const mrv::BundlingResult &a, const mrv::BundlingResult &b) {
  double worst = 0;
  for (mrv::edge e : g.graph->edges()) {
    const auto la = polylineOf(g, a, e), lb = polylineOf(g, b, e);
    if (la.size() != lb.size()) return std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < la.size(); ++i)
      worst = std::max(worst, std::hypot(la[i][0] - lb[i][0], la[i][1] - lb[i][1]));
  }
  return worst;
}

// Both paths build the same density up to float rounding, so a whole run on crossing edges ends
// with the same bends within a small fraction of a pixel, though the moves are many pixels; with
// edge weights too, which must change the result.
TEST(Bundling, TheCpuAndGpuSplatsBundleAlike) {
  Fixture f;
  f.randomEdges(40, 777);
  auto *w = f.g.graph->getProperty<mrv::DoubleProperty>("w");
  for (mrv::edge e : f.g.graph->edges()) w->setEdgeValue(e, 1.0 + 2.0 * (e.id % 5));
  mrv::BundlingParameters p;
  p.iterations = 3;
  p.simplify = 0.f; // the samples, matched by index
  std::vector<mrv::BundlingResult> cpuRuns;
  for (const char *weight : {"", "w"}) {
    SCOPED_TRACE(*weight ? "weighted" : "unweighted");
    p.weight = weight;
    p.splat = mrv::SplatPath::Gpu;
    const mrv::BundlingResult gpu = f.run(p, 200, 200);
    p.splat = mrv::SplatPath::Cpu;
    const mrv::BundlingResult cpu = f.run(p, 200, 200);
    ASSERT_EQ(gpu.status, mrv::BundlingResult::Done) << gpu.message;
    ASSERT_EQ(cpu.status, mrv::BundlingResult::Done) << cpu.message;
    double moved = 0;
    for (mrv::edge e : f.g.graph->edges()) {
      const auto a = polylineOf(f.g, gpu, e);
      const mrv::Point2 s = a.front(), t = a.back();
      for (size_t i = 0; i < a.size(); ++i) {
        const double u = double(i) / double(a.size() - 1);
        moved = std::max(moved, std::hypot(a[i][0] - (s[0] + (t[0] - s[0]) * u), a[i][1] - (s[1] + (t[1] - s[1]) * u)));
      }
    }
    // Seen: 0.003 px after three iterations; a splat off by a cell or with other weights moves
    // samples by pixels.
    EXPECT_LT(worstDistance(f.g, gpu, cpu), 0.02);
    EXPECT_GT(moved, 3.0) << "the edges did not bundle";
    cpuRuns.push_back(cpu);
  }
  EXPECT_GT(worstDistance(f.g, cpuRuns[0], cpuRuns[1]), 0.5) << "the weights changed nothing";
}

TEST(Bundling, ASymmetricStarStaysSymmetric) {
  Fixture f;
  const int arms = 8;
  const float cx = 100.f, cy = 100.f, len = 80.f;
  // Each arm runs from the rim to the rim of the next arm but one, so bundling has work to do.
  std::vector<mrv::node> rim;
  for (int k = 0; k < arms; ++k)
    rim.push_back(f.g.node(cx + len * float(std::cos(2 * M_PI * k / arms)), cy + len * float(std::sin(2 * M_PI * k / arms))));
  for (int k = 0; k < arms; ++k) f.g.edge(rim[k], rim[(k + 3) % arms]);
  mrv::BundlingParameters p;
  p.kernel = 0.2f; // 40 pixels: neighbouring chords lie 23 pixels apart
  p.step = 0.3f;    // the grid's own anisotropy grows with the moves: 0.63 px at a step of 0.5
  p.simplify = 0.f; // the arms' samples, matched by index
  const mrv::BundlingResult r = f.run(p, 200, 200);
  ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
  const auto first = polylineOf(f.g, r, mrv::edge(0));
  double moved = 0;
  for (const auto &pt : first) { // from the chord of edge 0
    const mrv::Coord a = f.g.layout->getNodeValue(rim[0]), b = f.g.layout->getNodeValue(rim[3]);
    const double dx = b.x - a.x, dy = b.y - a.y;
    moved = std::max(moved, std::fabs((pt[0] - a.x) * dy - (pt[1] - a.y) * dx) / std::hypot(dx, dy));
  }
  EXPECT_GT(moved, 3.0) << "the star did not bundle";
  for (int k = 1; k < arms; ++k) {
    const auto line = polylineOf(f.g, r, mrv::edge(unsigned(k)));
    ASSERT_EQ(line.size(), first.size()) << "arm " << k;
    const double a = -2 * M_PI * k / arms, c = std::cos(a), s = std::sin(a);
    double worst = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const double x = line[i][0] - cx, y = line[i][1] - cy;
      worst = std::max(worst, std::hypot(c * x - s * y + cx - first[i][0], s * x + c * y + cy - first[i][1]));
    }
    EXPECT_LT(worst, 0.5) << "arm " << k << " rotated back differs from arm 0";
  }
}

TEST(Bundling, CancelLeavesNoBendsAndIsAskedBetweenIterations) {
  for (int cancelAt : {0, 3}) {
    SCOPED_TRACE(::testing::Message() << "cancel after " << cancelAt);
    Fixture f;
    f.g.edge(f.g.node(10, 10), f.g.node(150, 20));
    f.g.edge(f.g.node(10, 20), f.g.node(150, 10));
    std::vector<int> calls;
    const mrv::BundlingResult r = f.run(mrv::BundlingParameters(), 200, 200, [&](int done, int total) {
      EXPECT_EQ(total, 10);
      calls.push_back(done);
      return done < cancelAt;
    });
    EXPECT_EQ(r.status, mrv::BundlingResult::Cancelled);
    std::vector<int> expected;
    for (int i = 0; i <= cancelAt; ++i) expected.push_back(i);
    EXPECT_EQ(calls, expected);
    for (const auto &b : r.bends) EXPECT_TRUE(b.empty());
    mrv::applyBends(*f.g.layout, r);
    EXPECT_FALSE(f.g.layout->hasEdgeBends());
  }
}

TEST(Bundling, LeavesTheCallersGlStateAndNoObjectsBehind) {
  for (mrv::SplatPath path : {mrv::SplatPath::Gpu, mrv::SplatPath::Cpu}) {
  SCOPED_TRACE(path == mrv::SplatPath::Cpu ? "cpu splat" : "gpu splat");
  Fixture f;
  f.g.edge(f.g.node(10, 10), f.g.node(150, 20));
  f.g.edge(f.g.node(10, 20), f.g.node(150, 10));
  // The caller's own framebuffer, program, blending, viewport, matrices and texture unit.
  GLuint fbo = 0, tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffersEXT(1, &fbo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
  mrv::GlShaderProgram callers("caller");
  callers.addShaderFromSourceCode(mrv::Fragment, "#version 120\nvoid main(void) { gl_FragColor = vec4(1.0); }\n");
  ASSERT_TRUE(callers.build());
  callers.activate();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(1, 2, 30, 40);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 3, 0, 5, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(7, 8, 0);
  glActiveTexture(GL_TEXTURE1);
  glPointSize(1.f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);

  auto snapshot = [] {
    std::vector<double> s;
    GLint i[4];
    GLfloat m[16];
    for (GLenum e : {GL_FRAMEBUFFER_BINDING_EXT, GL_CURRENT_PROGRAM, GL_BLEND_SRC, GL_BLEND_DST, GL_ACTIVE_TEXTURE,
                     GL_TEXTURE_BINDING_2D, GL_MATRIX_MODE, GL_DRAW_BUFFER, GL_READ_BUFFER, GL_UNPACK_ALIGNMENT,
                     GL_UNPACK_ROW_LENGTH, GL_PACK_ALIGNMENT}) {
      glGetIntegerv(e, i);
      s.push_back(i[0]);
    }
    glGetIntegerv(GL_VIEWPORT, i);
    s.insert(s.end(), i, i + 4);
    for (GLenum e : {GL_BLEND, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_VERTEX_ARRAY}) s.push_back(glIsEnabled(e));
    for (GLenum e : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
      glGetFloatv(e, m);
      s.insert(s.end(), m, m + 16);
    }
    glGetFloatv(GL_POINT_SIZE, m);
    s.push_back(m[0]);
    return s;
  };
  const std::vector<double> before = snapshot();
  const int programs = mrv::GlShaderProgram::liveCount();
  while (glGetError() != GL_NO_ERROR) {
  }
  mrv::BundlingParameters p;
  p.splat = path;
  const mrv::BundlingResult r = mrv::bundleEdges(*f.g.graph, *f.g.layout, pixelFrame(200, 200), p);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(mrv::GlShaderProgram::liveCount(), programs);
  // The CPU path needs no GL object at all.
  ASSERT_EQ(r.textures.size(), path == mrv::SplatPath::Gpu ? 2u : 0u);
  ASSERT_EQ(r.framebuffers.size(), r.textures.size());
  for (GLuint t : r.textures) EXPECT_FALSE(glIsTexture(t)) << "texture " << t;
  for (GLuint b : r.framebuffers) EXPECT_FALSE(glIsFramebufferEXT(b)) << "framebuffer " << b;

  callers.desactivate();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &fbo);
  glDeleteTextures(1, &tex);
  glActiveTexture(GL_TEXTURE0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
}

TEST(Bundling, BadEdgesStayStraightAndAreCounted) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char *name;
    std::function<void(TestGraph &)> build;
    mrv::BundlingResult::Status status;
    unsigned bundled, leftStraight;
    const char *says;
  };
  const Row rows[] = {
      {"no edges", [](TestGraph &g) { g.node(1, 1); }, mrv::BundlingResult::Done, 0, 0, "no edges"},
      {"self-loop and zero length",
       [](TestGraph &g) {
         const mrv::node a = g.node(20, 20), b = g.node(20, 20), c = g.node(150, 30);
         g.edge(a, a);
         g.edge(a, b);
         g.edge(a, c);
         g.edge(b, c);
       },
       mrv::BundlingResult::Done, 2, 2, "2 left straight"},
      {"all nodes at one position",
       [](TestGraph &g) {
         std::vector<mrv::node> n;
         for (int i = 0; i < 4; ++i) n.push_back(g.node(50, 50));
         for (int i = 0; i < 3; ++i) g.edge(n[i], n[i + 1]);
       },
       mrv::BundlingResult::Done, 0, 3, "3 left straight"},
      {"NaN and infinite positions",
       [nan](TestGraph &g) {
         const mrv::node a = g.node(nan, 10), b = g.node(10, std::numeric_limits<float>::infinity()), c = g.node(150, 30),
                         d = g.node(20, 40);
         g.edge(a, c);
         g.edge(c, b);
         g.edge(d, c);
       },
       mrv::BundlingResult::Done, 1, 2, "2 left straight"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    row.build(f.g);
    const mrv::BundlingResult r = f.run(mrv::BundlingParameters(), 200, 200);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.bundled, row.bundled);
    EXPECT_EQ(r.leftStraight, row.leftStraight);
    EXPECT_NE(r.message.find(row.says), std::string::npos) << r.message;
    for (mrv::edge e : f.g.graph->edges()) {
      const mrv::node s = f.g.graph->source(e), t = f.g.graph->target(e);
      const mrv::Coord a = f.g.layout->getNodeValue(s), b = f.g.layout->getNodeValue(t);
      const bool bad = s == t || !std::isfinite(a.x + a.y + b.x + b.y) || (a.x == b.x && a.y == b.y);
      if (bad) {
        EXPECT_TRUE(r.bends[e.id].empty()) << "edge " << e.id;
      }
      for (const mrv::Coord &c : r.bends[e.id]) EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
    }
  }
}

TEST(Bundling, AViewOfOnePixelRefuses) {
  Fixture f;
  f.g.edge(f.g.node(0, 0), f.g.node(1, 1));
  const mrv::BundlingResult r = f.run(mrv::BundlingParameters(), 1, 1);
  EXPECT_EQ(r.status, mrv::BundlingResult::Refused);
  EXPECT_NE(r.message.find("too small"), std::string::npos) << r.message;
  EXPECT_TRUE(r.bends[0].empty());
}

// On a bundled graph: the simplified bends are some of the full run's bends, unchanged, and each
// simplified polyline lies within the tolerance of the full one both ways.
TEST(Bundling, SimplifiedBendsStayWithinTheToleranceOfTheFullOnes) {
  Fixture f;
  f.randomEdges(61, 4242);
  mrv::BundlingParameters p;
  p.simplify = 0.f;
  const mrv::BundlingResult full = f.run(p, 200, 200);
  ASSERT_EQ(full.status, mrv::BundlingResult::Done) << full.message;
  size_t fullPoints = 0, previousPoints = std::numeric_limits<size_t>::max();
  for (const auto &b : full.bends) fullPoints += b.size();
  for (float tolerance : {0.1f, 0.25f, 1.f}) {
    SCOPED_TRACE(::testing::Message() << "tolerance " << tolerance);
    p.simplify = tolerance;
    const mrv::BundlingResult r = f.run(p, 200, 200);
    ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
    size_t points = 0;
    double worst = 0;
    for (mrv::edge e : f.g.graph->edges()) {
      const std::vector<mrv::Coord> &all = full.bends[e.id], &some = r.bends[e.id];
      points += some.size();
      size_t j = 0; // each kept bend, in order, is one of the full run's
      for (const mrv::Coord &c : some) {
        while (j < all.size() && !(all[j].x == c.x && all[j].y == c.y && all[j].z == c.z)) ++j;
        ASSERT_LT(j, all.size()) << "edge " << e.id << ": a bend the full run does not have";
        ++j;
      }
      // Bends are floats: a few ulps of 200 pixels on top of the tolerance.
      worst = std::max(worst, polylineDistance(polylineOf(f.g, full, e), polylineOf(f.g, r, e)));
    }
    EXPECT_LE(worst, tolerance + 1e-4);
    EXPECT_GT(worst, 0.5 * tolerance) << "nothing was simplified as far as allowed";
    EXPECT_LT(points, fullPoints / 2) << "of " << fullPoints;
    EXPECT_LT(points, previousPoints);
    previousPoints = points;
  }
}

} // namespace
