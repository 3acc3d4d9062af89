// A graph opened in the window replaces what the view shows whatever the panel's settings, and the
// panel's settings survive switching between the node-link and the scatter plot view.
#include "app/Dump.h"
#include "app/MainWindow.h"
#include "app/PanelControls.h"

#include "AppTestSupport.h"

#include "GraphSplattingInteractorConfigWidget.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"

#include <QAction>

#include <QJsonObject>
#include <QPointer>
#include <QTest>

namespace {

using apptest::CsvGraph;

// A: a horizontal edge; B: a vertical one. Their fields differ wherever the view fits them.
const QByteArray kNodesA = "id,x,y\nA,0,0\nB,100,0\n";
const QByteArray kNodesB = "id,x,y\nA,0,0\nB,0,100\n";
const QByteArray kEdge = "source,target\nA,B\n";

// Columns and rows the field covers (value > 0): the extent of what was splatted.
struct Extent {
  int columns = 0, rows = 0;
};

Extent fieldExtent(const splat::TextureFloats &field) {
  int x0 = field.width, x1 = -1, y0 = field.height, y1 = -1;
  for (int y = 0; y < field.height; ++y)
    for (int x = 0; x < field.width; ++x)
      if (field.rgba[size_t(4 * (y * field.width + x))] > 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  return x1 < 0 ? Extent{} : Extent{x1 - x0 + 1, y1 - y0 + 1};
}

class GraphChangeTest : public apptest::SplatWindowTest {
protected:
  // Opens through the window's own background load, as File > Open does, and waits for the
  // splatting's frame of the new graph.
  void open(const CsvGraph &graph) {
    QSignalSpy done(window.get(), &splat::MainWindow::loadFinished);
    window->openGraph(graph.edges, graph.nodes);
    ASSERT_TRUE(done.wait(30000)) << "load did not finish";
    // Nothing here asks for a frame: the window must draw the new graph by itself.
    waitForSplatting();
  }

  splat::TextureFloats field() {
    glWidget()->makeCurrent();
    return splat::readTextureFloat(component()->texture(mrv::GraphSplattingInteractorComponent::Texture::Field));
  }
};

TEST_F(GraphChangeTest, OpeningAnotherGraphShowsItsFieldUnderEverySetting) {
  CsvGraph a(kNodesA, kEdge), b(kNodesB, kEdge);
  // Each setting that changes which passes run or what stays on screen, alone and with the
  // relief off (the combination users met the stale view with). With the legend hidden no
  // overlay repaints over the view, so only the window's own request can bring B's frame.
  using Settings = std::vector<std::pair<const char *, const char *>>;
  struct Case {
    Settings settings;
    splat::LegendMode legend = splat::LegendMode::Overlay;
  };
  const std::vector<Case> cases = {
      {{}},
      {{{"bumpmapGB", "0"}}},
      {{{"bumpmapGB", "0"}, {"keepGraphImageCB", "1"}}},
      {{{"bumpmapGB", "0"}, {"diffuseSplattingGB", "0"}}},
      {{{"bumpmapGB", "0"}, {"adjustSplattingToZoomCB", "0"}}},
      {{{"bumpmapGB", "0"}, {"nodeSplattingRB", "1"}}},
      {{{"graphColorsRB", "1"}}},
      {{}, splat::LegendMode::Hidden},
      {{{"bumpmapGB", "0"}}, splat::LegendMode::Hidden},
      {{{"bumpmapGB", "0"}}, splat::LegendMode::Dock},
  };
  for (const auto &[set, legend] : cases) {
    std::string label = "legend " + std::to_string(int(legend)) + " ";
    for (const auto &[name, value] : set) label += std::string(name) + "=" + value + " ";
    show(a, QSize(200, 200));
    window->setLegendMode(legend);
    for (const auto &[name, value] : set) ASSERT_TRUE(splat::setPanelControl(panel(), name, value).isEmpty()) << label;
    nextFrame();
    const Extent before = fieldExtent(field());
    ASSERT_GT(before.columns, 2 * before.rows) << label << "graph A is a horizontal edge";

    open(b);
    const Extent after = fieldExtent(field());
    EXPECT_GT(after.rows, 2 * after.columns) << label << "the field after opening B is still A's ("
                                             << after.columns << "x" << after.rows << ")";
  }
}

} // namespace

TEST_F(GraphChangeTest, PanelSettingsSurviveSwitchingToTheScatterPlotAndBack) {
  CsvGraph a("id,x,y,w\nA,0,0,1\nB,100,0,2\n", kEdge);
  show(a, QSize(160, 120));
  // One control of each kind, away from its default, and the colour scale.
  const std::pair<const char *, const char *> changes[] = {
      {"diffuseRadiusSP", "9"},        {"edgesSplattingSigmaSP", "4.75"}, {"linearMappingRB", "1"},
      {"nodeSplattingRB", "1"},        {"keepGraphImageCB", "1"},         {"bumpmapGB", "0"},
      {"normalMapFilterCB", "Sobel 5x5"}, {"meanGraphColorsRB", "1"},     {"ambientButton", "10,20,30,40"},
      {"specularExponentSP", "33"},
  };
  const QJsonObject defaults = splat::panelSettings(panel());
  for (const auto &[name, value] : changes) ASSERT_TRUE(splat::setPanelControl(panel(), name, value).isEmpty()) << name;
  ASSERT_TRUE(splat::setPanelColorScale(panel(), {mrv::Color(0, 0, 255, 255), mrv::Color(255, 255, 0, 255)}, false).isEmpty());
  const QJsonObject chosen = splat::panelSettings(panel());
  for (const char *key : {"getSplattingRadius", "getSplattingSigma", "getMappingType", "edgeSplatting",
                             "keepOriginalGraphImageInBackground", "bumpmapSplatting", "getNormalMapFilterName",
                             "useMeanGraphColorsForDiffuseMap", "getAmbientColor", "getSpecularExponent", "getColorScale"})
    ASSERT_NE(chosen[key], defaults[key]) << key << " must differ from its default for the test to tell";

  // The address alone cannot tell: a new panel may be allocated where the deleted one was.
  QPointer<QWidget> nodeLinkPanel = panel();
  window->setViewKind(splat::ViewKind::Scatter);
  ASSERT_NE(panel(), nullptr);
  EXPECT_TRUE(nodeLinkPanel.isNull() || nodeLinkPanel.data() != panel())
      << "the scatter plot's interactor has its own panel";
  EXPECT_EQ(splat::panelSettings(panel()), chosen);
  window->setViewKind(splat::ViewKind::NodeLink);
  EXPECT_EQ(splat::panelSettings(panel()), chosen);
  // And the splatting draws with them.
  waitForSplatting();
  EXPECT_FALSE(component()->lastFrame().bumpmapped);
}

namespace {

TEST_F(GraphChangeTest, AFrameIsKeptOnResizeUntilViewFit) {
  CsvGraph a("id,x,y\nA,0,0\nB,100,0\nC,100,50\nD,1000,500\n", "source,target\nA,B\nB,C\nC,D\n");
  show(a, QSize(300, 200));
  const mrv::Camera &camera = glWidget()->getScene()->getLayer("Main")->getCamera();
  // Where a box's corners land on screen, in pixels.
  auto corners = [&](const mrv::BoundingBox &box) {
    return std::make_pair(camera.worldTo2DViewport(box.corners[0]), camera.worldTo2DViewport(box.corners[1]));
  };
  const mrv::BoundingBox frame(mrv::Coord(0, 0, 0), mrv::Coord(100, 50, 0));
  window->setFrame(frame);
  for (const QSize size : {QSize(300, 200), QSize(200, 300)}) {
    window->setViewPixelSize(size);
    QApplication::processEvents();
    const auto [lo, hi] = corners(frame);
    // Inside the view and filling it in one direction (less the fit's small margin).
    EXPECT_GE(lo.x, 0);
    EXPECT_GE(lo.y, 0);
    EXPECT_LE(hi.x, size.width());
    EXPECT_LE(hi.y, size.height());
    EXPECT_GT(std::max((hi.x - lo.x) / size.width(), (hi.y - lo.y) / size.height()), 0.9) << size.width();
  }
  // View > Fit shows the whole graph again, D included.
  QAction *fit = nullptr;
  for (QAction *a : window->findChildren<QAction *>())
    if (a->text() == "&Fit") fit = a;
  ASSERT_NE(fit, nullptr);
  fit->trigger();
  EXPECT_FALSE(window->frame().has_value());
  const mrv::Coord d = camera.worldTo2DViewport(mrv::Coord(1000, 500, 0));
  EXPECT_LE(d.x, 200);
  EXPECT_LE(d.y, 300);
  EXPECT_GT(d.x, 150);
}

} // namespace
