// The operations that go to every file system: the configuration step, the
// start (relative side first, then each file system) with its undo in
// reverse order, the stop, sync, abilities, version and execute.
#include <string.h>

#include "runtime/fsi/4gl/a4support.h"
#include "runtime/fsi/fsys/extnames.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/fsi/fsys/fstable.h"

using fsi::ops;

extern "C" {

COBEXEC_API void i_init_cfg(void) {
  fsi::setup();
  if (num_file_systems == 0) return;
  fsi_init_cfg();
  A4Init();
  for (int i = 0; i < num_file_systems; ++i)
    if (const FileSystemOps *t = ops(i); t && t->init_cfg) t->init_cfg();
}

COBEXEC_API int FSI_r_init(void) {
  fsi::setup();
  if (num_file_systems == 0) return 0;
  for (int i = 0; i < num_file_systems; ++i) {
    const FileSystemOps *t = ops(i);
    if (!t || !t->r_init || t->r_init()) continue;
    const fsi::SavedErrors saved = fsi::save_errors();
    for (int j = i - 1; j >= 0; --j)
      if (const FileSystemOps *u = ops(j); u && u->r_exit) u->r_exit();
    A4Exit();
    fsi::restore_errors(saved);
    return 0;
  }
  return 1;
}

COBEXEC_API int i_init(void) {
  fsi::setup();
  if (num_file_systems == 0) return 0;
  for (int i = 0; i < num_file_systems; ++i) {
    const FileSystemOps *t = ops(i);
    if (file_table[i].deferred || !t || !t->init) continue;
    if (t->init(FSI_OUTER_VERSION, &fsi::inner_vers[i])) continue;
    const fsi::SavedErrors saved = fsi::save_errors();
    for (int j = i - 1; j >= 0; --j) {
      if (const FileSystemOps *u = ops(j); u && u->exit) u->exit();
      fsi::inner_vers[j] = 0;
    }
    A4Exit();
    fsi::restore_errors(saved);
    return 0;
  }
  return 1;
}

// A file system that was stopped takes no part in the transactions that
// the rest of the shut-down still ends: its interface-version word goes.
COBEXEC_API void i_exit(void) {
  for (int i = 0; i < num_file_systems; ++i) {
    const FileSystemOps *t = ops(i);
    if (!t || !t->exit || file_table[i].deferred) continue;
    t->exit();
    fsi::inner_vers[i] = 0;
  }
}

COBEXEC_API void FSI_r_exit(void) {
  for (int i = 0; i < num_file_systems; ++i)
    if (const FileSystemOps *t = ops(i); t && t->r_exit) t->r_exit();
  fsi::free_names();
  A4Exit();
}

COBEXEC_API void i_sync(int value) {
  for (int i = 0; i < num_file_systems; ++i)
    if (const FileSystemOps *t = ops(i); t && t->sync) t->sync(value);
}

// Bits 0 and 1 hold only when every file system reports them; the others
// are entry 0's.
COBEXEC_API void i_abilities(unsigned char *ability) {
  if (!ability || num_file_systems == 0) return;
  if (const FileSystemOps *t = ops(0); t && t->abilities) t->abilities(ability);
  for (int i = 1; i < num_file_systems; ++i) {
    const FileSystemOps *t = ops(i);
    if (!t || !t->abilities) continue;
    unsigned char own = 0;
    t->abilities(&own);
    *ability &= static_cast<unsigned char>(own | ~3u);
  }
}

COBEXEC_API int i_version(char *product, char *file_version, char *interface_version, int index,
                          int64_t *extra) {
  if (extra) *extra = 0;
  fsi::setup();
  if (num_file_systems == 0) return 0;
  // All three are emptied, so that an entry that fills only its name does
  // not show the texts of the entry asked before it.
  if (product) product[0] = '\0';
  if (file_version) file_version[0] = '\0';
  if (interface_version) interface_version[0] = '\0';
  const FileSystemOps *t = ops(index);
  if (!t || !t->version) return num_file_systems;
  if (!fsi::start_deferred(index)) return num_file_systems;
  t->version(product, file_version, interface_version, 0, extra);
  return num_file_systems;
}

COBEXEC_API int i_execute(const char *file_system, const char *command) {
  const int i = fsi::lookup(file_system);
  const FileSystemOps *t = ops(i);
  if (!t || !t->execute) return -1;
  if (!fsi::start_deferred(i)) return -1;
  return t->execute(file_system, command);
}

}  // extern "C"
