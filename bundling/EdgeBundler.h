// Edge bundling from the graph's own density: the edges are sampled into points, the points'
// density is blurred, and every interior sample climbs the density gradient; repeated with a
// shrinking kernel, edges that run close together merge into bundles.
#pragma once

#include "mrv/Coord.h"
#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mrv {

class Camera;

// Where the density grid is built, blurred and differentiated: on the GPU (the samples drawn as
// points into a float target, the gradient read back once per iteration), or on the CPU in
// threads (no GL context needed). A software rasteriser pays per point drawn.
enum class SplatPath { Auto, Gpu, Cpu };

struct BundlingParameters {
  int iterations = 10;
  float kernel = 0.05f;   // initial kernel radius, a fraction of the view's larger side
  float decay = 0.7f;     // kernel factor from one iteration to the next
  float step = 0.5f;      // move of a sample per iteration, a fraction of the kernel radius
  float smoothing = 0.5f; // Laplacian weight of each smoothing pass
  int smoothPasses = 3;
  float spacing = 5.f;    // view pixels between consecutive samples
  // After the last iteration each polyline keeps only the points it needs to stay within this many
  // view pixels of the full one (the ends always); 0 keeps every sample.
  float simplify = 0.25f;
  int resolution = 256;   // largest side of the density grid, in cells
  std::string weight;     // edge property (double) whose values weigh the splats; empty: 1
  int threads = 0;         // CPU threads splatting, moving and smoothing the samples; 0: automatic
  SplatPath splat = SplatPath::Auto; // Auto: the CPU under a software rasteriser or without a context, else the GPU
  bool timePhases = false; // waits for the GPU after each phase to time it (benchmarks)
  size_t memoryBudget = 0; // bytes a run may hold; beyond it the run is refused; 0: a quarter of physical memory
};

// What a run will hold at its peak, estimated from the straight edges before it starts: its
// samples (the polylines at the final spacing, with a margin for the lengthening bundles) and
// the bytes of every buffer the run keeps (per sample and per edge; see the definition).
struct BundlingFootprint {
  size_t samples = 0;
  size_t bytes = 0;
};

// Sets one parameter from text, as the command line and the panel give them; false with a
// message for an unknown name or a value out of range.
bool setBundlingParameter(BundlingParameters &p, const std::string &name, const std::string &value,
                          std::string *error);
// The parameters' names, in the order the help lists them, each with its range in words.
std::vector<std::pair<std::string, std::string>> bundlingParameterHelp();

// Whether a GL_RENDERER string names a rasteriser that runs on the CPU.
bool isSoftwareRenderer(const std::string &renderer);

// World to view pixels along x and y: pixel = world * scale + offset.
struct BundlingFrame {
  double scale = 1.0, ox = 0.0, oy = 0.0;
  int width = 0, height = 0;
  static BundlingFrame of(const Camera &camera, int width, int height);
};

// Milliseconds of one iteration's phases: the density's splat, blur and gradient (with the GPU's
// read-back; on the CPU the gradient is taken during the moves), the samples' moves with the
// smoothing, and the resampling (the first thread's share).
struct BundlingTimes {
  double splat = 0, blur = 0, gradient = 0, move = 0, smooth = 0;
  size_t samples = 0; // the iteration's samples, ends included
  double total() const { return splat + blur + gradient + move + smooth; }
};

struct BundlingResult {
  enum Status { Done, Cancelled, Refused };
  Status status = Refused;
  std::string message; // what happened, for the user
  unsigned int bundled = 0;      // edges sampled and moved
  unsigned int leftStraight = 0; // self-loops, zero-length edges or ends not finite
  // Per edge, in graph order: the interior points of its polyline in world coordinates; empty
  // for an edge left straight or with no interior sample.
  std::vector<std::vector<Coord>> bends;
  std::vector<BundlingTimes> iterations;
  bool splatOnCpu = false; // the path the run took (Auto resolved)
  BundlingFootprint footprint; // the estimate the budget was checked against
  // The density grid: cell (i, j) covers view pixels x0 + i / cell .. x0 + (i + 1) / cell.
  struct Grid {
    double x0 = 0, y0 = 0, cell = 1;
    int width = 0, height = 0;
  } grid;
  // Names of the GL objects the run created (all released before it returned).
  std::vector<GLuint> textures, framebuffers;
};

// Returns false to cancel; called before the first iteration and after each one.
using BundlingProgress = std::function<bool(int done, int total)>;

// On the GPU path, runs in the current GL context (GLEW initialised) and leaves its state as it
// found it; the CPU path makes no GL call.
BundlingResult bundleEdges(const Graph &graph, const LayoutProperty &layout, const BundlingFrame &frame,
                           const BundlingParameters &parameters, const BundlingProgress &progress = {});

// Gives every edge the result's bends (an edge without bends becomes straight).
void applyBends(LayoutProperty &layout, const BundlingResult &result);
// The same, moving the bends out of the result (no second copy of them at any time).
void applyBends(LayoutProperty &layout, BundlingResult &&result);

// Polyline helpers, in the plane (the bundler works in view pixels).
using Point2 = std::array<double, 2>;
// Points spaced evenly along the arc, `spacing` apart at most, both ends kept exactly.
std::vector<Point2> resamplePolyline(const std::vector<Point2> &line, double spacing);
// The same into `out` (not `line`), reusing its storage.
void resamplePolyline(const std::vector<Point2> &line, double spacing, std::vector<Point2> &out);
// Laplacian smoothing of the interior points; the ends do not move.
void smoothPolyline(std::vector<Point2> &line, double weight, int passes);
// Which points of `line` to keep so that the polyline through them stays within `tolerance` of
// `line` everywhere, and `line` within `tolerance` of it (Douglas-Peucker); both ends are kept.
// A tolerance of 0 or less keeps every point.
std::vector<bool> simplifyPolyline(const std::vector<Point2> &line, double tolerance);
// The same into `keep`, reusing its storage.
void simplifyPolyline(const std::vector<Point2> &line, double tolerance, std::vector<bool> &keep);

} // namespace mrv
