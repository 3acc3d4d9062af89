// GraphML and GML through igraph, CSV edge lists and node tables by a streaming reader of our own.
#include "core/GraphReader.h"

#include "core/GraphLayout.h"
#include "core/IgraphSupport.h"

#include "mrv/BoundingBox.h"
#include "mrv/Property.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace splat {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Node size relative to diagonal / sqrt(#nodes), the spacing of evenly spread nodes.
constexpr float kNodeSizeFactor = 0.3f;
// Edge size relative to the median node size, in the host's default proportions.
const mrv::Size kEdgeSizeFactor(0.125f, 0.125f, 0.5f);

enum class Format { GraphML, Gml, Csv };

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

[[noreturn]] void fail(const std::string &context, const std::string &problem) {
  throw GraphLoadError(context + ": " + problem);
}

std::string fileContext(const QString &path) { return QFileInfo(path).fileName().toStdString(); }

std::string lineContext(const std::string &context, size_t line) { return context + ": line " + std::to_string(line); }

std::string quoted(std::string_view s) {
  constexpr size_t kMax = 60;
  std::string q(s.substr(0, kMax));
  if (s.size() > kMax) q += "...";
  return "'" + q + "'";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// Finite numbers only: infinities and NaN in a file are faults, not values.
std::optional<double> parseNumber(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string formatNumber(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::optional<mrv::Color> parseColor(std::string_view s) {
  s = trim(s);
  if ((s.size() != 7 && s.size() != 9) || s.front() != '#') return std::nullopt;
  unsigned char c[4] = {0, 0, 0, 255};
  for (size_t i = 0; 1 + 2 * i < s.size(); ++i) {
    auto [end, ec] = std::from_chars(s.data() + 1 + 2 * i, s.data() + 3 + 2 * i, c[i], 16);
    if (ec != std::errc() || end != s.data() + 3 + 2 * i) return std::nullopt;
  }
  return mrv::Color(c[0], c[1], c[2], c[3]);
}

std::string badColor(std::string_view s) { return "color " + quoted(s) + " is not #rrggbb or #rrggbbaa"; }

bool isReservedName(const std::string &name) {
  return name == kViewLayout || name == kViewSize || name == kViewColor || name == kLabel;
}

// A property for a file attribute, or nullptr when the name is taken by the view's own
// properties or by an attribute of the other element kind with another type.
template <typename P> P *attributeProperty(mrv::Graph &g, const std::string &name) {
  if (isReservedName(name)) return nullptr;
  try {
    return g.getProperty<P>(name);
  } catch (const std::logic_error &) {
    return nullptr;
  }
}

void reportProgress(const ProgressCallback &progress, double fraction, const QString &stage, const std::string &context) {
  if (progress && !progress(std::clamp(fraction, 0.0, 1.0), stage)) throw GraphLoadCancelled(context + ": cancelled");
}

void checkReadableFile(const QString &path, const std::string &context) {
  QFileInfo info(path);
  if (!info.exists()) fail(path.toStdString(), "file does not exist");
  if (info.isDir()) fail(context, "is a directory, not a graph file");
  if (!info.isReadable()) fail(context, "file is not readable");
  if (info.size() == 0) fail(context, "file is empty");
}

// A CSV column or igraph attribute kept as a property: numeric while every value parses as a
// finite number, text from the first value that does not.
class AttributeColumn {
public:
  explicit AttributeColumn(std::string name) : name_(std::move(name)) {}

  const std::string &name() const { return name_; }

  void add(unsigned id, std::string_view cell) {
    cell = trim(cell);
    if (cell.empty()) return;
    if (numeric_) {
      if (auto v = parseNumber(cell)) {
        ids_.push_back(id);
        numbers_.push_back(*v);
        return;
      }
      toText();
    }
    ids_.push_back(id);
    texts_.emplace_back(cell);
  }

  void addNumber(unsigned id, double v) {
    if (std::isnan(v)) return;
    if (!numeric_) {
      texts_.push_back(formatNumber(v));
      ids_.push_back(id);
      return;
    }
    ids_.push_back(id);
    numbers_.push_back(v);
  }

  // Writes the values as node (or edge) values; returns true when a numeric property was made.
  bool apply(mrv::Graph &g, bool nodes) const {
    if (numeric_) {
      auto *p = attributeProperty<mrv::DoubleProperty>(g, name_);
      if (!p) return false;
      for (size_t i = 0; i < ids_.size(); ++i) {
        if (nodes) p->setNodeValue(mrv::node(ids_[i]), numbers_[i]);
        else p->setEdgeValue(mrv::edge(ids_[i]), numbers_[i]);
      }
      return true;
    }
    auto *p = attributeProperty<mrv::StringProperty>(g, name_);
    if (!p) return false;
    for (size_t i = 0; i < ids_.size(); ++i) {
      if (nodes) p->setNodeValue(mrv::node(ids_[i]), texts_[i]);
      else p->setEdgeValue(mrv::edge(ids_[i]), texts_[i]);
    }
    return false;
  }

private:
  void toText() {
    numeric_ = false;
    texts_.reserve(numbers_.size());
    for (double v : numbers_) texts_.push_back(formatNumber(v));
    numbers_.clear();
    numbers_.shrink_to_fit();
  }

  std::string name_;
  bool numeric_ = true;
  std::vector<unsigned> ids_;
  std::vector<double> numbers_;
  std::vector<std::string> texts_;
};

struct ViewProperties {
  mrv::LayoutProperty *layout;
  mrv::SizeProperty *size;
  mrv::ColorProperty *color;
  mrv::StringProperty *label;

  explicit ViewProperties(mrv::Graph &g)
      : layout(g.getProperty<mrv::LayoutProperty>(kViewLayout)), size(g.getProperty<mrv::SizeProperty>(kViewSize)),
        color(g.getProperty<mrv::ColorProperty>(kViewColor)), label(g.getProperty<mrv::StringProperty>(kLabel)) {}
};

// An empty graph whose view properties exist, with the default colours, before any element.
std::unique_ptr<mrv::Graph> makeGraph() {
  auto g = std::make_unique<mrv::Graph>();
  ViewProperties view(*g);
  view.color->setAllNodeValue(kDefaultNodeColor);
  view.color->setAllEdgeValue(kDefaultEdgeColor);
  return g;
}

// Lays out a graph read without positions and gives sizes to nodes and edges that have none.
void finishGraph(LoadedGraph &out, const std::vector<float> &explicitSize, const LoadOptions &options,
                 const std::string &context) {
  mrv::Graph &g = *out.graph;
  const unsigned n = g.numberOfNodes();
  if (n == 0) fail(context, "graph has no nodes");
  ViewProperties view(g);

  if (!out.hadPositions) {
    LayoutOptions layoutOptions;
    layoutOptions.seed = options.layoutSeed;
    layoutOptions.progress = options.progress;
    try {
      computeLayout(g, *view.layout, layoutOptions);
    } catch (const GraphLoadCancelled &e) {
      throw GraphLoadCancelled(context + ": " + e.what());
    } catch (const GraphLoadError &e) {
      fail(context, e.what());
    }
  }

  mrv::BoundingBox box;
  for (mrv::node v : g.nodes()) box.expand(view.layout->getNodeValue(v));
  const float diagonal = (box[1] - box[0]).norm();
  float defaultSize = kNodeSizeFactor * diagonal / std::sqrt(static_cast<float>(n));
  if (!(defaultSize > 0.f) || !std::isfinite(defaultSize)) defaultSize = 1.f;
  view.size->setAllNodeValue(mrv::Size(defaultSize, defaultSize, defaultSize));

  std::vector<float> widths;
  widths.reserve(n);
  for (mrv::node v : g.nodes()) {
    float s = v.id < explicitSize.size() ? explicitSize[v.id] : kNaN;
    if (std::isnan(s)) {
      widths.push_back(defaultSize);
    } else {
      view.size->setNodeValue(v, mrv::Size(s, s, s));
      widths.push_back(s);
    }
  }
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  const float median = widths[widths.size() / 2];
  view.size->setAllEdgeValue(mrv::Size(kEdgeSizeFactor.x * median, kEdgeSizeFactor.y * median, kEdgeSizeFactor.z * median));

  std::sort(out.numericNodeProperties.begin(), out.numericNodeProperties.end());
}

// ---------------------------------------------------------------------------------------------
// CSV

// Streams records of a comma-separated file, never holding more than one record. Quoted fields
// may contain commas, doubled quotes and line breaks.
class CsvReader {
public:
  static constexpr size_t kMaxRecordBytes = 1 << 20;

  CsvReader(const QString &path, std::string context, ProgressCallback progress)
      : context_(std::move(context)), progress_(std::move(progress)),
        stage_(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName())) {
    checkReadableFile(path, context_);
    file_.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file_) fail(context_, std::string("cannot open: ") + std::strerror(errno));
    total_ = static_cast<double>(QFileInfo(path).size());
    buffer_.resize(1 << 20);
    reportProgress(progress_, 0.0, stage_, context_);
  }

  const std::string &context() const { return context_; }
  // Names the first physical line of the record last returned by next().
  std::string where() const { return lineContext(context_, recordLine_); }

  // Reads the next non-blank record; false at the end of the file.
  bool next(std::vector<std::string> &fields) {
    for (;;) {
      if (!readLine(line_)) {
        reportProgress(progress_, 1.0, stage_, context_);
        return false;
      }
      recordLine_ = physicalLine_;
      if (trim(line_).empty()) continue;
      while (!split(line_, fields)) {
        std::string more;
        if (!readLine(more)) fail(where(), "quoted field is not closed");
        if (line_.size() + more.size() + 1 > kMaxRecordBytes) fail(where(), "record longer than 1 MiB");
        line_ += '\n';
        line_ += more;
      }
      return true;
    }
  }

private:
  bool readLine(std::string &out) {
    out.clear();
    bool any = false;
    for (;;) {
      if (pos_ == len_) {
        len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
        pos_ = 0;
        if (len_ == 0) {
          if (std::ferror(file_.get())) fail(context_, std::string("read error: ") + std::strerror(errno));
          if (!any) return false;
          break;
        }
        done_ += static_cast<double>(len_);
        if (total_ > 0) reportProgress(progress_, done_ / total_, stage_, context_);
      }
      any = true;
      const char *start = buffer_.data() + pos_;
      const auto *nl = static_cast<const char *>(std::memchr(start, '\n', len_ - pos_));
      const size_t n = nl ? static_cast<size_t>(nl - start) : len_ - pos_;
      if (out.size() + n > kMaxRecordBytes) fail(lineContext(context_, physicalLine_ + 1), "line longer than 1 MiB");
      out.append(start, n);
      pos_ += n;
      if (nl) {
        ++pos_;
        break;
      }
    }
    ++physicalLine_;
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (physicalLine_ == 1 && out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
    if (out.find('\0') != std::string::npos) fail(lineContext(context_, physicalLine_), "NUL byte; not a text file");
    return true;
  }

  // False while a quoted field is still open at the end of text.
  bool split(const std::string &text, std::vector<std::string> &fields) {
    fields.clear();
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
      size_t start = i;
      while (start < n && (text[start] == ' ' || text[start] == '\t')) ++start;
      if (start < n && text[start] == '"') {
        std::string value;
        size_t j = start + 1;
        for (;;) {
          if (j >= n) return false;
          if (text[j] == '"') {
            if (j + 1 < n && text[j + 1] == '"') {
              value += '"';
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          value += text[j++];
        }
        while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j < n && text[j] != ',') fail(where(), "unexpected text after a closing quote");
        fields.push_back(std::move(value));
        i = j;
      } else {
        size_t j = text.find(',', i);
        if (j == std::string::npos) j = n;
        fields.emplace_back(trim(std::string_view(text).substr(i, j - i)));
        i = j;
      }
      if (i >= n) return true;
      ++i; // the comma
      if (i == n) {
        fields.emplace_back();
        return true;
      }
    }
  }

  std::string context_;
  ProgressCallback progress_;
  QString stage_;
  std::unique_ptr<FILE, FileCloser> file_;
  std::vector<char> buffer_;
  size_t pos_ = 0, len_ = 0;
  double done_ = 0, total_ = 0;
  size_t physicalLine_ = 0, recordLine_ = 0;
  std::string line_;
};

struct CsvHeader {
  std::vector<std::string> names;
  std::unordered_map<std::string, size_t> known; // lower-cased reserved name -> column

  std::optional<size_t> column(const char *name) const {
    auto it = known.find(name);
    return it == known.end() ? std::nullopt : std::optional<size_t>(it->second);
  }
};

CsvHeader readHeader(CsvReader &csv, std::initializer_list<const char *> reserved) {
  CsvHeader h;
  if (!csv.next(h.names)) fail(csv.context(), "file has no header line");
  std::unordered_set<std::string> seen;
  for (size_t c = 0; c < h.names.size(); ++c) {
    const std::string &name = h.names[c];
    if (name.empty()) fail(csv.where(), "column " + std::to_string(c + 1) + " has no name");
    if (!seen.insert(name).second) fail(csv.where(), "duplicate column " + quoted(name));
    const std::string key = lower(name);
    for (const char *r : reserved)
      if (key == r) {
        if (h.known.count(key)) fail(csv.where(), "duplicate column " + quoted(name));
        h.known[key] = c;
      }
  }
  return h;
}

void checkFieldCount(const CsvReader &csv, const CsvHeader &h, const std::vector<std::string> &fields) {
  if (fields.size() != h.names.size())
    fail(csv.where(), "expected " + std::to_string(h.names.size()) + " fields, found " + std::to_string(fields.size()));
}

std::vector<AttributeColumn> extraColumns(const CsvHeader &h, std::vector<size_t> &index) {
  std::vector<AttributeColumn> columns;
  for (size_t c = 0; c < h.names.size(); ++c) {
    bool isKnown = false;
    for (const auto &k : h.known) isKnown |= k.second == c;
    if (isKnown) continue;
    index.push_back(c);
    columns.emplace_back(h.names[c]);
  }
  return columns;
}

constexpr unsigned kMaxElements = std::numeric_limits<unsigned>::max() - 1;

struct CsvNodes {
  std::unordered_map<std::string, unsigned> ids;
  std::vector<float> sizes;
};

// Reads the node table id,x,y[,z][,size][,color][,label][,...] into g; returns whether it had
// positions.
bool readNodeTable(const QString &path, mrv::Graph &g, CsvNodes &nodes, LoadedGraph &out, const LoadOptions &options) {
  CsvReader csv(path, fileContext(path), options.progress);
  CsvHeader h = readHeader(csv, {"id", "x", "y", "z", "size", "color", "label"});
  const auto idCol = h.column("id"), xCol = h.column("x"), yCol = h.column("y"), zCol = h.column("z"),
             sizeCol = h.column("size"), colorCol = h.column("color"), labelCol = h.column("label");
  if (!idCol) fail(csv.where(), "node table header has no 'id' column");
  if (xCol.has_value() != yCol.has_value())
    fail(csv.where(), std::string("node table has ") + (xCol ? "an 'x'" : "a 'y'") + " column but no '" + (xCol ? "y" : "x") + "'");
  if (zCol && !xCol) fail(csv.where(), "node table has a 'z' column but no 'x' and 'y'");
  std::vector<size_t> extraIndex;
  std::vector<AttributeColumn> extra = extraColumns(h, extraIndex);

  ViewProperties view(g);
  std::vector<std::string> f;
  while (csv.next(f)) {
    checkFieldCount(csv, h, f);
    const std::string &id = f[*idCol];
    if (id.empty()) fail(csv.where(), "empty node id");
    if (g.numberOfNodes() >= kMaxElements) fail(csv.where(), "too many nodes");
    const unsigned v = g.numberOfNodes();
    if (!nodes.ids.emplace(id, v).second) fail(csv.where(), "duplicate node id " + quoted(id));
    mrv::node node = g.addNode();
    const std::string what = csv.where() + ": node " + quoted(id);
    if (xCol) {
      mrv::Coord c;
      for (auto [col, axis] : {std::pair{*xCol, 0u}, std::pair{*yCol, 1u}}) {
        auto value = parseNumber(f[col]);
        if (!value) {
          if (trim(f[col]).empty()) fail(csv.where(), "node " + quoted(id) + " has no " + (axis ? "y" : "x"));
          fail(what, std::string(axis ? "y " : "x ") + quoted(f[col]) + " is not a finite number");
        }
        c[axis] = static_cast<float>(*value);
      }
      if (zCol && !trim(f[*zCol]).empty()) {
        auto z = parseNumber(f[*zCol]);
        if (!z) fail(what, "z " + quoted(f[*zCol]) + " is not a finite number");
        c.z = static_cast<float>(*z);
      }
      if (!c.isFinite()) fail(what, "position is out of range");
      view.layout->setNodeValue(node, c);
    }
    nodes.sizes.push_back(kNaN);
    if (sizeCol && !trim(f[*sizeCol]).empty()) {
      auto s = parseNumber(f[*sizeCol]);
      if (!s || *s <= 0 || !std::isfinite(static_cast<float>(*s)))
        fail(what, "size " + quoted(f[*sizeCol]) + " is not a positive number");
      nodes.sizes.back() = static_cast<float>(*s);
    }
    if (colorCol && !trim(f[*colorCol]).empty()) {
      auto c = parseColor(f[*colorCol]);
      if (!c) fail(what, badColor(f[*colorCol]));
      view.color->setNodeValue(node, *c);
    }
    view.label->setNodeValue(node, labelCol && !f[*labelCol].empty() ? f[*labelCol] : id);
    for (size_t i = 0; i < extra.size(); ++i) extra[i].add(v, f[extraIndex[i]]);
  }
  if (g.numberOfNodes() == 0) fail(csv.context(), "node table has no nodes");
  for (const AttributeColumn &c : extra)
    if (c.apply(g, true)) out.numericNodeProperties.push_back(c.name());
  return xCol.has_value();
}

LoadedGraph readCsv(const QString &path, const LoadOptions &options) {
  LoadedGraph out;
  out.graph = makeGraph();
  mrv::Graph &g = *out.graph;
  const std::string context = fileContext(path);
  checkReadableFile(path, context);

  CsvNodes nodes;
  const bool haveTable = !options.nodesFile.isEmpty();
  if (haveTable) out.hadPositions = readNodeTable(options.nodesFile, g, nodes, out, options);

  CsvReader csv(path, context, options.progress);
  CsvHeader h = readHeader(csv, {"source", "target", "color", "label"});
  const auto srcCol = h.column("source"), tgtCol = h.column("target"), colorCol = h.column("color"),
             labelCol = h.column("label");
  if (!srcCol || !tgtCol) fail(csv.where(), "header must have 'source' and 'target' columns");
  std::vector<size_t> extraIndex;
  std::vector<AttributeColumn> extra = extraColumns(h, extraIndex);

  ViewProperties view(g);
  auto nodeFor = [&](const std::string &name, const char *end) {
    if (name.empty()) fail(csv.where(), std::string("edge has an empty ") + end);
    auto it = nodes.ids.find(name);
    if (it != nodes.ids.end()) return mrv::node(it->second);
    if (haveTable) fail(csv.where(), "edge names missing node " + quoted(name));
    if (g.numberOfNodes() >= kMaxElements) fail(csv.where(), "too many nodes");
    mrv::node v = g.addNode();
    nodes.ids.emplace(name, v.id);
    view.label->setNodeValue(v, name);
    return v;
  };

  std::vector<std::string> f;
  while (csv.next(f)) {
    checkFieldCount(csv, h, f);
    mrv::node s = nodeFor(f[*srcCol], "source");
    mrv::node t = nodeFor(f[*tgtCol], "target");
    if (g.numberOfEdges() >= kMaxElements) fail(csv.where(), "too many edges");
    mrv::edge e = g.addEdge(s, t);
    if (colorCol && !trim(f[*colorCol]).empty()) {
      auto c = parseColor(f[*colorCol]);
      if (!c) fail(csv.where(), badColor(f[*colorCol]));
      view.color->setEdgeValue(e, *c);
    }
    if (labelCol && !f[*labelCol].empty()) view.label->setEdgeValue(e, f[*labelCol]);
    for (size_t i = 0; i < extra.size(); ++i) extra[i].add(e.id, f[extraIndex[i]]);
  }
  for (const AttributeColumn &c : extra) c.apply(g, false);

  nodes.sizes.resize(g.numberOfNodes(), kNaN);
  finishGraph(out, nodes.sizes, options, context);
  return out;
}

// ---------------------------------------------------------------------------------------------
// GraphML and GML through igraph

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
  explicit AttributeNames(detail::IgraphSession &s, const igraph_t *g, const std::string &context) {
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
void convertIgraph(const igraph_t *ig, LoadedGraph &out, std::vector<float> &sizes, detail::IgraphSession &session,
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
    detail::IgraphSession session(options.progress, QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()));
    if (!session.report(0.0)) session.throwIfCancelled(context);
    detail::IgraphGraph ig;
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

LoadedGraph loadGraph(const QString &path, const LoadOptions &options) {
  const std::string context = fileContext(path);
  const QString suffix = QFileInfo(path).suffix().toLower();
  Format format;
  if (suffix == QLatin1String("graphml")) format = Format::GraphML;
  else if (suffix == QLatin1String("gml")) format = Format::Gml;
  else if (suffix == QLatin1String("csv")) format = Format::Csv;
  else
    fail(context, "unknown graph format" + (suffix.isEmpty() ? std::string() : " '." + suffix.toStdString() + "'") +
                      " (expected .graphml, .gml or .csv)");
  if (format != Format::Csv && !options.nodesFile.isEmpty())
    fail(context, "a node table can only go with a CSV edge list");
  return format == Format::Csv ? readCsv(path, options) : readWithIgraph(path, format, options);
}

} // namespace splat
