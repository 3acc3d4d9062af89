#include "mrv/PlotAxes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace mrv {

std::vector<double> niceTicks(double lo, double hi, int maxTicks) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) return {lo};
  maxTicks = std::max(2, maxTicks);
  const double rough = (hi - lo) / (maxTicks - 1);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= rough) {
      step = m * power;
      break;
    }
  std::vector<double> ticks;
  // Index arithmetic rather than repeated addition, so that values do not drift.
  const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
  for (double i = first; i <= last; ++i) ticks.push_back(i * step);
  if (ticks.size() < 2) ticks = {lo, hi};
  return ticks;
}

QString tickLabel(double value, double step) {
  if (!(step > 0) || !std::isfinite(step)) return QString::number(value, 'g', 6);
  if (std::abs(value) < step * 1e-6) value = 0;
  // Enough decimals to tell neighbouring ticks apart, no more.
  const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
  if (std::abs(value) >= 1e7 || (value != 0 && std::abs(value) < 1e-4)) return QString::number(value, 'g', 4);
  return QString::number(value, 'f', std::min(decimals, 10));
}

void paintPlotAxes(QPainter &painter, const QSize &size, const PlotAxis &x, const PlotAxis &y) {
  const QFontMetrics fm(painter.font());
  const QColor ink(40, 40, 40);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(ink, 1));
  const int tickLength = 5;

  // X: a horizontal line, ticks downwards, values under them, the name centred below.
  const int xRow = qRound(x.line);
  painter.drawLine(std::max(0, qRound(y.line)), xRow, size.width() - 1, xRow);
  for (const AxisTick &t : x.ticks) {
    const int c = qRound(t.pixel);
    painter.drawLine(c, xRow, c, xRow + tickLength);
    const int w = fm.horizontalAdvance(t.label);
    painter.drawText(c - w / 2, xRow + tickLength + fm.ascent() + 1, t.label);
  }
  if (x.hasNoValueLane) {
    const QString text = QStringLiteral("no value");
    painter.drawText(qRound(x.noValuePixel) - fm.horizontalAdvance(text) / 2, xRow + tickLength + fm.ascent() + 1, text);
  }
  QFont bold = painter.font();
  bold.setBold(true);
  const QFontMetrics fmBold(bold);
  painter.save();
  painter.setFont(bold);
  painter.drawText((size.width() - fmBold.horizontalAdvance(x.name)) / 2, xRow + tickLength + fm.height() + fmBold.ascent() + 4,
                   x.name);
  painter.restore();

  // Y: a vertical line, ticks to the left, values left of them, the name turned along the axis.
  const int yColumn = qRound(y.line);
  painter.drawLine(yColumn, 0, yColumn, std::min(size.height() - 1, xRow));
  int widest = 0;
  for (const AxisTick &t : y.ticks) {
    const int r = qRound(t.pixel);
    painter.drawLine(yColumn - tickLength, r, yColumn, r);
    const int w = fm.horizontalAdvance(t.label);
    widest = std::max(widest, w);
    painter.drawText(yColumn - tickLength - 3 - w, r + fm.ascent() / 2 - 1, t.label);
  }
  if (y.hasNoValueLane) {
    const QString text = QStringLiteral("no value");
    const int w = fm.horizontalAdvance(text);
    widest = std::max(widest, w);
    painter.drawText(yColumn - tickLength - 3 - w, qRound(y.noValuePixel) + fm.ascent() / 2 - 1, text);
  }
  painter.save();
  painter.setFont(bold);
  painter.translate(yColumn - tickLength - 6 - widest - fmBold.descent(), size.height() / 2.0);
  painter.rotate(-90);
  painter.drawText(-fmBold.horizontalAdvance(y.name) / 2, 0, y.name);
  painter.restore();
}

} // namespace mrv
