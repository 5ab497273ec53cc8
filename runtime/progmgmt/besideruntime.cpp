// Loading a library of ours by its plain name from beside the runtime.
#include "runtime/internal/besideruntime.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// The runtime's own object and whether it is the main program.
bool runtime_object(std::string *file, bool *in_program) {
  Dl_info self;
  link_map *object = nullptr;
  if (!dladdr1(reinterpret_cast<void *>(&Aopen_beside_runtime), &self, reinterpret_cast<void **>(&object),
               RTLD_DL_LINKMAP) ||
      !self.dli_fname)
    return false;
  link_map *program = nullptr;
  void *main_handle = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (main_handle) {
    if (dlinfo(main_handle, RTLD_DI_LINKMAP, &program) != 0) program = nullptr;
    dlclose(main_handle);
  }
  *file = self.dli_fname;
  *in_program = object && object == program;
  return true;
}

}  // namespace

std::string Apath_beside_runtime_library(const char *name) {
  std::string path;
  bool in_program = false;
  if (!name || strchr(name, '/') || !runtime_object(&path, &in_program) || in_program) return std::string();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  path.replace(slash + 1, std::string::npos, name);
  return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

void *Aopen_beside_runtime(const char *name) {
  Dl_info self;
  link_map *object = nullptr;
  if (!strchr(name, '/') &&
      dladdr1(reinterpret_cast<void *>(&Aopen_beside_runtime), &self, reinterpret_cast<void **>(&object),
              RTLD_DL_LINKMAP) &&
      self.dli_fname) {
    std::string path = self.dli_fname;
    link_map *program = nullptr;
    void *main_handle = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (main_handle) {
      if (dlinfo(main_handle, RTLD_DI_LINKMAP, &program) != 0) program = nullptr;
      dlclose(main_handle);
    }
    if (object && object == program) {
      char exe[PATH_MAX];
      const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
      if (len > 0) path.assign(exe, static_cast<size_t>(len));
    }
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      path.replace(slash + 1, std::string::npos, name);
      if (access(path.c_str(), F_OK) == 0) return dlopen(path.c_str(), RTLD_NOW);
    }
  }
  return dlopen(name, RTLD_NOW);
}
