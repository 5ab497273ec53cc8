// Copying a file's layout from an open handle into k5_make.
#include "kutil/internal/layout.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "keldra/k5.h"
#include "kelmo/config.h"

namespace kutil {

// Reads a file's sizes, storage, comment, table and keys from an open handle and later creates a
// file from them, handing the raw texts back unchanged; sizes must be parsed before the loop over
// the keys.
bool Layout::take(void *handle) {
  char buf[512];
  buf[0] = '\0';
  if (!k5_info(handle, -1, buf)) return false;
  sizes_text = buf;
  if (!parse_record_sizes(buf, sizes)) return false;
  buf[0] = '\0';
  if (!k5_info(handle, -2, buf)) return false;
  storage_text = buf;
  if (!parse_storage(buf, storage)) return false;
  if (!info_comment(handle, comment)) comment.clear();
  has_table = info_table(handle, table);
  std::vector<std::string> descs;
  for (unsigned k = 0; k < sizes.keys; ++k) {
    buf[0] = '\0';
    if (!k5_info(handle, static_cast<int>(k), buf)) return false;
    descs.emplace_back(buf);
  }
  keys = join_key_list(descs.data(), static_cast<int>(descs.size()));
  version = static_cast<K5Handle *>(handle)->version;
  return true;
}

bool Layout::make(const char *name, int make_version) const {
  // The version to create is passed through the K_VERSION setting, so the old value is saved here
  // and put back after k5_make, on failure too.
  short old = ACGetValueShort("K_VERSION", 0);
  ACSetValueShort("K_VERSION", 0, static_cast<short>(make_version));
  // A missing comment or table is passed as a null pointer.
  int ok = k5_make(name, comment.empty() ? nullptr : comment.c_str(), storage_text.c_str(),
                   sizes_text.c_str(), keys.c_str(), has_table ? table : nullptr);
  ACSetValueShort("K_VERSION", 0, old);
  return ok != 0;
}

}  // namespace kutil
