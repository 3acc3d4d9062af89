// igraph session: lock, handlers, error capture, progress routing and a byte-counting FILE*.
#include "core/IgraphSupport.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace splat::detail {

namespace {

std::mutex &igraphMutex() {
  static std::mutex m;
  return m;
}

// Only the session holding the lock touches these.
IgraphSession *currentSession = nullptr;
std::string firstReason;

void onError(const char *reason, const char *file, int line, igraph_error_t err) {
  // The innermost call carries the specific reason; callers up the stack report empty or
  // generic ones as the error propagates.
  if (firstReason.empty() && reason && *reason) firstReason = reason;
  igraph_error_handler_ignore(reason, file, line, err);
}

void onWarning(const char *, const char *, int) {}

std::string oneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

struct TrackedFile {
  IgraphSession *session;
  FILE *file;
  double total;
  double done = 0;
  double lastReported = 0;
  std::vector<std::pair<long, long>> replace = {}; // sorted by offset
  long offset = 0;                            // of the next byte read
  size_t nextReplace = 0;
};

constexpr double kReportEveryBytes = 1 << 20;

} // namespace

IgraphSession::IgraphSession(ProgressCallback progress, QString stage)
    : lock_(igraphMutex()), progress_(std::move(progress)), stage_(std::move(stage)) {
  currentSession = this;
  firstReason.clear();
  oldErrorHandler_ = igraph_set_error_handler(onError);
  oldWarningHandler_ = igraph_set_warning_handler(onWarning);
  oldProgressHandler_ = igraph_set_progress_handler(onProgress);
  // Without a handler igraph never polls, so long layouts could not be cancelled.
  oldInterruptionHandler_ = igraph_set_interruption_handler(onInterrupt);
  oldAttributeTable_ = igraph_set_attribute_table(&igraph_cattribute_table);
}

IgraphSession::~IgraphSession() {
  igraph_set_attribute_table(oldAttributeTable_);
  igraph_set_interruption_handler(oldInterruptionHandler_);
  igraph_set_progress_handler(oldProgressHandler_);
  igraph_set_warning_handler(oldWarningHandler_);
  igraph_set_error_handler(oldErrorHandler_);
  currentSession = nullptr;
}

void IgraphSession::setStage(const QString &stage) {
  stage_ = stage;
  lastFraction_ = 0.0;
}

bool IgraphSession::report(double fraction) {
  if (cancelled_) return false;
  lastFraction_ = std::clamp(fraction, 0.0, 1.0);
  if (!progress_) return true;
  try {
    if (!progress_(lastFraction_, stage_)) cancelled_ = true;
  } catch (...) {
    callbackError_ = std::current_exception();
    cancelled_ = true;
  }
  return !cancelled_;
}

void IgraphSession::throwIfCancelled(const std::string &context) {
  if (callbackError_) std::rethrow_exception(callbackError_);
  if (cancelled_) throw GraphLoadCancelled(context + ": cancelled");
}

void IgraphSession::check(igraph_error_t rc, const std::string &context) {
  if (rc == IGRAPH_SUCCESS) return;
  // Interruptions return without going through the error handler, leaving the callee's
  // temporaries on igraph's cleanup stack.
  IGRAPH_FINALLY_FREE();
  std::string reason = oneLine(firstReason);
  firstReason.clear();
  throwIfCancelled(context);
  if (!readError_.empty()) throw GraphLoadError(context + ": read error: " + readError_);
  if (rc == IGRAPH_ENOMEM) throw GraphLoadError(context + ": out of memory");
  if (reason.empty()) reason = igraph_strerror(rc);
  throw GraphLoadError(context + ": " + reason);
}

igraph_error_t IgraphSession::onProgress(const char *, igraph_real_t percent, void *) {
  if (!currentSession) return IGRAPH_SUCCESS;
  return currentSession->report(percent / 100.0) ? IGRAPH_SUCCESS : IGRAPH_INTERRUPTED;
}

igraph_error_t IgraphSession::onInterrupt(void *) {
  if (!currentSession) return IGRAPH_SUCCESS;
  return currentSession->report(currentSession->lastFraction_) ? IGRAPH_SUCCESS : IGRAPH_INTERRUPTED;
}

FILE *IgraphSession::openTracked(const QString &path, const std::string &context, long skip,
                                 std::vector<std::pair<long, long>> replace) {
  FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!f) throw GraphLoadError(context + ": cannot open: " + std::strerror(errno));
  auto *t = new TrackedFile{this, f, 0.0};
  t->replace = std::move(replace);
  t->offset = skip;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    t->total = static_cast<double>(std::max(0L, std::ftell(f)));
    std::rewind(f);
  }
  if (skip > 0 && std::fseek(f, skip, SEEK_SET) != 0) {
    std::fclose(f);
    delete t;
    throw GraphLoadError(context + ": cannot open: " + std::strerror(errno));
  }
  cookie_io_functions_t io{};
  io.read = &IgraphSession::readTracked;
  io.close = &IgraphSession::closeTracked;
  FILE *tracked = fopencookie(t, "r", io);
  if (!tracked) {
    std::fclose(f);
    delete t;
    throw GraphLoadError(context + ": cannot open: " + std::strerror(errno));
  }
  return tracked;
}

ssize_t IgraphSession::readTracked(void *cookie, char *buf, size_t size) {
  auto *t = static_cast<TrackedFile *>(cookie);
  if (t->session->cancelled_) return 0;
  size_t n = std::fread(buf, 1, size, t->file);
  // Never report a read error to igraph: its flex-based parsers abort the process on one.
  if (n == 0 && std::ferror(t->file)) {
    t->session->readError_ = std::strerror(errno);
    return 0;
  }
  // Ranges never overlap and come in file order; one may span two reads.
  const long end = t->offset + static_cast<long>(n);
  for (size_t r = t->nextReplace; r < t->replace.size() && t->replace[r].first < end; ++r) {
    const auto [at, length] = t->replace[r];
    for (long p = std::max(at, t->offset); p < std::min(at + length, end); ++p) buf[p - t->offset] = p == at ? '0' : ' ';
    if (at + length <= end) t->nextReplace = r + 1;
  }
  t->offset = end;
  t->done += static_cast<double>(n);
  if (t->total > 0 && t->done - t->lastReported >= kReportEveryBytes) {
    t->lastReported = t->done;
    if (!t->session->report(t->done / t->total)) return 0;
  }
  return static_cast<ssize_t>(n);
}

int IgraphSession::closeTracked(void *cookie) {
  auto *t = static_cast<TrackedFile *>(cookie);
  int rc = std::fclose(t->file);
  delete t;
  return rc;
}

} // namespace splat::detail
