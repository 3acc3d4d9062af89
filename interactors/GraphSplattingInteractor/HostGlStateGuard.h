// Saves the host's OpenGL state when a frame of the splatting begins and gives it back when the
// frame ends, on every way out of the frame.
#pragma once

#include <GL/glew.h>

namespace mrv {

class HostGlStateGuard {
public:
  // Saves all attributes, the client state, both matrices, the bound framebuffers and the
  // program; then starts the passes from unit 0 with no program and no texturing on.
  HostGlStateGuard();
  // Gives back, in reverse order, everything the constructor saved.
  ~HostGlStateGuard();
  HostGlStateGuard(const HostGlStateGuard &) = delete;
  HostGlStateGuard &operator=(const HostGlStateGuard &) = delete;

  // Binds the framebuffers the host was drawing into, for the passes that draw over the view.
  void bindHostFramebuffer() const;

private:
  bool separateReadFramebuffer_;
  GLint hostDrawFramebuffer_ = 0, hostReadFramebuffer_ = 0, hostProgram_ = 0;
};

} // namespace mrv
