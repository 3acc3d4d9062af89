#include "app/GraphLoadJob.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace splat {

namespace {
QString positionX, positionY; // GUI thread only; copied into each job's options
} // namespace

void GraphLoadJob::setPositionAttributes(const QString &x, const QString &y) {
  positionX = x;
  positionY = y;
}

GraphLoadJob::GraphLoadJob(const QString &path, const QString &nodesFile, QWidget *dialogParent, QObject *parent)
    : QObject(parent), path_(path), nodesFile_(nodesFile), outcome_(std::make_shared<GraphLoadOutcome>()),
      cancelRequested_(std::make_shared<std::atomic<bool>>(false)), progress_(std::make_shared<Progress>()) {
  if (dialogParent) {
    dialog_ = new QProgressDialog(tr("Loading %1…").arg(QFileInfo(path).fileName()), tr("Cancel"), 0, 1000,
                                  dialogParent);
    dialog_->setWindowTitle(tr("Opening graph"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(400);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    connect(dialog_, &QProgressDialog::canceled, this, &GraphLoadJob::cancel);
  }
  connect(&watcher_, &QFutureWatcher<void>::finished, this, [this] {
    finished_ = true;
    // A cancel that came after the worker's last check still wins: the user asked for nothing.
    if (cancelRequested_->load()) {
      outcome_->loaded = LoadedGraph();
      outcome_->error.clear();
      outcome_->cancelled = true;
    }
    if (dialog_) {
      dialog_->hide();
      dialog_->deleteLater();
      dialog_ = nullptr;
    }
    Q_EMIT finished();
  });

  // The worker owns shared copies only, so it may outlive this object safely.
  const std::shared_ptr<GraphLoadOutcome> outcome = outcome_;
  const std::shared_ptr<std::atomic<bool>> cancelled = cancelRequested_;
  const std::shared_ptr<Progress> progress = progress_;
  LoadOptions options;
  options.nodesFile = nodesFile;
  options.positionX = positionX;
  options.positionY = positionY;
  options.progress = [cancelled, progress](double fraction, const QString &stage) {
    {
      std::lock_guard<std::mutex> lock(progress->mutex);
      progress->fraction = fraction;
      progress->stage = stage;
    }
    return !cancelled->load();
  };
  watcher_.setFuture(QtConcurrent::run([path, options, outcome, cancelled] {
    try {
      outcome->loaded = loadGraph(path, options);
    } catch (const GraphLoadCancelled &) {
      outcome->cancelled = true;
    } catch (const GraphLoadError &e) {
      outcome->error = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc &) {
      outcome->error = QStringLiteral("%1: not enough memory to load the graph").arg(QFileInfo(path).fileName());
    } catch (const std::exception &e) {
      outcome->error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what()));
    }
    if (cancelled->load() && outcome->loaded.graph) {
      outcome->loaded = LoadedGraph();
      outcome->cancelled = true;
    }
  }));

  if (dialog_) {
    // Polled rather than signalled: the reader may report far more often than is worth painting.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &GraphLoadJob::onProgress);
    timer->start(50);
  }
}

GraphLoadJob::~GraphLoadJob() {
  cancel();
  // The worker writes into shared state only; waiting keeps thread-pool shutdown orderly.
  watcher_.waitForFinished();
  delete dialog_;
}

void GraphLoadJob::cancel() { cancelRequested_->store(true); }

void GraphLoadJob::onProgress() {
  if (!dialog_) return;
  double fraction;
  QString stage;
  {
    std::lock_guard<std::mutex> lock(progress_->mutex);
    fraction = progress_->fraction;
    stage = progress_->stage;
  }
  if (!stage.isEmpty()) dialog_->setLabelText(tr("%1: %2").arg(QFileInfo(path_).fileName(), stage));
  dialog_->setValue(qBound(0, int(fraction * 1000), 999));
}

double GraphLoadJob::progressFraction(QString *stage) const {
  std::lock_guard<std::mutex> lock(progress_->mutex);
  if (stage) *stage = progress_->stage;
  return progress_->fraction;
}

void GraphLoadJob::waitForFinished() {
  if (finished_) return;
  QEventLoop loop;
  connect(this, &GraphLoadJob::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace splat
