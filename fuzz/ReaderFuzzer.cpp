// One input, written to a file of the reader's suffix, through splat::loadGraph. The readers
// promise a graph or a GraphLoadError: any other exception, a crash, a hang or a sanitizer report
// is a finding. For CSV, an input with a form feed is a node table, then the edge list.
#include "core/GraphReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// A file the inputs are written to; removed when the fuzzer exits.
struct InputFile {
  std::string path;
  explicit InputFile(const char *suffix) : path("/tmp/splat-fuzz-" + std::to_string(getpid()) + suffix) {}
  ~InputFile() { std::remove(path.c_str()); }
  bool write(const uint8_t *data, size_t size) const {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const InputFile graphFile(FUZZ_SUFFIX), nodesFile("-nodes.csv");
  splat::LoadOptions options;
  const bool csv = std::strcmp(FUZZ_SUFFIX, ".csv") == 0;
  const auto *split = csv ? static_cast<const uint8_t *>(std::memchr(data, '\f', size)) : nullptr;
  if (split) {
    if (!nodesFile.write(data, size_t(split - data))) return 0;
    options.nodesFile = QString::fromStdString(nodesFile.path);
    size -= size_t(split + 1 - data);
    data = split + 1;
  }
  if (!graphFile.write(data, size)) return 0;
  try {
    const splat::LoadedGraph loaded = splat::loadGraph(QString::fromStdString(graphFile.path), options);
    // What the view reads: a graph with its three view properties.
    if (!loaded.graph || !loaded.graph->getProperty(splat::kViewLayout) ||
        !loaded.graph->getProperty(splat::kViewSize) || !loaded.graph->getProperty(splat::kViewColor))
      __builtin_trap();
  } catch (const splat::GraphLoadError &) {
  }
  return 0;
}
