// End to end: the interactor installed on a view waits for its timer, then draws the splatting
// with every program built and no GL error.
#include "support/GlTestSupport.h"
#include "support/TestGuards.h"

#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorComponent.h"

#include "mrv/GlShaderProgram.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

TEST(SplattingSmoke, DrawsAfterTheTimerWithAllProgramsBuilt) {
  TestGraph g;
  for (int i = 0; i < 40; ++i) {
    mrv::node a = g.node(float(i % 7) * 10, float(i / 7) * 10, 2, 2);
    mrv::node b = g.node(float(i % 5) * 12, float(i % 9) * 6, 2, 2);
    g.edge(a, b, 0.5f);
  }
  ViewWindow w(200, 150, g.graph.get());
  auto warnings = std::make_unique<WarningCapture>();
  mrv::GraphSplattingInteractor interactor(nullptr);
  interactor.construct();
  w.view()->setInteractor(&interactor);
  EXPECT_FALSE(w.widget()->lastFrameInteractorDrew());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.widget()->lastFrameInteractorDrew(); }, 5000));
  QImage img = w.widget()->grabImage();
  w.makeCurrent();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(warnings->text(), "") << "a program failed to build";
  warnings.reset();
  int coloured = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) coloured += img.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(coloured, 1000);
  img.save(SPLAT_TEST_OUTPUT_DIR "/smoke.png");
  w.view()->setInteractor(nullptr);
}

} // namespace
