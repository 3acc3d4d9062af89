#include "mrv/PluginLister.h"
#include "mrv/Warning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <algorithm>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace mrv {

namespace {

struct SharedObjectFile {
  std::string problem; // why the file cannot be loaded; empty when it may be
  std::string soname;  // its DT_SONAME, when it has one
};

// Reads what the dynamic loader would trust without checking: a file cut short maps pages past
// its end, and the loader's first touch of them kills the process (SIGBUS). Every offset is
// checked against the file's size.
SharedObjectFile inspectSharedObject(const QString &path) {
  SharedObjectFile out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    out.problem = f.errorString().toStdString();
    return out;
  }
  const qint64 size = f.size();
  const uchar *base = size >= qint64(sizeof(ElfW(Ehdr))) ? f.map(0, size) : nullptr;
  ElfW(Ehdr) eh;
  if (base) std::memcpy(&eh, base, sizeof eh);
  if (!base || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
    out.problem = "not a shared library (no ELF header)";
    return out;
  }
  if (eh.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) || eh.e_type != ET_DYN) {
    out.problem = "not a shared library of this machine's kind";
    return out;
  }
  auto within = [&](quint64 offset, quint64 length) { return offset <= quint64(size) && length <= quint64(size) - offset; };
  if (eh.e_phentsize != sizeof(ElfW(Phdr)) || !within(eh.e_phoff, quint64(eh.e_phnum) * sizeof(ElfW(Phdr)))) {
    out.problem = "truncated or damaged (program headers)";
    return out;
  }
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    ElfW(Phdr) ph;
    std::memcpy(&ph, base + eh.e_phoff + quint64(i) * sizeof ph, sizeof ph);
    if ((ph.p_type == PT_LOAD || ph.p_type == PT_DYNAMIC) && !within(ph.p_offset, ph.p_filesz)) {
      out.problem = "truncated (" + std::to_string(size) + " bytes, a segment ends at byte " +
                    std::to_string(quint64(ph.p_offset) + ph.p_filesz) + ")";
      return out;
    }
  }
  if (eh.e_shentsize != sizeof(ElfW(Shdr)) || !within(eh.e_shoff, quint64(eh.e_shnum) * sizeof(ElfW(Shdr))))
    return out; // section headers are optional for loading; no name then
  auto section = [&](unsigned i) {
    ElfW(Shdr) sh;
    std::memcpy(&sh, base + eh.e_shoff + quint64(i) * sizeof sh, sizeof sh);
    return sh;
  };
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const ElfW(Shdr) dyn = section(i);
    if (dyn.sh_type != SHT_DYNAMIC || !within(dyn.sh_offset, dyn.sh_size) || dyn.sh_link >= eh.e_shnum) continue;
    const ElfW(Shdr) str = section(dyn.sh_link);
    if (!within(str.sh_offset, str.sh_size)) continue;
    for (quint64 at = 0; at + sizeof(ElfW(Dyn)) <= dyn.sh_size; at += sizeof(ElfW(Dyn))) {
      ElfW(Dyn) d;
      std::memcpy(&d, base + dyn.sh_offset + at, sizeof d);
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag != DT_SONAME || d.d_un.d_val >= str.sh_size) continue;
      const char *name = reinterpret_cast<const char *>(base + str.sh_offset + d.d_un.d_val);
      const size_t room = size_t(str.sh_size - d.d_un.d_val);
      const size_t len = strnlen(name, room);
      if (len < room) out.soname.assign(name, len);
      return out;
    }
  }
  return out;
}

bool sameFile(const std::string &a, const QString &b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The path of the loaded object known by that name (a file path or a shared object name), or
// "" when none is loaded. Loads nothing.
std::string loadedObjectPath(const std::string &name) {
  void *handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return {};
  std::string path = name;
  struct link_map *map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) path = map->l_name;
  ::dlclose(handle);
  return path;
}

} // namespace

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

void PluginLister::restoreRegistry(const std::map<std::string, PluginDescription> &registry) {
  PluginLister *self = instance();
  self->materialize();
  self->plugins_ = registry;
}

void PluginLister::materialize() {
  if (pending_.empty() || !QCoreApplication::instance()) return;
  auto pending = std::move(pending_);
  pending_.clear();
  // Refused names by library, so that one library gives one warning.
  std::vector<std::pair<std::string, std::vector<std::string>>> refused;
  for (auto &entry : pending) {
    std::unique_ptr<Plugin> proto(entry.first->createPluginObject(nullptr));
    if (!proto) continue;
    const std::string name = proto->name();
    if (plugins_.count(name)) {
      auto it = std::find_if(refused.begin(), refused.end(), [&](const auto &r) { return r.first == entry.second; });
      if (it == refused.end()) it = refused.insert(refused.end(), {entry.second, {}});
      it->second.push_back(name);
      continue;
    }
    plugins_[name] = PluginDescription{entry.first, proto.get(), entry.second};
    keepPrototype(std::move(proto));
  }
  for (const auto &[library, names] : refused) {
    std::ostream &w = warning();
    w << "Warning: ";
    if (!library.empty()) w << "plug-in library " << library << ": ";
    w << (names.size() == 1 ? "plug-in " : "plug-ins ");
    for (size_t i = 0; i < names.size(); ++i) w << (i ? ", '" : "'") << names[i] << "'";
    w << (names.size() == 1 ? " is" : " are") << " already registered; the first one is kept." << std::endl;
  }
}

unsigned int PluginLister::loadPluginsFromDir(const std::string &dir) {
  PluginLister *self = instance();
  QDir folder(QString::fromStdString(dir));
  unsigned int loaded = 0;
  const QStringList files = folder.entryList(QDir::Files, QDir::Name);
  for (const QString &file : files) {
    if (!QLibrary::isLibrary(file)) continue;
    const QString path = folder.absoluteFilePath(file);
    // Loading a second copy of a library already in the process (one the program links, say)
    // would run its initialisers again over the first copy's globals: refuse it unloaded.
    if (loadedObjectPath(QFile::encodeName(path).toStdString()).empty()) {
      const SharedObjectFile so = inspectSharedObject(path);
      if (!so.problem.empty()) {
        warning() << "Warning: cannot load plug-in library " << file.toStdString() << ": " << so.problem << std::endl;
        continue;
      }
      const std::string other = so.soname.empty() ? std::string() : loadedObjectPath(so.soname);
      if (!other.empty() && !sameFile(other, path)) {
        warning() << "Warning: plug-in library " << file.toStdString() << " is another copy of " << other
                  << ", which is already loaded; it is not loaded again." << std::endl;
        ++loaded;
        continue;
      }
    }
    QLibrary lib(path);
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
