// What a server program does as a client of its own kind of server: the
// administrative connection (used by the start to see whether the port
// belongs to a running server) and the version banner.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kelmo/ags.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/textfmt.h"
#include "support/stdlib/internal/endian.h"

// The runtime's port-configuration list, when the program carries it.
extern "C" const char *const Aportunix_db[] __attribute__((weak));

namespace srvadmin {
namespace {

constexpr int kBuildNumber = 33001;
constexpr char kProductVersion[] = "1.0.0";
constexpr char kProductNotice[] = "Remote-access server of the ZAKCOBOL-NX runtime family";

// Reads exactly n bytes; false when they do not come.
bool read_exact(AHandle connection, void *buffer, int n) {
  return n == 0 || AGS_read(connection, buffer, n, 0) == n;
}

// Request 1 with our own magic; true when the peer answers it.
bool answers_magic(AHandle connection, bool *other_kind) {
  *other_kind = false;
  unsigned char request[9];
  request[0] = 1;
  kelmo::store_be32(request + 1, 4);
  kelmo::store_be32(request + 5, AulMagic);
  if (AGS_write(connection, request, sizeof request) != static_cast<int>(sizeof request)) return false;
  unsigned char header[4];
  if (!read_exact(connection, header, 4)) return false;
  const int32_t n = static_cast<int32_t>(kelmo::load_be32(header));
  if (n < 10 || n > 4096) return false;  // 6 status bytes and at least 4 of data
  std::string rest(static_cast<size_t>(n), '\0');
  if (!read_exact(connection, rest.data(), n)) return false;
  if (kelmo::load_be32(rest.data() + 6) == AulMagic) return true;
  *other_kind = true;
  return false;
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

extern "C" {

SRVADMIN_API AHandle srv_connect_to_server(const char *host, int port, char *buffer, int size, int print) {
  if (buffer && size > 0) buffer[0] = '\0';
  std::string message;
  AHandle connection = AGS_clnt_make_conn(static_cast<unsigned short>(port), host, nullptr);
  if (!connection) {
    const int error = AGS_get_last_error(0);
    char text[A_MESSAGE_BUFFER];
    if (error == AGS_ECONNREFUSED) {
      msprintf(text, message_get(1141, 0, "%1 is not running on: %2"), 2, Aserver_product, host ? host : "");
    } else {
      const std::string number = std::to_string(error);
      msprintf(text, message_get(1131, 0, "Socket error: %1"), 1, number.c_str());
    }
    message = text;
  } else {
    bool other_kind = false;
    if (answers_magic(connection, &other_kind)) return connection;
    char text[A_MESSAGE_BUFFER];
    if (other_kind)
      msprintf(text, message_get(1760, 0, "Remote server is not %1"), 1, Aserver_product);
    else
      msprintf(text, message_get(1131, 0, "Socket error: %1"), 1, "send failure");
    message = text;
    AGS_close_socket(connection);
  }
  if (buffer && size > 0) snprintf(buffer, static_cast<size_t>(size), "%s", message.c_str());
  if (print) eprintf("%s\n", message.c_str());
  return 0;
}

SRVADMIN_API char *srv_banner(int level) {
  std::string text = fill_text(message_get(1139, 0, "ZAKCOBOL-NX %s version %s"), {Aserver_product, kProductVersion});
  text += "\n";
  text += fill_text("Build:%d\n", {std::to_string(kBuildNumber)});
  text += message_get(891, 0, kProductNotice);
  text += "\n";
  if (level >= 1) {
    text += fill_text(message_get(854, 0, "Configuration: %s"), {"UNIX"});
    text += fill_text(", FD_SETSIZE: %d", {std::to_string(AGS_fd_setsize())});
    text += "\n";
  }
  if (level >= 2) {
    text += message_get(1798, 0, "UNIX port configuration:\n");
    if (Aportunix_db)
      for (int i = 0; Aportunix_db[i]; ++i) {
        text += Aportunix_db[i];
        text += "\n";
      }
  }
  return strdup(text.c_str());
}

}  // extern "C"
