#include "ReliabilitySupport.h"

#include "mrv/PluginLister.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace reliability {

namespace {

// Above every name handed out so far: names are not reused before the counter wraps, so a fresh
// name of each kind bounds the live ones. The margin covers drivers that do reuse freed names.
GLuint probeLimit() {
  GLuint fresh[4] = {0, 0, 0, 0};
  glGenTextures(1, &fresh[0]);
  glGenFramebuffers(1, &fresh[1]);
  glGenRenderbuffers(1, &fresh[2]);
  glGenBuffers(1, &fresh[3]);
  const GLuint program = glCreateProgram();
  glDeleteTextures(1, &fresh[0]);
  glDeleteFramebuffers(1, &fresh[1]);
  glDeleteRenderbuffers(1, &fresh[2]);
  glDeleteBuffers(1, &fresh[3]);
  glDeleteProgram(program);
  return std::max({fresh[0], fresh[1], fresh[2], fresh[3], program}) + 1024;
}

std::string names(const std::vector<GLuint> &v) {
  std::ostringstream s;
  for (size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << v[i];
  return s.str();
}

void addKindDifference(std::ostringstream &out, const char *kind, const std::vector<GLuint> &a,
                       const std::vector<GLuint> &b) {
  if (a.size() == b.size()) return;
  std::vector<GLuint> gone, added;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
  out << kind << ": " << a.size() << " -> " << b.size() << " (+[" << names(added) << "] -[" << names(gone) << "]) ";
}

} // namespace

GlObjects GlObjects::probe() {
  GlObjects o;
  const GLuint limit = probeLimit();
  for (GLuint n = 1; n < limit; ++n) {
    if (glIsTexture(n)) o.textures.push_back(n);
    if (glIsFramebuffer(n)) o.framebuffers.push_back(n);
    if (glIsRenderbuffer(n)) o.renderbuffers.push_back(n);
    if (glIsProgram(n)) o.programs.push_back(n);
    if (glIsBuffer(n)) o.buffers.push_back(n);
  }
  return o;
}

std::string difference(const GlObjects &a, const GlObjects &b) {
  std::ostringstream out;
  addKindDifference(out, "textures", a.textures, b.textures);
  addKindDifference(out, "framebuffers", a.framebuffers, b.framebuffers);
  addKindDifference(out, "renderbuffers", a.renderbuffers, b.renderbuffers);
  addKindDifference(out, "programs", a.programs, b.programs);
  addKindDifference(out, "buffers", a.buffers, b.buffers);
  return out.str();
}

GlState GlState::capture() {
  GlState s;
  auto ints = [&s](const std::string &name, GLenum pname, int n = 1) {
    GLint v[16] = {};
    glGetIntegerv(pname, v);
    s.values.emplace_back(name, std::vector<double>(v, v + n));
  };
  auto floats = [&s](const std::string &name, GLenum pname, int n = 1) {
    GLfloat v[16] = {};
    glGetFloatv(pname, v);
    s.values.emplace_back(name, std::vector<double>(v, v + n));
  };
  auto enabled = [&s](const std::string &name, GLenum cap) {
    s.values.emplace_back(name, std::vector<double>{glIsEnabled(cap) ? 1.0 : 0.0});
  };
  auto pointer = [&s](const std::string &name, GLenum pname) {
    void *p = nullptr;
    glGetPointerv(pname, &p);
    s.values.emplace_back(name, std::vector<double>{static_cast<double>(reinterpret_cast<uintptr_t>(p))});
  };

  const struct {
    const char *name;
    GLenum cap;
  } caps[] = {{"blend", GL_BLEND},
              {"depth test", GL_DEPTH_TEST},
              {"stencil test", GL_STENCIL_TEST},
              {"cull face", GL_CULL_FACE},
              {"scissor test", GL_SCISSOR_TEST},
              {"alpha test", GL_ALPHA_TEST},
              {"lighting", GL_LIGHTING},
              {"color material", GL_COLOR_MATERIAL},
              {"line smooth", GL_LINE_SMOOTH},
              {"polygon smooth", GL_POLYGON_SMOOTH},
              {"point smooth", GL_POINT_SMOOTH},
              {"dither", GL_DITHER},
              {"polygon offset fill", GL_POLYGON_OFFSET_FILL},
              {"fog", GL_FOG}};
  for (const auto &c : caps) enabled(c.name, c.cap);

  ints("blend src rgb", GL_BLEND_SRC_RGB);
  ints("blend dst rgb", GL_BLEND_DST_RGB);
  ints("blend src alpha", GL_BLEND_SRC_ALPHA);
  ints("blend dst alpha", GL_BLEND_DST_ALPHA);
  ints("blend equation rgb", GL_BLEND_EQUATION_RGB);
  ints("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
  floats("blend color", GL_BLEND_COLOR, 4);
  ints("depth func", GL_DEPTH_FUNC);
  ints("depth writemask", GL_DEPTH_WRITEMASK);
  floats("depth clear value", GL_DEPTH_CLEAR_VALUE);
  floats("depth range", GL_DEPTH_RANGE, 2);
  ints("stencil func", GL_STENCIL_FUNC);
  ints("stencil ref", GL_STENCIL_REF);
  ints("stencil value mask", GL_STENCIL_VALUE_MASK);
  ints("stencil writemask", GL_STENCIL_WRITEMASK);
  ints("stencil fail", GL_STENCIL_FAIL);
  ints("stencil pass depth fail", GL_STENCIL_PASS_DEPTH_FAIL);
  ints("stencil pass depth pass", GL_STENCIL_PASS_DEPTH_PASS);
  ints("stencil back func", GL_STENCIL_BACK_FUNC);
  ints("stencil back fail", GL_STENCIL_BACK_FAIL);
  ints("stencil back pass depth pass", GL_STENCIL_BACK_PASS_DEPTH_PASS);
  ints("stencil clear value", GL_STENCIL_CLEAR_VALUE);
  ints("alpha test func", GL_ALPHA_TEST_FUNC);
  floats("alpha test ref", GL_ALPHA_TEST_REF);
  ints("viewport", GL_VIEWPORT, 4);
  ints("scissor box", GL_SCISSOR_BOX, 4);
  ints("color writemask", GL_COLOR_WRITEMASK, 4);
  floats("color clear value", GL_COLOR_CLEAR_VALUE, 4);
  floats("current color", GL_CURRENT_COLOR, 4);
  ints("front face", GL_FRONT_FACE);
  ints("cull face mode", GL_CULL_FACE_MODE);
  ints("polygon mode", GL_POLYGON_MODE, 2);
  ints("shade model", GL_SHADE_MODEL);
  floats("line width", GL_LINE_WIDTH);
  floats("point size", GL_POINT_SIZE);
  ints("pack alignment", GL_PACK_ALIGNMENT);
  ints("unpack alignment", GL_UNPACK_ALIGNMENT);

  ints("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING);
  ints("read framebuffer", GL_READ_FRAMEBUFFER_BINDING);
  ints("renderbuffer", GL_RENDERBUFFER_BINDING);
  ints("draw buffer", GL_DRAW_BUFFER);
  ints("read buffer", GL_READ_BUFFER);
  ints("program", GL_CURRENT_PROGRAM);
  ints("array buffer", GL_ARRAY_BUFFER_BINDING);
  ints("element array buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING);
  ints("pixel pack buffer", GL_PIXEL_PACK_BUFFER_BINDING);
  ints("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);

  ints("matrix mode", GL_MATRIX_MODE);
  ints("model-view stack depth", GL_MODELVIEW_STACK_DEPTH);
  ints("projection stack depth", GL_PROJECTION_STACK_DEPTH);
  ints("attribute stack depth", GL_ATTRIB_STACK_DEPTH);
  ints("client attribute stack depth", GL_CLIENT_ATTRIB_STACK_DEPTH);
  floats("model-view matrix", GL_MODELVIEW_MATRIX, 16);
  floats("projection matrix", GL_PROJECTION_MATRIX, 16);

  enabled("vertex array", GL_VERTEX_ARRAY);
  enabled("normal array", GL_NORMAL_ARRAY);
  enabled("color array", GL_COLOR_ARRAY);
  ints("vertex array buffer", GL_VERTEX_ARRAY_BUFFER_BINDING);
  ints("normal array buffer", GL_NORMAL_ARRAY_BUFFER_BINDING);
  ints("color array buffer", GL_COLOR_ARRAY_BUFFER_BINDING);
  pointer("vertex array pointer", GL_VERTEX_ARRAY_POINTER);
  pointer("normal array pointer", GL_NORMAL_ARRAY_POINTER);
  pointer("color array pointer", GL_COLOR_ARRAY_POINTER);

  // Per-unit state: the active and client active units are read first and put back after.
  GLint active = 0, clientActive = 0, units = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientActive);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  s.values.emplace_back("active texture", std::vector<double>{double(active)});
  s.values.emplace_back("client active texture", std::vector<double>{double(clientActive)});
  for (GLint u = 0; u < units; ++u) {
    const std::string unit = "unit " + std::to_string(u) + " ";
    glActiveTexture(GL_TEXTURE0 + u);
    glClientActiveTexture(GL_TEXTURE0 + u);
    enabled(unit + "texture 1D", GL_TEXTURE_1D);
    enabled(unit + "texture 2D", GL_TEXTURE_2D);
    ints(unit + "binding 1D", GL_TEXTURE_BINDING_1D);
    ints(unit + "binding 2D", GL_TEXTURE_BINDING_2D);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    s.values.emplace_back(unit + "texture env mode", std::vector<double>{double(mode)});
    floats(unit + "texture matrix", GL_TEXTURE_MATRIX, 16);
    enabled(unit + "texture coord array", GL_TEXTURE_COORD_ARRAY);
    ints(unit + "texture coord array buffer", GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING);
    pointer(unit + "texture coord array pointer", GL_TEXTURE_COORD_ARRAY_POINTER);
  }
  glActiveTexture(static_cast<GLenum>(active));
  glClientActiveTexture(static_cast<GLenum>(clientActive));
  return s;
}

std::vector<std::string> difference(const GlState &a, const GlState &b) {
  std::vector<std::string> out;
  auto text = [](const std::vector<double> &v) {
    std::ostringstream s;
    for (size_t i = 0; i < v.size(); ++i) s << (i ? " " : "") << v[i];
    return s.str();
  };
  for (size_t i = 0; i < std::min(a.values.size(), b.values.size()); ++i)
    if (a.values[i].second != b.values[i].second)
      out.push_back(a.values[i].first + ": " + text(a.values[i].second) + " -> " + text(b.values[i].second));
  return out;
}

namespace {
void GLAPIENTRY collect(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar *message, const void *user) {
  if (type != GL_DEBUG_TYPE_ERROR && type != GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR) return;
  static_cast<std::vector<std::string> *>(const_cast<void *>(user))->push_back(message);
}
} // namespace

GlErrors::GlErrors() : context_(QGLContext::currentContext()) {
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!(GLEW_KHR_debug || GLEW_VERSION_4_3) || !glDebugMessageCallback) return;
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  glDebugMessageCallback(collect, &messages_);
  // Trusted only once it reports an error made on purpose.
  glEnable(0xFFFF);
  while (glGetError() != GL_NO_ERROR) {
  }
  debugOutput_ = !messages_.empty();
  messages_.clear();
  if (!debugOutput_) {
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);
  }
}

GlErrors::~GlErrors() {
  if (!debugOutput_) return;
  if (QGLContext::currentContext() != context_) const_cast<QGLContext *>(context_)->makeCurrent();
  glDebugMessageCallback(nullptr, nullptr);
  glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDisable(GL_DEBUG_OUTPUT);
}

std::vector<std::string> GlErrors::take() {
  if (QGLContext::currentContext() != context_) const_cast<QGLContext *>(context_)->makeCurrent();
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    char text[32];
    std::snprintf(text, sizeof text, "glGetError 0x%04x", e);
    messages_.push_back(text);
  }
  std::vector<std::string> out;
  out.swap(messages_);
  return out;
}

long firstNonFinite(const testsupport::FloatImage &img) {
  for (size_t i = 0; i < img.data.size(); ++i)
    if (!std::isfinite(img.data[i])) return static_cast<long>(i);
  return -1;
}

long residentKiB() {
  long pages = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

InstalledSplatting::InstalledSplatting(int width, int height, mrv::Graph *graph, bool scatter, bool install)
    : scatter_(scatter), window_(std::make_unique<testsupport::ViewWindow>(width, height, graph, scatter)) {
  if (install) installNew();
}

InstalledSplatting::~InstalledSplatting() {
  if (interactor_) removeInteractor(true);
}

void InstalledSplatting::installNew() {
  const std::string name = scatter_ ? "ScatterPlotSplatting" : "GraphSplattingInteractor";
  mrv::Plugin *plugin = mrv::PluginLister::instance()->createPlugin(name);
  auto *interactor = dynamic_cast<mrv::Interactor *>(plugin);
  if (!interactor) {
    delete plugin;
    throw std::runtime_error("no interactor plug-in named " + name);
  }
  interactor_.reset(interactor);
  interactor_->construct();
  window_->view()->setInteractor(interactor_.get());
}

GraphSplattingInteractorConfigWidget &InstalledSplatting::panel() {
  return *static_cast<GraphSplattingInteractorConfigWidget *>(interactor_->configurationWidget());
}

mrv::GraphSplattingInteractorComponent &InstalledSplatting::component() {
  mrv::Interactor *splatting = interactor_.get();
  if (scatter_) splatting = static_cast<mrv::ScatterPlotSplatting *>(splatting)->getComponent();
  auto *composite = static_cast<mrv::GraphSplattingInteractor *>(splatting);
  return *static_cast<mrv::GraphSplattingInteractorComponent *>(composite->components().back());
}

void InstalledSplatting::resize(int width, int height) {
  widget()->setFixedSize(width, height);
  QCoreApplication::processEvents();
}

void InstalledSplatting::removeInteractor(bool uninstallFirst) {
  if (uninstallFirst) window_->view()->setInteractor(nullptr);
  interactor_.reset();
}

bool waitUntilAllDraw(const std::vector<InstalledSplatting *> &views) {
  // One repaint each starts the start timer; each further one would only restart it.
  for (InstalledSplatting *v : views)
    if (!v->drew()) v->frame();
  return QTest::qWaitFor(
      [&] { return std::all_of(views.begin(), views.end(), [](InstalledSplatting *v) { return v->drew(); }); },
      20000);
}

void announce(GraphSplattingInteractorConfigWidget &panel) { Q_EMIT panel.configModified(); }

} // namespace reliability
