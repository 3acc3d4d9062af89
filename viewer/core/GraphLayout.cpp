// Seeded igraph layouts written into an mrv::LayoutProperty.
#include "core/GraphLayout.h"

#include "core/IgraphSupport.h"

#include <cmath>
#include <vector>

namespace splat {

namespace {

const std::string kContext = "layout";

// igraph's recommended iteration count; its cooling schedule spans all of them.
constexpr igraph_integer_t kFrIterations = 500;

} // namespace

LayoutMethod chooseLayoutMethod(unsigned numberOfNodes) {
  return numberOfNodes <= kExactLayoutMaxNodes ? LayoutMethod::FruchtermanReingold : LayoutMethod::DrL;
}

void computeLayout(const mrv::Graph &graph, mrv::LayoutProperty &layout, const LayoutOptions &options) {
  const unsigned n = graph.numberOfNodes();
  if (n == 0) return;
  LayoutMethod method = options.method == LayoutMethod::Automatic ? chooseLayoutMethod(n) : options.method;

  std::vector<mrv::Coord> result(n);
  {
    detail::IgraphSession session(options.progress, QStringLiteral("Computing layout"));
    if (!session.report(0.0)) session.throwIfCancelled(kContext);

    detail::IgraphIntVector ends(session, 2 * static_cast<igraph_integer_t>(graph.numberOfEdges()), kContext);
    igraph_integer_t i = 0;
    for (mrv::edge e : graph.edges()) {
      VECTOR(*ends.get())[i++] = graph.source(e).id;
      VECTOR(*ends.get())[i++] = graph.target(e).id;
    }
    detail::IgraphGraph g;
    session.check(igraph_create(g.out(), ends.get(), n, IGRAPH_UNDIRECTED), kContext);
    g.setValid();

    detail::IgraphMatrix coords(session);
    // Both layouts start from random positions drawn from igraph's default generator.
    igraph_rng_seed(igraph_rng_default(), static_cast<igraph_uint_t>(static_cast<unsigned>(options.seed)));
    igraph_error_t rc;
    if (method == LayoutMethod::DrL) {
      igraph_layout_drl_options_t drl;
      session.check(igraph_layout_drl_options_init(&drl, IGRAPH_LAYOUT_DRL_DEFAULT), kContext);
      rc = igraph_layout_drl(g.get(), coords.get(), false, &drl, nullptr);
    } else {
      rc = igraph_layout_fruchterman_reingold(g.get(), coords.get(), false, kFrIterations,
                                              std::sqrt(static_cast<double>(n)) / 10.0, IGRAPH_LAYOUT_NOGRID,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    session.check(rc, kContext);
    // DrL swallows an interruption and returns success with an empty matrix.
    session.throwIfCancelled(kContext);
    if (igraph_matrix_nrow(coords.get()) != n || igraph_matrix_ncol(coords.get()) < 2)
      throw GraphLoadError(kContext + ": igraph returned no positions");

    for (unsigned v = 0; v < n; ++v) {
      mrv::Coord c(static_cast<float>(MATRIX(*coords.get(), v, 0)), static_cast<float>(MATRIX(*coords.get(), v, 1)), 0.f);
      if (!c.isFinite()) throw GraphLoadError(kContext + ": igraph produced a non-finite position");
      result[v] = c;
    }
    if (!session.report(1.0)) session.throwIfCancelled(kContext);
  }
  for (mrv::node v : graph.nodes()) layout.setNodeValue(v, result[v.id]);
}

} // namespace splat
