// The splatting component's programs: which sources each is made of, the build check that
// names a failed program, and their release in a fixed order.
#include "SplattingPrograms.h"
#include "GraphSplattingShaders.h"

#include "mrv/Warning.h"

#include <sstream>
#include <utility>

namespace mrv {

namespace {

SplattingPrograms::SourceFilter &sourceFilter() {
  static SplattingPrograms::SourceFilter filter;
  return filter;
}

void addSource(GlShaderProgram &program, const char *member, ShaderType type, const std::string &source) {
  const SplattingPrograms::SourceFilter &filter = sourceFilter();
  program.addShaderFromSourceCode(type, filter ? filter(member, source) : source);
}

// The program under its member name, made from a fragment source and an optional vertex one.
void create(std::unique_ptr<GlShaderProgram> &program, const char *member, const std::string &fragment,
            const std::string *vertex = nullptr) {
  if (program) return;
  program = std::make_unique<GlShaderProgram>("");
  if (vertex) addSource(*program, member, Vertex, *vertex);
  addSource(*program, member, Fragment, fragment);
}

} // namespace

void SplattingPrograms::setSourceFilter(SourceFilter filter) { sourceFilter() = std::move(filter); }

void SplattingPrograms::createMissing() {
  SplattingProgramSet &s = set_;
  create(s.splattingColorMappingFragmentShader, "splattingColorMappingFragmentShader",
         splattingColorMappingFragmentShaderSrc);
  if (!s.normalMapGen3x3FragmentShader)
    create(s.normalMapGen3x3FragmentShader, "normalMapGen3x3FragmentShader",
           generateNormalMapCreationFragmentShaderSourceCode(1));
  if (!s.normalMapGen5x5FragmentShader)
    create(s.normalMapGen5x5FragmentShader, "normalMapGen5x5FragmentShader",
           generateNormalMapCreationFragmentShaderSourceCode(2));
  if (!s.normalMapGen9x9FragmentShader)
    create(s.normalMapGen9x9FragmentShader, "normalMapGen9x9FragmentShader",
           generateNormalMapCreationFragmentShaderSourceCode(4));
  create(s.bumpmappingShader, "bumpmappingShader", bumpmappingFragmentShader, &bumpmappingVertexShader);
  create(s.reductionMinMaxShader, "reductionMinMaxShader", reductionMinMaxFragmentShaderSrc,
         &reductionMinMaxVertexShaderSrc);
  create(s.colorSplattingShader, "colorSplattingShader", colorSplattingFragmentShaderSrc);
}

void SplattingPrograms::createWeightedMean() {
  create(set_.weightedColorSplattingShader, "weightedColorSplattingShader", weightedColorSplattingFragmentShaderSrc);
}

void SplattingPrograms::replaceConvolution(const std::string &fragmentSource) {
  set_.splattingFragmentShader.reset();
  create(set_.splattingFragmentShader, "splattingFragmentShader", fragmentSource);
}

bool SplattingPrograms::buildQuietly(GlShaderProgram &program) {
  // Give back the stream the host had set (nullptr would drop a redirection).
  std::ostream &hostStream = warning();
  std::ostringstream quiet;
  setWarningStream(&quiet);
  const bool ok = program.build();
  setWarningStream(&hostStream);
  return ok;
}

std::string SplattingPrograms::check() {
  const std::pair<const char *, GlShaderProgram *> programs[] = {
      {"splattingColorMappingFragmentShader", set_.splattingColorMappingFragmentShader.get()},
      {"splattingFragmentShader", set_.splattingFragmentShader.get()},
      {"normalMapGen3x3FragmentShader", set_.normalMapGen3x3FragmentShader.get()},
      {"normalMapGen5x5FragmentShader", set_.normalMapGen5x5FragmentShader.get()},
      {"normalMapGen9x9FragmentShader", set_.normalMapGen9x9FragmentShader.get()},
      {"bumpmappingShader", set_.bumpmappingShader.get()},
      {"reductionMinMaxShader", set_.reductionMinMaxShader.get()},
      {"colorSplattingShader", set_.colorSplattingShader.get()},
      {"weightedColorSplattingShader", set_.weightedColorSplattingShader.get()},
  };
  for (const auto &p : programs) {
    if (!p.second || buildQuietly(*p.second)) continue;
    // One line, for the warning stream and a status bar: the log's lines joined.
    std::string log;
    std::istringstream lines(p.second->log());
    for (std::string line; std::getline(lines, line);)
      if (line.find_first_not_of(" \t\r") != std::string::npos) log += (log.empty() ? "" : "; ") + line;
    return std::string("the program ") + p.first + " did not build: " + log;
  }
  return {};
}

void SplattingPrograms::release() {
  set_.splattingColorMappingFragmentShader.reset();
  set_.splattingFragmentShader.reset();
  set_.normalMapGen3x3FragmentShader.reset();
  set_.normalMapGen5x5FragmentShader.reset();
  set_.normalMapGen9x9FragmentShader.reset();
  set_.bumpmappingShader.reset();
  set_.reductionMinMaxShader.reset();
  set_.colorSplattingShader.reset();
  set_.weightedColorSplattingShader.reset();
}

} // namespace mrv
