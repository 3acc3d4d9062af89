#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Dump.h"
#include "app/GraphLoadJob.h"
#include "app/Legend.h"
#include "app/MainWindow.h"
#include "app/PanelControls.h"
#include "app/SizeBudget.h"
#include "app/Watchdog.h"
#include "app/StreamRender.h"
#include "core/AtomicWrite.h"

#include "GraphSplattingInteractorComponent.h"
#include "mrv/BoundingBox.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlProfiler.h"
#include "mrv/Interactor.h"
#include "mrv/OpenGlConfigManager.h"
#include "mrv/PluginLister.h"
#include "mrv/Warning.h"
#include "EdgeBundler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <map>
#include <iostream>
#include <unistd.h>
#include <memory>
#include <streambuf>
#include <vector>

namespace splat {

namespace {

// Folders beside the running binary: the same layout in the build tree and an installed copy.
QString besideBinary(const char *relative) {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(relative));
}

QString sampleDir() { return besideBinary("../share/graph-splatting/airlines"); }

} // namespace

QString sampleGraphPath() {
  const QString p = sampleDir() + QStringLiteral("/routes.csv");
  return QFileInfo::exists(p) ? p : QString();
}

QString sampleNodesPath() {
  const QString p = sampleDir() + QStringLiteral("/airports.csv");
  return QFileInfo::exists(p) ? p : QString();
}

QString defaultPluginDir() {
  const QString installed = besideBinary("../lib/graph-splatting/plugins");
  return QFileInfo(installed).isDir() ? installed : besideBinary("../plugins");
}

namespace {
bool gNoDisplay = false;
} // namespace

void setNoDisplay(bool on) { gNoDisplay = on; }
bool noDisplay() { return gNoDisplay; }

bool isBatchRun(const CommandLine &o) {
  return !o.render.isEmpty() || o.benchFrames > 0 || !o.screenshot.isEmpty() || !o.exportBends.isEmpty();
}

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Refuses output paths that cannot be written before anything is loaded or drawn.
QString checkOutputFile(const QString &option, const QString &path) {
  const QFileInfo fi(path);
  if (fi.isDir()) return QStringLiteral("%1 %2: is a folder, not a file").arg(option, path);
  if (!fi.absoluteDir().exists())
    return QStringLiteral("%1 %2: folder %3 does not exist").arg(option, path, fi.absolutePath());
  return {};
}

// The host's and the plug-in's warnings, each line with the program's name like ours.
class PrefixedLines : public std::streambuf {
public:
  explicit PrefixedLines(std::ostream &to) : to_(to) {}

protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (lineStart_) to_ << "splat-view: ";
    to_.put(static_cast<char>(c));
    lineStart_ = c == '\n';
    return c;
  }
  int sync() override {
    to_.flush();
    return 0;
  }

private:
  std::ostream &to_;
  bool lineStart_ = true;
};

class Run {
public:
  Run(const CommandLine &options, std::ostream &out, std::ostream &err)
      : o_(options), out_(out), err_(err), warningLines_(err), warnings_(&warningLines_), previousWarnings_(&mrv::warning()) {
    mrv::setWarningStream(&warnings_);
  }
  // Hidden first: taking the interactor out as the window goes would draw the view once more.
  ~Run() {
    if (window_) window_->hide();
    window_.reset();
    mrv::setWarningStream(previousWarnings_);
  }

  int exec() {
    clock_.start();
    const bool headless = isBatchRun(o_);

    if (!o_.render.isEmpty())
      if (QString e = checkOutputFile("--render", o_.render); !e.isEmpty()) return fail(kExitBadInput, e);
    if (!o_.screenshot.isEmpty())
      if (QString e = checkOutputFile("--screenshot", o_.screenshot); !e.isEmpty()) return fail(kExitBadInput, e);
    if (!o_.exportBends.isEmpty())
      if (QString e = checkOutputFile("--export-bends", o_.exportBends); !e.isEmpty()) return fail(kExitBadInput, e);
    if (!o_.dump.isEmpty() && QFileInfo::exists(o_.dump) && !QFileInfo(o_.dump).isDir())
      return fail(kExitBadInput, QStringLiteral("--dump %1: exists and is not a folder").arg(o_.dump));

    if (headless) {
      watchdog_ = std::make_unique<Watchdog>(timeoutSeconds(), clock_);
      watchdog_->setStage(QStringLiteral("starting"));
    }
    // Telling an edge list with coordinates apart reads the file's start, which may block.
    if (watchdog_ && !o_.graph.isEmpty())
      watchdog_->setStage(QStringLiteral("loading %1 (reading, 0% done)").arg(QFileInfo(o_.graph).fileName()));
    if (wantsStreamedRender(o_)) {
      const int code = streamRender(
          o_, err_,
          [&](const QString &what, double fraction) {
            showProgress(what, fraction);
            watchdog_->setStage(QStringLiteral("streaming %1 (%2% done)").arg(what).arg(int(fraction * 100)));
          });
      endProgressLine();
      return code;
    }
    if (int code = loadPlugins(); code != kExitOk) return code;
    if (gNoDisplay && !o_.screenshot.isEmpty())
      return fail(kExitBadInput, QStringLiteral("--screenshot %1: needs a display (DISPLAY is not set)").arg(o_.screenshot));
    if (gNoDisplay && o_.bundle)
      return fail(kExitBadInput, QStringLiteral("--bundle needs OpenGL, and there is no display (DISPLAY is not set); "
                                                "run under a virtual display (xvfb-run)"));

    window_ = std::make_unique<MainWindow>();
    window_->setCpuThreads(o_.cpuThreads);
    window_->setCpuEngine(useCpuEngine());
    // Saved and measured frames are always full ones.
    window_->setNavigationPreview(!o_.fullFrames && !headless);
    window_->setViewKind(o_.view);
    window_->setPanelDefaults(o_.panelDefaults);
    if (!o_.interactor.isEmpty() && o_.interactor != QLatin1String(kNoInteractor) &&
        !window_->interactorNames().contains(o_.interactor)) {
      QStringList offered = window_->interactorNames();
      offered.push_back(kNoInteractor);
      return fail(kExitBadInput, QStringLiteral("--interactor %1: not offered for the %2; offered: %3")
                                     .arg(o_.interactor, QString::fromStdString(window_->view()->name()),
                                          offered.join(", ")));
    }
    if (o_.size.isValid())
      if (int code = applySize(); code != kExitOk) return code;
    if (o_.background) window_->setBackgroundColor(*o_.background);
    // Shown before the graph arrives, so that the view is fitted at its final size. Without a
    // display nothing would see the widgets: laid out as shown, but never painted.
    if (gNoDisplay) {
      window_->setAttribute(Qt::WA_DontShowOnScreen);
      window_->setUpdatesEnabled(false);
    }
    window_->show();

    if (int code = loadGraph(headless); code != kExitOk) return code;
    if (!o_.interactor.isEmpty()) window_->selectInteractor(o_.interactor);
    {
      // Each setting asks the view for a frame; the frame asked for below draws them all.
      mrv::GlMainWidget *w = window_->glWidget();
      w->setUpdatesEnabled(false);
      int code = applySettings();
      // After the settings: they choose whether edges or nodes are splatted, and so weighed.
      if (code == kExitOk && !o_.weight.isEmpty())
        if (QString e = window_->setWeight(o_.weight); !e.isEmpty())
          code = fail(kExitBadInput, QStringLiteral("--weight %1: %2").arg(o_.weight, e));
      w->setUpdatesEnabled(true);
      if (code != kExitOk) return code;
    }
    if (o_.bundle && !o_.bundling.weight.empty()) {
      // Refused as --weight refuses a missing property: bad input, before anything is drawn.
      const QString weight = QString::fromStdString(o_.bundling.weight);
      const QStringList choices = weightChoices(window_->graph(), true);
      if (!choices.contains(weight))
        return fail(kExitBadInput, QStringLiteral("--bundle-set weight=%1: no numeric edge property '%1'; edge weights: %2")
                                       .arg(weight, choices.isEmpty() ? QStringLiteral("none") : choices.join(", ")));
    }
    if (!o_.dump.isEmpty() && !window_->splattingComponent())
      return fail(kExitBadInput, QStringLiteral("--dump %1: needs a splatting interactor, not '%2'")
                                     .arg(o_.dump, window_->currentInteractorName()));
    if (o_.legend && !window_->splattingComponent())
      return fail(kExitBadInput, QStringLiteral("--legend needs a splatting interactor, not '%1'")
                                     .arg(window_->currentInteractorName()));

    if (!headless) {
      if (o_.bundle) QTimer::singleShot(0, window_.get(), [this] { window_->bundleEdges(o_.bundling, true); });
      return QApplication::exec();
    }

    watchdog_->setStage(window_->splattingComponent() ? QStringLiteral("waiting for the splatting's first frame")
                                                      : QStringLiteral("waiting for the view's first frame"));
    waitForFirstFrame();
    if (const mrv::GraphSplattingInteractorComponent *c = window_->splattingComponent(); c && !c->lastFrame().failure.empty())
      return fail(kExitFailure, QStringLiteral("the splatting is off: %1").arg(QString::fromStdString(c->lastFrame().failure)));
    if (const QString e = undrawableFrame(); !e.isEmpty()) return fail(kExitFailure, e);
    if (o_.bundle)
      if (int code = bundle(); code != kExitOk) return code;
    if (!o_.exportBends.isEmpty()) {
      watchdog_->setStage(QStringLiteral("writing --export-bends %1").arg(o_.exportBends));
      int code = kExitFailure;
      if (const QString e = window_->exportBends(o_.exportBends, &code); !e.isEmpty())
        return fail(code, QStringLiteral("--export-bends ") + e);
    }
    if (o_.benchFrames > 0) {
      watchdog_->setStage(QStringLiteral("drawing the --bench frames"));
      bench();
    }
    if (!o_.render.isEmpty())
      if (int code = render(); code != kExitOk) return code;
    if (!o_.screenshot.isEmpty()) {
      watchdog_->setStage(QStringLiteral("writing --screenshot %1").arg(o_.screenshot));
      // Let the dock and tool bars settle and paint before the grab.
      QApplication::processEvents();
      if (int code = writePng("--screenshot", o_.screenshot, window_->grabWindow()); code != kExitOk) return code;
    }
    watchdog_->setStage(QStringLiteral("closing the window"));
    return kExitOk;
  }

private:
  // Why the splatting's frame cannot be written as a picture of the graph, or empty: every element
  // of the splatted kind left out for its weight or positions (the warnings said which), or a
  // field that left float's range after all.
  QString undrawableFrame() const {
    if (o_.render.isEmpty() && o_.dump.isEmpty()) return {};
    const mrv::GraphSplattingInteractorComponent *c = window_->splattingComponent();
    if (!c || !c->lastFrame().drawn) return {};
    const QString option = o_.render.isEmpty() ? QStringLiteral("--dump ") + o_.dump : QStringLiteral("--render ") + o_.render;
    const QString kind = c->lastFrameValue().settings.edges ? QStringLiteral("edges") : QStringLiteral("nodes");
    if (c->splattedElements() > 0 && c->drawableElements() == 0)
      return QStringLiteral("%1: nothing to draw: all %2 %3 are left out, their weights or positions not fitting "
                            "the float pipeline")
          .arg(option).arg(c->splattedElements()).arg(kind);
    const float lo = c->lastFrame().min, hi = c->lastFrame().max;
    if (!std::isfinite(lo) || !std::isfinite(hi))
      return QStringLiteral("%1: the field left float's range (minimum %2, maximum %3); no picture is written")
          .arg(option, QString::number(lo), QString::number(hi));
    return {};
  }

  int fail(int code, const QString &message) {
    endProgressLine();
    err_ << "splat-view: " << message.toStdString() << std::endl;
    return code;
  }

  int timeoutSeconds() const { return o_.timeoutSeconds > 0 ? o_.timeoutSeconds : kDefaultTimeoutSeconds; }

  // Progress of work that has run for more than a second, on one rewritten line of a terminal.
  void showProgress(const QString &what, double fraction) {
    if (!progressToTerminal_ || clock_.elapsed() < 1000) return;
    const QString line = QStringLiteral("splat-view: %1 %2%").arg(what).arg(int(fraction * 100));
    err_ << "\r" << line.leftJustified(progressWidth_).toStdString() << std::flush;
    progressWidth_ = std::max(progressWidth_, int(line.size()));
    if (watchdog_) watchdog_->setProgressLineOpen(true);
  }
  void endProgressLine() {
    if (progressWidth_ == 0) return;
    err_ << "\n";
    progressWidth_ = 0;
    if (watchdog_) watchdog_->setProgressLineOpen(false);
  }

  int loadPlugins() {
    const QString dir = o_.pluginDir.isEmpty() ? defaultPluginDir() : o_.pluginDir;
    if (!QFileInfo(dir).isDir()) {
      // The build's own folder may be gone in an installed copy; the linked plug-in still registers.
      if (o_.pluginDir.isEmpty()) return kExitOk;
      return fail(kExitBadInput, QStringLiteral("--plugins %1: no such folder").arg(dir));
    }
    const unsigned loaded = mrv::PluginLister::loadPluginsFromDir(dir.toStdString());
    if (!o_.pluginDir.isEmpty() && loaded == 0)
      return fail(kExitBadInput, QStringLiteral("--plugins %1: no plug-in library could be loaded from it").arg(dir));
    return kExitOk;
  }

  // The CPU engine where asked, or (auto) without a display or on a software rasteriser.
  bool useCpuEngine() const {
    switch (o_.engine) {
    case EngineChoice::Cpu: return true;
    case EngineChoice::Gl: return false;
    case EngineChoice::Auto: break;
    }
    if (gNoDisplay) return true;
    mrv::GlMainWidget::getFirstQGLWidget()->makeCurrent();
    const GLubyte *renderer = glGetString(GL_RENDERER);
    return renderer && mrv::isSoftwareRenderer(reinterpret_cast<const char *>(renderer));
  }

  int applySize() {
    const quint64 budget = o_.memoryBudgetMiB > 0 ? quint64(o_.memoryBudgetMiB) << 20 : defaultMemoryBudget();
    // Without a display no OpenGL limits apply: the CPU engine's images are bounded by the budget.
    GlSizeLimits limits{1 << 16, 1 << 16, 1 << 16, 1 << 16, {}};
    if (!gNoDisplay) {
      // The limits need a current context; the first GL widget owns the one all views share.
      mrv::GlMainWidget::getFirstQGLWidget()->makeCurrent();
      const mrv::OpenGlConfigManager &gl = mrv::OpenGlConfigManager::getInst();
      GLint maxRenderbuffer = 0;
      if (GLEW_EXT_framebuffer_object) glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &maxRenderbuffer);
      limits = GlSizeLimits{gl.maxTextureSize(), gl.maxViewportWidth(), gl.maxViewportHeight(), maxRenderbuffer, {}};
      limits.textureFits = [](qint64 w, qint64 h, bool floatFormat) {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, floatFormat ? GL_RGBA32F : GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA,
                     floatFormat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        return width == w;
      };
    }
    if (QString e = checkViewSize(o_.size.width(), o_.size.height(), budget, limits); !e.isEmpty())
      return fail(kExitBadInput, e);
    window_->setViewPixelSize(o_.size);
    return kExitOk;
  }

  int loadGraph(bool headless) {
    QString path = o_.graph, nodes = o_.nodes;
    if (path.isEmpty()) {
      path = sampleGraphPath();
      nodes = sampleNodesPath();
      if (path.isEmpty()) {
        if (!headless) return kExitOk; // an empty window; File > Open still works
        return fail(kExitBadInput, QStringLiteral("no GRAPH given and the sample network is missing (%1)")
                                       .arg(sampleDir() + QStringLiteral("/routes.csv")));
      }
    }
    GraphLoadJob::setPositionAttributes(o_.positionX, o_.positionY);
    GraphLoadJob job(path, nodes, headless ? nullptr : window_.get());
    const QString file = QFileInfo(path).fileName();
    QTimer poll;
    if (headless) {
      QObject::connect(&poll, &QTimer::timeout, [&] {
        QString stage;
        const double fraction = job.progressFraction(&stage);
        showProgress(QStringLiteral("%1: %2").arg(file, stage.isEmpty() ? QStringLiteral("Loading") : stage), fraction);
      });
      poll.start(250);
      // The job's progress is kept under its own lock: safe to read from the watchdog's thread.
      watchdog_->setStage([&job, file] {
        QString stage;
        const double fraction = job.progressFraction(&stage);
        return QStringLiteral("loading %1 (%2, %3% done)")
            .arg(file, stage.isEmpty() ? QStringLiteral("reading") : stage)
            .arg(int(fraction * 100));
      });
    }
    job.waitForFinished();
    if (watchdog_) watchdog_->setStage(QStringLiteral("drawing the first frame of %1").arg(file));
    poll.stop();
    endProgressLine();
    GraphLoadOutcome &outcome = job.outcome();
    if (outcome.cancelled) return headless ? fail(kExitFailure, QStringLiteral("loading cancelled")) : kExitOk;
    if (!outcome.ok()) return fail(kExitBadInput, outcome.error);

    if (o_.view == ViewKind::Scatter && (!o_.xAxis.isEmpty() || !o_.yAxis.isEmpty())) {
      const QStringList choices = axisChoices(outcome.loaded.graph.get(), outcome.loaded.numericNodeProperties);
      for (const QString &axis : {o_.xAxis, o_.yAxis}) {
        if (choices.contains(axis)) continue;
        return fail(kExitBadInput, QStringLiteral("--axes %1,%2: %3 has no numeric node property '%4'; axes: %5")
                                       .arg(o_.xAxis, o_.yAxis, QFileInfo(path).fileName(), axis, choices.join(", ")));
      }
      window_->setAxes(o_.xAxis, o_.yAxis);
    }
    for (const std::string &w : outcome.loaded.warnings) err_ << "splat-view: " << w << std::endl;
    QString name = QFileInfo(path).fileName();
    if (!nodes.isEmpty()) name += QStringLiteral(" + ") + QFileInfo(nodes).fileName();
    window_->setGraph(std::move(outcome.loaded), name);
    if (o_.graph.isEmpty()) presentSample();
    return kExitOk;
  }

  // The sample airline network as the viewer shows it first: framed on the contiguous states
  // (Alaska, Hawaii and the territories would shrink them to a corner; View > Fit shows them),
  // with the look chosen for that framing. Options given on the command line apply after it.
  void presentSample() {
    if (o_.view != ViewKind::NodeLink) return;
    window_->setFrame(mrv::BoundingBox(mrv::Coord(-125.f, 24.f, 0.f), mrv::Coord(-66.5f, 49.5f, 0.f)));
    if (!o_.panelDefaults) window_->applyLook();
  }

  int applySettings() {
    if (o_.settings.empty() && o_.colors.empty() && !o_.blocks) return kExitOk;
    QWidget *panel = window_->settingsPanel();
    if (!panel)
      return fail(kExitBadInput, QStringLiteral("--set, --colors and --blocks need an interactor with a settings "
                                                "panel; '%1' has none")
                                     .arg(window_->currentInteractorName()));
    for (const ControlSetting &s : o_.settings)
      if (QString e = setPanelControl(panel, s.name, s.value); !e.isEmpty()) return fail(kExitBadInput, e);
    if (!o_.colors.empty() || o_.blocks)
      if (QString e = setPanelColorScale(panel, o_.colors, !o_.blocks); !e.isEmpty()) return fail(kExitBadInput, e);
    return kExitOk;
  }

  // The first frame the splatting drew, or with another interactor (or none) the first frame;
  // the watchdog bounds the wait.
  void waitForFirstFrame() {
    if (gNoDisplay) {
      drawWithoutDisplay();
      return;
    }
    mrv::GlMainWidget *w = window_->glWidget();
    const bool splatting = window_->splattingComponent() != nullptr;
    QEventLoop loop;
    bool done = false;
    QObject::connect(w, &mrv::GlMainWidget::frameDrawn, &loop, [&](bool interactorDrew) {
      // A splatting that is off (a program or target the driver rejected) will not draw.
      // The viewer's look may choose its mapping from this frame and draw another one.
      if (!splatting || (interactorDrew && window_->splattingComponent()->lastFrame().drawn && !window_->lookPending()) ||
          !window_->splattingComponent()->lastFrame().failure.empty()) {
        done = true;
        loop.quit();
      }
    });
    // A frame starts the splatting's timer; ask for one in case nothing is pending.
    QTimer::singleShot(0, w, [w] { w->draw(true); });
    // Kept so that --render saves the frame waited for rather than drawing one more.
    w->setKeepFrameImage(true);
    if (!done) loop.exec();
    w->setKeepFrameImage(false);
  }

  // Bundles the shown edges, its progress on the terminal as a load's, each iteration in the
  // watchdog's message.
  int bundle() {
    auto done = std::make_shared<std::atomic<int>>(0), total = std::make_shared<std::atomic<int>>(o_.bundling.iterations);
    watchdog_->setStage([done, total] {
      return QStringLiteral("bundling edges (%1 of %2 iterations done)").arg(done->load()).arg(total->load());
    });
    const mrv::BundlingResult r = window_->bundleEdges(o_.bundling, false, [&](int d, int t) {
      done->store(d);
      total->store(t);
      showProgress(QStringLiteral("bundling edges"), t > 0 ? double(d) / t : 0.0);
    });
    endProgressLine();
    watchdog_->setStage(QStringLiteral("showing the bundled edges"));
    if (r.status != mrv::BundlingResult::Done) return fail(kExitFailure, QString::fromStdString(r.message));
    err_ << "splat-view: " << r.message << std::endl;
    return kExitOk;
  }

  // Without a display only the CPU engine draws, called directly: the widget never paints.
  bool drawWithoutDisplay() {
    mrv::GraphSplattingInteractorComponent *c = window_->splattingComponent();
    if (!c) return false;
    QApplication::processEvents();
    return c->drawWithoutGl(window_->glWidget());
  }

  // The bench times whole frames: an unchanged view would otherwise reuse its field.
  void discardKeptField() {
    if (mrv::GraphSplattingInteractorComponent *c = window_->splattingComponent()) c->discardKeptField();
  }

  // Frames of the CPU engine, through the view (its picture shown) or, without a display, drawn
  // directly: whole frames and each stage.
  void benchCpu() {
    mrv::GraphSplattingInteractorComponent *c = window_->splattingComponent();
    mrv::GlMainWidget *w = window_->glWidget();
    std::vector<double> frameMs;
    std::map<std::string, std::vector<double>> stages;
    for (int i = 0; i < o_.benchFrames && c; ++i) {
      QElapsedTimer t;
      t.start();
      if (gNoDisplay) {
        c->drawWithoutGl(w);
      } else {
        w->draw(true);
        w->makeCurrent();
        glFinish();
      }
      frameMs.push_back(t.nsecsElapsed() / 1e6);
      if (!c->cpuFrame()) continue;
      const splat::StageTimes &st = c->cpuFrame()->times;
      const mrv::CpuDensityStats &d = *c->cpuDensityStats();
      for (const auto &[name, v] : {std::pair<const char *, double>{"density selection", d.selectionMs},
                                    {"density geometry", d.geometryMs}, {"density raster", d.rasterMs},
                                    {"blur and range", st.blur}, {"mean colours", st.meanColors},
                                    {"colour blur", st.colorBlur},
                                    {"mapping, relief and composition", st.composition}})
        stages[name].push_back(v);
    }
    const auto ms = [](double v) { return QString::number(v, 'f', 3).toStdString(); };
    out_ << "bench: " << o_.benchFrames << " frames, " << w->widthInPixels() << "x" << w->heightInPixels() << ", "
         << window_->view()->name() << ", CPU engine, " << c->cpuThreads() << " threads"
         << (gNoDisplay ? ", no display" : "") << "\n"
         << "median frame time: " << ms(median(frameMs)) << " ms\n"
         << "median CPU time per stage:\n";
    for (const auto &[name, times] : stages) out_ << "  " << name << ": " << ms(median(times)) << " ms\n";
    out_.flush();
  }

  void bench() {
    if (window_->cpuEngine() && window_->splattingComponent()) return benchCpu();
    mrv::GlMainWidget *w = window_->glWidget();
    w->makeCurrent();
    const bool timerQueries = GLEW_VERSION_3_3 || GLEW_ARB_timer_query || GLEW_EXT_timer_query;
    GLuint query = 0;
    if (timerQueries) glGenQueries(1, &query);
    std::vector<double> frameMs, wallMs, gpuMs;
    for (int i = 0; i < o_.benchFrames; ++i) {
      QElapsedTimer wall;
      wall.start();
      w->makeCurrent();
      if (query) glBeginQuery(GL_TIME_ELAPSED, query);
      discardKeptField();
      w->draw(true);
      w->makeCurrent();
      if (query) glEndQuery(GL_TIME_ELAPSED);
      glFinish();
      wallMs.push_back(wall.nsecsElapsed() / 1e6);
      frameMs.push_back(w->lastFrameMilliseconds());
      if (query) {
        GLuint64 ns = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
        gpuMs.push_back(ns / 1e6);
      }
    }
    if (query) glDeleteQueries(1, &query);

    // Per pass, in as many further frames: the profiler's queries and the whole-frame query
    // above cannot be active together.
    mrv::GlProfiler &profiler = mrv::GlProfiler::instance();
    profiler.clear();
    profiler.setEnabled(true);
    for (int i = 0; i < o_.benchFrames; ++i) {
      discardKeptField();
      w->draw(true);
      w->makeCurrent();
      profiler.collect();
    }
    profiler.setEnabled(false);
    QApplication::processEvents();

    const auto ms = [](double v) { return QString::number(v, 'f', 3).toStdString(); };
    out_ << "bench: " << o_.benchFrames << " frames, " << w->widthInPixels() << "x" << w->heightInPixels() << ", "
         << window_->view()->name() << ", interactor " << window_->currentInteractorName().toStdString() << "\n"
         << "median frame time: " << ms(median(frameMs)) << " ms (frame as timed by the view)\n"
         << "median wall time: " << ms(median(wallMs)) << " ms (frame, buffer swap and glFinish)\n";
    if (query)
      out_ << "median GPU time: " << ms(median(gpuMs)) << " ms (timer query around the whole frame)\n";
    else
      out_ << "median GPU time: not measured (no timer queries in this OpenGL implementation)\n";
    const bool gpu = !profiler.gpuTimes().empty();
    const auto &passes = gpu ? profiler.gpuTimes() : profiler.cpuTimes();
    if (!passes.empty()) out_ << "median " << (gpu ? "GPU" : "CPU") << " time per pass:\n";
    for (const auto &[pass, times] : passes) out_ << "  " << pass << ": " << ms(median(times)) << " ms\n";
    out_.flush();
    profiler.clear();
  }

  int render() {
    mrv::GlMainWidget *w = window_->glWidget();
    // The frame waited for, unless the benchmark drew others since.
    QImage frame;
    if (gNoDisplay) {
      const mrv::GraphSplattingInteractorComponent *c = window_->splattingComponent();
      if (!c || !c->cpuFrame()) return fail(kExitFailure, QStringLiteral("--render %1: no frame was drawn").arg(o_.render));
      frame = opaqueImage(imageOf(c->cpuFrame()->image));
    } else {
      frame = opaqueImage(w->lastFrameImage().isNull() ? w->grabImage() : w->lastFrameImage());
    }
    // Drawn after the grab, so that the legend shows the range of the frame it is painted on.
    if (o_.legend)
      frame = withLegend(frame, window_->currentLegendContent(), window_->font(), w->devicePixelRatioF(),
                         window_->legendCorner());
    watchdog_->setStage(QStringLiteral("writing --render %1").arg(o_.render));
    if (o_.dump.isEmpty()) return writeImage("--render", o_.render, frame, o_.renderFormat);
    // The picture and the dump are replaced together: a run that fails or is stopped while
    // writing leaves the earlier ones.
    AtomicFileSet set;
    QString why;
    const QByteArray picture = encodeImage(frame, o_.renderFormat, &why);
    if (picture.isEmpty()) return fail(kExitFailure, QStringLiteral("--render %1: %2").arg(o_.render, why));
    if (!set.stage(o_.render, picture)) return fail(set.status().exitCode(), QStringLiteral("--render ") + set.status().error);
    watchdog_->setStage(QStringLiteral("writing --dump %1").arg(o_.dump));
    if (!QFileInfo::exists(o_.dump)) watchdog_->removeIfEmpty(o_.dump);
    if (const WriteStatus s = makeFolders(o_.dump); !s.ok()) return fail(s.exitCode(), QStringLiteral("--dump ") + s.error);
    const mrv::GraphSplattingInteractorComponent *component = window_->splattingComponent();
    int code = kExitFailure;
    const QString e = writeDump(o_.dump, w, *component, frame, panelSettings(window_->settingsPanel()), &code, &set);
    if (!e.isEmpty()) return fail(code, QStringLiteral("--dump ") + e);
    return kExitOk;
  }

  int writePng(const char *option, const QString &path, const QImage &image) {
    return writeImage(option, path, image, "png");
  }
  int writeImage(const char *option, const QString &path, const QImage &image, const QByteArray &format) {
    QString why;
    const QByteArray png = encodeImage(image, format, &why);
    if (png.isEmpty()) return fail(kExitFailure, QStringLiteral("%1 %2: %3").arg(option, path, why));
    const WriteStatus s = writeFileAtomically(path, png);
    if (!s.ok()) return fail(s.exitCode(), QStringLiteral("%1 %2").arg(option, s.error));
    return kExitOk;
  }

  const CommandLine &o_;
  std::ostream &out_;
  std::ostream &err_;
  PrefixedLines warningLines_;
  std::ostream warnings_;
  std::ostream *previousWarnings_;
  QElapsedTimer clock_;
  const bool progressToTerminal_ = &err_ == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  int progressWidth_ = 0;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Watchdog> watchdog_; // headless runs only
};

} // namespace

int runCommandLine(const QStringList &arguments, std::ostream &out, std::ostream &err) {
  const ParsedCommandLine parsed = parseCommandLine(arguments);
  if (!parsed.ok()) {
    err << "splat-view: " << parsed.error.toStdString() << "\nTry 'splat-view --help'." << std::endl;
    return kExitBadInput;
  }
  if (parsed.options.help) {
    out << parsed.helpText.toStdString();
    out.flush();
    return kExitOk;
  }
  return Run(parsed.options, out, err).exec();
}

} // namespace splat
