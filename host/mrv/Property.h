// Per-node and per-edge values with defaults, growing with the graph they are attached to.
#pragma once

#include "mrv/Color.h"
#include "mrv/Coord.h"
#include "mrv/Graph.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mrv {

class PropertyInterface {
public:
  PropertyInterface(Graph *graph, std::string name) : graph_(graph), name_(std::move(name)) {}
  virtual ~PropertyInterface() = default;
  PropertyInterface(const PropertyInterface &) = delete;
  PropertyInterface &operator=(const PropertyInterface &) = delete;

  Graph *getGraph() const { return graph_; }
  const std::string &getName() const { return name_; }
  virtual std::string getTypename() const = 0;

  // What a copy of values read from the property is kept against: no two properties of the
  // process ever share a serial (one made where another was destroyed included), and every
  // write adds to the count.
  std::uint64_t serial() const { return serial_; }
  std::uint64_t writeCount() const { return writes_; }

protected:
  void touch() {
    ++writes_;
    if (graph_) graph_->notifyModified();
  }

private:
  static std::uint64_t nextSerial();

  Graph *graph_;
  std::string name_;
  const std::uint64_t serial_ = nextSerial();
  std::uint64_t writes_ = 0;
};

// Values live in vectors indexed by element id; an element never written reads the default, so
// elements added to the graph after the property need no notification.
template <typename T> class Property : public PropertyInterface {
public:
  using value_type = T;

  Property(Graph *graph, const std::string &name) : PropertyInterface(graph, name) {}

  const T &getNodeValue(node n) const { return n.id < nodeValues_.size() ? nodeValues_[n.id] : nodeDefault_; }
  const T &getEdgeValue(edge e) const { return e.id < edgeValues_.size() ? edgeValues_[e.id] : edgeDefault_; }

  void setNodeValue(node n, const T &v) {
    if (n.id >= nodeValues_.size()) nodeValues_.resize(grownSize(n.id), nodeDefault_);
    nodeValues_[n.id] = v;
    touch();
  }
  void setEdgeValue(edge e, const T &v) {
    if (e.id >= edgeValues_.size()) edgeValues_.resize(grownSize(e.id), edgeDefault_);
    edgeValues_[e.id] = v;
    touch();
  }

  // Resets every node (edge) to v, which also becomes the default for later elements.
  void setAllNodeValue(const T &v) {
    nodeDefault_ = v;
    nodeValues_.assign(nodeValues_.size(), v);
    touch();
  }
  void setAllEdgeValue(const T &v) {
    edgeDefault_ = v;
    edgeValues_.assign(edgeValues_.size(), v);
    touch();
  }
  const T &getNodeDefaultValue() const { return nodeDefault_; }
  // Whether any node (edge) was given a value of its own.
  bool hasNodeValues() const { return !nodeValues_.empty(); }
  bool hasEdgeValues() const { return !edgeValues_.empty(); }
  const T &getEdgeDefaultValue() const { return edgeDefault_; }
  // The values given to nodes (edges) so far, by id; ids past the end read the default. For
  // loops over millions of elements that keep the arrays at hand.
  const std::vector<T> &nodeValueArray() const { return nodeValues_; }
  const std::vector<T> &edgeValueArray() const { return edgeValues_; }

  void copyFrom(const Property<T> &o) {
    nodeDefault_ = o.nodeDefault_;
    edgeDefault_ = o.edgeDefault_;
    nodeValues_ = o.nodeValues_;
    edgeValues_ = o.edgeValues_;
    touch();
  }

private:
  static size_t grownSize(unsigned int id) { return static_cast<size_t>(id) + 1; }

  T nodeDefault_{};
  T edgeDefault_{};
  std::vector<T> nodeValues_;
  std::vector<T> edgeValues_;
};

class SizeProperty : public Property<Size> {
public:
  SizeProperty(Graph *graph, const std::string &name = "") : Property<Size>(graph, name) {
    setAllNodeValue(Size(1.f, 1.f, 1.f));
    setAllEdgeValue(Size(0.125f, 0.125f, 0.5f));
  }
  std::string getTypename() const override { return "size"; }
};

// Node positions, and for each edge the bends of its polyline: the intermediate points from
// source to target in world coordinates, none for a straight edge.
class LayoutProperty : public Property<Coord> {
public:
  LayoutProperty(Graph *graph, const std::string &name = "") : Property<Coord>(graph, name) {}
  std::string getTypename() const override { return "layout"; }

  const std::vector<Coord> &getEdgeBends(edge e) const {
    static const std::vector<Coord> none;
    return e.id < bends_.size() ? bends_[e.id] : none;
  }
  void setEdgeBends(edge e, std::vector<Coord> bends) {
    touch();
    if (e.id >= bends_.size()) {
      if (bends.empty()) return;
      bends_.resize(static_cast<size_t>(e.id) + 1);
    }
    bends_[e.id] = std::move(bends);
  }
  // The bends of edges by id, as far as any were given; ids past the end have none.
  const std::vector<std::vector<Coord>> &edgeBendArray() const { return bends_; }
  // Whether any edge has bends.
  bool hasEdgeBends() const {
    for (const std::vector<Coord> &b : bends_)
      if (!b.empty()) return true;
    return false;
  }
  // Makes every edge straight again.
  void clearEdgeBends() {
    touch();
    bends_.clear();
  }

  void copyFrom(const LayoutProperty &o) {
    bends_ = o.bends_;
    Property<Coord>::copyFrom(o);
  }

private:
  std::vector<std::vector<Coord>> bends_;
};

class ColorProperty : public Property<Color> {
public:
  ColorProperty(Graph *graph, const std::string &name = "") : Property<Color>(graph, name) {
    setAllNodeValue(Color(255, 0, 0, 255));
    setAllEdgeValue(Color(180, 180, 180, 255));
  }
  std::string getTypename() const override { return "color"; }
};

class DoubleProperty : public Property<double> {
public:
  DoubleProperty(Graph *graph, const std::string &name = "") : Property<double>(graph, name) {}
  std::string getTypename() const override { return "double"; }
};

class StringProperty : public Property<std::string> {
public:
  StringProperty(Graph *graph, const std::string &name = "") : Property<std::string>(graph, name) {}
  std::string getTypename() const override { return "string"; }
};

} // namespace mrv
