#include "mrv/GlMainWidget.h"
#include "mrv/Interactor.h"
#include "mrv/View.h"
#include "mrv/Warning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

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
    firstWidget->makeCurrent();
    ensureGlew();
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
}

GlMainWidget::~GlMainWidget() {
  makeCurrent();
  releaseSceneImage();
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
  ++frames_;
  if (keepFrameImage_) frameImage_ = readColorBuffer();
  else frameImage_ = QImage();
  if (frameHook()) frameHook()(this, drew);
  // Queued so that a slot may ask for another frame without re-entering paintGL.
  QTimer::singleShot(0, this, [this, drew] { Q_EMIT frameDrawn(drew); });
}

void GlMainWidget::storeSceneImage() {
  const int w = widthInPixels(), h = heightInPixels();
  glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
  if (!sceneImageTex_ || sceneImageW_ != w || sceneImageH_ != h) {
    releaseSceneImage();
    glGenTextures(1, &sceneImageTex_);
    glBindTexture(GL_TEXTURE_2D, sceneImageTex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    sceneImageW_ = w;
    sceneImageH_ = h;
  }
  glBindTexture(GL_TEXTURE_2D, sceneImageTex_);
  glReadBuffer(doubleBuffer() ? GL_BACK : GL_FRONT);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  glPopAttrib();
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
