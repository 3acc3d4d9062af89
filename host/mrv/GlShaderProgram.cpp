#include "mrv/GlShaderProgram.h"
#include "mrv/GlContextHandle.h"
#include "mrv/Warning.h"

#include <QGLContext>

#include <atomic>

namespace mrv {

namespace {
std::atomic<int> liveProgramObjects{0};

std::string shaderLog(GLuint shader) {
  GLint len = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
  std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
  glGetShaderInfoLog(shader, len, nullptr, &log[0]);
  return log.c_str();
}

std::string programLog(GLuint program) {
  GLint len = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
  std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
  glGetProgramInfoLog(program, len, nullptr, &log[0]);
  return log.c_str();
}
} // namespace

GlShaderProgram::GlShaderProgram(const std::string &name) : name_(name) { ++liveProgramObjects; }

GlShaderProgram::~GlShaderProgram() {
  // Deleted from another context of the share group, a program crashes llvmpipe at the next draw
  // of the context that used it (that context still holds the program's compiled shaders).
  const QGLContext *current = QGLContext::currentContext();
  const bool elsewhere = program_ && usedIn_ && usedInHandle_ && usedIn_ != current;
  if (elsewhere) const_cast<QGLContext *>(usedIn_)->makeCurrent();
  for (GLuint s : shaders_) glDeleteShader(s);
  if (program_) glDeleteProgram(program_);
  if (elsewhere) {
    if (current) const_cast<QGLContext *>(current)->makeCurrent();
    else const_cast<QGLContext *>(usedIn_)->doneCurrent();
  }
  --liveProgramObjects;
}

int GlShaderProgram::liveCount() { return liveProgramObjects.load(); }

void GlShaderProgram::addShaderFromSourceCode(ShaderType type, const std::string &source) {
  sources_.emplace_back(type, source);
  if (state_ != State::Pending) {
    // A source added after a build makes the program build again.
    for (GLuint s : shaders_) glDeleteShader(s);
    shaders_.clear();
    if (program_) glDeleteProgram(program_);
    program_ = 0;
    locations_.clear();
    state_ = State::Pending;
  }
}

bool GlShaderProgram::build() {
  if (state_ != State::Pending) return state_ == State::Linked;
  std::string log;
  bool ok = !sources_.empty();
  if (!ok) log = "no shader source";
  program_ = glCreateProgram();
  usedIn_ = QGLContext::currentContext();
  usedInHandle_ = glContextHandle(usedIn_);
  for (const auto &src : sources_) {
    const GLuint shader = glCreateShader(src.first == Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char *text = src.second.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
      ok = false;
      log += (src.first == Vertex ? "vertex shader: " : "fragment shader: ") + shaderLog(shader);
    }
    glAttachShader(program_, shader);
    shaders_.push_back(shader);
  }
  if (ok) {
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
      ok = false;
      log += "link: " + programLog(program_);
    }
  }
  log_ = log;
  state_ = ok ? State::Linked : State::Failed;
  if (!ok) {
    warning() << "Warning: shader program '" << name_ << "' failed to build: " << log_ << std::endl;
  }
  return ok;
}

void GlShaderProgram::activate() {
  if (build()) glUseProgram(program_);
  else glUseProgram(0);
  usedIn_ = QGLContext::currentContext();
  usedInHandle_ = glContextHandle(usedIn_);
}

void GlShaderProgram::desactivate() { glUseProgram(0); }

GLint GlShaderProgram::location(const std::string &name) {
  if (state_ != State::Linked) return -1;
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const GLint loc = glGetUniformLocation(program_, name.c_str());
  locations_.emplace(name, loc);
  return loc;
}

void GlShaderProgram::setUniformFloat(const std::string &name, float v) { glUniform1f(location(name), v); }
void GlShaderProgram::setUniformInt(const std::string &name, int v) { glUniform1i(location(name), v); }
void GlShaderProgram::setUniformBool(const std::string &name, bool v) { glUniform1i(location(name), v ? 1 : 0); }
void GlShaderProgram::setUniformFloatArray(const std::string &name, int count, const float *values) {
  glUniform1fv(location(name), count, values);
}
void GlShaderProgram::setUniformVec3Float(const std::string &name, float x, float y, float z) {
  glUniform3f(location(name), x, y, z);
}
void GlShaderProgram::setUniformVec4Float(const std::string &name, float x, float y, float z, float w) {
  glUniform4f(location(name), x, y, z, w);
}
void GlShaderProgram::setUniformColor(const std::string &name, const Color &c) {
  glUniform4f(location(name), c.getR() / 255.f, c.getG() / 255.f, c.getB() / 255.f, c.getA() / 255.f);
}
void GlShaderProgram::setUniformTextureSampler(const std::string &name, int unit) { glUniform1i(location(name), unit); }

} // namespace mrv
