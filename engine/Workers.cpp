/*
 * Runs numbered pieces of a job on the calling thread and on threads started once in the
 * constructor. run publishes the job under the mutex with a new generation number and wakes the
 * loops; they and the caller then draw indices from the shared counter in work. run returns only
 * when the unfinished count is zero, which is why job_ can point at the caller's own function
 * object.
 */
#include "Workers.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace splat {

Workers::Workers(unsigned threads)
    : Workers(threads, [](std::function<void()> body) { return std::thread(std::move(body)); }) {}

Workers::Workers(unsigned threads, const Spawn &spawn)
    : requested_(threads ? threads : std::max(1u, std::thread::hardware_concurrency())), count_(1) {
  threads_.reserve(requested_ - 1);
  for (unsigned w = 1; w < requested_; ++w) {
    try {
      threads_.push_back(spawn([this, w] { loop(w); }));
    } catch (const std::system_error &e) {
      std::fprintf(stderr, "warning: the CPU engine could start only %u of its %u threads (%s); it runs on %u\n", w,
                   requested_, e.what(), w);
      break;
    }
    count_ = w + 1;
  }
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread &t : threads_) t.join();
}

// Takes pieces until none is left; the lock is held only to pick the next index.
void Workers::work(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < pieces_) {
    const int index = next_++;
    const auto *job = job_;
    lock.unlock();
    (*job)(index, worker);
    lock.lock();
    if (--unfinished_ == 0) done_.notify_all();
  }
}

void Workers::loop(unsigned worker) {
  unsigned long long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    work(worker);
  }
}

void Workers::run(int pieces, const std::function<void(int, unsigned)> &piece) {
  if (pieces <= 0) return;
  if (count_ == 1 || pieces == 1) {
    for (int i = 0; i < pieces; ++i) piece(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &piece;
    pieces_ = pieces;
    next_ = 0;
    unfinished_ = pieces;
    // A worker that wakes only after the pass has ended still sees a new number, but finds pieces_
    // at 0, takes nothing and waits again.
    ++generation_;
  }
  wake_.notify_all();
  work(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return unfinished_ == 0; });
  job_ = nullptr;
  pieces_ = 0;
}

void Workers::forRanges(int n, int grain, const std::function<void(int, int, unsigned)> &body) {
  if (n <= 0) return;
  grain = std::max(1, grain);
  // Rounds up: n = 10 with grain 4 gives (10 + 3) / 4 = 3 pieces, [0, 4), [4, 8) and [8, 10).
  const int pieces = (n + grain - 1) / grain;
  run(pieces, [&](int index, unsigned worker) {
    const int begin = index * grain;
    body(begin, std::min(n, begin + grain), worker);
  });
}

} // namespace splat
