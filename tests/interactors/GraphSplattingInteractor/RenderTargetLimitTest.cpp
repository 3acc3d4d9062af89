// Render targets the OpenGL implementation cannot make: Qt deletes such a target and would
// bind the default framebuffer in its place; the set must report it, not pass as complete.
#include "support/GlTestSupport.h"

#include "SplattingRenderTargets.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// Whether one RGBA float texture of that size can be made, as a proxy texture answers.
bool floatTextureFits(int w, int h) {
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  return width == w;
}

TEST(RenderTargetLimits, ATargetTheImplementationCannotMakeIsReportedAndNothingIsKept) {
  TestGraph g;
  ViewWindow window(64, 48, g.graph.get());
  window.makeCurrent();
  // 9000 pixels wide: a 16384 x 16384 float reduction square of 4 GiB.
  const int side = mrv::SplattingRenderTargets::reductionSize(9000, 100);
  ASSERT_EQ(side, 16384);
  if (floatTextureFits(side, side)) GTEST_SKIP() << "this OpenGL implementation makes a 16384 x 16384 float texture";
  mrv::SplattingRenderTargets targets;
  const std::string failure = targets.create(window.widget(), 9000, 100);
  EXPECT_NE(failure.find("the render target fboReduction (16384x16384) is incomplete"), std::string::npos) << failure;
  EXPECT_FALSE(targets.exists());
  EXPECT_EQ(targets.get().fboReduction, nullptr);
  EXPECT_EQ(targets.get().splatFieldTexId, 0u);
  // A size it can make still builds afterwards.
  EXPECT_EQ(targets.create(window.widget(), 64, 48), "");
  EXPECT_TRUE(targets.exists());
}

} // namespace
