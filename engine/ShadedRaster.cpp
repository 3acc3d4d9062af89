#include "engine/ShadedRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace splat {

void ShadedTriangles::add(const float *p, const float *v) {
  xy.insert(xy.end(), p, p + 6);
  values.insert(values.end(), v, v + 3 * channels);
}

namespace {

constexpr int kSubpixelBits = 8;
constexpr std::int64_t kOne = 1 << kSubpixelBits;
// Bands of 16 to 64 rows: a triangle's start in a band (its three edge bounds divided out) costs
// about as much as a hundred of its rows, so taller bands where there are enough of them to share
// between the threads and a band's sums and floats (12 bytes a channel) still fit a core's cache.
inline int bandRowsFor(int width, int height, unsigned channels, unsigned threads) {
  const double bytesPerRow = 12.0 * width * channels;
  int rows = 64;
  while (rows > 16 && ((height + rows - 1) / rows < 6 * static_cast<int>(threads) || rows * bytesPerRow > 1048576.0))
    rows /= 2;
  return rows;
}
constexpr int kMaxChannels = 4;

// floor(a / b) for b > 0. Operands here stay below 2^53, where the quotient of their doubles is
// within one of the true one: cheaper than an integer division.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = static_cast<std::int64_t>(static_cast<double>(a) / static_cast<double>(b));
  std::int64_t r = a - q * b;
  while (r < 0) --q, r += b;
  while (r >= b) ++q, r -= b;
  return q;
}
inline std::int64_t floorPixel(std::int64_t a) { return a >> kSubpixelBits; }
inline std::int64_t ceilPixel(std::int64_t a) { return (a + kOne - 1) >> kSubpixelBits; }
inline std::int64_t snapCentred(float v) {
  return static_cast<std::int64_t>(std::lrint((v - 0.5f) * static_cast<float>(kOne)));
}

// round(v * 2^bits), halves away from zero (scale = 2^bits: the product is exact), saturated at
// ±2^62 (the fraction bits keep every sum below). Without a branch: values far outside a
// triangle are computed for pixels that are then left alone.
inline std::int64_t quantize(float v, double scale) {
  constexpr double limit = 4611686018427387904.0; // 2^62
  const double s = std::min(std::max(static_cast<double>(v) * scale, -limit), limit);
  const std::int64_t t = static_cast<std::int64_t>(s);
  const double f = s - static_cast<double>(t); // exact: t is s truncated
  return t + static_cast<std::int64_t>(f >= 0.5) - static_cast<std::int64_t>(f <= -0.5);
}

// The same where |v * 2^bits| < 2^51: then s ± 0.5 is exact (a float's 24 significant bits times
// a power of two, plus a half), and truncating it rounds s.
__attribute__((always_inline)) inline std::int64_t quantizeSmall(float v, double scale) {
  const double s = static_cast<double>(v) * scale;
  return static_cast<std::int64_t>(s + std::copysign(0.5, s));
}

inline std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
  if (a && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

struct Vertex {
  double x, y;
  float v[kMaxChannels];
};

// Sutherland-Hodgman against the viewport, the values interpolated along the cut edges, so that
// far-away vertices keep the fixed-point products small.
int clip(const Vertex *in, int n, Vertex *out, unsigned ch, double x0, double y0, double x1, double y1) {
  Vertex a[12], b[12];
  std::copy(in, in + n, a);
  int m = n;
  for (int side = 0; side < 4; ++side) {
    const bool onX = side % 2 == 0;
    const double bound = side == 0 ? x0 : side == 1 ? y0 : side == 2 ? x1 : y1;
    const bool keepAbove = side < 2;
    auto coord = [&](const Vertex &p) { return onX ? p.x : p.y; };
    auto inside = [&](const Vertex &p) { return keepAbove ? coord(p) >= bound : coord(p) <= bound; };
    int k = 0;
    for (int i = 0; i < m && k < 11; ++i) {
      const Vertex &p = a[i], &q = a[(i + 1) % m];
      const bool ip = inside(p), iq = inside(q);
      if (ip) b[k++] = p;
      if (ip != iq) {
        const double s = (bound - coord(p)) / (coord(q) - coord(p));
        Vertex c;
        c.x = p.x + (q.x - p.x) * s;
        c.y = p.y + (q.y - p.y) * s;
        for (unsigned j = 0; j < ch; ++j) c.v[j] = float(p.v[j] + (double(q.v[j]) - p.v[j]) * s);
        (onX ? c.x : c.y) = bound;
        b[k++] = c;
      }
    }
    m = k;
    std::copy(b, b + m, a);
    if (m == 0) return 0;
  }
  std::copy(a, a + m, out);
  return m;
}

// A triangle ready to draw in any band: its edge functions, the pixels its box covers within the
// viewport, and the plane of each channel's value through its unsnapped vertices,
// v(x, y) = v0 + ga (x - fx0) + gb (y - fy0) at pixel centres.
template <unsigned CH> struct Prepared {
  // Edge i covers (px, py) when k_i + 256 dx_i py - 256 dy_i px >= 0 (counter-clockwise, the tie
  // bias folded into k_i). Per row, an edge with dy > 0 bounds px from above by
  // floor(K / d), d = 256 |dy|, one with dy < 0 from below by -floor(K / d); each row adds
  // step = 256 dx to K, sq + sr / d to the bound. A triangle has one or two of each (d = 0: none);
  // a horizontal third edge only bounds the rows, which r0 and r1 hold.
  struct Edge {
    std::int64_t k, step, d, sq, sr;
  } upper[2], lower[2];
  int r0, r1, c0, c1;
  double fx0, fy0;
  double ga[CH], gb[CH];
  float v0[CH];
  // Above every fragment's sum of |round(v * 2^bits)| over the channels: the plane at covered
  // centres (within a subpixel of the triangle) stays within its largest vertex value plus a
  // pixel's gradient.
  std::uint64_t magnitude;
  // |v * 2^bits| below 2^51 over the whole box (pixels beside a span are computed too, then left
  // alone): quantizeSmall rounds them all.
  bool small;
};

struct View {
  int x0, y0, x1, y1; // half-open
};

// Appends the triangle (clipped to the viewport's margin, a fan when cut) to `out`; false when a
// coordinate or value is not finite.
template <unsigned CH>
bool prepare(const float *p, const float *v, const View &view, double scale, std::vector<Prepared<CH>> &out) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(p[k])) return false;
  for (unsigned k = 0; k < 3 * CH; ++k)
    if (!std::isfinite(v[k])) return false;
  Vertex in[3], cut[12];
  for (int k = 0; k < 3; ++k) {
    in[k].x = p[2 * k];
    in[k].y = p[2 * k + 1];
    for (unsigned c = 0; c < CH; ++c) in[k].v[c] = v[CH * k + c];
  }
  // A pixel's margin around the viewport keeps every covered centre inside the clipped shape.
  const double gx0 = view.x0 - 1.0, gy0 = view.y0 - 1.0, gx1 = view.x1 + 1.0, gy1 = view.y1 + 1.0;
  const Vertex *poly = in;
  int m = 3;
  for (const Vertex &q : in)
    if (!(q.x >= gx0 && q.x <= gx1 && q.y >= gy0 && q.y <= gy1)) {
      m = clip(in, 3, cut, CH, gx0, gy0, gx1, gy1);
      poly = cut;
      break;
    }
  for (int f = 1; f + 1 < m; ++f) {
    const Vertex *w[3] = {&poly[0], &poly[f], &poly[f + 1]};
    Prepared<CH> t;
    std::int64_t X[3], Y[3];
    double FX[3], FY[3];
    for (int j = 0; j < 3; ++j) {
      X[j] = snapCentred(float(w[j]->x));
      Y[j] = snapCentred(float(w[j]->y));
      FX[j] = double(float(w[j]->x)) - 0.5;
      FY[j] = double(float(w[j]->y)) - 0.5;
    }
    const double ex1 = FX[1] - FX[0], ey1 = FY[1] - FY[0], ex2 = FX[2] - FX[0], ey2 = FY[2] - FY[0];
    const double det = ex1 * ey2 - ey1 * ex2;
    for (unsigned c = 0; c < CH; ++c) {
      const double d1 = double(w[1]->v[c]) - w[0]->v[c], d2 = double(w[2]->v[c]) - w[0]->v[c];
      t.ga[c] = det != 0 ? (d1 * ey2 - d2 * ey1) / det : 0;
      t.gb[c] = det != 0 ? (d2 * ex1 - d1 * ex2) / det : 0;
      t.v0[c] = w[0]->v[c];
    }
    t.fx0 = FX[0];
    t.fy0 = FY[0];
    t.magnitude = 0;
    t.small = true;
    for (unsigned c = 0; c < CH; ++c) {
      double largest = 0;
      for (int j = 0; j < 3; ++j) largest = std::max(largest, std::fabs(double(w[j]->v[c])));
      const double bound = (largest + std::fabs(t.ga[c]) + std::fabs(t.gb[c])) * 1.001 * scale + 2.0;
      t.magnitude = bound < 1.8e19 ? saturatingAdd(t.magnitude, static_cast<std::uint64_t>(bound))
                                   : std::numeric_limits<std::uint64_t>::max();
    }
    const std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(X[1], X[2]);
      std::swap(Y[1], Y[2]);
    }
    t.r0 = static_cast<int>(std::max<std::int64_t>(ceilPixel(std::min({Y[0], Y[1], Y[2]})), view.y0));
    t.r1 = static_cast<int>(std::min<std::int64_t>(floorPixel(std::max({Y[0], Y[1], Y[2]})), view.y1 - 1));
    t.c0 = static_cast<int>(std::max<std::int64_t>(ceilPixel(std::min({X[0], X[1], X[2]})), view.x0));
    t.c1 = static_cast<int>(std::min<std::int64_t>(floorPixel(std::max({X[0], X[1], X[2]})), view.x1 - 1));
    if (t.r0 > t.r1 || t.c0 > t.c1) continue;
    for (unsigned c = 0; c < CH && t.small; ++c) {
      double largest = 0;
      for (int j = 0; j < 3; ++j) largest = std::max(largest, std::fabs(double(w[j]->v[c])));
      const double reach = std::fabs(t.ga[c]) * (std::fabs(t.c0 - FX[0]) + std::fabs(t.c1 - FX[0]) + 2) +
                           std::fabs(t.gb[c]) * (std::fabs(t.r0 - FY[0]) + std::fabs(t.r1 - FY[0]) + 2);
      t.small = (largest + reach) * 1.001 * scale < 2251799813685248.0; // 2^51
    }
    int nu = 0, nl = 0;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      const std::int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
      // Ties go to left edges and to horizontal bottom ones.
      const bool ties = dy < 0 || (dy == 0 && dx > 0);
      const std::int64_t k = dy * X[i] - dx * Y[i] - (ties ? 0 : 1), step = kOne * dx;
      if (dy == 0) { // covered rows: k + step py >= 0 (step != 0, the area is not)
        if (step > 0) t.r0 = static_cast<int>(std::max<std::int64_t>(t.r0, -floorDiv(k, step)));
        else t.r1 = static_cast<int>(std::min<std::int64_t>(t.r1, floorDiv(k, -step)));
        continue;
      }
      typename Prepared<CH>::Edge &e = dy > 0 ? t.upper[nu++] : t.lower[nl++];
      e.k = k;
      e.step = step;
      e.d = kOne * (dy > 0 ? dy : -dy);
      e.sq = floorDiv(step, e.d);
      e.sr = step - e.sq * e.d;
    }
    for (int i = nu; i < 2; ++i) t.upper[i] = {0, 0, 0, 0, 0};
    for (int i = nl; i < 2; ++i) t.lower[i] = {0, 0, 0, 0, 0};
    if (t.r0 > t.r1) continue;
    out.push_back(t);
  }
  return true;
}

struct BandTarget {
  std::int64_t *data;
  int width;
  double scale;
  std::uint64_t fragments = 0, magnitude = 0;
};

// The triangle over rows [y0, y1): per row, the edges bound the covered span, each bound
// floor(K / d) walked from row to row without a division; per pixel, the plane evaluated
// directly, so that every pixel's value is the same whichever band or row it is reached from.
// The spans of thin triangles are mostly zero or one pixel long: that pixel is written without a
// branch on its coverage (outside the span it adds zero or keeps its value), longer spans by a loop.
template <unsigned CH, bool Replace, bool Small, int NU, int ND>
void fillEdges(const Prepared<CH> &t, int r0, int r1, BandTarget &out) {
  // Named, not in arrays, so that the compiler keeps them in registers.
  struct Bound {
    std::int64_t q, r, d, sq, sr;
  };
  auto start = [&](const typename Prepared<CH>::Edge &e) {
    const std::int64_t k = e.k + e.step * r0, q = floorDiv(k, e.d);
    return Bound{q, k - q * e.d, e.d, e.sq, e.sr};
  };
  Bound u0 = start(t.upper[0]), u1 = NU == 2 ? start(t.upper[1]) : Bound{0, 0, 1, 0, 0};
  Bound l0 = start(t.lower[0]), l1 = ND == 2 ? start(t.lower[1]) : Bound{0, 0, 1, 0, 0};
  auto advance = [](Bound &b) {
    b.q += b.sq;
    b.r += b.sr;
    const std::int64_t carry = b.r >= b.d; // without a branch: the carries follow the slope
    b.r -= b.d & -carry;
    b.q += carry;
  };
  std::uint64_t fragments = 0;
  const double scale = out.scale;
  // The triangle's constants copied out: the stores into the image could otherwise alias them
  // and have them loaded again on every row.
  const double fx0 = t.fx0, fy0 = t.fy0;
  const std::int64_t c0 = t.c0, c1 = t.c1;
  double v0[CH], ga[CH], gb[CH];
  for (unsigned c = 0; c < CH; ++c) v0[c] = t.v0[c], ga[c] = t.ga[c], gb[c] = t.gb[c];
  auto valueAt = [&](std::int64_t px, const double *rowTerm, unsigned c) {
    const float v = float(v0[c] + ga[c] * (double(px) - fx0) + rowTerm[c]);
    return Small ? quantizeSmall(v, scale) : quantize(v, scale);
  };
  std::int64_t *row = out.data + static_cast<std::size_t>(r0) * static_cast<std::size_t>(out.width) * CH;
  const std::size_t rowStep = static_cast<std::size_t>(out.width) * CH;
  for (int py = r0; py <= r1; ++py, row += rowStep) {
    std::int64_t lo = std::max(c0, -l0.q), hi = std::min(c1, u0.q);
    advance(u0), advance(l0);
    if (NU == 2) hi = std::min(hi, u1.q), advance(u1);
    if (ND == 2) lo = std::max(lo, -l1.q), advance(l1);
    const std::int64_t n = hi - lo + 1;
    double rowTerm[CH];
    for (unsigned c = 0; c < CH; ++c) rowTerm[c] = gb[c] * (double(py) - fy0);
    if (n <= 1) {
      // Pixel lo, moved into the view's columns of the row when the span is empty and then left
      // alone (its value, computed all the same, lies within the box).
      const std::int64_t a = std::min(lo, c1), keep = -std::int64_t(n == 1);
      std::int64_t *pa = row + static_cast<std::size_t>(a) * CH;
      for (unsigned c = 0; c < CH; ++c) {
        const std::int64_t qa = valueAt(a, rowTerm, c);
        if (Replace) pa[c] = (qa & keep) | (pa[c] & ~keep);
        else pa[c] = static_cast<std::int64_t>(static_cast<std::uint64_t>(pa[c]) + static_cast<std::uint64_t>(qa & keep));
      }
      fragments += static_cast<std::uint64_t>(n == 1);
      continue;
    }
    std::int64_t *p = row + static_cast<std::size_t>(lo) * CH;
    for (std::int64_t px = lo; px <= hi; ++px, p += CH)
      for (unsigned c = 0; c < CH; ++c) {
        const std::int64_t q = valueAt(px, rowTerm, c);
        if (Replace) p[c] = q;
        else p[c] = static_cast<std::int64_t>(static_cast<std::uint64_t>(p[c]) + static_cast<std::uint64_t>(q));
      }
    fragments += static_cast<std::uint64_t>(n);
  }
  out.fragments += fragments;
  out.magnitude = saturatingAdd(out.magnitude, saturatingMul(fragments, t.magnitude));
}

// A triangle has one or two edges of each side (the third may be horizontal).
template <unsigned CH, bool Replace> void fill(const Prepared<CH> &t, int y0, int y1, BandTarget &out) {
  const int r0 = std::max(t.r0, y0), r1 = std::min(t.r1, y1 - 1);
  if (r0 > r1) return;
  if (t.small) {
    if (t.upper[1].d != 0) fillEdges<CH, Replace, true, 2, 1>(t, r0, r1, out);
    else if (t.lower[1].d != 0) fillEdges<CH, Replace, true, 1, 2>(t, r0, r1, out);
    else fillEdges<CH, Replace, true, 1, 1>(t, r0, r1, out);
  } else {
    if (t.upper[1].d != 0) fillEdges<CH, Replace, false, 2, 1>(t, r0, r1, out);
    else if (t.lower[1].d != 0) fillEdges<CH, Replace, false, 1, 2>(t, r0, r1, out);
    else fillEdges<CH, Replace, false, 1, 1>(t, r0, r1, out);
  }
}

// One chunk of the input (consecutive triangles of the parts in order), prepared by one thread,
// with the triangles each band draws. Aligned apart: chunks are filled side by side.
template <unsigned CH> struct alignas(64) Chunk {
  std::vector<Prepared<CH>> prepared;
  std::vector<std::vector<std::uint32_t>> members; // per band, in the chunk's order
  std::vector<std::uint64_t> work;                 // per band: rows walked, roughly its time
  std::uint64_t skipped = 0;
};

template <unsigned CH> using Chunks = std::vector<std::unique_ptr<Chunk<CH>>>;

template <unsigned CH>
RasterStats runChannels(const std::vector<const ShadedTriangles *> &parts, FixedImage &img, const View &view,
                        Workers &workers, Chunks<CH> &chunks, bool replace, bool overwrite, std::vector<float> *floats) {
  const unsigned n = workers.threads();
  const int bandRows = bandRowsFor(img.width, img.height, CH, n);
  const int bands = (img.height + bandRows - 1) / bandRows;
  while (chunks.size() < n) chunks.push_back(std::make_unique<Chunk<CH>>());
  const double scale = std::ldexp(1.0, img.fractionBits);
  std::size_t total = 0;
  for (const ShadedTriangles *part : parts) total += part->count();
  if (total >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("rasterizeShaded: too many triangles");
  workers.run(static_cast<int>(n), [&](int piece, unsigned) {
    Chunk<CH> &chunk = *chunks[static_cast<std::size_t>(piece)];
    chunk.prepared.clear();
    chunk.skipped = 0;
    // Lists are only added: those of a taller image keep their memory for the next call.
    if (chunk.members.size() < static_cast<std::size_t>(bands)) chunk.members.resize(static_cast<std::size_t>(bands));
    for (auto &m : chunk.members) m.clear();
    chunk.work.assign(static_cast<std::size_t>(bands), 0);
    const std::size_t b = total * static_cast<std::size_t>(piece) / n, e = total * (static_cast<std::size_t>(piece) + 1) / n;
    std::size_t offset = 0;
    for (const ShadedTriangles *part : parts) {
      const std::size_t count = part->count(), from = std::max(b, offset), to = std::min(e, offset + count);
      for (std::size_t i = from; i < to; ++i) {
        const std::size_t local = i - offset;
        if (!prepare<CH>(&part->xy[6 * local], &part->values[3 * CH * local], view, scale, chunk.prepared))
          ++chunk.skipped;
      }
      offset += count;
    }
    for (std::size_t i = 0; i < chunk.prepared.size(); ++i) {
      const Prepared<CH> &t = chunk.prepared[i];
      for (int band = t.r0 / bandRows; band <= t.r1 / bandRows; ++band) {
        chunk.members[static_cast<std::size_t>(band)].push_back(static_cast<std::uint32_t>(i));
        // A triangle's start in a band costs about four of its rows.
        const int rows = std::min(t.r1, band * bandRows + bandRows - 1) - std::max(t.r0, band * bandRows) + 1;
        chunk.work[static_cast<std::size_t>(band)] += static_cast<std::uint64_t>(rows + 4);
      }
    }
  });
  // The busiest bands first, so that the last ones handed out are short and the threads end
  // together (which band a thread draws changes no bits).
  std::vector<std::pair<std::uint64_t, int>> order(static_cast<std::size_t>(bands));
  for (int band = 0; band < bands; ++band) {
    std::uint64_t w = 0;
    for (unsigned c = 0; c < n; ++c) w += chunks[c]->work[static_cast<std::size_t>(band)];
    order[static_cast<std::size_t>(band)] = {w, band};
  }
  std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  const std::size_t rowValues = static_cast<std::size_t>(img.width) * CH;
  const float toFloat = std::ldexp(1.f, -img.fractionBits);
  if (floats) floats->resize(img.data.size());
  struct alignas(64) Counts {
    std::uint64_t fragments = 0, magnitude = 0;
  };
  std::vector<Counts> perWorker(n);
  workers.run(bands, [&](int piece, unsigned worker) {
    const int band = order[static_cast<std::size_t>(piece)].second;
    const int y0 = band * bandRows, y1 = std::min(img.height, y0 + bandRows);
    const auto rowsBegin = img.data.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y0) * rowValues);
    const auto rowsEnd = img.data.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y1) * rowValues);
    if (overwrite) std::fill(rowsBegin, rowsEnd, 0);
    BandTarget target{img.data.data(), img.width, scale};
    for (unsigned c = 0; c < n; ++c) {
      const Chunk<CH> &chunk = *chunks[c];
      for (std::uint32_t i : chunk.members[static_cast<std::size_t>(band)]) {
        if (replace) fill<CH, true>(chunk.prepared[i], y0, y1, target);
        else fill<CH, false>(chunk.prepared[i], y0, y1, target);
      }
    }
    if (floats) {
      float *f = floats->data() + static_cast<std::size_t>(y0) * rowValues;
      for (auto it = rowsBegin; it != rowsEnd; ++it) *f++ = static_cast<float>(*it) * toFloat;
    }
    perWorker[worker].fragments += target.fragments;
    perWorker[worker].magnitude = saturatingAdd(perWorker[worker].magnitude, target.magnitude);
  });
  RasterStats stats;
  if (overwrite) img.magnitude = 0;
  for (const Counts &c : perWorker) {
    stats.fragments += c.fragments;
    img.magnitude = saturatingAdd(img.magnitude, c.magnitude);
  }
  for (unsigned c = 0; c < n; ++c) stats.skipped += chunks[c]->skipped;
  return stats;
}

} // namespace

struct ShadedRasterizer::Workspace {
  Chunks<1> one;
  Chunks<2> two;
  Chunks<3> three;
  Chunks<4> four;
};

ShadedRasterizer::ShadedRasterizer() : workspace_(std::make_unique<Workspace>()) {}
ShadedRasterizer::~ShadedRasterizer() = default;
ShadedRasterizer::ShadedRasterizer(ShadedRasterizer &&) noexcept = default;
ShadedRasterizer &ShadedRasterizer::operator=(ShadedRasterizer &&) noexcept = default;

RasterStats ShadedRasterizer::rasterize(const std::vector<const ShadedTriangles *> &parts, FixedImage &img,
                                        const RasterOptions &options) {
  return run(parts, img, options, false, nullptr);
}

RasterStats ShadedRasterizer::draw(const std::vector<const ShadedTriangles *> &parts, FixedImage &img,
                                   std::vector<float> &floats, bool overwrite, const RasterOptions &options) {
  return run(parts, img, options, overwrite, &floats);
}

RasterStats ShadedRasterizer::run(const std::vector<const ShadedTriangles *> &parts, FixedImage &img,
                                  const RasterOptions &options, bool overwrite, std::vector<float> *floats) {
  const unsigned ch = img.channels;
  if (ch < 1 || ch > unsigned(kMaxChannels)) throw std::invalid_argument("rasterizeShaded: 1 to 4 channels");
  for (const ShadedTriangles *part : parts)
    if (part->channels != ch || part->xy.size() % 6 || part->values.size() != 3 * ch * part->count())
      throw std::invalid_argument("rasterizeShaded: the triangles do not match the image's channels");
  View view{0, 0, img.width, img.height};
  if (options.viewport[2] > 0 && options.viewport[3] > 0)
    view = View{std::max(0, options.viewport[0]), std::max(0, options.viewport[1]),
                std::min(img.width, options.viewport[0] + options.viewport[2]),
                std::min(img.height, options.viewport[1] + options.viewport[3])};
  if (img.width <= 0 || img.height <= 0) {
    if (floats) floats->clear();
    return {};
  }
  // Nothing inside the viewport: the triangles draw nothing, what was asked of the image holds.
  if (view.x0 >= view.x1 || view.y0 >= view.y1) view = View{0, 0, 0, 0};
  PoolFor pool(options);
  Workers &workers = pool.workers();
  Workspace &w = *workspace_;
  switch (ch) {
  case 1: return runChannels<1>(parts, img, view, workers, w.one, options.replace, overwrite, floats);
  case 2: return runChannels<2>(parts, img, view, workers, w.two, options.replace, overwrite, floats);
  case 3: return runChannels<3>(parts, img, view, workers, w.three, options.replace, overwrite, floats);
  default: return runChannels<4>(parts, img, view, workers, w.four, options.replace, overwrite, floats);
  }
}

RasterStats rasterizeShaded(const ShadedTriangles &tris, FixedImage &img, const RasterOptions &options) {
  return ShadedRasterizer().rasterize({&tris}, img, options);
}

Image<Rgba8> paintOver(const DensityElements &colors, const ShadedTriangles &shaded, int width, int height,
                       const RasterOptions &options) {
  RasterOptions paint = options;
  paint.replace = true;
  FixedImage img(width, height, 4, options.fractionBits);
  rasterize(colors, img, paint);
  rasterizeShaded(shaded, img, paint);
  return toRgba8(img, options.threads);
}

namespace {

std::size_t primitives(const DensityElements &e) { return e.triangleCount() + e.lineCount() + e.pointCount(); }

} // namespace

void ColorPainter::sum(const std::vector<const DensityElements *> &plain,
                       const std::vector<const ShadedTriangles *> &shaded, int width, int height,
                       const RasterOptions &options, std::vector<float> &out) {
  if (image_.width != width || image_.height != height || image_.channels != 4 || image_.fractionBits != options.fractionBits)
    image_ = FixedImage(width, height, 4, options.fractionBits);
  PoolFor pool(options);
  RasterOptions o = options;
  o.workers = &pool.workers();
  std::size_t plainCount = 0;
  for (const DensityElements *e : plain) plainCount += primitives(*e);
  if (plainCount == 0) {
    shaded_.draw(shaded, image_, out, true, o);
    return;
  }
  image_.clear();
  plain_.rasterize(plain, image_, o);
  shaded_.draw(shaded, image_, out, false, o);
}

Image<Rgba8> ColorPainter::paint(const std::vector<const DensityElements *> &plain,
                                 const std::vector<const ShadedTriangles *> &shaded, int width, int height,
                                 const RasterOptions &options) {
  if (image_.width != width || image_.height != height || image_.channels != 4 || image_.fractionBits != options.fractionBits)
    image_ = FixedImage(width, height, 4, options.fractionBits);
  PoolFor pool(options);
  Workers &workers = pool.workers();
  RasterOptions o = options;
  o.workers = &workers;
  o.replace = true;
  // The plain rasteriser keeps the order within one list only: parts with primitives are joined.
  std::vector<const DensityElements *> withPrimitives;
  for (const DensityElements *e : plain)
    if (primitives(*e)) withPrimitives.push_back(e);
  if (withPrimitives.empty()) {
    shaded_.draw(shaded, image_, floats_, true, o);
  } else {
    const DensityElements *one = withPrimitives.front();
    if (withPrimitives.size() > 1) {
      merged_.clear();
      merged_.channels = 4;
      for (const DensityElements *e : withPrimitives) merged_.append(*e);
      one = &merged_;
    }
    image_.clear();
    plain_.rasterize({one}, image_, o);
    shaded_.draw(shaded, image_, floats_, false, o);
  }
  Image<Rgba8> out(width, height);
  workers.forRanges(static_cast<int>(out.pixels.size()), 1 << 16, [&](int b, int e, unsigned) {
    for (int i = b; i < e; ++i)
      for (unsigned k = 0; k < 4; ++k) {
        const float c = floats_[static_cast<std::size_t>(i) * 4 + k];
        // As an 8-bit target stores a colour: saturated, then rounded (toRgba8).
        out.pixels[static_cast<std::size_t>(i)][k] = c > 0.f ? (c < 1.f ? static_cast<std::uint8_t>(c * 255.f + 0.5f) : 255) : 0;
      }
  });
  return out;
}

} // namespace splat
