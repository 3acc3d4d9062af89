// Loading (and laying out) a graph on a worker thread, with progress and cancellation, so that
// the GUI thread keeps painting while a large file is read.
#pragma once

#include "core/GraphReader.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QProgressDialog;
class QWidget;

namespace splat {

struct GraphLoadOutcome {
  LoadedGraph loaded; // graph is null unless the load succeeded
  QString error;      // the reader's one-line message
  bool cancelled = false;
  bool ok() const { return loaded.graph != nullptr; }
};

class GraphLoadJob : public QObject {
  Q_OBJECT
public:
  // Starts at once. With a dialog parent, shows a progress dialog whose Cancel stops the load;
  // the dialog appears only when the load takes more than a moment.
  GraphLoadJob(const QString &path, const QString &nodesFile, QWidget *dialogParent, QObject *parent = nullptr);
  ~GraphLoadJob() override;

  const QString &path() const { return path_; }
  const QString &nodesFile() const { return nodesFile_; }
  // The node attributes holding positions for every later load (--positions); empty for the usual.
  static void setPositionAttributes(const QString &x, const QString &y);
  bool isFinished() const { return finished_; }
  // Asks the worker to stop at its next progress report.
  void cancel();
  // Valid once finished() was emitted; the caller may move the graph out.
  GraphLoadOutcome &outcome() { return *outcome_; }

  // The worker's latest report: the fraction done of the named stage.
  double progressFraction(QString *stage = nullptr) const;

  // Runs the event loop until the job has finished.
  void waitForFinished();

Q_SIGNALS:
  void finished();

private:
  void onProgress();

  QString path_, nodesFile_;
  std::shared_ptr<GraphLoadOutcome> outcome_;
  std::shared_ptr<std::atomic<bool>> cancelRequested_;
  // Latest progress from the worker, read by the GUI thread.
  struct Progress {
    std::mutex mutex;
    double fraction = 0;
    QString stage;
  };
  std::shared_ptr<Progress> progress_;
  QFutureWatcher<void> watcher_;
  QProgressDialog *dialog_ = nullptr;
  bool finished_ = false;
};

} // namespace splat
