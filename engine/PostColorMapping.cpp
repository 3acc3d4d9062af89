// The field's range and its mapping onto the colour scale and the grey scale.
#include "PostPasses.h"
#include "PostPipeline.h"
#include "PostRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace splat {

using rows::Packed;

Range fieldRange(const FloatImage &field, Workers &workers) {
  const int W = field.width, H = field.height;
  constexpr int kRows = 16;
  const int pieces = (H + kRows - 1) / kRows;
  std::vector<Range> partial(static_cast<std::size_t>(std::max(pieces, 0)), emptyRange());
  workers.forRanges(H, kRows, [&](int y0, int y1, unsigned) {
    float lo = kLargestFloat, hi = -kLargestFloat;
    for (int y = y0; y < y1; ++y) {
      const float *v = field.row(y);
      // The reduction's min() and max(): a NaN never wins.
      for (int x = 0; x < W; ++x) {
        lo = v[x] < lo ? v[x] : lo;
        hi = v[x] > hi ? v[x] : hi;
      }
    }
    partial[static_cast<std::size_t>(y0 / kRows)] = Range{lo, hi};
  });
  Range r = emptyRange();
  for (const Range &p : partial) r = widenRange(r, p);
  return r;
}

Range widenRange(Range r, Range by) {
  if (by.min < r.min) r.min = by.min;
  if (by.max > r.max) r.max = by.max;
  return r;
}

RangeChoice chooseRange(Range frame, bool adjustToZoom, Range kept) {
  if (adjustToZoom) return RangeChoice{widenRange(emptyRange(), frame), kept};
  const Range widened = widenRange(kept, frame);
  return RangeChoice{widened, widened};
}

bool rangeResets(const FrameValue &previous, const FrameValue &next) {
  return previous.settings != next.settings || previous.inputs.weight != next.inputs.weight;
}

Range mappingBounds(Range used) {
  if (!(used.max > used.min)) used.min = used.max - std::max(1.f, std::fabs(used.max) * 1e-3f);
  return used;
}

namespace {

// The smallest float not below t.
float floatAtLeast(double t) {
  if (std::isnan(t)) return std::numeric_limits<float>::infinity();
  if (t > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  float f = static_cast<float>(t);
  if (static_cast<double>(f) < t) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

unsigned floatBits(float f) {
  unsigned b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

} // namespace

ColorMapping::ColorMapping(Mapping mapping, Range bounds, int texels)
    : linear_(mapping == Mapping::Linear), texels_(std::max(1, texels)) {
  const double inf = std::numeric_limits<double>::infinity();
  thresholds_.assign(static_cast<std::size_t>(texels_) + 1, std::numeric_limits<float>::infinity());
  thresholds_[0] = -std::numeric_limits<float>::infinity();
  // The key is what the program's quotient grows with: d − min (linear) or d (logarithmic).
  // Texel k needs p ≥ k / n, that is a quotient of at least (k / n)³.
  double scale = 0;
  if (linear_) {
    offset_ = bounds.min;
    scale = static_cast<double>(bounds.max - bounds.min);
  } else {
    scale = std::log(static_cast<double>(bounds.max + 1.f));
  }
  const bool usable = std::isfinite(scale) && scale > 0;
  for (int k = 1; k < texels_; ++k) {
    const double q = static_cast<double>(k) / texels_, x = q * q * q;
    const double t = !usable ? inf : (linear_ ? x * scale : std::expm1(x * scale));
    thresholds_[static_cast<std::size_t>(k)] = floatAtLeast(t);
  }
  first_ = texels_ > 1 ? thresholds_[1] : std::numeric_limits<float>::infinity();
  last_ = texels_ > 1 ? thresholds_[static_cast<std::size_t>(texels_ - 1)] : std::numeric_limits<float>::infinity();
  // Buckets by the key's leading bits, from the first threshold to the last: each starts at the
  // texel of its smallest key, so a lookup steps over the few thresholds inside one bucket.
  if (!std::isfinite(first_) || !std::isfinite(last_) || !(first_ > 0.f)) {
    // No usable range: every finite value reads texel 0.
    first_ = last_ = std::numeric_limits<float>::infinity();
    return;
  }
  firstBucket_ = floatBits(first_) >> kBucketShift;
  const unsigned lastBucket = floatBits(last_) >> kBucketShift;
  bucketStart_.resize(lastBucket - firstBucket_ + 1);
  int k = 0;
  for (unsigned b = firstBucket_; b <= lastBucket; ++b) {
    float lowest;
    const unsigned bits = b << kBucketShift;
    std::memcpy(&lowest, &bits, sizeof lowest);
    while (k + 1 < texels_ && thresholds_[static_cast<std::size_t>(k + 1)] <= lowest) ++k;
    bucketStart_[b - firstBucket_] = k;
  }
  // A key in bucket b lies below the next bucket's smallest key (below last_ in the last bucket),
  // so it passes at most the thresholds between the two starts.
  steps_ = 0;
  for (std::size_t b = 0; b + 1 < bucketStart_.size(); ++b)
    steps_ = std::max(steps_, bucketStart_[b + 1] - bucketStart_[b]);
  steps_ = std::max(steps_, texels_ - 2 - bucketStart_.back());
}

namespace {

// texel() without a branch: the bucket's start clamped into the table, one step a pass over
// the row (each a gather the compiler vectorises), then the two ends of the scale.
SPLAT_ROW_KERNEL void texelRow(int *__restrict k, float *__restrict key, const float *__restrict d, int n, float offset,
                               float first, float last, int firstBucket, int buckets, const int *__restrict start,
                               const float *__restrict thresholds, int steps, int top) {
  for (int x = 0; x < n; ++x) {
    const float v = d[x] - offset; // exact: the offset is 0 for the logarithmic mapping
    key[x] = v;
    std::uint32_t bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    int b = static_cast<int>(bits >> 14) - firstBucket;
    b = b < 0 ? 0 : b;
    b = b < buckets ? b : buckets - 1;
    k[x] = start[b];
  }
  for (int s = 0; s < steps; ++s)
    for (int x = 0; x < n; ++x) k[x] += key[x] >= thresholds[k[x] + 1];
  for (int x = 0; x < n; ++x) {
    const int t = key[x] >= first ? k[x] : 0;
    k[x] = key[x] >= last ? top : t;
  }
}

} // namespace

void ColorMapping::texelsOfRow(const float *d, int *k, float *key, int n) const {
  static_assert(kBucketShift == 14, "texelRow's shift");
  if (bucketStart_.empty()) {
    // No usable range: texel 0, or the top for a key at infinity, as texel() gives them.
    for (int x = 0; x < n; ++x) {
      const float v = linear_ ? d[x] - offset_ : d[x];
      k[x] = v >= last_ ? texels_ - 1 : 0;
    }
    return;
  }
  texelRow(k, key, d, n, linear_ ? offset_ : 0.f, first_, last_, static_cast<int>(firstBucket_),
           static_cast<int>(bucketStart_.size()), bucketStart_.data(), thresholds_.data(), steps_, texels_ - 1);
}

const std::vector<Rgba8> &grayScaleTexels() {
  static const std::vector<Rgba8> texels = [] {
    std::vector<Rgba8> t(1024);
    for (int i = 0; i < 1024; ++i) {
      const float pos = static_cast<float>(i) / 1023.f;
      const float v = 0.f + pos * (255.f - 0.f);
      const auto g = static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 255.f)));
      t[static_cast<std::size_t>(i)] = Rgba8{g, g, g, 255};
    }
    return t;
  }();
  return texels;
}

namespace {

const std::vector<Rgba8> &scaleOf(const SplatSettings &settings) {
  static const std::vector<Rgba8> noScale{Rgba8{0, 0, 0, 255}};
  return settings.colorScale.empty() ? noScale : settings.colorScale;
}

std::vector<std::uint32_t> packed(const std::vector<Rgba8> &texels) {
  std::vector<std::uint32_t> p;
  for (const Rgba8 &t : texels) p.push_back(rows::pack(t[0], t[1], t[2], t[3]));
  return p;
}

// diffuse[x] = scale[k[x]], or transparent white where the field is 0.
SPLAT_ROW_KERNEL void colorRow(rows::Packed *__restrict out, const float *__restrict d, const int *__restrict k,
                               const std::uint32_t *__restrict scale, std::uint32_t none, int n) {
  // The texel read whatever d (k is always in the scale), so that the choice is a blend.
  for (int x = 0; x < n; ++x) {
    const std::uint32_t c = scale[k[x]];
    out[x] = d[x] == 0.f ? none : c;
  }
}

SPLAT_ROW_KERNEL void unitRow(float *__restrict out, const float *__restrict d, const int *__restrict k,
                              const float *__restrict units, int n) {
  for (int x = 0; x < n; ++x) {
    const float u = units[k[x]];
    out[x] = d[x] == 0.f ? 0.f : u;
  }
}

} // namespace

FieldMapper::Scratch::Scratch(int width)
    : k(static_cast<std::size_t>(width)), grayK(static_cast<std::size_t>(width)), key(static_cast<std::size_t>(width)) {}

FieldMapper::FieldMapper(const SplatSettings &settings, Range used, int width)
    : width_(width), colors_(settings.mapping, mappingBounds(used), static_cast<int>(scaleOf(settings).size())),
      // The grey scale has its own 1024 texels; the same p picks its texel.
      grays_(settings.mapping, mappingBounds(used), static_cast<int>(grayScaleTexels().size())),
      sameSize_(scaleOf(settings).size() == grayScaleTexels().size()), scale_(packed(scaleOf(settings))),
      gray_(packed(grayScaleTexels())) {
  for (const Rgba8 &g : grayScaleTexels())
    grayUnits_.push_back(0.3f * (static_cast<float>(g[0]) / 255.f) + 0.59f * (static_cast<float>(g[1]) / 255.f) +
                         0.11f * (static_cast<float>(g[2]) / 255.f));
}

void FieldMapper::row(const float *d, Packed *diffuse, Packed *height, float *units, Scratch &s) const {
  const int n = width_;
  colors_.texelsOfRow(d, s.k.data(), s.key.data(), n);
  if (diffuse) colorRow(diffuse, d, s.k.data(), scale_.data(), rows::pack(255, 255, 255, 0), n);
  if (!height && !units) return;
  const int *gk = s.k.data();
  if (!sameSize_) {
    grays_.texelsOfRow(d, s.grayK.data(), s.key.data(), n);
    gk = s.grayK.data();
  }
  if (height) colorRow(height, d, gk, gray_.data(), 0u, n);
  if (units) unitRow(units, d, gk, grayUnits_.data(), n);
}

void mapField(const FloatImage &field, const SplatSettings &settings, Range used, bool heights, Workers &workers,
              MappedField &out) {
  const int W = field.width, H = field.height;
  const FieldMapper mapper(settings, used, W);
  out.diffuse.reshape(W, H);
  if (heights) out.height.reshape(W, H);
  else out.height = Rgba8Image();
  std::vector<FieldMapper::Scratch> scratch(workers.threads(), FieldMapper::Scratch(W));
  workers.forRanges(H, 8, [&](int y0, int y1, unsigned worker) {
    for (int y = y0; y < y1; ++y)
      mapper.row(field.row(y), reinterpret_cast<Packed *>(out.diffuse.row(y)),
                 heights ? reinterpret_cast<Packed *>(out.height.row(y)) : nullptr, nullptr, scratch[worker]);
  });
}

MappedField mapField(const FloatImage &field, const SplatSettings &settings, Range used, bool heights,
                     Workers &workers) {
  MappedField out;
  mapField(field, settings, used, heights, workers, out);
  return out;
}

} // namespace splat
