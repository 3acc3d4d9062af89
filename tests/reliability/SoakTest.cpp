// Soak: 2,000 frames of one small view with seeded random settings changes and resizes. After a
// warm-up the GL objects alive stay exactly as many, and the heap in use and resident memory stay
// within bounds.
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
  long residentKiB, heapKiB;
  size_t textures, framebuffers, renderbuffers, programs, buffers;
  int livePrograms;
};

// In the view's context: live GL objects, program wrappers, resident memory and the bytes the
// heap has handed out and not had back.
Sample sample(InstalledSplatting &v, unsigned long long frame) {
  v.window().makeCurrent();
  const GlObjects o = GlObjects::probe();
  const struct mallinfo2 heap = mallinfo2();
  return {frame,
          residentKiB(),
          long((heap.uordblks + heap.hblkhd) / 1024),
          o.textures.size(),
          o.framebuffers.size(),
          o.renderbuffers.size(),
          o.programs.size(),
          o.buffers.size(),
          mrv::GlShaderProgram::liveCount()};
}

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

  const unsigned long long frames = 2000, warmUp = 400, every = 100;
  const unsigned long long start = v.widget()->frameCount();
  std::vector<Sample> samples;
  int settingsChanges = 0, resizes = 0, notDrawn = 0;
  while (v.widget()->frameCount() - start < frames) {
    const int r = pick(0, 99);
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
      samples.push_back(sample(v, done));
      ASSERT_EQ(errors.take(), std::vector<std::string>()) << "by frame " << done;
    }
  }
  samples.push_back(sample(v, v.widget()->frameCount() - start));
  EXPECT_EQ(notDrawn, 0) << "frames without the splatting";

  const Sample &first = samples.front();
  long highestResident = first.residentKiB, highestHeap = first.heapKiB;
  for (const Sample &s : samples) {
    SCOPED_TRACE("frame " + std::to_string(s.frame));
    EXPECT_EQ(s.textures, first.textures);
    EXPECT_EQ(s.framebuffers, first.framebuffers);
    EXPECT_EQ(s.renderbuffers, first.renderbuffers);
    EXPECT_EQ(s.buffers, first.buffers);
    EXPECT_EQ(s.livePrograms, first.livePrograms);
    // Wrappers build their GL program on first use (the convolution one anew after each radius
    // change): at most one each, never more.
    EXPECT_LE(s.programs, size_t(s.livePrograms));
    highestResident = std::max(highestResident, s.residentKiB);
    highestHeap = std::max(highestHeap, s.heapKiB);
  }
  const Sample &last = samples.back();
  std::printf("[soak] %llu frames, %d settings changes, %d resizes; from frame %llu to %llu: resident %ld -> %ld KiB "
              "(highest %ld), heap in use %ld -> %ld KiB (highest %ld); GL objects %zu textures, %zu framebuffers, "
              "%zu renderbuffers, %zu buffers, %zu programs of %d wrappers\n",
              last.frame, settingsChanges, resizes, first.frame, last.frame, first.residentKiB, last.residentKiB,
              highestResident, first.heapKiB, last.heapKiB, highestHeap, first.textures, first.framebuffers,
              first.renderbuffers, first.buffers, first.programs, first.livePrograms);
  // AddressSanitizer's allocator keeps freed blocks in quarantine and has its own heap, so neither
  // figure means anything there; LeakSanitizer checks that build for leaks instead.
  if (kAddressSanitizer) return;
  // Live heap blocks wander by about 1.5 MiB with the settings in use and show no trend over
  // 8,000 frames: 4 MiB catches a leak of 3 KiB a frame, 30 KiB a settings change or 70 KiB a
  // resize. Resident memory also climbs, by up to 9 MiB over 8,000 frames, as the allocator and the
  // driver's compiler keep freed pages (flat from about frame 5,000): 16 MiB catches gross leaks.
  EXPECT_LE(highestHeap - first.heapKiB, 4 * 1024) << "heap in use grew after the warm-up";
  EXPECT_LE(highestResident - first.residentKiB, 16 * 1024) << "resident memory grew after the warm-up";
}

} // namespace
