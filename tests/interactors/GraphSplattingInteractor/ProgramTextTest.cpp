// The fixed program texts, each compared whole against its golden copy in programs/, both as
// the constants and as the sources each program is actually given.
#include "GraphSplattingShaders.h"
#include "SplattingPrograms.h"

#include "mrv/GlMainWidget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string golden(const std::string &file) {
  std::ifstream in(std::string(SPLAT_SOURCE_DIR) + "/tests/interactors/GraphSplattingInteractor/programs/" + file,
                   std::ios::binary);
  EXPECT_TRUE(in) << "no golden copy " << file;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProgramTexts, EachFixedTextIsItsGoldenCopy) {
  const struct {
    const char *file;
    const std::string &text;
  } rows[] = {
      {"splattingColorMappingFragment.glsl", mrv::splattingColorMappingFragmentShaderSrc},
      {"reductionMinMaxVertex.glsl", mrv::reductionMinMaxVertexShaderSrc},
      {"reductionMinMaxFragment.glsl", mrv::reductionMinMaxFragmentShaderSrc},
      {"colorSplattingFragment.glsl", mrv::colorSplattingFragmentShaderSrc},
      {"bumpmappingVertex.glsl", mrv::bumpmappingVertexShader},
      {"bumpmappingFragment.glsl", mrv::bumpmappingFragmentShader},
  };
  for (const auto &r : rows) EXPECT_EQ(r.text, golden(r.file)) << r.file;
}

// Vertex source first, then fragment, for every program the owner builds on the first frame.
TEST(ProgramTexts, EachProgramIsGivenItsOwnTextsInOrder) {
  std::map<std::string, std::vector<std::string>> given;
  mrv::SplattingPrograms::setSourceFilter([&](const std::string &member, const std::string &source) {
    given[member].push_back(source);
    return source;
  });
  mrv::GlMainWidget::getFirstQGLWidget()->makeCurrent();
  {
    mrv::SplattingPrograms programs;
    programs.createMissing();
  }
  mrv::SplattingPrograms::setSourceFilter(nullptr);
  const std::map<std::string, std::vector<std::string>> expected = {
      {"splattingColorMappingFragmentShader", {golden("splattingColorMappingFragment.glsl")}},
      {"normalMapGen3x3FragmentShader", {mrv::generateNormalMapCreationFragmentShaderSourceCode(1)}},
      {"normalMapGen5x5FragmentShader", {mrv::generateNormalMapCreationFragmentShaderSourceCode(2)}},
      {"normalMapGen9x9FragmentShader", {mrv::generateNormalMapCreationFragmentShaderSourceCode(4)}},
      {"bumpmappingShader", {golden("bumpmappingVertex.glsl"), golden("bumpmappingFragment.glsl")}},
      {"reductionMinMaxShader", {golden("reductionMinMaxVertex.glsl"), golden("reductionMinMaxFragment.glsl")}},
      {"colorSplattingShader", {golden("colorSplattingFragment.glsl")}},
  };
  EXPECT_EQ(given, expected);
}

} // namespace
