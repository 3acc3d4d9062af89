// A program the driver rejects or a render target it finds incomplete turns the splatting off:
// the host's own picture shows, one warning names the culprit with the driver's log, and the
// component says why it is off.
#include "support/SplattingFixture.h"
#include "support/TestGuards.h"

#include "SplattingPrograms.h"
#include "SplattingRenderTargets.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

void buildGraph(TestGraph &g) {
  g.edge(g.node(10, 10, 6, 6), g.node(50, 30, 6, 6), 2.f);
  g.node(30, 40, 8, 4);
}

// Waits for the start timer, then for the frame that failed.
bool waitUntilOff(SplattingView &v) {
  v.frame();
  return QTest::qWaitFor([&] { return !v.component().lastFrame().failure.empty(); }, 5000);
}

// The view as the host alone draws it, taken with the interactor out and put back after.
QImage hostPicture(SplattingView &v) {
  v.window().view()->setInteractor(nullptr);
  QImage img = v.window().widget()->grabImage();
  v.window().view()->setInteractor(&v.interactor());
  return img;
}

// What a failed frame must show and say; `culprit` and `log` must appear in the reason.
void expectOff(SplattingView &v, const WarningCapture &warnings, const std::string &culprit, const std::string &log) {
  mrv::GraphSplattingInteractorComponent &c = v.component();
  const std::string reason = c.lastFrame().failure;
  EXPECT_NE(reason.find(culprit), std::string::npos) << reason;
  EXPECT_NE(reason.find(log), std::string::npos) << "the driver's log is missing: " << reason;
  EXPECT_FALSE(c.lastFrame().drawn);
  const QImage failed = v.window().widget()->grabImage();
  EXPECT_FALSE(v.window().widget()->lastFrameInteractorDrew()) << "a frame that drew nothing reported it drew";
  for (int k = 0; k < 3; ++k) v.frame();
  EXPECT_EQ(warnings.lines(), 1) << warnings.text();
  EXPECT_EQ(warnings.text(), "Warning: graph splatting is off: " + reason + "\n");
  const QImage host = hostPicture(v);
  EXPECT_TRUE(failed == host) << "the failed frame is not the host's own picture; saved "
                              << (failed.save(SPLAT_TEST_OUTPUT_DIR "/off_frame.png") ? "off_frame.png" : "nothing")
                              << (host.save(SPLAT_TEST_OUTPUT_DIR "/off_host.png") ? ", off_host.png" : "");
}

struct SourceFilterGuard {
  explicit SourceFilterGuard(mrv::SplattingPrograms::SourceFilter f) { mrv::SplattingPrograms::setSourceFilter(f); }
  ~SourceFilterGuard() { mrv::SplattingPrograms::setSourceFilter(nullptr); }
};

TEST(RendererFailure, AProgramThatDoesNotBuildTurnsTheSplattingOffAndSaysWhich) {
  const char *members[] = {"splattingColorMappingFragmentShader", "splattingFragmentShader",
                           "normalMapGen3x3FragmentShader",       "normalMapGen5x5FragmentShader",
                           "normalMapGen9x9FragmentShader",       "bumpmappingShader",
                           "reductionMinMaxShader",               "colorSplattingShader"};
  TestGraph g;
  buildGraph(g);
  for (const std::string member : members) {
    SCOPED_TRACE(member);
    // The directive makes the driver's log carry a word of ours.
    SourceFilterGuard filter([member](const std::string &m, const std::string &source) {
      return m == member ? source + "\n#error corruptedByTheTest\n" : source;
    });
    WarningCapture warnings;
    SplattingView v(64, 48, g.graph.get());
    v.window().pixelCamera();
    ASSERT_TRUE(waitUntilOff(v)) << "the splatting did not turn off";
    expectOff(v, warnings, "the program " + member + " did not build", "corruptedByTheTest");
  }
}

TEST(RendererFailure, AnIncompleteTargetTurnsTheSplattingOffUntilASizeBuildsAgain) {
  const char *members[] = {"fboDensityAndSplatField", "fboDiffuseHeightAndNormalMap", "fboReduction",
                           "fboColorSplatting"};
  TestGraph g;
  buildGraph(g);
  for (const std::string member : members) {
    SCOPED_TRACE(member);
    GLuint noImage = 0;
    // A texture without storage on a free attachment makes the target attachment-incomplete.
    mrv::SplattingRenderTargets::setTargetHook([&](const std::string &m) {
      if (m != member) return;
      if (!noImage) glGenTextures(1, &noImage);
      glBindTexture(GL_TEXTURE_2D, noImage); // a name becomes a texture when first bound
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT5_EXT, GL_TEXTURE_2D, noImage, 0);
    });
    WarningCapture warnings;
    SplattingView v(64, 48, g.graph.get());
    v.window().pixelCamera();
    ASSERT_TRUE(waitUntilOff(v)) << "the splatting did not turn off";
    expectOff(v, warnings, "the render target " + member + " is incomplete", "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT");
    mrv::SplattingComponentProbe p = v.probe();
    EXPECT_EQ(p.fboDensity(), nullptr) << "a target was kept";
    EXPECT_EQ(p.fboColorSplatting(), nullptr) << "a target was kept";
    EXPECT_EQ(p.splatFieldTexId(), 0u) << "an added texture was kept";

    mrv::SplattingRenderTargets::setTargetHook(nullptr);
    v.window().widget()->setFixedSize(60, 44);
    QTest::qWait(50);
    v.frame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return v.component().lastFrame().drawn; }, 5000))
        << "a size that builds did not bring the splatting back";
    EXPECT_EQ(v.component().lastFrame().failure, "");
    v.window().makeCurrent();
    glDeleteTextures(1, &noImage);
  }
}

} // namespace
