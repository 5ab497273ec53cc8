// The "/dev/null" handles: one word each, holding no table, never freed.
#include "runtime/fsi/fsys/byname.h"

namespace fsi {
namespace {
const FileSystemOps *g_null_handles[3] = {nullptr, nullptr, nullptr};
}

void *null_handle(FileType type) { return &g_null_handles[type - 1]; }

}  // namespace fsi
