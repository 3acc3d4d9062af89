// Preview strip of a colour scale: a smooth gradient, or one solid block per colour.
#pragma once

#include "mrv/Color.h"

#include <QWidget>

#include <vector>

class QPaintEvent;

namespace mrv {
class ColorScale;
}

class ColorScaleWidget : public QWidget {
public:
  explicit ColorScaleWidget(QWidget *parent = nullptr);
  ColorScaleWidget(const ColorScaleWidget &) = delete;
  ColorScaleWidget &operator=(const ColorScaleWidget &) = delete;

  // Not owned. The caller asks for a repaint (update()) when it wants the change shown.
  void setColorScale(mrv::ColorScale *colorScale);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // The scale's colours in ascending order of position; the positions themselves are dropped
  // because the strip always spreads the colours evenly.
  std::vector<mrv::Color> getColorScale() const;

  mrv::ColorScale *colorScale = nullptr;
};
