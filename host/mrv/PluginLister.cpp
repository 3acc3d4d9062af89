#include "mrv/PluginLister.h"
#include "mrv/Warning.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace mrv {

PluginLister *PluginLister::instance() {
  static PluginLister lister;
  return &lister;
}

PluginLister::~PluginLister() {
  // Prototypes still here were made without an application to release them with; they may hold
  // Qt objects of unloaded libraries at exit, so leave them to the process end.
  for (auto &p : prototypes_) (void)p.release();
}

void PluginLister::keepPrototype(std::unique_ptr<Plugin> prototype) {
  if (prototypes_.empty()) qAddPostRoutine(&PluginLister::releasePrototypes);
  prototypes_.push_back(std::move(prototype));
}

void PluginLister::releasePrototypes() {
  PluginLister *self = instance();
  for (auto &entry : self->plugins_) entry.second.info = nullptr;
  self->prototypes_.clear();
}

void PluginLister::registerPlugin(FactoryInterface *factory) {
  PluginLister *self = instance();
  self->pending_.emplace_back(factory, self->currentLibrary_);
}

void PluginLister::registerPluginAs(const std::string &name, FactoryInterface *factory) {
  PluginLister *self = instance();
  self->materialize();
  std::unique_ptr<Plugin> proto(factory->createPluginObject(nullptr));
  if (!proto) return;
  self->plugins_[name] = PluginDescription{factory, proto.get(), self->currentLibrary_};
  self->keepPrototype(std::move(proto));
}

void PluginLister::unregisterPlugin(const std::string &name) {
  PluginLister *self = instance();
  self->materialize();
  self->plugins_.erase(name);
}

void PluginLister::materialize() {
  if (pending_.empty() || !QCoreApplication::instance()) return;
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto &entry : pending) {
    std::unique_ptr<Plugin> proto(entry.first->createPluginObject(nullptr));
    if (!proto) continue;
    const std::string name = proto->name();
    if (plugins_.count(name)) {
      warning() << "Warning: plug-in '" << name << "' is registered twice; the first one is kept." << std::endl;
      continue;
    }
    plugins_[name] = PluginDescription{entry.first, proto.get(), entry.second};
    keepPrototype(std::move(proto));
  }
}

unsigned int PluginLister::loadPluginsFromDir(const std::string &dir) {
  PluginLister *self = instance();
  QDir folder(QString::fromStdString(dir));
  unsigned int loaded = 0;
  const QStringList files = folder.entryList(QDir::Files, QDir::Name);
  for (const QString &file : files) {
    if (!QLibrary::isLibrary(file)) continue;
    QLibrary lib(folder.absoluteFilePath(file));
    self->currentLibrary_ = lib.fileName().toStdString();
    if (lib.load()) {
      ++loaded;
    } else {
      warning() << "Warning: cannot load plug-in library " << file.toStdString() << ": "
                << lib.errorString().toStdString() << std::endl;
    }
    self->currentLibrary_.clear();
  }
  return loaded;
}

const std::map<std::string, PluginDescription> &PluginLister::plugins() {
  materialize();
  return plugins_;
}

bool PluginLister::pluginExists(const std::string &name) { return plugins().count(name) != 0; }

const Plugin *PluginLister::pluginInformation(const std::string &name) {
  auto it = plugins().find(name);
  return it == plugins_.end() ? nullptr : it->second.info;
}

Plugin *PluginLister::createPlugin(const std::string &name, PluginContext *context) {
  auto it = plugins().find(name);
  return it == plugins_.end() ? nullptr : it->second.factory->createPluginObject(context);
}

std::vector<std::string> PluginLister::availablePlugins() {
  std::vector<std::string> names;
  for (const auto &p : plugins()) names.push_back(p.first);
  return names;
}

} // namespace mrv
