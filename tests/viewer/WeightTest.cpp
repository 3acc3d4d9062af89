// The viewer's weights: the Weight control follows the splatted kind of element, --weight checks
// the name and sums the property into the dumped density, and the legend, the hover readout and
// frame.json name the weight.
#include "AppTestSupport.h"

#include "app/CommandLine.h"
#include "app/Legend.h"

#include "GraphSplattingInteractorConfigWidget.h"
#include "core/GraphReader.h"
#include "mrv/Property.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <random>

namespace {

using apptest::CsvGraph;

// count is numeric on edges, flights on nodes, airline is text.
const QByteArray kNodes = "id,x,y,flights\nA,0,0,5\nB,100,0,9\nC,50,80,1\n";
const QByteArray kEdges = "source,target,count,airline\nA,B,3,XY\nB,C,40,XY\nC,A,0.5,ZZ\n";

QStringList comboItems(const QComboBox *combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
  return items;
}

class WeightWindow : public apptest::SplatWindowTest {};

TEST_F(WeightWindow, TheControlOffersTheNumericPropertiesOfTheSplattedElements) {
  CsvGraph graph(kNodes, kEdges);
  show(graph, QSize(200, 160));
  auto *combo = window->findChild<QComboBox *>("weightCombo");
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(window->findChild<QToolBar *>("weightBar")->isEnabled());
  EXPECT_EQ(comboItems(combo), (QStringList{"none", "count"}));
  EXPECT_EQ(combo->currentIndex(), 0);

  // Chosen as a user does: the splatting sums it from the next frame on.
  combo->setCurrentIndex(1);
  Q_EMIT combo->activated(1);
  EXPECT_EQ(window->weight(), "count");
  EXPECT_EQ(component()->weightProperty(), "count");
  nextFrame();
  EXPECT_EQ(component()->lastFrame().weight, "count");
  EXPECT_TRUE(window->currentLegendContent().quantity.startsWith("sum of count per pixel, "))
      << window->currentLegendContent().quantity.toStdString();
  // The hover readout is in the weight's units.
  int px = -1, py = -1;
  for (int y = 0; y < 160 && px < 0; ++y)
    for (int x = 0; x < 200 && px < 0; ++x)
      if (component()->fieldValueAt(x, 159 - y) > 0) px = x, py = y;
  ASSERT_GE(px, 0) << "no field";
  QMouseEvent move(QEvent::MouseMove, QPointF(px, py), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(glWidget(), &move);
  ASSERT_TRUE(window->hoverSample().valid);
  EXPECT_EQ(window->hoverSample().weight, "count");
  const QString shown = QStringLiteral("pixel %1, %2: field %3 count, ")
                            .arg(px)
                            .arg(py)
                            .arg(splat::formatFieldValue(window->hoverSample().value));
  EXPECT_TRUE(window->statusText().contains(shown)) << window->statusText().toStdString();

  // Node mode offers the node properties and drops the edge weight.
  auto *panel = static_cast<GraphSplattingInteractorConfigWidget *>(this->panel());
  panel->nodeSplattingRB->click();
  EXPECT_EQ(comboItems(combo), (QStringList{"none", "flights"}));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(window->weight(), "");
  EXPECT_EQ(component()->weightProperty(), "");
  nextFrame();
  EXPECT_TRUE(window->currentLegendContent().quantity.startsWith("nodes per pixel, "))
      << window->currentLegendContent().quantity.toStdString();

  // Names the kind of element does not offer are refused and change nothing.
  struct Row {
    const char *name, *error;
  };
  const Row rows[] = {{"count", "property 'count' gives the splatted nodes no values; numeric node properties: flights"},
                      {"airline", "property 'airline' holds string values, not numbers; numeric node properties: flights"},
                      {"distance", "graph has no property 'distance'; numeric node properties: flights"}};
  ASSERT_TRUE(window->setWeight("flights").isEmpty());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(window->setWeight(r.name), r.error);
    EXPECT_EQ(window->weight(), "flights");
    EXPECT_EQ(combo->currentText(), "flights");
  }
  ASSERT_TRUE(window->setWeight("none").isEmpty());
  EXPECT_EQ(component()->weightProperty(), "");

  // Without the splatting there is nothing to weigh.
  ASSERT_TRUE(window->selectInteractor("none").isEmpty());
  EXPECT_FALSE(window->findChild<QToolBar *>("weightBar")->isEnabled());
  EXPECT_TRUE(window->setWeight("flights").contains("needs a splatting interactor"));
}

TEST(WeightCommandLine, ParsedAsAName) {
  const splat::ParsedCommandLine ok = splat::parseCommandLine({"splat-view", "--weight", " count "});
  ASSERT_TRUE(ok.ok()) << ok.error.toStdString();
  EXPECT_EQ(ok.options.weight, "count");
  EXPECT_EQ(splat::parseCommandLine({"splat-view"}).options.weight, "");
  EXPECT_EQ(splat::parseCommandLine({"splat-view", "--weight", ""}).error, "--weight needs a property name");
  EXPECT_EQ(splat::parseCommandLine({"splat-view", "--weight", "a", "--weight", "b"}).error,
            "--weight given more than once");
}

TEST(WeightCommandLine, AMissingOrNonNumericPropertyExitsWithStatusTwo) {
  CsvGraph graph(kNodes, kEdges);
  QTemporaryDir out;
  struct Row {
    QStringList extra;
    const char *message;
  };
  const Row rows[] = {
      {{"--weight", "distance"},
       "splat-view: --weight distance: edges.csv + nodes.csv has no property 'distance'; numeric edge properties: count\n"},
      {{"--weight", "airline"},
       "splat-view: --weight airline: property 'airline' holds string values, not numbers; numeric edge properties: "
       "count\n"},
      {{"--weight", "flights"},
       "splat-view: --weight flights: property 'flights' gives the splatted edges no values; numeric edge "
       "properties: count\n"},
      {{"--weight", "count", "--set", "nodeSplattingRB=1"},
       "splat-view: --weight count: property 'count' gives the splatted nodes no values; numeric node properties: "
       "flights\n"},
      {{"--weight", "count", "--interactor", "none"},
       "splat-view: --weight count: weight 'count' needs a splatting interactor, not 'none'\n"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.extra.join(' ').toStdString());
    const apptest::RunResult res =
        apptest::run(graph.args() + r.extra + QStringList{"--size", "64x48", "--render", out.filePath("v.png")});
    EXPECT_EQ(res.code, 2);
    EXPECT_EQ(res.err, r.message);
  }
}

// Edges thinner than a pixel are lines covering about their longer extent in pixels: a count
// of pixels per world unit turns the edges' lengths into the unweighted density's total, and
// the weighted total is the sum of each edge's pixel length times its weight.
TEST(WeightCommandLine, TheDumpedDensitySumsTheWeightsAlongTheEdges) {
  std::mt19937 rng(5u);
  std::uniform_real_distribution<double> x(0, 1000), y(0, 750);
  const double weights[] = {0.5, 1, 2, 7, 30, 120};
  const int nodes = 80, edges = 600;
  std::vector<std::pair<double, double>> at;
  QByteArray nodeTable = "id,x,y,size\n", edgeList = "source,target,w\n";
  for (int i = 0; i < nodes; ++i) {
    at.emplace_back(x(rng), y(rng));
    nodeTable += QByteArray("n") + QByteArray::number(i) + "," + QByteArray::number(at.back().first, 'f', 3) + "," +
                 QByteArray::number(at.back().second, 'f', 3) + ",1\n";
  }
  double lengths = 0, weighted = 0;
  for (int i = 0; i < edges; ++i) {
    const int a = int(rng() % nodes), b = int((a + 1 + rng() % (nodes - 1)) % nodes);
    const double w = weights[rng() % 6];
    edgeList += QByteArray("n") + QByteArray::number(a) + ",n" + QByteArray::number(b) + "," +
                QByteArray::number(w) + "\n";
    const double length = std::max(std::fabs(at[a].first - at[b].first), std::fabs(at[a].second - at[b].second));
    lengths += length;
    weighted += w * length;
  }
  CsvGraph graph(nodeTable, edgeList);
  QTemporaryDir out;
  auto densitySum = [&](const QStringList &extra) {
    const QString dump = out.filePath("dump");
    const apptest::RunResult r =
        apptest::run(graph.args() + extra + QStringList{"--size", "320x240", "--render", out.filePath("v.png"), "--dump", dump});
    EXPECT_EQ(r.code, 0) << r.err;
    const apptest::Npy density = apptest::readNpy(QDir(dump).filePath("density.npy"));
    double sum = 0;
    for (size_t i = 0; i < density.data.size(); i += 4) sum += density.data[i];
    return std::make_pair(sum, apptest::readJson(QDir(dump).filePath("frame.json")));
  };
  const auto [counted, countedFrame] = densitySum({});
  const auto [summed, summedFrame] = densitySum({"--weight", "w"});
  EXPECT_FALSE(countedFrame.contains("weight"));
  EXPECT_EQ(summedFrame.value("weight").toString(), "w");
  EXPECT_EQ(summedFrame.value("skippedWeights").toInt(-1), 0);
  ASSERT_GT(counted, 0);
  const double pixelsPerUnit = counted / lengths;
  EXPECT_NEAR(summed / (weighted * pixelsPerUnit), 1.0, 0.03)
      << "weighted density sum " << summed << ", expected about " << weighted * pixelsPerUnit;
  // The largest weight alone is more than the whole count: weights were not clamped to 1.
  EXPECT_GT(summedFrame.value("max").toDouble(), countedFrame.value("max").toDouble());
}

TEST(WeightSample, TheAirlineRoutesOfferTheirFlightCounts) {
  splat::LoadOptions options;
  options.nodesFile = SPLAT_SOURCE_DIR "/data/airlines/airports.csv";
  const splat::LoadedGraph g = splat::loadGraph(SPLAT_SOURCE_DIR "/data/airlines/routes.csv", options);
  ASSERT_NE(g.graph, nullptr);
  EXPECT_EQ(splat::weightChoices(g.graph.get(), true), QStringList{"count"});
  const auto *count = dynamic_cast<const mrv::DoubleProperty *>(g.graph->getProperty("count"));
  ASSERT_NE(count, nullptr);
  double total = 0;
  for (mrv::edge e : g.graph->edges()) total += count->getEdgeValue(e);
  EXPECT_GT(total, double(g.graph->numberOfEdges())) << "flights, not routes";
  EXPECT_TRUE(splat::weightChoices(g.graph.get(), false).contains("flights"));
}

} // namespace
