// Times the layouts a graph without positions gets, on a seeded random graph (G(n, m): m edges
// between uniformly drawn ends), and reports how short its edges come out against random pairs
// of nodes (lower is better: 1 means the layout ignores the edges).
#include "core/GraphLayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: layout-bench NODES fr|drl|anchored [EDGES_PER_NODE=2] [SEED=1]\n");
    return 2;
  }
  const unsigned n = unsigned(std::stoul(argv[1]));
  const std::string method = argv[2];
  const double perNode = argc > 3 ? std::stod(argv[3]) : 2.0;
  const unsigned seed = argc > 4 ? unsigned(std::stoul(argv[4])) : 1;
  splat::LayoutOptions options;
  options.method = method == "fr"    ? splat::LayoutMethod::FruchtermanReingold
                   : method == "drl" ? splat::LayoutMethod::DrL
                                     : splat::LayoutMethod::Anchored;

  mrv::Graph g;
  g.addNodes(n);
  std::mt19937 rng(seed);
  const size_t m = size_t(perNode * n);
  for (size_t i = 0; i < m; ++i) g.addEdge(mrv::node(rng() % n), mrv::node(rng() % n));
  mrv::Graph scratch;
  mrv::LayoutProperty layout(&scratch);

  QElapsedTimer timer;
  timer.start();
  splat::computeLayout(g, layout, options);
  const double seconds = timer.nsecsElapsed() / 1e9;

  double edges = 0, pairs = 0;
  for (mrv::edge e : g.edges()) {
    edges += (layout.getNodeValue(g.source(e)) - layout.getNodeValue(g.target(e))).norm();
    pairs += (layout.getNodeValue(mrv::node(rng() % n)) - layout.getNodeValue(mrv::node(rng() % n))).norm();
  }
  std::printf("layout-bench: %u nodes, %zu edges, %s: %.2f s, edge length / random pair distance %.3f\n", n, m,
              method.c_str(), seconds, pairs > 0 ? edges / pairs : 0.0);
  return 0;
}
