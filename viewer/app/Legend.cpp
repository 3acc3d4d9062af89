#include "app/Legend.h"

#include "GraphSplattingInteractorComponent.h"
#include "mrv/ColorScale.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace splat {

namespace {

// Texels of the colour-scale texture the mapping looks colours up in.
constexpr int kScaleTexels = 1024;
constexpr int kPad = 6;
constexpr int kTick = 3;
constexpr int kMargin = 10;

int barHeight(const QFontMetrics &fm) { return std::max(10, fm.height() * 4 / 5); }

// A legend title as what is counted and the kernel after it (", Gaussian σ = 1.5 px").
std::pair<QString, QString> splitQuantity(const QString &quantity) {
  for (const QString &kernel : {QObject::tr(", Gaussian"), QObject::tr(", unblurred")}) {
    const int at = quantity.lastIndexOf(kernel);
    if (at > 0) return {quantity.left(at), quantity.mid(at)};
  }
  return {quantity, QString()};
}

} // namespace

QString formatFieldValue(float value) {
  return std::isfinite(value) ? QString::asprintf("%.3g", double(value)) : QStringLiteral("–");
}

QString formatFieldMinimum(float min, float max) {
  if (min < 0 && std::isfinite(max) && max > 0 && -min <= 1e-6f * max) return formatFieldValue(0);
  return formatFieldValue(min);
}

float scalePosition(float fraction) {
  if (std::isnan(fraction)) return fraction;
  return std::clamp(std::cbrt(fraction), 0.f, 1.f);
}

float valueAtScalePosition(float p, float min, float max, bool logarithmic) {
  const float normalised = p * p * p;
  if (logarithmic) return std::exp(normalised * std::log(max + 1)) - 1;
  return min + normalised * (max - min);
}

QString fieldQuantity(bool edges, const std::string &weight, bool splatted, float sigma) {
  // A weight's values are summed: "sum of count per pixel" for a property named count.
  QString what = weight.empty() ? (edges ? QObject::tr("edges per pixel") : QObject::tr("nodes per pixel"))
                                : QObject::tr("sum of %1 per pixel").arg(QString::fromStdString(weight));
  // The blur is normalised: it spreads each element's count without changing the total.
  return what + (splatted ? QObject::tr(", Gaussian σ = %1 px").arg(double(sigma), 0, 'g', 3) : QObject::tr(", unblurred"));
}

LegendContent legendContent(const mrv::GraphSplattingInteractorComponent &component, const mrv::ColorScale &scale) {
  LegendContent c;
  const mrv::GraphSplattingInteractorComponent::FrameInfo &frame = component.lastFrame();
  if (!frame.drawn) return c;
  c.valid = true;
  c.min = frame.min;
  c.max = frame.max;
  c.logarithmic = frame.logarithmic;
  c.mappingText = frame.logarithmic ? QStringLiteral("log") : QStringLiteral("linear");
  c.minText = formatFieldMinimum(frame.min, frame.max);
  c.maxText = formatFieldValue(frame.max);
  // The field counts covering elements or sums their weights (blurred or not): never negative, so a maximum of 0
  // means every pixel is 0, and the mapping colours none.
  c.empty = !(frame.max > 0);
  if (!c.empty) {
    c.fromPosition = scalePosition(component.rangeFraction(frame.min));
    c.toPosition = scalePosition(component.rangeFraction(frame.max));
    // The cube root puts the middle of the bar far below the middle of the range: say where.
    if (frame.max > frame.min)
      c.midText = formatFieldValue(
          valueAtScalePosition((c.fromPosition + c.toPosition) / 2, frame.min, frame.max, frame.logarithmic));
  }
  c.texels.reserve(kScaleTexels);
  for (int i = 0; i < kScaleTexels; ++i) {
    const mrv::Color col = scale.getColorAtPos(float(i) / float(kScaleTexels - 1));
    c.texels.emplace_back(col.getR(), col.getG(), col.getB(), col.getA());
  }
  return c;
}

QString legendTitleText(const QString &quantity, const QFont &font, int room) {
  const QFontMetrics fm(font);
  if (fm.horizontalAdvance(quantity) <= room) return quantity;
  const auto [what, kernel] = splitQuantity(quantity);
  return fm.elidedText(what, Qt::ElideRight, std::max(0, room - fm.horizontalAdvance(kernel))) + kernel;
}

QSize legendSize(const QFont &font) {
  const QFontMetrics fm(font);
  // Room for an unweighted title beside the mapping's name; a longer one is elided.
  const int title = fm.horizontalAdvance(QStringLiteral("edges per pixel, Gaussian σ = 10.5 px")) +
                    fm.horizontalAdvance(QStringLiteral("linear")) + 3 * kPad;
  const int width = std::max({220, title, 3 * fm.horizontalAdvance(QStringLiteral("0.000e+00")) + 2 * kPad});
  const int height = kPad + fm.height() + 3 + barHeight(fm) + kTick + 1 + fm.height() + kPad;
  return {width, height};
}

QRect legendBarRect(const QRect &rect, const QFont &font) {
  const QFontMetrics fm(font);
  return {rect.left() + kPad, rect.top() + kPad + fm.height() + 3, rect.width() - 2 * kPad, barHeight(fm)};
}

void paintLegend(QPainter &painter, const QRect &rect, const LegendContent &content) {
  painter.save();
  const QFontMetrics fm(painter.font());
  // Opaque: an overlay over the OpenGL surface cannot be blended with it.
  painter.fillRect(rect, QColor(250, 250, 250));
  painter.setPen(QColor(120, 120, 120));
  painter.drawRect(rect.adjusted(0, 0, -1, -1));

  const QRect title(rect.left() + kPad, rect.top() + kPad, rect.width() - 2 * kPad, fm.height());
  painter.setPen(Qt::black);
  const QString quantity = content.quantity.isEmpty() ? QObject::tr("splat field") : content.quantity;
  const int room = title.width() - fm.horizontalAdvance(content.mappingText) - kPad;
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, legendTitleText(quantity, painter.font(), room));
  painter.drawText(title, Qt::AlignRight | Qt::AlignVCenter, content.mappingText);

  const QRect bar = legendBarRect(rect, painter.font());
  if (content.empty || content.texels.empty()) {
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(bar, Qt::AlignCenter, QObject::tr("no density"));
  } else {
    // One column per pixel, each the texel the mapping would look up for that position.
    QImage strip(bar.width(), 1, QImage::Format_ARGB32);
    const int n = int(content.texels.size());
    for (int x = 0; x < strip.width(); ++x) {
      const float pos = content.fromPosition +
                        (content.toPosition - content.fromPosition) * (float(x) + 0.5f) / float(strip.width());
      const int texel = std::clamp(int(std::floor(pos * float(n))), 0, n - 1);
      strip.setPixelColor(x, 0, content.texels[size_t(texel)]);
    }
    // A checkerboard under the bar shows where the scale fades to transparent.
    const int cell = std::max(3, bar.height() / 3);
    for (int y = bar.top(), row = 0; y <= bar.bottom(); y += cell, ++row)
      for (int x = bar.left(), col = 0; x <= bar.right(); x += cell, ++col)
        painter.fillRect(QRect(x, y, std::min(cell, bar.right() - x + 1), std::min(cell, bar.bottom() - y + 1)),
                         (row + col) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
    painter.drawImage(bar, strip);
  }
  painter.setPen(QColor(120, 120, 120));
  painter.drawRect(bar.adjusted(-1, -1, 0, 0));

  painter.setPen(Qt::black);
  for (int x : {bar.left(), bar.center().x(), bar.right()})
    painter.drawLine(x, bar.bottom() + 1, x, bar.bottom() + kTick);
  const QRect labels(bar.left(), bar.bottom() + kTick + 1, bar.width(), fm.height());
  painter.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, content.minText);
  painter.drawText(labels, Qt::AlignHCenter | Qt::AlignVCenter, content.midText);
  painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, content.maxText);
  painter.restore();
}

QRect legendRectInView(const QSize &view, const QSize &legend, LegendCorner corner) {
  if (corner == LegendCorner::TopRight) return {QPoint(view.width() - legend.width() - kMargin, kMargin), legend};
  return {QPoint(kMargin, view.height() - legend.height() - kMargin), legend};
}

QImage withLegend(const QImage &frame, const LegendContent &content, const QFont &font, qreal dpr, LegendCorner corner) {
  QImage out = frame.convertToFormat(QImage::Format_RGBA8888);
  QPainter painter(&out);
  painter.setFont(font);
  painter.scale(dpr, dpr);
  const QSize logical(qRound(out.width() / dpr), qRound(out.height() / dpr));
  paintLegend(painter, legendRectInView(logical, legendSize(font), corner), content);
  return out;
}

Legend::Legend(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("legend")); }

void Legend::setContent(LegendContent content) {
  content_ = std::move(content);
  update();
}

QSize Legend::sizeHint() const { return legendSize(font()); }

void Legend::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintLegend(painter, rect(), content_);
}

LegendWindow::LegendWindow(const QFont &font) : font_(font) {
  // Opaque, whatever the default format asks for.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setAlphaBufferSize(0);
  setFormat(format);
}

void LegendWindow::setContent(LegendContent content) {
  content_ = std::move(content);
  update();
}

void LegendWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setFont(font_);
  paintLegend(painter, QRect(QPoint(0, 0), size()), content_);
}

} // namespace splat
