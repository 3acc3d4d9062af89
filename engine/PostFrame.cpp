/*
 * Turns the density maps of one frame into the finished picture, filling a Frame with the result
 * and the images made on the way. The three finish overloads differ in how the density reaches the
 * frame, by copy or by move, and then all run finishFromDensity. That function blurs the field and
 * settles its range first, because the mapping needs the range of the whole field before it can
 * colour a pixel. Images and scratch buffers live in the Frame, so drawing into the same one again
 * can reuse their storage.
 */
#include "PostFrame.h"
#include "PostPipeline.h"

#include <algorithm>
#include <chrono>

namespace splat {

namespace {

class Stopwatch {
public:
  // Milliseconds since the previous lap, or since construction for the first; a watch lapped once
  // at the end therefore gives the whole time.
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    return ms;
  }

private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Everything after the density: the field and its range in one sweep, the graph colours, then
// the mapping and the rest in a second sweep. densityCopy: where to copy the density, if it is
// not f.density already.
void finishFromDensity(const FrameValue &value, const DensityMaps &maps, const FloatImage &density,
                       FloatImage *densityCopy, Range keptRange, Workers &workers, const Rgba8Image *keptImage, Frame &f,
                       Stopwatch &clock, Stopwatch &total) {
  const SplatSettings &s = value.settings;
  f.width = density.width;
  f.height = density.height;
  const std::vector<float> kernel = gaussianKernel(blurRadius(value), s.sigma);

  // When densityCopy is f.density, this sweep is what fills it, so it must run before meanColors
  // reads f.density below.
  f.frameRange = blurAndRange(density, kernel, s.splatting, workers, f.field, densityCopy);
  const RangeChoice choice = chooseRange(f.frameRange, s.adjustToZoom, keptRange);
  f.range = choice.used;
  f.keptRange = choice.kept;
  // Also covers building the kernel and choosing the range, as the clock has run since the caller
  // made it.
  f.times.blur = clock.lap();

  const bool graphColors = s.graphColorCondition();
  if (graphColors) {
    const Rgba8Image *colors = &maps.edgeColors;
    if (s.diffuseSource == DiffuseSource::MeanGraphColors) {
      // Non-empty weights select the density itself as divisor, otherwise its ceiling: a density
      // of 1.5 divides the sum by 1.5 or by 2.
      meanColors(f.density, maps.colorSum, !value.inputs.weight.empty(), workers, f.scratch.colors);
      colors = &f.scratch.colors;
    } else if (colors->width != f.width || colors->height != f.height) {
      // Transparent colours of the frame's size stand in, since mapAndCompose ignores lit colours
      // of another size and would light with the diffuse image.
      f.scratch.colors = Rgba8Image(f.width, f.height, Rgba8{0, 0, 0, 0});
      colors = &f.scratch.colors;
    }
    f.times.meanColors = clock.lap();
    blurColors(*colors, kernel, workers, f.colorSplat);
    f.times.colorBlur = clock.lap();
  } else {
    f.colorSplat = Rgba8Image();
  }

  // The view underneath takes its size from the inputs and accepts a kept image only if it
  // matches, so a copy carries the density's size.
  FrameValue sized = value;
  sized.inputs.width = f.width;
  sized.inputs.height = f.height;
  mapAndCompose(f.field, sized, f.range, graphColors ? &f.colorSplat : nullptr, keptImage, workers,
                ComposedImages{&f.diffuse, &f.heightMap, &f.normalMap, &f.image}, f.scratch.floats);
  f.times.composition = clock.lap();
  f.times.total = total.lap();
}

} // namespace

namespace {
template <class T> std::size_t storage(const Image<T> &image) { return image.pixels.capacity() * sizeof(T); }
} // namespace

std::size_t workingSetBytes(const Frame &f) {
  return storage(f.density) + storage(f.field) + storage(f.diffuse) + storage(f.heightMap) + storage(f.normalMap) +
         storage(f.colorSplat) + storage(f.image) + storage(f.scratch.floats) +
         storage(f.scratch.colors);
}

DensityMaps densityMapsOf(DensityMap &&map) {
  DensityMaps m;
  const std::size_t n = static_cast<std::size_t>(map.width) * map.height;
  m.density.width = map.width;
  m.density.height = map.height;
  m.density.pixels = std::move(map.density);
  // Pads a short density with zeros or cuts a long one, so that row access stays within width *
  // height.
  m.density.pixels.resize(n, 0.f);
  // Four floats a pixel: a 2 x 2 map needs 16, and pixel 3 takes elements 12 to 15. With any other
  // count colorSum stays empty and meanColors writes transparent pixels.
  if (map.colorSum.size() == 4 * n) {
    m.colorSum = Rgba32fImage(map.width, map.height);
    for (std::size_t i = 0; i < n; ++i)
      m.colorSum.pixels[i] = Rgba32f{map.colorSum[4 * i], map.colorSum[4 * i + 1], map.colorSum[4 * i + 2], map.colorSum[4 * i + 3]};
  }
  return m;
}

void finish(const FrameValue &value, const DensityMaps &maps, Range keptRange, Workers &workers,
            const Rgba8Image *keptImage, Frame &out) {
  Stopwatch total, clock;
  // Clears the last frame's times, which stages skipped this time would otherwise keep.
  out.times = StageTimes();
  finishFromDensity(value, maps, maps.density, &out.density, keptRange, workers, keptImage, out, clock, total);
}

void finish(const FrameValue &value, DensityMaps &&maps, Range keptRange, Workers &workers,
            const Rgba8Image *keptImage, Frame &out) {
  Stopwatch total, clock;
  out.times = StageTimes();
  // Only the density leaves maps; its colour images are still read below.
  out.density = std::move(maps.density);
  finishFromDensity(value, maps, out.density, nullptr, keptRange, workers, keptImage, out, clock, total);
}

Frame finish(const FrameValue &value, DensityMaps maps, Range keptRange, Workers &workers, const Rgba8Image *keptImage) {
  Stopwatch total, clock;
  Frame f;
  f.density = std::move(maps.density);
  finishFromDensity(value, maps, f.density, nullptr, keptRange, workers, keptImage, f, clock, total);
  return f;
}

} // namespace splat
