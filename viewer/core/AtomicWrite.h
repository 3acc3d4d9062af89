// Writing files so that a reader never finds a half-written one under the final name: each file
// goes to a temporary beside its target, is flushed to disk and then renamed over the target.
//
// Temporaries are named ".NAME.splat-tmp-PID-START-RANDOM" (START: the writing process's start
// in clock ticks since boot). They are removed when the process gets SIGTERM, SIGINT or SIGHUP,
// and the first write into a folder removes the ones that an earlier, no longer running process
// left there (killed outright, or by a crash) and that are older than this process.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

class QImage;

namespace splat {

// The viewer's exit status for a failed write.
constexpr int kExitWriteBadPath = 2; // the path cannot be written (no such folder, read-only, a folder)
constexpr int kExitWriteIoError = 1; // the write itself failed (disk full, I/O error)

struct WriteStatus {
  QString error; // "PATH: REASON", REASON being the system's; empty on success
  int errorNumber = 0;
  bool ok() const { return error.isEmpty(); }
  // kExitWriteBadPath or kExitWriteIoError by the cause; 0 on success.
  int exitCode() const;
};

// Bytes not owned; lets a writer pass large buffers (beyond QByteArray's 2 GiB) without a copy.
struct ByteSpan {
  const char *data = nullptr;
  size_t size = 0;
  ByteSpan() = default;
  ByteSpan(const char *d, size_t n) : data(d), size(n) {}
  ByteSpan(const QByteArray &b) : data(b.constData()), size(size_t(b.size())) {}
};

// Bytes written in pieces: the producer hands each piece, in order, to the writer, which returns
// false once a write failed (the producer may stop then; later pieces are ignored).
using ByteWriter = std::function<bool(ByteSpan)>;
using ByteProducer = std::function<void(const ByteWriter &)>;

// A group of files replaced together: stage() writes each to its temporary, commit() renames
// them all over their targets only when every stage succeeded. Temporaries not committed are
// removed when the set goes. Special files (devices, FIFOs) cannot be replaced and are written
// in place, every write checked.
class AtomicFileSet {
public:
  AtomicFileSet() = default;
  AtomicFileSet(const AtomicFileSet &) = delete;
  AtomicFileSet &operator=(const AtomicFileSet &) = delete;
  ~AtomicFileSet();

  // Does nothing once a stage failed; the first failure is kept.
  bool stage(const QString &path, std::initializer_list<ByteSpan> parts);
  bool stage(const QString &path, const QByteArray &bytes) { return stage(path, {ByteSpan(bytes)}); }
  // The same for bytes produced while they are written, never all in memory at once.
  bool stageStreamed(const QString &path, const ByteProducer &produce);
  bool commit();
  // A failure found by the caller (data that cannot be encoded, say): the set commits nothing.
  // Returns false; the first failure is kept.
  bool reject(const QString &message, int errorNumber = 0);
  // Removes every temporary; nothing replaces its target.
  void discard();
  const WriteStatus &status() const { return status_; }

private:
  struct Staged {
    QString target;         // as the caller named it, for messages
    QByteArray destination; // local 8-bit path the temporary is renamed to
    QByteArray temporary;   // empty when written in place
    int slot;               // where a signal finds the temporary, -1 for none
  };
  bool failed(const QString &path, int errorNumber);
  std::vector<Staged> staged_;
  WriteStatus status_;
};

WriteStatus writeFileAtomically(const QString &path, std::initializer_list<ByteSpan> parts);
inline WriteStatus writeFileAtomically(const QString &path, const QByteArray &bytes) {
  return writeFileAtomically(path, {ByteSpan(bytes)});
}
WriteStatus writeFileAtomicallyStreamed(const QString &path, const ByteProducer &produce);
// As above, for callers that only need the message: false and *error set on failure.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error);

// Removes every temporary this process is writing. Async-signal-safe: for a signal handler or a
// watchdog that ends the process (what is being written is lost; its targets stay as they were).
void removeTemporaryFiles() noexcept;

// The calls that flush and close a written file; tests replace them to make them fail.
struct FileFlushCalls {
  int (*fsync)(int);
  int (*close)(int);
};
FileFlushCalls &fileFlushCalls();

// Creates the folder and any missing parents; a failure names the folder and the reason.
WriteStatus makeFolders(const QString &path);

// The image as PNG bytes, encoded in memory so that the file itself is written by the above.
// Empty with *error set when the image is null or cannot be encoded.
QByteArray encodePng(const QImage &image, QString *error);
// As above in another of QImageWriter's formats ("jpg", "bmp", ...).
QByteArray encodeImage(const QImage &image, const QByteArray &format, QString *error);

} // namespace splat
