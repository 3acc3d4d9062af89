// The warning-stream and plug-in registry guards.
#include "support/TestGuards.h"

#include "mrv/Warning.h"

#include <algorithm>

namespace testsupport {

WarningCapture::WarningCapture() : previous_(&mrv::warning()) { mrv::setWarningStream(&text_); }

WarningCapture::~WarningCapture() { mrv::setWarningStream(previous_); }

int WarningCapture::lines() const {
  const std::string t = text_.str();
  return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
}

RegistryGuard::RegistryGuard() : saved_(mrv::PluginLister::instance()->plugins()) {}

RegistryGuard::~RegistryGuard() { mrv::PluginLister::restoreRegistry(saved_); }

} // namespace testsupport
