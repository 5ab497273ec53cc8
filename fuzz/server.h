// The harness of the server targets: one input is the bytes a peer sends on
// a fresh connection, handed to the server's connection event handler as
// the socket layer would (the data waiting, then the peer gone). The first
// byte chooses the connection's state: bit 0 set, logged in and mapped to
// the unprivileged account (so that file requests run with its rights only,
// never the fuzzing process's); the rest is the stream of requests.
// Afterwards the answers must be a sound stream of replies and the
// connection's record sound: a login that no access entry allows never
// completes, and a login never maps to another user.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fuzz/loopback.h"
#include "fuzz/unsound.h"
#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "srvadmin/server.h"
#include "support/socks/internal/conn.h"
#include "support/stdlib/internal/endian.h"

namespace fuzz {

// The unprivileged account the logged-in state maps to.
inline constexpr const char *kFuzzUser = "nobody";

// The settings every server reads; the access file is none, so that no
// login can complete on its own.
inline void server_settings() {
  static const ACVarDef kVariables[] = {
      {"TEXT_015", AC_RAW, AC_TEXT("A password is required to connect to host %s."), nullptr, 0, nullptr, 0},
      {"TEXT_016", AC_RAW, AC_TEXT("Please enter a password:"), nullptr, 0, nullptr, 0},
      {"TEXT_017", AC_RAW, AC_TEXT("Invalid password"), nullptr, 0, nullptr, 0},
      {"SERVER_IP", AC_STRING65, 0, nullptr, 0, nullptr, 0},
      {"SERVER_NAME", AC_STRING65, 0, nullptr, 0, nullptr, 0},
      {"DEFAULT_USER", AC_STRING16, 0, nullptr, 0, nullptr, 0},
      {"SECURITY_METHOD", AC_SHORT, 0, nullptr, 0, nullptr, 0},
      {"PASSWORD_ATTEMPTS", AC_TINYINT, 3, nullptr, 0, nullptr, 0},
      {"PROVIDE_PASSWORD_MESSAGES", AC_BOOL, 1, nullptr, 0, nullptr, 0},
  };
  ACDefineVariables(kVariables, sizeof kVariables / sizeof kVariables[0], 0);
}

// The directory the seeds' file requests name, which the unprivileged
// account may write (relative names resolve in the fuzzer's directory,
// which it may not; the fuzzer keeps its own directory, where it reads its
// corpus file by file).
inline constexpr const char *kFilesDir = "/tmp/cobenv-fuzz-files";
inline void make_files_dir() {
  mkdir(kFilesDir, 01777);
  chmod(kFilesDir, 01777);
}

// Whether bytes are a whole stream of replies: each a 4-byte length, then
// that many bytes (6 and more: status words and data), or an error reply
// of -4 or -8 and its 4 or 8 bytes.
inline bool sound_replies(const std::string &out) {
  std::size_t at = 0;
  while (at < out.size()) {
    if (out.size() - at < 4) return false;
    const auto n = static_cast<int32_t>(kelmo::load_be32(reinterpret_cast<const unsigned char *>(out.data() + at)));
    at += 4;
    std::size_t body;
    if (n == -4 || n == -8) body = static_cast<std::size_t>(-n);
    else if (n >= 6) body = static_cast<std::size_t>(n);
    else return false;
    if (out.size() - at < body) return false;
    at += body;
  }
  return true;
}

// What the server sent, in the order sent: how many bytes went while the
// connection was in remote mode and how many while it was not. A server
// turns remote mode on after a reply and may end the connection inside it
// (a broken record), so only each send's own mode tells its bytes' framing:
// the plain ones must make a sound stream of replies, the remote ones are
// the packet layer's records (the remote target's to check).
struct SentModes {
  AHandle conn = 0;
  int fd = -1;
  std::vector<std::pair<std::size_t, bool>> runs;  // bytes, remote
  ssize_t (*send)(int, const void *, size_t, int) = nullptr;
};
inline SentModes &sent_modes() {
  static SentModes modes;
  return modes;
}
inline ssize_t send_noting_mode(int fd, const void *buffer, size_t length, int flags) {
  SentModes &m = sent_modes();
  const ssize_t n = m.send(fd, buffer, length, flags);
  if (n > 0 && fd == m.fd) {
    const kelmo::socks::Connection *c = kelmo::socks::get(m.conn);
    const bool remote = c && (c->flags & AGS_FLAG_REMOTE);
    if (!m.runs.empty() && m.runs.back().second == remote)
      m.runs.back().first += static_cast<std::size_t>(n);
    else
      m.runs.emplace_back(static_cast<std::size_t>(n), remote);
  }
  return n;
}

// The bytes of sent that left in plain mode (bytes past the noted sends,
// which went some other way, count as plain).
inline std::string plain_part(const std::string &sent, const SentModes &m) {
  std::string plain;
  std::size_t at = 0;
  for (const auto &[n, remote] : m.runs) {
    if (at >= sent.size()) break;
    const std::size_t take = std::min(n, sent.size() - at);
    if (!remote) plain.append(sent, at, take);
    at += take;
  }
  if (at < sent.size()) plain.append(sent, at, std::string::npos);
  return plain;
}

// A connected pair over the loopback address (the servers tell a peer on
// this machine from others by its address): fds[0] the server's end,
// fds[1] the peer's.
inline bool loopback_pair(int fds[2]) {
  static unsigned short port = 0;
  static const int listener = listen_loopback(&port);
  if (listener < 0) return false;
  const int peer = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (peer < 0 || connect(peer, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    if (peer >= 0) close(peer);
    return false;
  }
  const int server = accept(listener, nullptr, nullptr);
  if (server < 0) {
    close(peer);
    return false;
  }
  fds[0] = server;
  fds[1] = peer;
  return true;
}

// One connection's run: the peer's bytes in, the handler called, what the
// server sent collected. check_replies is off for servers whose answers are
// not all framed replies.
inline void serve_input(ReadReadyFunc handler, const std::uint8_t *data, std::size_t size, bool check_replies = true) {
  if (size < 1) return;
  const bool logged_in = data[0] & 1;
  int fds[2];
  if (!loopback_pair(fds)) return;
  // The peer sends nothing more: a handler that waits for more bytes sees
  // the end of the stream.
  shutdown(fds[1], SHUT_WR);
  std::string sent;
  std::thread drain([fd = fds[1], &sent] {
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) sent.append(buf, static_cast<std::size_t>(n));
  });
  // The handler is the connection's callback, as the server's accept makes
  // it: a connection the socket layer closes itself is reported to it.
  const AHandle conn = AGS_create_from_socket(fds[0], handler);
  kelmo::socks::Connection *c = conn ? kelmo::socks::get(conn) : nullptr;
  SentModes &modes = sent_modes();
  if (!modes.send) modes.send = kelmo::socks::sys().send;
  kelmo::socks::sys().send = send_noting_mode;
  modes.conn = conn;
  modes.fd = fds[0];
  modes.runs.clear();
  if (!c) {
    close(fds[0]);
    shutdown(fds[1], SHUT_RDWR);
    drain.join();
    close(fds[1]);
    return;
  }
  if (logged_in) {
    client_info *info = client_info_new();
    AGS_set_user_data(conn, reinterpret_cast<long>(info));
    std::strcpy(info->client_user, kFuzzUser);
    std::strcpy(info->local_user, kFuzzUser);
    if (!set_socket_user_info(conn, kFuzzUser) || info->uid == 0) {
      // A machine without the account: no logged-in state to serve.
      free_client_info(conn);
      AGS_close_socket(conn);
      shutdown(fds[1], SHUT_RDWR);
      drain.join();
      close(fds[1]);
      return;
    }
    info->flags_b |= CLIENT_FLAGB_LOGGED_IN;
  }
  ASTRINGAppendN(c->incoming, reinterpret_cast<const char *>(data + 1), static_cast<unsigned int>(size - 1),
                 __FILE__, __LINE__, nullptr);
  run_srvr = 1;
  handler(conn, AGS_EVENT_DATA);
  if ((c = kelmo::socks::get(conn)) != nullptr) {
    if (auto *info = reinterpret_cast<client_info *>(AGS_get_user_data(conn))) {
      if (client_logged_in(info) && !logged_in) unsound("a login completed without an access entry");
      if (client_logged_in(info) && info->uid == 0) unsound("a login mapped to root");
      if (info->flags_a & CLIENT_FLAG_BUSY) unsound("the connection left busy");
    }
    AGS_flush(conn, nullptr, nullptr);
    handler(conn, AGS_EVENT_CLOSED);
    // A handler that keeps the connection (handed to a child) leaves it to
    // be closed here.
    if (kelmo::socks::get(conn)) {
      if (AGS_get_user_data(conn)) free_client_info(conn);
      AGS_close_socket(conn);
    }
  }
  // The server's end is closed by now, whatever path the handler took;
  // the peer stops reading at once rather than waiting for the stream's
  // end (which a child holding a copy of the descriptor would delay).
  if (fcntl(fds[0], F_GETFD) != -1) unsound("the connection's descriptor left open");
  shutdown(fds[1], SHUT_RD);
  drain.join();
  // A reset instead of an orderly close: no address pair waits out its
  // time, however many connections a run makes.
  const linger reset = {1, 0};
  setsockopt(fds[1], SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fds[1]);
  modes.fd = -1;
  if (check_replies && !sound_replies(plain_part(sent, modes))) unsound("the replies are not a sound stream");
}

// A request as its 5-byte header and payload.
inline std::string request(int code, const std::string &payload) {
  std::string r(5, '\0');
  r[0] = static_cast<char>(code);
  kelmo::store_be32(reinterpret_cast<unsigned char *>(r.data()) + 1, static_cast<std::uint32_t>(payload.size()));
  return r + payload;
}

}  // namespace fuzz
