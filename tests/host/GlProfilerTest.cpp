// Profiler scopes nest: a pass's steps are timed on the CPU inside it, the pass alone holds the
// one time-elapsed query GL allows, and a query begun is always ended.
#include "support/GlTestSupport.h"

#include "mrv/GlPixelPass.h"
#include "mrv/GlProfiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

// Some GL work to time: a quad over the whole view.
void drawSomething() {
  mrv::loadPixelProjection(32, 32);
  mrv::drawTexturedRectangle(32, 32);
}

class GlProfilerTest : public ::testing::Test {
protected:
  void SetUp() override {
    w = std::make_unique<ViewWindow>(32, 32, g.graph.get());
    w->makeCurrent();
    while (glGetError() != GL_NO_ERROR) {
    }
    profiler.clear();
  }
  void TearDown() override {
    profiler.setEnabled(false);
    profiler.setObserver(nullptr);
    profiler.clear();
  }
  mrv::GlProfiler &profiler = mrv::GlProfiler::instance();
  TestGraph g;
  std::unique_ptr<ViewWindow> w;
};

TEST_F(GlProfilerTest, NestedStepsAreTimedOnTheCpuInsideTheirPass) {
  std::vector<std::pair<std::string, bool>> calls;
  profiler.setObserver([&](const std::string &scope, bool begins) { calls.emplace_back(scope, begins); });
  profiler.setEnabled(true);
  {
    mrv::GlProfileScope pass("pass");
    drawSomething();
    mrv::GlProfileScope first("pass first step");
    drawSomething();
    first.end();
    mrv::GlProfileScope second("pass second step");
    drawSomething();
  }
  profiler.collect();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const std::vector<std::pair<std::string, bool>> expectedCalls = {
      {"pass", true},  {"pass first step", true},  {"pass first step", false}, {"pass second step", true},
      {"pass second step", false}, {"pass", false}};
  EXPECT_EQ(calls, expectedCalls);

  const auto &cpu = profiler.cpuTimes();
  for (const char *name : {"pass", "pass first step", "pass second step"}) {
    ASSERT_EQ(cpu.count(name), 1u) << name;
    EXPECT_EQ(cpu.at(name).size(), 1u) << name;
  }
  // The steps lie inside the pass on one clock.
  EXPECT_LE(cpu.at("pass first step")[0] + cpu.at("pass second step")[0], cpu.at("pass")[0]);

  if (!(GLEW_ARB_timer_query || GLEW_VERSION_3_3)) GTEST_SKIP() << "no timer queries: GPU times are not kept";
  const auto &gpu = profiler.gpuTimes();
  EXPECT_EQ(gpu.count("pass"), 1u);
  EXPECT_EQ(gpu.count("pass first step"), 0u);
  EXPECT_EQ(gpu.count("pass second step"), 0u);
}

TEST_F(GlProfilerTest, AQueryBegunIsEndedWhenTheProfilerIsSwitchedOffMeanwhile) {
  if (!(GLEW_ARB_timer_query || GLEW_VERSION_3_3)) GTEST_SKIP() << "no timer queries";
  profiler.setEnabled(true);
  {
    mrv::GlProfileScope pass("switched off");
    drawSomething();
    profiler.setEnabled(false);
  }
  // A query left active would make this scope's begin an invalid operation.
  profiler.setEnabled(true);
  {
    mrv::GlProfileScope pass("after");
    drawSomething();
  }
  profiler.collect();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(profiler.gpuTimes().count("switched off"), 0u);
  EXPECT_EQ(profiler.cpuTimes().count("switched off"), 0u);
  ASSERT_EQ(profiler.gpuTimes().count("after"), 1u);
  EXPECT_EQ(profiler.gpuTimes().at("after").size(), 1u);
}

} // namespace
