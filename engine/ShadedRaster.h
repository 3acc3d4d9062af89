// Triangles whose value varies across them: each vertex has its own values, interpolated at the
// pixel centres as smooth shading does it in an orthographic view (window-space barycentric
// weights), with the coverage rule of the plain triangles (DensityRaster.h). The density of edges
// drawn with an even cross profile is made of such triangles. Sums are the same fixed point, so
// they add to the plain primitives' sums exactly and independently of the thread count.
#pragma once

#include "engine/DensityRaster.h"

#include <memory>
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

// Rasterises shaded triangles frame after frame on the caller's threads, keeping its working
// memory (the prepared triangles, binned by bands of rows) from one call to the next. Parts are
// taken in order, part after part: with options.replace the triangle given last wins a pixel.
class ShadedRasterizer {
public:
  ShadedRasterizer();
  ~ShadedRasterizer();
  ShadedRasterizer(ShadedRasterizer &&) noexcept;
  ShadedRasterizer &operator=(ShadedRasterizer &&) noexcept;

  // Adds the triangles' interpolated values over the pixels they cover to `target` (whose
  // channels, 1 to 4, must be the triangles').
  RasterStats rasterize(const std::vector<const ShadedTriangles *> &parts, FixedImage &target,
                        const RasterOptions &options = {});
  // The same, and the target's sums then written to `floats` as FixedImage::toFloat writes them,
  // each band of rows converted while it is in the cache. With `overwrite` each band's rows are
  // cleared first: the target ends holding the triangles' sums alone.
  RasterStats draw(const std::vector<const ShadedTriangles *> &parts, FixedImage &target, std::vector<float> &floats,
                   bool overwrite, const RasterOptions &options = {});

private:
  RasterStats run(const std::vector<const ShadedTriangles *> &parts, FixedImage &target, const RasterOptions &options,
                  bool overwrite, std::vector<float> *floats);
  struct Workspace;
  std::unique_ptr<Workspace> workspace_;
};

// Colour elements of plain parts and shaded parts, frame after frame on the caller's threads,
// keeping the buffers: painted one over the other as paintOver paints them, or summed.
class ColorPainter {
public:
  // paintOver of the plain parts (as one list, in order) and then of the shaded parts in order.
  Image<Rgba8> paint(const std::vector<const DensityElements *> &plain, const std::vector<const ShadedTriangles *> &shaded,
                     int width, int height, const RasterOptions &options);
  // The four-channel sums of all of them, as FixedImage::toFloat gives them, at options.fractionBits.
  void sum(const std::vector<const DensityElements *> &plain, const std::vector<const ShadedTriangles *> &shaded,
           int width, int height, const RasterOptions &options, std::vector<float> &out);

private:
  DensityRasterizer plain_;
  ShadedRasterizer shaded_;
  FixedImage image_;
  DensityElements merged_;
  std::vector<float> floats_;
};

// Adds the triangles' interpolated values over the pixels they cover to `target`.
// With options.replace, each fragment replaces the pixel's value (the last triangle wins).
RasterStats rasterizeShaded(const ShadedTriangles &triangles, FixedImage &target, const RasterOptions &options = {});

// paintOver (DensityRaster.h) of plain and then shaded colour elements.
Image<Rgba8> paintOver(const DensityElements &colors, const ShadedTriangles &shaded, int width, int height,
                       const RasterOptions &options = {});

} // namespace splat
