// The host's state around a splatting frame: what the attribute stacks keep, and what they do
// not (framebuffer bindings, the program), saved and restored by hand.
#include "HostGlStateGuard.h"

#include <initializer_list>

namespace mrv {

HostGlStateGuard::HostGlStateGuard()
    : separateReadFramebuffer_(GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_blit) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Outside the attribute stack: the client state (arrays, client active unit, buffer bindings),
  // the bound framebuffer and the program. The host gets them back, and the splatting goes into
  // the framebuffer the host was drawing into; the host's program is off for the fixed-function
  // passes.
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &hostDrawFramebuffer_);
  if (separateReadFramebuffer_) glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &hostReadFramebuffer_);
  glGetIntegerv(GL_CURRENT_PROGRAM, &hostProgram_);
  glUseProgram(0);
  // The passes bind their inputs on the active unit and sample units 0 and 1, some through
  // fixed-function quads: start from unit 0 with no texturing the host left on (back at the pop).
  GLint textureUnits = 1;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  for (GLint unit = textureUnits - 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) glDisable(target);
  }
  glClientActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

HostGlStateGuard::~HostGlStateGuard() {
  // A frame that stopped early may have left one of its targets bound.
  bindHostFramebuffer();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  glPopClientAttrib();
  glUseProgram(static_cast<GLuint>(hostProgram_));
}

void HostGlStateGuard::bindHostFramebuffer() const {
  if (separateReadFramebuffer_) {
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(hostDrawFramebuffer_));
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(hostReadFramebuffer_));
  } else {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(hostDrawFramebuffer_));
  }
}

} // namespace mrv
