// The precompile server's role: identity, command line and hooks for the
// server framework, and the request dispatcher.
#pragma once

namespace plindor {

inline constexpr unsigned short kDefaultPort = 7770;

// The server role's whole life (argv[1] is one of the server words).
int server_main(int argc, char **argv);
// Both usage blocks on the error output.
void usage();

}  // namespace plindor
