// The host's warning stream: standard error unless redirected (tests capture it).
#pragma once

#include <ostream>

namespace mrv {

std::ostream &warning();
// Redirects warning() to the given stream; nullptr restores standard error.
void setWarningStream(std::ostream *stream);

} // namespace mrv
