#include "EdgeBundler.h"
#include "FloatPages.h"

#include "mrv/Camera.h"
#include "mrv/GlPixelPass.h"
#include "mrv/GlShaderProgram.h"
#include "mrv/GlStateGuard.h"

#include "engine/Workers.h"

#include <QGLFramebufferObject>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace mrv {

namespace {

// Below this slope (gradient over density, per kernel radius) a sample moves in proportion to
// the slope instead of a full step: on the crest of a lone edge the gradient is rounding noise,
// and normalising it would throw the sample sideways.
const double kMinSlope = 0.1;
// Larger kernels cost more than they bundle on a grid of a few hundred cells.
const int kMaxRadius = 200;
// The CPU splat sums in fixed point: integer addition is exact, so the density does not depend
// on how the samples are split over threads; a unit of 2^-32 is far below the float it becomes.
const double kFixedOne = 4294967296.0;

const char *const kSplatVertex = R"(#version 120
varying vec2 centre;
varying float weight;
void main(void) {
  centre = gl_Vertex.xy;
  weight = gl_MultiTexCoord0.x;
  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// Each sample adds its weight to the four cells around it with bilinear (tent) weights, so the
// density keeps the samples' sub-cell positions; the 3-pixel point covers those four cells.
const char *const kSplatFragment = R"(#version 120
varying vec2 centre;
varying float weight;
void main(void) {
  vec2 t = max(vec2(0.0), vec2(1.0) - abs(gl_FragCoord.xy - centre));
  float v = weight * t.x * t.y;
  gl_FragColor = vec4(v, v, 0.0, 0.0);
}
)";

std::string blurFragment(int maxRadius) {
  std::ostringstream s;
  s << "#version 120\n"
       "uniform sampler2D field;\n"
       "uniform float weights["
    << 2 * maxRadius + 1
    << "];\n"
       "uniform vec2 offset;\n"
       "uniform int radius;\n"
       "void main(void) {\n"
       "  vec4 sum = vec4(0.0);\n"
       "  for (int i = "
    << -maxRadius << "; i <= " << maxRadius
    << "; ++i) {\n"
       "    if (i >= -radius && i <= radius)\n"
       "      sum += weights[i + "
    << maxRadius
    << "] * texture2D(field, gl_TexCoord[0].st + offset * float(i));\n"
       "  }\n"
       "  gl_FragColor = sum;\n"
       "}\n";
  return s.str();
}

// Central differences (one-sided halves at the clamped borders) and the density itself.
const char *const kGradientFragment = R"(#version 120
uniform sampler2D field;
uniform vec2 texel;
void main(void) {
  vec2 t = gl_TexCoord[0].st;
  float l = texture2D(field, t - vec2(texel.x, 0.0)).r;
  float r = texture2D(field, t + vec2(texel.x, 0.0)).r;
  float b = texture2D(field, t - vec2(0.0, texel.y)).r;
  float u = texture2D(field, t + vec2(0.0, texel.y)).r;
  gl_FragColor = vec4(0.5 * (r - l), 0.5 * (u - b), texture2D(field, t).r, 0.0);
}
)";

// glibc's hypot guards against overflow at several times the cost of this; view pixels and
// density gradients stay far from the range where it matters.
inline double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The 16 bits of v spread to the even bits of the result.
uint32_t interleaveBits(uint32_t v) {
  v &= 0xffff;
  v = (v | v << 8) & 0x00ff00ff;
  v = (v | v << 4) & 0x0f0f0f0f;
  v = (v | v << 2) & 0x33333333;
  return (v | v << 1) & 0x55555555;
}

// Sorts v by the upper 32 bits of its values, ties kept in their order (a radix sort: three
// passes of 11 bits, stable, each a count and a scatter).
void sortByHighWord(std::vector<uint64_t> &v) {
  const int bits = 11;
  const size_t buckets = size_t(1) << bits;
  std::vector<uint64_t> next(v.size());
  std::vector<size_t> start(buckets);
  for (int shift = 32; shift < 64; shift += bits) {
    std::fill(start.begin(), start.end(), 0);
    for (const uint64_t x : v) ++start[x >> shift & (buckets - 1)];
    size_t sum = 0;
    for (size_t &c : start) sum += std::exchange(c, sum);
    for (const uint64_t x : v) next[start[x >> shift & (buckets - 1)]++] = x;
    v.swap(next);
  }
}

// Segments of a polyline `total` long resampled at most `spacing` apart (see resamplePolyline).
size_t segmentsFor(double total, double spacing) {
  return total > 0.0 && spacing > 0.0 ? std::max<size_t>(1, size_t(std::ceil(total / spacing))) : 1;
}

// `line` (two points or more) resampled into `segments` equal parts of its length `total`, summed
// segment by segment from the start as resamplePolyline sums it.
void resampleAlong(const std::vector<Point2> &line, double total, size_t segments, std::vector<Point2> &out) {
  out.clear();
  out.reserve(segments + 1);
  out.push_back(line.front());
  // Walks the segments once, with the arc length at both ends of the current one.
  size_t j = 1;
  double before = 0.0, after = length(line[1][0] - line[0][0], line[1][1] - line[0][1]);
  for (size_t k = 1; k < segments; ++k) {
    const double s = total * double(k) / double(segments);
    while (j + 1 < line.size() && after < s) {
      ++j;
      before = after;
      after = before + length(line[j][0] - line[j - 1][0], line[j][1] - line[j - 1][1]);
    }
    const double t = after - before > 0.0 ? (s - before) / (after - before) : 0.0;
    out.push_back({line[j - 1][0] + (line[j][0] - line[j - 1][0]) * t, line[j - 1][1] + (line[j][1] - line[j - 1][1]) * t});
  }
  out.push_back(line.back());
}

// Every edge's polyline in one flat array, so that the state is a few bytes per sample plus a few
// per edge whatever the count: edge k's points are xy[2 start[k]] .. xy[2 start[k + 1]] (x, y
// interleaved, view pixels). Float: a thousandth of a pixel at 8192 pixels.
struct Polylines {
  FloatPages xy;
  std::vector<size_t> start{0};
  size_t edges() const { return start.size() - 1; }
  size_t points() const { return start.back(); }
  size_t count(size_t k) const { return start[k + 1] - start[k]; }
  float *at(size_t k) { return xy.data() + 2 * start[k]; }
  const float *at(size_t k) const { return xy.data() + 2 * start[k]; }
  void load(size_t k, std::vector<Point2> &out) const {
    const float *p = at(k);
    out.resize(count(k));
    for (size_t i = 0; i < out.size(); ++i) out[i] = {double(p[2 * i]), double(p[2 * i + 1])};
  }
  void store(size_t k, const std::vector<Point2> &line) {
    float *p = at(k);
    for (size_t i = 0; i < line.size(); ++i) p[2 * i] = float(line[i][0]), p[2 * i + 1] = float(line[i][1]);
  }
  // Starts over with no edge, keeping the buffer.
  void reset(size_t edges) {
    start.resize(edges + 1);
    start[0] = 0;
    xy.clear();
  }
  // Room for edge k's n points at the end (the edges in order); their first float.
  float *extend(size_t k, size_t n) {
    start[k + 1] = start[k] + n;
    return xy.extend(2 * n);
  }
  // Edge k's points appended, rounded to floats.
  void append(size_t k, const std::vector<Point2> &line) {
    float *p = extend(k, line.size());
    for (size_t i = 0; i < line.size(); ++i) p[2 * i] = float(line[i][0]), p[2 * i + 1] = float(line[i][1]);
  }
};

// The density grid and the CPU's share of the work on it: cell (i, j) covers grid coordinates
// i .. i + 1, view pixels map to grid coordinates by (p - origin) * cell.
struct Grid {
  double x0, y0, cell;
  int w, h;
  size_t cells() const { return size_t(w) * size_t(h); }
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point &t, bool finish) {
  if (finish) glFinish();
  const Clock::time_point now = Clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - t).count();
  t = now;
  return ms;
}

void drawQuad(int w, int h) { drawTexturedRectangle(float(w), float(h)); }

// The GL side of a run: two float targets for ping-pong and the three programs. Everything is
// released by the destructor, in the context the run started in.
struct GpuField {
  int w, h, maxRadius;
  std::unique_ptr<QGLFramebufferObject> a, b;
  GlShaderProgram splat{"bundling splat"}, blur{"bundling blur"}, gradient{"bundling gradient"};
  std::string error;

  // withSplat: also the program that draws the samples (not needed when the CPU sums them).
  GpuField(int width, int height, int maxR, bool withSplat) : w(width), h(height), maxRadius(maxR) {
    for (auto *t : {&a, &b}) {
      t->reset(new QGLFramebufferObject(w, h, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F));
      if (!(*t)->isValid()) {
        error = "cannot create a float render target of " + std::to_string(w) + "x" + std::to_string(h);
        return;
      }
      glBindTexture(GL_TEXTURE_2D, (*t)->texture());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (withSplat) {
      splat.addShaderFromSourceCode(Vertex, kSplatVertex);
      splat.addShaderFromSourceCode(Fragment, kSplatFragment);
    }
    blur.addShaderFromSourceCode(Fragment, blurFragment(maxRadius));
    gradient.addShaderFromSourceCode(Fragment, kGradientFragment);
    for (GlShaderProgram *p : {&splat, &blur, &gradient})
      if ((p != &splat || withSplat) && !p->build()) {
        error = "cannot build the " + p->getName() + " program: " + p->log();
        return;
      }
  }

  void target(QGLFramebufferObject &t) {
    t.bind();
    loadPixelProjection(w, h);
  }

  // Sums the samples, weighted by their edge's weight, into a; in draws of a bounded number of
  // points, so that no vertex index or count comes near the GL's 32-bit limits.
  template <typename Blocks> void splatSamples(const Blocks &blocks, const std::vector<float> &edgeWeight, const Grid &g) {
    target(*a);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glPointSize(2.f);
    splat.activate();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const size_t chunk = size_t(1) << 20;
    std::vector<float> xyw;
    xyw.reserve(3 * chunk);
    auto flush = [&] {
      if (xyw.empty()) return;
      glVertexPointer(2, GL_FLOAT, 3 * sizeof(float), xyw.data());
      glTexCoordPointer(1, GL_FLOAT, 3 * sizeof(float), xyw.data() + 2);
      glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(xyw.size() / 3));
      xyw.clear();
    };
    for (const auto &b : blocks)
      for (size_t k = 0; k < b.cur.edges(); ++k) {
        const float *p = b.cur.at(k);
        for (size_t i = 0, n = b.cur.count(k); i < n; ++i) {
          xyw.push_back(float((p[2 * i] - g.x0) * g.cell));
          xyw.push_back(float((p[2 * i + 1] - g.y0) * g.cell));
          xyw.push_back(edgeWeight[b.first + k]);
          if (xyw.size() >= 3 * chunk) flush();
        }
      }
    flush();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    splat.desactivate();
    glDisable(GL_BLEND);
    a->release();
  }

  // Separable Gaussian of a into a (through b).
  void blurField(const std::vector<float> &weights, int radius) {
    blur.activate();
    blur.setUniformFloatArray("weights", static_cast<int>(weights.size()), weights.data());
    blur.setUniformInt("radius", radius);
    blur.setUniformTextureSampler("field", 0);
    target(*b);
    glBindTexture(GL_TEXTURE_2D, a->texture());
    glUniform2f(glGetUniformLocation(blur.programId(), "offset"), 1.f / float(w), 0.f);
    drawQuad(w, h);
    b->release();
    target(*a);
    glBindTexture(GL_TEXTURE_2D, b->texture());
    glUniform2f(glGetUniformLocation(blur.programId(), "offset"), 0.f, 1.f / float(h));
    drawQuad(w, h);
    a->release();
    glBindTexture(GL_TEXTURE_2D, 0);
    blur.desactivate();
  }

  // Gradient and density of a, read back as (gx, gy, density, 0) per cell.
  void readGradient(std::vector<float> &out) {
    gradient.activate();
    gradient.setUniformTextureSampler("field", 0);
    glUniform2f(glGetUniformLocation(gradient.programId(), "texel"), 1.f / float(w), 1.f / float(h));
    target(*b);
    glBindTexture(GL_TEXTURE_2D, a->texture());
    drawQuad(w, h);
    glBindTexture(GL_TEXTURE_2D, 0);
    gradient.desactivate();
    out.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
    b->release();
  }
};

// The fixed-function state the field's passes draw with, inside the caller's saved state.
void startBundlingPasses() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_TEXTURE_1D);
  glActiveTexture(GL_TEXTURE0);
}

// Threads for `work` samples: `wanted` if set, else one for small work (starting threads costs
// more), else up to 8.
size_t threadsFor(size_t work, int wanted) {
  return wanted > 0 ? size_t(wanted)
         : work < 200000 ? 1
                         : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// The gradient and density at a cell from (gx, gy, density, 0) per cell, the GPU's read-back.
struct CellField {
  const float *f;
  int w, h;
  const float *at(int cx, int cy) const { return f + (static_cast<size_t>(cy) * w + cx) * 4; }
};

// What moves the samples in one iteration.
struct Move {
  double step;     // view pixels per full step
  double minSlope; // see kMinSlope, per grid cell
};

// Consecutive edges with their polylines (offsets local to the block). Blocks are the pieces the
// threads take, one at a time: cut from the straight edges alone, so that what each block computes
// does not depend on the thread count.
struct Block {
  size_t first = 0, end = 0;
  Polylines cur;
};

// A block ends once its edges hold this many samples at the final spacing, or this many edges:
// small enough to spread the work evenly over the threads and to stay in cache from the moves to
// the splat, large enough that taking one costs nothing. Large graphs get larger blocks, so that
// a run maps a bounded number of buffers (the system limits the mappings of a process).
const double kBlockSamples = 4096;
const size_t kBlockEdges = 2048;
const double kMaxBlocks = 1024;

// The samples a block ends at, for straight edges of this total length in view pixels.
double blockSamplesFor(double straightLength, size_t edges, double spacing) {
  return std::max(kBlockSamples, (straightLength / spacing + 2.0 * double(edges)) / kMaxBlocks);
}
// Rows of the grid per piece of the blur.
const int kBandRows = 16;

// What one thread keeps from block to block: the buffer its next block is resampled into (the
// previous block's, swapped), its fixed-point sums of the splats (valid when `stamp` names the
// current splat), and scratch lines.
struct Scratch {
  Polylines spare;
  std::vector<uint64_t> sums;
  int stamp = -1;
  std::vector<Point2> line;
  std::vector<float> points, length, band;
  std::vector<uint64_t> total; // one row of the density's sums
  std::vector<bool> keep; // the points a simplified polyline keeps
  // Milliseconds of the moves, the resampling and the splats (only when timing phases).
  double move = 0, resample = 0, splat = 0;
};

// The CPU splat works in fixed point: sample positions to 2^-16 of a cell, edge weights to 2^-24
// of the largest, the sums in units of 2^-32 (kFixedOne) of a sample of the largest weight. Integer
// addition is exact, so the density does not depend on how the samples are split over threads.
const int kSubBits = 16;
const double kWeightOne = 16777216.0;

uint64_t fixedWeight(float w) { return uint64_t(double(w) * kWeightOne + 0.5); }

// The grid as the splat maps points to it.
struct SplatGrid {
  explicit SplatGrid(const Grid &g)
      : scale(g.cell * double(1 << kSubBits)), ox(g.x0 - 0.5 / g.cell), oy(g.y0 - 0.5 / g.cell),
        limitU(double(g.w + 1) * double(1 << kSubBits)), limitV(double(g.h + 1) * double(1 << kSubBits)),
        w(size_t(g.w)), h(size_t(g.h)) {}
  // Positions one cell up, so that truncation floors them: a point touches cells when it lies
  // within (-1, w) x (-1, h) (as a clipped point).
  double scale, ox, oy, limitU, limitV;
  size_t w, h;
};

// The n points p (x, y interleaved), of fixed weight w, into sums: each adds to the four cells
// around it with bilinear (tent) weights, as the point splat draws it.
void splatPoints(const float *p, size_t n, uint64_t w, const SplatGrid &g, uint64_t *sum) {
  const double scale = g.scale, ox = g.ox, oy = g.oy, limitU = g.limitU, limitV = g.limitV;
  const uint64_t one = uint64_t(1) << kSubBits, mask = one - 1;
  const size_t w0 = g.w, h0 = g.h;
  for (size_t i = 0; i < n; ++i) {
    const double fu = (double(p[2 * i]) - ox) * scale, fv = (double(p[2 * i + 1]) - oy) * scale;
    if (!(fu > 0.0 && fu < limitU && fv > 0.0 && fv < limitV)) continue;
    const auto U = uint64_t(fu), V = uint64_t(fv);
    const uint64_t tu = U & mask, tv = V & mask;
    // The x weights times the edge's (2^-24) in units of 2^-32, times the y weights (2^-16).
    const uint64_t a0 = (one - tu) * w >> 8, a1 = tu * w >> 8, b0 = one - tv, b1 = tv;
    const size_t iu = size_t(U >> kSubBits) - 1, iv = size_t(V >> kSubBits) - 1; // -1 wraps
    if (iu + 1 < w0 && iv + 1 < h0) {
      uint64_t *c = sum + iv * w0 + iu;
      c[0] += a0 * b0 >> kSubBits;
      c[1] += a1 * b0 >> kSubBits;
      c[w0] += a0 * b1 >> kSubBits;
      c[w0 + 1] += a1 * b1 >> kSubBits;
      continue;
    }
    for (size_t dy = 0; dy < 2; ++dy) {
      const size_t y = iv + dy;
      if (y >= h0) continue;
      for (size_t dx = 0; dx < 2; ++dx) {
        const size_t x = iu + dx;
        if (x < w0) sum[y * w0 + x] += (dx ? a1 : a0) * (dy ? b1 : b0) >> kSubBits;
      }
    }
  }
}

// The sums of splat `stamp` for the thread's next block. The blur along x hands every grid back
// cleared, row by row as it adds them up, so that no pass clears whole grids of every thread.
uint64_t *sumsFor(Scratch &s, int stamp, const Grid &g) {
  if (s.sums.empty()) s.sums.assign(g.cells(), 0);
  s.stamp = stamp;
  return s.sums.data();
}

// Rows row0 .. row1 of the density (the sums of splat `stamp` added, and cleared for the next
// splat) blurred along x into `out`: taps -r .. r of k, borders clamped as the texture's edge
// clamp does; each cell sums in one order.
void blurRowsAlongX(std::vector<Scratch> &scratch, int stamp, const float *k, int r, const Grid &g, int row0,
                    int row1, std::vector<float> &density, std::vector<float> &out, std::vector<uint64_t> &total) {
  const int w = g.w;
  total.resize(size_t(w));
  for (int y = row0; y < row1; ++y) {
    float *row = density.data() + static_cast<size_t>(y) * w;
    const size_t at = static_cast<size_t>(y) * w;
    std::fill(total.begin(), total.end(), 0);
    for (Scratch &s : scratch) {
      if (s.stamp != stamp) continue;
      uint64_t *sums = s.sums.data() + at;
      for (int x = 0; x < w; ++x) total[x] += sums[x];
      std::fill(sums, sums + w, 0);
    }
    for (int x = 0; x < w; ++x) row[x] = float(double(total[x]) / kFixedOne);
    float *o = out.data() + static_cast<size_t>(y) * w;
    // The cells whose taps all lie in the row, tap by tap across the row (so that the loop runs
    // over x in vectors; each cell still adds its taps in order), then the border cells.
    const int inner0 = std::min(r, w), inner1 = std::max(inner0, w - r);
    std::fill(o + inner0, o + inner1, 0.f);
    for (int i = -r; i <= r; ++i) {
      const float ki = k[i];
      const float *in = row + i;
      for (int x = inner0; x < inner1; ++x) o[x] += ki * in[x];
    }
    auto border = [&](int x0, int x1) {
      for (int x = x0; x < x1; ++x) {
        float sum = 0.f;
        for (int i = -r; i <= r; ++i) sum += k[i] * row[std::clamp(x + i, 0, w - 1)];
        o[x] = sum;
      }
    };
    border(0, inner0);
    border(inner1, w);
  }
}

// Rows row0 .. row1 of `in` blurred along y into `band`, whose first row is row0.
void blurRowsAlongY(const std::vector<float> &in, const float *k, int r, const Grid &g, int row0, int row1,
                    std::vector<float> &band) {
  const int w = g.w, h = g.h;
  band.resize(static_cast<size_t>(row1 - row0) * w);
  for (int y = row0; y < row1; ++y) {
    float *o = band.data() + static_cast<size_t>(y - row0) * w;
    std::fill(o, o + w, 0.f);
    for (int i = -r; i <= r; ++i) {
      const float *row = in.data() + static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w;
      const float ki = k[i];
      for (int x = 0; x < w; ++x) o[x] += ki * row[x];
    }
  }
}

// Rows row0 .. row1 of the gradient and density of the blurred density held in `band` (rows
// band0 .. , which must include the rows next to row0 .. row1 inside the grid) into `field`, as
// (gx, gy, density, 0) per cell: central differences, one-sided halves at the clamped borders,
// as the GPU's gradient pass computes them.
void gradientRows(const std::vector<float> &band, int band0, const Grid &g, int row0, int row1,
                  std::vector<float> &field) {
  const int w = g.w, h = g.h;
  for (int y = row0; y < row1; ++y) {
    const float *row = band.data() + static_cast<size_t>(y - band0) * w;
    const float *below = band.data() + static_cast<size_t>(std::max(y - 1, 0) - band0) * w;
    const float *above = band.data() + static_cast<size_t>(std::min(y + 1, h - 1) - band0) * w;
    float *o = field.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      o[4 * x] = 0.5f * (row[std::min(x + 1, w - 1)] - row[std::max(x - 1, 0)]);
      o[4 * x + 1] = 0.5f * (above[x] - below[x]);
      o[4 * x + 2] = row[x];
      o[4 * x + 3] = 0.f;
    }
  }
}

// Four floats, added and scaled as one (GCC and Clang vector extensions; scalar code elsewhere).
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 cellAt(const float *f) {
  Float4 v;
  std::memcpy(&v, f, sizeof v);
  return v;
}

// The n - 2 interior points of q (x, y interleaved) climb the gradient, bilinear between the
// centres of the four cells around each.
void moveSamples(float *q, size_t n, const CellField &field, const Grid &g, const Move &move) {
  const float x0 = float(g.x0), y0 = float(g.y0), cell = float(g.cell);
  const float step = float(move.step), minSlope = float(move.minSlope);
  const float lastU = float(g.w), lastV = float(g.h); // one cell up, as u1 and v1
  const size_t row = 4 * size_t(g.w);
  for (size_t i = 1; i + 1 < n; ++i) {
    // One cell up, so that truncation floors (a sample left of or below the grid fails the test).
    const float u1 = (q[2 * i] - x0) * cell + 0.5f, v1 = (q[2 * i + 1] - y0) * cell + 0.5f;
    float tu, tv;
    Float4 c00, c10, c01, c11;
    if (u1 >= 1.f && v1 >= 1.f && u1 < lastU && v1 < lastV) {
      const int iu = int(u1) - 1, iv = int(v1) - 1;
      tu = u1 - float(iu + 1), tv = v1 - float(iv + 1);
      const float *f = field.at(iu, iv);
      c00 = cellAt(f), c10 = cellAt(f + 4), c01 = cellAt(f + row), c11 = cellAt(f + row + 4);
    } else {
      const float u = u1 - 1.f, v = v1 - 1.f;
      // Near or beyond the border (rare: the grid has a margin of the first kernel around the
      // ends), the cells clamped to the grid.
      if (!(std::isfinite(u) && std::isfinite(v))) continue;
      const float fu = std::floor(u), fv = std::floor(v);
      tu = u - fu, tv = v - fv;
      const int cu = int(std::clamp(fu, -1.f, float(g.w))), cv = int(std::clamp(fv, -1.f, float(g.h)));
      auto at = [&](int x, int y) { return cellAt(field.at(std::clamp(x, 0, g.w - 1), std::clamp(y, 0, g.h - 1))); };
      c00 = at(cu, cv), c10 = at(cu + 1, cv), c01 = at(cu, cv + 1), c11 = at(cu + 1, cv + 1);
    }
    const Float4 low = c00 + (c10 - c00) * tu, high = c01 + (c11 - c01) * tu;
    const Float4 c = low + (high - low) * tv;
    const float gx = c[0], gy = c[1], gd = c[2];
    const float len = std::sqrt(gx * gx + gy * gy);
    if (!(len > 0.f) || !(gd > 0.f)) continue;
    const float scale = step / std::max(len, minSlope * gd);
    q[2 * i] += scale * gx;
    q[2 * i + 1] += scale * gy;
  }
}

// `passes` Laplacian passes over the n points of `a` (x, y interleaved), the ends fixed, each
// pass from the values before it (through `b`, n points of scratch); returns where the result is.
float *smoothPoints(float *a, float *b, size_t n, float weight, int passes) {
  if (n < 3 || !(weight > 0.f)) return a;
  const float keep = 1.f - weight, half = 0.5f * weight;
  if (n == 3) { // the one interior point, in place (short edges are common)
    for (int p = 0; p < passes; ++p)
      for (int c = 2; c < 4; ++c) a[c] = keep * a[c] + half * (a[c - 2] + a[c + 2]);
    return a;
  }
  for (int p = 0; p < passes; ++p) {
    b[0] = a[0], b[1] = a[1];
    for (size_t i = 2; i + 2 < 2 * n; ++i) b[i] = keep * a[i] + half * (a[i - 2] + a[i + 2]);
    b[2 * n - 2] = a[2 * n - 2], b[2 * n - 1] = a[2 * n - 1];
    std::swap(a, b);
  }
  return a;
}

// The polyline q of n points (two or more) resampled into `segments` equal parts of its length,
// into out (segments + 1 points); `length` holds its segments' lengths, `total` their sum.
void resamplePoints(const float *q, size_t n, const float *length, double total, size_t segments, float *out) {
  out[0] = q[0], out[1] = q[1];
  size_t j = 1; // the segment from point j - 1 to point j
  double before = 0.0, after = length[0];
  for (size_t k = 1; k < segments; ++k) {
    const double s = total * double(k) / double(segments);
    while (j + 1 < n && after < s) {
      ++j;
      before = after;
      after += length[j - 1];
    }
    const float t = length[j - 1] > 0.f ? float(s - before) / length[j - 1] : 0.f;
    const float *a = q + 2 * (j - 1);
    out[2 * k] = a[0] + (a[2] - a[0]) * t;
    out[2 * k + 1] = a[1] + (a[3] - a[1]) * t;
  }
  out[2 * segments] = q[2 * n - 2], out[2 * segments + 1] = q[2 * n - 1];
}

// One iteration of the block's edges, each edge through all of it while its points are in cache:
// the interior samples climb the gradient, the polyline is smoothed and resampled at `spacing`
// (after the last iteration smoothed `finalPasses` more times) into the thread's spare buffer,
// which becomes the block's, and, when `weights` is set, splatted into `sums` with its weight.
void advanceBlock(Block &block, Scratch &s, const CellField &field, const Grid &g, const SplatGrid &sg,
                  const Move &move, const BundlingParameters &p, double spacing, int finalPasses,
                  const std::vector<float> *weights, uint64_t *sums, bool timed) {
  const size_t edges = block.end - block.first;
  Polylines &next = s.spare;
  next.reset(edges);
  Clock::time_point t = timed ? Clock::now() : Clock::time_point();
  auto lap = [&](double &into) {
    if (timed) into += msSince(t, false);
  };
  for (size_t k = 0; k < edges; ++k) {
    float *q = block.cur.at(k);
    const size_t n = block.cur.count(k);
    // Each on its own: the final smoothing grows the points alone.
    if (s.points.size() < 2 * n) s.points.resize(2 * n);
    if (s.length.size() < n) s.length.resize(n);
    if (n > 2) {
      moveSamples(q, n, field, g, move);
      q = smoothPoints(q, s.points.data(), n, p.smoothing, p.smoothPasses);
    }
    double total = 0.0;
    for (size_t i = 1; i < n; ++i) {
      const float dx = q[2 * i] - q[2 * i - 2], dy = q[2 * i + 1] - q[2 * i - 1];
      total += double(s.length[i - 1] = std::sqrt(dx * dx + dy * dy));
    }
    lap(s.move);
    const size_t segments = segmentsFor(total, spacing);
    float *out = next.extend(k, segments + 1);
    resamplePoints(q, n, s.length.data(), total, segments, out);
    if (finalPasses > 0) {
      if (s.points.size() < 2 * (segments + 1)) s.points.resize(2 * (segments + 1));
      const float *smoothed = smoothPoints(out, s.points.data(), segments + 1, p.smoothing, finalPasses);
      if (smoothed != out) std::copy(smoothed, smoothed + 2 * (segments + 1), out);
    }
    lap(s.resample);
    if (weights) {
      splatPoints(out, segments + 1, fixedWeight((*weights)[block.first + k]), sg, sums);
      lap(s.splat);
    }
  }
  std::swap(block.cur, next);
  block.cur.xy.trim();
}

// The Gaussian's taps for a kernel of hc cells: sigma a third of it, taps to its radius (at least
// one), normalised; centred in a vector of 2 maxRadius + 1.
std::vector<float> gaussianTaps(double hc, int maxRadius, int &radius) {
  radius = std::clamp(static_cast<int>(std::ceil(hc)), 1, maxRadius);
  const double sigma = std::max(hc / 3.0, 0.3);
  std::vector<float> taps(2 * maxRadius + 1, 0.f);
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) sum += std::exp(-double(i * i) / (2.0 * sigma * sigma));
  for (int i = -radius; i <= radius; ++i)
    taps[i + maxRadius] = float(std::exp(-double(i * i) / (2.0 * sigma * sigma)) / sum);
  return taps;
}

bool finite2(const Coord &c) { return std::isfinite(c.x) && std::isfinite(c.y); }

bool parseInt(const std::string &s, int &out) {
  try {
    size_t used = 0;
    const long v = std::stol(s, &used);
    if (used != s.size() || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  } catch (...) {
    return false;
  }
}

bool parseFloat(const std::string &s, float &out) {
  try {
    size_t used = 0;
    out = std::stof(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

// Samples per view pixel of straight length at the final spacing, beyond one per pixel of the
// spacing: bundled polylines are longer than their chords (seen: up to 1.2 times on average).
const double kLengthening = 1.5;
// The same bound for the address space a block's samples may take (pages are resident only as
// written, and a block beyond it is remapped).
const double kPlannedLengthening = 4.0;
// Samples up to which a run frees its blocks only once its threads have stopped (64 MiB).
const size_t kKeptSamples = size_t(8) << 20;

size_t defaultBundlingBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) / 4 : size_t(1) << 30;
}

std::string formatMiB(size_t bytes) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(1);
  s << double(bytes) / double(1 << 20) << " MiB";
  return s.str();
}

// Whether a run of this many samples keeps its blocks until its threads are gone, rather than
// unmapping each as soon as its bends are built: an unmapping stops every thread of the process
// to flush its TLB, which costs a small run more than its pages are worth.
bool keepsBlocksToTheEnd(size_t samples) { return samples <= kKeptSamples; }

// The peak of a run. During an iteration: the samples once (8 bytes each) and one spare block
// per thread (a block's samples and its longest edge's, grown by a quarter at most); per edge
// its ends, depths, weight, index, offset and length (80 bytes); the grids
// (the threads' fixed-point sums, four float grids and the gradient). While the bends are built,
// the blocks go as the bends come: at most the bends of every sample (12 bytes each, 40 bytes
// of vector and allocation per edge) with the per-edge data. 24 bytes per edge of the graph for
// the result's list.
BundlingFootprint bundlingFootprint(size_t graphEdges, size_t edges, double straightLength, double longest,
                                    const BundlingParameters &p, size_t cells) {
  BundlingFootprint f;
  f.samples = size_t(std::ceil(straightLength / p.spacing * kLengthening)) + 2 * edges;
  const size_t threads = std::max<size_t>(1, std::min(edges, threadsFor(f.samples, p.threads)));
  const double blockSamples = blockSamplesFor(straightLength, edges, p.spacing);
  const size_t block = size_t((blockSamples + longest / p.spacing + 2.0) * kLengthening * 1.25);
  const size_t spare = std::min(f.samples, threads * block);
  const size_t iterating = 8 * (f.samples + spare) + cells * (8 * threads + 4 * 8);
  const size_t converting = 12 * f.samples + 40 * edges + (keepsBlocksToTheEnd(f.samples) ? 8 * (f.samples + spare) : 0);
  f.bytes = std::max(iterating, converting) + 80 * edges + 24 * graphEdges;
  return f;
}

// The spacing of the samples while the kernel is h view pixels: half the kernel radius, never
// below the final spacing. Finer samples than that only follow the grid's noise, and a Laplacian
// pass over them smooths a shorter stretch of the curve than the kernel bundles over.
double spacingFor(const BundlingParameters &p, double h) { return std::max(double(p.spacing), 0.5 * h); }

// Smoothing passes after the last resampling, on the polylines at their final spacing: the last
// moves, at the smallest kernel, are the noisiest.
int finalPasses(const BundlingParameters &p) { return 2 * p.smoothPasses; }

} // namespace

bool isSoftwareRenderer(const std::string &renderer) {
  std::string r(renderer);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char *name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "gdi generic",
                           "basic render driver"})
    if (r.find(name) != std::string::npos) return true;
  return false;
}

std::vector<std::pair<std::string, std::string>> bundlingParameterHelp() {
  return {{"iterations", "integer 1 to 100 (10)"},
          {"kernel", "initial kernel radius, fraction of the view's larger side, above 0 to 0.5 (0.05)"},
          {"decay", "kernel factor per iteration, above 0 to 1 (0.7)"},
          {"step", "move per iteration, fraction of the kernel radius, 0 to 1 (0.5)"},
          {"smoothing", "Laplacian weight, 0 to 1 (0.5)"},
          {"smooth-passes", "integer 0 to 20 (3)"},
          {"spacing", "pixels between samples, 1 to 100 (5)"},
          {"simplify", "pixels the drawn polylines may lie from the bundled ones, 0 (every sample kept) to 10 (0.25)"},
          {"resolution", "largest side of the density grid, integer 16 to 4096 (256)"},
          {"weight", "name of a numeric edge property weighing the edges (none)"},
          {"budget", "MiB a run may hold, refused up front beyond it, integer 0 (a quarter of physical memory) to "
                     "1048576 (0)"},
          {"splat", "auto, gpu or cpu: where the density is summed, blurred and differentiated (auto: the CPU "
                    "under a software rasteriser or without a GL context)"}};
}

bool setBundlingParameter(BundlingParameters &p, const std::string &name, const std::string &value,
                          std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error) *error = name + "=" + value + ": " + why;
    return false;
  };
  auto setInt = [&](int &field, int lo, int hi) {
    int v = 0;
    if (!parseInt(value, v)) return fail("not an integer");
    if (v < lo || v > hi) return fail("out of range " + std::to_string(lo) + " to " + std::to_string(hi));
    field = v;
    return true;
  };
  auto setFloat = [&](float &field, float lo, float hi, bool openLow) {
    float v = 0;
    if (!parseFloat(value, v)) return fail("not a number");
    if (v > hi || v < lo || (openLow && v == lo)) {
      std::ostringstream r;
      r << "out of range " << (openLow ? "above " : "") << lo << " to " << hi;
      return fail(r.str());
    }
    field = v;
    return true;
  };
  if (name == "iterations") return setInt(p.iterations, 1, 100);
  if (name == "kernel") return setFloat(p.kernel, 0.f, 0.5f, true);
  if (name == "decay") return setFloat(p.decay, 0.f, 1.f, true);
  if (name == "step") return setFloat(p.step, 0.f, 1.f, false);
  if (name == "smoothing") return setFloat(p.smoothing, 0.f, 1.f, false);
  if (name == "smooth-passes") return setInt(p.smoothPasses, 0, 20);
  if (name == "spacing") return setFloat(p.spacing, 1.f, 100.f, false);
  if (name == "simplify") return setFloat(p.simplify, 0.f, 10.f, false);
  if (name == "resolution") return setInt(p.resolution, 16, 4096);
  if (name == "budget") {
    int mib = 0;
    if (!setInt(mib, 0, 1 << 20)) return false;
    p.memoryBudget = size_t(mib) << 20;
    return true;
  }
  if (name == "weight") {
    p.weight = value;
    return true;
  }
  if (name == "splat") {
    const std::pair<const char *, SplatPath> paths[] = {
        {"auto", SplatPath::Auto}, {"gpu", SplatPath::Gpu}, {"cpu", SplatPath::Cpu}};
    for (const auto &path : paths)
      if (value == path.first) {
        p.splat = path.second;
        return true;
      }
    return fail("not auto, gpu or cpu");
  }
  if (error) {
    std::string names;
    for (const auto &h : bundlingParameterHelp()) names += (names.empty() ? "" : ", ") + h.first;
    *error = "unknown bundling parameter '" + name + "' (known: " + names + ")";
  }
  return false;
}

BundlingFrame BundlingFrame::of(const Camera &camera, int width, int height) {
  BundlingFrame f;
  const Coord o = camera.worldTo2DViewport(Coord(0, 0, 0));
  f.scale = camera.pixelsPerUnit();
  f.ox = o.x;
  f.oy = o.y;
  f.width = width;
  f.height = height;
  return f;
}

std::vector<Point2> resamplePolyline(const std::vector<Point2> &line, double spacing) {
  std::vector<Point2> out;
  resamplePolyline(line, spacing, out);
  return out;
}

void resamplePolyline(const std::vector<Point2> &line, double spacing, std::vector<Point2> &out) {
  if (line.size() < 2) {
    out = line;
    return;
  }
  double total = 0.0;
  for (size_t i = 1; i < line.size(); ++i) total += length(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
  resampleAlong(line, total, segmentsFor(total, spacing), out);
}

void smoothPolyline(std::vector<Point2> &line, double weight, int passes) {
  if (line.size() < 3 || weight <= 0.0) return;
  // Every point from its neighbours' values before the pass (the left one kept aside).
  for (int p = 0; p < passes; ++p) {
    Point2 left = line[0];
    for (size_t i = 1; i + 1 < line.size(); ++i) {
      const Point2 old = line[i];
      for (int c = 0; c < 2; ++c) line[i][c] = (1.0 - weight) * old[c] + weight * 0.5 * (left[c] + line[i + 1][c]);
      left = old;
    }
  }
}

std::vector<bool> simplifyPolyline(const std::vector<Point2> &line, double tolerance) {
  std::vector<bool> keep;
  simplifyPolyline(line, tolerance, keep);
  return keep;
}

void simplifyPolyline(const std::vector<Point2> &line, double tolerance, std::vector<bool> &keep) {
  keep.assign(line.size(), !(tolerance > 0.0));
  if (line.empty() || !(tolerance > 0.0)) return;
  keep.front() = keep.back() = true;
  // Ranges still to split, by the indices of their kept ends. The distance is to the segment,
  // not to its line, so that a run turning back on itself is not dropped.
  thread_local std::vector<std::pair<size_t, size_t>> ranges;
  ranges.assign(1, {0, line.size() - 1});
  const double tol2 = tolerance * tolerance;
  while (!ranges.empty()) {
    const auto [first, last] = ranges.back();
    ranges.pop_back();
    if (last <= first + 1) continue;
    const Point2 &a = line[first], &b = line[last];
    const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
    // Squared distances times len2 (no division per point): beside the segment the squared
    // cross product, beyond an end the squared distance to it times len2.
    const double scale = len2 > 0.0 ? len2 : 1.0;
    double worst = -1.0;
    size_t at = first;
    for (size_t i = first + 1; i < last; ++i) {
      const double px = line[i][0] - a[0], py = line[i][1] - a[1];
      const double along = px * dx + py * dy, cross = px * dy - py * dx;
      double d2;
      if (along <= 0.0 || len2 <= 0.0) d2 = (px * px + py * py) * scale;
      else if (along >= len2) d2 = ((px - dx) * (px - dx) + (py - dy) * (py - dy)) * scale;
      else d2 = cross * cross;
      if (d2 > worst) worst = d2, at = i;
    }
    if (worst <= tol2 * scale) continue;
    keep[at] = true;
    ranges.push_back({first, at});
    ranges.push_back({at, last});
  }
}

BundlingResult bundleEdges(const Graph &graph, const LayoutProperty &layout, const BundlingFrame &frame,
                           const BundlingParameters &params, const BundlingProgress &progress) {
  BundlingResult result;
  result.bends.resize(graph.numberOfEdges());
  if (frame.width < 2 || frame.height < 2) {
    result.message = "The view is too small to bundle edges (" + std::to_string(frame.width) + "x" +
                     std::to_string(frame.height) + " pixels).";
    return result;
  }
  if (graph.numberOfEdges() == 0) {
    result.status = BundlingResult::Done;
    result.message = "The graph has no edges to bundle.";
    return result;
  }
  if (!(frame.scale > 0.0) || !std::isfinite(frame.scale)) {
    result.message = "The view's zoom cannot map the graph to pixels.";
    return result;
  }
  const DoubleProperty *weights = nullptr;
  if (!params.weight.empty()) {
    weights = graph.existProperty(params.weight) ? dynamic_cast<const DoubleProperty *>(graph.getProperty(params.weight))
                                                 : nullptr;
    if (!weights) {
      result.message = "No numeric edge property '" + params.weight + "' to weigh the edges with.";
      return result;
    }
  }

  // Sample every usable edge in view pixels: the ends here, the samples in threads below.
  std::vector<unsigned int> edgeOf;
  std::vector<std::array<Point2, 2>> ends;
  std::vector<std::array<float, 2>> depths; // the ends' z, interpolated along the bends
  std::vector<float> edgeWeight;
  double straightLength = 0.0, longest = 0.0;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  double maxWeight = 0.0;
  edgeOf.reserve(graph.numberOfEdges());
  ends.reserve(graph.numberOfEdges());
  depths.reserve(graph.numberOfEdges());
  edgeWeight.reserve(graph.numberOfEdges());
  for (edge e : graph.edges()) {
    const node s = graph.source(e), t = graph.target(e);
    const Coord a = layout.getNodeValue(s), b = layout.getNodeValue(t);
    const Point2 pa{a.x * frame.scale + frame.ox, a.y * frame.scale + frame.oy};
    const Point2 pb{b.x * frame.scale + frame.ox, b.y * frame.scale + frame.oy};
    // Zero length: both differences zero (what a zero hypot means, without its cost).
    if (s == t || !finite2(a) || !finite2(b) || (pb[0] == pa[0] && pb[1] == pa[1]) ||
        !std::isfinite(pa[0] + pa[1] + pb[0] + pb[1])) {
      ++result.leftStraight;
      continue;
    }
    edgeOf.push_back(e.id);
    ends.push_back({pa, pb});
    depths.push_back({a.z, b.z});
    const double straight = length(pb[0] - pa[0], pb[1] - pa[1]);
    straightLength += straight;
    longest = std::max(longest, straight);
    double wgt = weights ? weights->getEdgeValue(e) : 1.0;
    if (!(wgt > 0.0) || !std::isfinite(wgt)) wgt = 0.0;
    maxWeight = std::max(maxWeight, wgt);
    edgeWeight.push_back(float(wgt));
    for (const Point2 &p : {pa, pb}) {
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
      y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
  }
  result.bundled = static_cast<unsigned int>(ends.size());
  auto describe = [&](const std::string &what) {
    std::ostringstream m;
    m << what << ": " << result.bundled << " edge" << (result.bundled == 1 ? "" : "s") << " bundled";
    if (result.leftStraight)
      m << ", " << result.leftStraight << " left straight (self-loops, zero length or positions not finite)";
    m << ".";
    return m.str();
  };
  if (ends.empty()) {
    result.status = BundlingResult::Done;
    result.message = describe("Nothing to bundle");
    return result;
  }
  // Weights only scale the density; the largest is 1 so that no splat exceeds the float range.
  for (float &w : edgeWeight) w = maxWeight > 0.0 ? float(w / maxWeight) : 1.f;
  // The edges in the Z order of their middles: neighbouring edges then splat into and look up
  // neighbouring cells, which stay in cache. Each edge's result does not depend on the order.
  {
    const double scale = 65535.0 / std::max({x1 - x0, y1 - y0, 1e-9});
    std::vector<uint64_t> order(ends.size());
    for (size_t k = 0; k < ends.size(); ++k) {
      const auto u = uint32_t(std::clamp(((ends[k][0][0] + ends[k][1][0]) / 2 - x0) * scale, 0.0, 65535.0));
      const auto v = uint32_t(std::clamp(((ends[k][0][1] + ends[k][1][1]) / 2 - y0) * scale, 0.0, 65535.0));
      order[k] = uint64_t(interleaveBits(u) | interleaveBits(v) << 1) << 32 | k;
    }
    sortByHighWord(order);
    auto permute = [&](auto &v) {
      std::remove_reference_t<decltype(v)> sorted(v.size());
      for (size_t k = 0; k < order.size(); ++k) sorted[k] = v[uint32_t(order[k])];
      v.swap(sorted);
    };
    permute(edgeOf);
    permute(ends);
    permute(depths);
    permute(edgeWeight);
  }

  // The density grid covers the samples with a margin of the first kernel.
  const double h0 = params.kernel * std::max(frame.width, frame.height);
  const double pad = h0 + 2.0;
  const double extent = std::max(x1 - x0, y1 - y0) + 2.0 * pad;
  const double cell = std::min(1.0, params.resolution / extent); // cells per view pixel
  const Grid grid{x0 - pad, y0 - pad, cell, std::max(2, static_cast<int>(std::ceil((x1 - x0 + 2.0 * pad) * cell))),
                  std::max(2, static_cast<int>(std::ceil((y1 - y0 + 2.0 * pad) * cell)))};
  const int maxRadius = std::clamp(static_cast<int>(std::ceil(h0 * cell)), 1, kMaxRadius);
  result.grid = {grid.x0, grid.y0, cell, grid.w, grid.h};
  auto kernelAt = [&](int it) { return h0 * std::pow(double(params.decay), it); }; // view pixels
  auto spacingAt = [&](int it) { return spacingFor(params, kernelAt(it)); };

  // The memory the run will hold, refused up front when beyond the budget.
  const BundlingFootprint footprint =
      bundlingFootprint(size_t(graph.numberOfEdges()), ends.size(), straightLength, longest, params, grid.cells());
  result.footprint = footprint;
  const size_t budget = params.memoryBudget ? params.memoryBudget : defaultBundlingBudget();
  if (footprint.bytes > budget) {
    result.message = "Bundling refused: " + std::to_string(ends.size()) + " edges, about " +
                     std::to_string(footprint.samples) + " samples, would take about " + formatMiB(footprint.bytes) +
                     ", more than the budget of " + formatMiB(budget) + " (the bundling parameter budget).";
    return result;
  }

  const GLubyte *renderer = params.splat == SplatPath::Auto ? glGetString(GL_RENDERER) : nullptr;
  result.splatOnCpu = params.splat == SplatPath::Cpu ||
                      (params.splat == SplatPath::Auto &&
                       (!renderer || isSoftwareRenderer(reinterpret_cast<const char *>(renderer))));
  std::optional<mrv::GlStateGuard> state;
  std::unique_ptr<GpuField> gpu;
  if (!result.splatOnCpu) {
    state.emplace();
    startBundlingPasses();
    gpu = std::make_unique<GpuField>(grid.w, grid.h, maxRadius, true);
    for (auto *t : {gpu->a.get(), gpu->b.get()})
      if (t) {
        result.textures.push_back(t->texture());
        result.framebuffers.push_back(t->handle());
      }
    if (!gpu->error.empty()) {
      result.message = "Bundling failed: " + gpu->error + ".";
      return result;
    }
  }
  if (progress && !progress(0, params.iterations)) {
    result.status = BundlingResult::Cancelled;
    result.message = "Bundling cancelled; the edges stay straight.";
    return result;
  }

  // The blocks: consecutive edges (in Z order) of about as many samples at the final spacing.
  std::vector<Block> blocks;
  double largestBlock = 0.0; // samples at the final spacing
  {
    const double blockSamples = blockSamplesFor(straightLength, ends.size(), params.spacing);
    const size_t blockEdges = std::max(kBlockEdges, size_t(double(ends.size()) / kMaxBlocks) + 1);
    double work = 0.0;
    for (size_t k = 0; k < ends.size(); ++k) {
      if (blocks.empty() || work >= blockSamples || k - blocks.back().first >= blockEdges) {
        if (!blocks.empty()) blocks.back().end = k;
        blocks.emplace_back();
        blocks.back().first = k;
        work = 0.0;
      }
      work += 2.0 + length(ends[k][1][0] - ends[k][0][0], ends[k][1][1] - ends[k][0][1]) / params.spacing;
      largestBlock = std::max(largestBlock, work);
    }
    blocks.back().end = ends.size();
  }
  const size_t threads = std::min(threadsFor(footprint.samples, params.threads), blocks.size());
  std::optional<splat::Workers> pool(std::in_place, unsigned(std::max<size_t>(threads, 1)));
  splat::Workers &workers = *pool;
  std::vector<Scratch> scratch(workers.threads());
  const bool keepBlocks = keepsBlocksToTheEnd(footprint.samples);
  // Every block buffer circulates through the threads' spares, so each is planned for the largest
  // block, lengthened by the bundles well beyond what they were seen to do.
  {
    const size_t floats = 2 * size_t(std::ceil(largestBlock * kPlannedLengthening));
    for (Block &b : blocks) b.cur.xy.plan(floats);
    for (Scratch &s : scratch) s.spare.xy.plan(floats);
  }
  auto eachBlock = [&](const std::function<void(Block &, Scratch &)> &body) {
    workers.run(int(blocks.size()), [&](int b, unsigned worker) { body(blocks[size_t(b)], scratch[worker]); });
  };
  // The block's straight edges, sampled at the first iteration's spacing.
  auto sampleStraight = [&](Block &b, Scratch &) {
    const double spacing = spacingAt(0);
    b.cur.reset(b.end - b.first);
    for (size_t k = b.first; k < b.end; ++k) {
      // As resamplePolyline spaces the points of a segment.
      const Point2 &a = ends[k][0], &e = ends[k][1];
      const double total = length(e[0] - a[0], e[1] - a[1]);
      const size_t segments = segmentsFor(total, spacing);
      float *q = b.cur.extend(k - b.first, segments + 1);
      q[0] = float(a[0]), q[1] = float(a[1]);
      for (size_t i = 1; i < segments; ++i) {
        const double t = total * double(i) / double(segments) / total;
        q[2 * i] = float(a[0] + (e[0] - a[0]) * t), q[2 * i + 1] = float(a[1] + (e[1] - a[1]) * t);
      }
      q[2 * segments] = float(e[0]), q[2 * segments + 1] = float(e[1]);
    }
  };
  std::vector<std::vector<float>> taps(params.iterations);
  std::vector<int> radii(params.iterations);
  for (int it = 0; it < params.iterations; ++it) taps[it] = gaussianTaps(kernelAt(it) * cell, maxRadius, radii[it]);
  auto moveAt = [&](int it) {
    return Move{params.step * kernelAt(it), kMinSlope / std::max(kernelAt(it) * cell, 1e-6)};
  };
  // The spacing each iteration resamples to: the next one's, after the last the final spacing.
  auto resampleSpacing = [&](int it) { return it + 1 == params.iterations ? double(params.spacing) : spacingAt(it + 1); };
  auto finalPassesAt = [&](int it) { return it + 1 == params.iterations ? finalPasses(params) : 0; };
  auto samplesNow = [&] {
    size_t n = 0;
    for (const Block &b : blocks) n += b.cur.points();
    return n;
  };
  // The moves with the resampling and the splat (when `splat`) of iteration it, over the blocks;
  // with phase timing, the pass's milliseconds split in the proportions of the threads' own times.
  const CellField cellField{nullptr, grid.w, grid.h};
  const SplatGrid splatGrid(grid);
  auto advance = [&](int it, const float *field, bool splat, BundlingTimes &times, double &splatNext) {
    for (Scratch &s : scratch) s.move = s.resample = s.splat = 0;
    Clock::time_point t = Clock::now();
    CellField f = cellField;
    f.f = field;
    const Move move = moveAt(it);
    const double spacing = resampleSpacing(it);
    const int passes = finalPassesAt(it);
    eachBlock([&](Block &b, Scratch &s) {
      advanceBlock(b, s, f, grid, splatGrid, move, params, spacing, passes, splat ? &edgeWeight : nullptr,
                   splat ? sumsFor(s, it + 1, grid) : nullptr, params.timePhases);
    });
    const double wall = msSince(t, false);
    double move_ = 0, resample = 0, splat_ = 0;
    for (const Scratch &s : scratch) move_ += s.move, resample += s.resample, splat_ += s.splat;
    const double own = move_ + resample + splat_;
    if (params.timePhases && own > 0.0) {
      times.move = wall * move_ / own;
      times.smooth = wall * resample / own;
      splatNext = wall * splat_ / own;
    } else {
      times.move = wall;
      splatNext = 0;
    }
  };
  bool cancelled = false;

  if (result.splatOnCpu) {
    // Each pass over the threads' pool: the splat (with the moves of the iteration before), the
    // blur along x, the blur along y with the gradient; the caller alone calls `progress`.
    std::vector<float> density(grid.cells()), alongX(grid.cells()), field(grid.cells() * 4);
    const int bands = (grid.h + kBandRows - 1) / kBandRows;
    BundlingTimes times;
    Clock::time_point t = Clock::now();
    eachBlock([&](Block &b, Scratch &s) {
      sampleStraight(b, s);
      uint64_t *sums = sumsFor(s, 0, grid);
      for (size_t k = 0; k < b.cur.edges(); ++k)
        splatPoints(b.cur.at(k), b.cur.count(k), fixedWeight(edgeWeight[b.first + k]), splatGrid, sums);
    });
    times.splat = msSince(t, false);
    for (int it = 0; it < params.iterations && !cancelled; ++it) {
      times.samples = samplesNow();
      const float *k = taps[it].data() + maxRadius;
      workers.run(bands, [&](int band, unsigned worker) {
        blurRowsAlongX(scratch, it, k, radii[it], grid, band * kBandRows, std::min(grid.h, (band + 1) * kBandRows),
                       density, alongX, scratch[worker].total);
      });
      workers.run(bands, [&](int band, unsigned worker) {
        // With a row above and below of its own, so that the gradient needs no other band's rows.
        const int row0 = band * kBandRows, row1 = std::min(grid.h, row0 + kBandRows);
        const int band0 = std::max(row0 - 1, 0), band1 = std::min(row1 + 1, grid.h);
        blurRowsAlongY(alongX, k, radii[it], grid, band0, band1, scratch[worker].band);
        gradientRows(scratch[worker].band, band0, grid, row0, row1, field);
      });
      times.blur = msSince(t, false);
      double splatNext = 0;
      advance(it, field.data(), it + 1 < params.iterations, times, splatNext);
      result.iterations.push_back(times);
      times = BundlingTimes();
      times.splat = splatNext;
      cancelled = progress && !progress(it + 1, params.iterations);
      t = Clock::now();
    }
    for (Scratch &s : scratch) s.sums = {};
  } else {
    std::vector<float> field;
    eachBlock(sampleStraight);
    for (int it = 0; it < params.iterations && !cancelled; ++it) {
      BundlingTimes times;
      times.samples = samplesNow();
      Clock::time_point t = Clock::now();
      gpu->splatSamples(blocks, edgeWeight, grid);
      times.splat = msSince(t, params.timePhases);
      gpu->blurField(taps[it], radii[it]);
      times.blur = msSince(t, params.timePhases);
      gpu->readGradient(field);
      times.gradient = msSince(t, params.timePhases);
      double unused = 0;
      advance(it, field.data(), false, times, unused);
      result.iterations.push_back(times);
      cancelled = progress && !progress(it + 1, params.iterations);
    }
    gpu.reset();
    state.reset();
  }
  if (!keepBlocks)
    for (Scratch &s : scratch) s.spare = Polylines();
  if (cancelled) {
    result.iterations.clear();
    result.status = BundlingResult::Cancelled;
    result.message = "Bundling cancelled; the edges stay straight.";
    return result;
  }

  // Each block's polylines simplified into bends, in world coordinates; each block's buffers go
  // as soon as its bends are built.
  eachBlock([&](Block &b, Scratch &s) {
    std::vector<Point2> &line = s.line;
    for (size_t k = b.first; k < b.end; ++k) {
      const float za = depths[k][0], zb = depths[k][1];
      b.cur.load(k - b.first, line);
      std::vector<bool> &keep = s.keep;
      simplifyPolyline(line, params.simplify, keep);
      std::vector<Coord> &bends = result.bends[edgeOf[k]];
      bends.reserve(size_t(std::count(keep.begin(), keep.end(), true)) - 2);
      for (size_t i = 1; i + 1 < line.size(); ++i) {
        if (!keep[i]) continue;
        // Depth by the sample's place in the full polyline, as if no point had been dropped.
        const float t = float(i) / float(line.size() - 1);
        bends.emplace_back(float((line[i][0] - frame.ox) / frame.scale), float((line[i][1] - frame.oy) / frame.scale),
                           za + (zb - za) * t);
      }
    }
    if (!keepBlocks) b = Block();
  });
  pool.reset();
  blocks.clear();
  scratch.clear();
  result.status = BundlingResult::Done;
  result.message = describe("Edges bundled");
  return result;
}

void applyBends(LayoutProperty &layout, BundlingResult &&result) {
  layout.clearEdgeBends();
  for (size_t i = 0; i < result.bends.size(); ++i)
    if (!result.bends[i].empty()) layout.setEdgeBends(edge(static_cast<unsigned int>(i)), std::move(result.bends[i]));
  result.bends = {};
}

void applyBends(LayoutProperty &layout, const BundlingResult &result) {
  layout.clearEdgeBends();
  for (size_t i = 0; i < result.bends.size(); ++i)
    if (!result.bends[i].empty()) layout.setEdgeBends(edge(static_cast<unsigned int>(i)), result.bends[i]);
}

} // namespace mrv
