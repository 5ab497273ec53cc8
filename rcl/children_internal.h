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
// The report of request 201: separator 0 is the readable form.
std::string status_report(int separator, int detail, int port, const char *version);

}  // namespace rcl
