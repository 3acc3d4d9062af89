// File > Export field: the field of the frame it draws, in the layout of the dump's field.npy,
// and the view's picture next to it; the file names it picks and the errors it reports.
#include "app/Dump.h"
#include "app/PanelControls.h"

#include "AppTestSupport.h"

#include <QAction>
#include <QImage>
#include <QTest>

#include <algorithm>

namespace {

using apptest::CsvGraph;

QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ExportField : public apptest::SplatWindowTest {
protected:
  void SetUp() override {
    SplatWindowTest::SetUp();
    show(graph, QSize(200, 160));
  }
  CsvGraph graph{"id,x,y,size\nTL,0,100,4\nBR,100,0,4\nM,60,40,4\n", "source,target\nTL,BR\nTL,M\n"};
  QTemporaryDir out;
};

TEST_F(ExportField, WritesTheDumpsFieldAndThePictureOfOneFrame) {
  const QString error = window->exportField(out.filePath("snap.npy"));
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();

  // The dump of the frame the export drew: no frame in between.
  const QString dump = out.filePath("dump");
  ASSERT_TRUE(QDir().mkpath(dump));
  ASSERT_TRUE(splat::writeDump(dump, glWidget(), *component(), QImage(1, 1, QImage::Format_RGBA8888),
                               splat::panelSettings(panel()))
                  .isEmpty());
  const QByteArray exported = fileBytes(out.filePath("snap.npy"));
  ASSERT_FALSE(exported.isEmpty());
  EXPECT_EQ(exported, fileBytes(QDir(dump).filePath("field.npy")));
  const apptest::Npy npy = apptest::readNpy(out.filePath("snap.npy"));
  ASSERT_EQ(npy.shape, (std::vector<long>{160, 200, 4}));
  EXPECT_GT(*std::max_element(npy.data.begin(), npy.data.end()), 0.f);

  // The picture is the view, opaque, as a new frame of the unchanged view draws it again.
  const QImage picture = QImage(out.filePath("snap.png")).convertToFormat(QImage::Format_RGBA8888);
  EXPECT_EQ(picture.size(), QSize(200, 160));
  EXPECT_EQ(picture, splat::opaqueImage(glWidget()->grabImage()));
}

TEST_F(ExportField, DrawsOneSplattedFrame) {
  apptest::FrameTrace trace;
  ASSERT_TRUE(window->exportField(out.filePath("snap.npy")).isEmpty());
  // Whatever the export's frame sets off (status bar, legend) has its turn.
  QTest::qWait(100);
  EXPECT_EQ(trace.splatted(), 1) << "frames: " << trace.pattern();
}

TEST(ExportFieldPaths, BothFilesShareTheBaseName) {
  const struct {
    QString chosen, npy, png;
  } cases[] = {
      {"/d/snap.npy", "/d/snap.npy", "/d/snap.png"},
      {"/d/snap", "/d/snap.npy", "/d/snap.png"},
      {"/d/snap.NPY", "/d/snap.npy", "/d/snap.png"},
      {"/d/run.v2", "/d/run.v2.npy", "/d/run.v2.png"},
  };
  for (const auto &c : cases) {
    const auto [npy, png] = splat::fieldExportPaths(c.chosen);
    EXPECT_EQ(npy, c.npy) << c.chosen.toStdString();
    EXPECT_EQ(png, c.png) << c.chosen.toStdString();
  }
}

TEST_F(ExportField, ReportsWhatCannotBeDone) {
  const QString missing = out.filePath("missing/snap.npy");
  EXPECT_TRUE(window->exportField(missing).contains(missing));
  EXPECT_FALSE(QFileInfo::exists(out.filePath("missing")));

  auto *action = window->findChild<QAction *>("exportFieldAction");
  ASSERT_NE(action, nullptr);
  // The window enables the action from the frames it sees; let it see one after the failed export.
  nextFrame();
  EXPECT_TRUE(action->isEnabled());
  ASSERT_TRUE(window->selectInteractor("none").isEmpty());
  EXPECT_FALSE(action->isEnabled());
  EXPECT_TRUE(window->exportField(out.filePath("snap.npy")).contains("needs the splatting interactor"));
  EXPECT_FALSE(QFileInfo::exists(out.filePath("snap.npy")));
}

} // namespace
