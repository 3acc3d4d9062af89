#include "app/Watchdog.h"

#include "core/AtomicWrite.h"

#include <QFile>

#include <chrono>

#include <unistd.h>

namespace splat {

Watchdog::Watchdog(int seconds, const QElapsedTimer &since) : seconds_(seconds), since_(since) {
  thread_ = std::thread([this] { run(); });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::setStage(const QString &stage) {
  setStage([stage] { return stage; });
}

void Watchdog::setStage(std::function<QString()> describe) {
  std::lock_guard<std::mutex> lock(mutex_);
  describe_ = std::move(describe);
}

void Watchdog::setProgressLineOpen(bool open) {
  std::lock_guard<std::mutex> lock(mutex_);
  progressLine_ = open;
}

void Watchdog::removeIfEmpty(const QString &folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folders_.push_back(QFile::encodeName(folder));
}

void Watchdog::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(seconds_) * 1000 - since_.elapsed());
  if (wake_.wait_until(lock, deadline, [this] { return stopping_; })) return;
  lock.release(); // held until the process ends: no stage changes under the message
  expire();
}

void Watchdog::expire() {
  // First, so that nothing half-written survives whatever follows.
  removeTemporaryFiles();
  for (const QByteArray &folder : folders_) ::rmdir(folder.constData());
  const QString stage = describe_ ? describe_() : QStringLiteral("starting");
  const QByteArray message = (progressLine_ ? QByteArray("\n") : QByteArray()) +
                             QStringLiteral("splat-view: --timeout %1: gave up after %2 s %3\n")
                                 .arg(seconds_)
                                 .arg(since_.elapsed() / 1000.0, 0, 'f', 1)
                                 .arg(stage)
                                 .toLocal8Bit();
  for (qint64 done = 0; done < message.size();) {
    const ssize_t n = ::write(STDERR_FILENO, message.constData() + done, size_t(message.size() - done));
    if (n <= 0) break;
    done += n;
  }
  // Not exit(): destructors and handlers would run against a run still in progress.
  ::_exit(1);
}

} // namespace splat
