// Reliability test support: live GL object names by kind, a snapshot of the GL state a host
// relies on, GL error collection, finiteness of float images, resident memory, and views with a
// splatting interactor of either kind installed.
#pragma once

#include "support/GlTestSupport.h"

#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace reliability {

// Names that are live objects of each kind in the current context (glIs* over 1..limit, limit
// above every name the context has handed out).
struct GlObjects {
  std::vector<GLuint> textures, framebuffers, renderbuffers, programs, buffers;
  static GlObjects probe();
};
// "kind: n -> m (+[names] -[names])" for every kind whose count differs; empty when none does.
// Counts, not names: the host makes its scene image anew, under a new name, on every resize.
std::string difference(const GlObjects &before, const GlObjects &after);

// The state a host relies on across an interactor's draw, as named values.
struct GlState {
  std::vector<std::pair<std::string, std::vector<double>>> values;
  static GlState capture();
};
// One line per value that differs; empty when equal.
std::vector<std::string> difference(const GlState &before, const GlState &after);

// Collects GL errors of the current context: through KHR_debug's debug output when the context
// offers it and it reports a provoked error, else through glGetError. One per context; it must
// go before its context does.
class GlErrors {
public:
  GlErrors();
  ~GlErrors();
  GlErrors(const GlErrors &) = delete;
  GlErrors &operator=(const GlErrors &) = delete;

  bool debugOutput() const { return debugOutput_; }
  // Errors since the last call, the error flags included; makes its context current first.
  std::vector<std::string> take();

private:
  const QGLContext *context_;
  bool debugOutput_ = false;
  std::vector<std::string> messages_;
};

// Index of the first NaN or infinite value, or -1.
long firstNonFinite(const testsupport::FloatImage &img);

// Resident set size of this process in KiB.
long residentKiB();

// A shown view of either kind with a splatting interactor created through the plug-in registry,
// constructed and installed; the scatter plot's is the wrapper around its delegate.
class InstalledSplatting {
public:
  InstalledSplatting(int width, int height, mrv::Graph *graph, bool scatter, bool install = true);
  ~InstalledSplatting();

  testsupport::ViewWindow &window() { return *window_; }
  mrv::GlMainWidget *widget() { return window_->widget(); }
  mrv::Interactor &interactor() { return *interactor_; }
  GraphSplattingInteractorConfigWidget &panel();
  mrv::GraphSplattingInteractorComponent &component();
  bool drew() { return widget()->lastFrameInteractorDrew(); }
  void frame() { widget()->draw(true); }
  // Changes the widget's size and lets the resize reach it.
  void resize(int width, int height);
  // Uninstalls the interactor and deletes it, or deletes it while still installed.
  void removeInteractor(bool uninstallFirst);
  bool hasInteractor() const { return interactor_ != nullptr; }
  void installNew();

private:
  bool scatter_;
  std::unique_ptr<testsupport::ViewWindow> window_;
  std::unique_ptr<mrv::Interactor> interactor_;
};

// Repaints each view that does not draw its splatting yet, once, then processes events until
// every one does.
bool waitUntilAllDraw(const std::vector<InstalledSplatting *> &views);

// Makes the panel's control change known as a user change does.
void announce(GraphSplattingInteractorConfigWidget &panel);

} // namespace reliability
