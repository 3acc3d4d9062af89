// A splatting that the driver cannot run: the window's status bar and a command-line render
// both say it is off and why.
#include "AppTestSupport.h"

#include "SplattingPrograms.h"

#include <QTest>

namespace {

// Corrupts the colour-splatting program for the guard's life.
struct CorruptProgram {
  CorruptProgram() {
    mrv::SplattingPrograms::setSourceFilter([](const std::string &member, const std::string &source) {
      return member == "colorSplattingShader" ? source + "\n#error corruptedByTheTest\n" : source;
    });
  }
  ~CorruptProgram() { mrv::SplattingPrograms::setSourceFilter(nullptr); }
};

const QByteArray kNodes = "id,x,y,size,color\nA,0,0,10,#ff0000\nB,100,100,10,#ff0000\n";
const QByteArray kEdges = "source,target\nA,B\n";

TEST(SplattingOff, RenderAndDumpStopWithTheReasonAndStatusOne) {
  apptest::CsvGraph graph(kNodes, kEdges);
  QTemporaryDir out;
  CorruptProgram corrupt;
  const QStringList extra[] = {{}, {"--dump", out.filePath("dump")}};
  for (const QStringList &more : extra) {
    SCOPED_TRACE(more.join(' ').toStdString());
    const apptest::RunResult r =
        apptest::run(graph.args() + QStringList{"--engine", "gl", "--size", "160x120", "--render", out.filePath("v.png")} + more);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("splat-view: the splatting is off: the program colorSplattingShader did not build: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("corruptedByTheTest"), std::string::npos) << "the driver's log is missing: " << r.err;
    EXPECT_FALSE(QFileInfo::exists(out.filePath("v.png"))) << "an image of a splatting that did not draw";
  }
}

TEST(SplattingOff, TheStatusBarSaysTheSplattingIsOffAndWhy) {
  apptest::CsvGraph graph(kNodes, kEdges);
  CorruptProgram corrupt;
  mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR);
  splat::MainWindow window;
  window.setViewPixelSize(QSize(240, 180));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QSignalSpy loaded(&window, &splat::MainWindow::loadFinished);
  window.openGraph(graph.edges, graph.nodes);
  ASSERT_TRUE(loaded.wait(30000)) << "load did not finish";
  ASSERT_NE(window.splattingComponent(), nullptr);
  window.glWidget()->draw(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.statusText().contains("splatting off"); }, 5000))
      << window.statusText().toStdString();
  const QString status = window.statusText();
  EXPECT_TRUE(status.contains("splatting off: the program colorSplattingShader did not build: ")) << status.toStdString();
  EXPECT_TRUE(status.contains("corruptedByTheTest")) << status.toStdString();
  EXPECT_FALSE(status.contains("field min")) << status.toStdString();
}

} // namespace
