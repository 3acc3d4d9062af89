// The splatting's settings and the frame's inputs as one plain value: what the settings panel
// says, read once per frame, and what the view gives the frame. The plug-in's passes and the CPU
// engine both take it; two frames with equal values draw the same picture from the same graph.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace splat {

using Rgba8 = std::array<std::uint8_t, 4>;

enum class Mapping : unsigned { Logarithmic = 0, Linear = 1 };
enum class NormalFilter : unsigned { Sobel3x3 = 0, Sobel5x5, Prewitt3x3, Prewitt5x5, Filter9x9 };
enum class DiffuseSource : unsigned { Density = 0, GraphColors, MeanGraphColors };

// The panel's settings, one member per accessor of the settings panel.
struct SplatSettings {
  bool edges = true;             // edges splatted, else nodes
  bool restriction = false;      // edges with no end on screen left out
  bool splatting = true;         // the density is blurred into the field
  Mapping mapping = Mapping::Logarithmic;
  int radius = 0;                // the panel's radius
  float sigma = 0;
  bool adjustToZoom = false;
  bool keepGraphImage = false;
  // The colour scale as the 1024-texel lookup the mapping reads: texel i is the scale's colour
  // at i / 1023, RGBA.
  std::vector<Rgba8> colorScale;
  bool gradient = true;
  bool bumpmap = false;
  Rgba8 ambient{}, diffuse{}, specular{};
  bool useSpecular = false;
  float specularExponent = 0;
  NormalFilter normalFilter = NormalFilter::Sobel3x3;
  float scaleFactor = 0;
  DiffuseSource diffuseSource = DiffuseSource::Density;

  bool operator==(const SplatSettings &o) const;
  bool operator!=(const SplatSettings &o) const { return !(*this == o); }
  // Edges splatted, relief on and a graph-colour diffuse source chosen.
  bool graphColorCondition() const { return edges && bumpmap && diffuseSource != DiffuseSource::Density; }
};

// What the view gives one frame besides the settings.
struct FrameInputs {
  std::uint64_t graphRevision = 0; // changes with the graph, its layout, sizes and colours
  std::array<float, 16> projection{}, modelview{}; // column-major, as OpenGL reads them
  std::array<int, 4> viewport{};                   // x, y, width, height
  int width = 0, height = 0;                       // size of the targets in pixels
  Rgba8 background{};
  std::string weight;                              // property summed; empty: elements counted
  int convolutionRadius = 0;                       // the radius the blur is built for
  // Edges drawn with the even cross profile rather than as bands that cover a pixel or not: an
  // edge of width w pixels (w = max(width in pixels, 1), interpolated along it) adds, at
  // distance d from its centre line, |[d - 1, d + 1] ∩ [-w/2, w/2]| / 2 of its colour (a
  // trapezoid: height min(w, 2)/2 out to |w/2 - 1|, falling linearly to 0 at w/2 + 1), so that
  // its sum across is w and the density along it does not bead with its slope.
  bool evenEdgeDensity = false;

  bool operator==(const FrameInputs &o) const;
  bool operator!=(const FrameInputs &o) const { return !(*this == o); }
};

struct FrameValue {
  SplatSettings settings;
  FrameInputs inputs;
  bool operator==(const FrameValue &o) const { return settings == o.settings && inputs == o.inputs; }
  bool operator!=(const FrameValue &o) const { return !(*this == o); }
};

// The range a frame's colour mapping used.
struct Range {
  float min = 0, max = 0;
};

} // namespace splat
