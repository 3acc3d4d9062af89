#include "BenchExtras.h"
#include "CpuPipeline.h"

#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include "mrv/ColorScale.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlScene.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

CpuScene sceneOfView(const ExtrasContext &c) {
  CpuScene s;
  s.width = c.widget->widthInPixels();
  s.height = c.widget->heightInPixels();
  mrv::GlScene *scene = c.widget->getScene();
  const mrv::Camera &camera = scene->getLayer("Main")->getCamera();
  const mrv::LayoutProperty *layout = scene->getGlGraphComposite()->getInputData()->getElementLayout();
  for (mrv::node n : c.graph->nodes()) {
    const mrv::Coord p = camera.worldTo2DViewport(layout->getNodeValue(n));
    s.nodeX.push_back(p.x);
    s.nodeY.push_back(p.y);
  }
  for (mrv::edge e : c.graph->edges()) {
    s.edgeSource.push_back(c.graph->source(e).id);
    s.edgeTarget.push_back(c.graph->target(e).id);
  }
  s.radius = c.panel->getSplattingRadius();
  s.sigma = c.panel->getSplattingSigma();
  s.logarithmic = c.panel->getMappingType() == LOGARITHMIC;
  const mrv::ColorScale &scale = c.panel->getColorScale();
  for (int i = 0; i < 1024; ++i) {
    const mrv::Color col = scale.getColorAtPos(static_cast<float>(i) / 1023.f);
    for (int k = 0; k < 4; ++k) s.lookup.push_back(col[k]);
  }
  return s;
}

} // namespace

void compareWithCpuPipeline(const ExtrasContext &c) {
  const CpuScene scene = sceneOfView(c);
  CpuPipeline pipeline(scene);
  const unsigned int all = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<unsigned int> threadCounts = all > 2 ? std::vector<unsigned int>{2, all} : std::vector<unsigned int>{all};
  std::vector<double> gl;
  std::map<unsigned int, std::vector<CpuTimes>> cpu;
  pipeline.run(all); // first touch of the images
  for (int round = 0; round < c.frames; ++round) {
    gl.push_back(c.splatFrame());
    for (unsigned int t : threadCounts) cpu[t].push_back(pipeline.run(t));
  }
  std::printf("\nCPU pipeline (plain C++ threads: lines, separable Gaussian, min/max, log or linear + cube root, "
              "lookup), %d interleaved rounds\n",
              c.frames);
  std::printf("%-22s %9s %9s %9s %9s %9s\n", "", "total ms", "lines", "blur", "range", "mapping");
  std::printf("%-22s %9.2f\n", "GL frame cycle", median(gl));
  for (unsigned int t : threadCounts) {
    std::vector<double> total, lines, blur, range, mapping;
    for (const CpuTimes &x : cpu[t]) {
      total.push_back(x.total), lines.push_back(x.lines), blur.push_back(x.blur), range.push_back(x.range);
      mapping.push_back(x.mapping);
    }
    const std::string label = "CPU, " + std::to_string(t) + " threads";
    std::printf("%-22s %9.2f %9.2f %9.2f %9.2f %9.2f\n", label.c_str(), median(total), median(lines), median(blur),
                median(range), median(mapping));
  }
  const CpuTimes &last = cpu[threadCounts.back()].back();
  std::printf("CPU field range %.4g .. %.4g (one-pixel lines; the GL frame's %.4g .. %.4g)\n", last.min, last.max,
              c.component->lastFrame().min, c.component->lastFrame().max);
  std::printf("SUMMARY_CPU gl_ms=%.2f", median(gl));
  for (unsigned int t : threadCounts) {
    std::vector<double> total;
    for (const CpuTimes &x : cpu[t]) total.push_back(x.total);
    std::printf(" cpu%u_ms=%.2f", t, median(total));
  }
  std::printf("\n");
}

} // namespace bench
