#include "PostFrame.h"

#include <chrono>

namespace splat {

namespace {

class Stopwatch {
public:
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    return ms;
  }

private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace

Frame finish(const FrameValue &value, DensityMaps maps, Range keptRange, Workers &workers,
             const Rgba8Image *keptImage) {
  const SplatSettings &s = value.settings;
  Frame f;
  f.width = maps.density.width;
  f.height = maps.density.height;
  Stopwatch total, clock;
  const std::vector<float> kernel = gaussianKernel(blurRadius(value), s.sigma);

  f.density = std::move(maps.density);
  f.field = s.splatting ? blurField(f.density, kernel, workers) : f.density;
  f.times.blur = clock.lap();

  f.frameRange = fieldRange(f.field, workers);
  const RangeChoice choice = chooseRange(f.frameRange, s.adjustToZoom, keptRange);
  f.range = choice.used;
  f.keptRange = choice.kept;
  f.times.reduction = clock.lap();

  MappedField mapped = mapField(f.field, s, f.range, s.bumpmap, workers);
  f.diffuse = std::move(mapped.diffuse);
  f.heightMap = std::move(mapped.height);
  f.times.colorMapping = clock.lap();

  const bool graphColors = s.graphColorCondition();
  if (graphColors) {
    Rgba8Image colors;
    if (s.diffuseSource == DiffuseSource::MeanGraphColors)
      colors = meanColors(f.density, maps.colorSum, !value.inputs.weight.empty(), workers);
    else
      colors = std::move(maps.edgeColors);
    if (colors.width != f.width || colors.height != f.height) colors = Rgba8Image(f.width, f.height, Rgba8{0, 0, 0, 0});
    f.times.meanColors = clock.lap();
    f.colorSplat = blurColors(colors, kernel, workers);
    f.times.colorBlur = clock.lap();
  }

  FrameValue sized = value;
  sized.inputs.width = f.width;
  sized.inputs.height = f.height;
  f.image = viewUnderneath(sized, keptImage);
  if (s.bumpmap) {
    f.normalMap = normalMap(f.heightMap, s.normalFilter, s.scaleFactor, workers);
    f.times.normalMap = clock.lap();
    lightOver(f.image, f.normalMap, graphColors ? f.colorSplat : f.diffuse, lightingOf(s), workers);
    f.times.lighting = clock.lap();
  } else {
    blendOver(f.image, f.diffuse, workers);
    f.times.composition = clock.lap();
  }
  f.times.total = total.lap();
  return f;
}

} // namespace splat
