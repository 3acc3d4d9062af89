// Helpers shared by the format readers, and the finishing step every reader ends with.
#include "core/ReaderSupport.h"

#include "core/GraphLayout.h"

#include "mrv/BoundingBox.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace splat::detail {

namespace {

// Node size relative to diagonal / sqrt(#nodes), the spacing of evenly spread nodes.
constexpr float kNodeSizeFactor = 0.3f;
// At most this fraction of the drawing's diagonal: a few pixels when the drawing fills a view,
// so that a small graph's nodes are points rather than tiles.
constexpr float kLargestNodeSize = 1.f / 400.f;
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

std::optional<double> parseAnyNumber(std::string_view s) {
  if (auto v = parseNumber(s)) return v;
  s = trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) negative = s.front() == '-', s.remove_prefix(1);
  const std::string word = lower(s);
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (word == "inf" || word == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  // Decimal text too large for a double (1e999): from_chars took it whole but out of range.
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (end == s.data() + s.size() && ec == std::errc::result_out_of_range && !s.empty())
    return negative ? -HUGE_VAL : HUGE_VAL;
  return std::nullopt;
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
  // lower(n) == w without a copy of each name: a file may have very many.
  auto lowerIs = [](const std::string &n, std::string_view w) {
    return n.size() == w.size() && std::equal(n.begin(), n.end(), w.begin(), [](unsigned char a, char b) {
             return static_cast<char>(std::tolower(a)) == b;
           });
  };
  auto find = [&](std::initializer_list<const char *> wanted, bool exact) -> std::optional<std::string> {
    for (const char *w : wanted)
      for (const std::string &n : names)
        if (exact ? n == w : lowerIs(n, w)) return n;
    return std::nullopt;
  };
  if (!options.positionX.isEmpty() || !options.positionY.isEmpty()) {
    // As spelled in the file, else the one name that matches in another case.
    auto named = [&](const QString &option) {
      const std::string a = option.toStdString();
      if (auto exact = find({a.c_str()}, true)) return *exact;
      std::optional<std::string> other;
      for (const std::string &n : names)
        if (lower(n) == lower(a)) {
          if (other) fail(context, "node attributes " + quoted(*other) + " and " + quoted(n) + " both match " + quoted(a) +
                                       " (named by --positions): name one as spelled in the file");
          other = n;
        }
      if (!other) fail(context, "no node attribute " + quoted(a) + " for the positions (named by --positions)");
      return *other;
    };
    const std::string x = named(options.positionX), y = named(options.positionY);
    return std::pair{x, y};
  }
  if (auto x = find({"x"}, true), y = find({"y"}, true); x && y) return std::pair{*x, *y};
  auto lon = find({"lon", "lng", "long", "longitude"}, false), lat = find({"lat", "latitude"}, false);
  if (lon && lat) return std::pair{*lon, *lat};
  return std::nullopt;
}

std::string placeUnpositioned(mrv::Graph &g, const std::vector<char> &positioned, const std::string &context,
                              const std::string &what) {
  const unsigned n = g.numberOfNodes();
  ViewProperties view(g);
  // 0 not placed, 1 placed, 2 placed in the current round, 3 queued for the next one.
  std::vector<char> placed(n, 0);
  for (unsigned v = 0; v < n && v < positioned.size(); ++v) placed[v] = positioned[v] ? 1 : 0;
  std::vector<unsigned> missing;
  mrv::BoundingBox box;
  for (unsigned v = 0; v < n; ++v) {
    if (placed[v]) box.expand(view.layout->getNodeValue(mrv::node(v)));
    else missing.push_back(v);
  }
  if (missing.empty()) return {};
  const unsigned known = n - static_cast<unsigned>(missing.size());
  // The spacing of evenly spread positioned nodes: neighbours land within it, rows step by it.
  float spacing = box.isValid() && known > 0 ? (box[1] - box[0]).norm() / std::sqrt(static_cast<float>(known)) : 0.f;
  if (!(spacing > 0.f) || !std::isfinite(spacing)) spacing = 1.f;

  // Neighbours in both directions, self-loops left out.
  std::vector<unsigned> start(static_cast<size_t>(n) + 1, 0), adjacent;
  for (mrv::edge e : g.edges()) {
    const auto [s, t] = g.ends(e);
    if (s != t) ++start[s.id + 1], ++start[t.id + 1];
  }
  for (unsigned v = 0; v < n; ++v) start[v + 1] += start[v];
  adjacent.resize(start[n]);
  {
    std::vector<unsigned> fill(start.begin(), start.end() - 1);
    for (mrv::edge e : g.edges()) {
      const auto [s, t] = g.ends(e);
      if (s == t) continue;
      adjacent[fill[s.id]++] = t.id;
      adjacent[fill[t.id]++] = s.id;
    }
  }

  // Rounds outwards: a round places every node with a neighbour placed before it, from those
  // neighbours only, so the result does not depend on the order within a round.
  constexpr float kGoldenAngle = 2.39996323f;
  const float radius = 0.1f * spacing;
  unsigned spread = 0;
  std::vector<unsigned> round;
  for (unsigned v : missing)
    for (unsigned i = start[v]; i < start[v + 1]; ++i)
      if (placed[adjacent[i]]) {
        round.push_back(v);
        break;
      }
  std::vector<mrv::Coord> at;
  while (!round.empty()) {
    at.clear();
    for (unsigned v : round) {
      double sum[3] = {0, 0, 0};
      unsigned count = 0;
      for (unsigned i = start[v]; i < start[v + 1]; ++i)
        if (placed[adjacent[i]] == 1) {
          const mrv::Coord c = view.layout->getNodeValue(mrv::node(adjacent[i]));
          sum[0] += c.x, sum[1] += c.y, sum[2] += c.z;
          ++count;
        }
      const float angle = kGoldenAngle * static_cast<float>(spread++);
      at.emplace_back(static_cast<float>(sum[0] / count) + radius * std::cos(angle),
                      static_cast<float>(sum[1] / count) + radius * std::sin(angle), static_cast<float>(sum[2] / count));
    }
    std::vector<unsigned> next;
    for (size_t k = 0; k < round.size(); ++k) {
      view.layout->setNodeValue(mrv::node(round[k]), at[k]);
      placed[round[k]] = 2; // placed in this round: a source from the next one on
    }
    for (unsigned v : round) {
      placed[v] = 1;
      for (unsigned i = start[v]; i < start[v + 1]; ++i)
        if (const unsigned w = adjacent[i]; !placed[w]) {
          placed[w] = 3; // queued
          next.push_back(w);
        }
    }
    for (unsigned w : next) placed[w] = 0;
    round.swap(next);
  }

  // The rest in columns to the right of the drawing, as tall as the drawing.
  const float top = box.isValid() ? box[1].y : 0.f, left = box.isValid() ? box[1].x + 2 * spacing : 0.f;
  const float height = box.isValid() ? box[1].y - box[0].y : 0.f;
  const unsigned perColumn = std::max(1u, static_cast<unsigned>(std::min(height / spacing + 1.f, 1e6f)));
  unsigned row = 0;
  for (unsigned v : missing)
    if (!placed[v]) {
      view.layout->setNodeValue(mrv::node(v), mrv::Coord(left + static_cast<float>(row / perColumn) * spacing,
                                                         top - static_cast<float>(row % perColumn) * spacing, 0.f));
      ++row;
    }

  constexpr size_t kNamed = 5;
  std::string names;
  for (size_t i = 0; i < std::min(kNamed, missing.size()); ++i) {
    const std::string &label = view.label->getNodeValue(mrv::node(missing[i]));
    names += (i ? ", " : "") + quoted(label);
  }
  if (missing.size() > kNamed) names += " and " + std::to_string(missing.size() - kNamed) + " more";
  const unsigned near = static_cast<unsigned>(missing.size()) - row;
  return context + ": " + std::to_string(missing.size()) + " of " + std::to_string(n) + " nodes have no position (" +
         what + "): " + std::to_string(near) + " placed near their neighbours, " + std::to_string(row) +
         " beside the drawing: " + names;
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
  if (!info.exists()) {
    struct stat st;
    const int rc = ::stat(QFile::encodeName(path).constData(), &st);
    if (rc != 0 && errno == ELOOP) fail(path.toStdString(), "symbolic link loop (too many levels of symbolic links)");
    if (info.isSymLink())
      fail(path.toStdString(), "symbolic link to a missing file " + quoted(info.symLinkTarget().toStdString()));
    fail(path.toStdString(), "file does not exist");
  }
  // Named as given: a folder's own name may be empty ("data/") or say nothing without its place.
  if (info.isDir()) fail(path.toStdString(), "is a directory, not a graph file");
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
  float defaultSize = std::min(kNodeSizeFactor / std::sqrt(static_cast<float>(n)), kLargestNodeSize) * diagonal;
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
