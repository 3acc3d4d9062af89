// GraphML and GEXF, each read in one streaming pass with QXmlStreamReader.
#include "core/GraphBuilder.h"
#include "core/NameIndex.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>


namespace splat::detail {

namespace {

// Longest text or attribute value kept, like the CSV record cap: a longer one is a fault, and
// stopping there keeps the reader's time and memory in proportion to what the view can use.
constexpr int kMaxValueChars = 1 << 20;

// Most XML attributes on one element: QXmlStreamReader checks each for a duplicate by a scan of
// those before it, so their count must stay small; graph files put attributes in child elements.
constexpr int kMaxXmlAttributes = 4096;

// Counts the attributes of each start tag in the bytes before the parser sees them (a tag may
// span chunks): comments, CDATA sections, processing instructions and declarations skipped.
class AttributeCounter {
public:
  // The line of the first tag over the cap, or 0.
  size_t scan(const char *data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      // Text and attribute values, most of the bytes, are skipped to the byte that ends them.
      if (state_ == State::Text || state_ == State::Value) {
        const char *end = static_cast<const char *>(std::memchr(data + i, state_ == State::Text ? '<' : quote_, size - i));
        const size_t stop = end ? static_cast<size_t>(end - data) : size;
        line_ += static_cast<size_t>(std::count(data + i, data + stop, '\n'));
        if (!end) break;
        i = stop;
      }
      const char c = data[i];
      if (c == '\n') ++line_;
      switch (state_) {
      case State::Text:
        if (c == '<') state_ = State::Open, tagLine_ = line_;
        break;
      case State::Open:
        if (c == '!') state_ = State::Bang, bang_.clear();
        else if (c == '?') state_ = State::Pi, tail_ = 0;
        else state_ = State::Tag, count_ = 0;
        break;
      case State::Bang:
        bang_ += c;
        if (bang_ == "--") state_ = State::Comment, tail_ = 0;
        else if (bang_ == "[CDATA[") state_ = State::CData, tail_ = 0;
        else if (std::string_view("--").substr(0, bang_.size()) != bang_ &&
                 std::string_view("[CDATA[").substr(0, bang_.size()) != bang_)
          state_ = State::Declaration, quote_ = 0, brackets_ = 0;
        break;
      case State::Comment: // ends at "-->"
        if (c == '>' && tail_ >= 2) state_ = State::Text;
        tail_ = c == '-' ? tail_ + 1 : 0;
        break;
      case State::CData: // ends at "]]>"
        if (c == '>' && tail_ >= 2) state_ = State::Text;
        tail_ = c == ']' ? tail_ + 1 : 0;
        break;
      case State::Pi: // ends at "?>"
        if (c == '>' && tail_ >= 1) state_ = State::Text;
        tail_ = c == '?' ? 1 : 0;
        break;
      case State::Declaration:
        if (quote_) quote_ = c == quote_ ? 0 : quote_;
        else if (c == '"' || c == '\'') quote_ = c;
        else if (c == '[') ++brackets_;
        else if (c == ']' && brackets_ > 0) --brackets_;
        else if (c == '>' && brackets_ == 0) state_ = State::Text;
        break;
      case State::Tag:
        if (c == '"' || c == '\'') state_ = State::Value, quote_ = c;
        else if (c == '>') state_ = State::Text;
        else if (c == '=' && ++count_ > kMaxXmlAttributes) return tagLine_;
        break;
      case State::Value:
        if (c == quote_) state_ = State::Tag;
        break;
      }
    }
    return 0;
  }

private:
  enum class State { Text, Open, Bang, Comment, CData, Pi, Declaration, Tag, Value };
  State state_ = State::Text;
  std::string bang_;
  int tail_ = 0, brackets_ = 0, count_ = 0;
  char quote_ = 0;
  size_t line_ = 1, tagLine_ = 1;
};

// The UTF-8 of a value: ASCII (most values) copied straight, without a QByteArray in between.
std::string utf8(const QStringRef &s) {
  std::string r(static_cast<size_t>(s.size()), '\0');
  const QChar *c = s.unicode();
  for (int i = 0; i < s.size(); ++i) {
    const ushort u = c[i].unicode();
    if (u >= 0x80) return s.toUtf8().toStdString();
    r[static_cast<size_t>(i)] = static_cast<char>(u);
  }
  return r;
}

// The XML stream with what every reader needs around it: progress and cancel, the value caps,
// entity declarations refused, and every fault named with its line and column. The file is fed
// to the parser in chunks, each checked first.
class XmlInput {
public:
  XmlInput(const QString &path, std::string context, ProgressCallback progress)
      : context_(std::move(context)), progress_(std::move(progress)),
        stage_(QStringLiteral("Reading %1").arg(QFileInfo(path).fileName())), file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) fail(context_, "cannot open: " + file_.errorString().toStdString());
    total_ = static_cast<double>(file_.size());
    reportProgress(progress_, 0.0, stage_, context_);
  }

  QXmlStreamReader &xml() { return xml_; }
  const std::string &context() const { return context_; }
  std::string here() const { return placeContext(context_, xml_.lineNumber(), xml_.columnNumber()); }
  [[noreturn]] void failHere(const std::string &problem) const { fail(here(), problem); }

  // The next token; throws for malformed XML, a cap exceeded or a cancel.
  QXmlStreamReader::TokenType next() {
    // Let go of the last element's attributes first: while they are shared, the parser copies
    // them all before it reuses their list for the next element.
    attributes_ = QXmlStreamAttributes();
    auto token = xml_.readNext();
    while (token == QXmlStreamReader::Invalid && xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !atEnd_) {
      feed();
      token = xml_.readNext();
    }
    if (++tokens_ % 65536 == 0 && total_ > 0) reportProgress(progress_, file_.pos() / total_, stage_, context_);
    switch (token) {
    case QXmlStreamReader::Invalid: {
      if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !sawElement_)
        fail(context_, "not an XML file (no element)");
      std::string reason = xml_.errorString().toStdString();
      while (!reason.empty() && reason.back() == '.') reason.pop_back();
      failHere(reason);
    }
    case QXmlStreamReader::DTD:
      // Expanding declared entities multiplies a small file into a huge one; graph files never
      // need them.
      if (!xml_.entityDeclarations().isEmpty()) failHere("entity declarations are not allowed");
      break;
    case QXmlStreamReader::StartElement:
      sawElement_ = true;
      // Those of the element last started, until the next token.
      attributes_ = xml_.attributes();
      // Through a const view: the list is shared with the parser's, and a detached copy per
      // element costs more than the rest of the element.
      for (const QXmlStreamAttribute &a : std::as_const(attributes_))
        if (a.value().size() > kMaxValueChars)
          failHere("attribute " + quoted(a.name().toString().toStdString()) + " is longer than 1 MiB");
      break;
    case QXmlStreamReader::Characters:
      if (xml_.text().size() > kMaxValueChars) failHere("text longer than 1 MiB");
      break;
    case QXmlStreamReader::EndDocument:
      reportProgress(progress_, 1.0, stage_, context_);
      break;
    default:
      break;
    }
    return token;
  }

  // Reads to the end of the current element; its own text (not its children's) is returned.
  std::string text() {
    std::string r;
    for (int depth = 1; depth > 0;) {
      const auto t = next();
      if (t == QXmlStreamReader::StartElement) ++depth;
      else if (t == QXmlStreamReader::EndElement) --depth;
      else if (t == QXmlStreamReader::Characters && depth == 1) {
        r += utf8(xml_.text());
        if (r.size() > static_cast<size_t>(kMaxValueChars)) failHere("text longer than 1 MiB");
      }
    }
    return r;
  }

  void skipElement() {
    for (int depth = 1; depth > 0;) {
      const auto t = next();
      if (t == QXmlStreamReader::StartElement) ++depth;
      else if (t == QXmlStreamReader::EndElement) --depth;
    }
  }

  // Of the element just started (the last token read).
  std::string attribute(const char *name) const { return utf8(attributes_.value(QLatin1String(name))); }
  bool hasAttribute(const char *name) const { return attributes_.hasAttribute(QLatin1String(name)); }
  bool named(const char *name) const { return xml_.name() == QLatin1String(name); }

  // Checks the root element's name at the first element.
  void expectRoot(const char *root, const char *kind) {
    while (!xml_.atEnd()) {
      if (next() != QXmlStreamReader::StartElement) continue;
      if (!named(root))
        fail(context_, std::string("not a ") + kind + " file (root element <" + xml_.name().toString().toStdString() + ">)");
      return;
    }
    fail(context_, "not an XML file (no element)");
  }

private:
  void feed() {
    QByteArray chunk = file_.read(1 << 16);
    if (chunk.isEmpty()) {
      if (file_.error() != QFileDevice::NoError) fail(context_, "read error: " + file_.errorString().toStdString());
      atEnd_ = true;
      return;
    }
    if (const size_t line = counter_.scan(chunk.constData(), static_cast<size_t>(chunk.size())))
      fail(lineContext(context_, line), "an element with more than " + std::to_string(kMaxXmlAttributes) + " attributes");
    xml_.addData(chunk);
  }

  std::string context_;
  ProgressCallback progress_;
  QString stage_;
  QFile file_;
  AttributeCounter counter_;
  bool atEnd_ = false;
  QXmlStreamReader xml_;
  QXmlStreamAttributes attributes_;
  double total_ = 0;
  qint64 tokens_ = 0;
  bool sawElement_ = false;
};

enum class ValueKind { Number, Boolean, Text, Skip };

// Stores one typed value; a value its declared type cannot hold is a fault.
void storeValue(GraphBuilder &b, XmlInput &in, ValueKind kind, bool node, size_t column, unsigned index,
                std::string_view text, const std::string &attribute) {
  auto element = [&] { return node ? "node " + quoted(b.nodeId(index)) : std::string("edge"); };
  if (kind == ValueKind::Text) {
    node ? b.nodeText(column, index, text) : b.edgeText(column, index, text);
    return;
  }
  if (trim(text).empty()) return;
  double v = 0;
  if (kind == ValueKind::Number) {
    auto number = parseNumber(text);
    if (!number) in.failHere(element() + ": " + attribute + " " + quoted(text) + " is not a number");
    v = *number;
  } else {
    const std::string t = lower(trim(text));
    if (t != "true" && t != "false" && t != "1" && t != "0")
      in.failHere(element() + ": " + attribute + " " + quoted(text) + " is not true or false");
    v = t == "true" || t == "1" ? 1.0 : 0.0;
  }
  node ? b.nodeNumber(column, index, v) : b.edgeNumber(column, index, v);
}

struct Declared {
  std::string name;
  ValueKind kind = ValueKind::Text;
  std::string type;
  bool forNodes = false, forEdges = false;
  bool yfiles = false; // yEd's graphics, read by their elements
  std::optional<std::string> fallback; // the declared default
  size_t nodeColumn = 0, edgeColumn = 0;
};

// Columns for the declared attributes, and their defaults for elements without a value.
void prepareColumns(GraphBuilder &b, Declared &d) {
  if (d.kind == ValueKind::Skip) return;
  if (d.forNodes) d.nodeColumn = b.nodeColumn(d.name);
  if (d.forEdges) d.edgeColumn = b.edgeColumn(d.name);
}

// The declared attributes by id, in the order of their first declaration; a later declaration
// of the same id replaces the earlier one in its place.
class Declarations {
public:
  // The position of the declaration.
  size_t declare(const std::string &id, Declared d) {
    const auto [i, added] = ids_.insert(id);
    if (added) list_.push_back(std::move(d));
    else list_[i] = std::move(d);
    return i;
  }
  const Declared *find(std::string_view id) const {
    const size_t i = ids_.find(id);
    return i == NameIndex::npos ? nullptr : &list_[i];
  }
  const Declared &operator[](size_t i) const { return list_[i]; }
  size_t size() const { return list_.size(); }

private:
  NameIndex ids_;
  std::deque<Declared> list_; // never moved as it grows
};

void applyDefaults(GraphBuilder &b, XmlInput &in, const std::vector<const Declared *> &declared) {
  for (const Declared *d : declared) {
    if (!d->fallback || d->kind == ValueKind::Skip) continue;
    for (bool node : {true, false}) {
      if (node ? !d->forNodes : !d->forEdges) continue;
      const size_t column = node ? d->nodeColumn : d->edgeColumn;
      const std::vector<bool> has = b.hasValue(column, node);
      for (unsigned i = 0; i < has.size(); ++i)
        if (!has[i]) storeValue(b, in, d->kind, node, column, i, *d->fallback, d->name);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// GraphML, with yEd's node geometry (the desktop editor's y:Geometry, the web edition's y:RectD),
// fill and label and edge line colour inside <data>.

ValueKind graphmlKind(const std::string &type) {
  const std::string t = lower(type);
  if (t.empty() || t == "string") return ValueKind::Text;
  if (t == "int" || t == "long" || t == "float" || t == "double") return ValueKind::Number;
  if (t == "boolean") return ValueKind::Boolean;
  return ValueKind::Skip;
}

struct YedData {
  std::optional<std::array<double, 4>> geometry; // x, y, width, height
  std::optional<mrv::Color> color;
  std::optional<std::string> label;
  std::vector<std::array<double, 2>> bends; // the edge path's points, y down
  bool curved = false;                      // points of a curve's control polygon, not on the edge
};

// yEd's edge kinds whose path points lie on the drawn edge; the others' points shape a curve.
bool pointsOnEdge(XmlInput &in) { return in.named("PolyLineEdge") || in.named("SplineEdge") || in.named("GenericEdge"); }
bool pointsShapeCurve(XmlInput &in) { return in.named("BezierEdge") || in.named("QuadCurveEdge") || in.named("ArcEdge"); }

// The children of a yEd <data> element; the element's own text is returned.
std::string readYed(XmlInput &in, YedData &y) {
  std::string own;
  auto number = [&](const char *name) {
    auto v = parseNumber(in.attribute(name));
    if (!v) in.failHere("yEd geometry " + std::string(name) + " " + quoted(in.attribute(name)) + " is not a number");
    return *v;
  };
  enum class EdgeKind { None, Polyline, Curve } kind = EdgeKind::None;
  int pathDepth = -1; // depth of the <y:Path> being read
  bool curvePoints = false;
  for (int depth = 1; depth > 0;) {
    const auto t = in.next();
    if (t == QXmlStreamReader::EndElement) {
      if (depth == pathDepth) pathDepth = -1;
      --depth;
      continue;
    }
    if (t == QXmlStreamReader::Characters && depth == 1) {
      // The cap holds for the whole value, however comments or CDATA sections split it.
      own += utf8(in.xml().text());
      if (own.size() > static_cast<size_t>(kMaxValueChars)) in.failHere("text longer than 1 MiB");
    }
    if (t != QXmlStreamReader::StartElement) continue;
    ++depth;
    if (pointsOnEdge(in)) {
      kind = EdgeKind::Polyline;
    } else if (pointsShapeCurve(in)) {
      kind = EdgeKind::Curve;
    } else if (in.named("Path") && kind != EdgeKind::None && pathDepth < 0) {
      pathDepth = depth;
    } else if (in.named("Point") && depth == pathDepth + 1 && pathDepth >= 0) {
      if (kind == EdgeKind::Polyline) y.bends.push_back({number("x"), number("y")});
      else curvePoints = true;
    } else if (in.named("Geometry") && !y.geometry) {
      y.geometry = std::array<double, 4>{number("x"), number("y"), in.hasAttribute("width") ? number("width") : 0.0,
                                         in.hasAttribute("height") ? number("height") : 0.0};
    } else if (in.named("RectD") && !y.geometry) {
      // The web edition's node layout: the same rectangle, attributes capitalised.
      y.geometry = std::array<double, 4>{number("X"), number("Y"), in.hasAttribute("Width") ? number("Width") : 0.0,
                                         in.hasAttribute("Height") ? number("Height") : 0.0};
    } else if (in.named("Label") && in.hasAttribute("Text") && !y.label) {
      y.label = std::string(trim(in.attribute("Text")));
    } else if ((in.named("Fill") || in.named("LineStyle")) && in.hasAttribute("color") && !y.color) {
      y.color = parseColor(in.attribute("color"));
      if (!y.color) in.failHere(badColor(in.attribute("color")));
    } else if (in.named("NodeLabel") && !y.label) {
      y.label = std::string(trim(in.text()));
      --depth;
    }
  }
  y.curved = curvePoints;
  return own;
}

} // namespace

LoadedGraph readGraphml(const QString &path, const LoadOptions &options) {
  const std::string context = fileContext(path);
  checkReadableFile(path, context);
  XmlInput in(path, context, options.progress);
  in.expectRoot("graphml", "GraphML");
  GraphBuilder b(context, "node attributes x/y, lon/lat or yEd geometry (y:Geometry, y:RectD)", "yEd geometry");
  Declarations keys;
  bool sawGraph = false;
  QXmlStreamReader &xml = in.xml();

  // <data> of the current node or edge.
  auto readData = [&](bool node, unsigned index) {
    const std::string keyId = in.attribute("key");
    const Declared *declared = keys.find(keyId);
    if (!declared) {
      b.skipAttribute(keyId, "undeclared key");
      in.skipElement();
      return;
    }
    const Declared &d = *declared;
    YedData y;
    const std::string text = readYed(in, y);
    if (y.geometry && node) {
      const auto [x, top, w, h] = *y.geometry;
      // yEd keeps the top left corner with y growing downwards; the view wants the centre, y up.
      b.setPosition(index, x + w / 2, -(top + h / 2), 0.0);
      if (w > 0 && h > 0) b.setNodeSize(index, (w + h) / 2);
    }
    if (y.color) node ? b.setNodeColor(index, *y.color) : b.setEdgeColor(index, *y.color);
    if (y.label && node && !y.label->empty()) b.setNodeLabel(index, *y.label);
    if (!node && !y.bends.empty()) {
      std::vector<mrv::Coord> bends;
      for (const auto &[x, down] : y.bends) bends.emplace_back(static_cast<float>(x), static_cast<float>(-down), 0.f);
      b.setEdgeBends(index, std::move(bends));
    }
    if (!node && y.curved) b.countCurvedEdge();
    if (y.geometry || y.color || y.label || !y.bends.empty() || y.curved) return;
    if (d.kind == ValueKind::Skip && !d.yfiles) b.skipAttribute(d.name, d.type);
    if (d.kind == ValueKind::Skip) return;
    if (node ? !d.forNodes : !d.forEdges) return;
    storeValue(b, in, d.kind, node, node ? d.nodeColumn : d.edgeColumn, index, text, d.name);
  };

  int graphDepth = -1;
  for (int depth = 1; !xml.atEnd();) {
    const auto t = in.next();
    if (t == QXmlStreamReader::EndElement) {
      if (--depth == graphDepth) break; // only the first graph is read
      continue;
    }
    if (t != QXmlStreamReader::StartElement) continue;
    ++depth;
    if (in.named("key") && graphDepth < 0) {
      Declared d;
      const std::string id = in.attribute("id");
      d.name = in.hasAttribute("attr.name") ? in.attribute("attr.name") : id;
      d.type = in.attribute("attr.type");
      d.yfiles = in.hasAttribute("yfiles.type");
      d.kind = d.yfiles ? ValueKind::Skip : graphmlKind(d.type);
      const std::string domain = in.hasAttribute("for") ? in.attribute("for") : "all";
      d.forNodes = domain == "node" || domain == "all";
      d.forEdges = domain == "edge" || domain == "all";
      // <default> is the only child that matters.
      for (int kd = 1; kd > 0;) {
        const auto kt = in.next();
        if (kt == QXmlStreamReader::EndElement) --kd;
        else if (kt == QXmlStreamReader::StartElement) {
          if (kd == 1 && in.named("default")) d.fallback = in.text();
          else ++kd;
        }
      }
      --depth;
      prepareColumns(b, d);
      keys.declare(id, std::move(d));
    } else if (in.named("graph")) {
      if (graphDepth >= 0) { // a nested graph: its nodes are not the graph's
        in.skipElement();
        --depth;
        continue;
      }
      graphDepth = depth - 1;
      sawGraph = true;
    } else if (graphDepth < 0) {
      continue;
    } else if (in.named("node")) {
      const std::string id = in.attribute("id");
      if (!b.addNode(id)) in.failHere("duplicate node id " + quoted(id));
      const unsigned v = b.nodeCount() - 1;
      for (int nd = 1; nd > 0;) {
        const auto nt = in.next();
        if (nt == QXmlStreamReader::EndElement) --nd;
        else if (nt == QXmlStreamReader::StartElement) {
          if (nd == 1 && in.named("data")) readData(true, v);
          else if (in.named("graph")) in.skipElement();
          else ++nd;
        }
      }
      --depth;
    } else if (in.named("edge")) {
      b.addEdge(in.attribute("source"), in.attribute("target"), xml.lineNumber(), xml.columnNumber());
      const unsigned e = b.edgeCount() - 1;
      for (int ed = 1; ed > 0;) {
        const auto et = in.next();
        if (et == QXmlStreamReader::EndElement) --ed;
        else if (et == QXmlStreamReader::StartElement) {
          if (ed == 1 && in.named("data")) readData(false, e);
          else ++ed;
        }
      }
      --depth;
    }
  }
  if (!sawGraph) fail(context, "no <graph> element");
  std::vector<const Declared *> keyOrder;
  for (size_t i = 0; i < keys.size(); ++i) keyOrder.push_back(&keys[i]);
  applyDefaults(b, in, keyOrder);
  reportProgress(options.progress, 1.0, QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()), context);
  return b.finish(options);
}

// ---------------------------------------------------------------------------------------------
// GEXF 1.2 and 1.3: attributes, viz:position, viz:color, viz:size and edge weights.

namespace {

ValueKind gexfKind(const std::string &type) {
  const std::string t = lower(type);
  if (t.empty() || t == "string" || t == "anyuri" || t == "char" || t == "date") return ValueKind::Text;
  if (t == "integer" || t == "long" || t == "double" || t == "float" || t == "short" || t == "byte" ||
      t == "bigdecimal" || t == "biginteger")
    return ValueKind::Number;
  if (t == "boolean") return ValueKind::Boolean;
  return ValueKind::Skip;
}

bool isViz(const QXmlStreamReader &xml) {
  return xml.prefix() == QLatin1String("viz") || xml.namespaceUri().endsWith(QLatin1String("/viz"));
}

std::optional<mrv::Color> vizColor(XmlInput &in) {
  if (in.hasAttribute("hex")) return parseColor(in.attribute("hex"));
  double c[4] = {0, 0, 0, 1};
  int k = 0;
  for (const char *name : {"r", "g", "b", "a"}) {
    if (in.hasAttribute(name)) {
      auto v = parseNumber(in.attribute(name));
      if (!v) in.failHere("viz:color " + std::string(name) + " " + quoted(in.attribute(name)) + " is not a number");
      c[k] = *v;
    }
    ++k;
  }
  return mrv::Color(colorChannel(c[0]), colorChannel(c[1]), colorChannel(c[2]), colorChannel(c[3] * 255));
}

} // namespace

LoadedGraph readGexf(const QString &path, const LoadOptions &options) {
  const std::string context = fileContext(path);
  checkReadableFile(path, context);
  XmlInput in(path, context, options.progress);
  in.expectRoot("gexf", "GEXF");
  GraphBuilder b(context, "viz:position, node attributes x/y or lon/lat", "viz:position");
  // Attribute ids are per class: node 0 and edge 0 are different attributes.
  Declarations nodeAttrs, edgeAttrs;
  std::vector<std::pair<bool, size_t>> declared; // node class?, position, in declaration order
  const size_t weightColumn = b.edgeColumn("weight");
  bool sawGraph = false;
  QXmlStreamReader &xml = in.xml();

  auto number = [&](const char *name) -> double {
    if (!in.hasAttribute(name)) return 0.0;
    auto v = parseNumber(in.attribute(name));
    if (!v) in.failHere(xml.name().toString().toStdString() + " " + name + " " + quoted(in.attribute(name)) + " is not a number");
    return *v;
  };
  // The children of a node or edge.
  auto readElement = [&](bool node, unsigned index) {
    auto &attrs = node ? nodeAttrs : edgeAttrs;
    for (int d = 1; d > 0;) {
      const auto t = in.next();
      if (t == QXmlStreamReader::EndElement) {
        --d;
        continue;
      }
      if (t != QXmlStreamReader::StartElement) continue;
      ++d;
      if (in.named("attvalue")) {
        // 1.2 and 1.3 say for=, older files id=.
        const std::string id = in.hasAttribute("for") ? in.attribute("for") : in.attribute("id");
        const Declared *a = attrs.find(id);
        if (!a) {
          b.skipAttribute(id, "undeclared attribute");
        } else if (a->kind == ValueKind::Skip) {
          b.skipAttribute(a->name, a->type);
        } else {
          storeValue(b, in, a->kind, node, node ? a->nodeColumn : a->edgeColumn, index, in.attribute("value"), a->name);
        }
      } else if (isViz(xml) && in.named("color")) {
        auto c = vizColor(in);
        if (!c) in.failHere(badColor(in.attribute("hex")));
        node ? b.setNodeColor(index, *c) : b.setEdgeColor(index, *c);
      } else if (isViz(xml) && in.named("position") && node) {
        b.setPosition(index, number("x"), number("y"), number("z"));
      } else if (isViz(xml) && in.named("size") && node) {
        b.setNodeSize(index, number("value"));
      } else if (in.named("nodes") || in.named("edges")) {
        in.skipElement(); // hierarchy: the top level only
        --d;
      }
    }
  };

  int graphDepth = -1;
  for (int depth = 1; !xml.atEnd();) {
    const auto t = in.next();
    if (t == QXmlStreamReader::EndElement) {
      if (--depth == graphDepth) break;
      continue;
    }
    if (t != QXmlStreamReader::StartElement) continue;
    ++depth;
    if (in.named("graph")) {
      graphDepth = depth - 1;
      sawGraph = true;
    } else if (graphDepth < 0) {
      continue;
    } else if (in.named("attributes")) {
      const bool forNodes = in.attribute("class") != "edge";
      for (int ad = 1; ad > 0;) {
        const auto at = in.next();
        if (at == QXmlStreamReader::EndElement) --ad;
        else if (at == QXmlStreamReader::StartElement) {
          ++ad;
          if (!in.named("attribute")) continue;
          Declared d;
          const std::string id = in.attribute("id");
          d.name = in.hasAttribute("title") ? in.attribute("title") : id;
          d.type = in.attribute("type");
          d.kind = gexfKind(d.type);
          (forNodes ? d.forNodes : d.forEdges) = true;
          for (int dd = 1; dd > 0;) {
            const auto dt = in.next();
            if (dt == QXmlStreamReader::EndElement) --dd;
            else if (dt == QXmlStreamReader::StartElement) {
              if (dd == 1 && in.named("default")) d.fallback = in.text();
              else ++dd;
            }
          }
          --ad;
          prepareColumns(b, d);
          auto &attrs = forNodes ? nodeAttrs : edgeAttrs;
          const size_t before = attrs.size();
          const size_t i = attrs.declare(id, std::move(d));
          if (attrs.size() > before) declared.emplace_back(forNodes, i);
        }
      }
      --depth;
    } else if (in.named("node")) {
      const std::string id = in.attribute("id");
      if (!b.addNode(id)) in.failHere("duplicate node id " + quoted(id));
      const unsigned v = b.nodeCount() - 1;
      if (in.hasAttribute("label")) b.setNodeLabel(v, in.attribute("label"));
      readElement(true, v);
      --depth;
    } else if (in.named("edge")) {
      b.addEdge(in.attribute("source"), in.attribute("target"), xml.lineNumber(), xml.columnNumber());
      const unsigned e = b.edgeCount() - 1;
      if (in.hasAttribute("weight")) b.edgeNumber(weightColumn, e, number("weight"));
      if (in.hasAttribute("label")) b.edgeText(b.edgeColumn("label"), e, in.attribute("label"));
      readElement(false, e);
      --depth;
    }
  }
  if (!sawGraph) fail(context, "no <graph> element");
  std::vector<const Declared *> declaredOrder;
  for (const auto &[forNodes, i] : declared) declaredOrder.push_back(&(forNodes ? nodeAttrs : edgeAttrs)[i]);
  applyDefaults(b, in, declaredOrder);
  // An edge without a weight weighs 1; filled only when some edge has one.
  const std::vector<bool> weighted = b.hasValue(weightColumn, false);
  if (std::find(weighted.begin(), weighted.end(), true) != weighted.end())
    for (unsigned e = 0; e < weighted.size(); ++e)
      if (!weighted[e]) b.edgeNumber(weightColumn, e, 1.0);
  reportProgress(options.progress, 1.0, QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()), context);
  return b.finish(options);
}

} // namespace splat::detail
