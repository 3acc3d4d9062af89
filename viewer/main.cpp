// splat-view: the graph splatting viewer and headless renderer.
#include "app/App.h"
#include "app/CommandLine.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

bool hasDisplay() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true; // the caller chose a platform: let Qt honour it
  for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char *v = std::getenv(var); v && *v) return true;
  return false;
}

// The memory-only window system says, for every window operation it has no use for, that it
// does not support it: noise to someone rendering files.
QtMessageHandler gDefaultHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  // Batch runs on servers often have no session directory; nothing here needs one.
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (gDefaultHandler) gDefaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv) {
  // Help needs no display: answer it before a GUI application tries to open one.
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-help")) {
      QCoreApplication app(argc, argv);
      QCoreApplication::setApplicationName("splat-view");
      return splat::runCommandLine(QCoreApplication::arguments(), std::cout, std::cerr);
    }
  if (!hasDisplay()) {
    // Without a display Qt's window system would abort; files can still be rendered by the CPU
    // engine on a window system of its own that draws into memory.
    // The command line is parsed once with a core application (no window system) to decide.
    splat::ParsedCommandLine parsed;
    {
      QCoreApplication probe(argc, argv);
      QCoreApplication::setApplicationName("splat-view");
      parsed = splat::parseCommandLine(QCoreApplication::arguments());
    }
    if (!parsed.ok()) {
      // A bad command line is answered on the core application: the GUI one would abort first.
      QCoreApplication app(argc, argv);
      QCoreApplication::setApplicationName("splat-view");
      return splat::runCommandLine(QCoreApplication::arguments(), std::cout, std::cerr);
    }
    {
      const splat::CommandLine &o = parsed.options;
      if (o.engine == splat::EngineChoice::Gl) {
        std::cerr << "splat-view: --engine gl: no display to draw on (DISPLAY is not set); run under a virtual "
                     "display (xvfb-run) or use --engine cpu"
                  << std::endl;
        return splat::kExitBadInput;
      }
      if (!splat::isBatchRun(o)) {
        std::cerr << "splat-view: no display to show the window on (DISPLAY is not set); --render, --dump and "
                     "--export-bends run without one"
                  << std::endl;
        return splat::kExitBadInput;
      }
      splat::setNoDisplay(true);
      qputenv("QT_QPA_PLATFORM", "offscreen");
      gDefaultHandler = qInstallMessageHandler(quietOffscreen);
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("splat-view");
  return splat::runCommandLine(QApplication::arguments(), std::cout, std::cerr);
}
