#include "mrv/GlMainWidget.h"
#include "mrv/Interactor.h"
#include "mrv/View.h"
#include "mrv/Warning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <array>

namespace mrv {

namespace {
QGLWidget *firstWidget = nullptr;
GlMainWidget::FrameHook &frameHook() {
  static GlMainWidget::FrameHook hook;
  return hook;
}
} // namespace

void GlMainWidget::setFrameHook(FrameHook hook) { frameHook() = std::move(hook); }

bool ensureGlew() {
  static bool ready = false;
  if (ready) return true;
  glewExperimental = GL_TRUE;
  const GLenum err = glewInit();
  if (err != GLEW_OK) {
    warning() << "Warning: cannot load the OpenGL entry points: "
              << reinterpret_cast<const char *>(glewGetErrorString(err)) << std::endl;
    return false;
  }
  // glewInit may leave a harmless error behind on some drivers.
  while (glGetError() != GL_NO_ERROR) {
  }
  ready = true;
  return true;
}

QGLFormat GlMainWidget::glFormat() {
  QGLFormat f;
  f.setDoubleBuffer(true);
  f.setDepth(true);
  f.setDepthBufferSize(24);
  f.setStencil(true);
  f.setStencilBufferSize(8);
  f.setAlpha(true);
  f.setSampleBuffers(false);
  f.setVersion(2, 1);
  f.setProfile(QGLFormat::CompatibilityProfile);
  return f;
}

// The share widget lives as long as the application: it goes first thing in the application's
// destructor, while the display connection and the GL driver are still there, so that its context
// and everything left in the share group are released rather than abandoned at exit.
namespace {
void releaseFirstQGLWidget() {
  delete firstWidget;
  firstWidget = nullptr;
}
} // namespace

QGLWidget *GlMainWidget::getFirstQGLWidget() {
  if (!firstWidget) {
    firstWidget = new QGLWidget(glFormat());
    firstWidget->setAttribute(Qt::WA_DontShowOnScreen);
    // Without a window system that offers OpenGL (a run with no display) there is no context,
    // and nothing to load entry points for.
    if (firstWidget->isValid()) {
      firstWidget->makeCurrent();
      ensureGlew();
    }
    qAddPostRoutine(releaseFirstQGLWidget);
  }
  return firstWidget;
}

GlMainWidget::GlMainWidget(QWidget *parent, View *view)
    : QGLWidget(glFormat(), parent, getFirstQGLWidget()), view_(view) {
  setAutoBufferSwap(true);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(1, 1);
  previewIdle_.setSingleShot(true);
  previewIdle_.setInterval(200);
  connect(&previewIdle_, &QTimer::timeout, this, [this] { draw(false); });
}

GlMainWidget::~GlMainWidget() {
  makeCurrent();
  releaseSceneImage();
  if (frameImageTex_) glDeleteTextures(1, &frameImageTex_);
}

void GlMainWidget::setNavigationPreview(bool on) {
  previewOn_ = on;
  if (!on) {
    frameImageValid_ = false;
    // A pending full frame still comes: the view may be showing a preview.
  }
}

void GlMainWidget::setNavigationPreviewTiming(double thresholdMs, int idleMs) {
  previewThresholdMs_ = thresholdMs;
  previewIdle_.setInterval(idleMs);
}

bool GlMainWidget::previewWanted() const {
  return previewOn_ && frameImageValid_ && lastFrameMs_ > previewThresholdMs_;
}

void GlMainWidget::navigated() {
  if (!previewWanted()) {
    draw(false);
    return;
  }
  pendingMode_ = Mode::Preview;
  // The camera moved: the stored scene image is stale, so any frame drawn before the idle one
  // (an expose, a settings change) draws the scene again.
  sceneImageValid_ = false;
  updateGL();
  previewIdle_.start();
}

int GlMainWidget::widthInPixels() const { return qRound(width() * devicePixelRatioF()); }
int GlMainWidget::heightInPixels() const { return qRound(height() * devicePixelRatioF()); }

void GlMainWidget::setActiveInteractor(GLInteractorComposite *interactor, GLInteractorComposite *expected) {
  if (!interactor && expected && interactor_ != expected) return;
  interactor_ = interactor;
}

void GlMainWidget::initializeGL() { ensureGlew(); }

void GlMainWidget::resizeGL(int, int) {
  scene_.setViewport(0, 0, widthInPixels(), heightInPixels());
  sceneImageValid_ = false;
  pendingMode_ = Mode::Full;
  if (previewWanted()) {
    pendingMode_ = Mode::Preview;
    previewIdle_.start();
  }
}

void GlMainWidget::paintGL() {
  render(pendingMode_);
  pendingMode_ = Mode::Redraw;
}

void GlMainWidget::draw(bool) {
  pendingMode_ = Mode::Full;
  updateGL();
}

void GlMainWidget::redraw() {
  if (pendingMode_ != Mode::Full) pendingMode_ = Mode::Redraw;
  updateGL();
}

QImage GlMainWidget::grabImage() {
  makeCurrent();
  previewIdle_.stop();
  render(Mode::Full);
  QImage img = keepFrameImage_ ? frameImage_ : readColorBuffer();
  if (doubleBuffer()) swapBuffers();
  pendingMode_ = Mode::Redraw;
  return img;
}

void GlMainWidget::setKeepFrameImage(bool keep) { keepFrameImage_ = keep; }

QImage GlMainWidget::readColorBuffer() {
  const int w = widthInPixels(), h = heightInPixels();
  QImage img(w, h, QImage::Format_RGBA8888);
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(doubleBuffer() ? GL_BACK : GL_FRONT);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
  glPopClientAttrib();
  glPopAttrib();
  return img.mirrored();
}

void GlMainWidget::render(Mode mode) {
  if (mode == Mode::Preview) {
    renderPreview();
    return;
  }
  // A full frame replaces whatever preview is on screen.
  previewIdle_.stop();
  QElapsedTimer timer;
  timer.start();
  const int w = widthInPixels(), h = heightInPixels();
  scene_.setViewport(0, 0, w, h);
  glViewport(0, 0, w, h);
  const auto showScene = [this](Mode m) {
    if (m == Mode::Redraw && !restoreSceneImage()) m = Mode::Full;
    if (m == Mode::Full) {
      scene_.draw();
      storeSceneImage();
    }
  };
  // An interactor that paints over every pixel would only hide the scene: skip drawing it.
  // The stored image is then no longer that of the current scene.
  const bool covered = skipCoveredScene_ && interactor_ && interactor_->coversWholeView(this);
  if (!covered) showScene(mode);
  else if (mode == Mode::Full) sceneImageValid_ = false;
  bool drew = false;
  if (interactor_) {
    interactor_->compute(this);
    drew = interactor_->draw(this);
  }
  // One that meant to cover but drew nothing (it failed) leaves the ordinary picture.
  if (covered && !drew) showScene(mode);
  lastSceneSkipped_ = covered && drew;
  if (view_) view_->drawOverlay();
  lastInteractorDrew_ = drew;
  lastFrameMs_ = timer.nsecsElapsed() / 1e6;
  // Only a slow frame is kept for previews: a fast one is simply drawn again.
  frameImageValid_ = false;
  if (previewOn_ && lastFrameMs_ > previewThresholdMs_) storeFrameImage();
  ++frames_;
  if (keepFrameImage_) frameImage_ = readColorBuffer();
  else frameImage_ = QImage();
  if (frameHook()) frameHook()(this, drew);
  // Queued so that a slot may ask for another frame without re-entering paintGL.
  QTimer::singleShot(0, this, [this, drew] { Q_EMIT frameDrawn(drew); });
}

namespace {

// Copies the w x h colour buffer being read into tex, (re)made at that size when it is not.
void copyColorBuffer(GLuint &tex, int &texW, int &texH, int w, int h, GLint filter, GLenum readBuffer) {
  glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
  if (!tex || texW != w || texH != h) {
    if (tex) glDeleteTextures(1, &tex);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    texW = w;
    texH = h;
  }
  glBindTexture(GL_TEXTURE_2D, tex);
  glReadBuffer(readBuffer);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  glPopAttrib();
}

// Draws tex unlit and unblended over the rectangle, in drawing units of the loaded matrices
// (both pushed and set here), replacing what is there; the caller sets up and restores state.
void drawImage(GLuint tex, const std::array<float, 16> &projection, float x0, float y0, float x1, float y1) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(projection.data());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_STENCIL_TEST);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(1, 0);
  glVertex2f(x1, y0);
  glTexCoord2f(1, 1);
  glVertex2f(x1, y1);
  glTexCoord2f(0, 1);
  glVertex2f(x0, y1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

} // namespace

void GlMainWidget::storeFrameImage() {
  const int w = widthInPixels(), h = heightInPixels();
  // Linear: a zoomed preview is smoother, and a pure pan still lands on texel centres.
  copyColorBuffer(frameImageTex_, frameImageW_, frameImageH_, w, h, GL_LINEAR, doubleBuffer() ? GL_BACK : GL_FRONT);
  const Camera &camera = scene_.getLayer("Main")->getCamera();
  frameCorner0_ = camera.viewportTo3DWorld(Coord(0, 0, 0));
  frameCorner1_ = camera.viewportTo3DWorld(Coord(static_cast<float>(w), static_cast<float>(h), 0));
  frameImageValid_ = true;
}

// The stored frame, placed where the camera now puts the world it showed; the background
// colour around it.
void GlMainWidget::renderPreview() {
  const int w = widthInPixels(), h = heightInPixels();
  scene_.setViewport(0, 0, w, h);
  const Camera &camera = scene_.getLayer("Main")->getCamera();
  const Coord p0 = camera.worldTo2DViewport(frameCorner0_), p1 = camera.worldTo2DViewport(frameCorner1_);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, w, h);
  const Color bg = scene_.getBackgroundColor();
  glClearColor(bg.getR() / 255.f, bg.getG() / 255.f, bg.getB() / 255.f, bg.getA() / 255.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // Pixels of the view: x and y scaled from [0, w] x [0, h] to [-1, 1].
  const std::array<float, 16> pixels = {2.f / w, 0, 0, 0, 0, 2.f / h, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
  drawImage(frameImageTex_, pixels, p0.x, p0.y, p1.x, p1.y);
  glPopAttrib();
  ++previews_;
}

void GlMainWidget::storeSceneImage() {
  copyColorBuffer(sceneImageTex_, sceneImageW_, sceneImageH_, widthInPixels(), heightInPixels(), GL_NEAREST,
                  doubleBuffer() ? GL_BACK : GL_FRONT);
  sceneImageValid_ = true;
}

void drawTextureOverViewport(GLuint texture, bool blended, bool topRowFirst) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  if (blended) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  const float bottom = topRowFirst ? 1.f : 0.f, top = 1.f - bottom;
  glBegin(GL_QUADS);
  glTexCoord2f(0, bottom);
  glVertex2f(-1, -1);
  glTexCoord2f(1, bottom);
  glVertex2f(1, -1);
  glTexCoord2f(1, top);
  glVertex2f(1, 1);
  glTexCoord2f(0, top);
  glVertex2f(-1, 1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(static_cast<GLuint>(program));
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

bool GlMainWidget::restoreSceneImage() {
  if (!sceneImageValid_ || sceneImageW_ != widthInPixels() || sceneImageH_ != heightInPixels()) return false;
  glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glPopAttrib();
  drawTextureOverViewport(sceneImageTex_, false, false);
  return true;
}

void GlMainWidget::releaseSceneImage() {
  if (sceneImageTex_) glDeleteTextures(1, &sceneImageTex_);
  sceneImageTex_ = 0;
  sceneImageValid_ = false;
}

} // namespace mrv
