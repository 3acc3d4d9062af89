// The hard bound of a headless run: a thread of its own that, when the bound is reached, says
// which stage the run was in, removes the temporaries of files being written and ends the
// process with status 1, whatever the run's own thread is doing (a read blocked on a pipe, a
// layout inside igraph, a long draw call). Nothing half-written is left: every output is
// written to a temporary first, and a folder the run created for its output is removed when
// still empty.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace splat {

class Watchdog {
public:
  // seconds counted from `since` (the run's start).
  Watchdog(int seconds, const QElapsedTimer &since);
  ~Watchdog();
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

  // What the run is doing, as the message ends: "loading big.csv (Reading, 40% done)". The
  // function form is called on the watchdog's thread at the bound, under its lock, so it must
  // only read state that other threads may read; setStage() waits for such a call to end.
  void setStage(const QString &stage);
  void setStage(std::function<QString()> describe);
  // A progress line is open on the terminal: the message starts on a line of its own.
  void setProgressLineOpen(bool open);
  // Removed at the bound when empty (a --dump folder made for this run).
  void removeIfEmpty(const QString &folder);

private:
  void run();
  [[noreturn]] void expire();

  const int seconds_;
  const QElapsedTimer since_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool progressLine_ = false;
  std::function<QString()> describe_;
  std::vector<QByteArray> folders_;
  std::thread thread_;
};

} // namespace splat
