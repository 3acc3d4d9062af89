// The scatter plot's axes: round tick values within the data's range, drawn where nodes of those
// values are; default axes that say something about the nodes; nodes without a value on a lane.
#include "app/MainWindow.h"

#include "AppTestSupport.h"

#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/Graph.h"
#include "mrv/Property.h"
#include "mrv/PlotAxes.h"

#include <cmath>
#include <limits>

namespace {

TEST(PlotAxes, TicksAreRoundValuesInsideTheRange) {
  const struct {
    double lo, hi;
    int maxTicks;
    std::vector<double> ticks;
  } cases[] = {
      {0, 10, 6, {0, 2, 4, 6, 8, 10}},
      {1, 830000, 8, {200000, 400000, 600000, 800000}},
      {-0.3, 0.7, 6, {-0.2, 0, 0.2, 0.4, 0.6}},
      {3, 3, 5, {3}},
      {10, 0, 3, {0, 5, 10}},
      {0.5, 0.6, 2, {0.5, 0.6}},
      {1, std::numeric_limits<double>::quiet_NaN(), 5, {}},
  };
  for (const auto &c : cases) {
    const std::vector<double> t = mrv::niceTicks(c.lo, c.hi, c.maxTicks);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << ".." << c.hi;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-12) << c.lo << ".." << c.hi << " tick " << i;
  }
  const struct {
    double value, step;
    const char *text;
  } labels[] = {{0.30000000000000004, 0.1, "0.3"}, {-1e-17, 0.2, "0.0"}, {800000, 100000, "800000"},
                {2.5, 0.5, "2.5"},                {40, 20, "40"},         {0.00002, 0.00001, "2e-05"}};
  for (const auto &l : labels) EXPECT_EQ(mrv::tickLabel(l.value, l.step), l.text) << l.value;
}

TEST(PlotAxes, DefaultAxesSkipColourChannels) {
  const struct {
    QStringList choices;
    QString x, y;
  } cases[] = {
      {{"degree", "b", "flights", "g", "r", "routes"}, "flights", "routes"},
      {{"degree", "Blue", "color_g", "viz.alpha", "weight"}, "degree", "weight"},
      {{"degree", "r", "g", "b"}, "degree", "degree"},
      {{"degree", "area", "bar", "population"}, "area", "bar"},
  };
  for (const auto &c : cases) EXPECT_EQ(splat::defaultAxes(c.choices), std::make_pair(c.x, c.y)) << c.choices.join(',').toStdString();
}

class ScatterAxes : public apptest::SplatWindowTest {};

TEST_F(ScatterAxes, TickValuesMatchTheDataRangeAndThePlacesOfTheNodes) {
  apptest::CsvGraph graph("id,x,y,flights,share\nA,0,0,120,0.25\nB,1,0,980,0.5\nC,2,0,455,0.125\nD,3,0,300,0.75\n",
                          "source,target\nA,B\nB,C\nC,D\n");
  window = std::make_unique<splat::MainWindow>();
  window->setViewPixelSize(QSize(400, 300));
  window->setViewKind(splat::ViewKind::Scatter);
  window->show();
  splat::GraphLoadJob job(graph.edges, graph.nodes, nullptr);
  job.waitForFinished();
  ASSERT_TRUE(job.outcome().ok());
  // A node without a share: not a number.
  mrv::Graph *g = job.outcome().loaded.graph.get();
  g->getProperty<mrv::DoubleProperty>("share")->setNodeValue(mrv::node(3), std::numeric_limits<double>::quiet_NaN());
  window->setGraph(std::move(job.outcome().loaded), "graph");
  auto *view = dynamic_cast<mrv::ScatterPlot2DView *>(window->view());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(window->axes(), std::make_pair(QString("flights"), QString("share")));

  const mrv::Camera &camera = glWidget()->getScene()->getLayer("Main")->getCamera();
  const int height = glWidget()->heightInPixels();
  mrv::LayoutProperty *layout = glWidget()->getScene()->getGlGraphComposite()->getInputData()->getElementLayout();
  const struct {
    int axis;
    const char *property;
    double lo, hi;
  } axes[] = {{0, "flights", 120, 980}, {1, "share", 0.125, 0.5}};
  for (const auto &a : axes) {
    const mrv::PlotAxis axis = view->axis(a.axis);
    EXPECT_EQ(axis.name, a.property);
    ASSERT_GE(axis.ticks.size(), 2u) << a.property;
    const double step = axis.ticks[1].value - axis.ticks[0].value;
    // Inside the range and covering it to within one step at each end.
    EXPECT_GE(axis.ticks.front().value, a.lo) << a.property;
    EXPECT_LT(axis.ticks.front().value - a.lo, step) << a.property;
    EXPECT_LE(axis.ticks.back().value, a.hi) << a.property;
    EXPECT_LT(a.hi - axis.ticks.back().value, step) << a.property;
    for (const mrv::AxisTick &t : axis.ticks) EXPECT_NEAR(t.label.toDouble(), t.value, step * 1e-6) << t.label.toStdString();

    // Each node with a value is drawn where the ticks say its value is.
    const mrv::AxisTick &t0 = axis.ticks.front(), &t1 = axis.ticks.back();
    auto *p = g->getProperty<mrv::DoubleProperty>(a.property);
    for (mrv::node n : g->nodes()) {
      const mrv::Coord screen = camera.worldTo2DViewport(layout->getNodeValue(n));
      const float drawn = a.axis == 0 ? screen.x : float(height) - screen.y;
      const double v = p->getNodeValue(n);
      if (!std::isfinite(v)) {
        EXPECT_TRUE(axis.hasNoValueLane);
        EXPECT_NEAR(drawn, axis.noValuePixel, 0.5);
        continue;
      }
      const double expected = t0.pixel + (v - t0.value) / (t1.value - t0.value) * (t1.pixel - t0.pixel);
      EXPECT_NEAR(drawn, expected, 0.5) << a.property << " = " << v;
    }
  }
  EXPECT_FALSE(view->axis(0).hasNoValueLane) << "every node has flights";

  // And the picture carries them: the x axis line is drawn across the plot, whatever the
  // interactor drew.
  waitForSplatting();
  const QImage image = glWidget()->grabImage();
  const mrv::PlotAxis x = view->axis(0);
  const int row = qRound(x.line);
  int dark = 0;
  for (int c = qRound(view->axis(1).line) + 1; c < image.width(); ++c) dark += qGray(image.pixel(c, row)) < 100;
  EXPECT_GT(dark, image.width() / 2) << "row " << row;
}

} // namespace
