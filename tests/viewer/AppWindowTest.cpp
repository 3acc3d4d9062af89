// The main window: the interactors offered for each view, the docked panel, switching views,
// loading in the background (and failing without losing the graph), drops and the status bar.
#include "app/GraphLoadJob.h"
#include "app/MainWindow.h"

#include "AppTestSupport.h"

#include "GraphSplattingInteractorComponent.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/Interactor.h"
#include "mrv/PluginLister.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QUrl>

namespace {

using apptest::CsvGraph;

const QByteArray kNodes = "id,x,y,flights,routes\nA,0,0,5,1\nB,10,0,9,2\nC,5,8,1,3\n";
// count is numeric on edges only: no scatter axis.
const QByteArray kEdges = "source,target,count\nA,B,3\nB,C,4\n";

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR);
    window.setViewPixelSize(QSize(240, 180));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Loads through the window's own background path and waits for it.
  void open(const QString &path, const QString &nodes = QString()) {
    QSignalSpy done(&window, &splat::MainWindow::loadFinished);
    window.openGraph(path, nodes);
    ASSERT_TRUE(done.wait(30000)) << "load did not finish";
  }

  QStringList toolbarTexts() {
    QStringList texts;
    for (QAction *a : window.findChild<QToolBar *>("interactorBar")->actions()) texts.push_back(a->text());
    return texts;
  }

  CsvGraph graph{kNodes, kEdges};
  splat::MainWindow window;
};

TEST_F(WindowTest, OffersTheCompatibleInteractorsAndDocksThePanelOfTheSelectedOne) {
  EXPECT_EQ(window.interactorNames(), QStringList{"GraphSplattingInteractor"});
  EXPECT_EQ(toolbarTexts(), (QStringList{"Plain drawing", "Graph Splatting"}));
  EXPECT_EQ(window.currentInteractorName(), "none") << "nothing selected without a graph";

  open(graph.edges, graph.nodes);
  ASSERT_NE(window.graph(), nullptr);
  EXPECT_EQ(window.currentInteractorName(), "GraphSplattingInteractor") << "the splatting by default";
  QDockWidget *dock = window.findChild<QDockWidget *>("panelDock");
  ASSERT_NE(window.settingsPanel(), nullptr);
  EXPECT_EQ(dock->widget(), window.settingsPanel());
  EXPECT_TRUE(window.currentInteractor()->action()->isChecked());

  // None, then back: the panel leaves the dock but survives with its interactor.
  QWidget *panel = window.settingsPanel();
  ASSERT_TRUE(window.selectInteractor("none").isEmpty());
  EXPECT_NE(dock->widget(), panel);
  EXPECT_EQ(window.view()->interactor(), nullptr);
  ASSERT_TRUE(window.selectInteractor("GraphSplattingInteractor").isEmpty());
  EXPECT_EQ(dock->widget(), panel);
  EXPECT_EQ(window.view()->interactor(), window.currentInteractor());

  EXPECT_TRUE(window.selectInteractor("ScatterPlotSplatting").contains("offered: GraphSplattingInteractor, none"));
}

TEST_F(WindowTest, ToolBarSwitchesBetweenThePlainDrawingAndTheSplatting) {
  open(graph.edges, graph.nodes);
  auto *plain = window.findChild<QAction *>("plainDrawingAction");
  ASSERT_NE(plain, nullptr);
  QAction *splatting = window.currentInteractor()->action();
  for (splat::ViewKind kind : {splat::ViewKind::NodeLink, splat::ViewKind::Scatter}) {
    window.setViewKind(kind);
    splatting = window.currentInteractor()->action();
    EXPECT_FALSE(plain->isChecked());
    plain->trigger();
    EXPECT_EQ(window.currentInteractorName(), "none");
    EXPECT_EQ(window.view()->interactor(), nullptr);
    EXPECT_TRUE(plain->isChecked());
    EXPECT_FALSE(splatting->isChecked());
    // The view's own drawing: nodes and edges on the background, nothing drawn over it.
    const QImage image = window.glWidget()->grabImage();
    EXPECT_FALSE(window.glWidget()->lastFrameInteractorDrew());
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) drawn += qGray(image.pixel(x, y)) < 200;
    EXPECT_GT(drawn, 20) << "the graph is drawn";

    splatting->trigger();
    EXPECT_NE(window.splattingComponent(), nullptr);
    EXPECT_FALSE(plain->isChecked());
    EXPECT_TRUE(splatting->isChecked());
  }
}

TEST_F(WindowTest, ScatterViewKeepsTheSplattingAndOffersTheAxes) {
  open(graph.edges, graph.nodes);
  window.setViewKind(splat::ViewKind::Scatter);
  ASSERT_NE(dynamic_cast<mrv::ScatterPlot2DView *>(window.view()), nullptr);
  EXPECT_EQ(window.interactorNames(), QStringList{"ScatterPlotSplatting"});
  EXPECT_EQ(window.currentInteractorName(), "ScatterPlotSplatting");
  EXPECT_EQ(toolbarTexts(), (QStringList{"Plain drawing", "Graph Splatting"}));
  ASSERT_NE(window.splattingComponent(), nullptr) << "reached through the wrapper";
  EXPECT_EQ(window.findChild<QDockWidget *>("panelDock")->widget(), window.settingsPanel());

  auto *x = window.findChild<QComboBox *>("xAxisCombo");
  auto *y = window.findChild<QComboBox *>("yAxisCombo");
  QStringList items;
  for (int i = 0; i < x->count(); ++i) items.push_back(x->itemText(i));
  EXPECT_EQ(items, (QStringList{"degree", "flights", "routes"}));
  x->setCurrentIndex(x->findText("routes"));
  Q_EMIT x->activated(x->currentIndex());
  EXPECT_EQ(window.axes().first, "routes");
  EXPECT_EQ(dynamic_cast<mrv::ScatterPlot2DView *>(window.view())->xAxis(), "routes");
  EXPECT_EQ(y->currentText().toStdString(), dynamic_cast<mrv::ScatterPlot2DView *>(window.view())->yAxis());
  EXPECT_TRUE(window.setAxes("flights", "nope").contains("no numeric node property 'nope'"));

  window.setViewKind(splat::ViewKind::NodeLink);
  EXPECT_EQ(window.currentInteractorName(), "GraphSplattingInteractor");
}

TEST_F(WindowTest, AFailedLoadShowsOneMessageAndKeepsTheGraph) {
  open(graph.edges, graph.nodes);
  mrv::Graph *before = window.graph();
  QTemporaryDir dir;
  apptest::writeFile(dir.filePath("bad.gml"), "graph [ node [ id 1 ");
  open(dir.filePath("bad.gml"));
  EXPECT_EQ(window.graph(), before);
  EXPECT_EQ(window.view()->graph(), before);
  const QList<QMessageBox *> boxes = window.findChildren<QMessageBox *>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.front()->text().contains("bad.gml")) << boxes.front()->text().toStdString();
  boxes.front()->close();
}

TEST_F(WindowTest, ACancelledLoadChangesNothingAndSaysNothing) {
  open(graph.edges, graph.nodes);
  mrv::Graph *before = window.graph();
  CsvGraph other("id,x,y\nA,0,0\nB,1,1\n", "source,target\nA,B\n");
  QSignalSpy done(&window, &splat::MainWindow::loadFinished);
  window.openGraph(other.edges, other.nodes);
  ASSERT_NE(window.pendingLoad(), nullptr);
  window.pendingLoad()->cancel();
  ASSERT_TRUE(done.wait(30000));
  EXPECT_EQ(window.graph(), before);
  EXPECT_EQ(window.pendingLoad(), nullptr);
  EXPECT_TRUE(window.findChildren<QMessageBox *>().isEmpty());
}

TEST_F(WindowTest, DroppedFilesAreLoaded) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(graph.nodes), QUrl::fromLocalFile(graph.edges)});
  QSignalSpy done(&window, &splat::MainWindow::loadFinished);
  // A drop reaches only the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  ASSERT_TRUE(done.wait(30000));
  ASSERT_NE(window.graph(), nullptr);
  EXPECT_EQ(window.graph()->numberOfNodes(), 3u);
  EXPECT_TRUE(window.findChildren<QMessageBox *>().isEmpty());
}

TEST(DroppedFiles, TellTheEdgeListFromTheNodeTable) {
  CsvGraph graph(kNodes, kEdges);
  QTemporaryDir dir;
  apptest::writeFile(dir.filePath("other.csv"), "source,target\nA,B\n");
  const struct {
    QStringList paths;
    QString graph, nodes;
    bool error;
  } cases[] = {
      {{graph.edges, graph.nodes}, graph.edges, graph.nodes, false},
      {{graph.nodes, graph.edges}, graph.edges, graph.nodes, false},
      {{"/x/a.GraphML", "/x/readme.txt"}, "/x/a.GraphML", "", false},
      {{"/x/readme.txt"}, "", "", true},
      {{graph.edges, dir.filePath("other.csv")}, "", "", true},
      {{"/x/a.gml", "/x/b.graphml"}, "", "", true},
  };
  for (const auto &c : cases) {
    const splat::DroppedGraph d = splat::graphFromDroppedFiles(c.paths);
    EXPECT_EQ(d.graph, c.graph) << c.paths.join(' ').toStdString();
    EXPECT_EQ(d.nodes, c.nodes) << c.paths.join(' ').toStdString();
    EXPECT_EQ(!d.error.isEmpty(), c.error) << c.paths.join(' ').toStdString();
  }
}

TEST_F(WindowTest, StatusBarShowsCountsFrameTimeAndFieldRange) {
  open(graph.edges, graph.nodes);
  EXPECT_TRUE(window.statusText().contains("3 nodes, 2 edges")) << window.statusText().toStdString();
  QSignalSpy frames(window.glWidget(), &mrv::GlMainWidget::frameDrawn);
  for (int i = 0; i < 100 && !window.splattingComponent()->lastFrame().drawn; ++i) frames.wait(200);
  ASSERT_TRUE(window.splattingComponent()->lastFrame().drawn);
  QTest::qWait(50);
  const QString status = window.statusText();
  EXPECT_TRUE(status.contains(QRegularExpression("frame [0-9.]+ ms"))) << status.toStdString();
  const auto &f = window.splattingComponent()->lastFrame();
  EXPECT_TRUE(status.contains(QStringLiteral("field min %1, max %2")
                                  .arg(QString::number(double(f.min), 'g', 4), QString::number(double(f.max), 'g', 4))))
      << status.toStdString();
}

} // namespace
