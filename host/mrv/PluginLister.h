// Process-wide registry of plug-in factories, keyed by plug-in name, and the loader of plug-in
// libraries.
#pragma once

#include "mrv/Plugin.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mrv {

struct PluginDescription {
  FactoryInterface *factory = nullptr;
  // A prototype object, asked for identity only; owned by the lister.
  Plugin *info = nullptr;
  std::string library;
};

class PluginLister {
public:
  static PluginLister *instance();

  // Called by the factories' static initialisers when a library loads. The prototype is made
  // on the first query, once the application (and the library's resources) exist.
  static void registerPlugin(FactoryInterface *factory);
  // Registers a factory under a name other than its plug-in's own, such as the old name of a
  // renamed plug-in. Takes effect at once (the application must exist).
  static void registerPluginAs(const std::string &name, FactoryInterface *factory);
  static void unregisterPlugin(const std::string &name);
  // Puts back a registry taken earlier from plugins(), for tests that register their own
  // factories; the prototypes it names are still owned by the lister.
  static void restoreRegistry(const std::map<std::string, PluginDescription> &registry);

  // Loads every shared library of the folder; returns the number of libraries loaded or
  // already present and writes one warning line per library that fails to load. A copy of a
  // library already loaded (same shared object name or same build id, another file) is refused
  // with a warning and not loaded: its initialisers would run again over the loaded copy's
  // globals. So is a library defining a global data object that a loaded one defines.
  static unsigned int loadPluginsFromDir(const std::string &dir);

  const std::map<std::string, PluginDescription> &plugins();
  bool pluginExists(const std::string &name);
  const Plugin *pluginInformation(const std::string &name);
  // A new object of the named plug-in, or nullptr when none is registered under that name.
  Plugin *createPlugin(const std::string &name, PluginContext *context = nullptr);
  std::vector<std::string> availablePlugins();

  ~PluginLister();

private:
  PluginLister() = default;
  void materialize();
  void keepPrototype(std::unique_ptr<Plugin> prototype);
  // Deletes the prototypes when the application goes (they are Qt objects), keeping the names.
  static void releasePrototypes();

  std::vector<std::pair<FactoryInterface *, std::string>> pending_;
  std::map<std::string, PluginDescription> plugins_;
  std::vector<std::unique_ptr<Plugin>> prototypes_;
  std::string currentLibrary_;
};

} // namespace mrv
