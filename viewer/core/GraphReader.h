// Reads graph files into an mrv::Graph with the properties the view draws.
#pragma once

#include "core/GraphLoadError.h"

#include "mrv/Color.h"
#include "mrv/Graph.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace splat {

// Properties filled by loadGraph and read by the view.
inline constexpr const char *kViewLayout = "viewLayout"; // mrv::LayoutProperty
inline constexpr const char *kViewSize = "viewSize";     // mrv::SizeProperty
inline constexpr const char *kViewColor = "viewColor";   // mrv::ColorProperty
inline constexpr const char *kLabel = "label";           // mrv::StringProperty, node and edge

// Defaults where the file gives no colour: both read well on a white background.
inline constexpr mrv::Color kDefaultNodeColor(31, 96, 180, 255);
inline constexpr mrv::Color kDefaultEdgeColor(110, 110, 110, 255);

struct LoadOptions {
  // Node table (id,x,y,...) for a CSV edge list; empty for none. Only valid with a .csv graph.
  QString nodesFile;
  // Node attributes holding x and y (--positions X,Y); empty to look for the usual ones.
  QString positionX, positionY;
  // Seeds the layout computed for graphs without positions, so a file always looks the same.
  int layoutSeed = 42;
  // Stages in order: "Reading <node table>" (CSV with a node table), "Reading <file>",
  // "Computing layout" (only for graphs without positions).
  ProgressCallback progress;
};

struct LoadedGraph {
  std::unique_ptr<mrv::Graph> graph;
  // False when the layout was computed rather than read.
  bool hadPositions = false;
  // Names of the mrv::DoubleProperty objects holding numeric node attributes, sorted.
  std::vector<std::string> numericNodeProperties;
  // One line each, naming the file: what was skipped, or that a layout was computed and why.
  std::vector<std::string> warnings;
};

// Reads GraphML, GEXF, GML, JSON node-link or a CSV edge list, recognised by content (XML root,
// JSON object, "graph [") else by extension (.graphml/.xml, .gexf, .gml, .json, .csv). Positions
// come from the attributes options name, else the format's own geometry (yEd, viz:position, GML
// graphics), else x, y (and z), else longitude/latitude-like names; without any a layout is
// computed and a warning says so. Nodes without a position where others have one are placed near
// their positioned neighbours, else in rows beside the drawing, named in one warning; a position
// that is there but no finite number is an error naming the attribute. yEd's polyline and spline
// edge points become edge bends when its node geometry gives the positions. size (one number) gives width = height = depth; color is
// "#rrggbb", "#rrggbbaa", a CSS colour name or r/g/b 0-255, on nodes and edges; other numeric
// attributes become DoubleProperty objects of the same name (edge weights included) and other
// text attributes StringProperty objects; labels come from label, name or id. Nodes without a
// size get one from the layout's extent and node count, edges a fraction of the typical node size.
//
// CSV (comma-separated, header line first, fields may be double-quoted): the edge list has
// columns source and target plus optional color, label and any others; the node table has id plus
// optional x and y (together), z, size, color, label and any others. Without a node table nodes
// are made in order of first appearance and named by their ids. A column is numeric when all
// its non-empty cells are numbers, nan and inf included (non-finite weights are skipped where
// they are summed); node positions must be finite.
//
// Safe off the GUI thread. Throws GraphLoadError with a one-line message naming the file, or
// GraphLoadCancelled when the progress callback returns false; nothing is returned half-loaded.
LoadedGraph loadGraph(const QString &path, const LoadOptions &options = {});

} // namespace splat
