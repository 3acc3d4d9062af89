// What a frame draws with and leaves behind that no image alone shows: the plain display's
// blending over a coloured background, the format and sampling of every texture, the stencil
// and smoothing state while the passes run, the restriction in the edge colour pass, and the
// texture names a release leaves.
#include "support/SplattingFixture.h"

#include "mrv/ColorScale.h"
#include "mrv/GlProfiler.h"
#include "mrv/GlScene.h"
#include "mrv/OpenGlConfigManager.h"

#include <QGLFramebufferObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Runs a check at the start and end of every pass of every frame while it lives.
class PassObserver {
public:
  explicit PassObserver(mrv::GlProfiler::Observer check) { mrv::GlProfiler::instance().setObserver(std::move(check)); }
  ~PassObserver() { mrv::GlProfiler::instance().setObserver(nullptr); }
};

GLint integer(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// The plain display blends the colour-mapped image over the cleared view: at a covered pixel of
// colour c and alpha a the view shows c·a + background·(1 − a).
TEST(RendererState, PlainDisplayBlendsTheTranslucentScaleOverTheBackground) {
  const int w = 48, h = 32;
  TestGraph g;
  g.edge(g.node(8, 16, 2, 2), g.node(40, 16, 2, 2), 4.f);
  auto v = startDrawing(w, h, g.graph.get());
  const mrv::Color background(40, 90, 170, 255);
  v->window().widget()->getScene()->setBackgroundColor(background);
  v->panel().bumpmapGB->setChecked(false);
  v->panel().applyColorScale(mrv::ColorScale({mrv::Color(250, 20, 0, 96), mrv::Color(230, 240, 10, 160)}, true));
  const QImage shown = v->window().widget()->grabImage();
  v->window().makeCurrent();
  ASSERT_TRUE(v->component().lastFrame().drawn);
  const FloatImage diffuse = readTexture(v->probe().diffuseMapTexId(), w, h);
  int covered = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float *d = diffuse.at(x, y);
      const float a = d[3];
      covered += a > 0.f;
      const QColor got = shown.pixelColor(x, h - 1 - y);
      const int gotRgb[3] = {got.red(), got.green(), got.blue()};
      for (int k = 0; k < 3; ++k) {
        const float expected = 255.f * d[k] * a + static_cast<float>(background[k]) * (1.f - a);
        // One 8-bit step for the two roundings; a wrong factor is off by tens of steps here.
        ASSERT_NEAR(gotRgb[k], expected, 1.01f) << "pixel (" << x << ", " << y << ") channel " << k;
      }
    }
  EXPECT_GT(covered, 100) << "the fixture covers too little to tell blendings apart";
}

// Every texture a frame uses: internal format, size, filters and wrap. The targets' own textures
// take the framebuffer class's sampling, read here from a reference target made alike.
TEST(RendererState, EveryTextureHasItsFormatSizeAndSampling) {
  const int w = 37, h = 23, S = 64;
  TestGraph g;
  g.edge(g.node(5, 5, 2, 2), g.node(30, 18, 2, 2), 1.f);
  auto v = startDrawing(w, h, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  v->window().makeCurrent();
  GLint ownFilter = 0, ownWrap = 0;
  {
    QGLFramebufferObject reference(8, 8, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, reference.texture());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &ownFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &ownWrap);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  struct Row {
    const char *name;
    GLuint tex;
    GLint format, width, height, filter, wrap;
  };
  const Row rows[] = {
      {"densityTexId", p.densityTexId(), GL_RGBA32F, w, h, ownFilter, ownWrap},
      {"splatFieldFirstPassTexId", p.splatFieldFirstPassTexId(), GL_RGBA32F, w, h, GL_NEAREST, GL_CLAMP},
      {"splatFieldTexId", p.splatFieldTexId(), GL_RGBA32F, w, h, GL_NEAREST, GL_CLAMP},
      {"colorSumTexId", p.colorSumTexId(), GL_RGBA32F, w, h, GL_NEAREST, GL_CLAMP},
      {"diffuseMapTexId", p.diffuseMapTexId(), GL_RGBA8, w, h, ownFilter, ownWrap},
      {"heightMapTexId", p.heightMapTexId(), GL_RGBA8, w, h, GL_NEAREST, GL_CLAMP},
      {"normalMapTexId", p.normalMapTexId(), GL_RGBA8, w, h, GL_NEAREST, GL_CLAMP},
      {"reductionTex1Id", p.reductionTex1Id(), GL_RGBA32F, S, S, ownFilter, ownWrap},
      {"reductionTex2Id", p.reductionTex2Id(), GL_RGBA32F, S, S, GL_NEAREST, GL_CLAMP},
      {"edgesRenderingTexId", p.edgesRenderingTexId(), GL_RGBA8, w, h, ownFilter, ownWrap},
      {"colorSplattingFirstPassTexId", p.colorSplattingFirstPassTexId(), GL_RGBA8, w, h, GL_NEAREST, GL_CLAMP},
      {"colorSplattingTexId", p.colorSplattingTexId(), GL_RGBA8, w, h, GL_NEAREST, GL_CLAMP},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(glIsTexture(r.tex));
    glBindTexture(GL_TEXTURE_2D, r.tex);
    GLint format = 0, width = 0, height = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(format, r.format) << std::hex << "0x" << format;
    EXPECT_EQ(width, r.width);
    EXPECT_EQ(height, r.height);
    EXPECT_EQ(minFilter, r.filter);
    EXPECT_EQ(magFilter, r.filter);
    EXPECT_EQ(wrapS, r.wrap);
    EXPECT_EQ(wrapT, r.wrap);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The state the passes draw with, whatever the host left on: no smoothing and no anti-aliasing
// in the density pass; a stencil buffer cleared to all ones, the replace operation and the
// stencil test in the plain display.
TEST(RendererState, PassesDrawWithoutSmoothingAndThePlainDisplayWithTheStencil) {
  const int w = 40, h = 30;
  TestGraph g;
  g.edge(g.node(5, 5, 2, 2), g.node(35, 25, 2, 2), 1.f);
  auto v = startDrawing(w, h, g.graph.get());
  v->panel().bumpmapGB->setChecked(false);
  mrv::GraphSplattingInteractorComponent &c = v->component();
  mrv::GlMainWidget *widget = v->window().widget();

  std::map<std::string, double> seen;
  // The host's own choices before the frame: everything the passes must not inherit.
  const auto hostFrame = [&] {
    v->window().makeCurrent();
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glDisable(GL_STENCIL_TEST);
    glClearStencil(0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glClear(GL_STENCIL_BUFFER_BIT);
    mrv::OpenGlConfigManager::getInst().setAntiAliasing(true);
    // Every pass runs: the unchanged view would otherwise reuse its field.
    c.discardKeptField();
    ASSERT_TRUE(c.draw(widget));
  };
  {
    PassObserver density([&](const std::string &pass, bool begins) {
      if (pass != "density" || begins) return;
      seen["line smoothing"] = glIsEnabled(GL_LINE_SMOOTH);
      seen["polygon smoothing"] = glIsEnabled(GL_POLYGON_SMOOTH);
      seen["anti-aliasing"] = mrv::OpenGlConfigManager::getInst().getAntiAliasing();
    });
    hostFrame();
  }
  {
    // The display's own quad replaces the stencil where it draws: the clear is read before it.
    PassObserver display([&](const std::string &pass, bool begins) {
      if (pass != "display") return;
      if (!begins) {
        seen["stencil test"] = glIsEnabled(GL_STENCIL_TEST);
        return;
      }
      seen["stencil fail"] = integer(GL_STENCIL_FAIL);
      seen["stencil depth fail"] = integer(GL_STENCIL_PASS_DEPTH_FAIL);
      seen["stencil pass"] = integer(GL_STENCIL_PASS_DEPTH_PASS);
      GLubyte stencil = 0;
      glReadPixels(w / 2, h / 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
      seen["stencil value"] = stencil;
    });
    hostFrame();
  }
  const std::map<std::string, double> expected = {
      {"line smoothing", 0},      {"polygon smoothing", 0},         {"anti-aliasing", 0},
      {"stencil test", 1},        {"stencil fail", GL_KEEP},        {"stencil depth fail", GL_KEEP},
      {"stencil pass", GL_REPLACE}, {"stencil value", (1 << integer(GL_STENCIL_BITS)) - 1},
  };
  ASSERT_EQ(integer(GL_STENCIL_BITS), 8) << "the view's format has no 8-bit stencil buffer";
  EXPECT_EQ(seen, expected);
}

// An edge with neither end on screen but crossing it is left out of the colour pass too when
// the restriction is on, for both graph-colour sources.
TEST(RendererState, TheRestrictionAlsoHoldsInTheEdgeColourPass) {
  const int w = 80, h = 60;
  TestGraph g;
  g.edge(g.node(-40, 30, 2, 2), g.node(w + 40, 30, 2, 2), 1.f, mrv::Color(0, 0, 255, 255));
  auto v = startDrawing(w, h, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  struct Row {
    bool mean;
    bool restriction;
  };
  for (const Row r : {Row{false, true}, Row{false, false}, Row{true, true}, Row{true, false}}) {
    SCOPED_TRACE(::testing::Message() << (r.mean ? "mean colours" : "graph colours") << ", restriction "
                                      << r.restriction);
    v->panel().edgeSplattingRB->click();
    (r.mean ? v->panel().meanGraphColorsRB : v->panel().graphColorsRB)->click();
    v->panel().edgeSplattingRestrictionCB->setChecked(r.restriction);
    v->frame();
    v->window().makeCurrent();
    const FloatImage colours = readTexture(r.mean ? p.colorSumTexId() : p.edgesRenderingTexId(), w, h);
    int coloured = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) coloured += colours.at(x, y)[2] > 0.f;
    if (r.restriction) EXPECT_EQ(coloured, 0) << saveImage("restricted_colour_pass", colours);
    else EXPECT_GE(coloured, w) << "the fixture's edge does not reach the colour pass";
  }
}

// A release zeroes every name it deleted, so a second release deletes nothing that another
// object was given under a reused name since.
TEST(RendererState, AReleaseZeroesItsNamesAndASecondDeletesNothing) {
  TestGraph g;
  g.node(10, 10, 4, 4);
  auto v = startDrawing(32, 24, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  v->window().makeCurrent();
  p.destroyFrameBuffers();
  const GLuint names[] = {p.densityTexId(),       p.splatFieldFirstPassTexId(),     p.splatFieldTexId(),
                          p.colorSumTexId(),      p.diffuseMapTexId(),              p.heightMapTexId(),
                          p.normalMapTexId(),     p.reductionTex1Id(),              p.reductionTex2Id(),
                          p.edgesRenderingTexId(), p.colorSplattingFirstPassTexId(), p.colorSplattingTexId()};
  for (GLuint n : names) EXPECT_EQ(n, 0u);
  EXPECT_EQ(p.fboDensity(), nullptr);
  EXPECT_EQ(p.fboReduction(), nullptr);
  // GL hands freed names out again: these may be the ones just deleted.
  std::vector<GLuint> others(16);
  glGenTextures(static_cast<GLsizei>(others.size()), others.data());
  for (GLuint t : others) glBindTexture(GL_TEXTURE_2D, t);
  glBindTexture(GL_TEXTURE_2D, 0);
  p.destroyFrameBuffers();
  v->window().makeCurrent();
  for (GLuint t : others) EXPECT_TRUE(glIsTexture(t)) << t << " was deleted by the second release";
  glDeleteTextures(static_cast<GLsizei>(others.size()), others.data());
  v->frame();
  EXPECT_TRUE(v->window().widget()->lastFrameInteractorDrew()) << "the next frame did not build the targets again";
}

} // namespace

namespace {

// Framebuffers, a pack buffer and pixel packing of a caller, bound in the current context.
struct CallerReadState {
  GLuint textures[3] = {0, 0, 0}, framebuffers[2] = {0, 0}, packBuffer = 0;

  CallerReadState() {
    glGenTextures(3, textures);
    for (GLuint t : textures) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[2], 0);
    // Drawn into one, read from the other's second attachment.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    glGenBuffers(1, &packBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, 256, nullptr, GL_STREAM_READ);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 3);
  }
  ~CallerReadState() {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &packBuffer);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(3, textures);
  }
};

} // namespace

// A hover readout reads the right texel and gives back the caller's context with its
// framebuffers, read buffer and pixel packing, whichever view's context that is.
TEST(RendererState, AFieldReadoutGivesBackTheCurrentContextAndItsState) {
  const int w = 40, h = 30;
  TestGraph g, other;
  g.edge(g.node(6, 15, 2, 2), g.node(34, 15, 2, 2), 3.f);
  other.edge(other.node(4, 4, 2, 2), other.node(20, 16, 2, 2), 1.f);
  auto a = startDrawing(w, h, g.graph.get());
  auto b = startDrawing(24, 20, other.graph.get());
  a->window().makeCurrent();
  const FloatImage field = readTexture(a->component().texture(mrv::GraphSplattingInteractorComponent::Texture::Field), w, h);
  ASSERT_GT(field.at(20, 15)[0], 0.f);

  const struct {
    const char *name;
    SplattingView *caller;
  } rows[] = {{"its own context", a.get()}, {"another view's context", b.get()}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    r.caller->window().makeCurrent();
    const QGLContext *context = QGLContext::currentContext();
    const CallerReadState caller;
    for (const auto &p : {std::make_pair(20, 15), std::make_pair(6, 15), std::make_pair(0, 0), std::make_pair(w - 1, h - 1)})
      EXPECT_EQ(a->component().fieldValueAt(p.first, p.second), field.at(p.first, p.second)[0])
          << "pixel " << p.first << ", " << p.second;
    EXPECT_EQ(QGLContext::currentContext(), context) << "current context";
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(caller.framebuffers[0]));
    EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(caller.framebuffers[1]));
    EXPECT_EQ(integer(GL_READ_BUFFER), GL_COLOR_ATTACHMENT1);
    EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(caller.packBuffer));
    EXPECT_EQ(integer(GL_PACK_SKIP_PIXELS), 3);
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 1);
  }
}
