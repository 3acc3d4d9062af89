// Chooses the reader for a graph file: by its content where that is plain, else by its extension.
#include "core/GraphReader.h"

#include "core/ReaderSupport.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>

namespace splat {

namespace {

using Reader = LoadedGraph (*)(const QString &, const LoadOptions &);

// XML by its root element, JSON by its opening bracket, GML by "graph [" near the start; CSV has
// no mark of its own and goes by extension.
Reader readerByContent(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  const std::string head = f.read(8192).toStdString();
  size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
  if (i == head.size()) return nullptr;
  if (head[i] == '<') {
    // The first element after the prolog, comments and declarations.
    for (size_t at = head.find('<', i); at != std::string::npos; at = head.find('<', at + 1)) {
      const char next = at + 1 < head.size() ? head[at + 1] : '\0';
      if (next == '?' || next == '!') continue;
      const std::string name = detail::lower(std::string_view(head).substr(at + 1, 8));
      if (name.compare(0, 7, "graphml") == 0) return detail::readGraphml;
      if (name.compare(0, 4, "gexf") == 0) return detail::readGexf;
      return nullptr;
    }
    return nullptr;
  }
  if (head[i] == '{') return detail::readJson;
  // GML: keys, values and comments before "graph [".
  for (size_t at = head.find("graph", i); at != std::string::npos; at = head.find("graph", at + 1)) {
    size_t j = at + 5;
    while (j < head.size() && std::isspace(static_cast<unsigned char>(head[j]))) ++j;
    const bool wordStart = at == 0 || std::isspace(static_cast<unsigned char>(head[at - 1]));
    if (wordStart && j < head.size() && head[j] == '[') return detail::readGml;
  }
  return nullptr;
}

} // namespace

LoadedGraph loadGraph(const QString &path, const LoadOptions &options) {
  const std::string context = detail::fileContext(path);
  const QString suffix = QFileInfo(path).suffix().toLower();
  Reader reader = nullptr;
  if (suffix == QLatin1String("graphml") || suffix == QLatin1String("xml")) reader = detail::readGraphml;
  else if (suffix == QLatin1String("gexf")) reader = detail::readGexf;
  else if (suffix == QLatin1String("gml")) reader = detail::readGml;
  else if (suffix == QLatin1String("json")) reader = detail::readJson;
  else if (suffix == QLatin1String("csv")) reader = detail::readCsv;
  detail::checkReadableFile(path, context);
  if (Reader byContent = readerByContent(path)) reader = byContent;
  if (!reader)
    detail::fail(context, "unknown graph format" +
                              (suffix.isEmpty() ? std::string() : " '." + suffix.toStdString() + "'") +
                              " (expected GraphML, GEXF, GML, JSON node-link or .csv)");
  if (reader != detail::readCsv && !options.nodesFile.isEmpty())
    detail::fail(context, "a node table can only go with a CSV edge list");
  return reader(path, options);
}

} // namespace splat
