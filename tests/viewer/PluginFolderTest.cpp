// Plug-in folders as users may point the viewer at them: another copy of the plug-in it links,
// files that are no plug-in libraries. The built binary runs them, so that a crash at exit or a
// sanitizer report (in the sanitizer build) shows in its status and output.
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

struct Process {
  int code;
  QString err;
};

Process runBinary(const QStringList &args) {
  QProcess p;
  p.start(QCoreApplication::applicationDirPath() + "/splat-view", args);
  EXPECT_TRUE(p.waitForFinished(120000)) << "splat-view did not finish";
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

QStringList linesWith(const QString &text, const QString &what) {
  QStringList out;
  for (const QString &line : text.split('\n'))
    if (line.contains(what)) out.push_back(line);
  return out;
}

const QString kPlugin = QStringLiteral(SPLAT_PLUGIN_DIR "/libGraphSplattingInteractor.so");

// The library with another shared object name, of the same length so that no offset moves.
QByteArray withOtherSoname(QByteArray bytes) {
  return bytes.replace(QByteArray("libGraphSplattingInteractor.so\0", 31), QByteArray("libGraphSplattingInteractoX.so\0", 31));
}

// ... and another GNU build id, as another build of the same code would have.
QByteArray withOtherBuildId(QByteArray bytes) {
  // A note of name "GNU" (size 4), a 20-byte description, type NT_GNU_BUILD_ID (3).
  const QByteArray header("\x04\0\0\0\x14\0\0\0\x03\0\0\0GNU\0", 16);
  const int at = bytes.indexOf(header);
  EXPECT_GE(at, 0) << "no build id note";
  for (int i = 0; at >= 0 && i < 20; ++i) bytes[at + 16 + i] = char(~bytes[at + 16 + i]);
  return bytes;
}

TEST(PluginFolder, CopiesOfTheLinkedPlugInAreRefusedWithOneWarningEach) {
  ASSERT_TRUE(QFile::exists(kPlugin));
  QFile plugin(kPlugin);
  ASSERT_TRUE(plugin.open(QIODevice::ReadOnly));
  const QByteArray bytes = plugin.readAll();

  const struct {
    const char *name;
    QStringList files;     // copies of the plug-in under these names
    QByteArray bytes;      // their contents
    QStringList junk;      // files that are no libraries
    int warnings;          // lines that begin "Warning:"
    const char *mentions;  // in every warning
  } rows[] = {
      {"same file name", {"libGraphSplattingInteractor.so"}, bytes, {}, 1, "another copy"},
      {"renamed copy", {"libRenamed.so"}, bytes, {}, 1, "another copy"},
      {"copy beside broken libraries", {"libGraphSplattingInteractor.so"}, bytes, {"libbroken.so", "libempty.so"}, 3, "Warning"},
      // Loaded, its initialisers would construct the linked copy's global objects again, and
      // both copies' destructors free them at exit.
      {"copy with another shared object name", {"libRenamed.so"}, withOtherSoname(bytes), {}, 1, "another copy"},
      {"another build with another shared object name",
       {"libRenamed.so"},
       withOtherBuildId(withOtherSoname(bytes)),
       {},
       1,
       "already defines"},
  };
  apptest::CsvGraph graph("id,x,y\nA,0,0\nB,10,10\n", "source,target\nA,B\n");
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    for (const QString &f : row.files) apptest::writeFile(dir.filePath(f), row.bytes);
    // A truncated copy (its ELF header intact) and an empty file.
    for (const QString &j : row.junk) apptest::writeFile(dir.filePath(j), j == "libempty.so" ? QByteArray() : bytes.left(4096));
    const QString png = dir.filePath("v.png");
    const Process r = runBinary(graph.args() + QStringList{"--plugins", dir.path(), "--size", "40x30", "--render", png});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(png));
    const QStringList warnings = linesWith(r.err, "Warning:");
    EXPECT_EQ(warnings.size(), row.warnings) << r.err.toStdString();
    for (const QString &w : warnings) EXPECT_TRUE(w.contains(row.mentions)) << w.toStdString();
    EXPECT_TRUE(linesWith(r.err, "Sanitizer").isEmpty() && linesWith(r.err, "runtime error").isEmpty())
        << r.err.toStdString();
  }
}

TEST(PluginFolder, AFolderOfNothingButBrokenLibrariesIsReportedNotACrash) {
  QTemporaryDir dir;
  apptest::writeFile(dir.filePath("libtext.so"), "not a library\n");
  apptest::writeFile(dir.filePath("libempty.so"), QByteArray());
  apptest::CsvGraph graph("id,x,y\nA,0,0\nB,10,10\n", "source,target\nA,B\n");
  const Process r =
      runBinary(graph.args() + QStringList{"--plugins", dir.path(), "--size", "40x30", "--render", dir.filePath("v.png")});
  EXPECT_EQ(r.code, 2) << r.err.toStdString();
  EXPECT_EQ(linesWith(r.err, "Warning: cannot load plug-in library").size(), 2) << r.err.toStdString();
  EXPECT_EQ(linesWith(r.err, "no plug-in library could be loaded").size(), 1) << r.err.toStdString();
}

} // namespace
