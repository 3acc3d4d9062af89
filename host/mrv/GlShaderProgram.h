// A GLSL program built from added sources on first use. A program that fails to compile or
// link writes its log once on the warning stream and then activates as no program.
#pragma once

#include "mrv/Color.h"

#include <GL/glew.h>

#include <QObject>
#include <QPointer>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QGLContext;

namespace mrv {

enum ShaderType { Vertex = 0, Fragment = 1 };

class GlShaderProgram {
public:
  explicit GlShaderProgram(const std::string &name = "");
  // Needs a current context sharing the program's objects. The program is deleted in the
  // context that built or last activated it, made current for that while it exists.
  ~GlShaderProgram();
  GlShaderProgram(const GlShaderProgram &) = delete;
  GlShaderProgram &operator=(const GlShaderProgram &) = delete;

  const std::string &getName() const { return name_; }
  void addShaderFromSourceCode(ShaderType type, const std::string &source);

  // Compiles and links once; true when the program is usable.
  bool build();
  bool isBuilt() const { return state_ == State::Linked; }
  bool hasFailed() const { return state_ == State::Failed; }
  const std::string &log() const { return log_; }
  GLuint programId() const { return program_; }

  void activate();
  void desactivate();

  // Setters act on the active program; unknown names are ignored, as in GL.
  void setUniformFloat(const std::string &name, float v);
  void setUniformInt(const std::string &name, int v);
  void setUniformBool(const std::string &name, bool v);
  void setUniformFloatArray(const std::string &name, int count, const float *values);
  void setUniformVec3Float(const std::string &name, float x, float y, float z);
  void setUniformVec4Float(const std::string &name, float x, float y, float z, float w);
  void setUniformColor(const std::string &name, const Color &color);
  void setUniformTextureSampler(const std::string &name, int unit);

  // Programs alive in the process, for resource accounting.
  static int liveCount();

private:
  enum class State { Pending, Linked, Failed };
  GLint location(const std::string &name);

  std::string name_;
  std::vector<std::pair<ShaderType, std::string>> sources_;
  State state_ = State::Pending;
  GLuint program_ = 0;
  std::vector<GLuint> shaders_;
  std::string log_;
  std::unordered_map<std::string, GLint> locations_;
  // The context of the build or last activation; the handle tells whether it still exists.
  const QGLContext *usedIn_ = nullptr;
  QPointer<QObject> usedInHandle_;
};

} // namespace mrv
