// The OpenGL widget of a view: draws the scene, keeps its image, and lets the active
// interactor draw over it on every repaint.
#pragma once

#include <GL/glew.h>

#include "mrv/GlScene.h"

#include <QGLWidget>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace mrv {

class View;
class GLInteractorComposite;

class GlMainWidget : public QGLWidget {
  Q_OBJECT
public:
  explicit GlMainWidget(QWidget *parent = nullptr, View *view = nullptr);
  ~GlMainWidget() override;

  // The hidden widget whose context every view shares (textures, programs, buffers).
  static QGLWidget *getFirstQGLWidget();
  static QGLFormat glFormat();

  GlScene *getScene() { return &scene_; }
  View *getView() const { return view_; }

  // Draws the scene, stores its image, then lets the interactor draw.
  void draw(bool graphChanged = true);
  // Puts back the stored scene image and lets the interactor draw over it; a full draw when
  // no image of the current size is stored.
  void redraw();

  // Size of the drawing surface in pixels.
  int widthInPixels() const;
  int heightInPixels() const;

  // Draws a full frame and reads the colour buffer back (top row first).
  QImage grabImage();

  // While on, every frame's colour buffer is read back before the swap and kept, so that the
  // frame someone waited for can be saved without drawing another one. A frame drawn while off
  // drops the kept image.
  void setKeepFrameImage(bool keep);
  // The kept image of the last frame (top row first), or a null image.
  const QImage &lastFrameImage() const { return frameImage_; }

  // Whether the scene is left undrawn when the active interactor covers the whole view (on by
  // default; off draws it anyway, to compare the pictures).
  void setSkipCoveredScene(bool skip) { skipCoveredScene_ = skip; }
  bool lastFrameSkippedScene() const { return lastSceneSkipped_; }

  // Called after every frame of every widget, synchronously and before the buffer swap; null
  // removes it. For tracing and tests.
  using FrameHook = std::function<void(GlMainWidget *widget, bool interactorDrew)>;
  static void setFrameHook(FrameHook hook);

  // The interactor drawing over this widget; uninstalling passes itself as expected so that a
  // newer interactor is not removed.
  void setActiveInteractor(GLInteractorComposite *interactor, GLInteractorComposite *expected = nullptr);
  GLInteractorComposite *activeInteractor() const { return interactor_; }

  // Navigation preview, off unless asked for: when the last frame took longer than the
  // threshold, a camera change made by navigation (or a resize) shows that frame's image moved
  // and scaled with the camera instead of drawing a new frame, and a full frame follows once
  // navigation has paused for the idle time. Grabbed images and explicit draws never preview.
  void setNavigationPreview(bool on);
  bool navigationPreview() const { return previewOn_; }
  void setNavigationPreviewTiming(double thresholdMs, int idleMs);
  // The camera was moved by the user: a preview or a full frame, as above.
  void navigated();
  unsigned long long previewCount() const { return previews_; }

  // Off: frames stay in the back buffer, where a caller can read what the widget drew last.
  using QGLWidget::setAutoBufferSwap;

  bool lastFrameInteractorDrew() const { return lastInteractorDrew_; }
  double lastFrameMilliseconds() const { return lastFrameMs_; }
  unsigned long long frameCount() const { return frames_; }

Q_SIGNALS:
  // After every frame; interactorDrew tells whether the interactor drew over the scene.
  void frameDrawn(bool interactorDrew);

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

private:
  enum class Mode { Full, Redraw, Preview };
  void render(Mode mode);
  void renderPreview();
  bool previewWanted() const;
  void storeFrameImage();
  void storeSceneImage();
  bool restoreSceneImage();
  void releaseSceneImage();
  QImage readColorBuffer();

  GlScene scene_;
  View *view_;
  GLInteractorComposite *interactor_ = nullptr;
  Mode pendingMode_ = Mode::Full;
  GLuint sceneImageTex_ = 0;
  int sceneImageW_ = 0, sceneImageH_ = 0;
  bool sceneImageValid_ = false;
  bool lastInteractorDrew_ = false;
  bool lastSceneSkipped_ = false;
  bool skipCoveredScene_ = true;
  bool keepFrameImage_ = false;
  QImage frameImage_;
  double lastFrameMs_ = 0;
  unsigned long long frames_ = 0;

  bool previewOn_ = false;
  double previewThresholdMs_ = 50;
  QTimer previewIdle_;
  GLuint frameImageTex_ = 0;
  int frameImageW_ = 0, frameImageH_ = 0;
  bool frameImageValid_ = false;
  // World positions of the stored frame's lower-left and upper-right corners.
  Coord frameCorner0_, frameCorner1_;
  unsigned long long previews_ = 0;
};

// Draws a 2D texture over the whole viewport with the fixed-function pipeline, host state kept;
// blended: premultiplied alpha over what is there; topRowFirst: texture row 0 is the top row.
void drawTextureOverViewport(GLuint texture, bool blended, bool topRowFirst);

// Makes sure GLEW's entry points are loaded for the current context; true when usable.
bool ensureGlew();

} // namespace mrv
