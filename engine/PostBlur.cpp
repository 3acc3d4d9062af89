// The separable Gaussian: horizontal pass into a buffer, vertical pass out of it. Each output
// value is the taps' sum in offset order, whatever the rows a thread gets.
#include "PostPasses.h"
#include "PostPipeline.h"
#include "PostRows.h"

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
// Taps whose row pointers fit on the stack.
constexpr std::size_t kMaxTaps = 64;

using rows::bytesToUnits;
using rows::unitsToBytes;
inline void convolveRow(float *out, const float *in, const float *w, int taps, int n, int stride) {
  rows::convolve(out, in, w, taps, n, stride);
}

} // namespace

void blurField(const FloatImage &density, const std::vector<float> &kernel, Workers &workers, FloatImage &field,
               FloatImage &firstPass) {
  const int W = density.width, H = density.height;
  if (kernel.empty() || W <= 0 || H <= 0) {
    field = density;
    return;
  }
  const int r = static_cast<int>(kernel.size() / 2), taps = static_cast<int>(kernel.size());
  firstPass.reshape(W, H);
  field.reshape(W, H);
  // One padded row a thread: the edge texels repeated r times on either side.
  std::vector<std::vector<float>> padded(workers.threads(), std::vector<float>(static_cast<std::size_t>(W + 2 * r)));
  workers.forRanges(H, kRowsPerPiece, [&](int y0, int y1, unsigned worker) {
    float *p = padded[worker].data();
    for (int y = y0; y < y1; ++y) {
      const float *in = density.row(y);
      for (int k = 0; k < r; ++k) p[k] = in[0], p[W + r + k] = in[W - 1];
      std::copy(in, in + W, p + r);
      convolveRow(firstPass.row(y), p, kernel.data(), taps, W, 1);
    }
  });
  workers.forRanges(H, kRowsPerPiece, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) {
      const float *rowsOf[kMaxTaps];
      const float **taps = kernel.size() <= kMaxTaps ? rowsOf : nullptr;
      std::vector<const float *> many(taps ? 0 : kernel.size());
      if (!taps) taps = many.data();
      for (int i = -r; i <= r; ++i) taps[i + r] = firstPass.row(std::clamp(y + i, 0, H - 1));
      rows::sumRows(field.row(y), taps, kernel.data(), 2 * r + 1, W);
    }
  });
}

FloatImage blurField(const FloatImage &density, const std::vector<float> &kernel, Workers &workers) {
  FloatImage field, firstPass;
  blurField(density, kernel, workers, field, firstPass);
  return field;
}

namespace {

// The smallest and largest value of a row into lo and hi, as the reduction compares: a NaN
// never wins.
SPLAT_ROW_KERNEL void rangeOfRow(const float *__restrict v, int n, float *lo, float *hi) {
  float l = *lo, h = *hi;
  for (int x = 0; x < n; ++x) {
    l = v[x] < l ? v[x] : l;
    h = v[x] > h ? v[x] : h;
  }
  *lo = l, *hi = h;
}

} // namespace

Range blurAndRange(const FloatImage &density, const std::vector<float> &kernel, bool blur, Workers &workers,
                   FloatImage &field, FloatImage *densityCopy) {
  const int W = density.width, H = density.height;
  if (densityCopy) densityCopy->reshape(W, H);
  if (W <= 0 || H <= 0) {
    field = density;
    return emptyRange();
  }
  field.reshape(W, H);
  const bool blurs = blur && !kernel.empty();
  const int r = blurs ? static_cast<int>(kernel.size() / 2) : 0, span = 2 * r + 1;
  const int threads = static_cast<int>(workers.threads());
  // Bands large enough that the rows read twice (r at either end) stay few; with the field's
  // values independent of the cut, only the load balance depends on it.
  const int band = blurs ? std::max(16, (H + 2 * threads - 1) / (2 * threads)) : kRowsPerPiece;
  const int pieces = (H + band - 1) / band;
  std::vector<Range> partial(static_cast<std::size_t>(pieces), emptyRange());
  struct Scratch {
    std::vector<float> padded, ring;
  };
  std::vector<Scratch> scratch(workers.threads());
  if (blurs)
    for (Scratch &sc : scratch) {
      sc.padded.resize(static_cast<std::size_t>(W + 2 * r));
      sc.ring.resize(static_cast<std::size_t>(span) * W);
    }
  workers.forRanges(H, band, [&](int y0, int y1, unsigned worker) {
    float lo = kLargestFloat, hi = -kLargestFloat;
    if (densityCopy)
      std::copy(density.row(y0), density.row(y0) + static_cast<std::size_t>(y1 - y0) * W, densityCopy->row(y0));
    if (!blurs) {
      std::copy(density.row(y0), density.row(y0) + static_cast<std::size_t>(y1 - y0) * W, field.row(y0));
      for (int y = y0; y < y1; ++y) rangeOfRow(field.row(y), W, &lo, &hi);
      partial[static_cast<std::size_t>(y0 / band)] = Range{lo, hi};
      return;
    }
    Scratch &sc = scratch[worker];
    float *p = sc.padded.data();
    std::vector<const float *> taps(static_cast<std::size_t>(span));
    // The horizontal pass of image row yy, kept in the ring at yy mod (2r + 1): an output row
    // reads at most the 2r + 1 consecutive rows around it.
    const auto ringRow = [&](int yy) { return sc.ring.data() + static_cast<std::size_t>(yy % span) * W; };
    int next = std::max(0, y0 - r);
    for (int y = y0; y < y1; ++y) {
      for (const int last = std::min(H - 1, y + r); next <= last; ++next) {
        const float *in = density.row(next);
        for (int k = 0; k < r; ++k) p[k] = in[0], p[W + r + k] = in[W - 1];
        std::copy(in, in + W, p + r);
        convolveRow(ringRow(next), p, kernel.data(), span, W, 1);
      }
      float *out = field.row(y);
      for (int i = -r; i <= r; ++i) taps[static_cast<std::size_t>(i + r)] = ringRow(std::clamp(y + i, 0, H - 1));
      rows::sumRows(out, taps.data(), kernel.data(), span, W);
      rangeOfRow(out, W, &lo, &hi);
    }
    partial[static_cast<std::size_t>(y0 / band)] = Range{lo, hi};
  });
  Range range = emptyRange();
  for (const Range &q : partial) range = widenRange(range, q);
  return range;
}

void blurColors(const Rgba8Image &colors, const std::vector<float> &kernel, Workers &workers, Rgba8Image &blurred) {
  const int W = colors.width, H = colors.height;
  if (kernel.empty() || W <= 0 || H <= 0) {
    blurred = colors;
    return;
  }
  const int r = static_cast<int>(kernel.size() / 2), span = 2 * r + 1;
  const int n = 4 * W;
  blurred.reshape(W, H);
  struct Scratch {
    std::vector<float> padded, sum, ring;
    std::vector<unsigned char> bytes;
    std::vector<const float *> taps;
  };
  std::vector<Scratch> scratch(workers.threads());
  for (Scratch &s : scratch) {
    s.padded.resize(static_cast<std::size_t>(4 * (W + 2 * r)));
    s.sum.resize(static_cast<std::size_t>(n));
    s.ring.resize(static_cast<std::size_t>(span) * n);
    s.taps.resize(static_cast<std::size_t>(span));
    s.bytes.resize(static_cast<std::size_t>(n));
  }
  const int threads = static_cast<int>(workers.threads());
  const int band = std::max(16, (H + 2 * threads - 1) / (2 * threads));
  // The horizontal pass of each row as its 8-bit target stores it, kept in a ring of the rows
  // the vertical pass reads, as in blurAndRange.
  workers.forRanges(H, band, [&](int y0, int y1, unsigned worker) {
    Scratch &s = scratch[worker];
    float *p = s.padded.data();
    const auto ringRow = [&](int yy) { return s.ring.data() + static_cast<std::size_t>(yy % span) * n; };
    int next = std::max(0, y0 - r);
    for (int y = y0; y < y1; ++y) {
      for (const int last = std::min(H - 1, y + r); next <= last; ++next) {
        bytesToUnits(p + 4 * r, rowBytes(colors, next), n);
        for (int k = 0; k < r; ++k)
          for (int c = 0; c < 4; ++c) p[4 * k + c] = p[4 * r + c], p[4 * (W + r + k) + c] = p[4 * (W + r - 1) + c];
        // What the 8-bit target gives back of the pass: its bytes over 255.
        convolveRow(s.sum.data(), p, kernel.data(), span, n, 4);
        unitsToBytes(s.bytes.data(), s.sum.data(), n);
        bytesToUnits(ringRow(next), s.bytes.data(), n);
      }
      for (int i = -r; i <= r; ++i) s.taps[static_cast<std::size_t>(i + r)] = ringRow(std::clamp(y + i, 0, H - 1));
      rows::sumRows(s.sum.data(), s.taps.data(), kernel.data(), span, n);
      unitsToBytes(rowBytes(blurred, y), s.sum.data(), n);
    }
  });
}

Rgba8Image blurColors(const Rgba8Image &colors, const std::vector<float> &kernel, Workers &workers) {
  Rgba8Image blurred;
  blurColors(colors, kernel, workers, blurred);
  return blurred;
}

} // namespace splat
