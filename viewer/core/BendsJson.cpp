#include "core/BendsJson.h"

#include <cmath>

namespace splat {

namespace {

void appendNumber(QByteArray &out, float v) {
  if (std::isfinite(v)) out += QByteArray::number(double(v), 'g', 9);
  else out += "null";
}

void appendPoint(QByteArray &out, const mrv::Coord &c) {
  out += '[';
  appendNumber(out, c.x);
  out += ", ";
  appendNumber(out, c.y);
  out += ']';
}

} // namespace

QByteArray bendsJson(const mrv::Graph &graph, const mrv::LayoutProperty &layout) {
  QByteArray out("[");
  bool first = true;
  for (mrv::edge e : graph.edges()) {
    out += first ? "\n  [" : ",\n  [";
    first = false;
    appendPoint(out, layout.getNodeValue(graph.source(e)));
    for (const mrv::Coord &c : layout.getEdgeBends(e)) {
      out += ", ";
      appendPoint(out, c);
    }
    out += ", ";
    appendPoint(out, layout.getNodeValue(graph.target(e)));
    out += ']';
  }
  out += first ? "]\n" : "\n]\n";
  return out;
}

} // namespace splat
