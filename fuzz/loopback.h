// Loopback sockets for the targets that read from a peer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A listening socket on a port the system picks; -1 when none.
inline int listen_loopback(unsigned short *port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(sa.sin_port);
  return fd;
}

// The remote-access servers' forms: big-endian words and a success reply
// (length, file error class 0, system error 0, data).
inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string ok(const std::string &data = "") {
  return be32(static_cast<std::uint32_t>(data.size() + 6)) + be16(0) + be32(0) + data;
}

// Written to when the client is done: the scripted peer stops waiting.
inline int peer_stop[2] = {-1, -1};

// Waits for fd to be readable; false when the client is done or silent.
inline bool peer_wait_in(int fd) {
  pollfd pfd[2] = {{fd, POLLIN, 0}, {peer_stop[0], POLLIN, 0}};
  // The client sends its next request at once; silence means it waits
  // for bytes a reply promised and will not get.
  return poll(pfd, 2, 20) > 0 && !(pfd[1].revents & POLLIN) && (pfd[0].revents & (POLLIN | POLLHUP | POLLERR));
}

inline bool peer_read_all(int fd, char *p, std::size_t n) {
  while (n > 0) {
    if (!peer_wait_in(fd)) return false;
    const ssize_t got = read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

inline std::uint32_t peer_word(const std::string &s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<unsigned char>(s[at + 3]);
}

// Answers requests (a code byte and a 4-byte length, then the data) on each
// connection with the next reply until none is left, then closes the
// connection and stops listening, so that the client's later connects are
// refused at once. A reply that ends_connection(its index, it) finds
// shorter than it announces is followed by the connection's end, which the
// client would otherwise wait out.
inline void serve_replies(int listener, const std::vector<std::string> &replies,
                          bool (*ends_connection)(std::size_t, const std::string &)) {
  std::size_t next = 0;
  while (next < replies.size()) {
    if (!peer_wait_in(listener)) break;
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) break;
    while (next < replies.size()) {
      char header[5];
      if (!peer_read_all(fd, header, 5)) break;
      const std::uint32_t n = peer_word(std::string(header, 5), 1);
      if (n > (1u << 20)) break;
      std::string payload(n, '\0');
      if (n && !peer_read_all(fd, payload.data(), n)) break;
      const std::size_t index = next++;
      const std::string &r = replies[index];
      if (write(fd, r.data(), r.size()) < 0) break;
      if (ends_connection(index, r)) break;
    }
    const linger reset = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
  }
  close(listener);
}

}  // namespace fuzz
