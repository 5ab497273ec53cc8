// Connections a single call opens and owns (kinds 3 and 5): never cached.
#pragma once

#include <string>

#include "client/include/remclnt/remclnt.h"

namespace remclnt {

// A new logged-in connection (port <= 0: ZAKRCL_PORT), or null with the
// error words set.
ServerConnection *open_owned_connection(int kind, const char *host, int port, const char *user,
                                        const char *password);
// Request 4 when the socket is still there, the socket closed, the node freed.
void close_owned(ServerConnection *connection);
// Gives a connection's socket to the caller: its request record is freed
// and a lost peer no longer releases the handle; the caller closes it.
void hand_over(AHandle socket);
// The host, port and alias text of a command line of
// AClientRemoteAliasParseExec; false when no host can be found.
bool parse_exec_command_line(char **argv, int argc, std::string *host, unsigned short *port,
                             std::string *alias);

}  // namespace remclnt
