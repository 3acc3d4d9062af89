// The density pass with and without a weight, side by side on the benchmark's view: the cost of
// summing a numeric property instead of counting.
#include "BenchExtras.h"

#include "GraphSplattingInteractorComponent.h"

#include "mrv/GlProfiler.h"
#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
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

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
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
    // Per round: the first frame after choosing this series' weight (it pays what a user pays once per
    // choice, such as counting the unsummable weights), then a frame with the choice already made.
    std::vector<double> switchFrame, frame, densityGpu, densityCpu, densityThread;
  };
  Series series[] = {{"counted", "", {}, {}, {}, {}, {}}, {"weighted", "benchWeight", {}, {}, {}, {}, {}}};
  mrv::GlProfiler &profiler = mrv::GlProfiler::instance();
  // The drawing thread's own CPU time in the density pass: the pass is bound by that thread (the
  // rasteriser's threads keep up with it), and time it spends descheduled by other work on the
  // machine does not count, unlike the wall-clock times of the pass.
  double densityThreadMs = -1.0, threadStart = 0.0;
  profiler.setObserver([&](const std::string &scope, bool begins) {
    if (scope != "density") return;
    if (begins) threadStart = threadCpuMs();
    else densityThreadMs = threadCpuMs() - threadStart;
  });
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
      profiler.clear();
      s.frame.push_back(c.splatFrame());
      profiler.collect();
      s.densityGpu.push_back(last(profiler.gpuTimes(), "density"));
      s.densityCpu.push_back(last(profiler.cpuTimes(), "density"));
      s.densityThread.push_back(densityThreadMs);
    }
  }
  profiler.setEnabled(false);
  profiler.setObserver(nullptr);
  profiler.clear();
  c.component->setWeightProperty("");

  // The two frames of a round ran seconds apart, so their ratio is far less exposed to the other
  // work on a shared machine than the ratio of two medians taken over the whole run.
  const auto pairedRatios = [&](std::vector<double> Series::*v) {
    std::vector<double> r;
    for (size_t i = 0; i < (series[0].*v).size(); ++i) r.push_back((series[1].*v)[i] / (series[0].*v)[i]);
    return r;
  };
  const auto ratioOfMedians = [&](std::vector<double> Series::*v) {
    return medianOf(series[1].*v) / medianOf(series[0].*v);
  };
  const std::vector<double> densityRatios = pairedRatios(&Series::densityGpu);

  std::printf("\nweighted density (a lognormal weight per element), %d interleaved rounds\n", c.frames);
  std::printf("%-10s %14s %14s %17s %10s %16s\n", "", "density GPU ms", "density CPU ms", "density thread ms",
              "frame ms", "after choice ms");
  for (const Series &s : series)
    std::printf("%-10s %14.2f %14.2f %17.2f %10.2f %16.2f\n", s.name, medianOf(s.densityGpu), medianOf(s.densityCpu),
                medianOf(s.densityThread), medianOf(s.frame), medianOf(s.switchFrame));
  std::printf("weighted / counted, ratio of medians: density GPU %.3f, density CPU %.3f, density thread %.3f, "
              "frame %.3f, frame after the choice %.3f\n",
              ratioOfMedians(&Series::densityGpu), ratioOfMedians(&Series::densityCpu),
              ratioOfMedians(&Series::densityThread), ratioOfMedians(&Series::frame),
              ratioOfMedians(&Series::switchFrame));
  const std::vector<double> threadRatios = pairedRatios(&Series::densityThread);
  std::printf("weighted / counted, median of the rounds' own ratios: density GPU %.3f, density CPU %.3f, "
              "density thread %.3f, frame %.3f\n",
              medianOf(densityRatios), medianOf(pairedRatios(&Series::densityCpu)), medianOf(threadRatios),
              medianOf(pairedRatios(&Series::frame)));
  std::printf("density GPU ratio per round:");
  for (double r : densityRatios) std::printf(" %.3f", r);
  std::printf("\ndensity thread ratio per round:");
  for (double r : threadRatios) std::printf(" %.3f", r);
  std::printf("\n");
  std::printf("SUMMARY_WEIGHTS counted_density_gpu=%.2f weighted_density_gpu=%.2f counted_density_cpu=%.2f "
              "weighted_density_cpu=%.2f counted_frame=%.2f weighted_frame=%.2f counted_switch_frame=%.2f "
              "weighted_switch_frame=%.2f counted_density_thread=%.2f weighted_density_thread=%.2f "
              "paired_density_gpu_ratio=%.3f paired_density_thread_ratio=%.3f\n",
              medianOf(series[0].densityGpu), medianOf(series[1].densityGpu), medianOf(series[0].densityCpu),
              medianOf(series[1].densityCpu), medianOf(series[0].frame), medianOf(series[1].frame),
              medianOf(series[0].switchFrame), medianOf(series[1].switchFrame), medianOf(series[0].densityThread),
              medianOf(series[1].densityThread), medianOf(densityRatios), medianOf(threadRatios));
}

} // namespace bench
