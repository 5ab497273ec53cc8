// The runtimes the remote call server starts: the launcher, the child list
// and the requests that start, list, count and stop them, and the alias
// requests.
#pragma once

#include "kelmo/ags.h"

namespace rcl {

// Start kinds of a child record.
enum ChildKind { kKindVector = 1, kKindAlias = 2, kKindProgramCall = 3, kKindPassThrough = 5, kKindJavaHost = 6 };

// Serves requests 141 to 144, 151, 171, 172, 201, 206 and 207; false for
// any other code.
bool runtime_request(AHandle connection, int code, const char *payload, long length);
// The run loop's turn: reaps ended children, then the kill timer.
void children_tick();
// Asks every child to stop (SIGUSR1) and empties the list.
void stop_all_children();

}  // namespace rcl
