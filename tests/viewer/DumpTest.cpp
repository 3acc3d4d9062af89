// --render --dump: every file with its shape, the maps top row first, and the field's extremes
// equal to the range the frame reports.
#include "app/Dump.h"

#include "AppTestSupport.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace {

using apptest::CsvGraph;
using apptest::Npy;

TEST(Dump, NpyFileIsVersionOneFloat32WithAlignedHeader) {
  QTemporaryDir dir;
  const float data[2 * 3 * 4] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, -1.5f};
  const QString path = dir.filePath("a.npy");
  ASSERT_TRUE(splat::writeNpy(path, data, 2, 3, 4).ok());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const int headerLen = uchar(bytes[8]) | (uchar(bytes[9]) << 8);
  EXPECT_EQ((10 + headerLen) % 64, 0) << "data starts on a 64-byte boundary";
  EXPECT_EQ(bytes[10 + headerLen - 1], '\n');
  const Npy npy = apptest::readNpy(path);
  ASSERT_EQ(npy.shape, (std::vector<long>{2, 3, 4}));
  EXPECT_EQ(npy.at(1, 0, 2), 6.f) << "row-major (H, W, C)";
  EXPECT_EQ(npy.at(2, 1, 3), -1.5f);

  EXPECT_TRUE(splat::writeNpy(dir.filePath("missing/a.npy"), data, 2, 3, 4).error.contains("missing/a.npy"));
}

// Two nodes, one near the top-left and one near the bottom-right corner of a square view, so
// that a flip of either axis moves density into an empty corner.
struct CornerGraph : CsvGraph {
  CornerGraph() : CsvGraph("id,x,y,size\nTL,0,100,4\nBR,100,0,4\n", "source,target\nTL,BR\n") {}
};

double blockSum(const Npy &npy, long x0, long y0, long size) {
  double sum = 0;
  for (long y = y0; y < y0 + size; ++y)
    for (long x = x0; x < x0 + size; ++x) sum += npy.at(x, y);
  return sum;
}

TEST(Dump, WritesEveryMapTopRowFirstWithTheFramesRange) {
  CornerGraph graph;
  QTemporaryDir out;
  const QString dump = out.filePath("dump");
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--panel-defaults", "--size", "200x200", "--set", "nodeSplattingRB=1", "--background",
                                              "10,20,30", "--render", out.filePath("view.png"), "--dump", dump});
  ASSERT_EQ(r.code, 0) << r.err;

  QStringList expected{"density.npy", "field.npy", "colorscale.png", "diffuse.png", "height.png",
                       "normal.png",  "frame.png", "frame.json"};
  QStringList written = QDir(dump).entryList(QDir::Files);
  expected.sort();
  written.sort();
  EXPECT_EQ(written, expected) << "bump mapping is on by default, graph colours are not";

  const QJsonObject frame = apptest::readJson(QDir(dump).filePath("frame.json"));
  EXPECT_EQ(frame["width"].toInt(), 200);
  EXPECT_EQ(frame["height"].toInt(), 200);
  EXPECT_EQ(frame["background"].toArray(), (QJsonArray{10, 20, 30, 255}));
  EXPECT_FALSE(frame["settings"].toObject()["edgeSplatting"].toBool()) << "--set reached the frame";
  // A radius the GPU accepts is used as asked.
  EXPECT_EQ(frame["radius"].toInt(), frame["settings"].toObject()["getSplattingRadius"].toInt());
  EXPECT_GT(frame["radius"].toInt(), 0);

  const Npy density = apptest::readNpy(QDir(dump).filePath("density.npy"));
  const Npy field = apptest::readNpy(QDir(dump).filePath("field.npy"));
  for (const Npy *npy : {&density, &field}) {
    ASSERT_EQ(npy->shape, (std::vector<long>{200, 200, 4}));
    EXPECT_GT(blockSum(*npy, 0, 0, 40), 0) << "the top-left node in the first rows and columns";
    EXPECT_GT(blockSum(*npy, 160, 160, 40), 0) << "the bottom-right node in the last ones";
    EXPECT_EQ(blockSum(*npy, 160, 0, 40), 0) << "top-right corner is empty";
    EXPECT_EQ(blockSum(*npy, 0, 160, 40), 0) << "bottom-left corner is empty";
  }

  float lo = std::numeric_limits<float>::max(), hi = -lo;
  for (size_t i = 0; i < field.data.size(); i += 4) {
    lo = std::min(lo, field.data[i]);
    hi = std::max(hi, field.data[i]);
  }
  EXPECT_GT(hi, 0.f);
  EXPECT_FLOAT_EQ(float(frame["min"].toDouble()), lo);
  EXPECT_FLOAT_EQ(float(frame["max"].toDouble()), hi);

  const QImage scale(QDir(dump).filePath("colorscale.png"));
  EXPECT_EQ(scale.size(), QSize(1024, 1));
  EXPECT_TRUE(scale.hasAlphaChannel());
  // The default scale runs from green to dark red.
  EXPECT_EQ(scale.pixelColor(0, 0), QColor(0, 255, 0, 255));
  EXPECT_EQ(scale.pixelColor(1023, 0), QColor(79, 0, 0, 255));

  for (const char *name : {"diffuse.png", "height.png", "normal.png"}) {
    const QImage img(QDir(dump).filePath(name));
    EXPECT_EQ(img.size(), QSize(200, 200)) << name;
    EXPECT_TRUE(img.hasAlphaChannel()) << name;
  }
  const QImage view(out.filePath("view.png")), framePng(QDir(dump).filePath("frame.png"));
  EXPECT_EQ(framePng, view) << "frame.png is the rendered view";
  EXPECT_EQ(view.size(), QSize(200, 200));
  // Top-right corner: no node, so the background colour the command line set.
  EXPECT_EQ(view.pixelColor(190, 10), QColor(10, 20, 30));
}

TEST(Dump, FilesFollowTheFrameSettings) {
  CornerGraph graph;
  QTemporaryDir out;
  const QString dump = out.filePath("dump");
  // A stale file of an earlier bump-mapped run must not survive into a plain one.
  ASSERT_TRUE(QDir().mkpath(dump));
  apptest::writeFile(QDir(dump).filePath("height.png"), "stale");
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--size", "120x90", "--set", "bumpmapGB=0", "--set",
                                              "diffuseSplattingGB=0", "--render", out.filePath("v.png"), "--dump", dump});
  ASSERT_EQ(r.code, 0) << r.err;
  QStringList written = QDir(dump).entryList(QDir::Files);
  written.sort();
  EXPECT_EQ(written, (QStringList{"colorscale.png", "density.npy", "diffuse.png", "field.npy", "frame.json", "frame.png"}));
  // Without splatting the colour-mapped field is the density itself.
  const Npy density = apptest::readNpy(QDir(dump).filePath("density.npy"));
  const Npy field = apptest::readNpy(QDir(dump).filePath("field.npy"));
  EXPECT_EQ(density.shape, (std::vector<long>{90, 120, 4}));
  EXPECT_EQ(field.data, density.data);
  EXPECT_FALSE(apptest::readJson(QDir(dump).filePath("frame.json"))["settings"].toObject()["splattingEnabled"].toBool());
}

TEST(Dump, GraphColoursAddTheColourSplat) {
  // Edges splatted, bump mapping on and a graph-colour diffuse source: the colour splat exists.
  CsvGraph graph("id,x,y\nA,0,0\nB,100,100\nC,100,0\n", "source,target,color\nA,B,#ff0000\nB,C,#0000ff\n");
  QTemporaryDir out;
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--panel-defaults", "--size", "100x100", "--set", "graphColorsRB=1", "--render",
                                              out.filePath("v.png"), "--dump", out.filePath("d")});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage splat(QDir(out.filePath("d")).filePath("colorsplat.png"));
  EXPECT_EQ(splat.size(), QSize(100, 100));
}

TEST(Dump, NeedsASplattingInteractor) {
  CornerGraph graph;
  QTemporaryDir out;
  const apptest::RunResult r = apptest::run(graph.args() + QStringList{"--interactor", "none", "--render",
                                                                       out.filePath("v.png"), "--dump", out.filePath("d")});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("needs a splatting interactor, not 'none'"), std::string::npos) << r.err;
}

} // namespace
