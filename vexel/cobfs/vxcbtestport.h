// Tests only: a loopback port that refuses every connection for as long as
// the object lives, so that a test of a server that is not there does not
// depend on what else runs on the machine.
#ifndef VEXEL_COBFS_VXCBTESTPORT_H
#define VEXEL_COBFS_VXCBTESTPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace vxcb_test {

// Bound but never listened on: nobody else can bind the port, and a
// connection to it is refused at once.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) close(fd_);
  }
  ClosedPort(const ClosedPort &) = delete;
  ClosedPort &operator=(const ClosedPort &) = delete;
  int port() const { return port_; }
  // The engine's name of a server on it.
  // Built by appends: GCC 12 at -O3 mistakes the concatenation of
  // temporaries for overlapping copies (-Wrestrict).
  std::string server() const {
    std::string s = "#";
    s += std::to_string(port_);
    s += "@127.0.0.1";
    return s;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vxcb_test

#endif
