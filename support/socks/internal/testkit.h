// Helpers of the socket layer's tests: a scratch directory as working
// directory, raw loopback peers, an event recorder and file reading.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "support/socks/internal/conn.h"

namespace socktest {

// Runs the test in a fresh directory (the connection trace is written to the
// working directory) and removes it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/kelmo-socks-XXXXXX";
    path_ = mkdtemp(tmpl);
    old_ = getcwd(nullptr, 0);
    if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir";
  }
  ~ScratchDir() {
    if (chdir(old_) != 0) ADD_FAILURE() << "chdir back";
    std::free(old_);
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "rm";
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  char *old_;
};

// Settings of the layer back to their defaults (tests that set one may share
// a process with others when run by hand).
inline void clear_settings() {
  for (const char *name :
       {"ENCRYPTION_SEED", "AGS_SOCKET_STATISTICS", "AGS_MAX_SEND_SIZE", "AGS_BLOCK_SLEEP_TIME",
        "AGS_SEND_BUFFER_SIZE", "AGS_RECEIVE_BUFFER_SIZE", "AGS_SOCKET_COMPRESS",
        "AGS_SERVER_SOCKET_RESERVE", "AGS_PING_TIME", "AGS_TCP_NODELAY", "AGS_SOCKET_ENCRYPT",
        "AGS_BAD_SOCKET", "SOCKET_TRACE_FILENAME", "TC_CHECK_ALIVE_INTERVAL", "AGS_SPIN_TIME"})
    unsetenv(name);
}

// Sets a variable of the layer the way a user does: an environment variable
// that the configuration store applies.
inline void setting(const char *name, const char *value) {
  setenv(name, value, 1);
  ACCheckEnvironment(0);
}

inline std::string read_file(const std::string &name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A listening socket of our own on a port the system picks.
inline int raw_listen(unsigned short *port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) return -1;
  if (listen(fd, 5) != 0) return -1;
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
  *port = ntohs(sa.sin_port);
  return fd;
}

inline int raw_connect(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline int raw_accept(int listen_fd) { return accept(listen_fd, nullptr, nullptr); }

inline void raw_send(int fd, const std::string &data) {
  size_t at = 0;
  while (at < data.size()) {
    ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (n <= 0) {
      ADD_FAILURE() << "send";
      return;
    }
    at += static_cast<size_t>(n);
  }
}

// Everything that arrives until the peer is quiet for quiet_ms (or closes).
inline std::string raw_drain(int fd, int quiet_ms = 200) {
  std::string out;
  char buf[65536];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) return out;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

// True when the peer has closed (end of file after any data).
inline bool raw_sees_eof(int fd, int wait_ms = 2000) {
  char buf[4096];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

// Callback events in the order they came.
inline std::vector<std::pair<AHandle, int>> &events() {
  static std::vector<std::pair<AHandle, int>> e;
  return e;
}
inline int record_event(AHandle h, int event) {
  events().emplace_back(h, event);
  return 0;
}

// A connected pair over loopback: an AGS client and a raw peer.
struct ClientPair {
  int listen_fd = -1;
  int peer = -1;
  AHandle client = 0;
  unsigned short port = 0;
  explicit ClientPair(ReadReadyFunc cb = nullptr) {
    listen_fd = raw_listen(&port);
    client = AGS_clnt_make_conn(port, "127.0.0.1", cb);
    peer = raw_accept(listen_fd);
  }
  ~ClientPair() {
    if (peer >= 0) close(peer);
    if (listen_fd >= 0) close(listen_fd);
  }
  ClientPair(const ClientPair &) = delete;
  ClientPair &operator=(const ClientPair &) = delete;
};

inline std::string incoming_of(AHandle h) {
  kelmo::socks::Connection *c = kelmo::socks::get(h);
  if (!c || !c->incoming) return {};
  return std::string(AStringGet(c->incoming), AStringGetLength(c->incoming));
}

}  // namespace socktest
