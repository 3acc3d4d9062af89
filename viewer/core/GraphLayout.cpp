// Seeded igraph layouts written into an mrv::LayoutProperty.
#include "core/GraphLayout.h"

#include "core/IgraphSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace splat {

namespace {

const std::string kContext = "layout";

// igraph's recommended iteration count; its cooling schedule spans all of them.
constexpr igraph_integer_t kFrIterations = 500;

// Positions of n nodes joined by the given (source, target) pairs, from igraph.
std::vector<mrv::Coord> igraphLayout(unsigned n, const std::vector<std::pair<unsigned, unsigned>> &edges,
                                     LayoutMethod method, int seed, const ProgressCallback &progress) {
  std::vector<mrv::Coord> result(n);
  detail::IgraphSession session(progress, QStringLiteral("Computing layout"));
  if (!session.report(0.0)) session.throwIfCancelled(kContext);

  detail::IgraphIntVector ends(session, 2 * static_cast<igraph_integer_t>(edges.size()), kContext);
  igraph_integer_t i = 0;
  for (const auto &[a, b] : edges) {
    VECTOR(*ends.get())[i++] = a;
    VECTOR(*ends.get())[i++] = b;
  }
  detail::IgraphGraph g;
  session.check(igraph_create(g.out(), ends.get(), n, IGRAPH_UNDIRECTED), kContext);
  g.setValid();

  detail::IgraphMatrix coords(session);
  // Both layouts start from random positions drawn from igraph's default generator.
  igraph_rng_seed(igraph_rng_default(), static_cast<igraph_uint_t>(static_cast<unsigned>(seed)));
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
  return result;
}

// Neighbour lists of an undirected view of the graph, self loops left out.
struct Adjacency {
  std::vector<uint64_t> offsets; // 64 bits: twice the edge count may pass 2^32
  std::vector<uint32_t> neighbours;
  explicit Adjacency(const mrv::Graph &graph) : offsets(graph.numberOfNodes() + 1, 0) {
    for (mrv::edge e : graph.edges()) {
      const unsigned a = graph.source(e).id, b = graph.target(e).id;
      if (a == b) continue;
      ++offsets[a + 1];
      ++offsets[b + 1];
    }
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    neighbours.resize(offsets.back());
    std::vector<uint64_t> fill(offsets.begin(), offsets.end() - 1);
    for (mrv::edge e : graph.edges()) {
      const unsigned a = graph.source(e).id, b = graph.target(e).id;
      if (a == b) continue;
      neighbours[fill[a]++] = b;
      neighbours[fill[b]++] = a;
    }
  }
  uint64_t degree(unsigned v) const { return offsets[v + 1] - offsets[v]; }
};

std::vector<mrv::Coord> anchoredLayout(const mrv::Graph &graph, const LayoutOptions &options) {
  const unsigned n = graph.numberOfNodes();
  const QString stage = QStringLiteral("Computing layout");
  // The force layout of the anchors takes about the first half of the reported progress.
  auto report = [&](double fraction) {
    if (options.progress && !options.progress(std::clamp(fraction, 0.0, 1.0), stage))
      throw GraphLoadCancelled(kContext + ": cancelled");
  };
  const Adjacency adj(graph);

  std::vector<unsigned> order(n);
  std::iota(order.begin(), order.end(), 0u);
  const unsigned anchorCount = std::clamp(options.anchors, 1u, n);
  std::partial_sort(order.begin(), order.begin() + anchorCount, order.end(), [&](unsigned a, unsigned b) {
    return adj.degree(a) != adj.degree(b) ? adj.degree(a) > adj.degree(b) : a < b;
  });
  std::vector<int32_t> anchorIndex(n, -1);
  for (unsigned i = 0; i < anchorCount; ++i) anchorIndex[order[i]] = int32_t(i);
  std::vector<std::pair<unsigned, unsigned>> anchorEdges;
  for (unsigned i = 0; i < anchorCount; ++i)
    for (uint64_t k = adj.offsets[order[i]]; k < adj.offsets[order[i] + 1]; ++k)
      if (const int32_t j = anchorIndex[adj.neighbours[k]]; j > int32_t(i)) anchorEdges.emplace_back(i, unsigned(j));

  ProgressCallback anchorProgress;
  if (options.progress)
    anchorProgress = [&](double f, const QString &s) { return options.progress(0.5 * f, s); };
  const std::vector<mrv::Coord> anchorPositions =
      igraphLayout(anchorCount, anchorEdges, LayoutMethod::FruchtermanReingold, options.seed, anchorProgress);

  std::vector<mrv::Coord> pos(n);
  std::vector<int32_t> level(n, -1);
  std::vector<unsigned> queue;
  queue.reserve(n);
  for (unsigned i = 0; i < anchorCount; ++i) {
    pos[order[i]] = anchorPositions[i];
    level[order[i]] = 0;
    queue.push_back(order[i]);
  }
  // Offsets scale with the anchors' typical edge; without anchor edges, with their spacing.
  std::vector<float> lengths;
  for (const auto &[a, b] : anchorEdges) lengths.push_back((anchorPositions[a] - anchorPositions[b]).norm());
  float step = 1.f;
  if (!lengths.empty()) {
    std::nth_element(lengths.begin(), lengths.begin() + long(lengths.size() / 2), lengths.end());
    step = lengths[lengths.size() / 2];
  }
  mrv::Coord lo = anchorPositions[0], hi = anchorPositions[0];
  for (const mrv::Coord &c : anchorPositions) {
    lo = mrv::Coord(std::min(lo.x, c.x), std::min(lo.y, c.y), 0.f);
    hi = mrv::Coord(std::max(hi.x, c.x), std::max(hi.y, c.y), 0.f);
  }
  if (lengths.empty() && anchorCount > 1)
    step = std::max(hi.x - lo.x, hi.y - lo.y) / std::sqrt(float(anchorCount));
  if (!(step > 0.f) || !std::isfinite(step)) step = 1.f;

  std::mt19937 rng(static_cast<uint32_t>(options.seed));
  std::uniform_real_distribution<float> unit(-1.f, 1.f);
  auto jitter = [&](float radius) { return mrv::Coord(radius * unit(rng), radius * unit(rng), 0.f); };

  // Breadth first from the anchors, then from one node of each component they do not reach;
  // each node goes to the mean of its neighbours one level nearer, plus a small offset.
  size_t head = 0, placed = 0;
  unsigned nextRoot = 0;
  while (placed < n) {
    if (head == queue.size()) {
      while (level[nextRoot] >= 0) ++nextRoot;
      level[nextRoot] = 0;
      pos[nextRoot] = mrv::Coord(lo.x + (hi.x - lo.x) * (0.5f + 0.5f * unit(rng)),
                                 lo.y + (hi.y - lo.y) * (0.5f + 0.5f * unit(rng)), 0.f);
      queue.push_back(nextRoot);
    }
    const unsigned v = queue[head++];
    ++placed;
    if (level[v] > 0) {
      mrv::Coord sum(0, 0, 0);
      unsigned count = 0;
      for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k)
        if (const unsigned u = adj.neighbours[k]; level[u] == level[v] - 1) {
          sum += pos[u];
          ++count;
        }
      pos[v] = sum / float(count) + jitter(0.5f * step);
    }
    for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k)
      if (const unsigned u = adj.neighbours[k]; level[u] < 0) {
        level[u] = level[v] + 1;
        queue.push_back(u);
      }
    if ((placed & 0xffff) == 0) report(0.5 + 0.3 * double(placed) / n);
  }

  // A few smoothing passes pull each placed node towards its neighbours, anchors held.
  constexpr int kSmoothingPasses = 4;
  std::vector<mrv::Coord> next(pos);
  for (int pass = 0; pass < kSmoothingPasses; ++pass) {
    for (unsigned v = 0; v < n; ++v) {
      if (anchorIndex[v] >= 0 || adj.degree(v) == 0) continue;
      mrv::Coord sum(0, 0, 0);
      for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k) sum += pos[adj.neighbours[k]];
      next[v] = pos[v] * 0.5f + sum * (0.5f / float(adj.degree(v)));
    }
    std::swap(pos, next);
    report(0.8 + 0.2 * (pass + 1) / kSmoothingPasses);
  }
  for (const mrv::Coord &c : pos)
    if (!c.isFinite()) throw GraphLoadError(kContext + ": the layout produced a non-finite position");
  return pos;
}

} // namespace

LayoutMethod chooseLayoutMethod(unsigned numberOfNodes) {
  if (numberOfNodes <= kExactLayoutMaxNodes) return LayoutMethod::FruchtermanReingold;
  return numberOfNodes <= kDrLMaxNodes ? LayoutMethod::DrL : LayoutMethod::Anchored;
}

void computeLayout(const mrv::Graph &graph, mrv::LayoutProperty &layout, const LayoutOptions &options) {
  const unsigned n = graph.numberOfNodes();
  if (n == 0) return;
  const LayoutMethod method = options.method == LayoutMethod::Automatic ? chooseLayoutMethod(n) : options.method;
  std::vector<mrv::Coord> result;
  if (method == LayoutMethod::Anchored) {
    result = anchoredLayout(graph, options);
  } else {
    std::vector<std::pair<unsigned, unsigned>> edges;
    edges.reserve(graph.numberOfEdges());
    for (mrv::edge e : graph.edges()) edges.emplace_back(graph.source(e).id, graph.target(e).id);
    result = igraphLayout(n, edges, method, options.seed, options.progress);
  }
  for (mrv::node v : graph.nodes()) layout.setNodeValue(v, result[v.id]);
}

} // namespace splat
