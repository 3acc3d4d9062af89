// The engine's passes after the density give the same bits whatever the number of threads.
#include "engine/PostFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// A density of overlapping blobs and streaks, with colour sums and edge colours alongside, at a
// size no thread count divides evenly.
splat::DensityMaps makeMaps(int w, int h) {
  splat::DensityMaps m;
  m.density = splat::FloatImage(w, h);
  m.colorSum = splat::Rgba32fImage(w, h, splat::Rgba32f{0, 0, 0, 0});
  m.edgeColors = splat::Rgba8Image(w, h, splat::Rgba8{0, 0, 0, 0});
  // The seed is fixed and unsigned arithmetic wraps by definition, so makeMaps gives the same maps
  // whenever it is called with the same size.
  std::uint32_t state = 12345;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Slanted stripes, three texels wide in every 37: (2, 0) gets 2 and (3, 0) gets 0.
      const float streak = ((x + 2 * y) % 37 < 3) ? 2.f : 0.f;
      // Whole steps from at most 6 near (w/3, h/2) down to 0 about 27 texels out, where 6 * exp(-r
      // * r / 400) drops below 1.
      const float blob = std::floor(6.f * std::exp(-((x - w / 3.f) * (x - w / 3.f) + (y - h / 2.f) * (y - h / 2.f)) / 400.f));
      // The top four bits are zero for about one state in 16, which adds a single speck.
      const float d = streak + blob + ((next() >> 28) == 0 ? 1.f : 0.f);
      m.density.at(x, y) = d;
      // Uncovered texels keep the zero sums and the transparent colour set above. The fourth
      // component of a sum carries the density.
      if (d > 0) {
        m.colorSum.at(x, y) = splat::Rgba32f{0.3f * d, 0.7f * streak, 0.1f * blob, d};
        // Draws on the same generator as the specks, so the order in which the pixels are visited
        // is part of the pattern.
        m.edgeColors.at(x, y) = splat::Rgba8{static_cast<unsigned char>(next() >> 24), 90, 200, 255};
      }
    }
  return m;
}

splat::FrameValue frameValue(int w, int h) {
  splat::FrameValue v;
  splat::SplatSettings &s = v.settings;
  s.radius = 5;
  s.sigma = 3;
  s.bumpmap = true;
  s.useSpecular = true;
  s.specularExponent = 32;
  s.scaleFactor = 10;
  s.ambient = {51, 51, 51, 255};
  s.diffuse = {204, 204, 204, 255};
  s.specular = {150, 150, 150, 255};
  s.colorScale.resize(1024);
  // Red and green change every four texels, while blue moves on by 7 modulo 256 at each, so
  // neighbours differ: texel 300 is (75, 180, 52).
  for (int i = 0; i < 1024; ++i)
    s.colorScale[static_cast<std::size_t>(i)] = {static_cast<unsigned char>(i / 4), static_cast<unsigned char>(255 - i / 4),
                                                 static_cast<unsigned char>((i * 7) % 256), 255};
  v.inputs.width = w;
  v.inputs.height = h;
  v.inputs.background = {30, 60, 90, 255};
  v.inputs.convolutionRadius = 5;
  return v;
}

// Compares exactly, with no tolerance. The density is left out because passByPass does not fill it
// in; the test that reuses buffers compares it itself.
void expectSame(const splat::Frame &a, const splat::Frame &b) {
  EXPECT_EQ(a.field.pixels, b.field.pixels);
  EXPECT_EQ(a.frameRange.min, b.frameRange.min);
  EXPECT_EQ(a.frameRange.max, b.frameRange.max);
  EXPECT_EQ(a.diffuse.pixels, b.diffuse.pixels);
  EXPECT_EQ(a.heightMap.pixels, b.heightMap.pixels);
  EXPECT_EQ(a.normalMap.pixels, b.normalMap.pixels);
  EXPECT_EQ(a.colorSplat.pixels, b.colorSplat.pixels);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
}

TEST(EnginePostThreads, OneTwoAndSevenThreadsGiveTheSameBits) {
  const int w = 331, h = 203;
  struct Case {
    const char *name;
    splat::NormalFilter filter;
    splat::DiffuseSource source;
    splat::Mapping mapping;
  };
  const Case cases[] = {
      {"9x9, density colours, log", splat::NormalFilter::Filter9x9, splat::DiffuseSource::Density, splat::Mapping::Logarithmic},
      {"Sobel 3x3, graph colours, linear", splat::NormalFilter::Sobel3x3, splat::DiffuseSource::GraphColors, splat::Mapping::Linear},
      {"Prewitt 5x5, mean colours, log", splat::NormalFilter::Prewitt5x5, splat::DiffuseSource::MeanGraphColors, splat::Mapping::Logarithmic},
  };
  // The three pools serve all the cases in turn; the single thread gives the reference for the
  // other two.
  splat::Workers one(1), two(2), seven(7);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    splat::FrameValue v = frameValue(w, h);
    v.settings.normalFilter = c.filter;
    v.settings.diffuseSource = c.source;
    v.settings.mapping = c.mapping;
    const splat::DensityMaps maps = makeMaps(w, h);
    const splat::Frame a = splat::finish(v, maps, splat::emptyRange(), one);
    const splat::Frame b = splat::finish(v, maps, splat::emptyRange(), two);
    const splat::Frame d = splat::finish(v, maps, splat::emptyRange(), seven);
    // Two empty images would compare equal, so the reference must first be shown to hold the
    // output of the passes under test.
    ASSERT_FALSE(a.normalMap.empty());
    if (c.source != splat::DiffuseSource::Density) {
      ASSERT_FALSE(a.colorSplat.empty());
    }
    expectSame(a, b);
    expectSame(a, d);
  }
}

} // namespace

namespace {

// A frame drawn into the buffers of an earlier, different frame is the frame drawn afresh:
// no pass leaves a pixel of the earlier one behind.
TEST(EnginePostThreads, AFrameDrawnIntoAnEarlierOnesBuffersIsTheFreshFrame) {
  splat::Workers workers(3);
  // Declared outside the loop, so that each step after the first meets the buffers that the step
  // before it left.
  splat::Frame reused, reusedMoving; // drawn into with the maps copied, and with them moved in
  struct Step {
    int w, h;
    bool bump;
    splat::DiffuseSource source;
    bool empty;
  };
  // Neighbouring steps differ in what they leave behind: an empty density follows a full one, a
  // flat frame follows relief, then the size shrinks and grows back.
  const Step steps[] = {{120, 90, true, splat::DiffuseSource::MeanGraphColors, false},
                        {120, 90, true, splat::DiffuseSource::GraphColors, true},
                        {120, 90, false, splat::DiffuseSource::Density, false},
                        {97, 61, true, splat::DiffuseSource::Density, false},
                        {120, 90, true, splat::DiffuseSource::GraphColors, false}};
  for (const Step &s : steps) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << (s.empty ? ", empty" : ""));
    splat::FrameValue v = frameValue(s.w, s.h);
    v.settings.bumpmap = s.bump;
    v.settings.diffuseSource = s.source;
    splat::DensityMaps maps = makeMaps(s.w, s.h);
    if (s.empty) {
      // With no density and transparent edge colours the new frame has nothing of its own to cover
      // stale pixels with, so they would show.
      std::fill(maps.density.pixels.begin(), maps.density.pixels.end(), 0.f);
      std::fill(maps.edgeColors.pixels.begin(), maps.edgeColors.pixels.end(), splat::Rgba8{0, 0, 0, 0});
    }
    splat::finish(v, maps, splat::emptyRange(), workers, nullptr, reused);
    // A separate copy is moved from, because maps is needed again for the fresh frame.
    splat::DensityMaps moved = maps;
    splat::finish(v, std::move(moved), splat::emptyRange(), workers, nullptr, reusedMoving);
    const splat::Frame fresh = splat::finish(v, maps, splat::emptyRange(), workers);
    expectSame(reused, fresh);
    // Whether the maps were copied or moved in, the frame must end up holding their density.
    EXPECT_EQ(reused.density.pixels, fresh.density.pixels);
    expectSame(reusedMoving, fresh);
    EXPECT_EQ(reusedMoving.density.pixels, fresh.density.pixels);
  }
}

} // namespace

namespace {

TEST(EnginePostFrame, TheRasterisersDensityMapBecomesThePassesInput) {
  splat::DensityMap map;
  map.width = 3;
  map.height = 2;
  map.density = {0, 1, 2, 3, 4, 5};
  // Six texels of four components in one flat array, row after row.
  map.colorSum.resize(24);
  for (int i = 0; i < 24; ++i) map.colorSum[static_cast<std::size_t>(i)] = 0.5f * i;
  // The map is given up here, so the checks below look at the result alone.
  const splat::DensityMaps m = splat::densityMapsOf(std::move(map));
  ASSERT_EQ(m.density.width, 3);
  ASSERT_EQ(m.density.height, 2);
  // Column 2 of row 1 at a width of 3 is entry 1 * 3 + 2 = 5.
  EXPECT_EQ(m.density.at(2, 1), 5.f);
  // Texel (1, 1) is number 4, so its third component is entry 4 * 4 + 2 = 18, which holds 9.
  EXPECT_EQ(m.colorSum.at(1, 1)[2], 0.5f * (4 * 4 + 2));
  EXPECT_TRUE(m.edgeColors.empty());
}

} // namespace

namespace {

// The passes one after the other, each over the whole image, as the plug-in's GL passes run.
splat::Frame passByPass(const splat::FrameValue &v, const splat::DensityMaps &maps, const splat::Rgba8Image *kept,
                        splat::Workers &workers) {
  // The reference for the swept frame: a full image is finished before the next pass starts, so
  // there are no bands whose edges could go wrong. The density and the kept range of the result
  // are not filled in.
  const splat::SplatSettings &s = v.settings;
  splat::Frame f;
  const std::vector<float> kernel = splat::gaussianKernel(splat::blurRadius(v), s.sigma);
  // Without splatting the density itself is the field and the kernel does not touch it.
  f.field = s.splatting ? splat::blurField(maps.density, kernel, workers) : maps.density;
  f.frameRange = splat::fieldRange(f.field, workers);
  // Starts from the empty range because the test below hands finish the same; another start could
  // lead to another range and other colours.
  f.range = splat::chooseRange(f.frameRange, s.adjustToZoom, splat::emptyRange()).used;
  const splat::MappedField mapped = splat::mapField(f.field, s, f.range, s.bumpmap, workers);
  f.diffuse = mapped.diffuse;
  f.heightMap = mapped.height;
  if (s.graphColorCondition()) {
    const splat::Rgba8Image colors = s.diffuseSource == splat::DiffuseSource::MeanGraphColors
                                         ? splat::meanColors(maps.density, maps.colorSum, false, workers)
                                         : maps.edgeColors;
    f.colorSplat = splat::blurColors(colors, kernel, workers);
  }
  splat::Rgba8Image under = splat::viewUnderneath(v, kept);
  if (s.bumpmap) {
    // Reads the height map that mapField has filled, so it must come after it; the lighting in
    // turn needs these normals.
    f.normalMap = splat::normalMap(f.heightMap, s.normalFilter, s.scaleFactor, workers);
    splat::lightOver(under, f.normalMap, s.graphColorCondition() ? f.colorSplat : f.diffuse, splat::lightingOf(s),
                     workers);
  } else {
    splat::blendOver(under, f.diffuse, workers);
  }
  f.image = under;
  return f;
}

// The frame sweeps its rows in bands with rings of the rows its filters reach; the bands' edges,
// the image's edges, bands shorter than the filter and sizes below its reach must all give the
// images of the passes run one after the other.
TEST(EnginePostFrame, TheSweptFrameIsThePassesOneAfterTheOther) {
  struct Case {
    const char *name;
    int w, h;
    unsigned threads;
    bool bump, splatting, keep;
    splat::NormalFilter filter;
    splat::DiffuseSource source;
  };
  // The small sizes matter. With the radius of 5 from frameValue the blur has 11 taps, so in an
  // image 9 texels wide some tap leaves the image at every texel, and in an image of one row all
  // vertical taps but the central one do.
  const Case cases[] = {
      {"9x9, 3 threads", 331, 203, 3, true, true, false, splat::NormalFilter::Filter9x9, splat::DiffuseSource::Density},
      {"Sobel 5x5, kept image", 331, 203, 2, true, true, true, splat::NormalFilter::Sobel5x5, splat::DiffuseSource::GraphColors},
      {"Prewitt 3x3, mean colours", 150, 97, 4, true, true, false, splat::NormalFilter::Prewitt3x3,
       splat::DiffuseSource::MeanGraphColors},
      {"plain, kept image", 331, 203, 3, false, true, true, splat::NormalFilter::Filter9x9, splat::DiffuseSource::Density},
      {"no blur", 160, 120, 2, true, false, false, splat::NormalFilter::Sobel3x3, splat::DiffuseSource::Density},
      {"a last band of one row", 64, 17, 1, true, true, false, splat::NormalFilter::Filter9x9, splat::DiffuseSource::Density},
      {"bands shorter than the blur", 40, 70, 7, true, true, false, splat::NormalFilter::Filter9x9,
       splat::DiffuseSource::Density},
      {"narrower than the 9x9 reach", 9, 40, 2, true, true, false, splat::NormalFilter::Filter9x9,
       splat::DiffuseSource::Density},
      {"one row", 50, 1, 2, false, true, false, splat::NormalFilter::Sobel3x3, splat::DiffuseSource::Density},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    splat::Workers workers(c.threads);
    splat::FrameValue v = frameValue(c.w, c.h);
    v.settings.bumpmap = c.bump;
    v.settings.splatting = c.splatting;
    v.settings.keepGraphImage = c.keep;
    v.settings.normalFilter = c.filter;
    v.settings.diffuseSource = c.source;
    const splat::DensityMaps maps = makeMaps(c.w, c.h);
    splat::Rgba8Image kept(c.w, c.h);
    // The pattern depends on the position, so a row taken from the wrong place shows: in the
    // 331-wide cases, red differs by 331 * 7 mod 256 = 13 from one row to the next.
    for (std::size_t i = 0; i < kept.pixels.size(); ++i)
      kept.pixels[i] = splat::Rgba8{static_cast<unsigned char>(i * 7), static_cast<unsigned char>(i / 3), 40, 255};
    // The kept image is filled for every case but handed over just where keepGraphImage is set,
    // and to both ways of drawing alike.
    const splat::Frame swept = splat::finish(v, maps, splat::emptyRange(), workers, c.keep ? &kept : nullptr);
    const splat::Frame passes = passByPass(v, maps, c.keep ? &kept : nullptr, workers);
    expectSame(swept, passes);
  }
}

} // namespace
