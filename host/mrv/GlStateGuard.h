// Saves the OpenGL state of the current context when code draws with state of its own inside
// someone else's frame (an interactor over the host's scene, a GPU computation inside the
// viewer), and gives it back on every way out of the scope.
#pragma once

#include <GL/glew.h>

namespace mrv {

class GlStateGuard {
public:
  // Saves all attributes and client attributes, the projection and model-view matrices, the
  // bound draw and read framebuffers and the program; leaves everything as it was.
  GlStateGuard();
  // Gives back, in reverse order, everything the constructor saved: the framebuffers first, as
  // the draw and read buffers the attribute stack restores belong to the bound framebuffer.
  ~GlStateGuard();
  GlStateGuard(const GlStateGuard &) = delete;
  GlStateGuard &operator=(const GlStateGuard &) = delete;

  // Binds again the draw and read framebuffers that were bound when the guard was made, for
  // drawing into them before the scope ends.
  void bindSavedFramebuffers() const;

  GLuint savedDrawFramebuffer() const { return static_cast<GLuint>(drawFramebuffer_); }
  GLuint savedReadFramebuffer() const { return static_cast<GLuint>(readFramebuffer_); }

private:
  // Whether this OpenGL binds draw and read framebuffers apart; without it one binding is both.
  bool separateReadFramebuffer_;
  GLint drawFramebuffer_ = 0, readFramebuffer_ = 0, program_ = 0;
};

} // namespace mrv
