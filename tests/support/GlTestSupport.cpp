#include "support/GlTestSupport.h"

#include "mrv/Camera.h"

#include <QDir>
#include <QGLFramebufferObject>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace testsupport {

mrv::node TestGraph::node(float x, float y, float w, float h, mrv::Color c) {
  mrv::node n = graph->addNode();
  layout->setNodeValue(n, mrv::Coord(x, y, 0));
  size->setNodeValue(n, mrv::Size(w, h, 1));
  color->setNodeValue(n, c);
  return n;
}

mrv::edge TestGraph::edge(mrv::node a, mrv::node b, float width, mrv::Color c) {
  mrv::edge e = graph->addEdge(a, b);
  size->setEdgeValue(e, mrv::Size(width, width, 1));
  color->setEdgeValue(e, c);
  return e;
}

ViewWindow::ViewWindow(int width, int height, mrv::Graph *graph, bool scatter) {
  window_ = std::make_unique<QWidget>();
  auto *layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  if (scatter) view_ = std::make_unique<mrv::ScatterPlot2DView>(window_.get());
  else view_ = std::make_unique<mrv::GlMainView>(window_.get());
  layout->addWidget(view_->getGlMainWidget());
  view_->getGlMainWidget()->setFixedSize(width, height);
  window_->show();
  (void)QTest::qWaitForWindowExposed(window_.get());
  printGlInfo();
  if (graph) view_->setGraph(graph);
}

ViewWindow::~ViewWindow() {
  view_.reset();
  window_.reset();
}

mrv::Camera &ViewWindow::camera() const { return widget()->getScene()->getLayer("Main")->getCamera(); }

void ViewWindow::pixelCamera() {
  const int w = widget()->widthInPixels(), h = widget()->heightInPixels();
  widget()->getScene()->setViewport(0, 0, w, h);
  mrv::Camera &c = camera();
  c.setZoomFactor(1.0);
  c.setSceneRadius(h / 2.0);
  c.setCenter(mrv::Coord(w / 2.f, h / 2.f, 0));
}

void ViewWindow::makeCurrent() const { widget()->makeCurrent(); }

FloatImage renderAdditive(ViewWindow &w, const std::function<void()> &draw) {
  w.makeCurrent();
  const int width = w.widget()->widthInPixels(), height = w.widget()->heightInPixels();
  w.widget()->getScene()->setViewport(0, 0, width, height);
  QGLFramebufferObject fbo(width, height, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
  fbo.bind();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  w.camera().initGl();
  draw();
  glPopAttrib();
  FloatImage img = readFramebuffer(width, height);
  fbo.release();
  return img;
}

FloatImage readFramebuffer(int width, int height) {
  FloatImage img;
  img.width = width;
  img.height = height;
  img.data.resize(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, img.data.data());
  return img;
}

FloatImage readTexture(GLuint tex, int width, int height) {
  FloatImage img;
  img.width = width;
  img.height = height;
  img.data.resize(static_cast<size_t>(width) * height * 4);
  glPushAttrib(GL_TEXTURE_BIT);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, img.data.data());
  glPopAttrib();
  return img;
}

void uploadFloatTexture(GLuint tex, const FloatImage &img) {
  glPushAttrib(GL_TEXTURE_BIT);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.width, img.height, GL_RGBA, GL_FLOAT, img.data.data());
  glPopAttrib();
}

::testing::AssertionResult imagesNear(const FloatImage &actual, const FloatImage &expected, float tolerance,
                                      const std::string &name, int channels) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  int bad = 0;
  float worst = 0.f;
  std::ostringstream first;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < channels; ++c) {
        const float a = actual.at(x, y)[c], e = expected.at(x, y)[c];
        const float d = std::fabs(a - e);
        if (d <= tolerance) continue;
        if (!(d <= worst)) worst = d;
        if (bad++ < 4) first << " (" << x << "," << y << ")[" << c << "] " << a << " vs " << e << ";";
      }
  if (!bad) return ::testing::AssertionSuccess();
  const std::string e = saveImage(name + "_expected", expected), a = saveImage(name + "_actual", actual);
  return ::testing::AssertionFailure() << name << ": " << bad << " values off by more than " << tolerance
                                       << " (largest " << worst << "):" << first.str() << " images " << e << ", " << a;
}

std::string saveImage(const std::string &name, const FloatImage &img) {
  QDir().mkpath(SPLAT_TEST_OUTPUT_DIR);
  float hi = 0.f;
  for (size_t i = 0; i < img.data.size(); i += 4) hi = std::max(hi, img.data[i]);
  QImage out(img.width, img.height, QImage::Format_RGB32);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const int v = hi > 0 ? int(255.f * img.at(x, y)[0] / hi) : 0;
      out.setPixel(x, img.height - 1 - y, qRgb(v, v, v));
    }
  const std::string path = std::string(SPLAT_TEST_OUTPUT_DIR) + "/" + name + ".png";
  out.save(QString::fromStdString(path));
  return path;
}

void printGlInfo() {
  static bool printed = false;
  if (printed) return;
  printed = true;
  mrv::GlMainWidget::getFirstQGLWidget()->makeCurrent();
  std::printf("[gl] renderer: %s, version: %s, GLSL: %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION),
              glGetString(GL_SHADING_LANGUAGE_VERSION));
}

} // namespace testsupport
