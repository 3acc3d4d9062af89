// The GL state a host relies on is the same after the component's frame as before it, for every
// combination of bump mapping, keep-graph and diffuse source, whether the host draws into its
// window or into a framebuffer object of its own with its program and buffers bound.
#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace reliability;
using testsupport::TestGraph;

namespace {

// Objects a host could have bound when it lets the interactor draw.
struct HostObjects {
  GLuint texture1D = 0, texture2D = 0, fbo = 0, fboTexture = 0, program = 0, arrayBuffer = 0, elementBuffer = 0;
  std::vector<float> clientColors = std::vector<float>(4 * 64, 0.5f);

  HostObjects(int w, int h) {
    // Opaque black: left enabled by the host on any unit the frame draws with, they would turn its
    // fixed-function quads black.
    const std::vector<unsigned char> black = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                              0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                              0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                              0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    glGenTextures(1, &texture1D);
    glBindTexture(GL_TEXTURE_1D, texture1D);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    glBindTexture(GL_TEXTURE_1D, 0);
    glGenTextures(1, &texture2D);
    glBindTexture(GL_TEXTURE_2D, texture2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    glGenTextures(1, &fboTexture);
    glBindTexture(GL_TEXTURE_2D, fboTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fboTexture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const char *source = "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    // Large enough for any index a draw with the host's arrays still enabled could reach.
    const std::vector<unsigned char> zeros(1 << 16, 0);
    glGenBuffers(1, &arrayBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(zeros.size()), zeros.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenBuffers(1, &elementBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(zeros.size()), zeros.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  ~HostObjects() {
    glDeleteFramebuffers(1, &fbo);
    GLuint textures[] = {texture1D, texture2D, fboTexture};
    glDeleteTextures(3, textures);
    glDeleteProgram(program);
    glDeleteBuffers(1, &arrayBuffer);
    glDeleteBuffers(1, &elementBuffer);
  }
};

// Sets a state unlike OpenGL's defaults and unlike what the frame sets: every value shows whether
// it was put back. The frame must compute the same field in it as in the host's usual state.
void setHostState(const HostObjects &o, int w, int h, bool offscreen) {
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBlendEquation(GL_FUNC_ADD);
  glBlendColor(0.1f, 0.2f, 0.3f, 0.4f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glClearDepth(0.25);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 3, 0x7F);
  glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
  glClearStencil(5);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LINE_SMOOTH);
  glViewport(3, 5, w - 7, h - 9);
  glClearColor(0.25f, 0.5f, 0.75f, 1.f);
  glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
  glLineWidth(2.f);
  glPointSize(3.f);
  glShadeModel(GL_FLAT);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_1D);
  glBindTexture(GL_TEXTURE_1D, o.texture1D);
  glActiveTexture(GL_TEXTURE2);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, o.texture2D);
  glActiveTexture(GL_TEXTURE3);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glClientActiveTexture(GL_TEXTURE1);
  const GLfloat projection[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -0.1f, 0, -0.3f, 0.2f, 0.1f, 1};
  const GLfloat modelview[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  if (!offscreen) return;
  glBindFramebuffer(GL_FRAMEBUFFER, o.fbo);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glUseProgram(o.program);
  glBindBuffer(GL_ARRAY_BUFFER, o.arrayBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, o.elementBuffer);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(4, GL_FLOAT, 0, o.clientColors.data());
  glBindBuffer(GL_ARRAY_BUFFER, o.arrayBuffer);
}

// Back to what the host's own frames expect, whatever the frame left.
void resetHostState() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glClientActiveTexture(GL_TEXTURE1);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glDisableClientState(GL_COLOR_ARRAY);
  glPopClientAttrib();
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

TEST(GlState, AFrameLeavesTheHostStateAsItFoundIt) {
  TestGraph g;
  std::vector<mrv::node> nodes;
  for (int i = 0; i < 12; ++i) nodes.push_back(g.node(float(i % 4) * 14 + 6, float(i / 4) * 14 + 6, 3, 3));
  for (int i = 0; i < 12; ++i) g.edge(nodes[i], nodes[(i * 5 + 3) % 12], 1.f, mrv::Color(30 * i, 200, 40, 255));
  const int W = 64, H = 48;
  InstalledSplatting v(W, H, g.graph.get(), false);
  ASSERT_TRUE(waitUntilAllDraw({&v}));
  GraphSplattingInteractorConfigWidget &panel = v.panel();
  // The range of each frame alone, so that a frame that saw an empty field shows.
  panel.adjustSplattingToZoomCB->setChecked(true);
  v.window().makeCurrent();
  GlErrors errors;
  const HostObjects host(W, H);

  struct Source {
    const char *name;
    QRadioButton *button;
  };
  const Source sources[] = {{"density colours", panel.densityColorMappingRB},
                            {"graph colours", panel.graphColorsRB},
                            {"mean graph colours", panel.meanGraphColorsRB}};
  for (const bool offscreen : {false, true})
    for (const bool bump : {false, true})
      for (const bool keep : {false, true})
        for (const Source &source : sources) {
          SCOPED_TRACE(std::string(offscreen ? "into the host's framebuffer object" : "into the window") +
                       (bump ? ", bump mapping" : ", colour mapping") + (keep ? ", keeping the graph" : "") + ", " +
                       source.name);
          panel.bumpmapGB->setChecked(bump);
          panel.keepGraphImageCB->setChecked(keep);
          source.button->setChecked(true);
          announce(panel);

          v.window().makeCurrent();
          ASSERT_TRUE(v.component().draw(v.widget()));
          const auto usual = v.component().lastFrame();
          ASSERT_GT(usual.max, usual.min);
          glMatrixMode(GL_MODELVIEW);
          glPushMatrix();
          glMatrixMode(GL_PROJECTION);
          glPushMatrix();
          glPushAttrib(GL_ALL_ATTRIB_BITS);
          glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
          setHostState(host, W, H, offscreen);
          if (offscreen) {
            glClear(GL_COLOR_BUFFER_BIT);
          }
          EXPECT_EQ(errors.take(), std::vector<std::string>()) << "setting the host state";
          const GlState before = GlState::capture();

          ASSERT_TRUE(v.component().draw(v.widget()));
          EXPECT_EQ(errors.take(), std::vector<std::string>()) << "the frame";
          EXPECT_EQ(difference(before, GlState::capture()), std::vector<std::string>());
          EXPECT_EQ(v.component().lastFrame().min, usual.min) << "the field's range";
          EXPECT_EQ(v.component().lastFrame().max, usual.max) << "the field's range";
          if (offscreen) {
            // The splatting went where the host draws: its framebuffer object, now no longer
            // holding only its clear colour.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, host.fbo);
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            const testsupport::FloatImage target = testsupport::readFramebuffer(W, H);
            int changed = 0;
            for (int y = 0; y < H; ++y)
              for (int x = 0; x < W; ++x) changed += std::fabs(target.at(x, y)[0] - 0.25f) > 0.02f;
            EXPECT_GT(changed, W * H / 4) << "pixels of the host's framebuffer object the frame drew";
          }
          resetHostState();
          EXPECT_EQ(errors.take(), std::vector<std::string>()) << "resetting the host state";
        }
}

} // namespace
