// An RGBA float image as GL read-backs and the CPU references exchange it.
#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

// RGBA float image, row 0 at the bottom (GL order).
struct FloatImage {
  int width = 0, height = 0;
  std::vector<float> data;
  const float *at(int x, int y) const { return &data[(static_cast<size_t>(y) * width + x) * 4]; }
  float *at(int x, int y) { return &data[(static_cast<size_t>(y) * width + x) * 4]; }
};

} // namespace testsupport
