// Helpers shared by the format readers, and the finishing step every reader ends with.
#include "core/ReaderSupport.h"

#include "core/GraphLayout.h"

#include "mrv/BoundingBox.h"

#include <QColor>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace splat::detail {

namespace {

// Node size relative to diagonal / sqrt(#nodes), the spacing of evenly spread nodes.
constexpr float kNodeSizeFactor = 0.3f;
// Edge size relative to the median node size, in the host's default proportions.
const mrv::Size kEdgeSizeFactor(0.125f, 0.125f, 0.5f);

} // namespace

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

std::optional<double> parseNumber(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent is a value near zero, too large is not finite: strtod tells which.
    // It only sees text that from_chars took whole as a decimal number, never hexadecimal.
    v = std::strtod(std::string(s).c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
  } else if (ec != std::errc() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

std::string formatNumber(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

namespace {

std::optional<mrv::Color> parseColorName(std::string_view s) {
  // Letters only, so that QColor's other notations (#rgb, #aarrggbb) never slip in.
  if (s.empty() || s.size() > 32 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c); }))
    return std::nullopt;
  const QString name = QString::fromLatin1(s.data(), static_cast<int>(s.size()));
  if (!QColor::isValidColor(name)) return std::nullopt;
  const QColor c(name);
  return mrv::Color(static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.green()),
                    static_cast<unsigned char>(c.blue()), static_cast<unsigned char>(c.alpha()));
}

} // namespace

std::optional<mrv::Color> parseColor(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() != '#') return parseColorName(s);
  if ((s.size() != 7 && s.size() != 9) || s.front() != '#') return std::nullopt;
  unsigned char c[4] = {0, 0, 0, 255};
  for (size_t i = 0; 1 + 2 * i < s.size(); ++i) {
    auto [end, ec] = std::from_chars(s.data() + 1 + 2 * i, s.data() + 3 + 2 * i, c[i], 16);
    if (ec != std::errc() || end != s.data() + 3 + 2 * i) return std::nullopt;
  }
  return mrv::Color(c[0], c[1], c[2], c[3]);
}


std::string badColor(std::string_view s) {
  return "color " + quoted(s) + " is not #rrggbb, #rrggbbaa or a colour name";
}

std::string placeContext(const std::string &context, qint64 line, qint64 column) {
  return context + ": line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string layoutWarning(const std::string &context, const std::string &lookedFor) {
  return context + ": no node positions (looked for " + lookedFor + "); computed a layout";
}

std::optional<std::pair<std::string, std::string>> positionNames(const std::vector<std::string> &names,
                                                                   const LoadOptions &options, const std::string &context) {
  auto find = [&](std::initializer_list<const char *> wanted, bool exact) -> std::optional<std::string> {
    for (const char *w : wanted)
      for (const std::string &n : names)
        if (exact ? n == w : lower(n) == w) return n;
    return std::nullopt;
  };
  if (!options.positionX.isEmpty() || !options.positionY.isEmpty()) {
    const std::string x = options.positionX.toStdString(), y = options.positionY.toStdString();
    for (const std::string &a : {x, y})
      if (!find({a.c_str()}, true))
        fail(context, "no node attribute " + quoted(a) + " for the positions (named by --positions)");
    return std::pair{x, y};
  }
  if (auto x = find({"x"}, true), y = find({"y"}, true); x && y) return std::pair{*x, *y};
  auto lon = find({"lon", "lng", "long", "longitude"}, false), lat = find({"lat", "latitude"}, false);
  if (lon && lat) return std::pair{*lon, *lat};
  return std::nullopt;
}

unsigned char colorChannel(double v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0))); }

bool isReservedName(const std::string &name) {
  return name == kViewLayout || name == kViewSize || name == kViewColor || name == kLabel;
}

void reportProgress(const ProgressCallback &progress, double fraction, const QString &stage, const std::string &context) {
  if (progress && !progress(std::clamp(fraction, 0.0, 1.0), stage)) throw GraphLoadCancelled(context + ": cancelled");
}

void checkReadableFile(const QString &path, const std::string &context) {
  QFileInfo info(path);
  if (!info.exists()) fail(path.toStdString(), "file does not exist");
  if (info.isDir()) fail(context, "is a directory, not a graph file");
  // Pipes and devices have no size to check and may never end (/dev/urandom).
  if (!info.isFile()) fail(context, "is not a regular file (a pipe or a device)");
  if (!info.isReadable()) fail(context, "file is not readable");
  if (info.size() == 0) fail(context, "file is empty");
}

// A CSV column or igraph attribute kept as a property: numeric while every value parses as a
// finite number, text from the first value that does not.

// An empty graph whose view properties exist, with the default colours, before any element.
std::unique_ptr<mrv::Graph> makeGraph() {
  auto g = std::make_unique<mrv::Graph>();
  ViewProperties view(*g);
  view.color->setAllNodeValue(kDefaultNodeColor);
  view.color->setAllEdgeValue(kDefaultEdgeColor);
  return g;
}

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

} // namespace splat::detail
