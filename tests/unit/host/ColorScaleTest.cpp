// Colour scale sampling: interpolation between stops, block stepping, the ends, one colour.
#include "mrv/ColorScale.h"
#include "engine/ColorScales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Builds scales from a colour list or stop by stop and compares the colours read back with fixed
// expectations. The flag after the colour list picks gradient (true) or blocks (false). The
// gradient and block tests walk a table of positions and expected colours. The last test compares
// the scale with the engine's own texel function, so the two must change together.
const mrv::Color GREEN(0, 255, 0), BLUE(0, 0, 255), YELLOW(255, 255, 0), RED(255, 0, 0), DARK_RED(79, 0, 0);

struct Sample {
  float pos;
  mrv::Color expected;
};

// Five colours put the stops 0.25 apart. 0.6875 is three quarters of the way from YELLOW at 0.5 to
// RED at 0.75, so green is 255 * 0.25 = 63.75, rounded to 64. Positions outside 0 to 1 read the
// nearer end, and NaN reads the first colour.
TEST(ColorScale, GradientInterpolatesBetweenNeighbouringStops) {
  const mrv::ColorScale scale({GREEN, BLUE, YELLOW, RED, DARK_RED}, true);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Sample> samples = {
      {0.f, GREEN},          {0.125f, mrv::Color(0, 128, 128)}, {0.25f, BLUE},
      {0.375f, mrv::Color(128, 128, 128)}, {0.5f, YELLOW},       {0.6875f, mrv::Color(255, 64, 0)},
      {0.75f, RED},          {0.875f, mrv::Color(167, 0, 0)},   {1.f, DARK_RED},
      {-3.f, GREEN},         {7.f, DARK_RED},                   {nan, GREEN},
  };
  for (const Sample &s : samples) EXPECT_EQ(scale.getColorAtPos(s.pos), s.expected) << "at " << s.pos;

  mrv::ColorScale translucent({mrv::Color(0, 0, 0, 0), mrv::Color(0, 0, 0, 255)}, true);
  EXPECT_EQ(translucent.getColorAtPos(0.5f).getA(), 128) << "alpha is interpolated too";
}

TEST(ColorScale, BlocksStepThroughEqualSlices) {
  const mrv::ColorScale scale({GREEN, BLUE, YELLOW, RED}, false);
  const std::vector<Sample> samples = {
      {0.f, GREEN}, {0.2499f, GREEN}, {0.25f, BLUE},    {0.49f, BLUE}, {0.5f, YELLOW},
      {0.74f, YELLOW}, {0.75f, RED},  {1.f, RED},       {-1.f, GREEN}, {2.f, RED},
  };
  for (const Sample &s : samples) EXPECT_EQ(scale.getColorAtPos(s.pos), s.expected) << "at " << s.pos;
}

TEST(ColorScale, UnevenStopsInterpolateWithinTheirOwnInterval) {
  mrv::ColorScale scale(std::vector<mrv::Color>{}, true);
  scale.setColorAtPos(0.f, mrv::Color(0, 0, 0));
  scale.setColorAtPos(0.2f, mrv::Color(200, 0, 0));
  scale.setColorAtPos(1.f, mrv::Color(200, 200, 0));
  EXPECT_EQ(scale.getColorAtPos(0.1f), mrv::Color(100, 0, 0));
  // The fraction is taken within the interval from 0.2 to 1: (0.6 - 0.2) / 0.8 = 0.5, hence green
  // 100.
  EXPECT_EQ(scale.getColorAtPos(0.6f), mrv::Color(200, 100, 0));
}

TEST(ColorScale, SingleColorAndEmptyScale) {
  for (bool gradient : {true, false}) {
    const mrv::ColorScale one({BLUE}, gradient);
    EXPECT_EQ(one.getColorMap(), (std::map<float, mrv::Color>{{0.f, BLUE}, {1.f, BLUE}})) << "both ends hold it";
    for (float pos : {0.f, 0.3f, 1.f}) EXPECT_EQ(one.getColorAtPos(pos), BLUE);
    const mrv::ColorScale none(std::vector<mrv::Color>{}, gradient);
    EXPECT_TRUE(none.getColorMap().empty());
    EXPECT_EQ(none.getColorAtPos(0.5f), mrv::Color(0, 0, 0, 255));
  }
}

TEST(ColorScale, StopPositionsAreKeptInsideTheScale) {
  mrv::ColorScale scale(std::vector<mrv::Color>{}, true);
  // NaN has no order among the map's float keys, so it must not be stored as one. RED lands at 0,
  // where the next call overwrites it.
  scale.setColorAtPos(std::numeric_limits<float>::quiet_NaN(), RED);
  scale.setColorAtPos(-2.f, GREEN); // replaces the stop at 0
  scale.setColorAtPos(5.f, BLUE);
  scale.setColorAtPos(0.5f, YELLOW);
  const std::map<float, mrv::Color> map = scale.getColorMap();
  EXPECT_EQ(map, (std::map<float, mrv::Color>{{0.f, GREEN}, {0.5f, YELLOW}, {1.f, BLUE}}));
}

// The CPU engine reads the same 1024 texels the colour-mapping texture holds, for the ready scales,
// uneven colour counts and blocks alike.
TEST(ColorScale, EngineTexelsEqualTheScaleAtEveryTexel) {
  std::vector<std::vector<mrv::Color>> scales;
  for (const splat::PresetScale &p : splat::presetScales()) {
    std::vector<mrv::Color> colors;
    for (const splat::Rgba8 &c : p.colors) colors.push_back(mrv::Color(c[0], c[1], c[2], c[3]));
    scales.push_back(colors);
  }
  scales.push_back({mrv::Color(10, 20, 30, 0), mrv::Color(200, 100, 50, 255), RED});
  scales.push_back({BLUE});
  for (const std::vector<mrv::Color> &colors : scales)
    for (bool gradient : {true, false}) {
      const mrv::ColorScale scale(colors, gradient);
      std::vector<splat::Rgba8> plain;
      for (const mrv::Color &c : colors) plain.push_back({c[0], c[1], c[2], c[3]});
      const std::vector<splat::Rgba8> texels = splat::colorScaleTexels(plain, gradient);
      ASSERT_EQ(texels.size(), 1024u);
      for (int i = 0; i < 1024; ++i) {
        // Dividing by 1023 puts the first texel at 0 and the last at 1. With three blocks, texels
        // 341 and 682 fall on the borders 1/3 and 2/3, so both sides must round alike.
        const mrv::Color c = scale.getColorAtPos(float(i) / 1023.f);
        ASSERT_EQ(texels[size_t(i)], (splat::Rgba8{c[0], c[1], c[2], c[3]}))
            << colors.size() << " colours, gradient " << gradient << ", texel " << i;
      }
    }
}

} // namespace
