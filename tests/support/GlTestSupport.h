// GL test support: a shown view of a given size over a given graph, float render targets,
// texture read-back, and saving images of failed comparisons.
#pragma once

#include <GL/glew.h>

#include "support/FloatImage.h"

#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A graph with the view's properties, built edge by edge in tests.
struct TestGraph {
  std::unique_ptr<mrv::Graph> graph = std::make_unique<mrv::Graph>();
  mrv::LayoutProperty *layout = graph->getProperty<mrv::LayoutProperty>("viewLayout");
  mrv::SizeProperty *size = graph->getProperty<mrv::SizeProperty>("viewSize");
  mrv::ColorProperty *color = graph->getProperty<mrv::ColorProperty>("viewColor");

  mrv::node node(float x, float y, float w = 1.f, float h = 1.f, mrv::Color c = mrv::Color(255, 0, 0, 255));
  mrv::edge edge(mrv::node a, mrv::node b, float width = 0.1f, mrv::Color c = mrv::Color(0, 0, 255, 255));
};

// A node-link view shown at a fixed pixel size; the camera maps world units to pixels one to
// one with the world origin at the lower-left corner unless fit() is called.
class ViewWindow {
public:
  ViewWindow(int width, int height, mrv::Graph *graph, bool scatter = false);
  ~ViewWindow();

  mrv::GlMainView *view() const { return view_.get(); }
  mrv::GlMainWidget *widget() const { return view_->getGlMainWidget(); }
  mrv::Camera &camera() const;
  // One world unit per pixel, world (0, 0) at the viewport's lower-left corner.
  void pixelCamera();
  void makeCurrent() const;

private:
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<mrv::GlMainView> view_;
};

// Renders draw() additively (GL_ONE, GL_ONE) into a cleared RGBA32F target of the widget's
// size under the main camera, and reads it back.
FloatImage renderAdditive(ViewWindow &w, const std::function<void()> &draw);

FloatImage readTexture(GLuint tex, int width, int height);
FloatImage readFramebuffer(int width, int height);
void uploadFloatTexture(GLuint tex, const FloatImage &img);

// Writes a false-colour PNG of channel 0 under the test output folder; returns its path.
std::string saveImage(const std::string &name, const FloatImage &img);

// Compares the first `channels` channels texel by texel; on failure names the worst texels and
// saves both images under the test output folder.
::testing::AssertionResult imagesNear(const FloatImage &actual, const FloatImage &expected, float tolerance,
                                      const std::string &name, int channels = 4);

// Renderer and version, once per process.
void printGlInfo();

} // namespace testsupport
