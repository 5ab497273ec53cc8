// The file-operations record and the classification of file names.
#include "support/stdlib/internal/fileops.h"

#include <cstring>
#include <strings.h>

namespace kelmo {

FileOps g_file_ops = {};

}  // namespace kelmo

using kelmo::g_file_ops;

extern "C" {

KELMO_API FileOps *GetFileOpsPtr(void) { return &g_file_ops; }

KELMO_API int IsZaknetEnabled(void) { return (g_file_ops.flags & FILEOPS_REMOTE_INSTALLED) ? 1 : 0; }

KELMO_API int IsRemoteFilename(const char *name) {
  if (!(g_file_ops.flags & FILEOPS_REMOTE_INSTALLED) || !g_file_ops.is_remote || !name) return 0;
  return (g_file_ops.is_remote(name) & 0xFF) ? 1 : 0;
}

KELMO_API const char *LocalizeFilename(const char *name) {
  if ((g_file_ops.flags & FILEOPS_REMOTE_INSTALLED) && g_file_ops.localize && name)
    return g_file_ops.localize(name);
  return name;
}

// Only program-call names run remotely: "*host:path" and "zakrccp://".
// Names of the indexed-file server ("@host:path") stay remote files, whose
// objects the loader fetches through the file slots and runs here.
KELMO_API int IsRemoteObjectCall(const char *path) {
  if (!path || !(g_file_ops.flags & FILEOPS_REMOTE_INSTALLED)) return 0;
  if (path[0] == '*') {
    const char *colon = strchr(path + 1, ':');
    return colon && colon > path + 1 ? 1 : 0;
  }
  return strncasecmp(path, "zakrccp://", 10) == 0 ? 1 : 0;
}

KELMO_API int IsDisplayHostFilename(const char *name) {
  return name && strncasecmp(name, DISPLAY_HOST_PREFIX, DISPLAY_HOST_PREFIX_LENGTH) == 0;
}

KELMO_API const char *SkipDisplayHostPrefix(const char *name) {
  return name + DISPLAY_HOST_PREFIX_LENGTH;
}

KELMO_API void ResetRemoteFunctions(void) {
  kelmo::close_remote_descriptors();
  kelmo::close_remote_streams();
  void *reserved = g_file_ops.reserved;
  g_file_ops = FileOps{};
  g_file_ops.reserved = reserved;
}

}  // extern "C"
