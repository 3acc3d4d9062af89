// Every edge's polyline as JSON: a list, in the graph's edge order, of lists of [x, y] pairs in
// world coordinates from source to target; a straight edge is its two ends.
#pragma once

#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <QByteArray>

namespace splat {

// Coordinates that are not finite are written as null (JSON has no NaN).
QByteArray bendsJson(const mrv::Graph &graph, const mrv::LayoutProperty &layout);

} // namespace splat
