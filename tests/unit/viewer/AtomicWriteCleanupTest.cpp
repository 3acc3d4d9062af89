// What the atomic writer leaves behind when things go wrong: a flush or close that fails is a
// failed write with nothing under the final name; a process ended by a signal while writing
// leaves no temporary; temporaries of processes that no longer run are swept by the next write.
#include "core/AtomicWrite.h"
#include "support/WriteFailureSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden names in dir that look like the writer's temporaries.
QStringList temporariesIn(const QString &dir) {
  QStringList out;
  for (const QString &e : writetest::entriesBut(dir, {}))
    if (e.contains(".splat-tmp-")) out.push_back(e);
  return out;
}

// The failing calls and what they fail with, set per case.
int injectedErrno = 0;
int failingFsync(int) {
  errno = injectedErrno;
  return -1;
}
// As the system does: the descriptor is released even when close reports an error.
int failingClose(int fd) {
  ::close(fd);
  errno = injectedErrno;
  return -1;
}

class FlushCallsGuard {
public:
  FlushCallsGuard() : saved_(splat::fileFlushCalls()) {}
  ~FlushCallsGuard() { splat::fileFlushCalls() = saved_; }

private:
  splat::FileFlushCalls saved_;
};

TEST(AtomicWriteFlush, AFailedFsyncOrCloseIsAFailedWriteWithNothingUnderTheName) {
  struct Row {
    const char *name;
    bool fsyncFails, closeFails;
    int error;
    int exitCode;
  };
  const Row rows[] = {
      {"fsync: I/O error", true, false, EIO, 1},
      {"fsync: no space (delayed allocation)", true, false, ENOSPC, 1},
      {"close: I/O error (a network file system's deferred write)", false, true, EIO, 1},
      {"close: quota exceeded", false, true, EDQUOT, 1},
  };
  for (const Row &row : rows) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.name << (replacing ? ", replacing a file" : ", a new file"));
      QTemporaryDir dir;
      const QString path = dir.filePath("frame.png");
      if (replacing) {
        ASSERT_TRUE(splat::writeFileAtomically(path, QByteArray("previous")).ok());
      }
      splat::WriteStatus s;
      {
        FlushCallsGuard guard;
        injectedErrno = row.error;
        if (row.fsyncFails) splat::fileFlushCalls().fsync = failingFsync;
        if (row.closeFails) splat::fileFlushCalls().close = failingClose;
        s = splat::writeFileAtomically(path, QByteArray(5000, 'p'));
      }
      EXPECT_FALSE(s.ok());
      EXPECT_EQ(s.errorNumber, row.error);
      EXPECT_EQ(s.exitCode(), row.exitCode);
      EXPECT_EQ(s.error, path + ": " + QString::fromLocal8Bit(std::strerror(row.error)));
      if (replacing)
        EXPECT_EQ(contents(path), QByteArray("previous"));
      else
        EXPECT_FALSE(QFile::exists(path));
      EXPECT_EQ(writetest::entriesBut(dir.path(), replacing ? QStringList{"frame.png"} : QStringList{}), QStringList());
    }
  }
}

// A process's start in clock ticks since boot, read here independently of the writer.
unsigned long long startTicks(const std::string &pid = "self") {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;
  return std::stoull(field);
}

pid_t finishedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

void plant(const QString &path, bool backdate) {
  ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString();
  if (!backdate) return;
  // As left by a run a minute ago.
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(AtomicWriteSweep, TheFirstWriteIntoAFolderRemovesOnlyOldTemporariesOfProcessesGone) {
  QTemporaryDir dir;
  const QString me = QString::number(::getpid()), ticks = QString::number(startTicks());
  const QString gone = QString::number(finishedProcess());
  // Another process, still running (and so maybe still writing).
  const pid_t running = ::fork();
  if (running == 0) {
    for (;;) ::pause();
  }
  const QString other = QString::number(running), otherTicks = QString::number(startTicks(other.toStdString()));
  const struct {
    const char *why;
    QString name;
    bool backdate;
    bool swept;
  } rows[] = {
      {"its process has ended", ".frame.png.splat-tmp-" + gone + "-" + ticks + "-k3x9", true, true},
      {"another target, same rule", ".density.npy.splat-tmp-" + gone + "-12-zz", true, true},
      {"its pid now names a process started at another time", ".frame.png.splat-tmp-" + me + "-1-abc", true, true},
      {"another process still running wrote it", ".frame.png.splat-tmp-" + other + "-" + otherTicks + "-abc", true, false},
      {"this process is still writing it", ".frame.png.splat-tmp-" + me + "-" + ticks + "-abc", true, false},
      {"younger than this process", ".field.npy.splat-tmp-" + gone + "-" + ticks + "-new", false, false},
      {"another program's temporary", ".frame.png.tmp-k3x9", true, false},
      {"not hidden", "frame.png.splat-tmp-" + gone + "-" + ticks + "-k3x9", true, false},
      {"no random part", ".frame.png.splat-tmp-" + gone + "-" + ticks + "-", true, false},
  };
  for (const auto &row : rows) plant(dir.filePath(row.name), row.backdate);
  // A folder named the same way is no temporary of ours.
  const QString folder = ".plot.png.splat-tmp-" + gone + "-" + ticks + "-dir";
  ASSERT_TRUE(QDir(dir.path()).mkdir(folder));

  ASSERT_TRUE(splat::writeFileAtomically(dir.filePath("frame.png"), QByteArray("new frame")).ok());
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  for (const auto &row : rows)
    EXPECT_EQ(QFile::exists(dir.filePath(row.name)), !row.swept) << row.why << ": " << row.name.toStdString();
  EXPECT_TRUE(QFileInfo(dir.filePath(folder)).isDir());
  EXPECT_EQ(contents(dir.filePath("frame.png")), QByteArray("new frame"));
}

// A child that stages one file whole, then stops inside the second one's flush and tells the
// parent through the pipe; the parent then signals it.
int readyPipe[2];
int stopInSecondFlush(int fd) {
  static int calls = 0;
  if (++calls < 2) return ::fsync(fd);
  const char ready = 'r';
  (void)!::write(readyPipe[1], &ready, 1);
  for (;;) ::pause();
}

TEST(AtomicWriteSignals, AProcessEndedWhileWritingLeavesNoTemporary) {
  const struct {
    int signo;
    int temporariesLeft; // SIGKILL cannot be caught: what the sweep is for
  } rows[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGHUP, 0}, {SIGKILL, 2}};
  for (const auto &row : rows) {
    SCOPED_TRACE(strsignal(row.signo));
    QTemporaryDir dir;
    const QString a = dir.filePath("density.npy"), b = dir.filePath("field.npy");
    ASSERT_TRUE(splat::writeFileAtomically(a, QByteArray("previous density")).ok());
    ASSERT_EQ(::pipe(readyPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      splat::fileFlushCalls().fsync = stopInSecondFlush;
      splat::AtomicFileSet set;
      set.stage(a, QByteArray(100000, 'd'));
      set.stage(b, QByteArray(100000, 'f'));
      ::_exit(3); // not reached
    }
    char ready = 0;
    ASSERT_EQ(::read(readyPipe[0], &ready, 1), 1) << "the child did not reach the second flush";
    ::close(readyPipe[0]);
    ::close(readyPipe[1]);
    EXPECT_EQ(temporariesIn(dir.path()).size(), 2) << "both files are being written when the signal comes";
    ASSERT_EQ(::kill(child, row.signo), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), row.signo) << "the signal stays the cause of the end";
    EXPECT_EQ(temporariesIn(dir.path()).size(), row.temporariesLeft) << temporariesIn(dir.path()).join(", ").toStdString();
    EXPECT_EQ(contents(a), QByteArray("previous density"));
    EXPECT_FALSE(QFile::exists(b));
  }
}

} // namespace
