// CSV edge lists and node tables by a streaming reader of our own.
#include "core/NameIndex.h"
#include "core/ReaderSupport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace splat::detail {

namespace {

// Streams records of a comma-separated file, never holding more than one record. Quoted fields
// may contain commas, doubled quotes and line breaks.
class CsvReader {
public:
  // Limits a single line and also a record joined from several lines, so a quote that is never
  // closed cannot pull the rest of a large file into memory.
  static constexpr size_t kMaxRecordBytes = 1 << 20;

  CsvReader(const QString &path, std::string context, ProgressCallback progress)
      : context_(std::move(context)), progress_(std::move(progress)),
        stage_(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName())) {
    checkReadableFile(path, context_);
    // Binary mode leaves line ends to readLine() and keeps the bytes counted for progress
    // comparable with the file's size.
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
    // Repeats only to skip blank lines between records. A blank line inside a quoted field is read
    // by the inner loop instead and stays part of the value.
    for (;;) {
      if (!readLine(line_)) {
        reportProgress(progress_, 1.0, stage_, context_);
        return false;
      }
      recordLine_ = physicalLine_;
      if (trim(line_).empty()) continue;
      fields.clear();
      quoted_ = false;
      size_t recordBytes = line_.size();
      // A quoted field may go on over lines: each line is scanned once, from where the last stopped.
      while (!split(line_, fields)) {
        if (!readLine(line_)) fail(where(), "quoted field is not closed");
        // The extra byte stands for the line break that readLine() removed.
        recordBytes += line_.size() + 1;
        if (recordBytes > kMaxRecordBytes) fail(where(), "record longer than 1 MiB");
        // Puts back the line break inside the quoted value. A CRLF in the file becomes a plain
        // line feed here, because readLine() drops the carriage return too.
        value_ += '\n';
      }
      return true;
    }
  }

private:
  // Collects one physical line in out, without its line end, refilling the buffer as often as
  // needed: a line may begin in one block and end in a later one. Returns false only when the file
  // ends before any byte of a new line, so a last line without a line feed is still delivered.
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
        // A size of zero would make the fraction meaningless, so progress is then not reported per
        // block.
        if (total_ > 0) reportProgress(progress_, done_ / total_, stage_, context_);
      }
      any = true;
      const char *start = buffer_.data() + pos_;
      const auto *nl = static_cast<const char *>(std::memchr(start, '\n', len_ - pos_));
      const size_t n = nl ? static_cast<size_t>(nl - start) : len_ - pos_;
      // Checked before appending, so out never grows past the limit. The line number is one ahead
      // of the counter, which advances only once the line is complete.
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
    // A UTF-8 byte order mark would otherwise become part of the first column's name, and a header
    // such as "id" would not be recognised.
    if (physicalLine_ == 1 && out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
    if (out.find('\0') != std::string::npos) fail(lineContext(context_, physicalLine_), "NUL byte; not a text file");
    return true;
  }

  // Adds the fields of one physical line to fields; false while a quoted field is still open at
  // its end, to be continued by the next line's call.
  bool split(const std::string &text, std::vector<std::string> &fields) {
    // Each turn of the loop takes one field and the comma after it. The line a,"b ""c""", gives
    // three fields: a, then b "c", then an empty one for the trailing comma. When quoted_ is
    // already set on entry, the line continues an open field from its first character.
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
      if (!quoted_) {
        size_t start = i;
        while (start < n && (text[start] == ' ' || text[start] == '\t')) ++start;
        if (start < n && text[start] == '"') {
          quoted_ = true;
          value_.clear();
          i = start + 1;
        } else {
          size_t j = text.find(',', i);
          if (j == std::string::npos) j = n;
          // An unquoted field is trimmed, and a quote that is not its first non-blank character is
          // ordinary text: 5" pipe keeps its quote.
          fields.emplace_back(trim(std::string_view(text).substr(i, j - i)));
          i = j;
        }
      }
      // Not an else branch: it serves both a quote opened just above and one left open by the
      // previous line. Blanks inside the quotes are kept, unlike those around them.
      if (quoted_) {
        for (;;) {
          const size_t q = text.find('"', i);
          if (q == std::string::npos) {
            value_.append(text, i, std::string::npos);
            return false;
          }
          value_.append(text, i, q - i);
          // Two quotes in a row stand for one literal quote and the field goes on; a single quote,
          // also one at the end of the line, closes it.
          if (q + 1 < n && text[q + 1] == '"') {
            value_ += '"';
            i = q + 2;
            continue;
          }
          i = q + 1;
          break;
        }
        quoted_ = false;
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < n && text[i] != ',') fail(where(), "unexpected text after a closing quote");
        fields.push_back(std::move(value_));
        // A moved-from string has unspecified contents, so it is emptied explicitly.
        value_.clear();
      }
      if (i >= n) return true;
      ++i; // the comma
      // A comma at the very end of the line is followed by one more, empty field. Without this,
      // "a,b," would count two fields instead of three.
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
  // The bytes of buffer_ from pos_ up to len_ are read but not yet consumed; equal values call for
  // a refill.
  size_t pos_ = 0, len_ = 0;
  double done_ = 0, total_ = 0;
  // Both count from 1; zero means that nothing has been read yet.
  size_t physicalLine_ = 0, recordLine_ = 0;
  std::string line_;
  bool quoted_ = false; // inside a quoted field that goes on over lines
  std::string value_;   // that field so far
};

struct CsvHeader {
  std::vector<std::string> names;
  std::unordered_map<std::string, size_t> known; // lower-cased reserved name -> column

  std::optional<size_t> column(const char *name) const {
    auto it = known.find(name);
    return it == known.end() ? std::nullopt : std::optional<size_t>(it->second);
  }
};

// Reads the first non-blank record as the header. Reserved names match in any letter case, other
// names exactly: "Weight" and "weight" can stand side by side, while "X" and "x" clash when x is
// reserved.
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

// Must run on each record before its fields are indexed, since column numbers come from the header
// and are used without a bounds check.
void checkFieldCount(const CsvReader &csv, const CsvHeader &h, const std::vector<std::string> &fields) {
  if (fields.size() != h.names.size())
    fail(csv.where(), "expected " + std::to_string(h.names.size()) + " fields, found " + std::to_string(fields.size()));
}

// Builds a column for each header name that is not reserved for this table. index runs parallel to
// the result: entry i is the file column that feeds columns[i]. A "size" column is thus an
// ordinary attribute in an edge list but not in a node table.
std::vector<AttributeColumn> extraColumns(const CsvHeader &h, std::vector<size_t> &index) {
  std::vector<AttributeColumn> columns;
  for (size_t c = 0; c < h.names.size(); ++c) {
    bool isKnown = false;
    for (const auto &k : h.known) isKnown |= k.second == c;
    if (isKnown) continue;
    index.push_back(c);
    columns.emplace_back(h.names[c], true);
  }
  return columns;
}

// sizes and positioned are indexed by node number and get one entry per table row, so they must
// grow in step with the graph.
struct CsvNodes {
  NameIndex ids; // a node's number is its id
  std::vector<float> sizes;
  std::vector<char> positioned;
  std::string positionsFrom; // the columns, "x/y" or those named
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
  // Columns --positions names, or longitude/latitude, stand in for x and y (and stay attributes).
  std::optional<size_t> posX = xCol, posY = yCol;
  std::string nameX = "x", nameY = "y";
  // Without an x column, or when the options name a position column, positionNames() picks the
  // pair. If it yields none, posX and posY keep what the header gave them.
  if (!xCol || !options.positionX.isEmpty()) {
    if (auto names = positionNames(h.names, options, csv.context())) {
      for (size_t c = 0; c < h.names.size(); ++c) {
        if (h.names[c] == names->first) posX = c;
        if (h.names[c] == names->second) posY = c;
      }
      nameX = names->first;
      nameY = names->second;
    }
  }

  ViewProperties view(g);
  std::vector<std::string> f;
  while (csv.next(f)) {
    checkFieldCount(csv, h, f);
    const std::string &id = f[*idCol];
    if (id.empty()) fail(csv.where(), "empty node id");
    if (g.numberOfNodes() >= kMaxElements) fail(csv.where(), "too many nodes");
    const unsigned v = g.numberOfNodes();
    // Inserted before the node is added, so a duplicate stops the load while index and graph still
    // hold the same count.
    if (!nodes.ids.insert(id).second) fail(csv.where(), "duplicate node id " + quoted(id));
    mrv::node node = g.addNode();
    const std::string what = csv.where() + ": node " + quoted(id);
    nodes.positioned.push_back(0);
    // A node with neither cell is placed later, beside its neighbours.
    if (posX && (!trim(f[*posX]).empty() || !trim(f[*posY]).empty())) {
      mrv::Coord c;
      // One filled cell is enough to get here, so both are required now: x = 3 with an empty y is
      // an error, not a node to be placed later.
      for (auto [col, axis] : {std::pair{*posX, 0u}, std::pair{*posY, 1u}}) {
        auto value = parseNumber(f[col]);
        const std::string &name = axis ? nameY : nameX;
        if (!value) {
          if (trim(f[col]).empty()) fail(csv.where(), "node " + quoted(id) + " has no " + name);
          fail(what, name + " " + quoted(f[col]) + " is not a finite number");
        }
        c[axis] = static_cast<float>(*value);
      }
      nodes.positioned.back() = 1;
      if (zCol && !trim(f[*zCol]).empty()) {
        auto z = parseNumber(f[*zCol]);
        if (!z) fail(what, "z " + quoted(f[*zCol]) + " is not a finite number");
        c.z = static_cast<float>(*z);
      }
      // A finite double can still overflow float: 1e39 parses as a number but becomes infinite in
      // the cast, and is caught here.
      if (!c.isFinite()) fail(what, "position is out of range");
      view.layout->setNodeValue(node, c);
    }
    // NaN marks a node without a size of its own; pushing it first keeps the list aligned when the
    // cell is empty.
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
    // The id serves as label when the table has no label column or the cell is empty.
    view.label->setNodeValue(node, labelCol && !f[*labelCol].empty() ? f[*labelCol] : id);
    for (size_t i = 0; i < extra.size(); ++i) extra[i].add(v, f[extraIndex[i]]);
  }
  if (g.numberOfNodes() == 0) fail(csv.context(), "node table has no nodes");
  for (const AttributeColumn &c : extra)
    if (c.apply(g, true)) out.numericNodeProperties.push_back(c.name());
  nodes.positionsFrom = nameX + "/" + nameY;
  // Position columns alone are not enough: if each row leaves them empty, the graph counts as
  // having no positions.
  return posX.has_value() && std::find(nodes.positioned.begin(), nodes.positioned.end(), 1) != nodes.positioned.end();
}

} // namespace

// Loads the optional node table first, then the edge list, because edges refer to nodes by name
// and a table fixes which names exist. Sizes, placement and warnings follow once the node count is
// final.
LoadedGraph readCsv(const QString &path, const LoadOptions &options) {
  LoadedGraph out;
  out.graph = makeGraph();
  mrv::Graph &g = *out.graph;
  const std::string context = fileContext(path);
  // Checked up front so that an unreadable edge list is reported before time goes into a large
  // node table.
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
  // Turns an edge's end into a node. With a node table, an unknown name is an error; without one,
  // it creates a node labelled with that name, and graph and index must grow together so that
  // their numbers agree.
  auto nodeFor = [&](const std::string &name, const char *end) {
    if (name.empty()) fail(csv.where(), std::string("edge has an empty ") + end);
    if (const size_t id = nodes.ids.find(name); id != NameIndex::npos) return mrv::node(unsigned(id));
    if (haveTable) fail(csv.where(), "edge names missing node " + quoted(name));
    if (g.numberOfNodes() >= kMaxElements) fail(csv.where(), "too many nodes");
    mrv::node v = g.addNode();
    nodes.ids.insert(name);
    view.label->setNodeValue(v, name);
    return v;
  };

  std::vector<std::string> f;
  while (csv.next(f)) {
    checkFieldCount(csv, h, f);
    // Source before target, so new nodes are numbered by first mention: the rows a,b and b,c give
    // a = 0, b = 1, c = 2.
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
  // Attributes are applied after the last row, when each column has seen all its values.
  for (const AttributeColumn &c : extra) c.apply(g, false);

  // Without a node table the list is still empty, and this gives each node created from the edges
  // a NaN size.
  nodes.sizes.resize(g.numberOfNodes(), kNaN);
  if (!haveTable && !options.positionX.isEmpty()) positionNames({}, options, context);
  if (out.hadPositions) {
    // Nodes whose positioned flag is 0 are handled here; a non-empty result is passed on as a
    // warning.
    const std::string placed = placeUnpositioned(g, nodes.positioned, fileContext(options.nodesFile), nodes.positionsFrom);
    if (!placed.empty()) out.warnings.push_back(placed);
  } else {
    out.warnings.push_back(layoutWarning(context, haveTable ? "node table columns x/y or lon/lat" : "a node table"));
  }
  finishGraph(out, nodes.sizes, options, context);
  return out;
}

} // namespace splat::detail
