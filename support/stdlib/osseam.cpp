// Providers of the neighbouring services named in internal/osseam.h: the
// handle tables and the host-type table directly; until the file-operations
// record and the double-byte sets are part of the library, stand-ins with the
// behaviour the library has when nothing remote is installed and no
// double-byte set is active.
#include "support/stdlib/internal/osseam.h"

#include <sys/stat.h>

#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/hosttype.h"
#include "kelmo/stat64.h"

// The large-file switch belongs with the status words; this weak copy serves
// until they are part of the library, and gives way to theirs at link time.
extern "C" {
KELMO_API __attribute__((weak)) unsigned char Astdlib_use_large_file_api = 0;
}

namespace kelmo::osseam {

namespace {
int g_dbc_set = -1;  // -1 until chosen
}  // namespace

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

bool is_remote_name(const char *) { return false; }
const char *localize_name(const char *name) { return name; }
bool remote_opendir(const char *, const char *, void **) { return false; }
bool remote_readdir(void *, char *, int, void *) { return false; }
bool remote_closedir(void *) { return false; }
bool remote_remove_or_makedir(int, const char *, int *) { return false; }

bool file_info_ok(const char *name) {
  struct stat st;
  if (!name || stat(name, &st) != 0) return false;
  return (st.st_mode & 0x8000) != 0;
}

int dbc_set() { return g_dbc_set < 0 ? 0 : g_dbc_set; }
int dbc_char_length(const unsigned char *) { return 1; }
const char *dbc_strchr(const char *text, int c) { return std::strchr(text, c); }
// Only the choice is kept: with no lead or trail bytes known here, every
// byte is a character of its own.
void dbc_init(int set) {
  if (g_dbc_set == -1) g_dbc_set = set < 0 ? 0 : set;
}

void set_host_type(int slot, int value) { Aset_host_type(slot, value); }
int get_host_type(int slot) { return Aget_host_type(slot); }

}  // namespace kelmo::osseam
