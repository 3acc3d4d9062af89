// The splatting component's render targets: formats and attachments of the four targets and
// their added textures, the completeness check, and the release in the context that made them.
#include "SplattingRenderTargets.h"

#include "mrv/GlMainWidget.h"

#include <QGLFramebufferObject>

#include <cmath>
#include <cstdio>
#include <utility>

namespace mrv {

namespace {

SplattingRenderTargets::TargetHook &targetHook() {
  static SplattingRenderTargets::TargetHook hook;
  return hook;
}

// A texture of the bound framebuffer object on one of its added colour attachments.
GLuint addAttachedTexture(int w, int h, GLint internalFormat, GLenum type, GLenum attachment) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, type, nullptr);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, tex, 0);
  return tex;
}

void deleteTexture(GLuint &tex) {
  if (tex) glDeleteTextures(1, &tex);
  tex = 0;
}

const char *statusName(GLenum status) {
  switch (status) {
  case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
  case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
  case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
  case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS";
  case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
  case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
  case GL_FRAMEBUFFER_UNSUPPORTED_EXT: return "GL_FRAMEBUFFER_UNSUPPORTED";
  case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
  case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
  case 0: return "no status (the framebuffer could not be queried)";
  default: return "unknown status";
  }
}

// Empty when the bound target is complete; else the target's name and the driver's status.
std::string completeness(const char *member) {
  if (const SplattingRenderTargets::TargetHook &hook = targetHook()) hook(member);
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return {};
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", status);
  return std::string("the render target ") + member + " is incomplete: " + statusName(status) + " (" + code + ")";
}

} // namespace

SplattingTargetSet::SplattingTargetSet() = default;
SplattingTargetSet::~SplattingTargetSet() = default;

void SplattingRenderTargets::setTargetHook(TargetHook hook) { targetHook() = std::move(hook); }

bool SplattingRenderTargets::exists() const { return set_.fboDiffuseHeightAndNormalMap != nullptr; }
int SplattingRenderTargets::width() const { return exists() ? set_.fboDiffuseHeightAndNormalMap->width() : 0; }
int SplattingRenderTargets::height() const { return exists() ? set_.fboDiffuseHeightAndNormalMap->height() : 0; }

int SplattingRenderTargets::reductionSize(int width, int height) {
  // Rounding to single precision before the split makes exact powers of two yield themselves.
  const float maxLogSize =
      static_cast<float>(std::max(std::log(static_cast<double>(height)) / std::log(2.0),
                                  std::log(static_cast<double>(width)) / std::log(2.0)));
  double intpart = 0;
  const double fractpart = std::modf(static_cast<double>(maxLogSize), &intpart);
  float exponent = static_cast<float>(intpart);
  if (fractpart != 0) exponent += 1;
  return static_cast<int>(std::pow(2.0f, exponent));
}

std::string SplattingRenderTargets::create(GlMainWidget *widget, int width, int height) {
  widget_ = widget;
  widget->makeCurrent();
  SplattingTargetSet &t = set_;
  t.fboDensityAndSplatField = std::make_unique<QGLFramebufferObject>(
      width, height, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
  t.fboDiffuseHeightAndNormalMap =
      std::make_unique<QGLFramebufferObject>(width, height, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
  const int fboReductionInitSize = reductionSize(width, height);
  t.fboReduction = std::make_unique<QGLFramebufferObject>(fboReductionInitSize, fboReductionInitSize,
                                                          QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
  t.fboColorSplatting = std::make_unique<QGLFramebufferObject>(
      width, height, QGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D);
  // Qt deletes a target it cannot complete (a texture or buffer too large for the driver) and
  // would bind the default framebuffer in its place, whose completeness says nothing.
  const std::pair<const char *, const QGLFramebufferObject *> made[] = {
      {"fboDensityAndSplatField", t.fboDensityAndSplatField.get()},
      {"fboDiffuseHeightAndNormalMap", t.fboDiffuseHeightAndNormalMap.get()},
      {"fboReduction", t.fboReduction.get()},
      {"fboColorSplatting", t.fboColorSplatting.get()}};
  for (const auto &[member, fbo] : made) {
    if (fbo->isValid()) continue;
    const std::string size = std::to_string(fbo->width()) + "x" + std::to_string(fbo->height());
    release();
    return std::string("the render target ") + member + " (" + size +
           ") is incomplete: the OpenGL implementation could not make it";
  }

  std::string failure;
  const auto check = [&failure](const char *member) {
    if (failure.empty()) failure = completeness(member);
  };
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  t.reductionTex1Id = t.fboReduction->texture();
  t.fboReduction->bind();
  t.reductionTex2Id =
      addAttachedTexture(fboReductionInitSize, fboReductionInitSize, GL_RGBA32F, GL_FLOAT, GL_COLOR_ATTACHMENT1_EXT);
  check("fboReduction");
  t.fboReduction->release();

  t.densityTexId = t.fboDensityAndSplatField->texture();
  t.fboDensityAndSplatField->bind();
  t.splatFieldFirstPassTexId = addAttachedTexture(width, height, GL_RGBA32F, GL_FLOAT, GL_COLOR_ATTACHMENT1_EXT);
  t.splatFieldTexId = addAttachedTexture(width, height, GL_RGBA32F, GL_FLOAT, GL_COLOR_ATTACHMENT2_EXT);
  t.colorSumTexId = addAttachedTexture(width, height, GL_RGBA32F, GL_FLOAT, GL_COLOR_ATTACHMENT3_EXT);
  check("fboDensityAndSplatField");
  t.fboDensityAndSplatField->release();

  t.diffuseMapTexId = t.fboDiffuseHeightAndNormalMap->texture();
  t.fboDiffuseHeightAndNormalMap->bind();
  t.heightMapTexId = addAttachedTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT1_EXT);
  t.normalMapTexId = addAttachedTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT2_EXT);
  check("fboDiffuseHeightAndNormalMap");
  t.fboDiffuseHeightAndNormalMap->release();

  t.edgesRenderingTexId = t.fboColorSplatting->texture();
  t.fboColorSplatting->bind();
  t.colorSplattingFirstPassTexId =
      addAttachedTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT1_EXT);
  t.colorSplattingTexId = addAttachedTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT2_EXT);
  check("fboColorSplatting");
  t.fboColorSplatting->release();
  glPopAttrib();

  if (!failure.empty()) release();
  return failure;
}

void SplattingRenderTargets::release() {
  SplattingTargetSet &t = set_;
  const bool any = t.fboDensityAndSplatField || t.fboDiffuseHeightAndNormalMap || t.fboReduction || t.fboColorSplatting;
  if (!any) return;
  // Framebuffer objects belong to the context they were made in, not to the share group.
  if (widget_) widget_->makeCurrent();
  else GlMainWidget::getFirstQGLWidget()->makeCurrent();
  deleteTexture(t.splatFieldFirstPassTexId);
  deleteTexture(t.splatFieldTexId);
  deleteTexture(t.colorSumTexId);
  t.fboDensityAndSplatField.reset();
  deleteTexture(t.heightMapTexId);
  deleteTexture(t.normalMapTexId);
  t.fboDiffuseHeightAndNormalMap.reset();
  deleteTexture(t.reductionTex2Id);
  t.fboReduction.reset();
  deleteTexture(t.colorSplattingFirstPassTexId);
  deleteTexture(t.colorSplattingTexId);
  t.fboColorSplatting.reset();
  // The own textures went with their targets: their names must not outlive them either.
  t.densityTexId = t.diffuseMapTexId = t.reductionTex1Id = t.edgesRenderingTexId = 0;
  widget_ = nullptr;
}

} // namespace mrv
