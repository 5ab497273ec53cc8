// Shared libraries behind handles, with the search along SHARED_LIBRARY_PREFIX
// for bare names and one counted handle for the main program.
#include "kelmo/shlib.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/pathlist.h"
#include "support/stdlib/internal/osseam.h"
#include "support/stdlib/internal/settings.h"

namespace {

struct SharedLibraryObject {
  char *name;       // copy of the file name; null for the main program
  void *user_data;
  void *loader;     // dlopen handle
};

int g_type = 0;
SharedLibrary g_main = 0;
int g_main_uses = 0;
int g_live = 0;

void release_library(AHandle handle) {
  auto *lib = static_cast<SharedLibraryObject *>(kelmo::osseam::handle_get(handle, g_type));
  if (!lib) return;
  if (lib->loader) dlclose(lib->loader);
  Afree(lib->name, __FILE__, __LINE__, nullptr);
  lib->name = nullptr;
  lib->loader = nullptr;
}

SharedLibraryObject *object_of(SharedLibrary handle) {
  if (!g_type || !handle) return nullptr;
  return static_cast<SharedLibraryObject *>(kelmo::osseam::handle_get(handle, g_type));
}

SharedLibrary try_load(const char *name) {
  if (!g_type) {
    g_type = kelmo::osseam::handle_declare(sizeof(SharedLibraryObject), release_library);
    if (!g_type) return 0;
  }
  if (!name && g_main) {
    ++g_main_uses;
    return g_main;
  }
  SharedLibrary h =
      kelmo::osseam::handle_new(g_type, sizeof(SharedLibraryObject), __FILE__, __LINE__,
                                "dynamic library");
  if (!h) return 0;
  auto *lib = object_of(h);
  if (name) {
    lib->name = ASTRDUP(name, __FILE__, __LINE__);
    if (!lib->name) {
      kelmo::osseam::handle_free(h, __FILE__, __LINE__);
      return 0;
    }
  }
  lib->loader = dlopen(name, RTLD_LAZY);
  if (!lib->loader) {
    if (std::getenv("A_SHOW_DLOPEN_ERRORS")) {
      const char *err = dlerror();
      eprintf("dlopen(%s, RTLD_LAZY): %s\n", name ? name : "(null)", err ? err : "");
    }
    kelmo::osseam::handle_free(h, __FILE__, __LINE__);
    return 0;
  }
  if (!name) {
    g_main = h;
    g_main_uses = 1;
  }
  ++g_live;
  return h;
}

}  // namespace

extern "C" {

KELMO_API SharedLibrary Ashlib_Load(const char *name) {
  SharedLibrary h = try_load(name);
  if (h || !name || Abasename(name) != name) return h;
  const char *prefix = kelmo::setting_text("SHARED_LIBRARY_PREFIX");
  if (!prefix || !*prefix) return 0;
  char element[A_PATH_ELEMENT_SIZE];
  char path[A_PATH_ELEMENT_SIZE + 1024];
  const char *cursor = nullptr;
  for (int first = 1; Aget_path_element(element, nullptr, prefix, first, &cursor); first = 0) {
    std::strcpy(path, element);
    if (!AconcatPath(path, name, sizeof path)) continue;
    h = try_load(path);
    if (h) return h;
  }
  return 0;
}

KELMO_API void *Ashlib_GetFunction(SharedLibrary handle, const char *symbol) {
  SharedLibraryObject *lib = object_of(handle);
  if (!lib || !lib->loader || !symbol) return nullptr;
  return dlsym(lib->loader, symbol);
}

KELMO_API const char *Ashlib_GetName(SharedLibrary handle) {
  SharedLibraryObject *lib = object_of(handle);
  return lib ? lib->name : nullptr;
}

KELMO_API void *Ashlib_GetUserData(SharedLibrary handle) {
  SharedLibraryObject *lib = object_of(handle);
  return lib ? lib->user_data : nullptr;
}

KELMO_API void *Ashlib_SetUserData(SharedLibrary handle, void *value) {
  SharedLibraryObject *lib = object_of(handle);
  if (!lib) return nullptr;
  lib->user_data = value;
  return value;
}

KELMO_API void ASHLIB_RELEASE(SharedLibrary handle) {
  if (!handle || !object_of(handle)) return;
  if (handle == g_main) {
    if (--g_main_uses > 0) return;
    g_main = 0;
  }
  kelmo::osseam::handle_free(handle, __FILE__, __LINE__);
  if (--g_live == 0) {
    kelmo::osseam::handle_undeclare(g_type);
    g_type = 0;
  }
}

KELMO_API void Ashlib_Error(void) {
  const char *err = dlerror();
  if (err) eprintf("%s\n", err);
}

}  // extern "C"
