// density-bench: the CPU engine's density stage alone, without GL or a display: the host's
// element geometry projected to window coordinates (DensityGeometry), then the rasteriser at 1,
// 2 and all threads, then the float conversion, on the benchmark's seeded graphs or the airline
// network, with the covered pixels of each frame beside the times.
//   density-bench [--graph random|airlines] [--edges N] [--edge-kind near|random] [--size WxH]
//                 [--frames F] [--nodes-mode] [--widen F] [--colors] [--threads T[,T...]]
#include "BenchGraph.h"
#include "BenchSample.h"

#include "core/GraphReader.h"
#include "engine/DensityRaster.h"
#include "mrv/Camera.h"
#include "mrv/DensityGeometry.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlGraphRenderingParameters.h"
#include "mrv/GlScene.h"

#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Milliseconds of CPU time the process has used (all its threads).
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

[[noreturn]] void usage(const char *why) {
  std::fprintf(stderr,
               "density-bench: %s\nusage: density-bench [--graph random|airlines] [--edges N] [--edge-kind near|random]"
               " [--size WxH] [--frames F] [--nodes-mode] [--widen F] [--colors] [--threads T[,T...]]\n",
               why);
  std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  std::string graphKind = "random", edgeKind = "near";
  unsigned edges = 100000;
  int width = 1280, height = 800, frames = 9;
  bool nodesMode = false, colors = false;
  float widen = 1.f;
  std::vector<unsigned> threadCounts = {1, 2, splat::resolveThreads(0)};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char * {
      if (i + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--graph") graphKind = next();
    else if (a == "--edges") edges = static_cast<unsigned>(std::strtoul(next(), nullptr, 10));
    else if (a == "--edge-kind") edgeKind = next();
    else if (a == "--size") {
      if (std::sscanf(next(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1) usage("bad --size");
    } else if (a == "--frames") frames = std::max(1, std::atoi(next()));
    else if (a == "--nodes-mode") nodesMode = true;
    else if (a == "--colors") colors = true;
    else if (a == "--widen") widen = static_cast<float>(std::atof(next()));
    else if (a == "--threads") {
      threadCounts.clear();
      std::stringstream s(next());
      for (std::string t; std::getline(s, t, ',');) threadCounts.push_back(static_cast<unsigned>(std::stoul(t)));
    } else usage(("unknown option " + a).c_str());
  }

  std::unique_ptr<mrv::Graph> graph;
  if (graphKind == "airlines") {
    graph = bench::loadAirlineSample();
  } else {
    bench::GraphParams gp;
    gp.edges = edges;
    gp.nodes = nodesMode ? edges : std::max(2u, edges / 5);
    gp.edgeKind = edgeKind;
    graph = bench::makeGraph(gp);
  }
  auto *layout = graph->getProperty<mrv::LayoutProperty>("viewLayout");
  auto *size = graph->getProperty<mrv::SizeProperty>("viewSize");
  // The density pass draws every element white; the widened edges of the colour pass are the
  // edge sizes times the factor (20 at the panel's defaults).
  mrv::ColorProperty white(graph.get(), "");
  white.setAllNodeValue(mrv::Color(255, 255, 255, 255));
  white.setAllEdgeValue(mrv::Color(255, 255, 255, 255));
  mrv::SizeProperty widened(graph.get(), "");
  widened.copyFrom(*size);
  if (widen != 1.f)
    for (mrv::edge e : graph->edges()) widened.setEdgeValue(e, size->getEdgeValue(e) * widen);
  mrv::GlGraphRenderingParameters parameters;
  // --colors: the colour sums of the mean-colour diffuse source, four channels of the view's colours.
  mrv::GlGraphInputData data(graph.get(), &parameters, layout, &widened,
                             colors ? graph->getProperty<mrv::ColorProperty>("viewColor") : &white);
  const unsigned channels = colors ? 4 : 1;

  mrv::GlScene scene;
  scene.setViewport(0, 0, width, height);
  mrv::Camera camera(&scene, true);
  mrv::BoundingBox box;
  for (mrv::node n : graph->nodes()) box.expand(layout->getNodeValue(n));
  camera.fit(box);

  std::printf("density-bench: %s, %u nodes, %u edges, %s, %dx%d, widen %g, %u hardware threads, load ",
              graphKind.c_str(), graph->numberOfNodes(), graph->numberOfEdges(), nodesMode ? "nodes" : "edges", width,
              height, widen, std::thread::hardware_concurrency());
  if (FILE *f = std::fopen("/proc/loadavg", "r")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, f)) std::printf("%s", buf);
    std::fclose(f);
  }

  std::vector<unsigned> ids;
  if (nodesMode)
    for (mrv::node n : graph->nodes()) ids.push_back(n.id);
  else
    for (mrv::edge e : graph->edges()) ids.push_back(e.id);

  // Per thread count: wall and process CPU time of each step of the stage.
  const size_t nk = threadCounts.size();
  std::vector<std::vector<double>> geometryMs(nk), rasterMs(nk), floatMs(nk), cpuMs(nk);
  splat::RasterStats stats;
  std::size_t nonzero = 0, triangles = 0, lines = 0, points = 0;
  splat::FixedImage image(width, height, channels);
  // One of each per thread count, as a viewer keeps them from frame to frame.
  std::vector<mrv::DensityParts> partsOf(nk);
  std::vector<splat::DensityRasterizer> rasterizers(nk);
  std::vector<std::unique_ptr<splat::Workers>> pools;
  for (unsigned t : threadCounts) pools.push_back(std::make_unique<splat::Workers>(t));
  std::vector<float> density;
  for (int f = 0; f < frames; ++f) {
    // Thread counts in turn within each frame, so that the machine's changing load weighs on all.
    for (size_t k = 0; k < nk; ++k) {
      splat::Workers &workers = *pools[k];
      const double c0 = cpuNow();
      const auto t0 = Clock::now();
      mrv::DensityParts &parts = partsOf[k];
      if (nodesMode) mrv::collectNodes(camera, &data, ids, channels, parts, workers);
      else mrv::collectEdges(camera, &data, ids, channels, parts, workers);
      const auto t1 = Clock::now();
      splat::RasterOptions o;
      o.workers = &workers;
      // Cleared, drawn and converted to floats band by band, as the engine's frame does: the
      // conversion is in the raster's time.
      stats = rasterizers[k].draw(parts.pointers(), image, density, o);
      const auto t2 = Clock::now();
      const auto t3 = Clock::now();
      cpuMs[k].push_back(cpuNow() - c0);
      geometryMs[k].push_back(ms(t0, t1));
      rasterMs[k].push_back(ms(t1, t2));
      floatMs[k].push_back(ms(t2, t3));
      if (f == 0 && k == 0) {
        for (std::size_t i = 0; i < density.size(); i += channels) nonzero += density[i] != 0.f || density[i + channels - 1] != 0.f;
        for (const splat::DensityElements &p : parts.parts)
          triangles += p.triangleCount(), lines += p.lineCount(), points += p.pointCount();
      }
    }
  }
  std::printf("primitives: %zu triangles, %zu lines, %zu points; %llu fragments (covered pixels counted per "
              "primitive), %zu pixels non-zero of %d\n",
              triangles, lines, points, static_cast<unsigned long long>(stats.fragments), nonzero, width * height);
  std::printf("%8s %12s %12s %12s %12s %12s\n", "threads", "geometry ms", "raster ms", "to float ms", "stage ms",
              "stage CPU ms");
  for (size_t k = 0; k < nk; ++k)
    std::printf("%8u %12.2f %12.2f %12.2f %12.2f %12.2f\n", threadCounts[k], median(geometryMs[k]), median(rasterMs[k]),
                median(floatMs[k]), median(geometryMs[k]) + median(rasterMs[k]) + median(floatMs[k]), median(cpuMs[k]));
  std::printf("SUMMARY graph=%s edges=%u widen=%g channels=%u fragments=%llu nonzero=%zu", graphKind.c_str(),
              graph->numberOfEdges(), widen, channels, static_cast<unsigned long long>(stats.fragments), nonzero);
  for (size_t k = 0; k < nk; ++k)
    std::printf(" geometry%u_ms=%.2f raster%u_ms=%.2f float%u_ms=%.2f", threadCounts[k], median(geometryMs[k]),
                threadCounts[k], median(rasterMs[k]), threadCounts[k], median(floatMs[k]));
  std::printf("\n");
  return 0;
}
