// Bundling in the viewer: the command line's options and their errors, the bends export, and
// the window's bundle, cancel and undo on the splatting it shows.
#include "AppTestSupport.h"

#include "app/CommandLine.h"
#include "app/Dump.h"

#include "mrv/GlGraphComposite.h"
#include "mrv/GlScene.h"

#include <QAction>
#include <QJsonArray>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

namespace {

using apptest::CsvGraph;

QStringList argv(const QStringList &args) { return QStringList{"splat-view"} + args; }

TEST(BundlingCommandLine, ReadsTheOptionsAndRefusesBadOnesWithTheirMessage) {
  const splat::ParsedCommandLine p = splat::parseCommandLine(
      argv({"--bundle", "--bundle-set", "iterations=3", "--bundle-set", "decay=0.5", "--bundle-set", "splat=cpu",
            "--export-bends", "b.json"}));
  ASSERT_TRUE(p.ok()) << p.error.toStdString();
  EXPECT_TRUE(p.options.bundle);
  EXPECT_EQ(p.options.bundling.iterations, 3);
  EXPECT_EQ(p.options.bundling.decay, 0.5f);
  EXPECT_EQ(p.options.bundling.kernel, mrv::BundlingParameters().kernel);
  EXPECT_EQ(p.options.bundling.splat, mrv::SplatPath::Cpu);
  EXPECT_EQ(p.options.exportBends, "b.json");
  EXPECT_TRUE(p.helpText.contains("--bundle-set"));

  const struct {
    QStringList args;
    const char *message;
  } bad[] = {
      {{"--bundle-set", "iterations=3"}, "--bundle-set needs --bundle"},
      {{"--bundle", "--bundle-set", "iterations"}, "--bundle-set 'iterations': expected NAME=VALUE"},
      {{"--bundle", "--bundle-set", "iterations=0"}, "--bundle-set iterations=0: out of range 1 to 100"},
      {{"--bundle", "--bundle-set", "kernel=wide"}, "--bundle-set kernel=wide: not a number"},
      {{"--bundle", "--bundle-set", "strength=2"}, "--bundle-set unknown bundling parameter 'strength'"},
      {{"--bundle", "--bundle-set", "splat=fast"}, "--bundle-set splat=fast: not auto, gpu or cpu"},
      {{"--export-bends", "a.json", "--export-bends", "b.json"}, "--export-bends given more than once"},
  };
  for (const auto &c : bad) {
    const splat::ParsedCommandLine r = splat::parseCommandLine(argv(c.args));
    EXPECT_FALSE(r.ok()) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.error.startsWith(c.message)) << r.error.toStdString();
  }
  const apptest::RunResult run = apptest::run({"--bundle", "--bundle-set", "iterations=0"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("out of range"), std::string::npos) << run.err;
}

// Two close parallel edges, a self-loop and a zero-length edge, in a view of 200 x 200 pixels.
const QByteArray kNodes = "id,x,y,size\nA,0,0,1\nB,200,0,1\nC,0,6,1\nD,200,6,1\nE,100,100,1\nF,100,100,1\n";
const QByteArray kEdges = "source,target\nA,B\nC,D\nE,E\nE,F\n";

QJsonArray readBends(const QString &path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return doc.array();
}

TEST(BundlingCommandLine, ExportsEveryEdgesPolylineInEdgeOrder) {
  CsvGraph graph(kNodes, kEdges);
  QTemporaryDir out;
  const QString straightJson = out.filePath("straight.json"), bundledJson = out.filePath("bundled.json");
  const apptest::RunResult straight = apptest::run(graph.args() + QStringList{"--size", "200x200", "--export-bends", straightJson});
  ASSERT_EQ(straight.code, 0) << straight.err;
  const QJsonArray s = readBends(straightJson);
  ASSERT_EQ(s.size(), 4);
  const double ends[4][4] = {{0, 0, 200, 0}, {0, 6, 200, 6}, {100, 100, 100, 100}, {100, 100, 100, 100}};
  for (int e = 0; e < 4; ++e) {
    const QJsonArray line = s[e].toArray();
    ASSERT_EQ(line.size(), 2) << "edge " << e;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(line[k / 2].toArray()[k % 2].toDouble(), ends[e][k]) << "edge " << e;
  }

  // Every sample kept, so that the two edges' middles are samples of the same index.
  const apptest::RunResult bundled = apptest::run(
      graph.args() + QStringList{"--size", "200x200", "--bundle", "--bundle-set", "simplify=0", "--export-bends", bundledJson});
  ASSERT_EQ(bundled.code, 0) << bundled.err;
  EXPECT_NE(bundled.err.find("2 edges bundled, 2 left straight"), std::string::npos) << bundled.err;
  const QJsonArray b = readBends(bundledJson);
  ASSERT_EQ(b.size(), 4);
  const QJsonArray ab = b[0].toArray(), cd = b[1].toArray();
  ASSERT_GT(ab.size(), 10);
  ASSERT_EQ(ab.size(), cd.size());
  for (int e = 0; e < 4; ++e) {
    const QJsonArray line = b[e].toArray();
    EXPECT_EQ(line.first().toArray()[0].toDouble(), ends[e][0]);
    EXPECT_EQ(line.first().toArray()[1].toDouble(), ends[e][1]);
    EXPECT_EQ(line.last().toArray()[0].toDouble(), ends[e][2]);
    EXPECT_EQ(line.last().toArray()[1].toDouble(), ends[e][3]);
  }
  EXPECT_EQ(b[2].toArray().size(), 2) << "the self-loop stays straight";
  EXPECT_EQ(b[3].toArray().size(), 2) << "the zero-length edge stays straight";
  const int mid = ab.size() / 2;
  const double gap = cd[mid].toArray()[1].toDouble() - ab[mid].toArray()[1].toDouble();
  EXPECT_LT(std::fabs(gap), 3.0) << "the middles came closer than the 6 units they started apart";
}

class BundlingWindow : public ::testing::Test {
protected:
  void SetUp() override {
    mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR);
    window.setViewPixelSize(QSize(200, 200));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy done(&window, &splat::MainWindow::loadFinished);
    window.openGraph(graph.edges, graph.nodes);
    ASSERT_TRUE(done.wait(30000)) << "load did not finish";
    QSignalSpy frames(window.glWidget(), &mrv::GlMainWidget::frameDrawn);
    for (int i = 0; i < 100 && !window.splattingComponent()->lastFrame().drawn; ++i) frames.wait(200);
    ASSERT_TRUE(window.splattingComponent()->lastFrame().drawn);
  }

  // The splat field of a fresh frame, as File > Export field writes it.
  std::vector<float> field() {
    const QString path = dir.filePath("f.npy");
    const QString error = window.exportField(path);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return apptest::readNpy(splat::fieldExportPaths(path).first).data;
  }

  mrv::LayoutProperty *layout() {
    return window.glWidget()->getScene()->getGlGraphComposite()->getInputData()->getElementLayout();
  }

  CsvGraph graph{kNodes, kEdges};
  QTemporaryDir dir;
  splat::MainWindow window;
};

TEST_F(BundlingWindow, BundlingChangesTheSplatFieldAndStraightEdgesRestoresItExactly) {
  const std::vector<float> before = field();
  const mrv::BundlingResult r = window.bundleEdges(mrv::BundlingParameters(), false);
  ASSERT_EQ(r.status, mrv::BundlingResult::Done) << r.message;
  EXPECT_TRUE(layout()->hasEdgeBends());
  EXPECT_NE(field(), before) << "the splatting does not show the bundled edges";
  window.findChild<QAction *>("straightEdgesAction")->trigger();
  EXPECT_FALSE(layout()->hasEdgeBends());
  EXPECT_EQ(field(), before);
}

TEST_F(BundlingWindow, CancelInTheProgressDialogLeavesTheEdgesStraight) {
  const std::vector<float> before = field();
  // Cancels at the first look at the dialog, between two iterations.
  bool cancelled = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto *d = window.findChild<QProgressDialog *>("bundlingProgress"); d && !cancelled && d->value() >= 1) {
      d->cancel();
      cancelled = true;
    }
  });
  poll.start(0);
  mrv::BundlingParameters p;
  p.iterations = 50;
  const mrv::BundlingResult r = window.bundleEdges(p, true);
  poll.stop();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(r.status, mrv::BundlingResult::Cancelled);
  EXPECT_LT(r.iterations.size(), 50u);
  EXPECT_FALSE(layout()->hasEdgeBends());
  EXPECT_EQ(field(), before);
}

} // namespace
