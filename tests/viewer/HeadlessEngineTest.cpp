// splat-view without a display: the CPU engine renders the same files the windowed OpenGL run
// writes, and a run that needs a display says how to get one instead of aborting.
#include "AppTestSupport.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

using Process = apptest::ProcessResult;

Process runBinary(const QStringList &args, bool display) { return apptest::runViewerProcess(args, display); }

// A graph with wide and thin edges and a weight, in a file as another tool would write it.
QString writeGraph(const QTemporaryDir &dir) {
  QByteArray nodes = "id,x,y\n", edges = "source,target,w\n";
  for (int i = 0; i < 40; ++i) {
    nodes += QByteArray::number(i) + "," + QByteArray::number(std::cos(i * 0.7) * (10 + i)) + "," +
             QByteArray::number(std::sin(i * 0.7) * (10 + i)) + "\n";
    edges += QByteArray::number(i) + "," + QByteArray::number((i * 7 + 3) % 40) + "," + QByteArray::number(1 + i % 4) + "\n";
    edges += QByteArray::number(i) + "," + QByteArray::number((i + 1) % 40) + ",2\n";
  }
  apptest::writeFile(dir.filePath("nodes.csv"), nodes);
  apptest::writeFile(dir.filePath("edges.csv"), edges);
  return dir.filePath("edges.csv");
}

TEST(HeadlessEngine, ADumpWithoutADisplayAgreesWithTheWindowedOpenGlRun) {
  QTemporaryDir dir;
  const QString graph = writeGraph(dir);
  struct Case {
    const char *name;
    QStringList settings;
  } cases[] = {
      {"linear, relief off, weighted", {"--set", "linearMappingRB=1", "--set", "bumpmapGB=0", "--weight", "w"}},
      {"the relief with the 9x9 filter", {"--set", "bumpmapGB=1"}},
      {"relief in the edges' own colours", {"--set", "bumpmapGB=1", "--set", "graphColorsRB=1", "--set", "normalMapFilterCB=Sobel 3x3"}},
      {"relief in the edges' mean colours", {"--set", "bumpmapGB=1", "--set", "meanGraphColorsRB=1", "--weight", "w"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString gl = dir.filePath("gl"), cpu = dir.filePath("cpu");
    const QStringList common = QStringList{graph, "--nodes", dir.filePath("nodes.csv"), "--size", "317x211"} + c.settings;
    const Process windowed = runBinary(common + QStringList{"--engine", "gl", "--render", gl + ".png", "--dump", gl}, true);
    ASSERT_EQ(windowed.code, 0) << windowed.err.toStdString();
    const Process headless = runBinary(common + QStringList{"--render", cpu + ".png", "--dump", cpu}, false);
    ASSERT_EQ(headless.code, 0) << headless.err.toStdString();
    EXPECT_FALSE(headless.err.contains("could not connect")) << headless.err.toStdString();

    EXPECT_EQ(apptest::readJson(gl + "/frame.json")["engine"].toString(), "gl");
    EXPECT_EQ(apptest::readJson(cpu + "/frame.json")["engine"].toString(), "cpu");
    const apptest::Npy dg = apptest::readNpy(gl + "/density.npy"), dc = apptest::readNpy(cpu + "/density.npy");
    ASSERT_EQ(dg.data.size(), dc.data.size());
    // Densities are sums of the same weights: equal but for pixels whose centre lies on an edge
    // of a primitive, where the two rasterisers may round the tie apart, and for the float
    // rounding of values interpolated across the evenly profiled edges the viewer draws.
    const apptest::Npy fg = apptest::readNpy(gl + "/field.npy"), fc = apptest::readNpy(cpu + "/field.npy");
    ASSERT_EQ(fg.data.size(), fc.data.size());
    float fieldMax = 0;
    for (size_t i = 0; i < fg.data.size(); i += 4) fieldMax = std::max(fieldMax, fg.data[i]);
    size_t covered = 0, differing = 0, fieldOff = 0;
    for (size_t i = 0; i < dg.data.size(); i += 4) {
      covered += dg.data[i] != 0 || dc.data[i] != 0;
      differing += std::fabs(dg.data[i] - dc.data[i]) > 1e-4f * std::max(1.f, std::fabs(dg.data[i]));
      fieldOff += std::fabs(fg.data[i] - fc.data[i]) > 2e-5f * fieldMax;
    }
    EXPECT_GT(covered, 1000u);
    EXPECT_LE(differing, covered / 100) << differing << " of " << covered << " covered pixels";
    EXPECT_LE(fieldOff, covered / 50) << fieldOff << " field values off by more than 2e-5 of the maximum";

    const QImage ig(gl + ".png"), ic(cpu + ".png");
    ASSERT_EQ(ig.size(), ic.size());
    size_t off = 0;
    for (int y = 0; y < ig.height(); ++y)
      for (int x = 0; x < ig.width(); ++x) {
        const QColor a = ig.pixelColor(x, y), b = ic.pixelColor(x, y);
        off += std::abs(a.red() - b.red()) > 3 || std::abs(a.green() - b.green()) > 3 || std::abs(a.blue() - b.blue()) > 3;
      }
    EXPECT_LE(off, size_t(ig.width() * ig.height()) / 50) << off << " pixels differ by more than 3";
  }
}

TEST(HeadlessEngine, RunsThatNeedADisplaySaySoAndHowToGetOne) {
  QTemporaryDir dir;
  const QString graph = writeGraph(dir);
  const Process gl = runBinary({graph, "--nodes", dir.filePath("nodes.csv"), "--engine", "gl", "--render",
                                dir.filePath("x.png")}, false);
  EXPECT_EQ(gl.code, 2);
  EXPECT_TRUE(gl.err.contains("--engine cpu") && gl.err.contains("virtual display")) << gl.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.png")));

  const Process window = runBinary({graph, "--nodes", dir.filePath("nodes.csv")}, false);
  EXPECT_EQ(window.code, 2);
  EXPECT_TRUE(window.err.contains("no display")) << window.err.toStdString();

  // A command line the viewer refuses is answered with its own message, not the window
  // system's abort.
  const Process bad = runBinary({graph, dir.filePath("nodes.csv"), "--render", dir.filePath("x.png")}, false);
  EXPECT_EQ(bad.code, 2);
  EXPECT_TRUE(bad.err.contains("one graph file at most")) << bad.err.toStdString();
  EXPECT_FALSE(bad.err.contains("platform plugin")) << bad.err.toStdString();
}

} // namespace
