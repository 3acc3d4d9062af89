// The density pass with and without a weight, side by side on the benchmark's view: the cost of
// summing a numeric property instead of counting.
#include "BenchExtras.h"

#include "GraphSplattingInteractorComponent.h"

#include "mrv/GlProfiler.h"
#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace bench {

namespace {

double medianOf(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double last(const std::map<std::string, std::vector<double>> &times, const char *name) {
  const auto it = times.find(name);
  return it == times.end() || it->second.empty() ? -1.0 : it->second.back();
}

} // namespace

void compareWeights(const ExtrasContext &c) {
  // Flight-count-like weights: mostly small, a few large, none that would be left out.
  auto *weight = c.graph->getProperty<mrv::DoubleProperty>("benchWeight");
  std::mt19937 rng(3u);
  std::lognormal_distribution<double> value(2.0, 1.5);
  for (mrv::edge e : c.graph->edges()) weight->setEdgeValue(e, value(rng));
  for (mrv::node n : c.graph->nodes()) weight->setNodeValue(n, value(rng));

  struct Series {
    const char *name, *property;
    std::vector<double> frame, densityGpu, densityCpu;
  };
  Series series[] = {{"counted", "", {}, {}, {}}, {"weighted", "benchWeight", {}, {}, {}}};
  mrv::GlProfiler &profiler = mrv::GlProfiler::instance();
  // One unmeasured frame each: the first weighted frame builds its program and counts the weights.
  for (Series &s : series) {
    c.component->setWeightProperty(s.property);
    c.splatFrame();
  }
  profiler.setEnabled(true);
  for (int round = 0; round < c.frames; ++round) {
    // ABBA order, so that a drifting load weighs on both alike.
    for (int k = 0; k < 2; ++k) {
      Series &s = series[(round + k) % 2];
      c.component->setWeightProperty(s.property);
      profiler.clear();
      s.frame.push_back(c.splatFrame());
      profiler.collect();
      s.densityGpu.push_back(last(profiler.gpuTimes(), "density"));
      s.densityCpu.push_back(last(profiler.cpuTimes(), "density"));
    }
  }
  profiler.setEnabled(false);
  profiler.clear();
  c.component->setWeightProperty("");

  std::printf("\nweighted density (a lognormal weight per element), %d interleaved rounds\n", c.frames);
  std::printf("%-10s %14s %14s %14s\n", "", "density GPU ms", "density CPU ms", "frame ms");
  for (const Series &s : series)
    std::printf("%-10s %14.2f %14.2f %14.2f\n", s.name, medianOf(s.densityGpu), medianOf(s.densityCpu),
                medianOf(s.frame));
  const auto ratio = [&](std::vector<double> Series::*v) { return medianOf(series[1].*v) / medianOf(series[0].*v); };
  std::printf("weighted / counted: density GPU %.3f, density CPU %.3f, frame %.3f\n", ratio(&Series::densityGpu),
              ratio(&Series::densityCpu), ratio(&Series::frame));
  std::printf("SUMMARY_WEIGHTS counted_density_gpu=%.2f weighted_density_gpu=%.2f counted_density_cpu=%.2f "
              "weighted_density_cpu=%.2f counted_frame=%.2f weighted_frame=%.2f\n",
              medianOf(series[0].densityGpu), medianOf(series[1].densityGpu), medianOf(series[0].densityCpu),
              medianOf(series[1].densityCpu), medianOf(series[0].frame), medianOf(series[1].frame));
}

} // namespace bench
