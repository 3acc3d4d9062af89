// The frame as one value: the panel's settings read once, and what the view gives the frame.
// The splatting component fills it at the start of every frame and its passes read nothing else
// of the panel; other renderers of the same frame fill it with the same functions.
#pragma once

#include "engine/SplatSettings.h"

#include <string>
#include <vector>

class GraphSplattingInteractorConfigWidget;

namespace mrv {

class Camera;
class ColorScale;
class GlMainWidget;

// The 1024 texels of a colour-scale texture: texel i is the scale's colour at i / 1023.
constexpr unsigned int kColorScaleTexels = 1024;
std::vector<splat::Rgba8> sampleColorScale(const ColorScale &scale);

// The panel's normal-map filter names as the value's filter; a name that matches none of the
// 3x3 and 5x5 names is the 9x9 filter, as the normal-map pass treats it.
splat::NormalFilter normalFilterNamed(const std::string &name);

// Every accessor of the panel, read once.
splat::SplatSettings readSplatSettings(const GraphSplattingInteractorConfigWidget &panel);

// What the view gives a frame drawn into `widget` (its size in pixels) under `camera`, the
// camera of the scene's layer "Main": the graph's revision, the camera's matrices, the scene's
// viewport and background. `weight` names the property the density sums (empty: it counts);
// `convolutionRadius` is the radius the blur program was built for.
splat::FrameInputs readFrameInputs(GlMainWidget &widget, const Camera &camera, const std::string &weight,
                                   int convolutionRadius);

splat::FrameValue readFrameValue(const GraphSplattingInteractorConfigWidget &panel, GlMainWidget &widget,
                                 const Camera &camera, const std::string &weight, int convolutionRadius);

} // namespace mrv
