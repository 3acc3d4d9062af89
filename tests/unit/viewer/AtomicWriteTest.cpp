// The one writer of the viewer's files: a target is either replaced whole or left as it was,
// and a failure names the file and the system's reason.
#include "core/AtomicWrite.h"
#include "support/WriteFailureSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include <sys/stat.h>

namespace {

// Gives an empty array both for a file that cannot be opened and for one with no bytes, so the
// comparisons below use non-empty text: a match then also shows that the file is there and
// readable.
QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AtomicWrite, ReplacesTheTargetWholeAndLeavesNoTemporary) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.bin");
  ASSERT_TRUE(splat::writeFileAtomically(path, QByteArray("first version, longer")).ok());
  // 0640 is not what the common umask of 022 gives a new file (0644), so the mode check at the end
  // can tell kept permissions from fresh ones.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

  // The span takes 5 of the 70000 bytes, so the result is 5 + 5 = 10 bytes and shows that a
  // piece's size is honoured. It is also shorter than the 21 bytes it replaces: a file overwritten
  // in place without truncation would keep a tail of the old text.
  const QByteArray head("head:"), body(70000, 'x');
  const splat::WriteStatus s = splat::writeFileAtomically(path, {head, splat::ByteSpan(body.constData(), 5)});
  ASSERT_TRUE(s.ok()) << s.error.toStdString();
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_EQ(contents(path), QByteArray("head:xxxxx"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
  EXPECT_TRUE(writetest::entriesBut(dir.path(), {"out.bin"}).isEmpty());
}

TEST(AtomicWrite, ALinkIsReplacedAtItsTarget) {
  QTemporaryDir dir;
  const QString real = dir.filePath("real.txt"), link = dir.filePath("link.txt");
  ASSERT_TRUE(splat::writeFileAtomically(real, QByteArray("old")).ok());
  ASSERT_TRUE(QFile::link(real, link));
  ASSERT_TRUE(splat::writeFileAtomically(link, QByteArray("new")).ok());
  // Renaming the new file over the link's own name would turn the link into a plain file and leave
  // "old" in the real one; this check and the next catch that.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(contents(real), QByteArray("new"));
}

// A link to no file yet stays a link: the file is made where it points (through a chain of
// links too); a link into a missing folder fails as a missing folder would.
TEST(AtomicWrite, ADanglingLinkIsKeptAndTheFileMadeWhereItPoints) {
  QTemporaryDir dir;
  const QString link = dir.filePath("out.png"), chain = dir.filePath("chain.png");
  ASSERT_TRUE(QFile::link(dir.filePath("made.png"), link));
  // chain.png points to out.png, which points to made.png, so the second pass has two links to
  // follow.
  ASSERT_TRUE(QFile::link(link, chain));
  for (const QString &via : {link, chain}) {
    SCOPED_TRACE(via.toStdString());
    // Each pass must start with the links dangling. The first pass has nothing to remove, which is
    // why the result is not looked at; the second removes the file made by the first.
    QFile::remove(dir.filePath("made.png"));
    ASSERT_TRUE(splat::writeFileAtomically(via, QByteArray("picture")).ok());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(chain).isSymLink());
    EXPECT_EQ(contents(dir.filePath("made.png")), QByteArray("picture"));
    EXPECT_TRUE(writetest::entriesBut(dir.path(), {"out.png", "chain.png", "made.png"}).isEmpty());
  }
  const QString lost = dir.filePath("lost.png");
  ASSERT_TRUE(QFile::link(dir.filePath("no-such-folder/x.png"), lost));
  const splat::WriteStatus s = splat::writeFileAtomically(lost, QByteArray("picture"));
  EXPECT_EQ(s.errorNumber, ENOENT);
  EXPECT_EQ(s.exitCode(), 2);
  // The message carries the link's name as the caller gave it, not the path in the missing folder
  // that it points to.
  EXPECT_EQ(s.error, lost + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_TRUE(QFileInfo(lost).isSymLink());
}

struct FailureCase {
  const char *name;
  // Null where more than one reason is acceptable; the text is then worked out from the error
  // number in the returned status.
  const char *reason;  // strerror's text
  int exitCode;
};

// Each case: where the write goes, the expected reason and status, and no file under the name.
TEST(AtomicWrite, FailuresNameTheFileAndTheSystemsReason) {
  QTemporaryDir dir;
  // Both fixtures live until the end of the test because the rows hold paths inside them. An empty
  // path means that the fixture could not be set up here, and its row is skipped while the others
  // still run.
  writetest::SmallTmpfs full;
  writetest::ReadOnlyFolder readOnly;
  if (!full.path().isEmpty()) {
    ASSERT_TRUE(full.fill());
  }

  struct Row {
    FailureCase c;
    QString path;
    bool skip;
  };
  const Row rows[] = {
      {{"device that is always full", "No space left on device", splat::kExitWriteIoError}, "/dev/full", false},
      {{"full file system", "No space left on device", splat::kExitWriteIoError}, full.path() + "/out.png",
       full.path().isEmpty()},
      {{"read-only folder", nullptr, splat::kExitWriteBadPath}, readOnly.path() + "/out.png",
       readOnly.path().isEmpty()},
      {{"missing folder", "No such file or directory", splat::kExitWriteBadPath}, dir.filePath("no/such/out.png"),
       false},
      {{"a folder", "Is a directory", splat::kExitWriteBadPath}, dir.path(), false},
  };
  const QByteArray bytes(100000, 'b');
  for (const Row &row : rows) {
    SCOPED_TRACE(row.c.name);
    if (row.skip) {
      std::cout << "[ SKIPPED  ] " << row.c.name << ": cannot be made here (" << full.whyNot() << ")\n";
      continue;
    }
    const splat::WriteStatus s = splat::writeFileAtomically(row.path, bytes);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.exitCode(), row.c.exitCode) << s.error.toStdString();
    EXPECT_TRUE(s.error.startsWith(row.path + ": ")) << s.error.toStdString();
    // With no fixed text, the message must still agree with the status's own error number.
    const char *why = row.c.reason ? row.c.reason : std::strerror(s.errorNumber);
    EXPECT_TRUE(s.error.endsWith(QString::fromLocal8Bit(why))) << s.error.toStdString();
    // A read-only mount reports EROFS and a folder without write permission EACCES, so either is
    // accepted.
    if (row.c.reason == nullptr) {
      EXPECT_TRUE(s.errorNumber == EROFS || s.errorNumber == EACCES) << s.error.toStdString();
    }
    // /dev/full and the folder target exist before the write, so only the other rows can ask that
    // nothing stands under the name.
    if (row.path != "/dev/full" && !QFileInfo(row.path).isDir()) {
      EXPECT_FALSE(QFileInfo::exists(row.path));
    }
    // Here the whole listing is compared: the file that used up the space must be the only entry,
    // so a partly written temporary would show up.
    if (!full.path().isEmpty() && row.path.startsWith(full.path() + "/")) {
      EXPECT_EQ(writetest::entriesBut(full.path(), {}), QStringList{"filler"}) << "a temporary was left behind";
    }
  }
}

TEST(AtomicWrite, FullDiskLeavesThePreviousFileWhole) {
  writetest::SmallTmpfs fs;
  if (fs.path().isEmpty()) GTEST_SKIP() << fs.whyNot();
  const QString path = fs.path() + "/frame.png";
  ASSERT_TRUE(splat::writeFileAtomically(path, QByteArray("previous frame")).ok());
  // The order matters: the previous frame has to be written while there is still room, and the
  // disk filled only afterwards.
  ASSERT_TRUE(fs.fill());
  const splat::WriteStatus s = splat::writeFileAtomically(path, QByteArray(8192, 'n'));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.errorNumber, ENOSPC);
  EXPECT_EQ(contents(path), QByteArray("previous frame"));
}

TEST(AtomicWrite, ASetReplacesNothingWhenOneFileFails) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
  ASSERT_TRUE(splat::writeFileAtomically(a, QByteArray("old a")).ok());
  ASSERT_TRUE(splat::writeFileAtomically(b, QByteArray("old b")).ok());
  {
    // The inner block ends the set's life before the folder is inspected, so the checks after it
    // see the state once its destructor has run.
    splat::AtomicFileSet set;
    EXPECT_TRUE(set.stage(a, QByteArray("new a")));
    // /dev/full can be opened, but writing to it fails with ENOSPC, so this failure comes after
    // one file has already been staged.
    EXPECT_FALSE(set.stage("/dev/full", QByteArray(4096, 'f')));
    // This target is writable, as the second set below shows; it is refused only because the set
    // has already failed.
    EXPECT_FALSE(set.stage(b, QByteArray("new b"))) << "nothing is staged after a failure";
    EXPECT_FALSE(set.commit());
    // The status still names the file that failed first, even after a refused stage and a refused
    // commit.
    EXPECT_TRUE(set.status().error.contains("/dev/full")) << set.status().error.toStdString();
  }
  EXPECT_EQ(contents(a), QByteArray("old a"));
  EXPECT_EQ(contents(b), QByteArray("old b"));
  EXPECT_TRUE(writetest::entriesBut(dir.path(), {"a.txt", "b.txt"}).isEmpty());

  // The same two files in a fresh set, now without a failing one between them: staging leaves the
  // old contents readable, and commit replaces both.
  splat::AtomicFileSet set;
  EXPECT_TRUE(set.stage(a, QByteArray("new a")));
  EXPECT_TRUE(set.stage(b, QByteArray("new b")));
  EXPECT_EQ(contents(a), QByteArray("old a")) << "replaced only on commit";
  EXPECT_TRUE(set.commit());
  EXPECT_EQ(contents(a), QByteArray("new a"));
  EXPECT_EQ(contents(b), QByteArray("new b"));
}

TEST(AtomicWrite, PngIsEncodedInMemory) {
  QImage img(3, 2, QImage::Format_RGBA8888);
  img.fill(QColor(10, 20, 30));
  QString error;
  const QByteArray png = splat::encodePng(img, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QImage back;
  ASSERT_TRUE(back.loadFromData(png, "PNG"));
  EXPECT_EQ(back.size(), img.size());
  // PNG is lossless, so the colour must come back exactly. Pixel (2, 1) is the last of the 3 by 2
  // image, which a cut-off encoding would lose.
  EXPECT_EQ(back.pixelColor(2, 1), QColor(10, 20, 30));
  // A null image gives no bytes and a message. The error string was empty after the first call, so
  // the text found next can only come from this one.
  EXPECT_TRUE(splat::encodePng(QImage(), &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

} // namespace
