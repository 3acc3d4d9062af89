// The density of triangles, lines and points in window coordinates, rasterised as the GL density
// pass rasterises them and summed exactly.
//
// Coverage follows the rules of the software rasteriser the GL pass runs on: vertices snapped to
// 1/256 pixel after the half-pixel offset of pixel centres, a triangle covering the pixels whose
// centres lie inside it with ties going to left edges and to horizontal bottom edges (GL window
// coordinates, y up, as in a framebuffer object), a one-pixel line covering the pixels whose
// diamonds it leaves (the diamond-exit rule, realised as a one-pixel-thick parallelogram), a point
// covering the pixel that holds it. Only pixels inside the viewport are drawn.
//
// Sums are fixed point: a value v adds round(v * 2^fractionBits) to an int64 per pixel and
// channel. Addition of integers is exact, so a sum depends neither on the order of the elements,
// nor on the number of threads, nor on how the elements were split into parts whose images are
// added afterwards (FixedImage::operator+=). With the default 32 fraction bits the resolution is
// 2^-32 (2.3e-10) and a pixel's sum must stay within ±2^31 (2.1e9); FixedImage::exact() tells
// whether that held for every pixel (it checks that the sum of all |round(v * 2^f)| drawn fits).
#pragma once

#include "PostImages.h"
#include "SplatSettings.h"
#include "Workers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace splat {

// World to window coordinates as the GL vertex stage computes them: the product projection ×
// modelview in float, applied to (x, y, z, 1) in float, the perspective divide, then the viewport
// transform (depth range [0, 1]). Window x and y are pixels from the target's lower left corner.
class WindowTransform {
public:
  WindowTransform(); // identity matrices, viewport 0 0 1 1
  WindowTransform(const std::array<float, 16> &projection, const std::array<float, 16> &modelview,
                  const std::array<int, 4> &viewport);
  explicit WindowTransform(const FrameInputs &inputs);

  struct Point {
    float x, y, z;
  };
  Point operator()(float x, float y, float z) const;
  const std::array<float, 16> &matrix() const { return mvp_; }

private:
  std::array<float, 16> mvp_{};
  float sx_ = 0.5f, tx_ = 0.5f, sy_ = 0.5f, ty_ = 0.5f;
};

// Primitives in window coordinates, each with `channels` values: what GL's float pipeline gives
// each of its fragments (the element's colour channels as bytes / 255 times its weight, in float).
// One channel for a density (the red channel, equal to green), four for colour sums (RGBA).
struct DensityElements {
  unsigned channels = 1;
  std::vector<float> triangles; // x0 y0 x1 y1 x2 y2 per triangle
  std::vector<float> lines;     // x0 y0 x1 y1 per line, in the order GL receives the two ends
  std::vector<float> points;    // x y per point
  std::vector<float> triangleValues, lineValues, pointValues; // `channels` per primitive

  std::size_t triangleCount() const { return triangles.size() / 6; }
  std::size_t lineCount() const { return lines.size() / 4; }
  std::size_t pointCount() const { return points.size() / 2; }
  void clear();
  void reserve(std::size_t triangles, std::size_t lines, std::size_t points);
  void addTriangle(float x0, float y0, float x1, float y1, float x2, float y2, const float *values);
  void addLine(float x0, float y0, float x1, float y1, const float *values);
  void addPoint(float x, float y, const float *values);
  // Appends all of another set's primitives (same number of channels).
  void append(const DensityElements &other);
};

constexpr int kDefaultFractionBits = 32;

struct RasterOptions {
  unsigned threads = 0; // 0: every hardware thread
  // The threads to draw on, kept by the caller from frame to frame; without them a call starts
  // `threads` threads of its own.
  Workers *workers = nullptr;
  int fractionBits = kDefaultFractionBits;
  // x, y, width, height of the viewport in the target; pixels outside it are never drawn. Empty
  // (width or height 0): the whole target.
  std::array<int, 4> viewport{};
  // Each fragment replaces the pixel's value instead of adding to it, so that where primitives
  // overlap the one given last wins (a flat layout drawn with the depth test), in the order
  // triangles, lines, points.
  bool replace = false;
  // Sums only: the pixels of a line inside the view are found once and kept as small masks that
  // each band they touch adds, instead of the line being walked again in every band. The pixels
  // are the same either way; false walks every line in every band.
  bool lineMasks = true;
};

// Per-pixel fixed-point sums, `channels` (1 to 4) int64 per pixel, row 0 at the bottom (GL's order).
struct FixedImage {
  int width = 0, height = 0;
  unsigned channels = 1;
  int fractionBits = kDefaultFractionBits;
  std::vector<std::int64_t> data;
  // Sum of |round(v * 2^fractionBits)| over every fragment drawn, saturating: bounds every
  // pixel's sum, so the sums are exact while it stays below 2^63.
  std::uint64_t magnitude = 0;

  FixedImage() = default;
  FixedImage(int width, int height, unsigned channels = 1, int fractionBits = kDefaultFractionBits);
  bool exact() const { return magnitude < (std::uint64_t(1) << 63); }
  void clear();
  // Adds another image of the same size, channels and fraction bits, pixel by pixel, exactly.
  FixedImage &operator+=(const FixedImage &other);
  // The sums as floats (each rounded once from its exact value), `channels` per pixel.
  std::vector<float> toFloat(unsigned threads = 0) const;
  void toFloat(std::vector<float> &out, unsigned threads = 0) const; // reusing out's memory
  void toFloat(std::vector<float> &out, Workers &workers) const;
};

struct RasterStats {
  std::uint64_t fragments = 0; // pixels drawn, counted once per primitive covering them
  std::uint64_t skipped = 0;   // primitives left out for a value that is not finite
};

// Adds the elements' values over the pixels they cover to `target` (whose channels must match).
// Values that are NaN or infinite leave their primitive out.
RasterStats rasterize(const DensityElements &elements, FixedImage &target, const RasterOptions &options = {});
// The same for several parts at once, as if they were one list (their order does not matter).
RasterStats rasterize(const std::vector<const DensityElements *> &parts, FixedImage &target,
                      const RasterOptions &options = {});

// Rasterises frame after frame, keeping its working memory (the primitives binned by bands of
// rows) from one call to the next, so that a frame touches no new pages.
class DensityRasterizer {
public:
  DensityRasterizer();
  ~DensityRasterizer();
  DensityRasterizer(DensityRasterizer &&) noexcept;
  DensityRasterizer &operator=(DensityRasterizer &&) noexcept;
  RasterStats rasterize(const DensityElements &elements, FixedImage &target, const RasterOptions &options = {});
  RasterStats rasterize(const std::vector<const DensityElements *> &parts, FixedImage &target,
                        const RasterOptions &options = {});
  // The same, but the target is overwritten (whatever it held: it ends holding the parts' sums
  // alone) and its sums also written to `floats` as FixedImage::toFloat writes them, each band of
  // rows cleared, drawn and converted while it is in the cache.
  RasterStats draw(const std::vector<const DensityElements *> &parts, FixedImage &target, std::vector<float> &floats,
                   const RasterOptions &options = {});

private:
  RasterStats run(const std::vector<const DensityElements *> &parts, FixedImage &target, const RasterOptions &options,
                  bool overwrite, std::vector<float> *floats);
  struct Workspace;
  std::unique_ptr<Workspace> workspace_;
};

// The density pass's output: the density (red channel) and, when colour elements were given,
// their RGBA colour sums, as floats, row 0 at the bottom.
struct DensityMap {
  int width = 0, height = 0;
  std::vector<float> density;  // width × height
  std::vector<float> colorSum; // 4 × width × height, RGBA; empty without colour elements
  RasterStats densityStats, colorStats;
};

// `density` has one channel; `colors`, when given, four.
DensityMap densityMap(const DensityElements &density, const DensityElements *colors, int width, int height,
                      const RasterOptions &options = {});
// The same from parts (mrv::DensityParts::pointers()), with a rasterizer kept from frame to frame.
DensityMap densityMap(DensityRasterizer &rasterizer, const std::vector<const DensityElements *> &density,
                      const std::vector<const DensityElements *> *colors, int width, int height,
                      const RasterOptions &options = {});

unsigned resolveThreads(unsigned threads);

// The options' workers, or a set of options.threads threads made for as long as it lives.
class PoolFor {
public:
  explicit PoolFor(const RasterOptions &options);
  ~PoolFor();
  Workers &workers() { return *pool_; }

private:
  std::unique_ptr<Workers> own_;
  Workers *pool_;
};

// RGBA colour elements painted one over the other (the last one wins where they overlap) into an
// 8-bit image, as the graph-colour edge pass draws the widened edges, row 0 at the bottom.
Image<Rgba8> paintOver(const DensityElements &colors, int width, int height, const RasterOptions &options = {});
// Four-channel sums in [0, 1] as an 8-bit target stores them.
Image<Rgba8> toRgba8(const FixedImage &image, unsigned threads = 0);

} // namespace splat
