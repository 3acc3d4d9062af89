#include "core/AtomicWrite.h"
#include "core/PngEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace splat {

namespace {

QString reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// Every byte or an errno; a short write is retried, as the next call reports the cause.
int writeAll(int fd, ByteSpan part) {
  const char *p = part.data;
  size_t left = part.size;
  while (left > 0) {
    // Linux moves at most about 2 GiB per call.
    const ssize_t n = ::write(fd, p, std::min<size_t>(left, size_t(1) << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    left -= size_t(n);
  }
  return 0;
}

// Writes, flushes to the device and closes; returns an errno or 0. Devices and FIFOs may not
// support fsync, which is no failure of the write.
int writeAndClose(int fd, const ByteProducer &produce, bool special) {
  const FileFlushCalls &calls = fileFlushCalls();
  int e = 0;
  produce([&](ByteSpan part) {
    if (!e) e = writeAll(fd, part);
    return e == 0;
  });
  if (!e && calls.fsync(fd) != 0 && !(special && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) e = errno;
  // close() can report a deferred write error (e.g. on network file systems).
  if (calls.close(fd) != 0 && !e && errno != EINTR) e = errno;
  return e;
}

// ---- Temporaries being written, removable from a signal handler ----------------------------
// Fixed storage and atomic states: a handler may neither allocate nor lock. A path too long
// for a slot, or a write beyond the slots, is still written; only a signal would leave it
// behind (for the next run's sweep).
constexpr int kTemporarySlots = 64;
enum SlotState : int { Free, Filling, Armed };
struct TemporarySlot {
  std::atomic<int> state{Free};
  char path[PATH_MAX];
};
TemporarySlot temporarySlots[kTemporarySlots];

constexpr int kCleanedSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(kCleanedSignals)];

void onTerminatingSignal(int signo, siginfo_t *info, void *context) {
  removeTemporaryFiles();
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    if (kCleanedSignals[i] != signo) continue;
    const struct sigaction &before = previousActions[i];
    if (before.sa_flags & SA_SIGINFO) {
      if (before.sa_sigaction) return before.sa_sigaction(signo, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      return before.sa_handler(signo);
    }
  }
  // The default action, so that the parent sees the signal as the cause of the end.
  ::signal(signo, SIG_DFL);
  ::raise(signo);
}

// Once, at the first temporary: a signal the process ignores stays ignored.
void installSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
      struct sigaction current {};
      if (::sigaction(kCleanedSignals[i], nullptr, &current) != 0) continue;
      if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
      previousActions[i] = current;
      struct sigaction mine {};
      mine.sa_sigaction = onTerminatingSignal;
      mine.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&mine.sa_mask);
      ::sigaction(kCleanedSignals[i], &mine, nullptr);
    }
  });
}

int armTemporary(const QByteArray &path) {
  installSignalCleanup();
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    int expected = Free;
    if (!temporarySlots[i].state.compare_exchange_strong(expected, Filling)) continue;
    std::memcpy(temporarySlots[i].path, path.constData(), size_t(path.size()) + 1);
    temporarySlots[i].state.store(Armed);
    return i;
  }
  return -1;
}

// After the temporary was renamed or removed: a signal in between finds nothing to remove.
void disarmTemporary(int slot) {
  if (slot >= 0) temporarySlots[slot].state.store(Free);
}

// ---- Naming, and sweeping what processes no longer running left ----------------------------
const char kTemporaryTag[] = ".splat-tmp-";

// A process's start in clock ticks since boot (field 22 of /proc/PID/stat); 0 when there is no
// such process.
unsigned long long processStartTicks(pid_t pid) {
  char file[64];
  std::snprintf(file, sizeof file, "/proc/%d/stat", int(pid));
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  // The command name (field 2) is in parentheses and may hold anything, ')' included.
  const char *p = std::strrchr(text, ')');
  if (!p) return 0;
  ++p;
  for (int field = 3; field < 22 && *p; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  return std::strtoull(p, nullptr, 10);
}

struct ThisProcess {
  pid_t pid = 0;
  unsigned long long startTicks = 0;
  timespec start{}; // wall clock
};

// Per process, not per load: a forked child is a process of its own.
const ThisProcess &thisProcess() {
  static std::mutex mutex;
  static ThisProcess cached;
  std::lock_guard<std::mutex> lock(mutex);
  if (cached.pid != ::getpid()) {
    cached.pid = ::getpid();
    cached.startTicks = processStartTicks(cached.pid);
    timespec now{}, boot{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));
    const double since = cached.startTicks && ticksPerSecond > 0
                             ? (double(boot.tv_sec) + boot.tv_nsec * 1e-9) - double(cached.startTicks) / ticksPerSecond
                             : 0.0;
    const double startWall = double(now.tv_sec) + now.tv_nsec * 1e-9 - std::max(0.0, since);
    cached.start.tv_sec = time_t(startWall);
    cached.start.tv_nsec = long((startWall - double(cached.start.tv_sec)) * 1e9);
  }
  return cached;
}

QByteArray temporaryBeside(const QByteArray &target) {
  const int slash = target.lastIndexOf('/');
  const QByteArray dir = slash < 0 ? QByteArray() : target.left(slash + 1);
  const QByteArray name = slash < 0 ? target : target.mid(slash + 1);
  const ThisProcess &me = thisProcess();
  const quint64 r = QRandomGenerator::global()->generate64();
  return dir + '.' + name + kTemporaryTag + QByteArray::number(qint64(me.pid)) + '-' +
         QByteArray::number(me.startTicks) + '-' + QByteArray::number(r, 36);
}

// The writer named in a temporary's name, or false when the name is not one of ours.
bool temporaryWriter(const char *name, pid_t *pid, unsigned long long *startTicks) {
  if (name[0] != '.') return false;
  const char *tag = nullptr;
  for (const char *p = std::strstr(name, kTemporaryTag); p; p = std::strstr(p + 1, kTemporaryTag)) tag = p;
  if (!tag) return false;
  const char *p = tag + sizeof kTemporaryTag - 1;
  char *end = nullptr;
  const long long id = std::strtoll(p, &end, 10);
  if (end == p || *end != '-' || id <= 0) return false;
  p = end + 1;
  const unsigned long long ticks = std::strtoull(p, &end, 10);
  if (end == p || *end != '-' || !end[1]) return false;
  for (const char *c = end + 1; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  *pid = pid_t(id);
  *startTicks = ticks;
  return true;
}

bool earlier(const timespec &a, const timespec &b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes the temporaries in folder whose writer is no longer running (its pid gone, or taken
// by a process that started at another time) and that are older than this process. Once per
// folder and process: a dump writes many files into one folder.
void sweepStaleTemporaries(const QByteArray &folder) {
  static std::mutex mutex;
  static std::set<QByteArray> swept;
  static pid_t sweptBy = 0;
  const ThisProcess &me = thisProcess();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (sweptBy != me.pid) {
      swept.clear();
      sweptBy = me.pid;
    }
    if (!swept.insert(folder).second) return;
  }
  DIR *dir = ::opendir(folder.constData());
  if (!dir) return;
  const uid_t uid = ::geteuid();
  while (const dirent *entry = ::readdir(dir)) {
    pid_t pid = 0;
    unsigned long long ticks = 0;
    if (!temporaryWriter(entry->d_name, &pid, &ticks)) continue;
    if (pid == me.pid && ticks == me.startTicks) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != uid || !earlier(st.st_mtim, me.start)) continue;
    if (processStartTicks(pid) == ticks) continue; // still being written
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

QByteArray folderOf(const QByteArray &path) {
  const int slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

void removeTemporaryFiles() noexcept {
  for (TemporarySlot &slot : temporarySlots)
    if (slot.state.load() == Armed) ::unlink(slot.path);
}

FileFlushCalls &fileFlushCalls() {
  static FileFlushCalls calls{::fsync, ::close};
  return calls;
}

int WriteStatus::exitCode() const {
  if (ok()) return 0;
  switch (errorNumber) {
  case ENOENT:
  case ENOTDIR:
  case EISDIR:
  case EACCES:
  case EPERM:
  case EROFS:
  case ENAMETOOLONG:
  case ELOOP:
  case ENXIO:
    return kExitWriteBadPath;
  default:
    return kExitWriteIoError;
  }
}

AtomicFileSet::~AtomicFileSet() { discard(); }

bool AtomicFileSet::failed(const QString &path, int errorNumber) {
  return reject(QStringLiteral("%1: %2").arg(path, reason(errorNumber)), errorNumber);
}

bool AtomicFileSet::reject(const QString &message, int errorNumber) {
  if (status_.ok()) {
    status_.errorNumber = errorNumber;
    status_.error = message;
  }
  return false;
}

bool AtomicFileSet::stage(const QString &path, std::initializer_list<ByteSpan> parts) {
  return stageStreamed(path, [&](const ByteWriter &write) {
    for (const ByteSpan &part : parts)
      if (!write(part)) return;
  });
}

bool AtomicFileSet::stageStreamed(const QString &path, const ByteProducer &parts) {
  if (!status_.ok()) return false;
  if (path.isEmpty()) return failed(path, ENOENT);
  QByteArray target = QFile::encodeName(path);

  struct stat st {};
  const bool exists = ::stat(target.constData(), &st) == 0;
  // A dangling link is kept: the file is made where it points, as writing through it would.
  if (!exists) {
    struct stat link {};
    for (int depth = 0; ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode); ++depth) {
      if (depth == 40) return failed(path, ELOOP);
      target = QFile::encodeName(QFileInfo(QFile::decodeName(target)).symLinkTarget());
      if (target.isEmpty()) return failed(path, ENOENT);
    }
  }
  if (exists && S_ISDIR(st.st_mode)) return failed(path, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // O_NONBLOCK: a FIFO without a reader fails (ENXIO) instead of blocking the run.
    const int fd = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(path, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (int e = writeAndClose(fd, parts, true)) return failed(path, e);
    staged_.push_back({path, target, {}, -1});
    return true;
  }
  // A link is replaced at the file it points to, as writing in place would.
  if (exists) target = QFile::encodeName(QFileInfo(path).canonicalFilePath());

  sweepStaleTemporaries(folderOf(target));
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = temporaryBeside(target);
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failed(path, errno);
  }
  if (fd < 0) return failed(path, EEXIST);
  const int slot = armTemporary(temporary);
  // A replaced file keeps its permissions.
  if (exists) (void)::fchmod(fd, st.st_mode & 07777);
  if (int e = writeAndClose(fd, parts, false)) {
    ::unlink(temporary.constData());
    disarmTemporary(slot);
    return failed(path, e);
  }
  staged_.push_back({path, target, temporary, slot});
  return true;
}

bool AtomicFileSet::commit() {
  if (!status_.ok()) {
    discard();
    return false;
  }
  std::vector<QByteArray> folders;
  for (size_t i = 0; i < staged_.size(); ++i) {
    const Staged &s = staged_[i];
    if (s.temporary.isEmpty()) continue;
    const QByteArray &t = s.destination;
    if (::rename(s.temporary.constData(), t.constData()) != 0) {
      failed(s.target, errno);
      staged_.erase(staged_.begin(), staged_.begin() + long(i));
      discard();
      return false;
    }
    disarmTemporary(s.slot);
    const QByteArray folder = folderOf(t);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  staged_.clear();
  // The renames themselves reach the disk with their folders.
  for (const QByteArray &folder : folders) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    (void)::fsync(fd);
    ::close(fd);
  }
  return true;
}

void AtomicFileSet::discard() {
  for (const Staged &s : staged_)
    if (!s.temporary.isEmpty()) {
      ::unlink(s.temporary.constData());
      disarmTemporary(s.slot);
    }
  staged_.clear();
}

WriteStatus writeFileAtomically(const QString &path, std::initializer_list<ByteSpan> parts) {
  AtomicFileSet set;
  set.stage(path, parts);
  set.commit();
  return set.status();
}

WriteStatus writeFileAtomicallyStreamed(const QString &path, const ByteProducer &produce) {
  AtomicFileSet set;
  set.stageStreamed(path, produce);
  set.commit();
  return set.status();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
  const WriteStatus s = writeFileAtomically(path, bytes);
  if (!s.ok() && error) *error = s.error;
  return s.ok();
}

WriteStatus makeFolders(const QString &path) {
  WriteStatus status;
  const QByteArray p = QFile::encodeName(path);
  for (int i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    const QByteArray prefix = p.left(i);
    if (::mkdir(prefix.constData(), 0777) == 0 || errno == EEXIST) continue;
    status.errorNumber = errno;
    status.error = QStringLiteral("%1: %2").arg(QFile::decodeName(prefix), reason(errno));
    return status;
  }
  struct stat st {};
  if (::stat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    status.errorNumber = ENOTDIR;
    status.error = QStringLiteral("%1: %2").arg(path, reason(ENOTDIR));
  }
  return status;
}

QByteArray encodePng(const QImage &image, QString *error) { return encodeImage(image, "png", error); }

QByteArray encodeImage(const QImage &image, const QByteArray &format, QString *error) {
  if (image.isNull()) {
    if (error) *error = QStringLiteral("no image to write");
    return {};
  }
  if (format.compare("png", Qt::CaseInsensitive) == 0 && canEncodeRgbaPng(image)) {
    QByteArray bytes = encodeRgbaPng(image);
    if (bytes.isEmpty() && error) *error = QStringLiteral("cannot encode the image as PNG: out of memory");
    return bytes;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) {
    if (error)
      *error = QStringLiteral("cannot encode the image as %1: %2")
                   .arg(QString::fromLatin1(format).toUpper(), writer.errorString());
    return {};
  }
  return bytes;
}

} // namespace splat
