#include "CpuPipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Splits [0, n) into one contiguous block per thread.
void parallelFor(size_t n, unsigned int threads, const std::function<void(unsigned int, size_t, size_t)> &body) {
  threads = std::max(1u, threads);
  std::vector<std::thread> pool;
  const size_t block = (n + threads - 1) / threads;
  for (unsigned int t = 0; t < threads; ++t) {
    const size_t begin = std::min(n, t * block), end = std::min(n, begin + block);
    pool.emplace_back(body, t, begin, end);
  }
  for (std::thread &th : pool) th.join();
}

} // namespace

CpuPipeline::CpuPipeline(const CpuScene &scene) : scene_(scene) {
  const size_t px = static_cast<size_t>(scene.width) * static_cast<size_t>(scene.height);
  density_.resize(px);
  rows_.resize(px);
  field_.resize(px);
  image_.resize(px * 4);
}

CpuTimes CpuPipeline::run(unsigned int threads) {
  CpuTimes times;
  const int w = scene_.width, h = scene_.height;
  const size_t px = static_cast<size_t>(w) * static_cast<size_t>(h);
  const auto start = Clock::now();

  // Lines: every thread draws its share of the edges into an image of its own, then the images
  // are summed (no atomics, as one would write it first).
  auto t0 = Clock::now();
  partial_.resize(threads);
  parallelFor(scene_.edgeSource.size(), threads, [&](unsigned int t, size_t begin, size_t end) {
    std::vector<float> &img = partial_[t];
    img.assign(px, 0.f);
    for (size_t e = begin; e < end; ++e) {
      const float x0 = scene_.nodeX[scene_.edgeSource[e]], y0 = scene_.nodeY[scene_.edgeSource[e]];
      const float x1 = scene_.nodeX[scene_.edgeTarget[e]], y1 = scene_.nodeY[scene_.edgeTarget[e]];
      const float dx = x1 - x0, dy = y1 - y0;
      const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
      for (int i = 0; i <= steps; ++i) {
        const int x = static_cast<int>(std::floor(x0 + dx * i / steps));
        const int y = static_cast<int>(std::floor(y0 + dy * i / steps));
        if (x >= 0 && x < w && y >= 0 && y < h) img[static_cast<size_t>(y) * w + x] += 1.f;
      }
    }
  });
  parallelFor(px, threads, [&](unsigned int, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      float sum = 0;
      for (const std::vector<float> &img : partial_) sum += img[i];
      density_[i] = sum;
    }
  });
  times.lines = msSince(t0);

  // Separable Gaussian, borders clamped.
  t0 = Clock::now();
  const int r = scene_.radius;
  std::vector<float> kernel(2 * r + 1);
  float ksum = 0;
  for (int i = -r; i <= r; ++i) ksum += kernel[i + r] = std::exp(-float(i * i) / (2.f * scene_.sigma * scene_.sigma));
  for (float &k : kernel) k /= ksum;
  parallelFor(static_cast<size_t>(h), threads, [&](unsigned int, size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y)
      for (int x = 0; x < w; ++x) {
        float s = 0;
        for (int i = -r; i <= r; ++i) s += kernel[i + r] * density_[y * w + std::clamp(x + i, 0, w - 1)];
        rows_[y * w + x] = s;
      }
  });
  parallelFor(static_cast<size_t>(h), threads, [&](unsigned int, size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y)
      for (int x = 0; x < w; ++x) {
        float s = 0;
        for (int i = -r; i <= r; ++i)
          s += kernel[i + r] * rows_[static_cast<size_t>(std::clamp(static_cast<int>(y) + i, 0, h - 1)) * w + x];
        field_[y * w + x] = s;
      }
  });
  times.blur = msSince(t0);

  t0 = Clock::now();
  std::vector<float> lows(threads, std::numeric_limits<float>::max()), highs(threads, -std::numeric_limits<float>::max());
  parallelFor(px, threads, [&](unsigned int t, size_t begin, size_t end) {
    float lo = lows[t], hi = highs[t];
    for (size_t i = begin; i < end; ++i) lo = std::min(lo, field_[i]), hi = std::max(hi, field_[i]);
    lows[t] = lo, highs[t] = hi;
  });
  times.min = *std::min_element(lows.begin(), lows.end());
  times.max = *std::max_element(highs.begin(), highs.end());
  times.range = msSince(t0);

  t0 = Clock::now();
  const float lo = times.min, hi = times.max;
  const float logDenominator = std::log(hi + 1.f);
  parallelFor(px, threads, [&](unsigned int, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const float d = field_[i];
      std::uint8_t *out = &image_[i * 4];
      if (d == 0.f) {
        out[0] = out[1] = out[2] = 255, out[3] = 0;
        continue;
      }
      const float v = scene_.logarithmic ? std::log(d + 1.f) / logDenominator : (d - lo) / (hi - lo);
      const int k = std::clamp(static_cast<int>(std::cbrt(v) * 1023.f), 0, 1023);
      std::copy_n(&scene_.lookup[static_cast<size_t>(k) * 4], 4, out);
    }
  });
  times.mapping = msSince(t0);
  times.total = msSince(start);
  return times;
}

} // namespace bench
