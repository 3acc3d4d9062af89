#include "mrv/GlProfiler.h"

namespace mrv {

GlProfiler &GlProfiler::instance() {
  static GlProfiler p;
  return p;
}

void GlProfiler::setEnabled(bool on) {
  enabled_ = on;
  if (on) timerQueries_ = GLEW_ARB_timer_query || GLEW_VERSION_3_3;
}

void GlProfiler::begin(const char *name) {
  current_ = name;
  if (observer_) observer_(current_, true);
  if (!enabled_) return;
  start_ = std::chrono::steady_clock::now();
  if (!timerQueries_) return;
  if (freeQueries_.empty()) {
    GLuint q = 0;
    glGenQueries(1, &q);
    freeQueries_.push_back(q);
  }
  currentQuery_ = freeQueries_.back();
  freeQueries_.pop_back();
  glBeginQuery(GL_TIME_ELAPSED, currentQuery_);
}

void GlProfiler::end() {
  if (observer_) observer_(current_, false);
  if (!enabled_) return;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  cpu_[current_].push_back(ms);
  if (!timerQueries_) return;
  glEndQuery(GL_TIME_ELAPSED);
  pending_.push_back({current_, currentQuery_});
  currentQuery_ = 0;
}

void GlProfiler::collect() {
  for (const Pending &p : pending_) {
    GLuint64 ns = 0;
    glGetQueryObjectui64v(p.query, GL_QUERY_RESULT, &ns);
    gpu_[p.name].push_back(static_cast<double>(ns) / 1e6);
    freeQueries_.push_back(p.query);
  }
  pending_.clear();
}

void GlProfiler::clear() {
  gpu_.clear();
  cpu_.clear();
}

} // namespace mrv
