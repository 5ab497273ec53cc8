// The owner of a loopback connection's peer end: this process, a child
// without the descriptor, a child with it, and inputs that prove nothing.
#include "rcl/socket_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// A connected loopback pair: `accepted` is the server's end.
struct LoopbackPair {
  int listener = -1, client = -1, accepted = -1;
  LoopbackPair() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr *>(&a), &n);
    listen(listener, 1);
    client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a);
    accepted = accept(listener, nullptr, nullptr);
  }
  ~LoopbackPair() {
    for (int fd : {listener, client, accepted})
      if (fd >= 0) close(fd);
  }
  LoopbackPair(const LoopbackPair &) = delete;
  LoopbackPair &operator=(const LoopbackPair &) = delete;
};

// A child that keeps or closes the client end and waits until its pipe
// closes; its pid is returned once it is ready.
pid_t child(const LoopbackPair &p, bool keep, int *release) {
  int ready[2], hold[2];
  if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!keep) close(p.client);
    close(ready[0]);
    close(hold[1]);
    close(ready[1]);  // ready
    char c;
    (void)!read(hold[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char c;
  (void)!read(ready[0], &c, 1);
  close(ready[0]);
  *release = hold[1];
  return pid;
}

TEST(SocketOwner, ThePeerEndIsFoundOnlyInTheProcessesHoldingIt) {
  LoopbackPair p;
  ASSERT_GE(p.accepted, 0);
  EXPECT_TRUE(rcl::peer_socket_held_by(p.accepted, getpid()));

  struct Case {
    const char *what;
    bool keep;
  };
  const Case kCases[] = {{"a child that closed the client end", false}, {"a child that kept it", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    int release = -1;
    const pid_t pid = child(p, c.keep, &release);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(rcl::peer_socket_held_by(p.accepted, pid), c.keep);
    close(release);
    waitpid(pid, nullptr, 0);
  }
}

TEST(SocketOwner, InputsThatProveNothingAreRefused) {
  LoopbackPair p;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(rcl::peer_socket_held_by(-1, getpid()));
  EXPECT_FALSE(rcl::peer_socket_held_by(p.accepted, 0));
  EXPECT_FALSE(rcl::peer_socket_held_by(p.accepted, -5));
  EXPECT_FALSE(rcl::peer_socket_held_by(fds[0], getpid()));      // not a socket
  EXPECT_FALSE(rcl::peer_socket_held_by(p.listener, getpid()));  // not connected
  EXPECT_FALSE(rcl::peer_socket_held_by(p.accepted, getpid(), "/nonexistent"));
  close(fds[0]);
  close(fds[1]);
}

// A process file system whose TCP table is malformed or lies: nothing that
// does not match both ends and a descriptor counts.
TEST(SocketOwner, MalformedTablesAreNoProof) {
  LoopbackPair p;
  char dir[] = "/tmp/sockownerXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string root = dir;
  ASSERT_EQ(system(("mkdir -p " + root + "/net " + root + "/42/fd").c_str()), 0);
  const char *kTables[] = {
      "",
      "heading only\n",
      "  sl  local_address rem_address\n   0: garbage\n",
      "  sl\n   0: 0100007F:0001 0100007F:0002 01 0:0 0:0 0 0 0 99999999999999999999999\n",
  };
  for (const char *table : kTables) {
    SCOPED_TRACE(table);
    FILE *f = fopen((root + "/net/tcp").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(table, f);
    fclose(f);
    EXPECT_FALSE(rcl::peer_socket_held_by(p.accepted, 42, root.c_str()));
  }
  ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
}

}  // namespace
