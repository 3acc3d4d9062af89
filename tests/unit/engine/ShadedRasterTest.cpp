// The shaded triangles' rasteriser against a pixel-by-pixel statement of its rules: coverage by
// the edge functions of the snapped vertices at every pixel centre (ties to left and horizontal
// bottom edges), values by barycentric weights of the unsnapped ones, in the triangles' order
// when they replace; and sums that depend neither on the threads nor on how the triangles are
// split into parts.
#include "engine/ShadedRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

float uniform(std::mt19937 &rng, float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

struct Scene {
  const char *name;
  int width, height;
  std::array<int, 4> viewport; // empty: the whole target
  splat::ShadedTriangles triangles;
};

void addTriangle(splat::ShadedTriangles &t, std::array<float, 6> xy, const std::vector<float> &values) {
  t.add(xy.data(), values.data());
}

std::vector<float> randomValues(std::mt19937 &rng, unsigned channels) {
  std::vector<float> v(3 * channels);
  for (float &x : v) x = uniform(rng, 0.f, 2.f) / 255.f * 7.1f;
  return v;
}

// Small and large triangles inside the target, overlapping, some with vertices on pixel centres
// and edges through them (where the tie rule decides).
Scene randomScene(unsigned channels, unsigned seed) {
  Scene s{"random", 67, 43, {}, {}};
  s.triangles.channels = channels;
  std::mt19937 rng(seed);
  for (int i = 0; i < 120; ++i) {
    const float size = i % 3 == 0 ? 30.f : 6.f;
    const float x = uniform(rng, 0, 67), y = uniform(rng, 0, 43);
    std::array<float, 6> xy{x, y, x + uniform(rng, -size, size), y + uniform(rng, -size, size),
                            x + uniform(rng, -size, size), y + uniform(rng, -size, size)};
    // Inside the target: a clipped triangle's cut vertices are snapped anew, which the
    // statement below does not model.
    for (int k = 0; k < 3; ++k) {
      xy[2 * k] = std::min(std::max(xy[2 * k], 0.f), 67.f);
      xy[2 * k + 1] = std::min(std::max(xy[2 * k + 1], 0.f), 43.f);
      if (i % 4 == 1) xy[2 * k] = std::round(xy[2 * k]) - 0.5f, xy[2 * k + 1] = std::round(xy[2 * k + 1]) - 0.5f;
    }
    addTriangle(s.triangles, xy, randomValues(rng, channels));
  }
  return s;
}

// The even cross profile of an edge through (cx, cy) at angle a: ramps from 0 at the outer lines
// to a height between the inner ones, three quads of two thin triangles each.
void addProfile(Scene &s, unsigned channels, double cx, double cy, double a, double len, float height) {
  const double ux = std::cos(a), uy = std::sin(a), nx = -uy, ny = ux;
  const double offsets[4] = {1.5, 0.5, -0.5, -1.5};
  const float scale[4] = {0.f, 1.f, 1.f, 0.f};
  auto at = [&](double along, int line, float *xy) {
    xy[0] = float(cx + ux * along + nx * offsets[line]);
    xy[1] = float(cy + uy * along + ny * offsets[line]);
  };
  for (int k = 0; k < 3; ++k) {
    float p0[2], q0[2], p1[2], q1[2];
    at(-len, k, p0), at(-len, k + 1, q0), at(len, k, p1), at(len, k + 1, q1);
    std::vector<float> v0(3 * channels), v1(3 * channels);
    for (unsigned c = 0; c < channels; ++c) {
      const float hp = height * scale[k] * (1.f + 0.1f * float(c)), hq = height * scale[k + 1] * (1.f + 0.1f * float(c));
      v0[c] = hp, v0[channels + c] = hq, v0[2 * channels + c] = hq;
      v1[c] = hp, v1[channels + c] = hq, v1[2 * channels + c] = hp;
    }
    addTriangle(s.triangles, {p0[0], p0[1], q0[0], q0[1], q1[0], q1[1]}, v0);
    addTriangle(s.triangles, {p0[0], p0[1], q1[0], q1[1], p1[0], p1[1]}, v1);
  }
}

// Long edges at every angle.
Scene profileScene(unsigned channels) {
  Scene s{"profiles", 71, 53, {}, {}};
  s.triangles.channels = channels;
  for (int i = 0; i < 24; ++i)
    addProfile(s, channels, 35.5, 26.5, 0.13 + i * 3.14159265 / 24, 20 + i % 5, 0.5f + 0.02f * float(i));
  return s;
}

// Steep edges running down a tall target: each crosses many bands of rows, starting and ending
// inside some of them.
Scene tallScene(unsigned channels) {
  // Within the target: a clipped triangle's cut vertices are snapped anew.
  Scene s{"tall profiles", 41, 800, {}, {}};
  s.triangles.channels = channels;
  for (int i = 0; i < 12; ++i)
    addProfile(s, channels, 20.5 + 0.3 * i, 400.0, 1.5707963 + 0.004 * (i - 6), 50.0 + 31.0 * i, 0.4f + 0.05f * float(i));
  return s;
}

// Triangles reaching out of a viewport inside the target (but not so far that they are clipped,
// which moves their snapped vertices): nothing is drawn outside it.
Scene viewportScene(unsigned channels) {
  Scene s{"viewport", 67, 43, {9, 5, 40, 30}, {}};
  s.triangles.channels = channels;
  std::mt19937 rng(11);
  for (int i = 0; i < 80; ++i) {
    std::array<float, 6> xy;
    for (int k = 0; k < 3; ++k) xy[2 * k] = uniform(rng, 8, 50), xy[2 * k + 1] = uniform(rng, 4, 36);
    addTriangle(s.triangles, xy, randomValues(rng, channels));
  }
  return s;
}

// Values so large that their fixed point passes 2^51 (rounded the long way).
Scene largeScene(unsigned channels) {
  Scene s = randomScene(channels, 19);
  s.name = "large values";
  for (float &v : s.triangles.values) v *= 16777216.f;
  return s;
}

struct Reference {
  std::vector<double> value; // per pixel and channel: the sum, or the last value with replace
  std::vector<int> hits;     // per pixel
};

// Every pixel centre tested against every triangle, as the rules say.
Reference reference(const Scene &s, bool replace) {
  const unsigned ch = s.triangles.channels;
  Reference r{std::vector<double>(std::size_t(s.width) * s.height * ch, 0.0), std::vector<int>(std::size_t(s.width) * s.height, 0)};
  int vx0 = 0, vy0 = 0, vx1 = s.width, vy1 = s.height;
  if (s.viewport[2] > 0) vx0 = s.viewport[0], vy0 = s.viewport[1], vx1 = vx0 + s.viewport[2], vy1 = vy0 + s.viewport[3];
  for (std::size_t t = 0; t < s.triangles.count(); ++t) {
    const float *xy = &s.triangles.xy[6 * t];
    const float *val = &s.triangles.values[3 * ch * t];
    std::int64_t X[3], Y[3];
    double fx[3], fy[3];
    for (int i = 0; i < 3; ++i) {
      X[i] = std::lrint((xy[2 * i] - 0.5f) * 256.f);
      Y[i] = std::lrint((xy[2 * i + 1] - 0.5f) * 256.f);
      fx[i] = double(xy[2 * i]) - 0.5, fy[i] = double(xy[2 * i + 1]) - 0.5;
    }
    const std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) continue;
    int order[3] = {0, 1, 2};
    if (area < 0) std::swap(order[1], order[2]);
    const double det = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fy[1] - fy[0]) * (fx[2] - fx[0]);
    for (int py = vy0; py < vy1; ++py)
      for (int px = vx0; px < vx1; ++px) {
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
          const int i = order[e], j = order[(e + 1) % 3];
          const std::int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
          const std::int64_t f = dx * (256 * std::int64_t(py) - Y[i]) - dy * (256 * std::int64_t(px) - X[i]);
          const bool ties = dy < 0 || (dy == 0 && dx > 0);
          inside = f > 0 || (f == 0 && ties);
        }
        if (!inside) continue;
        const double l1 = ((px - fx[0]) * (fy[2] - fy[0]) - (py - fy[0]) * (fx[2] - fx[0])) / det;
        const double l2 = ((fx[1] - fx[0]) * (py - fy[0]) - (fy[1] - fy[0]) * (px - fx[0])) / det;
        const std::size_t p = std::size_t(py) * s.width + px;
        ++r.hits[p];
        for (unsigned c = 0; c < ch; ++c) {
          const double v = (1 - l1 - l2) * val[c] + l1 * val[ch + c] + l2 * val[2 * ch + c];
          r.value[p * ch + c] = replace ? v : r.value[p * ch + c] + v;
        }
      }
  }
  return r;
}

splat::ShadedTriangles slice(const splat::ShadedTriangles &t, std::size_t b, std::size_t e) {
  splat::ShadedTriangles s;
  s.channels = t.channels;
  for (std::size_t i = b; i < e; ++i) s.add(&t.xy[6 * i], &t.values[3 * t.channels * i]);
  return s;
}

splat::FixedImage drawParts(const Scene &s, unsigned threads, unsigned partCount, bool replace,
                            splat::RasterStats *stats = nullptr) {
  std::vector<splat::ShadedTriangles> parts;
  const std::size_t n = s.triangles.count();
  for (unsigned k = 0; k < partCount; ++k) parts.push_back(slice(s.triangles, n * k / partCount, n * (k + 1) / partCount));
  std::vector<const splat::ShadedTriangles *> pointers;
  for (const auto &p : parts) pointers.push_back(&p);
  splat::FixedImage img(s.width, s.height, s.triangles.channels);
  splat::RasterOptions o;
  o.threads = threads;
  o.viewport = s.viewport;
  o.replace = replace;
  splat::ShadedRasterizer rasterizer;
  const splat::RasterStats st = rasterizer.rasterize(pointers, img, o);
  if (stats) *stats = st;
  return img;
}

TEST(ShadedRaster, CoverageAndValuesAreThoseOfEachPixelCentreInOrder) {
  for (unsigned channels : {1u, 4u})
    for (bool replace : {false, true})
      for (const Scene &s :
           {randomScene(channels, 5), profileScene(channels), tallScene(channels), viewportScene(channels),
            largeScene(channels)}) {
        SCOPED_TRACE(testing::Message() << s.name << ", " << channels << " channels" << (replace ? ", replace" : ""));
        splat::RasterStats stats;
        const splat::FixedImage img = drawParts(s, 2, 1, replace, &stats);
        const Reference ref = reference(s, replace);
        float largest = 0;
        for (float v : s.triangles.values) largest = std::max(largest, std::fabs(v));
        std::uint64_t hits = 0, covered = 0, wrongCoverage = 0, wrongValue = 0;
        for (std::size_t p = 0; p < ref.hits.size(); ++p) {
          hits += std::uint64_t(ref.hits[p]);
          bool drawn = false;
          for (unsigned c = 0; c < channels; ++c) {
            const double got = std::ldexp(double(img.data[p * channels + c]), -img.fractionBits);
            drawn = drawn || img.data[p * channels + c] != 0;
            // One float rounding per fragment: within 1e-6 of the largest value per fragment.
            if (std::fabs(got - ref.value[p * channels + c]) > 1e-6 * largest * std::max(1, ref.hits[p])) ++wrongValue;
          }
          covered += ref.hits[p] > 0;
          wrongCoverage += drawn != (ref.hits[p] > 0);
        }
        EXPECT_GT(covered, 300u);
        EXPECT_EQ(stats.fragments, hits);
        EXPECT_EQ(wrongCoverage, 0u);
        EXPECT_EQ(wrongValue, 0u);
      }
}

TEST(ShadedRaster, EvenValuesRoundAndSumAsOnPlainTriangles) {
  // A triangle of one value everywhere is a plain triangle: the same pixels, the same fixed point,
  // whether the value is a tie between two steps (halves go away from zero), tiny, or so large that
  // it is rounded the long way.
  const float step = std::ldexp(1.f, -32);
  for (float value : {2.5f * step, -2.5f * step, 0.3f * step, 0.7f, -3.25f, 6.0e6f, -1.5e7f}) {
    const Scene s = randomScene(1, 23);
    splat::ShadedTriangles even = s.triangles;
    splat::DensityElements plain;
    for (std::size_t i = 0; i < even.count(); ++i) {
      // Within the viewport, which the plain triangles are clipped to.
      for (int k = 0; k < 3; ++k) {
        even.values[3 * i + k] = value;
        float &x = even.xy[6 * i + 2 * k], &y = even.xy[6 * i + 2 * k + 1];
        x = std::min(std::max(x, 0.5f), 66.5f), y = std::min(std::max(y, 0.5f), 42.5f);
      }
      const float *p = &even.xy[6 * i];
      plain.addTriangle(p[0], p[1], p[2], p[3], p[4], p[5], &value);
    }
    splat::FixedImage a(s.width, s.height, 1), b(s.width, s.height, 1);
    splat::RasterOptions o;
    o.threads = 2;
    splat::ShadedRasterizer().rasterize({&even}, a, o);
    splat::rasterize(plain, b, o);
    EXPECT_EQ(a.data, b.data) << value;
  }
}

TEST(ShadedRaster, ThreadsAndPartsGiveTheSameBits) {
  for (unsigned channels : {1u, 4u})
    for (bool replace : {false, true}) {
      // Triangles reaching far outside the target too: clipped, and still the same sums.
      Scene s = randomScene(channels, 7);
      std::mt19937 rng(9);
      for (int i = 0; i < 60; ++i) {
        const float x = uniform(rng, 0, 67), y = uniform(rng, 0, 43);
        addTriangle(s.triangles, {x, y, x + uniform(rng, -4e4f, 4e4f), y + uniform(rng, -4e4f, 4e4f), x + 3, y + 1},
                    randomValues(rng, channels));
      }
      SCOPED_TRACE(testing::Message() << channels << " channels" << (replace ? ", replace" : ""));
      splat::RasterStats a, b, c;
      const splat::FixedImage one = drawParts(s, 1, 1, replace, &a), two = drawParts(s, 2, 3, replace, &b),
                              seven = drawParts(s, 7, 5, replace, &c);
      EXPECT_GT(a.fragments, 3000u);
      EXPECT_EQ(one.data, two.data);
      EXPECT_EQ(one.data, seven.data);
      EXPECT_EQ(a.fragments, c.fragments);
      EXPECT_EQ(one.magnitude, seven.magnitude);
    }
}

TEST(ShadedRaster, SumsThatMayLeaveTheFixedPointRangeAreReported) {
  // Up to 2^20 a fragment at 32 fraction bits over some 340 pixels: one layer sums below 2^63 in
  // all, sixteen do not.
  for (int layers : {1, 16}) {
    splat::ShadedTriangles t;
    for (int i = 0; i < layers; ++i) addTriangle(t, {1, 1, 30, 2, 12, 25}, {1048576.f, 524288.f, 1048576.f});
    splat::FixedImage img(32, 32, 1);
    splat::ShadedRasterizer().rasterize({&t}, img);
    EXPECT_EQ(img.exact(), layers == 1) << layers << " layers";
  }
}

TEST(ShadedRaster, DrawnOverAnyImageTheSumsAndFloatsAreThoseOfAClearedOne) {
  const Scene s = profileScene(1);
  const splat::FixedImage clean = drawParts(s, 3, 2, false);
  splat::FixedImage dirty(s.width, s.height, 1);
  for (std::size_t i = 0; i < dirty.data.size(); ++i) dirty.data[i] = std::int64_t(i * 7919) - 5000;
  std::vector<float> floats(3, 1.f);
  splat::RasterOptions o;
  o.threads = 3;
  splat::ShadedRasterizer rasterizer;
  const std::vector<const splat::ShadedTriangles *> parts{&s.triangles};
  rasterizer.draw(parts, dirty, floats, true, o);
  EXPECT_EQ(dirty.data, clean.data);
  EXPECT_EQ(floats, clean.toFloat(1));
  // Without overwriting, added to what the image holds, and that converted.
  splat::FixedImage twice = clean;
  rasterizer.draw(parts, twice, floats, false, o);
  for (std::size_t i = 0; i < twice.data.size(); ++i) ASSERT_EQ(twice.data[i], 2 * clean.data[i]);
  EXPECT_EQ(floats, twice.toFloat(1));
}

TEST(ShadedRaster, ColoursFromPartsArePaintedAndSummedAsFromOneList) {
  // Overlapping plain and shaded colour elements split into parts: the painted colours must keep
  // the order of the whole list (plain first, then shaded), the sums are the whole list's.
  const Scene s = randomScene(4, 13);
  std::mt19937 rng(17);
  splat::DensityElements plain;
  plain.channels = 4;
  for (int i = 0; i < 90; ++i) {
    const float x = uniform(rng, 0, 67), y = uniform(rng, 0, 43);
    const std::vector<float> v = randomValues(rng, 4);
    if (i % 3 == 2) plain.addLine(x, y, x + uniform(rng, -20, 20), y + uniform(rng, -20, 20), v.data());
    else plain.addTriangle(x, y, x + uniform(rng, -15, 15), y + uniform(rng, -15, 15), x + uniform(rng, -15, 15),
                           y + uniform(rng, -15, 15), v.data());
  }
  auto plainSlice = [&](std::size_t k, std::size_t parts) {
    splat::DensityElements e;
    e.channels = 4;
    const std::size_t nt = plain.triangleCount(), nl = plain.lineCount();
    for (std::size_t i = nt * k / parts; i < nt * (k + 1) / parts; ++i)
      e.addTriangle(plain.triangles[6 * i], plain.triangles[6 * i + 1], plain.triangles[6 * i + 2],
                    plain.triangles[6 * i + 3], plain.triangles[6 * i + 4], plain.triangles[6 * i + 5],
                    &plain.triangleValues[4 * i]);
    for (std::size_t i = nl * k / parts; i < nl * (k + 1) / parts; ++i)
      e.addLine(plain.lines[4 * i], plain.lines[4 * i + 1], plain.lines[4 * i + 2], plain.lines[4 * i + 3],
                &plain.lineValues[4 * i]);
    return e;
  };
  splat::RasterOptions whole;
  whole.threads = 1;
  const splat::Rgba8Image expected = splat::paintOver(plain, s.triangles, s.width, s.height, whole);
  splat::FixedImage sums(s.width, s.height, 4);
  splat::rasterize(plain, sums, whole);
  splat::rasterizeShaded(s.triangles, sums, whole);
  const std::vector<float> expectedSums = sums.toFloat(1);
  for (unsigned parts : {1u, 3u})
    for (unsigned threads : {1u, 7u}) {
      std::vector<splat::DensityElements> p;
      std::vector<splat::ShadedTriangles> t;
      for (unsigned k = 0; k < parts; ++k) {
        p.push_back(plainSlice(k, parts));
        t.push_back(slice(s.triangles, s.triangles.count() * k / parts, s.triangles.count() * (k + 1) / parts));
      }
      std::vector<const splat::DensityElements *> pp;
      std::vector<const splat::ShadedTriangles *> tp;
      for (unsigned k = 0; k < parts; ++k) pp.push_back(&p[k]), tp.push_back(&t[k]);
      splat::RasterOptions o;
      o.threads = threads;
      splat::ColorPainter painter;
      const splat::Rgba8Image got = painter.paint(pp, tp, s.width, s.height, o);
      EXPECT_EQ(got.pixels, expected.pixels) << parts << " parts, " << threads << " threads";
      std::vector<float> gotSums;
      painter.sum(pp, tp, s.width, s.height, o, gotSums);
      EXPECT_EQ(gotSums, expectedSums) << parts << " parts, " << threads << " threads";
    }
}

} // namespace
