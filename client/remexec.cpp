// Runtimes started on a remote call server over a connection of their own
// (requests 142 and 143), the command-line form of the alias start, and
// the alias entries of the server (171, 172).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/include/remclnt/remexec.h"
#include "client/internal/login.h"
#include "client/internal/owned.h"
#include "client/internal/settings.h"
#include "client/internal/wire.h"
#include "kelmo/ags.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

namespace remclnt {

namespace {

// Nodes of connections handed to a caller as a plain socket: kept so that
// the record outlives the call, freed once their socket is gone.
ServerConnection *handed_head;

bool socket_alive(AHandle socket) {
  int fd = -1;
  return AGS_control(socket, AGS_CTL_GET_SOCKET, &fd) == 0 && fd >= 0;
}

void prune_handed() {
  for (ServerConnection **link = &handed_head; *link;) {
    ServerConnection *c = *link;
    if (socket_alive(c->socket)) {
      link = &c->next;
      continue;
    }
    *link = c->next;
    std::free(c);
  }
}

struct Busy {
  bool held;
  explicit Busy(int code) : held(cl_set_busy(code) != 0) {}
  ~Busy() {
    if (held) cl_clear_busy();
  }
  Busy(const Busy &) = delete;
  Busy &operator=(const Busy &) = delete;
};

unsigned short port_or_default(int port) {
  return port <= 0 || port > 65535 ? zakrcl_port() : static_cast<unsigned short>(port);
}

// A new logged-in connection of the given kind, or null with the error
// words set.
ServerConnection *open_owned(int kind, const char *host, unsigned short port, const char *path,
                             const char *user, const char *password) {
  ServerSpec spec{};
  spec.kind = kind;
  spec.host = const_cast<char *>(host ? host : "");
  spec.port = port;
  spec.path = const_cast<char *>(path ? path : "");
  spec.user = const_cast<char *>(user);
  spec.password = const_cast<char *>(password);
  if (!host || !*host) {
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return nullptr;
  }
  return connect_host(&spec);
}

// A start request on a new kind-3 connection; the socket for plain data,
// or 0.
AHandle run_on_new_connection(const char *host, unsigned short port, int required_version,
                              const char *user, const char *password, int code,
                              const SrvCommandPiece *pieces, int count) {
  prune_handed();
  ServerConnection *c = open_owned(SERVER_KIND_EXEC, host, port, nullptr, user, password);
  if (!c) return 0;
  if (required_version != -1 &&
      static_cast<std::uint32_t>(required_version) != c->server_runtime_version) {
    close_owned(c);
    set_interface_errno(REMCLNT_EVERSION, 0);
    return 0;
  }
  const int n = send_command(c->socket, code, pieces, count);
  if (n < 0 || !Reply(c->socket, n).finish()) {
    close_owned(c);
    if (n >= 0) set_interface_errno(REMCLNT_ESOCKET, 0);
    return 0;
  }
  // From here the runtime and the caller exchange plain data.
  int off = 0;
  AGS_control(c->socket, AGS_CTL_REMOTE, &off);
  // No further requests travel on it; the node stays until the caller has
  // closed the socket.
  hand_over(c->socket);
  c->next = handed_head;
  handed_head = c;
  return c->socket;
}

void put16(std::string *out, unsigned v) {
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
  out->push_back(static_cast<char>(v & 0xFF));
}

// The alias text of a command line: the words joined by single blanks,
// a word holding a blank between double quotes.
std::string joined_words(char **argv, int from, int argc) {
  std::string out;
  for (int i = from; i < argc; ++i) {
    const char *w = argv[i] ? argv[i] : "";
    if (!out.empty()) out.push_back(' ');
    if (std::strchr(w, ' ')) {
      out.push_back('"');
      out += w;
      out.push_back('"');
    } else {
      out += w;
    }
  }
  return out;
}

}  // namespace

namespace {
int handed_event(AHandle, int event) { return event == AGS_EVENT_TIMEOUT ? 1 : 0; }
}  // namespace

void hand_over(AHandle socket) {
  delete reinterpret_cast<ServerInfo *>(AGS_get_user_data(socket));
  AGS_set_user_data(socket, 0);
  AGS_set_read_ready_func(socket, handed_event);
}

void close_owned(ServerConnection *c) {
  if (!c) return;
  // The disconnect's reply must not overwrite the error words of the
  // request that failed before it.
  const short f = *Astdlib_f_errno();
  const long i = *Astdlib_f_int_errno();
  char *message = *Astdlib_f_errmsg();
  if (socket_alive(c->socket)) {
    const int n = send_command(c->socket, SRVOP_DISCONNECT, nullptr, 0);
    if (n >= 0) Reply(c->socket, n).finish();
    close_client_socket(c->socket);
  }
  std::free(c);
  *Astdlib_f_errno() = f;
  *Astdlib_f_int_errno() = i;
  *Astdlib_f_errmsg() = message;
}

ServerConnection *open_owned_connection(int kind, const char *host, int port, const char *user,
                                        const char *password) {
  return open_owned(kind, host, port_or_default(port), nullptr, user, password);
}

// Command-line parsing of AClientRemoteAliasParseExec.
bool parse_exec_command_line(char **argv, int argc, std::string *host, unsigned short *port,
                             std::string *alias) {
  if (!argv || argc < 1 || !argv[0]) return false;
  const std::string first = argv[0];
  const size_t colon = first.find(':');
  *port = zakrcl_port();
  if (colon != std::string::npos && first.compare(colon + 1, 2, "//") == 0) {
    const size_t begin = colon + 3;
    size_t end = first.find_first_of(":/", begin);
    if (end == std::string::npos) end = first.size();
    *host = first.substr(begin, end - begin);
    size_t at = end;
    if (at < first.size() && first[at] == ':') {
      ++at;
      unsigned long value = 0;
      const size_t digits = at;
      while (at < first.size() && first[at] >= '0' && first[at] <= '9') {
        value = value * 10 + static_cast<unsigned long>(first[at] - '0');
        if (value > 65535) return false;
        ++at;
      }
      if (at > digits) *port = static_cast<unsigned short>(value);
    }
    const size_t slash = first.find('/', at);
    alias->clear();
    if (slash != std::string::npos) {
      *alias = first.substr(slash + 1);
      for (char &ch : *alias)
        if (ch == '&' || ch == '?') ch = ' ';
    }
    return !host->empty();
  }
  if (colon != std::string::npos && colon + 1 < first.size() && first[colon + 1] >= '0' &&
      first[colon + 1] <= '9') {
    *host = first.substr(0, colon);
    unsigned long value = 0;
    for (size_t at = colon + 1; at < first.size() && first[at] >= '0' && first[at] <= '9'; ++at) {
      value = value * 10 + static_cast<unsigned long>(first[at] - '0');
      if (value > 65535) return false;
    }
    *port = static_cast<unsigned short>(value);
  } else {
    *host = first;
  }
  *alias = joined_words(argv, 1, argc);
  return !host->empty();
}

}  // namespace remclnt

using namespace remclnt;

extern "C" {

REMCLNT_API AHandle AClientRemoteExec(const char *host, int port, const char *directory, int argc,
                                      char **argv, int required_version) {
  Busy busy(143);
  if (!busy.held) return 0;
  if (argc < 0 || argc > 0xFFFF || (argc > 0 && !argv)) {
    set_interface_errno(REMCLNT_ESOCKET, 0);
    return 0;
  }
  unsigned char count[2];
  kelmo::store_be16(count, static_cast<std::uint16_t>(argc));
  const char *dir = directory ? directory : "";
  std::vector<SrvCommandPiece> pieces;
  try {
    pieces.reserve(static_cast<size_t>(argc) + 2);
  } catch (...) {
    return 0;
  }
  pieces.push_back({count, 2});
  pieces.push_back({dir, static_cast<std::int64_t>(std::strlen(dir) + 1)});
  for (int i = 0; i < argc; ++i) {
    const char *a = argv[i] ? argv[i] : "";
    pieces.push_back({a, static_cast<std::int64_t>(std::strlen(a) + 1)});
  }
  return run_on_new_connection(host, port_or_default(port), required_version, nullptr, nullptr, 143,
                               pieces.data(), static_cast<int>(pieces.size()));
}

REMCLNT_API AHandle AClientRemoteAliasExec(const char *host, int port, char *alias_text,
                                           int required_version, const char *user,
                                           const char *password) {
  Busy busy(142);
  if (!busy.held) return 0;
  if (!alias_text) {
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return 0;
  }
  std::string target_host, text;
  unsigned short target_port;
  if (!host && port == -1) {
    ServerSpec *spec = parse_protocol(alias_text);
    if (!spec) return 0;
    if (spec->kind != SERVER_KIND_EXEC) {
      free_protocol(spec);
      set_interface_errno(REMCLNT_ESYNTAX, 0);
      return 0;
    }
    target_host = spec->host;
    target_port = spec->port;
    text = spec->path;
    free_protocol(spec);
  } else {
    target_host = host ? host : "";
    target_port = port_or_default(port);
    text = alias_text;
  }
  SrvCommandPiece piece{text.c_str(), static_cast<std::int64_t>(text.size() + 1)};
  AHandle socket = run_on_new_connection(target_host.c_str(), target_port, required_version, user,
                                         password, 142, &piece, 1);
  // The text sent is the caller's text or a tail of it: it always fits.
  if (socket) std::memmove(alias_text, text.c_str(), text.size() + 1);
  return socket;
}

REMCLNT_API AHandle AClientRemoteAliasParseExec(char **argv, int argc, char *alias_out,
                                                char *host_out, int host_out_length,
                                                int required_version, const char *user,
                                                const char *password) {
  std::string host, alias;
  unsigned short port = 0;
  if (!parse_exec_command_line(argv, argc, &host, &port, &alias)) {
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return 0;
  }
  if (host_out && host_out_length > 0) {
    std::memset(host_out, 0, static_cast<size_t>(host_out_length));
    std::memcpy(host_out, host.data(),
                host.size() < static_cast<size_t>(host_out_length) ? host.size()
                                                                   : static_cast<size_t>(host_out_length) - 1);
  }
  if (!alias_out) {
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return 0;
  }
  std::memcpy(alias_out, alias.c_str(), alias.size() + 1);
  return AClientRemoteAliasExec(host.c_str(), port, alias_out, required_version, user, password);
}

REMCLNT_API int AClientGetAliasEntry(const char *host, int port, const char *alias,
                                     char **directory, int *argc, char ***argv, int *position) {
  char *dir_out = nullptr;
  char **words = nullptr;
  int count_out = -1, position_out = -1;
  auto give = [&](int rc) {
    if (rc != 0) {
      if (words) {
        for (int i = 0; i < count_out; ++i) std::free(words[i]);
        std::free(words);
      }
      std::free(dir_out);
      dir_out = nullptr;
      words = nullptr;
      count_out = -1;
      position_out = -1;
    }
    if (directory) *directory = dir_out;
    if (argc) *argc = count_out;
    if (argv) *argv = words;
    if (position) *position = position_out;
    return rc;
  };
  Busy busy(171);
  if (!busy.held) return give(-1);
  ServerConnection *c = open_owned_connection(SERVER_KIND_EXEC, host, port, nullptr, nullptr);
  if (!c) return give(-2);
  const char *name = alias ? alias : "";
  SrvCommandPiece piece{name, static_cast<std::int64_t>(std::strlen(name) + 1)};
  const int n = send_command(c->socket, 171, &piece, 1);
  if (n < 0) {
    close_owned(c);
    return give(-3);
  }
  int rc = 0;
  {
    Reply reply(c->socket, n);
    std::uint16_t dir_length = 0, count = 0, pos = 0;
    if (!reply.u16(&dir_length) || dir_length + 1 > reply.left()) {
      rc = -4;
    } else {
      std::string dir(dir_length + 1u, '\0');
      if (!reply.bytes(dir.data(), dir.size(), dir_length + 1)) rc = -4;
      if (rc == 0 && (reply.left() < 4 || !reply.u16(&count) || !reply.u16(&pos))) rc = -4;
      // Each argument takes at least its length and its NUL.
      if (rc == 0 && static_cast<long>(count) * 3 > reply.left()) rc = -4;
      if (rc == 0 && dir_length > 0) {
        dir_out = static_cast<char *>(std::malloc(dir_length + 1u));
        if (!dir_out) rc = -5;
        else {
          std::memcpy(dir_out, dir.data(), dir_length);
          dir_out[dir_length] = '\0';
        }
      }
      if (rc == 0) {
        words = static_cast<char **>(std::calloc(count ? count : 1, sizeof(char *)));
        if (!words) rc = -5;
      }
      for (int i = 0; rc == 0 && i < count; ++i) {
        std::uint16_t length = 0;
        if (!reply.u16(&length) || length + 1 > reply.left()) {
          rc = -4;
          break;
        }
        char *w = static_cast<char *>(std::malloc(length + 1u));
        if (!w) {
          rc = -5;
          break;
        }
        if (!reply.bytes(w, length + 1u, length + 1)) {
          std::free(w);
          rc = -4;
          break;
        }
        w[length] = '\0';
        words[i] = w;
        count_out = i + 1;
      }
      if (rc == 0) {
        count_out = count;
        position_out = static_cast<std::int16_t>(pos);
      } else if (count_out < 0) {
        count_out = 0;  // what give() frees
      }
    }
    if (!reply.finish() && rc == 0) rc = -4;
  }
  close_owned(c);
  return give(rc);
}

REMCLNT_API void AClientGetAliasFreeMemory(char *directory, int argc, char **argv) {
  std::free(directory);
  if (!argv) return;
  for (int i = 0; i < argc; ++i) {
    std::free(argv[i]);
    argv[i] = nullptr;
  }
}

REMCLNT_API int AClientSetAliasEntry(const char *host, int port, const char *alias,
                                     const char *directory, int argc, char **argv) {
  Busy busy(172);
  if (!busy.held) return -1;
  if (argc < 0 || argc > 0xFFFF || (argc > 0 && !argv)) return -3;
  std::string payload;
  try {
    payload.append(alias ? alias : "");
    payload.push_back('\0');
    payload.append(directory ? directory : "");
    payload.push_back('\0');
    put16(&payload, static_cast<unsigned>(argc));
    for (int i = 0; i < argc; ++i) {
      payload.append(argv[i] ? argv[i] : "");
      payload.push_back('\0');
    }
  } catch (...) {
    return -5;
  }
  ServerConnection *c = open_owned_connection(SERVER_KIND_EXEC, host, port, nullptr, nullptr);
  if (!c) return -2;
  SrvCommandPiece piece{payload.data(), static_cast<std::int64_t>(payload.size())};
  const int n = send_command(c->socket, 172, &piece, 1);
  const bool good = n >= 0 && Reply(c->socket, n).finish();
  close_owned(c);
  return good ? 0 : -3;
}

}  // extern "C"
