// Finite values a double holds but the float pipeline does not: positions the view cannot
// project, weights beyond float range, below it, or whose sums could overflow. The real
// splat-view process, with the GL engine, the CPU engine and without a display: each value
// warns by name and count, leaves its element out, and a run with nothing left to draw fails.
#include "AppTestSupport.h"

#include <QFileInfo>
#include <QJsonValue>

#include <cmath>

namespace {

using Process = apptest::ProcessResult;

Process runSplatView(const QStringList &args, bool display) { return apptest::runViewerProcess(args, display); }

TEST(ExtremeValues, EachValueWarnsByNameAndCountAndNothingDrawableFails) {
  // Four nodes a b c d on a square; edges a-b, c-d and a-d with a weight column. A row changes
  // d's position or c-d's weight, or every element.
  struct Row {
    const char *name;
    const char *dx, *dy;       // node d
    const char *ax;            // node a
    const char *wab, *wcd;     // weights of a-b and c-d (a-d weighs 1)
    bool weighted;             // --weight w
    const char *warning;       // what stderr says, empty: no warning
    const char *named;         // the elements it names
    int code;
  } rows[] = {
      {"normal values", "10", "10", "0", "1", "2", true, "", "", 0},
      {"position 1e38", "1e38", "10", "0", "1", "1", false,
       "2 of 3 edges left out, their positions being beyond the range a float view can project", "'c' -> 'd', 'a' -> 'd'", 0},
      {"position 3e38", "10", "3e38", "0", "1", "1", false,
       "2 of 3 edges left out, their positions being beyond the range a float view can project", "'c' -> 'd', 'a' -> 'd'", 0},
      {"every edge at -3e38 or 3e38", "3e38", "10", "-3e38", "1", "1", false,
       "3 of 3 edges left out, their positions being beyond the range a float view can project",
       "'a' -> 'b', 'c' -> 'd', 'a' -> 'd'", 1},
      {"weight 3e38", "10", "10", "0", "1", "3e38", true,
       "Weight 'w': 1 of 3 edges left out, their weights being so large that their per-pixel sums could overflow float",
       "'c' -> 'd'", 0},
      {"weight 1e308", "10", "10", "0", "1", "1e308", true,
       "Weight 'w': 1 of 3 edges left out, their weights being beyond float range", "'c' -> 'd'", 0},
      {"weight 1e-310", "10", "10", "0", "1", "1e-310", true,
       "Weight 'w': 1 of 3 edges left out, their weights being too small for float", "'c' -> 'd'", 0},
      {"weights 3e38 everywhere", "10", "10", "0", "3e38", "3e38", true,
       "Weight 'w': 3 of 3 edges left out, their weights being so large that their per-pixel sums could overflow float",
       "'a' -> 'b', 'c' -> 'd', 'a' -> 'd'", 1},
  };
  struct Engine {
    const char *name;
    QStringList args;
    bool display;
  } engines[] = {{"gl", {"--engine", "gl"}, true}, {"cpu", {"--engine", "cpu"}, true}, {"no display", {}, false}};

  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const bool allHeavy = std::string(row.wab) == "3e38";
    const apptest::CsvGraph graph(QByteArray("id,x,y\na,") + row.ax + ",0\nb,10,0\nc,0,10\nd," + row.dx + "," + row.dy + "\n",
                                  QByteArray("source,target,w\na,b,") + row.wab + "\nc,d," + row.wcd + "\na,d," +
                                      (allHeavy ? "3e38" : "1") + "\n");
    for (const Engine &engine : engines) {
      SCOPED_TRACE(engine.name);
      QTemporaryDir out;
      const QString png = out.filePath("out.png"), dump = out.filePath("dump");
      QStringList args = graph.args() + QStringList{"--size", "64x48", "--render", png, "--dump", dump} + engine.args;
      if (row.weighted) args << "--weight" << "w";
      const Process r = runSplatView(args, engine.display);
      EXPECT_EQ(r.code, row.code) << r.err.toStdString();
      if (*row.warning) {
        EXPECT_TRUE(r.err.contains(QString("splat-view: ") + row.warning)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.named)) << r.err.toStdString();
      } else {
        EXPECT_FALSE(r.err.contains("left out")) << r.err.toStdString();
      }
      if (row.code != 0) {
        EXPECT_TRUE(r.err.contains("splat-view: --render " + png + ": nothing to draw: all 3 edges are left out"))
            << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(png)) << "a picture written by a failed run";
        continue;
      }
      // What is left is drawn: a finite range and a finite density with something in it.
      const QJsonObject frame = apptest::readJson(dump + "/frame.json");
      ASSERT_TRUE(frame["max"].isDouble()) << "max: " << frame["max"].type();
      EXPECT_TRUE(std::isfinite(frame["max"].toDouble()) && frame["max"].toDouble() > 0) << frame["max"].toDouble();
      const apptest::Npy density = apptest::readNpy(dump + "/density.npy");
      float largest = 0;
      bool finite = true;
      for (float v : density.data) finite = finite && std::isfinite(v), largest = std::max(largest, v);
      EXPECT_TRUE(finite);
      EXPECT_GT(largest, 0.f);
      // Weights that fit are summed as they are: a-b's 1 and c-d's 2 in the normal row.
      EXPECT_LE(largest, row.weighted ? 4.f : 3.f);
    }
  }
}

// An edge list with coordinates, streamed through the engine: the same values, the same words.
TEST(ExtremeValues, TheStreamedEdgeListLeavesOutAndNamesAlike) {
  struct Row {
    const char *name;
    const char *second;  // the second of three edges: x0,y0,x1,y1,weight
    const char *warning; // empty: none
    int code;
  } rows[] = {
      {"normal values", "0,10,10,10,2", "", 0},
      {"position 1e38", "0,10,1e38,10,1", "1 of 3 edges left out, their positions being beyond the range a float view can project", 0},
      {"position 3e38", "0,3e38,10,10,1", "1 of 3 edges left out, their positions being beyond the range a float view can project", 0},
      {"weight 3e38", "0,10,10,10,3e38",
       "1 of 3 edges left out, their weights being so large that their per-pixel sums could overflow float", 0},
      {"weight 1e308", "0,10,10,10,1e308", "1 of 3 edges left out, their weights being beyond float range", 0},
      {"weight 1e-310", "0,10,10,10,1e-310", "1 of 3 edges left out, their weights being too small for float", 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString csv = dir.filePath("edges.csv"), png = dir.filePath("out.png"), dump = dir.filePath("dump");
    apptest::writeFile(csv, QByteArray("x0,y0,x1,y1,weight\n0,0,10,0,1\n") + row.second + "\n0,0,10,10,1\n");
    const Process r = runSplatView({csv, "--weight", "weight", "--size", "64x48", "--render", png, "--dump", dump}, false);
    EXPECT_EQ(r.code, row.code) << r.err.toStdString();
    if (*row.warning) {
      EXPECT_TRUE(r.err.contains(QString("splat-view: edges.csv: ") + row.warning)) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains("edges #2")) << r.err.toStdString();
    } else {
      EXPECT_FALSE(r.err.contains("left out")) << r.err.toStdString();
    }
    const QJsonObject frame = apptest::readJson(dump + "/frame.json");
    ASSERT_TRUE(frame["max"].isDouble()) << r.err.toStdString();
    EXPECT_GT(frame["max"].toDouble(), 0);
    EXPECT_LT(frame["max"].toDouble(), 3);
  }
  // Nothing left to draw fails, and writes nothing.
  for (const char *edges : {"3e38,0,10,0,1\n0,10,-3e38,10,1\n", "0,0,10,0,3e38\n0,10,10,10,3e38\n"}) {
    SCOPED_TRACE(edges);
    QTemporaryDir dir;
    const QString csv = dir.filePath("edges.csv"), png = dir.filePath("out.png");
    apptest::writeFile(csv, QByteArray("x0,y0,x1,y1,weight\n") + edges);
    const Process r = runSplatView({csv, "--weight", "weight", "--size", "64x48", "--render", png}, false);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("splat-view: --render " + png + ": nothing to draw: all 2 edges are left out"))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(png));
  }
}

} // namespace
