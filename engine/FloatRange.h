// What the float pipeline can hold. Positions and weights arrive as doubles, but every renderer
// of the density (the GL pass, the CPU engine after it, the post passes) works in float: a value
// a double holds may become infinite, vanish to 0, or sum past float's largest value, and one
// such value spoils every pixel it touches. These tests decide, once and alike for every path,
// which elements are drawn.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

namespace splat {

// Why a weight is left out of a density.
enum class WeightFit {
  Fits,
  Invalid,     // NaN, infinite or negative: a density sums weights of 0 or more
  BeyondFloat, // finite, but larger than float's largest value
  TooSmall,    // above 0 but below float's smallest normal value: it vanishes (GL flushes it)
  TooLarge,    // a float, but the sum of the elements that may cover one pixel could overflow
};

// Each element adds its weight to a pixel at most this many times (bent edges crossing a pixel
// again, the joins of a polyline), and the blur's float rounding may add a little: sums are kept
// a factor of 16 below float's largest value.
inline constexpr double kOverlapHeadroom = 16;

// The largest weight that `elements` elements may each carry with no pixel's sum overflowing
// float: float's largest value over the headroom times the count (any element may cover any
// pixel). Independent of the frame, so a graph's weights are judged once.
inline double largestSummableWeight(std::size_t elements) {
  return double(std::numeric_limits<float>::max()) / (kOverlapHeadroom * double(elements > 0 ? elements : 1));
}

inline WeightFit weightFit(double w, double largest = std::numeric_limits<float>::max()) {
  if (!(w >= 0) || std::isinf(w)) return WeightFit::Invalid;
  if (w > double(std::numeric_limits<float>::max())) return WeightFit::BeyondFloat;
  if (w > 0 && w < double(std::numeric_limits<float>::min())) return WeightFit::TooSmall;
  if (w > largest) return WeightFit::TooLarge;
  return WeightFit::Fits;
}

// What the warnings say of each kind of left-out weight.
inline const char *weightFitReason(WeightFit f) {
  switch (f) {
  case WeightFit::Invalid: return "NaN, infinite or negative (a density sums weights of 0 or more)";
  case WeightFit::BeyondFloat: return "beyond float range (above 3.4e38)";
  case WeightFit::TooSmall: return "too small for float (below 1.2e-38, they would vanish)";
  case WeightFit::TooLarge: return "so large that their per-pixel sums could overflow float";
  case WeightFit::Fits: break;
  }
  return "";
}

// The largest coordinate a view frames: 2^124 (2.1e37). A view a little wider than two such
// coordinates still has a projection whose scale is a normal float (GL flushes smaller ones to
// 0 and draws nothing), and differences of positions within it stay finite.
inline constexpr double kLargestFramedCoordinate = 2.1267647932558654e37; // 2^124

// A position the views frame and the density draws: finite and within the framed range.
inline bool framableCoordinate(double v) { return std::fabs(v) <= kLargestFramedCoordinate; }

inline const char *positionFitReason() {
  return "beyond the range a float view can project (a coordinate above 2.1e37 in size, or not finite)";
}

} // namespace splat
