#include "EdgeBundler.h"

#include "mrv/Camera.h"
#include "mrv/GlPixelPass.h"
#include "mrv/GlShaderProgram.h"

#include <QGLFramebufferObject>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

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

  // Sums the weighted samples (x, y in cells, weight) into a.
  void splatSamples(const std::vector<float> &xyw) {
    target(*a);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glPointSize(2.f);
    splat.activate();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 3 * sizeof(float), xyw.data());
    glTexCoordPointer(1, GL_FLOAT, 3 * sizeof(float), xyw.data() + 2);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(xyw.size() / 3));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    splat.desactivate();
    glDisable(GL_BLEND);
    a->release();
  }

  // Replaces a's density (red; the other channels are not read) with w x h floats, row 0 at the
  // bottom. Pixel-store state is the caller's client state, saved around the run.
  void uploadDensity(const std::vector<float> &density) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glBindTexture(GL_TEXTURE_2D, a->texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_FLOAT, density.data());
    glBindTexture(GL_TEXTURE_2D, 0);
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

// Saves the caller's GL state and gives it back: attributes, client attributes, both matrices,
// the framebuffer and the program.
class GlStateGuard {
public:
  GlStateGuard() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_TEXTURE_1D);
    glActiveTexture(GL_TEXTURE0);
  }
  // The caller's framebuffer goes back first: its draw buffer is only valid there.
  ~GlStateGuard() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(fbo_));
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    glUseProgram(static_cast<GLuint>(program_));
  }

private:
  GLint fbo_ = 0, program_ = 0;
};

// Threads for `work` samples: `wanted` if set, else one for small work (starting threads costs
// more), else up to 8.
size_t threadsFor(size_t work, int wanted) {
  return wanted > 0 ? size_t(wanted)
         : work < 200000 ? 1
                         : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Runs body(part, first, last) over `parts` consecutive ranges of [0, n), each in its own thread
// (no thread for a single part); each index is handled by exactly one call.
template <typename Body> void parallelRanges(size_t n, size_t parts, const Body &body) {
  if (parts <= 1) {
    body(size_t(0), size_t(0), n);
    return;
  }
  std::vector<std::thread> pool;
  for (size_t k = 0; k < parts; ++k)
    pool.emplace_back([&, k] { body(k, n * k / parts, n * (k + 1) / parts); });
  for (std::thread &t : pool) t.join();
}

// The parts for n edges of `work` samples: never more than edges.
size_t partsFor(size_t n, size_t work, int wanted) { return std::max<size_t>(1, std::min(n, threadsFor(work, wanted))); }

// The density of the samples on the CPU, as the point splat draws it: each sample adds its weight
// to the four cells around it with bilinear (tent) weights. Cell (i, j) covers grid coordinates
// i .. i + 1; samples are in view pixels, mapped by (p - origin) * cell. Threads sum ranges of
// edges into grids of their own, in fixed point, so any split gives the same floats.
void splatOnCpu(const std::vector<std::vector<Point2>> &lines, const std::vector<float> &edgeWeight, double gx0,
                double gy0, double cell, int gw, int gh, size_t parts, std::vector<std::vector<uint64_t>> &sums,
                std::vector<float> &density) {
  const size_t cells = static_cast<size_t>(gw) * gh;
  sums.resize(parts);
  parallelRanges(lines.size(), parts, [&](size_t part, size_t first, size_t end) {
    std::vector<uint64_t> &sum = sums[part];
    sum.assign(cells, 0);
    for (size_t k = first; k < end; ++k) {
      const double w = double(edgeWeight[k]) * kFixedOne;
      for (const Point2 &p : lines[k]) {
        const double u = (p[0] - gx0) * cell - 0.5, v = (p[1] - gy0) * cell - 0.5;
        if (!(u > -1.0 && u < gw && v > -1.0 && v < gh)) continue; // touches no cell (as a clipped point)
        const double fu = std::floor(u), fv = std::floor(v);
        const double tu = u - fu, tv = v - fv;
        const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
        for (int dy = 0; dy < 2; ++dy) {
          const int y = iv + dy;
          if (y < 0 || y >= gh) continue;
          const double wy = w * (dy ? tv : 1.0 - tv);
          for (int dx = 0; dx < 2; ++dx) {
            const int x = iu + dx;
            if (x < 0 || x >= gw) continue;
            // Through a signed integer: one instruction, where unsigned needs a branch (values < 2^33).
            sum[static_cast<size_t>(y) * gw + x] += uint64_t(static_cast<int64_t>(wy * (dx ? tu : 1.0 - tu) + 0.5));
          }
        }
      }
    }
  });
  density.resize(cells);
  for (size_t c = 0; c < cells; ++c) {
    uint64_t total = 0;
    for (const std::vector<uint64_t> &sum : sums) total += sum[c];
    density[c] = float(double(total) / kFixedOne);
  }
}

// glibc's hypot guards against overflow at several times the cost of this; view pixels and
// density gradients stay far from the range where it matters.
inline double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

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
          {"step", "move per iteration, fraction of the kernel radius, 0 to 1 (0.3)"},
          {"smoothing", "Laplacian weight, 0 to 1 (0.5)"},
          {"smooth-passes", "integer 0 to 20 (3)"},
          {"spacing", "pixels between samples, 1 to 100 (5)"},
          {"simplify", "pixels the drawn polylines may lie from the bundled ones, 0 (every sample kept) to 10 (0.25)"},
          {"resolution", "largest side of the density grid, integer 16 to 4096 (256)"},
          {"weight", "name of a numeric edge property weighing the edges (none)"},
          {"splat", "auto, gpu or cpu: where the samples are summed into the density (auto: the CPU under a "
                    "software rasteriser)"}};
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
  // Per thread: the bundler resamples every edge of every iteration.
  thread_local std::vector<double> along;
  along.assign(line.size(), 0.0);
  for (size_t i = 1; i < line.size(); ++i)
    along[i] = along[i - 1] + length(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
  const double total = along.back();
  const size_t segments = total > 0.0 && spacing > 0.0 ? std::max<size_t>(1, size_t(std::ceil(total / spacing))) : 1;
  out.clear();
  out.reserve(segments + 1);
  out.push_back(line.front());
  size_t j = 1;
  for (size_t k = 1; k < segments; ++k) {
    const double s = total * double(k) / double(segments);
    while (j + 1 < line.size() && along[j] < s) ++j;
    const double len = along[j] - along[j - 1];
    const double t = len > 0.0 ? (s - along[j - 1]) / len : 0.0;
    out.push_back({line[j - 1][0] + (line[j][0] - line[j - 1][0]) * t, line[j - 1][1] + (line[j][1] - line[j - 1][1]) * t});
  }
  out.push_back(line.back());
}

void smoothPolyline(std::vector<Point2> &line, double weight, int passes) {
  if (line.size() < 3 || weight <= 0.0) return;
  thread_local std::vector<Point2> next;
  next.assign(line.begin(), line.end());
  for (int p = 0; p < passes; ++p) {
    for (size_t i = 1; i + 1 < line.size(); ++i)
      for (int c = 0; c < 2; ++c)
        next[i][c] = (1.0 - weight) * line[i][c] + weight * 0.5 * (line[i - 1][c] + line[i + 1][c]);
    line.swap(next);
  }
}

std::vector<bool> simplifyPolyline(const std::vector<Point2> &line, double tolerance) {
  std::vector<bool> keep(line.size(), !(tolerance > 0.0));
  if (line.empty() || !(tolerance > 0.0)) return keep;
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
    double worst = -1.0;
    size_t at = first;
    for (size_t i = first + 1; i < last; ++i) {
      double px = line[i][0] - a[0], py = line[i][1] - a[1];
      const double t = len2 > 0.0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      px -= t * dx, py -= t * dy;
      const double d2 = px * px + py * py;
      if (d2 > worst) worst = d2, at = i;
    }
    if (worst <= tol2) continue;
    keep[at] = true;
    ranges.push_back({first, at});
    ranges.push_back({at, last});
  }
  return keep;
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
  double straightLength = 0.0;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  double maxWeight = 0.0;
  for (edge e : graph.edges()) {
    const node s = graph.source(e), t = graph.target(e);
    const Coord a = layout.getNodeValue(s), b = layout.getNodeValue(t);
    const Point2 pa{a.x * frame.scale + frame.ox, a.y * frame.scale + frame.oy};
    const Point2 pb{b.x * frame.scale + frame.ox, b.y * frame.scale + frame.oy};
    if (s == t || !finite2(a) || !finite2(b) || !(std::hypot(pb[0] - pa[0], pb[1] - pa[1]) > 0.0) ||
        !std::isfinite(pa[0] + pa[1] + pb[0] + pb[1])) {
      ++result.leftStraight;
      continue;
    }
    edgeOf.push_back(e.id);
    ends.push_back({pa, pb});
    depths.push_back({a.z, b.z});
    straightLength += length(pb[0] - pa[0], pb[1] - pa[1]);
    double wgt = weights ? weights->getEdgeValue(e) : 1.0;
    if (!(wgt > 0.0) || !std::isfinite(wgt)) wgt = 0.0;
    maxWeight = std::max(maxWeight, wgt);
    edgeWeight.push_back(float(wgt));
    for (const Point2 &p : {pa, pb}) {
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
      y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
  }
  std::vector<std::vector<Point2>> lines(ends.size());
  parallelRanges(lines.size(), partsFor(lines.size(), size_t(straightLength / params.spacing), params.threads),
                 [&](size_t, size_t first, size_t end) {
                   for (size_t k = first; k < end; ++k)
                     resamplePolyline({ends[k][0], ends[k][1]}, params.spacing, lines[k]);
                 });
  result.bundled = static_cast<unsigned int>(lines.size());
  auto describe = [&](const std::string &what) {
    std::ostringstream m;
    m << what << ": " << result.bundled << " edge" << (result.bundled == 1 ? "" : "s") << " bundled";
    if (result.leftStraight)
      m << ", " << result.leftStraight << " left straight (self-loops, zero length or positions not finite)";
    m << ".";
    return m.str();
  };
  if (lines.empty()) {
    result.status = BundlingResult::Done;
    result.message = describe("Nothing to bundle");
    return result;
  }
  // Weights only scale the density; the largest is 1 so that no splat exceeds the float range.
  for (float &w : edgeWeight) w = maxWeight > 0.0 ? float(w / maxWeight) : 1.f;

  // The density grid covers the samples with a margin of the first kernel.
  const double h0 = params.kernel * std::max(frame.width, frame.height);
  const double pad = h0 + 2.0;
  const double extent = std::max(x1 - x0, y1 - y0) + 2.0 * pad;
  const double cell = std::min(1.0, params.resolution / extent); // cells per view pixel
  const double gx0 = x0 - pad, gy0 = y0 - pad;
  const int gw = std::max(2, static_cast<int>(std::ceil((x1 - x0 + 2.0 * pad) * cell)));
  const int gh = std::max(2, static_cast<int>(std::ceil((y1 - y0 + 2.0 * pad) * cell)));
  const int maxRadius = std::clamp(static_cast<int>(std::ceil(h0 * cell)), 1, kMaxRadius);
  result.grid = {gx0, gy0, cell, gw, gh};

  GlStateGuard state;
  const GLubyte *renderer = glGetString(GL_RENDERER);
  result.splatOnCpu = params.splat == SplatPath::Cpu ||
                      (params.splat == SplatPath::Auto && renderer &&
                       isSoftwareRenderer(reinterpret_cast<const char *>(renderer)));
  GpuField gpu(gw, gh, maxRadius, !result.splatOnCpu);
  for (auto *t : {gpu.a.get(), gpu.b.get()})
    if (t) {
      result.textures.push_back(t->texture());
      result.framebuffers.push_back(t->handle());
    }
  if (!gpu.error.empty()) {
    result.message = "Bundling failed: " + gpu.error + ".";
    return result;
  }
  if (progress && !progress(0, params.iterations)) {
    result.status = BundlingResult::Cancelled;
    result.message = "Bundling cancelled; the edges stay straight.";
    return result;
  }

  std::vector<float> xyw, field, kernel, density;
  std::vector<std::vector<uint64_t>> sums;
  for (int it = 0; it < params.iterations; ++it) {
    BundlingTimes times;
    Clock::time_point t = Clock::now();
    const double h = h0 * std::pow(double(params.decay), it); // view pixels
    const double hc = h * cell;
    size_t samples = 0;
    for (const std::vector<Point2> &line : lines) samples += line.size();
    const size_t parts = partsFor(lines.size(), samples, params.threads);
    if (result.splatOnCpu) {
      splatOnCpu(lines, edgeWeight, gx0, gy0, cell, gw, gh, parts, sums, density);
      gpu.uploadDensity(density);
    } else {
      xyw.clear();
      for (size_t k = 0; k < lines.size(); ++k)
        for (const Point2 &p : lines[k]) {
          xyw.push_back(float((p[0] - gx0) * cell));
          xyw.push_back(float((p[1] - gy0) * cell));
          xyw.push_back(edgeWeight[k]);
        }
      gpu.splatSamples(xyw);
    }
    times.splat = msSince(t, params.timePhases);

    const int radius = std::clamp(static_cast<int>(std::ceil(hc)), 1, maxRadius);
    const double sigma = std::max(hc / 3.0, 0.3);
    kernel.assign(2 * maxRadius + 1, 0.f);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) sum += std::exp(-double(i * i) / (2.0 * sigma * sigma));
    for (int i = -radius; i <= radius; ++i)
      kernel[i + maxRadius] = float(std::exp(-double(i * i) / (2.0 * sigma * sigma)) / sum);
    gpu.blurField(kernel, radius);
    times.blur = msSince(t, params.timePhases);

    gpu.readGradient(field);
    times.gradient = msSince(t, params.timePhases);

    // Bilinear look-up of the cell centres around each interior sample.
    const double stepPx = params.step * h;
    const double minSlope = kMinSlope / std::max(hc, 1e-6);
    parallelRanges(lines.size(), parts, [&](size_t, size_t first, size_t end) {
      for (size_t k = first; k < end; ++k) {
        std::vector<Point2> &line = lines[k];
        for (size_t i = 1; i + 1 < line.size(); ++i) {
          const double u = (line[i][0] - gx0) * cell - 0.5, v = (line[i][1] - gy0) * cell - 0.5;
          const double fu = std::floor(u), fv = std::floor(v);
          const double tu = u - fu, tv = v - fv;
          const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
          // Three named sums, not an array: the compiler keeps them in registers.
          double gx = 0, gy = 0, gd = 0; // gradient and density
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              const int cx = std::clamp(iu + dx, 0, gw - 1), cy = std::clamp(iv + dy, 0, gh - 1);
              const double wt = (dx ? tu : 1.0 - tu) * (dy ? tv : 1.0 - tv);
              const float *f = &field[(static_cast<size_t>(cy) * gw + cx) * 4];
              gx += wt * f[0];
              gy += wt * f[1];
              gd += wt * f[2];
            }
          const double len = length(gx, gy);
          if (!(len > 0.0) || !(gd > 0.0)) continue;
          const double norm = std::max(len, minSlope * gd);
          line[i][0] += stepPx * gx / norm;
          line[i][1] += stepPx * gy / norm;
        }
      }
    });
    times.move = msSince(t, false);

    parallelRanges(lines.size(), parts, [&](size_t, size_t first, size_t end) {
      std::vector<Point2> resampled;
      for (size_t k = first; k < end; ++k) {
        smoothPolyline(lines[k], params.smoothing, params.smoothPasses);
        resamplePolyline(lines[k], params.spacing, resampled);
        lines[k].swap(resampled); // the old buffer serves the next edge
      }
    });
    times.smooth = msSince(t, false);
    result.iterations.push_back(times);
    if (progress && !progress(it + 1, params.iterations)) {
      result.status = BundlingResult::Cancelled;
      result.message = "Bundling cancelled; the edges stay straight.";
      return result;
    }
  }

  size_t samples = 0;
  for (const std::vector<Point2> &line : lines) samples += line.size();
  parallelRanges(lines.size(), partsFor(lines.size(), samples, params.threads), [&](size_t, size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) {
      const float za = depths[k][0], zb = depths[k][1];
      const std::vector<Point2> &line = lines[k];
      const std::vector<bool> keep = simplifyPolyline(line, params.simplify);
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
  });
  result.status = BundlingResult::Done;
  result.message = describe("Edges bundled");
  return result;
}

void applyBends(LayoutProperty &layout, const BundlingResult &result) {
  layout.clearEdgeBends();
  for (size_t i = 0; i < result.bends.size(); ++i)
    if (!result.bends[i].empty()) layout.setEdgeBends(edge(static_cast<unsigned int>(i)), result.bends[i]);
}

} // namespace mrv
