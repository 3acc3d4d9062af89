// What the format readers share: messages, number and colour parsing, attribute columns, the
// view's properties and the finishing step that lays out and sizes a graph read from any format.
#pragma once

#include "core/GraphReader.h"

#include "mrv/Property.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace splat::detail {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr unsigned kMaxElements = std::numeric_limits<unsigned>::max() - 1;

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

[[noreturn]] void fail(const std::string &context, const std::string &problem);
std::string fileContext(const QString &path);
std::string lineContext(const std::string &context, size_t line);
// Shortened to a readable length and put in single quotes.
std::string quoted(std::string_view s);
std::string_view trim(std::string_view s);
std::string lower(std::string_view s);
// Finite numbers only: infinities and NaN in a file are faults, not values.
std::optional<double> parseNumber(std::string_view s);
// Also nan, inf and infinity (any case, signed) and numbers too large for a double, as the
// non-finite values they spell; never hexadecimal.
std::optional<double> parseAnyNumber(std::string_view s);
std::string formatNumber(double v);
// "#rrggbb", "#rrggbbaa" or a CSS/SVG colour name ("green", "SteelBlue").
std::optional<mrv::Color> parseColor(std::string_view s);
std::string badColor(std::string_view s);
// "file: line L, column C"
std::string placeContext(const std::string &context, qint64 line, qint64 column);
// A layout was computed: says so once, naming what was looked for.
std::string layoutWarning(const std::string &context, const std::string &lookedFor);
// The node attribute names that hold x and y among names: those the options name (an error
// when missing), else the first of x/y, lon/lng/longitude with lat/latitude (any case).
std::optional<std::pair<std::string, std::string>> positionNames(const std::vector<std::string> &names,
                                                                   const LoadOptions &options, const std::string &context);
// Places the nodes whose positioned flag is false where a reader of the drawing looks for them:
// at the mean of their placed neighbours (spread a little so that they never coincide), working
// outwards from the positioned nodes, and the nodes no positioned node reaches in rows beside
// the drawing. Returns one warning with the count and the first few names, empty when none.
// what names the positions looked for ("x/y", "Longitude/Latitude", "yEd geometry").
std::string placeUnpositioned(mrv::Graph &g, const std::vector<char> &positioned, const std::string &context,
                              const std::string &what);
// Rounds and clamps an r, g or b value to a colour channel.
unsigned char colorChannel(double v);
bool isReservedName(const std::string &name);
void reportProgress(const ProgressCallback &progress, double fraction, const QString &stage, const std::string &context);
void checkReadableFile(const QString &path, const std::string &context);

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

class AttributeColumn {
public:
  // nonFinite: nan and inf count as numbers (CSV columns, where they are values to skip later).
  explicit AttributeColumn(std::string name, bool nonFinite = false) : name_(std::move(name)), nonFinite_(nonFinite) {}

  const std::string &name() const { return name_; }
  bool numeric() const { return numeric_; }
  bool empty() const { return ids_.empty(); }
  const std::vector<unsigned> &ids() const { return ids_; }
  const std::vector<double> &numbers() const { return numbers_; }
  const std::vector<std::string> &texts() const { return texts_; }

  void add(unsigned id, std::string_view cell) {
    cell = trim(cell);
    if (cell.empty()) return;
    if (numeric_) {
      if (auto v = nonFinite_ ? parseAnyNumber(cell) : parseNumber(cell)) {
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
  bool nonFinite_ = false;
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
std::unique_ptr<mrv::Graph> makeGraph();

// Lays out a graph read without positions and gives sizes to nodes and edges that have none.
void finishGraph(LoadedGraph &out, const std::vector<float> &explicitSize, const LoadOptions &options,
                 const std::string &context);

LoadedGraph readCsv(const QString &path, const LoadOptions &options);
LoadedGraph readGml(const QString &path, const LoadOptions &options);
LoadedGraph readGraphml(const QString &path, const LoadOptions &options);
LoadedGraph readGexf(const QString &path, const LoadOptions &options);
LoadedGraph readJson(const QString &path, const LoadOptions &options);

} // namespace splat::detail
