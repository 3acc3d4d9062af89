// Navigation preview: after a slow frame, a camera change made by navigation shows that frame's
// image moved with the camera, and a full frame follows after the idle time; without the
// preview, or after a fast frame, navigation draws a full frame at once.
#include "support/GlTestSupport.h"

#include "mrv/GlMainWidget.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The frame the widget drew last, row 0 at the bottom: the widget's buffers are not swapped in
// these tests (see Scene), so its back buffer still holds it.
QImage readShown(mrv::GlMainWidget *w) {
  w->makeCurrent();
  QImage img(w->widthInPixels(), w->heightInPixels(), QImage::Format_RGBA8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, img.width(), img.height(), GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
  return img;
}

// Pixel-wise equality with the first difference named.
::testing::AssertionResult sameImage(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return ::testing::AssertionFailure() << "at " << x << ", " << y << ": " << std::hex << a.pixel(x, y) << " vs "
                                             << b.pixel(x, y);
  return ::testing::AssertionSuccess();
}

struct Scene {
  TestGraph g;
  std::unique_ptr<ViewWindow> w;
  Scene() {
    // Boxes of different colours so that a shifted image cannot match by accident.
    g.node(10, 10, 6, 4, mrv::Color(255, 0, 0, 255));
    g.node(30, 20, 8, 8, mrv::Color(0, 160, 0, 255));
    g.node(50, 36, 4, 10, mrv::Color(0, 0, 255, 255));
    w = std::make_unique<ViewWindow>(64, 48, g.graph.get());
    w->pixelCamera();
    w->widget()->setAutoBufferSwap(false);
  }
};

TEST(NavigationPreview, OnlyASlowFrameWithThePreviewOnIsStoodInFor) {
  struct Row {
    const char *what;
    bool on;
    double thresholdMs;
    bool previews;
  };
  // A threshold of 0 makes every frame slow, a huge one none: no timing enters the test.
  const Row rows[] = {{"preview off", false, 0, false}, {"fast frame", true, 1e12, false}, {"slow frame", true, 0, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Scene s;
    mrv::GlMainWidget *widget = s.w->widget();
    widget->setNavigationPreview(r.on);
    // An idle time no test run reaches: the full frame is checked in the next test.
    widget->setNavigationPreviewTiming(r.thresholdMs, 600000);
    widget->draw(false);
    const QImage before = readShown(widget);
    const unsigned long long frames = widget->frameCount();

    const int dx = 5, dy = 3;
    s.w->camera().translatePixels(dx, dy);
    widget->navigated();
    EXPECT_EQ(widget->previewCount(), r.previews ? 1u : 0u);
    EXPECT_EQ(widget->frameCount(), frames + (r.previews ? 0u : 1u));
    const QImage after = readShown(widget);

    if (r.previews) {
      // The old image, moved by the pan, and the background where it left nothing.
      const QRgb background = before.pixel(0, 47);
      ASSERT_NE(before.pixel(10, 10), background) << "the first frame shows the red box";
      for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
          const bool inside = x >= dx && y >= dy;
          const QRgb want = inside ? before.pixel(x - dx, y - dy) : background;
          ASSERT_EQ(after.pixel(x, y), want) << "at " << x << ", " << y;
        }
    } else {
      // A real frame of the moved camera: what a grab draws now.
      EXPECT_TRUE(sameImage(after, widget->grabImage().mirrored()));
    }
  }
}

TEST(NavigationPreview, AFullFrameFollowsTheIdleTimeAndGrabsNeverPreview) {
  Scene s;
  mrv::GlMainWidget *widget = s.w->widget();
  widget->setNavigationPreview(true);
  widget->setNavigationPreviewTiming(0, 30);
  widget->draw(false);
  const unsigned long long frames = widget->frameCount();
  s.w->camera().translatePixels(-7, 4);
  widget->navigated();
  s.w->camera().translatePixels(2, 2);
  widget->navigated();
  EXPECT_EQ(widget->previewCount(), 2u);
  EXPECT_EQ(widget->frameCount(), frames);
  ASSERT_TRUE(QTest::qWaitFor([&] { return widget->frameCount() > frames; }, 5000));
  QTest::qWait(100);
  EXPECT_EQ(widget->frameCount(), frames + 1) << "one full frame after a pause, not one per move";
  const QImage shown = readShown(widget);
  EXPECT_TRUE(sameImage(shown, widget->grabImage().mirrored()));
  EXPECT_EQ(widget->previewCount(), 2u) << "a grab draws a frame";
}

} // namespace
