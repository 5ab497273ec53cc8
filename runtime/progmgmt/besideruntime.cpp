// Loading the libraries of ours that the runtime opens by name: the
// loader's search, SHARED_LIBRARY_PREFIX, then the copy beside the runtime.
#include "runtime/internal/besideruntime.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/filename.h"
#include "kelmo/pathlist.h"

namespace {

bool plain(const char *name) { return name && *name && !strchr(name, '/'); }

// The directory of the runtime's own object, and whether the runtime is
// linked into the main program. For a shared library it is the directory
// the loader recorded when it loaded the object (its origin, made absolute
// against the working directory of that moment), so a program that has
// changed its working directory since still finds it, even where the
// runtime was found through a relative name; for the main program it is the
// program's own full name's.
bool runtime_directory(std::string *dir, bool *in_program) {
  Dl_info self;
  link_map *object = nullptr;
  if (!dladdr1(reinterpret_cast<void *>(&runtime_directory), &self, reinterpret_cast<void **>(&object),
               RTLD_DL_LINKMAP) ||
      !object)
    return false;
  link_map *program = nullptr;
  void *main_handle = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (main_handle) {
    if (dlinfo(main_handle, RTLD_DI_LINKMAP, &program) != 0) program = nullptr;
    dlclose(main_handle);
  }
  *in_program = object == program;
  char path[PATH_MAX + 1];
  if (*in_program) {
    const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
    if (len <= 0) return false;
    dir->assign(path, static_cast<size_t>(len));
    const size_t slash = dir->rfind('/');
    if (slash == std::string::npos) return false;
    dir->erase(slash);
    return true;
  }
  // The loader's handles are its link maps: the object's own map asks it.
  if (dlinfo(object, RTLD_DI_ORIGIN, path) == 0 && path[0] == '/') {
    *dir = path;
    return true;
  }
  if (!self.dli_fname || self.dli_fname[0] != '/') return false;
  *dir = self.dli_fname;
  dir->erase(dir->rfind('/'));
  return true;
}

// NAME beside the runtime when that file exists (with the main program's
// directory standing for a runtime linked into it only when allowed).
std::string beside(const char *name, bool program_too) {
  std::string dir;
  bool in_program = false;
  if (!plain(name) || !runtime_directory(&dir, &in_program) || (in_program && !program_too)) return std::string();
  std::string path = dir + "/" + name;
  return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

}  // namespace

std::string Apath_beside_runtime_library(const char *name) { return beside(name, false); }

SharedLibrary Aload_library_by_name(const char *name) {
  if (SharedLibrary h = Ashlib_Load(name)) return h;
  const std::string path = beside(name, false);
  return path.empty() ? 0 : Ashlib_Load(path.c_str());
}

void *Aopen_library_by_name(const char *name) {
  if (!name || !*name) return nullptr;
  if (void *h = dlopen(name, RTLD_NOW)) return h;
  if (!plain(name)) return nullptr;
  const char *setting = Agetenv("SHARED_LIBRARY_PREFIX");
  const std::string prefix = setting ? setting : "";  // Agetenv's buffer is one of a ring
  if (!prefix.empty()) {
    char element[A_PATH_ELEMENT_SIZE];
    char path[A_PATH_ELEMENT_SIZE + 1024];
    const char *cursor = nullptr;
    for (int first = 1; Aget_path_element(element, nullptr, prefix.c_str(), first, &cursor); first = 0) {
      strcpy(path, element);
      if (!AconcatPath(path, name, sizeof path)) continue;
      if (void *h = dlopen(path, RTLD_NOW)) return h;
    }
  }
  const std::string path = beside(name, true);
  if (!path.empty())
    if (void *h = dlopen(path.c_str(), RTLD_NOW)) return h;
  // Found nowhere: the loader's error text is that of the name itself.
  return dlopen(name, RTLD_NOW);
}
