// A view with the splatting interactor installed and drawing, and a probe into the component's
// members and entry points, for tests of what the public passes do not show: the render targets,
// the programs, the range pointers and the passes' entry points over them.
#pragma once

#include "support/GlTestSupport.h"

#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include <QGLFramebufferObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace mrv {

struct SplattingComponentProbe {
  GraphSplattingInteractorComponent &c;

  // Members, by reference where tests set them.
  QGLFramebufferObject *fboDensity() const { return c.fboDensityAndSplatField.get(); }
  QGLFramebufferObject *fboDiffuse() const { return c.fboDiffuseHeightAndNormalMap.get(); }
  QGLFramebufferObject *fboReduction() const { return c.fboReduction.get(); }
  QGLFramebufferObject *fboColorSplatting() const { return c.fboColorSplatting.get(); }
  GLuint &colorMappingInputTexId() { return c.colorMappingInputTexId; }
  GLuint colorScaleTextureId() const { return c.colorScaleTextureId; }
  GLuint grayScaleTextureId() const { return c.grayScaleTextureId; }
  GLuint densityTexId() const { return c.densityTexId; }
  GLuint splatFieldFirstPassTexId() const { return c.splatFieldFirstPassTexId; }
  GLuint splatFieldTexId() const { return c.splatFieldTexId; }
  GLuint diffuseMapTexId() const { return c.diffuseMapTexId; }
  GLuint heightMapTexId() const { return c.heightMapTexId; }
  GLuint normalMapTexId() const { return c.normalMapTexId; }
  GLuint reductionTex1Id() const { return c.reductionTex1Id; }
  GLuint reductionTex2Id() const { return c.reductionTex2Id; }
  GLuint edgesRenderingTexId() const { return c.edgesRenderingTexId; }
  GLuint colorSplattingFirstPassTexId() const { return c.colorSplattingFirstPassTexId; }
  GLuint colorSplattingTexId() const { return c.colorSplattingTexId; }
  GLuint colorSumTexId() const { return c.colorSumTexId; }
  GlShaderProgram *colorMappingProgram() const { return c.splattingColorMappingFragmentShader.get(); }
  GlShaderProgram *convolutionProgram() const { return c.splattingFragmentShader.get(); }
  GlShaderProgram *normalMapProgram(int radius) const {
    return (radius == 1 ? c.normalMapGen3x3FragmentShader
                        : (radius == 2 ? c.normalMapGen5x5FragmentShader : c.normalMapGen9x9FragmentShader))
        .get();
  }
  GlShaderProgram *bumpmappingProgram() const { return c.bumpmappingShader.get(); }
  GlShaderProgram *reductionProgram() const { return c.reductionMinMaxShader.get(); }
  GlShaderProgram *colorSplattingProgram() const { return c.colorSplattingShader.get(); }
  int convolutionRadius() const { return c.convolutionRadius; }
  int &width() { return c.width; }
  int &height() { return c.height; }
  float &minLoc() { return c.minLoc; }
  float &maxLoc() { return c.maxLoc; }
  float *&minVar() { return c.minVar; }
  float *&maxVar() { return c.maxVar; }
  Camera *camera2D() const { return c.camera2D.get(); }

  // The frame cycle's entry points, which run a pass on the members.
  void destroyFrameBuffers() { c.destroyFrameBuffers(); }
  void computeSplatFieldMinMaxWithGPUReduction() { c.computeSplatFieldMinMaxWithGPUReduction(); }
  void renderSplatFieldWithBumpMapping() { c.renderSplatFieldWithBumpMapping(); }
};

} // namespace mrv

namespace testsupport {

// A shown node-link view of the graph with a constructed splatting interactor installed.
class SplattingView {
public:
  SplattingView(int width, int height, mrv::Graph *graph)
      : window_(std::make_unique<ViewWindow>(width, height, graph)),
        interactor_(std::make_unique<mrv::GraphSplattingInteractor>(nullptr)) {
    interactor_->construct();
    window_->view()->setInteractor(interactor_.get());
  }
  ~SplattingView() {
    window_->view()->setInteractor(nullptr);
    interactor_.reset();
  }

  // Waits for the start timer and the first splatting frame.
  bool waitUntilDrawing(int timeoutMs = 5000) {
    return QTest::qWaitFor([&] { return window_->widget()->lastFrameInteractorDrew(); }, timeoutMs);
  }
  // One full frame through the host, as a repaint does.
  void frame() { window_->widget()->draw(true); }

  ViewWindow &window() { return *window_; }
  mrv::GraphSplattingInteractor &interactor() { return *interactor_; }
  GraphSplattingInteractorConfigWidget &panel() {
    return *static_cast<GraphSplattingInteractorConfigWidget *>(interactor_->configurationWidget());
  }
  mrv::GraphSplattingInteractorComponent &component() {
    return *static_cast<mrv::GraphSplattingInteractorComponent *>(interactor_->components().back());
  }
  mrv::SplattingComponentProbe probe() { return mrv::SplattingComponentProbe{component()}; }
  GLuint texture(mrv::GraphSplattingInteractorComponent::Texture which) { return component().texture(which); }

private:
  std::unique_ptr<ViewWindow> window_;
  std::unique_ptr<mrv::GraphSplattingInteractor> interactor_;
};

// A shown view with the pixel camera whose splatting has started, its context current.
inline std::unique_ptr<SplattingView> startDrawing(int w, int h, mrv::Graph *graph) {
  auto v = std::make_unique<SplattingView>(w, h, graph);
  v->window().pixelCamera();
  EXPECT_TRUE(v->waitUntilDrawing()) << "the splatting did not start";
  EXPECT_EQ(v->window().widget()->widthInPixels(), w);
  EXPECT_EQ(v->window().widget()->heightInPixels(), h);
  v->window().makeCurrent();
  return v;
}

} // namespace testsupport
