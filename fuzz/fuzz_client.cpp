// Fuzz target: the remote-access client's replies, as its one reply reader
// takes them. An input is a count of requests (first byte, at most 16), a
// byte per request that chooses the fields its caller reads, then the
// bytes the server sends back, served on a loopback connection that ends
// after them. Each request goes out through send_command, whose reply
// header gives the data's count; the fields are read through Reply and
// the rest discarded. No field may come out of another reply, no read may
// pass its buffer, and the count left may only go down.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/wire.h"
#include "fuzz/loopback.h"
#include "fuzz/unsound.h"
#include "kelmo/ags.h"

namespace {

using fuzz::unsound;

bool connected_pair(int fds[2]) {
  static unsigned short port = 0;
  static const int listener = fuzz::listen_loopback(&port);
  if (listener < 0) return false;
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (client < 0 || connect(client, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    if (client >= 0) close(client);
    return false;
  }
  const int server = accept(listener, nullptr, nullptr);
  if (server < 0) {
    close(client);
    return false;
  }
  fds[0] = client;
  fds[1] = server;
  return true;
}

constexpr unsigned char kGuard = 0xA5;

void read_fields(AHandle conn, int count, std::uint8_t program) {
  remclnt::Reply r(conn, count);
  std::int32_t left = r.left();
  if (left != count) unsound("a reply that does not start at its count");
  unsigned char buffer[96];
  for (int step = 0; step < 8; ++step) {
    std::memset(buffer, kGuard, sizeof buffer);
    switch ((program >> (step % 4 * 2)) & 3) {
      case 0: { std::uint8_t v; (void)r.u8(&v); break; }
      case 1: { std::uint16_t v; (void)r.u16(&v); break; }
      case 2: {
        std::uint32_t v;
        (void)r.u32(&v);
        break;
      }
      case 3: {
        if (step & 1) {
          const std::int32_t got = r.some(buffer, 64);
          if (got < 0 || got > 64) unsound("some() past its capacity");
        } else {
          (void)r.bytes(buffer, 64, 1 + step * 9);
        }
        for (std::size_t i = 64; i < sizeof buffer; ++i)
          if (buffer[i] != kGuard) unsound("a field past its buffer");
        break;
      }
    }
    if (r.left() > left || r.left() < 0) unsound("the count left grew or went below zero");
    left = r.left();
  }
  (void)r.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool started = AGS_startup() == 1;
  if (!started || size < 1) return 0;
  const int requests = data[0] % 17;
  if (size < 1 + static_cast<std::size_t>(requests)) return 0;
  const std::uint8_t *programs = data + 1;
  const std::string replies(reinterpret_cast<const char *>(data + 1 + requests), size - 1 - requests);
  int fds[2];
  if (!connected_pair(fds)) return 0;
  // The server's side: the replies, then the end of its stream; whatever
  // the client sends is read and dropped.
  std::thread server([fd = fds[1], &replies] {
    std::size_t at = 0;
    while (at < replies.size()) {
      const ssize_t n = write(fd, replies.data() + at, replies.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  });
  const AHandle conn = AGS_create_from_socket(fds[0], nullptr);
  if (conn) {
    int seconds = 5;
    AGS_control(conn, AGS_CTL_SET_TIMEOUT, &seconds);
    for (int i = 0; i < requests; ++i) {
      const char piece[] = "request";
      const SrvCommandPiece pieces[] = {{piece, 7}};
      const int count = send_command(conn, 100 + i, pieces, 1);
      if (count < 0) break;
      if (count > remclnt::kMaxReply) unsound("a reply count above the bound");
      read_fields(conn, count, programs[i]);
    }
    AGS_close_socket(conn);
  } else {
    close(fds[0]);
  }
  server.join();
  const linger reset = {1, 0};
  setsockopt(fds[1], SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fds[1]);
  return 0;
}
