// lod-bench: the density pass's selection alone, on the benchmark's seeded graphs, without GL:
// the host calculator's visit of the composite and its compute; the whole selection the pass
// makes (the edges on screen read from the bounds kept across frames, then those the viewport
// restriction keeps, off and on); and the making of those bounds after a layout change, which
// the selection's first frame after any change pays. Clean per-edge figures and clean profiles.
//   lod-bench [--edges N[,N...]] [--rounds R] [--edge-kind near|random] [--zoom Z] [--threads T]
#include "BenchGraph.h"

#include "DensitySelection.h"

#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlEdgeBounds.h"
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
                       "[--zoom Z] [--threads T]\n", why);
  std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
  std::vector<unsigned int> sizes = {10000, 100000, 1000000, 4000000};
  int rounds = 7;
  std::string kind = "near";
  double zoom = 1;
  unsigned threads = 1;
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
    else if (a == "--threads") threads = static_cast<unsigned>(std::stoul(v));
    else usage(("unknown argument " + a).c_str());
  }

  std::printf("threads %u (selection and bounds)\n", threads);
  std::printf("%10s %14s %8s %9s %14s %8s %14s %8s %10s %10s %8s %9s %14s %8s\n", "edges", "calculator ms", "ns/edge",
              "visit ms", "selection ms", "ns/edge", "restricted ms", "ns/edge", "kept", "bounds ms", "ns/edge",
              "B/edge", "density sel ms", "ns/edge");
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

    std::vector<double> selection, visit, whole, restricted, bounds, density;
    mrv::LayoutProperty *layout = graph->getProperty<mrv::LayoutProperty>("viewLayout");
    size_t kept = 0;
    mrv::GlGraphInputData splatting(graph.get(), composite.getRenderingParametersPointer());
    splat::FrameValue value;
    value.settings.edges = true;
    value.inputs.viewport = scene.getViewport();
    value.inputs.width = 1280;
    value.inputs.height = 800;
    for (int r = 0; r < rounds + 1; ++r) {
      // One calculator at a time, as in a frame: each hands its records' storage to the next.
      const auto t0 = Clock::now();
      Clock::time_point tv, t1;
      {
        mrv::GlCPULODCalculator calculator;
        calculator.setInputData(composite.getInputData());
        calculator.setRenderingEntitiesFlag(mrv::RenderingEdges);
        mrv::GlLayer layer("fakeLayer", &camera, false);
        layer.acceptVisitor(&calculator);
        composite.visitGraphElements(&calculator);
        tv = Clock::now();
        calculator.compute(scene.getViewport(), scene.getViewport());
        t1 = Clock::now();
      }
      value.settings.restriction = false;
      kept = mrv::selectVisibleElements(value, camera, composite, splatting, threads).size();
      const auto t2 = Clock::now();
      value.settings.restriction = true;
      (void)mrv::selectVisibleElements(value, camera, composite, splatting, threads);
      const auto t3 = Clock::now();
      // The whole selection as both engines make it: the above, then the weights and positions
      // that cannot be drawn left out.
      value.settings.restriction = false;
      (void)mrv::selectDensityElements(value, camera, composite, splatting, threads);
      const auto t3b = Clock::now();
      // A node moved (to where it was): every bound is made again.
      layout->setNodeValue(mrv::node(0), layout->getNodeValue(mrv::node(0)));
      const auto t4 = Clock::now();
      (void)splatting.edgeBounds().update(splatting, threads);
      const auto t5 = Clock::now();
      if (r == 0) continue; // the first round faults the records' pages in
      using ms = std::chrono::duration<double, std::milli>;
      selection.push_back(ms(t1 - t0).count());
      visit.push_back(ms(tv - t0).count());
      whole.push_back(ms(t2 - t1).count());
      restricted.push_back(ms(t3 - t2).count());
      bounds.push_back(ms(t5 - t4).count());
      density.push_back(ms(t3b - t3).count());
    }
    const double s = median(selection), v = median(visit), a = median(whole), b = median(restricted),
                 c = median(bounds), d = median(density);
    std::printf("%10u %14.2f %8.1f %9.2f %14.2f %8.1f %14.2f %8.1f %10zu %10.2f %8.1f %9.1f %14.2f %8.1f\n", edges, s,
                s * 1e6 / edges, v, a, a * 1e6 / edges, b, b * 1e6 / edges, kept, c, c * 1e6 / edges,
                double(splatting.edgeBounds().bytes()) / edges, d, d * 1e6 / edges);
    std::fflush(stdout);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("peak resident memory: %.1f MiB\n", u.ru_maxrss / 1024.0);
  return 0;
}
