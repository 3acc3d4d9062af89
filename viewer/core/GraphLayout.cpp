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

// Anchors drawn at random split the graph into cells (each node joins the anchor nearest to it,
// breadth first); cells that share an edge are joined in a small coarse graph whose force layout
// places the anchors, so the picture keeps the graph's large-scale shape. Every other node then
// goes to the mean of its neighbours one step nearer to its anchor, and a few smoothing passes
// follow. Components no anchor reaches start from a node of their own.
std::vector<mrv::Coord> anchoredLayout(const mrv::Graph &graph, const LayoutOptions &options) {
  const unsigned n = graph.numberOfNodes();
  const QString stage = QStringLiteral("Computing layout");
  auto report = [&](double fraction) {
    if (options.progress && !options.progress(std::clamp(fraction, 0.0, 1.0), stage))
      throw GraphLoadCancelled(kContext + ": cancelled");
  };
  const Adjacency adj(graph);
  std::mt19937 rng(static_cast<uint32_t>(options.seed));

  // Cells, breadth first; queue holds every node in the order it was reached.
  std::vector<int32_t> level(n, -1), cell(n, -1);
  std::vector<unsigned> queue, roots;
  queue.reserve(n);
  {
    std::vector<unsigned> candidates;
    for (unsigned v = 0; v < n; ++v)
      if (adj.degree(v) > 0) candidates.push_back(v);
    const size_t k = std::min<size_t>(std::max(1u, options.anchors), candidates.size());
    for (size_t i = 0; i < k; ++i) std::swap(candidates[i], candidates[i + rng() % (candidates.size() - i)]);
    roots.assign(candidates.begin(), candidates.begin() + long(k));
    std::sort(roots.begin(), roots.end());
  }
  // Anchors own the cells. Components no anchor reaches (small ones, isolated nodes) get no cell:
  // laid out as coarse nodes they would spread far and shrink the rest; they are strewn over the
  // layout's extent instead, each from a root of its own.
  constexpr int32_t kStrewn = -2;
  for (unsigned i = 0; i < roots.size(); ++i) {
    level[roots[i]] = 0;
    cell[roots[i]] = int32_t(i);
    queue.push_back(roots[i]);
  }
  size_t head = 0;
  unsigned nextRoot = 0;
  while (queue.size() < n || head < queue.size()) {
    if (head == queue.size()) {
      while (level[nextRoot] >= 0) ++nextRoot;
      level[nextRoot] = 0;
      cell[nextRoot] = kStrewn;
      queue.push_back(nextRoot);
    }
    const unsigned v = queue[head++];
    for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k)
      if (const unsigned u = adj.neighbours[k]; level[u] < 0) {
        level[u] = level[v] + 1;
        cell[u] = cell[v];
        queue.push_back(u);
      }
    if ((head & 0xffff) == 0) report(0.3 * double(head) / n);
  }

  // The coarse graph: one node per cell, an edge where two cells touch.
  const unsigned cells = unsigned(roots.size());
  std::vector<std::pair<unsigned, unsigned>> coarseEdges;
  for (unsigned v = 0; v < n; ++v)
    for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k) {
      const int32_t a = cell[v], b = cell[adj.neighbours[k]];
      if (a >= 0 && a < b) coarseEdges.emplace_back(unsigned(a), unsigned(b));
    }
  std::sort(coarseEdges.begin(), coarseEdges.end());
  coarseEdges.erase(std::unique(coarseEdges.begin(), coarseEdges.end()), coarseEdges.end());
  report(0.35);

  ProgressCallback coarseProgress;
  if (options.progress) coarseProgress = [&](double f, const QString &s) { return options.progress(0.35 + 0.3 * f, s); };
  // Without any edge there is no cell; the nodes are strewn over a square.
  std::vector<mrv::Coord> anchorPositions =
      cells > 0 ? igraphLayout(cells, coarseEdges, LayoutMethod::FruchtermanReingold, options.seed, coarseProgress)
                : std::vector<mrv::Coord>{mrv::Coord(0, 0, 0), mrv::Coord(std::sqrt(float(n)), std::sqrt(float(n)), 0)};

  // Offsets scale with the coarse layout's typical edge, which spans a cell's width.
  std::vector<float> lengths;
  for (const auto &[a, b] : coarseEdges) lengths.push_back((anchorPositions[a] - anchorPositions[b]).norm());
  float step = 1.f;
  if (!lengths.empty()) {
    std::nth_element(lengths.begin(), lengths.begin() + long(lengths.size() / 2), lengths.end());
    step = lengths[lengths.size() / 2];
  }
  if (!(step > 0.f) || !std::isfinite(step)) step = 1.f;
  std::uniform_real_distribution<float> unit(-1.f, 1.f);

  // The extent is that of the largest connected part of the cell graph. The force layout
  // pushes every other part (a small component's anchors, alone or joined only to each other)
  // far out, which would shrink the main part to a corner of the frame: each is moved whole to a
  // random place inside the main part's extent, keeping its own shape.
  std::vector<unsigned> part(cells);
  std::iota(part.begin(), part.end(), 0u);
  auto findPart = [&](unsigned c) {
    while (part[c] != c) c = part[c] = part[part[c]];
    return c;
  };
  for (const auto &[a, b] : coarseEdges) part[findPart(a)] = findPart(b);
  std::vector<unsigned> partCells(cells, 0);
  for (unsigned c = 0; c < cells; ++c) ++partCells[findPart(c)];
  const unsigned mainPart =
      cells > 0 ? unsigned(std::max_element(partCells.begin(), partCells.end()) - partCells.begin()) : 0;
  // With no two cells joined anywhere, all of them make the extent.
  const bool allMain = cells == 0 || partCells[mainPart] < 2;
  auto inMain = [&](size_t c) { return allMain || findPart(unsigned(c)) == mainPart; };
  mrv::Coord lo(0, 0, 0), hi(0, 0, 0);
  bool first = true;
  for (size_t c = 0; c < anchorPositions.size(); ++c) {
    if (!inMain(c)) continue;
    const mrv::Coord &p = anchorPositions[c];
    lo = first ? p : mrv::Coord(std::min(lo.x, p.x), std::min(lo.y, p.y), 0.f);
    hi = first ? p : mrv::Coord(std::max(hi.x, p.x), std::max(hi.y, p.y), 0.f);
    first = false;
  }
  auto strewn = [&] {
    return mrv::Coord(lo.x + (hi.x - lo.x) * (0.5f + 0.5f * unit(rng)), lo.y + (hi.y - lo.y) * (0.5f + 0.5f * unit(rng)), 0.f);
  };
  if (!allMain) {
    std::vector<mrv::Coord> partLo(cells), partHi(cells);
    std::vector<char> seen(cells, 0);
    for (unsigned c = 0; c < cells; ++c) {
      const unsigned r = findPart(c);
      const mrv::Coord &p = anchorPositions[c];
      partLo[r] = seen[r] ? mrv::Coord(std::min(partLo[r].x, p.x), std::min(partLo[r].y, p.y), 0.f) : p;
      partHi[r] = seen[r] ? mrv::Coord(std::max(partHi[r].x, p.x), std::max(partHi[r].y, p.y), 0.f) : p;
      seen[r] = 1;
    }
    // Where each part's lower-left corner goes: inside the extent when the part fits in it.
    auto corner = [&](float from, float to, float size) {
      return size < to - from ? from + (to - from - size) * (0.5f + 0.5f * unit(rng)) : from + (to - from - size) / 2;
    };
    std::vector<mrv::Coord> shift(cells, mrv::Coord(0, 0, 0));
    for (unsigned r = 0; r < cells; ++r) {
      if (!seen[r] || r == mainPart) continue;
      const mrv::Coord size = partHi[r] - partLo[r];
      shift[r] = mrv::Coord(corner(lo.x, hi.x, size.x), corner(lo.y, hi.y, size.y), 0.f) - partLo[r];
    }
    for (unsigned c = 0; c < cells; ++c) anchorPositions[c] += shift[findPart(c)];
  }
  std::vector<mrv::Coord> pos(n);
  std::vector<char> isRoot(n, 0);
  for (unsigned c = 0; c < cells; ++c) {
    pos[roots[c]] = anchorPositions[c];
    isRoot[roots[c]] = 1;
  }
  size_t placed = 0;
  for (const unsigned v : queue) {
    if (level[v] == 0) {
      if (!isRoot[v]) pos[v] = strewn();
    } else {
      mrv::Coord sum(0, 0, 0);
      unsigned count = 0;
      for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k)
        if (const unsigned u = adj.neighbours[k]; level[u] == level[v] - 1 && cell[u] == cell[v]) {
          sum += pos[u];
          ++count;
        }
      // Cells are a fraction of a coarse edge across: offsets a small part of it.
      const float r = 0.25f * step / float(1 + level[v]);
      pos[v] = sum / float(std::max(1u, count)) + mrv::Coord(r * unit(rng), r * unit(rng), 0.f);
    }
    if ((++placed & 0xffff) == 0) report(0.65 + 0.2 * double(placed) / n);
  }

  // A few smoothing passes pull each node towards its neighbours, the anchors held.
  constexpr int kSmoothingPasses = 4;
  std::vector<mrv::Coord> next(pos);
  for (int pass = 0; pass < kSmoothingPasses; ++pass) {
    for (unsigned v = 0; v < n; ++v) {
      if (isRoot[v] || adj.degree(v) == 0) continue;
      mrv::Coord sum(0, 0, 0);
      for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k) sum += pos[adj.neighbours[k]];
      next[v] = pos[v] * 0.5f + sum * (0.5f / float(adj.degree(v)));
    }
    std::swap(pos, next);
    report(0.85 + 0.15 * (pass + 1) / kSmoothingPasses);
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
