// The frame's passes run as two sweeps over bands of rows instead of one sweep a pass: the blur,
// the density's copy and the range in the first; the mapping, heights, normals, lighting and
// composition in the second, each band keeping the few rows its filters reach in rings of its
// own. Every value is computed by the same operations, in the same order, as the pass that
// makes it alone, so the images are those of the separate passes, bit for bit.
#pragma once

#include "PostPasses.h"
#include "PostRows.h"

#include <cstdint>
#include <vector>

namespace splat {

// The colour-mapping and height passes over one row at a time.
class FieldMapper {
public:
  FieldMapper(const SplatSettings &settings, Range used, int width);
  // Per-thread buffers of one row.
  struct Scratch {
    std::vector<int> k, grayK;
    std::vector<float> key;
    explicit Scratch(int width);
  };
  // diffuse (if not null): the colour-scale texel or transparent white; height (if not null): the grey texel
  // or (0, 0, 0, 0); units (if not null): the height as the normal filter weighs it.
  void row(const float *d, rows::Packed *diffuse, rows::Packed *height, float *units, Scratch &s) const;

private:
  int width_;
  ColorMapping colors_, grays_;
  bool sameSize_;
  std::vector<std::uint32_t> scale_, gray_; // packed texels
  std::vector<float> grayUnits_;            // 0.3 r + 0.59 g + 0.11 b of each grey texel
};

// The field (blurred, or the density itself when `blur` is false) and its range; with
// densityCopy, the density copied there on the way.
Range blurAndRange(const FloatImage &density, const std::vector<float> &kernel, bool blur, Workers &workers,
                   FloatImage &field, FloatImage *densityCopy);

// Where the second sweep writes.
struct ComposedImages {
  Rgba8Image *diffuse, *height, *normal, *image;
};

// The colour mapping, then either the plain display or the relief (heights, normals, lighting
// with litColors, or with the diffuse image when litColors is null), drawn over the view
// underneath. Sizes below the normal filter's reach take the separate passes.
void mapAndCompose(const FloatImage &field, const FrameValue &sized, Range used, const Rgba8Image *litColors,
                   const Rgba8Image *keptImage, Workers &workers, ComposedImages out, FloatImage &scratch);

} // namespace splat
