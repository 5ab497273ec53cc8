// TCP sessions through the pipe layer against a peer on loopback: port
// rules, framing in both byte orders, keep-alives and heartbeats, a length
// word the buffers cannot hold, the socket time-out, the length rule.
#include "vexel/vxatrd.h"
#include "vexel/vxnlib.h"
#include "vexel/vxnpip.h"
#include "vexel/vxopt.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The name of a loopback peer, built by appends: GCC 12 at -O3 takes the
// concatenation of temporaries for overlapping copies (-Wrestrict).
std::string loopback_name(int port) {
  std::string n = "#";
  n += std::to_string(port);
  n += "@127.0.0.1";
  return n;
}

Bytes word(uint32_t v, bool big) {
  Bytes b(4);
  for (int i = 0; i < 4; i++) b[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
  return b;
}

bool read_full(int fd, unsigned char *b, size_t n) {
  size_t have = 0;
  while (have < n) {
    ssize_t r = recv(fd, b + have, n - have, 0);
    if (r <= 0) return false;
    have += (size_t)r;
  }
  return true;
}

void send_all(int fd, const Bytes &b) { (void)!send(fd, b.data(), b.size(), MSG_NOSIGNAL); }

// A peer listening on a port chosen at run time; it accepts one connection
// and runs the script given.
class Peer {
 public:
  explicit Peer(std::function<void(int)> script) {
    lfd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(lfd_, (sockaddr *)&a, sizeof a);
    listen(lfd_, 1);
    socklen_t l = sizeof a;
    getsockname(lfd_, (sockaddr *)&a, &l);
    port_ = ntohs(a.sin_port);
    th_ = std::thread([this, script] {
      int fd = accept(lfd_, nullptr, nullptr);
      if (fd >= 0) {
        script(fd);
        close(fd);
      }
    });
  }
  ~Peer() {
    th_.join();
    close(lfd_);
  }
  std::string name() const { return loopback_name(port_); }

 private:
  int lfd_ = -1, port_ = 0;
  std::thread th_;
};

class VxTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    vxsetcommfnptrs(&g->svxcommfns, 100);
    G = static_cast<SrvrGbls *>(calloc(1, sizeof(SrvrGbls)));
    ASSERT_NE(vxNpGlobals(G), nullptr);
  }
  void TearDown() override {
    vxNpStop(G);
    free(G->com_cmds);
    free(G);
    vxThrdTerm();
  }
  int32_t Open(const Peer &p) {
    std::string n = p.name();
    int32_t action = 0;
    return vxNpOpen(G, n.data(), &h, &action, 4096, 100, 0, 0, &bufref);
  }
  sessblk *Session() { return static_cast<sessblk *>(G->cSess[1]); }
  vxgvars *g = nullptr;
  SrvrGbls *G = nullptr;
  uint16_t h = 0;
  void *bufref = nullptr;
};

TEST(VxTcpPorts, PortOfAServerName) {
  struct Case {
    const char *name;
    int port;
  } cases[] = {{"ABC", 5199}, {"AB~C", 1222}, {"#6000", 6000}, {"#6000@H", 6000},
               {"#0", 5084},  {"", 5001},     {"@host", 5001}, {nullptr, 5001}};
  for (const Case &c : cases) EXPECT_EQ(DerivePortNumber(c.name), c.port) << (c.name ? c.name : "null");
  std::string big(60, 'z');  // 60 * 122 = 7320, above 5001: the sum itself
  EXPECT_EQ(DerivePortNumber(big.c_str()), 7320);
}

TEST_F(VxTcp, FramesTravelInTheServersOrderPastKeepAlivesAndHeartbeats) {
  Bytes got_req;
  Peer peer([&](int fd) {
    // 1: a request in the client's order; reply after a keep-alive.
    unsigned char w[4];
    read_full(fd, w, 4);
    uint32_t n = w[0] | w[1] << 8 | w[2] << 16 | (uint32_t)w[3] << 24;
    got_req.resize(n);
    read_full(fd, got_req.data(), n);
    Bytes r = word(0xFFFFFFFFu, false);
    Bytes body(5000, 0);
    for (size_t i = 0; i < body.size(); i++) body[i] = (unsigned char)i;
    Bytes len = word(5000, false);
    r.insert(r.end(), len.begin(), len.end());
    r.insert(r.end(), body.begin(), body.end());
    send_all(fd, r);
    // 2: heartbeats around the next exchange; the server's order is now
    // big-endian.
    send_all(fd, {0xFF, 0xFE, 0xFD, 0xFC});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    read_full(fd, w, 4);
    n = (uint32_t)w[0] << 24 | w[1] << 16 | w[2] << 8 | w[3];
    Bytes b2(n);
    read_full(fd, b2.data(), n);
    Bytes r2 = {0xFF, 0xFE, 0xFD, 0xFC, 0xFF, 0xFE, 0xFD, 0xFC};
    Bytes l2 = word(3, true);
    r2.insert(r2.end(), l2.begin(), l2.end());
    r2.insert(r2.end(), {'a', 'b', 'c'});
    send_all(fd, r2);
    // 3: a length word past the client's buffers.
    read_full(fd, w, 4);
    n = (uint32_t)w[0] << 24 | w[1] << 16 | w[2] << 8 | w[3];
    b2.resize(n);
    read_full(fd, b2.data(), n);
    send_all(fd, word(100000, true));
  });
  ASSERT_EQ(Open(peer), 0);
  ASSERT_EQ(h, 1);
  Bytes p1(48, 'h'), p2(52, 'd');
  int32_t n = 0;
  ASSERT_EQ(vxNpWrite(G, h, p1.data(), 48, p2.data(), 100, &n), 0);
  EXPECT_EQ(n, 100);
  Bytes in1(4096), in2(1000);
  ASSERT_EQ(vxNpRead(G, h, in1.data(), 4096, in2.data(), 5096, &n), 0);
  EXPECT_EQ(n, 5000);
  EXPECT_EQ(in1[4095], (unsigned char)4095);
  EXPECT_EQ(in2[0], (unsigned char)4096);
  EXPECT_EQ(in2[903], (unsigned char)4999);

  Session()->deadClient = 2;
  g->svxsflvr[0] = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(vxNpWrite(G, h, p1.data(), 48, nullptr, 20, &n), 0);  // only 20 bytes of part 1
  EXPECT_EQ(n, 20);
  ASSERT_EQ(vxNpRead(G, h, in1.data(), 4096, nullptr, 4096, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::memcmp(in1.data(), "abc", 3), 0);

  ASSERT_EQ(vxNpWrite(G, h, p1.data(), 48, nullptr, 48, &n), 0);
  EXPECT_EQ(vxNpRead(G, h, in1.data(), 4096, in2.data(), 5096, &n), 128);
  EXPECT_EQ(Session()->hSessionId, -1);
  g->svxsflvr[0] = 0;
}

// A receive reads a packet at a time: what it reads past its message is
// the next receive's, and heartbeat words read ahead are dropped before the
// next request as those still in the socket are, in whole words.
TEST_F(VxTcp, BytesReadPastAMessageBelongToTheNextOne) {
  // Sized first and filled in place: GCC 12 at -O3 takes an insert behind
  // the length word for an overlapping copy (-Warray-bounds).
  auto msg = [](const char *text) {
    const size_t n = strlen(text);
    const Bytes w = word((uint32_t)n, false);
    Bytes m(w.size() + n);
    std::copy(w.begin(), w.end(), m.begin());
    std::copy(text, text + n, m.begin() + w.size());
    return m;
  };
  auto request = [](int fd) {
    unsigned char w[4];
    if (!read_full(fd, w, 4)) return false;
    Bytes b(w[0] | w[1] << 8 | w[2] << 16 | (uint32_t)w[3] << 24);
    return read_full(fd, b.data(), b.size());
  };
  Peer peer([&](int fd) {
    // Two messages in one segment, the second longer than the first's room.
    request(fd);
    Bytes two = msg("first");
    Bytes second = msg(std::string(300, 's').c_str());
    two.insert(two.end(), second.begin(), second.end());
    send_all(fd, two);
    // A reply with a heartbeat and half of another behind it, the rest of
    // that word later: the next request drains them.
    request(fd);
    Bytes r = msg("third");
    r.insert(r.end(), {0xFF, 0xFE, 0xFD, 0xFC, 0xFF, 0xFE});
    send_all(fd, r);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send_all(fd, {0xFD, 0xFC});
    request(fd);
    send_all(fd, msg("fourth"));
  });
  ASSERT_EQ(Open(peer), 0);
  Bytes p(8, 'q'), in(400, 0);
  int32_t n = 0;
  ASSERT_EQ(vxNpWrite(G, h, p.data(), 8, nullptr, 8, &n), 0);
  ASSERT_EQ(vxNpRead(G, h, in.data(), 100, in.data() + 100, 400, &n), 0);
  EXPECT_EQ(std::string((char *)in.data(), (size_t)n), "first");
  ASSERT_EQ(vxNpRead(G, h, in.data(), 100, in.data() + 100, 400, &n), 0);
  EXPECT_EQ(std::string((char *)in.data(), (size_t)n), std::string(300, 's'));

  Session()->deadClient = 2;
  ASSERT_EQ(vxNpWrite(G, h, p.data(), 8, nullptr, 8, &n), 0);
  ASSERT_EQ(vxNpRead(G, h, in.data(), 400, nullptr, 400, &n), 0);
  EXPECT_EQ(std::string((char *)in.data(), (size_t)n), "third");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(vxNpWrite(G, h, p.data(), 8, nullptr, 8, &n), 0);
  ASSERT_EQ(vxNpRead(G, h, in.data(), 400, nullptr, 400, &n), 0);
  EXPECT_EQ(std::string((char *)in.data(), (size_t)n), "fourth");
}

// A reply that comes in pieces is put together whether a piece arrives
// while the receive still tries without blocking (a few microseconds
// apart), after it gave up and blocks (milliseconds apart), or at once;
// cut inside the length word, at its end and inside the body, with a
// heartbeat before it and the next reply's bytes behind it.
TEST_F(VxTcp, AReplyInPiecesIsWholeWhetherItsPiecesComeDuringTheTriesOrAfter) {
  struct Case {
    std::vector<size_t> cuts;  // where the bytes are split, from the start of the heartbeat
    int pause_us;              // between the pieces
  };
  const Case cases[] = {
      {{6}, 20},           {{6}, 5000},        {{8}, 20},       {{8}, 5000}, {{4, 8, 400}, 0},
      {{2, 9, 1000}, 20},  {{5, 7, 3000}, 5000}, {{4100}, 5000}, {{}, 0},
  };
  const std::string body(4200, 'b');
  Bytes all = {0xFF, 0xFE, 0xFD, 0xFC};
  const Bytes len = word((uint32_t)body.size(), false);
  all.insert(all.end(), len.begin(), len.end());
  all.insert(all.end(), body.begin(), body.end());
  const Bytes next = word(4, false);
  all.insert(all.end(), next.begin(), next.end());
  all.insert(all.end(), {'n', 'e', 'x', 't'});
  Peer peer([&](int fd) {
    for (const Case &c : cases) {
      unsigned char w[4];
      if (!read_full(fd, w, 4)) return;
      Bytes req(w[0] | w[1] << 8 | w[2] << 16 | (uint32_t)w[3] << 24);
      if (!read_full(fd, req.data(), req.size())) return;
      size_t at = 0;
      for (size_t cut : c.cuts) {
        send_all(fd, Bytes(all.begin() + (long)at, all.begin() + (long)cut));
        at = cut;
        std::this_thread::sleep_for(std::chrono::microseconds(c.pause_us));
      }
      send_all(fd, Bytes(all.begin() + (long)at, all.end()));
    }
  });
  ASSERT_EQ(Open(peer), 0);
  Session()->deadClient = 2;
  Bytes p(8, 'q'), in1(4096), in2(4096);
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "cuts " << c.cuts.size() << " pause " << c.pause_us);
    int32_t n = 0;
    ASSERT_EQ(vxNpWrite(G, h, p.data(), 8, nullptr, 8, &n), 0);
    ASSERT_EQ(vxNpRead(G, h, in1.data(), 4096, in2.data(), 8192, &n), 0);  // the room in all
    ASSERT_EQ(n, (int32_t)body.size());
    EXPECT_EQ(std::string((char *)in1.data(), 4096) + std::string((char *)in2.data(), body.size() - 4096), body);
    ASSERT_EQ(vxNpRead(G, h, in1.data(), 4096, nullptr, 4096, &n), 0);
    EXPECT_EQ(std::string((char *)in1.data(), (size_t)n), "next");
  }
}

TEST_F(VxTcp, ASocketTimeOutEndsTheWaitAndClosesTheSession) {
  Peer peer([](int fd) {
    unsigned char b[64];
    recv(fd, b, sizeof b, 0);
    recv(fd, b, sizeof b, 0);  // silent: returns when the client closes
  });
  g->svxsocktimeout = 1;
  ASSERT_EQ(Open(peer), 0);
  Bytes p(8, 1), in(64);
  int32_t n;
  ASSERT_EQ(vxNpWrite(G, h, p.data(), 8, nullptr, 8, &n), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(vxNpRead(G, h, in.data(), 64, nullptr, 64, &n), 809);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(s, 0.9);
  EXPECT_LT(s, 5.0);
  EXPECT_EQ(Session()->hSessionId, -1);
  g->svxsocktimeout = 0;
}

// A full wait interval looks for a failover the instance has not
// acknowledged: none goes on waiting (and the socket time-out still ends
// it), one seen ends the wait with 1159.
TEST_F(VxTcp, TheWaitIntervalEndsOnAFailover) {
  struct Case {
    const char *what;
    bool failover;
    int32_t want;
    double at_least;
  };
  const Case kCases[] = {{"no failover: the socket time-out", false, 809, 1.9},
                         {"a failover seen", true, 1159, 0.9}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Peer peer([](int fd) {
      unsigned char b[64];
      recv(fd, b, sizeof b, 0);
      recv(fd, b, sizeof b, 0);
    });
    g->svxsocktimeout = 2;
    setCurrentFailoverUniqueID(c.failover ? "failover-1" : "");
    vxResetFailOverState();
    ASSERT_EQ(Open(peer), 0);
    Session()->socketWaitInterval = 1;
    if (c.failover) setCurrentFailoverUniqueID("failover-2");
    EXPECT_EQ(vxGetFailOverState(), c.failover ? 1 : 0);
    Bytes p(8, 1), in(64);
    int32_t n;
    ASSERT_EQ(vxNpWrite(G, h, p.data(), 8, nullptr, 8, &n), 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(vxNpRead(G, h, in.data(), 64, nullptr, 64, &n), c.want);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(s, c.at_least);
    EXPECT_LT(s, 5.0);
    EXPECT_EQ(Session()->hSessionId, -1);
    vxNpClose(G, h);
    g->svxsocktimeout = 0;
    setCurrentFailoverUniqueID("");
    vxResetFailOverState();
  }
}

TEST_F(VxTcp, PipeRulesAndRefusedOpens) {
  int32_t size = 0;
  EXPECT_EQ(vxNpPackSiz(G, 0, &size), 4096);
  EXPECT_EQ(size, 4096);
  EXPECT_EQ(vxNpPackSiz(G, 4096, &size), 4096);
  EXPECT_EQ(size, 8192);
  unsigned char b[8];
  int32_t n = 5;
  EXPECT_EQ(vxNpWrite(G, 1, b, 8, nullptr, 8, &n), 127);  // no session
  EXPECT_EQ(n, 0);
  int32_t action;
  EXPECT_EQ(vxNpOpen(G, (char *)"x", nullptr, &action, 4096, 100, 0, 0, nullptr), 134);
  // A port where nobody listens: 132, and no session is left behind.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (sockaddr *)&a, sizeof a);
  socklen_t l = sizeof a;
  getsockname(s, (sockaddr *)&a, &l);
  std::string name = loopback_name(ntohs(a.sin_port));
  close(s);
  EXPECT_EQ(vxNpOpen(G, name.data(), &h, &action, 4096, 100, 0, 0, nullptr), 132);
  EXPECT_EQ(G->cSess[1], nullptr);
  setenv("VEXEL_SHMEM_CONNECT_TIMEOUT", "3600", 1);
  EXPECT_EQ(vxNpOpen(G, name.data(), &h, &action, 4096, 100, 0, 0, nullptr), 749);
  setenv("VEXEL_SHMEM_CONNECT_TIMEOUT", "0", 1);
  EXPECT_EQ(vxNpOpen(G, name.data(), &h, &action, 4096, 100, 0, 0, nullptr), 749);
  unsetenv("VEXEL_SHMEM_CONNECT_TIMEOUT");
  EXPECT_EQ(G->cSess[1], nullptr);
}

TEST_F(VxTcp, NothingToTransferAndAttributes) {
  Peer peer([](int fd) {
    unsigned char b[64];
    recv(fd, b, sizeof b, 0);
  });
  ASSERT_EQ(Open(peer), 0);
  int32_t n;
  unsigned char b[4];
  EXPECT_EQ(vxNpWrite(G, h, b, 0, nullptr, 0, &n), 33);
  uint16_t v = 7;
  EXPECT_EQ(vxNpSetAttribute(G, h, 2, &v), 0);
  v = 0;
  EXPECT_EQ(vxNpGetAttribute(G, h, 2, &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(vxNpSetAttribute(G, h, 9, &v), 2);
  EXPECT_EQ(vxNpSetAttribute(G, 2, 1, &v), 6);
  EXPECT_EQ(vxNpClose(G, h), 0);
  EXPECT_EQ(G->cSess[1], nullptr);
}

}  // namespace
