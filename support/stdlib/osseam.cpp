// Providers of the neighbouring services named in internal/osseam.h. Until
// the handle tables, the file-operations record, the double-byte sets and the
// host-type table are part of the library, these stand in for them with the
// behaviour the library has when nothing remote is installed.
#include "support/stdlib/internal/osseam.h"

#include <sys/stat.h>

#include <cstring>

#include "kelmo/alloc.h"

namespace kelmo::osseam {

namespace {

// A small handle table: handle n is slot n - 1. Enough for the directory,
// timer and shared-library handles of one process.
constexpr int kMaxHandles = 1024;
constexpr int kMaxTypes = 32;

struct Slot {
  int type;
  void *object;
};
Slot g_slots[kMaxHandles];

struct TypeInfo {
  bool live;
  unsigned int size;
  AHandleReleaseFunc release;
};
TypeInfo g_types[kMaxTypes + 1];

int g_host_type[4];
int g_dbc_set = -1;  // -1 until chosen

}  // namespace

int handle_declare(unsigned int object_size, AHandleReleaseFunc release) {
  for (int t = 1; t <= kMaxTypes; ++t) {
    if (!g_types[t].live) {
      g_types[t] = {true, object_size, release};
      return t;
    }
  }
  return 0;
}

void handle_undeclare(int type) {
  if (type < 1 || type > kMaxTypes || !g_types[type].live) return;
  for (int i = 0; i < kMaxHandles; ++i)
    if (g_slots[i].type == type) handle_free(static_cast<AHandle>(i + 1), __FILE__, __LINE__);
  g_types[type].live = false;
}

AHandle handle_new(int type, unsigned int size, const char *file, int line,
                   const char *description) {
  if (type < 1 || type > kMaxTypes || !g_types[type].live) return 0;
  if (size == 0) size = g_types[type].size;
  for (int i = 0; i < kMaxHandles; ++i) {
    if (g_slots[i].type != 0) continue;
    void *object = Amalloc(size, 0, file, line, description, nullptr);
    if (!object) return 0;
    g_slots[i] = {type, object};
    return static_cast<AHandle>(i + 1);
  }
  return 0;
}

void *handle_get(AHandle handle, int type) {
  if (handle < 1 || handle > static_cast<AHandle>(kMaxHandles)) return nullptr;
  const Slot &s = g_slots[handle - 1];
  return (s.type != 0 && s.type == type) ? s.object : nullptr;
}

void handle_free(AHandle handle, const char *file, int line) {
  if (handle < 1 || handle > static_cast<AHandle>(kMaxHandles)) return;
  Slot &s = g_slots[handle - 1];
  if (s.type == 0) return;
  if (g_types[s.type].release) g_types[s.type].release(handle);
  Afree(s.object, file, line, nullptr);
  s = {0, nullptr};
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

void set_host_type(int slot, int value) {
  if (slot >= 0 && slot < 4) g_host_type[slot] = static_cast<signed char>(value);
}
int get_host_type(int slot) { return (slot >= 0 && slot < 4) ? g_host_type[slot] : 0; }

}  // namespace kelmo::osseam
