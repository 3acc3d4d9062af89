// The viewer's first look for a graph's splatting: a blur, a mapping and a colour scale chosen
// from the graph as it is framed and from its first field, so that a lone edge, a corridor of
// many edges and a hub read as three different things, and faint tails fade out instead of
// ending in a hard band. The settings panel's own defaults are not changed: the look is applied
// to the panel as a user's settings would be.
#pragma once

#include "mrv/Color.h"

#include <QString>

#include <vector>

class QWidget;

namespace splat {

// Where the look's colour scale is fully opaque: below it the alpha rises from 0.
inline constexpr float kLookFadeEnd = 0.25f;
// The lowest colour-scale position the look lets a lone edge's ridge take under linear mapping;
// a field whose maximum would push it lower is mapped logarithmically.
inline constexpr float kLookLowestRidgePosition = 0.12f;

// The ink of a drawing: the summed length of its edges in pixels over the view's area (0 for a
// graph without edges). A lone edge across a 1000-pixel view is 0.001.
double inkCoverage(double edgeLengthPixels, double viewPixels);

// The blur for a drawing of that ink: wider for sparse drawings (a lone edge must show), narrow
// for dense ones (neighbouring corridors must stay apart).
double lookSigma(double ink);
// The kernel radius for a standard deviation: four of them, so that the kernel is not cut off
// while its weights are still visible.
int lookRadius(double sigma);

// The ridge of a lone edge of that width (at least one pixel) drawn with the even profile and
// blurred with the normalised Gaussian of that radius and standard deviation: the field along
// its centre line.
double loneEdgeRidge(double sigma, int radius, double widthPixels = 1);

// Whether the look maps a field logarithmically: when its maximum is so far above a lone edge's
// ridge that linear mapping would put the ridge below kLookLowestRidgePosition.
bool lookIsLogarithmic(double fieldMax, double ridge);

// The look's colour scale for a background: dark for the densest pixels on a light background,
// light on a dark one, its alpha rising smoothly from 0 at position 0 to 1 at kLookFadeEnd.
// As evenly spaced gradient stops.
std::vector<mrv::Color> lookColors(const mrv::Color &background);
// Its colour at a position (the stops interpolated as the host's scale does, up to rounding).
mrv::Color lookColorAt(float position, const mrv::Color &background);

// The look's settings of the splatting panel (relief off, linear mapping, the blur, the colour
// scale), set as a user would. Returns an error message, or an empty string.
QString applyLookToPanel(QWidget *panel, double sigma, const mrv::Color &background);
// Sets the mapping the first field chose. Returns an error message, or an empty string.
QString applyLookMapping(QWidget *panel, bool logarithmic);

} // namespace splat
