#include "mrv/PluginLister.h"
#include "mrv/Warning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <cxxabi.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace mrv {

namespace {

struct SharedObjectFile {
  std::string problem; // why the file cannot be loaded; empty when it may be
  std::string soname;  // its DT_SONAME, when it has one
  std::string buildId; // its GNU build id (raw bytes), when it has one
  // Global data objects it defines: another library defining one of them already means the
  // same code again (a copy under another name, another build of it), whose initialisers would
  // construct that library's objects a second time.
  std::vector<std::string> globalObjects;
};

// The GNU build id in a block of ELF notes, or "".
std::string buildIdIn(const uchar *notes, quint64 size) {
  quint64 at = 0;
  while (at + 12 <= size) {
    quint32 nameSize, descSize, type;
    std::memcpy(&nameSize, notes + at, 4);
    std::memcpy(&descSize, notes + at + 4, 4);
    std::memcpy(&type, notes + at + 8, 4);
    const quint64 name = at + 12, desc = name + ((quint64(nameSize) + 3) & ~quint64(3));
    const quint64 next = desc + ((quint64(descSize) + 3) & ~quint64(3));
    if (next > size || next <= at) break;
    if (type == NT_GNU_BUILD_ID && nameSize == 4 && std::memcmp(notes + name, "GNU", 4) == 0)
      return std::string(reinterpret_cast<const char *>(notes + desc), descSize);
    at = next;
  }
  return {};
}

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
    if (ph.p_type == PT_NOTE && out.buildId.empty() && within(ph.p_offset, ph.p_filesz))
      out.buildId = buildIdIn(base + ph.p_offset, ph.p_filesz);
  }
  if (eh.e_shentsize != sizeof(ElfW(Shdr)) || !within(eh.e_shoff, quint64(eh.e_shnum) * sizeof(ElfW(Shdr))))
    return out; // section headers are optional for loading; no name then
  auto section = [&](unsigned i) {
    ElfW(Shdr) sh;
    std::memcpy(&sh, base + eh.e_shoff + quint64(i) * sizeof sh, sizeof sh);
    return sh;
  };
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const ElfW(Shdr) sym = section(i);
    if (sym.sh_type != SHT_DYNSYM || !within(sym.sh_offset, sym.sh_size) || sym.sh_link >= eh.e_shnum ||
        sym.sh_entsize != sizeof(ElfW(Sym)))
      continue;
    const ElfW(Shdr) str = section(sym.sh_link);
    if (!within(str.sh_offset, str.sh_size)) continue;
    for (quint64 at = 0; at + sizeof(ElfW(Sym)) <= sym.sh_size; at += sizeof(ElfW(Sym))) {
      // The bind, type and visibility fields sit alike in 32- and 64-bit symbols.
      ElfW(Sym) s;
      std::memcpy(&s, base + sym.sh_offset + at, sizeof s);
      if (ELF64_ST_BIND(s.st_info) != STB_GLOBAL || ELF64_ST_TYPE(s.st_info) != STT_OBJECT ||
          s.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(s.st_other) != STV_DEFAULT || s.st_name >= str.sh_size)
        continue;
      const char *name = reinterpret_cast<const char *>(base + str.sh_offset + s.st_name);
      const size_t room = size_t(str.sh_size - s.st_name), len = strnlen(name, room);
      if (len > 0 && len < room) out.globalObjects.emplace_back(name, len);
    }
  }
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

// The loaded object (its path, or "the program") whose GNU build id is id, or "".
std::string loadedObjectWithBuildId(const std::string &id) {
  if (id.empty()) return {};
  struct Search {
    const std::string &id;
    std::string found;
  } search{id, {}};
  ::dl_iterate_phdr(
      [](struct dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const auto *notes = reinterpret_cast<const uchar *>(info->dlpi_addr + ph.p_vaddr);
          if (buildIdIn(notes, ph.p_memsz) != s->id) continue;
          s->found = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "the program";
          return 1;
        }
        return 0;
      },
      &search);
  return search.found;
}

// The first of the names that a loaded object already defines, and that object, or "".
std::pair<std::string, std::string> alreadyDefined(const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    void *at = ::dlsym(RTLD_DEFAULT, name.c_str());
    if (!at) continue;
    Dl_info info{};
    const std::string where = ::dladdr(at, &info) && info.dli_fname && *info.dli_fname ? info.dli_fname : "the program";
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    return {status == 0 && readable ? std::string(readable.get()) : name, where};
  }
  return {};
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
      // The same library under its own name, under another (its build id), or another build
      // of the same code (global objects it would define a second time).
      std::string other = so.soname.empty() ? std::string() : loadedObjectPath(so.soname);
      if (!other.empty() && sameFile(other, path)) other.clear();
      if (other.empty()) other = loadedObjectWithBuildId(so.buildId);
      if (!other.empty()) {
        warning() << "Warning: plug-in library " << file.toStdString() << " is another copy of " << other
                  << ", which is already loaded; it is not loaded again." << std::endl;
        ++loaded;
        continue;
      }
      if (const auto [object, where] = alreadyDefined(so.globalObjects); !object.empty()) {
        warning() << "Warning: plug-in library " << file.toStdString() << " defines " << object << ", which "
                  << where << " already defines (another build of a loaded library?); it is not loaded, as its "
                  << "initialisers would construct that object a second time." << std::endl;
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
