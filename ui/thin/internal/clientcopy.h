// The client copy as other parts of this library call it: files moved
// between the application host and the display host's machine in
// TC_CACHE_BLOCK pieces. Private to ui/thin.
#pragma once

#include <stdint.h>

namespace thin {

// Block size of a file transfer and the largest name a request takes.
constexpr int32_t kCacheBlock = 14336;
constexpr int32_t kNameLimit = 14464;

struct ClientCopy {
  const char *source = nullptr;
  const char *destination = nullptr;
  bool source_on_client = false;
  bool destination_on_client = false;
  // Remove the source after the display host reported success (a download)
  // or let the display host remove it (the other directions).
  bool delete_source = false;
  // Passed to the display host unchanged.
  int flag4 = 0;
};

// 1 when the file arrived whole, 0 on failure; copy_error() says why
// (1 not queued, 2 the display host failed, 3 a block or answer missing or
// malformed, 4 a write failed, 5 cancelled, 6 no source, 7 the source
// cannot be opened, 9 a name too long).
int client_copy(const ClientCopy &copy);
int copy_error();
void set_copy_error(int code);
// The display host's byte of the last successful copy (nonzero).
int last_copy_status();

// A file this run named to the display host (a bitmap, a sound, a
// resource, a download): only such files, and program-library members,
// are sent when the display host asks for them for its cache.
void offer_file(const char *name);
void forget_offered_files();

}  // namespace thin
