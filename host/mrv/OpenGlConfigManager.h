// Process-wide OpenGL settings of the host, and the material helper.
#pragma once

#include "mrv/Color.h"

#include <string>

namespace mrv {

class OpenGlConfigManager {
public:
  static OpenGlConfigManager &getInst();

  void setAntiAliasing(bool on) { antiAliasing_ = on; }
  bool getAntiAliasing() const { return antiAliasing_; }

  // Needs a current context.
  bool isExtensionSupported(const std::string &name) const;
  int maxTextureSize() const;
  int maxViewportWidth() const;
  int maxViewportHeight() const;

private:
  OpenGlConfigManager() = default;
  bool antiAliasing_ = false;
};

// Sets the current colour used by unlit, untextured or modulated drawing.
void setMaterial(const Color &color);

} // namespace mrv
