// The relief: mean colours, the normal map of the heights, and the lit, blended composition.
#include "PostPasses.h"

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

// Saturate and round, without branches, so that row loops vectorise.
inline unsigned char byteOf(float v) {
  return static_cast<unsigned char>(static_cast<int>(std::min(std::max(v, 0.f), 1.f) * 255.f + 0.5f));
}

} // namespace

Rgba8Image meanColors(const FloatImage &density, const Rgba32fImage &colorSum, bool weighted, Workers &workers) {
  const int W = density.width, H = density.height;
  Rgba8Image out(W, H, Rgba8{0, 0, 0, 0});
  if (colorSum.width != W || colorSum.height != H) return out;
  workers.forRanges(H, 8, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) {
      const float *d = density.row(y);
      const Rgba32f *sum = colorSum.row(y);
      Rgba8 *o = out.row(y);
      for (int x = 0; x < W; ++x) {
        if (d[x] == 0.f) continue;
        const float divisor = weighted ? d[x] : std::ceil(d[x]);
        for (int c = 0; c < 4; ++c) o[x][static_cast<std::size_t>(c)] = toByte(sum[x][static_cast<std::size_t>(c)] / divisor);
      }
    }
  });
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

Rgba8Image normalMap(const Rgba8Image &height, NormalFilter filter, float scaleFactor, Workers &workers) {
  const int W = height.width, H = height.height;
  const FilterShape shape = shapeOf(filter);
  const int R = shape.radius;
  if (W <= 0 || H <= 0) return Rgba8Image(W, H);
  // Below 2R + 2 texels a step of 1 / (size − 1) can land a tap off the neighbour it names.
  if (W < 2 * R + 2 || H < 2 * R + 2) return normalMapDirect(height, filter, scaleFactor, workers);

  // Heights with R clamped texels around: tap (x + i, y + j) is padded (x + R + i, y + R + j).
  const int PW = W + 2 * R, PH = H + 2 * R;
  FloatImage padded(PW, PH);
  workers.forRanges(PH, 16, [&](int y0, int y1, unsigned) {
    for (int yp = y0; yp < y1; ++yp) {
      const Rgba8 *in = height.row(std::clamp(yp - R, 0, H - 1));
      float *p = padded.row(yp);
      for (int x = 0; x < W; ++x) p[x + R] = heightOf(in[x]);
      for (int k = 0; k < R; ++k) p[k] = p[R], p[PW - 1 - k] = p[R + W - 1];
    }
  });

  const int T = static_cast<int>(shape.terms.size()), span = 2 * R + 1;
  constexpr int kBand = 32;
  struct Scratch {
    std::vector<float> across; // per term: rows of v along x, for the band and R rows around
    std::vector<float> down;   // per term: one row of v along y, padded columns
    std::vector<float> gx, gy;
  };
  std::vector<Scratch> scratch(workers.threads());
  for (Scratch &s : scratch) {
    s.across.resize(static_cast<std::size_t>(T) * (kBand + 2 * R) * W);
    s.down.resize(static_cast<std::size_t>(T) * PW);
    s.gx.resize(static_cast<std::size_t>(W));
    s.gy.resize(static_cast<std::size_t>(W));
  }
  Rgba8Image out(W, H);
  workers.forRanges(H, kBand, [&](int y0, int y1, unsigned worker) {
    Scratch &s = scratch[worker];
    const int rows = y1 - y0 + 2 * R;
    // across[t][r][x] = sum over j of v_t(j) · P(x + j, y0 − R + r).
    for (int t = 0; t < T; ++t) {
      const std::vector<float> &v = shape.terms[static_cast<std::size_t>(t)].v;
      for (int r = 0; r < rows; ++r) {
        float *__restrict a = s.across.data() + (static_cast<std::size_t>(t) * (kBand + 2 * R) + r) * W;
        const float *__restrict p = padded.row(y0 + r); // padded row of image row y0 − R + r
        for (int x = 0; x < W; ++x) a[x] = 0.f;
        for (int j = 0; j < span; ++j) {
          const float w = v[static_cast<std::size_t>(j)];
          for (int x = 0; x < W; ++x) a[x] += w * p[x + j];
        }
      }
    }
    for (int y = y0; y < y1; ++y) {
      float *__restrict gx = s.gx.data();
      float *__restrict gy = s.gy.data();
      for (int x = 0; x < W; ++x) gx[x] = gy[x] = 0.f;
      for (int t = 0; t < T; ++t) {
        const SeparableTerm &term = shape.terms[static_cast<std::size_t>(t)];
        // down[xp] = sum over j of v_t(j) · P(xp, y + j), over the padded columns.
        float *__restrict d = s.down.data() + static_cast<std::size_t>(t) * PW;
        for (int xp = 0; xp < PW; ++xp) d[xp] = 0.f;
        for (int j = 0; j < span; ++j) {
          const float w = term.v[static_cast<std::size_t>(j)];
          const float *__restrict p = padded.row(y + j);
          for (int xp = 0; xp < PW; ++xp) d[xp] += w * p[xp];
        }
        for (int i = 0; i < span; ++i) {
          const float u = term.u[static_cast<std::size_t>(i)];
          if (u == 0.f) continue;
          // Gx: u along x of the vertical sums; Gy: u along y of the horizontal sums.
          for (int x = 0; x < W; ++x) gx[x] += u * d[x + i];
          const float *__restrict a =
              s.across.data() + (static_cast<std::size_t>(t) * (kBand + 2 * R) + (y - y0 + i)) * W;
          for (int x = 0; x < W; ++x) gy[x] += u * a[x];
        }
      }
      const float *centre = padded.row(y + R) + R;
      Rgba8 *o = out.row(y);
      for (int x = 0; x < W; ++x) storeNormal(o[x], gx[x], gy[x], scaleFactor, centre[x]);
    }
  });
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

Rgba8Image viewUnderneath(const FrameValue &frame, const Rgba8Image *keptImage) {
  const int W = frame.inputs.width, H = frame.inputs.height;
  if (frame.settings.keepGraphImage && keptImage && keptImage->width == W && keptImage->height == H) return *keptImage;
  const Rgba8 &b = frame.inputs.background;
  return Rgba8Image(W, H, Rgba8{b[0], b[1], b[2], 0});
}

namespace {

// source over destination with (source alpha, one minus source alpha) on all four channels.
inline void blendPixel(Rgba8 &dst, float r, float g, float b, float a) {
  const float keep = 1.f - a;
  dst = Rgba8{byteOf(r * a + unit(dst[0]) * keep), byteOf(g * a + unit(dst[1]) * keep),
              byteOf(b * a + unit(dst[2]) * keep), byteOf(a * a + unit(dst[3]) * keep)};
}

// x^e for the exponent the program raises to: repeated squaring for whole exponents (what the
// panel's spin box gives), the library's pow otherwise.
struct Power {
  explicit Power(float e) : e_(e), whole_(e >= 0.f && e <= 1024.f && std::floor(e) == e) {}
  float operator()(float x) const {
    if (!whole_) return std::pow(x, e_);
    float result = 1.f, base = x;
    for (unsigned n = static_cast<unsigned>(e_); n; n >>= 1) {
      if (n & 1u) result *= base;
      base *= base;
    }
    return result;
  }
  float e_;
  bool whole_;
};

} // namespace

void lightOver(Rgba8Image &target, const Rgba8Image &normals, const Rgba8Image &diffuseImage, const Lighting &light,
               Workers &workers) {
  const int W = target.width, H = target.height;
  if (normals.width != W || normals.height != H || diffuseImage.width != W || diffuseImage.height != H) return;
  float A[3], D[3], S[3];
  for (int c = 0; c < 3; ++c) {
    A[c] = unit(light.ambient[static_cast<std::size_t>(c)]);
    D[c] = unit(light.diffuse[static_cast<std::size_t>(c)]);
    S[c] = unit(light.specular[static_cast<std::size_t>(c)]);
  }
  const Power power(light.specularExponent);
  workers.forRanges(H, 8, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) {
      const Rgba8 *n = normals.row(y);
      const Rgba8 *dif = diffuseImage.row(y);
      Rgba8 *o = target.row(y);
      for (int x = 0; x < W; ++x) {
        const float alpha = light.heightToAlpha ? unit(n[x][3]) : unit(dif[x][3]);
        // Nothing drawn where the alpha is 0: the blend would keep the target as it is.
        if (alpha == 0.f) continue;
        const float nx = unit(n[x][0]) * 2.f - 1.f, ny = unit(n[x][1]) * 2.f - 1.f, nz = unit(n[x][2]) * 2.f - 1.f;
        const float inv = 1.f / std::sqrt(nx * nx + ny * ny + nz * nz);
        // Light and eye along +z: n · l and n · h are the normal's z.
        const float facing = std::max(nz * inv, 0.f);
        const float specular = light.useSpecular ? power(facing) : 0.f;
        float rgb[3];
        for (int c = 0; c < 3; ++c) {
          const float d = unit(dif[x][static_cast<std::size_t>(c)]);
          const float v = A[c] * d + D[c] * d * facing + S[c] * specular;
          rgb[c] = std::min(std::max(v, 0.f), 1.f);
        }
        blendPixel(o[x], rgb[0], rgb[1], rgb[2], alpha);
      }
    }
  });
}

void blendOver(Rgba8Image &target, const Rgba8Image &image, Workers &workers) {
  const int W = target.width, H = target.height;
  if (image.width != W || image.height != H) return;
  workers.forRanges(H, 16, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) {
      const Rgba8 *s = image.row(y);
      Rgba8 *o = target.row(y);
      for (int x = 0; x < W; ++x) {
        if (s[x][3] == 0) continue;
        blendPixel(o[x], unit(s[x][0]), unit(s[x][1]), unit(s[x][2]), unit(s[x][3]));
      }
    }
  });
}

} // namespace splat
