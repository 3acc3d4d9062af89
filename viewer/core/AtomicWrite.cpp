#include "core/AtomicWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
int writeAndClose(int fd, std::initializer_list<ByteSpan> parts, bool special) {
  int e = 0;
  for (const ByteSpan &part : parts)
    if ((e = writeAll(fd, part))) break;
  if (!e && ::fsync(fd) != 0 && !(special && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) e = errno;
  // close() can report a deferred write error (e.g. on network file systems).
  if (::close(fd) != 0 && !e && errno != EINTR) e = errno;
  return e;
}

QByteArray temporaryBeside(const QByteArray &target) {
  const int slash = target.lastIndexOf('/');
  const QByteArray dir = slash < 0 ? QByteArray() : target.left(slash + 1);
  const QByteArray name = slash < 0 ? target : target.mid(slash + 1);
  const quint64 r = QRandomGenerator::global()->generate64();
  return dir + '.' + name + ".tmp-" + QByteArray::number(r, 36);
}

} // namespace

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
  if (!status_.ok()) return false;
  if (path.isEmpty()) return failed(path, ENOENT);
  QByteArray target = QFile::encodeName(path);

  struct stat st {};
  const bool exists = ::stat(target.constData(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return failed(path, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // O_NONBLOCK: a FIFO without a reader fails (ENXIO) instead of blocking the run.
    const int fd = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(path, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (int e = writeAndClose(fd, parts, true)) return failed(path, e);
    staged_.push_back({path, target, {}});
    return true;
  }
  // A link is replaced at the file it points to, as writing in place would.
  if (exists) target = QFile::encodeName(QFileInfo(path).canonicalFilePath());

  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = temporaryBeside(target);
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failed(path, errno);
  }
  if (fd < 0) return failed(path, EEXIST);
  // A replaced file keeps its permissions.
  if (exists) (void)::fchmod(fd, st.st_mode & 07777);
  if (int e = writeAndClose(fd, parts, false)) {
    ::unlink(temporary.constData());
    return failed(path, e);
  }
  staged_.push_back({path, target, temporary});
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
    const int slash = t.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : t.left(slash);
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
    if (!s.temporary.isEmpty()) ::unlink(s.temporary.constData());
  staged_.clear();
}

WriteStatus writeFileAtomically(const QString &path, std::initializer_list<ByteSpan> parts) {
  AtomicFileSet set;
  set.stage(path, parts);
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

QByteArray encodePng(const QImage &image, QString *error) {
  if (image.isNull()) {
    if (error) *error = QStringLiteral("no image to write");
    return {};
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "PNG");
  if (!writer.write(image)) {
    if (error) *error = QStringLiteral("cannot encode the image as PNG: %1").arg(writer.errorString());
    return {};
  }
  return bytes;
}

} // namespace splat
