// The viewer refuses a --size over its memory budget before loading the graph.
#include "AppTestSupport.h"

#include <QFileInfo>
#include <QImage>

namespace {

TEST(SizeBudget, TheViewerRefusesASizeOverItsBudgetBeforeLoading) {
  apptest::CsvGraph graph("id,x,y\nA,0,0\nB,1,1\n", "source,target\nA,B\n");
  QTemporaryDir dir;
  const QString png = dir.filePath("v.png");
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--size", "2048x2048", "--memory-budget", "64", "--render", png});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("more than the budget of 64 MiB"), std::string::npos) << r.err;
  EXPECT_FALSE(QFileInfo::exists(png));
  const apptest::RunResult fits =
      apptest::run(graph.args() + QStringList{"--size", "64x48", "--memory-budget", "64", "--render", png});
  EXPECT_EQ(fits.code, 0) << fits.err;
}

// Past what this implementation can make as one texture (llvmpipe: 1 GiB), though within the
// memory budget: refused up front with the figures, or, where the implementation makes it, drawn
// whole. Never a picture from incomplete targets.
TEST(SizeBudget, TargetsTheImplementationCannotMakeAreRefusedUpFront) {
  apptest::CsvGraph graph("id,x,y\nA,0,0\nB,1,1\n", "source,target\nA,B\n");
  QTemporaryDir dir;
  const QString png = dir.filePath("wide.png");
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--size", "9000x100", "--memory-budget", "100000", "--render", png});
  if (r.code == 2) {
    EXPECT_NE(r.err.find("--size 9000x100: a 16384x16384 RGBA float texture of the splatting (4.0 GiB, its reduction "
                         "square) is more than this OpenGL implementation can make"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(QFileInfo::exists(png));
  } else {
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("incomplete"), std::string::npos) << r.err;
    EXPECT_EQ(QImage(png).size(), QSize(9000, 100));
  }
}

} // namespace
