// Axes of a plot whose coordinates are data values: evenly spaced "round" tick values, their
// labels, and the painting of axis lines, ticks, values and names over a view.
#pragma once

#include <QString>

#include <vector>

class QPainter;
class QSize;

namespace mrv {

// Multiples of 1, 2 or 5 times a power of ten inside [lo, hi], at most about maxTicks of them
// (at least two when lo < hi). A single value when lo == hi; none when either is not finite.
std::vector<double> niceTicks(double lo, double hi, int maxTicks);

// A tick's text: the value rounded to the tick spacing, without float noise ("0.3", not
// "0.30000000000000004"; 0 rather than "-1e-17").
QString tickLabel(double value, double step);

struct AxisTick {
  double value = 0;
  QString label;
  float pixel = 0; // along the axis: columns from the left for x, rows from the top for y
};

struct PlotAxis {
  QString name;
  std::vector<AxisTick> ticks;
  float line = 0; // where the axis line runs: a row from the top for x, a column for y
  // Nodes without a value on this axis sit on a lane outside the axis's range; its place, if any.
  bool hasNoValueLane = false;
  float noValuePixel = 0;
};

// Paints both axes into an image of the view's size (transparent elsewhere).
void paintPlotAxes(QPainter &painter, const QSize &size, const PlotAxis &x, const PlotAxis &y);

} // namespace mrv
