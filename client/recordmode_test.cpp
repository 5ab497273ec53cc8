// A login against a peer that speaks the socket layer's record mode: with a
// password required, request 3 travels in encrypted records after the
// request-8 switch, and the password never crosses the wire as it is sent
// in plain mode.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/login.h"
#include "client/internal/scriptpeer.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/scramble.h"
#include "kelmo/statusw.h"

namespace {

using remclnt::test::be32;
using remclnt::test::ok;

std::string field_of(const std::string &password) {
  std::string field(64, '\0');
  std::memcpy(field.data(), password.data(), password.size());
  ASAFPassword(field.data(), field.data(), 64);
  return field;
}

bool read_n(int fd, std::string *out, size_t n) {
  out->assign(n, '\0');
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, out->data() + got, n - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool write_all(int fd, const std::string &data) {
  return ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

// One plain request: its code and payload.
bool plain_request(int fd, int *code, std::string *payload) {
  std::string header;
  if (!read_n(fd, &header, 5)) return false;
  *code = static_cast<unsigned char>(header[0]);
  const std::uint32_t n = (static_cast<std::uint32_t>(static_cast<unsigned char>(header[1])) << 24) |
                          (static_cast<unsigned char>(header[2]) << 16) |
                          (static_cast<unsigned char>(header[3]) << 8) |
                          static_cast<unsigned char>(header[4]);
  return n < 4096 && read_n(fd, payload, n);
}

// Reads exactly n bytes of application data through the socket layer.
bool ags_read_n(AHandle h, std::string *out, size_t n) {
  out->clear();
  char buffer[512];
  while (out->size() < n) {
    const int want = static_cast<int>(std::min(n - out->size(), sizeof buffer));
    const int got = AGS_read(h, buffer, want, 0);
    if (got <= 0) return false;
    out->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// The peer's exit codes, each naming the first thing that went wrong.
enum PeerFailure {
  kPlainPhase = 10,   // requests 1, 6, 5, 2, 8 not as expected
  kSwitch = 11,       // its side of the record mode did not start
  kPassword = 12,     // request 3 not read through the records, or wrong
  kAnswer = 13,       // its answer could not be sent
  kWireShowsIt = 14,  // the password's field was on the wire as it is
};

// The peer, in a child process: the client's connection goes through a
// relay thread that records every byte the client sent; the peer itself
// answers the plain handshake on its end of a socket pair, then hands that
// end to the socket layer and reads request 3 from its records.
[[noreturn]] void run_peer(int listener, const std::string &expected_field) {
  const int client = ::accept(listener, nullptr, nullptr);
  int pair[2];
  if (client < 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) _exit(kPlainPhase);
  std::string wire;
  std::thread to_peer([&] {
    char b[4096];
    ssize_t r;
    while ((r = ::read(client, b, sizeof b)) > 0) {
      wire.append(b, static_cast<size_t>(r));
      if (!write_all(pair[0], std::string(b, static_cast<size_t>(r)))) break;
    }
    ::shutdown(pair[0], SHUT_WR);
  });
  std::thread to_client([&] {
    char b[4096];
    ssize_t r;
    while ((r = ::read(pair[0], b, sizeof b)) > 0)
      if (!write_all(client, std::string(b, static_cast<size_t>(r)))) break;
    ::shutdown(client, SHUT_WR);
  });
  to_peer.detach();
  to_client.detach();

  const int fd = pair[1];
  const std::string replies[] = {ok(be32(REMCLNT_MAGIC_RCL)), ok(be32(0x00020003) + be32(81)), ok(),
                                 ok(std::string("\x01", 1)), ok()};
  const int codes[] = {SRVOP_CHECK_MAGIC, SRVOP_GET_VERSION, SRVOP_SET_VERSION, SRVOP_CONNECT, SRVOP_COMMAND};
  for (int i = 0; i < 5; ++i) {
    int code = 0;
    std::string payload;
    if (!plain_request(fd, &code, &payload) || code != codes[i] || !write_all(fd, replies[i]))
      _exit(kPlainPhase);
  }
  AHandle h = AGS_create_from_socket(fd, nullptr);
  int seconds = 20;
  AGS_control(h, AGS_CTL_SET_TIMEOUT, &seconds);
  int responder = 1;
  if (!h || AGS_control(h, AGS_CTL_REMOTE, &responder) != 0) _exit(kSwitch);
  int remote = 0;
  AGS_control(h, AGS_CTL_IS_REMOTE, &remote);
  if (!remote) _exit(kSwitch);
  std::string header, field;
  if (!ags_read_n(h, &header, 5) || header != std::string("\x03\x00\x00\x00\x40", 5) ||
      !ags_read_n(h, &field, 64) || field != expected_field)
    _exit(kPassword);
  const std::string accepted = ok(std::string(1, '\0'));
  if (AGS_write(h, accepted.data(), static_cast<int>(accepted.size())) !=
          static_cast<int>(accepted.size()) ||
      AGS_flush(h, nullptr, nullptr) != 0)
    _exit(kAnswer);
  // Whatever the client sends next ends the peer: by then every byte of
  // request 3 has passed the relay.
  char b;
  AGS_read(h, &b, 1, 0);
  if (wire.find(expected_field) != std::string::npos) _exit(kWireShowsIt);
  _exit(0);
}

TEST(RecordMode, PasswordRequiredSendsRequest3InEncryptedRecords) {
  AGS_startup();
  ACInit();
  ACSetValueShort("DEFAULT_TIMEOUT", 0, 10);
  ACSetValueBool("AS_CLIENT_ENCRYPT", 0, 0);
  ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, 0);
  unsigned short port = 0;
  const int listener = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 2) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      return -1;
    port = ntohs(a.sin_port);
    return fd;
  }();
  ASSERT_GE(listener, 0);
  const std::string expected = field_of("s3cret");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) run_peer(listener, expected);
  ::close(listener);

  ServerSpec *spec = parse_protocol(("zakrccp://127.0.0.1:" + std::to_string(port) + ":p").c_str());
  ASSERT_NE(spec, nullptr);
  std::string password = "s3cret";
  spec->password = password.data();
  ServerConnection *c = connect_host(spec);
  EXPECT_NE(c, nullptr) << *Astdlib_f_int_errno();
  // The switch to encrypted records was asked for because a password is
  // required.
  EXPECT_EQ(ACGetValueBool("AGS_SOCKET_ENCRYPT", 0), 1);
  if (c) {
    int remote = 0;
    AGS_control(c->socket, AGS_CTL_IS_REMOTE, &remote);
    EXPECT_EQ(remote, 1);
    const unsigned char probe = 0;
    AGS_write(c->socket, &probe, 1);
    AGS_flush(c->socket, nullptr, nullptr);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see PeerFailure";
  if (c) {
    remclnt::close_client_socket(c->socket);
    std::free(c);
  }
  spec->password = nullptr;
  free_protocol(spec);
  ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, 0);
  AGS_shutdown();
}

}  // namespace
