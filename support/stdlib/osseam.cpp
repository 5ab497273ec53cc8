// Providers of the neighbouring services named in internal/osseam.h: the
// handle tables, the file-operations record, os_fileinfo, the double-byte
// sets and the host-type table of the library.
#include "support/stdlib/internal/osseam.h"

#include "kelmo/dbcs.h"
#include "kelmo/fileops.h"
#include "kelmo/hosttype.h"
#include "kelmo/ldesc.h"

namespace kelmo::osseam {

int handle_declare(unsigned int object_size, AHandleReleaseFunc release) {
  AHandleType type{};
  type.size = object_size;
  type.release = release;
  return H_declare(&type);
}

void handle_undeclare(int type) { H_undeclare(type); }

AHandle handle_new(int type, unsigned int size, const char *file, int line,
                   const char *description) {
  return HBUILDV(type, size, nullptr, file, line, description, nullptr);
}

void *handle_get(AHandle handle, int type) { return handle ? H_get(handle, type) : nullptr; }

void handle_free(AHandle handle, const char *file, int line) {
  H_FREE(handle, file, line, nullptr);
}

bool is_remote_name(const char *name) { return IsRemoteFilename(name) != 0; }
const char *localize_name(const char *name) { return LocalizeFilename(name); }

bool remote_opendir(const char *pattern, const char *directory, void **value) {
  FileOps *ops = GetFileOpsPtr();
  if (!ops->opendir) return false;
  *value = ops->opendir(pattern, directory);
  return true;
}

bool remote_readdir(void *value, char *buffer, int size, void *info) {
  FileOps *ops = GetFileOpsPtr();
  if (!ops->readdir) return false;
  ops->readdir(value, buffer, size, static_cast<unsigned char *>(info));
  return true;
}

bool remote_closedir(void *value) {
  FileOps *ops = GetFileOpsPtr();
  if (!ops->closedir) return false;
  ops->closedir(value);
  return true;
}

bool remote_remove_or_makedir(int remove, const char *directory, int *result) {
  FileOps *ops = GetFileOpsPtr();
  if (!ops->remove_or_makedir) return false;
  *result = ops->remove_or_makedir(remove, directory);
  return true;
}

bool file_info_ok(const char *name) {
  unsigned char record[16];
  return name && os_fileinfo(name, record) != 0;
}

int dbc_set() {
  int set = Aget_dbc_set();
  return set < 0 ? 0 : set;
}

int dbc_char_length(const unsigned char *p) {
  const char *c = reinterpret_cast<const char *>(p);
  return static_cast<int>(::dbc_next(c) - c);
}

const char *dbc_strchr(const char *text, int c) { return Adbc_strchr(text, c); }

void dbc_init(int set) { ::dbc_init(set); }

void set_host_type(int slot, int value) { Aset_host_type(slot, value); }
int get_host_type(int slot) { return Aget_host_type(slot); }

}  // namespace kelmo::osseam
