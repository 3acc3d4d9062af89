// Safe use of igraph from any thread: one caller at a time, errors returned instead of aborting,
// progress and cancellation routed to a callback, and RAII holders for igraph objects.
#pragma once

#include "core/GraphLoadError.h"

#include <igraph/igraph.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace splat::detail {

// igraph keeps its error state, handlers and random generator in globals (this build is not
// thread safe), so a session holds a process-wide lock and installs its own handlers for its
// lifetime. Create igraph objects after the session and destroy them before it ends.
class IgraphSession {
public:
  explicit IgraphSession(ProgressCallback progress = {}, QString stage = {});
  ~IgraphSession();
  IgraphSession(const IgraphSession &) = delete;
  IgraphSession &operator=(const IgraphSession &) = delete;

  void setStage(const QString &stage);
  // Passes fraction to the callback; false once cancelled (a throwing callback cancels too).
  bool report(double fraction);
  bool cancelled() const { return cancelled_; }

  // Throws for rc != IGRAPH_SUCCESS: GraphLoadCancelled after a cancel (or the callback's own
  // exception), otherwise GraphLoadError("<context>: <igraph's reason>").
  void check(igraph_error_t rc, const std::string &context);
  // Throws GraphLoadCancelled (or the callback's exception) when cancelled.
  void throwIfCancelled(const std::string &context);

  // Opens path for igraph's readers, from byte skip on (a byte order mark they cannot read). Reads
  // report the fraction of bytes read; after a cancel or a read error the stream ends early, which
  // igraph's parsers treat as a truncated file.
  // The byte ranges in replace (offset, length) read as "0" padded with spaces.
  FILE *openTracked(const QString &path, const std::string &context, long skip = 0,
                    std::vector<std::pair<long, long>> replace = {});
  // The read error seen by the stream, empty if none.
  const std::string &readError() const { return readError_; }

private:
  static igraph_error_t onProgress(const char *message, igraph_real_t percent, void *data);
  static igraph_error_t onInterrupt(void *data);
  static ssize_t readTracked(void *cookie, char *buf, size_t size);
  static int closeTracked(void *cookie);

  std::unique_lock<std::mutex> lock_;
  ProgressCallback progress_;
  QString stage_;
  double lastFraction_ = 0.0;
  bool cancelled_ = false;
  std::exception_ptr callbackError_;
  std::string readError_;

  igraph_error_handler_t *oldErrorHandler_ = nullptr;
  igraph_warning_handler_t *oldWarningHandler_ = nullptr;
  igraph_progress_handler_t *oldProgressHandler_ = nullptr;
  igraph_interruption_handler_t *oldInterruptionHandler_ = nullptr;
  igraph_attribute_table_t *oldAttributeTable_ = nullptr;
};

class IgraphGraph {
public:
  IgraphGraph() = default;
  ~IgraphGraph() { if (valid_) igraph_destroy(&g_); }
  IgraphGraph(const IgraphGraph &) = delete;
  IgraphGraph &operator=(const IgraphGraph &) = delete;
  // For igraph's constructors and readers; call setValid() after they succeed.
  igraph_t *out() { return &g_; }
  void setValid() { valid_ = true; }
  const igraph_t *get() const { return &g_; }
private:
  igraph_t g_;
  bool valid_ = false;
};

class IgraphMatrix {
public:
  explicit IgraphMatrix(IgraphSession &s) { s.check(igraph_matrix_init(&m_, 0, 0), "layout"); }
  ~IgraphMatrix() { igraph_matrix_destroy(&m_); }
  IgraphMatrix(const IgraphMatrix &) = delete;
  IgraphMatrix &operator=(const IgraphMatrix &) = delete;
  igraph_matrix_t *get() { return &m_; }
private:
  igraph_matrix_t m_;
};

class IgraphIntVector {
public:
  IgraphIntVector(IgraphSession &s, igraph_integer_t n, const std::string &context) {
    s.check(igraph_vector_int_init(&v_, n), context);
  }
  ~IgraphIntVector() { igraph_vector_int_destroy(&v_); }
  IgraphIntVector(const IgraphIntVector &) = delete;
  IgraphIntVector &operator=(const IgraphIntVector &) = delete;
  igraph_vector_int_t *get() { return &v_; }
private:
  igraph_vector_int_t v_;
};

} // namespace splat::detail
