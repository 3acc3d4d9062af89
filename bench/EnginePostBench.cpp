// The CPU engine's passes after the density, stage by stage, at several thread counts, on a
// density of random lines; each stage is set against the time its memory traffic takes at the
// machine's measured copy bandwidth.
#include "engine/PostFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
  int width = 1280, height = 800, frames = 15, lines = 100000;
  std::vector<unsigned> threads;
  unsigned seed = 1;
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: engine-post-bench [--size WxH] [--frames N] [--lines N] [--threads 1,2,15] [--seed S]\n");
  std::exit(2);
}

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--size") {
      if (std::sscanf(value().c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0) usage();
    } else if (a == "--frames") o.frames = std::max(1, std::atoi(value().c_str()));
    else if (a == "--lines") o.lines = std::max(0, std::atoi(value().c_str()));
    else if (a == "--seed") o.seed = static_cast<unsigned>(std::atoi(value().c_str()));
    else if (a == "--threads") {
      std::stringstream s(value());
      std::string t;
      while (std::getline(s, t, ',')) o.threads.push_back(static_cast<unsigned>(std::max(1, std::atoi(t.c_str()))));
    } else usage();
  }
  if (o.threads.empty()) o.threads = {1, 2, std::max(1u, std::thread::hardware_concurrency())};
  return o;
}

// One-pixel lines of random ends and colours, counted per pixel, as a density pass of thin
// edges leaves them, with the colour sums and the last-drawn colours of the same lines.
splat::DensityMaps makeMaps(const Options &o, long long *covered) {
  splat::DensityMaps m;
  m.density = splat::FloatImage(o.width, o.height, 0.f);
  m.colorSum = splat::Rgba32fImage(o.width, o.height, splat::Rgba32f{0, 0, 0, 0});
  m.edgeColors = splat::Rgba8Image(o.width, o.height, splat::Rgba8{0, 0, 0, 0});
  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<float> ux(0.f, float(o.width)), uy(0.f, float(o.height)), len(-150.f, 150.f);
  for (int l = 0; l < o.lines; ++l) {
    const float x0 = ux(rng), y0 = uy(rng), x1 = x0 + len(rng), y1 = y0 + len(rng);
    const splat::Rgba8 c{static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                         static_cast<unsigned char>(rng()), 255};
    const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int s = 0; s <= steps; ++s) {
      const int x = static_cast<int>(x0 + (x1 - x0) * s / steps), y = static_cast<int>(y0 + (y1 - y0) * s / steps);
      if (x < 0 || y < 0 || x >= o.width || y >= o.height) continue;
      m.density.at(x, y) += 1.f;
      for (int k = 0; k < 4; ++k) m.colorSum.at(x, y)[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)] / 255.f;
      m.edgeColors.at(x, y) = c;
    }
  }
  *covered = std::count_if(m.density.pixels.begin(), m.density.pixels.end(), [](float d) { return d != 0.f; });
  return m;
}

splat::FrameValue frameValue(const Options &o) {
  splat::FrameValue v;
  splat::SplatSettings &s = v.settings;
  // The panel's defaults.
  s.radius = 5;
  s.sigma = 3;
  s.ambient = {51, 51, 51, 255};
  s.diffuse = {204, 204, 204, 255};
  s.specular = {150, 150, 150, 255};
  s.useSpecular = true;
  s.specularExponent = 32;
  s.scaleFactor = 10;
  s.normalFilter = splat::NormalFilter::Filter9x9;
  s.adjustToZoom = true;
  s.colorScale.resize(1024);
  for (int i = 0; i < 1024; ++i)
    s.colorScale[static_cast<std::size_t>(i)] = {static_cast<unsigned char>(i / 4), static_cast<unsigned char>(i % 256),
                                                 static_cast<unsigned char>(255 - i / 4), 255};
  v.inputs.width = o.width;
  v.inputs.height = o.height;
  v.inputs.background = {255, 255, 255, 255};
  v.inputs.convolutionRadius = 5;
  return v;
}

struct Scenario {
  const char *name;
  std::function<void(splat::SplatSettings &)> set;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Bytes a second one thread set copies through memory (median of a few 64 MB copies, each
// thread its own slice); reading and writing both count.
double copyBandwidth(splat::Workers &workers) {
  const std::size_t n = 64u << 20;
  std::vector<char> a(n, 1), b(n, 0);
  std::vector<double> rates;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const int pieces = static_cast<int>(workers.threads());
    workers.run(pieces, [&](int i, unsigned) {
      const std::size_t begin = n / pieces * i, end = i + 1 == pieces ? n : n / pieces * (i + 1);
      std::memcpy(b.data() + begin, a.data() + begin, end - begin);
    });
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rates.push_back(2.0 * n / s);
  }
  return median(rates);
}

struct PassBuffers {
  splat::FloatImage field, firstPass, padded;
  splat::MappedField mapped;
  splat::Rgba8Image means, colorSplat, normals, image;
};

// The passes one after the other over whole images, each timed alone, into buffers kept from
// frame to frame.
splat::StageTimes passByPass(const splat::FrameValue &v, const splat::DensityMaps &maps, splat::Workers &workers,
                             PassBuffers &b) {
  using clock = std::chrono::steady_clock;
  const splat::SplatSettings &s = v.settings;
  splat::StageTimes t;
  auto mark = clock::now();
  const auto lap = [&] {
    const auto now = clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
  };
  const auto start = mark;
  const std::vector<float> kernel = splat::gaussianKernel(splat::blurRadius(v), s.sigma);
  splat::blurField(maps.density, kernel, workers, b.field, b.firstPass);
  t.blur = lap();
  const splat::Range range = splat::fieldRange(b.field, workers);
  t.reduction = lap();
  splat::mapField(b.field, s, range, s.bumpmap, workers, b.mapped);
  t.colorMapping = lap();
  const splat::Rgba8Image *lit = &b.mapped.diffuse;
  if (s.graphColorCondition()) {
    const splat::Rgba8Image *colors = &maps.edgeColors;
    if (s.diffuseSource == splat::DiffuseSource::MeanGraphColors) {
      splat::meanColors(maps.density, maps.colorSum, false, workers, b.means);
      colors = &b.means;
    }
    t.meanColors = lap();
    splat::blurColors(*colors, kernel, workers, b.colorSplat);
    t.colorBlur = lap();
    lit = &b.colorSplat;
  }
  if (s.bumpmap) {
    splat::normalMap(b.mapped.height, s.normalFilter, s.scaleFactor, workers, b.normals, b.padded);
    t.normalMap = lap();
    splat::viewUnderneath(v, nullptr, workers, b.image);
    splat::lightOver(b.image, b.normals, *lit, splat::lightingOf(s), workers);
    t.lighting = lap();
  } else {
    splat::viewUnderneath(v, nullptr, workers, b.image);
    splat::blendOver(b.image, b.mapped.diffuse, workers);
    t.composition = lap();
  }
  t.total = std::chrono::duration<double, std::milli>(clock::now() - start).count();
  return t;
}

} // namespace

int main(int argc, char **argv) {
  const Options o = parse(argc, argv);
  long long covered = 0;
  const splat::DensityMaps maps = makeMaps(o, &covered);
  const double pixels = double(o.width) * o.height;
  std::printf("engine-post-bench: %dx%d, %d lines, %lld covered pixels (%.1f %%), %d frames\n", o.width, o.height, o.lines,
              covered, 100.0 * covered / pixels, o.frames);

  const Scenario scenarios[] = {
      {"relief off", [](splat::SplatSettings &s) { s.bumpmap = false; }},
      {"relief 9x9", [](splat::SplatSettings &s) { s.bumpmap = true; }},
      {"relief Sobel 3x3", [](splat::SplatSettings &s) { s.bumpmap = true, s.normalFilter = splat::NormalFilter::Sobel3x3; }},
      {"relief 9x9, graph colours", [](splat::SplatSettings &s) { s.bumpmap = true, s.diffuseSource = splat::DiffuseSource::GraphColors; }},
      {"relief 9x9, mean colours", [](splat::SplatSettings &s) { s.bumpmap = true, s.diffuseSource = splat::DiffuseSource::MeanGraphColors; }},
  };
  // Bytes each stage must move at least, per pixel: its inputs read once, its outputs written
  // once. The frame runs two sweeps (the field, then the images); the passes one by one are
  // timed too, for where the time goes.
  struct Stage {
    const char *name;
    double splat::StageTimes::*time;
    std::function<double(const splat::SplatSettings &)> bytes;
  };
  const auto fixed = [](double b) { return [b](const splat::SplatSettings &) { return b; }; };
  const Stage sweeps[] = {
      // density in, its copy and the field out
      {"field sweep", &splat::StageTimes::blur, fixed(12)},
      {"mean colours", &splat::StageTimes::meanColors, fixed(24)}, // density, colour sums, means
      {"colour blur", &splat::StageTimes::colorBlur, fixed(8)},    // colours, result
      // field in; diffuse and view out; with the relief heights and normals out, graph colours in
      {"image sweep", &splat::StageTimes::composition,
       [](const splat::SplatSettings &s) { return 12.0 + (s.bumpmap ? 8 : 0) + (s.graphColorCondition() ? 4 : 0); }},
      {"total", &splat::StageTimes::total, fixed(0)},
  };
  const Stage passes[] = {
      {"blur", &splat::StageTimes::blur, fixed(16)},          // density, first pass out and in, field
      {"reduction", &splat::StageTimes::reduction, fixed(4)}, // field
      {"colour mapping", &splat::StageTimes::colorMapping,    // field, diffuse, heights
       [](const splat::SplatSettings &s) { return s.bumpmap ? 12.0 : 8.0; }},
      {"mean colours", &splat::StageTimes::meanColors, fixed(24)},
      {"colour blur", &splat::StageTimes::colorBlur, fixed(8)},
      {"normal map", &splat::StageTimes::normalMap, fixed(8)}, // heights, normals
      {"lighting", &splat::StageTimes::lighting,               // view laid, normals, diffuse, view in and out
       [](const splat::SplatSettings &s) { return s.graphColorCondition() ? 20.0 : 16.0; }},
      {"composition", &splat::StageTimes::composition, fixed(16)}, // view laid, diffuse, view in and out
      {"total", &splat::StageTimes::total, fixed(0)},
  };

  std::vector<std::unique_ptr<splat::Workers>> pools;
  std::vector<double> bandwidth;
  for (unsigned t : o.threads) {
    pools.push_back(std::make_unique<splat::Workers>(t));
    bandwidth.push_back(copyBandwidth(*pools.back()));
  }
  const std::size_t S = std::size(scenarios), T = o.threads.size();
  std::vector<std::vector<splat::StageTimes>> times(S * T);
  // One frame each, drawn into again and again as a viewer does.
  std::vector<splat::Frame> frames(S * T);
  std::vector<PassBuffers> passFrames(S * T);
  std::vector<std::vector<splat::StageTimes>> passTimes(S * T);
  const splat::FrameValue base = frameValue(o);
  for (int f = 0; f < o.frames + 1; ++f)
    for (std::size_t t = 0; t < T; ++t)
      for (std::size_t s = 0; s < S; ++s) {
        splat::FrameValue v = base;
        scenarios[s].set(v.settings);
        splat::Frame &frame = frames[s * T + t];
        splat::finish(v, maps, splat::emptyRange(), *pools[t], nullptr, frame);
        const splat::StageTimes one = passByPass(v, maps, *pools[t], passFrames[s * T + t]);
        if (f > 0) { // the first round warms up
          times[s * T + t].push_back(frame.times);
          passTimes[s * T + t].push_back(one);
        }
      }

  for (std::size_t t = 0; t < T; ++t)
    std::printf("copy bandwidth, %u threads: %.1f GB/s\n", o.threads[t], bandwidth[t] / 1e9);
  for (std::size_t s = 0; s < S; ++s) {
    // The maps the frame reads (the caller's) count too: the density, and the colours the
    // scenario reads.
    const splat::SplatSettings &set = [&] {
      static splat::FrameValue v;
      v = base;
      scenarios[s].set(v.settings);
      return std::cref(v.settings);
    }();
    double inputs = 4;
    if (set.graphColorCondition())
      inputs += set.diffuseSource == splat::DiffuseSource::MeanGraphColors ? 16 : 4;
    std::printf("\n%s: %.1f bytes a pixel (frame %.1f, maps %.0f)\n", scenarios[s].name,
                splat::workingSetBytes(frames[s * T]) / pixels + inputs, splat::workingSetBytes(frames[s * T]) / pixels,
                inputs);
    const auto table = [&](const char *title, const Stage *first, const Stage *end,
                           const std::vector<std::vector<splat::StageTimes>> &measured) {
      std::printf("%s, median ms (floor ms at the copy bandwidth)\n%-16s", title, "stage");
      for (unsigned t : o.threads) std::printf("  %9u thr", t);
      std::printf("\n");
      for (const Stage *st = first; st != end; ++st) {
        std::vector<double> m(T);
        bool ran = false;
        for (std::size_t t = 0; t < T; ++t) {
          std::vector<double> v;
          for (const splat::StageTimes &x : measured[s * T + t]) v.push_back(x.*(st->time));
          m[t] = median(v);
          ran = ran || m[t] > 0;
        }
        if (!ran) continue;
        const double bytes = st->bytes(set);
        std::printf("%-16s", st->name);
        for (std::size_t t = 0; t < T; ++t) {
          if (bytes > 0) std::printf("  %5.2f (%4.2f)", m[t], bytes * pixels / bandwidth[t] * 1e3);
          else std::printf("  %5.2f       ", m[t]);
        }
        std::printf("\n");
      }
    };
    table("frame", std::begin(sweeps), std::end(sweeps), times);
    table("passes one by one", std::begin(passes), std::end(passes), passTimes);
  }
  return 0;
}
