// The viewer refuses a --size over its memory budget before loading the graph.
#include "AppTestSupport.h"

#include <QFileInfo>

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

} // namespace
