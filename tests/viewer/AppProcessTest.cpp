// The built splat-view binary end to end: help, one bad input, and a render of the sample.
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

#include <cstdlib>

namespace {

struct Process {
  int code;
  QString out, err;
};

Process runBinary(const QStringList &args) {
  QProcess p;
  p.start(QCoreApplication::applicationDirPath() + "/splat-view", args);
  EXPECT_TRUE(p.waitForFinished(120000)) << "splat-view did not finish";
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

TEST(AppProcess, HelpAndBadInput) {
  const Process help = runBinary({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.contains("--render <OUT.png>")) << help.out.toStdString();

  const Process bad = runBinary({"/nonexistent/graph.gml", "--render", "/tmp/x.png"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_TRUE(bad.err.contains("splat-view: ")) << bad.err.toStdString();
  EXPECT_TRUE(bad.err.contains("graph.gml")) << bad.err.toStdString();
}

TEST(AppProcess, RendersTheSampleNetwork) {
  if (splat::sampleGraphPath().isEmpty()) GTEST_SKIP() << "no sample network in this tree";
  QTemporaryDir dir;
  const QString png = dir.filePath("sample.png");
  const Process r = runBinary({"--size", "320x240", "--render", png});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QImage img(png);
  ASSERT_EQ(img.size(), QSize(320, 240));
  // The splatting colours the network: some pixels are neither background nor grey edges.
  int coloured = 0, translucent = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() != 255) ++translucent;
      if (std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60) ++coloured;
    }
  EXPECT_GT(coloured, 320 * 240 / 50);
  EXPECT_EQ(translucent, 0) << "the view as the screen shows it";
}

} // namespace
