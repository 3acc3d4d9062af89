// Times loadGraph on the files given, interleaved, and prints each file's median:
//   splat-read-bench [--runs N] GRAPH[+NODES.csv] ...
#include "core/GraphReader.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int runs = 3;
  if (args.size() >= 2 && args[0] == QLatin1String("--runs")) {
    runs = std::max(1, args[1].toInt());
    args = args.mid(2);
  }
  std::vector<std::vector<double>> times(static_cast<size_t>(args.size()));
  for (int r = 0; r < runs; ++r)
    for (int i = 0; i < args.size(); ++i) {
      const QStringList parts = args[i].split(QLatin1Char('+'));
      splat::LoadOptions o;
      if (parts.size() > 1) o.nodesFile = parts[1];
      const auto start = std::chrono::steady_clock::now();
      try {
        splat::LoadedGraph g = splat::loadGraph(parts[0], o);
        times[static_cast<size_t>(i)].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
      }
    }
  for (int i = 0; i < args.size(); ++i) {
    auto &t = times[static_cast<size_t>(i)];
    std::sort(t.begin(), t.end());
    std::printf("%-40s median %.3f s (min %.3f, max %.3f, %d runs)\n", qPrintable(args[i]), t[t.size() / 2], t.front(),
                t.back(), runs);
  }
  return 0;
}
