// Plain images the engine's passes take and return. Rows run from the bottom up, as OpenGL
// stores a texture: pixel (x, y) is element y * width + x, row 0 the bottom row of the view.
#pragma once

#include "SplatSettings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace splat {

template <class T> struct Image {
  int width = 0, height = 0;
  std::vector<T> pixels; // width * height, row 0 at the bottom

  Image() = default;
  Image(int w, int h, const T &fill = T()) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  bool empty() const { return pixels.empty(); }
  // Takes the size, keeping the storage when it is large enough: the pixels are then whatever
  // they were, for a pass that writes every one of them.
  void reshape(int w, int h) {
    width = w;
    height = h;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    if (n > pixels.capacity()) pixels.reserve(n); // exactly: no growth by doubling
    pixels.resize(n);
  }
  T &at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const T &at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  T *row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const T *row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

using Rgba32f = std::array<float, 4>;
using FloatImage = Image<float>;     // one value a pixel: a density or a field
using Rgba32fImage = Image<Rgba32f>; // four float channels: colour sums
using Rgba8Image = Image<Rgba8>;     // what an 8-bit RGBA target holds

// The bytes of an 8-bit image's row, four a pixel.
static_assert(sizeof(Rgba8) == 4, "Rgba8 pixels are packed");
inline unsigned char *rowBytes(Rgba8Image &image, int y) { return reinterpret_cast<unsigned char *>(image.row(y)); }
inline const unsigned char *rowBytes(const Rgba8Image &image, int y) {
  return reinterpret_cast<const unsigned char *>(image.row(y));
}

// The same image with its rows in the other order (bottom-up to top-down and back).
template <class T> Image<T> flippedRows(const Image<T> &in) {
  Image<T> out(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    std::copy(in.row(y), in.row(y) + in.width, out.row(in.height - 1 - y));
  return out;
}

} // namespace splat
