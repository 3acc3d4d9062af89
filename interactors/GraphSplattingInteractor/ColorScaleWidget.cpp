#include "ColorScaleWidget.h"

#include "mrv/ColorScale.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

float clamp(double f, double minVal, double maxVal) {
  return static_cast<float>(std::min(std::max(f, minVal), maxVal));
}

QColor toQColor(const mrv::Color &c) { return QColor(c.getR(), c.getG(), c.getB(), c.getA()); }

} // namespace

ColorScaleWidget::ColorScaleWidget(QWidget *parent) : QWidget(parent) {}

void ColorScaleWidget::setColorScale(mrv::ColorScale *scale) { colorScale = scale; }

std::vector<mrv::Color> ColorScaleWidget::getColorScale() const {
  std::vector<mrv::Color> colors;
  const std::map<float, mrv::Color> colorMap = colorScale->getColorMap();
  colors.reserve(colorMap.size());
  for (const auto &entry : colorMap) colors.push_back(entry.second);
  return colors;
}

void ColorScaleWidget::paintEvent(QPaintEvent *event) {
  if (colorScale == nullptr) return;

  // The whole strip is laid out over the widget and Qt clips it to the part being repainted:
  // laid out over the repainted part alone, a partial repaint (a scroll, an exposed band)
  // would leave that band blank or squeezed.
  (void)event;
  const int width = rect().width();
  const int height = rect().height();
  const bool horizontal = width > height;

  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  const std::vector<mrv::Color> colors = getColorScale();
  const unsigned int n = static_cast<unsigned int>(colors.size());

  if (colorScale->isGradient()) {
    QLinearGradient gradient;
    if (horizontal) {
      gradient.setStart(0.0, static_cast<double>(height / 2));
      gradient.setFinalStop(static_cast<double>(width - 1), static_cast<double>(height / 2));
    } else {
      gradient.setStart(static_cast<double>(width / 2), 0.0);
      gradient.setFinalStop(static_cast<double>(width / 2), static_cast<double>(height - 1));
    }
    if (n == 1) {
      // A lone colour has no defined stop position (0 / 0): show it over the whole strip.
      gradient.setColorAt(0.0, toQColor(colors[0]));
      gradient.setColorAt(1.0, toQColor(colors[0]));
    } else {
      for (unsigned int i = 0; i < n; ++i)
        gradient.setColorAt(clamp(static_cast<double>(i) / static_cast<double>(n - 1), 0.0, 1.0),
                            toQColor(colors[i]));
    }
    painter.fillRect(QRect(0, 0, width, height), QBrush(gradient));
    return;
  }

  if (n == 0) return;
  // Each block reaches far past its own slot and is covered by the next one, so the last
  // colour also fills the pixels left over by the integer division.
  if (horizontal) {
    const float rectWidth = static_cast<float>(static_cast<unsigned int>(width) / n);
    for (unsigned int i = 0; i < n; ++i) {
      const QRect block(static_cast<int>(std::floor(static_cast<float>(i) * rectWidth)), 0,
                        static_cast<int>(std::floor(static_cast<float>(i + 1) * rectWidth)), height);
      painter.fillRect(block, toQColor(colors[i]));
    }
  } else {
    const float rectHeight = static_cast<float>(static_cast<unsigned int>(height) / n);
    for (unsigned int i = 0; i < n; ++i) {
      const QRect block(0, static_cast<int>(std::floor(static_cast<float>(i) * rectHeight)), width,
                        static_cast<int>(std::floor(static_cast<float>(i + 1) * rectHeight)));
      painter.fillRect(block, toQColor(colors[i]));
    }
  }
}
