// A dump ended from outside while it writes: the built binary is stopped inside the dump (one of
// its files is a FIFO that the test opens and never reads, so the write blocks with the files
// before it staged), then signalled. SIGTERM leaves no temporary; SIGKILL cannot be caught,
// and the next dump into the folder sweeps what it left.
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

QStringList temporariesIn(const QString &dir) {
  QStringList out;
  for (const QString &e : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    if (e.contains(".splat-tmp-")) out.push_back(e);
  return out;
}

// splat-view with the arguments, its standard error into errPath.
pid_t spawnViewer(const QStringList &args, const QString &errPath) {
  std::vector<QByteArray> storage{QFile::encodeName(QCoreApplication::applicationDirPath() + "/splat-view")};
  for (const QString &a : args) storage.push_back(QFile::encodeName(a));
  std::vector<char *> argv;
  for (QByteArray &s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  const int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(e, 0) << std::strerror(e);
  return e == 0 ? pid : -1;
}

std::string fileText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

TEST(InterruptedDump, SigtermLeavesNoTemporaryAndTheNextDumpSweepsWhatSigkillLeft) {
  apptest::CsvGraph graph("id,x,y\nA,0,0\nB,10,10\nC,0,10\n", "source,target\nA,B\nB,C\n");
  const struct {
    int signo;
    bool leavesTemporaries;
  } rows[] = {{SIGTERM, false}, {SIGKILL, true}};
  for (const auto &row : rows) {
    SCOPED_TRACE(strsignal(row.signo));
    QTemporaryDir scratch;
    const QString dump = scratch.filePath("dump"), err = scratch.filePath("err.txt");
    ASSERT_TRUE(QDir().mkdir(dump));
    // field.npy (640 kB at 200x200) is written after density.npy has been staged.
    const QByteArray fifo = QFile::encodeName(dump + "/field.npy");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0) << std::strerror(errno);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    const QStringList args =
        graph.args() + QStringList{"--size", "200x200", "--render", scratch.filePath("v.png"), "--dump", dump};
    const pid_t viewer = spawnViewer(args, err);
    ASSERT_GT(viewer, 0);

    // Blocked inside the dump once the FIFO's buffer is full (the file's header takes a page
    // of the buffer on its own).
    bool blocked = false;
    for (int i = 0; i < 6000 && !blocked; ++i) {
      int queued = 0;
      blocked = ::ioctl(reader, FIONREAD, &queued) == 0 && queued > capacity - 4096;
      if (!blocked) {
        if (::waitpid(viewer, nullptr, WNOHANG) == viewer) break;
        QThread::msleep(10);
      }
    }
    EXPECT_TRUE(blocked) << fileText(err);
    EXPECT_FALSE(temporariesIn(dump).isEmpty()) << "density.npy is staged while field.npy is written";
    ::kill(viewer, row.signo);
    int status = 0;
    ASSERT_EQ(::waitpid(viewer, &status, 0), viewer);
    ::close(reader);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signo) << "status " << status << "\n" << fileText(err);
    const QStringList left = temporariesIn(dump);
    EXPECT_EQ(!left.isEmpty(), row.leavesTemporaries) << left.join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(dump + "/density.npy")) << "nothing replaced before the set was whole";

    // The next dump into the folder: a process started after those temporaries were written.
    ASSERT_EQ(::unlink(fifo.constData()), 0);
    QThread::msleep(100); // process start times are counted in clock ticks
    const pid_t later = spawnViewer(args, err);
    ASSERT_GT(later, 0);
    ASSERT_EQ(::waitpid(later, &status, 0), later);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << fileText(err);
    EXPECT_TRUE(temporariesIn(dump).isEmpty()) << temporariesIn(dump).join(", ").toStdString();
    EXPECT_TRUE(QFile::exists(dump + "/field.npy"));
  }
}

} // namespace
