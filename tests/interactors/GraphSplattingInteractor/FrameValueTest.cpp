// The frame's value as the panel and the view fill it, and the density pass's element selection:
// the elements the calculator keeps, without those the restriction and the weights leave out,
// in the calculator's order, and exactly those the GL density shows.
#include "support/SplattingFixture.h"

#include "DensitySelection.h"
#include "SplattingFrameValue.h"

#include "mrv/ColorScale.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

using Panel = GraphSplattingInteractorConfigWidget;

// One control changed from the panel's defaults changes its own member of the value and no
// other: a control read into the wrong member, or not read, shows.
TEST(FrameValue, EachControlOfThePanelReachesItsOwnMember) {
  struct Row {
    const char *control;
    std::function<void(Panel &)> change;
    std::function<void(splat::SplatSettings &)> expected;
  };
  const mrv::ColorScale scale({mrv::Color(0, 0, 255, 255), mrv::Color(255, 255, 0, 128)}, false);
  const Row rows[] = {
      {"nodes", [](Panel &p) { p.nodeSplattingRB->setChecked(true); }, [](splat::SplatSettings &s) { s.edges = false; }},
      {"restriction", [](Panel &p) { p.edgeSplattingRestrictionCB->toggle(); },
       [](splat::SplatSettings &s) { s.restriction = !s.restriction; }},
      {"splatting", [](Panel &p) { p.diffuseSplattingGB->setChecked(false); },
       [](splat::SplatSettings &s) { s.splatting = false; }},
      {"mapping", [](Panel &p) { p.linearMappingRB->setChecked(true); },
       [](splat::SplatSettings &s) { s.mapping = splat::Mapping::Linear; }},
      {"radius", [](Panel &p) { p.diffuseRadiusSP->setValue(9); }, [](splat::SplatSettings &s) { s.radius = 9; }},
      {"sigma", [](Panel &p) { p.edgesSplattingSigmaSP->setValue(1.25); },
       [](splat::SplatSettings &s) { s.sigma = 1.25f; }},
      {"adjust to zoom", [](Panel &p) { p.adjustSplattingToZoomCB->toggle(); },
       [](splat::SplatSettings &s) { s.adjustToZoom = !s.adjustToZoom; }},
      {"keep graph image", [](Panel &p) { p.keepGraphImageCB->toggle(); },
       [](splat::SplatSettings &s) { s.keepGraphImage = !s.keepGraphImage; }},
      {"colour scale", [&](Panel &p) { p.applyColorScale(scale); },
       [&](splat::SplatSettings &s) {
         s.colorScale = mrv::sampleColorScale(scale);
         s.gradient = false;
       }},
      {"relief", [](Panel &p) { p.bumpmapGB->setChecked(!p.bumpmapGB->isChecked()); },
       [](splat::SplatSettings &s) { s.bumpmap = !s.bumpmap; }},
      {"ambient", [](Panel &p) { p.applyButtonColor(p.ambientButton, mrv::Color(1, 2, 3, 4)); },
       [](splat::SplatSettings &s) { s.ambient = {1, 2, 3, 4}; }},
      {"diffuse", [](Panel &p) { p.applyButtonColor(p.diffuseButton, mrv::Color(5, 6, 7, 8)); },
       [](splat::SplatSettings &s) { s.diffuse = {5, 6, 7, 8}; }},
      {"specular colour", [](Panel &p) { p.applyButtonColor(p.specularButton, mrv::Color(9, 10, 11, 12)); },
       [](splat::SplatSettings &s) { s.specular = {9, 10, 11, 12}; }},
      {"specular", [](Panel &p) { p.specularCB->toggle(); },
       [](splat::SplatSettings &s) { s.useSpecular = !s.useSpecular; }},
      {"specular exponent", [](Panel &p) { p.specularExponentSP->setValue(17); },
       [](splat::SplatSettings &s) { s.specularExponent = 17.f; }},
      {"filter", [](Panel &p) { p.normalMapFilterCB->setCurrentIndex(3); },
       [](splat::SplatSettings &s) { s.normalFilter = splat::NormalFilter::Prewitt5x5; }},
      {"scale factor", [](Panel &p) { p.scaleFactorSP->setValue(4.5); },
       [](splat::SplatSettings &s) { s.scaleFactor = 4.5f; }},
      {"graph colours", [](Panel &p) { p.graphColorsRB->setChecked(true); },
       [](splat::SplatSettings &s) { s.diffuseSource = splat::DiffuseSource::GraphColors; }},
      {"mean colours", [](Panel &p) { p.meanGraphColorsRB->setChecked(true); },
       [](splat::SplatSettings &s) { s.diffuseSource = splat::DiffuseSource::MeanGraphColors; }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.control);
    Panel panel;
    splat::SplatSettings expected = mrv::readSplatSettings(panel);
    r.change(panel);
    r.expected(expected);
    EXPECT_TRUE(mrv::readSplatSettings(panel) == expected);
  }
}

TEST(FrameValue, TheDefaultsAreThePanelsAndTheFiltersKeepTheirNames) {
  Panel panel;
  const splat::SplatSettings s = mrv::readSplatSettings(panel);
  EXPECT_EQ(s.radius, panel.getSplattingRadius());
  EXPECT_EQ(s.sigma, panel.getSplattingSigma());
  ASSERT_EQ(s.colorScale.size(), 1024u);
  const mrv::Color last = panel.getColorScale().getColorAtPos(1.f);
  EXPECT_EQ(s.colorScale.back(), (splat::Rgba8{last[0], last[1], last[2], last[3]}));
  const struct {
    const std::string &name;
    splat::NormalFilter filter;
  } filters[] = {{SOBEL_3X3, splat::NormalFilter::Sobel3x3},     {SOBEL_5X5, splat::NormalFilter::Sobel5x5},
                 {PREWITT_3X3, splat::NormalFilter::Prewitt3x3}, {PREWITT_5X5, splat::NormalFilter::Prewitt5x5},
                 {FILTER_9X9, splat::NormalFilter::Filter9x9}};
  for (const auto &f : filters) EXPECT_EQ(mrv::normalFilterNamed(f.name), f.filter) << f.name;
  EXPECT_EQ(mrv::normalFilterNamed("no such filter"), splat::NormalFilter::Filter9x9);
}

// The view's part: the widget's size, the scene's viewport and background, the camera's
// matrices, and a revision that moves with every change of the graph.
TEST(FrameValue, TheInputsFollowTheViewTheCameraAndTheGraph) {
  TestGraph g;
  g.edge(g.node(5, 5), g.node(30, 20), 1.f);
  auto v = startDrawing(40, 24, g.graph.get());
  mrv::GlMainWidget &widget = *v->window().widget();
  mrv::Camera &camera = v->window().camera();
  const splat::FrameInputs first = mrv::readFrameInputs(widget, camera, "w", 3);
  EXPECT_EQ(first.width, 40);
  EXPECT_EQ(first.height, 24);
  EXPECT_EQ(first.viewport, (std::array<int, 4>{0, 0, 40, 24}));
  EXPECT_EQ(first.projection, camera.projectionMatrix());
  EXPECT_EQ(first.modelview, camera.modelviewMatrix());
  EXPECT_EQ(first.weight, "w");
  EXPECT_EQ(first.convolutionRadius, 3);
  EXPECT_TRUE(mrv::readFrameInputs(widget, camera, "w", 3) == first) << "reading changes nothing";

  widget.getScene()->setBackgroundColor(mrv::Color(10, 20, 30, 40));
  EXPECT_EQ(mrv::readFrameInputs(widget, camera, "w", 3).background, (splat::Rgba8{10, 20, 30, 40}));
  g.layout->setNodeValue(mrv::node(0), mrv::Coord(6, 5, 0));
  EXPECT_NE(mrv::readFrameInputs(widget, camera, "w", 3).graphRevision, first.graphRevision);
  camera.setZoomFactor(2.0);
  const splat::FrameInputs zoomed = mrv::readFrameInputs(widget, camera, "w", 3);
  EXPECT_TRUE(zoomed.projection != first.projection || zoomed.modelview != first.modelview);
  EXPECT_EQ(zoomed.projection, camera.projectionMatrix());

  const splat::FrameValue value = v->component().currentFrameValue();
  EXPECT_TRUE(value.settings == mrv::readSplatSettings(v->panel()));
  EXPECT_EQ(value.inputs.convolutionRadius, v->component().lastFrame().radius);
}

// Edges on rows of their own, one world unit per pixel, in an 80 x 60 view.
struct SelectionScene {
  TestGraph g;
  mrv::DoubleProperty *weight = g.graph->getProperty<mrv::DoubleProperty>("w");
  SelectionScene() {
    auto row = [&](float x0, float x1, float y, double w) {
      const mrv::edge e = g.edge(g.node(x0, y, 2, 2), g.node(x1, y, 2, 2), 2.f);
      weight->setEdgeValue(e, w);
    };
    row(10, 70, 5, 1);                                          // 0: on screen
    row(-50, -20, 15, 1);                                       // 1: wholly off screen
    row(-20, 100, 25, 2);                                       // 2: crosses the screen, both ends off it
    row(-30, 40, 35, 1);                                        // 3: one end on screen
    row(10, 70, 45, std::numeric_limits<double>::quiet_NaN()); // 4: a weight that cannot be summed
    row(10, 70, 55, -1);                                        // 5: a negative weight
  }
};

std::vector<unsigned> ids(const std::vector<mrv::SelectedElement> &elements) {
  std::vector<unsigned> out;
  for (const mrv::SelectedElement &e : elements) out.push_back(e.id);
  return out;
}

TEST(DensitySelection, KeepsWhatTheCalculatorKeepsLessTheRestrictionAndTheWeightsInOrder) {
  SelectionScene scene;
  auto v = startDrawing(80, 60, scene.g.graph.get());
  mrv::GlGraphComposite &composite = *v->window().widget()->getScene()->getGlGraphComposite();
  const mrv::GlGraphRenderingParameters parameters = composite.getRenderingParameters();
  mrv::GlGraphInputData &sceneData = *composite.getInputData();
  mrv::GlGraphInputData data(scene.g.graph.get(), composite.getRenderingParametersPointer(),
                             sceneData.getElementLayout(), sceneData.getElementSize(), sceneData.getElementColor());
  struct Row {
    const char *name;
    bool edges, restriction;
    const char *weight;
    std::vector<unsigned> expected;
    unsigned skipped;
  };
  const Row rows[] = {
      {"edges", true, false, "", {0, 2, 3, 4, 5}, 0},
      {"edges, restriction", true, true, "", {0, 3, 4, 5}, 0},
      {"edges, weight", true, false, "w", {0, 2, 3}, 2},
      {"edges, restriction and weight", true, true, "w", {0, 3}, 2},
      {"nodes", false, true, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    splat::FrameValue value = v->component().currentFrameValue();
    value.settings.edges = r.edges;
    value.settings.restriction = r.restriction;
    value.inputs.weight = r.weight;
    const mrv::DensitySelection selection =
        mrv::selectDensityElements(value, v->window().camera(), composite, data);
    EXPECT_EQ(ids(selection.elements), r.expected);
    EXPECT_EQ(selection.skippedWeights, r.skipped);
    EXPECT_EQ(selection.weight, *r.weight ? scene.weight : nullptr);
    for (const mrv::SelectedElement &e : selection.elements)
      EXPECT_EQ(e.lod >= 0.f, true) << "element " << e.id << " is off screen";
    if (!r.edges) {
      for (const mrv::SelectedElement &e : selection.elements) EXPECT_EQ(e.lod, 100.f);
    }
    // The selection leaves the composite and the input data as they were.
    EXPECT_TRUE(composite.getRenderingParameters() == parameters);
    EXPECT_EQ(data.getRenderingParameters(), composite.getRenderingParametersPointer());
  }
}

// What the GL density pass draws is the selection: a row of the scene shows density exactly
// when its edge is selected, whatever the panel and the weight leave out.
TEST(DensitySelection, TheGlDensityShowsExactlyTheSelectedEdges) {
  SelectionScene scene;
  auto v = startDrawing(80, 60, scene.g.graph.get());
  struct Row {
    const char *name;
    bool restriction;
    const char *weight;
  };
  const Row rows[] = {{"all", false, ""}, {"restriction", true, ""}, {"restriction and weight", true, "w"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    v->panel().edgeSplattingRestrictionCB->setChecked(r.restriction);
    ASSERT_TRUE(v->component().setWeightProperty(r.weight));
    v->frame();
    v->window().makeCurrent();
    const splat::FrameValue value = v->component().currentFrameValue();
    mrv::GlGraphComposite &composite = *v->window().widget()->getScene()->getGlGraphComposite();
    mrv::GlGraphInputData &sceneData = *composite.getInputData();
    mrv::GlGraphInputData data(scene.g.graph.get(), composite.getRenderingParametersPointer(),
                               sceneData.getElementLayout(), sceneData.getElementSize(), sceneData.getElementColor());
    const std::vector<unsigned> selected =
        ids(mrv::selectDensityElements(value, v->window().camera(), composite, data).elements);
    const FloatImage density =
        readTexture(v->component().texture(mrv::GraphSplattingInteractorComponent::Texture::Density), 80, 60);
    // Rows 0 to 5 lie at y = 5, 15, ..., 55; x = 30 is inside every edge's span and off every node.
    for (unsigned e = 0; e < 6; ++e) {
      const bool isSelected = std::find(selected.begin(), selected.end(), e) != selected.end();
      EXPECT_EQ(density.at(30, 5 + 10 * static_cast<int>(e))[0] > 0.f, isSelected) << "edge " << e;
    }
  }
}

} // namespace
