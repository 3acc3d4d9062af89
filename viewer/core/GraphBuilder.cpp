// The rules that turn a file's elements and attributes into the view's graph.
#include "core/GraphBuilder.h"

#include <algorithm>

namespace splat::detail {

namespace {

// Stands for "no value given" in arrays of doubles. Test for it with std::isnan, as NaN compares
// unequal even to itself.
constexpr double kNaNd = std::numeric_limits<double>::quiet_NaN();

// i is a position among the column's stored values, not a node or edge index; ids()[i] gives the
// element it belongs to.
std::string valueText(const AttributeColumn &c, size_t i) {
  return c.numeric() ? formatNumber(c.numbers()[i]) : c.texts()[i];
}

} // namespace

// context_ heads errors and warnings, lookedFor_ goes into the warning for a file without
// positions, and geometryName_ names the format's own geometry as the source of positions.
GraphBuilder::GraphBuilder(std::string context, std::string lookedFor, std::string geometryName)
    : context_(std::move(context)), lookedFor_(std::move(lookedFor)), geometryName_(std::move(geometryName)) {}

// A node's index is its place in nodeIds_, and the per-node arrays and edge ends all use that
// number. False means the id was already there and no node was added.
bool GraphBuilder::addNode(const std::string &id) {
  if (nodeIds_.size() >= kMaxElements) fail(context_, "too many nodes");
  return nodeIds_.insert(id).second;
}

// An edge may come before the nodes it names. An end not yet known stays 0 for now and is queued
// in pending_ with its place in the file, for finish() to resolve. If only "a" is known, as node
// 0, then a first edge from "a" to "b" stores source 0 and queues the target "b" for edge 0.
void GraphBuilder::addEdge(const std::string &source, const std::string &target, qint64 line, qint64 column) {
  if (edges_.size() >= kMaxElements) fail(context_, "too many edges");
  const unsigned e = static_cast<unsigned>(edges_.size());
  Edge edge{0, 0};
  for (bool isTarget : {false, true}) {
    const std::string &id = isTarget ? target : source;
    const size_t v = nodeIds_.find(id);
    if (v != NameIndex::npos) (isTarget ? edge.target : edge.source) = static_cast<unsigned>(v);
    else pending_.push_back({e, isTarget, id, line, column});
  }
  edges_.push_back(edge);
}

// The name's number in index is also its position in columns. Both must therefore grow together,
// and only when the name is new.
size_t GraphBuilder::column(std::deque<AttributeColumn> &columns, NameIndex &index, const std::string &name) {
  const auto [i, added] = index.insert(name);
  if (added) columns.emplace_back(name);
  return i;
}

size_t GraphBuilder::nodeColumn(const std::string &name) { return column(nodeColumns_, nodeColumnIndex_, name); }
size_t GraphBuilder::edgeColumn(const std::string &name) { return column(edgeColumns_, edgeColumnIndex_, name); }

// The ids stored in the column must lie below the current number of nodes or edges, which sizes
// the result.
std::vector<bool> GraphBuilder::hasValue(size_t column, bool nodes) const {
  const AttributeColumn &c = (nodes ? nodeColumns_ : edgeColumns_)[column];
  std::vector<bool> r(nodes ? nodeIds_.size() : edges_.size(), false);
  for (unsigned id : c.ids()) r[id] = true;
  return r;
}

// The arrays grow only as far as the highest node given a position, so they may be shorter than
// the node count. A second call for a node replaces the position without counting it twice. NaN
// coordinates still mark the node as having geometry, which makes finish() report them instead of
// placing the node itself.
void GraphBuilder::setPosition(unsigned v, double x, double y, double z) {
  if (positions_.size() <= v) positions_.resize(v + 1, {kNaNd, kNaNd, kNaNd}), hasGeometry_.resize(v + 1, 0);
  if (!hasGeometry_[v]) ++positioned_;
  hasGeometry_[v] = 1;
  positions_[v] = {x, y, z};
}

// NaN marks nodes without a size. A zero or negative size is stored as it is and refused in
// finish().
void GraphBuilder::setNodeSize(unsigned v, double size) {
  if (sizes_.size() <= v) sizes_.resize(v + 1, kNaN);
  sizes_[v] = static_cast<float>(size);
}

// Colours and labels wait in call order until finish() has a graph to put them on, so the last
// call for an element wins.
void GraphBuilder::setNodeColor(unsigned v, mrv::Color c) { nodeColors_.emplace_back(v, c); }
void GraphBuilder::setEdgeColor(unsigned e, mrv::Color c) { edgeColors_.emplace_back(e, c); }
void GraphBuilder::setNodeLabel(unsigned v, std::string label) { nodeLabels_.emplace_back(v, std::move(label)); }

// The set keeps one entry per name and type, so an attribute skipped on a thousand nodes is listed
// once.
void GraphBuilder::skipAttribute(const std::string &name, const std::string &type) {
  skipped_.insert(quoted(name) + " (" + type + ")");
}

// Names a node in messages as the user sees it. The labels must already be filled in; a node with
// an empty label goes by its id.
std::string GraphBuilder::nodeName(unsigned v, const mrv::StringProperty &labels) const {
  const std::string &label = labels.getNodeValue(mrv::node(v));
  return label.empty() ? nodeIds_.name(v) : label;
}

// Gives one number per node, NaN where the column has none. Text that does not parse is an error
// here, unlike in the position code of finish(), which leaves that to place().
std::vector<double> GraphBuilder::nodeNumbers(const AttributeColumn &c, const char *what,
                                              const mrv::StringProperty &labels) const {
  std::vector<double> r(nodeIds_.size(), kNaNd);
  for (size_t i = 0; i < c.ids().size(); ++i) {
    const unsigned v = c.ids()[i];
    if (c.numeric()) {
      r[v] = c.numbers()[i];
      continue;
    }
    auto number = parseNumber(c.texts()[i]);
    if (!number)
      fail(context_, "node " + quoted(nodeName(v, labels)) + ": " + what + " " + quoted(c.texts()[i]) + " is not a number");
    r[v] = *number;
  }
  return r;
}

void GraphBuilder::setEdgeBends(unsigned e, std::vector<mrv::Coord> points) {
  edgeBends_.emplace_back(e, std::move(points));
}

// One bend that is not finite drops all the bends of its edge, which is then counted in a single
// warning. Edge numbers from the builder serve directly as graph edges.
void GraphBuilder::applyBends(ViewProperties &view, LoadedGraph &out) {
  unsigned unusable = 0;
  for (const auto &[e, points] : edgeBends_) {
    const bool finite = std::all_of(points.begin(), points.end(), [](const mrv::Coord &c) { return c.isFinite(); });
    if (finite) view.layout->setEdgeBends(mrv::edge(e), points);
    else ++unusable;
  }
  if (unusable > 0)
    out.warnings.push_back(context_ + ": " + std::to_string(unusable) +
                           " edges drawn straight: their bends lie beyond the range of coordinates");
}

// The order of the steps matters: ends are resolved before edges are added, labels are set before
// anything that names a node in an error, and attributes are attached last, once it is known which
// ones the view has used up.
LoadedGraph GraphBuilder::finish(const LoadOptions &options) {
  for (const PendingEnd &p : pending_) {
    const size_t v = nodeIds_.find(p.id);
    // Every node has been read by now, so an id still not found is missing from the file. The
    // place is given only if the reader passed a line number.
    if (v == NameIndex::npos)
      fail(p.line > 0 ? placeContext(context_, p.line, p.column) : context_, "edge names missing node " + quoted(p.id));
    (p.target ? edges_[p.edge].target : edges_[p.edge].source) = static_cast<unsigned>(v);
  }
  pending_.clear();
  const unsigned n = nodeCount();
  if (n == 0) fail(context_, "graph has no nodes");

  LoadedGraph out;
  out.graph = makeGraph();
  mrv::Graph &g = *out.graph;
  // Nodes and edges are added in builder order, since the code below takes builder indices as
  // graph ids.
  g.addNodes(n);
  g.reserveEdges(edgeCount());
  for (const Edge &e : edges_) g.addEdge(mrv::node(e.source), mrv::node(e.target));
  ViewProperties view(g);

  // A column can exist without holding a value. Returning null for that case as well lets callers
  // treat it like an absent attribute.
  auto nodeCol = [&](const char *name) -> const AttributeColumn * {
    const size_t i = nodeColumnIndex_.find(name);
    return i == NameIndex::npos || nodeColumns_[i].empty() ? nullptr : &nodeColumns_[i];
  };
  auto edgeCol = [&](const char *name) -> const AttributeColumn * {
    const size_t i = edgeColumnIndex_.find(name);
    return i == NameIndex::npos || edgeColumns_[i].empty() ? nullptr : &edgeColumns_[i];
  };
  // Names listed here are not attached to the graph as attributes at the end, because the view
  // already shows them in another form.
  std::vector<std::string> consumedNode = {"id"}, consumedEdge = {"id"};

  // Labels: the format's own, then label, name, the id.
  for (unsigned v = 0; v < n; ++v) view.label->setNodeValue(mrv::node(v), nodeIds_.name(v));
  // Written weakest first, so that each source overwrites the one before: a node with id 7, name
  // "a" and label "b" ends up as "b". Only label is used up; name also stays available as an
  // attribute.
  for (const char *source : {"name", "label"})
    if (const AttributeColumn *c = nodeCol(source)) {
      for (size_t i = 0; i < c->ids().size(); ++i) view.label->setNodeValue(mrv::node(c->ids()[i]), valueText(*c, i));
      // The comparison needs a std::string, as two const char pointers would be compared by
      // address.
      if (source == std::string("label")) consumedNode.push_back(source);
    }
  for (const auto &[v, label] : nodeLabels_) view.label->setNodeValue(mrv::node(v), label);
  if (const AttributeColumn *c = edgeCol("label")) {
    for (size_t i = 0; i < c->ids().size(); ++i) view.label->setEdgeValue(mrv::edge(c->ids()[i]), valueText(*c, i));
    consumedEdge.push_back("label");
  }

  // Positions: the format's geometry, else the attributes --positions names, x/y or
  // longitude/latitude. Nodes with none are placed beside their neighbours; a value that is
  // there but no finite number is a fault, named with the attribute it came from.
  const bool named = !options.positionX.isEmpty() || !options.positionY.isEmpty();
  // Decides later whether bends may be applied: they share the coordinates of the format's
  // geometry and would not fit positions taken from attributes.
  bool geometryUsed = false;
  std::vector<char> hasPosition(n, 0);
  std::string positionsFrom;
  // Sets one node's position or fails with the values that were at fault. The test comes after
  // narrowing to float, so 1e300, finite as a double, is refused too. A z of NaN counts as 0.
  auto place = [&](unsigned v, double x, double y, double z, const std::string &xName, const std::string &yName,
                   const AttributeColumn *xc, const AttributeColumn *yc, const std::vector<char> *xHas,
                   const std::vector<char> *yHas) {
    const mrv::Coord c(static_cast<float>(x), static_cast<float>(y), static_cast<float>(std::isnan(z) ? 0.0 : z));
    if (c.isFinite()) {
      view.layout->setNodeValue(mrv::node(v), c);
      hasPosition[v] = 1;
      return;
    }
    // Shows a value as the file had it: "missing" when the node has none, the original text for a
    // text column, else the number. The search through the column is affordable because it runs
    // only on the way to an error.
    auto shown = [&](double value, const AttributeColumn *col, const std::vector<char> *has) {
      if (has && !(*has)[v]) return std::string("missing");
      if (col && !col->numeric())
        for (size_t i = 0; i < col->ids().size(); ++i)
          if (col->ids()[i] == v) return quoted(col->texts()[i]);
      return std::isnan(value) ? std::string("nan") : formatNumber(value);
    };
    fail(context_, "node " + quoted(nodeName(v, *view.label)) + " has no finite position (" + xName + " = " +
                       shown(x, xc, xHas) + ", " + yName + " = " + shown(y, yc, yHas) + ")");
  };
  // Only columns that hold values are offered, because the columns behind the chosen names are
  // read below without a test for null.
  std::vector<std::string> names;
  for (const AttributeColumn &c : nodeColumns_)
    if (!c.empty()) names.push_back(c.name());
  const auto attrs = positionNames(names, options, context_);
  // Positions named in the options take precedence over the format's own geometry.
  if (positioned_ > 0 && !named) {
    for (unsigned v = 0; v < n && v < positions_.size(); ++v)
      if (v < hasGeometry_.size() && hasGeometry_[v])
        place(v, positions_[v][0], positions_[v][1], positions_[v][2], "x", "y", nullptr, nullptr, nullptr, nullptr);
    positionsFrom = geometryName_;
    geometryUsed = true;
  } else if (attrs) {
    const AttributeColumn *xc = nodeCol(attrs->first.c_str()), *yc = nodeCol(attrs->second.c_str());
    // Presence is recorded apart from the number. Text such as "abc" leaves NaN but counts as
    // present, so the node is reported rather than treated as one without a position.
    auto numbers = [&](const AttributeColumn *c, std::vector<char> &has) {
      std::vector<double> r(n, kNaNd);
      for (size_t i = 0; i < c->ids().size(); ++i) {
        has[c->ids()[i]] = 1;
        if (c->numeric()) r[c->ids()[i]] = c->numbers()[i];
        else if (auto number = parseNumber(c->texts()[i])) r[c->ids()[i]] = *number;
      }
      return r;
    };
    std::vector<char> xHas(n, 0), yHas(n, 0);
    const std::vector<double> xs = numbers(xc, xHas), ys = numbers(yc, yHas);
    std::vector<double> zs(n, 0.0);
    // z is read only alongside x; with any other pair the nodes stay at z = 0, and a z column
    // remains an ordinary attribute.
    if (const AttributeColumn *zc = attrs->first == "x" ? nodeCol("z") : nullptr) {
      zs = nodeNumbers(*zc, "z", *view.label);
      consumedNode.push_back("z");
    }
    // One coordinate is enough to require both: x = 3 without y fails with y shown as missing.
    // Nodes with neither are left for placeUnpositioned.
    for (unsigned v = 0; v < n; ++v)
      if (xHas[v] || yHas[v]) place(v, xs[v], ys[v], zs[v], attrs->first, attrs->second, xc, yc, &xHas, &yHas);
    // Other pairs, such as longitude and latitude, are not used up and stay available as
    // attributes.
    if (attrs->first == "x") consumedNode.insert(consumedNode.end(), {"x", "y"});
    positionsFrom = attrs->first + "/" + attrs->second;
  }
  if (!positionsFrom.empty()) {
    if (geometryUsed) applyBends(view, out);
    out.hadPositions = true;
    // hasPosition tells which nodes place() has set, so this must come after all of those calls.
    const std::string placed = placeUnpositioned(g, hasPosition, context_, positionsFrom);
    if (!placed.empty()) out.warnings.push_back(placed);
  } else {
    out.warnings.push_back(layoutWarning(context_, lookedFor_));
  }

  // Sizes: the format's own, else the size attribute.
  std::vector<float> sizes(n, kNaN);
  if (const AttributeColumn *c = nodeCol("size")) {
    const std::vector<double> s = nodeNumbers(*c, "size", *view.label);
    for (unsigned v = 0; v < n; ++v) sizes[v] = static_cast<float>(s[v]);
    consumedNode.push_back("size");
  }
  // Merged node by node: the format's size replaces the attribute where there is one, and the
  // attribute holds elsewhere.
  for (unsigned v = 0; v < sizes_.size(); ++v)
    if (!std::isnan(sizes_[v])) sizes[v] = sizes_[v];
  // Checked after merging, so only the size that will be used can fail. NaN passes as "no size";
  // 0, negative and infinite values do not.
  for (unsigned v = 0; v < n; ++v)
    if (!std::isnan(sizes[v]) && !(sizes[v] > 0 && std::isfinite(sizes[v])))
      fail(context_, "node " + quoted(nodeName(v, *view.label)) + ": size " + formatNumber(sizes[v]) +
                         " is not a positive number");

  // Colours: text, else r/g/b; the format's own last.
  auto applyColors = [&](bool nodes, std::vector<std::string> &consumed) {
    auto col = [&](const char *name) { return nodes ? nodeCol(name) : edgeCol(name); };
    auto setColor = [&](unsigned i, mrv::Color c) {
      if (nodes) view.color->setNodeValue(mrv::node(i), c);
      else view.color->setEdgeValue(mrv::edge(i), c);
    };
    auto what = [&](unsigned i) {
      return nodes ? "node " + quoted(nodeName(i, *view.label)) : "edge " + quoted(nodeName(edges_[i].source, *view.label)) +
                                                                       " -> " + quoted(nodeName(edges_[i].target, *view.label));
    };
    // A color column settles the matter alone: r, g and b are then not looked at and remain
    // attributes. A numeric color column holds no colour text, so its first value is reported as
    // an error.
    if (const AttributeColumn *c = col("color")) {
      consumed.push_back("color");
      for (size_t i = 0; i < c->ids().size(); ++i) {
        const std::string text = valueText(*c, i);
        auto color = c->numeric() ? std::nullopt : parseColor(text);
        if (!color) fail(context_, what(c->ids()[i]) + ": " + badColor(text));
        setColor(c->ids()[i], *color);
      }
      return;
    }
    const AttributeColumn *r = col("r"), *gc = col("g"), *b = col("b");
    // Unless all three exist as numbers, none is used up and they stay ordinary attributes.
    if (!r || !gc || !b || !r->numeric() || !gc->numeric() || !b->numeric()) return;
    consumed.insert(consumed.end(), {"r", "g", "b"});
    const size_t count = nodes ? n : edgeCount();
    // The columns may cover different elements, so channels are gathered per element first, with k
    // as the channel. An element lacking one of the three keeps its default colour.
    std::vector<std::array<double, 3>> rgb(count, {kNaNd, kNaNd, kNaNd});
    int k = 0;
    for (const AttributeColumn *c : {r, gc, b}) {
      for (size_t i = 0; i < c->ids().size(); ++i) rgb[c->ids()[i]][k] = c->numbers()[i];
      ++k;
    }
    for (unsigned i = 0; i < count; ++i)
      if (!std::isnan(rgb[i][0]) && !std::isnan(rgb[i][1]) && !std::isnan(rgb[i][2]))
        setColor(i, mrv::Color(colorChannel(rgb[i][0]), colorChannel(rgb[i][1]), colorChannel(rgb[i][2]), 255));
  };
  applyColors(true, consumedNode);
  applyColors(false, consumedEdge);
  // Applied after the attributes so that the format's own colours win.
  for (const auto &[v, c] : nodeColors_) view.color->setNodeValue(mrv::node(v), c);
  for (const auto &[e, c] : edgeColors_) view.color->setEdgeValue(mrv::edge(e), c);

  auto isConsumed = [](const std::vector<std::string> &consumed, const std::string &name) {
    return std::find(consumed.begin(), consumed.end(), name) != consumed.end();
  };
  // apply() must stay last in the condition: it attaches the column to the graph, and the tests
  // before it keep empty and used-up columns out. Its result picks the names listed as numeric.
  for (const AttributeColumn &c : nodeColumns_)
    if (!c.empty() && !isConsumed(consumedNode, c.name()) && c.apply(g, true)) out.numericNodeProperties.push_back(c.name());
  for (const AttributeColumn &c : edgeColumns_)
    if (!c.empty() && !isConsumed(consumedEdge, c.name())) c.apply(g, false);

  // Covers both positions taken from attributes and a file with no positions, since applyBends ran
  // in neither case.
  if (!edgeBends_.empty() && !geometryUsed)
    out.warnings.push_back(context_ + ": " + std::to_string(edgeBends_.size()) +
                           " edges drawn straight: their bends belong to the file's node geometry, which was not used");
  if (curvedEdges_ > 0)
    out.warnings.push_back(context_ + ": " + std::to_string(curvedEdges_) +
                           " curved edges drawn straight: their points shape the curve rather than lie on it");
  if (skipped_.size() > 0) {
    // The first few by name: a file may have any number of them.
    constexpr size_t kNamed = 20;
    std::string list;
    // With 23 skipped attributes the list holds 20 names and ends in "and 3 more".
    for (size_t i = 0; i < std::min(kNamed, skipped_.size()); ++i) list += (list.empty() ? "" : ", ") + skipped_.name(i);
    if (skipped_.size() > kNamed) list += " and " + std::to_string(skipped_.size() - kNamed) + " more";
    out.warnings.push_back(context_ + ": skipped attributes of types the viewer does not use: " + list);
  }
  // sizes still holds NaN for the nodes that were given no size.
  finishGraph(out, sizes, options, context_);
  return out;
}

} // namespace splat::detail
