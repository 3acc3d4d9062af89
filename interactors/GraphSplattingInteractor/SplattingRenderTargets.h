// The splatting component's four render targets and the eight textures added to them: created
// together at one size, checked for completeness, released together in the context that made them.
#pragma once

#include <GL/glew.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QGLFramebufferObject;

namespace mrv {

class GlMainWidget;

// The targets and texture names under the component's member names; the own texture of each
// target only mirrors the target's name.
struct SplattingTargetSet {
  SplattingTargetSet();
  ~SplattingTargetSet();
  std::unique_ptr<QGLFramebufferObject> fboDensityAndSplatField;
  std::unique_ptr<QGLFramebufferObject> fboDiffuseHeightAndNormalMap;
  std::unique_ptr<QGLFramebufferObject> fboReduction;
  std::unique_ptr<QGLFramebufferObject> fboColorSplatting;
  GLuint densityTexId = 0, splatFieldFirstPassTexId = 0, splatFieldTexId = 0, diffuseMapTexId = 0, heightMapTexId = 0,
         normalMapTexId = 0, reductionTex1Id = 0, reductionTex2Id = 0, edgesRenderingTexId = 0,
         colorSplattingFirstPassTexId = 0, colorSplattingTexId = 0, colorSumTexId = 0;
};

class SplattingRenderTargets {
public:
  SplattingRenderTargets() = default;
  ~SplattingRenderTargets() { release(); }
  SplattingRenderTargets(const SplattingRenderTargets &) = delete;
  SplattingRenderTargets &operator=(const SplattingRenderTargets &) = delete;

  const SplattingTargetSet &get() const { return set_; }
  bool exists() const;
  int width() const;
  int height() const;

  // Makes the widget's context current and builds the four targets at width by height. When one
  // is incomplete, releases them all and answers why, naming the target and the driver's status;
  // empty on success. Nothing may exist yet.
  std::string create(GlMainWidget *widget, int width, int height);
  // Deletes the added textures and the targets in the context they were made in and zeroes
  // every name, so a second call deletes nothing another object now owns.
  void release();

  // The side of the reduction target: the smallest power of two not below the larger side.
  static int reductionSize(int width, int height);

  // Tests only: runs with each target bound (its member name) just before its completeness check.
  using TargetHook = std::function<void(const std::string &member)>;
  static void setTargetHook(TargetHook hook);

private:
  SplattingTargetSet set_;
  QPointer<GlMainWidget> widget_;
};

} // namespace mrv
