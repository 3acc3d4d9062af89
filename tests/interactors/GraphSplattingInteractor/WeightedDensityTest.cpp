// Weighted densities: each element adds its weight where it would add 1, exactly, weights above 1
// included; weights that cannot be summed leave their element out with one warning; mean colours
// are weighted alike; and with no weight, or weight 1 everywhere, nothing changes.
#include "support/SplattingFixture.h"

#include "mrv/Warning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

struct WarningCapture {
  std::ostringstream text;
  WarningCapture() { mrv::setWarningStream(&text); }
  ~WarningCapture() { mrv::setWarningStream(nullptr); }
  int count(const std::string &what) const {
    const std::string s = text.str();
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

FloatImage densityOf(SplattingView &v) {
  v.frame();
  v.window().makeCurrent();
  const auto &f = v.component().lastFrame();
  return readTexture(v.probe().densityTexId(), f.width, f.height);
}

FloatImage blank(int w, int h) { return FloatImage{w, h, std::vector<float>(size_t(w) * size_t(h) * 4, 0.f)}; }

// Pixels [x0, x1) by [y0, y1) receive value in all four channels: with one world unit per pixel,
// box sides on whole numbers cover exactly the pixels whose centres they enclose.
void addBox(FloatImage &img, int x0, int y0, int x1, int y1, float value) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 4; ++c) img.at(x, y)[c] += value;
}

// Exact comparison; on failure names the first differing texel and saves both images.
void expectSameImage(const FloatImage &expected, const FloatImage &actual, const std::string &name) {
  ASSERT_EQ(expected.data.size(), actual.data.size());
  for (size_t i = 0; i < expected.data.size(); ++i) {
    if (std::memcmp(&expected.data[i], &actual.data[i], sizeof(float)) == 0) continue;
    const size_t texel = i / 4;
    ADD_FAILURE() << name << ": first difference at (" << texel % expected.width << ", " << texel / expected.width
                  << ") channel " << i % 4 << ": expected " << expected.data[i] << ", got " << actual.data[i]
                  << "; images: " << saveImage(name + "_expected", expected) << ", "
                  << saveImage(name + "_actual", actual);
    return;
  }
}

// Edges of width 2 between nodes on whole numbers, and lone nodes, each with its own weight.
TEST(WeightedDensity, EachElementAddsItsWeightExactly) {
  const int w = 80, h = 60;
  TestGraph g;
  auto *weight = g.graph->getProperty<mrv::DoubleProperty>("flights");
  struct Edge {
    int x0, y0, x1, y1;
    double weight;
  };
  // Two isolated horizontal edges, then a horizontal and a vertical one crossing.
  const Edge edges[] = {{10, 10, 70, 10, 7.0}, {10, 20, 70, 20, 0.25}, {10, 40, 70, 40, 3.0}, {40, 30, 40, 55, 1.5}};
  FloatImage expectedEdges = blank(w, h), expectedNodes = blank(w, h);
  for (const Edge &e : edges) {
    // The ends weigh 0 (no node value): in node mode they add nothing.
    const mrv::node a = g.node(float(e.x0), float(e.y0), 4.f, 4.f), b = g.node(float(e.x1), float(e.y1), 4.f, 4.f);
    weight->setEdgeValue(g.edge(a, b, 2.f), e.weight);
    if (e.y0 == e.y1) addBox(expectedEdges, e.x0, e.y0 - 1, e.x1, e.y0 + 1, float(e.weight));
    else addBox(expectedEdges, e.x0 - 1, e.y0, e.x0 + 1, e.y1, float(e.weight));
  }
  // Lone nodes: two coincident ones sum, one with weight 0 adds nothing.
  struct Node {
    int x, y, side;
    double weight;
  };
  const Node nodes[] = {{20, 50, 6, 7.0}, {20, 50, 6, 0.25}, {60, 50, 4, 0.0}, {5, 30, 2, 12.5}};
  for (const Node &n : nodes) {
    weight->setNodeValue(g.node(float(n.x), float(n.y), float(n.side), float(n.side)), n.weight);
    addBox(expectedNodes, n.x - n.side / 2, n.y - n.side / 2, n.x + n.side / 2, n.y + n.side / 2, float(n.weight));
  }
  auto v = startDrawing(w, h, g.graph.get());
  ASSERT_TRUE(v->component().setWeightProperty("flights"));

  struct Row {
    const char *name;
    QRadioButton *choice;
    const FloatImage &expected;
  };
  const Row rows[] = {{"edges", v->panel().edgeSplattingRB, expectedEdges},
                      {"nodes", v->panel().nodeSplattingRB, expectedNodes}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    r.choice->click();
    const FloatImage density = densityOf(*v);
    expectSameImage(r.expected, density, std::string("weighted_density_") + r.name);
    EXPECT_EQ(v->component().lastFrame().weight, "flights");
  }
  // The range the colours use is that of the sums; the range kept across frames starts again
  // when the weight changes, as after a settings change.
  v->panel().diffuseSplattingGB->setChecked(false);
  v->panel().adjustSplattingToZoomCB->setChecked(false);
  v->panel().edgeSplattingRB->click();
  EXPECT_EQ(v->component().lastFrame().max, 7.f);
  EXPECT_EQ(v->component().lastFrame().min, 0.f);
  ASSERT_TRUE(v->component().setWeightProperty(""));
  densityOf(*v);
  EXPECT_EQ(v->component().lastFrame().max, 2.f) << "the count where two edges cross";
}

// Overlapping edges and nodes at arbitrary positions and widths, thin ones drawn as lines and
// points: weight 1 everywhere gives the counts bit for bit, in every image of the frame, and
// choosing no weight again gives the first frame back.
TEST(WeightedDensity, WeightOneEverywhereIsCountingBitForBit) {
  const int w = 96, h = 72;
  TestGraph g;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(0.f, float(w)), y(0.f, float(h)), width(0.2f, 5.f), side(0.3f, 8.f);
  std::vector<mrv::node> ns;
  for (int i = 0; i < 40; ++i)
    ns.push_back(g.node(x(rng), y(rng), side(rng), side(rng), mrv::Color(uint8_t(rng()), uint8_t(rng()), 90, 255)));
  for (int i = 0; i < 120; ++i)
    g.edge(ns[rng() % ns.size()], ns[rng() % ns.size()], width(rng),
           mrv::Color(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255));
  auto *ones = g.graph->getProperty<mrv::DoubleProperty>("one");
  ones->setAllNodeValue(1.0);
  ones->setAllEdgeValue(1.0);
  auto v = startDrawing(w, h, g.graph.get());

  struct Row {
    const char *name;
    bool edges, bump;
    QRadioButton *diffuse;
  };
  const Row rows[] = {{"edges", true, false, v->panel().densityColorMappingRB},
                      {"nodes", false, false, v->panel().densityColorMappingRB},
                      {"edges, mean colours", true, true, v->panel().meanGraphColorsRB},
                      {"edges, graph colours", true, true, v->panel().graphColorsRB}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    (r.edges ? v->panel().edgeSplattingRB : v->panel().nodeSplattingRB)->setChecked(true);
    v->panel().bumpmapGB->setChecked(r.bump);
    r.diffuse->setChecked(true);
    auto images = [&] {
      v->frame();
      v->window().makeCurrent();
      std::vector<FloatImage> out;
      for (GLuint tex : {v->probe().densityTexId(), v->probe().splatFieldTexId(), v->probe().diffuseMapTexId(),
                         v->probe().colorSplattingTexId()})
        out.push_back(readTexture(tex, w, h));
      out.push_back(readFramebuffer(w, h));
      return out;
    };
    ASSERT_TRUE(v->component().setWeightProperty(""));
    const std::vector<FloatImage> counted = images();
    ASSERT_TRUE(v->component().setWeightProperty("one"));
    const std::vector<FloatImage> weighted = images();
    EXPECT_EQ(v->component().lastFrame().weight, "one");
    ASSERT_TRUE(v->component().setWeightProperty(""));
    const std::vector<FloatImage> countedAgain = images();
    EXPECT_EQ(v->component().lastFrame().weight, "");
    const char *names[] = {"density", "field", "diffuse", "colorsplat", "view"};
    for (size_t i = 0; i < counted.size(); ++i) {
      expectSameImage(counted[i], weighted[i], std::string("weight_one_") + names[i]);
      expectSameImage(counted[i], countedAgain[i], std::string("weight_none_again_") + names[i]);
    }
    // The weighted pass put the colour clamping back as it found it.
    v->window().makeCurrent();
    GLint clamp = 0;
    glGetIntegerv(GL_CLAMP_VERTEX_COLOR_ARB, &clamp);
    EXPECT_EQ(clamp, GL_TRUE);
    glGetIntegerv(GL_CLAMP_FRAGMENT_COLOR_ARB, &clamp);
    EXPECT_EQ(clamp, GL_FIXED_ONLY_ARB);
  }
}

// NaN, -1 and infinity leave out exactly their edges, with one warning for as long as nothing
// changes; a new unsummable value warns again.
TEST(WeightedDensity, UnsummableWeightsLeaveTheirElementOutAndWarnOnce) {
  const int w = 80, h = 60;
  TestGraph g;
  auto *weight = g.graph->getProperty<mrv::DoubleProperty>("traffic");
  const double values[] = {2.0, std::nan(""), -1.0, std::numeric_limits<double>::infinity(), 0.5, 1e300};
  const bool summed[] = {true, false, false, false, true, false};
  FloatImage expected = blank(w, h);
  std::vector<mrv::edge> es;
  for (int i = 0; i < 6; ++i) {
    const int y = 5 + 9 * i;
    const mrv::node a = g.node(10, float(y), 4.f, 4.f), b = g.node(70, float(y), 4.f, 4.f);
    es.push_back(g.edge(a, b, 2.f));
    weight->setEdgeValue(es.back(), values[i]);
    if (summed[i]) addBox(expected, 10, y - 1, 70, y + 1, float(values[i]));
  }
  WarningCapture warnings;
  auto v = startDrawing(w, h, g.graph.get());
  ASSERT_TRUE(v->component().setWeightProperty("traffic"));
  for (int i = 0; i < 3; ++i) expectSameImage(expected, densityOf(*v), "skipped_weights");
  EXPECT_EQ(v->component().lastFrame().skippedWeights, 4u);
  EXPECT_EQ(warnings.count("Weight 'traffic'"), 1) << warnings.text.str();
  EXPECT_EQ(warnings.count("4 of 6 edges left out"), 1) << warnings.text.str();
  EXPECT_NE(warnings.text.str().find("NaN, infinite or negative"), std::string::npos) << warnings.text.str();

  weight->setEdgeValue(es[0], -2.0);
  addBox(expected, 10, 4, 70, 6, -2.f);
  densityOf(*v);
  expectSameImage(expected, densityOf(*v), "skipped_weights_again");
  EXPECT_EQ(warnings.count("5 of 6 edges left out"), 1) << warnings.text.str();
  EXPECT_EQ(warnings.count("Weight 'traffic'"), 2) << warnings.text.str();
}

// A weight must be a numeric property of the graph; a refused name keeps the current choice.
TEST(WeightedDensity, ANameThatIsNotANumericPropertyIsRefusedByName) {
  TestGraph g;
  const mrv::node a = g.node(10, 10), b = g.node(30, 10);
  g.edge(a, b, 2.f);
  g.graph->getProperty<mrv::DoubleProperty>("count")->setAllEdgeValue(2.0);
  g.graph->getProperty<mrv::StringProperty>("airline")->setAllEdgeValue("XY");
  auto v = startDrawing(40, 20, g.graph.get());
  ASSERT_TRUE(v->component().setWeightProperty("count"));

  struct Row {
    const char *name, *message;
  };
  const Row rows[] = {{"airline", "Weight 'airline' refused: the property holds string values, not numbers"},
                      {"viewColor", "Weight 'viewColor' refused: the property holds color values, not numbers"},
                      {"distance", "Weight 'distance' refused: the graph has no property of that name"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    WarningCapture warnings;
    EXPECT_FALSE(v->component().setWeightProperty(r.name));
    EXPECT_EQ(warnings.text.str(), std::string(r.message) + "\n");
    EXPECT_EQ(v->component().weightProperty(), "count");
  }
  v->panel().diffuseSplattingGB->setChecked(false);
  densityOf(*v);
  EXPECT_EQ(v->component().lastFrame().max, 2.f) << "the density sums 'count'";

  // Only the properties that give the splatted elements values are offered.
  g.graph->getProperty<mrv::DoubleProperty>("degree")->setNodeValue(a, 1.0);
  EXPECT_EQ(mrv::GraphSplattingInteractorComponent::weightPropertyNames(*g.graph, true),
            std::vector<std::string>{"count"});
  EXPECT_EQ(mrv::GraphSplattingInteractorComponent::weightPropertyNames(*g.graph, false),
            std::vector<std::string>{"degree"});
}

// Two crossing edges of colours A and B with weights in the ratio 3 : 1: their crossing's mean
// colour is (3A + B) / 4, whatever the scale of the weights (a sum of weights below 1 included).
TEST(WeightedDensity, MeanColoursAreWeightedLikeTheDensity) {
  const int w = 100, h = 100;
  const mrv::Color A(200, 40, 0, 255), B(0, 120, 240, 255);
  TestGraph g;
  const mrv::node l = g.node(10, 50, 4.f, 4.f), r = g.node(90, 50, 4.f, 4.f);
  const mrv::node t = g.node(50, 90, 4.f, 4.f), b = g.node(50, 10, 4.f, 4.f);
  const mrv::edge ea = g.edge(l, r, 2.f, A), eb = g.edge(b, t, 2.f, B);
  auto *weight = g.graph->getProperty<mrv::DoubleProperty>("w");
  auto v = startDrawing(w, h, g.graph.get());
  v->panel().edgeSplattingRB->setChecked(true);
  v->panel().bumpmapGB->setChecked(true);
  v->panel().meanGraphColorsRB->setChecked(true);
  ASSERT_TRUE(v->component().setWeightProperty("w"));

  const double scales[] = {1.0, 10.0, 0.1};
  for (double s : scales) {
    SCOPED_TRACE(s);
    weight->setEdgeValue(ea, 3 * s);
    weight->setEdgeValue(eb, 1 * s);
    v->frame();
    v->window().makeCurrent();
    // The means before the blur, in 8 bits; pixel (49, 49) lies inside both edges.
    const FloatImage means = readTexture(v->probe().edgesRenderingTexId(), w, h);
    const float *m = means.at(49, 49);
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(m[c] * 255.f, (3.f * A[c] + B[c]) / 4.f, 1.f) << "channel " << c;
    // Where only A's widened edge reaches and A's narrow edge covers, the mean is A itself.
    const float *onlyA = means.at(20, 49);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(onlyA[c] * 255.f, float(A[c]), 1.f) << "channel " << c;
  }
}

} // namespace
