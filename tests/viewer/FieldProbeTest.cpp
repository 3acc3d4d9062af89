// The splatting component's read-only queries against a dump of the same frame: the range it
// reports is the one the colours were mapped with, a pixel's value is the dumped one (top row
// first), and hovering the view reads that value back once per mouse move, never per frame.
#include "app/Dump.h"
#include "app/Legend.h"
#include "app/PanelControls.h"

#include "AppTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using apptest::CsvGraph;
using apptest::Npy;

// Crossing edges and a hub: a field with many distinct values.
const QByteArray kNodes = "id,x,y\nA,0,0\nB,100,0\nC,100,100\nD,0,100\nE,50,50\nF,20,80\n";
const QByteArray kEdges = "source,target\nA,C\nB,D\nA,B\nC,D\nE,A\nE,B\nE,C\nE,D\nF,C\nF,B\n";

// One node near the top-left and one near the bottom-right corner of the view.
struct CornerGraph : CsvGraph {
  CornerGraph() : CsvGraph("id,x,y,size\nTL,0,100,4\nBR,100,0,4\n", "source,target\nTL,BR\n") {}
};

class FieldProbe : public apptest::SplatWindowTest {
protected:
  // Dumps the last frame, drawing none in between; the dump's picture is not under test here.
  QDir dumpLastFrame() {
    const QString path = out.filePath("dump");
    EXPECT_TRUE(QDir().mkpath(path));
    const QString e = splat::writeDump(path, glWidget(), *component(), QImage(1, 1, QImage::Format_RGBA8888),
                                       splat::panelSettings(panel()));
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    return QDir(path);
  }

  void set(const char *control, const char *value) {
    const QString e = splat::setPanelControl(panel(), control, value);
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
  }

  QTemporaryDir out;
};

TEST_F(FieldProbe, RangeIsTheOneTheColoursWereMappedWith) {
  CsvGraph graph(kNodes, kEdges);
  show(graph, QSize(200, 200));
  // Colours that change all along the scale, so that a wrong range picks visibly wrong texels.
  ASSERT_TRUE(splat::setPanelColorScale(panel(),
                                        {mrv::Color(0, 0, 0, 255), mrv::Color(255, 0, 0, 255),
                                         mrv::Color(255, 255, 0, 255), mrv::Color(255, 255, 255, 255)},
                                        true)
                  .isEmpty());
  set("bumpmapGB", "0");

  for (const auto &[radio, logarithmic] : {std::pair{"linearMappingRB", false}, std::pair{"logMappingRB", true}}) {
    SCOPED_TRACE(radio);
    set(radio, "1");
    nextFrame();
    const auto &info = component()->lastFrame();
    EXPECT_EQ(info.logarithmic, logarithmic);
    const QDir dump = dumpLastFrame();
    const QJsonObject json = apptest::readJson(dump.filePath("frame.json"));
    EXPECT_EQ(float(json["min"].toDouble()), info.min);
    EXPECT_EQ(float(json["max"].toDouble()), info.max);
    EXPECT_EQ(json["settings"].toObject()["getMappingType"].toInt(), logarithmic ? 0 : 1);
    EXPECT_FLOAT_EQ(component()->rangeFraction(info.max), 1.f);
    EXPECT_FLOAT_EQ(component()->rangeFraction(logarithmic ? 0.f : info.min), 0.f);

    // Every coloured pixel holds the texel the reported range picks for its value.
    const Npy field = apptest::readNpy(dump.filePath("field.npy"));
    const QImage diffuse(dump.filePath("diffuse.png")), scale(dump.filePath("colorscale.png"));
    ASSERT_EQ(field.shape, (std::vector<long>{200, 200, 4}));
    ASSERT_EQ(diffuse.size(), QSize(200, 200));
    ASSERT_EQ(scale.size(), QSize(1024, 1));
    int coloured = 0, wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const float d = field.at(x, y);
        const QColor got = diffuse.pixelColor(x, y);
        if (d == 0) {
          if (got.alpha() != 0) ++wrong;
          continue;
        }
        ++coloured;
        const float p = splat::scalePosition(component()->rangeFraction(d));
        const int texel = std::clamp(int(std::floor(p * 1024)), 0, 1023);
        // One texel of slack for the GPU's pow against the CPU's cube root.
        bool match = false;
        for (int t = std::max(0, texel - 1); t <= std::min(1023, texel + 1); ++t)
          match |= scale.pixelColor(t, 0) == got;
        if (!match && wrong++ == 0)
          ADD_FAILURE() << "pixel " << x << "," << y << " value " << d << " expects texel " << texel << " "
                        << scale.pixelColor(texel, 0).name().toStdString() << ", got " << got.name().toStdString();
      }
    EXPECT_GT(coloured, 2000);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(FieldProbe, ValueAtAPixelIsTheDumpedOneWithRowZeroAtTheBottom) {
  CornerGraph graph;
  // Not square, so that swapped axes would read outside the field.
  show(graph, QSize(200, 160));
  set("nodeSplattingRB", "1");
  nextFrame();
  const Npy field = apptest::readNpy(dumpLastFrame().filePath("field.npy"));
  ASSERT_EQ(field.shape, (std::vector<long>{160, 200, 4}));

  // The top-left node's peak, in the array's top rows.
  int tx = 0, ty = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      if (field.at(x, y) > field.at(tx, ty)) tx = x, ty = y;
  ASSERT_GT(field.at(tx, ty), 0.f);

  const int h = 160;
  const std::pair<int, int> pixels[] = {{tx, ty}, {tx + 3, ty + 2}, {199, 0}, {0, 159}, {199, 159}, {100, 80}};
  for (const auto &[x, row] : pixels)
    EXPECT_EQ(component()->fieldValueAt(x, h - 1 - row), field.at(x, row)) << x << "," << row;
  EXPECT_EQ(field.at(199, 0), 0.f) << "the top-right corner is empty: the check above saw both values";

  for (const auto &[x, y] : {std::pair{-1, 0}, std::pair{200, 0}, std::pair{0, 160}, std::pair{0, -1}})
    EXPECT_TRUE(std::isnan(component()->fieldValueAt(x, y))) << x << "," << y;
}

TEST_F(FieldProbe, HoverShowsTheValueUnderTheMouseReadOncePerMove) {
  CornerGraph graph;
  show(graph, QSize(200, 160));
  set("nodeSplattingRB", "1");
  nextFrame();
  ASSERT_EQ(glWidget()->devicePixelRatioF(), 1.0) << "pixels below are widget positions";
  const Npy field = apptest::readNpy(dumpLastFrame().filePath("field.npy"));
  int tx = 0, ty = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      if (field.at(x, y) > field.at(tx, ty)) tx = x, ty = y;

  const auto move = [&](int x, int y, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent event(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(glWidget(), &event);
  };

  move(tx, ty);
  const splat::HoverSample hover = window->hoverSample();
  ASSERT_TRUE(hover.valid);
  EXPECT_EQ(hover.pixel, QPoint(tx, ty));
  EXPECT_EQ(hover.value, field.at(tx, ty));
  EXPECT_EQ(hover.fraction, component()->rangeFraction(hover.value));
  EXPECT_GT(hover.fraction, 0.f);
  EXPECT_EQ(hover.frame, glWidget()->frameCount());
  const QString shown = QStringLiteral("pixel %1, %2: field %3, %4 of the range (log)")
                            .arg(tx)
                            .arg(ty)
                            .arg(splat::formatFieldValue(hover.value), QString::number(double(hover.fraction), 'f', 3));
  EXPECT_TRUE(window->statusText().contains(shown)) << window->statusText().toStdString();

  // Frames without a move read nothing back, and the older frame's value is no longer shown.
  nextFrame();
  nextFrame();
  EXPECT_EQ(window->hoverSample().frame, hover.frame);
  EXPECT_FALSE(window->statusText().contains("pixel ")) << window->statusText().toStdString();

  move(199, 0);
  EXPECT_EQ(window->hoverSample().frame, glWidget()->frameCount());
  EXPECT_TRUE(window->statusText().contains("pixel 199, 0: field 0 (uncoloured)"))
      << window->statusText().toStdString();

  // A drag redraws after the move: nothing is read then, nor once the mouse has left.
  move(tx, ty, Qt::LeftButton);
  EXPECT_FALSE(window->hoverSample().valid);
  move(tx, ty);
  ASSERT_TRUE(window->hoverSample().valid);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(glWidget(), &leave);
  EXPECT_FALSE(window->hoverSample().valid);
  EXPECT_FALSE(window->statusText().contains("pixel ")) << window->statusText().toStdString();
}

} // namespace
