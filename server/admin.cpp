// What a server program does as a client of its own kind of server: the
// administrative connection (used by the start to see whether the port
// belongs to a running server, and by the administrative options, which
// log in as the effective user) and the version banner.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/portconfig.h"
#include "kelmo/scramble.h"
#include "kelmo/statusw.h"
#include "kelmo/stdzname.h"
#include "kelmo/username.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/adminwire.h"
#include "server/internal/textfmt.h"
#include "support/stdlib/internal/endian.h"


namespace srvadmin {
namespace {

// Connects to a server as a client, proves by an exchange of magic numbers that the peer is of the
// same kind, and optionally logs in with request 2 and, if the server wants a password, request 3.
// Each step runs on the same connection and only after the one before succeeded; a failure becomes
// one message text that connect_to_server hands out after closing the socket. The banner is built
// separately from the constants here and the message texts.
constexpr int kBuildNumber = 33001;
constexpr char kProductVersion[] = "1.0.0";
constexpr char kProductNotice[] = "Remote-access server of the ZAKCOBOL-NX runtime family";

// Reads exactly n bytes; false when they do not come.
bool read_exact(AHandle connection, void *buffer, int n) {
  // A read of 0 bytes succeeds without touching the connection.
  return n == 0 || AGS_read(connection, buffer, n, 0) == n;
}

// Request 1 with our own magic; true when the peer answers it.
bool answers_magic(AHandle connection, bool *other_kind) {
  *other_kind = false;
  // The request is one byte of request number, a big-endian length of 4 and then the 4 bytes of
  // the magic.
  unsigned char request[9];
  request[0] = 1;
  kelmo::store_be32(request + 1, 4);
  kelmo::store_be32(request + 5, AulMagic);
  if (AGS_write(connection, request, sizeof request) != static_cast<int>(sizeof request)) return false;
  unsigned char header[4];
  if (!read_exact(connection, header, 4)) return false;
  const int32_t n = static_cast<int32_t>(kelmo::load_be32(header));
  // The signed length also rejects values from 0x80000000 up, which turn negative, before anything
  // is allocated. With n = 10 the magic fills bytes 6 to 9 exactly.
  if (n < 10 || n > 4096) return false;  // 6 status bytes and at least 4 of data
  std::string rest(static_cast<size_t>(n), '\0');
  if (!read_exact(connection, rest.data(), n)) return false;
  // Only a complete answer with a different magic sets other_kind; short reads and bad lengths
  // return false without it, and the caller reports those as a socket error.
  if (kelmo::load_be32(rest.data() + 6) == AulMagic) return true;
  *other_kind = true;
  return false;
}

constexpr int kPasswordField = 64;

// The texts of the interface's login errors (file error 19).
const char *login_error_text(long code) {
  switch (code) {
    case 101: return "The version of the server is not compatible";
    case 102: return "Invalid connection password specified by client";
    case 103: return "Connection to server refused, access denied";
    case 105: return "User count exceeded";
    case 106: return "Server is not a known ZakServer";
    default: return "General socket error";
  }
}

// A setting's text or, without one, the environment's; empty when neither.
std::string setting_password(const std::string &name) {
  // stdz_name gets a writable copy, so the caller's name stays as it was.
  std::string copy = name;
  const char *normal = stdz_name(copy.data(), -1, STDZ_UPPER);
  if (!normal) return {};
  const std::string key = normal;
  const char *value = ACGetValueRaw(key.c_str(), 0);
  std::string text;
  // A setting that exists but is empty still counts here: the environment is then not consulted
  // and the result is empty.
  if (value) {
    text = value;
  } else {
    char buffer[kPasswordField + 2] = {};
    const int n = ACGetEnv(key.c_str(), buffer, sizeof buffer);
    // A result of 0 or less, or one that would not fit the 66-byte buffer, counts as no value. A
    // text of 65 characters passes here and is cut to 64 below.
    if (n > 0 && n < static_cast<int>(sizeof buffer)) text = buffer;
    explicit_bzero(buffer, sizeof buffer);
  }
  if (text.size() > kPasswordField) text.resize(kPasswordField);
  return text;
}

// The password of host and port: the settings, else asked on a terminal.
bool find_password(const char *host, int port, std::string *password) {
  *password = setting_password(std::string(host) + "_" + std::to_string(port) + "_PASSWORD");
  // The name with the port wins over the one without: for host alpha and port 5000,
  // alpha_5000_PASSWORD is tried before alpha_PASSWORD, both upper-cased by setting_password.
  if (password->empty()) *password = setting_password(std::string(host) + "_PASSWORD");
  if (!password->empty()) return true;
  // Without a terminal on standard input nobody can answer, so the search ends here instead of
  // waiting for input.
  if (!isatty(0)) return false;
  const char *prompt = ACGetValueRaw("TEXT_016", 0);
  eputs(prompt ? prompt : "Please enter a password:");
  eputs(" ");
  char buffer[kPasswordField + 2] = {};
  const bool got = Agetsilent(buffer, sizeof buffer) != nullptr;
  eputs("\n");
  // Cuts a typed password to the 64 characters that the request's field holds.
  buffer[kPasswordField] = '\0';
  *password = buffer;
  explicit_bzero(buffer, sizeof buffer);
  return got;
}

// Requests 2 and 3 as this process's effective user; false with the
// reason in *message.
bool log_in(AHandle connection, const char *host, int port, std::string *message) {
  char user[256] = {};
  int size = sizeof user;
  os_eusername(user, &size);
  char machine[65] = {};
  AGS_gethostname(machine, 65);
  machine[64] = '\0';
  unsigned char pid[4];
  kelmo::store_be32(pid, static_cast<uint32_t>(getpid()));
  // Request 2 carries the process id in 4 big-endian bytes, then the user and machine names, each
  // with its closing null so that the receiver can tell where one ends.
  const Piece pieces[] = {{pid, 4}, {user, strlen(user) + 1}, {machine, strlen(machine) + 1}};
  std::string reply;
  long n = admin_call(connection, 2, pieces, 3, &reply, 4096);
  // An empty reply is reported like a failed send, because the status byte reply[0] is read
  // further down.
  if (n == -2 || (n >= 0 && reply.empty())) {
    *message = "Socket error: send failure";
    return false;
  }
  if (n == -1) {
    *message = login_error_text(*Astdlib_f_int_errno());
    return false;
  }
  // Status 0 means the server accepts the user without a password; another value leads on to
  // request 3.
  if (reply[0] == 0) return true;
  std::string password;
  const bool found = find_password(host, port, &password);
  char field[kPasswordField] = {};
  // The field is zero-filled and always 64 bytes long; a password of the full 64 characters leaves
  // no closing null in it.
  memcpy(field, password.data(), password.size() < sizeof field ? password.size() : sizeof field);
  explicit_bzero(password.data(), password.size());
  if (!found) {
    *message = login_error_text(102);
    return false;
  }
  // Works in place, so from here on the field holds the transformed password, and that is what
  // request 3 sends.
  ASAFPassword(field, field, kPasswordField);
  const Piece secret[] = {{field, sizeof field}};
  n = admin_call(connection, 3, secret, 1, &reply, 16);
  explicit_bzero(field, sizeof field);
  // When n is -1 the message comes from the login error number; an empty reply or a nonzero status
  // is reported as code 102, the invalid password.
  if (n >= 1 && reply[0] == 0) return true;
  *message = n == -2 ? "Socket error: send failure" : login_error_text(n == -1 ? *Astdlib_f_int_errno() : 102);
  return false;
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

// On success the caller owns the open connection, and buffer holds an empty string because it is
// cleared first. On failure the result is 0 and the reason goes to buffer, cut to size, and also
// through eprintf when print is set. A null buffer or a size of 0 or less skips the copy.
AHandle srvadmin::connect_to_server(const char *host, int port, char *buffer, int size, int print, bool login) {
  if (buffer && size > 0) buffer[0] = '\0';
  std::string message;
  AHandle connection = AGS_clnt_make_conn(static_cast<unsigned short>(port), host, nullptr);
  if (!connection) {
    const int error = AGS_get_last_error(0);
    char text[A_MESSAGE_BUFFER];
    // A refused connection gets its own text, that the server is not running; other errors show
    // their number.
    if (error == AGS_ECONNREFUSED) {
      msprintf(text, message_get(1141, 0, "%1 is not running on: %2"), 2, Aserver_product, host ? host : "");
    } else {
      const std::string number = std::to_string(error);
      msprintf(text, message_get(1131, 0, "Socket error: %1"), 1, number.c_str());
    }
    message = text;
  } else {
    bool other_kind = false;
    if (answers_magic(connection, &other_kind)) {
      // Without login the magic answer alone is enough, which lets a caller test what holds the
      // port without needing a password.
      if (!login || log_in(connection, host ? host : "", port, &message)) return connection;
    } else {
      char text[A_MESSAGE_BUFFER];
      if (other_kind)
        msprintf(text, message_get(1760, 0, "Remote server is not %1"), 1, Aserver_product);
      else
        msprintf(text, message_get(1131, 0, "Socket error: %1"), 1, "send failure");
      message = text;
    }
    // Reached after a failed magic exchange and after a failed login, so neither leaves the socket
    // open.
    AGS_close_socket(connection);
  }
  if (buffer && size > 0) snprintf(buffer, static_cast<size_t>(size), "%s", message.c_str());
  if (print) eprintf("%s\n", message.c_str());
  return 0;
}

extern "C" {

SRVADMIN_API AHandle srv_connect_to_server(const char *host, int port, char *buffer, int size, int print) {
  return connect_to_server(host, port, buffer, size, print, true);
}

// Levels are cumulative: 0 gives product, version, build and notice, 1 adds the configuration
// line, and 2 adds the port settings as well.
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
    // The table has no count; a null pointer ends it.
    for (int i = 0; Aportunix_db[i]; ++i) {
      text += Aportunix_db[i];
      text += "\n";
    }
  }
  // The text is a malloc'd copy that the caller must free; it is null when memory runs out.
  return strdup(text.c_str());
}

}  // extern "C"
