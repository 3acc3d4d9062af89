// The separable Gaussian: horizontal pass into a buffer, vertical pass out of it. Each output
// value is the taps' sum in offset order, whatever the rows a thread gets.
#include "PostPasses.h"

#include <algorithm>
#include <cmath>

namespace splat {

std::vector<float> gaussianKernel(int radius, float sigma) {
  if (radius <= 0) return {};
  const int size = 2 * radius + 1;
  std::vector<float> kernel(static_cast<std::size_t>(size), 0.f);
  const float denominator = (sigma + sigma) * sigma;
  if (!(denominator > 0.f)) {
    kernel[static_cast<std::size_t>(radius)] = 1.f;
    return kernel;
  }
  float factor = 0.f;
  for (int k = -radius; k <= radius; ++k) {
    const float e = std::exp(static_cast<float>(-(static_cast<long long>(k) * k)) / denominator);
    kernel[static_cast<std::size_t>(k + radius)] = e;
    factor += e;
  }
  for (float &w : kernel) w /= factor;
  return kernel;
}

int blurRadius(const FrameValue &frame) {
  return frame.inputs.convolutionRadius > 0 ? frame.inputs.convolutionRadius : frame.settings.radius;
}

namespace {

// Rows per piece: small enough to spread over threads, large enough to amortise the hand-out.
constexpr int kRowsPerPiece = 8;

// out[x] = sum over i of w[i] * in[x + i], i in offset order, for x in [0, n).
inline void convolveRow(float *__restrict out, const float *__restrict in, const float *__restrict w, int taps,
                        int n, int stride) {
  for (int x = 0; x < n; ++x) out[x] = 0.f;
  for (int i = 0; i < taps; ++i) {
    const float wi = w[i];
    const float *src = in + static_cast<std::ptrdiff_t>(i) * stride;
    for (int x = 0; x < n; ++x) out[x] += wi * src[x];
  }
}

// out[x] += w * in[x] over a row.
inline void accumulateRow(float *__restrict out, const float *__restrict in, float w, int n) {
  for (int x = 0; x < n; ++x) out[x] += w * in[x];
}

} // namespace

FloatImage blurField(const FloatImage &density, const std::vector<float> &kernel, Workers &workers) {
  const int W = density.width, H = density.height;
  if (kernel.empty() || W <= 0 || H <= 0) return density;
  const int r = static_cast<int>(kernel.size() / 2), taps = static_cast<int>(kernel.size());
  FloatImage horizontal(W, H), field(W, H);
  // One padded row a thread: the edge texels repeated r times on either side.
  std::vector<std::vector<float>> padded(workers.threads(), std::vector<float>(static_cast<std::size_t>(W + 2 * r)));
  workers.forRanges(H, kRowsPerPiece, [&](int y0, int y1, unsigned worker) {
    float *p = padded[worker].data();
    for (int y = y0; y < y1; ++y) {
      const float *in = density.row(y);
      for (int k = 0; k < r; ++k) p[k] = in[0], p[W + r + k] = in[W - 1];
      std::copy(in, in + W, p + r);
      convolveRow(horizontal.row(y), p, kernel.data(), taps, W, 1);
    }
  });
  workers.forRanges(H, kRowsPerPiece, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) {
      float *out = field.row(y);
      std::fill(out, out + W, 0.f);
      for (int i = -r; i <= r; ++i)
        accumulateRow(out, horizontal.row(std::clamp(y + i, 0, H - 1)), kernel[static_cast<std::size_t>(i + r)], W);
    }
  });
  return field;
}

namespace {

// What a texel fetch of an 8-bit channel gives.
struct ByteToUnit {
  float v[256];
  constexpr ByteToUnit() : v() {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.f;
  }
};
constexpr ByteToUnit kByteToUnit;

} // namespace

Rgba8Image blurColors(const Rgba8Image &colors, const std::vector<float> &kernel, Workers &workers) {
  const int W = colors.width, H = colors.height;
  if (kernel.empty() || W <= 0 || H <= 0) return colors;
  const int r = static_cast<int>(kernel.size() / 2), taps = static_cast<int>(kernel.size());
  const int n = 4 * W;
  Rgba8Image horizontal(W, H), blurred(W, H);
  struct Scratch {
    std::vector<float> padded, sum, row;
  };
  std::vector<Scratch> scratch(workers.threads());
  for (Scratch &s : scratch) {
    s.padded.resize(static_cast<std::size_t>(4 * (W + 2 * r)));
    s.sum.resize(static_cast<std::size_t>(n));
    s.row.resize(static_cast<std::size_t>(n));
  }
  const auto store = [n](unsigned char *out, const float *sum) {
    for (int m = 0; m < n; ++m) out[m] = toByte(sum[m]);
  };
  const auto load = [n](float *out, const unsigned char *in) {
    for (int m = 0; m < n; ++m) out[m] = kByteToUnit.v[in[m]];
  };
  workers.forRanges(H, kRowsPerPiece, [&](int y0, int y1, unsigned worker) {
    Scratch &s = scratch[worker];
    float *p = s.padded.data();
    for (int y = y0; y < y1; ++y) {
      const unsigned char *in = colors.row(y)->data();
      load(p + 4 * r, in);
      for (int k = 0; k < r; ++k)
        for (int c = 0; c < 4; ++c) p[4 * k + c] = p[4 * r + c], p[4 * (W + r + k) + c] = p[4 * (W + r - 1) + c];
      convolveRow(s.sum.data(), p, kernel.data(), taps, n, 4);
      store(horizontal.row(y)->data(), s.sum.data());
    }
  });
  workers.forRanges(H, kRowsPerPiece, [&](int y0, int y1, unsigned worker) {
    Scratch &s = scratch[worker];
    for (int y = y0; y < y1; ++y) {
      std::fill(s.sum.begin(), s.sum.end(), 0.f);
      for (int i = -r; i <= r; ++i) {
        load(s.row.data(), horizontal.row(std::clamp(y + i, 0, H - 1))->data());
        accumulateRow(s.sum.data(), s.row.data(), kernel[static_cast<std::size_t>(i + r)], n);
      }
      store(blurred.row(y)->data(), s.sum.data());
    }
  });
  return blurred;
}

} // namespace splat
