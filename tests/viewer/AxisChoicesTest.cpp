// The scatter plot's axis choices stay linear in the number of numeric node properties: a node
// table of a hundred thousand numeric columns took 22 s when each choice was looked up by scan.
#include "app/MainWindow.h"

#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

TEST(AxisChoices, TimePerPropertyStaysFlatFrom4kTo64kProperties) {
  auto graphWith = [](int k, std::vector<std::string> &names) {
    auto g = std::make_unique<mrv::Graph>();
    g->addNodes(2);
    for (int i = 0; i < k; ++i) {
      names.push_back("a" + std::to_string(i));
      g->getProperty<mrv::DoubleProperty>(names.back())->setNodeValue(mrv::node(0), i);
    }
    std::sort(names.begin(), names.end());
    return g;
  };
  constexpr int kSmall = 4096, kLarge = 65536;
  std::vector<std::string> smallNames, largeNames;
  const auto small = graphWith(kSmall, smallNames), large = graphWith(kLarge, largeNames);
  auto seconds = [](mrv::Graph *g, const std::vector<std::string> &names, int k) {
    const auto start = std::chrono::steady_clock::now();
    const QStringList choices = splat::axisChoices(g, names);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(choices.size(), k + 1) << "degree and every property";
    return t;
  };
  // The fastest of three interleaved runs each; a ratio of the same code's times, never a clock.
  double tSmall = 1e9, tLarge = 1e9;
  for (int run = 0; run < 3; ++run) {
    tSmall = std::min(tSmall, seconds(small.get(), smallNames, kSmall));
    tLarge = std::min(tLarge, seconds(large.get(), largeNames, kLarge));
  }
  // 16 times the properties: a scan per choice makes each 16 times slower; the graph's ordered
  // property map and its cache misses alone make each up to about 4 times slower on a busy machine.
  EXPECT_LT((tLarge / kLarge) / (tSmall / kSmall), 8.0)
      << "per property: " << tSmall / kSmall * 1e6 << " us at 4k, " << tLarge / kLarge * 1e6 << " us at 64k";
}
