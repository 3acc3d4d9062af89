// Straight edges and nodes given as arrays of world coordinates, turned into the primitives the
// host's drawing emits for them: an edge thinner than a pixel is a one-pixel line, a wider one a
// band of its width (at least a pixel) as two triangles; a node smaller than a pixel is a point,
// a larger one a square of its size. Coordinates are rounded to float first, as the host stores them.
#pragma once

#include "engine/DensityRaster.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace splat {

struct EdgeArrays {
  std::size_t count = 0;
  const double *x0 = nullptr, *y0 = nullptr, *x1 = nullptr, *y1 = nullptr;
  const double *weights = nullptr; // null: every edge counts 1
  const double *widths = nullptr;  // world units; null: thinner than a pixel
  // Weights above it are left out as too large to sum (splat::largestSummableWeight).
  double largestWeight = 3.4028234663852886e38;
};

struct NodeArrays {
  std::size_t count = 0;
  const double *x = nullptr, *y = nullptr;
  const double *sizes = nullptr;   // world units, width = height; null: smaller than a pixel
  const double *weights = nullptr; // null: every node counts 1
  double largestWeight = 3.4028234663852886e38; // as EdgeArrays::largestWeight
};

// How world coordinates map to the window: the view's camera, and its pixels per world unit,
// which decide whether an element is thinner than a pixel.
struct ViewMapping {
  WindowTransform transform;
  double pixelsPerUnit = 1;
};
ViewMapping viewMapping(const FrameInputs &inputs, double pixelsPerUnit);

struct GeometryCounts {
  std::uint64_t drawn = 0;
  std::uint64_t skippedWeights = 0;   // every weight left out (splat::weightFit)
  std::uint64_t weightsByFit[5] = {}; // those by splat::WeightFit
  std::uint64_t skippedPositions = 0; // an end that is not finite, or no extent (a loop)
  // A coordinate beyond the range a view frames (splat::framableCoordinate), or one whose
  // window coordinates are not finite floats.
  std::uint64_t unprojectable = 0;
  // The first few indices left out for each weight reason (by splat::WeightFit), and, last, for
  // their positions being unprojectable: what warnings name.
  std::vector<std::size_t> firstLeftOut[6];
  static constexpr std::size_t kNamed = 5;
  void leftOut(int reason, std::size_t index) {
    if (firstLeftOut[reason].size() < kNamed) firstLeftOut[reason].push_back(index);
  }
  GeometryCounts &operator+=(const GeometryCounts &o);
};

// A weight the density can sum: 0, or a normal float above 0 (splat::weightFit).
bool summableWeight(double w);

// Appends the one-channel density primitives of the elements [begin, end).
GeometryCounts appendEdges(const EdgeArrays &edges, std::size_t begin, std::size_t end, const ViewMapping &view,
                           DensityElements &out);
GeometryCounts appendNodes(const NodeArrays &nodes, std::size_t begin, std::size_t end, const ViewMapping &view,
                           DensityElements &out);

} // namespace splat
