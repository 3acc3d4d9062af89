// Rendering an edge list with coordinates (x0,y0,x1,y1[,weight] CSV or .npy) by streaming it
// through the CPU engine in chunks: no graph is built, so memory is bounded by the view and one
// chunk, whatever the file's length.
#pragma once

#include <QString>

#include <functional>
#include <ostream>

namespace splat {

struct CommandLine;

// Whether the command line asks for a streamed render: a GRAPH that EdgeStream recognises and
// --render.
bool wantsStreamedRender(const CommandLine &options);

// Renders and writes --render (and --dump) as the command line says. progress(stage, fraction)
// is called between chunks (the run's watchdog bounds its time). Returns the exit status;
// messages go to err, one line each.
int streamRender(const CommandLine &options, std::ostream &err,
                 const std::function<void(const QString &, double)> &progress);

} // namespace splat
