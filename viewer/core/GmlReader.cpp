// GML through igraph, after a pre-scan of our own that caps strings, skips a byte order mark and
// collects what igraph leaves out: each node's graphics [ x y w h fill ].
#include "core/GraphBuilder.h"
#include "core/IgraphSupport.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace splat::detail {

namespace {

// Longest string or word kept, like the CSV record cap: igraph's lexer is slow on long tokens.
constexpr size_t kMaxTokenBytes = 1 << 20;

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct Graphics {
  double x = kNoValue, y = kNoValue, w = kNoValue, h = kNoValue;
  std::string fill;
};

struct GmlScan {
  bool bom = false;
  std::vector<Graphics> graphics; // per node block of the first graph, in order
  bool anyPosition = false;
  // Numbers too small for a double (1e-320, 1e-400): igraph refuses them where the other readers
  // read a value near zero, so they reach it as "0" (offset, length).
  std::vector<std::pair<long, long>> tinyNumbers;
};

// A number whose magnitude is below the smallest normal double, not written as zero.
bool isTinyNumber(const std::string &token) {
  auto v = parseNumber(token);
  if (!v || std::fabs(*v) >= std::numeric_limits<double>::min()) return false;
  for (char c : token) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// Tokenises the file once: "key value" pairs, lists in [ ], strings in quotes, # comments.
GmlScan prescanGml(const QString &path, const std::string &context, const ProgressCallback &progress) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "rb"));
  if (!file) fail(context, std::string("cannot open: ") + std::strerror(errno));
  const QString stage = QStringLiteral("Checking %1").arg(QFileInfo(path).fileName());
  const double total = static_cast<double>(QFileInfo(path).size());
  reportProgress(progress, 0.0, stage, context);
  GmlScan scan;
  std::vector<std::string> lists; // keys of the open lists
  std::string key, token;
  bool haveKey = false, inString = false, inComment = false, first = true;
  size_t line = 1, tokenLine = 1;
  long offset = 0, tokenStart = 0; // bytes before the buffer, and where the word began
  double done = 0;
  auto value = [&](const std::string &v) {
    // graph > node > graphics > x|y|w|h|fill
    if (lists.size() == 3 && lists[0] == "graph" && lists[1] == "node" && lists[2] == "graphics" && !scan.graphics.empty()) {
      Graphics &gr = scan.graphics.back();
      auto number = [&]() {
        auto n = parseNumber(v);
        if (!n) fail(lineContext(context, tokenLine), "graphics " + key + " " + quoted(v) + " is not a number");
        return *n;
      };
      if (key == "x") gr.x = number(), scan.anyPosition = true;
      else if (key == "y") gr.y = number();
      else if (key == "w") gr.w = number();
      else if (key == "h") gr.h = number();
      else if (key == "fill") gr.fill = v;
    }
  };
  auto endToken = [&]() {
    if (token.empty()) return;
    if (isTinyNumber(token)) scan.tinyNumbers.emplace_back(tokenStart, static_cast<long>(token.size()));
    if (!haveKey) {
      key = token;
      haveKey = true;
    } else {
      value(token);
      haveKey = false;
    }
    token.clear();
  };
  std::vector<char> buf(1 << 20);
  for (;;) {
    size_t n = std::fread(buf.data(), 1, buf.size(), file.get());
    if (n == 0) {
      if (std::ferror(file.get())) fail(context, std::string("read error: ") + std::strerror(errno));
      break;
    }
    size_t i = 0;
    if (first) {
      first = false;
      if (n >= 3 && std::memcmp(buf.data(), "\xEF\xBB\xBF", 3) == 0) scan.bom = true, i = 3;
    }
    for (; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') ++line;
      if (inComment) {
        inComment = c != '\n';
        continue;
      }
      if (inString) {
        if (c == '"') {
          inString = false;
          value(token);
          haveKey = false;
          token.clear();
        } else {
          token += c;
          if (token.size() > kMaxTokenBytes) fail(lineContext(context, tokenLine), "string longer than 1 MiB");
        }
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        endToken();
      } else if (c == '[' || c == ']') {
        endToken();
        if (c == '[') {
          lists.push_back(haveKey ? key : std::string());
          haveKey = false;
          if (lists.size() == 2 && lists[0] == "graph" && lists[1] == "node") scan.graphics.emplace_back();
        } else if (!lists.empty()) {
          lists.pop_back();
        }
      } else if (c == '"' && token.empty() && haveKey) {
        inString = true;
        tokenLine = line;
      } else if (c == '#' && token.empty()) {
        inComment = true;
      } else {
        if (token.empty()) tokenLine = line, tokenStart = offset + static_cast<long>(i);
        token += c;
        if (token.size() > kMaxTokenBytes) fail(lineContext(context, tokenLine), "word longer than 1 MiB");
      }
    }
    done += static_cast<double>(n);
    offset += static_cast<long>(n);
    if (total > 0) reportProgress(progress, done / total, stage, context);
  }
  reportProgress(progress, 1.0, stage, context);
  return scan;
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

// Numeric igraph attributes stay numbers; text goes through the builder's typing.
void addIgraphColumn(GraphBuilder &b, const igraph_t *ig, const std::string &name, igraph_attribute_type_t type,
                     bool vertex, igraph_integer_t count) {
  const size_t column = vertex ? b.nodeColumn(name) : b.edgeColumn(name);
  for (igraph_integer_t i = 0; i < count; ++i) {
    const unsigned id = static_cast<unsigned>(i);
    if (type == IGRAPH_ATTRIBUTE_STRING) {
      const char *text = vertex ? VAS(ig, name.c_str(), i) : EAS(ig, name.c_str(), i);
      vertex ? b.nodeText(column, id, text) : b.edgeText(column, id, text);
    } else {
      const double v = numericValue(ig, name, type, i, vertex);
      vertex ? b.nodeNumber(column, id, v) : b.edgeNumber(column, id, v);
    }
  }
}

} // namespace

LoadedGraph readGml(const QString &path, const LoadOptions &options) {
  const std::string context = fileContext(path);
  checkReadableFile(path, context);
  const GmlScan scan = prescanGml(path, context, options.progress);

  GraphBuilder b(context, "node attributes x/y, lon/lat or graphics [ x y ]");
  {
    IgraphSession session(options.progress, QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()));
    if (!session.report(0.0)) session.throwIfCancelled(context);
    IgraphGraph ig;
    {
      std::unique_ptr<FILE, FileCloser> file(session.openTracked(path, context, scan.bom ? 3 : 0, scan.tinyNumbers));
      igraph_error_t rc = igraph_read_graph_gml(ig.out(), file.get());
      if (rc == IGRAPH_SUCCESS) ig.setValid();
      session.check(rc, context + ": cannot read GML");
    }
    // A cancel that cut the stream where the file happened to parse still cancels.
    session.throwIfCancelled(context);
    if (!session.readError().empty()) fail(context, "read error: " + session.readError());

    const igraph_t *g = ig.get();
    const igraph_integer_t n = igraph_vcount(g), m = igraph_ecount(g);
    if (n > kMaxElements || m > kMaxElements) fail(context, "graph is too large");
    AttributeNames names(session, g, context);
    const auto vattrs = names.list(true), eattrs = names.list(false);
    const auto idAttr = std::find_if(vattrs.begin(), vattrs.end(), [](const auto &a) { return a.first == "id"; });
    for (igraph_integer_t v = 0; v < n; ++v) {
      std::string id = idAttr != vattrs.end() ? textValue(g, "id", idAttr->second, v, true) : std::string();
      if (id.empty()) id = std::to_string(v);
      if (!b.addNode(id)) fail(context, "duplicate node id " + quoted(id));
    }
    for (igraph_integer_t e = 0; e < m; ++e) {
      igraph_integer_t from = 0, to = 0;
      session.check(igraph_edge(g, e, &from, &to), context);
      b.addEdge(b.nodeId(static_cast<unsigned>(from)), b.nodeId(static_cast<unsigned>(to)), 0, 0);
    }
    for (const auto &[name, type] : vattrs)
      if (name != "id") addIgraphColumn(b, g, name, type, true, n);
    for (const auto &[name, type] : eattrs) addIgraphColumn(b, g, name, type, false, m);
    if (!session.report(1.0)) session.throwIfCancelled(context);
  }

  if (scan.anyPosition && static_cast<igraph_integer_t>(scan.graphics.size()) == static_cast<igraph_integer_t>(b.nodeCount())) {
    for (unsigned v = 0; v < b.nodeCount(); ++v) {
      const Graphics &gr = scan.graphics[v];
      // graphics keeps screen coordinates, y growing downwards; the view's y grows upwards.
      if (!std::isnan(gr.x) || !std::isnan(gr.y)) b.setPosition(v, gr.x, -gr.y, 0.0);
      if (gr.w > 0 && gr.h > 0) b.setNodeSize(v, (gr.w + gr.h) / 2);
      if (!gr.fill.empty()) {
        auto c = parseColor(gr.fill);
        if (!c) fail(context, "node " + quoted(b.nodeId(v)) + ": graphics fill: " + badColor(gr.fill));
        b.setNodeColor(v, *c);
      }
    }
  }
  return b.finish(options);
}

} // namespace splat::detail
