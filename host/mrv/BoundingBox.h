// Axis-aligned box of two corners, minimum first; invalid until a point is added.
#pragma once

#include "mrv/Coord.h"

#include "engine/FloatRange.h"

#include <algorithm>
#include <limits>

namespace mrv {

struct BoundingBox {
  Coord corners[2] = {Coord(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max()),
                      Coord(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max())};

  BoundingBox() = default;
  BoundingBox(const Coord &min, const Coord &max) : corners{min, max} {}

  Coord &operator[](unsigned i) { return corners[i]; }
  const Coord &operator[](unsigned i) const { return corners[i]; }

  bool isValid() const {
    return corners[0].x <= corners[1].x && corners[0].y <= corners[1].y && corners[0].z <= corners[1].z;
  }

  void expand(const Coord &p) {
    for (unsigned i = 0; i < 3; ++i) {
      corners[0][i] = std::min(corners[0][i], p[i]);
      corners[1][i] = std::max(corners[1][i], p[i]);
    }
  }

  void expand(const BoundingBox &b) {
    if (!b.isValid()) return;
    expand(b[0]);
    expand(b[1]);
  }

  // Both corners within the range a view frames (splat::framableCoordinate along x and y): the
  // framing leaves out what would make the view's projection leave float's range.
  bool framable() const {
    return isValid() && splat::framableCoordinate(corners[0].x) && splat::framableCoordinate(corners[0].y) &&
           splat::framableCoordinate(corners[1].x) && splat::framableCoordinate(corners[1].y);
  }

  Coord center() const { return (corners[0] + corners[1]) / 2.f; }
  float width() const { return corners[1].x - corners[0].x; }
  float height() const { return corners[1].y - corners[0].y; }
};

} // namespace mrv
