/*
 * Times three things on a view that is already set up: the CPU engine against the GL frame, single
 * changes made through the settings panel, and a scripted mouse drag. Each measurement prints a
 * table and then one SUMMARY_ line of key=value pairs. The first two mix their variants inside
 * every round, so drift in the machine's load falls on all of them alike, and report medians. They
 * share one live widget, so each puts back what it switched: the GL engine is selected again,
 * setting changes come in pairs that undo each other, and the navigation preview is turned off.
 */
#include "BenchExtras.h"
#include "CpuSplatting.h"
#include "engine/PostFrame.h"

#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include "mrv/ColorScale.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlScene.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>
#include <QThread>

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace {

// Takes its argument by value because it sorts it, so the caller's samples keep their order. An
// empty list gives 0; an even count averages the two middle values, so {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}


} // namespace

namespace {

// CPU time of the whole process (every thread, the rasteriser's too), ms.
double processCpuMs() {
  // User and system time are added, seconds scaled up and microseconds down to milliseconds: 2 s
  // and 500000 us give 2500.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Threads of this process whose name starts with the prefix (the rasteriser names its own).
int threadsNamed(const std::string &prefix) {
  int n = 0;
  // Each entry here is one thread of the process. If the directory cannot be opened the result is
  // -1, which keeps "unknown" apart from "none".
  DIR *dir = opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent *entry = readdir(dir)) {
    // Skips the "." and ".." entries, which are not thread ids.
    if (entry->d_name[0] == '.') continue;
    // A thread may end between the listing and this open; the read then fails and the thread is
    // simply not counted. The kernel keeps at most 15 characters of a thread name, so a longer
    // prefix would match nothing.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind(prefix, 0) == 0) ++n;
  }
  closedir(dir);
  return n;
}

// Wall time of one call and the cores it kept busy on average (process CPU time / wall time).
template <typename F> std::pair<double, double> wallAndCores(F &&f) {
  // The CPU time is read before the wall clock starts and again after it stops, so these calls do
  // not lengthen the wall time. 40 ms of CPU time within 10 ms of wall time gives 4.0 cores.
  const double cpu0 = processCpuMs();
  QElapsedTimer clock;
  clock.start();
  f();
  const double wall = clock.nsecsElapsed() / 1e6;
  return {wall, wall > 0 ? (processCpuMs() - cpu0) / wall : 0};
}

} // namespace

void compareWithCpuEngine(const ExtrasContext &c) {
  using Engine = mrv::GraphSplattingInteractorComponent::Engine;
  mrv::GraphSplattingInteractorComponent &comp = *c.component;
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  const unsigned int all = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned int> threadCounts = c.cpuThreads;
  // Eight hardware threads give the counts 1, 2 and 8; two give just 1 and 2, so that 2 is not
  // measured twice.
  if (threadCounts.empty()) threadCounts = all > 2 ? std::vector<unsigned int>{1, 2, all} : std::vector<unsigned int>{1, all};
  // The order must match the array v filled in cpuFrame, since names and values are paired by
  // index. The summary line also finds "engine frame" and "wall" by counting back from the end, so
  // those two must stay last.
  static const char *const names[] = {"selection", "geometry", "raster", "blur", "reduction", "colour mapping",
                                      "normal map", "lighting", "composition", "engine frame", "wall"};
  constexpr int stageCount = sizeof names / sizeof *names;
  std::vector<double> gl, glCores;
  std::map<unsigned int, std::vector<std::vector<double>>> stages; // per thread count, per stage
  std::map<unsigned int, std::vector<double>> cores, covered;
  // One CPU frame drawn from scratch; false when the engine drew nothing.
  auto cpuFrame = [&](unsigned int t, bool record) {
    comp.setEngine(Engine::Cpu, t);
    // Without this the engine could reuse the field kept from the previous frame, and the density
    // stages would not be measured.
    comp.discardKeptField();
    bool drawn = false;
    const auto w = wallAndCores([&] { drawn = comp.drawWithoutGl(c.widget); });
    const splat::Frame *f = comp.cpuFrame();
    const mrv::CpuDensityStats *d = comp.cpuDensityStats();
    // Warm-up frames leave here with their success flag and no samples stored.
    if (!record || !drawn || !f || !d) return drawn;
    const splat::StageTimes &st = f->times;
    // The engine frame is the sum of the engine's own stage clocks, while the last entry is the
    // outer clock around the whole call. Comparing the two shows the time spent outside the timed
    // stages.
    const double v[stageCount] = {d->selectionMs, d->geometryMs, d->rasterMs, st.blur, st.reduction, st.colorMapping,
                                  st.normalMap, st.lighting, st.composition,
                                  d->selectionMs + d->geometryMs + d->rasterMs + st.total, w.first};
    auto &s = stages[t];
    s.resize(stageCount);
    for (int i = 0; i < stageCount; ++i) s[i].push_back(v[i]);
    cores[t].push_back(w.second);
    covered[t].push_back(static_cast<double>(d->fragments));
    return drawn;
  };
  // Each thread count draws one unrecorded frame before the rounds begin. The first failure
  // selects the GL engine again before leaving, so the view does not stay on the CPU engine.
  for (unsigned int t : threadCounts)
    if (!cpuFrame(t, false)) { // first touch of the engine's buffers
      std::printf("\nCPU engine: drew no frame at %u threads\n", t);
      comp.setEngine(Engine::Gl);
      return;
    }
  for (int round = 0; round < c.frames; ++round) {
    // The previous round ended on the CPU engine, so GL has to be selected again before its frame
    // is timed.
    comp.setEngine(Engine::Gl);
    const auto g = wallAndCores([&] { c.splatFrame(); });
    gl.push_back(g.first), glCores.push_back(g.second);
    for (unsigned int t : threadCounts) cpuFrame(t, true);
  }
  comp.setEngine(Engine::Gl);
  // Read just to label the output; changing it here would not resize a rasteriser that is already
  // running.
  const char *lp = std::getenv("LP_NUM_THREADS");
  std::printf("\nCPU engine beside the GL frame, same scene, same process, %d interleaved rounds (median ms)\n",
              c.frames);
  std::printf("GL side: LP_NUM_THREADS=%s, %d rasteriser threads in this process; GL frame cycle %.2f ms, %.1f cores\n",
              lp ? lp : "(unset)", threadsNamed("llvmpipe"), median(gl), median(glCores));
  std::printf("%-16s", "stage");
  for (unsigned int t : threadCounts) std::printf(" %9s%-3u", "threads ", t);
  std::printf("\n");
  for (int i = 0; i < stageCount; ++i) {
    std::printf("%-16s", names[i]);
    for (unsigned int t : threadCounts) std::printf(" %12.2f", median(stages[t][i]));
    std::printf("\n");
  }
  std::printf("%-16s", "cores");
  for (unsigned int t : threadCounts) std::printf(" %12.1f", median(cores[t]));
  std::printf("\n%-16s", "covered pixels");
  for (unsigned int t : threadCounts) std::printf(" %12.0f", median(covered[t]));
  // The thread count is part of each key, so 8 threads appear as cpu8_ms, cpu8_wall_ms and
  // cpu8_cores.
  std::printf("\nSUMMARY_CPU lp_threads=%s gl_ms=%.2f gl_cores=%.1f", lp ? lp : "unset", median(gl), median(glCores));
  for (unsigned int t : threadCounts)
    std::printf(" cpu%u_ms=%.2f cpu%u_wall_ms=%.2f cpu%u_cores=%.1f", t, median(stages[t][stageCount - 2]), t,
                median(stages[t][stageCount - 1]), t, median(cores[t]));
  // One figure stands for the scene here, taken from the last thread count; the table above has it
  // for each count.
  std::printf(" covered_pixels=%.0f\n", median(covered[threadCounts.back()]));
}

namespace {

// Wall time from an action to the end of the frame the widget draws for it (the component's
// frame ends in glFinish); a change that drew no frame of its own is drawn on request and counted.
double timedWidgetFrame(mrv::GlMainWidget *widget, const std::function<void()> &action, int &undrawn) {
  // The context must be current for glFinish to act on it, and waiting before the clock starts
  // keeps work queued earlier from being charged to this action.
  widget->makeCurrent();
  glFinish();
  const unsigned long long frames0 = widget->frameCount();
  QElapsedTimer clock;
  clock.start();
  action();
  // Delivers the repaint that the action may have posted rather than drawn at once. The unchanged
  // frame counter below then shows that no frame came of it.
  QApplication::processEvents();
  if (widget->frameCount() == frames0) {
    ++undrawn;
    widget->redraw();
  }
  return clock.nsecsElapsed() / 1e6;
}

} // namespace

void measureSettingChanges(const ExtrasContext &c) {
  GraphSplattingInteractorConfigWidget &p = *c.panel;
  const mrv::ColorScale original = p.getColorScale();
  mrv::ColorScale other;
  other.setColorScale({mrv::Color(0, 0, 255, 255), mrv::Color(255, 255, 0, 255)}, true);
  // The button for the present mapping is remembered, so clicking the other one and then this one
  // ends where it began.
  QRadioButton *const mapping = p.getMappingType() == LOGARITHMIC ? p.logMappingRB : p.linearMappingRB;
  QRadioButton *const otherMapping = mapping == p.logMappingRB ? p.linearMappingRB : p.logMappingRB;
  // Relief state and radius are read once, before any change, because the step labels and the way
  // back depend on the starting values.
  const bool relief = p.bumpmapGB->isChecked();
  const int radius = p.getSplattingRadius();
  // A click on the group box's check box: the state flips, then the box says it was clicked.
  auto clickGroupBox = [](QGroupBox *box) {
    // In Qt setChecked does not emit clicked, so a handler connected to clicked would miss the
    // change without the explicit emit.
    box->setChecked(!box->isChecked());
    emit box->clicked(box->isChecked());
  };
  // The name is also the key under which times are collected. Both directions of the colour scale
  // share one, so 10 rounds give 20 samples, while relief on and relief off are kept apart with 10
  // each.
  struct Step {
    const char *name;
    std::function<void()> apply;
  };
  // Each change and its way back, both timed, so that every round starts from the same settings.
  const Step steps[] = {
      {"colour scale", [&] { p.applyColorScale(other); }},
      {"colour scale", [&] { p.applyColorScale(original); }},
      {"mapping type", [&] { otherMapping->click(); }},
      {"mapping type", [&] { mapping->click(); }},
      {relief ? "relief off" : "relief on", [&] { clickGroupBox(p.bumpmapGB); }},
      {relief ? "relief on" : "relief off", [&] { clickGroupBox(p.bumpmapGB); }},
      {"radius", [&] { p.diffuseRadiusSP->setValue(radius + 1); }},
      {"radius", [&] { p.diffuseRadiusSP->setValue(radius); }},
      // For contrast: a change the density itself depends on.
      {"restriction", [&] { p.edgeSplattingRestrictionCB->click(); }},
      {"restriction", [&] { p.edgeSplattingRestrictionCB->click(); }},
  };
  // Keeps each label once in order of first appearance; iterating the maps instead would print the
  // rows alphabetically.
  std::vector<std::string> names;
  for (const Step &s : steps)
    if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
  std::map<std::string, std::vector<double>> ms;
  std::vector<double> full;
  int undrawn = 0, differing = 0, checked = 0;
  // The component's counters run on across measurements, so only differences from a starting value
  // are used.
  const unsigned long long computations0 = c.component->fieldComputations();
  std::map<std::string, unsigned long long> computations, densities;
  for (int round = 0; round < c.frames; ++round) {
    full.push_back(timedWidgetFrame(
        c.widget, [&] { c.component->discardKeptField(), c.widget->redraw(); }, undrawn));
    for (const Step &s : steps) {
      // The two counters tell how much a change had to redo: a field computation without a density
      // computation means the density was reused.
      const unsigned long long before = c.component->fieldComputations();
      const unsigned long long densitiesBefore = c.component->densityComputations();
      ms[s.name].push_back(timedWidgetFrame(c.widget, s.apply, undrawn));
      computations[s.name] += c.component->fieldComputations() - before;
      densities[s.name] += c.component->densityComputations() - densitiesBefore;
      // Runs after the step's time and counters are stored, so the extra recomputation is charged
      // to no step. It does enter the total in the summary line. One round is enough because later
      // rounds repeat the same settings.
      if (round == 0) {
        // Untimed: the view after the change against the same view with every stage computed.
        const QImage shown = c.widget->grabImage();
        c.component->discardKeptField();
        // The comparison counts as 1 when any pixel differs and as 0 otherwise.
        differing += shown != c.widget->grabImage();
        ++checked;
      }
    }
  }
  std::printf("\nsetting changes: from the change to the end of the frame the view draws for it, %d interleaved "
              "rounds, each change and its way back (median ms)\n",
              c.frames);
  const double f = median(full);
  std::printf("%-16s %10.2f\n", "full frame", f);
  for (const std::string &n : names) {
    // The ratio sets the change against the full frame: 5 ms beside 20 ms prints 0.25.
    const double m = median(ms[n]);
    std::printf("%-16s %10.2f  (%.2f of a full frame; field computed in %llu of %zu, density in %llu)\n", n.c_str(),
                m, m / f, computations[n], ms[n].size(), densities[n]);
  }
  std::printf("views differing from a full recomputation of the same settings: %d of %d (first round)\n", differing,
              checked);
  if (undrawn) std::printf("note: %d of these actions drew no frame of their own\n", undrawn);
  std::printf("SUMMARY_SETTINGS full_ms=%.2f", f);
  for (const std::string &n : names) {
    // Blanks would split the key=value pairs, so "colour scale" becomes colour_scale_ms.
    std::string key = n;
    for (char &k : key)
      if (k == ' ' || k == '/') k = '_';
    std::printf(" %s_ms=%.2f", key.c_str(), median(ms[n]));
  }
  std::printf(" field_computations=%llu differing_views=%d\n", c.component->fieldComputations() - computations0,
              differing);
}

namespace {

struct DragResult {
  double seconds = 0;
  unsigned long long frames = 0, previews = 0, moves = 0;
  double settleMs = 0; // from the release to the full frame that ends the drag
};

DragResult drag(mrv::GlMainWidget *widget, bool preview, double seconds) {
  // The two timing values are the 50 ms and 200 ms quoted in the heading that measureDrag prints,
  // so both places must change together.
  widget->setNavigationPreview(preview);
  widget->setNavigationPreviewTiming(50, 200);
  // Draws once and empties the event queue, so that pending repaints are not counted as part of
  // the drag.
  widget->draw(false);
  QApplication::processEvents();
  const QPoint centre(widget->width() / 2, widget->height() / 2);
  QPoint at = centre;
  // sendEvent delivers at once, and the position is captured by reference, so each call uses the
  // current one. Following Qt's convention, a move names no button but lists the left one as held,
  // and a release names the left button with none held.
  auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  DragResult r;
  const unsigned long long frames0 = widget->frameCount(), previews0 = widget->previewCount();
  send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  qint64 next = 0;
  // Moves 0 to 39 step by (3, 1) and moves 40 to 79 by (-3, -1), so the pointer strays at most 120
  // pixels across and 40 down and is back at the centre after 80 moves.
  while (clock.nsecsElapsed() < static_cast<qint64>(seconds * 1e9)) {
    // Back and forth, so that the view stays on the graph.
    at += QPoint((r.moves / 40) % 2 ? -3 : 3, 1 - static_cast<int>((r.moves / 40) % 2) * 2);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    ++r.moves;
    QApplication::processEvents();
    // Deadlines are counted from the start, not from the last move. If the first frame takes 50
    // ms, the moves due at 16 and 32 ms are already late and follow without a pause until the
    // schedule is caught up.
    next += 16'000'000;
    const qint64 wait = next - clock.nsecsElapsed();
    if (wait > 0) QThread::usleep(static_cast<unsigned long>(wait / 1000));
  }
  // The real duration is kept because the last frame can run past the requested time. The counts
  // are taken before the release, so the frame that ends the drag does not raise the rate.
  r.seconds = clock.nsecsElapsed() / 1e9;
  r.frames = widget->frameCount() - frames0;
  r.previews = widget->previewCount() - previews0;
  send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  const unsigned long long framesAtRelease = widget->frameCount();
  QElapsedTimer settle;
  settle.start();
  // Only a drag with previews has a full frame still to come. The wait pumps events until the
  // frame counter moves, and gives up after 30 s.
  if (preview)
    while (widget->frameCount() == framesAtRelease && settle.elapsed() < 30000) QApplication::processEvents();
  r.settleMs = preview ? settle.nsecsElapsed() / 1e6 : 0;
  widget->setNavigationPreview(false);
  return r;
}

} // namespace

void measureDrag(const ExtrasContext &c, double seconds) {
  std::printf("\ndrag: %.1f s, one move per 16 ms; preview after a frame over 50 ms, full frame after 200 ms idle\n",
              seconds);
  std::printf("%-12s %8s %8s %8s %10s %12s %14s\n", "navigation", "moves", "frames", "previews", "updates/s",
              "frame ms", "settle ms");
  double rates[2] = {0, 0};
  for (bool preview : {false, true}) {
    const DragResult r = drag(c.widget, preview, seconds);
    // Previews and full frames both count as updates: 30 frames and 90 previews in 4 s give 30 per
    // second.
    const double rate = (r.frames + r.previews) / r.seconds;
    // The bool is the index: 0 holds the full-frame rate, 1 the preview rate.
    rates[preview] = rate;
    // The frame time is the widget's value for its last frame, read once the drag has ended, and
    // not a mean over the drag.
    std::printf("%-12s %8llu %8llu %8llu %10.1f %12.1f %14.1f\n", preview ? "preview" : "full frames", r.moves,
                r.frames, r.previews, rate, c.widget->lastFrameMilliseconds(), r.settleMs);
  }
  std::printf("SUMMARY_DRAG full_updates_per_s=%.1f preview_updates_per_s=%.1f\n", rates[0], rates[1]);
}

} // namespace bench
