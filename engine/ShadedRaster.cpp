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
constexpr int kBandRows = 16;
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

// round(v * 2^bits), halves away from zero (scale = 2^bits: the product is exact), saturated.
// Below 2^52, s ± 0.5 is exact for the 24 significant bits of a float times a power of two, so
// truncating it rounds s; from 2^52 on s is an integer already.
inline std::int64_t quantize(float v, double scale) {
  const double s = static_cast<double>(v) * scale;
  constexpr double exactHalves = 4503599627370496.0; // 2^52
  if (s > -exactHalves && s < exactHalves) return static_cast<std::int64_t>(s + (s < 0 ? -0.5 : 0.5));
  constexpr double limit = 9.2233720368547758e18; // 2^63
  if (s >= limit) return std::numeric_limits<std::int64_t>::max();
  if (s <= -limit) return std::numeric_limits<std::int64_t>::min() + 1;
  return static_cast<std::int64_t>(s);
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
  // floor(K / d), d = 256 |dy|; one with dy < 0 from below by -floor(K / d); each row adds
  // step = 256 dx to K, sq + sr / d to the bound.
  std::int64_t k[3], step[3], d[3], sq[3], sr[3];
  int side[3]; // 1: upper bound, -1: lower bound, 0: horizontal (the row is covered while K >= 0)
  int r0, r1, c0, c1;
  double fx0, fy0;
  double ga[CH], gb[CH];
  float v0[CH];
};

struct View {
  int x0, y0, x1, y1; // half-open
};

// Appends the triangle (clipped to the viewport's margin, a fan when cut) to `out`; false when a
// coordinate or value is not finite.
template <unsigned CH>
bool prepare(const float *p, const float *v, const View &view, std::vector<Prepared<CH>> &out) {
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
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      const std::int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
      // Ties go to left edges and to horizontal bottom ones.
      const bool ties = dy < 0 || (dy == 0 && dx > 0);
      t.k[i] = dy * X[i] - dx * Y[i] - (ties ? 0 : 1);
      t.step[i] = kOne * dx;
      t.side[i] = dy > 0 ? 1 : dy < 0 ? -1 : 0;
      t.d[i] = dy == 0 ? 1 : kOne * (dy > 0 ? dy : -dy);
      t.sq[i] = floorDiv(t.step[i], t.d[i]);
      t.sr[i] = t.step[i] - t.sq[i] * t.d[i];
    }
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

// The triangle over rows [y0, y1): per row, each edge bounds the covered span from above
// (dy > 0) or below (dy < 0), the bound floor(K / (256 |dy|)) walked from row to row without a
// division; per pixel, the plane evaluated directly, so that every pixel's value is the same
// whichever band or row it is reached from.
template <unsigned CH, bool Replace>
void fill(const Prepared<CH> &t, int y0, int y1, BandTarget &out) {
  const int r0 = std::max(t.r0, y0), r1 = std::min(t.r1, y1 - 1);
  if (r0 > r1) return;
  struct Bound {
    std::int64_t q, r, d, sq, sr;
  } up[3], down[3], flat[3];
  int nu = 0, nd = 0, nf = 0;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t k = t.k[i] + t.step[i] * r0;
    if (t.side[i] == 0) {
      flat[nf++] = {k, 0, 1, t.step[i], 0};
      continue;
    }
    const std::int64_t q = floorDiv(k, t.d[i]);
    (t.side[i] > 0 ? up[nu++] : down[nd++]) = {q, k - q * t.d[i], t.d[i], t.sq[i], t.sr[i]};
  }
  auto advance = [](Bound &b) {
    b.q += b.sq;
    b.r += b.sr;
    const std::int64_t carry = b.r >= b.d; // without a branch: the carries follow the slope
    b.r -= b.d & -carry;
    b.q += carry;
  };
  std::uint64_t fragments = 0, magnitude = 0;
  const double scale = out.scale;
  for (int py = r0; py <= r1; ++py) {
    std::int64_t lo = t.c0, hi = t.c1;
    for (int i = 0; i < nu; ++i) hi = std::min(hi, up[i].q), advance(up[i]);
    for (int i = 0; i < nd; ++i) lo = std::max(lo, -down[i].q), advance(down[i]);
    for (int i = 0; i < nf; ++i) {
      if (flat[i].q < 0) lo = hi + 1;
      flat[i].q += flat[i].sq;
    }
    if (lo > hi) continue;
    double rowTerm[CH];
    for (unsigned c = 0; c < CH; ++c) rowTerm[c] = t.gb[c] * (double(py) - t.fy0);
    std::int64_t *p = out.data + (static_cast<std::size_t>(py) * out.width + static_cast<std::size_t>(lo)) * CH;
    for (std::int64_t px = lo; px <= hi; ++px, p += CH) {
      const double across = double(px) - t.fx0;
      for (unsigned c = 0; c < CH; ++c) {
        const double value = t.v0[c] + t.ga[c] * across + rowTerm[c];
        const std::int64_t q = quantize(float(value), scale);
        if (Replace) p[c] = q;
        else p[c] = static_cast<std::int64_t>(static_cast<std::uint64_t>(p[c]) + static_cast<std::uint64_t>(q));
        magnitude = saturatingAdd(magnitude, q < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(q)
                                                   : static_cast<std::uint64_t>(q));
      }
    }
    fragments += static_cast<std::uint64_t>(hi - lo + 1);
  }
  out.fragments += fragments;
  out.magnitude = saturatingAdd(out.magnitude, magnitude);
}

// One chunk of the input (consecutive triangles of the parts in order), prepared by one thread,
// with the triangles each band draws. Aligned apart: chunks are filled side by side.
template <unsigned CH> struct alignas(64) Chunk {
  std::vector<Prepared<CH>> prepared;
  std::vector<std::vector<std::uint32_t>> members; // per band, in the chunk's order
  std::uint64_t skipped = 0;
};

template <unsigned CH> using Chunks = std::vector<std::unique_ptr<Chunk<CH>>>;

template <unsigned CH>
RasterStats runChannels(const std::vector<const ShadedTriangles *> &parts, FixedImage &img, const View &view,
                        Workers &workers, Chunks<CH> &chunks, bool replace, bool overwrite, std::vector<float> *floats) {
  const int bands = (img.height + kBandRows - 1) / kBandRows;
  const unsigned n = workers.threads();
  while (chunks.size() < n) chunks.push_back(std::make_unique<Chunk<CH>>());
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
    const std::size_t b = total * static_cast<std::size_t>(piece) / n, e = total * (static_cast<std::size_t>(piece) + 1) / n;
    std::size_t offset = 0;
    for (const ShadedTriangles *part : parts) {
      const std::size_t count = part->count(), from = std::max(b, offset), to = std::min(e, offset + count);
      for (std::size_t i = from; i < to; ++i) {
        const std::size_t local = i - offset;
        if (!prepare<CH>(&part->xy[6 * local], &part->values[3 * CH * local], view, chunk.prepared)) ++chunk.skipped;
      }
      offset += count;
    }
    for (std::size_t i = 0; i < chunk.prepared.size(); ++i) {
      const Prepared<CH> &t = chunk.prepared[i];
      for (int band = t.r0 / kBandRows; band <= t.r1 / kBandRows; ++band)
        chunk.members[static_cast<std::size_t>(band)].push_back(static_cast<std::uint32_t>(i));
    }
  });
  const std::size_t rowValues = static_cast<std::size_t>(img.width) * CH;
  const float toFloat = std::ldexp(1.f, -img.fractionBits);
  if (floats) floats->resize(img.data.size());
  struct alignas(64) Counts {
    std::uint64_t fragments = 0, magnitude = 0;
  };
  std::vector<Counts> perWorker(n);
  const double scale = std::ldexp(1.0, img.fractionBits);
  workers.run(bands, [&](int band, unsigned worker) {
    const int y0 = band * kBandRows, y1 = std::min(img.height, y0 + kBandRows);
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

} // namespace splat
