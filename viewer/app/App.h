// The viewer application: runs one command line, either as an interactive window or headless
// (--render, --dump, --bench), and returns the process exit status.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

namespace splat {

// Exit statuses: bad input (command line, files, settings) and a failure while running.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadInput = 2;

// The default bound of a headless run (--render, --dump, --bench): loading, layout and the
// first frame together.
inline constexpr int kDefaultTimeoutSeconds = 600;

// arguments[0] is the program name. Needs a QApplication. Messages go to err, one per problem,
// and results (help, benchmark) to out. Without --render, --bench or --screenshot, shows the
// window and returns when it is closed.
int runCommandLine(const QStringList &arguments, std::ostream &out, std::ostream &err);

struct CommandLine;
// Whether the command line renders, dumps, measures or exports rather than showing the window.
bool isBatchRun(const CommandLine &options);
// Set before the application starts when there is no display: frames are then drawn by the CPU
// engine only, with no OpenGL context.
void setNoDisplay(bool noDisplay);
bool noDisplay();

// The sample network shown when no graph is given, or an empty string when it is missing.
QString sampleGraphPath();
QString sampleNodesPath();
// The plug-in folder beside the binary: lib/graph-splatting/plugins installed, plugins built.
QString defaultPluginDir();

} // namespace splat
