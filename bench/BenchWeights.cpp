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

  // Each visit of a series: the first frame after choosing its weight (it pays what a user pays
  // once per choice, such as counting the unsummable weights), then kSteady frames with the choice
  // made. Other work on a shared machine only ever adds time, and a round's visits run a few seconds
  // apart, so the best steady frame of each visit and the ratio within each round are the figures
  // least exposed to it; the medians over all steady frames are printed beside them.
  constexpr int kSteady = 3;
  struct Series {
    const char *name, *property;
    std::vector<double> switchFrame, frame, densityGpu, densityCpu; // every frame
    std::vector<double> bestGpu, bestCpu, bestFrame;                // per visit
  };
  Series series[] = {{"counted", "", {}, {}, {}, {}, {}, {}, {}}, {"weighted", "benchWeight", {}, {}, {}, {}, {}, {}, {}}};
  mrv::GlProfiler &profiler = mrv::GlProfiler::instance();
  // One unmeasured frame each: the first weighted frame builds its program.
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
      s.switchFrame.push_back(c.splatFrame());
      const size_t first = s.frame.size();
      for (int i = 0; i < kSteady; ++i) {
        profiler.clear();
        s.frame.push_back(c.splatFrame());
        profiler.collect();
        s.densityGpu.push_back(last(profiler.gpuTimes(), "density"));
        s.densityCpu.push_back(last(profiler.cpuTimes(), "density"));
      }
      const auto best = [&](const std::vector<double> &v) { return *std::min_element(v.begin() + first, v.end()); };
      s.bestGpu.push_back(best(s.densityGpu));
      s.bestCpu.push_back(best(s.densityCpu));
      s.bestFrame.push_back(best(s.frame));
    }
  }
  profiler.setEnabled(false);
  profiler.clear();
  c.component->setWeightProperty("");

  const auto roundRatios = [&](std::vector<double> Series::*v) {
    std::vector<double> r;
    for (size_t i = 0; i < (series[0].*v).size(); ++i) r.push_back((series[1].*v)[i] / (series[0].*v)[i]);
    return r;
  };
  const auto ratioOfMedians = [&](std::vector<double> Series::*v) {
    return medianOf(series[1].*v) / medianOf(series[0].*v);
  };
  const std::vector<double> gpuRatios = roundRatios(&Series::bestGpu);
  const double gpuRatio = medianOf(gpuRatios), cpuRatio = medianOf(roundRatios(&Series::bestCpu)),
               frameRatio = medianOf(roundRatios(&Series::bestFrame));

  std::printf("\nweighted density (a lognormal weight per element), %d interleaved rounds; each visit the frame "
              "after the choice, then %d more (best: the fastest of these)\n",
              c.frames, kSteady);
  std::printf("%-10s %14s %14s %10s %16s %19s %19s\n", "", "density GPU ms", "density CPU ms", "frame ms",
              "after choice ms", "best density GPU ms", "best density CPU ms");
  for (const Series &s : series)
    std::printf("%-10s %14.2f %14.2f %10.2f %16.2f %19.2f %19.2f\n", s.name, medianOf(s.densityGpu),
                medianOf(s.densityCpu), medianOf(s.frame), medianOf(s.switchFrame), medianOf(s.bestGpu),
                medianOf(s.bestCpu));
  std::printf("weighted / counted, ratio of medians: density GPU %.3f, density CPU %.3f, frame %.3f, "
              "frame after the choice %.3f\n",
              ratioOfMedians(&Series::densityGpu), ratioOfMedians(&Series::densityCpu), ratioOfMedians(&Series::frame),
              ratioOfMedians(&Series::switchFrame));
  std::printf("weighted / counted, median over rounds of the best frames' ratio: density GPU %.3f, density CPU %.3f, "
              "frame %.3f\n",
              gpuRatio, cpuRatio, frameRatio);
  std::printf("density GPU ratio per round (best frames):");
  for (double r : gpuRatios) std::printf(" %.3f", r);
  std::printf("\n");
  std::printf("SUMMARY_WEIGHTS counted_density_gpu=%.2f weighted_density_gpu=%.2f counted_density_cpu=%.2f "
              "weighted_density_cpu=%.2f counted_frame=%.2f weighted_frame=%.2f counted_switch_frame=%.2f "
              "weighted_switch_frame=%.2f round_density_gpu_ratio=%.3f round_density_cpu_ratio=%.3f "
              "round_frame_ratio=%.3f\n",
              medianOf(series[0].densityGpu), medianOf(series[1].densityGpu), medianOf(series[0].densityCpu),
              medianOf(series[1].densityCpu), medianOf(series[0].frame), medianOf(series[1].frame),
              medianOf(series[0].switchFrame), medianOf(series[1].switchFrame), gpuRatio, cpuRatio, frameRatio);
}

} // namespace bench
