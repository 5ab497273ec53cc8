// Between the runtime request handlers and the child list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kelmo/ags.h"
#include "rcl/children.h"

namespace rcl {

// Forks the runtime program as the connection's mapped user with the
// connection as its USE_SOCKET and the environment pairs, and records it:
// 0 when it runs; otherwise the connection is closed and the result is
// positive (the number of status words, or 1).
int rcl_launch(AHandle connection, const char *directory, const char *program, int argc, char *const *argv, int kind,
               const std::vector<std::pair<std::string, std::string>> &environment);
void reap_children();
int child_count();
void stop_one(AHandle connection, const char *payload, long length);
// A pass-through runtime (kind 5) with that pid that is still running and
// has not paired yet: marks it paired and gives the client connection that
// started it and that connection's mapped uid. False otherwise.
bool claim_passthrough_child(long pid, AHandle *client, long *uid);
// The child list stops holding the connection (its owner closes it).
void forget_child_connection(AHandle connection);
// Asks the child with that pid to stop as request 207 does: false when no
// such child runs.
bool stop_child(long pid);
// The report of request 201: separator 0 is the readable form.
std::string status_report(int separator, int detail, int port, const char *version);

}  // namespace rcl
