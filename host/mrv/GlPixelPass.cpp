#include "mrv/GlPixelPass.h"

#include <GL/glew.h>

namespace mrv {

void loadPixelProjection(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void drawTexturedRectangle(float width, float height, float s, float t) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(s, 0);
  glVertex2f(width, 0);
  glTexCoord2f(s, t);
  glVertex2f(width, height);
  glTexCoord2f(0, t);
  glVertex2f(0, height);
  glEnd();
}

} // namespace mrv
