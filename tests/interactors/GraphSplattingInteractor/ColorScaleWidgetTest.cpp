// The colour scale preview rendered off screen: gradient stops, block ranges, orientation and
// the cases that paint nothing.
#include "ColorScaleWidget.h"

#include "mrv/ColorScale.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const mrv::Color GREEN(0, 255, 0), BLUE(0, 0, 255), YELLOW(255, 255, 0), RED(255, 0, 0), DARK_RED(79, 0, 0);
const std::vector<mrv::Color> FIVE = {GREEN, BLUE, YELLOW, RED, DARK_RED};

// Renders the widget into a transparent image without its window background, so that a pixel
// left transparent is one the widget did not paint.
QImage render(mrv::ColorScale *scale, int w, int h) {
  ColorScaleWidget widget(nullptr);
  widget.setColorScale(scale);
  widget.resize(w, h);
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

::testing::AssertionResult near(const QImage &image, int x, int y, const mrv::Color &expected, int tolerance = 0) {
  const QColor got = image.pixelColor(x, y);
  const int diff[4] = {got.red() - expected.getR(), got.green() - expected.getG(), got.blue() - expected.getB(),
                       got.alpha() - expected.getA()};
  for (int d : diff)
    if (std::abs(d) > tolerance)
      return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is (" << got.red() << ","
                                           << got.green() << "," << got.blue() << "," << got.alpha()
                                           << "), expected " << expected;
  return ::testing::AssertionSuccess();
}

bool nothingPainted(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() != 0) return false;
  return true;
}

mrv::Color mix(const mrv::Color &a, const mrv::Color &b) {
  return mrv::Color(static_cast<unsigned char>((a.getR() + b.getR()) / 2),
                    static_cast<unsigned char>((a.getG() + b.getG()) / 2),
                    static_cast<unsigned char>((a.getB() + b.getB()) / 2));
}

TEST(ColorScaleWidget, FiveColorGradientRunsLeftToRightWithEvenStops) {
  mrv::ColorScale scale(FIVE, true);
  const QImage image = render(&scale, 250, 30);
  // Stops at 0, 0.25, 0.5, 0.75 and 1 of the span from column 0 to column 249.
  const std::vector<std::pair<int, mrv::Color>> samples = {
      {0, GREEN}, {62, BLUE}, {124, YELLOW}, {187, RED}, {249, DARK_RED}, {31, mix(GREEN, BLUE)}, {218, mix(RED, DARK_RED)}};
  for (const auto &s : samples)
    for (int y : {0, 15, 29}) EXPECT_TRUE(near(image, s.first, y, s.second, 6));
}

TEST(ColorScaleWidget, BlocksCoverTheirColumnsAndTheLastTakesTheRemainder) {
  mrv::ColorScale scale(FIVE, false);
  const QImage image = render(&scale, 253, 30);
  // 253 / 5 = 50: columns 0-49, 50-99, 100-149, 150-199, then 200-252.
  for (int x = 0; x < 253; ++x)
    for (int y : {0, 29}) ASSERT_TRUE(near(image, x, y, FIVE[static_cast<size_t>(std::min(x / 50, 4))]));
}

TEST(ColorScaleWidget, TallAndSquareStripsRunTopToBottomOverTheWholeWidth) {
  struct Case {
    int w, h;
    bool gradient;
  };
  for (const Case c : {Case{30, 120, true}, Case{120, 120, true}, Case{30, 100, false}, Case{50, 50, false}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.gradient ? " gradient" : " blocks"));
    mrv::ColorScale scale(FIVE, c.gradient);
    const QImage image = render(&scale, c.w, c.h);
    for (int x : {0, c.w / 2, c.w - 1}) {
      EXPECT_TRUE(near(image, x, 0, GREEN, 6));
      EXPECT_TRUE(near(image, x, c.h - 1, DARK_RED, 6));
      if (!c.gradient) {
        const int rectHeight = c.h / 5;
        for (int y = 0; y < c.h; ++y)
          ASSERT_TRUE(near(image, x, y, FIVE[static_cast<size_t>(std::min(y / rectHeight, 4))])) << "row " << y;
      }
    }
  }
}

TEST(ColorScaleWidget, TwoColorGradientHasStopsAtBothEnds) {
  mrv::ColorScale scale({RED, BLUE}, true);
  const QImage image = render(&scale, 101, 20);
  EXPECT_TRUE(near(image, 0, 10, RED, 3));
  EXPECT_TRUE(near(image, 100, 10, BLUE, 3));
  EXPECT_TRUE(near(image, 50, 10, mix(RED, BLUE), 4));
}

TEST(ColorScaleWidget, UnevenPositionsAreShownEvenlySpaced) {
  mrv::ColorScale scale(std::vector<mrv::Color>{}, true);
  scale.setColorAtPos(0.f, RED);
  scale.setColorAtPos(0.1f, GREEN);
  scale.setColorAtPos(1.f, BLUE);
  const QImage gradient = render(&scale, 201, 20);
  EXPECT_TRUE(near(gradient, 100, 10, GREEN, 4)) << "the middle colour sits in the middle";

  scale.setGradient(false);
  const QImage blocks = render(&scale, 150, 20);
  for (int x = 0; x < 150; ++x) ASSERT_TRUE(near(blocks, x, 10, std::vector<mrv::Color>{RED, GREEN, BLUE}[x / 50]));
}

TEST(ColorScaleWidget, SingleColorFillsTheStripInBothModes) {
  for (bool gradient : {true, false}) {
    mrv::ColorScale scale(std::vector<mrv::Color>{}, gradient);
    scale.setColorAtPos(0.4f, mrv::Color(10, 200, 30, 255));
    ASSERT_EQ(scale.getColorMap().size(), 1u);
    const QImage image = render(&scale, 80, 20);
    for (int x : {0, 40, 79}) EXPECT_TRUE(near(image, x, 10, mrv::Color(10, 200, 30, 255))) << gradient;
  }
}

TEST(ColorScaleWidget, PaintsNothingWithoutScaleOrWithTooFewPixelsForTheBlocks) {
  EXPECT_TRUE(nothingPainted(render(nullptr, 60, 20)));
  mrv::ColorScale blocks(FIVE, false);
  EXPECT_TRUE(nothingPainted(render(&blocks, 4, 3))) << "horizontal, 4 columns for 5 colours";
  EXPECT_TRUE(nothingPainted(render(&blocks, 3, 4))) << "vertical, 4 rows for 5 colours";
  mrv::ColorScale empty(std::vector<mrv::Color>{}, false);
  EXPECT_TRUE(nothingPainted(render(&empty, 60, 20)));
  // Just enough pixels: one per colour.
  EXPECT_TRUE(near(render(&blocks, 5, 2), 4, 1, DARK_RED));
}

// Repainting a strip band by band, as a scroll into view or an exposed part does, gives the
// same picture as one full repaint, in both modes and orientations.
TEST(ColorScaleWidget, BandByBandRepaintsShowTheWholeStrip) {
  struct Row {
    bool gradient;
    int w, h;
    bool horizontalBands;
  };
  const Row rows[] = {{true, 250, 30, true}, {false, 253, 30, true}, {true, 30, 120, false}, {false, 30, 120, false},
                      {true, 250, 30, false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << (r.gradient ? "gradient " : "blocks ") << r.w << "x" << r.h
                                      << (r.horizontalBands ? ", bands of rows" : ", bands of columns"));
    mrv::ColorScale scale(FIVE, r.gradient);
    const QImage whole = render(&scale, r.w, r.h);
    ColorScaleWidget widget(nullptr);
    widget.setColorScale(&scale);
    widget.resize(r.w, r.h);
    QImage banded(r.w, r.h, QImage::Format_ARGB32);
    banded.fill(Qt::transparent);
    const int length = r.horizontalBands ? r.h : r.w, band = 7;
    for (int start = 0; start < length; start += band) {
      const QRect part = r.horizontalBands ? QRect(0, start, r.w, std::min(band, length - start))
                                           : QRect(start, 0, std::min(band, length - start), r.h);
      widget.render(&banded, part.topLeft(), QRegion(part), QWidget::DrawChildren);
    }
    // A gradient band is interpolated from its own first pixel: one step of rounding apart.
    const int tolerance = r.gradient ? 1 : 0;
    int differing = 0;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const QColor a = banded.pixelColor(x, y), b = whole.pixelColor(x, y);
        differing += std::abs(a.red() - b.red()) > tolerance || std::abs(a.green() - b.green()) > tolerance ||
                     std::abs(a.blue() - b.blue()) > tolerance || a.alpha() != b.alpha();
      }
    EXPECT_EQ(differing, 0) << "pixels of " << r.w * r.h << " differ from a full repaint";
  }
}

} // namespace
