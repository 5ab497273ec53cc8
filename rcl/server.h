// The remote call server's parts as main.cpp and dispatch.cpp share them.
#pragma once

#include "kelmo/ags.h"

namespace rcl {

// Payload bounds: before a login a peer may send only the small handshake
// and login requests; after it no request is larger than this.
inline constexpr long kMaxPayloadBeforeLogin = 4096;
inline constexpr long kMaxPayloadAfterLogin = 16L * 1024 * 1024;

// The run loop (RunServerFunc) and the connection event handler.
int run_server();
int read_ready(AHandle connection, int event);
// Serves one buffered request; true when one was taken off the connection.
bool rcl_dispatch(AHandle connection);
// Frees the shared request buffer.
void free_request_buffer();

}  // namespace rcl
