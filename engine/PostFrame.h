// The frame after the density: from the density maps of one frame to the picture over the
// view, every intermediate image kept, as the plug-in's passes leave them in their targets.
#pragma once

#include "DensityRaster.h"
#include "PostImages.h"
#include "PostPasses.h"
#include "SplatSettings.h"
#include "Workers.h"

namespace splat {

// What the density pass leaves: the density and, under the graph-colour condition, the
// widened edges' colours (summed for mean colours, drawn over each other for graph colours).
struct DensityMaps {
  FloatImage density;   // red channel of the density target
  Rgba32fImage colorSum; // mean graph colours: the colours summed per pixel; else empty
  Rgba8Image edgeColors; // graph colours: the edges in their own colours; else empty
};

// The rasteriser's density map as the passes take it (the density moved, the colour sums
// copied into pixels of four channels).
DensityMaps densityMapsOf(DensityMap &&map);

// Wall time of each stage in milliseconds; a stage that did not run stays 0. The frame runs
// the passes fused into two sweeps over the rows: `blur` times the first (the blur with the
// density's copy and the range), `composition` the second (the colour mapping and, with the
// relief, the heights, normals and lighting, over the view underneath); the graph colours run
// between them. The other members are kept for the passes timed one by one.
struct StageTimes {
  double densityCopy = 0, blur = 0, reduction = 0, colorMapping = 0, meanColors = 0, colorBlur = 0, normalMap = 0, lighting = 0,
         composition = 0, total = 0;
};

struct Frame {
  int width = 0, height = 0;
  FloatImage density;
  FloatImage field;      // the blurred density, or the density when splatting is off
  Range frameRange;      // the field's own minimum and maximum
  Range range;           // the range the colours were mapped with
  Range keptRange;       // what the next frame keeps (pass it back unless the range resets)
  Rgba8Image diffuse;    // the colour-mapped field
  Rgba8Image heightMap;  // relief only
  Rgba8Image normalMap;  // relief only
  Rgba8Image colorSplat; // graph-colour condition only: the blurred edge colours
  Rgba8Image image;      // the view after the splatting, row 0 at the bottom
  StageTimes times;

  // Buffers kept with the frame so that the next frame drawn into it reuses their storage (as
  // it reuses that of the images above): the graph colours before their blur, and the padded
  // heights of the normal filter for views too small for the swept passes.
  struct Scratch {
    FloatImage floats;
    Rgba8Image colors;
  } scratch;
};

// The bytes a frame's images and buffers hold (their storage, not only what they use).
std::size_t workingSetBytes(const Frame &frame);

// Blurs, ranges, maps and lights the density as the frame value says, over the background
// colour or, when the settings keep the graph image, over keptImage (the view as the host drew
// it, row 0 at the bottom). keptRange: the range carried from the previous frame, or
// emptyRange() after a settings change (see rangeResets).
Frame finish(const FrameValue &frame, DensityMaps maps, Range keptRange, Workers &workers,
             const Rgba8Image *keptImage = nullptr);

// The same into `out`, reusing the storage of its images from an earlier frame of the same size
// (no allocation, no page faults: the frame-to-frame path). The maps are read, not kept: out's
// density is a copy.
void finish(const FrameValue &frame, const DensityMaps &maps, Range keptRange, Workers &workers,
            const Rgba8Image *keptImage, Frame &out);
// The same with the maps' density moved into `out` instead of copied (a viewer's frames: a new
// density each frame, every other image's storage reused).
void finish(const FrameValue &frame, DensityMaps &&maps, Range keptRange, Workers &workers,
            const Rgba8Image *keptImage, Frame &out);

} // namespace splat
