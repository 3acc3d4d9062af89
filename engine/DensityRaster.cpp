#include "DensityRaster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace splat {

// ---------------------------------------------------------------------------------------------
// World to window.

WindowTransform::WindowTransform() {
  for (int i = 0; i < 4; ++i) mvp_[i * 5] = 1.f;
}

WindowTransform::WindowTransform(const std::array<float, 16> &p, const std::array<float, 16> &mv,
                                 const std::array<int, 4> &viewport) {
  // Column-major product, each entry summed in float from k = 0 to 3, as GL's matrix stack does.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = p[i] * mv[4 * j];
      for (int k = 1; k < 4; ++k) s += p[i + 4 * k] * mv[k + 4 * j];
      mvp_[i + 4 * j] = s;
    }
  const float hw = 0.5f * static_cast<float>(viewport[2]), hh = 0.5f * static_cast<float>(viewport[3]);
  sx_ = hw;
  tx_ = hw + static_cast<float>(viewport[0]);
  sy_ = hh;
  ty_ = hh + static_cast<float>(viewport[1]);
}

WindowTransform::WindowTransform(const FrameInputs &in) : WindowTransform(in.projection, in.modelview, in.viewport) {}

WindowTransform::Point WindowTransform::operator()(float x, float y, float z) const {
  const std::array<float, 16> &m = mvp_;
  float cx = m[0] * x + m[4] * y;
  cx += m[8] * z;
  cx += m[12];
  float cy = m[1] * x + m[5] * y;
  cy += m[9] * z;
  cy += m[13];
  float cz = m[2] * x + m[6] * y;
  cz += m[10] * z;
  cz += m[14];
  float cw = m[3] * x + m[7] * y;
  cw += m[11] * z;
  cw += m[15];
  if (cw != 1.f) {
    const float iw = 1.f / cw;
    cx *= iw;
    cy *= iw;
    cz *= iw;
  }
  return {cx * sx_ + tx_, cy * sy_ + ty_, cz * 0.5f + 0.5f};
}

// ---------------------------------------------------------------------------------------------
// Element lists.

void DensityElements::clear() {
  triangles.clear();
  lines.clear();
  points.clear();
  triangleValues.clear();
  lineValues.clear();
  pointValues.clear();
}

void DensityElements::reserve(std::size_t t, std::size_t l, std::size_t p) {
  triangles.reserve(6 * t);
  lines.reserve(4 * l);
  points.reserve(2 * p);
  triangleValues.reserve(channels * t);
  lineValues.reserve(channels * l);
  pointValues.reserve(channels * p);
}

void DensityElements::addTriangle(float x0, float y0, float x1, float y1, float x2, float y2, const float *values) {
  triangles.insert(triangles.end(), {x0, y0, x1, y1, x2, y2});
  triangleValues.insert(triangleValues.end(), values, values + channels);
}

void DensityElements::addLine(float x0, float y0, float x1, float y1, const float *values) {
  lines.insert(lines.end(), {x0, y0, x1, y1});
  lineValues.insert(lineValues.end(), values, values + channels);
}

void DensityElements::addPoint(float x, float y, const float *values) {
  points.insert(points.end(), {x, y});
  pointValues.insert(pointValues.end(), values, values + channels);
}

void DensityElements::append(const DensityElements &o) {
  if (o.channels != channels) throw std::invalid_argument("DensityElements::append: channel counts differ");
  triangles.insert(triangles.end(), o.triangles.begin(), o.triangles.end());
  lines.insert(lines.end(), o.lines.begin(), o.lines.end());
  points.insert(points.end(), o.points.begin(), o.points.end());
  triangleValues.insert(triangleValues.end(), o.triangleValues.begin(), o.triangleValues.end());
  lineValues.insert(lineValues.end(), o.lineValues.begin(), o.lineValues.end());
  pointValues.insert(pointValues.end(), o.pointValues.begin(), o.pointValues.end());
}

// ---------------------------------------------------------------------------------------------
// Fixed-point images.

unsigned resolveThreads(unsigned threads) {
  if (threads) return threads;
  const unsigned h = std::thread::hardware_concurrency();
  return h ? h : 1;
}

PoolFor::PoolFor(const RasterOptions &options) : pool_(options.workers) {
  if (!pool_) {
    own_ = std::make_unique<Workers>(resolveThreads(options.threads));
    pool_ = own_.get();
  }
}
PoolFor::~PoolFor() = default;

namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
  // The overflow flag of one multiplication, not a division per primitive.
  std::uint64_t p;
  return __builtin_mul_overflow(a, b, &p) ? std::numeric_limits<std::uint64_t>::max() : p;
}

} // namespace

FixedImage::FixedImage(int w, int h, unsigned ch, int bits)
    : width(std::max(w, 0)), height(std::max(h, 0)), channels(ch), fractionBits(bits),
      data(static_cast<std::size_t>(width) * height * ch, 0) {
  if (ch == 0) throw std::invalid_argument("FixedImage: no channels");
  // Fewer than 0 fraction bits hold sums of weights up to float's range, at a coarser resolution.
  if (bits < -96 || bits > 62) throw std::invalid_argument("FixedImage: fraction bits outside [-96, 62]");
}

void FixedImage::clear() {
  std::fill(data.begin(), data.end(), 0);
  magnitude = 0;
}

FixedImage &FixedImage::operator+=(const FixedImage &o) {
  if (o.width != width || o.height != height || o.channels != channels || o.fractionBits != fractionBits)
    throw std::invalid_argument("FixedImage::operator+=: images of different shapes or resolutions");
  // Wrapping unsigned addition: exact whenever the true sums fit, and never undefined.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(data[i]) + static_cast<std::uint64_t>(o.data[i]));
  magnitude = saturatingAdd(magnitude, o.magnitude);
  return *this;
}

std::vector<float> FixedImage::toFloat(unsigned threads) const {
  std::vector<float> out;
  toFloat(out, threads);
  return out;
}

void FixedImage::toFloat(std::vector<float> &out, unsigned threads) const {
  // Below 2^18 values a thread costs more than it saves.
  Workers workers(std::max(1u, std::min<unsigned>(resolveThreads(threads), static_cast<unsigned>(data.size() >> 18))));
  toFloat(out, workers);
}

void FixedImage::toFloat(std::vector<float> &out, Workers &workers) const {
  out.resize(data.size());
  // int64 to float rounds once, correctly; the power of two after it is exact.
  const float scale = std::ldexp(1.f, -fractionBits);
  constexpr int grain = 1 << 18;
  const int pieces = static_cast<int>((data.size() + grain - 1) / grain);
  workers.run(pieces, [&](int piece, unsigned) {
    const std::size_t b = static_cast<std::size_t>(piece) * grain, e = std::min(data.size(), b + grain);
    for (std::size_t i = b; i < e; ++i) out[i] = static_cast<float>(data[i]) * scale;
  });
}

// ---------------------------------------------------------------------------------------------
// Rasterisation.

namespace {

constexpr int kSubpixelBits = 8; // the rasteriser's 1/256 pixel grid
constexpr std::int64_t kOne = 1 << kSubpixelBits;
constexpr int kBandRows = 32;

// floor(a / b) for b > 0, exactly. Operands here stay below 2^53, where the quotient of their
// doubles, truncated, is the floor or one above it (a negative quotient, or one that rounded up
// to an integer): one correction, without a branch for half the signs to miss. The division
// costs a fraction of an integer one's.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = static_cast<std::int64_t>(static_cast<double>(a) / static_cast<double>(b));
  return q - (a - q * b < 0);
}
inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); } // b > 0
// The same for b = 256, the subpixel grid.
inline std::int64_t floorPixel(std::int64_t a) { return a >> kSubpixelBits; }
inline std::int64_t ceilPixel(std::int64_t a) { return (a + kOne - 1) >> kSubpixelBits; }

inline std::int64_t snap(float v) { return static_cast<std::int64_t>(std::lrint(v * static_cast<float>(kOne))); }
// Pixel centres at +0.5: the rasteriser samples the integer grid after moving vertices by -0.5.
inline std::int64_t snapCentred(float v) { return snap(v - 0.5f); }

struct Rect {
  int x0, y0, x1, y1; // half-open
};

// Where one band's pixels go, and what a primitive adds to them. The drawing functions work on a
// copy of their own: the values and the count then live in registers, never reloaded after a
// store to the image (an int64 store may alias them).
template <unsigned CH> struct Target {
  std::int64_t *data;
  int width;
  Rect clip;           // the band's rows within the viewport
  std::int64_t q[CH];  // the primitive's fixed-point values
  bool replace = false; // fragments replace what the pixel holds instead of adding to it
  std::uint64_t fragments = 0;
  const std::ptrdiff_t *maskOffsets = nullptr; // of each mask bit's pixel from the window's corner

  inline void addSpan(int x0, int x1, int y) { // [x0, x1]
    std::int64_t *p = data + (static_cast<std::size_t>(y) * width + x0) * CH;
    if (replace) {
      for (int x = x0; x <= x1; ++x, p += CH)
        for (unsigned c = 0; c < CH; ++c) p[c] = q[c];
    } else {
      for (int x = x0; x <= x1; ++x, p += CH)
        for (unsigned c = 0; c < CH; ++c)
          p[c] = static_cast<std::int64_t>(static_cast<std::uint64_t>(p[c]) + static_cast<std::uint64_t>(q[c]));
    }
    fragments += static_cast<std::uint64_t>(x1 - x0 + 1);
  }
  // The pixels of a window's mask (bit 8 r + c: pixel (x + c, y + r)) in the band's rows; the
  // window overlaps them. Returns the number drawn.
  inline std::uint64_t addMask(int x, int y, std::uint64_t m) const {
    const int below = std::max(clip.y0 - y, 0); // window rows under the band: fewer than 8
    m >>= 8 * below;
    y += below;
    const int rows = std::min(clip.y1 - y, 8); // at least one, with a pixel
    m &= ~std::uint64_t(0) >> (64 - 8 * rows);
    const std::ptrdiff_t base = (static_cast<std::ptrdiff_t>(y) * width + x) * CH;
    // Four pixels a round, a round's missing ones adding nothing to the first pixel in the band:
    // most lines take one round, and no branch depends on their length.
    const int firstBit = __builtin_ctzll(m);
    std::uint64_t n = 0;
    do {
      for (int i = 0; i < 4; ++i) {
        const bool any = m != 0;
        int bit = __builtin_ctzll(m | (std::uint64_t(1) << 63));
        bit ^= (bit ^ firstBit) & -static_cast<int>(!any);
        std::int64_t *p = data + (base + maskOffsets[bit]); // the corner itself may lie outside the image
        const std::uint64_t keep = std::uint64_t(0) - std::uint64_t(any);
        for (unsigned c = 0; c < CH; ++c)
          p[c] = static_cast<std::int64_t>(static_cast<std::uint64_t>(p[c]) + (static_cast<std::uint64_t>(q[c]) & keep));
        n += any;
        m &= m - 1;
      }
    } while (m);
    return n;
  }
  inline void addPixel(int x, int y) {
    std::int64_t *p = data + (static_cast<std::size_t>(y) * width + x) * CH;
    if (replace) {
      for (unsigned c = 0; c < CH; ++c) p[c] = q[c];
    } else {
      for (unsigned c = 0; c < CH; ++c)
        p[c] = static_cast<std::int64_t>(static_cast<std::uint64_t>(p[c]) + static_cast<std::uint64_t>(q[c]));
    }
    ++fragments;
  }
};

// A triangle of snapped vertices: pixel (px, py) is covered when every edge function at
// (256 px, 256 py) is positive, or zero on an edge that takes ties (a left edge, or a horizontal
// edge with the triangle above it).
template <unsigned CH> std::uint64_t fillTriangle(std::int64_t X[3], std::int64_t Y[3], Target<CH> t) {
  std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return 0;
  if (area < 0) { // counter-clockwise, interior to the left of each edge
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  const std::int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  const std::int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const std::int64_t r0 = std::max<std::int64_t>(ceilPixel(minY), t.clip.y0);
  const std::int64_t r1 = std::min<std::int64_t>(floorPixel(maxY), t.clip.y1 - 1);
  const std::int64_t cLo = std::max<std::int64_t>(ceilPixel(minX), t.clip.x0);
  const std::int64_t cHi = std::min<std::int64_t>(floorPixel(maxX), t.clip.x1 - 1);
  if (r0 > r1 || cLo > cHi) return 0;
  // Edge i covers (px, py) when K_i(py) - 256 dy_i px >= 0, with
  // K_i(py) = dx_i (256 py - Y_i) + dy_i X_i - bias_i: a bound on px of floor(K_i / (256 |dy_i|)),
  // above for dy_i > 0 and below (negated) for dy_i < 0, walked row by row without division.
  struct Bound {
    std::int64_t q, r, d, sq, sr;
    int side; // 1: upper bound on px, -1: lower bound, 0: horizontal (K >= 0 or nothing)
  } e[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const std::int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    const bool takesTies = dy < 0 || (dy == 0 && dx > 0);
    const std::int64_t k = dx * (kOne * r0 - Y[i]) + dy * X[i] - (takesTies ? 0 : 1), step = kOne * dx;
    if (dy == 0) {
      e[i] = {k, 0, 1, step, 0, 0};
      continue;
    }
    const std::int64_t d = kOne * (dy > 0 ? dy : -dy);
    const std::int64_t q = floorDiv(k, d), sq = floorDiv(step, d);
    e[i] = {q, k - q * d, d, sq, step - sq * d, dy > 0 ? 1 : -1};
  }
  for (std::int64_t py = r0; py <= r1; ++py) {
    std::int64_t lo = cLo, hi = cHi;
    for (Bound &b : e) {
      if (b.side > 0) hi = std::min(hi, b.q);
      else if (b.side < 0) lo = std::max(lo, -b.q);
      else if (b.q < 0) lo = hi + 1;
      if (b.side == 0) {
        b.q += b.sq;
      } else {
        b.q += b.sq;
        b.r += b.sr;
        if (b.r >= b.d) b.r -= b.d, ++b.q;
      }
    }
    if (lo <= hi) t.addSpan(static_cast<int>(lo), static_cast<int>(hi), static_cast<int>(py));
  }
  return t.fragments;
}

// Primitives reaching outside the viewport are clipped to it first, as GL clips them to its view
// volume: the snapped ends of a clipped primitive are the clipped ones (which decides ties along
// its edges), and coordinates stay small enough for every fixed-point product to fit in int64.

// Sutherland-Hodgman against the viewport; the polygon is a fan of triangles after it.
int clipToGuard(const float *in, int n, float *out, const Rect &guard) {
  double a[16], b[16];
  int m = n;
  for (int i = 0; i < 2 * n; ++i) a[i] = in[i];
  for (int side = 0; side < 4; ++side) {
    const int axis = side & 1;
    const double bound = side == 0 ? guard.x0 : side == 1 ? guard.y0 : side == 2 ? guard.x1 : guard.y1;
    const bool keepAbove = side < 2;
    auto inside = [&](const double *p) { return keepAbove ? p[axis] >= bound : p[axis] <= bound; };
    int k = 0;
    for (int i = 0; i < m; ++i) {
      const double *p = a + 2 * i, *q = a + 2 * ((i + 1) % m);
      const bool ip = inside(p), iq = inside(q);
      if (ip) b[2 * k] = p[0], b[2 * k + 1] = p[1], ++k;
      if (ip != iq) {
        const double s = (bound - p[axis]) / (q[axis] - p[axis]);
        b[2 * k] = p[0] + (q[0] - p[0]) * s;
        b[2 * k + 1] = p[1] + (q[1] - p[1]) * s;
        b[2 * k + axis] = bound;
        ++k;
      }
    }
    m = k;
    std::copy(b, b + 2 * m, a);
    if (m == 0) return 0;
  }
  for (int i = 0; i < 2 * m; ++i) out[i] = static_cast<float>(a[i]);
  return m;
}

bool outsideGuard(const float *v, int n, const Rect &guard) {
  for (int i = 0; i < n; ++i)
    if (!(v[2 * i] >= guard.x0 && v[2 * i] <= guard.x1 && v[2 * i + 1] >= guard.y0 && v[2 * i + 1] <= guard.y1))
      return true;
  return false;
}

template <unsigned CH> std::uint64_t drawTriangle(const float *v, const Target<CH> &t, const Rect &guard) {
  if (!outsideGuard(v, 3, guard)) {
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) X[i] = snapCentred(v[2 * i]), Y[i] = snapCentred(v[2 * i + 1]);
    return fillTriangle(X, Y, t);
  }
  float poly[16];
  const int m = clipToGuard(v, 3, poly, guard);
  std::uint64_t drawn = 0;
  for (int i = 1; i + 1 < m; ++i) {
    std::int64_t X[3] = {snapCentred(poly[0]), snapCentred(poly[2 * i]), snapCentred(poly[2 * i + 2])};
    std::int64_t Y[3] = {snapCentred(poly[1]), snapCentred(poly[2 * i + 1]), snapCentred(poly[2 * i + 3])};
    drawn += fillTriangle(X, Y, t);
  }
  return drawn;
}

// Liang-Barsky: the part of the segment inside the viewport, in its own direction.
bool clipSegment(float &x0, float &y0, float &x1, float &y1, const Rect &g) {
  double t0 = 0, t1 = 1;
  const double dx = double(x1) - x0, dy = double(y1) - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - double(g.x0), double(g.x1) - x0, y0 - double(g.y0), double(g.y1) - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  const double ax = x0, ay = y0;
  if (t0 > 0) x0 = float(ax + dx * t0), y0 = float(ay + dy * t0);
  if (t1 < 1) x1 = float(ax + dx * t1), y1 = float(ay + dy * t1);
  return true;
}

// The integer rows (or columns) k where lo <= m0 + s k < hi.
inline void stepRange(std::int64_t m0, std::int64_t s, std::int64_t lo, std::int64_t hi, std::int64_t &k0,
                      std::int64_t &k1) {
  if (s > 0) {
    k0 = std::max(k0, ceilDiv(lo - m0, s));
    k1 = std::min(k1, ceilDiv(hi - m0, s) - 1);
  } else if (s < 0) {
    k0 = std::max(k0, floorDiv(m0 - hi, -s) + 1);
    k1 = std::min(k1, floorDiv(m0 - lo, -s));
  } else if (!(lo <= m0 && m0 < hi)) {
    k1 = k0 - 1;
  }
}

// Walks floor(m / d) + 1 for m = m0 + s k, k = k0 .. k1, exactly, calling f(k, value).
template <typename F>
inline void walk(std::int64_t m0, std::int64_t s, std::int64_t d, std::int64_t k0, std::int64_t k1, F &&f) {
  if (k0 > k1) return;
  const std::int64_t m = m0 + s * k0;
  std::int64_t v = floorDiv(m, d) + 1, rem = m - (v - 1) * d; // rem in [0, d)
  const std::int64_t sq = floorDiv(s, d), sr = s - sq * d;
  for (std::int64_t k = k0;; ++k) {
    f(k, v);
    if (k == k1) break;
    rem += sr;
    v += sq;
    if (rem >= d) rem -= d, ++v;
  }
}

inline bool nonNegative(float x) { return x >= 0; }
// floor for |f| < 2^31 (every coordinate after clipping), without a library call or SSE4.1.
inline float floorOf(float f) {
  const float t = static_cast<float>(static_cast<std::int32_t>(f));
  return t > f ? t - 1.f : t;
}
inline float fraction(float f) { return f - floorOf(f); }

// A one-pixel line by the diamond-exit rule: the end pixels are drawn or not by whether the
// segment leaves their diamonds, and the line is filled as the parallelogram one pixel thick
// across its major axis between the two ends, moved to the pixel boundaries where the end rule
// asks for it, under the triangle's tie rules.
template <unsigned CH> std::uint64_t drawLine(float ax, float ay, float bx, float by, Target<CH> t, const Rect &guard) {
  {
    const float v[4] = {ax, ay, bx, by};
    if (outsideGuard(v, 2, guard) && !clipSegment(ax, ay, bx, by, guard)) return 0;
  }
  const float dx = ax - bx, dy = ay - by;
  if (dx * dx + dy * dy == 0) return 0;
  const float ax0 = ax - floorOf(ax) - 0.5f, ay0 = ay - floorOf(ay) - 0.5f;
  float bx0 = bx - floorOf(bx) - 0.5f, by0 = by - floorOf(by) - 0.5f;
  if (std::fabs(dx) >= std::fabs(dy)) {
    const float slope = dy / dx;
    if (by0 == -0.5f && dy < 0.f) by0 = 0.5f;
    bool drawA, drawB;
    if (std::fabs(ax0) + std::fabs(ay0) < 0.5f) drawA = true;
    else if (nonNegative(ax0) == nonNegative(-dx)) drawA = false;
    else if (nonNegative(-ay0) != nonNegative(dy)) drawA = true;
    else {
      const float cross = fraction(ay) + ax0 * slope;
      drawA = cross < 1.f && cross > 0.f;
    }
    if (std::fabs(bx0) + std::fabs(by0) < 0.5f) drawB = false;
    else if (nonNegative(bx0) != nonNegative(-dx)) drawB = false;
    else if (nonNegative(-by0) == nonNegative(dy)) drawB = true;
    else {
      const float cross = fraction(by) + bx0 * slope;
      drawB = cross < 1.f && cross > 0.f;
    }
    // The parallelogram's right end R and left end L.
    float rx, ry, lx, ly, offR = 0, offL = 0;
    if (dx < 0.f) { // a is the left end
      lx = ax, ly = ay, rx = bx, ry = by;
      if ((ax0 <= 0.f) != drawA) offL = -ax0 - 0.5f;
      if ((bx0 > 0.f) != drawB) offR = -bx0 - 0.5f;
    } else {
      rx = ax, ry = ay, lx = bx, ly = by;
      if ((ax0 > 0.f) != drawA) offR = -ax0 + 0.5f;
      if ((bx0 <= 0.f) != drawB) offL = -bx0 + 0.5f;
    }
    const std::int64_t XR = snapCentred(rx + offR), XL = snapCentred(lx + offL);
    const std::int64_t YR = snapCentred(ry + offR * slope), YL = snapCentred(ly + offL * slope);
    if (XR <= XL) return 0;
    std::int64_t c0 = std::max<std::int64_t>(ceilPixel(XL), t.clip.x0);
    std::int64_t c1 = std::min<std::int64_t>(ceilPixel(XR) - 1, t.clip.x1 - 1);
    if (c0 > c1) return 0;
    // Bottom edge L -> R at Y = YL - 128 + (YR - YL)(X - XL) / (XR - XL); the row of column c is
    // floor(M / D) + 1 with M = 256 D0 (Ybottom) - tie, D = 256 D0.
    const std::int64_t d0 = XR - XL, d = kOne * d0, tie = YR <= YL ? 1 : 0;
    const std::int64_t m0 = (YL - kOne / 2) * d0 + (YR - YL) * (kOne * c0 - XL) - tie, s = kOne * (YR - YL);
    std::int64_t k0 = 0, k1 = c1 - c0;
    // Rows lie within two pixels of the ends: a line inside the band needs no search for the
    // columns whose rows are in it.
    if (!(std::min(ay, by) - 2.f >= float(t.clip.y0) && std::max(ay, by) + 2.f < float(t.clip.y1)))
      stepRange(m0, s, (t.clip.y0 - 1) * d, (t.clip.y1 - 1) * d, k0, k1);
    walk(m0, s, d, k0, k1, [&](std::int64_t k, std::int64_t row) { t.addPixel(int(c0 + k), int(row)); });
  } else {
    const float slope = dx / dy;
    if (bx0 == -0.5f && dx < 0.f) bx0 = 0.5f;
    bool drawA, drawB;
    if (std::fabs(ax0) + std::fabs(ay0) < 0.5f) drawA = true;
    else if (nonNegative(-ay0) == nonNegative(dy)) drawA = false;
    else if (nonNegative(ax0) != nonNegative(-dx)) drawA = true;
    else {
      const float cross = fraction(ax) + ay0 * slope;
      drawA = cross < 1.f && cross > 0.f;
    }
    if (std::fabs(bx0) + std::fabs(by0) < 0.5f) drawB = false;
    else if (nonNegative(-by0) != nonNegative(dy)) drawB = false;
    else if (nonNegative(bx0) == nonNegative(-dx)) drawB = true;
    else {
      const float cross = fraction(bx) + by0 * slope;
      drawB = cross < 1.f && cross >= 0.f;
    }
    // The parallelogram's bottom end B and top end T.
    float botx, boty, topx, topy, offBot = 0, offTop = 0;
    if (dy > 0.f) { // a is the top end
      botx = bx, boty = by, topx = ax, topy = ay;
      if ((ay0 > 0.f) != drawA) offTop = -ay0 + 0.5f;
      if ((by0 <= 0.f) != drawB) offBot = -by0 + 0.5f;
    } else {
      botx = ax, boty = ay, topx = bx, topy = by;
      if ((ay0 <= 0.f) != drawA) offBot = -ay0 - 0.5f;
      if ((by0 > 0.f) != drawB) offTop = -by0 - 0.5f;
    }
    const std::int64_t YB = snapCentred(boty + offBot), YT = snapCentred(topy + offTop);
    const std::int64_t XB = snapCentred(botx + offBot * slope), XT = snapCentred(topx + offTop * slope);
    if (YT <= YB) return 0;
    std::int64_t r0 = std::max<std::int64_t>(ceilPixel(YB), t.clip.y0);
    std::int64_t r1 = std::min<std::int64_t>(ceilPixel(YT) - 1, t.clip.y1 - 1);
    if (r0 > r1) return 0;
    // Left edge B -> T at X = XB - 128 + (XT - XB)(Y - YB) / (YT - YB), taking ties: the column
    // of row r is ceil(X / 256) = floor((M - 1) / D) + 1.
    const std::int64_t d0 = YT - YB, d = kOne * d0;
    const std::int64_t m0 = (XB - kOne / 2) * d0 + (XT - XB) * (kOne * r0 - YB) - 1, s = kOne * (XT - XB);
    walk(m0, s, d, 0, r1 - r0, [&](std::int64_t k, std::int64_t col) {
      if (col >= t.clip.x0 && col < t.clip.x1) t.addPixel(int(col), int(r0 + k));
    });
  }
  return t.fragments;
}

// A point of size one: the pixel holding it on the 1/256 grid; none outside the viewport.
template <unsigned CH> std::uint64_t drawPoint(float x, float y, Target<CH> t, const Rect &guard) {
  if (!(x >= guard.x0 && x <= guard.x1 && y >= guard.y0 && y <= guard.y1)) return 0;
  const std::int64_t px = floorPixel(snap(x)), py = floorPixel(snap(y));
  if (px >= t.clip.x0 && px < t.clip.x1 && py >= t.clip.y0 && py < t.clip.y1) t.addSpan(int(px), int(px), int(py));
  return t.fragments;
}

bool finiteValues(const float *v, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// round(v * 2^bits) (scale = 2^bits, so the product is exact), saturated to the int64 range.
std::int64_t quantize(float v, double scale) {
  const double s = static_cast<double>(v) * scale;
  constexpr double limit = 9.2233720368547748e18; // 2^63
  if (s >= limit) return std::numeric_limits<std::int64_t>::max();
  if (s <= -limit) return std::numeric_limits<std::int64_t>::min() + 1;
  // Round half away from zero; exact because s's fraction is exact in a double of this size.
  const std::int64_t t = static_cast<std::int64_t>(s);
  const double f = s - static_cast<double>(t);
  return t + (f >= 0.5 ? 1 : f <= -0.5 ? -1 : 0);
}

} // namespace

namespace {

// A primitive copied into the bins of the bands it touches, with its fixed-point values.
template <unsigned N, unsigned CH> struct Entry {
  float v[2 * N];
  std::int64_t q[CH];
};

// Eight steps of a line along its major axis as a mask over a window of 8 × 8 pixels: bit 8 r + c
// stands for pixel (x + c, y + r). The pixels are found once, when the line is binned, instead of
// once per band the line touches; a band then adds the value to the mask's pixels in its rows.
constexpr int kMaskSide = 8;
template <unsigned CH> struct MaskEntry {
  std::int32_t x, y;
  std::uint64_t mask;
  std::int64_t q[CH];
};

// The pixels drawLine gives a line inside the view, found by the same arithmetic step for step
// but without its branches on the data (which a random line's ends make a guess): the decisions
// are selects, and the walk goes by windows of eight steps whatever the line's length. Calls
// emit(x, y, mask) for each window holding pixels and returns true, or returns false (having
// emitted nothing) when the line needs the general path: steeper than its major axis once
// snapped, or pixels outside the view.

// The snapped parallelogram of a line: its ends on the major axis (low, high) and the minor
// coordinate of the edge the walk follows at each; `tie` takes the rows (columns) the edge passes
// through. `empty`: a line of length zero.
struct SnappedLine {
  std::int64_t majL, majR, minL, minR, tie;
  bool xMajor, empty;
};

// drawLine's end rule and snapping for one line, its decisions as selects.
inline SnappedLine snapLine(float ax, float ay, float bx, float by) {
  SnappedLine l{};
  const float dx = ax - bx, dy = ay - by;
  l.empty = dx * dx + dy * dy == 0;
  if (l.empty) return l;
  const float fax = floorOf(ax), fay = floorOf(ay), fbx = floorOf(bx), fby = floorOf(by);
  const float ax0 = ax - fax - 0.5f, ay0 = ay - fay - 0.5f;
  float bx0 = bx - fbx - 0.5f, by0 = by - fby - 0.5f;
  l.xMajor = std::fabs(dx) >= std::fabs(dy);
  if (l.xMajor) {
    const float slope = dy / dx;
    by0 = by0 == -0.5f && dy < 0.f ? 0.5f : by0;
    const float crossA = (ay - fay) + ax0 * slope, crossB = (by - fby) + bx0 * slope;
    const bool drawA = (std::fabs(ax0) + std::fabs(ay0) < 0.5f) |
                       ((nonNegative(ax0) != nonNegative(-dx)) &
                        ((nonNegative(-ay0) != nonNegative(dy)) | ((crossA < 1.f) & (crossA > 0.f))));
    const bool drawB = !(std::fabs(bx0) + std::fabs(by0) < 0.5f) & (nonNegative(bx0) == nonNegative(-dx)) &
                       ((nonNegative(-by0) == nonNegative(dy)) | ((crossB < 1.f) & (crossB > 0.f)));
    // a is the left end when dx < 0.
    const bool aLeft = dx < 0.f;
    const float h = aLeft ? -0.5f : 0.5f;
    const float offA = ((ax0 > 0.f) != drawA) != aLeft ? -ax0 + h : 0.f;
    const float offB = ((bx0 > 0.f) != drawB) == aLeft ? -bx0 + h : 0.f;
    const float lx = aLeft ? ax : bx, ly = aLeft ? ay : by, offL = aLeft ? offA : offB;
    const float rx = aLeft ? bx : ax, ry = aLeft ? by : ay, offR = aLeft ? offB : offA;
    l.majR = snapCentred(rx + offR), l.majL = snapCentred(lx + offL);
    l.minR = snapCentred(ry + offR * slope), l.minL = snapCentred(ly + offL * slope);
    l.tie = l.minR <= l.minL ? 1 : 0;
  } else {
    const float slope = dx / dy;
    bx0 = bx0 == -0.5f && dx < 0.f ? 0.5f : bx0;
    const float crossA = (ax - fax) + ay0 * slope, crossB = (bx - fbx) + by0 * slope;
    const bool drawA = (std::fabs(ax0) + std::fabs(ay0) < 0.5f) |
                       ((nonNegative(-ay0) != nonNegative(dy)) &
                        ((nonNegative(ax0) != nonNegative(-dx)) | ((crossA < 1.f) & (crossA > 0.f))));
    const bool drawB = !(std::fabs(bx0) + std::fabs(by0) < 0.5f) & (nonNegative(-by0) == nonNegative(dy)) &
                       ((nonNegative(bx0) == nonNegative(-dx)) | ((crossB < 1.f) & (crossB >= 0.f)));
    // a is the top end when dy > 0.
    const bool aTop = dy > 0.f;
    const float h = aTop ? 0.5f : -0.5f;
    const float offA = ((ay0 > 0.f) != drawA) == aTop ? -ay0 + h : 0.f;
    const float offB = ((by0 > 0.f) != drawB) != aTop ? -by0 + h : 0.f;
    const float botx = aTop ? bx : ax, boty = aTop ? by : ay, offBot = aTop ? offB : offA;
    const float topx = aTop ? ax : bx, topy = aTop ? ay : by, offTop = aTop ? offA : offB;
    l.majL = snapCentred(boty + offBot), l.majR = snapCentred(topy + offTop);
    l.minL = snapCentred(botx + offBot * slope), l.minR = snapCentred(topx + offTop * slope);
    l.tie = 1;
  }
  return l;
}

#if defined(__SSE2__)
// The same for four lines at once (x0 y0 x1 y1 each, as DensityElements keeps them), every step
// the same float operation as snapLine's. In major and minor coordinates the two axes' rules are
// one, but for the signs of the tests, which are selected.
inline void snapLines4(const float *v, SnappedLine out[4]) {
  __m128 ax = _mm_loadu_ps(v), ay = _mm_loadu_ps(v + 4), bx = _mm_loadu_ps(v + 8), by = _mm_loadu_ps(v + 12);
  _MM_TRANSPOSE4_PS(ax, ay, bx, by);
  const __m128 zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.f), sign = _mm_set1_ps(-0.f);
  const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
  auto sel = [](__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); };
  auto floorv = [&](__m128 f) {
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(f));
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, f), one));
  };
  auto abs = [&](__m128 f) { return _mm_andnot_ps(sign, f); };
  auto nn = [&](__m128 f) { return _mm_cmpge_ps(f, zero); };    // nonNegative(f)
  auto nnNeg = [&](__m128 f) { return _mm_cmple_ps(f, zero); }; // nonNegative(-f)
  auto nxor = [&](__m128 a, __m128 b) { return _mm_xor_ps(_mm_xor_ps(a, b), all); };
  const __m128 fax = floorv(ax), fay = floorv(ay), fbx = floorv(bx), fby = floorv(by);
  const __m128 ax0 = _mm_sub_ps(_mm_sub_ps(ax, fax), half), ay0 = _mm_sub_ps(_mm_sub_ps(ay, fay), half);
  const __m128 bx0 = _mm_sub_ps(_mm_sub_ps(bx, fbx), half), by0 = _mm_sub_ps(_mm_sub_ps(by, fby), half);
  const __m128 dx = _mm_sub_ps(ax, bx), dy = _mm_sub_ps(ay, by);
  const int empty = _mm_movemask_ps(_mm_cmpeq_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), zero));
  const __m128 xm = _mm_cmpge_ps(abs(dx), abs(dy));
  const __m128 aM = sel(xm, ax, ay), am = sel(xm, ay, ax), bM = sel(xm, bx, by), bm = sel(xm, by, bx);
  const __m128 fam = sel(xm, fay, fax), fbm = sel(xm, fby, fbx);
  const __m128 aM0 = sel(xm, ax0, ay0), am0 = sel(xm, ay0, ax0), bM0 = sel(xm, bx0, by0);
  const __m128 dM = sel(xm, dx, dy), dm = sel(xm, dy, dx);
  const __m128 slope = _mm_div_ps(dm, dM);
  __m128 bm0 = sel(xm, by0, bx0);
  bm0 = sel(_mm_and_ps(_mm_cmpeq_ps(bm0, _mm_set1_ps(-0.5f)), _mm_cmplt_ps(dm, zero)), half, bm0);
  const __m128 inA = _mm_cmplt_ps(_mm_add_ps(abs(aM0), abs(am0)), half);
  const __m128 inB = _mm_cmplt_ps(_mm_add_ps(abs(bM0), abs(bm0)), half);
  const __m128 crossA = _mm_add_ps(_mm_sub_ps(am, fam), _mm_mul_ps(aM0, slope));
  const __m128 crossB = _mm_add_ps(_mm_sub_ps(bm, fbm), _mm_mul_ps(bM0, slope));
  const __m128 crossAin = _mm_and_ps(_mm_cmplt_ps(crossA, one), _mm_cmpgt_ps(crossA, zero));
  const __m128 crossBin = _mm_and_ps(_mm_cmplt_ps(crossB, one), sel(xm, _mm_cmpgt_ps(crossB, zero), _mm_cmpge_ps(crossB, zero)));
  const __m128 pa1 = sel(xm, _mm_xor_ps(nn(aM0), nnNeg(dM)), _mm_xor_ps(nnNeg(aM0), nn(dM)));
  const __m128 pa2 = sel(xm, _mm_xor_ps(nnNeg(am0), nn(dm)), _mm_xor_ps(nn(am0), nnNeg(dm)));
  const __m128 pb1 = sel(xm, nxor(nn(bM0), nnNeg(dM)), nxor(nnNeg(bM0), nn(dM)));
  const __m128 pb2 = sel(xm, nxor(nnNeg(bm0), nn(dm)), nxor(nn(bm0), nnNeg(dm)));
  const __m128 drawA = _mm_or_ps(inA, _mm_and_ps(pa1, _mm_or_ps(pa2, crossAin)));
  const __m128 drawB = _mm_andnot_ps(inB, _mm_and_ps(pb1, _mm_or_ps(pb2, crossBin)));
  // a is the low end (left, or bottom) when its major delta is negative.
  const __m128 aLow = _mm_cmplt_ps(dM, zero);
  const __m128 h = sel(aLow, _mm_set1_ps(-0.5f), half);
  const __m128 condA = _mm_xor_ps(_mm_xor_ps(_mm_cmpgt_ps(aM0, zero), drawA), aLow);
  const __m128 condB = nxor(_mm_xor_ps(_mm_cmpgt_ps(bM0, zero), drawB), aLow);
  const __m128 offA = _mm_and_ps(condA, _mm_add_ps(_mm_xor_ps(aM0, sign), h));
  const __m128 offB = _mm_and_ps(condB, _mm_add_ps(_mm_xor_ps(bM0, sign), h));
  const __m128 lowM = sel(aLow, aM, bM), lowm = sel(aLow, am, bm), offLow = sel(aLow, offA, offB);
  const __m128 highM = sel(aLow, bM, aM), highm = sel(aLow, bm, am), offHigh = sel(aLow, offB, offA);
  const __m128 grid = _mm_set1_ps(static_cast<float>(kOne));
  auto snapc = [&](__m128 f) { return _mm_cvtps_epi32(_mm_mul_ps(_mm_sub_ps(f, half), grid)); };
  alignas(16) std::int32_t mL[4], mR[4], nL[4], nR[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(mL), snapc(_mm_add_ps(lowM, offLow)));
  _mm_store_si128(reinterpret_cast<__m128i *>(mR), snapc(_mm_add_ps(highM, offHigh)));
  _mm_store_si128(reinterpret_cast<__m128i *>(nL), snapc(_mm_add_ps(lowm, _mm_mul_ps(offLow, slope))));
  _mm_store_si128(reinterpret_cast<__m128i *>(nR), snapc(_mm_add_ps(highm, _mm_mul_ps(offHigh, slope))));
  const int xMajor = _mm_movemask_ps(xm);
  for (int i = 0; i < 4; ++i) {
    SnappedLine &l = out[i];
    l.majL = mL[i], l.majR = mR[i], l.minL = nL[i], l.minR = nR[i];
    l.xMajor = (xMajor >> i) & 1;
    l.empty = (empty >> i) & 1;
    l.tie = !l.xMajor || l.minR <= l.minL ? 1 : 0;
  }
}
#endif

// Past this many steps the general walk, a few instructions a pixel once started, costs less
// than window after window (the masks pay for avoiding its branches on short lines).
constexpr std::int64_t kMaskStepsMax = 32;

template <typename Emit> inline bool lineMasks(const SnappedLine &line, const Rect &view, Emit &&emit) {
  if (line.empty) return true;
  const std::int64_t majL = line.majL, majR = line.majR, minL = line.minL, minR = line.minR, tie = line.tie;
  const bool xMajor = line.xMajor;
  if (majR <= majL) return true;
  const std::int64_t first = ceilPixel(majL), n = ceilPixel(majR) - first;
  if (n <= 0) return true;
  const std::int64_t d0 = majR - majL, dm = minR - minL;
  if (n > kMaskStepsMax || dm > d0 || dm < -d0) return false;
  // The minor coordinate at major step k is floor((m0 + s k) / d) + 1 (drawLine's walk). The
  // first: m0 - q d with q = floor((minL - 128) / 256) lies in [-d, 2d), one correction away.
  const std::int64_t d = kOne * d0, s = kOne * dm;
  const std::int64_t m0 = (minL - kOne / 2) * d0 + dm * (kOne * first - majL) - tie;
  std::int64_t q = (minL - kOne / 2) >> kSubpixelBits, rem = m0 - q * d;
  {
    const std::int64_t low = rem < 0;
    q -= low, rem += d & -low;
    const std::int64_t high = rem >= d;
    q += high, rem -= d & -high;
  }
  // |s| <= d: each step moves the minor coordinate by sq or sq + 1, sq in {-1, 0, 1}, so eight
  // steps stay in eight rows (columns) from the first, above it or (sq < 0) below it. The
  // selects below are arithmetic: the compiler would turn them back into branches.
  const std::int64_t sq = static_cast<std::int64_t>(s >= d) - static_cast<std::int64_t>(s < 0), sr = s - sq * d;
  const std::int64_t below = (kMaskSide - 1) & (sq >> 63);
  const std::int64_t majorStride = 1 + (kMaskSide - 1) * static_cast<std::int64_t>(!xMajor);
  const std::int64_t minorStride = kMaskSide + 1 - majorStride;
  const std::int64_t flatStep = majorStride + sq * minorStride; // the bit's step without a carry
  std::int64_t v = q + 1; // the minor coordinate at the window's first step
  // One window of up to eight steps from major coordinate `from`.
  auto window = [&](std::int64_t from, std::int64_t len, std::int64_t corner[2]) {
    const std::uint64_t steps = (std::uint64_t(1) << len) - 1; // bit k: step k is on the line
    std::uint64_t mask = 0;
    std::int64_t bit = below * minorStride;
    corner[!xMajor] = from;
    corner[xMajor] = v - below;
    auto step = [&](int k) {
      mask |= ((steps >> k) & 1) << bit;
      rem += sr;
      const std::int64_t carry = rem >= d;
      rem -= d & -carry;
      v += sq + carry;
      bit = (bit + flatStep + (minorStride & -carry)) & 63;
    };
    // Most lines end within four steps: the other four are taken only for the longer ones.
    for (int k = 0; k < kMaskSide / 2; ++k) step(k);
    if (len > kMaskSide / 2)
      for (int k = kMaskSide / 2; k < kMaskSide; ++k) step(k);
    return mask;
  };
  if (n <= kMaskSide) {
    std::int64_t corner[2];
    const std::uint64_t mask = window(first, n, corner);
    // The pixels lie within two of the ends, inside the view: the check only keeps the writes
    // in it whatever the arithmetic gives. Rows from the lowest and highest bits, columns from
    // the rows' union.
    std::uint64_t columns = mask | mask >> 32;
    columns |= columns >> 16;
    columns = (columns | columns >> 8) & 0xff;
    const std::int64_t x0 = corner[0] + __builtin_ctzll(columns), x1 = corner[0] + 63 - __builtin_clzll(columns);
    const std::int64_t y0 = corner[1] + (__builtin_ctzll(mask) >> 3), y1 = corner[1] + ((63 - __builtin_clzll(mask)) >> 3);
    if ((x0 < view.x0) | (x1 >= view.x1) | (y0 < view.y0) | (y1 >= view.y1)) return false;
    emit(static_cast<int>(corner[0]), static_cast<int>(corner[1]), mask);
    return true;
  }
  // A longer line: window after window, once its first and last pixels are known to be in the
  // view (the minor coordinate is monotonic between them).
  const std::int64_t vLast = floorDiv(m0 + s * (n - 1), d) + 1;
  const std::int64_t minorLo = std::min(v, vLast), minorHi = std::max(v, vLast);
  const std::int64_t x0 = xMajor ? first : minorLo, x1 = xMajor ? first + n - 1 : minorHi;
  const std::int64_t y0 = xMajor ? minorLo : first, y1 = xMajor ? minorHi : first + n - 1;
  if (x0 < view.x0 || x1 >= view.x1 || y0 < view.y0 || y1 >= view.y1) return false;
  for (std::int64_t from = first; from < first + n; from += kMaskSide) {
    std::int64_t corner[2];
    const std::uint64_t mask = window(from, std::min<std::int64_t>(first + n - from, kMaskSide), corner);
    emit(static_cast<int>(corner[0]), static_cast<int>(corner[1]), mask);
  }
  return true;
}

// Where a call's primitives go: the clip rectangle, the pixels drawn, its bands of rows and the
// fixed-point scale.
struct BandLayout {
  Rect guard, view;
  int firstBand = 0;
  unsigned bands = 0;
  double scale = 1;

  BandLayout() = default;
  float inner[4] = {}; // the view shrunk by two pixels: x0 y0 x1 y1
  BandLayout(const Rect &g, const Rect &v, int fractionBits)
      : guard(g), view(v), firstBand(v.y0 / kBandRows), bands(static_cast<unsigned>((v.y1 - 1) / kBandRows - firstBand + 1)),
        scale(std::ldexp(1.0, fractionBits)),
        inner{static_cast<float>(v.x0 + 2), static_cast<float>(v.y0 + 2), static_cast<float>(v.x1 - 2),
              static_cast<float>(v.y1 - 2)} {}

  // The bands a primitive may touch (its rows widened by two pixels), or false for none: outside
  // the viewport or not a number.
  bool bandsOf(const float *v, int n, int &b0, int &b1) const {
    float x0 = v[0], x1 = v[0], y0 = v[1], y1 = v[1];
    for (int k = 1; k < n; ++k) {
      x0 = std::min(x0, v[2 * k]), x1 = std::max(x1, v[2 * k]);
      y0 = std::min(y0, v[2 * k + 1]), y1 = std::max(y1, v[2 * k + 1]);
    }
    const float margin = 2.f;
    if (!(x1 + margin >= view.x0 && x0 - margin < view.x1 && y1 + margin >= view.y0 && y0 - margin < view.y1))
      return false;
    // Rows clamped to the view first, so the integer conversions stay in range.
    const int r0 = static_cast<int>(floorOf(std::max(y0 - margin, static_cast<float>(view.y0))));
    const int r1 = static_cast<int>(floorOf(std::min(y1 + margin, static_cast<float>(view.y1 - 1))));
    b0 = r0 / kBandRows - firstBand;
    b1 = r1 / kBandRows - firstBand;
    return b0 <= b1;
  }
};

// One chunk's lists of each kind, one per band, kept with their capacity from call to call, so
// that a frame like the last allocates nothing. Aligned apart: each chunk is filled by its own
// thread.
template <unsigned CH> struct alignas(64) ChunkLists {
  std::vector<std::vector<Entry<3, CH>>> triangles;
  std::vector<std::vector<Entry<2, CH>>> lines;
  std::vector<std::vector<MaskEntry<CH>>> masks;
  std::vector<std::vector<Entry<1, CH>>> points;
  std::uint64_t skipped = 0; // primitives left out for a value that is not finite
  // The last values quantised and their fixed-point values: a density's lines mostly share one
  // value (a weight of one).
  float lastValues[CH] = {};
  std::int64_t lastQ[CH] = {};

  inline void quantizeCached(const float *val, std::int64_t *q, double scale) {
    bool same = true;
    for (unsigned ch = 0; ch < CH; ++ch) same &= val[ch] == lastValues[ch];
    if (!same)
      for (unsigned ch = 0; ch < CH; ++ch) lastValues[ch] = val[ch], lastQ[ch] = quantize(val[ch], scale);
    std::copy(lastQ, lastQ + CH, q);
  }

  void start(unsigned bands) {
    // Lists are only added: those of a frame with more bands keep their memory for the next one.
    if (triangles.size() < bands) triangles.resize(bands), lines.resize(bands), masks.resize(bands), points.resize(bands);
    for (unsigned j = 0; j < bands; ++j) triangles[j].clear(), lines[j].clear(), masks[j].clear(), points[j].clear();
    skipped = 0;
    std::fill(lastValues, lastValues + CH, 0.f);
    std::fill(lastQ, lastQ + CH, 0);
  }
  // A line, as a mask when its pixels fit one window. Masks are drawn after the other lines:
  // only for sums, where the order does not matter.
  // `snapped`: the line's snapLine.
  inline void addLine(const BandLayout &layout, const float *v, const float *val, const SnappedLine &snapped) {
    // Two pixels or more inside the view (so neither clipped nor reaching out of it).
    const bool fits = std::min(v[0], v[2]) >= layout.inner[0] && std::max(v[0], v[2]) <= layout.inner[2] &&
                      std::min(v[1], v[3]) >= layout.inner[1] && std::max(v[1], v[3]) <= layout.inner[3];
    if (!fits) {
      add(lines, layout, v, val);
      return;
    }
    if (!finiteValues(val, CH)) {
      ++skipped;
      return;
    }
    MaskEntry<CH> entry;
    quantizeCached(val, entry.q, layout.scale);
    auto emit = [&](int x, int y, std::uint64_t mask) {
      entry.x = x;
      entry.y = y;
      entry.mask = mask;
      // The window's rows with pixels (the window itself may reach under the view).
      const int bottom = y + __builtin_ctzll(mask) / kMaskSide, top = y + (63 - __builtin_clzll(mask)) / kMaskSide;
      const int b0 = bottom / kBandRows - layout.firstBand, b1 = top / kBandRows - layout.firstBand;
      masks[static_cast<std::size_t>(b0)].push_back(entry);
      if (b1 != b0) masks[static_cast<std::size_t>(b1)].push_back(entry);
    };
    if (!lineMasks(snapped, layout.view, emit)) add(lines, layout, v, val);
  }
  template <unsigned N>
  inline void add(std::vector<std::vector<Entry<N, CH>>> &lists, const BandLayout &layout, const float *v,
                  const float *val) {
    if (!finiteValues(val, CH)) {
      ++skipped;
      return;
    }
    int b0, b1;
    if (!layout.bandsOf(v, N, b0, b1)) return;
    Entry<N, CH> entry;
    std::copy(v, v + 2 * N, entry.v);
    for (unsigned ch = 0; ch < CH; ++ch) entry.q[ch] = quantize(val[ch], layout.scale);
    lists[static_cast<std::size_t>(b0)].push_back(entry);
    for (int j = b0 + 1; j <= b1; ++j) lists[static_cast<std::size_t>(j)].push_back(entry);
  }
};

template <unsigned CH> using Binned = std::vector<std::unique_ptr<ChunkLists<CH>>>;

template <unsigned CH> void ensureChunks(Binned<CH> &bins, unsigned chunks) {
  while (bins.size() < chunks) bins.push_back(std::make_unique<ChunkLists<CH>>());
}

// Bands are independent: each is drawn whole by one thread, in any order. Within a band the
// kinds come in turn (triangles, lines, points), each in the order of the input (chunk by chunk),
// which is what `replace` needs.
// With `overwrite`, each band's rows are cleared just before they are drawn (and the image's
// other rows too), and with `floats` converted just after, while they are in the cache.
template <unsigned CH, typename ChunkAt>
RasterStats drawBins(ChunkAt chunkAt, unsigned chunks, const BandLayout &layout, FixedImage &img, Workers &workers,
                     bool replace, bool overwrite = false, std::vector<float> *floats = nullptr) {
  RasterStats stats;
  const float toFloat = std::ldexp(1.f, -img.fractionBits);
  const std::size_t rowValues = static_cast<std::size_t>(img.width) * CH;
  if (floats) floats->resize(img.data.size());
  auto rows = [&](int r0, int r1, bool clear, bool convert) {
    if (r0 >= r1) return;
    const std::size_t b = static_cast<std::size_t>(r0) * rowValues, e = static_cast<std::size_t>(r1) * rowValues;
    if (clear) std::fill(img.data.begin() + static_cast<std::ptrdiff_t>(b), img.data.begin() + static_cast<std::ptrdiff_t>(e), 0);
    if (convert)
      for (std::size_t i = b; i < e; ++i) (*floats)[i] = static_cast<float>(img.data[i]) * toFloat;
  };
  struct alignas(64) Counts {
    std::uint64_t fragments = 0, magnitude = 0;
  };
  std::vector<Counts> perWorker(workers.threads());
  const Rect &view = layout.view, &guard = layout.guard;
  std::array<std::ptrdiff_t, 64> maskOffsets;
  for (int bit = 0; bit < 64; ++bit)
    maskOffsets[static_cast<std::size_t>(bit)] =
        (static_cast<std::ptrdiff_t>(bit / kMaskSide) * img.width + bit % kMaskSide) * static_cast<std::ptrdiff_t>(CH);
  workers.run(static_cast<int>(layout.bands), [&](int band, unsigned worker) {
    const int y0 = (layout.firstBand + band) * kBandRows;
    Target<CH> t{img.data.data(), img.width, Rect{view.x0, std::max(view.y0, y0), view.x1, std::min(view.y1, y0 + kBandRows)}, {}};
    t.replace = replace;
    t.maskOffsets = maskOffsets.data();
    if (overwrite) rows(t.clip.y0, t.clip.y1, true, false);
    std::uint64_t drawnAll = 0, mag = 0;
    auto account = [&](const std::int64_t *q, std::uint64_t drawn) {
      drawnAll += drawn;
      std::uint64_t absQ = 0;
      for (unsigned c = 0; c < CH; ++c)
        absQ = saturatingAdd(absQ, q[c] < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(q[c])
                                            : static_cast<std::uint64_t>(q[c]));
      mag = saturatingAdd(mag, saturatingMul(absQ, drawn));
    };
    const std::size_t b = static_cast<std::size_t>(band);
    for (unsigned c = 0; c < chunks; ++c)
      for (const auto &en : chunkAt(c).triangles[b]) {
        std::copy(en.q, en.q + CH, t.q);
        account(en.q, drawTriangle(en.v, t, guard));
      }
    for (unsigned c = 0; c < chunks; ++c)
      for (const auto &en : chunkAt(c).lines[b]) {
        std::copy(en.q, en.q + CH, t.q);
        account(en.q, drawLine(en.v[0], en.v[1], en.v[2], en.v[3], t, guard));
      }
    for (unsigned c = 0; c < chunks; ++c)
      for (const auto &en : chunkAt(c).masks[b]) {
        std::copy(en.q, en.q + CH, t.q);
        account(en.q, t.addMask(en.x, en.y, en.mask));
      }
    for (unsigned c = 0; c < chunks; ++c)
      for (const auto &en : chunkAt(c).points[b]) {
        std::copy(en.q, en.q + CH, t.q);
        account(en.q, drawPoint(en.v[0], en.v[1], t, guard));
      }
    if (floats) rows(t.clip.y0, t.clip.y1, false, true);
    perWorker[worker].fragments += drawnAll;
    perWorker[worker].magnitude = saturatingAdd(perWorker[worker].magnitude, mag);
  });
  if (overwrite) {
    // The rows outside the view's: nothing is drawn there.
    rows(0, layout.view.y0, true, floats != nullptr);
    rows(layout.view.y1, img.height, true, floats != nullptr);
    img.magnitude = 0;
  }
  for (const Counts &c : perWorker) {
    stats.fragments += c.fragments;
    img.magnitude = saturatingAdd(img.magnitude, c.magnitude);
  }
  for (unsigned c = 0; c < chunks; ++c) stats.skipped += chunkAt(c).skipped;
  return stats;
}

// Binning in one pass over chunks of the input (one a thread): each chunk appends copies of its
// primitives to its own list of every band they touch, in the primitives' order.
template <unsigned CH>
RasterStats rasterizeChannels(const std::vector<const DensityElements *> &parts, FixedImage &img, const BandLayout &layout,
                              Workers &workers, Binned<CH> &bins, bool replace, bool masks, bool overwrite,
                              std::vector<float> *floats) {
  masks = masks && !replace;
  const unsigned chunks = workers.threads();
  ensureChunks(bins, chunks);
  workers.run(static_cast<int>(chunks), [&](int piece, unsigned) {
    const unsigned c = static_cast<unsigned>(piece);
    ChunkLists<CH> &mine = *bins[c];
    mine.start(layout.bands);
    for (const DensityElements *el : parts) {
      auto range = [&](std::size_t count, std::size_t &b, std::size_t &e) {
        b = count * c / chunks, e = count * (c + 1) / chunks;
      };
      std::size_t b, e;
      range(el->triangleCount(), b, e);
      for (std::size_t i = b; i < e; ++i) mine.add(mine.triangles, layout, &el->triangles[6 * i], &el->triangleValues[CH * i]);
      range(el->lineCount(), b, e);
      if (!masks)
        for (std::size_t i = b; i < e; ++i) mine.add(mine.lines, layout, &el->lines[4 * i], &el->lineValues[CH * i]);
      else
        for (std::size_t i = b; i < e; i += 4) {
          // Four at a time through the lines' snapping, the last few one by one.
          const std::size_t m = std::min<std::size_t>(4, e - i);
          const float *v = &el->lines[4 * i];
          SnappedLine snapped[4];
#if defined(__SSE2__)
          if (m == 4) snapLines4(v, snapped);
          else
#endif
            for (std::size_t k = 0; k < m; ++k) snapped[k] = snapLine(v[4 * k], v[4 * k + 1], v[4 * k + 2], v[4 * k + 3]);
          for (std::size_t k = 0; k < m; ++k)
            mine.addLine(layout, &el->lines[4 * (i + k)], &el->lineValues[CH * (i + k)], snapped[k]);
        }
      range(el->pointCount(), b, e);
      for (std::size_t i = b; i < e; ++i) mine.add(mine.points, layout, &el->points[2 * i], &el->pointValues[CH * i]);
    }
  });
  return drawBins<CH>([&](unsigned c) -> const ChunkLists<CH> & { return *bins[c]; }, chunks, layout, img, workers, replace,
                      overwrite, floats);
}

// The clip rectangle (the viewport) and the pixels drawn (those of it inside the target), or
// false when none is.
bool layoutOf(int width, int height, const std::array<int, 4> &viewport, int fractionBits, BandLayout &out) {
  Rect guard{0, 0, width, height};
  if (viewport[2] > 0 && viewport[3] > 0)
    guard = Rect{viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3]};
  const Rect view{std::max(guard.x0, 0), std::max(guard.y0, 0), std::min(guard.x1, width), std::min(guard.y1, height)};
  if (view.x0 >= view.x1 || view.y0 >= view.y1) return false;
  out = BandLayout(guard, view, fractionBits);
  return true;
}

} // namespace

struct DensityRasterizer::Workspace {
  Binned<1> one;
  Binned<2> two;
  Binned<3> three;
  Binned<4> four;
};

DensityRasterizer::DensityRasterizer() : workspace_(std::make_unique<Workspace>()) {}
DensityRasterizer::~DensityRasterizer() = default;
DensityRasterizer::DensityRasterizer(DensityRasterizer &&) noexcept = default;
DensityRasterizer &DensityRasterizer::operator=(DensityRasterizer &&) noexcept = default;

RasterStats DensityRasterizer::rasterize(const DensityElements &el, FixedImage &img, const RasterOptions &options) {
  return rasterize(std::vector<const DensityElements *>{&el}, img, options);
}

RasterStats DensityRasterizer::rasterize(const std::vector<const DensityElements *> &parts, FixedImage &img,
                                         const RasterOptions &options) {
  return run(parts, img, options, false, nullptr);
}

RasterStats DensityRasterizer::draw(const std::vector<const DensityElements *> &parts, FixedImage &img,
                                    std::vector<float> &floats, const RasterOptions &options) {
  return run(parts, img, options, true, &floats);
}

RasterStats DensityRasterizer::run(const std::vector<const DensityElements *> &parts, FixedImage &img,
                                   const RasterOptions &options, bool overwrite, std::vector<float> *floats) {
  const unsigned ch = img.channels;
  std::size_t total = 0;
  for (const DensityElements *el : parts) {
    if (el->channels != ch) throw std::invalid_argument("rasterize: the image's channels differ from the elements'");
    if (el->triangleValues.size() != ch * el->triangleCount() || el->lineValues.size() != ch * el->lineCount() ||
        el->pointValues.size() != ch * el->pointCount() || el->triangles.size() % 6 || el->lines.size() % 4 ||
        el->points.size() % 2)
      throw std::invalid_argument("rasterize: values do not match the primitives");
    total += el->triangleCount() + el->lineCount() + el->pointCount();
  }
  // Bin counts are 32-bit per chunk and band.
  if (total >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("rasterize: too many primitives");
  if (ch < 1 || ch > 4) throw std::invalid_argument("rasterize: 1 to 4 channels");
  BandLayout layout;
  if (!layoutOf(img.width, img.height, options.viewport, img.fractionBits, layout)) {
    // Nothing is drawn; what was asked for the image still holds.
    if (overwrite) img.clear();
    if (floats) floats->assign(img.data.size(), 0.f);
    return {};
  }
  PoolFor pool(options);
  Workers &workers = pool.workers();
  switch (ch) {
  case 1: return rasterizeChannels<1>(parts, img, layout, workers, workspace_->one, options.replace, options.lineMasks, overwrite, floats);
  case 2: return rasterizeChannels<2>(parts, img, layout, workers, workspace_->two, options.replace, options.lineMasks, overwrite, floats);
  case 3: return rasterizeChannels<3>(parts, img, layout, workers, workspace_->three, options.replace, options.lineMasks, overwrite, floats);
  case 4: return rasterizeChannels<4>(parts, img, layout, workers, workspace_->four, options.replace, options.lineMasks, overwrite, floats);
  default: throw std::invalid_argument("rasterize: 1 to 4 channels");
  }
}

RasterStats rasterize(const DensityElements &el, FixedImage &img, const RasterOptions &options) {
  return DensityRasterizer().rasterize(el, img, options);
}

RasterStats rasterize(const std::vector<const DensityElements *> &parts, FixedImage &img,
                      const RasterOptions &options) {
  return DensityRasterizer().rasterize(parts, img, options);
}

DensityMap densityMap(DensityRasterizer &rasterizer, const std::vector<const DensityElements *> &density,
                      const std::vector<const DensityElements *> *colors, int width, int height,
                      const RasterOptions &options) {
  DensityMap map;
  map.width = width;
  map.height = height;
  FixedImage d(width, height, 1, options.fractionBits);
  PoolFor pool(options);
  RasterOptions o = options;
  o.workers = &pool.workers();
  map.densityStats = rasterizer.rasterize(density, d, o);
  d.toFloat(map.density, pool.workers());
  if (colors) {
    FixedImage c(width, height, 4, options.fractionBits);
    map.colorStats = rasterizer.rasterize(*colors, c, o);
    c.toFloat(map.colorSum, pool.workers());
  }
  return map;
}

DensityMap densityMap(const DensityElements &density, const DensityElements *colors, int width, int height,
                      const RasterOptions &options) {
  DensityRasterizer rasterizer;
  const std::vector<const DensityElements *> c{colors};
  return densityMap(rasterizer, {&density}, colors ? &c : nullptr, width, height, options);
}

Image<Rgba8> toRgba8(const FixedImage &img, unsigned threads) {
  const std::vector<float> v = img.toFloat(threads);
  Image<Rgba8> out(img.width, img.height);
  const unsigned ch = img.channels;
  for (std::size_t i = 0; i < out.pixels.size(); ++i)
    for (unsigned k = 0; k < 4 && k < ch; ++k) {
      const float c = v[i * ch + k];
      // As an 8-bit target stores a colour: saturated, then rounded.
      out.pixels[i][k] = c > 0.f ? (c < 1.f ? static_cast<std::uint8_t>(c * 255.f + 0.5f) : 255) : 0;
    }
  return out;
}

Image<Rgba8> paintOver(const DensityElements &colors, int width, int height, const RasterOptions &options) {
  RasterOptions paint = options;
  paint.replace = true;
  FixedImage img(width, height, 4, options.fractionBits);
  rasterize(colors, img, paint);
  return toRgba8(img, options.threads);
}

} // namespace splat
