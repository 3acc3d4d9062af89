// Shared by the viewer's tests: running a command line in-process, small graph files, and
// reading the dump's files back independently of the code that wrote them.
#pragma once

#include "app/App.h"
#include "app/GraphLoadJob.h"
#include "app/MainWindow.h"

#include "GraphSplattingInteractorComponent.h"
#include "mrv/GlMainWidget.h"
#include "mrv/PluginLister.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

struct RunResult {
  int code = -1;
  std::string out, err;
};

inline RunResult run(const QStringList &args) {
  std::ostringstream out, err;
  RunResult r;
  r.code = splat::runCommandLine(QStringList{"splat-view"} + args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The built splat-view (beside the test binary) as a process of its own. Without a display it
// sees no window system at all, as on a server.
struct ProcessResult {
  int code = -1; // -1: it did not exit normally
  QString out, err;
};

inline ProcessResult runViewerProcess(const QStringList &args, bool display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!display) {
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    // Under the sanitizers: Qt's memory-only window system keeps the context objects of the GL
    // widgets it cannot make until exit, which the leak check would report as ours.
    if (env.contains("ASAN_OPTIONS")) env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
  }
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationDirPath() + "/splat-view", args);
  EXPECT_TRUE(p.waitForFinished(120000)) << "splat-view did not finish";
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

inline void writeFile(const QString &path, const QByteArray &text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(text);
}

// A CSV edge list and node table in a temporary folder.
struct CsvGraph {
  QTemporaryDir dir;
  QString edges = dir.filePath("edges.csv");
  QString nodes = dir.filePath("nodes.csv");
  CsvGraph(const QByteArray &nodeTable, const QByteArray &edgeList) {
    writeFile(nodes, nodeTable);
    writeFile(edges, edgeList);
  }
  QStringList args() const { return {edges, "--nodes", nodes}; }
};

// A parsed .npy file of float32 data, with its header text.
struct Npy {
  QString header;
  std::vector<long> shape;
  std::vector<float> data;
  // Channel c of pixel (x, y) of an (H, W, 4) array, row 0 first.
  float at(long x, long y, int c = 0) const { return data[size_t((y * shape[1] + x) * shape[2] + c)]; }
};

inline Npy readNpy(const QString &path) {
  Npy npy;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot open " << path.toStdString();
    return npy;
  }
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 10 || !bytes.startsWith(QByteArray("\x93NUMPY\x01\x00", 8))) {
    ADD_FAILURE() << path.toStdString() << ": not a .npy 1.0 file";
    return npy;
  }
  const int headerLen = uchar(bytes[8]) | (uchar(bytes[9]) << 8);
  npy.header = QString::fromLatin1(bytes.mid(10, headerLen));
  const QRegularExpressionMatch m =
      QRegularExpression("^\\{'descr': '<f4', 'fortran_order': False, 'shape': \\((\\d+), (\\d+), (\\d+)\\), \\} *\\n$")
          .match(npy.header);
  if (!m.hasMatch()) {
    ADD_FAILURE() << path.toStdString() << ": unexpected header " << npy.header.toStdString();
    return npy;
  }
  for (int i = 1; i <= 3; ++i) npy.shape.push_back(m.captured(i).toLong());
  const size_t count = size_t(npy.shape[0] * npy.shape[1] * npy.shape[2]);
  if (size_t(bytes.size()) != 10 + size_t(headerLen) + count * 4) {
    ADD_FAILURE() << path.toStdString() << ": " << bytes.size() << " bytes do not fit the shape";
    return npy;
  }
  npy.data.resize(count);
  std::memcpy(npy.data.data(), bytes.constData() + 10 + headerLen, count * 4);
  return npy;
}

inline QJsonObject readJson(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

// Every frame any GL widget draws while it lives, in order: whether the interactor drew and when.
struct FrameTrace {
  struct Frame {
    mrv::GlMainWidget *widget;
    bool interactorDrew;
    bool sceneSkipped;
    qint64 ms; // since the trace began
  };
  std::vector<Frame> frames;
  QElapsedTimer clock;
  // Called from the hook, before the swap: may read the frame back.
  std::function<void(mrv::GlMainWidget *, bool)> onFrame;

  FrameTrace() {
    clock.start();
    mrv::GlMainWidget::setFrameHook([this](mrv::GlMainWidget *w, bool drew) {
      frames.push_back({w, drew, w->lastFrameSkippedScene(), clock.elapsed()});
      if (onFrame) onFrame(w, drew);
    });
  }
  ~FrameTrace() { mrv::GlMainWidget::setFrameHook(nullptr); }
  FrameTrace(const FrameTrace &) = delete;
  FrameTrace &operator=(const FrameTrace &) = delete;

  int splatted() const {
    int n = 0;
    for (const Frame &f : frames) n += f.interactorDrew;
    return n;
  }
  // Frames in order, '.' for the scene alone and 'S' for an interactor's frame, to print.
  std::string pattern() const {
    std::string p;
    for (const Frame &f : frames) p += f.interactorDrew ? 'S' : '.';
    return p;
  }
};

// A shown main window whose view, at a fixed pixel size, shows a graph through the splatting.
class SplatWindowTest : public ::testing::Test {
protected:
  void SetUp() override { mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR); }

  // Loads the graph (synchronously), shows it and waits for the splatting's first frame: with
  // the panel's own defaults unless the viewer's look is asked for.
  void show(const CsvGraph &graph, const QSize &viewSize, bool look = false) {
    window = std::make_unique<splat::MainWindow>();
    window->setPanelDefaults(!look);
    window->setViewPixelSize(viewSize);
    window->show();
    splat::GraphLoadJob job(graph.edges, graph.nodes, nullptr);
    job.waitForFinished();
    ASSERT_TRUE(job.outcome().ok()) << job.outcome().error.toStdString();
    window->setGraph(std::move(job.outcome().loaded), "graph");
    waitForSplatting();
  }

  // After a view or interactor change the splatting draws once its start timer has fired.
  void waitForSplatting() {
    QSignalSpy frames(glWidget(), &mrv::GlMainWidget::frameDrawn);
    for (int i = 0; i < 100 && !(splatDrew() && !window->lookPending()); ++i) frames.wait(200);
    ASSERT_TRUE(splatDrew()) << "the splatting did not draw";
    ASSERT_FALSE(window->lookPending()) << "the look did not settle";
  }

  // Draws one more frame and lets the window see it (status bar, legend).
  void nextFrame() {
    QSignalSpy frames(glWidget(), &mrv::GlMainWidget::frameDrawn);
    glWidget()->draw(true);
    ASSERT_TRUE(frames.count() > 0 || frames.wait(10000)) << "no frame";
    ASSERT_TRUE(splatDrew());
  }

  bool splatDrew() const {
    return component() && component()->lastFrame().drawn && glWidget()->lastFrameInteractorDrew();
  }
  mrv::GlMainWidget *glWidget() const { return window->glWidget(); }
  mrv::GraphSplattingInteractorComponent *component() const { return window->splattingComponent(); }
  QWidget *panel() const { return window->settingsPanel(); }

  std::unique_ptr<splat::MainWindow> window;
};

} // namespace apptest
