// Settings sweep: each control over its meaningful values, one at a time around the defaults,
// then the defaults (and a lit graph-colour set-up) at extreme view sizes. Every frame must
// complete with no GL error, a finite range and finite float textures.
#include "ReliabilitySupport.h"

#include "support/SplattingFixture.h"

#include <QSignalBlocker>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace reliability;
using testsupport::TestGraph;

namespace {

using Panel = GraphSplattingInteractorConfigWidget;

struct Case {
  std::string name;
  std::function<void(Panel &)> apply;
};

// Puts every control back to the form's defaults, as a fresh panel has them.
void defaults(Panel &p) {
  p.edgeSplattingRB->setChecked(true);
  p.logMappingRB->setChecked(true);
  p.diffuseSplattingGB->setChecked(true);
  p.diffuseRadiusSP->setValue(5);
  p.edgesSplattingSigmaSP->setValue(3.0);
  p.adjustSplattingToZoomCB->setChecked(true);
  p.keepGraphImageCB->setChecked(false);
  p.edgeSplattingRestrictionCB->setChecked(false);
  p.bumpmapGB->setChecked(true);
  p.normalMapFilterCB->setCurrentIndex(4);
  p.scaleFactorSP->setValue(10.0);
  p.densityColorMappingRB->setChecked(true);
  p.specularCB->setChecked(true);
  p.specularExponentSP->setValue(32);
  p.applyButtonColor(p.ambientButton, mrv::Color(255, 255, 255, 255));
  p.applyButtonColor(p.diffuseButton, mrv::Color(0, 0, 0, 255));
  p.applyButtonColor(p.specularButton, mrv::Color(150, 150, 150, 255));
  mrv::ColorScale scale;
  scale.setColorScale({mrv::Color(0, 255, 0, 255), mrv::Color(0, 0, 255, 255), mrv::Color(255, 255, 0, 255),
                       mrv::Color(255, 0, 0, 255), mrv::Color(79, 0, 0, 255)},
                      true);
  p.applyColorScale(scale);
}

std::vector<Case> controlCases() {
  std::vector<Case> cases;
  auto add = [&](const std::string &name, std::function<void(Panel &)> f) { cases.push_back({name, std::move(f)}); };
  add("defaults", [](Panel &) {});
  add("node splatting", [](Panel &p) { p.nodeSplattingRB->setChecked(true); });
  add("linear mapping", [](Panel &p) { p.linearMappingRB->setChecked(true); });
  add("no diffuse splatting", [](Panel &p) { p.diffuseSplattingGB->setChecked(false); });
  add("no bump mapping", [](Panel &p) { p.bumpmapGB->setChecked(false); });
  add("keep graph image", [](Panel &p) { p.keepGraphImageCB->setChecked(true); });
  add("range kept across frames", [](Panel &p) { p.adjustSplattingToZoomCB->setChecked(false); });
  add("viewport restriction", [](Panel &p) { p.edgeSplattingRestrictionCB->setChecked(true); });
  add("no specular", [](Panel &p) { p.specularCB->setChecked(false); });
  add("graph colours", [](Panel &p) { p.graphColorsRB->setChecked(true); });
  add("mean graph colours", [](Panel &p) { p.meanGraphColorsRB->setChecked(true); });
  add("graph colours, nodes splatted", [](Panel &p) {
    p.graphColorsRB->setChecked(true);
    p.nodeSplattingRB->setChecked(true);
  });
  for (int k = 0; k < 5; ++k)
    add("filter " + std::to_string(k), [k](Panel &p) { p.normalMapFilterCB->setCurrentIndex(k); });
  for (int r : {1, 5, 20}) add("radius " + std::to_string(r), [r](Panel &p) { p.diffuseRadiusSP->setValue(r); });
  for (double s : {0.0, 0.5, 3.0, 100.0})
    add("sigma " + std::to_string(s), [s](Panel &p) { p.edgesSplattingSigmaSP->setValue(s); });
  for (double s : {-1000.0, 0.0, 10.0, 1000.0})
    add("scale factor " + std::to_string(s), [s](Panel &p) { p.scaleFactorSP->setValue(s); });
  for (int e : {0, 32, 10000})
    add("specular exponent " + std::to_string(e), [e](Panel &p) { p.specularExponentSP->setValue(e); });
  for (bool gradient : {true, false})
    add(std::string("translucent colour scale, ") + (gradient ? "gradient" : "blocks"), [gradient](Panel &p) {
      mrv::ColorScale scale;
      scale.setColorScale({mrv::Color(255, 0, 0, 0), mrv::Color(0, 255, 0, 90), mrv::Color(0, 0, 255, 200)}, gradient);
      p.applyColorScale(scale);
    });
  add("translucent light colours", [](Panel &p) {
    p.applyButtonColor(p.ambientButton, mrv::Color(255, 255, 255, 0));
    p.applyButtonColor(p.diffuseButton, mrv::Color(200, 100, 0, 60));
    p.applyButtonColor(p.specularButton, mrv::Color(255, 255, 255, 128));
  });
  return cases;
}

class Sweep {
public:
  Sweep(int w, int h, mrv::Graph *graph) : view_(w, h, graph, false) {
    EXPECT_TRUE(waitUntilAllDraw({&view_}));
    mrv::GlMainWidget::getFirstQGLWidget()->makeCurrent();
    sharedErrors_ = std::make_unique<GlErrors>();
    view_.window().makeCurrent();
    viewErrors_ = std::make_unique<GlErrors>();
    std::printf("[sweep] GL errors through %s\n", viewErrors_->debugOutput() ? "KHR_debug debug output" : "glGetError");
  }
  ~Sweep() {
    viewErrors_.reset();
    sharedErrors_.reset();
  }

  InstalledSplatting &view() { return view_; }

  // Applies the case to the defaults and draws two frames (the settings frame and a steady one).
  void run(const Case &c) {
    SCOPED_TRACE(c.name);
    Panel &p = view_.panel();
    {
      // One announcement for the whole change, as one user change makes.
      const QSignalBlocker quiet(&p);
      defaults(p);
      c.apply(p);
    }
    announce(p);
    for (int frame = 0; frame < 2; ++frame) {
      view_.frame();
      ASSERT_TRUE(view_.drew()) << "frame " << frame;
      check();
    }
    ++runs_;
  }
  int runs() const { return runs_; }

private:
  void check() {
    EXPECT_EQ(viewErrors_->take(), std::vector<std::string>()) << "view context";
    EXPECT_EQ(sharedErrors_->take(), std::vector<std::string>()) << "shared context";
    view_.window().makeCurrent();
    const auto &frame = view_.component().lastFrame();
    EXPECT_TRUE(std::isfinite(frame.min) && std::isfinite(frame.max)) << frame.min << " .. " << frame.max;
    mrv::SplattingComponentProbe probe{view_.component()};
    const int w = frame.width, h = frame.height, s = probe.fboReduction()->width();
    const struct {
      const char *name;
      GLuint tex;
      int w, h;
    } textures[] = {{"density", probe.densityTexId(), w, h},
                    {"horizontal blur", probe.splatFieldFirstPassTexId(), w, h},
                    {"splat field", probe.splatFieldTexId(), w, h},
                    {"colour sum", probe.colorSumTexId(), w, h},
                    {"reduction 1", probe.reductionTex1Id(), s, s},
                    {"reduction 2", probe.reductionTex2Id(), s, s}};
    for (const auto &t : textures) {
      const testsupport::FloatImage img = testsupport::readTexture(t.tex, t.w, t.h);
      const long bad = firstNonFinite(img);
      EXPECT_EQ(bad, -1) << t.name << " texture, value " << (bad >= 0 ? img.data[size_t(bad)] : 0.f);
    }
  }

  InstalledSplatting view_;
  std::unique_ptr<GlErrors> sharedErrors_, viewErrors_;
  int runs_ = 0;
};

void buildGraph(TestGraph &g) {
  std::vector<mrv::node> nodes;
  for (int i = 0; i < 30; ++i)
    nodes.push_back(g.node(float((i * 37) % 60) + 2, float((i * 23) % 44) + 2, 1.f + float(i % 4),
                           1.f + float(i % 3), mrv::Color(255, 8 * i, 0, 255)));
  for (int i = 0; i < 40; ++i)
    g.edge(nodes[i % 30], nodes[(i * 11 + 7) % 30], 0.3f + 0.2f * float(i % 5),
           mrv::Color(40 * (i % 7), 255 - 6 * i, 120, 128 + 3 * i));
}

TEST(SettingsSweep, EveryControlValueDrawsFiniteFramesWithoutGlErrors) {
  TestGraph g;
  buildGraph(g);
  Sweep sweep(64, 48, g.graph.get());
  for (const Case &c : controlCases()) sweep.run(c);
  std::printf("[sweep] %d control cases, two frames each\n", sweep.runs());
}

TEST(SettingsSweep, ExtremeViewSizesDrawFiniteFramesWithoutGlErrors) {
  TestGraph g;
  buildGraph(g);
  Sweep sweep(64, 48, g.graph.get());
  const Case setups[] = {{"defaults", [](Panel &) {}},
                         {"mean graph colours, 3x3 filter", [](Panel &p) {
                            p.meanGraphColorsRB->setChecked(true);
                            p.normalMapFilterCB->setCurrentIndex(0);
                          }}};
  const int sizes[][2] = {{1, 1}, {2, 2}, {37, 53}, {1280, 800}};
  for (const auto &size : sizes) {
    sweep.view().resize(size[0], size[1]);
    for (const Case &c : setups)
      sweep.run({std::to_string(size[0]) + "x" + std::to_string(size[1]) + ", " + c.name, c.apply});
    EXPECT_EQ(sweep.view().component().lastFrame().width, size[0]);
    EXPECT_EQ(sweep.view().component().lastFrame().height, size[1]);
  }
  std::printf("[sweep] %d size cases, two frames each\n", sweep.runs());
}

} // namespace
