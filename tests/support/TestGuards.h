// Scoped guards for process-wide state that tests change: the host's warning stream and the
// plug-in registry.
#pragma once

#include "mrv/PluginLister.h"

#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace testsupport {

// Captures the host's warning stream while it lives, then gives back the stream set before.
class WarningCapture {
public:
  WarningCapture();
  ~WarningCapture();
  WarningCapture(const WarningCapture &) = delete;
  WarningCapture &operator=(const WarningCapture &) = delete;

  std::string text() const { return text_.str(); }
  // Lines written since the capture began.
  int lines() const;

private:
  std::ostream *previous_;
  std::ostringstream text_;
};

// Puts the plug-in registry back as it was when the guard was made.
class RegistryGuard {
public:
  RegistryGuard();
  ~RegistryGuard();
  RegistryGuard(const RegistryGuard &) = delete;
  RegistryGuard &operator=(const RegistryGuard &) = delete;

private:
  std::map<std::string, mrv::PluginDescription> saved_;
};

} // namespace testsupport
