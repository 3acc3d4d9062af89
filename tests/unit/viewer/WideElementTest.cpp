// One element with very many attributes reads in time proportional to them, in every format:
// per attribute, 64k take at most 4 times as long as 4k (a scan per attribute took 16 times).
// A ratio of the same reader's times, never a clock.
#include "core/GraphReader.h"

#include "mrv/Property.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace splat;

namespace {

using Writer = std::function<std::string(int attributes)>;

std::string graphmlData(int k) {
  std::string s = "<graphml>";
  for (int i = 0; i < k; ++i) s += "<key id=\"k" + std::to_string(i) + "\" for=\"node\" attr.name=\"a" + std::to_string(i) + "\" attr.type=\"double\"/>";
  s += "<graph><node id=\"n\">";
  for (int i = 0; i < k; ++i) s += "<data key=\"k" + std::to_string(i) + "\">" + std::to_string(i) + "</data>";
  return s + "</node><node id=\"m\"/><edge source=\"n\" target=\"m\"/></graph></graphml>";
}

std::string gexfAttvalues(int k, bool declared) {
  std::string s = "<gexf><graph>";
  if (declared) {
    s += "<attributes class=\"node\">";
    for (int i = 0; i < k; ++i) s += "<attribute id=\"" + std::to_string(i) + "\" title=\"a" + std::to_string(i) + "\" type=\"double\"/>";
    s += "</attributes>";
  }
  s += "<nodes><node id=\"n\"><attvalues>";
  for (int i = 0; i < k; ++i) s += "<attvalue for=\"" + std::to_string(i) + "\" value=\"" + std::to_string(i) + "\"/>";
  return s + "</attvalues></node><node id=\"m\"/></nodes><edges><edge source=\"n\" target=\"m\"/></edges></graph></gexf>";
}

std::string gmlKeys(int k) {
  std::string s = "graph [ node [ id 1\n";
  for (int i = 0; i < k; ++i) s += " a" + std::to_string(i) + " " + std::to_string(i) + "\n";
  return s + "] node [ id 2 ] edge [ source 1 target 2 ] ]\n";
}

std::string jsonKeys(int k) {
  std::string s = "{\"nodes\": [{\"id\": \"n\"";
  for (int i = 0; i < k; ++i) s += ", \"a" + std::to_string(i) + "\": " + std::to_string(i);
  return s + "}, {\"id\": \"m\"}], \"links\": [{\"source\": \"n\", \"target\": \"m\"}]}";
}

std::string csvColumns(int k) {
  std::string header = "id", row = "n";
  for (int i = 0; i < k; ++i) header += ",a" + std::to_string(i), row += "," + std::to_string(i);
  return header + "\n" + row + "\n";
}

} // namespace

TEST(WideElement, ReadTimePerAttributeStaysFlatFrom4kTo64kAttributes) {
  const struct {
    const char *name;
    const char *file;
    Writer write;
  } cases[] = {
      {"GraphML data", "w.graphml", graphmlData},
      {"GEXF declared attvalues", "w.gexf", [](int k) { return gexfAttvalues(k, true); }},
      {"GEXF undeclared attvalues", "u.gexf", [](int k) { return gexfAttvalues(k, false); }},
      {"GML keys", "w.gml", gmlKeys},
      {"JSON keys", "w.json", jsonKeys},
      {"CSV node table columns", "nodes.csv", csvColumns},
  };
  constexpr int kSmall = 4096, kLarge = 65536;
  QTemporaryDir dir;
  auto write = [&](const QString &name, const std::string &content) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.data(), static_cast<qint64>(content.size()));
    return dir.filePath(name);
  };
  const QString edges = write("edges.csv", "source,target\nn,m\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const bool csv = QString(c.file).endsWith(".csv");
    auto fileFor = [&](int k) {
      std::string content = c.write(k);
      if (csv) content += "m" + std::string(static_cast<size_t>(k), ',') + "\n";
      return write(QString::number(k) + c.file, content);
    };
    const QString small = fileFor(kSmall), large = fileFor(kLarge);
    auto seconds = [&](const QString &path, int k) {
      LoadOptions o;
      if (csv) o.nodesFile = path;
      const auto start = std::chrono::steady_clock::now();
      const LoadedGraph g = loadGraph(csv ? edges : path, o);
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Every attribute arrived, as a numeric property or a warning naming the skipped ones.
      const bool stored = g.graph->existProperty("a" + std::to_string(k - 1));
      EXPECT_TRUE(stored || (!g.warnings.empty() && g.warnings.back().find("more") != std::string::npos)) << k;
      return t;
    };
    // The fastest of three interleaved runs each: the machine's other work only adds time.
    double tSmall = 1e9, tLarge = 1e9;
    for (int run = 0; run < 3; ++run) {
      tSmall = std::min(tSmall, seconds(small, kSmall));
      tLarge = std::min(tLarge, seconds(large, kLarge));
    }
    const double ratio = (tLarge / kLarge) / (tSmall / kSmall);
    EXPECT_LT(ratio, 4.0) << "per attribute: " << tSmall / kSmall * 1e6 << " us at 4k, " << tLarge / kLarge * 1e6 << " us at 64k";
  }
}
