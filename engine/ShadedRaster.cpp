#include "engine/ShadedRaster.h"

#include <algorithm>
#include <cmath>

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

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }
std::int64_t snapCentred(float v) { return static_cast<std::int64_t>(std::lrint((v - 0.5f) * static_cast<float>(kOne))); }

std::int64_t quantize(double v, int bits) { return static_cast<std::int64_t>(std::llround(std::ldexp(v, bits))); }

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

struct Band {
  std::int64_t *data;
  int width;
  unsigned channels;
  int x0, x1, y0, y1; // half-open pixel rectangle the band may write
  int bits;
  bool replace;
  std::uint64_t fragments = 0, magnitude = 0;
};

// One triangle of snapped vertices with values, over the band's pixels.
void fill(const std::int64_t X0[3], const std::int64_t Y0[3], const double FX[3], const double FY[3],
          const float *const V0[3], Band &t) {
  std::int64_t X[3] = {X0[0], X0[1], X0[2]}, Y[3] = {Y0[0], Y0[1], Y0[2]};
  const float *V[3] = {V0[0], V0[1], V0[2]};
  // The value's plane through the unsnapped vertices: v(x, y) = v0 + a (x - x0) + b (y - y0).
  const double ex1 = FX[1] - FX[0], ey1 = FY[1] - FY[0], ex2 = FX[2] - FX[0], ey2 = FY[2] - FY[0];
  const double det = ex1 * ey2 - ey1 * ex2;
  double ga[kMaxChannels], gb[kMaxChannels];
  for (unsigned c = 0; c < t.channels; ++c) {
    const double d1 = double(V0[1][c]) - V0[0][c], d2 = double(V0[2][c]) - V0[0][c];
    ga[c] = det != 0 ? (d1 * ey2 - d2 * ey1) / det : 0;
    gb[c] = det != 0 ? (d2 * ex1 - d1 * ex2) / det : 0;
  }
  std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    std::swap(V[1], V[2]);
    area = -area;
  }
  const std::int64_t r0 = std::max<std::int64_t>(ceilDiv(std::min({Y[0], Y[1], Y[2]}), kOne), t.y0);
  const std::int64_t r1 = std::min<std::int64_t>(floorDiv(std::max({Y[0], Y[1], Y[2]}), kOne), t.y1 - 1);
  const std::int64_t c0 = std::max<std::int64_t>(ceilDiv(std::min({X[0], X[1], X[2]}), kOne), t.x0);
  const std::int64_t c1 = std::min<std::int64_t>(floorDiv(std::max({X[0], X[1], X[2]}), kOne), t.x1 - 1);
  if (r0 > r1 || c0 > c1) return;
  // Edge i: covered where K_i(py) - 256 dy_i px >= 0, K_i(py) = dx_i (256 py - Y_i) + dy_i X_i - bias_i
  // (bias 0 on an edge that takes ties): each row's covered pixels are one span.
  std::int64_t dx[3], dy[3], k[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    dx[i] = X[j] - X[i];
    dy[i] = Y[j] - Y[i];
    const bool ties = dy[i] < 0 || (dy[i] == 0 && dx[i] > 0);
    k[i] = dx[i] * (kOne * r0 - Y[i]) + dy[i] * X[i] - (ties ? 0 : 1);
  }
  for (std::int64_t py = r0; py <= r1; ++py) {
    std::int64_t lo = c0, hi = c1;
    for (int i = 0; i < 3; ++i) {
      if (dy[i] > 0) hi = std::min(hi, floorDiv(k[i], kOne * dy[i]));
      else if (dy[i] < 0) lo = std::max(lo, ceilDiv(-k[i], -kOne * dy[i]));
      else if (k[i] < 0) lo = hi + 1;
      k[i] += kOne * dx[i];
    }
    for (std::int64_t px = lo; px <= hi; ++px) {
      std::int64_t *p = t.data + (static_cast<std::size_t>(py) * t.width + px) * t.channels;
      for (unsigned c = 0; c < t.channels; ++c) {
        const double value = V0[0][c] + ga[c] * (double(px) - FX[0]) + gb[c] * (double(py) - FY[0]);
        const std::int64_t q = quantize(float(value), t.bits);
        p[c] = t.replace ? q : static_cast<std::int64_t>(static_cast<std::uint64_t>(p[c]) + static_cast<std::uint64_t>(q));
        t.magnitude += static_cast<std::uint64_t>(q < 0 ? -q : q);
      }
      ++t.fragments;
    }
  }
}

} // namespace

RasterStats rasterizeShaded(const ShadedTriangles &tris, FixedImage &img, const RasterOptions &options) {
  RasterStats stats;
  const unsigned ch = img.channels;
  if (tris.channels != ch || ch > unsigned(kMaxChannels) || img.width <= 0 || img.height <= 0) return stats;
  int vx = 0, vy = 0, vw = img.width, vh = img.height;
  if (options.viewport[2] > 0 && options.viewport[3] > 0) {
    vx = std::max(0, options.viewport[0]);
    vy = std::max(0, options.viewport[1]);
    vw = std::min(img.width, options.viewport[0] + options.viewport[2]) - vx;
    vh = std::min(img.height, options.viewport[1] + options.viewport[3]) - vy;
  }
  if (vw <= 0 || vh <= 0) return stats;
  const std::size_t n = tris.count();
  // The snapped, clipped triangles with their values, and the bands each one touches.
  struct Prepared {
    std::int64_t X[3], Y[3];
    double fx[3], fy[3]; // unsnapped, centre-relative: the shading's plane comes from these
    float v[3][kMaxChannels];
    int firstBand, lastBand;
  };
  std::vector<Prepared> prepared;
  prepared.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float *p = &tris.xy[6 * i];
    const float *v = &tris.values[3 * ch * i];
    bool finite = true;
    for (int k = 0; k < 6; ++k) finite = finite && std::isfinite(p[k]);
    for (unsigned k = 0; k < 3 * ch; ++k) finite = finite && std::isfinite(v[k]);
    if (!finite) {
      ++stats.skipped;
      continue;
    }
    Vertex in[3], out[12];
    for (int k = 0; k < 3; ++k) {
      in[k].x = p[2 * k];
      in[k].y = p[2 * k + 1];
      for (unsigned c = 0; c < ch; ++c) in[k].v[c] = v[ch * k + c];
    }
    // A pixel's margin around the viewport keeps every covered centre inside the clipped shape.
    const int m = clip(in, 3, out, ch, vx - 1.0, vy - 1.0, vx + vw + 1.0, vy + vh + 1.0);
    for (int k = 1; k + 1 < m; ++k) {
      Prepared t;
      const Vertex *f[3] = {&out[0], &out[k], &out[k + 1]};
      double minY = f[0]->y, maxY = f[0]->y;
      for (int j = 0; j < 3; ++j) {
        t.X[j] = snapCentred(float(f[j]->x));
        t.Y[j] = snapCentred(float(f[j]->y));
        t.fx[j] = double(float(f[j]->x)) - 0.5;
        t.fy[j] = double(float(f[j]->y)) - 0.5;
        for (unsigned c = 0; c < ch; ++c) t.v[j][c] = f[j]->v[c];
        minY = std::min(minY, f[j]->y);
        maxY = std::max(maxY, f[j]->y);
      }
      t.firstBand = std::max(0, int(std::floor(minY - 1.0)) / kBandRows);
      t.lastBand = std::min((img.height - 1) / kBandRows, std::max(0, int(std::ceil(maxY + 1.0))) / kBandRows);
      if (t.firstBand <= t.lastBand) prepared.push_back(t);
    }
  }
  if (prepared.empty()) return stats;
  const int bands = (img.height + kBandRows - 1) / kBandRows;
  std::vector<std::vector<std::uint32_t>> members(static_cast<std::size_t>(bands));
  for (std::size_t i = 0; i < prepared.size(); ++i)
    for (int b = prepared[i].firstBand; b <= prepared[i].lastBand; ++b) members[size_t(b)].push_back(std::uint32_t(i));
  PoolFor pool(options);
  Workers &workers = pool.workers();
  struct alignas(64) Counts {
    std::uint64_t fragments = 0, magnitude = 0;
  };
  std::vector<Counts> perWorker(workers.threads());
  workers.run(bands, [&](int b, unsigned worker) {
    Band band{img.data.data(), img.width, ch, vx, vx + vw, std::max(vy, b * kBandRows),
              std::min(vy + vh, (b + 1) * kBandRows), img.fractionBits, options.replace};
    if (band.y0 >= band.y1) return;
    for (std::uint32_t i : members[size_t(b)]) {
      const Prepared &t = prepared[i];
      const float *V[3] = {t.v[0], t.v[1], t.v[2]};
      fill(t.X, t.Y, t.fx, t.fy, V, band);
    }
    perWorker[worker].fragments += band.fragments;
    perWorker[worker].magnitude += band.magnitude;
  });
  for (const Counts &c : perWorker) {
    stats.fragments += c.fragments;
    img.magnitude += c.magnitude;
  }
  return stats;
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
