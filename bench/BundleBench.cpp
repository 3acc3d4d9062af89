// Edge bundling benchmark: times the bundler on the airline network or a seeded random graph in
// a fitted view, per iteration and per phase, and measures what it did to the drawing (ink,
// displacement, smoothness). Runs by hand, never by ctest; asserts nothing.
#include "BenchGraph.h"
#include "BenchSample.h"

#include "BundleQuality.h"
#include "EdgeBundler.h"
#include "core/GraphReader.h"

#include "mrv/GlMainWidget.h"

#include <QApplication>
#include <QGLWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Line = std::vector<mrv::Point2>;

// The graph as the viewer reads it: DIR/nodes.csv (id, x, y) and DIR/edges.csv (source, target),
// so that the viewer can draw the generated graphs too.
bool writeCsv(const mrv::Graph &graph, const mrv::LayoutProperty &layout, const std::string &dir) {
  const std::string nodesPath = dir + "/nodes.csv", edgesPath = dir + "/edges.csv";
  std::FILE *nodes = std::fopen(nodesPath.c_str(), "w");
  std::FILE *edges = std::fopen(edgesPath.c_str(), "w");
  bool ok = nodes && edges;
  if (ok) {
    std::fprintf(nodes, "id,x,y\n");
    for (mrv::node n : graph.nodes()) {
      const mrv::Coord c = layout.getNodeValue(n);
      std::fprintf(nodes, "n%u,%.9g,%.9g\n", n.id, double(c.x), double(c.y));
    }
    std::fprintf(edges, "source,target\n");
    for (mrv::edge e : graph.edges()) std::fprintf(edges, "n%u,n%u\n", graph.source(e).id, graph.target(e).id);
  }
  for (std::FILE *f : {nodes, edges})
    if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "bundle-bench: cannot write %s and %s\n", nodesPath.c_str(), edgesPath.c_str());
  else std::printf("bundle-bench: wrote %s and %s\n", nodesPath.c_str(), edgesPath.c_str());
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  std::string graphKind = "airlines", edgeKind = "near", csvDir;
  unsigned edges = 100000;
  int width = 1024, height = 768, runs = 3;
  mrv::BundlingParameters params;
  params.timePhases = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--graph") graphKind = next();
    else if (a == "--edges") edges = unsigned(std::stoul(next()));
    else if (a == "--edge-kind") edgeKind = next();
    else if (a == "--size") std::sscanf(next().c_str(), "%dx%d", &width, &height);
    else if (a == "--runs") runs = std::stoi(next());
    else if (a == "--no-phase-timing") params.timePhases = false;
    else if (a == "--threads") params.threads = std::stoi(next());
    else if (a == "--write-csv") csvDir = next();
    else if (a == "--set") {
      const std::string s = next();
      const size_t eq = s.find('=');
      std::string error;
      if (eq == std::string::npos || !mrv::setBundlingParameter(params, s.substr(0, eq), s.substr(eq + 1), &error)) {
        std::fprintf(stderr, "bundle-bench: --set %s: %s\n", s.c_str(), error.c_str());
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: bundle-bench [--graph airlines|random] [--edges N] [--edge-kind near|random] [--size WxH]\n"
                   "                    [--runs R] [--set NAME=VALUE]... [--no-phase-timing] [--threads N]\n"
                   "                    [--write-csv DIR]\n");
      return 2;
    }
  }

  std::unique_ptr<mrv::Graph> graph;
  if (graphKind == "airlines") {
    graph = bench::loadAirlineSample();
  } else {
    bench::GraphParams gp;
    gp.edges = edges;
    gp.nodes = std::max(2u, edges / 5);
    gp.edgeKind = edgeKind;
    graph = bench::makeGraph(gp);
  }
  const mrv::LayoutProperty &layout = *graph->getProperty<mrv::LayoutProperty>("viewLayout");
  if (!csvDir.empty()) return writeCsv(*graph, layout, csvDir) ? 0 : 1;

  // The view fits the layout with a 5 % margin, as the viewer's Fit does roughly.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (mrv::node n : graph->nodes()) {
    const mrv::Coord c = layout.getNodeValue(n);
    x0 = std::min(x0, double(c.x)), x1 = std::max(x1, double(c.x));
    y0 = std::min(y0, double(c.y)), y1 = std::max(y1, double(c.y));
  }
  mrv::BundlingFrame frame;
  frame.width = width;
  frame.height = height;
  frame.scale = 0.9 * std::min(width / std::max(x1 - x0, 1e-9), height / std::max(y1 - y0, 1e-9));
  frame.ox = width / 2.0 - (x0 + x1) / 2 * frame.scale;
  frame.oy = height / 2.0 - (y0 + y1) / 2 * frame.scale;

  QGLWidget *gl = mrv::GlMainWidget::getFirstQGLWidget();
  gl->makeCurrent();
  std::printf("bundle-bench: %s, %u nodes, %u edges, view %dx%d, %d runs, %s\n", graphKind.c_str(),
              graph->numberOfNodes(), graph->numberOfEdges(), width, height, runs,
              reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
  std::printf("parameters: iterations %d, kernel %g, decay %g, step %g, smoothing %g x %d, spacing %g, simplify %g, "
              "grid %d%s\n",
              params.iterations, params.kernel, params.decay, params.step, params.smoothing, params.smoothPasses,
              params.spacing, params.simplify, params.resolution, params.timePhases ? ", glFinish after each GPU phase" : "");

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  std::printf("peak resident before bundling (the graph, the GL context): %.1f MiB\n", double(before.ru_maxrss) / 1024.0);

  // Wall time, and the process's CPU time (all threads): on a shared machine the wall time also
  // counts the waits for a core.
  auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  std::vector<double> totals, cpuTotals;
  std::vector<std::vector<mrv::BundlingTimes>> perRun;
  mrv::BundlingResult result;
  for (int r = 0; r < runs; ++r) {
    result = mrv::BundlingResult(); // the previous run's bends go first, as in the viewer
    const double c0 = cpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    result = mrv::bundleEdges(*graph, layout, frame, params);
    totals.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    cpuTotals.push_back(cpuMs() - c0);
    if (result.status != mrv::BundlingResult::Done) {
      std::fprintf(stderr, "bundle-bench: %s\n", result.message.c_str());
      return 1;
    }
    perRun.push_back(result.iterations);
    std::printf("run %d: %.1f ms (CPU %.1f ms)\n", r + 1, totals.back(), cpuTotals.back());
  }
  // The bends' bits, to compare runs of other thread counts or builds at a glance.
  uint64_t checksum = 1469598103934665603ull;
  for (const std::vector<mrv::Coord> &bends : result.bends) {
    for (const mrv::Coord &c : bends)
      for (float v : {c.x, c.y, c.z}) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        checksum = (checksum ^ bits) * 1099511628211ull;
      }
    checksum = (checksum ^ 0xffffffffu) * 1099511628211ull; // the edge's end
  }
  std::printf("%s\nmedian total: %.1f ms, CPU %.1f ms (grid %dx%d, samples splatted on the %s), bends checksum %016llx\n",
              result.message.c_str(), median(totals), median(cpuTotals), result.grid.width, result.grid.height,
              result.splatOnCpu ? "CPU" : "GPU", static_cast<unsigned long long>(checksum));
  std::printf("median per iteration (ms):  splat    blur  gradient(+read) move+smooth  resample  total  samples\n");
  mrv::BundlingTimes sum;
  for (size_t it = 0; it < perRun.front().size(); ++it) {
    std::vector<double> s, b, g, m, sm, t;
    for (const auto &run : perRun) {
      s.push_back(run[it].splat), b.push_back(run[it].blur), g.push_back(run[it].gradient);
      m.push_back(run[it].move), sm.push_back(run[it].smooth), t.push_back(run[it].total());
    }
    std::printf("  iteration %2zu:           %7.1f %7.1f %10.1f %9.1f %12.1f %10.1f %8zu\n", it + 1, median(s), median(b),
                median(g), median(m), median(sm), median(t), perRun.front()[it].samples);
    sum.splat += median(s), sum.blur += median(b), sum.gradient += median(g), sum.move += median(m),
        sum.smooth += median(sm);
  }
  std::printf("  sum of medians:         %7.1f %7.1f %10.1f %9.1f %12.1f %10.1f\n", sum.splat, sum.blur, sum.gradient,
              sum.move, sum.smooth, sum.total());

  // The process's peak so far: the graph, the GL context and the runs (not the measures below).
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMiB = double(usage.ru_maxrss) / 1024.0;
  std::printf("peak resident after bundling: %.1f MiB, %.0f bytes per edge; the run's own estimate %.1f MiB for "
              "%zu samples\n",
              peakMiB, peakMiB * 1048576.0 / double(std::max(1u, graph->numberOfEdges())),
              double(result.footprint.bytes) / 1048576.0, result.footprint.samples);

  // The bends into a layout as the viewer gives them (moved out of a result), on a copy of the
  // last result and a layout of their own.
  {
    mrv::BundlingResult copy;
    copy.bends = result.bends;
    mrv::LayoutProperty *bent = graph->getProperty<mrv::LayoutProperty>("benchBends");
    const auto t0 = std::chrono::steady_clock::now();
    mrv::applyBends(*bent, std::move(copy));
    std::printf("bends into a layout: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }

  // Quality of the polylines as drawn and exported (the bends after simplification), on a grid
  // of 256 cells along the larger side of the nodes' extent.
  std::vector<Line> bundled;
  std::vector<mrv::Point2> nodes;
  size_t drawnPoints = 0;
  for (mrv::node n : graph->nodes()) {
    const mrv::Coord c = layout.getNodeValue(n);
    nodes.push_back({c.x, c.y});
  }
  for (mrv::edge e : graph->edges()) {
    const mrv::Coord a = layout.getNodeValue(graph->source(e)), b = layout.getNodeValue(graph->target(e));
    if (!std::isfinite(a.x + a.y + b.x + b.y)) continue;
    Line l{{a.x, a.y}};
    for (const mrv::Coord &c : result.bends[e.id]) l.push_back({c.x, c.y});
    l.push_back({b.x, b.y});
    drawnPoints += l.size();
    bundled.push_back(std::move(l));
  }
  const mrv::QualityGrid grid = mrv::QualityGrid::fitted(nodes);
  const mrv::BundleQuality q = mrv::measureBundles(bundled, grid);
  std::printf("drawn: %zu polyline points (%.1f per edge, ends included), simplified within %g px\n", drawnPoints,
              double(drawnPoints) / double(std::max<size_t>(bundled.size(), 1)), params.simplify);
  std::printf("quality (256 grid fitted to the nodes, turns every 2 px): ink ratio %.3f (%zu / %zu cells), mean "
              "displacement %.2f px, turn mean %.1f, median %.1f, 99th percentile %.1f degrees (%zu turns)\n",
              q.inkRatio, q.inkBundled, q.inkStraight, q.meanDisplacement, q.meanTurn, q.medianTurn, q.p99Turn,
              q.turns);
  return 0;
}
