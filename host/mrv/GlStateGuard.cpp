#include "mrv/GlStateGuard.h"

namespace mrv {

GlStateGuard::GlStateGuard()
    : separateReadFramebuffer_(GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_blit) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Outside the attribute stack: the client state (arrays, client active unit, buffer bindings),
  // the bound framebuffers and the program.
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &drawFramebuffer_);
  readFramebuffer_ = drawFramebuffer_;
  if (separateReadFramebuffer_) glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &readFramebuffer_);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

GlStateGuard::~GlStateGuard() {
  bindSavedFramebuffers();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  glUseProgram(static_cast<GLuint>(program_));
}

void GlStateGuard::bindSavedFramebuffers() const {
  if (separateReadFramebuffer_) {
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(drawFramebuffer_));
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(readFramebuffer_));
  } else {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(drawFramebuffer_));
  }
}

} // namespace mrv
