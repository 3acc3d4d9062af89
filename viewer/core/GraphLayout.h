// Force-directed layouts computed with igraph for graphs whose files carry no positions.
#pragma once

#include "core/GraphLoadError.h"

#include "mrv/Graph.h"
#include "mrv/Property.h"

namespace splat {

enum class LayoutMethod {
  Automatic,           // FruchtermanReingold up to kExactLayoutMaxNodes nodes, DrL above
  FruchtermanReingold, // all-pairs repulsion: good, quadratic per iteration
  DrL,                 // density-grid layout for large graphs
};

inline constexpr unsigned kExactLayoutMaxNodes = 2000;

struct LayoutOptions {
  // Same seed, same graph: same coordinates.
  int seed = 42;
  LayoutMethod method = LayoutMethod::Automatic;
  ProgressCallback progress;
};

LayoutMethod chooseLayoutMethod(unsigned numberOfNodes);

// Writes a finite 2D position (z = 0) for every node of graph into layout; edge direction is
// ignored. Safe off the GUI thread; concurrent layouts run one after the other. Throws
// GraphLoadCancelled when the progress callback returns false and GraphLoadError ("layout: ...")
// when igraph fails; layout is left untouched then.
void computeLayout(const mrv::Graph &graph, mrv::LayoutProperty &layout, const LayoutOptions &options = {});

} // namespace splat
