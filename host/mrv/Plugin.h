// Plug-in identity, the context given to factories, and the factory interface.
#pragma once

#include <string>

namespace mrv {

class PluginContext {
public:
  virtual ~PluginContext() = default;
};

class Plugin {
public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  virtual std::string release() const = 0;
  virtual std::string morvaneRelease() const = 0;
  virtual std::string group() const { return ""; }
  virtual std::string category() const = 0;
  // Resource path of the plug-in's icon.
  virtual std::string icon() const = 0;
};

class FactoryInterface {
public:
  virtual ~FactoryInterface() = default;
  virtual Plugin *createPluginObject(PluginContext *context) = 0;
};

} // namespace mrv
