// The one bound of a headless run, over every stage: the built binary is given a stage that
// would take far longer than its --timeout (a read blocked on a leased file, a layout, a
// bundling, a frame, a write blocked on a FIFO) and must stop at the bound with status 1,
// name the stage, and leave neither its output nor a temporary behind.
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Edges between seeded random points of a 1000 x 1000 square, as a CSV graph.
apptest::CsvGraph randomGraph(int nodes, int edges, quint32 seed, const char *extraColumn = nullptr) {
  QRandomGenerator rng(seed);
  QByteArray n = QByteArray("id,x,y") + (extraColumn ? QByteArray(",") + extraColumn : QByteArray()) + "\n";
  for (int i = 0; i < nodes; ++i)
    n += QByteArray::number(i) + "," + QByteArray::number(rng.bounded(1000.0)) + "," +
         QByteArray::number(rng.bounded(1000.0)) + (extraColumn ? ",1000\n" : "\n");
  QByteArray e("source,target\n");
  for (int i = 0; i < edges; ++i) e += QByteArray::number(2 * i % nodes) + "," + QByteArray::number((2 * i + 1) % nodes) + "\n";
  return apptest::CsvGraph(n, e);
}

QStringList temporariesIn(const QString &dir) {
  QStringList out;
  for (const QString &e : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    if (e.contains(".splat-tmp-")) out.push_back(e);
  return out;
}

TEST(Timeout, EachStageStopsAtTheBoundWithItsNameAndNoOutput) {
  // A lease's break notice would end this process otherwise.
  std::signal(SIGIO, SIG_IGN);

  QTemporaryDir scratch;
  // Loading: a file under a write lease, whose open blocks every reader for the kernel's lease
  // break time (45 s by default).
  const QString leased = scratch.filePath("leased.csv");
  apptest::writeFile(leased, "source,target\nA,B\n");
  const int leaseFd = ::open(QFile::encodeName(leased).constData(), O_RDONLY | O_CLOEXEC);
  const bool leaseHeld = leaseFd >= 0 && ::fcntl(leaseFd, F_SETLEASE, F_WRLCK) == 0;
  const std::string leaseWhyNot = leaseHeld ? "" : std::strerror(errno);

  // Layout: an edge list without positions, in DrL's range (tens of seconds).
  QByteArray edges("source,target\n");
  const unsigned n = 9000;
  for (unsigned i = 0; i < n; ++i) edges += QByteArray::number(i) + "," + QByteArray::number((i * 7919u + 13u) % n) + "\n";
  apptest::writeFile(scratch.filePath("unplaced.csv"), edges);

  // Bundling: long edges in a large view sampled every pixel, a hundred iterations on a fine
  // grid; without the splatting the view's first frame comes quickly, the bundling takes a
  // minute here.
  const apptest::CsvGraph bundled = randomGraph(10000, 5000, 7);
  // The frame: 60,000 node squares each as large as the view, splatted.
  const apptest::CsvGraph huge = randomGraph(60000, 1, 8, "size");

  // Writing: the dump's second file is a FIFO that is never read.
  const QString dump = scratch.filePath("dump");
  ASSERT_TRUE(QDir().mkdir(dump));
  const QByteArray fifo = QFile::encodeName(dump + "/field.npy");
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const int fifoReader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoReader, 0);
  const apptest::CsvGraph small = randomGraph(10, 5, 9);

  const struct {
    const char *stage;
    int bound;
    QStringList args;
    const char *says;
    bool available;
  } rows[] = {
      {"load", 2, {leased, "--size", "40x30"}, "loading leased.csv (reading, 0% done)", leaseHeld},
      {"layout", 4, {scratch.filePath("unplaced.csv"), "--size", "40x30"}, "loading unplaced.csv (Computing layout", true},
      {"bundling",
       8,
       bundled.args() + QStringList{"--size", "3000x3000", "--interactor", "none", "--bundle", "--bundle-set",
                                    "iterations=100", "--bundle-set", "spacing=1", "--bundle-set", "resolution=4096"},
       "bundling edges (",
       true},
      {"frame", 8, huge.args() + QStringList{"--size", "1000x1000", "--set", "nodeSplattingRB=1"},
       "first frame", true},
      {"writing", 10, small.args() + QStringList{"--size", "200x200", "--dump", dump},
       "writing --dump ", true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.stage);
    if (!row.available) {
      ADD_FAILURE() << "cannot hold a lease on a file here: " << leaseWhyNot;
      continue;
    }
    const QString png = scratch.filePath(QStringLiteral("%1.png").arg(row.stage));
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QCoreApplication::applicationDirPath() + "/splat-view",
            row.args + QStringList{"--timeout", QString::number(row.bound), "--render", png});
    // The stage alone would take 20 s or more; the bound plus start-up on a loaded machine less.
    ASSERT_TRUE(p.waitForFinished(120000)) << "still running after 120 s";
    const qint64 ms = clock.elapsed();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(p.exitCode(), 1) << err;
    EXPECT_LT(ms, (row.bound + 8) * 1000) << err;
    // The run's own account: the bound reached, within a second.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("--timeout %1: gave up after ([0-9.]+) s (.*)\n").arg(row.bound))
            .match(QString::fromStdString(err));
    ASSERT_TRUE(m.hasMatch()) << err;
    EXPECT_GE(m.captured(1).toDouble(), row.bound) << err;
    EXPECT_LT(m.captured(1).toDouble(), row.bound + 1.0) << err;
    EXPECT_NE(m.captured(2).toStdString().find(row.says), std::string::npos) << err;
    EXPECT_FALSE(QFileInfo::exists(png)) << "no output under the final name";
    for (const QString &folder : {scratch.path(), dump})
      EXPECT_TRUE(temporariesIn(folder).isEmpty()) << temporariesIn(folder).join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(dump + "/density.npy"));
  }
  ::close(fifoReader);
  if (leaseFd >= 0) ::close(leaseFd);
}

} // namespace
