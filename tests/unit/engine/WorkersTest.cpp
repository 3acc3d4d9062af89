// The engine's threads: every piece of a pass runs once on some thread, and a system that refuses
// to start threads leaves fewer of them, down to the caller's own, without ending the process.
#include "engine/DensityRaster.h"
#include "engine/Workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Starts the first `allowed` threads, then fails as std::thread does when the system is out of
// threads or of address space for their stacks.
splat::Workers::Spawn spawnAtMost(unsigned allowed, unsigned &attempts) {
  return [allowed, &attempts](std::function<void()> body) {
    if (attempts++ >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
}

// Many short lines over a target no band count divides evenly.
splat::DensityElements someLines() {
  splat::DensityElements el;
  const float one = 1.f;
  std::uint32_t state = 7;
  auto next = [&] { return float((state = state * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
  for (int i = 0; i < 3000; ++i) {
    const float x = next() * 300.f, y = next() * 211.f;
    el.addLine(x, y, x + next() * 40.f - 20.f, y + next() * 40.f - 20.f, &one);
  }
  return el;
}

std::vector<float> drawOn(splat::Workers &workers, const splat::DensityElements &el) {
  splat::FixedImage img(300, 211);
  splat::RasterOptions o;
  o.workers = &workers;
  splat::DensityRasterizer().rasterize(el, img, o);
  std::vector<float> out;
  img.toFloat(out, workers);
  return out;
}

TEST(Workers, EveryPieceRunsOnceOnAThreadOfTheSet) {
  for (unsigned threads : {1u, 2u, 7u})
    for (int pieces : {0, 1, 5, 64}) {
      splat::Workers workers(threads);
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(pieces));
      std::atomic<bool> badWorker{false};
      for (int round = 0; round < 3; ++round)
        workers.run(pieces, [&](int i, unsigned w) {
          runs[static_cast<std::size_t>(i)]++;
          if (w >= workers.threads()) badWorker = true;
        });
      for (int i = 0; i < pieces; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)], 3) << threads << " threads, piece " << i;
      EXPECT_FALSE(badWorker);
    }
}

TEST(Workers, ThreadsTheSystemRefusesLeaveFewerWithOneWarningAndTheSameSums) {
  const splat::DensityElements lines = someLines();
  splat::Workers one(1);
  const std::vector<float> expected = drawOn(one, lines);
  struct Case {
    unsigned requested, allowed, expectedThreads;
  };
  for (const Case c : {Case{8, 0, 1}, Case{8, 3, 4}, Case{8, 7, 8}, Case{1, 0, 1}}) {
    unsigned attempts = 0;
    testing::internal::CaptureStderr();
    splat::Workers workers(c.requested, spawnAtMost(c.allowed, attempts));
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(workers.threads(), c.expectedThreads) << c.requested << " asked, " << c.allowed << " allowed";
    EXPECT_EQ(workers.requested(), c.requested);
    const bool short_ = c.expectedThreads < c.requested;
    EXPECT_EQ(warning.empty(), !short_) << warning;
    if (short_) {
      EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
      EXPECT_NE(warning.find("runs on " + std::to_string(c.expectedThreads)), std::string::npos) << warning;
    }
    EXPECT_EQ(drawOn(workers, lines), expected) << c.requested << " asked, " << c.allowed << " allowed";
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// In a child process: an address space too small for the stacks of the threads asked for. The
// pass must finish on the threads there are, with the same sums.
[[noreturn]] void drawUnderATightAddressSpace(const std::vector<float> &expected) {
  rlimit now{};
  getrlimit(RLIMIT_AS, &now);
  long pages = 0; // what the process maps now
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  // Room for about two 8 MiB thread stacks beyond it.
  rlimit tight = now;
  tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (20u << 20);
  if (pages == 0 || setrlimit(RLIMIT_AS, &tight) != 0) std::_Exit(3);
  splat::Workers workers(64);
  const bool fewer = workers.threads() < 64 && workers.threads() >= 1;
  std::_Exit(fewer && drawOn(workers, someLines()) == expected ? 0 : 1);
}

TEST(Workers, AnAddressSpaceLimitInAChildProcessLeavesAWorkingPool) {
  splat::Workers one(1);
  const std::vector<float> expected = drawOn(one, someLines());
  EXPECT_EXIT(drawUnderATightAddressSpace(expected), testing::ExitedWithCode(0), "could start only");
}
#endif

} // namespace
