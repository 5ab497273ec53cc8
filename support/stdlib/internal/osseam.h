// The few services of neighbouring components that the paths, clock and
// process routines need (handle tables, the file-operations record, the
// double-byte sets, os_fileinfo, the host-type table). Each is reached through
// one function here, so that its provider can be swapped in one place.
#pragma once

#include "kelmo/handle.h"

namespace kelmo::osseam {

// --- Handles ---------------------------------------------------------------
// Same contract as H_declare / HBUILDV / H_get / H_FREE / H_undeclare: the
// release routine runs before the object is freed, while H_get still works.
int handle_declare(unsigned int object_size, AHandleReleaseFunc release);
void handle_undeclare(int type);
AHandle handle_new(int type, unsigned int size, const char *file, int line,
                   const char *description);
void *handle_get(AHandle handle, int type);
void handle_free(AHandle handle, const char *file, int line);

// --- Remote file operations (the file-operations record) --------------------
bool is_remote_name(const char *name);
const char *localize_name(const char *name);
// Each returns false when no remote slot serves the call (the caller then
// works locally); true when the slot ran, with its result stored.
bool remote_opendir(const char *pattern, const char *directory, void **value);
bool remote_readdir(void *value, char *buffer, int size, void *info);
bool remote_closedir(void *value);
bool remote_remove_or_makedir(int remove, const char *directory, int *result);

// --- File information (os_fileinfo) ----------------------------------------
// True when the name can be examined and is a regular file (sockets pass).
bool file_info_ok(const char *name);

// --- Double-byte character sets --------------------------------------------
// The current set (0 none).
int dbc_set();
// 2 when p starts a lead byte followed by a trail byte of the current set.
int dbc_char_length(const unsigned char *p);
// First position of byte c that starts a character, or null.
const char *dbc_strchr(const char *text, int c);
// Selects the set at start-up (dbc_init); acts only once per process.
void dbc_init(int set);

// --- Host-type table -------------------------------------------------------
void set_host_type(int slot, int value);
int get_host_type(int slot);

}  // namespace kelmo::osseam
