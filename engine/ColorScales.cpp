/*
 * Holds a constant list of ready colour lists and turns a list of colours into a lookup table.
 * Each texel's position from 0 to 1 picks either a block of one colour or a blend of the two stops
 * around it. The two functions share no state.
 */
#include "engine/ColorScales.h"

#include <algorithm>
#include <cmath>

namespace splat {

const std::vector<PresetScale> &presetScales() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<PresetScale> list = {
      {"Green to dark red", {{0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}, {79, 0, 0, 255}}},
      // Perceptually uniform, dark violet to yellow.
      {"Viridis",
       {{68, 1, 84, 255}, {72, 40, 120, 255}, {62, 73, 137, 255}, {49, 104, 142, 255}, {38, 130, 142, 255},
        {31, 158, 137, 255}, {53, 183, 121, 255}, {110, 206, 88, 255}, {181, 222, 43, 255}, {253, 231, 37, 255}}},
      // Blue to yellow, readable with the common colour-vision deficiencies.
      {"Cividis (color-blind safe)",
       {{0, 32, 77, 255}, {0, 51, 111, 255}, {57, 72, 107, 255}, {87, 93, 109, 255}, {112, 113, 115, 255},
        {138, 135, 121, 255}, {166, 157, 117, 255}, {196, 181, 108, 255}, {228, 207, 91, 255}, {255, 234, 70, 255}}},
      {"Black to white", {{0, 0, 0, 255}, {255, 255, 255, 255}}},
  };
  return list;
}

std::vector<Rgba8> colorScaleTexels(const std::vector<Rgba8> &colors, bool gradient, int count) {
  // A negative count must become 0 before the cast, or it would wrap to a huge size. With no
  // colours, the opaque black fill is the result.
  std::vector<Rgba8> out(size_t(std::max(count, 0)), Rgba8{0, 0, 0, 255});
  if (colors.empty() || count <= 0) return out;
  // Stops at i / (n - 1) in single precision; one colour spans the whole scale.
  std::vector<float> pos;
  std::vector<Rgba8> col = colors;
  // Doubling a lone colour keeps last at 1, so the stop positions never divide by 0.
  if (col.size() == 1) col.push_back(col[0]);
  const float last = static_cast<float>(col.size() - 1);
  for (size_t i = 0; i < col.size(); ++i) pos.push_back(static_cast<float>(i) / last);
  for (int t = 0; t < count; ++t) {
    float p = count > 1 ? static_cast<float>(t) / static_cast<float>(count - 1) : 0.f;
    p = std::clamp(p, 0.f, 1.f);
    if (!gradient) {
      const size_t n = col.size();
      // With 4 colours, p = 0.5 gives index 2; p = 1 gives 4, which the min brings back to 3.
      out[size_t(t)] = col[std::min(static_cast<size_t>(p * static_cast<float>(n)), n - 1)];
      continue;
    }
    // First stop not below p: with 5 colours and p = 0.3, hi is 2 (0.5), lo is 1 (0.25) and f is
    // 0.2.
    const size_t hi = size_t(std::lower_bound(pos.begin(), pos.end(), p) - pos.begin());
    if (hi == pos.size()) { out[size_t(t)] = col.back(); continue; }
    // Must come before hi - 1, which would wrap around at hi = 0.
    if (hi == 0 || pos[hi] == p) { out[size_t(t)] = col[hi]; continue; }
    const size_t lo = hi - 1;
    const float f = (p - pos[lo]) / (pos[hi] - pos[lo]);
    Rgba8 c{};
    for (unsigned k = 0; k < 4; ++k) {
      const float v = static_cast<float>(col[lo][k]) + f * (static_cast<float>(col[hi][k]) - static_cast<float>(col[lo][k]));
      c[k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 255.f)));
    }
    out[size_t(t)] = c;
  }
  return out;
}

} // namespace splat
