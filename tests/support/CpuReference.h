// CPU references of the renderer's formulas, one function per formula, for comparing GPU
// read-backs with what the formula gives. Computed in double precision where it matters, so
// that the GPU's single-precision rounding is the only difference a test has to allow for.
#pragma once

#include "support/FloatImage.h"

#include "mrv/Color.h"
#include "mrv/ColorScale.h"

#include <vector>

namespace testsupport {

// Normalised Gaussian weights exp(-k² / 2σ²) for k = -radius..radius (index k + radius).
std::vector<double> gaussianKernel(int radius, double sigma);

// One pass of a separable convolution over all four channels, horizontal or vertical; taps
// beyond the border read the edge texel (clamped coordinates, nearest filtering).
FloatImage convolve1D(const FloatImage &img, const std::vector<double> &kernel, bool horizontal);

// The horizontal pass, then the vertical pass of its result.
FloatImage separableConvolution(const FloatImage &img, const std::vector<double> &kernel);

// What the min/max reduction finds: the smallest red and the largest green value.
struct FieldRange {
  float min, max;
};
FieldRange fieldRange(const FloatImage &img);

// The colour-scale coordinate of a field value: (ln(d + 1) / ln(max + 1))^(1/3) for the
// logarithmic mapping, ((d - min) / (max - min))^(1/3) for the linear one.
double colorMappingCoordinate(double d, double min, double max, bool logarithmic);

// The texel of a 1024-texel 1D texture that nearest filtering with clamp-to-edge reads at p.
int colorScaleTexel(double p);

// The 1024 texels of a colour-scale texture: texel i is the scale's colour at i / 1023.
std::vector<mrv::Color> colorScaleTexels(const mrv::ColorScale &scale);

} // namespace testsupport

// -------------------------------------------------------------------------------------------
// Bump-mapped relief: height map, normal map, mean colours, colour blur and lighting.
// -------------------------------------------------------------------------------------------

namespace testsupport {

// What an RGBA8 target stores: every channel saturated to [0, 1] and rounded to 1/255 steps.
FloatImage quantize8(const FloatImage &img);

// The texel that nearest filtering reads at coordinate t of a texture `size` texels long when
// coordinates beyond [0, 1] are clamped (GL_CLAMP and GL_CLAMP_TO_EDGE agree under nearest).
int nearestTexel(double t, int size);

// The height pass: where d != 0, the grey level g of the grey-scale texel at the colour-mapping
// coordinate of d, as (g, g, g, 1); (0, 0, 0, 0) where d == 0. grayLevels: the 1024 texels.
FloatImage heightMapReference(const FloatImage &field, double min, double max, bool logarithmic,
                              const std::vector<float> &grayLevels);

// The normal pass at pixel centre p, h(q) = 0.3 r + 0.59 g + 0.11 b of the texel read at q:
//   Gx = sum of h(p + (i sw, -j sh)) filter[k],  Gy = sum of h(p + (j sw, -i sh)) filter[N-1-k]
// over i = -R..R without 0 (outer) and j = -R..R (inner), k counting the taps; then
// n = normalize(-s Gx, -s Gy, 1) and the texel is ((n + 1) / 2, h(p)).
FloatImage normalMapReference(const FloatImage &heights, int radius, const float *filter, double scaleFactor,
                              double stepW, double stepH);
// With the renderer's steps 1 / (W - 1) and 1 / (H - 1); a side of one texel has only that
// texel to read, whatever the step.
FloatImage normalMapReference(const FloatImage &heights, int radius, const float *filter, double scaleFactor);

// The mean colour: colorSum / ceil(d) where d != 0, else (0, 0, 0, 0), saturated as the
// 8-bit target stores it.
FloatImage meanColorReference(const FloatImage &density, const FloatImage &colorSum);

// The blur of the colour image: horizontal then vertical pass, each stored in 8 bits.
FloatImage colorBlurReference(const FloatImage &img, const std::vector<double> &kernel);

// The lighting pass with light and eye along +z (l = h = (0, 0, 1)), blended with
// (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) over background, alpha channel included.
struct BumpLight {
  mrv::Color ambient, diffuse, specular;
  bool useSpecular = false;
  double specularExponent = 1;
  bool heightToAlpha = false;
};
FloatImage litReliefReference(const FloatImage &normalMap, const FloatImage &diffuseImage, const BumpLight &light,
                              const FloatImage &background);

} // namespace testsupport
