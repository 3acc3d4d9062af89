// The passes that follow the density: the Gaussian blur of the field, its range, the colour
// mapping, the relief (heights, normals, mean colours, lighting) and the composition over the
// view. Each is a function of plain values that returns what it makes and computes what the
// plug-in's OpenGL pass of the same name computes, pixel for pixel.
#pragma once

#include "PostImages.h"
#include "SplatSettings.h"
#include "Workers.h"

#include <vector>

namespace splat {

// --- Blur ------------------------------------------------------------------------------------

// The 2·radius + 1 normalised weights the convolution program is given, element k + radius for
// offset k, computed in single precision in the same order; empty for a radius of 0 or less. A
// standard deviation too small for 2σ² to be non-zero gives the unit impulse.
std::vector<float> gaussianKernel(int radius, float sigma);

// The radius the blur runs with: the one the frame says its convolution was built for, or the
// panel's when the frame gives none.
int blurRadius(const FrameValue &frame);

// Horizontal then vertical pass of the kernel, each tap clamped to the edge texel and the taps
// summed from the most negative offset up, as the convolution program sums them.
FloatImage blurField(const FloatImage &density, const std::vector<float> &kernel, Workers &workers);
// The same into `field`, with `firstPass` for the horizontal pass (both reshaped, their storage
// reused from frame to frame).
void blurField(const FloatImage &density, const std::vector<float> &kernel, Workers &workers, FloatImage &field,
               FloatImage &firstPass);

// The same two passes over an 8-bit colour image, all four channels, each pass stored in
// 8 bits as the colour targets store it.
Rgba8Image blurColors(const Rgba8Image &colors, const std::vector<float> &kernel, Workers &workers);
void blurColors(const Rgba8Image &colors, const std::vector<float> &kernel, Workers &workers, Rgba8Image &blurred);

// --- Range -----------------------------------------------------------------------------------

constexpr float kLargestFloat = 3.4028235e38f;

// The range a settings change starts from: nothing seen yet.
inline Range emptyRange() { return Range{kLargestFloat, -kLargestFloat}; }

// What the min/max reduction reads back: the smallest and the largest field value.
Range fieldRange(const FloatImage &field, Workers &workers);

// r widened by `by`, with the reduction's strict comparisons (a NaN widens nothing).
Range widenRange(Range r, Range by);

struct RangeChoice {
  Range used; // the range the colour mapping normalises with
  Range kept; // the range to carry into the next frame
};
// With adjust-to-zoom the frame's own range; otherwise the kept range widened by the frame's,
// which is also what the next frame keeps.
RangeChoice chooseRange(Range frame, bool adjustToZoom, Range kept);

// Whether the range kept across frames starts again between these two frames: any settings
// change, or a change of what the density sums.
bool rangeResets(const FrameValue &previous, const FrameValue &next);

// The bounds the mapping divides by: a range with no width (a uniform field) widened below its
// maximum, so that the field maps to the colour at 1.
Range mappingBounds(Range used);

// --- Colour mapping --------------------------------------------------------------------------

// The texel of an n-texel scale that the colour-mapping program reads for a field value:
// floor(n·p) clamped to the scale, p = (ln(d + 1) / ln(max + 1))^(1/3) or
// ((d − min) / (max − min))^(1/3), min and max the mapping bounds. A value of exactly 0 is left
// uncoloured. Thresholds on the value stand for the logarithms and roots: texel k is read from
// the first value whose p reaches k / n.
class ColorMapping {
public:
  ColorMapping(Mapping mapping, Range bounds, int texels = 1024);
  // The texel for d (d != 0); values below the scale, and those giving no number, read texel 0.
  int texel(float d) const {
    const float key = linear_ ? d - offset_ : d;
    if (!(key >= first_)) return 0;
    if (key >= last_) return texels_ - 1;
    unsigned bits;
    static_assert(sizeof bits == sizeof key, "float bits");
    __builtin_memcpy(&bits, &key, sizeof bits);
    int k = bucketStart_[(bits >> kBucketShift) - firstBucket_];
    // The same number of steps for every key, so that no branch depends on it.
    for (int s = 0; s < steps_; ++s) k += key >= thresholds_[static_cast<std::size_t>(k + 1)];
    return k;
  }
  int texels() const { return texels_; }
  // texel() over a row, k[x] for d[x], whatever d[x] (0 included); key: a row of scratch.
  void texelsOfRow(const float *d, int *k, float *key, int n) const;

private:
  static constexpr unsigned kBucketShift = 14; // 512 buckets an octave
  bool linear_;
  float offset_ = 0;
  int texels_;
  float first_ = 0, last_ = 0;
  std::vector<float> thresholds_; // [k]: the smallest key of texel k; [texels] = infinity
  unsigned firstBucket_ = 0;
  std::vector<int> bucketStart_;
  int steps_ = 0; // the most thresholds inside one bucket
};

// The black-to-white scale of the height map: texel i is the grey at i / 1023.
const std::vector<Rgba8> &grayScaleTexels();

struct MappedField {
  Rgba8Image diffuse; // the colour-scale texel, or transparent white where the field is 0
  Rgba8Image height;  // the grey-scale texel, opaque, or (0, 0, 0, 0) where the field is 0; empty unless asked
};
// The colour-mapping pass (and, with heights, the height pass, which reads the same texel of
// the grey scale) over the field, with the mapping bounds of the range used.
MappedField mapField(const FloatImage &field, const SplatSettings &settings, Range used, bool heights,
                     Workers &workers);
void mapField(const FloatImage &field, const SplatSettings &settings, Range used, bool heights, Workers &workers,
              MappedField &out);

// --- Relief ----------------------------------------------------------------------------------

// The mean colour at each pixel: the colour sum over ceil(d), or over d for a weighted density,
// where d is not 0 and (0, 0, 0, 0) elsewhere, stored in 8 bits.
Rgba8Image meanColors(const FloatImage &density, const Rgba32fImage &colorSum, bool weighted, Workers &workers);
void meanColors(const FloatImage &density, const Rgba32fImage &colorSum, bool weighted, Workers &workers,
                Rgba8Image &out);

// The normal map of the height map: the filter's gradient of h = 0.3 r + 0.59 g + 0.11 b,
// n = normalize(−s·Gx, −s·Gy, 1) stored as ((n + 1) / 2, h) in 8 bits, the taps a step of
// 1 / (size − 1) apart and clamped to the edge as the normal program reads them.
Rgba8Image normalMap(const Rgba8Image &height, NormalFilter filter, float scaleFactor, Workers &workers);
// paddedHeights: the heights with the filter's border, reshaped and reused.
void normalMap(const Rgba8Image &height, NormalFilter filter, float scaleFactor, Workers &workers, Rgba8Image &out,
               FloatImage &paddedHeights);

// The weights of a filter as the normal program is given them: blocks of 2R + 1 for each
// horizontal offset −R..−1, 1..R, inside a block the vertical offsets −R..R.
const std::vector<float> &normalFilterTable(NormalFilter filter);
int normalFilterRadius(NormalFilter filter);

struct Lighting {
  Rgba8 ambient{}, diffuse{}, specular{};
  bool useSpecular = false;
  float specularExponent = 0;
  bool heightToAlpha = false; // alpha from the height, not from the diffuse image
};
Lighting lightingOf(const SplatSettings &settings);

// --- Composition -----------------------------------------------------------------------------

// What the view holds before the splatting is drawn over it: the background colour with alpha
// 0, or the kept graph image when the settings keep it (and one is given).
Rgba8Image viewUnderneath(const FrameValue &frame, const Rgba8Image *keptImage);
void viewUnderneath(const FrameValue &frame, const Rgba8Image *keptImage, Workers &workers, Rgba8Image &out);

// The lighting pass: each pixel lit from its normal and diffuse colour and blended
// (source alpha, one minus source alpha) over the target, alpha channel included.
void lightOver(Rgba8Image &target, const Rgba8Image &normals, const Rgba8Image &diffuseImage, const Lighting &light,
               Workers &workers);

// The plain display: the image blended (source alpha, one minus source alpha) over the target.
void blendOver(Rgba8Image &target, const Rgba8Image &image, Workers &workers);

// An 8-bit channel as a render target stores a float: saturated, then rounded.
inline unsigned char toByte(float v) {
  return v > 0.f ? (v < 1.f ? static_cast<unsigned char>(v * 255.f + 0.5f) : 255) : 0;
}

} // namespace splat
