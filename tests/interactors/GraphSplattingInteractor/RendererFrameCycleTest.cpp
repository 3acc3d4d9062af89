// The frame cycle through the host: deferred start, render targets and programs across frames
// and settings changes, the range kept across frames, the background, the density pass's
// edge selection and edge colour pass, and the GL state a frame leaves behind.
#include "support/SplattingFixture.h"

#include "support/CpuReference.h"
#include "support/TestGuards.h"

#include "mrv/Camera.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlShaderProgram.h"
#include "mrv/Warning.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

QList<int> timerIds(QObject *object) {
  QList<int> ids;
  for (const QAbstractEventDispatcher::TimerInfo &t : QAbstractEventDispatcher::instance()->registeredTimers(object))
    ids.push_back(t.timerId);
  return ids;
}

mrv::GlGraphComposite *composite(SplattingView &v) { return v.window().widget()->getScene()->getGlGraphComposite(); }

// Declared size of the convolution program's kernel array, 0 when the program has none.
int kernelUniformSize(GLuint program) {
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[64] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    if (std::string(name).rfind("gaussianKernel", 0) == 0) return size;
  }
  return 0;
}

TEST(RendererFrameCycle, DrawsNothingUntilItsOneStartTimerFiresThenTheViewDrawsOnce) {
  TestGraph g;
  g.node(30, 20, 4, 4);
  SplattingView v(64, 48, g.graph.get());
  mrv::GraphSplattingInteractorComponent &c = v.component();
  mrv::GlMainWidget *w = v.window().widget();
  mrv::GlVertexArrayManager *arrays = composite(v)->getInputData()->getGlVertexArrayManager();

  // Installing the interactor changed the view and drew once; each repaint while waiting
  // draws nothing and leaves the one pending timer as it is.
  ASSERT_EQ(timerIds(&c).size(), 1);
  int pending = timerIds(&c).front();
  for (int i = 0; i < 3; ++i) {
    v.frame();
    EXPECT_FALSE(w->lastFrameInteractorDrew());
    EXPECT_FALSE(mrv::GraphSplattingInteractorComponent::drawingAllowed());
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&c);
    ASSERT_EQ(timers.size(), 1) << "after " << i + 1 << " waiting frames";
    EXPECT_EQ(timers.front().timerId, pending) << "neither added nor restarted";
    EXPECT_EQ(timers.front().interval, 500);
    EXPECT_EQ(timers.front().timerType, Qt::CoarseTimer);
  }

  // A view change stops it; the next waiting frame starts the wait again.
  v.interactor().setView(v.window().view());
  EXPECT_TRUE(timerIds(&c).isEmpty());
  QTimerEvent stale(pending);
  QCoreApplication::sendEvent(&c, &stale);
  EXPECT_FALSE(mrv::GraphSplattingInteractorComponent::drawingAllowed()) << "a stopped timer draws nothing";
  v.frame();
  ASSERT_EQ(timerIds(&c).size(), 1);
  pending = timerIds(&c).front();

  arrays->activate(false);
  const unsigned long long before = w->frameCount();
  QTimerEvent fired(pending);
  QCoreApplication::sendEvent(&c, &fired);
  EXPECT_TRUE(mrv::GraphSplattingInteractorComponent::drawingAllowed());
  EXPECT_EQ(w->frameCount() - before, 1u) << "the view draws once";
  EXPECT_TRUE(w->lastFrameInteractorDrew());
  EXPECT_TRUE(arrays->isActivated());
  EXPECT_TRUE(timerIds(&c).isEmpty()) << "the timer fires once";

  v.frame();
  EXPECT_TRUE(w->lastFrameInteractorDrew());
  EXPECT_TRUE(timerIds(&c).isEmpty()) << "no timer once drawing is allowed";
}

TEST(RendererFrameCycle, ATimerFiringAfterTheViewWasRemovedOnlyStopsItself) {
  struct Row {
    const char *name;
    std::function<void(SplattingView &)> removeView;
  };
  const Row rows[] = {
      {"view without interactor", [](SplattingView &v) { v.window().view()->setInteractor(nullptr); }},
      {"interactor without view", [](SplattingView &v) { v.interactor().setView(nullptr); }},
  };
  TestGraph g;
  g.node(30, 20, 4, 4);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SplattingView v(64, 48, g.graph.get());
    mrv::GraphSplattingInteractorComponent &c = v.component();
    const QList<int> pending = timerIds(&c);
    ASSERT_FALSE(pending.isEmpty());
    r.removeView(v);
    const unsigned long long frames = v.window().widget()->frameCount();
    for (int id : pending) {
      QTimerEvent fired(id);
      QCoreApplication::sendEvent(&c, &fired);
    }
    EXPECT_FALSE(mrv::GraphSplattingInteractorComponent::drawingAllowed());
    EXPECT_EQ(v.window().widget()->frameCount(), frames) << "nothing drawn";
    for (int id : timerIds(&c)) EXPECT_FALSE(pending.contains(id)) << "timer " << id << " still runs";
  }
}

TEST(RendererFrameCycle, AOnePixelResizeRecreatesEveryTargetAndAnUnchangedSizeKeepsThem) {
  TestGraph g;
  g.node(40, 30, 4, 4);
  auto v = startDrawing(100, 80, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  auto targets = [&] {
    return std::array<QGLFramebufferObject *, 4>{p.fboDensity(), p.fboDiffuse(), p.fboReduction(),
                                                 p.fboColorSplatting()};
  };
  auto handles = [&] {
    std::array<GLuint, 4> h{};
    for (size_t i = 0; i < 4; ++i) h[i] = targets()[i]->handle();
    return h;
  };

  // colorSumTexId is written only by the mean-colour pass: a pattern there outlives every
  // frame that keeps the targets.
  FloatImage marker;
  marker.width = 100;
  marker.height = 80;
  for (int i = 0; i < 100 * 80 * 4; ++i) marker.data.push_back(static_cast<float>(i % 977) - 300.f);
  uploadFloatTexture(p.colorSumTexId(), marker);
  const auto fbos = targets();
  const auto names = handles();
  v->frame();
  v->window().makeCurrent();
  EXPECT_EQ(targets(), fbos);
  EXPECT_EQ(handles(), names);
  EXPECT_EQ(readTexture(p.colorSumTexId(), 100, 80).data, marker.data) << "an unchanged size keeps the targets";

  auto textureSize = [](GLuint tex) {
    GLint w = 0, h = 0;
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glPopAttrib();
    return std::array<int, 2>{w, h};
  };
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{101, 80}, Size{101, 81}}) {
    SCOPED_TRACE(::testing::Message() << s.w << " by " << s.h);
    mrv::GlMainWidget *widget = v->window().widget();
    widget->setFixedSize(s.w, s.h);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->widthInPixels() == s.w && widget->heightInPixels() == s.h; }));
    v->frame();
    v->window().makeCurrent();
    for (QGLFramebufferObject *fbo : {p.fboDensity(), p.fboDiffuse(), p.fboColorSplatting()}) {
      EXPECT_EQ(fbo->width(), s.w);
      EXPECT_EQ(fbo->height(), s.h);
    }
    EXPECT_EQ(p.fboReduction()->width(), 128);
    const std::array<int, 2> full{s.w, s.h}, square{128, 128};
    for (GLuint tex : {p.densityTexId(), p.splatFieldFirstPassTexId(), p.splatFieldTexId(), p.colorSumTexId(),
                       p.diffuseMapTexId(), p.heightMapTexId(), p.normalMapTexId(), p.edgesRenderingTexId(),
                       p.colorSplattingFirstPassTexId(), p.colorSplattingTexId()})
      EXPECT_EQ(textureSize(tex), full) << "texture " << tex;
    for (GLuint tex : {p.reductionTex1Id(), p.reductionTex2Id()}) EXPECT_EQ(textureSize(tex), square);
  }
}

TEST(RendererFrameCycle, ASettingsChangeRefillsTheColourScaleAndOnlyARadiusChangeRebuildsAProgram) {
  TestGraph g;
  g.node(30, 20, 4, 4);
  auto v = startDrawing(64, 48, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  auto programs = [&] {
    return std::vector<mrv::GlShaderProgram *>{p.colorMappingProgram(), p.convolutionProgram(),
                                               p.normalMapProgram(1),   p.normalMapProgram(2),
                                               p.normalMapProgram(4),   p.bumpmappingProgram(),
                                               p.reductionProgram(),    p.colorSplattingProgram()};
  };
  for (mrv::GlShaderProgram *program : programs()) ASSERT_NE(program, nullptr);

  // A deleted program's address and GL name may both be reused by its successor; a debug
  // label dies with the GL object, so a label still there proves the same object.
  const bool labels = GLEW_VERSION_4_3 || GLEW_KHR_debug;
  auto label = [&](mrv::GlShaderProgram *program) {
    if (labels && program->programId()) glObjectLabel(GL_PROGRAM, program->programId(), -1, "kept");
  };
  auto labelled = [&](mrv::GlShaderProgram *program) {
    if (!labels || !program->programId()) return true;
    char text[16] = {};
    glGetObjectLabel(GL_PROGRAM, program->programId(), sizeof text, nullptr, text);
    return std::string(text) == "kept";
  };
  struct Snapshot {
    std::vector<mrv::GlShaderProgram *> programs;
    std::vector<GLuint> ids;
  };
  auto snapshot = [&] {
    Snapshot s{programs(), {}};
    for (mrv::GlShaderProgram *program : s.programs) s.ids.push_back(program->programId());
    return s;
  };
  for (mrv::GlShaderProgram *program : programs()) label(program);

  const std::vector<mrv::Color> scale = colorScaleTexels(v->panel().getColorScale());
  auto spoilColorScale = [&] {
    const std::vector<unsigned char> zeros(1024 * 4, 0);
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_1D, p.colorScaleTextureId());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 1024, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    glPopAttrib();
  };
  auto colorScaleTexture = [&] {
    std::vector<mrv::Color> texels(1024);
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_1D, p.colorScaleTextureId());
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPopAttrib();
    return texels;
  };

  spoilColorScale();
  v->frame();
  v->window().makeCurrent();
  EXPECT_NE(colorScaleTexture(), scale) << "refilled without a settings change";

  struct Change {
    const char *name;
    std::function<void()> apply;
  };
  const Change others[] = {
      {"sigma", [&] { v->panel().edgesSplattingSigmaSP->setValue(2.0); }},
      {"mapping type", [&] { v->panel().linearMappingRB->click(); }},
      {"lighting", [&] { v->panel().scaleFactorSP->setValue(4.0); }},
  };
  for (const Change &change : others) {
    SCOPED_TRACE(change.name);
    const Snapshot before = snapshot();
    spoilColorScale();
    change.apply(); // announced: the component asks for a frame at once
    v->window().makeCurrent();
    EXPECT_EQ(colorScaleTexture(), scale);
    const Snapshot after = snapshot();
    EXPECT_EQ(after.programs, before.programs);
    EXPECT_EQ(after.ids, before.ids);
    for (mrv::GlShaderProgram *program : after.programs) EXPECT_TRUE(labelled(program)) << "a program was rebuilt";
  }

  for (int radius : {6, 5}) {
    SCOPED_TRACE(::testing::Message() << "radius " << radius);
    const Snapshot before = snapshot();
    spoilColorScale();
    v->panel().diffuseRadiusSP->setValue(radius);
    v->window().makeCurrent();
    EXPECT_EQ(colorScaleTexture(), scale);
    const Snapshot after = snapshot();
    ASSERT_TRUE(after.programs[1]->isBuilt());
    EXPECT_EQ(kernelUniformSize(after.programs[1]->programId()), 2 * radius + 1) << "the convolution is rebuilt";
    if (labels) {
      EXPECT_FALSE(labelled(after.programs[1]));
    }
    for (size_t i = 0; i < after.programs.size(); ++i) {
      if (i == 1) continue;
      EXPECT_EQ(after.programs[i], before.programs[i]) << "program " << i;
      EXPECT_EQ(after.ids[i], before.ids[i]) << "program " << i;
      EXPECT_TRUE(labelled(after.programs[i])) << "program " << i;
    }
    label(after.programs[1]);
  }
}

TEST(RendererFrameCycle, WithoutAdjustToZoomTheRangeOnlyWidensUntilASettingsChange) {
  // Ten nodes far below a pixel, half a unit apart, each drawn as one point: zoomed out they
  // fall into one pixel and the field peaks higher than zoomed in, where they are 2 pixels apart.
  const int size = 100;
  TestGraph g;
  for (int i = 0; i < 10; ++i) g.node(50.f + 0.5f * static_cast<float>(i), 50.f, 0.01f, 0.01f);
  auto v = startDrawing(size, size, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  mrv::Camera &camera = v->window().camera();
  const mrv::GraphSplattingInteractorComponent &c = v->component();

  // A frame at the zoom, and the range of the field it drew (read back on the CPU).
  auto frameAt = [&](double zoom) {
    camera.setZoomFactor(zoom);
    v->frame();
    v->window().makeCurrent();
    return fieldRange(readTexture(p.splatFieldTexId(), size, size));
  };
  auto expectRange = [&](const FieldRange &expected) {
    // The colour mapping's range is the reduction's read-back of the same texture: exact.
    EXPECT_EQ(c.lastFrame().min, expected.min);
    EXPECT_EQ(c.lastFrame().max, expected.max);
  };

  v->panel().nodeSplattingRB->click();
  ASSERT_TRUE(v->panel().adjustSplattingToZoom()) << "the panel's default";
  const FieldRange out = frameAt(0.1);
  expectRange(out);
  const FieldRange in = frameAt(4);
  expectRange(in);
  ASSERT_GT(out.max, in.max) << "the scene does not show the effect";

  v->panel().adjustSplattingToZoomCB->click(); // off; the change resets the kept range
  FieldRange widest = fieldRange(readTexture(p.splatFieldTexId(), size, size));
  expectRange(widest);
  for (double zoom : {0.1, 4.0, 1.0, 4.0}) {
    SCOPED_TRACE(::testing::Message() << "zoom " << zoom);
    const FieldRange now = frameAt(zoom);
    widest = {std::min(widest.min, now.min), std::max(widest.max, now.max)};
    expectRange(widest);
  }
  EXPECT_GT(c.lastFrame().max, in.max) << "zooming in narrowed the kept range";

  v->panel().specularCB->click(); // any settings change
  expectRange(fieldRange(readTexture(p.splatFieldTexId(), size, size)));
}

TEST(RendererFrameCycle, KeepGraphRedrawsTheSceneOtherwiseTheFrameClearsToTheBackgroundWithAlphaZero) {
  // Counts the scene's full draws, which a redraw over the stored scene image skips.
  struct CountingEntity : mrv::GlSimpleEntity {
    int draws = 0;
    void draw(mrv::Camera *) override { ++draws; }
    mrv::BoundingBox getBoundingBox() override { return mrv::BoundingBox(); }
  };
  TestGraph g;
  g.node(10, 10, 3, 3);
  auto v = startDrawing(80, 60, g.graph.get());
  mrv::GlMainWidget *w = v->window().widget();
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  ASSERT_TRUE(w->format().alpha());
  ASSERT_GT(alphaBits, 0) << "the widget's framebuffer has no alpha channel to check";

  const mrv::Color background(10, 200, 30, 255);
  w->getScene()->setBackgroundColor(background);
  v->panel().bumpmapGB->setChecked(false); // the plain display
  CountingEntity entity;
  mrv::GlLayer *main = w->getScene()->getLayer("Main");
  main->addGlEntity(&entity);

  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keep the graph" : "hide the graph");
    v->panel().keepGraphImageCB->setChecked(keep);
    const int draws = entity.draws;
    const unsigned long long frames = w->frameCount();
    emit v->panel().configModified();
    EXPECT_EQ(w->frameCount() - frames, 1u);
    EXPECT_EQ(entity.draws - draws, keep ? 1 : 0) << (keep ? "draw(true) expected" : "redraw() expected");

    // Far from the only node nothing is splatted: the diffuse texel is transparent and the
    // blend leaves what the frame cycle left there.
    const QImage img = w->grabImage();
    const QColor far = img.pixelColor(75, 3);
    EXPECT_EQ(far.red(), background.getR());
    EXPECT_EQ(far.green(), background.getG());
    EXPECT_EQ(far.blue(), background.getB());
    EXPECT_EQ(far.alpha(), keep ? 255 : 0);
  }
  main->removeGlEntity(&entity);
}

TEST(RendererFrameCycle, ARadiusTheGpuCannotBuildFallsBackToTheLargestThatBuilds) {
  WarningCapture warnings;
  TestGraph g;
  g.edge(g.node(10, 20, 4, 4), g.node(50, 20, 4, 4), 2.f);
  auto v = startDrawing(64, 48, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  mrv::GlMainWidget *w = v->window().widget();
  ASSERT_EQ(warnings.text(), "");

  v->panel().diffuseRadiusSP->setValue(100000); // announced: draws a frame at once
  EXPECT_TRUE(w->lastFrameInteractorDrew());
  const int used = p.convolutionRadius();
  EXPECT_GE(used, 5);
  EXPECT_LT(used, 100000);
  v->window().makeCurrent();
  ASSERT_TRUE(p.convolutionProgram()->isBuilt());
  EXPECT_EQ(kernelUniformSize(p.convolutionProgram()->programId()), 2 * used + 1);
  const std::string text = warnings.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("100000"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(used)), std::string::npos) << text;

  v->frame();
  EXPECT_TRUE(w->lastFrameInteractorDrew());
  EXPECT_EQ(warnings.text(), text) << "warned again";
  const float atNode = v->component().fieldValueAt(30, 20);
  EXPECT_TRUE(std::isfinite(atNode) && atNode > 0.f) << atNode;
}

TEST(RendererFrameCycle, ViewportRestrictionKeepsEdgesWithAnEndCornerOrABendOnScreen) {
  const int w = 100, h = 80;
  TestGraph g;
  // The target's box lies entirely below and left of the view; the edge crosses the view.
  const mrv::node src = g.node(0, 0, 2, 2), tgt = g.node(-60, -60, 2, 2);
  const mrv::edge e = g.edge(src, tgt, 1.f);
  auto v = startDrawing(w, h, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();

  struct Row {
    bool restriction;
    float offset; // of the source box's minimum corner from (w, h)
    bool bent;    // through a bend in the middle of the view
    bool drawn;
  };
  // The bounds are inclusive: a corner exactly on (w, h) is on screen.
  const Row rows[] = {{true, 0.f, false, true}, {true, 1.f, false, false}, {false, 1.f, false, true}, {true, 1.f, true, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "restriction " << r.restriction << ", corner at (w, h) + " << r.offset
                                      << (r.bent ? ", bent" : ""));
    g.layout->setNodeValue(src, mrv::Coord(w + 1 + r.offset, h + 1 + r.offset, 0));
    g.layout->setEdgeBends(e, r.bent ? std::vector<mrv::Coord>{mrv::Coord(w / 2.f, h / 2.f, 0)} : std::vector<mrv::Coord>{});
    v->panel().edgeSplattingRestrictionCB->setChecked(r.restriction);
    v->frame();
    v->window().makeCurrent();
    const FloatImage density = readTexture(p.densityTexId(), w, h);
    int covered = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) covered += density.at(x, y)[0] > 0.f;
    // The diagonal crosses about ninety columns of the view, the bent polyline more.
    if (r.drawn) {
      EXPECT_GE(covered, 80);
    } else {
      EXPECT_EQ(covered, 0);
    }
  }
}

TEST(RendererFrameCycle, EdgeColourPassWidensEdgesByRadiusAndSigma) {
  const int w = 160, h = 100;
  TestGraph g;
  const mrv::Color blue(0, 0, 255, 255);
  g.edge(g.node(10, 50, 1, 1), g.node(150, 50, 1, 1), 0.4f, blue);
  auto v = startDrawing(w, h, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  mrv::GlGraphComposite *view = composite(*v);
  const mrv::GlGraphRenderingParameters parameters = view->getRenderingParameters();
  mrv::SizeProperty *const viewSize = view->getInputData()->getElementSize();
  ASSERT_TRUE(v->panel().bumpmapSplatting());
  v->panel().graphColorsRB->click();

  struct Row {
    int radius;
    float sigma;
    int rows; // 0.4 times the factor: 40 gives 16, 10 gives 4
  };
  const Row rows[] = {{10, 3.f, 16}, {5, 1.5f, 4}};
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "radius " << r.radius << " sigma " << r.sigma);
    v->panel().diffuseRadiusSP->setValue(r.radius);
    v->panel().edgesSplattingSigmaSP->setValue(r.sigma);
    v->window().makeCurrent();
    const FloatImage edges = readTexture(p.edgesRenderingTexId(), w, h);
    std::vector<int> coloured;
    for (int y = 0; y < h; ++y) {
      const float *t = edges.at(80, y);
      if (t[3] == 0.f) continue;
      coloured.push_back(y);
      EXPECT_TRUE(t[0] == 0.f && t[1] == 0.f && t[2] == 1.f && t[3] == 1.f) << "row " << y << " is not the edge's colour";
    }
    std::vector<int> expected;
    for (int y = 50 - r.rows / 2; y < 50 + r.rows / 2; ++y) expected.push_back(y);
    EXPECT_EQ(coloured, expected);
    if (coloured != expected) ADD_FAILURE() << "image: " << saveImage("edge_colour_width", edges);
  }
  EXPECT_TRUE(view->getRenderingParameters() == parameters) << "the view's rendering parameters changed";
  EXPECT_EQ(view->getInputData()->getElementSize(), viewSize);
  EXPECT_EQ(viewSize, g.size);
}

TEST(RendererFrameCycle, GraphColoursKeepTheLastEdgeDrawnAndMeanColoursAddUp) {
  const int size = 100;
  TestGraph g;
  // Same channel at 255 in both so that the sums exceed 1 and must survive unclamped.
  const mrv::Color red(255, 0, 0, 255), yellow(255, 255, 0, 255);
  g.edge(g.node(10, 50, 1, 1), g.node(90, 50, 1, 1), 0.4f, red);
  g.edge(g.node(50, 10, 1, 1), g.node(50, 90, 1, 1), 0.4f, yellow); // drawn second, 8 pixels wide
  auto v = startDrawing(size, size, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();

  struct Probe {
    int x, y;
    std::array<float, 4> expected;
  };
  struct Row {
    const char *name;
    QRadioButton *choice;
    std::function<GLuint()> texture;
    std::vector<Probe> probes;
  };
  const Row rows[] = {
      {"graph colours",
       v->panel().graphColorsRB,
       [&] { return p.edgesRenderingTexId(); },
       {{50, 50, {1, 1, 0, 1}}, {20, 50, {1, 0, 0, 1}}, {50, 20, {1, 1, 0, 1}}, {20, 20, {0, 0, 0, 0}}}},
      {"mean colours",
       v->panel().meanGraphColorsRB,
       [&] { return p.colorSumTexId(); },
       {{50, 50, {2, 1, 0, 2}}, {20, 50, {1, 0, 0, 1}}, {50, 20, {1, 1, 0, 1}}, {20, 20, {0, 0, 0, 0}}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    r.choice->click();
    v->window().makeCurrent();
    const FloatImage img = readTexture(r.texture(), size, size);
    for (const Probe &pr : r.probes)
      for (int c = 0; c < 4; ++c)
        // Bytes of 255 become exactly 1; sums of two such values are exact in float.
        EXPECT_NEAR(img.at(pr.x, pr.y)[c], pr.expected[c], 1e-6) << "(" << pr.x << ", " << pr.y << ") channel " << c;
  }
}

TEST(RendererFrameCycle, AFrameLeavesNoErrorAndTheHostStateAsItFoundIt) {
  TestGraph g;
  const mrv::node a = g.node(20, 20, 3, 3), b = g.node(60, 40, 3, 3);
  g.edge(a, b, 0.5f, mrv::Color(200, 30, 30, 255));
  auto v = startDrawing(80, 60, g.graph.get());
  GraphSplattingInteractorConfigWidget &panel = v->panel();
  mrv::GlMainWidget *w = v->window().widget();

  struct Row {
    const char *name;
    bool bumpmapping;
    QRadioButton *diffuse;
  };
  const Row rows[] = {{"plain display", false, panel.densityColorMappingRB},
                      {"lit relief", true, panel.densityColorMappingRB},
                      {"lit graph colours", true, panel.graphColorsRB},
                      {"lit mean colours", true, panel.meanGraphColorsRB}};
  struct Enables {
    bool blend, depth, stencil;
  };
  for (const Row &r : rows)
    for (const Enables e : {Enables{true, false, false}, Enables{false, true, true}}) {
      SCOPED_TRACE(::testing::Message() << r.name << ", blend " << e.blend << " depth " << e.depth << " stencil "
                                        << e.stencil);
      panel.bumpmapGB->setChecked(r.bumpmapping);
      r.diffuse->setChecked(true);
      v->window().makeCurrent();
      while (glGetError() != GL_NO_ERROR) {
      }
      auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
      enable(GL_BLEND, e.blend);
      enable(GL_DEPTH_TEST, e.depth);
      enable(GL_STENCIL_TEST, e.stencil);
      glActiveTexture(GL_TEXTURE0);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(-3, 7, -2, 5, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glTranslatef(1, 2, 3);
      glRotatef(30, 0, 0, 1);
      std::array<GLfloat, 16> projection{}, modelview{};
      glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
      glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());

      ASSERT_TRUE(v->component().draw(w));

      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      GLint value = -1;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
      EXPECT_EQ(value, 0) << "framebuffer";
      glGetIntegerv(GL_CURRENT_PROGRAM, &value);
      EXPECT_EQ(value, 0) << "program";
      glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
      EXPECT_EQ(value, GL_TEXTURE0) << "texture unit";
      glGetIntegerv(GL_MATRIX_MODE, &value);
      EXPECT_EQ(value, GL_MODELVIEW) << "matrix mode";
      EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, e.blend);
      EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, e.depth);
      EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, e.stencil);
      std::array<GLfloat, 16> after{};
      glGetFloatv(GL_PROJECTION_MATRIX, after.data());
      EXPECT_EQ(after, projection) << "projection matrix";
      glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
      EXPECT_EQ(after, modelview) << "model-view matrix";
    }
}

TEST(RendererFrameCycle, ViewChangesReleaseTheGreyScaleAndConnectThePanelOnce) {
  TestGraph g;
  g.node(30, 20, 4, 4);
  auto v = startDrawing(64, 48, g.graph.get());
  mrv::SplattingComponentProbe p = v->probe();
  std::vector<GLuint> grayScales{p.grayScaleTextureId()};
  for (int i = 0; i < 2; ++i) {
    v->interactor().setView(v->window().view());
    grayScales.push_back(p.grayScaleTextureId());
  }
  v->window().makeCurrent(); // shares the textures of the context they were made in
  const GLuint current = grayScales.back();
  EXPECT_EQ(glIsTexture(current), GL_TRUE);
  // A released name may come back as the newest texture; any other must be gone.
  for (size_t i = 0; i + 1 < grayScales.size(); ++i)
    EXPECT_TRUE(grayScales[i] == current || !glIsTexture(grayScales[i])) << "grey scale " << grayScales[i] << " leaked";
  ASSERT_NE(p.camera2D(), nullptr);
  EXPECT_FALSE(p.camera2D()->is3D());
  EXPECT_EQ(p.camera2D()->getScene(), v->window().widget()->getScene());

  // Each announced change asks for one frame: the slot runs once.
  const unsigned long long frames = v->window().widget()->frameCount();
  emit v->panel().configModified();
  EXPECT_EQ(v->window().widget()->frameCount() - frames, 1u);
}

} // namespace
