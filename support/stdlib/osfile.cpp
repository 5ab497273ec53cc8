// Operating-system files by name for the file layer (see kelmo/osfile.h),
// over the layer's own unlink, rename and copy so that remote names follow
// the same path as everywhere else.
#include "kelmo/osfile.h"

#include <sys/stat.h>

#include "kelmo/ldesc.h"

extern "C" {

KELMO_API int f_exists(const char *name) {
  struct stat st;
  return name && *name && stat(name, &st) == 0 ? 1 : 0;
}

KELMO_API int f_rename(const char *old_name, const char *new_name) {
  if (!old_name || !new_name || !*old_name || !*new_name) return 0;
  return os_rename(old_name, new_name) == 0 ? 1 : 0;
}

KELMO_API int f_remove(const char *name) {
  if (!name || !*name) return 0;
  return os_unlink(name) == 0 ? 1 : 0;
}

KELMO_API int f_copy(const char *source, const char *target) {
  if (!source || !target || !*source || !*target) return 0;
  return os_copy(source, target, 0) ? 1 : 0;
}

}  // extern "C"
