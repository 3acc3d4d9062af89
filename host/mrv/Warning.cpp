#include "mrv/Warning.h"

#include <iostream>

namespace mrv {

namespace {
std::ostream *currentStream = nullptr;
}

std::ostream &warning() { return currentStream ? *currentStream : std::cerr; }
void setWarningStream(std::ostream *stream) { currentStream = stream; }

} // namespace mrv
