/*
 * Keeps colours in a map sorted by position and answers what colour lies at a position.
 * setColorScale replaces all stops, while setColorAtPos adds one or overwrites the one at exactly
 * that position. getColorAtPos uses the positions themselves only for a gradient; in block mode
 * just the order and number of stops count.
 */
#include "mrv/ColorScale.h"

#include <algorithm>
#include <cmath>

namespace mrv {

ColorScale::ColorScale() {
  setColorScale({Color(0, 0, 255, 255), Color(0, 255, 0, 255), Color(255, 255, 0, 255),
                 Color(255, 128, 0, 255), Color(255, 0, 0, 255)},
                true);
}

ColorScale::ColorScale(const std::vector<Color> &colors, bool gradient) { setColorScale(colors, gradient); }

void ColorScale::setColorScale(const std::vector<Color> &colors, bool gradient) {
  gradient_ = gradient;
  colorMap_.clear();
  if (colors.empty()) return;
  if (colors.size() == 1) {
    colorMap_[0.f] = colors[0];
    colorMap_[1.f] = colors[0];
    return;
  }
  const float last = static_cast<float>(colors.size() - 1);
  // Five colours land at 0, 0.25, 0.5, 0.75 and 1.
  for (size_t i = 0; i < colors.size(); ++i) colorMap_[static_cast<float>(i) / last] = colors[i];
}

void ColorScale::setColorAtPos(float pos, const Color &color) {
  // A NaN key would break the map's ordering; it goes to the start, as in getColorAtPos.
  if (!(pos >= 0.f)) pos = 0.f;
  colorMap_[std::min(pos, 1.f)] = color;
}

std::vector<Color> ColorScale::colors() const {
  std::vector<Color> out;
  out.reserve(colorMap_.size());
  for (const auto &kv : colorMap_) out.push_back(kv.second);
  return out;
}

Color ColorScale::getColorAtPos(float pos) const {
  if (colorMap_.empty()) return Color(0, 0, 0, 255);
  if (!(pos >= 0.f)) pos = 0.f; // NaN included
  if (pos > 1.f) pos = 1.f;

  if (!gradient_) {
    const size_t n = colorMap_.size();
    // With five colours, 0.5 gives 2.5 and so block 2; position 1 gives 5, which the minimum
    // brings back to the last block, 4.
    size_t idx = std::min(static_cast<size_t>(pos * static_cast<float>(n)), n - 1);
    auto it = colorMap_.begin();
    std::advance(it, static_cast<long>(idx));
    return it->second;
  }

  auto hi = colorMap_.lower_bound(pos);
  // Beyond the last stop its colour holds; before the first, the next line does the same.
  if (hi == colorMap_.end()) return std::prev(hi)->second;
  if (hi == colorMap_.begin() || hi->first == pos) return hi->second;
  auto lo = std::prev(hi);
  const float t = (pos - lo->first) / (hi->first - lo->first);
  Color c;
  for (unsigned i = 0; i < 4; ++i) {
    const float v = static_cast<float>(lo->second[i]) + t * (static_cast<float>(hi->second[i]) - static_cast<float>(lo->second[i]));
    c[i] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 255.f)));
  }
  return c;
}

} // namespace mrv
