// Optional per-pass timing of GL work: GPU time through timer queries and CPU time of the
// calls. Off by default, when a scope costs one branch.
#pragma once

#include <GL/glew.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mrv {

class GlProfiler {
public:
  static GlProfiler &instance();

  void setEnabled(bool on);
  bool isEnabled() const { return enabled_; }
  // While on (and enabled), the outermost scope waits for its GL work to finish before its CPU
  // time is taken, which is then the pass's wall time: on a software rasterizer a geometry
  // pass's time-elapsed query covers only part of it.
  void setWaitAtEnd(bool on) { waitAtEnd_ = on; }
  // Called at the start and end of every scope, timed or not, with the GL state of that moment:
  // lets a test look at the state a pass draws with.
  using Observer = std::function<void(const std::string &scope, bool begins)>;
  void setObserver(Observer observer) { observer_ = std::move(observer); }
  bool isActive() const { return enabled_ || observer_ != nullptr; }

  // Scopes nest. GL has one time-elapsed query active at a time, so only the outermost open
  // scope is timed on the GPU too; a nested one (a step of a pass) has its CPU time alone.
  void begin(const char *name);
  void end();
  // Waits for pending queries and files their times (milliseconds) under their names.
  void collect();
  void clear();

  const std::map<std::string, std::vector<double>> &gpuTimes() const { return gpu_; }
  const std::map<std::string, std::vector<double>> &cpuTimes() const { return cpu_; }

private:
  struct Pending {
    std::string name;
    GLuint query;
  };
  struct Open {
    std::string name;
    std::chrono::steady_clock::time_point start;
    GLuint query; // 0 when not timed on the GPU
    bool timed;   // the profiler was on when the scope began
  };
  bool enabled_ = false;
  bool timerQueries_ = false;
  bool waitAtEnd_ = false;
  Observer observer_;
  std::vector<Open> open_;
  std::vector<Pending> pending_;
  std::vector<GLuint> freeQueries_;
  std::map<std::string, std::vector<double>> gpu_, cpu_;
};

class GlProfileScope {
public:
  explicit GlProfileScope(const char *name) : on_(GlProfiler::instance().isActive()) {
    if (on_) GlProfiler::instance().begin(name);
  }
  ~GlProfileScope() { end(); }
  // Ends the scope before its block does, for a pass whose timed part is followed by another.
  void end() {
    if (on_) GlProfiler::instance().end();
    on_ = false;
  }
  GlProfileScope(const GlProfileScope &) = delete;
  GlProfileScope &operator=(const GlProfileScope &) = delete;

private:
  bool on_;
};

} // namespace mrv
