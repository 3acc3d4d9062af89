/*
 * Formats edges into one reused buffer and hands it to the writer whenever it reaches the piece
 * size, so memory use does not grow with the graph. bendsJson() runs the same code with a writer
 * that appends each piece to one array.
 */
#include "core/BendsJson.h"

#include <cmath>

namespace splat {

namespace {

// Nine significant digits let a reader recover the exact float.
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

const int kPiece = 1 << 20;

} // namespace

void writeBendsJson(const mrv::Graph &graph, const mrv::LayoutProperty &layout, const ByteWriter &write) {
  QByteArray out("[");
  // Size is checked after a point is added, so the buffer overshoots kPiece slightly; the slack
  // avoids a reallocation then.
  out.reserve(kPiece + 4096);
  bool first = true;
  for (mrv::edge e : graph.edges()) {
    out += first ? "\n  [" : ",\n  [";
    first = false;
    appendPoint(out, layout.getNodeValue(graph.source(e)));
    for (const mrv::Coord &c : layout.getEdgeBends(e)) {
      out += ", ";
      appendPoint(out, c);
      if (out.size() >= kPiece) {
        if (!write(ByteSpan(out))) return;
        out.resize(0); // keeps the allocation
      }
    }
    out += ", ";
    appendPoint(out, layout.getNodeValue(graph.target(e)));
    out += ']';
    if (out.size() >= kPiece) {
      if (!write(ByteSpan(out))) return;
      out.resize(0);
    }
  }
  // With no edges first is still true and the text is "[]".
  out += first ? "]\n" : "\n]\n";
  write(ByteSpan(out));
}

QByteArray bendsJson(const mrv::Graph &graph, const mrv::LayoutProperty &layout) {
  QByteArray all;
  writeBendsJson(graph, layout, [&](ByteSpan piece) {
    all.append(piece.data, int(piece.size));
    return true;
  });
  return all;
}

} // namespace splat
