// Whole command lines run in-process: rendering in both views, benchmarking, and the message and
// exit status of each bad input found once files, plug-ins and OpenGL are at hand.
#include "AppTestSupport.h"

#include <QImage>

namespace {

using apptest::CsvGraph;
using apptest::Npy;

double blockSum(const Npy &npy, long x0, long y0, long size) {
  double sum = 0;
  for (long y = y0; y < y0 + size; ++y)
    for (long x = x0; x < x0 + size; ++x) sum += npy.at(x, y);
  return sum;
}

TEST(AppRun, ScatterPlotPlacesNodesByTheChosenPropertiesAndSplatsThere) {
  // The layout puts the nodes top-left, bottom-left and top-right; the properties a and b put
  // them bottom-left, top-right and bottom-right. Only the corner empty in the scatter plot
  // (top-left) tells the two apart, and a non-zero field shows the wrapper's splatting drew.
  CsvGraph graph("id,x,y,size,a,b\nP,100,100,4,0,0\nQ,0,0,4,10,10\nR,0,100,4,10,0\n",
                 "source,target\nP,Q\nQ,R\n");
  QTemporaryDir out;
  const QString dump = out.filePath("d");
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--panel-defaults", "--view", "scatter", "--axes", "a,b", "--size", "200x200", "--set",
                                              "nodeSplattingRB=1", "--render", out.filePath("v.png"), "--dump", dump});
  ASSERT_EQ(r.code, 0) << r.err;
  const Npy field = apptest::readNpy(QDir(dump).filePath("field.npy"));
  ASSERT_EQ(field.shape, (std::vector<long>{200, 200, 4}));
  // Quadrants of the view (the plot sits inside margins left for its axes).
  EXPECT_GT(blockSum(field, 0, 100, 100), 0) << "P (a=0, b=0) bottom-left";
  EXPECT_GT(blockSum(field, 100, 0, 100), 0) << "Q (a=10, b=10) top-right";
  EXPECT_GT(blockSum(field, 100, 100, 100), 0) << "R (a=10, b=0) bottom-right";
  EXPECT_EQ(blockSum(field, 0, 0, 100), 0) << "nothing top-left, where the x,y layout would put R";
  EXPECT_GT(apptest::readJson(QDir(dump).filePath("frame.json"))["max"].toDouble(), 0);

  // Swapped axes mirror the plot: R moves to the top-left.
  const apptest::RunResult swapped =
      apptest::run(graph.args() + QStringList{"--panel-defaults", "--view", "scatter", "--axes", "b,a", "--size", "200x200", "--set",
                                              "nodeSplattingRB=1", "--render", out.filePath("v.png"), "--dump", dump});
  ASSERT_EQ(swapped.code, 0) << swapped.err;
  const Npy mirrored = apptest::readNpy(QDir(dump).filePath("field.npy"));
  EXPECT_GT(blockSum(mirrored, 0, 0, 100), 0);
  EXPECT_EQ(blockSum(mirrored, 100, 100, 100), 0);
}

TEST(AppRun, RenderWithoutTheSplattingTakesTheFirstFrame) {
  CsvGraph graph("id,x,y,size,color\nA,0,0,10,#ff0000\nB,100,100,10,#ff0000\n", "source,target\nA,B\n");
  QTemporaryDir out;
  const apptest::RunResult r = apptest::run(
      graph.args() + QStringList{"--interactor", "none", "--size", "160x120", "--render", out.filePath("v.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage img(out.filePath("v.png"));
  ASSERT_EQ(img.size(), QSize(160, 120));
  EXPECT_EQ(img.pixelColor(80, 5), QColor(255, 255, 255)) << "white background, opaque";
  bool red = false;
  for (int y = 0; y < img.height() && !red; ++y)
    for (int x = 0; x < img.width() && !red; ++x) red = img.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_TRUE(red) << "the plain node-link drawing, not a splatting";
}

TEST(AppRun, BenchPrintsMedianFrameAndPassTimes) {
  CsvGraph graph("id,x,y\nA,0,0\nB,10,10\n", "source,target\nA,B\n");
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--engine", "gl", "--size", "64x64", "--bench", "5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("bench: 5 frames, 64x64"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("median frame time: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("median GPU time: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" time per pass:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  density: "), std::string::npos) << r.out;

  const apptest::RunResult cpu =
      apptest::run(graph.args() + QStringList{"--engine", "cpu", "--size", "64x64", "--bench", "3"});
  ASSERT_EQ(cpu.code, 0) << cpu.err;
  EXPECT_NE(cpu.out.find("bench: 3 frames, 64x64, Node Link Diagram view, CPU engine"), std::string::npos) << cpu.out;
  EXPECT_NE(cpu.out.find("\n  density raster: "), std::string::npos) << cpu.out;
  EXPECT_NE(cpu.out.find("\n  blur and range: "), std::string::npos) << cpu.out;
  EXPECT_NE(cpu.out.find("\n  mapping, relief and composition: "), std::string::npos) << cpu.out;

  // --threads reaches the engine, whichever engine was chosen first.
  for (const QStringList &engine : {QStringList{"--engine", "cpu"}, QStringList{"--engine", "auto"}}) {
    const apptest::RunResult three =
        apptest::run(graph.args() + engine + QStringList{"--threads", "3", "--size", "64x64", "--bench", "1"});
    ASSERT_EQ(three.code, 0) << three.err;
    EXPECT_NE(three.out.find("CPU engine, 3 threads"), std::string::npos) << three.out;
  }
}

TEST(AppRun, BadInputGivesOneMessageAndStatusTwo) {
  CsvGraph graph("id,x,y,w\nA,0,0,1\nB,10,10,2\n", "source,target\nA,B\n");
  QTemporaryDir out;
  apptest::writeFile(out.filePath("broken.csv"), "source,target\nA\n");
  apptest::writeFile(out.filePath("a-file"), "x");
  QDir().mkpath(out.filePath("empty-plugins"));
  const QString png = out.filePath("v.png");
  const struct {
    QStringList args;
    const char *message;
  } cases[] = {
      {{out.filePath("missing.graphml"), "--render", png}, "missing.graphml"},
      {{out.filePath("broken.csv"), "--render", png}, "broken.csv"},
      {{graph.edges, "--nodes", out.filePath("none.csv"), "--render", png}, "none.csv"},
      {graph.args() + QStringList{"--panel-defaults", "--view", "scatter", "--axes", "w,height", "--render", png},
       "--axes w,height: edges.csv has no numeric node property 'height'; axes: degree"},
      {graph.args() + QStringList{"--interactor", "ScatterPlotSplatting", "--render", png},
       "--interactor ScatterPlotSplatting: not offered for the Node Link Diagram view; offered: "
       "GraphSplattingInteractor, none"},
      {graph.args() + QStringList{"--size", "100000x10", "--render", png}, "larger than this OpenGL implementation allows"},
      {graph.args() + QStringList{"--plugins", out.filePath("nowhere"), "--render", png}, "no such folder"},
      {graph.args() + QStringList{"--plugins", out.filePath("empty-plugins"), "--render", png},
       "no plug-in library could be loaded"},
      {graph.args() + QStringList{"--render", out.filePath("no/such/dir/v.png")}, "does not exist"},
      {graph.args() + QStringList{"--render", out.path()}, "is a folder, not a file"},
      {graph.args() + QStringList{"--render", png, "--dump", out.filePath("a-file")}, "exists and is not a folder"},
      {graph.args() + QStringList{"--set", "diffuseRadiusSP=-3", "--render", png}, "--set diffuseRadiusSP=-3: out of range"},
      {graph.args() + QStringList{"--interactor", "none", "--set", "diffuseRadiusSP=3", "--render", png},
       "need an interactor with a settings panel; 'none' has none"},
      {graph.args() + QStringList{"--interactor", "none", "--colors", "#000000,#ffffff", "--render", png}, "settings panel"},
  };
  for (const auto &c : cases) {
    const apptest::RunResult r = apptest::run(c.args);
    const std::string what = c.args.join(' ').toStdString();
    EXPECT_EQ(r.code, 2) << what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n gave: " << r.err << "\n expected: " << c.message;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
    EXPECT_FALSE(QFile::exists(png)) << what << ": nothing rendered";
  }
}

} // namespace
