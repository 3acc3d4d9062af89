// GL resource accounting: interactors of both kinds, several at once, created, drawn with
// changing settings, resized, given a new graph and destroyed by either path, leave behind no
// texture, framebuffer, renderbuffer, program or buffer in the shared context or in any view's.
#include "ReliabilitySupport.h"

#include "mrv/GlShaderProgram.h"

#include <QGLContext>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace reliability;
using testsupport::TestGraph;

namespace {

void buildGraph(TestGraph &g) {
  std::vector<mrv::node> nodes;
  for (int i = 0; i < 24; ++i)
    nodes.push_back(g.node(float(i % 6) * 9 + 3, float(i / 6) * 11 + 4, 3, 3, mrv::Color(40 * (i % 6), 90, 200, 255)));
  for (int i = 0; i < 24; ++i)
    g.edge(nodes[i], nodes[(i * 7 + 5) % 24], 0.8f, mrv::Color(255, 20 * (i % 12), 0, 255));
}

struct Probe {
  GlObjects shared;
  std::vector<GlObjects> views;
};

Probe probeAll(const std::vector<std::unique_ptr<InstalledSplatting>> &views) {
  Probe p;
  mrv::GlMainWidget::getFirstQGLWidget()->makeCurrent();
  p.shared = GlObjects::probe();
  for (const auto &v : views) {
    v->window().makeCurrent();
    p.views.push_back(GlObjects::probe());
  }
  return p;
}

void expectSame(const Probe &before, const Probe &after, const std::string &when) {
  EXPECT_EQ(difference(before.shared, after.shared), "") << when << ", shared context";
  for (size_t k = 0; k < before.views.size(); ++k)
    EXPECT_EQ(difference(before.views[k], after.views[k]), "") << when << ", context of view " << k;
}

TEST(GlResources, InteractorCyclesLeaveNoObjectBehind) {
  TestGraph g;
  buildGraph(g);
  std::vector<std::unique_ptr<InstalledSplatting>> views;
  views.push_back(std::make_unique<InstalledSplatting>(64, 48, g.graph.get(), false, false));
  views.push_back(std::make_unique<InstalledSplatting>(72, 40, g.graph.get(), false, false));
  views.push_back(std::make_unique<InstalledSplatting>(56, 56, g.graph.get(), true, false));
  for (auto &v : views) v->frame();
  const Probe hostOnly = probeAll(views);
  const int programsHostOnly = mrv::GlShaderProgram::liveCount();

  // A bump-mapped frame makes the interactor's lighting quad, two buffers: they go with the
  // interactor, like everything else it made.
  views[0]->installNew();
  views[0]->panel().bumpmapGB->setChecked(true);
  announce(views[0]->panel());
  ASSERT_TRUE(waitUntilAllDraw({views[0].get()}));
  views[0]->frame();
  mrv::GlMainWidget::getFirstQGLWidget()->makeCurrent();
  EXPECT_GE(GlObjects::probe().buffers.size(), hostOnly.shared.buffers.size() + 2) << "the quad's buffers are seen";
  views[0]->removeInteractor(true);
  const Probe baseline = probeAll(views);
  expectSame(hostOnly, baseline, "after a bump-mapped interactor went");
  EXPECT_EQ(mrv::GlShaderProgram::liveCount(), programsHostOnly);

  const int cycles = 4;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    std::vector<InstalledSplatting *> all;
    for (auto &v : views) {
      v->installNew();
      GraphSplattingInteractorConfigWidget &p = v->panel();
      p.bumpmapGB->setChecked(cycle % 2 == 1);
      (cycle % 3 == 0 ? p.densityColorMappingRB : cycle % 3 == 1 ? p.graphColorsRB : p.meanGraphColorsRB)
          ->setChecked(true);
      p.diffuseRadiusSP->setValue(5 + cycle);
      announce(p);
      all.push_back(v.get());
    }
    ASSERT_TRUE(waitUntilAllDraw(all));
    for (auto &v : views) v->frame();

    // The probe sees what the interactors hold now: it is not blind to their objects.
    const Probe drawing = probeAll(views);
    EXPECT_GT(drawing.shared.textures.size(), baseline.shared.textures.size());
    for (size_t k = 0; k < views.size(); ++k)
      EXPECT_GT(drawing.views[k].framebuffers.size(), baseline.views[k].framebuffers.size()) << "view " << k;
    EXPECT_GT(mrv::GlShaderProgram::liveCount(), programsHostOnly);

    for (size_t k = 0; k < views.size(); ++k) {
      const int w = views[k]->widget()->width(), h = views[k]->widget()->height();
      views[k]->resize(w + 1, h);
      views[k]->frame();
      views[k]->resize(w + 9, h + 5);
      views[k]->frame();
      views[k]->resize(w, h);
      views[k]->frame();
    }
    // A new graph is a view change: the grey scale and input data are made again.
    if (cycle == 2) {
      for (auto &v : views) v->window().view()->setGraph(g.graph.get());
      ASSERT_TRUE(waitUntilAllDraw(all));
    }
    // Both ways an interactor goes: uninstalled first (its view is gone when it is deleted), or
    // deleted while installed.
    for (size_t k = 0; k < views.size(); ++k) views[k]->removeInteractor((cycle + int(k)) % 2 == 0);
  }

  for (auto &v : views) v->frame();
  expectSame(baseline, probeAll(views), "after every interactor went");
  EXPECT_EQ(mrv::GlShaderProgram::liveCount(), programsHostOnly);
}

// The render targets are objects of the widget's context: they go when the interactor leaves the
// view, in that context, not later from whichever context is current when it is deleted.
TEST(GlResources, UninstallingReleasesTheRenderTargetsInTheViewsContext) {
  TestGraph g;
  buildGraph(g);
  InstalledSplatting v(64, 48, g.graph.get(), false, false);
  v.frame();
  v.window().makeCurrent();
  const GlObjects hostOnly = GlObjects::probe();
  v.installNew();
  ASSERT_TRUE(waitUntilAllDraw({&v}));
  v.window().makeCurrent();
  EXPECT_GT(GlObjects::probe().framebuffers.size(), hostOnly.framebuffers.size());

  v.window().view()->setInteractor(nullptr);
  v.window().makeCurrent();
  const GlObjects uninstalled = GlObjects::probe();
  EXPECT_EQ(uninstalled.framebuffers.size(), hostOnly.framebuffers.size()) << difference(hostOnly, uninstalled);
  EXPECT_EQ(uninstalled.renderbuffers.size(), hostOnly.renderbuffers.size()) << difference(hostOnly, uninstalled);

  // Installed again, the same interactor makes its targets anew and draws.
  v.window().view()->setInteractor(&v.interactor());
  ASSERT_TRUE(waitUntilAllDraw({&v}));
  EXPECT_TRUE(v.component().lastFrame().drawn);
}

// llvmpipe crashed at the next draw of a context that had drawn with a program deleted while
// another context of the share group was current.
TEST(GlResources, AProgramDeletedFromAnotherContextLeavesTheContextThatUsedItDrawing) {
  TestGraph g;
  buildGraph(g);
  testsupport::ViewWindow w(64, 48, g.graph.get());
  w.widget()->draw(true);
  w.makeCurrent();
  auto program = std::make_unique<mrv::GlShaderProgram>("");
  program->addShaderFromSourceCode(
      mrv::Fragment, "#version 120\nuniform sampler2D t;\nvoid main() { gl_FragColor = texture2D(t, gl_TexCoord[0].st); }\n");
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  program->activate();
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(1, 0);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glVertex2f(0, 1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  program->desactivate();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  w.widget()->draw(true);

  QGLWidget *shared = mrv::GlMainWidget::getFirstQGLWidget();
  shared->makeCurrent();
  const GLuint name = program->programId();
  program.reset();
  EXPECT_EQ(QGLContext::currentContext(), shared->context()) << "the deleting context is current again";
  EXPECT_FALSE(glIsProgram(name));

  // The second frame after the deletion was the one that crashed.
  w.widget()->draw(true);
  w.widget()->draw(true);
  const QImage image = w.widget()->grabImage();
  const QColor background = image.pixelColor(0, 0);
  int graphPixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) graphPixels += image.pixelColor(x, y) != background;
  EXPECT_GT(graphPixels, 50) << "the view drew its graph after the program went";
}

} // namespace
