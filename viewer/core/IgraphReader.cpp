// GraphML and GML through igraph.
#include "core/IgraphSupport.h"
#include "core/ReaderSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <unordered_set>

namespace splat::detail {

namespace {

enum class Format { GraphML, Gml };

// igraph accepts edges to undeclared GraphML nodes by inventing them; this pass rejects them and
// reports malformed XML with its line number, which igraph's messages lack.
void checkGraphml(const QString &path, const std::string &context, const ProgressCallback &progress) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(context, "cannot open: " + file.errorString().toStdString());
  const QString stage = QStringLiteral("Checking %1").arg(QFileInfo(path).fileName());
  const double total = static_cast<double>(file.size());
  reportProgress(progress, 0.0, stage, context);

  QXmlStreamReader xml(&file);
  std::unordered_set<std::string> declared;
  std::vector<std::pair<std::string, qint64>> endpoints; // (node id, line)
  int graphDepth = -1, depth = 0;
  bool sawGraph = false, sawRoot = false;
  qint64 tokens = 0;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (++tokens % 65536 == 0 && total > 0) reportProgress(progress, file.pos() / total, stage, context);
    if (token == QXmlStreamReader::EndElement) {
      if (--depth == graphDepth) graphDepth = -2; // only the first graph is read
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    ++depth;
    const auto name = xml.name();
    if (!sawRoot) {
      sawRoot = true;
      if (name != QLatin1String("graphml"))
        fail(context, "not a GraphML file (root element <" + name.toString().toStdString() + ">)");
    }
    if (name == QLatin1String("graph") && graphDepth == -1) {
      graphDepth = depth - 1;
      sawGraph = true;
    }
    if (graphDepth < 0) continue;
    if (name == QLatin1String("node")) {
      std::string id = xml.attributes().value(QLatin1String("id")).toString().toStdString();
      if (!declared.insert(id).second)
        fail(lineContext(context, xml.lineNumber()), "duplicate node id " + quoted(id));
    } else if (name == QLatin1String("edge")) {
      for (const char *end : {"source", "target"})
        endpoints.emplace_back(xml.attributes().value(QLatin1String(end)).toString().toStdString(), xml.lineNumber());
    }
  }
  if (xml.hasError()) {
    if (!sawRoot && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
      fail(context, "not a GraphML file (no XML element)");
    std::string reason = xml.errorString().toStdString();
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    fail(lineContext(context, xml.lineNumber()), reason);
  }
  if (!sawGraph) fail(context, "no <graph> element");
  for (const auto &[id, line] : endpoints)
    if (!declared.count(id)) fail(lineContext(context, line), "edge names missing node " + quoted(id));
  reportProgress(progress, 1.0, stage, context);
}

class AttributeNames {
public:
  explicit AttributeNames(IgraphSession &s, const igraph_t *g, const std::string &context) {
    s.check(igraph_strvector_init(&gnames, 0), context);
    s.check(igraph_strvector_init(&vnames, 0), context);
    s.check(igraph_strvector_init(&enames, 0), context);
    s.check(igraph_vector_int_init(&gtypes, 0), context);
    s.check(igraph_vector_int_init(&vtypes, 0), context);
    s.check(igraph_vector_int_init(&etypes, 0), context);
    s.check(igraph_cattribute_list(g, &gnames, &gtypes, &vnames, &vtypes, &enames, &etypes), context);
  }
  ~AttributeNames() {
    igraph_strvector_destroy(&gnames);
    igraph_strvector_destroy(&vnames);
    igraph_strvector_destroy(&enames);
    igraph_vector_int_destroy(&gtypes);
    igraph_vector_int_destroy(&vtypes);
    igraph_vector_int_destroy(&etypes);
  }
  AttributeNames(const AttributeNames &) = delete;
  AttributeNames &operator=(const AttributeNames &) = delete;

  // name -> type, for vertices or edges
  std::vector<std::pair<std::string, igraph_attribute_type_t>> list(bool vertices) const {
    const igraph_strvector_t &names = vertices ? vnames : enames;
    const igraph_vector_int_t &types = vertices ? vtypes : etypes;
    std::vector<std::pair<std::string, igraph_attribute_type_t>> r;
    for (igraph_integer_t i = 0; i < igraph_strvector_size(&names); ++i)
      r.emplace_back(igraph_strvector_get(&names, i), static_cast<igraph_attribute_type_t>(VECTOR(types)[i]));
    return r;
  }

private:
  igraph_strvector_t gnames, vnames, enames;
  igraph_vector_int_t gtypes, vtypes, etypes;
};

// Reads one attribute value as a number; NaN when missing, text that is no number included.
double numericValue(const igraph_t *g, const std::string &name, igraph_attribute_type_t type, igraph_integer_t i,
                    bool vertex) {
  if (type == IGRAPH_ATTRIBUTE_NUMERIC) return vertex ? VAN(g, name.c_str(), i) : EAN(g, name.c_str(), i);
  if (type == IGRAPH_ATTRIBUTE_STRING) {
    auto v = parseNumber(vertex ? VAS(g, name.c_str(), i) : EAS(g, name.c_str(), i));
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
  }
  if (type == IGRAPH_ATTRIBUTE_BOOLEAN) return (vertex ? VAB(g, name.c_str(), i) : EAB(g, name.c_str(), i)) ? 1.0 : 0.0;
  return std::numeric_limits<double>::quiet_NaN();
}

std::string textValue(const igraph_t *g, const std::string &name, igraph_attribute_type_t type, igraph_integer_t i,
                      bool vertex) {
  if (type == IGRAPH_ATTRIBUTE_STRING) return vertex ? VAS(g, name.c_str(), i) : EAS(g, name.c_str(), i);
  if (type == IGRAPH_ATTRIBUTE_NUMERIC) {
    double v = vertex ? VAN(g, name.c_str(), i) : EAN(g, name.c_str(), i);
    return std::isnan(v) ? std::string() : formatNumber(v);
  }
  if (type == IGRAPH_ATTRIBUTE_BOOLEAN) return (vertex ? VAB(g, name.c_str(), i) : EAB(g, name.c_str(), i)) ? "true" : "false";
  return {};
}

// Copies igraph's graph and attributes into out; explicit node sizes go to sizes.
void convertIgraph(const igraph_t *ig, LoadedGraph &out, std::vector<float> &sizes, IgraphSession &session,
                   const std::string &context) {
  const igraph_integer_t n = igraph_vcount(ig), m = igraph_ecount(ig);
  if (n == 0) fail(context, "graph has no nodes");
  if (n > kMaxElements || m > kMaxElements) fail(context, "graph is too large");
  mrv::Graph &g = *out.graph;
  g.addNodes(static_cast<unsigned>(n));
  g.reserveEdges(static_cast<unsigned>(m));
  for (igraph_integer_t e = 0; e < m; ++e) {
    igraph_integer_t from = 0, to = 0;
    session.check(igraph_edge(ig, e, &from, &to), context);
    g.addEdge(mrv::node(static_cast<unsigned>(from)), mrv::node(static_cast<unsigned>(to)));
  }

  ViewProperties view(g);
  AttributeNames names(session, ig, context);
  const auto vattrs = names.list(true), eattrs = names.list(false);
  auto vtype = [&](const char *name) -> std::optional<igraph_attribute_type_t> {
    for (const auto &[a, t] : vattrs)
      if (a == name) return t;
    return std::nullopt;
  };

  const char *labelSource = vtype("label") ? "label" : vtype("name") ? "name" : vtype("id") ? "id" : nullptr;
  if (labelSource)
    for (igraph_integer_t v = 0; v < n; ++v)
      view.label->setNodeValue(mrv::node(static_cast<unsigned>(v)), textValue(ig, labelSource, *vtype(labelSource), v, true));
  auto nodeName = [&](igraph_integer_t v) {
    const std::string &label = view.label->getNodeValue(mrv::node(static_cast<unsigned>(v)));
    return label.empty() ? "#" + std::to_string(v) : label;
  };

  const auto xType = vtype("x"), yType = vtype("y"), zType = vtype("z");
  if (xType.has_value() != yType.has_value())
    fail(context, std::string("nodes have ") + (xType ? "an 'x'" : "a 'y'") + " attribute but no '" + (xType ? "y" : "x") + "'");
  out.hadPositions = xType.has_value();
  for (igraph_integer_t v = 0; out.hadPositions && v < n; ++v) {
    double x = numericValue(ig, "x", *xType, v, true), y = numericValue(ig, "y", *yType, v, true);
    double z = zType ? numericValue(ig, "z", *zType, v, true) : 0.0;
    if (std::isnan(z)) z = 0.0;
    mrv::Coord c(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    if (!c.isFinite())
      fail(context, "node " + quoted(nodeName(v)) + " has no finite position (x = " +
                        (std::isnan(x) ? std::string("missing") : formatNumber(x)) + ", y = " +
                        (std::isnan(y) ? std::string("missing") : formatNumber(y)) + ")");
    view.layout->setNodeValue(mrv::node(static_cast<unsigned>(v)), c);
  }

  sizes.assign(static_cast<size_t>(n), kNaN);
  if (auto sizeType = vtype("size")) {
    for (igraph_integer_t v = 0; v < n; ++v) {
      double s = numericValue(ig, "size", *sizeType, v, true);
      if (std::isnan(s)) {
        if (*sizeType == IGRAPH_ATTRIBUTE_STRING && !trim(VAS(ig, "size", v)).empty())
          fail(context, "node " + quoted(nodeName(v)) + ": size " + quoted(VAS(ig, "size", v)) + " is not a number");
        continue;
      }
      if (!(s > 0) || !std::isfinite(static_cast<float>(s)))
        fail(context, "node " + quoted(nodeName(v)) + ": size " + formatNumber(s) + " is not a positive number");
      sizes[static_cast<size_t>(v)] = static_cast<float>(s);
    }
  }

  auto applyColors = [&](igraph_attribute_type_t type, bool vertex, igraph_integer_t count) {
    if (type != IGRAPH_ATTRIBUTE_STRING) fail(context, std::string(vertex ? "node" : "edge") + " attribute 'color' is not text");
    for (igraph_integer_t i = 0; i < count; ++i) {
      const char *text = vertex ? VAS(ig, "color", i) : EAS(ig, "color", i);
      if (trim(text).empty()) continue;
      auto c = parseColor(text);
      if (!c) fail(context, (vertex ? "node " + quoted(nodeName(i)) : "edge " + std::to_string(i)) + ": " + badColor(text));
      if (vertex) view.color->setNodeValue(mrv::node(static_cast<unsigned>(i)), *c);
      else view.color->setEdgeValue(mrv::edge(static_cast<unsigned>(i)), *c);
    }
  };

  auto applyOthers = [&](const std::vector<std::pair<std::string, igraph_attribute_type_t>> &attrs, bool vertex,
                         igraph_integer_t count) {
    for (const auto &[name, type] : attrs) {
      if (name == "color") {
        applyColors(type, vertex, count);
        continue;
      }
      if (name == "id" || name == kLabel) continue;
      if (vertex && (name == "x" || name == "y" || name == "z" || name == "size")) continue;
      AttributeColumn column(name);
      for (igraph_integer_t i = 0; i < count; ++i) {
        const unsigned id = static_cast<unsigned>(i);
        if (type == IGRAPH_ATTRIBUTE_STRING) column.add(id, vertex ? VAS(ig, name.c_str(), i) : EAS(ig, name.c_str(), i));
        else column.addNumber(id, numericValue(ig, name, type, i, vertex));
      }
      if (column.apply(g, vertex) && vertex) out.numericNodeProperties.push_back(name);
    }
  };
  applyOthers(vattrs, true, n);
  applyOthers(eattrs, false, m);
  if (auto edgeLabel = std::find_if(eattrs.begin(), eattrs.end(), [](const auto &a) { return a.first == kLabel; });
      edgeLabel != eattrs.end())
    for (igraph_integer_t e = 0; e < m; ++e)
      view.label->setEdgeValue(mrv::edge(static_cast<unsigned>(e)), textValue(ig, kLabel, edgeLabel->second, e, false));
}

LoadedGraph readWithIgraph(const QString &path, Format format, const LoadOptions &options) {
  const std::string context = fileContext(path);
  checkReadableFile(path, context);
  if (format == Format::GraphML) checkGraphml(path, context, options.progress);

  LoadedGraph out;
  out.graph = makeGraph();
  std::vector<float> sizes;
  {
    IgraphSession session(options.progress, QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()));
    if (!session.report(0.0)) session.throwIfCancelled(context);
    IgraphGraph ig;
    {
      std::unique_ptr<FILE, FileCloser> file(session.openTracked(path, context));
      const char *kind = format == Format::GraphML ? "GraphML" : "GML";
      igraph_error_t rc = format == Format::GraphML ? igraph_read_graph_graphml(ig.out(), file.get(), 0)
                                                    : igraph_read_graph_gml(ig.out(), file.get());
      if (rc == IGRAPH_SUCCESS) ig.setValid();
      session.check(rc, context + ": cannot read " + kind);
    }
    // A cancel that cut the stream where the file happened to parse still cancels.
    session.throwIfCancelled(context);
    if (!session.readError().empty()) fail(context, "read error: " + session.readError());
    convertIgraph(ig.get(), out, sizes, session, context);
    if (!session.report(1.0)) session.throwIfCancelled(context);
  }
  finishGraph(out, sizes, options, context);
  return out;
}

} // namespace

LoadedGraph readGml(const QString &path, const LoadOptions &options) { return readWithIgraph(path, Format::Gml, options); }

LoadedGraph readGraphml(const QString &path, const LoadOptions &options) {
  return readWithIgraph(path, Format::GraphML, options);
}

} // namespace splat::detail
