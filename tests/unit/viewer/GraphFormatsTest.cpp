// Files as other tools write them: each position convention and tolerated oddity, GEXF and JSON
// node-link, the one-line refusals of what is malformed, and readers that stay linear.
#include "core/BendsJson.h"
#include "core/GraphReader.h"

#include "mrv/Property.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <optional>

using namespace splat;

namespace {

// The macro has to be a string literal, because the compiler joins it to the path by adjacency.
// The trailing slash lets the tests append a bare file name with +.
const QString kFixtures = QStringLiteral(SPLAT_SOURCE_DIR "/tests/viewer/fixtures/");

// Writes the bytes unchanged: without the Text flag a "\n" stays one byte on every platform, so
// the line and column numbers expected further down hold. A second call with the same name
// replaces the file. The QFile closes when the function returns, so the content is on disk before
// the caller can pass the path to loadGraph.
QString writeFile(QTemporaryDir &dir, const QString &name, const std::string &content) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content.data(), static_cast<qint64>(content.size()));
  return path;
}

// The index is the node's id in the loaded graph. The tests rely on ids following the order of the
// nodes in the file, so that 0 is the first node stated.
mrv::Coord position(const LoadedGraph &g, unsigned v) {
  return g.graph->getProperty<mrv::LayoutProperty>(kViewLayout)->getNodeValue(mrv::node(v));
}
mrv::Color nodeColor(const LoadedGraph &g, unsigned v) {
  return g.graph->getProperty<mrv::ColorProperty>(kViewColor)->getNodeValue(mrv::node(v));
}
mrv::Color edgeColor(const LoadedGraph &g, unsigned e) {
  return g.graph->getProperty<mrv::ColorProperty>(kViewColor)->getEdgeValue(mrv::edge(e));
}
std::string label(const LoadedGraph &g, unsigned v) {
  return g.graph->getProperty<mrv::StringProperty>(kLabel)->getNodeValue(mrv::node(v));
}
// Reads the width alone; the height is not compared anywhere in these tests.
float nodeSize(const LoadedGraph &g, unsigned v) {
  return g.graph->getProperty<mrv::SizeProperty>(kViewSize)->getNodeValue(mrv::node(v)).getW();
}
// Puts a newline after each warning, the last one too, so a comparison with the whole text has to
// end in "\n".
std::string allWarnings(const LoadedGraph &g) {
  std::string r;
  for (const std::string &w : g.warnings) r += w + "\n";
  return r;
}

// The two key declarations that let a GraphML body give positions as data elements "x" and "y".
const char *kXY = R"(<key id="x" for="node" attr.name="x" attr.type="double"/><key id="y" for="node" attr.name="y" attr.type="double"/>)";

std::string graphml(const std::string &keys, const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">" + keys +
         "<graph edgedefault=\"undirected\">\n" + body + "</graph></graphml>\n";
}

} // namespace

// One small file per convention or oddity: the first two nodes' positions, node 0's and edge 0's
// colours where they are set, and a warning that must be given.
TEST(GraphFormats, PositionConventionsAndToleratedOdditiesLoadWithTheirPositionsAndColours) {
  // One row of the table: a file to write, the options to load it with and what has to come out.
  struct Case {
    const char *name;
    // The extension is part of the case, since some rows put GraphML content behind .gml or .xml.
    const char *file;
    std::string content;
    QString posX, posY; // --positions
    mrv::Coord p0, p1;
    // Left empty, the colour is not compared at all; it does not mean that the default colour is
    // expected.
    std::optional<mrv::Color> node0, edge0;
    // Must not be null, because the loop dereferences it to see whether it is empty. An empty text
    // demands that the load gives no warning whatever.
    const char *warning; // part of a warning, or empty
  };
  // The CSS values of the two names: "green" is 0,128,0 rather than full 0,255,0. The file spells
  // the other one "SteelBlue", so the lookup has to ignore case.
  const mrv::Color green(0, 128, 0, 255), steel(70, 130, 180, 255);
  // Two rows look alike and differ on purpose: y 20 inside a GML graphics block comes out as -20,
  // while y 2 written directly on a GML node stays 2. In the row on defaults, node a states no y
  // and takes the declared -1, while b keeps its own 4. The tiny numbers are expected to load as 0
  // without a warning: 1e-320 is still a double but far below what a float holds, and -1e-400 is
  // too small even for a double.
  const Case cases[] = {
      {"GraphML x/y", "a.graphml",
       graphml(kXY, R"(<node id="a"><data key="x">1.5</data><data key="y">-2</data></node>
<node id="b"><data key="x">3</data><data key="y">4</data></node><edge source="a" target="b"/>)"),
       {}, {}, {1.5f, -2, 0}, {3, 4, 0}, {}, {}, ""},
      {"GraphML longitude/latitude, any case", "geo.graphml",
       graphml(R"(<key id="k0" for="node" attr.name="Longitude" attr.type="double"/><key id="k1" for="node" attr.name="LAT" attr.type="float"/>)",
               R"(<node id="a"><data key="k0">-84.4</data><data key="k1">33.6</data></node>
<node id="b"><data key="k0">-122.3</data><data key="k1">47.4</data></node>)"),
       {}, {}, {-84.4f, 33.6f, 0}, {-122.3f, 47.4f, 0}, {}, {}, ""},
      {"GML graphics [ x y ], y down, fill", "g.gml",
       "Creator \"an editor\"\ngraph [\n node [ id 1 label \"A\" graphics [ x 10.0 y 20.0 w 4 h 6 fill \"#FF0000\" ] ]\n"
       " node [ id 2 graphics [ x -5 y 0 ] ]\n edge [ source 1 target 2 ]\n]\n",
       {}, {}, {10, -20, 0}, {-5, 0, 0}, mrv::Color(255, 0, 0, 255), {}, ""},
      {"GML with a byte order mark", "bom.gml", "\xEF\xBB\xBFgraph [ node [ id 1 x 1 y 2 ] node [ id 2 x 3 y 4 ] ]",
       {}, {}, {1, 2, 0}, {3, 4, 0}, {}, {}, ""},
      {"CSS colour names on nodes and edges", "css.graphml",
       graphml(std::string(kXY) + R"(<key id="c" for="all" attr.name="color" attr.type="string"/>)",
               R"(<node id="a"><data key="x">0</data><data key="y">0</data><data key="c">green</data></node>
<node id="b"><data key="x">1</data><data key="y">1</data></node><edge source="a" target="b"><data key="c">SteelBlue</data></edge>)"),
       {}, {}, {0, 0, 0}, {1, 1, 0}, green, steel, ""},
      {"r/g/b 0-255 on nodes and edges", "rgb.graphml",
       graphml(std::string(kXY) + R"(<key id="r" for="all" attr.name="r" attr.type="int"/><key id="g" for="all" attr.name="g" attr.type="int"/><key id="b" for="all" attr.name="b" attr.type="int"/>)",
               R"(<node id="a"><data key="x">0</data><data key="y">0</data><data key="r">255</data><data key="g">153</data><data key="b">0</data></node>
<node id="b"><data key="x">2</data><data key="y">0</data></node>
<edge source="a" target="b"><data key="r">10</data><data key="g">20</data><data key="b">30</data></edge>)"),
       {}, {}, {0, 0, 0}, {2, 0, 0}, mrv::Color(255, 153, 0, 255), mrv::Color(10, 20, 30, 255), ""},
      {"vector attributes skipped with a warning", "vec.graphml",
       graphml(std::string(kXY) + R"(<key id="p" for="node" attr.name="pos" attr.type="vector_float"/>)",
               R"(<node id="a"><data key="x">0</data><data key="y">5</data><data key="p">0.5, 1.5</data></node>
<node id="b"><data key="x">1</data><data key="y">6</data><data key="p">2, 3</data></node>)"),
       {}, {}, {0, 5, 0}, {1, 6, 0}, {}, {}, "skipped attributes of types the viewer does not use: 'pos' (vector_float)"},
      {"GraphML content in a .gml file", "real-graphml.gml",
       graphml(kXY, R"(<node id="a"><data key="x">7</data><data key="y">8</data></node><node id="b"><data key="x">9</data><data key="y">1</data></node>)"),
       {}, {}, {7, 8, 0}, {9, 1, 0}, {}, {}, ""},
      {"GraphML content in a .xml file", "graph.xml",
       graphml(kXY, R"(<node id="a"><data key="x">7</data><data key="y">8</data></node><node id="b"><data key="x">9</data><data key="y">1</data></node>)"),
       {}, {}, {7, 8, 0}, {9, 1, 0}, {}, {}, ""},
      {"for=\"all\" keys and declared defaults", "all.graphml",
       graphml(R"(<key id="x" for="all" attr.name="x" attr.type="double"/><key id="y" for="all" attr.name="y" attr.type="double"><default>-1</default></key>)",
               R"(<node id="a"><data key="x">2</data></node><node id="b"><data key="x">3</data><data key="y">4</data></node>)"),
       {}, {}, {2, -1, 0}, {3, 4, 0}, {}, {}, ""},
      {"1e-320 is a number like any other", "tiny.graphml",
       graphml(kXY, R"(<node id="a"><data key="x">1e-320</data><data key="y">0</data></node><node id="b"><data key="x">1</data><data key="y">1</data></node>)"),
       {}, {}, {0, 0, 0}, {1, 1, 0}, {}, {}, ""},
      {"GML numbers too small for a double", "tiny.gml", "graph [ node [ id 1 x 1e-320 y -1e-400 w 1e-310 ] node [ id 2 x 1 y 1 ] ]",
       {}, {}, {0, 0, 0}, {1, 1, 0}, {}, {}, ""},
      {"--positions names the attributes", "named.json",
       R"({"nodes": [{"id": "a", "px": 1, "py": 2, "x": 100, "y": 100}, {"id": "b", "px": 3, "py": 4, "x": 0, "y": 0}], "links": []})",
       "px", "py", {1, 2, 0}, {3, 4, 0}, {}, {}, ""},
      {"CSV node table with lon/lat columns", "nodes.csv", "id,lon,lat\na,-84.4,33.6\nb,-122.3,47.4\n", {}, {},
       {-84.4f, 33.6f, 0}, {-122.3f, 47.4f, 0}, {}, {}, ""},
      {"no positions: a layout, said once", "none.graphml", graphml("", R"(<node id="a"/><node id="b"/><edge source="a" target="b"/>)"),
       {}, {}, {}, {}, {}, {}, "no node positions (looked for node attributes x/y, lon/lat or yEd geometry (y:Geometry, y:RectD)); computed a layout"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory per row, removed at the end of the iteration, so a row cannot pick up a file
    // that an earlier one wrote.
    QTemporaryDir dir;
    LoadOptions o;
    // Empty names, as in nearly every row, leave it to the reader to find the position attributes.
    o.positionX = c.posX;
    o.positionY = c.posY;
    QString path = writeFile(dir, c.file, c.content);
    // This row's content is a node table, which goes in through the options. The path given to
    // loadGraph has to be an edge list, so a one-edge file is written to go with it.
    if (QString(c.file) == "nodes.csv") {
      o.nodesFile = path;
      path = writeFile(dir, "edges.csv", "source,target\na,b\n");
    }
    LoadedGraph g;
    try {
      g = loadGraph(path, o);
    } catch (const GraphLoadError &e) {
      // A refused file is recorded as a failure and the loop goes on, so one broken convention
      // does not hide the results of the rows after it.
      ADD_FAILURE() << e.what();
      continue;
    }
    // Nodes 0 and 1 are read below, so the test stops here if they do not exist.
    ASSERT_GE(g.graph->numberOfNodes(), 2u);
    // The row that expects a computed layout is recognised by its warning text. For that row
    // hadPositions must be false and the coordinates are not compared, since they come from the
    // layout and not from the file.
    const bool laidOut = *c.warning && std::string(c.warning).find("layout") != std::string::npos;
    EXPECT_EQ(g.hadPositions, !laidOut);
    if (!laidOut) {
      for (unsigned v : {0u, 1u}) {
        const mrv::Coord want = v ? c.p1 : c.p0, got = position(g, v);
        // The tolerance covers decimal fractions such as -122.3, which have no exact binary form.
        EXPECT_NEAR(got.x, want.x, 1e-4) << v;
        EXPECT_NEAR(got.y, want.y, 1e-4) << v;
      }
    }
    if (c.node0) {
      EXPECT_EQ(nodeColor(g, 0), *c.node0);
    }
    if (c.edge0) {
      EXPECT_EQ(edgeColor(g, 0), *c.edge0);
    }
    if (*c.warning) {
      EXPECT_NE(allWarnings(g).find(c.warning), std::string::npos) << allWarnings(g);
      // Together with the search above, this means that the expected warning was given and nothing
      // else was.
      EXPECT_EQ(g.warnings.size(), 1u) << allWarnings(g);
    } else {
      EXPECT_TRUE(g.warnings.empty()) << allWarnings(g);
    }
  }
}

// Files written by hand from each tool's format documentation: what they store comes through.
TEST(GraphFormats, FilesOfOtherToolsRoundTripPositionsSizesColoursAndAttributes) {
  // What the three fixtures have in common, indexed by node; the loop below adjusts the values in
  // which one format differs.
  struct Node {
    const char *label;
    float x, y, size;
    mrv::Color color;
  };
  const mrv::Color gold(239, 173, 66, 255), steel(70, 130, 180, 255);
  // Seattle is expected to have the viewer's default colour, which checks that a node without a
  // colour of its own does not inherit a neighbour's.
  const Node airports[] = {{"Atlanta", -84.43f, 33.64f, 12.5f, gold},
                           {"Chicago", -87.9f, 41.98f, 10.0f, steel},
                           {"Seattle", -122.31f, 47.45f, 7.25f, kDefaultNodeColor}};
  // Indexed by edge, in the order of the file.
  const double weights[] = {120.5, 40, 1};
  for (const char *file : {"gephi.gexf", "networkx.json", "graphology.json"}) {
    SCOPED_TRACE(file);
    LoadedGraph g = loadGraph(kFixtures + file);
    ASSERT_EQ(g.graph->numberOfNodes(), 3u);
    ASSERT_EQ(g.graph->numberOfEdges(), 3u);
    EXPECT_TRUE(g.hadPositions);
    const bool gexf = std::string(file) == "gephi.gexf";
    for (unsigned v = 0; v < 3; ++v) {
      const Node &want = airports[v];
      // Labels are compared for the other two files; for this one the positions, sizes and colours
      // identify the nodes.
      if (std::string(file) != "networkx.json") {
        EXPECT_EQ(label(g, v), want.label);
      }
      EXPECT_NEAR(position(g, v).x, want.x, 1e-4);
      EXPECT_NEAR(position(g, v).y, want.y, 1e-4);
      EXPECT_FLOAT_EQ(nodeSize(g, v), want.size);
      mrv::Color c = want.color;
      // The opacity becomes the alpha channel: 0.6 * 255 = 153. The other channels stay those of
      // gold.
      if (gexf && v == 0) c = mrv::Color(239, 173, 66, 153); // viz:color a="0.6"
      // The GEXF fixture gives Chicago a blue of its own in place of steel.
      if (gexf && v == 1) c = mrv::Color(0x1f, 0x60, 0xb4, 255);
      EXPECT_EQ(nodeColor(g, v), c) << v;
    }
    // Asking for the typed property also states that the column has to be numeric, not text.
    auto *weight = g.graph->getProperty<mrv::DoubleProperty>("weight");
    for (unsigned e = 0; e < 3; ++e) EXPECT_DOUBLE_EQ(weight->getEdgeValue(mrv::edge(e)), weights[e]) << e;
    EXPECT_EQ(edgeColor(g, 0), mrv::Color(255, 0, 0, 255));
    EXPECT_EQ(edgeColor(g, 1), kDefaultEdgeColor);
    EXPECT_EQ(g.graph->getProperty<mrv::StringProperty>("airline")->getEdgeValue(mrv::edge(0)), "DL");
    EXPECT_EQ(g.graph->getProperty<mrv::StringProperty>(kLabel)->getEdgeValue(mrv::edge(2)), "red-eye");
    // Storing the value is not enough: the attribute also has to be listed by name among the
    // numeric ones.
    EXPECT_NE(std::find(g.numericNodeProperties.begin(), g.numericNodeProperties.end(), "passengers"),
              g.numericNodeProperties.end());
    EXPECT_DOUBLE_EQ(g.graph->getProperty<mrv::DoubleProperty>("passengers")->getNodeValue(mrv::node(1)), 73900000);
    if (gexf) {
      // The declared default fills Chicago's city; the list type is skipped and named.
      EXPECT_EQ(g.graph->getProperty<mrv::StringProperty>("city")->getNodeValue(mrv::node(1)), "unknown");
      EXPECT_DOUBLE_EQ(g.graph->getProperty<mrv::DoubleProperty>("hub")->getNodeValue(mrv::node(0)), 1.0);
      EXPECT_NE(allWarnings(g).find("'terminals' (liststring)"), std::string::npos) << allWarnings(g);
    }
  }

  // d3: nodes without ids, links by index.
  LoadedGraph d3 = loadGraph(kFixtures + "d3.json");
  ASSERT_EQ(d3.graph->numberOfEdges(), 2u);
  // With no ids to go by, a link's numbers are positions in the node list: this one runs from the
  // third node to the first.
  EXPECT_EQ(d3.graph->ends(mrv::edge(1)), std::make_pair(mrv::node(2), mrv::node(0)));
  EXPECT_EQ(label(d3, 1), "Napoleon");
  EXPECT_EQ(position(d3, 2), mrv::Coord(-6, 1, 0));
  EXPECT_DOUBLE_EQ(d3.graph->getProperty<mrv::DoubleProperty>("value")->getEdgeValue(mrv::edge(1)), 8);

  // yEd: centre of the geometry, y flipped, fill and line colours, the label inside the shape.
  LoadedGraph yed = loadGraph(kFixtures + "yed.graphml");
  ASSERT_EQ(yed.graph->numberOfNodes(), 3u);
  // The fixture's y is 150 and grows downwards, so it is negated to grow upwards like the other
  // positions.
  EXPECT_EQ(position(yed, 0), mrv::Coord(100, -150, 0));
  EXPECT_EQ(position(yed, 1), mrv::Coord(300, 0, 0));
  EXPECT_FLOAT_EQ(nodeSize(yed, 1), 50.f);
  EXPECT_EQ(label(yed, 0), "Start");
  EXPECT_EQ(label(yed, 2), "n2");
  EXPECT_EQ(nodeColor(yed, 0), mrv::Color(0xff, 0xcc, 0x00, 255));
  EXPECT_EQ(edgeColor(yed, 0), mrv::Color(255, 0, 0, 255));
  EXPECT_EQ(yed.graph->getProperty<mrv::StringProperty>("url")->getNodeValue(mrv::node(0)), "http://example.org/a");
  // The fixture has to load without complaint; the text is printed on failure to show what was
  // objected to.
  EXPECT_TRUE(yed.warnings.empty()) << allWarnings(yed);
}

// yEd's edge paths: the points of polyline and spline edges become bends in the nodes' frame (y
// flipped like the geometry), a curve's control points do not, and bends never outlive the
// geometry they belong to.
TEST(GraphFormats, YedEdgePathsBecomeBendsWhereTheNodeGeometryIsUsed) {
  // The bends live in the same layout property as the node positions, under the edge's id. They
  // are the points between the ends, so an empty list is a straight line.
  auto bends = [](const LoadedGraph &g, unsigned e) {
    return g.graph->getProperty<mrv::LayoutProperty>(kViewLayout)->getEdgeBends(mrv::edge(e));
  };
  using Points = std::vector<mrv::Coord>;
  LoadedGraph g = loadGraph(kFixtures + "yed-bends.graphml");
  ASSERT_EQ(g.graph->numberOfEdges(), 5u);
  EXPECT_EQ(position(g, 0), mrv::Coord(0, 0, 0));
  EXPECT_EQ(bends(g, 0), (Points{{0, 50, 0}, {200, 50, 0}}));
  EXPECT_EQ(bends(g, 1), (Points{{160, -80, 0}}));
  // An edge without bends is the right result here: the control points are left out of the
  // drawing, and the one warning expected below counts this edge.
  EXPECT_EQ(bends(g, 2), Points{}); // Bezier control points
  EXPECT_EQ(bends(g, 3), Points{});
  EXPECT_EQ(bends(g, 4), (Points{{130, -100, 0}, {130, -140, 0}, {100, -140, 0}})); // a loop keeps its shape
  // Compares the whole text, so a second warning or a different count fails too.
  EXPECT_EQ(allWarnings(g), "yed-bends.graphml: 1 curved edges drawn straight: their points shape the curve rather "
                            "than lie on it\n");

  QTemporaryDir dir;
  // With width and height 0 the centre of the geometry is its corner, so the x put in for %1 is
  // the node's x without further arithmetic.
  const std::string node = R"(<data key="g"><y:ShapeNode><y:Geometry x="%1" y="0" width="0" height="0"/></y:ShapeNode></data>)";
  // Both nodes carry two rival positions: px/py puts them at (1, 2) and (3, 4), the geometry at
  // (0, 0) and (10, 0). From the coordinates that come out, the test can tell which of the two was
  // used.
  auto body = [&](const std::string &point) {
    return "<node id=\"a\"><data key=\"px\">1</data><data key=\"py\">2</data>" + QString::fromStdString(node).arg(0).toStdString() +
           "</node><node id=\"b\"><data key=\"px\">3</data><data key=\"py\">4</data>" +
           QString::fromStdString(node).arg(10).toStdString() +
           "</node><edge source=\"a\" target=\"b\"><data key=\"e\"><y:PolyLineEdge><y:Path>" + point +
           "</y:Path></y:PolyLineEdge></data></edge>";
  };
  // The yfiles.type of these keys marks which data elements hold drawing information for nodes and
  // edges; px and py are ordinary numeric attributes beside them.
  const std::string keys = R"(<key id="g" for="node" yfiles.type="nodegraphics"/><key id="e" for="edge" yfiles.type="edgegraphics"/>)"
                           R"(<key id="px" for="node" attr.name="px" attr.type="double"/><key id="py" for="node" attr.name="py" attr.type="double"/>)";
  // The shared header does not declare the prefix y, so the root tag is rewritten to add it; 9 is
  // the length of "<graphml " with its space. The same file name is used every time, so a result
  // has to be loaded before the next call overwrites it.
  auto file = [&](const std::string &point) {
    std::string text = graphml(keys, body(point));
    text.replace(text.find("<graphml "), 9, "<graphml xmlns:y=\"http://www.yworks.com/xml/graphml\" ");
    return writeFile(dir, "b.graphml", text);
  };
  struct Case {
    const char *point;
    // True loads with px/py as the positions, which leaves the geometry unused.
    bool namedPositions;
    Points expected;
    const char *warning;
  };
  // The same point gives two results. With the geometry in use, (5, 7) becomes the bend (5, -7).
  // With px/py the nodes stand in another frame, in which that bend would be meaningless, so it is
  // dropped and reported. In the last row 1e300 is a valid double but far above the largest float,
  // about 3.4e38, so that edge becomes straight as well.
  const Case cases[] = {
      {R"(<y:Point x="5" y="7"/>)", false, {{5, -7, 0}}, ""},
      {R"(<y:Point x="5" y="7"/>)", true, {},
       "b.graphml: 1 edges drawn straight: their bends belong to the file's node geometry, which was not used\n"},
      {R"(<y:Point x="5" y="1e300"/>)", false, {},
       "b.graphml: 1 edges drawn straight: their bends lie beyond the range of coordinates\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.point + std::string(c.namedPositions ? " with --positions" : ""));
    LoadOptions options;
    if (c.namedPositions) options.positionX = "px", options.positionY = "py";
    const LoadedGraph h = loadGraph(file(c.point), options);
    EXPECT_EQ(bends(h, 0), c.expected);
    // Confirms which positions were in force, without which the bends above would prove little.
    EXPECT_EQ(position(h, 1), c.namedPositions ? mrv::Coord(3, 4, 0) : mrv::Coord(10, 0, 0));
    EXPECT_EQ(allWarnings(h), c.warning);
  }
  // A coordinate that is no number refuses the file, unlike one out of range, which costs the edge
  // its bends and gives a warning.
  EXPECT_THROW(loadGraph(file(R"(<y:Point x="5" y="north"/>)")), GraphLoadError);
}

TEST(GraphFormats, MalformedFilesFailWithOneLineNamingThePlace) {
  // Ten bytes over 1 MiB: 1048576 + 10 = 1048586. Several rows use it to cross the cap on text,
  // strings and keys.
  const std::string longValue((1 << 20) + 10, 'v');
  std::string manyAttributes, manyEquals;
  // 4097 is one more than the 4096 attributes allowed. The names differ (a0, a1, ...) because XML
  // forbids repeating an attribute on one element, which would be a different error. The second
  // string has as many equals signs, for places where they must not count as attributes.
  for (int i = 0; i < 4097; ++i) manyAttributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"", manyEquals += "a=1 ";
  struct Case {
    const char *file;
    std::string content;
    QString posX, posY;
    // The start of the expected message, not necessarily all of it: what follows may be the XML
    // parser's own wording or a column that is not fixed here.
    const char *message;
  };
  // The places can be worked out from the content. In long.graphml the two opening tags take 13 +
  // 14 = 27 columns and the text 1048586 more, so column 1048614 is the first one after the text.
  // In cut.json the second line has 9 characters, and column 10 is where the input ends. A node is
  // named by its label if it has one ('B'), else by its id ('8'). In split.graphml each piece has
  // 600000 bytes, under the cap, but together they make 1200000.
  const Case cases[] = {
      {"ent.graphml", "<?xml version=\"1.0\"?>\n<!DOCTYPE g [<!ENTITY big \"xxxxxxxxxx\">]>\n<graphml><graph/></graphml>", {}, {},
       "ent.graphml: line 2, column 41: entity declarations are not allowed"},
      {"long.graphml", graphml(R"(<key id="k" for="node" attr.name="note"/>)", "<node id=\"a\"><data key=\"k\">" + longValue + "</data></node>"),
       {}, {}, "long.graphml: line 3, column 1048614: text longer than 1 MiB"},
      {"hex.graphml", graphml(kXY, R"(<node id="a"><data key="x">0x10</data><data key="y">0</data></node>)"), {}, {},
       "hex.graphml: line 3, column 38: node 'a': x '0x10' is not a number"},
      {"bad.gexf", "<gexf><graph><nodes><node id=\"a\"></nodes></graph></gexf>", {}, {},
       "bad.gexf: line 1, column 41: Opening and ending tag mismatch"},
      {"miss.gexf", "<gexf><graph><nodes><node id=\"a\"/></nodes><edges>\n<edge source=\"a\" target=\"q\"/></edges></graph></gexf>",
       {}, {}, "miss.gexf: line 2, column 29: edge names missing node 'q'"},
      {"dup.gexf", "<gexf><graph><nodes><node id=\"a\"/>\n<node id=\"a\"/></nodes></graph></gexf>", {}, {},
       "dup.gexf: line 2, column 14: duplicate node id 'a'"},
      {"html.gexf", "<html><body/></html>", {}, {}, "html.gexf: not a GEXF file (root element <html>)"},
      {"cut.json", "{\"nodes\": [{\"id\": 1},\n {\"id\": 2", {}, {}, "cut.json: line 2, column 10: syntax error"},
      {"list.json", "[1, 2, 3]", {}, {}, "list.json: not a node-link graph"},
      {"nonodes.json", "{\"graph\": {}}", {}, {}, "nonodes.json: not a node-link graph (no \"nodes\" list)"},
      {"miss.json", "{\"nodes\": [{\"id\": \"a\"}], \"links\": [{\"source\": \"a\", \"target\": \"b\"}]}", {}, {},
       "miss.json: edge names missing node 'b'"},
      {"noend.json", "{\"nodes\": [{\"id\": \"a\"}], \"links\": [{\"source\": \"a\"}]}", {}, {},
       "noend.json: edge 1 has no target"},
      {"named.json", "{\"nodes\": [{\"id\": \"a\", \"x\": 1, \"y\": 2}]}", "lon", "lat",
       "named.json: no node attribute 'lon' for the positions (named by --positions)"},
      {"xtext.gml", "graph [ node [ id 1 x \"abc\" y 2 ] ]", {}, {},
       "xtext.gml: node '1' has no finite position (x = 'abc', y = 2)"},
      {"noid.gml", "graph [ node [ id 7 x 1 y 2 ] node [ id 8 label \"B\" x 0 y 1 size -3 ] ]", {}, {},
       "noid.gml: node 'B': size -3 is not a positive number"},
      {"id.gml", "graph [ node [ id 7 label \"A\" x 1 y 2 ] node [ id 8 x 0 ] ]", {}, {},
       "id.gml: node '8' has no finite position (x = 0, y = missing)"},
      {"longstr.gml", "graph [ node [ id 1 label \"" + longValue + "\" ] ]", {}, {}, "longstr.gml: line 1: string longer than 1 MiB"},
      {"attrs.graphml", graphml("", "<node id=\"a\"\n" + manyAttributes + "/>"), {}, {},
       "attrs.graphml: line 3: an element with more than 4096 attributes"},
      {"key.json", "{\"nodes\": [{\"id\": 1, \"" + longValue + "\": 2}]}", {}, {}, "key.json: object key longer than 1 MiB"},
      // Comments split the text into pieces each under the cap; the whole is over it.
      {"split.graphml",
       graphml(R"(<key id="k" for="node" attr.name="note"/>)", "<node id=\"a\"><data key=\"k\">" + longValue.substr(0, 600000) +
                                                                    "<!-- -->" + longValue.substr(0, 600000) + "</data></node>"),
       {}, {}, "split.graphml: line 3, column "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    QTemporaryDir dir;
    LoadOptions o;
    o.positionX = c.posX;
    o.positionY = c.posY;
    try {
      LoadedGraph g = loadGraph(writeFile(dir, c.file, c.content), o);
      // Reaching this line means that a malformed file was accepted.
      ADD_FAILURE() << "loaded " << g.graph->numberOfNodes() << " nodes, expected: " << c.message;
    } catch (const GraphLoadError &e) {
      const std::string what = e.what();
      // rfind with position 0 can match at the start alone, so this tests for a prefix.
      EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
      // The whole message has to fit on one line, including a part that comes from a parser.
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }

  // Equals signs outside start tags are not attributes: in comments, CDATA, processing
  // instructions, declarations and attribute values.
  {
    QTemporaryDir dir;
    // Puts the 4097 equals signs in five places in turn: a processing instruction, a comment
    // inside the DOCTYPE, a comment before the root, an attribute value and a CDATA section. Each
    // alone would exceed the cap if it were counted. The text brings its own XML declaration,
    // which is allowed at the very start and nowhere else, so substr(22) cuts off the one
    // graphml() writes: 21 characters and the newline.
    const std::string text = "<?xml version=\"1.0\"?><?app " + manyEquals + "?><!DOCTYPE graphml [ <!-- " + manyEquals +
                             " --> ]>\n<!-- " + manyEquals + " -->" +
                             graphml(R"(<key id="k" for="node" attr.name="note"/>)",
                                     "<node id=\"a\" label=\"" + manyEquals + "\"><data key=\"k\"><![CDATA[" + manyEquals +
                                         "<b c=\"d\">]]></data></node>")
                                 .substr(22);
    const LoadedGraph g = loadGraph(writeFile(dir, "equals.graphml", text));
    // The CDATA text has to arrive in full, with its trailing space and with the tag inside it as
    // plain characters.
    EXPECT_EQ(g.graph->getProperty<mrv::StringProperty>("note")->getNodeValue(mrv::node(0)), manyEquals + "<b c=\"d\">");
  }

  // CSV takes numbers as GraphML does: 1e-320 and 1e-400 (too small for a double) are numbers
  // near zero, 0x10 is none.
  QTemporaryDir dir;
  LoadOptions o;
  o.nodesFile = writeFile(dir, "n.csv", "id,x,y\na,1e-320,-1e-400\nb,1,1\n");
  const mrv::Coord tiny = position(loadGraph(writeFile(dir, "e.csv", "source,target\na,b\n"), o), 0);
  // The comparison is exact: what is too small for a float becomes zero, and a negative zero
  // equals 0.f as well.
  EXPECT_EQ(tiny.x, 0.f);
  EXPECT_EQ(tiny.y, 0.f);
  // Changes the node table and keeps the edge list e.csv already written above, so the table is
  // what the refusal must name.
  o.nodesFile = writeFile(dir, "h.csv", "id,x,y\na,0x10,0\n");
  try {
    loadGraph(dir.filePath("e.csv"), o);
    ADD_FAILURE() << "0x10 accepted";
  } catch (const GraphLoadError &e) {
    // Compared in full: CSV names the line of the record and has no column.
    EXPECT_STREQ(e.what(), "h.csv: line 2: node 'a': x '0x10' is not a finite number");
  }

  // A pipe or a device is no graph file, and is not called empty.
  const QString fifo = dir.filePath("pipe.graphml");
  // Opening a pipe for reading normally blocks until something writes to it, and nothing does
  // here. The loader therefore has to look at the type of the file before it opens it, or this
  // test hangs. The device is the opposite case: it would supply bytes without end.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString &path : {fifo, QStringLiteral("/dev/urandom")}) {
    try {
      loadGraph(path);
      ADD_FAILURE() << "loaded " << path.toStdString();
    } catch (const GraphLoadError &e) {
      EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
    }
  }
}

// A quoted field over many lines was split again from its start at every line. The same bytes as
// short records must take about as long; a generous ratio, never an absolute time.
TEST(GraphFormats, CsvReadingStaysLinearInALongMultiLineField) {
  QTemporaryDir dir;
  const int lines = 60000; // ~900 KB in one field, under the record cap
  // Outside the field there are 26 bytes: 19 for the header line, 5 for a,b," and 2 for the
  // closing quote with its newline. The last check of this test subtracts them.
  std::string longField = "source,target,note\na,b,\"";
  for (int i = 0; i < lines; ++i) longField += "line " + std::to_string(i % 1000) + "\n";
  longField += "\"\n";
  // Filled with 12-byte records until it is at least as long as the other file, so the sizes
  // differ by less than one record and the ratio of times compares equal amounts of input.
  std::string shortRecords = "source,target,note\n";
  while (shortRecords.size() < longField.size()) shortRecords += "a,b,line 42\n";
  const QString longPath = writeFile(dir, "long.csv", longField), shortPath = writeFile(dir, "short.csv", shortRecords);
  // Times a full load. Both files name just the nodes a and b, so the graph's node count cannot
  // explain a difference. The steady clock is not moved by changes of the system time.
  auto seconds = [](const QString &path) {
    const auto start = std::chrono::steady_clock::now();
    LoadedGraph g = loadGraph(path);
    EXPECT_EQ(g.graph->numberOfNodes(), 2u);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> ratios;
  // The lower bound on the divisor keeps a very quick load from making the ratio huge or dividing
  // by zero.
  for (int run = 0; run < 3; ++run) ratios.push_back(seconds(longPath) / std::max(seconds(shortPath), 1e-4));
  std::sort(ratios.begin(), ratios.end());
  // Quadratic splitting made this several hundred times slower.
  EXPECT_LT(ratios[1], 10.0);
  LoadedGraph g = loadGraph(longPath);
  // The field has to keep its length to the byte, with the newlines inside the quotes included.
  EXPECT_EQ(g.graph->getProperty<mrv::StringProperty>("note")->getEdgeValue(mrv::edge(0)).size(), longField.size() - 26);
}

// Cancel inside a long record and inside each reader: the load stops at the call that said so.
TEST(GraphFormats, CancelIsAnsweredAtTheProgressCallThatAsksForIt) {
  QTemporaryDir dir;
  std::string csv = "source,target,note\n";
  // Eight records of about 500 KB each, every one below the 1 MiB cap, so the file is valid and
  // the load can end early through the cancel alone.
  for (int r = 0; r < 8; ++r) {
    csv += "a" + std::to_string(r) + ",b,\"";
    for (int i = 0; i < 250000; ++i) csv += "x\n"; // 500 KB per record over many lines
    csv += "\"\n";
  }
  std::string gexf = "<gexf><graph><nodes>\n", json = "{\"nodes\": [\n", xml = "<graphml><graph>\n";
  // Enough nodes in each format that progress has to be reported while the file is still being
  // read.
  for (int i = 0; i < 200000; ++i) {
    const std::string id = std::to_string(i);
    gexf += "<node id=\"" + id + "\"/>\n";
    // JSON allows no comma before the first element or after the last, so the comma goes in front
    // of every node but the first.
    json += (i ? ",{\"id\": " : "{\"id\": ") + id + "}\n";
    xml += "<node id=\"" + id + "\"/>\n";
  }
  gexf += "</nodes></graph></gexf>";
  json += "]}";
  xml += "</graph></graphml>";
  for (const QString &path : {writeFile(dir, "c.csv", csv), writeFile(dir, "g.gexf", gexf), writeFile(dir, "j.json", json),
                              writeFile(dir, "x.graphml", xml)}) {
    SCOPED_TRACE(path.toStdString());
    // Holds -1 until the callback has asked for the cancel; from then on it counts the calls that
    // should no longer come.
    int callsAfterCancel = -1;
    double cancelledAt = 0;
    LoadOptions o;
    // The callback returns true to go on and false to stop. It captures by reference, so the
    // counters can be read after loadGraph has thrown.
    o.progress = [&](double f, const QString &) {
      if (callsAfterCancel >= 0) {
        ++callsAfterCancel;
        return false;
      }
      // Lets a call at fraction 0 pass, so that the cancel comes after some of the file has been
      // read and not at the start.
      if (f <= 0.0) return true;
      cancelledAt = f;
      callsAfterCancel = 0;
      return false;
    };
    // A cancelled load has its own exception type, so a caller can tell it from a file that was
    // refused.
    EXPECT_THROW(loadGraph(path, o), GraphLoadCancelled);
    // Zero says two things: the cancel was asked for, or the value would still be -1, and the
    // reader made no further call after it.
    EXPECT_EQ(callsAfterCancel, 0);
    EXPECT_GT(cancelledAt, 0.0);
    EXPECT_LT(cancelledAt, 1.0) << "reported before the end of the file";
  }
}

// Files as two more tools write them: strings with backslash escapes over lines (GML), the web
// edition's node rectangles and labels (GraphML); positions, labels and edge ends come through.
TEST(GraphFormats, QuirksOfOtherToolsKeepPositionsLabelsAndEdgeEnds) {
  using Ends = std::vector<std::pair<unsigned, unsigned>>;
  // Lists source and target in the graph's edge order, so one comparison covers the number of
  // edges, their order and their direction.
  auto ends = [](const LoadedGraph &g) {
    Ends r;
    for (mrv::edge e : g.graph->edges()) r.emplace_back(g.graph->source(e).id, g.graph->target(e).id);
    return r;
  };
  LoadedGraph gt = loadGraph(kFixtures + "graph-tool.gml");
  ASSERT_EQ(gt.graph->numberOfNodes(), 3u);
  EXPECT_TRUE(gt.warnings.empty()) << allWarnings(gt);
  // An escaped quote does not end the string, and the backslashes that escape are gone from the
  // result.
  EXPECT_EQ(label(gt, 0), "Paris \"Charles de Gaulle\"");
  EXPECT_EQ(label(gt, 2), "Nice \\ Cote d'Azur");
  // The line break inside the quoted string belongs to the value and is kept.
  EXPECT_EQ(gt.graph->getProperty<mrv::StringProperty>("note")->getNodeValue(mrv::node(0)), "terminal 2E,\nterminal 2F");
  EXPECT_NEAR(position(gt, 0).x, 2.55, 1e-5);
  EXPECT_NEAR(position(gt, 0).y, 49.0097, 1e-5);
  EXPECT_NEAR(position(gt, 2).x, 7.2159, 1e-5);
  // The second and third edges join the same two nodes in opposite directions and have to remain
  // two edges.
  EXPECT_EQ(ends(gt), (Ends{{1, 0}, {2, 0}, {0, 2}}));
  EXPECT_EQ(gt.graph->getProperty<mrv::StringProperty>("airline")->getEdgeValue(mrv::edge(1)), "AF \"Hop\"");
  EXPECT_DOUBLE_EQ(gt.graph->getProperty<mrv::DoubleProperty>("weight")->getEdgeValue(mrv::edge(0)), 42.5);
  EXPECT_DOUBLE_EQ(gt.graph->getProperty<mrv::DoubleProperty>("passengers")->getNodeValue(mrv::node(1)), 11740000);

  LoadedGraph web = loadGraph(kFixtures + "yfiles-html.graphml");
  ASSERT_EQ(web.graph->numberOfNodes(), 3u);
  EXPECT_TRUE(web.warnings.empty()) << allWarnings(web);
  EXPECT_TRUE(web.hadPositions);
  // The rectangle's centre, y flipped as for the desktop editor's geometry.
  EXPECT_EQ(position(web, 0), mrv::Coord(0, 0, 0));
  // A y of 100 at the centre, counted downwards in the file, comes out as -100; x is not changed.
  EXPECT_EQ(position(web, 1), mrv::Coord(190, -100, 0));
  EXPECT_EQ(position(web, 2), mrv::Coord(0, -205, 0));
  EXPECT_FLOAT_EQ(nodeSize(web, 0), 45.f);
  EXPECT_EQ(label(web, 0), "Start");
  EXPECT_EQ(label(web, 1), "Check");
  EXPECT_EQ(label(web, 2), "n2");
  EXPECT_EQ(ends(web), (Ends{{1, 0}, {2, 1}, {0, 2}}));
  EXPECT_EQ(web.graph->getProperty<mrv::StringProperty>("url")->getNodeValue(mrv::node(0)), "http://example.org/start");
}

// Every format, its edges declared undirected where it can say so: the graph and the bends export
// run each edge from the source the file states to its target, whichever end comes first.
TEST(GraphFormats, EdgesKeepTheDirectionTheFileStatesThroughTheExport) {
  // Node i at (10 i, i); edges stated high -> low, low -> high and as a self-loop.
  const std::vector<std::pair<int, int>> edges = {{2, 0}, {0, 1}, {3, 1}, {1, 3}, {2, 2}, {3, 0}};
  const int nodes = 4;
  // The text ids of GraphML, GEXF and CSV; GML and JSON use the bare integers instead.
  auto id = [](int v) { return "v" + std::to_string(v); };
  std::string graphmlText = graphml(kXY, ""), gexf, gmlText, json, csvNodes = "id,x,y\n", csvEdges = "source,target\n";
  std::string body;
  for (int v = 0; v < nodes; ++v)
    body += "<node id=\"" + id(v) + "\"><data key=\"x\">" + std::to_string(10 * v) + "</data><data key=\"y\">" +
            std::to_string(v) + "</data></node>\n";
  for (auto [s, t] : edges) body += "<edge source=\"" + id(s) + "\" target=\"" + id(t) + "\"/>\n";
  graphmlText = graphml(kXY, body);
  gexf = R"(<gexf xmlns="http://gexf.net/1.3" xmlns:viz="http://gexf.net/1.3/viz"><graph defaultedgetype="undirected"><nodes>)";
  for (int v = 0; v < nodes; ++v)
    gexf += "<node id=\"" + id(v) + "\"><viz:position x=\"" + std::to_string(10 * v) + "\" y=\"" + std::to_string(v) + "\"/></node>";
  gexf += "</nodes><edges>";
  for (size_t e = 0; e < edges.size(); ++e)
    gexf += "<edge id=\"" + std::to_string(e) + "\" source=\"" + id(edges[e].first) + "\" target=\"" + id(edges[e].second) + "\"/>";
  gexf += "</edges></graph></gexf>";
  // The GML way to say undirected, like defaultedgetype in GEXF, edgedefault in GraphML and
  // "directed": false in JSON. An edge list in CSV has no place for it.
  gmlText = "graph [\n directed 0\n";
  for (int v = 0; v < nodes; ++v) gmlText += " node [ id " + std::to_string(v) + " x " + std::to_string(10 * v) + " y " + std::to_string(v) + " ]\n";
  for (auto [s, t] : edges) gmlText += " edge [ source " + std::to_string(s) + " target " + std::to_string(t) + " ]\n";
  gmlText += "]\n";
  // Declares a multigraph because two of the edges join the same pair of nodes.
  json = "{\"directed\": false, \"multigraph\": true, \"nodes\": [";
  for (int v = 0; v < nodes; ++v)
    json += std::string(v ? "," : "") + "{\"id\": " + std::to_string(v) + ", \"x\": " + std::to_string(10 * v) + ", \"y\": " + std::to_string(v) + "}";
  json += "], \"links\": [";
  for (size_t e = 0; e < edges.size(); ++e)
    json += std::string(e ? "," : "") + "{\"source\": " + std::to_string(edges[e].first) + ", \"target\": " + std::to_string(edges[e].second) + "}";
  json += "]}";
  for (int v = 0; v < nodes; ++v) csvNodes += id(v) + "," + std::to_string(10 * v) + "," + std::to_string(v) + "\n";
  for (auto [s, t] : edges) csvEdges += id(s) + "," + id(t) + "\n";

  QTemporaryDir dir;
  const struct {
    const char *file;
    std::string content;
  } cases[] = {{"u.graphml", graphmlText}, {"u.gexf", gexf}, {"u.gml", gmlText}, {"u.json", json}, {"u.csv", csvEdges}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    LoadOptions o;
    // An edge list holds no coordinates, so the positions come from a separate node table; the
    // other formats carry them in the same file.
    if (std::string(c.file) == "u.csv") o.nodesFile = writeFile(dir, "nodes.csv", csvNodes);
    const LoadedGraph g = loadGraph(writeFile(dir, c.file, c.content), o);
    // The loop below uses the edge's index both in the graph and in the export, so the counts have
    // to agree first.
    ASSERT_EQ(g.graph->numberOfEdges(), edges.size());
    // The export is parsed back to JSON: an array with one line per edge, in edge order, each line
    // an array of points that start with x and y.
    const QJsonArray lines = QJsonDocument::fromJson(bendsJson(*g.graph, *g.graph->getProperty<mrv::LayoutProperty>(kViewLayout))).array();
    ASSERT_EQ(lines.size(), static_cast<int>(edges.size()));
    for (size_t e = 0; e < edges.size(); ++e) {
      const auto [s, t] = edges[e];
      EXPECT_EQ(g.graph->source(mrv::edge(e)).id, unsigned(s)) << e;
      EXPECT_EQ(g.graph->target(mrv::edge(e)).id, unsigned(t)) << e;
      const QJsonArray line = lines[static_cast<int>(e)].toArray();
      // A line needs two points for its first and last to be different ones; this holds for the
      // self-loop as well.
      ASSERT_GE(line.size(), 2);
      // Edge 0 is 2 -> 0, so its line has to begin at x = 20 and end at x = 0; a swapped edge
      // would give 0 and 20.
      EXPECT_EQ(line.first().toArray()[0].toDouble(), 10.0 * s) << e;
      EXPECT_EQ(line.last().toArray()[0].toDouble(), 10.0 * t) << e;
      EXPECT_EQ(line.last().toArray()[1].toDouble(), double(t)) << e;
    }
  }
}

// JSON ids are compared as the text or the exact integers they are: ids that differ above 2^53,
// where doubles merge neighbours, stay apart, and links find the node they name.
TEST(GraphFormats, JsonIdsAboveTwoToTheFiftyThirdStayApart) {
  struct Case {
    const char *name;
    // Kept as text and put into the JSON unchanged, since a numeric type could lose the very
    // digits under test.
    std::string a, b;        // the two node ids as written
    std::string source, target; // the link's ends as written
  };
  // In the first row 2^53 + 1 has no double of its own and rounds to 2^53, which would turn the
  // two ids into duplicates. The second row goes up to 2^64 - 1, beyond a signed 64-bit integer.
  // In the last row the link names a number id by a quoted text with the same digits, and has to
  // find that node.
  const Case cases[] = {
      {"2^53 + 1 and 2^53", "9007199254740993", "9007199254740992", "9007199254740993", "9007199254740992"},
      {"largest unsigned", "18446744073709551615", "18446744073709551614", "18446744073709551614", "18446744073709551615"},
      {"negative", "-9007199254740993", "-9007199254740992", "-9007199254740992", "-9007199254740993"},
      {"a number id, a text end", "9007199254740993", "9007199254740992", "\"9007199254740993\"", "9007199254740992"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const std::string json = "{\"nodes\": [{\"id\": " + c.a + ", \"x\": 0, \"y\": 0}, {\"id\": " + c.b +
                             ", \"x\": 1, \"y\": 0}], \"links\": [{\"source\": " + c.source + ", \"target\": " + c.target + "}]}";
    LoadedGraph g;
    try {
      g = loadGraph(writeFile(dir, "ids.json", json));
    } catch (const GraphLoadError &e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(g.graph->numberOfNodes(), 2u);
    ASSERT_EQ(g.graph->numberOfEdges(), 1u);
    // Drops the quotes around a text end so that it can be compared with the id's digits.
    auto unquoted = [](std::string s) { return s.front() == '"' ? s.substr(1, s.size() - 2) : s; };
    // An end that is not the first id is taken to be the second. Row one therefore expects the
    // edge 0 -> 1 and row two 1 -> 0.
    const unsigned source = unquoted(c.source) == c.a ? 0 : 1, target = unquoted(c.target) == c.a ? 0 : 1;
    EXPECT_EQ(g.graph->source(mrv::edge(0)).id, source);
    EXPECT_EQ(g.graph->target(mrv::edge(0)).id, target);
    // The nodes state no label, so the id's own digits stand in for it and show that none was
    // rounded away.
    EXPECT_EQ(label(g, 0), c.a);
  }
}

// CSV cells nan and inf are numbers (the column stays numeric, so that a weight of them is
// skipped where weights are summed rather than turning the column into text).
TEST(GraphFormats, CsvNanAndInfCellsAreNumbers) {
  QTemporaryDir dir;
  // Three spellings of the special values beside an ordinary 1.5, and a text column next to them
  // for contrast.
  const LoadedGraph g = loadGraph(writeFile(dir, "w.csv", "source,target,weight,note\na,b,1.5,x\nb,c,nan,y\nc,a,-inf,z\na,c,Infinity,w\n"));
  // The cast gives null if the column was stored as another type, and the assertion after it ends
  // the test before the pointer is used.
  auto *weight = dynamic_cast<mrv::DoubleProperty *>(g.graph->getProperty("weight"));
  ASSERT_NE(weight, nullptr) << "weight became a text column";
  EXPECT_EQ(weight->getEdgeValue(mrv::edge(0)), 1.5);
  // NaN compares unequal to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(weight->getEdgeValue(mrv::edge(1))));
  // HUGE_VAL is positive infinity with IEEE doubles, so the sign of -inf is checked too.
  EXPECT_EQ(weight->getEdgeValue(mrv::edge(2)), -HUGE_VAL);
  EXPECT_EQ(weight->getEdgeValue(mrv::edge(3)), HUGE_VAL);
  // The counter-check: a column of plain words must not become numeric.
  EXPECT_EQ(dynamic_cast<mrv::DoubleProperty *>(g.graph->getProperty("note")), nullptr);
}
