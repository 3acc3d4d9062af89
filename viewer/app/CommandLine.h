// The viewer's command line: what it asks for, parsed and checked for form before anything is
// loaded, so that a typo fails at once with one message.
#pragma once

#include "EdgeBundler.h"

#include "mrv/Color.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace splat {

enum class ViewKind { NodeLink, Scatter };

// Which engine draws the splatting: the OpenGL passes, the CPU engine, or the CPU engine where
// the OpenGL implementation is a software rasteriser or there is no display.
enum class EngineChoice { Auto, Gl, Cpu };

// One --set NAME=VALUE, applied in the order given.
struct ControlSetting {
  QString name;
  QString value;
};

struct CommandLine {
  QString graph; // empty: the sample network
  QString nodes;
  QString positionX, positionY; // empty: the usual attribute names
  ViewKind view = ViewKind::NodeLink;
  QString xAxis, yAxis; // empty: the view's defaults
  QSize size;           // invalid: the window's own size
  qint64 memoryBudgetMiB = 0; // 0: a quarter of physical memory
  QString interactor;   // empty: the default one; "none" for none
  std::optional<mrv::Color> background;
  std::vector<ControlSetting> settings;
  std::vector<mrv::Color> colors; // empty: keep the panel's colour scale
  bool blocks = false;
  bool panelDefaults = false; // the plug-in's own settings instead of the viewer's look
  QString weight; // empty: count elements
  QString render;
  QByteArray renderFormat; // the image format its extension names, png without one
  QString dump;
  bool legend = false; // paint the colour legend into the --render image
  bool fullFrames = false; // no navigation preview
  EngineChoice engine = EngineChoice::Auto;
  unsigned cpuThreads = 0; // the CPU engine's threads; 0: one a core
  int benchFrames = 0;
  int timeoutSeconds = 0; // 0: the default bound of a headless run
  QString pluginDir; // empty: the build's plug-in folder
  QString screenshot;
  bool bundle = false;
  mrv::BundlingParameters bundling; // --bundle-set values applied
  QString exportBends;
  bool help = false;
};

struct ParsedCommandLine {
  CommandLine options;
  QString error;    // set when the command line is malformed
  QString helpText; // always filled
  bool ok() const { return error.isEmpty(); }
};

// arguments[0] is the program name, as in QCoreApplication::arguments().
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// "#rrggbb" or "#rrggbbaa".
std::optional<mrv::Color> parseHexColor(const QString &text);
// The colour scale dialog's ready scales by command-line name ("viridis", "cividis",
// "black-to-white", ...; any case, spaces for hyphens), and those names.
std::optional<std::vector<mrv::Color>> presetColors(const QString &name);
QStringList presetNames();

// "R,G,B" or "R,G,B,A", each 0 to 255; alpha defaults to 255.
std::optional<mrv::Color> parseRgbList(const QString &text);

} // namespace splat
