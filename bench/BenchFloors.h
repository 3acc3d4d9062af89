// Floors: bare full-target passes with the fetch counts and target formats of the splatting's
// passes at the same size, to tell what a pass costs beyond the work it cannot avoid.
#pragma once

#include "SplattingRenderTargets.h"

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

namespace mrv {
class GlMainWidget;
class GlShaderProgram;
} // namespace mrv

namespace bench {

struct FloorInputs {
  GLuint density = 0; // float, W x H
  GLuint field = 0;   // float, W x H
  GLuint colorScale = 0; // 1D, 1024 texels
  GLuint height = 0;  // 8-bit, W x H
  GLuint normal = 0;  // 8-bit, W x H
  GLuint diffuse = 0; // 8-bit, W x H
};

struct FloorConfig {
  mrv::GlMainWidget *widget = nullptr; // whose context holds the floors' targets
  int width = 0, height = 0;
  int blurRadius = 5;       // taps per blur pass: 2r + 1
  int gradientFetches = 0;  // 0: no normal map; else 9, 25 or 145
  std::string diffuse = "density"; // density, graph or mean
  bool bumpmap = false;
};

class Floors {
public:
  // Builds programs, and targets of the component's own formats at the size, in the widget's
  // context; failure() says what could not be made.
  explicit Floors(const FloorConfig &config);
  ~Floors();
  Floors(const Floors &) = delete;
  Floors &operator=(const Floors &) = delete;

  const std::string &failure() const { return failure_; }

  // One floor frame, each pass under a profiler scope "floor <pass>", with the frame cycle's two
  // waits; leaves the default framebuffer bound. The reduction's floor is the occupied-corner
  // chain the component runs: one float copy over W x H, then each halving over the ceiling
  // of half the previous level, four fetches a texel, one texel read back.
  void runFrame(const FloorInputs &in);

  // The whole-square chain under "floor reduction square": the S x S neutral clear, the float
  // copy, log2 S halvings of the full square halves, one texel read back.
  void runSquareReduction(const FloorInputs &in);

  // Names of the passes a frame runs, in order (same names as the frame's scopes).
  const std::vector<std::string> &passes() const { return passes_; }
  int reductionSide() const { return side_; }

private:
  void quad(GLuint tex, float w, float h);
  void blurIntoAttachments1And2(GLuint input, GLuint firstPass);
  void halvings(bool wholeSquare);

  FloorConfig cfg_;
  int side_ = 1;
  std::string failure_;
  std::vector<std::string> passes_;
  std::unique_ptr<mrv::GlShaderProgram> copy_, blurH_, blurV_, halve_, lookup_, average_, gradient_, light_;
  mrv::SplattingRenderTargets targets_;
};

} // namespace bench
