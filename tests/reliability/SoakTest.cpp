// Soak: 2,000 frames of one small view with seeded random settings changes and resizes. After a
// warm-up the GL objects alive stay exactly as many, and resident memory stays within a bound.
#include "ReliabilitySupport.h"

#include "mrv/GlShaderProgram.h"

#include <QCoreApplication>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <malloc.h>
#include <vector>

using namespace reliability;
using testsupport::TestGraph;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using Panel = GraphSplattingInteractorConfigWidget;

// One random change of one control, within the values a user can give it.
void changeOneSetting(Panel &p, std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const QSignalBlocker quiet(&p);
  switch (pick(0, 11)) {
  case 0: (pick(0, 1) ? p.edgeSplattingRB : p.nodeSplattingRB)->setChecked(true); break;
  case 1: (pick(0, 1) ? p.logMappingRB : p.linearMappingRB)->setChecked(true); break;
  case 2: p.diffuseSplattingGB->setChecked(pick(0, 3) != 0); break;
  case 3: p.diffuseRadiusSP->setValue(pick(1, 12)); break;
  case 4: p.edgesSplattingSigmaSP->setValue(pick(0, 100) / 10.0); break;
  case 5: p.bumpmapGB->setChecked(pick(0, 2) != 0); break;
  case 6: p.normalMapFilterCB->setCurrentIndex(pick(0, 4)); break;
  case 7: p.scaleFactorSP->setValue(pick(-100, 100)); break;
  case 8: {
    QRadioButton *sources[] = {p.densityColorMappingRB, p.graphColorsRB, p.meanGraphColorsRB};
    sources[pick(0, 2)]->setChecked(true);
    break;
  }
  case 9: p.specularExponentSP->setValue(pick(0, 200)); break;
  case 10: {
    QCheckBox *boxes[] = {p.adjustSplattingToZoomCB, p.keepGraphImageCB, p.edgeSplattingRestrictionCB, p.specularCB};
    QCheckBox *box = boxes[pick(0, 3)];
    box->setChecked(!box->isChecked());
    break;
  }
  default: {
    std::vector<mrv::Color> colors;
    for (int k = pick(2, 5); k > 0; --k)
      colors.emplace_back(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255));
    mrv::ColorScale scale;
    scale.setColorScale(colors, pick(0, 1) != 0);
    p.applyColorScale(scale);
    break;
  }
  }
}

struct Sample {
  unsigned long long frame;
  long residentKiB;
  size_t textures, framebuffers, renderbuffers, programs, buffers;
  int livePrograms;
  long heap = 0;
};

TEST(Soak, TwoThousandFramesOfRandomSettingsAndResizesKeepObjectsAndMemoryFlat) {
  TestGraph g;
  std::vector<mrv::node> nodes;
  for (int i = 0; i < 24; ++i)
    nodes.push_back(g.node(float((i * 13) % 40), float((i * 7) % 30), 2, 2, mrv::Color(255, 10 * i, 0, 255)));
  for (int i = 0; i < 48; ++i) g.edge(nodes[i % 24], nodes[(i * 5 + 1) % 24], 0.5f, mrv::Color(0, 5 * i, 255, 200));

  InstalledSplatting v(32, 24, g.graph.get(), false);
  ASSERT_TRUE(waitUntilAllDraw({&v}));
  // Programs are built on first use: use each once, so that the counts below compare like with like.
  {
    Panel &p = v.panel();
    p.meanGraphColorsRB->setChecked(true);
    for (int filter = 0; filter < 5; ++filter) {
      p.normalMapFilterCB->setCurrentIndex(filter);
      v.frame();
    }
  }
  v.window().makeCurrent();
  GlErrors errors;
  std::mt19937 rng(20261220u);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  const unsigned long long frames = getenv("FRAMES") ? atoi(getenv("FRAMES")) : 2000, warmUp = 400, every = 100;
  const unsigned long long start = v.widget()->frameCount();
  std::vector<Sample> samples;
  int settingsChanges = 0, resizes = 0, notDrawn = 0;
  while (v.widget()->frameCount() - start < frames) {
    int r = pick(0, 99);
    const char *mode = getenv("MODE");
    if (mode && std::string(mode) == "frames") r = 50;
    if (mode && std::string(mode) == "resize" && r < 8) r = 50;
    if (mode && std::string(mode) == "settings" && r >= 8 && r < 12) r = 50;
    if (r < 8) {
      changeOneSetting(v.panel(), rng);
      ++settingsChanges;
      announce(v.panel());  // redraws: a frame of its own
    } else if (r < 12) {
      v.resize(pick(8, 48), pick(8, 48));
      ++resizes;
      v.frame();
    } else {
      v.frame();
    }
    notDrawn += !v.drew();
    // What the application's event loop does between repaints (each frame posts its signal).
    QCoreApplication::processEvents();
    const unsigned long long done = v.widget()->frameCount() - start;
    if (done >= warmUp && (samples.empty() || done >= samples.back().frame + every)) {
      v.window().makeCurrent();
      const GlObjects o = GlObjects::probe();
      samples.push_back({done, residentKiB(), o.textures.size(), o.framebuffers.size(), o.renderbuffers.size(),
                         o.programs.size(), o.buffers.size(), mrv::GlShaderProgram::liveCount()});
      { struct mallinfo2 mi = mallinfo2(); samples.back().heap = long((mi.uordblks + mi.hblkhd) / 1024); }
      const std::vector<std::string> e = errors.take();
      ASSERT_EQ(e, std::vector<std::string>()) << "by frame " << done;
    }
  }
  {
    v.window().makeCurrent();
    const GlObjects o = GlObjects::probe();
    samples.push_back({v.widget()->frameCount() - start, residentKiB(), o.textures.size(), o.framebuffers.size(),
                       o.renderbuffers.size(), o.programs.size(), o.buffers.size(), mrv::GlShaderProgram::liveCount()});
  }
  for (const Sample &s : samples) std::printf("[soak] frame %llu resident %ld KiB heap %ld KiB\n", s.frame, s.residentKiB, s.heap);
  ASSERT_GE(samples.size(), 2u);
  EXPECT_EQ(notDrawn, 0) << "frames without the splatting";

  const Sample &first = samples.front();
  long lowest = first.residentKiB, highest = first.residentKiB;
  for (const Sample &s : samples) {
    SCOPED_TRACE("frame " + std::to_string(s.frame));
    EXPECT_EQ(s.textures, first.textures);
    EXPECT_EQ(s.framebuffers, first.framebuffers);
    EXPECT_EQ(s.renderbuffers, first.renderbuffers);
    // Wrappers build their GL program on first use (the convolution one anew after each radius
    // change): at most one each, never more.
    EXPECT_LE(s.programs, size_t(s.livePrograms));
    EXPECT_EQ(s.buffers, first.buffers);
    EXPECT_EQ(s.livePrograms, first.livePrograms);
    lowest = std::min(lowest, s.residentKiB);
    highest = std::max(highest, s.residentKiB);
  }
  const Sample &last = samples.back();
  std::printf("[soak] %llu frames, %d settings changes, %d resizes; after warm-up (frame %llu) to frame %llu: "
              "resident %ld -> %ld KiB (lowest %ld, highest %ld); GL objects %zu textures, %zu framebuffers, "
              "%zu renderbuffers, %zu programs, %zu buffers; %d program objects\n",
              last.frame, settingsChanges, resizes, first.frame, last.frame, first.residentKiB, last.residentKiB,
              lowest, highest, first.textures, first.framebuffers, first.renderbuffers, first.programs,
              first.buffers, first.livePrograms);
  // AddressSanitizer's allocator keeps freed memory in quarantine and never gives it back, so
  // resident memory says nothing there; LeakSanitizer checks for leaks in that build instead.
  if (!kAddressSanitizer)
    EXPECT_LE(highest - first.residentKiB, 8 * 1024) << "resident memory grew after the warm-up";
}

} // namespace
