// The state guard gives back the bindings that the attribute stacks do not hold: the draw and
// the read framebuffer (apart or one), the program and, through the bound framebuffer, its read
// buffer; and it binds the saved framebuffers again on demand inside the scope.
#include "support/GlTestSupport.h"

#include "mrv/GlStateGuard.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

GLint integer(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// Four framebuffers of two colour attachments each, and two programs.
struct Objects {
  GLuint textures[8] = {}, framebuffers[4] = {}, programs[2] = {};
  Objects() {
    glGenTextures(8, textures);
    for (GLuint t : textures) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(4, framebuffers);
    for (int i = 0; i < 4; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[2 * i], 0);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[2 * i + 1], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const char *source = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    for (GLuint &p : programs) {
      const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      p = glCreateProgram();
      glAttachShader(p, shader);
      glLinkProgram(p);
      glDeleteShader(shader);
    }
  }
  ~Objects() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glDeleteFramebuffers(4, framebuffers);
    glDeleteTextures(8, textures);
    for (GLuint p : programs) glDeleteProgram(p);
  }
};

TEST(GlStateGuard, GivesBackTheFramebuffersTheirReadBufferAndTheProgram) {
  TestGraph g;
  ViewWindow window(16, 16, g.graph.get());
  window.makeCurrent();
  const Objects o;
  struct Row {
    const char *name;
    int draw, read; // indices into the framebuffers, -1 for the window's
  };
  const Row rows[] = {{"the window's", -1, -1}, {"one for both", 0, 0}, {"drawn into one, read from another", 0, 1}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const GLint draw = r.draw < 0 ? 0 : static_cast<GLint>(o.framebuffers[r.draw]);
    const GLint read = r.read < 0 ? 0 : static_cast<GLint>(o.framebuffers[r.read]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    const GLint readBuffer = read ? GL_COLOR_ATTACHMENT1 : integer(GL_READ_BUFFER);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glUseProgram(o.programs[0]);
    {
      const mrv::GlStateGuard guard;
      EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), draw) << "the guard changes nothing";
      EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), read) << "the guard changes nothing";
      EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(o.programs[0])) << "the guard changes nothing";
      // What a pass of its own does: other targets, another program, another read buffer.
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.framebuffers[2]);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, o.framebuffers[3]);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glUseProgram(o.programs[1]);
      guard.bindSavedFramebuffers();
      EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), draw);
      EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), read);
      glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffers[3]);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), draw);
    EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), read);
    EXPECT_EQ(integer(GL_READ_BUFFER), readBuffer);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(o.programs[0]));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

} // namespace
