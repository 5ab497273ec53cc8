// The precompile server's role: identity, command line and hooks for the
// server framework, and the request dispatcher.
#pragma once

#include <string>

#include "kelmo/ags.h"

namespace plindor {

inline constexpr unsigned short kDefaultPort = 7770;

// The server role's whole life (argv[1] is one of the server words).
int server_main(int argc, char **argv);
// Both usage blocks on the error output.
void usage();
// The connection event handler (the framework's ServerReadReadyFunc).
int read_ready(AHandle connection, int event);
// Where jobs make their directories (the start directory of the server).
void set_job_directory(const std::string &directory);

}  // namespace plindor
