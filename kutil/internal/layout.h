// A file's layout as k5_make takes it, copied from an open handle: -load n
// and -rebuild re-create files with it.
#pragma once

#include <string>

#include "kutil/internal/describe.h"

namespace kutil {

struct Layout {
  std::string sizes_text, storage_text, comment, keys;
  RecordSizes sizes;
  Storage storage;
  bool has_table = false;
  unsigned char table[256] = {};
  int version = 5;
  // Takes the layout; false when an item is missing (the library error is set).
  bool take(void *handle);
  // k5_make under `version` (K_VERSION is set for the call and restored).
  bool make(const char *name, int version) const;
};

}  // namespace kutil
