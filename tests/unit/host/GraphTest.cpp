// Graph structure and the generic property behaviour over several value types.
#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

// Builds small graphs and checks their structure, the properties created through them and the
// count that records writes. One typed test runs the same property checks for four value types,
// taking its sample values from a traits template. The count belongs to the graph: properties
// attached to it advance it, whether the graph created them or not.
TEST(Graph, NodesEdgesEndsAndIteration) {
  mrv::Graph g;
  mrv::node a = g.addNode(), b = g.addNode(), c = g.addNode();
  mrv::edge e1 = g.addEdge(a, b), e2 = g.addEdge(b, c);
  EXPECT_EQ(g.numberOfNodes(), 3u);
  EXPECT_EQ(g.numberOfEdges(), 2u);
  EXPECT_EQ(g.source(e2), b);
  EXPECT_EQ(g.target(e1), b);
  unsigned count = 0;
  for (mrv::edge e : g.edges()) { EXPECT_TRUE(g.isElement(e)); ++count; }
  EXPECT_EQ(count, 2u);
  // The degree counts both directions: b is the target of e1 and the source of e2.
  EXPECT_EQ(g.deg(b), 2u);
  // An end that is not in the graph must throw, since the three nodes added do not include 17.
  EXPECT_THROW(g.addEdge(a, mrv::node(17)), std::out_of_range);
}

// Left undefined on purpose of the typed test: a property type listed without a specialisation
// does not compile. In each specialisation a() and b() must differ, or a write could not be told
// from the default.
template <typename P> struct PropertyCase;
template <> struct PropertyCase<mrv::DoubleProperty> {
  static double a() { return 1.5; }
  static double b() { return -7.0; }
};
template <> struct PropertyCase<mrv::ColorProperty> {
  static mrv::Color a() { return mrv::Color(1, 2, 3, 4); }
  static mrv::Color b() { return mrv::Color(250, 0, 9, 128); }
};
template <> struct PropertyCase<mrv::SizeProperty> {
  static mrv::Size a() { return mrv::Size(2, 3, 4); }
  static mrv::Size b() { return mrv::Size(0.5f, 0.25f, 0); }
};
template <> struct PropertyCase<mrv::LayoutProperty> {
  static mrv::Coord a() { return mrv::Coord(-1, 5, 0); }
  static mrv::Coord b() { return mrv::Coord(3, 3, 3); }
};

template <typename P> class PropertyTest : public ::testing::Test {};
using PropertyTypes = ::testing::Types<mrv::DoubleProperty, mrv::ColorProperty, mrv::SizeProperty, mrv::LayoutProperty>;
TYPED_TEST_SUITE(PropertyTest, PropertyTypes);

TYPED_TEST(PropertyTest, DefaultsGrowWithGraphAndWritesStayPerElement) {
  using C = PropertyCase<TypeParam>;
  mrv::Graph g;
  mrv::node n0 = g.addNode();
  auto *p = g.template getProperty<TypeParam>("p");
  EXPECT_EQ(g.template getProperty<TypeParam>("p"), p);
  p->setAllNodeValue(C::a());
  // Nodes and edges get different defaults, so a mix-up between the two would show in the reads
  // below.
  p->setAllEdgeValue(C::b());
  mrv::node n1 = g.addNode();
  mrv::edge e = g.addEdge(n0, n1);
  EXPECT_EQ(p->getNodeValue(n1), C::a()) << "a node added later reads the default";
  EXPECT_EQ(p->getEdgeValue(e), C::b());
  p->setNodeValue(n1, C::b());
  EXPECT_EQ(p->getNodeValue(n1), C::b());
  EXPECT_EQ(p->getNodeValue(n0), C::a());
}

TEST(Graph, EveryWriteAdvancesTheModificationCountAndReadsDoNot) {
  mrv::Graph g;
  const mrv::node a = g.addNode(), b = g.addNode();
  const mrv::edge e = g.addEdge(a, b);
  auto *layout = g.getProperty<mrv::LayoutProperty>("layout");
  // Attached but not owned by the graph, as a drawing's private properties are.
  mrv::SizeProperty size(&g);
  mrv::SizeProperty other(&g);
  struct Write {
    const char *what;
    std::function<void()> run;
  };
  // The entries run in order on shared objects. An edge has bends before clearEdgeBends runs, and
  // the last entry repeats the value setNodeValue stored, which shows that the count follows
  // writes and not changes of value.
  const Write writes[] = {
      {"addNode", [&] { g.addNode(); }},
      {"addNodes", [&] { g.addNodes(3); }},
      {"addEdge", [&] { g.addEdge(b, a); }},
      {"setNodeValue", [&] { layout->setNodeValue(a, mrv::Coord(1, 2, 0)); }},
      {"setEdgeValue", [&] { size.setEdgeValue(e, mrv::Size(2, 2, 2)); }},
      {"setAllNodeValue", [&] { size.setAllNodeValue(mrv::Size(3, 3, 3)); }},
      {"setAllEdgeValue", [&] { layout->setAllEdgeValue(mrv::Coord(0, 0, 0)); }},
      {"copyFrom", [&] { other.copyFrom(size); }},
      {"setEdgeBends", [&] { layout->setEdgeBends(e, {mrv::Coord(1, 1, 0)}); }},
      {"clearEdgeBends", [&] { layout->clearEdgeBends(); }},
      {"same value again", [&] { layout->setNodeValue(a, mrv::Coord(1, 2, 0)); }},
  };
  for (const Write &w : writes) {
    const std::uint64_t before = g.modificationCount();
    w.run();
    // Only growth is required, not a step of one, so a call such as addNodes(3) may advance the
    // count by more.
    EXPECT_GT(g.modificationCount(), before) << w.what;
  }
  const std::uint64_t settled = g.modificationCount();
  (void)layout->getNodeValue(a);
  (void)size.getEdgeValue(e);
  (void)g.numberOfEdges();
  (void)g.getProperty<mrv::LayoutProperty>("layout");
  EXPECT_EQ(g.modificationCount(), settled) << "reading changed the count";
  // A property with no graph is usable and counts nowhere.
  mrv::DoubleProperty loose(nullptr);
  // With no graph to size it, the property must make room for the element itself on this write.
  loose.setNodeValue(a, 2.0);
  EXPECT_EQ(loose.getNodeValue(a), 2.0);
  EXPECT_EQ(g.modificationCount(), settled);
}

TEST(Graph, PropertyNameWithAnotherTypeIsRefused) {
  mrv::Graph g;
  g.getProperty<mrv::DoubleProperty>("x");
  // A name stays bound to the type it was first requested with. Asking for another type throws
  // instead of returning a property of the wrong type or replacing the first.
  EXPECT_THROW(g.getProperty<mrv::ColorProperty>("x"), std::logic_error);
}

} // namespace
