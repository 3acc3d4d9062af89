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
  open_.push_back({name, {}, 0, enabled_});
  Open &scope = open_.back();
  if (observer_) observer_(scope.name, true);
  if (!enabled_) return;
  // Only the outermost scope may hold the one active time-elapsed query.
  if (timerQueries_ && open_.size() == 1) {
    if (freeQueries_.empty()) {
      GLuint q = 0;
      glGenQueries(1, &q);
      freeQueries_.push_back(q);
    }
    scope.query = freeQueries_.back();
    freeQueries_.pop_back();
    glBeginQuery(GL_TIME_ELAPSED, scope.query);
  }
  scope.start = std::chrono::steady_clock::now();
}

void GlProfiler::end() {
  if (open_.empty()) return;
  const Open scope = std::move(open_.back());
  open_.pop_back();
  if (observer_) observer_(scope.name, false);
  const bool files = enabled_ && scope.timed;
  if (files) {
    if (waitAtEnd_ && open_.empty()) glFinish();
    const auto now = std::chrono::steady_clock::now();
    cpu_[scope.name].push_back(std::chrono::duration<double, std::milli>(now - scope.start).count());
  }
  if (!scope.query) return;
  // A query begun must end, even when the profiler was switched off meanwhile.
  glEndQuery(GL_TIME_ELAPSED);
  if (files) pending_.push_back({scope.name, scope.query});
  else freeQueries_.push_back(scope.query);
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
