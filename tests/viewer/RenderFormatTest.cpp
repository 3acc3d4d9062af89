// --render writes the image format its extension names, and --bundle-set weight= names an edge
// property the way --weight does: a missing one is bad input.
#include "AppTestSupport.h"

#include <QImage>

namespace {

const QByteArray kNodes = "id,x,y\nA,0,0\nB,10,10\nC,0,10\n", kEdges = "source,target,w\nA,B,1\nB,C,2\n";

QByteArray head(const QString &path, int n) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

TEST(RenderFormat, TheExtensionChoosesTheFormat) {
  apptest::CsvGraph graph(kNodes, kEdges);
  // The same edges as a list of segments, which is streamed through the engine without a graph.
  const QString segments = graph.dir.filePath("segments.csv");
  {
    QFile f(segments);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x0,y0,x1,y1\n0,0,10,10\n10,10,0,10\n");
  }
  const struct {
    const char *file;
    QByteArray magic;
  } rows[] = {{"v.png", "\x89PNG"}, {"v.jpg", "\xFF\xD8\xFF"}, {"v.JPEG", "\xFF\xD8\xFF"}, {"v.bmp", "BM"}};
  for (const QStringList &input : {graph.args(), QStringList{segments}})
    for (const auto &row : rows) {
      SCOPED_TRACE(input.join(' ').toStdString() + " " + row.file);
      const QString out = graph.dir.filePath(row.file);
      QFile::remove(out);
      const apptest::RunResult r = apptest::run(input + QStringList{"--size", "64x48", "--render", out});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(head(out, row.magic.size()), row.magic);
      EXPECT_EQ(QImage(out).size(), QSize(64, 48));
    }
  const apptest::RunResult r = apptest::run(graph.args() + QStringList{"--render", graph.dir.filePath("v.xyz")});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("cannot write .xyz images"), std::string::npos) << r.err;
}

TEST(RenderFormat, AMissingBundlingWeightIsBadInputLikeAMissingWeight) {
  apptest::CsvGraph graph(kNodes, kEdges);
  const QString out = graph.dir.filePath("v.png");
  const struct {
    QStringList args;
    int code;
    const char *says;
  } rows[] = {
      {{"--weight", "missing"}, 2, "--weight missing"},
      {{"--bundle", "--bundle-set", "weight=missing"}, 2, "--bundle-set weight=missing: no numeric edge property 'missing'; edge weights: w"},
      {{"--bundle", "--bundle-set", "weight=w"}, 0, "bundled"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.args.join(' ').toStdString());
    QFile::remove(out);
    const apptest::RunResult r = apptest::run(graph.args() + row.args + QStringList{"--size", "64x48", "--render", out});
    EXPECT_EQ(r.code, row.code) << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    EXPECT_EQ(QFileInfo::exists(out), row.code == 0);
  }
}

} // namespace
