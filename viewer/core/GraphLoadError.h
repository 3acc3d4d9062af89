// Error and progress types shared by the graph readers and the layout.
#pragma once

#include <QString>

#include <functional>
#include <stdexcept>
#include <string>

namespace splat {

// One line naming the file and the problem, e.g. "routes.csv: line 12: edge names missing node 'Q7'".
class GraphLoadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Thrown when the progress callback asked to stop; callers usually show no error for it.
class GraphLoadCancelled : public GraphLoadError {
public:
  using GraphLoadError::GraphLoadError;
};

// Called from the loading thread with the fraction [0, 1] done of the named stage; returning
// false cancels the load.
using ProgressCallback = std::function<bool(double fraction, const QString &stage)>;

} // namespace splat
