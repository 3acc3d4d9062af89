// Parts of the benchmark run after the main report, each on the view the main part set up:
// the CPU engine side by side with the GL frame, the cost of a frame after one setting change,
// and the update rate of a scripted drag.
#pragma once

#include <functional>
#include <vector>

class GraphSplattingInteractorConfigWidget;

namespace mrv {
class GlMainWidget;
class Graph;
class GraphSplattingInteractorComponent;
} // namespace mrv

namespace bench {

struct ExtrasContext {
  mrv::Graph *graph = nullptr;
  mrv::GlMainWidget *widget = nullptr;
  GraphSplattingInteractorConfigWidget *panel = nullptr;
  mrv::GraphSplattingInteractorComponent *component = nullptr;
  int frames = 10;
  // One frame cycle of the splatting as the widget runs it, every stage computed; wall ms.
  std::function<double()> splatFrame;
  // Thread counts of the CPU engine to compare; empty: 1, 2 and every core.
  std::vector<unsigned int> cpuThreads;
};

// Interleaved rounds of frames counting the elements and summing a weight per element.
void compareWeights(const ExtrasContext &context);
// From one setting change made as a click in the panel (colour scale, mapping type, relief on,
// relief off, radius; the restriction for contrast) to the end of the frame the view draws for
// it, against a full frame of the view, in interleaved rounds.
void measureSettingChanges(const ExtrasContext &context);

// Interleaved rounds of the GL frame and the CPU engine drawing the same view, per stage and
// thread count, with the covered pixels; the GL side runs on LP_NUM_THREADS rasteriser threads.
void compareWithCpuEngine(const ExtrasContext &context);

// A drag of the given length in seconds, one mouse move every 16 ms through the view's own
// navigation, with the navigation preview on and off: view updates per second.
void measureDrag(const ExtrasContext &context, double seconds);

} // namespace bench
