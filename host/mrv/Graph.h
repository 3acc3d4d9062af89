// A directed graph with dense element ids and the named properties attached to it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mrv {

struct node {
  unsigned int id = UINT32_MAX;
  constexpr node() = default;
  explicit constexpr node(unsigned int i) : id(i) {}
  bool isValid() const { return id != UINT32_MAX; }
  bool operator==(node o) const { return id == o.id; }
  bool operator!=(node o) const { return id != o.id; }
  bool operator<(node o) const { return id < o.id; }
};

struct edge {
  unsigned int id = UINT32_MAX;
  constexpr edge() = default;
  explicit constexpr edge(unsigned int i) : id(i) {}
  bool isValid() const { return id != UINT32_MAX; }
  bool operator==(edge o) const { return id == o.id; }
  bool operator!=(edge o) const { return id != o.id; }
  bool operator<(edge o) const { return id < o.id; }
};

class PropertyInterface;

// Iterable range over dense ids 0..n-1 yielding node or edge handles.
template <typename Elt> class EltRange {
public:
  class iterator {
  public:
    explicit iterator(unsigned int i) : i_(i) {}
    Elt operator*() const { return Elt(i_); }
    iterator &operator++() { ++i_; return *this; }
    bool operator!=(const iterator &o) const { return i_ != o.i_; }
    bool operator==(const iterator &o) const { return i_ == o.i_; }
  private:
    unsigned int i_;
  };
  explicit EltRange(unsigned int n) : n_(n) {}
  iterator begin() const { return iterator(0); }
  iterator end() const { return iterator(n_); }
  unsigned int size() const { return n_; }
private:
  unsigned int n_;
};

class Graph {
public:
  Graph();
  ~Graph();
  Graph(const Graph &) = delete;
  Graph &operator=(const Graph &) = delete;

  node addNode();
  // Adds n nodes with consecutive ids; returns the first.
  node addNodes(unsigned int n);
  // Throws std::out_of_range when an end is not a node of this graph.
  edge addEdge(node src, node tgt);
  void reserveEdges(unsigned int n) { ends_.reserve(n); }

  unsigned int numberOfNodes() const { return nbNodes_; }
  unsigned int numberOfEdges() const { return static_cast<unsigned int>(ends_.size()); }
  bool isElement(node n) const { return n.id < nbNodes_; }
  bool isElement(edge e) const { return e.id < ends_.size(); }

  node source(edge e) const { return ends_[e.id].first; }
  node target(edge e) const { return ends_[e.id].second; }
  const std::pair<node, node> &ends(edge e) const { return ends_[e.id]; }

  EltRange<node> nodes() const { return EltRange<node>(nbNodes_); }
  EltRange<edge> edges() const { return EltRange<edge>(numberOfEdges()); }

  // Degree counts (in + out), computed on demand.
  unsigned int deg(node n) const;

  // Named properties owned by the graph. A second call with the same name returns the first
  // property; asking for an existing name with another type throws std::logic_error.
  template <typename P> P *getProperty(const std::string &name) {
    // One search for both: a reader may make hundreds of thousands of properties.
    auto it = properties_.lower_bound(name);
    if (it != properties_.end() && it->first == name) {
      P *p = dynamic_cast<P *>(it->second.get());
      if (!p) throw std::logic_error("property '" + name + "' exists with another type");
      return p;
    }
    auto owned = std::make_unique<P>(this, name);
    P *raw = owned.get();
    properties_.emplace_hint(it, name, std::move(owned));
    return raw;
  }
  bool existProperty(const std::string &name) const { return properties_.count(name) != 0; }
  PropertyInterface *getProperty(const std::string &name) const;
  std::vector<std::string> getPropertyNames() const;

  // Grows with every added element and every value written into one of the graph's properties
  // (owned or merely attached), so that a drawing kept from an earlier frame can tell whether
  // anything it read may have changed.
  std::uint64_t modificationCount() const { return modifications_; }
  void notifyModified() { ++modifications_; }

private:
  std::uint64_t modifications_ = 0;
  unsigned int nbNodes_ = 0;
  std::vector<std::pair<node, node>> ends_;
  std::map<std::string, std::unique_ptr<PropertyInterface>> properties_;
};

} // namespace mrv
