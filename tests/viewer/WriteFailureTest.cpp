// Writes that fail (a full device, a full file system, a read-only folder) for --render, --dump
// and File > Export field: a non-zero status, the system's reason in the message, no file under
// the final name, and an earlier dump left whole.
#include "app/Dump.h"

#include "AppTestSupport.h"
#include "support/WriteFailureSupport.h"

#include <QFileInfo>
#include <QMap>

#include <iostream>

namespace {

using apptest::CsvGraph;

// A file that cannot be opened gives the same empty array as an empty file, so only the name keys
// in folderContents tell a missing file from an empty one.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are listed too, so a leftover temporary with a dot name would show up as an extra
// key. Subfolders are not entered.
QMap<QString, QByteArray> folderContents(const QString &dir) {
  QMap<QString, QByteArray> files;
  for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) files[name] = fileBytes(dir + "/" + name);
  return files;
}

// Built on the first call and then shared by the tests, which get it as const. Three nodes and two
// edges are enough, as only the writing is under test.
const CsvGraph &smallGraph() {
  static const CsvGraph graph("id,x,y,size\nA,0,0,4\nB,10,10,4\nC,0,10,4\n", "source,target\nA,B\nB,C\n");
  return graph;
}

TEST(WriteFailure, RenderAndDumpReportTheSystemsReasonAndLeaveNoFile) {
  QTemporaryDir scratch;
  writetest::SmallTmpfs full;
  writetest::ReadOnlyFolder readOnly;
  // An empty path means the file system could not be made here. It is filled before any row runs,
  // so that each write into it meets a lack of space.
  if (!full.path().isEmpty()) {
    ASSERT_TRUE(full.fill());
  }
  const QString png = scratch.filePath("view.png");

  struct Row {
    const char *name;
    QStringList outputs;  // --render and --dump as given
    // Empty for /dev/full, since the device itself exists before and after the run.
    QString mustNotExist; // the final name that must not appear
    int code;
    const char *reason; // nullptr: read-only, EROFS or EACCES by who runs the test
    bool available;
  };
  // Both dump rows send the picture to the writable scratch folder, so a failure there comes from
  // the dump. The full row dumps into a folder that exists and fails on its files, while the
  // read-only row names a new subfolder that has to be created first.
  const Row rows[] = {
      {"render to a device that is always full", {"--render", "/dev/full"}, {}, 1, "No space left on device", true},
      {"render to a full file system",
       {"--render", full.path() + "/view.png"},
       full.path() + "/view.png",
       1,
       "No space left on device",
       !full.path().isEmpty()},
      {"render into a read-only folder",
       {"--render", readOnly.path() + "/view.png"},
       readOnly.path() + "/view.png",
       2,
       nullptr,
       !readOnly.path().isEmpty()},
      {"dump into a full file system",
       {"--render", png, "--dump", full.path()},
       full.path() + "/field.npy",
       1,
       "No space left on device",
       !full.path().isEmpty()},
      {"dump into a read-only folder",
       {"--render", png, "--dump", readOnly.path() + "/dump"},
       readOnly.path() + "/dump",
       2,
       nullptr,
       !readOnly.path().isEmpty()},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Skips the row and not the test: the /dev/full row needs no special folder and still runs.
    if (!row.available) {
      std::cout << "[ SKIPPED  ] " << row.name << ": the folder cannot be made here (" << full.whyNot() << ")\n";
      continue;
    }
    const apptest::RunResult r = apptest::run(smallGraph().args() + QStringList{"--size", "48x40"} + row.outputs);
    EXPECT_EQ(r.code, row.code) << r.err;
    // A std::string must not be built from a null pointer, hence the empty fallback for the
    // read-only rows.
    const std::string reason = row.reason ? row.reason : "";
    if (row.reason) {
      EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    } else {
      EXPECT_TRUE(r.err.find("Read-only file system") != std::string::npos ||
                  r.err.find("Permission denied") != std::string::npos)
          << r.err;
    }
    // Run::fail ends its message with a single newline, so a second one would mean that a warning
    // or another message was printed as well.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    if (!row.mustNotExist.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(row.mustNotExist));
    }
  }
  // Checked once after the loop because the rows share this folder: whatever any of them left
  // beside the filler shows up here.
  if (!full.path().isEmpty()) {
    EXPECT_EQ(writetest::entriesBut(full.path(), {}), QStringList{"filler"}) << "temporaries left behind";
  }
}

TEST(WriteFailure, AFailedDumpLeavesTheEarlierDumpWhole) {
  // Big enough for the first dump to succeed before the rest is filled: even a 48x40 field of four
  // channels at 4 bytes each takes only 48 * 40 * 4 * 4 = 30720 bytes.
  writetest::SmallTmpfs fs("size=1m");
  if (fs.path().isEmpty()) GTEST_SKIP() << fs.whyNot();
  QTemporaryDir scratch;
  const QString dump = fs.path() + "/dump";
  const QStringList common = smallGraph().args() + QStringList{"--panel-defaults", "--size", "48x40", "--render", scratch.filePath("a.png"),
                                                                "--dump", dump};
  // Bump mapping writes height.png and normal.png, which the second frame would remove.
  const apptest::RunResult first = apptest::run(common + QStringList{"--set", "nodeSplattingRB=1"});
  ASSERT_EQ(first.code, 0) << first.err;
  // Taken before fill(), and from the dump subfolder, so the filler in the parent folder does not
  // enter the comparison.
  const QMap<QString, QByteArray> before = folderContents(dump);
  // Without height.png in the first dump, the second run would have no outdated file to remove and
  // the final comparison would prove less.
  ASSERT_TRUE(before.contains("height.png") && before.contains("field.npy")) << before.keys().join(' ').toStdString();

  ASSERT_TRUE(fs.fill());
  const apptest::RunResult second =
      apptest::run(common + QStringList{"--set", "nodeSplattingRB=1", "--set", "bumpmapGB=0"});
  EXPECT_EQ(second.code, 1) << second.err;
  EXPECT_NE(second.err.find("No space left on device"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find(dump.toStdString()), std::string::npos) << "names the file: " << second.err;
  // Comparing the maps checks names and bytes together, so a removed, rewritten or added file
  // fails the test.
  EXPECT_EQ(folderContents(dump), before) << "the earlier dump is left as it was, file for file";
}

// Adds nothing to the window fixture but gives these tests a suite name of their own.
class ExportFieldFailure : public apptest::SplatWindowTest {};

TEST_F(ExportFieldFailure, NamesTheFileAndReasonAndWritesNeitherFile) {
  show(smallGraph(), QSize(64, 48));
  writetest::SmallTmpfs full;
  writetest::ReadOnlyFolder readOnly;
  if (!full.path().isEmpty()) {
    ASSERT_TRUE(full.fill());
  }
  struct Row {
    const char *name;
    QString folder;
    const char *reason;
  };
  const Row rows[] = {{"full file system", full.path(), "No space left on device"},
                      {"read-only folder", readOnly.path(), nullptr}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    if (row.folder.isEmpty()) {
      std::cout << "[ SKIPPED  ] " << row.name << ": cannot be made here\n";
      continue;
    }
    // exportField reports through its return value, where an empty string would mean success.
    const QString error = window->exportField(row.folder + "/snap.npy");
    ASSERT_FALSE(error.isEmpty());
    // Stops at the dot because either snap.npy or snap.png may be the file the message names.
    EXPECT_TRUE(error.contains(row.folder + "/snap.")) << error.toStdString();
    if (row.reason) {
      EXPECT_TRUE(error.endsWith(row.reason)) << error.toStdString();
    } else {
      EXPECT_TRUE(error.endsWith("Read-only file system") || error.endsWith("Permission denied")) << error.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(row.folder + "/snap.npy"));
    EXPECT_FALSE(QFileInfo::exists(row.folder + "/snap.png"));
  }
}

TEST(WriteFailure, NpySizesAreComputedIn64Bits) {
  struct Row {
    qint64 h, w, c;
    quint64 elements; // 0: refused
  };
  // The third row has 2^15 * 2^14 * 4 = 2^31 elements and so 2^33 bytes, which must still be
  // accepted. In the fifth, the element count 2^62 fits in 64 bits, but times 4 bytes it is 2^64
  // and would wrap to 0, so the byte count needs its own check.
  const Row rows[] = {
      {1 << 14, 1 << 13, 1, quint64(1) << 27},     // where a 32-bit byte count first wraps
      {8192, 4096, 4, quint64(1) << 27},           // the same count as an RGBA frame
      {1 << 15, 1 << 14, 4, quint64(1) << 31},     // past INT_MAX elements
      {qint64(1) << 40, qint64(1) << 40, 4, 0},    // past 64 bits
      {qint64(1) << 31, qint64(1) << 31, 1, 0},    // 2^62 elements: 2^64 bytes
      {-1, 4, 4, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << row.h << "x" << row.w << "x" << row.c);
    const splat::NpyLayout layout = splat::npyLayout(row.h, row.w, row.c);
    if (row.elements == 0) {
      EXPECT_FALSE(layout.ok());
      EXPECT_TRUE(layout.header.isEmpty());
      continue;
    }
    ASSERT_TRUE(layout.ok()) << layout.error.toStdString();
    EXPECT_EQ(layout.elements, row.elements);
    EXPECT_EQ(layout.bodyBytes, row.elements * 4);
    // The header is padded to a multiple of 64 bytes, so the array data after it starts on a
    // 64-byte boundary.
    EXPECT_EQ(layout.header.size() % 64, 0);
    EXPECT_TRUE(layout.header.contains(QStringLiteral("'shape': (%1, %2, %3)").arg(row.h).arg(row.w).arg(row.c).toLatin1()));
  }

  QTemporaryDir dir;
  // The null data pointer is only acceptable because 2^40 * 2^40 * 4 = 2^82 elements must be
  // refused before any element is read.
  const splat::WriteStatus s = splat::writeNpy(dir.filePath("huge.npy"), nullptr, qint64(1) << 40, qint64(1) << 40, 4);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.error.startsWith(dir.filePath("huge.npy"))) << s.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("huge.npy")));
}

} // namespace
