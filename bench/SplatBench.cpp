// splat-bench: frame and pass times of the splatting of a seeded random graph, against the
// host's plain drawing of the same elements and against bare passes of the same fetch counts
// (floors), with the render targets' memory. Headless under a virtual X server; see README.md.
#include "BenchExtras.h"
#include "BenchFloors.h"
#include "BenchGraph.h"

#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include "mrv/Camera.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlProfiler.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Options {
  bench::GraphParams graph;
  bool nodesSet = false;
  bool nodesMode = false;
  int width = 1280, height = 800;
  int frames = 30;
  int warmup = 3;
  std::string bump = "off"; // off, 3x3, 5x5, 9x9
  std::string diffuse = "density";
  bool restriction = false;
  int radius = 0; // 0: the panel's default
  double zoom = 1; // about the view's centre, after fitting the graph
  std::string dump; // prefix of raw images written after the last frame
  bool cpu = false;  // the CPU engine side by side with the frame
  std::vector<unsigned int> cpuThreads;
  bool weights = false; // counted and weighted density side by side
  double drag = 0;   // seconds of scripted drag, with and without the navigation preview
  bool settings = false; // the frame after one setting change
  bool overlap = false;  // passes not waited for at their ends (CPU times are then not walls)
};

const char *const usageText =
    "usage: splat-bench [--edges N] [--nodes N] [--nodes-mode] [--size WxH] [--frames F] [--warmup W]\n"
    "                   [--bump off|3x3|5x5|9x9] [--diffuse density|graph|mean] [--edge-kind near|random]\n"
    "                   [--restriction] [--radius R] [--seed S] [--node-size S] [--edge-width W]\n"
    "                   [--zoom Z] [--dump PREFIX] [--cpu] [--cpu-threads 1,2,N] [--weights] [--drag SECONDS]\n"
    "                   [--settings] [--overlap]\n";

[[noreturn]] void usage(const char *why) {
  std::fprintf(stderr, "splat-bench: %s\n%s", why, usageText);
  std::exit(2);
}

Options parse(int argc, char **argv) {
  Options o;
  auto value = [&](int &i) -> std::string {
    if (i + 1 >= argc) usage((std::string("missing value after ") + argv[i]).c_str());
    return argv[++i];
  };
  auto number = [&](int &i) -> long long {
    const std::string v = value(i);
    char *end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    if (!end || *end || n < 0) usage(("not a count: " + v).c_str());
    return n;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--edges") o.graph.edges = static_cast<unsigned int>(number(i));
    else if (a == "--nodes") o.graph.nodes = static_cast<unsigned int>(number(i)), o.nodesSet = true;
    else if (a == "--nodes-mode") o.nodesMode = true;
    else if (a == "--frames") o.frames = std::max(1, static_cast<int>(number(i)));
    else if (a == "--warmup") o.warmup = static_cast<int>(number(i));
    else if (a == "--seed") o.graph.seed = static_cast<std::uint64_t>(number(i));
    else if (a == "--radius") o.radius = static_cast<int>(number(i));
    else if (a == "--restriction") o.restriction = true;
    else if (a == "--dump") o.dump = value(i);
    else if (a == "--cpu") o.cpu = true;
    else if (a == "--cpu-threads") {
      o.cpu = true;
      std::stringstream list(value(i));
      for (std::string item; std::getline(list, item, ',');) o.cpuThreads.push_back(static_cast<unsigned>(std::stoul(item)));
    }
    else if (a == "--weights") o.weights = true;
    else if (a == "--settings") o.settings = true;
    else if (a == "--overlap") o.overlap = true;
    else if (a == "--drag") {
      o.drag = std::stod(value(i));
      if (!(o.drag > 0)) usage("--drag: a positive number of seconds");
    }
    else if (a == "--zoom") {
      o.zoom = std::stod(value(i));
      if (!(o.zoom > 0)) usage("--zoom: a positive factor");
    }
    else if (a == "--node-size") o.graph.nodeSize = std::stof(value(i));
    else if (a == "--edge-width") o.graph.edgeWidth = std::stof(value(i));
    else if (a == "--edge-kind") {
      o.graph.edgeKind = value(i);
      if (o.graph.edgeKind != "near" && o.graph.edgeKind != "random") usage("--edge-kind: near or random");
    } else if (a == "--size") {
      const std::string v = value(i);
      if (std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 2 || o.height < 2)
        usage("--size: WxH");
    } else if (a == "--bump") {
      o.bump = value(i);
      if (o.bump != "off" && o.bump != "3x3" && o.bump != "5x5" && o.bump != "9x9") usage("--bump: off|3x3|5x5|9x9");
    } else if (a == "--diffuse") {
      o.diffuse = value(i);
      if (o.diffuse != "density" && o.diffuse != "graph" && o.diffuse != "mean")
        usage("--diffuse: density|graph|mean");
    } else if (a == "--help" || a == "-h") {
      std::fputs(usageText, stdout);
      std::exit(0);
    }
    else usage(("unknown argument " + a).c_str());
  }
  if (!o.nodesSet) o.graph.nodes = o.nodesMode ? 100000 : std::max(2u, o.graph.edges / 5);
  if (o.nodesMode) o.graph.edges = o.nodesSet ? o.graph.edges : 0;
  return o;
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

long peakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A texture's size in bytes from what GL reports for level 0.
double textureBytes(GLuint tex) {
  if (!tex) return 0;
  GLint w = 0, h = 0, fmt = 0;
  glPushAttrib(GL_TEXTURE_BIT);
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &fmt);
  glPopAttrib();
  const int texel = fmt == GL_RGBA32F ? 16 : 4;
  return double(w) * h * texel;
}

// Writes the raw texels of one more frame's targets and of the view, to compare runs byte for byte.
void dumpImages(const std::string &prefix, mrv::GraphSplattingInteractorComponent &component, mrv::GlMainWidget *widget,
                mrv::GraphSplattingInteractor &interactor) {
  widget->makeCurrent();
  interactor.compute(widget);
  interactor.draw(widget);
  using T = mrv::GraphSplattingInteractorComponent::Texture;
  const int w = widget->widthInPixels(), h = widget->heightInPixels();
  auto save = [&](const std::string &name, int texelBytes, const std::function<void(void *)> &read) {
    std::vector<unsigned char> data(static_cast<size_t>(w) * h * texelBytes);
    read(data.data());
    std::ofstream(prefix + "-" + name + ".raw", std::ios::binary)
        .write(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size()));
  };
  auto texture = [&](GLuint tex, GLenum type) {
    return [tex, type](void *out) {
      glPushAttrib(GL_TEXTURE_BIT);
      glBindTexture(GL_TEXTURE_2D, tex);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, out);
      glPopAttrib();
    };
  };
  glFinish();
  save("density", 16, texture(component.texture(T::Density), GL_FLOAT));
  save("field", 16, texture(component.texture(T::Field), GL_FLOAT));
  save("diffuse", 4, texture(component.texture(T::Diffuse), GL_UNSIGNED_BYTE));
  if (component.lastFrame().bumpmapped) {
    save("normal", 4, texture(component.texture(T::Normal), GL_UNSIGNED_BYTE));
    if (component.lastFrame().graphColors)
      save("colours", 4, texture(component.texture(T::ColorSplat), GL_UNSIGNED_BYTE));
  }
  save("view", 4, [&](void *out) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
  });
  std::printf("dumped %s-*.raw (%dx%d)\n", prefix.c_str(), w, h);
}

} // namespace

int main(int argc, char **argv) {
  const Options opt = parse(argc, argv);
  QApplication app(argc, argv);

  const auto genStart = Clock::now();
  std::unique_ptr<mrv::Graph> graph = bench::makeGraph(opt.graph);
  const double genMs = msSince(genStart);

  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  mrv::GlMainView view(&window);
  layout->addWidget(view.getGlMainWidget());
  mrv::GlMainWidget *widget = view.getGlMainWidget();
  widget->setFixedSize(opt.width, opt.height);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "splat-bench: the window was not exposed (is there an X display?)\n");
    return 1;
  }
  if (widget->widthInPixels() != opt.width || widget->heightInPixels() != opt.height) {
    std::fprintf(stderr, "splat-bench: the widget is %dx%d, not %dx%d (screen too small?)\n", widget->widthInPixels(),
                 widget->heightInPixels(), opt.width, opt.height);
    return 1;
  }
  view.setGraph(graph.get());
  if (opt.zoom != 1)
    widget->getScene()->getLayer("Main")->getCamera().zoomAt(opt.zoom, opt.width / 2.f, opt.height / 2.f);

  mrv::GraphSplattingInteractor interactor(nullptr);
  interactor.construct();
  view.setInteractor(&interactor);
  auto &panel = *static_cast<GraphSplattingInteractorConfigWidget *>(interactor.configurationWidget());
  auto &component = *static_cast<mrv::GraphSplattingInteractorComponent *>(interactor.components().back());
  if (!QTest::qWaitFor([&] { return widget->lastFrameInteractorDrew(); }, 10000)) {
    std::fprintf(stderr, "splat-bench: the splatting never drew\n");
    return 1;
  }

  // Settings, as a user sets them in the panel.
  (opt.nodesMode ? panel.nodeSplattingRB : panel.edgeSplattingRB)->setChecked(true);
  panel.edgeSplattingRestrictionCB->setChecked(opt.restriction);
  if (opt.radius > 0) panel.diffuseRadiusSP->setValue(opt.radius);
  panel.bumpmapGB->setChecked(opt.bump != "off");
  if (opt.bump == "3x3") panel.normalMapFilterCB->setCurrentIndex(0);
  else if (opt.bump == "5x5") panel.normalMapFilterCB->setCurrentIndex(1);
  else if (opt.bump == "9x9") panel.normalMapFilterCB->setCurrentIndex(4);
  (opt.diffuse == "graph"   ? panel.graphColorsRB
   : opt.diffuse == "mean" ? panel.meanGraphColorsRB
                            : panel.densityColorMappingRB)
      ->setChecked(true);
  QApplication::processEvents();

  const int w = opt.width, h = opt.height;
  mrv::GlGraphComposite *composite = widget->getScene()->getGlGraphComposite();
  mrv::Camera &camera = widget->getScene()->getLayer("Main")->getCamera();

  // Floors at the same size, fed with the frame's own textures (names stable once drawn).
  const int gradientFetches = opt.bump == "3x3" ? 9 : opt.bump == "5x5" ? 25 : opt.bump == "9x9" ? 145 : 0;
  bench::FloorConfig fc;
  fc.widget = widget;
  fc.width = w;
  fc.height = h;
  fc.blurRadius = panel.getSplattingRadius();
  fc.gradientFetches = gradientFetches;
  fc.diffuse = opt.nodesMode ? "density" : opt.diffuse; // the graph-colour condition needs edges
  fc.bumpmap = opt.bump != "off";
  widget->makeCurrent();
  bench::Floors floors(fc);
  if (!floors.failure().empty()) {
    std::fprintf(stderr, "splat-bench: the floors' targets: %s\n", floors.failure().c_str());
    return 1;
  }
  using T = mrv::GraphSplattingInteractorComponent::Texture;
  bench::FloorInputs in;
  in.density = component.texture(T::Density);
  in.field = component.texture(T::Field);
  in.colorScale = component.texture(T::ColorScale);
  in.height = component.texture(T::Height);
  in.normal = component.texture(T::Normal);
  in.diffuse = component.texture(T::Diffuse);

  // The splatting's frame cycle, as the widget runs it after drawing the scene.
  auto splatFrame = [&] {
    widget->makeCurrent();
    glFinish();
    // Whole frames: the same view would otherwise reuse its field.
    component.discardKeptField();
    const auto t0 = Clock::now();
    interactor.compute(widget);
    interactor.draw(widget);
    return msSince(t0);
  };

  // The host's plain, batched drawing into the view: of the same elements, and of the whole graph.
  const mrv::GlGraphRenderingParameters original = composite->getRenderingParameters();
  mrv::GlGraphRenderingParameters only = original;
  only.setDisplayEdges(!opt.nodesMode);
  only.setDisplayNodes(opt.nodesMode);
  auto plainDraw = [&](const mrv::GlGraphRenderingParameters &p, const char *scopeName) {
    composite->setRenderingParameters(p);
    widget->makeCurrent();
    glViewport(0, 0, w, h);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    const auto t0 = Clock::now();
    {
      mrv::GlProfileScope scope(scopeName);
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      camera.initGl();
      composite->draw(&camera);
      glPopAttrib();
    }
    glFinish();
    const double ms = msSince(t0);
    composite->setRenderingParameters(original);
    return ms;
  };

  auto floorFrame = [&] {
    widget->makeCurrent();
    glFinish();
    const auto t0 = Clock::now();
    floors.runFrame(in);
    const double ms = msSince(t0);
    floors.runSquareReduction(in);
    return ms;
  };

  // Interleaved, so that the load of a shared machine weighs on every figure alike.
  std::vector<double> frameFaults;
  std::vector<double> frameMs, plainMs, plainAllMs, floorFrameMs;
  mrv::GlProfiler &profiler = mrv::GlProfiler::instance();
  for (int f = 0; f < opt.warmup + opt.frames; ++f) {
    if (f == opt.warmup) {
      profiler.setEnabled(true);
      profiler.setWaitAtEnd(!opt.overlap);
      profiler.clear();
    }
    const long faults0 = minorFaults();
    const double frame = splatFrame();
    if (f >= opt.warmup) frameFaults.push_back(static_cast<double>(minorFaults() - faults0));
    profiler.collect();
    const double plainOnly = plainDraw(only, "plain view");
    const double plainAll = plainDraw(original, "plain view, whole graph");
    profiler.collect();
    const double floor = floorFrame();
    profiler.collect();
    if (f < opt.warmup) continue;
    frameMs.push_back(frame);
    plainMs.push_back(plainOnly);
    plainAllMs.push_back(plainAll);
    floorFrameMs.push_back(floor);
  }
  profiler.setEnabled(false);
  profiler.setWaitAtEnd(false);
  const auto gpu = profiler.gpuTimes();
  const auto cpu = profiler.cpuTimes();
  const bool timerQueries = !gpu.empty();
  const auto &frameGpu = gpu, &frameCpu = cpu, &plainGpu = gpu, &plainCpu = cpu, &floorGpu = gpu;

  auto med = [](const std::map<std::string, std::vector<double>> &m, const std::string &k) {
    auto it = m.find(k);
    return it == m.end() ? -1.0 : median(it->second);
  };

  // Report.
  const char *lpThreads = std::getenv("LP_NUM_THREADS");
  std::printf("splat-bench\n");
  std::printf("machine: %s, %u hardware threads, GL renderer %s, LP_NUM_THREADS=%s\n", cpuModel().c_str(),
              std::thread::hardware_concurrency(), reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
              lpThreads ? lpThreads : "(unset)");
  std::printf("graph: %u nodes, %u edges (%s edges, seed %llu), generated in %.0f ms\n", graph->numberOfNodes(),
              graph->numberOfEdges(), opt.graph.edgeKind.c_str(), static_cast<unsigned long long>(opt.graph.seed),
              genMs);
  std::printf("view: %dx%d, zoom %g, %s splatting, bump %s, diffuse %s, radius %d, restriction %s; %d frames after %d "
              "warm-up\n",
              w, h, opt.zoom, opt.nodesMode ? "node" : "edge", opt.bump.c_str(), opt.diffuse.c_str(),
              panel.getSplattingRadius(), opt.restriction ? "on" : "off", opt.frames, opt.warmup);
  if (!timerQueries) std::printf("note: no GL timer queries on this context: GPU times are missing\n");

  const double frame = median(frameMs);
  std::printf("\nframe (splatting frame cycle, wall): median %.2f ms (min %.2f, max %.2f)\n", frame,
              *std::min_element(frameMs.begin(), frameMs.end()), *std::max_element(frameMs.begin(), frameMs.end()));

  std::vector<std::string> passes = floors.passes();
  // Passes without a floor of their own: the edge colour drawing is geometry, like the density.
  if (frameGpu.count("edge colours")) passes.insert(passes.begin() + 1, "edge colours");
  // The density's floor is a float copy (every pixel of its target written once); what its
  // geometry costs is told by the plain view below.
  // Without --overlap the profiler waits at the end of each pass: its CPU time is its wall time.
  const char *cpuColumn = opt.overlap ? "CPU ms" : "wall ms";
  const char *cpuWord = opt.overlap ? "CPU" : "wall";
  std::printf("\n%-16s %10s %10s %10s %8s\n", "pass", "GPU ms", cpuColumn, "floor ms", "ratio");
  double floorSum = 0, passGpuSum = 0;
  for (const std::string &p : passes) {
    const double g = med(frameGpu, p), c = med(frameCpu, p), fl = med(floorGpu, "floor " + p);
    if (fl > 0) floorSum += fl;
    if (g > 0) passGpuSum += g;
    std::printf("%-16s %10.2f %10.2f", p.c_str(), g, c);
    if (fl > 0) std::printf(" %10.2f %8.2f", fl, g / fl);
    else std::printf(" %10s %8s", "-", "-");
    std::printf("\n");
  }
  const double floorFrameMed = median(floorFrameMs);
  std::printf("sum of passes (GPU) %.2f ms; sum of floors (GPU) %.2f ms; floor frame (wall) %.2f ms\n", passGpuSum,
              floorSum, floorFrameMed);
  std::printf("frame / sum of floors: %.2f; frame / floor frame (wall): %.2f\n", frame / floorSum,
              frame / floorFrameMed);

  const double reduction = med(frameGpu, "reduction"), chainFloor = med(floorGpu, "floor reduction"),
               squareFloor = med(floorGpu, "floor reduction square");
  // Each frame's reduction against the floors of the same iteration: a load that drifts
  // between iterations weighs on both sides of each ratio alike.
  const auto pairedRatio = [&](const std::string &pass, const std::string &floor) {
    const auto p = gpu.find(pass), f = gpu.find(floor);
    std::vector<double> r;
    if (p == gpu.end() || f == gpu.end() || p->second.size() != f->second.size()) return -1.0;
    for (size_t i = 0; i < p->second.size(); ++i)
      if (f->second[i] > 0) r.push_back(p->second[i] / f->second[i]);
    return median(r);
  };
  const double chainRatio = pairedRatio("reduction", "floor reduction"),
               squareRatio = pairedRatio("reduction", "floor reduction square");
  std::printf("\nreduction (GPU): %.2f ms; W x H chain floor %.2f ms (ratio %.2f, per iteration %.2f); S x S square "
              "floor %.2f ms (ratio %.2f, per iteration %.2f)\n",
              reduction, chainFloor, reduction / chainFloor, chainRatio, squareFloor, reduction / squareFloor,
              squareRatio);

  // The density pass's steps come from the component's nested scopes, timed on the CPU only.
  const double sel = med(frameCpu, "density selection"), calls = med(frameCpu, "density drawing");
  const double plain = median(plainMs), plainAll = median(plainAllMs);
  const double densG = med(frameGpu, "density"), densC = med(frameCpu, "density");
  const double plainG = med(plainGpu, "plain view"), plainC = med(plainCpu, "plain view");
  std::printf("\ndensity pass (in the frame): GPU %.2f ms, %s %.2f ms (CPU of its steps: selection %.2f, drawing calls %.2f)\n",
              densG, cpuWord, densC, sel, calls);
  std::printf("plain view, same elements: %.2f ms (CPU %.2f, GPU %.2f); whole graph (nodes and edges) %.2f ms\n", plain,
              plainC, plainG, plainAll);
  std::printf("density / plain view: %.2f (wall%s)\n", densC / plain,
              opt.overlap ? ": not a wall with --overlap, CPU of the calls only" : ", clear to the last fragment");
  std::printf("frame / (sum of floors + plain view of the elements): %.2f\n", frame / (floorSum + plain));

  // Render targets: 64 B/px density target, 12 B/px diffuse/height/normal, 12 + 4 B/px colour
  // splatting with its depth-stencil buffer, 32 B per texel of the S x S reduction square.
  const double px = double(w) * h, S = floors.reductionSide();
  const double targets = px * (64 + 12 + 12 + 4) + 32.0 * S * S;
  widget->makeCurrent();
  const double seen = 4 * textureBytes(component.texture(T::Density)) + textureBytes(component.texture(T::Diffuse)) +
                      textureBytes(component.texture(T::Height)) + textureBytes(component.texture(T::Normal)) +
                      3 * textureBytes(component.texture(T::ColorSplat));
  std::printf("\nrender targets: %.1f MiB (density %.1f, diffuse/height/normal %.1f, colour splatting %.1f, "
              "reduction %dx%d %.1f)\n",
              targets / 1048576.0, px * 64 / 1048576.0, px * 12 / 1048576.0, px * 16 / 1048576.0, int(S), int(S),
              32.0 * S * S / 1048576.0);
  std::printf("  full-size textures as GL reports them: %.1f MiB (expected %.1f)\n", seen / 1048576.0,
              px * (64 + 12 + 12) / 1048576.0);
  std::printf("peak resident memory: %.1f MiB; minor page faults per frame: %.0f (median)\n", peakRssKiB() / 1024.0,
              median(frameFaults));

  // One line for scripts.
  std::printf("\nSUMMARY edges=%u nodes=%u mode=%s size=%dx%d bump=%s diffuse=%s frame_ms=%.2f", graph->numberOfEdges(),
              graph->numberOfNodes(), opt.nodesMode ? "nodes" : "edges", w, h, opt.bump.c_str(), opt.diffuse.c_str(),
              frame);
  for (const std::string &p : passes) {
    std::string key = p;
    std::replace(key.begin(), key.end(), ' ', '_');
    std::printf(" %s_gpu=%.2f", key.c_str(), med(frameGpu, p));
    const double fl = med(floorGpu, "floor " + p);
    if (fl > 0) std::printf(" %s_floor=%.2f", key.c_str(), fl);
  }
  std::printf(" reduction_square_floor=%.2f reduction_chain_ratio=%.2f reduction_square_ratio=%.2f", squareFloor,
              chainRatio, squareRatio);
  std::printf(" density_cpu=%.2f selection_ms=%.2f drawing_ms=%.2f plain_ms=%.2f density_plain_ratio=%.2f "
              "floor_sum=%.2f frame_floor_ratio=%.2f frame_floor_plain_ratio=%.2f targets_mib=%.1f rss_mib=%.1f "
              "faults=%.0f\n",
              densC, sel, calls, plain, densC / plain, floorSum, frame / floorSum, frame / (floorSum + plain),
              targets / 1048576.0, peakRssKiB() / 1024.0, median(frameFaults));

  if (!opt.dump.empty()) dumpImages(opt.dump, component, widget, interactor);

  bench::ExtrasContext extras;
  extras.graph = graph.get();
  extras.widget = widget;
  extras.panel = &panel;
  extras.component = &component;
  extras.frames = opt.frames;
  extras.splatFrame = splatFrame;
  extras.cpuThreads = opt.cpuThreads;
  if (opt.cpu) bench::compareWithCpuEngine(extras);
  if (opt.weights) bench::compareWeights(extras);
  if (opt.settings) bench::measureSettingChanges(extras);
  if (opt.drag > 0) bench::measureDrag(extras, opt.drag);

  view.setInteractor(nullptr);
  return 0;
}
