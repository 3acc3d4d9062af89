// A fixed set of threads that run the pieces of one pass and return when all are done. The
// pieces a pass is cut into, and what each piece computes, never depend on the number of
// threads, so a pass gives the same bits with one thread or many.
//
// A thread the system refuses to start (std::system_error: too many threads, no address space
// for its stack) leaves the set smaller, down to the caller's own thread alone, with one warning
// on standard error; the passes then run on the threads there are.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace splat {

class Workers {
public:
  // threads: how many run the pieces, the caller's own included; 0 takes the hardware's count.
  explicit Workers(unsigned threads = 0);
  // Starts one thread running its argument, as std::thread's constructor does (and may throw
  // what it throws).
  using Spawn = std::function<std::thread(std::function<void()>)>;
  Workers(unsigned threads, const Spawn &spawn);
  ~Workers();
  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;

  unsigned threads() const { return count_; }
  // The threads asked for (0 resolved to the hardware's count); more than threads() when some
  // could not be started.
  unsigned requested() const { return requested_; }

  // Calls piece(index, worker) for every index in [0, pieces), spread over the threads; worker
  // (below threads()) names the thread, for scratch buffers of its own. Returns when every piece
  // is done. Not reentrant: a piece must not call run again.
  void run(int pieces, const std::function<void(int index, unsigned worker)> &piece);

  // Cuts [0, n) into consecutive ranges of `grain` (the last one shorter) and calls
  // body(begin, end, worker) for each.
  void forRanges(int n, int grain, const std::function<void(int begin, int end, unsigned worker)> &body);

private:
  void loop(unsigned worker);
  void work(unsigned worker);

  unsigned requested_, count_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, unsigned)> *job_ = nullptr;
  int pieces_ = 0, next_ = 0, unfinished_ = 0;
  unsigned long long generation_ = 0;
  bool stop_ = false;
};

} // namespace splat
