// Force-directed layouts computed with igraph for graphs whose files carry no positions.
#pragma once

#include "core/GraphLoadError.h"

#include "mrv/Graph.h"
#include "mrv/Property.h"

namespace splat {

enum class LayoutMethod {
  Automatic,           // by size: FruchtermanReingold, then DrL, then Anchored
  FruchtermanReingold, // all-pairs repulsion: good, quadratic per iteration
  DrL,                 // density-grid layout for large graphs; about 5 ms per node
  // The best-connected nodes laid out by FruchtermanReingold, every other node placed from its
  // neighbours nearer to them (breadth first) and smoothed: linear in nodes and edges.
  Anchored,
};

inline constexpr unsigned kExactLayoutMaxNodes = 2000;
// Above this DrL takes minutes (measured in bench/README.md).
inline constexpr unsigned kDrLMaxNodes = 10000;

struct LayoutOptions {
  // Same seed, same graph: same coordinates.
  int seed = 42;
  LayoutMethod method = LayoutMethod::Automatic;
  // Anchored: how many of the best-connected nodes the force layout places; its quadratic cost
  // (about 3 s for 1000 here) reports no progress of its own, so it is kept short.
  unsigned anchors = 1000;
  ProgressCallback progress;
};

LayoutMethod chooseLayoutMethod(unsigned numberOfNodes);

// Writes a finite 2D position (z = 0) for every node of graph into layout; edge direction is
// ignored. Safe off the GUI thread; concurrent layouts run one after the other. Throws
// GraphLoadCancelled when the progress callback returns false and GraphLoadError ("layout: ...")
// when igraph fails; layout is left untouched then.
void computeLayout(const mrv::Graph &graph, mrv::LayoutProperty &layout, const LayoutOptions &options = {});

} // namespace splat
