// The viewer at scale: a one-million-edge CSV graph with node positions is read, splatted,
// rendered and dumped by splat-view, as a separate process.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Writes nodes.csv (id,x,y) and edges.csv (source,target) into dir; seeded, so always the same.
void writeGraph(const QString &dir, int nodes, int edges) {
  std::mt19937 rng(11u);
  std::uniform_real_distribution<double> x(0, 1000), y(0, 750);
  std::uniform_int_distribution<int> pick(0, nodes - 1);
  FILE *n = std::fopen(QFile::encodeName(dir + "/nodes.csv").constData(), "w");
  FILE *e = std::fopen(QFile::encodeName(dir + "/edges.csv").constData(), "w");
  ASSERT_TRUE(n && e);
  std::fprintf(n, "id,x,y\n");
  for (int i = 0; i < nodes; ++i) std::fprintf(n, "n%d,%.3f,%.3f\n", i, x(rng), y(rng));
  std::fprintf(e, "source,target\n");
  for (int i = 0; i < edges; ++i) {
    const int a = pick(rng), b = i % 10 == 0 ? pick(rng) : (a + 1 + i % 50) % nodes;
    std::fprintf(e, "n%d,n%d\n", a, b);
  }
  std::fclose(n);
  std::fclose(e);
}

// The float32 values of a .npy file (format 1.0, '<f4').
std::vector<float> readNpy(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 10 || !bytes.startsWith("\x93NUMPY")) return {};
  const int header = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
  const int offset = 10 + header;
  std::vector<float> values(static_cast<size_t>(bytes.size() - offset) / sizeof(float));
  std::memcpy(values.data(), bytes.constData() + offset, values.size() * sizeof(float));
  return values;
}

TEST(ViewerScale, RendersAndDumpsAMillionEdgeGraph) {
  const QString viewer = QCoreApplication::applicationDirPath() + "/splat-view";
  ASSERT_TRUE(QFileInfo(viewer).isExecutable()) << viewer.toStdString();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  writeGraph(dir.path(), 50000, 1000000);
  const int W = 160, H = 120;

  QProcess p;
  QStringList args{dir.filePath("edges.csv"), "--nodes", dir.filePath("nodes.csv"), "--size",
                   QString("%1x%2").arg(W).arg(H), "--render", dir.filePath("out.png"), "--dump", dir.filePath("dump")};
  // Instrumented, the CPU engine's million edges outlast the runner's bound; the driver is not
  // instrumented, so the sanitizer run draws them with OpenGL.
  if (qEnvironmentVariableIsSet("ASAN_OPTIONS")) args << "--engine" << "gl";
  p.start(viewer, args);
  // No time limit of its own: the test runner's is the bound.
  ASSERT_TRUE(p.waitForFinished(-1));
  const QString err = QString::fromUtf8(p.readAllStandardError());
  ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
  ASSERT_EQ(p.exitCode(), 0) << err.toStdString();

  EXPECT_EQ(QImage(dir.filePath("out.png")).size(), QSize(W, H));
  QFile json(dir.filePath("dump/frame.json"));
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  const QJsonObject frame = QJsonDocument::fromJson(json.readAll()).object();
  EXPECT_EQ(frame.value("width").toInt(), W);
  EXPECT_EQ(frame.value("height").toInt(), H);
  const double lo = frame.value("min").toDouble(NAN), hi = frame.value("max").toDouble(NAN);
  EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && hi > lo) << lo << " .. " << hi;

  for (const char *name : {"density.npy", "field.npy"}) {
    SCOPED_TRACE(name);
    const std::vector<float> values = readNpy(dir.filePath(QString("dump/") + name));
    ASSERT_EQ(values.size(), size_t(W) * H * 4);
    double sum = 0;
    for (float v : values) {
      ASSERT_TRUE(std::isfinite(v));
      sum += v;
    }
    // Thousands of edges cross the average pixel.
    EXPECT_GT(sum / (double(W) * H), 100.0);
  }
}

} // namespace
