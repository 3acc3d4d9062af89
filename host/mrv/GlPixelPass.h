// Passes over whole render targets in drawing units that are the target's pixels.
#pragma once

namespace mrv {

// Sets the viewport to width x height at the origin, an orthographic projection of one unit
// per pixel with the origin at the lower left, and an identity model-view; leaves the
// model-view matrix current.
void loadPixelProjection(int width, int height);

// The rectangle from (0, 0) to (width, height) with texture coordinates from (0, 0) to (s, t),
// counter-clockwise from the origin, textured by whatever is bound.
void drawTexturedRectangle(float width, float height, float s = 1.f, float t = 1.f);

} // namespace mrv
