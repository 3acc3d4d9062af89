// The eight GLSL programs of the splatting component, and the weighted mean made only when
// asked for, owned in one place: built from their sources, checked, and released together.
#pragma once

#include "mrv/GlShaderProgram.h"

#include <functional>
#include <memory>
#include <string>

namespace mrv {

// The programs under the component's member names; a null pointer is a program not created yet.
struct SplattingProgramSet {
  std::unique_ptr<GlShaderProgram> splattingColorMappingFragmentShader;
  std::unique_ptr<GlShaderProgram> splattingFragmentShader;
  std::unique_ptr<GlShaderProgram> normalMapGen3x3FragmentShader;
  std::unique_ptr<GlShaderProgram> normalMapGen5x5FragmentShader;
  std::unique_ptr<GlShaderProgram> normalMapGen9x9FragmentShader;
  std::unique_ptr<GlShaderProgram> bumpmappingShader;
  std::unique_ptr<GlShaderProgram> reductionMinMaxShader;
  std::unique_ptr<GlShaderProgram> colorSplattingShader;
  // The mean of weighted colours divides by the summed weight itself, not by its ceiling.
  std::unique_ptr<GlShaderProgram> weightedColorSplattingShader;
};

class SplattingPrograms {
public:
  SplattingPrograms() = default;
  // Needs a current context of the programs' share group when any program exists.
  ~SplattingPrograms() { release(); }
  SplattingPrograms(const SplattingPrograms &) = delete;
  SplattingPrograms &operator=(const SplattingPrograms &) = delete;

  const SplattingProgramSet &get() const { return set_; }

  // Creates every missing fixed program (all but the convolution) from its sources.
  void createMissing();
  // Creates the weighted mean-colour program if missing, built and checked like the others.
  void createWeightedMean();
  // Replaces the convolution program by one built from the given fragment source.
  void replaceConvolution(const std::string &fragmentSource);
  // Builds every existing program not built yet, with the host's own failure log kept off the
  // warning stream. Empty when all are usable; else names the first that is not, with its log.
  std::string check();
  // Deletes the programs in their fixed order; safe when none exists.
  void release();

  // Compiles and links one program without writing the host's failure log; true when usable.
  static bool buildQuietly(GlShaderProgram &program);

  // Tests only: rewrites a source (member name, source) before it is added, to make one fail.
  using SourceFilter = std::function<std::string(const std::string &member, const std::string &source)>;
  static void setSourceFilter(SourceFilter filter);

private:
  SplattingProgramSet set_;
};

} // namespace mrv
