// The field's range and its mapping onto the colour scale and the grey scale.
#include "PostPasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace splat {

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
  for (const Range &p : partial) {
    r.min = p.min < r.min ? p.min : r.min;
    r.max = p.max > r.max ? p.max : r.max;
  }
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
    bucketStart_[b - firstBucket_] = static_cast<unsigned short>(k);
  }
  // A key in bucket b lies below the next bucket's smallest key (below last_ in the last bucket),
  // so it passes at most the thresholds between the two starts.
  steps_ = 0;
  for (std::size_t b = 0; b + 1 < bucketStart_.size(); ++b)
    steps_ = std::max(steps_, bucketStart_[b + 1] - bucketStart_[b]);
  steps_ = std::max(steps_, texels_ - 2 - bucketStart_.back());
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

void mapField(const FloatImage &field, const SplatSettings &settings, Range used, bool heights, Workers &workers,
              MappedField &out) {
  const int W = field.width, H = field.height;
  static const std::vector<Rgba8> noScale{Rgba8{0, 0, 0, 255}};
  const std::vector<Rgba8> &scale = settings.colorScale.empty() ? noScale : settings.colorScale;
  const Range bounds = mappingBounds(used);
  const ColorMapping colors(settings.mapping, bounds, static_cast<int>(scale.size()));
  // The grey scale has its own 1024 texels; the same p picks its texel.
  const std::vector<Rgba8> &gray = grayScaleTexels();
  const bool sameSize = scale.size() == gray.size();
  const ColorMapping grays(settings.mapping, bounds, static_cast<int>(gray.size()));
  out.diffuse.reshape(W, H);
  if (heights) out.height.reshape(W, H);
  else out.height = Rgba8Image();
  const Rgba8 uncoloured{255, 255, 255, 0}, noHeight{0, 0, 0, 0};
  workers.forRanges(H, 8, [&](int y0, int y1, unsigned) {
    for (int y = y0; y < y1; ++y) {
      const float *d = field.row(y);
      Rgba8 *diffuse = out.diffuse.row(y);
      Rgba8 *height = heights ? out.height.row(y) : nullptr;
      for (int x = 0; x < W; ++x) {
        if (d[x] == 0.f) {
          diffuse[x] = uncoloured;
          if (height) height[x] = noHeight;
          continue;
        }
        const int k = colors.texel(d[x]);
        diffuse[x] = scale[static_cast<std::size_t>(k)];
        if (height) height[x] = gray[static_cast<std::size_t>(sameSize ? k : grays.texel(d[x]))];
      }
    }
  });
}

MappedField mapField(const FloatImage &field, const SplatSettings &settings, Range used, bool heights,
                     Workers &workers) {
  MappedField out;
  mapField(field, settings, used, heights, workers, out);
  return out;
}

} // namespace splat
