#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <atomic>

namespace mrv {

std::uint64_t PropertyInterface::nextSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

Graph::Graph() = default;
Graph::~Graph() = default;

node Graph::addNode() {
  ++modifications_;
  return node(nbNodes_++);
}

node Graph::addNodes(unsigned int n) {
  ++modifications_;
  node first(nbNodes_);
  nbNodes_ += n;
  return first;
}

edge Graph::addEdge(node src, node tgt) {
  if (!isElement(src) || !isElement(tgt)) throw std::out_of_range("edge end is not a node of the graph");
  ++modifications_;
  ends_.emplace_back(src, tgt);
  return edge(static_cast<unsigned int>(ends_.size() - 1));
}

unsigned int Graph::deg(node n) const {
  unsigned int d = 0;
  for (const auto &e : ends_) d += (e.first == n) + (e.second == n);
  return d;
}

PropertyInterface *Graph::getProperty(const std::string &name) const {
  auto it = properties_.find(name);
  return it == properties_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Graph::getPropertyNames() const {
  std::vector<std::string> names;
  for (const auto &p : properties_) names.push_back(p.first);
  return names;
}

} // namespace mrv
