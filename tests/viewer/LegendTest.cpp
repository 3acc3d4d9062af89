// The colour legend: its numbers follow the range and the mapping type of the last frame, it
// shows on screen over the view, in its dock or not at all and only while the splatting draws,
// and --legend paints it into the rendered image, which otherwise never shows it.
#include "app/CommandLine.h"
#include "app/Dump.h"
#include "app/Legend.h"
#include "app/PanelControls.h"

#include "AppTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using apptest::CsvGraph;

const QByteArray kNodes = "id,x,y\nA,0,0\nB,100,0\nC,100,100\nD,0,100\nE,50,50\nF,20,80\n";
const QByteArray kEdges = "source,target\nA,C\nB,D\nA,B\nC,D\nE,A\nE,B\nE,C\nE,D\nF,C\nF,B\n";

class LegendWindow : public apptest::SplatWindowTest {
protected:
  void SetUp() override {
    SplatWindowTest::SetUp();
    show(graph, QSize(320, 240));
  }

  // Both legends show the last frame's range and mapping.
  void expectLegendShowsLastFrame(const char *mapping) {
    const auto &f = component()->lastFrame();
    for (const splat::LegendContent *legend : {&window->overlayContent(), &window->dockedLegend()->content()}) {
      const splat::LegendContent &c = *legend;
      EXPECT_TRUE(c.valid);
      EXPECT_EQ(c.minText, splat::formatFieldMinimum(f.min, f.max));
      EXPECT_EQ(c.maxText, splat::formatFieldValue(f.max));
      EXPECT_EQ(c.mappingText, mapping);
    }
  }

  void key(int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(glWidget(), &press);
  }

  void set(const char *control, const char *value) {
    const QString e = splat::setPanelControl(panel(), control, value);
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
  }

  // What the screen shows over the overlay's place, read from the X server, not from widgets.
  QImage screenAtOverlay() {
    const QRect r(window->legendOverlay()->mapToGlobal(QPoint(0, 0)), window->legendOverlay()->size());
    const QPixmap shot = window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Polls the screen until it shows the expected image (mapping and painting are asynchronous).
  bool screenShows(const QImage &expected) {
    for (int i = 0; i < 50; ++i) {
      if (screenAtOverlay() == expected) return true;
      QTest::qWait(100);
    }
    return false;
  }

  CsvGraph graph{kNodes, kEdges};
};

TEST_F(LegendWindow, NumbersFollowTheRangeAndTheMappingType) {
  expectLegendShowsLastFrame("log");
  const float fitMax = component()->lastFrame().max;
  const QString fitText = window->overlayContent().maxText;

  // With adjust-to-zoom on, the range is the new frame's (zoomed out until the nodes crowd: the
  // field of lines thinner than the blur does not change with the zoom alone).
  for (int i = 0; i < 16; ++i) key(Qt::Key_Minus);
  nextFrame();
  const float zoomedOutMax = component()->lastFrame().max;
  EXPECT_NE(window->overlayContent().maxText, fitText);
  expectLegendShowsLastFrame("log");
  // The middle of the bar is where the cube root puts it: ln(d + 1) / ln(max + 1) = 1/8.
  const auto &f = component()->lastFrame();
  EXPECT_EQ(window->overlayContent().midText, splat::formatFieldValue(std::exp(std::log(f.max + 1) / 8) - 1));

  set("linearMappingRB", "1");
  nextFrame();
  expectLegendShowsLastFrame("linear");
  const auto &g = component()->lastFrame();
  EXPECT_EQ(window->overlayContent().midText, splat::formatFieldValue(g.min + (g.max - g.min) / 8));

  // Off, the range only widens: back at the fit and out again, it keeps the wider maximum.
  set("adjustSplattingToZoomCB", "0");
  nextFrame();
  for (int i = 0; i < 16; ++i) key(Qt::Key_Plus);
  nextFrame();
  for (int i = 0; i < 16; ++i) key(Qt::Key_Minus);
  nextFrame();
  // Every frame on the way counts: at least the two ends' maxima, and no less back at the fit.
  const float widened = component()->lastFrame().max;
  EXPECT_GE(widened, std::max(fitMax, zoomedOutMax));
  for (int i = 0; i < 16; ++i) key(Qt::Key_Plus);
  nextFrame();
  EXPECT_FLOAT_EQ(component()->lastFrame().max, widened);
  expectLegendShowsLastFrame("linear");

  set("logMappingRB", "1");
  nextFrame();
  expectLegendShowsLastFrame("log");
}

TEST_F(LegendWindow, ShowsOnScreenOnlyWhileTheSplattingDrawsWhereTheModeSays) {
  QWidget *overlay = window->legendOverlay();
  QDockWidget *dock = window->legendDock();
  auto *exportAction = window->findChild<QAction *>("exportFieldAction");
  ASSERT_NE(exportAction, nullptr);
  EXPECT_EQ(window->legendMode(), splat::LegendMode::Overlay) << "the default";
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_FALSE(dock->isVisible());
  // Where the overlay sits in the view's own coordinates.
  const QRect overInView(glWidget()->mapFromGlobal(overlay->mapToGlobal(QPoint(0, 0))), overlay->size());
  EXPECT_EQ(overInView, splat::legendRectInView(glWidget()->size(), splat::legendSize(window->font())));

  // On screen, over the OpenGL surface: the legend as it paints.
  QImage painted(overlay->size(), QImage::Format_RGB32);
  {
    QPainter painter(&painted);
    painter.setFont(window->font());
    splat::paintLegend(painter, painted.rect(), window->overlayContent());
  }
  EXPECT_TRUE(screenShows(painted));
  const QImage view = splat::opaqueImage(glWidget()->grabImage()).convertToFormat(QImage::Format_RGB32);
  const QImage viewUnderOverlay = view.copy(overInView);
  EXPECT_NE(viewUnderOverlay, painted);

  window->setLegendMode(splat::LegendMode::Dock);
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_TRUE(dock->isVisible());
  EXPECT_TRUE(window->dockedLegend()->content().valid);
  EXPECT_TRUE(screenShows(viewUnderOverlay)) << "the view is uncovered";

  window->setLegendMode(splat::LegendMode::Hidden);
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_FALSE(dock->isVisible());

  // Another interactor (none): no legend in any mode, nothing to export.
  window->setLegendMode(splat::LegendMode::Overlay);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_TRUE(exportAction->isEnabled());
  ASSERT_TRUE(window->selectInteractor("none").isEmpty());
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_FALSE(exportAction->isEnabled());
  window->setLegendMode(splat::LegendMode::Dock);
  EXPECT_FALSE(dock->isVisible());
  ASSERT_TRUE(window->selectInteractor("GraphSplattingInteractor").isEmpty());
  waitForSplatting();
  nextFrame();
  EXPECT_TRUE(dock->isVisible());
  expectLegendShowsLastFrame("log");
}

class LegendEdgeCases : public apptest::SplatWindowTest {};

TEST_F(LegendEdgeCases, AUniformFieldSitsAtTheTopOfTheScaleAndAnEmptyOneHasNoColours) {
  // Two nodes on one spot fill a 2x2 view alike: minimum and maximum are equal.
  CsvGraph graph("id,x,y,size\nA,0,0,10\nB,0,0,10\n", "source,target\nA,B\n");
  show(graph, QSize(2, 2));
  for (const auto &[control, value] : {std::pair{"nodeSplattingRB", "1"}, std::pair{"diffuseSplattingGB", "0"}})
    ASSERT_TRUE(splat::setPanelControl(panel(), control, value).isEmpty());
  for (const char *mapping : {"linearMappingRB", "logMappingRB"}) {
    SCOPED_TRACE(mapping);
    ASSERT_TRUE(splat::setPanelControl(panel(), mapping, "1").isEmpty());
    nextFrame();
    const auto &f = component()->lastFrame();
    ASSERT_GT(f.max, 0.f);
    ASSERT_EQ(f.min, f.max);
    EXPECT_FLOAT_EQ(component()->rangeFraction(f.max), 1.f) << "the colour at 1, as the mapping gives it";
    const splat::LegendContent &c = window->overlayContent();
    EXPECT_FALSE(c.empty);
    EXPECT_EQ(c.minText, c.maxText);
    EXPECT_TRUE(c.midText.isEmpty()) << "a one-value range has no middle";
    EXPECT_FLOAT_EQ(c.fromPosition, 1.f);
    EXPECT_FLOAT_EQ(c.toPosition, 1.f);
  }

  // Panned away from the graph (log mapping): nothing is coloured, and ln(max + 1) is 0.
  window->setViewPixelSize(QSize(60, 40));
  nextFrame();
  for (int i = 0; i < 20; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(glWidget(), &press);
  }
  nextFrame();
  ASSERT_EQ(component()->lastFrame().max, 0.f);
  const splat::LegendContent &c = window->overlayContent();
  EXPECT_TRUE(c.valid);
  EXPECT_TRUE(c.empty);
  EXPECT_TRUE(std::isnan(component()->rangeFraction(1.f)));
}

TEST(LegendRender, PaintedIntoTheRenderedImageOnlyWhenAsked) {
  CsvGraph graph(kNodes, kEdges);
  QTemporaryDir out;
  // Two blocks: the bar's left half is the colour at 0, its right half the colour at 1.
  const QStringList common = graph.args() + QStringList{"--size", "360x240", "--colors", "#ff00ff,#00ffff", "--blocks"};
  const apptest::RunResult plain = apptest::run(common + QStringList{"--render", out.filePath("plain.png")});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const apptest::RunResult withLegend =
      apptest::run(common + QStringList{"--legend", "--render", out.filePath("legend.png")});
  ASSERT_EQ(withLegend.code, 0) << withLegend.err;

  const QImage a = QImage(out.filePath("plain.png")).convertToFormat(QImage::Format_RGB32);
  const QImage b = QImage(out.filePath("legend.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(a.size(), QSize(360, 240));
  ASSERT_EQ(b.size(), a.size());
  const QFont font = QApplication::font();
  const QRect rect = splat::legendRectInView(a.size(), splat::legendSize(font));
  int inside = 0, outside = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++(rect.contains(x, y) ? inside : outside);
  EXPECT_EQ(outside, 0) << "the legend covers its corner only";
  EXPECT_GT(inside, rect.width() * rect.height() / 2) << "and is not in the plain render";
  const QRect bar = splat::legendBarRect(rect, font);
  const int midY = bar.center().y();
  EXPECT_EQ(b.pixelColor(bar.left() + 2, midY), QColor(255, 0, 255));
  EXPECT_EQ(b.pixelColor(bar.right() - 2, midY), QColor(0, 255, 255));
}

TEST(LegendRender, NeedsARenderAndTheSplatting) {
  CsvGraph graph(kNodes, kEdges);
  QTemporaryDir out;
  const struct {
    QStringList args;
    const char *message;
  } cases[] = {
      {{"--legend"}, "--legend needs --render"},
      {{"--legend", "--interactor", "none", "--render", out.filePath("v.png")},
       "--legend needs a splatting interactor, not 'none'"},
  };
  for (const auto &c : cases) {
    const apptest::RunResult r = apptest::run(graph.args() + c.args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(QFileInfo::exists(out.filePath("v.png")));
}

} // namespace

namespace {

TEST(LegendQuantity, NamesWhatTheFieldCountsFromTheSettings) {
  const struct {
    bool edges;
    const char *weight;
    bool splatted;
    float sigma;
    const char *text;
  } cases[] = {
      {true, "", true, 3.f, "edges per pixel, Gaussian σ = 3 px"},
      {false, "", true, 1.5f, "nodes per pixel, Gaussian σ = 1.5 px"},
      {true, "", false, 3.f, "edges per pixel, unblurred"},
      {true, "count", true, 0.25f, "sum of count per pixel, Gaussian σ = 0.25 px"},
      {false, "flights", false, 2.f, "sum of flights per pixel, unblurred"},
  };
  for (const auto &c : cases) EXPECT_EQ(splat::fieldQuantity(c.edges, c.weight, c.splatted, c.sigma), QString::fromUtf8(c.text));
}

} // namespace

namespace {

// A count is never negative: the blur's rounding below 0 reads 0, a real negative stays.
TEST(LegendMinimum, RoundingBelowZeroReadsZero) {
  EXPECT_EQ(splat::formatFieldMinimum(-1.36e-12f, 0.583f), "0");
  EXPECT_EQ(splat::formatFieldMinimum(-0.1f, 0.5f), "-0.1");
  EXPECT_EQ(splat::formatFieldMinimum(0.25f, 0.5f), "0.25");
  EXPECT_EQ(splat::formatFieldMinimum(-1e-12f, 0.f), splat::formatFieldValue(-1e-12f)) << "no range to compare with";
}

} // namespace
