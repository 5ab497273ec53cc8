// kfsrv, the indexed-file server: what main.cpp and serve.cpp share.
#pragma once

#include <cstdint>

#include "kelmo/ags.h"

namespace kfsrv {

inline constexpr int kKind = 1;
inline constexpr const char *kProduct = "zakserve";
inline constexpr unsigned short kPort = 6523;
inline constexpr std::uint32_t kMagic = 0x19990624u;
inline constexpr std::uint32_t kVersion = 0x20001u;

// Payload bounds: before a login only the small handshake requests; after
// it no request is larger than this.
inline constexpr long kMaxPayloadBeforeLogin = 4096;
inline constexpr long kMaxPayloadAfterLogin = 16L * 1024 * 1024;
// The largest read-ahead this server ever grants (KFSRV_MAX_READ_AHEAD is
// cut to it).
inline constexpr int kReadAheadLimit = 4096;

int run_server();
int read_ready(AHandle connection, int event);
void free_buffers();
void free_request_buffer();

// One indexed-file request (11 to 27, 41 to 55, 72 to 80): true when code
// is one (it has been answered).
bool file_request(AHandle connection, int code, const char *payload, long length);
// Leaves the mapped user's bracket that file requests keep (before any
// other request and when the server stops).
void server_identity();
// True for the codes file_request serves.
inline bool is_file_code(int code) {
  return (code >= 11 && code <= 27) || (code >= 41 && code <= 55) || (code >= 72 && code <= 80);
}
// Closes the files a connection opened.
void release_files(AHandle connection);
// Closes every file (the server stopping).
void release_all_files();

}  // namespace kfsrv
