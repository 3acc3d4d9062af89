// Positions in [0, 1] mapped to colours, shown as a gradient or as equal blocks.
#pragma once

#include "mrv/Color.h"

#include <map>
#include <vector>

namespace mrv {

class ColorScale {
public:
  // A gradient from blue to red through green, yellow and orange.
  ColorScale();
  ColorScale(const std::vector<Color> &colors, bool gradient = true);

  // Places the colours in their order, evenly from position 0 to 1. A single colour holds both
  // ends; an empty list leaves an empty scale, which reads as opaque black.
  void setColorScale(const std::vector<Color> &colors, bool gradient = true);
  void setColorAtPos(float pos, const Color &color);

  // Gradient: linear interpolation between the neighbouring stops. Blocks: the scale is cut
  // into as many equal blocks as it has colours, in position order.
  Color getColorAtPos(float pos) const;

  bool isGradient() const { return gradient_; }
  void setGradient(bool g) { gradient_ = g; }
  std::map<float, Color> getColorMap() const { return colorMap_; }
  const std::map<float, Color> &colorMap() const { return colorMap_; }
  std::vector<Color> colors() const;
  unsigned int getStopCount() const { return static_cast<unsigned int>(colorMap_.size()); }

  bool operator==(const ColorScale &o) const { return gradient_ == o.gradient_ && colorMap_ == o.colorMap_; }
  bool operator!=(const ColorScale &o) const { return !(*this == o); }

private:
  std::map<float, Color> colorMap_;
  bool gradient_ = true;
};

} // namespace mrv
