// The splatting of one frame by the CPU engine: the density pass's selection drawn as the host's
// drawers draw it, rasterised on the CPU, then blurred, ranged, mapped and lit there. No OpenGL,
// so it runs where there is no GPU or no display at all.
#pragma once

#include "engine/DensityRaster.h"
#include "engine/ShadedRaster.h"
#include "mrv/DensityGeometry.h"
#include "engine/PostFrame.h"
#include "engine/SplatSettings.h"

#include <memory>
#include <string>

namespace mrv {

class Camera;
class GlGraphComposite;
class GlGraphInputData;

struct CpuDensityStats {
  std::string weight;          // the property summed; empty: elements counted
  unsigned skippedWeights = 0; // elements left out for a weight that cannot be summed
  std::uint64_t elements = 0;  // elements drawn
  std::uint64_t fragments = 0; // pixels covered, counted once per primitive
  double selectionMs = 0, geometryMs = 0, rasterMs = 0;
};

// What the density keeps from frame to frame: the rasteriser's buffers, the geometry's parts
// and the sums, so that a steady view allocates nothing.
struct CpuDensityWorkspace {
  splat::DensityRasterizer rasterizer;
  splat::ShadedRasterizer shadedRasterizer;
  DensityParts parts;
  splat::FixedImage sums;
  // The edges in their own colours under the graph-colour condition.
  DensityParts colorParts;
  splat::ColorPainter colorPainter;
  std::vector<float> colorSums;
};

// The density maps of the value's frame: the density and, under the graph-colour condition, the
// edges' own colours widened as the edge colour pass draws them. `splattingData` is the input
// data the density is drawn with (white elements, the view's sizes); the composite's own input
// data gives the colours. Every step runs on `workers`.
splat::DensityMaps cpuDensityMaps(const splat::FrameValue &value, Camera &camera, GlGraphComposite &composite,
                                  GlGraphInputData &splattingData, splat::Workers &workers,
                                  CpuDensityStats *stats = nullptr,
                                  CpuDensityWorkspace *workspace = nullptr);

// The engine's state across the frames of one view: its threads and the range kept between
// frames, as the GL frame cycle keeps it.
class CpuSplatting {
public:
  explicit CpuSplatting(unsigned threads = 0);
  ~CpuSplatting();

  // A whole frame: density, then everything after it. keptImage: the view as the host drew it
  // (row 0 at the bottom), used when the settings keep the graph image.
  const splat::Frame &draw(const splat::FrameValue &value, Camera &camera, GlGraphComposite &composite,
                           GlGraphInputData &splattingData, const splat::Rgba8Image *keptImage = nullptr);
  // Forgets the range kept across frames (a settings change).
  void resetRange();
  // Draws on `threads` threads (0: every hardware thread) from the next frame on, keeping the
  // buffers; the kept range is forgotten.
  void setThreads(unsigned threads);

  const splat::Frame &frame() const { return frame_; }
  const CpuDensityStats &densityStats() const { return stats_; }
  bool hasFrame() const { return hasFrame_; }
  unsigned threads() const;          // the threads there are
  unsigned requestedThreads() const; // those asked for: more when the system refused some

private:
  std::unique_ptr<splat::Workers> workers_;
  splat::Frame frame_;
  CpuDensityStats stats_;
  CpuDensityWorkspace workspace_;
  bool hasFrame_ = false;
  bool hasPrevious_ = false;
  splat::FrameValue previous_;
  splat::Range keptRange_ = splat::emptyRange();
};

} // namespace mrv
