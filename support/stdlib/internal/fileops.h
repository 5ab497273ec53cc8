// How the library's file operations pick a remote slot: one wrapper per
// kind of hand-over, so every operation applies the same rule.
#pragma once

#include "kelmo/fileops.h"

namespace kelmo {

extern FileOps g_file_ops;

// Slot `slot` when `name` is remote and the slot is filled, else null.
template <typename Fn>
Fn remote_for_name(const char *name, Fn FileOps::*slot) {
  Fn fn = g_file_ops.*slot;
  return fn && IsRemoteFilename(name) ? fn : nullptr;
}

// Slot `slot` for an object that carries the remote mark, when it is filled.
template <typename Fn>
Fn remote_for_object(bool remote_mark, Fn FileOps::*slot) {
  return remote_mark ? g_file_ops.*slot : nullptr;
}

// Closers used by the reset (defined by the stream and descriptor layers).
void close_remote_streams();
void close_remote_descriptors();

}  // namespace kelmo
