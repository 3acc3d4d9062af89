// Chooses the reader for a graph file.
#include "core/GraphReader.h"

#include "core/ReaderSupport.h"

#include <QFileInfo>

namespace splat {

using detail::fail;

LoadedGraph loadGraph(const QString &path, const LoadOptions &options) {
  const std::string context = detail::fileContext(path);
  const QString suffix = QFileInfo(path).suffix().toLower();
  LoadedGraph (*reader)(const QString &, const LoadOptions &) = nullptr;
  if (suffix == QLatin1String("graphml")) reader = detail::readGraphml;
  else if (suffix == QLatin1String("gml")) reader = detail::readGml;
  else if (suffix == QLatin1String("csv")) reader = detail::readCsv;
  else
    fail(context, "unknown graph format" + (suffix.isEmpty() ? std::string() : " '." + suffix.toStdString() + "'") +
                      " (expected .graphml, .gml or .csv)");
  if (reader != detail::readCsv && !options.nodesFile.isEmpty())
    fail(context, "a node table can only go with a CSV edge list");
  return reader(path, options);
}

} // namespace splat
