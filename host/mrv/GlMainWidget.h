// The OpenGL widget of a view: draws the scene, keeps its image, and lets the active
// interactor draw over it on every repaint.
#pragma once

#include <GL/glew.h>

#include "mrv/GlScene.h"

#include <QGLWidget>
#include <QImage>
#include <QPointer>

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

  // The interactor drawing over this widget; uninstalling passes itself as expected so that a
  // newer interactor is not removed.
  void setActiveInteractor(GLInteractorComposite *interactor, GLInteractorComposite *expected = nullptr);
  GLInteractorComposite *activeInteractor() const { return interactor_; }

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
  enum class Mode { Full, Redraw };
  void render(Mode mode);
  void storeSceneImage();
  bool restoreSceneImage();
  void releaseSceneImage();

  GlScene scene_;
  View *view_;
  GLInteractorComposite *interactor_ = nullptr;
  Mode pendingMode_ = Mode::Full;
  GLuint sceneImageTex_ = 0;
  int sceneImageW_ = 0, sceneImageH_ = 0;
  bool sceneImageValid_ = false;
  bool lastInteractorDrew_ = false;
  double lastFrameMs_ = 0;
  unsigned long long frames_ = 0;
};

// Makes sure GLEW's entry points are loaded for the current context; true when usable.
bool ensureGlew();

} // namespace mrv
