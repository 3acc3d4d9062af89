// The engine's rasteriser on its own: coverage rules that need no GL to state (a tiling covers
// every pixel once, the viewport bounds the drawing), and sums that do not depend on the number
// of threads, on the order of the elements or on how they were split into parts.
#include "engine/DensityRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

namespace {

float uniform(std::mt19937 &rng, float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

// Triangles, lines and points of every kind, some reaching far outside the target, with values
// that floats cannot sum exactly (so an order-dependent float sum would show).
splat::DensityElements mixedScene(int w, int h, unsigned channels, unsigned seed, int n) {
  std::mt19937 rng(seed);
  splat::DensityElements el;
  el.channels = channels;
  float v[4];
  auto values = [&] {
    for (unsigned c = 0; c < channels; ++c) v[c] = uniform(rng, 0.f, 3.f) / 255.f * 7.1f;
    return v;
  };
  for (int i = 0; i < n; ++i) {
    const float x = uniform(rng, -10, w + 10), y = uniform(rng, -10, h + 10);
    switch (i % 5) {
    case 0: // small triangle
      el.addTriangle(x, y, x + uniform(rng, -9, 9), y + uniform(rng, -9, 9), x + uniform(rng, -9, 9),
                     y + uniform(rng, -9, 9), values());
      break;
    case 1: // long thin quad as two triangles, sometimes far outside
    {
      const float s = i % 20 == 1 ? 40000.f : 60.f;
      const float x1 = x + uniform(rng, -s, s), y1 = y + uniform(rng, -s, s);
      const float *val = values();
      el.addTriangle(x, y, x1, y1, x1 + 2.5f, y1 + 1.f, val);
      el.addTriangle(x, y, x1 + 2.5f, y1 + 1.f, x + 2.5f, y + 1.f, val);
      break;
    }
    case 2:
    case 3: {
      const float s = i % 15 == 2 ? 30000.f : 80.f;
      el.addLine(x, y, x + uniform(rng, -s, s), y + uniform(rng, -s, s), values());
      break;
    }
    default:
      el.addPoint(x, y, values());
    }
  }
  return el;
}

splat::FixedImage draw(const splat::DensityElements &el, int w, int h, unsigned threads,
                       splat::RasterStats *stats = nullptr) {
  splat::FixedImage img(w, h, el.channels);
  splat::RasterOptions o;
  o.threads = threads;
  const splat::RasterStats s = splat::rasterize(el, img, o);
  if (stats) *stats = s;
  return img;
}

TEST(DensityRaster, OneTwoAndSevenThreadsGiveTheSameBits) {
  for (unsigned channels : {1u, 4u}) {
    const splat::DensityElements el = mixedScene(317, 211, channels, 3, 4000);
    splat::RasterStats s1, s2, s7;
    const splat::FixedImage a = draw(el, 317, 211, 1, &s1), b = draw(el, 317, 211, 2, &s2),
                            c = draw(el, 317, 211, 7, &s7);
    EXPECT_GT(s1.fragments, 100000u);
    EXPECT_EQ(a.data, b.data) << channels << " channels";
    EXPECT_EQ(a.data, c.data) << channels << " channels";
    EXPECT_EQ(s1.fragments, s7.fragments);
    EXPECT_EQ(a.magnitude, c.magnitude);
    EXPECT_EQ(a.toFloat(1), c.toFloat(7));
  }
}

TEST(DensityRaster, PartialImagesAddUpToTheWholeInAnyOrder) {
  const int w = 200, h = 150;
  const splat::DensityElements all = mixedScene(w, h, 1, 11, 3000);
  const splat::FixedImage whole = draw(all, w, h, 2);
  // Three parts of shuffled primitives: a triangle, line or point goes to a random part.
  std::mt19937 rng(5);
  splat::DensityElements parts[3];
  for (auto &p : parts) p.channels = 1;
  for (size_t i = 0; i < all.triangleCount(); ++i) {
    const float *t = &all.triangles[6 * i];
    parts[rng() % 3].addTriangle(t[0], t[1], t[2], t[3], t[4], t[5], &all.triangleValues[i]);
  }
  for (size_t i = 0; i < all.lineCount(); ++i) {
    const float *l = &all.lines[4 * i];
    parts[rng() % 3].addLine(l[0], l[1], l[2], l[3], &all.lineValues[i]);
  }
  for (size_t i = 0; i < all.pointCount(); ++i)
    parts[rng() % 3].addPoint(all.points[2 * i], all.points[2 * i + 1], &all.pointValues[i]);
  splat::FixedImage images[3] = {draw(parts[0], w, h, 1), draw(parts[1], w, h, 3), draw(parts[2], w, h, 7)};
  const int orders[3][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
  for (const auto &order : orders) {
    splat::FixedImage sum(w, h, 1);
    for (int k : order) sum += images[k];
    EXPECT_EQ(sum.data, whole.data) << "order " << order[0] << order[1] << order[2];
    EXPECT_EQ(sum.toFloat(), whole.toFloat());
  }
  // Drawing the parts one after the other into one image is the same sum again.
  splat::FixedImage together(w, h, 1);
  for (int k : {2, 0, 1}) splat::rasterize(parts[k], together);
  EXPECT_EQ(together.data, whole.data);
}

// A mesh of triangles over the whole target, with vertices on and off pixel centres and
// boundaries, covers every pixel exactly once: shared edges give each tie pixel to one side.
TEST(DensityRaster, ATriangulatedTilingCoversEveryPixelOnce) {
  const int w = 37, h = 29, n = 9;
  std::mt19937 rng(2);
  // Grid vertices jittered onto a quarter-pixel lattice (many exact ties), the border ones on
  // the target's border.
  std::vector<float> vx((n + 1) * (n + 1)), vy(vx.size());
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      float x = w * float(i) / n, y = h * float(j) / n;
      if (i > 0 && i < n) x = std::round((x + uniform(rng, -1.2f, 1.2f)) * 4.f) / 4.f;
      if (j > 0 && j < n) y = std::round((y + uniform(rng, -1.2f, 1.2f)) * 4.f) / 4.f;
      vx[j * (n + 1) + i] = x;
      vy[j * (n + 1) + i] = y;
    }
  splat::DensityElements el;
  const float one = 1.f;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      // Both diagonals and both windings occur.
      if ((i + j) % 2) {
        el.addTriangle(vx[a], vy[a], vx[b], vy[b], vx[c], vy[c], &one);
        el.addTriangle(vx[a], vy[a], vx[d], vy[d], vx[c], vy[c], &one);
      } else {
        el.addTriangle(vx[a], vy[a], vx[b], vy[b], vx[d], vy[d], &one);
        el.addTriangle(vx[b], vy[b], vx[c], vy[c], vx[d], vy[d], &one);
      }
    }
  const splat::FixedImage img = draw(el, w, h, 2);
  const std::vector<float> f = img.toFloat();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(f[y * w + x], 1.f) << "pixel " << x << "," << y;
}

// A one-pixel line covers one pixel per column (x-major) or per row (y-major) between its ends,
// and consecutive segments of a polyline share their joint pixel once.
TEST(DensityRaster, LinesCoverOnePixelAcrossTheirMajorAxisAndJointsOnce) {
  const int w = 64, h = 64;
  std::mt19937 rng(9);
  for (int trial = 0; trial < 200; ++trial) {
    // Two x-major segments left to right, or two y-major ones bottom to top.
    const bool xMajor = trial % 2 == 0;
    float p[3][2];
    for (int k = 0; k < 3; ++k) {
      const float along = uniform(rng, 2 + 20 * k, 10 + 20 * k), across = uniform(rng, 25, 35);
      p[k][0] = xMajor ? along : across;
      p[k][1] = xMajor ? across : along;
    }
    const float x0 = p[0][0], y0 = p[0][1], x1 = p[1][0], y1 = p[1][1], x2 = p[2][0], y2 = p[2][1];
    splat::DensityElements el;
    const float one = 1.f;
    el.addLine(x0, y0, x1, y1, &one);
    el.addLine(x1, y1, x2, y2, &one);
    const std::vector<float> f = draw(el, w, h, 1).toFloat();
    EXPECT_LE(*std::max_element(f.begin(), f.end()), 1.f) << "trial " << trial;
    // Columns strictly inside an x-major first segment, left of the second, hold one pixel each.
    if (!xMajor) continue;
    for (int x = int(std::ceil(x0)) + 1; x < int(std::floor(x1)) - 1; ++x) {
      float across = 0;
      for (int y = 0; y < h; ++y) across += f[y * w + x];
      EXPECT_EQ(across, 1.f) << "trial " << trial << ", column " << x;
    }
  }
}

// Lines inside the view take a path of their own (their pixels found once and kept as small
// masks); it must give exactly the pixels of the general walk. Each family aims at one of the walk's cases;
// every line has a value of its own, so that a pixel gained or lost anywhere shows in the sums.
TEST(DensityRaster, LineMasksGiveTheGeneralWalksPixels) {
  const int w = 317, h = 211;
  struct Family {
    const char *name;
    // The ends of line i, from a random source, in the drawn area a (x0 y0 x1 y1).
    std::array<float, 4> (*line)(std::mt19937 &rng, int i, const float *a);
    bool drawn; // whether the family's lines cover pixels at all
  };
  static auto grid = [](std::mt19937 &rng, float lo, float hi) { // on the rasteriser's 1/256 grid
    return std::round(uniform(rng, lo, hi) * 256.f) / 256.f;
  };
  static auto near = [](std::mt19937 &rng, float v, float r) { return v + uniform(rng, -r, r); };
  const Family families[] = {
      {"random, up to six pixels long", [](std::mt19937 &r, int, const float *a) -> std::array<float, 4> {
         const float x = uniform(r, a[0] + 3, a[2] - 3), y = uniform(r, a[1] + 3, a[3] - 3);
         return {x, y, near(r, x, 6), near(r, y, 6)};
       }, true},
      {"random, up to 80 pixels long", [](std::mt19937 &r, int, const float *a) -> std::array<float, 4> {
         const float x = uniform(r, a[0] + 3, a[2] - 3), y = uniform(r, a[1] + 3, a[3] - 3);
         return {x, y, near(r, x, 80), near(r, y, 80)};
       }, true},
      {"long, within a step of a diagonal", [](std::mt19937 &r, int i, const float *a) -> std::array<float, 4> {
         const float x = grid(r, a[0] + 3, a[2] - 3), y = grid(r, a[1] + 3, a[3] - 3), len = grid(r, -60, 60);
         return {x, y, x + len + grid(r, -1, 1), y + (i % 2 ? len : -len)};
       }, true},
      {"ends on pixel centres", [](std::mt19937 &r, int, const float *a) -> std::array<float, 4> {
         const float x = std::floor(uniform(r, a[0] + 4, a[2] - 12)) + 0.5f, y = std::floor(uniform(r, a[1] + 4, a[3] - 12)) + 0.5f;
         return {x, y, x + std::floor(uniform(r, -5, 6)), y + std::floor(uniform(r, -5, 6))};
       }, true},
      {"ends on pixel corners and edge midpoints", [](std::mt19937 &r, int i, const float *a) -> std::array<float, 4> {
         const float x = std::floor(uniform(r, a[0] + 4, a[2] - 12)), y = std::floor(uniform(r, a[1] + 4, a[3] - 12));
         const float hx = i % 2 ? 0.5f : 0.f, hy = i % 3 ? 0.f : 0.5f;
         return {x + hx, y, x + std::floor(uniform(r, -5, 6)), y + hy + std::floor(uniform(r, -5, 6))};
       }, true},
      {"horizontal and vertical", [](std::mt19937 &r, int i, const float *a) -> std::array<float, 4> {
         const float x = i % 4 == 0 ? std::floor(uniform(r, a[0] + 4, a[2] - 12)) + 0.5f : grid(r, a[0] + 4, a[2] - 12);
         const float y = i % 4 == 1 ? std::floor(uniform(r, a[1] + 4, a[3] - 12)) + 0.5f : grid(r, a[1] + 4, a[3] - 12);
         const float len = grid(r, -5, 5);
         return i % 2 ? std::array<float, 4>{x, y, x + len, y} : std::array<float, 4>{x, y, x, y + len};
       }, true},
      {"diagonal", [](std::mt19937 &r, int i, const float *a) -> std::array<float, 4> {
         const float x = grid(r, a[0] + 4, a[2] - 12), y = grid(r, a[1] + 4, a[3] - 12), len = grid(r, -5, 5);
         return {x, y, x + len, y + (i % 2 ? len : -len)};
       }, true},
      {"inside one pixel", [](std::mt19937 &r, int, const float *a) -> std::array<float, 4> {
         const float x = std::floor(uniform(r, a[0] + 4, a[2] - 4)), y = std::floor(uniform(r, a[1] + 4, a[3] - 4));
         return {x + grid(r, 0, 1), y + grid(r, 0, 1), x + grid(r, 0, 1), y + grid(r, 0, 1)};
       }, true},
      {"half a grid step off the grid", [](std::mt19937 &r, int, const float *a) -> std::array<float, 4> {
         const float x = grid(r, a[0] + 4, a[2] - 12) + 1.f / 512, y = grid(r, a[1] + 4, a[3] - 12) - 1.f / 512;
         return {x, y, x + grid(r, -4, 4), y + grid(r, -4, 4)};
       }, true},
      {"at the target's borders and across them", [](std::mt19937 &r, int i, const float *a) -> std::array<float, 4> {
         const float side[4] = {a[0], a[2], a[1], a[3]};
         const float b = side[i % 4] + uniform(r, -4, 4);
         const float along = i % 4 < 2 ? uniform(r, a[1] - 3, a[3] + 3) : uniform(r, a[0] - 3, a[2] + 3);
         const float x = i % 4 < 2 ? b : along, y = i % 4 < 2 ? along : b;
         return {x, y, near(r, x, 5), near(r, y, 5)};
       }, true},
      {"across the bands' borders", [](std::mt19937 &r, int i, const float *a) -> std::array<float, 4> {
         const float y = float(32 * (1 + i % 5)) + uniform(r, -3, 3), x = uniform(r, a[0] + 3, a[2] - 3);
         return {x, y, near(r, x, 5), near(r, y, 5)};
       }, true},
      {"of zero length", [](std::mt19937 &r, int, const float *a) -> std::array<float, 4> {
         const float x = grid(r, a[0] + 3, a[2] - 3), y = grid(r, a[1] + 3, a[3] - 3);
         return {x, y, x, y};
       }, false},
  };
  struct Setting {
    unsigned channels, threads;
    std::array<int, 4> viewport;
  };
  const Setting settings[] = {{1, 1, {0, 0, 0, 0}}, {4, 3, {0, 0, 0, 0}}, {1, 2, {13, 8, 250, 150}}, {1, 2, {-20, -9, w + 30, h + 40}}};
  for (const Family &f : families)
    for (const Setting &st : settings) {
      std::mt19937 rng(17);
      splat::DensityElements el;
      el.channels = st.channels;
      // The drawn area: the viewport within the target.
      const bool whole = st.viewport[2] == 0;
      const float area[4] = {whole ? 0.f : std::max(0.f, float(st.viewport[0])), whole ? 0.f : std::max(0.f, float(st.viewport[1])),
                             whole ? float(w) : std::min(float(w), float(st.viewport[0] + st.viewport[2])),
                             whole ? float(h) : std::min(float(h), float(st.viewport[1] + st.viewport[3]))};
      for (int i = 0; i < 3003; ++i) { // not a multiple of four: lines are also snapped four at a time
        const std::array<float, 4> e = f.line(rng, i, area);
        float v[4];
        for (unsigned c = 0; c < st.channels; ++c) v[c] = uniform(rng, 0.01f, 1.f);
        el.addLine(e[0], e[1], e[2], e[3], v);
      }
      splat::RasterOptions o;
      o.threads = st.threads;
      o.viewport = st.viewport;
      splat::FixedImage masked(w, h, st.channels), walked(w, h, st.channels);
      const splat::RasterStats sm = splat::rasterize(el, masked, o);
      o.lineMasks = false;
      const splat::RasterStats sw = splat::rasterize(el, walked, o);
      const std::string what = std::string(f.name) + ", " + std::to_string(st.channels) + " channels, viewport " +
                               std::to_string(st.viewport[0]) + " " + std::to_string(st.viewport[2]);
      EXPECT_EQ(sw.fragments > 0, f.drawn) << what;
      EXPECT_EQ(sm.fragments, sw.fragments) << what;
      EXPECT_EQ(masked.magnitude, walked.magnitude) << what;
      if (masked.data != walked.data) {
        std::size_t first = 0;
        while (masked.data[first] == walked.data[first]) ++first;
        ADD_FAILURE() << what << ": first differing pixel " << first / st.channels % w << ","
                      << first / st.channels / w;
      }
    }
}

TEST(DensityRaster, NothingIsDrawnOutsideTheViewport) {
  const int w = 90, h = 70;
  const splat::DensityElements el = mixedScene(w, h, 1, 4, 1500);
  splat::FixedImage part(w, h, 1);
  splat::RasterOptions o;
  o.viewport = {13, 8, 50, 41};
  splat::rasterize(el, part, o);
  int inside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x >= 13 && x < 63 && y >= 8 && y < 49) inside += part.data[y * w + x] != 0;
      else ASSERT_EQ(part.data[y * w + x], 0) << "pixel " << x << "," << y;
    }
  EXPECT_GT(inside, 50 * 41 / 2);
  // A viewport reaching beyond the target draws the target's part of it.
  splat::FixedImage wide(w, h, 1);
  o.viewport = {-20, -10, w + 40, h + 30};
  splat::rasterize(el, wide, o);
  EXPECT_NE(wide.data, std::vector<std::int64_t>(wide.data.size(), 0));
}

TEST(DensityRaster, ValuesAreSummedExactlyInFixedPointAndOverflowIsReported) {
  // 1000 coincident points of 0.1f: exact fixed-point sum, rounded once to float.
  splat::DensityElements el;
  const float tenth = 0.1f;
  for (int i = 0; i < 1000; ++i) el.addPoint(2.5f, 3.5f, &tenth);
  const splat::FixedImage img = draw(el, 4, 5, 2);
  const std::int64_t q = std::llround(std::ldexp(double(tenth), splat::kDefaultFractionBits));
  EXPECT_EQ(img.data[3 * 4 + 2], 1000 * q);
  EXPECT_EQ(img.toFloat()[3 * 4 + 2], static_cast<float>(1000 * q) * std::ldexp(1.f, -32));
  EXPECT_TRUE(img.exact());
  // Values whose sums leave the range make the image say so.
  splat::DensityElements big;
  const float huge = 1.5e9f;
  for (int i = 0; i < 4; ++i) big.addPoint(1.5f, 1.5f, &huge);
  EXPECT_FALSE(draw(big, 4, 4, 1).exact());
  // Not a number: the primitive is left out and counted.
  splat::DensityElements nan;
  const float bad = std::nanf("");
  nan.addPoint(1.5f, 1.5f, &bad);
  nan.addPoint(2.5f, 1.5f, &tenth);
  splat::RasterStats stats;
  const splat::FixedImage n = draw(nan, 4, 4, 1, &stats);
  EXPECT_EQ(stats.skipped, 1u);
  EXPECT_EQ(stats.fragments, 1u);
  EXPECT_EQ(n.data[1 * 4 + 1], 0);
}

TEST(DensityRaster, TheWindowTransformIsTheViewportMapOfTheMatrices) {
  // An orthographic projection of [10, 74] x [-5, 43] onto a 64 x 48 viewport at (3, 2).
  std::array<float, 16> p{}, mv{};
  p[0] = 2.f / 64, p[5] = 2.f / 48, p[10] = -1, p[12] = -1, p[13] = -1, p[15] = 1;
  mv[0] = mv[5] = mv[10] = mv[15] = 1, mv[12] = -10, mv[13] = 5;
  const splat::WindowTransform t(p, mv, {3, 2, 64, 48});
  const auto a = t(10, -5, 0), b = t(74, 43, 0), c = t(42, 19, 0);
  EXPECT_FLOAT_EQ(a.x, 3);
  EXPECT_FLOAT_EQ(a.y, 2);
  EXPECT_FLOAT_EQ(b.x, 67);
  EXPECT_FLOAT_EQ(b.y, 50);
  EXPECT_FLOAT_EQ(c.x, 35);
  EXPECT_FLOAT_EQ(c.y, 26);
  EXPECT_FLOAT_EQ(c.z, 0.5f);
}

} // namespace

namespace {

// The pass's output: the density and the colour sums as floats, row 0 at the bottom, the same
// through a kept rasterizer and parts as through one list.
TEST(DensityRaster, TheDensityMapHoldsTheDensityAndTheColourSums) {
  const int w = 64, h = 40;
  const splat::DensityElements density = mixedScene(w, h, 1, 21, 500), colors = mixedScene(w, h, 4, 22, 500);
  const splat::DensityMap map = splat::densityMap(density, &colors, w, h);
  EXPECT_EQ(map.width, w);
  EXPECT_EQ(map.height, h);
  EXPECT_EQ(map.density, draw(density, w, h, 1).toFloat());
  EXPECT_EQ(map.colorSum, draw(colors, w, h, 1).toFloat());
  EXPECT_EQ(map.colorSum.size(), 4u * w * h);
  EXPECT_GT(map.densityStats.fragments, 0u);
  EXPECT_TRUE(splat::densityMap(density, nullptr, w, h).colorSum.empty());
  // Split into two parts and drawn twice by one rasterizer: the same maps both times.
  splat::DensityElements a, b;
  a.channels = b.channels = 1;
  for (size_t i = 0; i < density.lineCount(); ++i)
    (i % 2 ? a : b).addLine(density.lines[4 * i], density.lines[4 * i + 1], density.lines[4 * i + 2],
                            density.lines[4 * i + 3], &density.lineValues[i]);
  for (size_t i = 0; i < density.triangleCount(); ++i) {
    const float *t = &density.triangles[6 * i];
    a.addTriangle(t[0], t[1], t[2], t[3], t[4], t[5], &density.triangleValues[i]);
  }
  for (size_t i = 0; i < density.pointCount(); ++i)
    b.addPoint(density.points[2 * i], density.points[2 * i + 1], &density.pointValues[i]);
  splat::DensityRasterizer rasterizer;
  const std::vector<const splat::DensityElements *> c{&colors};
  for (int round = 0; round < 2; ++round) {
    const splat::DensityMap m = splat::densityMap(rasterizer, {&a, &b}, &c, w, h);
    EXPECT_EQ(m.density, map.density) << "round " << round;
    EXPECT_EQ(m.colorSum, map.colorSum) << "round " << round;
  }
}

TEST(DensityRaster, DrawnOverAnyImageTheSumsAndFloatsAreThoseOfAClearedOne) {
  const int w = 157, h = 203; // more than six bands of rows, the last one short
  struct Case {
    const char *name;
    std::array<int, 4> viewport;
    unsigned channels, threads;
  };
  const Case cases[] = {
      {"whole target, one thread", {0, 0, 0, 0}, 1, 1},
      {"whole target, four channels, three threads", {0, 0, 0, 0}, 4, 3},
      {"a viewport inside the target", {11, 40, 90, 101}, 1, 3},
      {"a viewport reaching past the target", {-20, 150, 400, 90}, 4, 2},
      {"a viewport outside the target", {300, 0, 20, 20}, 1, 2},
  };
  splat::DensityRasterizer rasterizer; // kept from case to case, as a frame keeps it
  for (const Case &c : cases) {
    const splat::DensityElements el = mixedScene(w, h, c.channels, 5, 900);
    splat::Workers workers(c.threads);
    splat::RasterOptions o;
    o.viewport = c.viewport;
    o.workers = &workers;
    splat::FixedImage cleared(w, h, c.channels), over(w, h, c.channels);
    const splat::RasterStats expected = splat::rasterize(el, cleared, o);
    std::fill(over.data.begin(), over.data.end(), 12345);
    over.magnitude = 99;
    std::vector<float> floats(7, 1.f);
    EXPECT_EQ(rasterizer.draw({&el}, over, floats, o).fragments, expected.fragments) << c.name;
    EXPECT_EQ(over.data, cleared.data) << c.name;
    EXPECT_EQ(over.magnitude, cleared.magnitude) << c.name;
    EXPECT_EQ(floats, cleared.toFloat(1)) << c.name;
    if (c.viewport[0] < w) {
      EXPECT_NE(cleared.data, std::vector<std::int64_t>(cleared.data.size(), 0)) << c.name;
    }
  }
}

} // namespace
