// The splatting that hides the graph covers the whole view: the host may leave the graph
// undrawn, and the picture stays the same to the bit, from a full frame or from the stored scene
// image. Kept under the field, the graph is drawn and shows.
#include "support/SplattingFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;

namespace {

// Edges splatted; the lone node adds nothing to their field but shows in the plain drawing.
struct CoveredGraph : TestGraph {
  mrv::node lone;
  CoveredGraph() {
    const mrv::node a = node(8, 8, 6, 6, mrv::Color(255, 0, 0, 255));
    const mrv::node b = node(50, 40, 6, 6, mrv::Color(0, 255, 0, 255));
    edge(a, b, 2.f, mrv::Color(0, 0, 255, 255));
    lone = node(70, 8, 8, 8, mrv::Color(250, 200, 0, 255));
  }
};

// One frame through the host, read back before the swap.
QImage frameOf(mrv::GlMainWidget *w, const std::function<void()> &ask) {
  w->setKeepFrameImage(true);
  ask();
  w->setKeepFrameImage(false);
  return w->lastFrameImage();
}

TEST(CoveredView, HidingTheGraphGivesTheSamePictureWithAndWithoutDrawingIt) {
  const struct {
    const char *name;
    bool bumpmap;
    bool adjustToZoom;
  } rows[] = {
      {"lit relief", true, true},
      {"colour mapping", false, true},
      {"colour mapping, range kept across frames", false, false},
  };
  CoveredGraph g;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    SplattingView v(80, 48, g.graph.get());
    v.window().pixelCamera();
    mrv::GlMainWidget *w = v.window().widget();
    w->getScene()->setBackgroundColor(mrv::Color(30, 60, 90, 255));
    v.panel().bumpmapGB->setChecked(r.bumpmap);
    v.panel().adjustSplattingToZoomCB->setChecked(r.adjustToZoom);
    ASSERT_FALSE(v.panel().keepOriginalGraphImageInBackground());
    ASSERT_TRUE(v.waitUntilDrawing());

    // Drawn first, so that the stored scene image exists for the redraw that follows.
    const struct {
      const char *name;
      bool skip;
      bool full;
    } frames[] = {
        {"scene drawn, full frame", false, true},
        {"scene put back, redraw", false, false},
        {"scene skipped, full frame", true, true},
        {"scene skipped, redraw", true, false},
    };
    QImage first;
    for (const auto &f : frames) {
      SCOPED_TRACE(f.name);
      w->setSkipCoveredScene(f.skip);
      const QImage img = frameOf(w, [&] { f.full ? w->draw(true) : w->redraw(); });
      ASSERT_TRUE(w->lastFrameInteractorDrew());
      EXPECT_EQ(w->lastFrameSkippedScene(), f.skip);
      ASSERT_EQ(img.size(), QSize(80, 48));
      if (first.isNull()) first = img;
      else EXPECT_TRUE(img == first) << "the picture changed";
    }
    w->setSkipCoveredScene(true);
    // The plain drawing of the lone node is hidden; the field is there.
    EXPECT_EQ(first.pixelColor(70, 47 - 8).rgb(), QColor(30, 60, 90).rgb());
    EXPECT_NE(first.pixelColor(29, 47 - 24).rgb(), QColor(30, 60, 90).rgb());
  }
}

TEST(CoveredView, KeptUnderTheFieldTheGraphIsDrawnAndShows) {
  CoveredGraph g;
  SplattingView v(80, 48, g.graph.get());
  v.window().pixelCamera();
  mrv::GlMainWidget *w = v.window().widget();
  v.panel().keepGraphImageCB->setChecked(true);
  ASSERT_TRUE(v.waitUntilDrawing());
  // A new colour for each full frame: a buffer left from an earlier frame would show the old one.
  const mrv::Color colors[] = {mrv::Color(0, 200, 250, 255), mrv::Color(200, 0, 250, 255)};
  for (const mrv::Color &c : colors) {
    g.color->setNodeValue(g.lone, c);
    const QColor shown(c.getR(), c.getG(), c.getB());
    for (bool full : {true, false}) {
      SCOPED_TRACE(full ? "full frame" : "redraw");
      const QImage img = frameOf(w, [&] { full ? w->draw(true) : w->redraw(); });
      ASSERT_TRUE(w->lastFrameInteractorDrew());
      EXPECT_FALSE(w->lastFrameSkippedScene());
      EXPECT_EQ(img.pixelColor(70, 47 - 8).rgb(), shown.rgb()) << "the lone node";
    }
  }
}

} // namespace
