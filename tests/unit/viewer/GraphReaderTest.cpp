// Graph readers: each format round-trips positions, sizes, colours and attributes; bad input gives
// one clear message; progress, cancellation and the airline sample.
#include "core/GraphReader.h"

#include "mrv/Property.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

using namespace splat;

namespace {

// Gives a test its own directory, which QTemporaryDir removes with its contents when the object is
// destroyed. Paths handed out are therefore good for as long as the object lives, so a test must
// keep it in scope until its last load. Loops that build one per turn can reuse a name such as
// nodes.csv without meeting the previous turn's file.
class TempFiles {
public:
  TempFiles() { EXPECT_TRUE(dir_.isValid()); }
  // Writes the bytes as they are: without the Text flag no line ends are translated, so the CRLF
  // table reaches the reader intact, and the explicit size carries embedded NUL bytes through.
  // Opening with WriteOnly truncates, so a second write under one name replaces the first. The
  // file is flushed and closed when f goes out of scope, before the caller can open the returned
  // path.
  QString write(const QString &name, const std::string &content) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.data(), static_cast<qint64>(content.size()));
    return path;
  }
  // Names a place in the directory without creating anything there, which the tests for missing
  // files, links and directories rely on.
  QString path(const QString &name) const { return dir_.filePath(name); }

private:
  QTemporaryDir dir_;
};

// The graph every format writes: four nodes, node d without a size or colour, edge c->d without a
// colour, node text attribute kind and numeric weight, edge numeric count.
struct NodeRow {
  const char *id;
  double x, y, z;
  double size; // 0: none
  // An empty string means no colour: GraphML and GML then leave the attribute out, while CSV
  // writes an empty cell.
  const char *color;
  double weight;
  const char *kind;
};
struct EdgeRow {
  // Indices into kNodes, not ids. GraphML and CSV turn them into the row's id, GML into 10 plus
  // the index.
  int source, target;
  const char *color;
  double count;
};
// Row order matters: the round-trip test compares node i with row i, so a reader must number nodes
// in the order they are written. The coordinates and sizes have exact binary values, which lets
// the test compare floats with EXPECT_EQ.
const NodeRow kNodes[] = {
    {"a", 1.5, -2.0, 0.0, 3.0, "#ff0000", 0.5, "hub"},
    {"b", 10.0, 4.25, 1.0, 1.0, "#00ff0080", 2.0, "leaf"},
    {"c", -3.0, 8.0, 0.0, 2.5, "#0000ff", -1.0, "leaf"},
    {"d", 6.0, 0.0, 0.0, 0.0, "", 4.0, "leaf"},
};
// The edges make the ring a, b, c, d, a, and edge number i is compared with row i. One colour has
// an alpha byte and one is absent, so both paths of the colour parsing are taken.
const EdgeRow kEdges[] = {{0, 1, "#123456", 7}, {1, 2, "#abcdefcc", 1}, {2, 3, "", 12}, {3, 0, "#000000", 3}};

// A stream prints six significant digits by default and drops trailing zeros: 4.25 gives "4.25"
// and 10.0 gives "10". The table's values fit in that, so writing loses nothing; a value with more
// digits would come back rounded and fail the exact comparisons.
std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::string graphml() {
  std::string s = R"(<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="d0" for="node" attr.name="x" attr.type="double"/>
  <key id="d1" for="node" attr.name="y" attr.type="double"/>
  <key id="d2" for="node" attr.name="z" attr.type="double"/>
  <key id="d3" for="node" attr.name="size" attr.type="double"/>
  <key id="d4" for="node" attr.name="color" attr.type="string"/>
  <key id="d5" for="node" attr.name="weight" attr.type="double"/>
  <key id="d6" for="node" attr.name="kind" attr.type="string"/>
  <key id="e0" for="edge" attr.name="color" attr.type="string"/>
  <key id="e1" for="edge" attr.name="count" attr.type="double"/>
  <graph id="G" edgedefault="directed">
)";
  for (const NodeRow &n : kNodes) {
    s += std::string("    <node id=\"") + n.id + "\"><data key=\"d0\">" + num(n.x) + "</data><data key=\"d1\">" + num(n.y) +
         "</data><data key=\"d2\">" + num(n.z) + "</data>";
    // A missing size or colour is left out altogether instead of being written as an empty
    // element, so node d takes the reader's defaults.
    if (n.size > 0) s += "<data key=\"d3\">" + num(n.size) + "</data>";
    if (*n.color) s += std::string("<data key=\"d4\">") + n.color + "</data>";
    s += "<data key=\"d5\">" + num(n.weight) + "</data><data key=\"d6\">" + n.kind + "</data></node>\n";
  }
  for (const EdgeRow &e : kEdges) {
    s += std::string("    <edge source=\"") + kNodes[e.source].id + "\" target=\"" + kNodes[e.target].id + "\">";
    if (*e.color) s += std::string("<data key=\"e0\">") + e.color + "</data>";
    s += "<data key=\"e1\">" + num(e.count) + "</data></edge>\n";
  }
  return s + "  </graph>\n</graphml>\n";
}

// Ids run from 10 to 13 rather than from 0, so a reader that took a GML id for a node number would
// fail the endpoint checks. The edge c to d, indices 2 and 3, is written as source 12 target 13.
// The text id goes into label, where the test looks for it.
std::string gml() {
  std::string s = "graph [\n  directed 1\n";
  int i = 0;
  for (const NodeRow &n : kNodes) {
    s += "  node [ id " + std::to_string(10 + i++) + " label \"" + n.id + "\" x " + num(n.x) + " y " + num(n.y) + " z " +
         num(n.z);
    if (n.size > 0) s += " size " + num(n.size);
    if (*n.color) s += std::string(" color \"") + n.color + "\"";
    s += " weight " + num(n.weight) + " kind \"" + n.kind + "\" ]\n";
  }
  for (const EdgeRow &e : kEdges) {
    s += "  edge [ source " + std::to_string(10 + e.source) + " target " + std::to_string(10 + e.target);
    if (*e.color) s += std::string(" color \"") + e.color + "\"";
    s += " count " + num(e.count) + " ]\n";
  }
  return s + "]\n";
}

// A CSV row needs its cell even when there is no value, or the field count would be off. Node d
// therefore comes out as d,6,0,0,,,4,"leaf", with size and colour empty between z and weight.
std::string csvNodes() {
  // Mixed-case reserved names, a quoted field with a comma and CRLF line ends on purpose.
  std::string s = "id,X,y,z,size,color,weight,kind\r\n";
  for (const NodeRow &n : kNodes)
    s += std::string(n.id) + "," + num(n.x) + "," + num(n.y) + "," + num(n.z) + "," + (n.size > 0 ? num(n.size) : "") +
         "," + n.color + "," + num(n.weight) + ",\"" + n.kind + "\"\r\n";
  return s;
}

// Edges name their ends by id, so they resolve against the id column of csvNodes. The edge without
// a colour becomes c,d,,12.
std::string csvEdges() {
  std::string s = "source,target,color,count\n";
  for (const EdgeRow &e : kEdges)
    s += std::string(kNodes[e.source].id) + "," + kNodes[e.target].id + "," + e.color + "," + num(e.count) + "\n";
  return s;
}

// One way of writing the sample graph. The contents are functions, called when a case is loaded;
// an empty nodes function tests false and marks a format that holds nodes and edges in one file.
struct FormatCase {
  const char *name;
  QString file;
  std::function<std::string()> content;
  std::function<std::string()> nodes; // empty: no node table
};

std::vector<FormatCase> formats() {
  return {{"GraphML", "g.graphml", graphml, {}}, {"GML", "g.gml", gml, {}}, {"CSV", "g.csv", csvEdges, csvNodes}};
}

// Takes the options by value, so setting the node table's path does not touch the caller's copy.
// The files are written into tmp, which the caller owns and must keep alive during the load.
LoadedGraph loadCase(TempFiles &tmp, const FormatCase &c, LoadOptions options = {}) {
  if (c.nodes) options.nodesFile = tmp.write("nodes.csv", c.nodes());
  return loadGraph(tmp.write(c.file, c.content()), options);
}

// Works out the expected colour independently of the reader. The input must be empty, #rrggbb or
// #rrggbbaa; nothing here checks it. In "#00ff0080", byte(1) reads the two digits at offset 3, ff
// or 255, and byte(3) those at offset 7, 80 or 128. A length of 9 means alpha is present;
// otherwise the colour is opaque.
mrv::Color color(const char *hex, mrv::Color fallback) {
  if (!*hex) return fallback;
  auto byte = [&](int i) { return static_cast<unsigned char>(std::stoi(std::string(hex + 1 + 2 * i, 2), nullptr, 16)); };
  return mrv::Color(byte(0), byte(1), byte(2), std::strlen(hex) == 9 ? byte(3) : 255);
}

} // namespace

// Loads the same graph from three formats and holds each result against kNodes and kEdges, so a
// difference between readers shows up as a failure under the format's name.
TEST(GraphReader, EachFormatRoundTripsPositionsSizesColoursAndAttributes) {
  for (const FormatCase &c : formats()) {
    SCOPED_TRACE(c.name);
    TempFiles tmp;
    LoadedGraph loaded = loadCase(tmp, c);
    ASSERT_TRUE(loaded.graph);
    mrv::Graph &g = *loaded.graph;
    EXPECT_TRUE(loaded.hadPositions);
    ASSERT_EQ(g.numberOfNodes(), 4u);
    ASSERT_EQ(g.numberOfEdges(), 4u);
    // Weight stands alone in the list: kind is text, count belongs to the edges, and the columns
    // behind position and size are not listed either.
    EXPECT_EQ(loaded.numericNodeProperties, std::vector<std::string>{"weight"});

    auto *layout = g.getProperty<mrv::LayoutProperty>(kViewLayout);
    auto *size = g.getProperty<mrv::SizeProperty>(kViewSize);
    auto *col = g.getProperty<mrv::ColorProperty>(kViewColor);
    auto *label = g.getProperty<mrv::StringProperty>(kLabel);
    auto *weight = g.getProperty<mrv::DoubleProperty>("weight");
    auto *kind = g.getProperty<mrv::StringProperty>("kind");
    auto *count = g.getProperty<mrv::DoubleProperty>("count");

    // Node 3 is d, the one written without a size, so this is whatever default the reader chose.
    // Comparing d with it in the loop proves nothing by itself; the bounds on the default further
    // down do that.
    const float defaultSize = size->getNodeValue(mrv::node(3)).getW();
    for (unsigned i = 0; i < 4; ++i) {
      const NodeRow &want = kNodes[i];
      mrv::node n(i);
      EXPECT_EQ(label->getNodeValue(n), want.id);
      // The table holds doubles and a Coord floats, so the expected values are narrowed the same
      // way before the exact comparison.
      EXPECT_EQ(layout->getNodeValue(n), mrv::Coord(float(want.x), float(want.y), float(want.z))) << want.id;
      const float s = want.size > 0 ? float(want.size) : defaultSize;
      EXPECT_EQ(size->getNodeValue(n), mrv::Size(s, s, s)) << want.id;
      EXPECT_EQ(col->getNodeValue(n), color(want.color, kDefaultNodeColor)) << want.id;
      EXPECT_DOUBLE_EQ(weight->getNodeValue(n), want.weight);
      EXPECT_EQ(kind->getNodeValue(n), want.kind);
    }
    for (unsigned i = 0; i < 4; ++i) {
      const EdgeRow &want = kEdges[i];
      mrv::edge e(i);
      EXPECT_EQ(g.source(e), mrv::node(unsigned(want.source)));
      EXPECT_EQ(g.target(e), mrv::node(unsigned(want.target)));
      EXPECT_EQ(col->getEdgeValue(e), color(want.color, kDefaultEdgeColor));
      EXPECT_DOUBLE_EQ(count->getEdgeValue(e), want.count);
    }

    // A node without size is a few pixels when the drawing fills a view of a thousand or so:
    // a point of the drawing rather than a tile, yet more than a speck.
    const float diagonal = std::hypot(13.f, 10.f, 1.f);
    // The positions span 13 in x (-3 to 10), 10 in y (-2 to 8) and 1 in z, a diagonal of about
    // 16.4. The default size must thus lie above roughly 0.016 and at or below 0.055.
    EXPECT_GT(defaultSize, diagonal / 1000);
    EXPECT_LE(defaultSize, diagonal / 300);
    const mrv::Size edgeSize = size->getEdgeValue(mrv::edge(0));
    EXPECT_GT(edgeSize.getW(), 0.f);
    // 2.5 is the middle one of the sizes given, 1, 2.5 and 3, so an edge has to be thinner than
    // 0.625.
    EXPECT_LT(edgeSize.getW(), 2.5f / 4) << "edges are much thinner than the typical node";
  }
}

TEST(GraphReader, CsvEdgeListAloneNamesNodesByFirstAppearanceAndKeepsTextColumns) {
  TempFiles tmp;
  // Several CSV rules in one file: an extension in capitals, a comma, a line break and doubled
  // quotes inside quoted fields, a blank line that makes no edge, and a last row without a line
  // end. Nodes are numbered as their names turn up: "x, y" is 0, z is 1 and w is 2, so the last
  // row must join 2 to 0.
  LoadedGraph loaded = loadGraph(tmp.write("e.CSV", "source,target,airline,label\n"
                                                     "\"x, y\",z,7.50,first\n"
                                                     "\n"
                                                     "z,w,\"two\nlines\",\n"
                                                     "w,\"x, y\",\"Big \"\"Air\"\"\",third"));
  mrv::Graph &g = *loaded.graph;
  EXPECT_FALSE(loaded.hadPositions);
  ASSERT_EQ(g.numberOfNodes(), 3u);
  ASSERT_EQ(g.numberOfEdges(), 3u);
  auto *label = g.getProperty<mrv::StringProperty>(kLabel);
  EXPECT_EQ(label->getNodeValue(mrv::node(0)), "x, y");
  EXPECT_EQ(label->getNodeValue(mrv::node(2)), "w");
  EXPECT_EQ(label->getEdgeValue(mrv::edge(0)), "first");
  // The row ends in a comma, so the label cell exists but is empty, and the edge gets an empty
  // label.
  EXPECT_EQ(label->getEdgeValue(mrv::edge(1)), "");
  EXPECT_EQ(g.ends(mrv::edge(2)), std::make_pair(mrv::node(2), mrv::node(0)));
  // One text cell makes the whole column text, numbers read before it included.
  auto *airline = g.getProperty<mrv::StringProperty>("airline");
  // The cell said 7.50. It was read as a number first, and its text is made from that number once
  // the column turns to text, so the original spelling is not kept.
  EXPECT_EQ(airline->getEdgeValue(mrv::edge(0)), "7.5");
  EXPECT_EQ(airline->getEdgeValue(mrv::edge(1)), "two\nlines");
  EXPECT_EQ(airline->getEdgeValue(mrv::edge(2)), "Big \"Air\"");
  // The columns of an edge list describe edges, so without a node table there is nothing to list
  // for nodes.
  EXPECT_TRUE(loaded.numericNodeProperties.empty());
}

TEST(GraphReader, GraphWithoutPositionsGetsAFiniteRepeatableLayout) {
  TempFiles tmp;
  // A node table without x,y, a self loop and an isolated node.
  std::string nodes = "id,weight\n", edges = "source,target\n";
  for (int i = 0; i < 40; ++i) nodes += "n" + std::to_string(i) + "," + std::to_string(i) + "\n";
  // Targets are taken modulo 39, so they stop at n38, and sources stop at n37. Node n39 is in the
  // table but on no edge, which makes it the isolated node.
  for (int i = 0; i < 38; ++i) edges += "n" + std::to_string(i) + ",n" + std::to_string((i * 7 + 1) % 39) + "\n";
  edges += "n5,n5\n";
  const QString edgesPath = tmp.write("ring.csv", edges);
  const QString gmlPath = tmp.write("ring.gml", "graph [ node [ id 1 ] node [ id 2 ] node [ id 3 ] edge [ source 1 target 2 ] ]");
  // Loads the file from scratch on each call and returns the positions in node order, so comparing
  // two results covers reading and layout together. It also checks that the size derived from a
  // computed layout is finite and above zero.
  auto positions = [&](const QString &path, int seed, bool table) {
    LoadOptions o;
    o.layoutSeed = seed;
    if (table) o.nodesFile = tmp.write("ring-nodes.csv", nodes);
    LoadedGraph loaded = loadGraph(path, o);
    EXPECT_FALSE(loaded.hadPositions);
    auto *layout = loaded.graph->getProperty<mrv::LayoutProperty>(kViewLayout);
    std::vector<mrv::Coord> r;
    for (mrv::node n : loaded.graph->nodes()) r.push_back(layout->getNodeValue(n));
    auto *size = loaded.graph->getProperty<mrv::SizeProperty>(kViewSize);
    EXPECT_TRUE(size->getNodeValue(mrv::node(0)).isFinite());
    EXPECT_GT(size->getNodeValue(mrv::node(0)).getW(), 0.f);
    return r;
  };
  // The CSV pair comes with a node table and the GML one stands alone. In the GML graph node 3 has
  // no edge, so it too tests an isolated node.
  for (auto [path, table] : {std::pair{edgesPath, true}, std::pair{gmlPath, false}}) {
    SCOPED_TRACE(path.toStdString());
    const auto first = positions(path, 7, table);
    ASSERT_FALSE(first.empty());
    for (const mrv::Coord &c : first) EXPECT_TRUE(c.isFinite()) << c;
    EXPECT_NE(first.front(), first.back()) << "nodes are spread out";
    EXPECT_EQ(positions(path, 7, table), first) << "same seed, same layout";
    EXPECT_NE(positions(path, 8, table), first) << "the seed matters";
  }
}

// Each row feeds one malformed input to loadGraph and expects a GraphLoadError whose text starts
// with the given message, file name first. Where a node table is at fault, the message must name
// nodes.csv and not the edge list.
TEST(GraphReader, BadInputGivesOneClearLineNamingTheFile) {
  // One byte more than 1 MiB, the smallest length that breaks the limit on a line.
  const std::string longLine((1 << 20) + 1, 'x');
  struct Case {
    const char *file;
    std::string content;
    const char *nodes; // node table content, nullptr for none
    const char *message;
  };
  // Kept in a named string because the table stores a bare pointer from c_str(); a temporary would
  // be gone before the loop reads it.
  const std::string nan = "id,x,y\nA,0,nan\n";
  // Rows with NUL bytes build their string with an explicit length, as a plain literal would end
  // at the first NUL; the 22 in the nul.csv row counts up to the comma after the control bytes.
  // The "\x7f" literal is split from "ELF" because E is a hex digit and would be taken into the
  // escape. When adding a row, give it a single fault, or the message depends on which check runs
  // first.
  const Case cases[] = {
      {"graph.txt", "a b\n", nullptr, "graph.txt: unknown graph format '.txt' (expected GraphML, GEXF, GML, JSON node-link or .csv)"},
      {"graph", "a b\n", nullptr, "graph: unknown graph format (expected"},
      {"empty.csv", "", nullptr, "empty.csv: file is empty"},
      {"empty.graphml", "", nullptr, "empty.graphml: file is empty"},
      {"empty.gml", "", nullptr, "empty.gml: file is empty"},
      {"blank.csv", "\n  \n", nullptr, "blank.csv: file has no header line"},
      {"header.csv", "source,target\n", nullptr, "header.csv: graph has no nodes"},
      {"cols.csv", "origin,destination\na,b\n", nullptr, "cols.csv: line 1: header must have 'source' and 'target' columns"},
      {"dup.csv", "source,target,w,w\n", nullptr, "dup.csv: line 1: duplicate column 'w'"},
      {"short.csv", "source,target,count\na,b,1\nc,d\n", nullptr, "short.csv: line 3: expected 3 fields, found 2"},
      {"quote.csv", "source,target\na,b\n\"c,d\n", nullptr, "quote.csv: line 3: quoted field is not closed"},
      {"after.csv", "source,target\n\"a\"b,c\n", nullptr, "after.csv: line 2: unexpected text after a closing quote"},
      {"empty-end.csv", "source,target\na,\n", nullptr, "empty-end.csv: line 2: edge has an empty target"},
      {"nul.csv", std::string("source,target\na,b\n\x01\x00\x02,c\n", 22), nullptr, "nul.csv: line 3: NUL byte; not a text file"},
      {"long.csv", "source,target\n" + longLine + "\n", nullptr, "long.csv: line 2: line longer than 1 MiB"},
      {"ecolor.csv", "source,target,color\na,b,redish\n", nullptr, "ecolor.csv: line 2: color 'redish' is not #rrggbb, #rrggbbaa or a colour name"},
      {"routes.csv", "source,target\nA,B\nA,Q7\n", "id,x,y\nA,0,0\nB,1,1\n", "routes.csv: line 3: edge names missing node 'Q7'"},
      {"e.csv", "source,target\n", "id,y\nA,0\n", "nodes.csv: line 1: node table has a 'y' column but no 'x'"},
      {"e.csv", "source,target\n", "name,x,y\nA,0,0\n", "nodes.csv: line 1: node table header has no 'id' column"},
      {"e.csv", "source,target\n", "id,x,y\n", "nodes.csv: node table has no nodes"},
      {"e.csv", "source,target\n", nan.c_str(), "nodes.csv: line 2: node 'A': y 'nan' is not a finite number"},
      {"e.csv", "source,target\n", "id,x,y\nA,0,0\nB,-inf,0\n", "nodes.csv: line 3: node 'B': x '-inf' is not a finite number"},
      {"e.csv", "source,target\n", "id,x,y\nA,1e999,0\n", "nodes.csv: line 2: node 'A': x '1e999' is not a finite number"},
      {"e.csv", "source,target\n", "id,x,y\nA,12abc,0\n", "nodes.csv: line 2: node 'A': x '12abc' is not a finite number"},
      {"e.csv", "source,target\n", "id,x,y\nA,,0\n", "nodes.csv: line 2: node 'A' has no x"},
      {"e.csv", "source,target\n", "id,x,y\nA,0,0\nA,1,1\n", "nodes.csv: line 3: duplicate node id 'A'"},
      {"e.csv", "source,target\n", "id,size\nA,-2\n", "nodes.csv: line 2: node 'A': size '-2' is not a positive number"},
      {"e.csv", "source,target\n", "id,color\nA,#12345\n", "nodes.csv: line 2: node 'A': color '#12345' is not #rrggbb"},
      {"t.graphml", "<graphml><graph><node id=\"a\"/>", nullptr, "t.graphml: line 1, column 30: Premature end of document"},
      {"x.graphml", "<graphml><graph></graphml>", nullptr, "x.graphml: line 1, column 26: Opening and ending tag mismatch"},
      {"b.graphml", "\x7f" "ELF\x01\x02", nullptr, "b.graphml: line 1, column 1: Start tag expected"},
      {"r.graphml", "<?xml version=\"1.0\"?>\n<html/>", nullptr, "r.graphml: not a GraphML file (root element <html>)"},
      {"n.graphml", "<graphml><key id=\"k\"/></graphml>", nullptr, "n.graphml: no <graph> element"},
      {"m.graphml", "<graphml><graph>\n<node id=\"a\"/>\n<edge source=\"a\" target=\"zz\"/>\n</graph></graphml>", nullptr,
       "m.graphml: line 3, column 30: edge names missing node 'zz'"},
      {"d.graphml", "<graphml><graph>\n<node id=\"a\"/>\n<node id=\"a\"/></graph></graphml>", nullptr,
       "d.graphml: line 3, column 14: duplicate node id 'a'"},
      {"p.graphml",
       "<graphml><key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>"
       "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/><graph>"
       "<node id=\"a\"><data key=\"x\">1</data><data key=\"y\">2</data></node><node id=\"b\"><data key=\"y\">2</data></node></graph></graphml>",
       nullptr, "p.graphml: node 'b' has no finite position (x = missing, y = 2)"},
      {"q.graphml",
       "<graphml><key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/><graph>"
       "<node id=\"a\"><data key=\"x\">abc</data></node></graph></graphml>",
       nullptr, "q.graphml: line 1, column 110: node 'a': x 'abc' is not a number"},
      {"t.gml", "graph [ node [ id 1 ", nullptr, "t.gml: line 1: the file ends inside a node list"},
      {"m.gml", "graph [ node [ id 1 ] edge [ source 1 target 2 ] ]", nullptr,
       "m.gml: line 1, column 28: edge names missing node '2'"},
      {"i.gml", "graph [ node [ id 1 x 0 y 1 ] node [ id 2 label \"B\" x inf y 3 ] ]", nullptr,
       "i.gml: node 'B' has no finite position (x = inf, y = 3)"},
      {"c.gml", "graph [ node [ id 1 color \"#0g0000\" ] ]", nullptr, "c.gml: node '1': color '#0g0000' is not #rrggbb"},
      {"b.gml", std::string("\x00\x01\x02graph", 8), nullptr, "b.gml: line 1: NUL byte; not a text file"},
      {"w.gml", "hello world", nullptr, "w.gml: no 'graph [ ... ]' list; not a GML file"},
      {"s.gml", "graph [ node [ id 1 label \"open ] ]\n", nullptr, "s.gml: line 1: string is not closed"},
      {"k2.gml", "graph [ node [ id 1 ] 7 [ ] ]", nullptr, "k2.gml: line 1: expected a key, found '7'"},
      {"u.gml", "graph [ node [ id 1 ] ] ]", nullptr, "u.gml: line 1: ']' without '['"},
      {"e.gml", "graph [ node [ id 1 ] edge [ source 1 ] ]", nullptr, "e.gml: line 1: edge has no target"},
      {"d.gml", "graph [ node [ id 1 ]\n node [ id 1.0 ] ]", nullptr, "d.gml: line 2: duplicate node id '1'"},
      {"k.gml", "graph [ ]", "id\nA\n", "k.gml: a node table can only go with a CSV edge list"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TempFiles tmp;
    LoadOptions options;
    if (c.nodes) options.nodesFile = tmp.write("nodes.csv", c.nodes);
    const QString path = tmp.write(c.file, c.content);
    try {
      LoadedGraph g = loadGraph(path, options);
      ADD_FAILURE() << "loaded " << g.graph->numberOfNodes() << " nodes, expected: " << c.message;
    } catch (const GraphLoadCancelled &e) {
      // No progress callback is set here, so nothing has asked for a cancel. This handler stands
      // before the one for GraphLoadError so that a cancellation cannot pass as an ordinary load
      // error, however the two types are related.
      ADD_FAILURE() << "reported as cancelled: " << e.what();
    } catch (const GraphLoadError &e) {
      const std::string what = e.what();
      // rfind with position 0 can match only at the start, so this is a prefix test. Expected
      // texts may stop early, as "graph: unknown graph format (expected" does, and leave the rest
      // of the wording open.
      EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
      // Looks at the whole message, including the tail that the prefix test does not cover.
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(GraphReader, MissingOrUnreadablePathsAreErrors) {
  TempFiles tmp;
  const QString missing = tmp.path("nope.graphml");
  // A directory with a graph file's extension, so the extension check cannot be what rejects it.
  QDir().mkpath(tmp.path("dir.csv"));
  // A loop of two links, and a link to nothing.
  ASSERT_TRUE(QFile::link(tmp.path("b.gml"), tmp.path("a.gml")));
  // QFile::link takes the target first and the new link's name second. The line before made a.gml
  // point to b.gml, which did not exist yet; this one makes b.gml point back and closes the loop.
  ASSERT_TRUE(QFile::link(tmp.path("a.gml"), tmp.path("b.gml")));
  ASSERT_TRUE(QFile::link(tmp.path("nothing.json"), tmp.path("dangling")));
  // These errors carry the path as the caller gave it, down to a trailing slash, where errors
  // about content start with the file name. The nope.txt row fixes an order of checks: a missing
  // file is reported as missing before its unknown extension is considered. In the last row the
  // edge list is good and the absent node table must be named.
  const struct {
    QString path;
    QString nodes;
    std::string message;
  } cases[] = {
      {missing, {}, missing.toStdString() + ": file does not exist"},
      {tmp.path("nope.txt"), {}, tmp.path("nope.txt").toStdString() + ": file does not exist"},
      {tmp.path("dir.csv"), {}, tmp.path("dir.csv").toStdString() + ": is a directory, not a graph file"},
      {tmp.path("dir.csv") + "/", {}, tmp.path("dir.csv").toStdString() + "/: is a directory, not a graph file"},
      {tmp.path("a.gml"), {}, tmp.path("a.gml").toStdString() + ": symbolic link loop (too many levels of symbolic links)"},
      {tmp.path("dangling"), {}, tmp.path("dangling").toStdString() + ": symbolic link to a missing file '" +
                                     tmp.path("nothing.json").toStdString() + "'"},
      {tmp.write("e.csv", "source,target\na,b\n"), tmp.path("gone.csv"), tmp.path("gone.csv").toStdString() + ": file does not exist"},
  };
  for (const auto &c : cases) {
    LoadOptions o;
    o.nodesFile = c.nodes;
    try {
      loadGraph(c.path, o);
      ADD_FAILURE() << "no error for " << c.path.toStdString();
    } catch (const GraphLoadError &e) {
      // Compares the whole message, since the text is fully known here, unlike the prefix test for
      // malformed content.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(GraphReader, ProgressReachesTheEndAndCancelStopsEveryFormatAndStage) {
  TempFiles tmp;
  // Several MiB so that the readers report between start and end.
  std::string bigCsv = "source,target,count\n", bigGml = "graph [\n";
  // Rows are about 22 bytes, which makes over 4 MB. The names repeat, so the graph has 200000
  // edges but just 997 nodes, which keeps the layout that follows small.
  for (int i = 0; i < 200000; ++i) bigCsv += "node" + std::to_string(i % 997) + ",node" + std::to_string(i % 991) + ",12345\n";
  // These nodes carry x and y, unlike the CSV file's, which is why the layout stage is tested
  // through the CSV file.
  for (int i = 0; i < 150000; ++i) bigGml += "  node [ id " + std::to_string(i) + " x " + std::to_string(i) + " y 1.0 ]\n";
  bigGml += "]\n";
  // Guards the premise of the checks on midway progress: a file that became too small might be
  // read without a report between start and end.
  ASSERT_GT(bigCsv.size(), 3u << 20);
  ASSERT_GT(bigGml.size(), 3u << 20);
  const QString csv = tmp.write("big.csv", bigCsv), gmlPath = tmp.write("big.gml", bigGml);

  std::vector<std::pair<double, QString>> calls;
  LoadOptions o;
  o.progress = [&](double f, const QString &stage) {
    calls.emplace_back(f, stage);
    return true;
  };
  LoadedGraph loaded = loadGraph(csv, o);
  EXPECT_EQ(loaded.graph->numberOfEdges(), 200000u);
  std::map<QString, std::vector<double>> byStage;
  // Grouping by stage keeps the order of the calls within each one, which the check for rising
  // fractions needs.
  for (auto &[f, stage] : calls) byStage[stage].push_back(f);
  // Uses count because operator[] would add a missing stage with an empty list. The loop below can
  // call front and back on each list, as entries come into being only with a first value.
  ASSERT_EQ(byStage.count("Reading big.csv"), 1u);
  ASSERT_EQ(byStage.count("Computing layout"), 1u);
  for (auto &[stage, fs] : byStage) {
    SCOPED_TRACE(stage.toStdString());
    // Within a stage the fraction may repeat but not fall, and it runs from exactly 0 to exactly
    // 1. A stage that skips its first or last report fails here.
    EXPECT_TRUE(std::is_sorted(fs.begin(), fs.end()));
    EXPECT_EQ(fs.front(), 0.0);
    EXPECT_EQ(fs.back(), 1.0);
  }
  const auto &reading = byStage["Reading big.csv"];
  // A reader that reported just the start and the end would pass the checks above; this one asks
  // for a report from the middle of the file.
  EXPECT_TRUE(std::any_of(reading.begin(), reading.end(), [](double f) { return f > 0.2 && f < 0.8; }));

  // Cancel once the stage is under way: the first call of a stage, or midway through a file.
  const struct {
    QString path;
    QString stage;
    bool midway;
  } cancels[] = {{csv, "Reading big.csv", false}, {csv, "Reading big.csv", true},      {csv, "Computing layout", false},
                 {gmlPath, "Reading big.gml", false}, {gmlPath, "Reading big.gml", true},
                 {tmp.write("s.graphml", graphml()), "Reading s.graphml", false}};
  for (const auto &c : cancels) {
    SCOPED_TRACE((c.stage + (c.midway ? " midway" : "")).toStdString());
    // Stays at -1 if the callback never refuses, for instance because the stage did not come up.
    // That value fails both branches of the check after the load.
    double cancelledAt = -1;
    LoadOptions co;
    co.progress = [&](double f, const QString &stage) {
      // Lets other stages pass and, for a midway case, also the opening report of 0. The refusal
      // then falls on the first report above 0, when part of the file has been read; otherwise it
      // falls on the stage's first call.
      if (stage != c.stage || (c.midway && f == 0.0)) return true;
      cancelledAt = f;
      return false;
    };
    EXPECT_THROW(loadGraph(c.path, co), GraphLoadCancelled);
    if (c.midway) EXPECT_GT(cancelledAt, 0.0);
    else EXPECT_EQ(cancelledAt, 0.0);
    // A refusal at 1.0 would mean the stage had already finished, so the cancel would not have
    // interrupted anything.
    EXPECT_LT(cancelledAt, 1.0);
  }

  // A callback that throws inside a reader: its exception comes out, the process lives.
  LoadOptions thrower;
  thrower.progress = [](double f, const QString &) -> bool {
    // Holds back until the fraction is above 0, so the exception starts while the reader is at
    // work and has to travel out through it.
    if (f > 0) throw std::runtime_error("callback failed");
    return true;
  };
  try {
    loadGraph(gmlPath, thrower);
    ADD_FAILURE() << "no exception";
  } catch (const GraphLoadError &e) {
    // Comes before the runtime_error handler so that a load error made out of the callback's
    // exception counts as a failure, whatever GraphLoadError derives from. The callback's own
    // exception must arrive with its type and text unchanged.
    ADD_FAILURE() << e.what();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "callback failed");
  }
  // Loads the same file again without a callback and expects the full node count, so state left
  // behind by the interrupted read would show.
  EXPECT_EQ(loadGraph(gmlPath).graph->numberOfNodes(), 150000u) << "the reader still works after the interruption";
}

TEST(GraphReader, ConcurrentLoadsGiveTheSameGraphsAsOneAtATime) {
  TempFiles tmp;
  std::string gmlText = "graph [\n", csvText = "source,target\n";
  // The GML and CSV graphs have no positions, so their loads compute layouts as well, and the
  // threads overlap in that work and not just in parsing. The GraphML file has positions and takes
  // the other path.
  for (int i = 0; i < 60; ++i) gmlText += "node [ id " + std::to_string(i) + " ]\n";
  for (int i = 0; i < 80; ++i) {
    gmlText += "edge [ source " + std::to_string(i % 60) + " target " + std::to_string((i * 13 + 5) % 60) + " ]\n";
    csvText += "v" + std::to_string(i % 50) + ",v" + std::to_string((i * 11 + 3) % 50) + "\n";
  }
  gmlText += "]\n";
  // The files are written before any thread starts; after that the threads just read them.
  const QString paths[] = {tmp.write("c.gml", gmlText), tmp.write("c.csv", csvText), tmp.write("c.graphml", graphml())};
  auto positions = [](const QString &path) {
    LoadedGraph g = loadGraph(path);
    auto *layout = g.graph->getProperty<mrv::LayoutProperty>(kViewLayout);
    std::vector<mrv::Coord> r;
    for (mrv::node n : g.graph->nodes()) r.push_back(layout->getNodeValue(n));
    return r;
  };
  // parallel has its six elements from the start, so each thread assigns to its own and the vector
  // does not reallocate under them. The same holds for errors.
  std::vector<std::vector<mrv::Coord>> serial, parallel(6);
  // With i % 3 each of the three files is loaded twice, so in the threaded round two threads may
  // read the same file at once.
  for (int i = 0; i < 6; ++i) serial.push_back(positions(paths[i % 3]));
  std::vector<std::thread> threads;
  std::vector<std::string> errors(6);
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      // An exception that leaves a thread's function ends the whole process through
      // std::terminate. It is kept as text instead and checked on the main thread after the joins.
      try {
        parallel[i] = positions(paths[i % 3]);
      } catch (const std::exception &e) {
        errors[i] = e.what();
      }
    });
  // The results may be read once the joins are done, since a join orders the thread's writes
  // before what follows.
  for (auto &t : threads) t.join();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(errors[i], "");
    EXPECT_EQ(parallel[i], serial[i]) << paths[i % 3].toStdString();
  }
}

TEST(GraphReader, AirlineSampleLoadsWithGeographicPositions) {
  // SPLAT_SOURCE_DIR must expand to a string literal, as it is joined to the path at compile time.
  // The sample is read from the source tree, so the test needs that tree at run time.
  const QString dir = QStringLiteral(SPLAT_SOURCE_DIR "/data/airlines/");
  LoadOptions o;
  o.nodesFile = dir + "airports.csv";
  LoadedGraph loaded = loadGraph(dir + "routes.csv", o);
  mrv::Graph &g = *loaded.graph;
  EXPECT_TRUE(loaded.hadPositions);
  EXPECT_EQ(g.numberOfNodes(), 305u);
  EXPECT_EQ(g.numberOfEdges(), 5366u);
  // Comparing vectors checks the order of the names as well as their presence.
  EXPECT_EQ(loaded.numericNodeProperties, (std::vector<std::string>{"flights", "routes"}));

  auto *layout = g.getProperty<mrv::LayoutProperty>(kViewLayout);
  auto *label = g.getProperty<mrv::StringProperty>(kLabel);
  auto *count = g.getProperty<mrv::DoubleProperty>("count");
  auto *flights = g.getProperty<mrv::DoubleProperty>("flights");
  bool sawAtlanta = false;
  for (mrv::node n : g.nodes()) {
    const mrv::Coord c = layout->getNodeValue(n);
    ASSERT_TRUE(c.isFinite());
    // x is the longitude and y the latitude. Swapped columns would fail here: Atlanta at (-84.43,
    // 33.64) would get x = 33.64, outside -180 to -60.
    EXPECT_TRUE(c.x >= -180 && c.x <= -60 && c.y >= 15 && c.y <= 72) << label->getNodeValue(n) << c;
    if (label->getNodeValue(n) == "ATL") {
      sawAtlanta = true;
      EXPECT_NEAR(c.x, -84.43, 0.01);
      EXPECT_NEAR(c.y, 33.64, 0.01);
    }
  }
  // Without this the two position checks could be skipped unnoticed if no node had the label ATL.
  EXPECT_TRUE(sawAtlanta);
  // Each flight leaves one airport and reaches another.
  double routeFlights = 0, airportFlights = 0;
  for (mrv::edge e : g.edges()) routeFlights += count->getEdgeValue(e);
  for (mrv::node n : g.nodes()) airportFlights += flights->getNodeValue(n);
  // A route's count goes into the total of both its airports, so the airport sum is twice the
  // route sum. Doubles hold whole numbers exactly up to 2^53, so whole counts need no tolerance.
  EXPECT_EQ(airportFlights, 2 * routeFlights);
  // Rules out an empty pass, as 0 == 2 * 0 would satisfy the line above.
  EXPECT_GT(routeFlights, 1e6);
}

namespace {

// Ids a name index can confuse: names held whole in a slot and beside it (8 bytes is the edge),
// names one byte apart, prefixes of one another, quoted ones, bytes past ASCII; and enough more
// that the index grows several times while the table is read.
std::vector<std::string> confusableIds() {
  // The abcdef names are 7, 8 and 9 bytes long, on both sides of the 8-byte edge, and pairs of
  // them differ in the last byte alone. "0" and "00" would fall together if ids were compared as
  // numbers.
  std::vector<std::string> ids = {"a",        "b",         "n1",       "n10",       "n100",      "abcdefg",
                                  "abcdefgh", "abcdefgi",  "abcdefghi", "abcdefghj", "x, y",      "\xc3\xa9t\xc3\xa9",
                                  "node-00000000000000000001", "node-00000000000000000002", "0",         "00"};
  // Adds 300 ids, short and long mixed: 0 gives long-vertex-name-0, 1 gives v1. Together with the
  // 16 above that makes 316 distinct names.
  for (int i = 0; i < 300; ++i) ids.push_back((i % 3 ? "v" : "long-vertex-name-") + std::to_string(i));
  return ids;
}

// Quotes a cell only if it has a comma and does not double quotes inside it. That is enough for
// these ids; one with a quote or a line break would need more.
std::string csvCell(const std::string &s) { return s.find(',') == std::string::npos ? s : "\"" + s + "\""; }

} // namespace

TEST(GraphReader, CsvEdgesFindEveryNodeByItsExactName) {
  const std::vector<std::string> ids = confusableIds();
  // Each node meets the next few, from both ends, in an order the table does not have.
  std::vector<std::pair<size_t, size_t>> ends;
  // There are 316 ids, and 7919 leaves 19 when divided by 316. As 19 and 316 share no factor, the
  // first end steps through the ids 0, 19, 38 and so on, meeting each once. With three partners
  // apiece that makes 948 edges, and each id also serves as a target.
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t k : {1u, 7u, 13u}) ends.emplace_back((i * 7919) % ids.size(), (i * 7919 + k) % ids.size());
  std::string table = "id,x,y\n", edges = "source,target\n";
  for (size_t i = 0; i < ids.size(); ++i) table += csvCell(ids[i]) + "," + std::to_string(i) + ",0\n";
  for (auto [s, t] : ends) edges += csvCell(ids[s]) + "," + csvCell(ids[t]) + "\n";

  // The same edges are loaded twice over: once looked up in an index filled from the table, once
  // with the index growing as the edges are read.
  for (const bool withTable : {true, false}) {
    SCOPED_TRACE(withTable ? "node table" : "edge list alone");
    TempFiles tmp;
    LoadOptions o;
    if (withTable) o.nodesFile = tmp.write("nodes.csv", table);
    LoadedGraph loaded = loadGraph(tmp.write("edges.csv", edges), o);
    mrv::Graph &g = *loaded.graph;
    ASSERT_EQ(g.numberOfEdges(), ends.size());
    // Alone, an edge list numbers nodes by first appearance.
    std::map<std::string, unsigned> number;
    // Works out the number each name should have. With a table it is the row's position. Without
    // one, emplace leaves a known name alone and gives a new one the current size, so the first
    // edges, 0-1, 0-7 and 0-13, number ids 0, 1, 7 and 13 as 0, 1, 2 and 3.
    if (withTable)
      for (size_t i = 0; i < ids.size(); ++i) number[ids[i]] = unsigned(i);
    else
      for (auto [s, t] : ends)
        for (size_t end : {s, t}) number.emplace(ids[end], unsigned(number.size()));
    ASSERT_EQ(g.numberOfNodes(), number.size());
    auto *label = g.getProperty<mrv::StringProperty>(kLabel);
    // Counts mismatches so that a broken index gives one failure instead of hundreds.
    int wrong = 0;
    for (size_t e = 0; e < ends.size(); ++e) {
      const auto [s, t] = g.ends(mrv::edge(unsigned(e)));
      if (s.id != number[ids[ends[e].first]] || t.id != number[ids[ends[e].second]]) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // Two names mixed up in the index would also show here, as the label must hold the exact bytes
    // of the name.
    for (const auto &[name, n] : number) EXPECT_EQ(label->getNodeValue(mrv::node(n)), name);
  }
}

TEST(GraphReader, CsvNodeTableRefusesARepeatedIdAndEdgesANearMiss) {
  struct Case {
    std::string table, edges, message;
  };
  const Case cases[] = {
      {"id,x,y\nabcdefgh,0,0\nabcdefgi,1,0\nabcdefgh,2,0\n", "source,target\n", "nodes.csv: line 4: duplicate node id 'abcdefgh'"},
      {"id,x,y\nnode-000000001,0,0\nnode-000000001,1,0\n", "source,target\n", "nodes.csv: line 3: duplicate node id 'node-000000001'"},
      {"id,x,y\nabcdefgh,0,0\nabcdefghi,1,0\n", "source,target\nabcdefgh,abcdefghi\nabcdefghi,abcdefg\n",
       "edges.csv: line 3: edge names missing node 'abcdefg'"},
      {"id,x,y\nnode-000000001,0,0\n", "source,target\nnode-000000001,node-000000002\n",
       "edges.csv: line 2: edge names missing node 'node-000000002'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    TempFiles tmp;
    LoadOptions o;
    o.nodesFile = tmp.write("nodes.csv", c.table);
    try {
      loadGraph(tmp.write("edges.csv", c.edges), o);
      ADD_FAILURE() << "no error";
    } catch (const GraphLoadError &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}
