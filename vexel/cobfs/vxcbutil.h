// The utility command table of the interface's command lines, and the
// test hook of the in-place upgrade's renames.
#pragma once

#include <cstdint>

#include "vexel/vxcbapi.h"

// One command: its name and old name (either may be absent), the number of
// required and of optional parameters, and whether the interface runs it.
struct VXUTIL_COMMAND {
  const char *name, *oldname;
  int32_t required, optional;
  int32_t run;
};

// The entry a command word selects, ignoring case: the first exact name or
// old name, else the one entry that begins so; null for an unknown or
// ambiguous word.
const VXUTIL_COMMAND *vxcb_util_command(const char *word);

// Test hooks: the copy and the rename the in-place upgrade uses (null puts
// vxl_copy or vxl_rename back); each returns the one in force before.
using VxcbCopyFn = int32_t (*)(VX_INIT *conn, const char *from, const char *to, int32_t mode);
VxcbCopyFn vxcb_util_copy_hook(VxcbCopyFn fn);
using VxcbRenameFn = int32_t (*)(VX_INIT *conn, const char *from, const char *to, int32_t overwrite);
VxcbRenameFn vxcb_util_rename_hook(VxcbRenameFn fn);
