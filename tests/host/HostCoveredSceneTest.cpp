// The widget leaves its scene undrawn when the interactor covers the whole view, and never puts
// back a stored scene image older than the frames it skipped.
#include "support/GlTestSupport.h"

#include "mrv/GlGraphComposite.h"
#include "mrv/Interactor.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct CountingEntity : mrv::GlSimpleEntity {
  int draws = 0;
  void draw(mrv::Camera *) override { ++draws; }
  mrv::BoundingBox getBoundingBox() override { return {}; }
};

// Clears the whole widget when it covers, draws nothing otherwise or when it fails.
struct Cover : mrv::GLInteractorComponent {
  bool covers = false;
  bool fails = false;
  bool draw(mrv::GlMainWidget *) override {
    if (!covers || fails) return false;
    glClearColor(0.5f, 0.25f, 0.75f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
  }
  bool coversWholeView(mrv::GlMainWidget *) const override { return covers; }
};

struct Covering : mrv::GLInteractorComposite {
  Cover *cover = new Cover;
  Covering() : GLInteractorComposite(QIcon(), "covering") {
    push_back(new mrv::GLInteractorComponent); // covers nothing: one that does is enough
    push_back(cover);
  }
  bool isCompatible(const std::string &) const override { return true; }
  std::string name() const override { return "Covering"; }
  std::string author() const override { return {}; }
  std::string date() const override { return {}; }
  std::string info() const override { return {}; }
  std::string release() const override { return {}; }
  std::string morvaneRelease() const override { return {}; }
};

TEST(HostCoveredScene, SkipsTheSceneOnlyWhileCoveredAndNeverShowsAStaleOrMissingScene) {
  TestGraph g;
  g.node(10, 10, 4, 4);
  ViewWindow w(48, 32, g.graph.get());
  mrv::GlMainWidget *widget = w.widget();
  CountingEntity entity;
  widget->getScene()->getLayer("Main")->addGlEntity(&entity);
  Covering interactor;
  w.view()->setInteractor(&interactor);

  const struct {
    const char *step;
    bool covers;
    bool fails; // says it covers, then draws nothing
    bool full;  // draw(true), else redraw()
    int sceneDraws;
  } steps[] = {
      {"full, not covered", false, false, true, 1},
      {"redraw, not covered: the stored image", false, false, false, 0},
      {"full, covered", true, false, true, 0},
      {"redraw, covered", true, false, false, 0},
      {"redraw after the skipped full frame: drawn again", false, false, false, 1},
      {"redraw, not covered", false, false, false, 0},
      {"redraw, covered: the stored image stays the scene's", true, false, false, 0},
      {"redraw, not covered again", false, false, false, 0},
      {"full, covering failed: drawn after all", true, true, true, 1},
      {"full, covered", true, false, true, 0},
      {"redraw, covering failed after a skipped full frame: drawn", true, true, false, 1},
      {"redraw, covering failed: the stored image", true, true, false, 0},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.step);
    interactor.cover->covers = s.covers;
    interactor.cover->fails = s.fails;
    const int before = entity.draws;
    if (s.full) widget->draw(true);
    else widget->redraw();
    EXPECT_EQ(entity.draws - before, s.sceneDraws);
    const bool drew = s.covers && !s.fails;
    EXPECT_EQ(widget->lastFrameSkippedScene(), drew);
    EXPECT_EQ(widget->lastFrameInteractorDrew(), drew);
  }

  // Turned off, the scene is drawn under a covering interactor too.
  widget->setSkipCoveredScene(false);
  interactor.cover->covers = true;
  interactor.cover->fails = false;
  const int before = entity.draws;
  widget->draw(true);
  EXPECT_EQ(entity.draws - before, 1);
  EXPECT_FALSE(widget->lastFrameSkippedScene());

  w.view()->setInteractor(nullptr);
  widget->getScene()->getLayer("Main")->removeGlEntity(&entity);
}

TEST(HostCoveredScene, AKeptFrameImageIsTheFrameDrawnAndGoesWithTheNextFrameDrawnWithout) {
  TestGraph g;
  g.node(10, 10, 4, 4);
  ViewWindow w(40, 30, g.graph.get());
  mrv::GlMainWidget *widget = w.widget();
  widget->getScene()->setBackgroundColor(mrv::Color(20, 40, 60, 255));
  widget->draw(true);
  EXPECT_TRUE(widget->lastFrameImage().isNull()) << "nothing kept unless asked";

  widget->setKeepFrameImage(true);
  const QImage grabbed = widget->grabImage();
  ASSERT_EQ(widget->lastFrameImage().size(), QSize(40, 30));
  EXPECT_EQ(widget->lastFrameImage(), grabbed);
  EXPECT_EQ(grabbed.pixelColor(39, 0), QColor(20, 40, 60)) << "top row first, background";
  widget->getScene()->setBackgroundColor(mrv::Color(200, 10, 10, 255));
  widget->draw(true);
  EXPECT_EQ(widget->lastFrameImage().pixelColor(0, 29), QColor(200, 10, 10)) << "the newest frame";

  widget->setKeepFrameImage(false);
  EXPECT_FALSE(widget->lastFrameImage().isNull()) << "kept until a frame is drawn without";
  widget->draw(true);
  EXPECT_TRUE(widget->lastFrameImage().isNull());
}

} // namespace
