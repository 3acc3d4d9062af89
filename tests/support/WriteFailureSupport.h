// Places where writing fails for a known reason: a full small file system and a read-only
// folder, each made in a temporary folder and undone when the object goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace writetest {

// True when a file can be created in dir (root ignores permission bits).
inline bool canCreateIn(const QString &dir) {
  const QByteArray probe = QFile::encodeName(dir + "/.probe");
  const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.constData());
  return true;
}

// A small tmpfs; empty path() when it cannot be mounted (no privilege), which callers skip on.
class SmallTmpfs {
public:
  explicit SmallTmpfs(const char *options = "size=256k", unsigned long flags = 0) {
    if (!root_.isValid()) return;
    const QByteArray dir = QFile::encodeName(root_.path());
    if (::mount("tmpfs", dir.constData(), "tmpfs", flags, options) != 0) {
      why_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(QFile::encodeName(root_.path()).constData(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs &) = delete;
  SmallTmpfs &operator=(const SmallTmpfs &) = delete;

  QString path() const { return mounted_ ? root_.path() : QString(); }
  std::string whyNot() const { return "cannot mount a tmpfs: " + why_; }

  // Takes every free block, so that the next write of any size fails with ENOSPC.
  bool fill() const {
    const QByteArray filler = QFile::encodeName(root_.path() + "/filler");
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    int e = 0;
    while (::write(fd, block, sizeof block) > 0) {
    }
    e = errno;
    ::close(fd);
    return e == ENOSPC;
  }

private:
  QTemporaryDir root_;
  bool mounted_ = false;
  std::string why_;
};

// A folder nothing can be created in: permission bits for an ordinary user, a read-only tmpfs
// for root. Empty path() when neither works.
class ReadOnlyFolder {
public:
  ReadOnlyFolder() : mount_("size=64k", MS_RDONLY) {
    if (!plain_.isValid()) return;
    ::chmod(QFile::encodeName(plain_.path()).constData(), 0555);
    if (!canCreateIn(plain_.path())) path_ = plain_.path();
    else if (!mount_.path().isEmpty() && !canCreateIn(mount_.path())) path_ = mount_.path();
  }
  ~ReadOnlyFolder() { ::chmod(QFile::encodeName(plain_.path()).constData(), 0755); }
  QString path() const { return path_; }

private:
  QTemporaryDir plain_;
  SmallTmpfs mount_;
  QString path_;
};

// Names in dir other than the given ones (temporaries left behind, for instance).
inline QStringList entriesBut(const QString &dir, const QStringList &expected) {
  QStringList out;
  for (const QString &e : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    if (!expected.contains(e)) out.push_back(e);
  return out;
}

} // namespace writetest
