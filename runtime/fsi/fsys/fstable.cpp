// The table of file systems: its entries as the process starts, the set-up
// that drops entries (first pass once, detach pass on every call) and binds
// the spooler entry, the name lookup and the deferred start.
#include "runtime/fsi/fsys/fstable.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/fsi/fsys/registration.h"
#include "runtime/internal/services.h"  // Aui_w_application_host
#include "zxml/xmlfs.h"

// The runtime reads the XML library's table as its own: same slots, and the
// results it returns in the same types.
static_assert(sizeof(ZxmlDispatch) == sizeof(FileSystemOps), "the XML table has the 56 slots");
static_assert(offsetof(ZxmlDispatch, s_seek) == offsetof(FileSystemOps, s_seek));
static_assert(std::is_same_v<decltype(ZxmlDispatch::s_seek), decltype(FileSystemOps::s_seek)>);
static_assert(std::is_same_v<decltype(ZxmlDispatch::open), decltype(FileSystemOps::open)>);
static_assert(
    std::is_same_v<decltype(ZxmlDispatch::trigger_dictionary), decltype(FileSystemOps::trigger_dictionary)>);

// The engine client (libvxlink) is not built for i386: the runtime of that
// build starts without the engine's entry.
#ifdef COBEXEC_NO_ENGINE
#define ENGINE_ENTRY
constexpr short kInitialFileSystems = 3;
#else
#define ENGINE_ENTRY {&vx_dispatch.ops, "VEXEL", 0, 0},
constexpr short kInitialFileSystems = 4;
#endif

extern "C" {

// Zero-filled: the spooler entry is pointed at the screen manager's table
// instead, when the process serves a display host.
COBEXEC_API FileSystemOps ws_dispatch;

COBEXEC_API FileTableEntry file_table[FILE_TABLE_ENTRIES] = {
    {&k5_dispatch, "KELDR", 0, 0},
    ENGINE_ENTRY
    {&ws_dispatch, "WSPL", 0, 0},
    {reinterpret_cast<const FileSystemOps *>(&xml_dispatch), "XML", 0, 0},
    {nullptr, "", 0, 0},
};
COBEXEC_API short num_file_systems = kInitialFileSystems;

}  // extern "C"

namespace fsi {

int32_t inner_vers[FILE_TABLE_ENTRIES];

namespace {

bool g_first_pass_done = false;

void drop(int index) {
  for (int i = index; i + 1 < num_file_systems; ++i) {
    file_table[i] = file_table[i + 1];
    inner_vers[i] = inner_vers[i + 1];
  }
  const int last = num_file_systems - 1;
  memset(&file_table[last], 0, sizeof file_table[last]);
  inner_vers[last] = 0;
  --num_file_systems;
}

// Hands the registration list over; true when the closing call keeps the
// file system.
bool registered(const FileSystemOps *table) {
  for (const Procedure &p : kProcedures) table->register_procedure(p.name, p.routine);
  return table->register_procedure(nullptr, nullptr) == 0;
}

bool display_host() {
  const unsigned char *host = Aui_w_application_host();
  return host && *host;
}

void first_pass() {
  const bool host = display_host();
  for (int i = 0; i < num_file_systems;) {
    FileTableEntry &e = file_table[i];
    const FileSystemOps *t = e.dispatch;
    if (t && t->init && (!t->register_procedure || registered(t))) {
      ++i;
      continue;
    }
    if (host && strcmp(e.name, "WSPL") == 0) {
      // Refused by the version check, the entry keeps its empty table: it
      // lacks every capability slot, so it is never chosen.
      GetWSPLDispatchTable(&e);
      ++i;
      continue;
    }
    drop(i);
  }
}

void detach_pass() {
  for (int i = 0; i < num_file_systems;) {
    const FileTableEntry &e = file_table[i];
    if (strcmp(e.name, "KELDR") != 0) {
      char name[FILE_SYSTEM_NAME_SIZE + sizeof "_DETACH"];
      strcpy(name, e.name);
      strcat(name, "_DETACH");
      const char *value = Agetenv(name);
      if (value && strtol(value, nullptr, 10) != 0) {
        drop(i);
        continue;
      }
    }
    ++i;
  }
}

}  // namespace

void setup() {
  if (!g_first_pass_done) {
    g_first_pass_done = true;
    first_pass();
  }
  detach_pass();
  if (num_file_systems == 0) eprintf("No file system available\n");
}

int lookup(const char *name) {
  if (!name || !name[0]) return -1;
  char copy[FILE_SYSTEM_NAME_SIZE];
  int n = 0;
  for (; n < FILE_SYSTEM_NAME_SIZE - 1 && name[n]; ++n) {
    const char c = name[n];
    copy[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  copy[n] = '\0';
  if (strcmp(copy, "ZAKCO") == 0) strcpy(copy, "KELDR");
  for (int i = 0; i < num_file_systems; ++i)
    if (strcmp(file_table[i].name, copy) == 0) return i;
  return -1;
}

const FileSystemOps *ops(int index) {
  if (index < 0 || index >= num_file_systems) return nullptr;
  return file_table[index].dispatch;
}

bool capable(int index, FileType type) {
  const FileSystemOps *t = ops(index);
  if (!t) return false;
  switch (type) {
    case kIndexed: return t->make != nullptr;
    case kRelative: return t->r_make != nullptr;
    case kSequential: return t->s_make != nullptr;
  }
  return false;
}

bool start_deferred(int index) {
  if (index < 0 || index >= num_file_systems) {
    set_error(kNoSupport);
    return false;
  }
  FileTableEntry &e = file_table[index];
  if (!e.deferred) return true;
  if (e.dispatch && e.dispatch->init && e.dispatch->init(FSI_OUTER_VERSION, &inner_vers[index])) {
    e.deferred = 0;
    return true;
  }
  set_error(kNoSupport);
  return false;
}

void set_table_for_tests(const FileTableEntry *entries, int count) {
  memset(file_table, 0, sizeof file_table);
  memset(inner_vers, 0, sizeof inner_vers);
  if (count > FILE_TABLE_ENTRIES - 1) count = FILE_TABLE_ENTRIES - 1;
  for (int i = 0; i < count; ++i) file_table[i] = entries[i];
  num_file_systems = static_cast<short>(count);
  g_first_pass_done = false;
}

void reset_table() {
  const FileTableEntry initial[] = {
      {&k5_dispatch, "KELDR", 0, 0},
      ENGINE_ENTRY
      {&ws_dispatch, "WSPL", 0, 0},
      {reinterpret_cast<const FileSystemOps *>(&xml_dispatch), "XML", 0, 0},
  };
  set_table_for_tests(initial, kInitialFileSystems);
}

}  // namespace fsi
