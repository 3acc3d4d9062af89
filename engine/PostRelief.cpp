// The relief: mean colours, the normal map of the heights, and the lit, blended composition.
#include "PostPasses.h"
#include "PostPipeline.h"
#include "PostRows.h"

#include <algorithm>
#include <cmath>

namespace splat {

namespace {

struct ByteToUnit {
  float v[256];
  constexpr ByteToUnit() : v() {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.f;
  }
};
constexpr ByteToUnit kUnit;

inline float unit(unsigned char b) { return kUnit.v[b]; }

// toByte in a form the compiler vectorises (scaled first, then saturated: the same bytes).
inline unsigned char byteOf(float v) {
  float c = v * 255.f + 0.5f;
  c = c > 0.f ? c : 0.f;
  c = c < 255.f ? c : 255.f;
  return static_cast<unsigned char>(static_cast<int>(c));
}

} // namespace

namespace {

// The divisor of each pixel's colour sum: ceil(d), or d when weighted.
SPLAT_ROW_KERNEL void divisorRow(float *__restrict divisor, const float *__restrict d, bool weighted, int W) {
  if (weighted) std::copy(d, d + W, divisor);
  else
    for (int x = 0; x < W; ++x) divisor[x] = std::ceil(d[x]);
}

// The sum over the divisor in 8 bits, channel by channel.
SPLAT_ROW_KERNEL void meanBytesRow(unsigned char *__restrict out, const float *__restrict sum,
                                   const float *__restrict divisor, int W) {
  for (int m = 0; m < 4 * W; ++m) out[m] = rows::unitToByte(sum[m] / divisor[m >> 2]);
}

// (0, 0, 0, 0) where d is 0.
SPLAT_ROW_KERNEL void clearEmptyRow(rows::Packed *__restrict out, const float *__restrict d, int W) {
  for (int x = 0; x < W; ++x) out[x] = d[x] == 0.f ? 0u : out[x];
}

} // namespace

void meanColors(const FloatImage &density, const Rgba32fImage &colorSum, bool weighted, Workers &workers,
                Rgba8Image &out) {
  const int W = density.width, H = density.height;
  out.reshape(W, H);
  const bool sums = colorSum.width == W && colorSum.height == H;
  std::vector<std::vector<float>> divisors(workers.threads(), std::vector<float>(static_cast<std::size_t>(W)));
  workers.forRanges(H, 8, [&](int y0, int y1, unsigned worker) {
    float *divisor = divisors[worker].data();
    for (int y = y0; y < y1; ++y) {
      rows::Packed *o = reinterpret_cast<rows::Packed *>(out.row(y));
      if (!sums) {
        std::fill(o, o + W, 0u);
        continue;
      }
      divisorRow(divisor, density.row(y), weighted, W);
      meanBytesRow(rowBytes(out, y), colorSum.row(y)->data(), divisor, W);
      clearEmptyRow(o, density.row(y), W);
    }
  });
}

Rgba8Image meanColors(const FloatImage &density, const Rgba32fImage &colorSum, bool weighted, Workers &workers) {
  Rgba8Image out;
  meanColors(density, colorSum, weighted, workers, out);
  return out;
}

namespace {

// 9x9: sign(i) · (9 − |i| − |j|) / 308, six significant digits.
const std::vector<float> kFilter9x9 = {
    -0.00324675f, -0.00649351f, -0.00974026f, -0.012987f,  -0.0162338f, -0.012987f,  -0.00974026f, -0.00649351f, -0.00324675f,
    -0.00649351f, -0.00974026f, -0.012987f,   -0.0162338f, -0.0194805f, -0.0162338f, -0.012987f,   -0.00974026f, -0.00649351f,
    -0.00974026f, -0.012987f,   -0.0162338f,  -0.0194805f, -0.0227273f, -0.0194805f, -0.0162338f,  -0.012987f,   -0.00974026f,
    -0.012987f,   -0.0162338f,  -0.0194805f,  -0.0227273f, -0.025974f,  -0.0227273f, -0.0194805f,  -0.0162338f,  -0.012987f,
    0.012987f,    0.0162338f,   0.0194805f,   0.0227273f,  0.025974f,   0.0227273f,  0.0194805f,   0.0162338f,   0.012987f,
    0.00974026f,  0.012987f,    0.0162338f,   0.0194805f,  0.0227273f,  0.0194805f,  0.0162338f,   0.012987f,    0.00974026f,
    0.00649351f,  0.00974026f,  0.012987f,    0.0162338f,  0.0194805f,  0.0162338f,  0.012987f,    0.00974026f,  0.00649351f,
    0.00324675f,  0.00649351f,  0.00974026f,  0.012987f,   0.0162338f,  0.012987f,   0.00974026f,  0.00649351f,  0.00324675f,
};

// Each filter as at most two products u(i)·v(j) (i the horizontal offset, j the vertical one):
// the gradient is then a pass of v along one axis and of u along the other.
struct SeparableTerm {
  std::vector<float> u; // offsets −R..R, 0 at the centre
  std::vector<float> v; // offsets −R..R
};
struct FilterShape {
  int radius;
  std::vector<SeparableTerm> terms;
};

FilterShape shapeOf(NormalFilter f) {
  switch (f) {
  case NormalFilter::Sobel3x3: return {1, {{{-1, 0, 1}, {1, 2, 1}}}};
  case NormalFilter::Prewitt3x3: return {1, {{{-1, 0, 1}, {1, 1, 1}}}};
  case NormalFilter::Sobel5x5: return {2, {{{-1, -2, 0, 2, 1}, {1, 4, 6, 4, 1}}}};
  case NormalFilter::Prewitt5x5: return {2, {{{-1, -2, 0, 2, 1}, {1, 1, 1, 1, 1}}}};
  case NormalFilter::Filter9x9: break;
  }
  // (9 − |i|) / 308 summed over j, less |j| / 308, with the sign of i.
  SeparableTerm box, tent;
  for (int k = -4; k <= 4; ++k) {
    const float s = static_cast<float>((k > 0) - (k < 0));
    box.u.push_back(s * static_cast<float>(9 - std::abs(k)) / 308.f);
    box.v.push_back(1.f);
    tent.u.push_back(-s / 308.f);
    tent.v.push_back(static_cast<float>(std::abs(k)));
  }
  return {4, {box, tent}};
}

// h of the height texel, as the program's computeAverageRGB weighs it.
inline float heightOf(const Rgba8 &t) { return 0.3f * unit(t[0]) + 0.59f * unit(t[1]) + 0.11f * unit(t[2]); }

inline void storeNormal(Rgba8 &out, float gx, float gy, float scaleFactor, float h) {
  const float sx = gx * -scaleFactor, sy = gy * -scaleFactor;
  const float inv = 1.f / std::sqrt(sx * sx + sy * sy + 1.f);
  out = Rgba8{byteOf((sx * inv + 1.f) * 0.5f), byteOf((sy * inv + 1.f) * 0.5f), byteOf((inv + 1.f) * 0.5f), byteOf(h)};
}

// The texel nearest filtering reads at the centre of texel `x` moved by `offset` steps of
// `step`, coordinates clamped to [0, 1]; single precision as the program computes it.
int tapTexel(int x, int offset, int size, float step) {
  const float t = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
  const float u = t + step * static_cast<float>(offset);
  return std::clamp(static_cast<int>(std::floor(u * static_cast<float>(size))), 0, size - 1);
}

// Any size: every tap through the texel the program reads, in the program's order.
Rgba8Image normalMapDirect(const Rgba8Image &height, NormalFilter filter, float scaleFactor, Workers &workers) {
  const int W = height.width, H = height.height, R = normalFilterRadius(filter);
  const std::vector<float> &table = normalFilterTable(filter);
  const float sw = W > 1 ? 1.f / static_cast<float>(W - 1) : 1.f;
  const float sh = H > 1 ? 1.f / static_cast<float>(H - 1) : 1.f;
  const int span = 2 * R + 1;
  std::vector<int> colTap(static_cast<std::size_t>(span) * W), rowTap(static_cast<std::size_t>(span) * H);
  for (int o = -R; o <= R; ++o) {
    for (int x = 0; x < W; ++x) colTap[static_cast<std::size_t>(o + R) * W + x] = tapTexel(x, o, W, sw);
    for (int y = 0; y < H; ++y) rowTap[static_cast<std::size_t>(o + R) * H + y] = tapTexel(y, o, H, sh);
  }
  const auto col = [&](int o, int x) { return colTap[static_cast<std::size_t>(o + R) * W + x]; };
  const auto row = [&](int o, int y) { return rowTap[static_cast<std::size_t>(o + R) * H + y]; };
  const int N = static_cast<int>(table.size());
  Rgba8Image out(W, H);
  workers.forRanges(H, 8, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < W; ++x) {
        float gx = 0, gy = 0;
        int k = 0;
        for (int i = -R; i <= R; ++i) {
          if (i == 0) continue;
          for (int j = -R; j <= R; ++j, ++k) {
            gx += heightOf(height.at(col(i, x), row(-j, y))) * table[static_cast<std::size_t>(k)];
            gy += heightOf(height.at(col(j, x), row(-i, y))) * table[static_cast<std::size_t>(N - 1 - k)];
          }
        }
        storeNormal(out.at(x, y), gx, gy, scaleFactor, heightOf(height.at(x, y)));
      }
  });
  return out;
}

// ((n + 1) / 2, h) in bytes over a row, n = normalize(−s·Gx, −s·Gy, 1).
SPLAT_ROW_KERNEL void storeNormals(unsigned char *__restrict o, const float *__restrict gx, const float *__restrict gy,
                  const float *__restrict centre, float scaleFactor, int W) {
  for (int x = 0; x < W; ++x) {
    const float sx = gx[x] * -scaleFactor, sy = gy[x] * -scaleFactor;
    const float inv = 1.f / std::sqrt(sx * sx + sy * sy + 1.f);
    o[4 * x] = byteOf((sx * inv + 1.f) * 0.5f);
    o[4 * x + 1] = byteOf((sy * inv + 1.f) * 0.5f);
    o[4 * x + 2] = byteOf((inv + 1.f) * 0.5f);
    o[4 * x + 3] = byteOf(centre[x]);
  }
}

constexpr int kMaxRadius = 4, kMaxTerms = 2;

struct NormalWeights {
  float v[kMaxTerms][kMaxRadius + 1] = {}; // v(j) for j = 0..R
  float u[kMaxTerms][kMaxRadius + 1] = {}; // u(i) for i = 0..R (u(0) = 0)
};

// The rows one step of the normal filter reads and writes.
struct NormalRow {
  const NormalWeights *weights = nullptr;
  int W = 0, PW = 0;
  float scaleFactor = 0;
  const float *padded[2 * kMaxRadius + 1] = {};   // padded rows; [0] alone for the horizontal sums
  float *newAcross[kMaxTerms] = {};               // where the horizontal sums of padded[0] go
  const float *acrossRows[kMaxTerms][2 * kMaxRadius + 1] = {}; // horizontal sums, image rows y − R .. y + R
  float *down[kMaxTerms] = {};                    // vertical sums, over the padded columns
  rows::Packed *out = nullptr;
};

// across[x] = v(0)·P(x) + sum over j of v(j)·(P(x + j) + P(x − j)), the padded row at column x + R.
template <int R, int T> inline __attribute__((always_inline)) void acrossSums(const NormalRow &r) {
  const float *__restrict p = r.padded[0] + R;
  for (int t = 0; t < T; ++t) {
    float *__restrict a = r.newAcross[t];
    const float *v = r.weights->v[t];
    float vj[R + 1];
    for (int j = 0; j <= R; ++j) vj[j] = v[j];
#pragma GCC ivdep
    for (int x = 0; x < r.W; ++x) {
      float sum = vj[0] * p[x];
      for (int j = 1; j <= R; ++j) sum += vj[j] * (p[x + j] + p[x - j]);
      a[x] = sum;
    }
  }
}

// The vertical sums of the row's padded rows, then Gx and Gy from them and from the ring of
// horizontal sums, and the normal's bytes.
template <int R, int T> inline __attribute__((always_inline)) void normalsOfRow(const NormalRow &r) {
  const float *__restrict centre = r.padded[R];
  for (int t = 0; t < T; ++t) {
    float *__restrict d = r.down[t];
    float vj[R + 1];
    for (int j = 0; j <= R; ++j) vj[j] = r.weights->v[t][j];
    const float *up[R + 1], *dn[R + 1];
    for (int j = 0; j <= R; ++j) up[j] = r.padded[R + j], dn[j] = r.padded[R - j];
#pragma GCC ivdep
    for (int xp = 0; xp < r.PW; ++xp) {
      float sum = vj[0] * centre[xp];
      for (int j = 1; j <= R; ++j) sum += vj[j] * (up[j][xp] + dn[j][xp]);
      d[xp] = sum;
    }
  }
  float ui[T][R + 1];
  const float *dv[T], *aUp[T][R + 1], *aDn[T][R + 1];
  for (int t = 0; t < T; ++t) {
    for (int i = 0; i <= R; ++i) ui[t][i] = r.weights->u[t][i];
    dv[t] = r.down[t] + R;
    for (int i = 0; i <= R; ++i) aUp[t][i] = r.acrossRows[t][R + i], aDn[t][i] = r.acrossRows[t][R - i];
  }
  rows::Packed *__restrict o = r.out;
  const float *__restrict h = centre + R;
  // Locals: byte stores may alias anything reached through r.
  const float s = r.scaleFactor;
  const int W = r.W;
#pragma GCC ivdep
  for (int x = 0; x < W; ++x) {
    float gx = 0.f, gy = 0.f;
    for (int t = 0; t < T; ++t)
      for (int i = 1; i <= R; ++i) {
        gx += ui[t][i] * (dv[t][x + i] - dv[t][x - i]);
        gy += ui[t][i] * (aUp[t][i][x] - aDn[t][i][x]);
      }
    const float sx = gx * -s, sy = gy * -s;
    const float inv = 1.f / std::sqrt(sx * sx + sy * sy + 1.f);
    o[x] = rows::pack(rows::unitToBits((sx * inv + 1.f) * 0.5f), rows::unitToBits((sy * inv + 1.f) * 0.5f),
                      rows::unitToBits((inv + 1.f) * 0.5f), rows::unitToBits(h[x]));
  }
}

SPLAT_ROW_KERNEL void across1(const NormalRow &r) { acrossSums<1, 1>(r); }
SPLAT_ROW_KERNEL void across2(const NormalRow &r) { acrossSums<2, 1>(r); }
SPLAT_ROW_KERNEL void across4(const NormalRow &r) { acrossSums<4, 2>(r); }
SPLAT_ROW_KERNEL void normals1(const NormalRow &r) { normalsOfRow<1, 1>(r); }
SPLAT_ROW_KERNEL void normals2(const NormalRow &r) { normalsOfRow<2, 1>(r); }
SPLAT_ROW_KERNEL void normals4(const NormalRow &r) { normalsOfRow<4, 2>(r); }

struct NormalKernels {
  void (*across)(const NormalRow &);
  void (*normals)(const NormalRow &);
};
NormalKernels normalKernels(int radius, int terms) {
  if (radius == 1 && terms == 1) return {across1, normals1};
  if (radius == 2 && terms == 1) return {across2, normals2};
  return {across4, normals4};
}

} // namespace

const std::vector<float> &normalFilterTable(NormalFilter filter) {
  static const std::vector<float> sobel3{-1, -2, -1, 1, 2, 1}, prewitt3{-1, -1, -1, 1, 1, 1};
  static const std::vector<float> sobel5{-1, -4, -6, -4, -1, -2, -8, -12, -8, -2, 2, 8, 12, 8, 2, 1, 4, 6, 4, 1};
  static const std::vector<float> prewitt5{-1, -1, -1, -1, -1, -2, -2, -2, -2, -2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1};
  switch (filter) {
  case NormalFilter::Sobel3x3: return sobel3;
  case NormalFilter::Prewitt3x3: return prewitt3;
  case NormalFilter::Sobel5x5: return sobel5;
  case NormalFilter::Prewitt5x5: return prewitt5;
  case NormalFilter::Filter9x9: break;
  }
  return kFilter9x9;
}

int normalFilterRadius(NormalFilter filter) {
  switch (filter) {
  case NormalFilter::Sobel3x3:
  case NormalFilter::Prewitt3x3: return 1;
  case NormalFilter::Sobel5x5:
  case NormalFilter::Prewitt5x5: return 2;
  case NormalFilter::Filter9x9: break;
  }
  return 4;
}

void normalMap(const Rgba8Image &height, NormalFilter filter, float scaleFactor, Workers &workers, Rgba8Image &out,
               FloatImage &padded) {
  const int W = height.width, H = height.height;
  const FilterShape shape = shapeOf(filter);
  const int R = shape.radius;
  if (W <= 0 || H <= 0) {
    out = Rgba8Image(W, H);
    return;
  }
  // Below 2R + 2 texels a step of 1 / (size − 1) can land a tap off the neighbour it names.
  if (W < 2 * R + 2 || H < 2 * R + 2) {
    out = normalMapDirect(height, filter, scaleFactor, workers);
    return;
  }

  // Heights with R clamped texels around: tap (x + i, y + j) is padded (x + R + i, y + R + j).
  const int PW = W + 2 * R, PH = H + 2 * R;
  padded.reshape(PW, PH);
  workers.forRanges(PH, 16, [&](int y0, int y1, unsigned) {
    for (int yp = y0; yp < y1; ++yp) {
      const unsigned char *__restrict in = rowBytes(height, std::clamp(yp - R, 0, H - 1));
      float *__restrict p = padded.row(yp);
      for (int x = 0; x < W; ++x)
        p[x + R] = 0.3f * (static_cast<float>(in[4 * x]) / 255.f) + 0.59f * (static_cast<float>(in[4 * x + 1]) / 255.f) +
                   0.11f * (static_cast<float>(in[4 * x + 2]) / 255.f);
      for (int k = 0; k < R; ++k) p[k] = p[R], p[PW - 1 - k] = p[R + W - 1];
    }
  });

  const int T = static_cast<int>(shape.terms.size()), span = 2 * R + 1;
  // The weights folded by symmetry: v(j) = v(−j), u(−i) = −u(i).
  NormalWeights weights;
  for (int t = 0; t < T; ++t)
    for (int k = 0; k <= R; ++k) {
      weights.v[t][k] = shape.terms[static_cast<std::size_t>(t)].v[static_cast<std::size_t>(R + k)];
      weights.u[t][k] = shape.terms[static_cast<std::size_t>(t)].u[static_cast<std::size_t>(R + k)];
    }
  struct Scratch {
    std::vector<float> across; // per term a ring of 2R + 1 rows of horizontal sums
    std::vector<float> down;   // per term one row of vertical sums, over the padded columns
  };
  std::vector<Scratch> scratch(workers.threads());
  for (Scratch &s : scratch) {
    s.across.resize(static_cast<std::size_t>(T) * span * W);
    s.down.resize(static_cast<std::size_t>(T) * PW);
  }
  out.reshape(W, H);
  const NormalKernels kernels = normalKernels(R, T);
  // Each value is computed from the padded heights alone, so the rows a piece gets change nothing.
  const int band = std::max(16, (H + 2 * static_cast<int>(workers.threads()) - 1) / (2 * static_cast<int>(workers.threads())));
  workers.forRanges(H, band, [&](int y0, int y1, unsigned worker) {
    Scratch &s = scratch[worker];
    const auto acrossRow = [&](int t, int imageRow) {
      return s.across.data() + (static_cast<std::size_t>(t) * span + static_cast<std::size_t>((imageRow - (y0 - R)) % span)) * W;
    };
    NormalRow row;
    row.weights = &weights;
    row.W = W;
    row.PW = PW;
    row.scaleFactor = scaleFactor;
    for (int t = 0; t < T; ++t) row.down[t] = s.down.data() + static_cast<std::size_t>(t) * PW;
    const auto setAcross = [&](int imageRow) {
      row.padded[0] = padded.row(imageRow + R);
      for (int t = 0; t < T; ++t) row.newAcross[t] = acrossRow(t, imageRow);
    };
    for (int yy = y0 - R; yy < y0 + R; ++yy) {
      setAcross(yy);
      kernels.across(row);
    }
    for (int y = y0; y < y1; ++y) {
      setAcross(y + R);
      kernels.across(row);
      for (int k = 0; k < span; ++k) row.padded[k] = padded.row(y + k); // image rows y − R .. y + R
      for (int t = 0; t < T; ++t)
        for (int k = 0; k < span; ++k) row.acrossRows[t][k] = acrossRow(t, y - R + k);
      row.out = reinterpret_cast<rows::Packed *>(out.row(y));
      kernels.normals(row);
    }
  });
}

Rgba8Image normalMap(const Rgba8Image &height, NormalFilter filter, float scaleFactor, Workers &workers) {
  Rgba8Image out;
  FloatImage padded;
  normalMap(height, filter, scaleFactor, workers, out, padded);
  return out;
}

Lighting lightingOf(const SplatSettings &s) {
  Lighting l;
  l.ambient = s.ambient;
  l.diffuse = s.diffuse;
  l.specular = s.specular;
  l.useSpecular = s.useSpecular;
  l.specularExponent = s.specularExponent;
  l.heightToAlpha = s.diffuseSource != DiffuseSource::Density;
  return l;
}

void viewUnderneath(const FrameValue &frame, const Rgba8Image *keptImage, Workers &workers, Rgba8Image &out) {
  const int W = frame.inputs.width, H = frame.inputs.height;
  out.reshape(W, H);
  const bool kept = frame.settings.keepGraphImage && keptImage && keptImage->width == W && keptImage->height == H;
  const Rgba8 &b = frame.inputs.background;
  const Rgba8 clear{b[0], b[1], b[2], 0};
  workers.forRanges(H, 32, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) {
      if (kept) std::copy(keptImage->row(y), keptImage->row(y) + W, out.row(y));
      else std::fill(out.row(y), out.row(y) + W, clear);
    }
  });
}

Rgba8Image viewUnderneath(const FrameValue &frame, const Rgba8Image *keptImage) {
  Workers one(1);
  Rgba8Image out;
  viewUnderneath(frame, keptImage, one, out);
  return out;
}

namespace {

using rows::Packed;
using rows::unitOf;

// The target's row blended with an 8-bit source (each channel read as a texel fetch gives it):
// source alpha, one minus source alpha, alpha channel included. An alpha of 0 gives the
// target's bytes back.
SPLAT_ROW_KERNEL void blendBytesRow(Packed *__restrict dst, const Packed *__restrict src, int W) {
  for (int x = 0; x < W; ++x) {
    const std::uint32_t d = dst[x], c = src[x];
    const float a = unitOf(c, 3), keep = 1.f - a;
    const float r = unitOf(c, 0) * a + unitOf(d, 0) * keep;
    const float g = unitOf(c, 1) * a + unitOf(d, 1) * keep;
    const float b = unitOf(c, 2) * a + unitOf(d, 2) * keep;
    const float o = a * a + unitOf(d, 3) * keep;
    dst[x] = rows::pack(rows::unitToBits(r), rows::unitToBits(g), rows::unitToBits(b), rows::unitToBits(o));
  }
}

// x^e for the exponent the program raises to, over a row: repeated squaring for whole
// exponents (what the panel's spin box gives), the library's pow otherwise.
SPLAT_ROW_KERNEL void powerRow(float *__restrict out, const float *__restrict x, float *__restrict base, float e, int W) {
  const bool whole = e >= 0.f && e <= 65536.f && std::floor(e) == e;
  if (!whole) {
    for (int i = 0; i < W; ++i) out[i] = std::pow(x[i], e);
    return;
  }
  for (int i = 0; i < W; ++i) out[i] = 1.f, base[i] = x[i];
  for (unsigned n = static_cast<unsigned>(e); n; n >>= 1) {
    if (n & 1u)
      for (int i = 0; i < W; ++i) out[i] *= base[i];
    if (n > 1)
      for (int i = 0; i < W; ++i) base[i] *= base[i];
  }
}

// The decoded normal's z: with light and eye along +z it is both n · l and n · h.
SPLAT_ROW_KERNEL void facingRow(float *__restrict facing, const Packed *__restrict n, int W) {
  for (int x = 0; x < W; ++x) {
    const std::uint32_t p = n[x];
    const float nx = unitOf(p, 0) * 2.f - 1.f;
    const float ny = unitOf(p, 1) * 2.f - 1.f;
    const float nz = unitOf(p, 2) * 2.f - 1.f;
    const float z = nz * (1.f / std::sqrt(nx * nx + ny * ny + nz * nz));
    facing[x] = z > 0.f ? z : 0.f;
  }
}

struct Light3 {
  float ar, ag, ab, dr, dg, db, sr, sg, sb;
};

// ambient · D + diffuse · D · facing + specular · power, saturated, with its alpha, blended over
// the target's row as blendBytesRow blends.
SPLAT_ROW_KERNEL void litRow(Packed *__restrict target, const Packed *__restrict dif, const Packed *__restrict alphaOf,
                             const float *__restrict facing, const float *__restrict power, Light3 l, int W) {
  for (int x = 0; x < W; ++x) {
    const std::uint32_t c = dif[x];
    const float r = unitOf(c, 0), g = unitOf(c, 1), b = unitOf(c, 2);
    float vr = l.ar * r + l.dr * r * facing[x] + l.sr * power[x];
    float vg = l.ag * g + l.dg * g * facing[x] + l.sg * power[x];
    float vb = l.ab * b + l.db * b * facing[x] + l.sb * power[x];
    vr = vr > 0.f ? vr : 0.f;
    vg = vg > 0.f ? vg : 0.f;
    vb = vb > 0.f ? vb : 0.f;
    vr = vr < 1.f ? vr : 1.f;
    vg = vg < 1.f ? vg : 1.f;
    vb = vb < 1.f ? vb : 1.f;
    const std::uint32_t d = target[x];
    const float a = unitOf(alphaOf[x], 3), keep = 1.f - a;
    const float br = vr * a + unitOf(d, 0) * keep;
    const float bg = vg * a + unitOf(d, 1) * keep;
    const float bb = vb * a + unitOf(d, 2) * keep;
    const float o = a * a + unitOf(d, 3) * keep;
    target[x] = rows::pack(rows::unitToBits(br), rows::unitToBits(bg), rows::unitToBits(bb), rows::unitToBits(o));
  }
}

// The lighting of rows: the light's terms and a thread's row buffers.
class RowLighting {
public:
  RowLighting(const Lighting &light, int W)
      : l_{unit(light.ambient[0]),  unit(light.ambient[1]),  unit(light.ambient[2]),
           unit(light.diffuse[0]),  unit(light.diffuse[1]),  unit(light.diffuse[2]),
           unit(light.specular[0]), unit(light.specular[1]), unit(light.specular[2])},
        heightToAlpha_(light.heightToAlpha), useSpecular_(light.useSpecular), exponent_(light.specularExponent), W_(W) {}

  struct Scratch {
    std::vector<float> facing, power, base;
    explicit Scratch(int W)
        : facing(static_cast<std::size_t>(W)), power(static_cast<std::size_t>(W)), base(static_cast<std::size_t>(W)) {}
  };

  // The row of normals and diffuse colours lit and blended over the target's row.
  void row(Packed *target, const Packed *normals, const Packed *diffuse, Scratch &s) const {
    facingRow(s.facing.data(), normals, W_);
    if (useSpecular_) powerRow(s.power.data(), s.facing.data(), s.base.data(), exponent_, W_);
    else std::fill(s.power.begin(), s.power.end(), 0.f);
    litRow(target, diffuse, heightToAlpha_ ? normals : diffuse, s.facing.data(), s.power.data(), l_, W_);
  }

private:
  Light3 l_;
  bool heightToAlpha_, useSpecular_;
  float exponent_;
  int W_;
};

inline Packed *packedRow(Rgba8Image &image, int y) { return reinterpret_cast<Packed *>(image.row(y)); }
inline const Packed *packedRow(const Rgba8Image &image, int y) { return reinterpret_cast<const Packed *>(image.row(y)); }

} // namespace

void lightOver(Rgba8Image &target, const Rgba8Image &normals, const Rgba8Image &diffuseImage, const Lighting &light,
               Workers &workers) {
  const int W = target.width, H = target.height;
  if (normals.width != W || normals.height != H || diffuseImage.width != W || diffuseImage.height != H) return;
  const RowLighting lighting(light, W);
  std::vector<RowLighting::Scratch> scratch(workers.threads(), RowLighting::Scratch(W));
  workers.forRanges(H, 8, [&](int y0, int y1, unsigned worker) {
    for (int y = y0; y < y1; ++y)
      lighting.row(packedRow(target, y), packedRow(normals, y), packedRow(diffuseImage, y), scratch[worker]);
  });
}

void blendOver(Rgba8Image &target, const Rgba8Image &image, Workers &workers) {
  const int W = target.width, H = target.height;
  if (image.width != W || image.height != H) return;
  workers.forRanges(H, 16, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) blendBytesRow(packedRow(target, y), packedRow(image, y), W);
  });
}

namespace {

// The view underneath, one row of it.
class Underneath {
public:
  Underneath(const FrameValue &frame, const Rgba8Image *keptImage) {
    const int W = frame.inputs.width, H = frame.inputs.height;
    kept_ = frame.settings.keepGraphImage && keptImage && keptImage->width == W && keptImage->height == H ? keptImage
                                                                                                          : nullptr;
    const Rgba8 &b = frame.inputs.background;
    clear_ = Rgba8{b[0], b[1], b[2], 0};
  }
  void row(Rgba8Image &out, int y) const {
    if (kept_) std::copy(kept_->row(y), kept_->row(y) + out.width, out.row(y));
    else std::fill(out.row(y), out.row(y) + out.width, clear_);
  }

private:
  const Rgba8Image *kept_;
  Rgba8 clear_;
};

} // namespace

void mapAndCompose(const FloatImage &field, const FrameValue &sized, Range used, const Rgba8Image *litColors,
                   const Rgba8Image *keptImage, Workers &workers, ComposedImages out, FloatImage &scratch) {
  const SplatSettings &s = sized.settings;
  const int W = field.width, H = field.height;
  const int R = normalFilterRadius(s.normalFilter);
  if (litColors && (litColors->width != W || litColors->height != H)) litColors = nullptr;
  if (W <= 0 || H <= 0 || (s.bumpmap && (W < 2 * R + 2 || H < 2 * R + 2))) {
    // Too small for the normal filter's rows: the passes one after the other.
    MappedField mapped{std::move(*out.diffuse), std::move(*out.height)};
    mapField(field, s, used, s.bumpmap, workers, mapped);
    *out.diffuse = std::move(mapped.diffuse);
    *out.height = std::move(mapped.height);
    viewUnderneath(sized, keptImage, workers, *out.image);
    if (s.bumpmap) {
      normalMap(*out.height, s.normalFilter, s.scaleFactor, workers, *out.normal, scratch);
      lightOver(*out.image, *out.normal, litColors ? *litColors : *out.diffuse, lightingOf(s), workers);
    } else {
      *out.normal = Rgba8Image();
      blendOver(*out.image, *out.diffuse, workers);
    }
    return;
  }
  const FieldMapper mapper(s, used, W);
  const Underneath underneath(sized, keptImage);
  Rgba8Image &diffuse = *out.diffuse, &image = *out.image;
  diffuse.reshape(W, H);
  image.reshape(W, H);
  scratch = FloatImage();
  if (!s.bumpmap) {
    *out.height = Rgba8Image();
    *out.normal = Rgba8Image();
    std::vector<FieldMapper::Scratch> rowsOf(workers.threads(), FieldMapper::Scratch(W));
    workers.forRanges(H, 8, [&](int y0, int y1, unsigned worker) {
      for (int y = y0; y < y1; ++y) {
        mapper.row(field.row(y), packedRow(diffuse, y), nullptr, nullptr, rowsOf[worker]);
        underneath.row(image, y);
        blendBytesRow(packedRow(image, y), packedRow(diffuse, y), W);
      }
    });
    return;
  }

  Rgba8Image &height = *out.height, &normals = *out.normal;
  height.reshape(W, H);
  normals.reshape(W, H);
  const FilterShape shape = shapeOf(s.normalFilter);
  const int T = static_cast<int>(shape.terms.size()), span = 2 * R + 1, PW = W + 2 * R;
  NormalWeights weights;
  for (int t = 0; t < T; ++t)
    for (int k = 0; k <= R; ++k) {
      weights.v[t][k] = shape.terms[static_cast<std::size_t>(t)].v[static_cast<std::size_t>(R + k)];
      weights.u[t][k] = shape.terms[static_cast<std::size_t>(t)].u[static_cast<std::size_t>(R + k)];
    }
  const NormalKernels kernels = normalKernels(R, T);
  const RowLighting lighting(lightingOf(s), W);
  struct Scratch {
    FieldMapper::Scratch mapping;
    RowLighting::Scratch light;
    std::vector<float> padded; // a ring of 2R + 1 rows of heights with the filter's border
    std::vector<float> across; // per term a ring of 2R + 1 rows of horizontal sums
    std::vector<float> down;   // per term one row of vertical sums, over the padded columns
    explicit Scratch(int W, int T, int span, int PW)
        : mapping(W), light(W), padded(static_cast<std::size_t>(span) * PW),
          across(static_cast<std::size_t>(T) * span * W), down(static_cast<std::size_t>(T) * PW) {}
  };
  std::vector<Scratch> scratchOf(workers.threads(), Scratch(W, T, span, PW));
  // Bands as the normal map cuts them: each value comes from the field alone, so the rows a
  // band gets change nothing; its first and last R rows of heights are mapped twice.
  const int band = std::max(16, (H + 2 * static_cast<int>(workers.threads()) - 1) / (2 * static_cast<int>(workers.threads())));
  workers.forRanges(H, band, [&](int y0, int y1, unsigned worker) {
    Scratch &sc = scratchOf[worker];
    const auto slot = [&](int imageRow) { return static_cast<std::size_t>((imageRow - (y0 - R)) % span); };
    const auto paddedRow = [&](int imageRow) { return sc.padded.data() + slot(imageRow) * PW; };
    const auto acrossRow = [&](int t, int imageRow) {
      return sc.across.data() + (static_cast<std::size_t>(t) * span + slot(imageRow)) * W;
    };
    NormalRow row;
    row.weights = &weights;
    row.W = W;
    row.PW = PW;
    row.scaleFactor = s.scaleFactor;
    for (int t = 0; t < T; ++t) row.down[t] = sc.down.data() + static_cast<std::size_t>(t) * PW;
    // The heights of image row yy (clamped into the image) into the ring, with their
    // horizontal sums; rows of the band also leave their diffuse and height texels.
    const auto produce = [&](int yy) {
      const int src = std::clamp(yy, 0, H - 1);
      float *p = paddedRow(yy);
      const bool own = yy >= y0 && yy < y1;
      mapper.row(field.row(src), own ? packedRow(diffuse, yy) : nullptr, own ? packedRow(height, yy) : nullptr, p + R,
                 sc.mapping);
      for (int k = 0; k < R; ++k) p[k] = p[R], p[PW - 1 - k] = p[R + W - 1];
      row.padded[0] = p;
      for (int t = 0; t < T; ++t) row.newAcross[t] = acrossRow(t, yy);
      kernels.across(row);
    };
    for (int yy = y0 - R; yy < y0 + R; ++yy) produce(yy);
    for (int y = y0; y < y1; ++y) {
      produce(y + R);
      for (int k = 0; k < span; ++k) row.padded[k] = paddedRow(y - R + k);
      for (int t = 0; t < T; ++t)
        for (int k = 0; k < span; ++k) row.acrossRows[t][k] = acrossRow(t, y - R + k);
      row.out = packedRow(normals, y);
      kernels.normals(row);
      underneath.row(image, y);
      lighting.row(packedRow(image, y), packedRow(normals, y), litColors ? packedRow(*litColors, y) : packedRow(diffuse, y),
                   sc.light);
    }
  });
}

} // namespace splat
