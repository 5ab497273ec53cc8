// C$SOCKET from assembled programs against a peer process on loopback, on
// ports chosen at run time.
#include "runtime/lib/libprogtest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "kelmo/ags.h"

namespace {

using libprog::native32_value;
using libprog::Outcome;
using libprog::Program;
using libprog::run;

// A listening loopback socket on a port the system chose.
int listen_loopback(int *port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
    return -1;
  *port = ntohs(a.sin_port);
  return fd;
}

// The program starts the socket layer itself: a start left over in this
// test process by an earlier test (with its handle type gone since) is
// undone first.
void fresh_socket_layer() {
  while (AGS_shutdown()) {
  }
  // A full start and stop forgets a handle type the layer still names.
  AGS_startup();
  AGS_shutdown();
}

// Reads until the other side closes, then ends the peer process.
[[noreturn]] void drain_and_exit(int fd) {
  char b[64];
  while (read(fd, b, sizeof b) > 0) {
  }
  _exit(0);
}

int connect_loopback(int port) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return fd;
    close(fd);
    usleep(10000);
  }
  return -1;
}

TEST(SocketRoutines, LineReadsAreSpaceFilled) {
  int port = 0;
  const int listener = listen_loopback(&port);
  ASSERT_GE(listener, 0);
  Program p;
  p.number("CONNECT", 3);
  p.number("CLOSE", 4);
  p.number("LINE", 14);
  p.number("PORT", port);
  // The host name ends at the zero byte; what follows is not read.
  p.text("HOST", std::string("127.0.0.1\0zzzz", 14));
  p.number("H", 0);
  p.number("LEN", 10);
  p.add("B1", std::string(10, '?'), 10);
  p.add("B2", std::string(10, '?'), 10);
  p.add("B3", std::string(4, '?'), 10);
  p.number("LEN4", 4);
  p.call_rc("C$SOCKET", {"CONNECT", "PORT", "HOST"}, "H");
  p.number("LASTERR", 10);
  p.number("ZERO", 0);
  p.call_rc("C$SOCKET", {"LASTERR", "ZERO"}, "ERR");
  p.call_rc("C$SOCKET", {"LINE", "H", "B1", "LEN"}, "R1");
  p.call_rc("C$SOCKET", {"LINE", "H", "B2", "LEN"}, "R2");
  p.call_rc("C$SOCKET", {"LINE", "H", "B3", "LEN4"}, "R3");
  p.call("C$SOCKET", {"CLOSE", "H"});
  const Outcome o = run(p, [listener](const std::string &) {
    fresh_socket_layer();
    if (fork() == 0) {
      const int fd = accept(listener, nullptr, nullptr);
      const char text[] = "abc\r\nrest\nwxyz\n";
      if (write(fd, text, sizeof text - 1) < 0) _exit(1);
      drain_and_exit(fd);
    }
  });
  close(listener);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_GT(native32_value(o.at("H", 4)), 0) << "socket error " << native32_value(o.at("ERR", 4));
  EXPECT_EQ(native32_value(o.at("R1", 4)), 3);
  EXPECT_EQ(o.at("B1", 10), "abc       ");
  EXPECT_EQ(native32_value(o.at("R2", 4)), 4);
  EXPECT_EQ(o.at("B2", 10), "rest      ");
  // A line that fills the buffer exactly.
  EXPECT_EQ(o.at("B3", 4), "wxyz");
}

TEST(SocketRoutines, WaitHandsOutEachConnectionWithNews) {
  // A port that was free a moment ago: the program's server takes it.
  int port = 0;
  const int probe = listen_loopback(&port);
  ASSERT_GE(probe, 0);
  close(probe);
  Program p;
  p.number("SERVER", 1);
  p.number("READ", 6);
  p.number("WAIT", 11);
  p.number("PORTOF", 16);
  p.number("PORT", port);
  p.number("S", 0);
  p.text("SECOND", "1");
  // A read waits for the whole length.
  p.number("LEN3", 3);
  p.number("LEN4", 4);
  p.add("B1", std::string(8, '.'), 10);
  p.add("B2", std::string(8, '.'), 10);
  p.call_rc("C$SOCKET", {"SERVER", "PORT"}, "S");
  p.call_rc("C$SOCKET", {"PORTOF", "S"}, "SP");
  p.call("C$SLEEP", {"SECOND"});
  p.call_rc("C$SOCKET", {"WAIT", "S"}, "H1");
  p.call_rc("C$SOCKET", {"WAIT", "S"}, "H2");
  p.call_rc("C$SOCKET", {"READ", "H1", "B1", "LEN3"}, "R1");
  p.call_rc("C$SOCKET", {"READ", "H2", "B2", "LEN4"}, "R2");
  const Outcome o = run(p, [port](const std::string &) {
    fresh_socket_layer();
    if (fork() == 0) {
      const int a = connect_loopback(port);
      const int b = connect_loopback(port);
      if (a < 0 || b < 0 || write(a, "one", 3) != 3 || write(b, "two!", 4) != 4) _exit(1);
      char c;
      while (read(a, &c, 1) > 0) {
      }
      drain_and_exit(b);
    }
  });
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_GT(native32_value(o.at("S", 4)), 0);
  // RETURN-CODE of this program is a 16-bit item.
  EXPECT_EQ(native32_value(o.at("SP", 4)) & 0xFFFF, port);
  const int h1 = native32_value(o.at("H1", 4)), h2 = native32_value(o.at("H2", 4));
  EXPECT_GT(h1, 0);
  EXPECT_GT(h2, 0);
  EXPECT_NE(h1, h2);
  EXPECT_EQ(native32_value(o.at("R1", 4)), 3);
  EXPECT_EQ(o.at("B1", 8), "one.....");
  EXPECT_EQ(native32_value(o.at("R2", 4)), 4);
  EXPECT_EQ(o.at("B2", 8), "two!....");
}

TEST(SocketRoutines, RemoteClientRoutinesWithoutTheClient) {
  Program p;
  p.text("SRV", "server1 ");
  p.add("OUT", std::string(8, '?'), 10);
  p.call_rc("C$PING", {"SRV", "OUT"}, "RP");
  p.call_rc("C$DISCONNECT", {"SRV"}, "RD");
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(native32_value(o.at("RP", 4)), 1);
  EXPECT_EQ(native32_value(o.at("RD", 4)), 2);
  EXPECT_EQ(o.at("OUT", 8), std::string(8, '?'));
}

TEST(SocketRoutines, RefusedOperations) {
  for (int op : {0, 17, 5}) {
    SCOPED_TRACE(op);
    Program p;
    p.number("OP", op);
    p.number("H", 1);
    p.call("C$SOCKET", {"OP", "H"});
    const Outcome o = run(p);
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.err.find("C$SOCKET"), std::string::npos) << o.err;
  }
}

}  // namespace
