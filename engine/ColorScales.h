// Colour scales as plain data: the ready scales offered to users, and the 1024-texel lookup the
// colour mapping reads, interpolated exactly as the host's colour scale does it.
#pragma once

#include "engine/SplatSettings.h"

#include <string>
#include <vector>

namespace splat {

struct PresetScale {
  std::string name; // as the colour scale dialog lists it
  std::vector<Rgba8> colors;
};

// Green to dark red, Viridis, Cividis, Black to white; in that order.
const std::vector<PresetScale> &presetScales();

// Texel i holds the scale's colour at i / (count - 1): the colours evenly spaced from 0 to 1,
// interpolated per channel and rounded (gradient), or as blocks of equal width.
std::vector<Rgba8> colorScaleTexels(const std::vector<Rgba8> &colors, bool gradient, int count = 1024);

} // namespace splat
