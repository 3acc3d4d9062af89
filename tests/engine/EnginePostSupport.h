// Reading the plug-in's targets into the engine's image types, the frame value of a panel, and
// the comparisons of engine images with what the GL passes left, within the tolerances a float
// GPU meets and a wrong formula does not.
#pragma once

#include "support/SplattingFixture.h"

#include "engine/PostFrame.h"

#include <QImage>

#include <string>
#include <vector>

namespace enginepost {

splat::FloatImage readRed(GLuint tex, int w, int h);
splat::Rgba32fImage readRgba32(GLuint tex, int w, int h);
splat::Rgba8Image readRgba8(GLuint tex, int w, int h);
std::vector<splat::Rgba8> readColorScale(GLuint tex1d);
// A grabbed view (top row first) as an engine image (bottom row first).
splat::Rgba8Image fromQImage(const QImage &image);

// The frame value the panel and the view describe, with the colour scale as the plug-in's
// texture holds it and the convolution radius the last frame used.
splat::FrameValue frameValueOf(testsupport::SplattingView &view, const std::vector<splat::Rgba8> &colorScale);

// Field values within `relative` of each other, pixel by pixel, and zero exactly where the other is.
::testing::AssertionResult fieldsNear(const splat::FloatImage &engine, const splat::FloatImage &gl, float relative);

// Colour-mapped images compared through the scale: each pixel's texel (the one holding its colour)
// within one of the GL texel, at most `share` of the covered pixels one off, uncovered pixels alike.
// The scale's texels must be distinct colours.
::testing::AssertionResult colorIndicesNear(const splat::Rgba8Image &engine, const splat::Rgba8Image &gl,
                                            const std::vector<splat::Rgba8> &scale, double share);

// Every channel within `tolerance`; channels: how many of RGBA to compare.
::testing::AssertionResult bytesNear(const splat::Rgba8Image &engine, const splat::Rgba8Image &gl, int tolerance,
                                     const std::string &what, int channels = 4);

// A scale of 1024 distinct colours (black, red, yellow, green, cyan, blue), opaque.
mrv::ColorScale distinctScale();

} // namespace enginepost
