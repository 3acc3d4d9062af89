// Every edge's polyline as JSON: a list, in the graph's edge order, of lists of [x, y] pairs in
// world coordinates from source to target; a straight edge is its two ends.
#pragma once

#include "core/AtomicWrite.h"

#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <QByteArray>

namespace splat {

// Coordinates that are not finite are written as null (JSON has no NaN). The text goes to
// `write` in pieces of about a MiB, so that no copy of the whole text is ever held; it stops at
// the first piece `write` refuses.
void writeBendsJson(const mrv::Graph &graph, const mrv::LayoutProperty &layout, const ByteWriter &write);

// The same text in one array.
QByteArray bendsJson(const mrv::Graph &graph, const mrv::LayoutProperty &layout);

} // namespace splat
