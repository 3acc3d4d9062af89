#include "mrv/OpenGlConfigManager.h"

#include <GL/glew.h>

#include <cstring>

namespace mrv {

OpenGlConfigManager &OpenGlConfigManager::getInst() {
  static OpenGlConfigManager inst;
  return inst;
}

bool OpenGlConfigManager::isExtensionSupported(const std::string &name) const {
  return glewIsSupported(name.c_str()) == GL_TRUE;
}

int OpenGlConfigManager::maxTextureSize() const {
  GLint v = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  return v;
}

int OpenGlConfigManager::maxViewportWidth() const {
  GLint v[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, v);
  return v[0];
}

int OpenGlConfigManager::maxViewportHeight() const {
  GLint v[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, v);
  return v[1];
}

void setMaterial(const Color &c) {
  glColor4ub(c.getR(), c.getG(), c.getB(), c.getA());
  const GLfloat f[4] = {c.getR() / 255.f, c.getG() / 255.f, c.getB() / 255.f, c.getA() / 255.f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, f);
}

} // namespace mrv
