/*
 * Builds a synthetic graph: nodes get random positions and colours, then edges join either
 * arbitrary or nearby nodes. One seeded generator feeds every draw, so adding or moving a draw
 * changes everything after it. The node loop sorts nodes into a grid that the edge loop searches
 * for neighbours.
 */
#include "BenchGraph.h"

#include "mrv/Property.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace bench {

std::unique_ptr<mrv::Graph> makeGraph(const GraphParams &params) {
  auto g = std::make_unique<mrv::Graph>();
  // Two nodes at least: the search for a target other than the source would never end with one.
  const unsigned int n = std::max(params.nodes, 2u);
  g->addNodes(n);
  g->reserveEdges(params.edges);
  auto *layout = g->getProperty<mrv::LayoutProperty>("viewLayout");
  auto *size = g->getProperty<mrv::SizeProperty>("viewSize");
  auto *color = g->getProperty<mrv::ColorProperty>("viewColor");

  std::mt19937_64 rng(params.seed);
  std::uniform_real_distribution<float> pos(0.f, params.side);
  std::uniform_int_distribution<unsigned int> anyNode(0, n - 1);
  std::uniform_int_distribution<int> channel(40, 255);

  // About four nodes per cell, so a near edge spans a few cells at most.
  const int cells = std::max(1, static_cast<int>(std::sqrt(n / 4.0)));
  std::vector<std::vector<unsigned int>> grid(static_cast<size_t>(cells) * cells);
  // A position equal to the side would give index 50 of 50; the minimum puts it in the last cell.
  auto cellOf = [&](float v) { return std::min(cells - 1, static_cast<int>(v / params.side * cells)); };
  std::vector<int> nodeCell(n);
  size->setAllNodeValue(mrv::Size(params.nodeSize, params.nodeSize, 1.f));
  size->setAllEdgeValue(mrv::Size(params.edgeWidth, params.edgeWidth, 1.f));
  for (unsigned int i = 0; i < n; ++i) {
    const float x = pos(rng), y = pos(rng);
    layout->setNodeValue(mrv::node(i), mrv::Coord(x, y, 0.f));
    const int c = cellOf(y) * cells + cellOf(x);
    nodeCell[i] = c;
    grid[c].push_back(i);
    color->setNodeValue(mrv::node(i), mrv::Color(channel(rng), channel(rng), channel(rng), 255));
  }

  std::uniform_int_distribution<int> step(-1, 1);
  for (unsigned int k = 0; k < params.edges; ++k) {
    const unsigned int src = anyNode(rng);
    unsigned int tgt = src;
    if (params.edgeKind == "random") {
      while (tgt == src) tgt = anyNode(rng);
    } else {
      const int c = nodeCell[src], cx = c % cells, cy = c / cells;
      // An attempt fails on an empty cell or on the source itself. After 16 failures the target
      // may be any other node.
      for (int attempt = 0; attempt < 16 && tgt == src; ++attempt) {
        const int nx = std::clamp(cx + step(rng), 0, cells - 1), ny = std::clamp(cy + step(rng), 0, cells - 1);
        const auto &bucket = grid[static_cast<size_t>(ny) * cells + nx];
        if (bucket.empty()) continue;
        tgt = bucket[std::uniform_int_distribution<size_t>(0, bucket.size() - 1)(rng)];
      }
      while (tgt == src) tgt = anyNode(rng);
    }
    // Self loops are excluded above, but the same pair can be drawn again.
    const mrv::edge e = g->addEdge(mrv::node(src), mrv::node(tgt));
    color->setEdgeValue(e, mrv::Color(channel(rng), channel(rng), channel(rng), 255));
  }
  return g;
}

} // namespace bench
