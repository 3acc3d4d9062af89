// The splatting's colour legend: the colour scale as a bar, labelled with the range the last
// frame's colours were mapped from and with the mapping type. Shown over a corner of the view,
// in a dock, or painted into a rendered image.
#pragma once

#include <QColor>
#include <QFont>
#include <QRasterWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

class QImage;
class QPainter;

namespace mrv {
class ColorScale;
class GraphSplattingInteractorComponent;
} // namespace mrv

namespace splat {

// A field value as the legend and the status bar write it: three significant digits ("%.3g"),
// a dash for a value that is not finite.
QString formatFieldValue(float value);

// The minimum as the legend writes it: a count or a sum of non-negative weights is never below 0,
// so a minimum within float rounding of 0 (the blur's sums leave -1e-12) is written 0.
QString formatFieldMinimum(float min, float max);

// Colour-scale position of a normalised value (the component's rangeFraction): its cube root,
// clamped to [0, 1] as the texture lookup clamps it. NaN stays NaN.
float scalePosition(float fraction);

// The field value whose colour sits at scale position p for the frame's range: the inverse of
// the mapping, linear min + p^3 (max - min) or logarithmic exp(p^3 ln(max + 1)) - 1.
float valueAtScalePosition(float p, float min, float max, bool logarithmic);

struct LegendContent {
  bool valid = false; // a frame was drawn: otherwise there is nothing to show
  float min = 0, max = 0;
  bool logarithmic = true;
  // Nothing is coloured: the field is 0 everywhere (pixels of value 0 stay uncoloured).
  bool empty = false;
  // Scale positions at the bar's left and right ends: where min and max map (log mapping with
  // min above 0 uses only the upper part of the scale).
  float fromPosition = 0, toPosition = 1;
  QString minText, midText, maxText; // midText: the value at the middle of the bar
  QString mappingText;               // "linear" or "log"
  QString quantity;                  // what the field counts (see fieldQuantity); empty: "splat field"
  // The scale as the colour-scale texture holds it: texel i is the colour at i / 1023.
  std::vector<QColor> texels;
};

// What a field's values count, for a legend's title: "edges per pixel, Gaussian σ = 3 px",
// "nodes per pixel, unblurred", "sum of flights per pixel, ..." when a weight property was summed.
QString fieldQuantity(bool edges, const std::string &weight, bool splatted, float sigma);

// What the legend shows for the component's last frame and the scale it was coloured with.
LegendContent legendContent(const mrv::GraphSplattingInteractorComponent &component, const mrv::ColorScale &scale);

// A title as the legend shows it in `room` pixels: what is counted shortened as needed, the kernel
// (", Gaussian σ = 1.5 px", ", unblurred") always whole.
QString legendTitleText(const QString &quantity, const QFont &font, int room);

// The legend's natural size with the given font.
QSize legendSize(const QFont &font);
// Where paintLegend draws the colour bar inside a legend drawn at rect.
QRect legendBarRect(const QRect &rect, const QFont &font);
// Draws the legend into rect (background, title, bar and labels).
void paintLegend(QPainter &painter, const QRect &rect, const LegendContent &content);
// Where the overlay legend sits in a view of the given size: the bottom-left corner, or the
// top-right one (clear of a scatter plot's axes).
enum class LegendCorner { BottomLeft, TopRight };
QRect legendRectInView(const QSize &view, const QSize &legend, LegendCorner corner = LegendCorner::BottomLeft);
// The image (a view's frame, device pixels at ratio dpr) with the legend painted where the
// overlay shows it.
QImage withLegend(const QImage &frame, const LegendContent &content, const QFont &font, qreal dpr = 1,
                  LegendCorner corner = LegendCorner::BottomLeft);

// The legend as a widget, for the dock.
class Legend : public QWidget {
  Q_OBJECT
public:
  explicit Legend(QWidget *parent = nullptr);
  void setContent(LegendContent content);
  const LegendContent &content() const { return content_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  LegendContent content_;
};

// The legend as a window of its own, for the overlay. The view's OpenGL window may have a depth
// (alpha) that child widgets painted from the main window's backing store cannot be flushed to;
// a window with its own backing store and surface format can stack over it.
class LegendWindow : public QRasterWindow {
  Q_OBJECT
public:
  explicit LegendWindow(const QFont &font);
  void setContent(LegendContent content);
  const LegendContent &content() const { return content_; }
  const QFont &font() const { return font_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QFont font_;
  LegendContent content_;
};

} // namespace splat
