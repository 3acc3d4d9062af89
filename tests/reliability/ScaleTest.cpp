// Scale: a graph of one million edges is splatted, lit in the edges' own colours, in a view of
// ordinary size, within a bounded peak of resident memory.
#include "ReliabilitySupport.h"

#include <QSignalBlocker>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using namespace reliability;
using testsupport::TestGraph;

namespace {

// Peak resident set size of this process in KiB.
long peakResidentKiB() {
  long peak = 0;
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atol(line + 6);
    std::fclose(f);
  }
  return peak;
}

TEST(Scale, AMillionEdgesRenderWithinBoundedMemory) {
  const int nodes = 50000, edges = 1000000, W = 200, H = 150;
  TestGraph g;
  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> x(0.f, 1000.f), y(0.f, 750.f);
  std::vector<mrv::node> n;
  n.reserve(nodes);
  for (int i = 0; i < nodes; ++i) n.push_back(g.node(x(rng), y(rng), 2.f, 2.f));
  std::uniform_int_distribution<int> pick(0, nodes - 1);
  // Mostly short edges between nearby indices, as laid-out graphs have, and some long ones.
  for (int i = 0; i < edges; ++i) {
    const int a = pick(rng);
    const int b = i % 10 == 0 ? pick(rng) : (a + 1 + i % 50) % nodes;
    g.edge(n[a], n[b], 0.3f, mrv::Color(static_cast<unsigned char>(i % 256), 80, 200, 255));
  }
  ASSERT_EQ(g.graph->numberOfEdges(), unsigned(edges));
  const long beforeViewKiB = residentKiB();

  // Each frame draws the million edges three times (scene, density, colours): the test keeps to
  // the install frame and the one frame the start timer asks for.
  InstalledSplatting v(W, H, g.graph.get(), false, false);
  v.window().makeCurrent();
  GlErrors errors;
  v.installNew();
  GraphSplattingInteractorConfigWidget &p = v.panel();
  {
    const QSignalBlocker quiet(&p);
    p.meanGraphColorsRB->setChecked(true);
  }
  ASSERT_TRUE(waitUntilAllDraw({&v}));
  EXPECT_EQ(errors.take(), std::vector<std::string>());
  const auto &frame = v.component().lastFrame();
  EXPECT_TRUE(frame.graphColors);
  EXPECT_TRUE(std::isfinite(frame.min) && std::isfinite(frame.max));
  v.window().makeCurrent();
  const testsupport::FloatImage density = testsupport::readTexture(
      v.component().texture(mrv::GraphSplattingInteractorComponent::Texture::Density), W, H);
  EXPECT_EQ(firstNonFinite(density), -1);
  double total = 0;
  for (size_t i = 0; i < density.data.size(); i += 4) total += density.data[i];
  // Thinner than a pixel, every edge is a line covering about its longer extent in pixels: the
  // density adds up to the sum of those over all edges when every edge was drawn once.
  const float ppu = v.window().camera().pixelsPerUnit();
  double expected = 0;
  for (mrv::edge e : g.graph->edges()) {
    const mrv::Coord a = g.layout->getNodeValue(g.graph->source(e)), b = g.layout->getNodeValue(g.graph->target(e));
    expected += std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)) * ppu;
  }
  EXPECT_NEAR(total / expected, 1.0, 0.03) << "density sum " << total << ", expected about " << expected;

  const long peak = peakResidentKiB();
  std::printf("[scale] %d edges, %d nodes, %dx%d view: resident %ld KiB with the graph, peak %ld KiB\n", edges,
              nodes, W, H, beforeViewKiB, peak);
  // The graph itself takes a few hundred MiB; the view and the splatting must not take more than
  // a small multiple of it.
  EXPECT_LT(peak, 3L * 1024 * 1024) << "peak resident memory";
}

} // namespace
