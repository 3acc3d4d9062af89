// Collects the nodes, edges and attribute values a reader finds, by the file's own ids, and makes
// the graph from them: one set of rules for positions, sizes, colours and labels for every format
// that goes through it.
#pragma once

#include "core/NameIndex.h"
#include "core/ReaderSupport.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace splat::detail {

class GraphBuilder {
public:
  // lookedFor names the position conventions of the format, for the layout warning;
  // geometryName the format's own positions, for the warning about nodes without one.
  GraphBuilder(std::string context, std::string lookedFor, std::string geometryName);

  // False when the id is taken. Nodes are numbered in the order they are added.
  bool addNode(const std::string &id);
  unsigned nodeCount() const { return static_cast<unsigned>(nodeIds_.size()); }
  const std::string &nodeId(unsigned v) const { return nodeIds_.name(v); }
  // Endpoints are file ids, resolved when the graph is made so that edges may come before their
  // nodes; place names the edge in the message when an endpoint is missing.
  void addEdge(const std::string &source, const std::string &target, qint64 line, qint64 column);
  unsigned edgeCount() const { return static_cast<unsigned>(edges_.size()); }

  // The column of an attribute, made on first use.
  size_t nodeColumn(const std::string &name);
  size_t edgeColumn(const std::string &name);
  // Text is typed by the column (numeric while every value is a number); numbers stay numbers.
  void nodeText(size_t column, unsigned v, std::string_view text) { nodeColumns_[column].add(v, text); }
  void nodeNumber(size_t column, unsigned v, double value) { nodeColumns_[column].addNumber(v, value); }
  void edgeText(size_t column, unsigned e, std::string_view text) { edgeColumns_[column].add(e, text); }
  void edgeNumber(size_t column, unsigned e, double value) { edgeColumns_[column].addNumber(e, value); }
  // Which elements of a column have a value, to fill declared defaults.
  std::vector<bool> hasValue(size_t column, bool nodes) const;

  // Geometry and style the format stores outside its attributes (yEd, viz:, graphics); they win
  // over attributes of the same meaning.
  void setPosition(unsigned v, double x, double y, double z);
  void setNodeSize(unsigned v, double size);
  void setNodeColor(unsigned v, mrv::Color c);
  void setEdgeColor(unsigned e, mrv::Color c);
  void setNodeLabel(unsigned v, std::string label);
  // Intermediate points of an edge, in the frame of the positions given by setPosition: kept only
  // when the node positions come from there too, else left out with a warning.
  void setEdgeBends(unsigned e, std::vector<mrv::Coord> points);
  // An edge whose points shape a curve rather than lie on it: drawn straight, counted in a warning.
  void countCurvedEdge() { ++curvedEdges_; }

  // Attributes of types the viewer does not use, named once in a warning.
  void skipAttribute(const std::string &name, const std::string &type);

  // Makes the graph: positions from the geometry, the attributes --positions names, x/y or
  // longitude/latitude (else a layout, said in a warning); size; color as text or r/g/b 0-255;
  // label, name or the id as label; every other attribute as a property of its own name.
  LoadedGraph finish(const LoadOptions &options);

private:
  struct Edge {
    unsigned source, target;
  };
  struct PendingEnd {
    unsigned edge;
    bool target;
    std::string id;
    qint64 line, column;
  };
  void applyBends(ViewProperties &view, LoadedGraph &out);
  size_t column(std::deque<AttributeColumn> &columns, NameIndex &index, const std::string &name);
  std::string nodeName(unsigned v, const mrv::StringProperty &labels) const;
  // Dense values of a column, NaN where missing; text that is no number fails naming the node.
  std::vector<double> nodeNumbers(const AttributeColumn &c, const char *what, const mrv::StringProperty &labels) const;

  std::string context_, lookedFor_, geometryName_;
  NameIndex nodeIds_;
  std::vector<Edge> edges_;
  std::vector<PendingEnd> pending_;
  // Deques: a file may declare hundreds of thousands of attributes, and a vector would move every
  // column at each growth.
  std::deque<AttributeColumn> nodeColumns_, edgeColumns_;
  NameIndex nodeColumnIndex_, edgeColumnIndex_;
  std::vector<std::array<double, 3>> positions_;
  std::vector<char> hasGeometry_;
  unsigned positioned_ = 0;
  std::vector<float> sizes_;
  std::vector<std::pair<unsigned, mrv::Color>> nodeColors_, edgeColors_;
  std::vector<std::pair<unsigned, std::string>> nodeLabels_;
  std::vector<std::pair<unsigned, std::vector<mrv::Coord>>> edgeBends_;
  unsigned curvedEdges_ = 0;
  NameIndex skipped_; // in the order first met
};

} // namespace splat::detail
