// Which elements the density leaves out for their positions: those drawn from a coordinate no
// view frames (graph-wide), and, per frame, those the camera projects to window coordinates that
// are not finite floats; and the framing, which leaves the unframable ones out.
#include "DensitySelection.h"

#include "mrv/Camera.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlScene.h"
#include "mrv/Property.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(FramablePositions, ElementsDrawnFromUnframableOrUnprojectablePositionsAreLeftOut) {
  // a b c on a unit triangle; d and the bend of edge c-a change per row. Edges a-b, b-d, c-a.
  struct Row {
    const char *name;
    float dx, bendX;
    double radius; // a view this many world units high around the triangle; 0: the framing
    std::vector<bool> framableEdges, framableNodes, drawnEdges;
  } rows[] = {
      {"all near", 2, 0.5f, 0, {true, true, true}, {true, true, true, true}, {true, true, true}},
      {"d at 1e38", 1e38f, 0.5f, 0, {true, false, true}, {true, true, true, false}, {true, false, true}},
      {"d at -3e38", -3e38f, 0.5f, 0, {true, false, true}, {true, true, true, false}, {true, false, true}},
      {"a bend at 3e38", 2, 3e38f, 0, {true, true, false}, {true, true, true, true}, {true, true, false}},
      // Framable, but a view so close that 2e37 world units are no float of pixels.
      {"d at 2e37 seen closely", 2e37f, 0.5f, 1e-3, {true, true, true}, {true, true, true, true}, {true, false, true}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    auto g = std::make_unique<mrv::Graph>();
    auto *layout = g->getProperty<mrv::LayoutProperty>("viewLayout");
    auto *size = g->getProperty<mrv::SizeProperty>("viewSize");
    g->addNodes(4);
    const float xs[] = {0, 1, 0, row.dx}, ys[] = {0, 0, 1, 1};
    for (unsigned i = 0; i < 4; ++i) {
      layout->setNodeValue(mrv::node(i), mrv::Coord(xs[i], ys[i], 0));
      size->setNodeValue(mrv::node(i), mrv::Size(0.01f, 0.01f, 0.01f));
    }
    g->addEdge(mrv::node(0), mrv::node(1));
    g->addEdge(mrv::node(1), mrv::node(3));
    const mrv::edge ca = g->addEdge(mrv::node(2), mrv::node(0));
    layout->setEdgeBends(ca, {mrv::Coord(row.bendX, 0.5f, 0)});

    mrv::GlScene scene;
    scene.setViewport(0, 0, 160, 100);
    mrv::GlGraphComposite composite(g.get());
    scene.setGlGraphComposite(&composite);
    const mrv::GlGraphInputData &data = *composite.getInputData();
    // The framing leaves out what is unframable: the unit triangle fills the view.
    scene.centerScene();
    mrv::Camera &camera = scene.getLayer("Main")->getCamera();
    if (row.dx < 10) {
      EXPECT_LT(camera.getSceneRadius(), 10);
    }
    if (row.radius > 0) {
      camera.setCenter(mrv::Coord(0.5f, 0.5f, 0));
      camera.setSceneRadius(row.radius);
    }

    for (unsigned e = 0; e < 3; ++e) EXPECT_EQ(mrv::framablePositions(data, true, e), row.framableEdges[e]) << "edge " << e;
    for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(mrv::framablePositions(data, false, n), row.framableNodes[n]) << "node " << n;

    mrv::DensitySelection selection;
    selection.edges = true;
    for (unsigned e = 0; e < 3; ++e) selection.elements.push_back({e, 1.f});
    mrv::withProjectablePositions(selection, data, camera);
    std::vector<bool> drawn(3, false);
    for (const mrv::SelectedElement &el : selection.elements) drawn[el.id] = true;
    EXPECT_EQ(drawn, row.drawnEdges);
    unsigned left = 0;
    for (bool d : row.drawnEdges) left += !d;
    EXPECT_EQ(selection.skippedPositions, left);
  }
}

} // namespace
