// The CPU engine's density against the GL density pass: the same elements, drawn by the host's
// drawers into a float target with additive blending, and emitted through the same geometry into
// the engine's rasteriser. Scenes are chosen to hit the rasteriser's ties: ends and edges on pixel
// centres and boundaries, axis-parallel and diagonal lines, sub-pixel nodes, viewports smaller
// than the target, elements reaching far outside it.
#include "support/GlTestSupport.h"

#include "engine/DensityRaster.h"
#include "mrv/DensityGeometry.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"

#include <QGLFramebufferObject>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using namespace testsupport;

namespace {

struct Scene {
  const char *name;
  int width, height;
  // Builds the graph's elements; returns the nodes and edges to draw, in drawing order.
  std::function<void(TestGraph &, std::mt19937 &, int w, int h)> build;
  bool nodes = false;    // draw the nodes, else the edges
  bool colors = false;   // compare the four channels of coloured elements, else the white density
  bool weights = false;  // a weight on every element
  bool fitView = false;  // the camera fits the graph and zooms, else one world unit per pixel
  double zoom = 1.0;
  std::array<int, 4> viewport{}; // the scene's viewport; empty: the whole target
  // Pixels on which the two may differ. Ends on the quarter-pixel grid put many primitive edges
  // within float rounding of pixel centres; where such a primitive crosses the viewport's border,
  // GL clips it in clip space in float and the engine in window space in double, so the clipped
  // end differs in its last bits and a pixel centre on the edge may fall on either side of it.
  // Everywhere else the two compute the same snapped vertices and the same coverage: zero.
  int tiePixels = 0;
};

const mrv::Color kWhite(255, 255, 255, 255);

float uniform(std::mt19937 &rng, float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

// A coordinate on the quarter-pixel grid, so that ends land on centres and boundaries.
float onGrid(std::mt19937 &rng, float a, float b) {
  return std::floor(uniform(rng, a, b) * 4.f) / 4.f;
}

mrv::Color randomColor(std::mt19937 &rng) {
  std::uniform_int_distribution<int> d(0, 255);
  return mrv::Color(d(rng), d(rng), d(rng), d(rng));
}

void randomEdges(TestGraph &g, std::mt19937 &rng, int w, int h, int n, float minWidth, float maxWidth, bool grid,
                 bool colors) {
  for (int i = 0; i < n; ++i) {
    auto coord = [&](float a, float b) { return grid ? onGrid(rng, a, b) : uniform(rng, a, b); };
    const mrv::node a = g.node(coord(-3, w + 3), coord(-3, h + 3), 0.01f, 0.01f);
    const mrv::node b = g.node(coord(-3, w + 3), coord(-3, h + 3), 0.01f, 0.01f);
    g.edge(a, b, uniform(rng, minWidth, maxWidth), colors ? randomColor(rng) : kWhite);
  }
}

std::vector<Scene> scenes() {
  std::vector<Scene> s;
  s.push_back({"thin_edges", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 300, 0.05f, 0.9f, false, false);
               }});
  s.push_back({"thin_edges_on_the_grid", 64, 48, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 300, 0.05f, 0.5f, true, false);
               }});
  s.back().tiePixels = 40; // 28 seen
  s.push_back({"axis_parallel_and_diagonal_lines", 48, 40, [](TestGraph &, std::mt19937 &, int, int) {}});
  s.back().build = [](TestGraph &g, std::mt19937 &r, int w, int h) {
    for (int i = 0; i < 120; ++i) {
      const float x = onGrid(r, 0, w), y = onGrid(r, 0, h), len = onGrid(r, 1, 20);
      const float dir[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
      const float *d = dir[i % 8];
      g.edge(g.node(x, y, 0.01f, 0.01f), g.node(x + d[0] * len, y + d[1] * len, 0.01f, 0.01f), 0.1f, kWhite);
    }
  };
  s.back().tiePixels = 12; // 8 seen
  s.push_back({"wide_edges", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 150, 1.f, 7.f, false, false);
               }});
  s.push_back({"wide_edges_on_the_grid", 64, 48, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 150, 1.f, 4.f, true, false);
               }});
  s.back().tiePixels = 24; // 15 seen
  s.push_back({"bent_edges", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 for (int i = 0; i < 60; ++i) {
                   const mrv::node a = g.node(uniform(r, 0, w), uniform(r, 0, h), 0.01f, 0.01f);
                   const mrv::node b = g.node(uniform(r, 0, w), uniform(r, 0, h), 0.01f, 0.01f);
                   const mrv::edge e = g.edge(a, b, i % 2 ? uniform(r, 1.f, 6.f) : 0.2f, kWhite);
                   std::vector<mrv::Coord> bends;
                   for (int k = 0; k < 1 + i % 4; ++k) bends.emplace_back(uniform(r, 0, w), uniform(r, 0, h), 0.f);
                   g.layout->setEdgeBends(e, bends);
                 }
               }});
  s.push_back({"nodes_as_quads_and_points", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 for (int i = 0; i < 400; ++i) {
                   const float size = i % 3 == 0 ? uniform(r, 0.05f, 0.9f) : uniform(r, 1.f, 9.f);
                   const float other = i % 5 == 0 ? uniform(r, 0.05f, 0.9f) : size;
                   g.node(uniform(r, -4, w + 4), uniform(r, -4, h + 4), size, other, kWhite);
                 }
               }, true});
  s.push_back({"nodes_on_the_grid", 64, 48, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 for (int i = 0; i < 300; ++i) {
                   const float size = i % 2 ? onGrid(r, 0.25f, 0.9f) : onGrid(r, 1.f, 6.f);
                   g.node(onGrid(r, 0, w), onGrid(r, 0, h), size, size, kWhite);
                 }
               }, true});
  s.push_back({"weighted_edges_and_lines", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 200, 0.1f, 5.f, false, false);
               }});
  s.back().weights = true;
  s.push_back({"weighted_nodes", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 for (int i = 0; i < 300; ++i) {
                   const float size = i % 2 ? 0.5f : uniform(r, 1.f, 7.f);
                   g.node(uniform(r, 0, w), uniform(r, 0, h), size, size, kWhite);
                 }
               }, true});
  s.back().weights = true;
  s.push_back({"colour_sums_of_wide_edges", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 150, 0.2f, 12.f, false, true);
               }});
  s.back().colors = true;
  s.back().weights = true;
  s.push_back({"viewport_inside_the_target", 96, 80, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 200, 0.1f, 4.f, false, false);
                 for (int i = 0; i < 100; ++i) g.node(uniform(r, 0, w), uniform(r, 0, h), 0.3f, 0.3f, kWhite);
               }});
  s.back().viewport = {9, 5, 70, 61};
  s.push_back({"fitted_and_zoomed_view", 128, 96, [](TestGraph &g, std::mt19937 &r, int, int) {
                 randomEdges(g, r, 1000, 700, 400, 0.5f, 8.f, false, false);
               }});
  s.back().fitView = true;
  s.back().zoom = 1.7;
  s.push_back({"zoomed_far_in", 96, 80, [](TestGraph &g, std::mt19937 &r, int, int) {
                 randomEdges(g, r, 1000, 700, 300, 0.5f, 6.f, false, false);
               }});
  s.back().fitView = true;
  s.back().zoom = 300;
  s.push_back({"one_column", 1, 57, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 80, 0.1f, 3.f, false, false);
               }});
  s.push_back({"one_row", 61, 1, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 80, 0.1f, 3.f, false, false);
               }});
  s.push_back({"odd_size", 317, 211, [](TestGraph &g, std::mt19937 &r, int w, int h) {
                 randomEdges(g, r, w, h, 800, 0.1f, 6.f, false, false);
               }});
  return s;
}

// The density pass's drawing: the drawers' calls into a cleared float target, additively, with
// colours unclamped (weights above 1), inside the scene's viewport.
FloatImage drawWithGl(ViewWindow &w, const std::array<int, 4> &viewport, const std::function<void()> &draw) {
  w.makeCurrent();
  const int width = w.widget()->widthInPixels(), height = w.widget()->heightInPixels();
  QGLFramebufferObject fbo(width, height, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
  fbo.bind();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
  glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
  if (viewport[2] > 0) w.widget()->getScene()->setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  w.camera().initGl();
  draw();
  glPopAttrib();
  FloatImage img = readFramebuffer(width, height);
  fbo.release();
  return img;
}

struct Comparison {
  int differing = 0, covered = 0;
  float worst = 0;
  std::string where;
};

Comparison compare(const FloatImage &gl, const std::vector<float> &cpu, unsigned channels) {
  Comparison c;
  std::ostringstream where;
  for (int y = 0; y < gl.height; ++y)
    for (int x = 0; x < gl.width; ++x) {
      bool differs = false, covered = false;
      for (unsigned k = 0; k < channels; ++k) {
        const float g = gl.at(x, y)[k], e = cpu[(static_cast<size_t>(y) * gl.width + x) * channels + k];
        covered |= g != 0.f || e != 0.f;
        // Sums of the same float values in another order: equal up to float rounding of the
        // GL's sum (exact for the dyadic weights and white elements of the density scenes).
        const float tolerance = 2e-6f * std::max(std::fabs(g), 1.f);
        if (std::fabs(g - e) > tolerance) {
          differs = true;
          c.worst = std::max(c.worst, std::fabs(g - e));
        }
      }
      c.covered += covered;
      if (differs && c.differing++ < 8) where << " (" << x << "," << y << ") gl " << gl.at(x, y)[0] << " cpu "
                                              << cpu[(static_cast<size_t>(y) * gl.width + x) * channels];
    }
  c.where = where.str();
  return c;
}

class EngineDensityVsGl : public ::testing::TestWithParam<Scene> {};

TEST_P(EngineDensityVsGl, EqualExceptOnCountedTiePixels) {
  const Scene &sc = GetParam();
  std::mt19937 rng(7);
  TestGraph g;
  sc.build(g, rng, sc.width, sc.height);
  auto *weight = g.graph->getProperty<mrv::DoubleProperty>("weight");
  if (sc.weights) {
    // Dyadic weights: GL's float sums of them are exact, so any difference is coverage.
    std::uniform_int_distribution<int> d(1, 24);
    for (mrv::node n : g.graph->nodes()) weight->setNodeValue(n, d(rng) / 8.0);
    for (mrv::edge e : g.graph->edges()) weight->setEdgeValue(e, d(rng) / 8.0);
  }
  ViewWindow w(sc.width, sc.height, g.graph.get());
  if (sc.fitView) {
    w.view()->centerView();
    const int vw = w.widget()->widthInPixels(), vh = w.widget()->heightInPixels();
    w.camera().zoomAt(sc.zoom, vw * 0.43f, vh * 0.57f);
  } else {
    w.pixelCamera();
  }
  auto *data = w.widget()->getScene()->getGlGraphComposite()->getInputData();
  if (sc.weights) data->setElementWeight(weight);

  const FloatImage gl = drawWithGl(w, sc.viewport, [&] {
    if (sc.nodes)
      for (mrv::node n : g.graph->nodes()) mrv::GlNode(n.id).draw(1.f, data, &w.camera());
    else
      for (mrv::edge e : g.graph->edges()) mrv::GlEdge(e.id).draw(1.f, data, &w.camera());
  });

  splat::DensityElements elements;
  elements.channels = sc.colors ? 4 : 1;
  mrv::DensityGeometry geometry(w.camera(), elements);
  if (sc.nodes)
    for (mrv::node n : g.graph->nodes()) geometry.addNode(data, n);
  else
    for (mrv::edge e : g.graph->edges()) geometry.addEdge(data, e);
  data->setElementWeight(nullptr);
  splat::FixedImage image(gl.width, gl.height, elements.channels);
  splat::RasterOptions options;
  options.threads = 3;
  options.viewport = sc.viewport;
  const splat::RasterStats stats = splat::rasterize(elements, image, options);
  ASSERT_TRUE(image.exact());
  const std::vector<float> cpu = image.toFloat();

  const Comparison c = compare(gl, cpu, elements.channels);
  EXPECT_GT(c.covered, 0) << "the scene draws nothing";
  EXPECT_GT(stats.fragments, 0u);
  EXPECT_LE(c.differing, sc.tiePixels) << sc.name << ": " << c.differing << " of " << c.covered
                                       << " covered pixels differ (worst by " << c.worst << "):" << c.where
                                       << "; images " << saveImage(std::string("engine-gl-") + sc.name, gl);
}

INSTANTIATE_TEST_SUITE_P(Scenes, EngineDensityVsGl, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene> &i) { return std::string(i.param.name); });

} // namespace
