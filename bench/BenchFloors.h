// Floors: bare full-target passes with the fetch counts and target formats of the splatting's
// passes at the same size, to tell what a pass costs beyond the work it cannot avoid.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

class QGLFramebufferObject;

namespace mrv {
class GlShaderProgram;
}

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
  int width = 0, height = 0;
  int blurRadius = 5;       // taps per blur pass: 2r + 1
  int gradientFetches = 0;  // 0: no normal map; else 9, 25 or 145
  std::string diffuse = "density"; // density, graph or mean
  bool bumpmap = false;
  // For the plug-in's own programs: the field's range and mapping, the kernel's deviation.
  bool logMapping = true;
  float min = 0, max = 1, sigma = 3;
  float scaleFactor = 1;
  bool specular = false;
  float specularExponent = 1;
};

class Floors {
public:
  // Needs the widget's context current; builds programs and targets at the size.
  explicit Floors(const FloorConfig &config);
  ~Floors();

  // One floor frame, each pass under a profiler scope "floor <pass>", with the frame cycle's two
  // waits; leaves the default framebuffer bound.
  void runFrame(const FloorInputs &in);

  // The same harness running the plug-in's own programs (and, for the display, its
  // fixed-function texturing and stencil test) under scopes "text <pass>": what the passes
  // cost beyond this is host-side overhead, what this costs beyond the floor is the text's.
  void runPluginPrograms(const FloorInputs &in);

  // Names of the passes a frame runs, in order (same names as the frame's scopes).
  const std::vector<std::string> &passes() const { return passes_; }
  int reductionSide() const { return side_; }
  // Fetches per pixel of the gradient floor (0 when none).
  int gradientFetches() const { return cfg_.gradientFetches; }

private:
  void quad(GLuint tex, float w, float h);
  void square(float size, float texCoord);

  FloorConfig cfg_;
  int side_ = 1;
  std::vector<std::string> passes_;
  std::unique_ptr<mrv::GlShaderProgram> copy_, blurH_, blurV_, halve_, lookup_, average_, gradient_, light_;
  std::unique_ptr<mrv::GlShaderProgram> pluginBlur_, pluginMapping_, pluginNormal_, pluginLight_, pluginAverage_;
  std::vector<float> kernel_;
  std::unique_ptr<QGLFramebufferObject> floatTarget_, byteTarget_, reduction_, colorTarget_;
  std::vector<GLuint> added_;
  GLuint floatAtt1_ = 0, floatAtt2_ = 0, byteAtt1_ = 0, byteAtt2_ = 0, reductionAtt1_ = 0, colorAtt1_ = 0,
         colorAtt2_ = 0;
};

} // namespace bench
