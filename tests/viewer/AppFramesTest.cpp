// How many frames the viewer draws for what it is asked: one splatted frame to render or dump a
// view, whatever settings are given, and at start-up the first splatted frame after the delay.
#include "app/Dump.h"

#include "AppTestSupport.h"

#include <QImage>
#include <QTest>

namespace {

using apptest::CsvGraph;
using apptest::FrameTrace;

// The colour buffer of the frame being drawn, top row first, read independently of the host.
QImage readFrame(mrv::GlMainWidget *w) {
  QImage img(w->widthInPixels(), w->heightInPixels(), QImage::Format_RGBA8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, img.width(), img.height(), GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
  return img.mirrored();
}

const CsvGraph &graph() {
  static const CsvGraph g("id,x,y,size,color\nA,0,0,6,#ff0000\nB,100,100,6,#00ff00\nC,100,0,6,#0000ff\n",
                          "source,target\nA,B\nB,C\n");
  return g;
}

TEST(AppFrames, RenderAndDumpDrawOneSplattedFrameAndSaveThatFrame) {
  QTemporaryDir out;
  const QStringList fourSettings{"--set", "nodeSplattingRB=1", "--set", "diffuseRadiusSP=7",
                                 "--set", "linearMappingRB=1", "--set", "adjustSplattingToZoomCB=0"};
  const struct {
    const char *name;
    QStringList args;
  } cases[] = {
      {"defaults", {}},
      {"four settings", fourSettings},
      {"four settings and a dump", fourSettings + QStringList{"--dump", out.filePath("dump")}},
      {"graph kept under the field", {"--set", "keepGraphImageCB=1", "--set", "bumpmapGB=1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString png = out.filePath("v.png");
    QFile::remove(png);
    FrameTrace trace;
    QImage splattedFrame;
    trace.onFrame = [&](mrv::GlMainWidget *w, bool drew) {
      if (drew) splattedFrame = readFrame(w);
    };
    const apptest::RunResult r =
        apptest::run(graph().args() + QStringList{"--size", "120x100"} + c.args + QStringList{"--render", png});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(trace.splatted(), 1) << "frames: " << trace.pattern();
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(saved.size(), QSize(120, 100));
    EXPECT_EQ(saved, splat::opaqueImage(splattedFrame)) << "the image is the splatted frame itself";
  }
}

TEST(AppFrames, StartUpDrawsOneSplattedFrameTheDelayAfterTheViewChanged) {
  mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR);
  FrameTrace trace;
  splat::MainWindow window;
  window.setViewPixelSize(QSize(160, 120));
  window.show();
  splat::GraphLoadJob job(graph().edges, graph().nodes, nullptr);
  job.waitForFinished();
  ASSERT_TRUE(job.outcome().ok()) << job.outcome().error.toStdString();
  // The graph's arrival is the last view change; the start timer begins with a frame after it.
  const qint64 viewChanged = trace.clock.elapsed();
  window.setGraph(std::move(job.outcome().loaded), "graph");
  for (int i = 0; i < 200 && trace.splatted() == 0; ++i) QTest::qWait(50);
  ASSERT_EQ(trace.splatted(), 1) << "frames: " << trace.pattern();
  // Long enough for any further start timer to fire and draw.
  QTest::qWait(800);
  EXPECT_EQ(trace.splatted(), 1) << "frames: " << trace.pattern();

  size_t first = 0;
  while (!trace.frames[first].interactorDrew) ++first;
  ASSERT_GT(first, 0u) << "the view drew its scene while the splatting waited";
  // The coarse 500 ms timer may fire up to 5 % early.
  EXPECT_GE(trace.frames[first].ms - viewChanged, 475) << "frames: " << trace.pattern();
}

} // namespace
