// The airline network the repository ships, read as the viewer reads it, for the benches that
// link the viewer's readers.
#pragma once

#include "core/GraphReader.h"

#include <QString>

#include <memory>

namespace bench {

inline std::unique_ptr<mrv::Graph> loadAirlineSample() {
  splat::LoadOptions o;
  o.nodesFile = QStringLiteral(SPLAT_DATA_DIR "/airlines/airports.csv");
  return splat::loadGraph(QStringLiteral(SPLAT_DATA_DIR "/airlines/routes.csv"), o).graph;
}

} // namespace bench
