// Files where only some nodes carry a position: the rest are placed beside their neighbours or in
// rows beside the drawing, and one warning names how many and which.
#include "core/GraphReader.h"

#include "mrv/Property.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>

using namespace splat;

namespace {

// A ring of kRing nodes on a circle, then isolated nodes; positioned[v] says who has a position.
constexpr unsigned kRing = 12;
// Also sets the spacing the placement checks use: neighbouring ring nodes are 2 * 100 * sin(15°),
// about 51.8, apart.
constexpr double kRadius = 100;

// Gives the true position of each node from its index alone, so the writers and the assertions
// share one source of coordinates. The writers index positioned without a bounds check, so it must
// hold nodes() entries.
struct Layout {
  unsigned isolated = 0;
  std::vector<bool> positioned; // kRing + isolated entries
  // Ring node v sits at 30° * v. An isolated node goes right of the ring, whose x ends at 100:
  // with one ring of 12, node 13 is at (313, -50).
  double x(unsigned v) const { return v < kRing ? kRadius * std::cos(v * 2 * M_PI / kRing) : 300.0 + v; }
  double y(unsigned v) const { return v < kRing ? kRadius * std::sin(v * 2 * M_PI / kRing) : -50.0; }
  unsigned nodes() const { return kRing + isolated; }
};

// 17 significant digits let a double survive the trip through text, so a deviation found later
// comes from the loading and not from the file.
std::string num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}
std::string name(unsigned v) { return "n" + std::to_string(v); }

using Writer = std::function<std::string(const Layout &)>;

// A node without a position has neither data element, while the keys for x and y stay declared for
// the whole graph.
std::string graphmlXY(const Layout &l) {
  std::string s = R"(<graphml><key id="x" for="node" attr.name="x" attr.type="double"/>)"
                  R"(<key id="y" for="node" attr.name="y" attr.type="double"/><graph edgedefault="undirected">)";
  for (unsigned v = 0; v < l.nodes(); ++v) {
    s += "<node id=\"" + name(v) + "\">";
    if (l.positioned[v]) s += "<data key=\"x\">" + num(l.x(v)) + "</data><data key=\"y\">" + num(l.y(v)) + "</data>";
    s += "</node>\n";
  }
  for (unsigned v = 0; v < kRing; ++v) s += "<edge source=\"" + name(v) + "\" target=\"" + name((v + 1) % kRing) + "\"/>\n";
  return s + "</graph></graphml>";
}

std::string jsonLonLat(const Layout &l) {
  std::string s = "{\"nodes\": [";
  for (unsigned v = 0; v < l.nodes(); ++v) {
    s += std::string(v ? "," : "") + "{\"id\": \"" + name(v) + "\"";
    if (l.positioned[v]) s += ", \"Longitude\": " + num(l.x(v)) + ", \"Latitude\": " + num(l.y(v));
    s += "}";
  }
  s += "], \"links\": [";
  for (unsigned v = 0; v < kRing; ++v)
    s += std::string(v ? "," : "") + "{\"source\": \"" + name(v) + "\", \"target\": \"" + name((v + 1) % kRing) + "\"}";
  return s + "]}";
}

// GML ids are integers here, so the name travels as the label; the warning is still expected to
// quote the name.
std::string gmlAttributes(const Layout &l) {
  std::string s = "graph [\n";
  for (unsigned v = 0; v < l.nodes(); ++v) {
    s += "  node [ id " + std::to_string(v) + " label \"" + name(v) + "\"";
    if (l.positioned[v]) s += " x " + num(l.x(v)) + " y " + num(l.y(v));
    s += " ]\n";
  }
  for (unsigned v = 0; v < kRing; ++v) s += "  edge [ source " + std::to_string(v) + " target " + std::to_string((v + 1) % kRing) + " ]\n";
  return s + "]\n";
}

std::string gmlGraphics(const Layout &l) {
  std::string s = "graph [\n";
  for (unsigned v = 0; v < l.nodes(); ++v) {
    s += "  node [ id " + std::to_string(v) + " label \"" + name(v) + "\"";
    // graphics keeps y downwards
    if (l.positioned[v]) s += " graphics [ x " + num(l.x(v)) + " y " + num(-l.y(v)) + " ]";
    else s += " graphics [ fill \"#ff0000\" ]";
    s += " ]\n";
  }
  for (unsigned v = 0; v < kRing; ++v) s += "  edge [ source " + std::to_string(v) + " target " + std::to_string((v + 1) % kRing) + " ]\n";
  return s + "]\n";
}

std::string gexfViz(const Layout &l) {
  std::string s = R"(<gexf xmlns="http://gexf.net/1.3" xmlns:viz="http://gexf.net/1.3/viz"><graph><nodes>)";
  for (unsigned v = 0; v < l.nodes(); ++v) {
    s += "<node id=\"" + name(v) + "\" label=\"" + name(v) + "\">";
    if (l.positioned[v]) s += "<viz:position x=\"" + num(l.x(v)) + "\" y=\"" + num(l.y(v)) + "\"/>";
    s += "</node>\n";
  }
  s += "</nodes><edges>";
  for (unsigned v = 0; v < kRing; ++v)
    s += "<edge id=\"" + std::to_string(v) + "\" source=\"" + name(v) + "\" target=\"" + name((v + 1) % kRing) + "\"/>\n";
  return s + "</edges></graph></gexf>";
}

// The node table; the edge list is written beside it.
std::string csvNamedColumns(const Layout &l) {
  // The columns are called px and py, which the case names through the position options. A node
  // without a position keeps its cells but leaves them empty, as in "n2,,,leaf", so kind stays in
  // its column.
  std::string s = "id,px,py,kind\n";
  for (unsigned v = 0; v < l.nodes(); ++v)
    s += name(v) + "," + (l.positioned[v] ? num(l.x(v)) + "," + num(l.y(v)) : ",") + ",leaf\n";
  return s;
}

// Every node is positioned except the listed ones, whose indices must be below nodes.
std::vector<bool> mask(unsigned nodes, std::initializer_list<unsigned> missing) {
  std::vector<bool> m(nodes, true);
  for (unsigned v : missing) m[v] = false;
  return m;
}

} // namespace

// Each case writes one layout in one format, loads it, and then checks three things: given
// positions are unchanged, the missing nodes landed in sensible places, and a single warning
// describes them.
TEST(PartialPositions, NodesWithoutAPositionArePlacedNearTheirNeighboursOrBesideTheDrawing) {
  struct Case {
    const char *name;
    const char *file;
    Writer write;
    QString posX, posY;
    Layout layout;
    // It follows the spelling in the file: the CSV case asks for "PX" but expects "px/py".
    const char *what; // the positions named in the warning
  };
  // With one, only node 3 is positioned and 11 are missing; with half, the even nodes are
  // positioned and 6 are missing. Both exceed the five names the warning lists, so they also reach
  // the "and N more" check.
  std::vector<bool> one(kRing, false), half(kRing, false);
  one[3] = true;
  for (unsigned v = 0; v < kRing; v += 2) half[v] = true;
  // Node 5 is missing inside the ring, 12 and 14 outside it. Isolated node 13 keeps its position,
  // which moves the drawing's right edge to x = 313.
  std::vector<bool> isolated = mask(kRing + 3, {5, kRing, kRing + 2});
  const Case cases[] = {
      {"most, GraphML x/y", "most.graphml", graphmlXY, {}, {}, {0, mask(kRing, {5})}, "x/y"},
      {"half, JSON Longitude/Latitude", "half.json", jsonLonLat, {}, {}, {0, half}, "Longitude/Latitude"},
      {"one, GML x y", "one.gml", gmlAttributes, {}, {}, {0, one}, "x/y"},
      {"most, GML graphics", "g.gml", gmlGraphics, {}, {}, {0, mask(kRing, {0, 7})}, "graphics [ x y ]"},
      {"most, GEXF viz:position", "v.gexf", gexfViz, {}, {}, {0, mask(kRing, {11})}, "viz:position"},
      {"--positions in another case, CSV node table", "nodes.csv", csvNamedColumns, "PX", "py", {0, mask(kRing, {2, 3})}, "px/py"},
      {"--positions Longitude,Latitude", "lonlat.json", jsonLonLat, "Longitude", "Latitude", {0, half}, "Longitude/Latitude"},
      {"isolated nodes without one", "iso.graphml", graphmlXY, {}, {}, {3, isolated}, "x/y"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Layout &l = c.layout;
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its content is on disk before loadGraph opens
    // it.
    auto write = [&](const QString &file, const std::string &content) {
      QFile f(dir.filePath(file));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(content.data(), static_cast<qint64>(content.size()));
      return dir.filePath(file);
    };
    LoadOptions o;
    o.positionX = c.posX;
    o.positionY = c.posY;
    QString path = write(c.file, c.write(l));
    // A CSV graph needs two files: the node table goes in through the options, and path is
    // redirected to the edge list.
    if (QString(c.file).endsWith(".csv")) {
      o.nodesFile = path;
      std::string edges = "source,target\n";
      for (unsigned v = 0; v < kRing; ++v) edges += name(v) + "," + name((v + 1) % kRing) + "\n";
      path = write("edges.csv", edges);
    }
    LoadedGraph g;
    try {
      g = loadGraph(path, o);
    } catch (const GraphLoadError &e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(g.graph->numberOfNodes(), l.nodes());
    EXPECT_TRUE(g.hadPositions);
    auto *layout = g.graph->getProperty<mrv::LayoutProperty>(kViewLayout);
    // Relies on the graph numbering its nodes in file order, which lets index v serve for both the
    // layout and the loaded graph.
    auto at = [&](unsigned v) { return layout->getNodeValue(mrv::node(v)); };

    std::vector<unsigned> missing;
    // The bounds cover positioned nodes only, since "beside the drawing" is measured against what
    // the file placed.
    double maxX = -1e30, minX = 1e30, minY = 1e30, maxY = -1e30;
    for (unsigned v = 0; v < l.nodes(); ++v) {
      if (!l.positioned[v]) {
        missing.push_back(v);
        continue;
      }
      EXPECT_NEAR(at(v).x, l.x(v), 1e-3) << v;
      EXPECT_NEAR(at(v).y, l.y(v), 1e-3) << v;
      maxX = std::max(maxX, l.x(v)), minX = std::min(minX, l.x(v));
      maxY = std::max(maxY, l.y(v)), minY = std::min(minY, l.y(v));
    }
    // The ring's positioned nodes are at least this far apart.
    const double gap = 2 * kRadius * std::sin(M_PI / kRing);
    // The set compares coordinates exactly, so only nodes at the very same point fail.
    std::set<std::pair<float, float>> seen;
    for (unsigned v = 0; v < l.nodes(); ++v) {
      EXPECT_TRUE(at(v).isFinite()) << v;
      EXPECT_TRUE(seen.insert({at(v).x, at(v).y}).second) << "node " << v << " coincides with another";
    }
    for (unsigned v : missing) {
      if (v >= kRing) {
        // No positioned node reaches it: beside the drawing, within its height.
        EXPECT_GT(at(v).x, maxX) << v;
        EXPECT_LE(at(v).y, maxY + 1e-3) << v;
        // The lower limit allows a band at least 200 high below maxY, even when the positioned
        // nodes span less than that.
        EXPECT_GE(at(v).y, std::min(minY, maxY - 2 * kRadius)) << v;
        continue;
      }
      // Nearer to the nearest positioned node along the ring than the ring's gap times the
      // number of unpositioned nodes between them: it sits among its neighbours.
      unsigned steps = kRing;
      double nearest = 1e30;
      for (unsigned w = 0; w < kRing; ++w)
        if (l.positioned[w]) {
          // Takes the shorter way round the ring: for v = 0 and w = 11 the two directions give 1
          // and 11 steps, so d is 1.
          const unsigned d = std::min((v + kRing - w) % kRing, (w + kRing - v) % kRing);
          if (d < steps) {
            steps = d;
            nearest = std::hypot(at(v).x - l.x(w), at(v).y - l.y(w));
          } else if (d == steps) {
            // Two positioned nodes can be equally many steps away, as nodes 0 and 2 are from node
            // 1 in the half layout; the closer one counts.
            nearest = std::min(nearest, std::hypot(at(v).x - l.x(w), at(v).y - l.y(w)));
          }
        }
      // The limit grows with the steps: about 51.8 for a node next to a positioned one, and about
      // 311 for node 9 when only node 3, six steps away, is positioned.
      EXPECT_LT(nearest, gap * steps) << "node " << v << " is " << nearest << " from its nearest positioned neighbour";
    }

    // Stops the test unless there is exactly one warning, because the next line reads the first
    // entry.
    ASSERT_EQ(g.warnings.size(), 1u);
    const std::string &w = g.warnings[0];
    const std::string count = std::to_string(missing.size()) + " of " + std::to_string(l.nodes()) + " nodes have no position (" +
                              c.what + ")";
    EXPECT_NE(w.find(count), std::string::npos) << w;
    // The quotes matter: without them a search for n1 would also match n10 or n11.
    EXPECT_NE(w.find("'" + name(missing[0]) + "'"), std::string::npos) << w;
    if (missing.size() > 5) {
      // The half layout misses nodes 1, 3, 5, 7, 9 and 11, so the text must say "and 1 more" and
      // must not quote 'n11', the sixth name.
      EXPECT_NE(w.find("and " + std::to_string(missing.size() - 5) + " more"), std::string::npos) << w;
      EXPECT_EQ(w.find("'" + name(missing[5]) + "'"), std::string::npos) << w;
    }
  }
}

// A position that is there but no finite number is a fault, named with the attribute it came
// from, never reported as missing; one coordinate without the other is one too.
TEST(PartialPositions, PresentButBadCoordinatesAreNamedByTheirAttributes) {
  struct Case {
    const char *file;
    std::string content;
    const char *message;
  };
  // Each file pairs a good node with a bad one. The expected texts show the rules: a label is
  // preferred to the id, text that is no number is quoted, and an absent coordinate reads
  // "missing".
  const Case cases[] = {
      {"nan.gml", "graph [ node [ id 1 x 0 y 1 ] node [ id 2 label \"B\" x nan y 3 ] ]",
       "nan.gml: node 'B' has no finite position (x = nan, y = 3)"},
      {"geo.json",
       R"({"nodes": [{"id": "a", "Longitude": 1, "Latitude": 2}, {"id": "b", "Longitude": "east", "Latitude": 2}], "links": []})",
       "geo.json: node 'b' has no finite position (Longitude = 'east', Latitude = 2)"},
      {"half.json", R"({"nodes": [{"id": "a", "lon": 1, "lat": 2}, {"id": "b", "lat": 2}], "links": []})",
       "half.json: node 'b' has no finite position (lon = missing, lat = 2)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    QTemporaryDir dir;
    QFile f(dir.filePath(c.file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content.data(), static_cast<qint64>(c.content.size()));
    // The file object is still in scope during the load, so it has to be closed here for the
    // content to be flushed first.
    f.close();
    try {
      loadGraph(dir.filePath(c.file));
      ADD_FAILURE() << "loaded";
    } catch (const GraphLoadError &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}
