// The window as a new user meets it: each graph opened gets its own look, the panel opens on its
// first tab, a view switch keeps the weight and the tab, the framing follows what is splatted,
// the legend keeps its kernel and stays clear of the scatter plot's axes, and the dock yields
// width in a small window.
#include "app/Legend.h"
#include "app/MainWindow.h"
#include "app/PanelControls.h"

#include "AppTestSupport.h"

#include "GraphSplattingInteractorConfigWidget.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QTabWidget>

namespace {

using apptest::CsvGraph;

// A square of weighted edges, and one node far off to the right without any edge; one numeric
// node property.
const QByteArray kNodes = "id,x,y,rank\nA,0,0,1\nB,10,0,2\nC,10,10,3\nD,0,10,4\nI,200,5,5\n";
const QByteArray kEdges = "source,target,flights\nA,B,1\nB,C,2\nC,D,3\nD,A,4\nA,C,5\n";

class WindowLook : public apptest::SplatWindowTest {
protected:
  void open(const CsvGraph &graph) {
    QSignalSpy done(window.get(), &splat::MainWindow::loadFinished);
    window->openGraph(graph.edges, graph.nodes);
    ASSERT_TRUE(done.wait(30000)) << "load did not finish";
    waitForSplatting();
  }
  QTabWidget *tabs() const { return panel()->findChild<QTabWidget *>("tabWidget"); }
  GraphSplattingInteractorConfigWidget *splattingPanel() const {
    return qobject_cast<GraphSplattingInteractorConfigWidget *>(panel());
  }
  // Where a layout point is drawn, in view pixels from the bottom-left.
  mrv::Coord projected(float x, float y) const {
    return glWidget()->getScene()->getLayer("Main")->getCamera().worldTo2DViewport(mrv::Coord(x, y, 0));
  }

  CsvGraph graph{kNodes, kEdges};
};

TEST_F(WindowLook, EachOpenedGraphGetsItsOwnLookAndTheEvenProfile) {
  show(graph, QSize(300, 200), true);
  ASSERT_NE(splattingPanel(), nullptr);
  EXPECT_FALSE(splattingPanel()->bumpmapSplatting());
  EXPECT_EQ(tabs()->currentIndex(), 0) << "the panel opens on its first tab";
  EXPECT_TRUE(glWidget()->getScene()->getGlGraphComposite()->getRenderingParameters().isEvenEdgeDensity());
  const double lookSigma = splattingPanel()->getSplattingSigma();
  const mrv::ColorScale lookScale = splattingPanel()->getColorScale();
  EXPECT_EQ(lookScale.getColorAtPos(0)[3], 0) << "the look's scale fades in";

  // Settings made by hand belong to this graph: the next one gets its own look.
  ASSERT_TRUE(splat::setPanelControl(panel(), "edgesSplattingSigmaSP", "7").isEmpty());
  ASSERT_TRUE(splat::setPanelControl(panel(), "bumpmapGB", "1").isEmpty());
  open(CsvGraph{kNodes, kEdges});
  EXPECT_DOUBLE_EQ(splattingPanel()->getSplattingSigma(), lookSigma);
  EXPECT_FALSE(splattingPanel()->bumpmapSplatting());
  EXPECT_TRUE(glWidget()->getScene()->getGlGraphComposite()->getRenderingParameters().isEvenEdgeDensity());

  // The plug-in's defaults from the menu: a new panel's settings, and the plug-in's drawing.
  auto *defaults = window->findChild<QAction *>("panelDefaultsAction");
  ASSERT_NE(defaults, nullptr);
  defaults->trigger();
  EXPECT_TRUE(splattingPanel()->bumpmapSplatting());
  EXPECT_FLOAT_EQ(splattingPanel()->getSplattingSigma(), 3.f);
  EXPECT_EQ(splattingPanel()->getMappingType(), LOGARITHMIC);
  EXPECT_FALSE(glWidget()->getScene()->getGlGraphComposite()->getRenderingParameters().isEvenEdgeDensity());
  open(CsvGraph{kNodes, kEdges});
  EXPECT_TRUE(splattingPanel()->bumpmapSplatting()) << "no look while the defaults are chosen";
  window->findChild<QAction *>("lookAction")->trigger();
  EXPECT_FALSE(splattingPanel()->bumpmapSplatting());
}

TEST_F(WindowLook, AViewSwitchKeepsTheWeightAndTheTab) {
  show(graph, QSize(300, 200), true);
  ASSERT_TRUE(window->setWeight("flights").isEmpty());
  tabs()->setCurrentIndex(1);
  window->setViewKind(splat::ViewKind::Scatter);
  waitForSplatting();
  EXPECT_EQ(window->weight(), "flights");
  EXPECT_EQ(tabs()->currentIndex(), 1);
  EXPECT_EQ(component()->weightProperty(), "flights");
  window->setViewKind(splat::ViewKind::NodeLink);
  waitForSplatting();
  EXPECT_EQ(window->weight(), "flights");
  EXPECT_EQ(tabs()->currentIndex(), 1);
}

TEST_F(WindowLook, EdgesAreFramedWithoutIsolatedNodesAndFitAllShowsThem) {
  show(graph, QSize(300, 200), true);
  const int w = glWidget()->widthInPixels();
  // The square fills the view's height; the isolated node is outside.
  const mrv::Coord a = projected(0, 0), c = projected(10, 10), lone = projected(200, 5);
  EXPECT_GT(c.y - a.y, 0.8 * glWidget()->heightInPixels());
  EXPECT_GT(lone.x, w) << "the isolated node is left out of the framing";
  auto *fitAll = window->findChild<QAction *>("fitAllAction");
  ASSERT_NE(fitAll, nullptr);
  fitAll->trigger();
  const mrv::Coord shown = projected(200, 5);
  EXPECT_GE(shown.x, 0);
  EXPECT_LE(shown.x, w);
  // Nodes splatted: every node counts again.
  ASSERT_TRUE(splat::setPanelControl(panel(), "nodeSplattingRB", "1").isEmpty());
  for (QAction *a : window->findChildren<QAction *>())
    if (a->text() == QObject::tr("&Fit")) a->trigger();
  EXPECT_LE(projected(200, 5).x, w);
}

TEST_F(WindowLook, TheLegendSitsClearOfTheScatterPlotsAxes) {
  show(graph, QSize(600, 400), true);
  window->setViewKind(splat::ViewKind::Scatter);
  waitForSplatting();
  nextFrame();
  QWidget *overlay = window->legendOverlay();
  ASSERT_TRUE(overlay && overlay->isVisible());
  const QRect inView(overlay->geometry().translated(-glWidget()->pos()));
  const QSize view = glWidget()->size();
  // The axes, their ticks and labels take the plot's left and bottom margins.
  EXPECT_FALSE(inView.intersects(QRect(0, 0, 84, view.height())));
  EXPECT_FALSE(inView.intersects(QRect(0, view.height() - 52, view.width(), 52)));
  EXPECT_TRUE(QRect(QPoint(0, 0), view).contains(inView));
}

TEST_F(WindowLook, AScatterPlotWithoutTwoNumericPropertiesSaysSo) {
  const CsvGraph bare{"id,x,y\nA,0,0\nB,1,0\nC,1,1\n", "source,target\nA,B\nB,C\n"};
  show(bare, QSize(300, 200), true);
  window->setViewKind(splat::ViewKind::Scatter);
  waitForSplatting();
  auto *note = window->findChild<QLabel *>("axesNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().contains("no numeric node properties")) << note->text().toStdString();
  EXPECT_EQ(window->axes(), std::make_pair(QString("degree"), QString("degree")));
  show(graph, QSize(300, 200), true);
  window->setViewKind(splat::ViewKind::Scatter);
  waitForSplatting();
  EXPECT_TRUE(window->findChild<QLabel *>("axesNote")->text().contains("one numeric node property"));
  EXPECT_EQ(window->axes(), std::make_pair(QString("degree"), QString("rank")));
  const CsvGraph two{"id,x,y,rank,age\nA,0,0,1,5\nB,1,0,2,3\n", "source,target\nA,B\n"};
  show(two, QSize(300, 200), true);
  window->setViewKind(splat::ViewKind::Scatter);
  waitForSplatting();
  EXPECT_TRUE(window->findChild<QLabel *>("axesNote")->text().isEmpty()) << "two numeric properties: nothing to say";
}

TEST(WindowDock, YieldsWidthToTheViewInASmallWindow) {
  mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR);
  splat::MainWindow window;
  window.resize(1000, 650);
  window.show();
  const CsvGraph graph{kNodes, kEdges};
  splat::GraphLoadJob job(graph.edges, graph.nodes, nullptr);
  job.waitForFinished();
  ASSERT_TRUE(job.outcome().ok());
  window.setGraph(std::move(job.outcome().loaded), "graph");
  QApplication::processEvents();
  auto *dock = window.findChild<QDockWidget *>("panelDock");
  ASSERT_NE(dock, nullptr);
  EXPECT_LE(dock->width(), 330) << "the dock keeps " << dock->width() << " of 1000 px";
  EXPECT_GE(window.glWidget()->width(), 600);
}

// The kernel is what tells two legends apart: a long quantity is shortened before it.
TEST(LegendTitle, AlwaysShowsTheKernel) {
  QFont font;
  font.setPixelSize(12);
  const QString quantity = splat::fieldQuantity(true, "number_of_scheduled_passenger_flights_per_year", true, 1.5f);
  const QString shown = splat::legendTitleText(quantity, font, 220);
  EXPECT_TRUE(shown.endsWith(QStringLiteral(", Gaussian σ = 1.5 px"))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("sum of "))) << shown.toStdString();
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), 220);
  EXPECT_EQ(splat::legendTitleText(QStringLiteral("edges per pixel, unblurred"), font, 1000),
            QStringLiteral("edges per pixel, unblurred"));
}

} // namespace

namespace {

// Nothing of the legend exists over the view before the splatting draws: a native window made
// early shows as an empty box over the view while a first graph loads.
TEST(WindowOverlay, IsMadeWhenTheLegendFirstShows) {
  mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR);
  splat::MainWindow window;
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.legendOverlay(), nullptr);
  window.setViewKind(splat::ViewKind::Scatter);
  EXPECT_EQ(window.legendOverlay(), nullptr) << "a new view makes none either";
  const CsvGraph graph{kNodes, kEdges};
  splat::GraphLoadJob job(graph.edges, graph.nodes, nullptr);
  job.waitForFinished();
  ASSERT_TRUE(job.outcome().ok());
  window.setGraph(std::move(job.outcome().loaded), "graph");
  QSignalSpy frames(window.glWidget(), &mrv::GlMainWidget::frameDrawn);
  for (int i = 0; i < 100 && !(window.splattingComponent() && window.splattingComponent()->lastFrame().drawn); ++i)
    frames.wait(200);
  QApplication::processEvents();
  ASSERT_NE(window.legendOverlay(), nullptr);
  EXPECT_TRUE(window.legendOverlay()->isVisible());
}

} // namespace
