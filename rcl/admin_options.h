// The administrative options -config, -info and -kill of zakrcl.
#pragma once

namespace rcl {

enum class AdminOption { kConfig, kInfo, kKill };

// Parses argv[2...] for the option, connects to the server and runs it;
// the parser's result (256 for status 0, else the exit status).
int admin_option(AdminOption option, int argc, char **argv, void (*usage)());

}  // namespace rcl
