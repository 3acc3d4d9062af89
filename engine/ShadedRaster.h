// Triangles whose value varies across them: each vertex has its own values, interpolated at the
// pixel centres as smooth shading does it in an orthographic view (window-space barycentric
// weights), with the coverage rule of the plain triangles (DensityRaster.h). The density of edges
// drawn with an even cross profile is made of such triangles. Sums are the same fixed point, so
// they add to the plain primitives' sums exactly and independently of the thread count.
#pragma once

#include "engine/DensityRaster.h"

#include <vector>

namespace splat {

struct ShadedTriangles {
  unsigned channels = 1;
  std::vector<float> xy;     // x0 y0 x1 y1 x2 y2 per triangle, window coordinates
  std::vector<float> values; // 3 × channels per triangle: vertex 0's channels, then 1's, then 2's

  std::size_t count() const { return xy.size() / 6; }
  void clear() {
    xy.clear();
    values.clear();
  }
  void add(const float *xy6, const float *values3xChannels);
};

// Adds the triangles' interpolated values over the pixels they cover to `target`.
// With options.replace, each fragment replaces the pixel's value (the last triangle wins).
RasterStats rasterizeShaded(const ShadedTriangles &triangles, FixedImage &target, const RasterOptions &options = {});

// paintOver (DensityRaster.h) of plain and then shaded colour elements.
Image<Rgba8> paintOver(const DensityElements &colors, const ShadedTriangles &shaded, int width, int height,
                       const RasterOptions &options = {});

} // namespace splat
