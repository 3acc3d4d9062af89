// lod-bench: the level-of-detail selection of the density pass alone (the calculator's visit of
// the composite and its compute, then the viewport restriction's test of each edge's ends), on the
// benchmark's seeded graphs, without GL: clean per-edge figures and clean profiles.
//   lod-bench [--edges N[,N...]] [--rounds R] [--edge-kind near|random] [--zoom Z]
#include "BenchGraph.h"

#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlScene.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

[[noreturn]] void usage(const char *why) {
  std::fprintf(stderr, "lod-bench: %s\nusage: lod-bench [--edges N[,N...]] [--rounds R] [--edge-kind near|random] "
                       "[--zoom Z]\n", why);
  std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
  std::vector<unsigned int> sizes = {10000, 100000, 1000000, 4000000};
  int rounds = 7;
  std::string kind = "near";
  double zoom = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) usage(("missing value after " + a).c_str());
    const std::string v = argv[++i];
    if (a == "--edges") {
      sizes.clear();
      std::stringstream s(v);
      for (std::string item; std::getline(s, item, ',');) sizes.push_back(static_cast<unsigned int>(std::stoul(item)));
    } else if (a == "--rounds") rounds = std::max(1, std::stoi(v));
    else if (a == "--edge-kind") kind = v;
    else if (a == "--zoom") zoom = std::stod(v);
    else usage(("unknown argument " + a).c_str());
  }

  std::printf("%10s %12s %10s %10s %12s %10s %12s\n", "edges", "selection ms", "ns/edge", "visit ms",
              "restriction ms", "ns/edge", "kept");
  for (unsigned int edges : sizes) {
    bench::GraphParams p;
    p.edges = edges;
    p.nodes = std::max(2u, edges / 5);
    p.edgeKind = kind;
    std::unique_ptr<mrv::Graph> graph = bench::makeGraph(p);
    mrv::GlScene scene;
    scene.setViewport(0, 0, 1280, 800);
    mrv::GlGraphComposite composite(graph.get());
    scene.setGlGraphComposite(&composite);
    scene.centerScene();
    mrv::Camera &camera = scene.getLayer("Main")->getCamera();
    if (zoom != 1) camera.zoomAt(zoom, 640.f, 400.f);
    mrv::GlGraphRenderingParameters params = composite.getRenderingParameters();
    params.setDisplayNodes(false);
    params.setDisplayEdges(true);
    composite.setRenderingParameters(params);

    std::vector<double> selection, visit, restriction;
    size_t kept = 0;
    for (int r = 0; r < rounds + 1; ++r) {
      const auto t0 = Clock::now();
      mrv::GlCPULODCalculator calculator;
      calculator.setInputData(composite.getInputData());
      calculator.setRenderingEntitiesFlag(mrv::RenderingEdges);
      mrv::GlLayer layer("fakeLayer", &camera, false);
      layer.acceptVisitor(&calculator);
      composite.visitGraphElements(&calculator);
      const auto tv = Clock::now();
      calculator.compute(scene.getViewport(), scene.getViewport());
      const auto t1 = Clock::now();
      size_t k = 0;
      for (const mrv::ComplexEntityLODUnit &u : calculator.getResult().front().edgesLODVector)
        k += u.lod >= 0.f;
      const auto t2 = Clock::now();
      kept = k;
      if (r == 0) continue; // the first round faults the records' pages in
      selection.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      visit.push_back(std::chrono::duration<double, std::milli>(tv - t0).count());
      restriction.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const double s = median(selection), v = median(visit), q = median(restriction);
    std::printf("%10u %12.2f %10.1f %10.2f %12.2f %10.1f %12zu\n", edges, s, s * 1e6 / edges, v, q, q * 1e6 / edges,
                kept);
    std::fflush(stdout);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("peak resident memory: %.1f MiB\n", u.ru_maxrss / 1024.0);
  return 0;
}
