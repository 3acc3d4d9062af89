// Seeded random graphs for the benchmark: nodes uniform in a square, edges between random or
// nearby nodes, with the view's layout, size and colour properties filled.
#pragma once

#include "mrv/Graph.h"

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct GraphParams {
  unsigned int nodes = 20000;
  unsigned int edges = 100000;
  // "near": the target lies in the source's grid cell or a neighbouring one; "random": anywhere.
  std::string edgeKind = "near";
  float side = 1000.f;      // world units of the square
  float nodeSize = 3.f;     // world units
  float edgeWidth = 0.125f; // world units (thinner than a pixel at the usual zooms)
  std::uint64_t seed = 1;
};

std::unique_ptr<mrv::Graph> makeGraph(const GraphParams &params);

} // namespace bench
