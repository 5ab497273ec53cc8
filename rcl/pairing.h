// Pass-through sessions: a runtime started by 151 connects back, pairs its
// connection (161) and the server relays between it and its client.
#pragma once

#include "kelmo/ags.h"

namespace rcl {

// 152 to 156 from clients and 161 to 164 from runtimes; false for any
// other code.
bool pairing_request(AHandle connection, int code, const char *payload, long length);
// True when the connection is a paired runtime's.
bool pairing_is_runtime(AHandle connection);
// The run loop's turn: the silent-client check.
void pairing_tick();
// A connection was lost: a runtime's ends its pairing (closing the client
// connection it holds); a client's is forgotten by the pairing holding it.
void pairing_connection_lost(AHandle connection);
// Ends every pairing (the server stops).
void pairing_end_all();

}  // namespace rcl
