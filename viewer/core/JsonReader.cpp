// JSON node-link graphs, streamed through nlohmann's SAX parser: networkx's node_link_data
// ({"nodes": [{"id": ..}], "links": [{"source": .., "target": ..}]}), d3's nodes/links (links may
// name nodes by index) and graphology's nodes/edges with "key" and "attributes".
#include "core/GraphBuilder.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <variant>

namespace splat::detail {

namespace {

constexpr size_t kMaxValueBytes = 1 << 20;

using Json = nlohmann::json;
using Value = std::variant<double, std::string>;

class NodeLinkHandler : public nlohmann::json_sax<Json> {
public:
  NodeLinkHandler(GraphBuilder &b, std::string context, FILE *file, double total, ProgressCallback progress,
                  QString stage)
      : b_(b), context_(std::move(context)), file_(file), total_(total), progress_(std::move(progress)),
        stage_(std::move(stage)) {}

  bool sawNodes() const { return sawNodes_; }

  bool null() override { return true; }
  bool boolean(bool v) override { return scalar(Value(v ? 1.0 : 0.0)); }
  // Ids compare as the exact integers they are: above 2^53 a double would merge neighbours.
  bool number_integer(number_integer_t v) override { return scalar(Value(static_cast<double>(v)), std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Value(static_cast<double>(v)), std::to_string(v)); }
  bool number_float(number_float_t v, const string_t &) override { return scalar(Value(static_cast<double>(v))); }
  bool string(string_t &v) override {
    if (v.size() > kMaxValueBytes) fail(context_, "text longer than 1 MiB");
    return scalar(Value(std::move(v)));
  }
  bool binary(binary_t &) override { return true; }

  bool key(string_t &k) override {
    if (k.size() > kMaxValueBytes) fail(context_, "object key longer than 1 MiB");
    key_ = std::move(k);
    return true;
  }

  bool start_object(std::size_t) override {
    if (stack_.empty()) {
      stack_.push_back(Frame::Root);
    } else if (top() == Frame::Nodes || top() == Frame::Edges) {
      const bool node = top() == Frame::Nodes;
      stack_.push_back(node ? Frame::Node : Frame::Edge);
      // Cleared member by member: assigning a fresh Element trips a false maybe-uninitialized
      // warning of GCC 12 on the optional strings.
      element_.id.reset();
      element_.source.reset();
      element_.target.reset();
      element_.values.clear();
    } else if (isElement() && key_ == "attributes") {
      stack_.push_back(Frame::Attributes);
    } else {
      if (isElement() || top() == Frame::Attributes) b_.skipAttribute(key_, "object");
      stack_.push_back(Frame::Ignored);
    }
    return true;
  }

  bool start_array(std::size_t) override {
    if (stack_.empty()) fail(context_, "not a node-link graph (the file is a list, not an object with \"nodes\")");
    if (top() == Frame::Root && key_ == "nodes") {
      sawNodes_ = true;
      stack_.push_back(Frame::Nodes);
    } else if (top() == Frame::Root && (key_ == "links" || key_ == "edges")) {
      stack_.push_back(Frame::Edges);
    } else {
      if (isElement() || top() == Frame::Attributes) b_.skipAttribute(key_, "list");
      stack_.push_back(Frame::Ignored);
    }
    return true;
  }

  bool end_object() override {
    const Frame f = top();
    stack_.pop_back();
    if (f == Frame::Node || f == Frame::Edge) commit(f == Frame::Node);
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) override {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
    std::string what = ex.what();
    const std::string marker = "parse error at ";
    if (auto at = what.find(marker); at != std::string::npos) what = what.substr(at + marker.size());
    else if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
    fail(context_, what);
  }

private:
  enum class Frame { Root, Nodes, Edges, Node, Edge, Attributes, Ignored };
  struct Element {
    std::optional<std::string> id, source, target;
    std::vector<std::pair<std::string, Value>> values;
  };

  Frame top() const { return stack_.back(); }
  bool isElement() const { return !stack_.empty() && (top() == Frame::Node || top() == Frame::Edge); }

  static std::string idText(const Value &v) {
    return std::holds_alternative<double>(v) ? formatNumber(std::get<double>(v)) : std::get<std::string>(v);
  }

  // exact: an integer's own digits, for ids.
  bool scalar(Value v, std::string exact = {}) {
    if (stack_.empty()) fail(context_, "not a node-link graph (no object with \"nodes\")");
    if (top() == Frame::Attributes) {
      element_.values.emplace_back(key_, std::move(v));
    } else if (top() == Frame::Node && (key_ == "id" || key_ == "key")) {
      element_.id = exact.empty() ? idText(v) : std::move(exact);
    } else if (top() == Frame::Edge && (key_ == "source" || key_ == "target")) {
      (key_ == "source" ? element_.source : element_.target) = exact.empty() ? idText(v) : std::move(exact);
    } else if (top() == Frame::Edge && (key_ == "key" || key_ == "id" || key_ == "undirected")) {
      // the edge's own id and direction: not drawn
    } else if (isElement()) {
      element_.values.emplace_back(key_, std::move(v));
    }
    return true;
  }

  void commit(bool node) {
    unsigned index = 0;
    if (node) {
      // Nodes without ids are named by their place, which d3's links use.
      const std::string id = element_.id ? *element_.id : std::to_string(b_.nodeCount());
      if (!b_.addNode(id)) fail(context_, "duplicate node id " + detail::quoted(id));
      index = b_.nodeCount() - 1;
    } else {
      if (!element_.source || !element_.target)
        fail(context_, "edge " + std::to_string(b_.edgeCount() + 1) + " has no " + (element_.source ? "target" : "source"));
      b_.addEdge(*element_.source, *element_.target, 0, 0);
      index = b_.edgeCount() - 1;
    }
    for (auto &[name, value] : element_.values) {
      const size_t column = node ? b_.nodeColumn(name) : b_.edgeColumn(name);
      if (auto *d = std::get_if<double>(&value)) node ? b_.nodeNumber(column, index, *d) : b_.edgeNumber(column, index, *d);
      else node ? b_.nodeText(column, index, std::get<std::string>(value)) : b_.edgeText(column, index, std::get<std::string>(value));
    }
    if (++elements_ % 4096 == 0 && total_ > 0)
      reportProgress(progress_, static_cast<double>(std::ftell(file_)) / total_, stage_, context_);
  }

  GraphBuilder &b_;
  std::string context_;
  FILE *file_;
  double total_;
  ProgressCallback progress_;
  QString stage_;
  std::vector<Frame> stack_;
  std::string key_;
  Element element_;
  bool sawNodes_ = false;
  size_t elements_ = 0;
};

} // namespace

LoadedGraph readJson(const QString &path, const LoadOptions &options) {
  const std::string context = fileContext(path);
  checkReadableFile(path, context);
  std::unique_ptr<FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "rb"));
  if (!file) fail(context, std::string("cannot open: ") + std::strerror(errno));
  const QString stage = QStringLiteral("Reading %1").arg(QFileInfo(path).fileName());
  reportProgress(options.progress, 0.0, stage, context);

  GraphBuilder b(context, "node attributes x/y or lon/lat", "");
  NodeLinkHandler handler(b, context, file.get(), static_cast<double>(QFileInfo(path).size()), options.progress, stage);
  Json::sax_parse(file.get(), &handler);
  if (std::ferror(file.get())) fail(context, std::string("read error: ") + std::strerror(errno));
  if (!handler.sawNodes()) fail(context, "not a node-link graph (no \"nodes\" list)");
  reportProgress(options.progress, 1.0, stage, context);
  return b.finish(options);
}

} // namespace splat::detail
