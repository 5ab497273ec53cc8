// Tests of turning remote mode on and off: the negotiation between two ends
// of the layer on loopback (the initiator in a child process), the exact
// record sequence against a raw peer, and the failures.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "support/memory/internal/test_heap.h"
#include "support/socks/internal/remotemode.h"
#include "support/socks/internal/testkit.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using kelmo::socks::Connection;
using kelmo::socks::get;
using socktest::raw_drain;
using socktest::raw_send;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + i / 256) & 0xff);
  return s;
}

class Negotiation : public ::testing::Test {
 protected:
  void SetUp() override {
    socktest::clear_settings();
    unsetenv("AGS_EXCHANGE_KEY");
    ASSERT_EQ(AGS_startup(), 1);
  }
  void TearDown() override { AGS_shutdown(); }
  socktest::ScratchDir dir_;
};

// Exactly n bytes from a raw socket, or what came within the time.
std::string raw_read(int fd, size_t n, int wait_ms = 5000) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  char buf[4096];
  while (out.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now())
                    .count();
    pollfd pf = {fd, POLLIN, 0};
    if (left <= 0 || poll(&pf, 1, static_cast<int>(left)) <= 0) break;
    ssize_t got = recv(fd, buf, n - out.size() < sizeof buf ? n - out.size() : sizeof buf, 0);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

int control9(AHandle h, int flags) { return AGS_control(h, AGS_CTL_REMOTE, &flags); }

void set_timeout(AHandle h, int seconds) { AGS_control(h, AGS_CTL_SET_TIMEOUT, &seconds); }

// Reads exactly n bytes of application data, or fewer when the link fails.
std::string read_all(AHandle h, size_t n) {
  std::string out;
  char buf[8192];
  while (out.size() < n) {
    int want = static_cast<int>(n - out.size() < sizeof buf ? n - out.size() : sizeof buf);
    int got = AGS_read(h, buf, want, 0);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

// The initiating end, in a child process: negotiates, sends the data, reads
// it back, leaves remote mode. Exit code 0 when all went as expected.
[[noreturn]] void run_initiator(unsigned short port, const char *compress, bool encrypt) {
  ACSetValueRaw("AGS_SOCKET_COMPRESS", 0, compress);
  ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, encrypt);
  ACSetValueShort("AGS_PING_TIME", 0, 30);
  int code = 0;
  AHandle h = AGS_clnt_make_conn(port, "127.0.0.1", nullptr);
  if (!h) _exit(10);
  set_timeout(h, 20);
  if (control9(h, 3) != 0) _exit(11);
  const std::string data = pattern(70000);
  if (AGS_write(h, data.data(), static_cast<int>(data.size())) != 70000) _exit(12);
  if (AGS_flush(h, nullptr, nullptr) != 0) _exit(13);
  if (read_all(h, data.size()) != data) code = 14;
  if (control9(h, 2) != 0) code = code ? code : 15;
  int remote = 1;
  AGS_control(h, AGS_CTL_IS_REMOTE, &remote);
  if (remote != 0) code = code ? code : 16;
  // Plain mode again: bytes go out as they are.
  if (AGS_write(h, "bye", 3) != 3 || AGS_flush(h, nullptr, nullptr) != 0) code = code ? code : 17;
  AGS_close_socket(h);
  _exit(code);
}

TEST_F(Negotiation, TwoEndsAgreeAndCarry70000BytesIntact) {
  RUN_ALONE();
  struct Case {
    const char *compress;
    bool encrypt;
    int compression;
    int encryption;
  };
  const Case kCases[] = {
      {"ZLIB", true, 31, 51},      {"RUNLENGTH", true, 32, 51}, {"NONE", true, 255, 51},
      {"ZLIB", false, 31, 255},    {"RUNLENGTH", false, 32, 255}, {"NONE", false, 255, 255},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(std::string(k.compress) + (k.encrypt ? " encrypted" : " plain"));
    AHandle server = AGS_srv_make_conn(0, nullptr);
    ASSERT_NE(server, 0u);
    unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_initiator(port, k.compress, k.encrypt);
    AHandle conn = AGS_accept_conn(server);
    ASSERT_NE(conn, 0u);
    set_timeout(conn, 20);
    EXPECT_EQ(control9(conn, 1), 0);
    Connection *c = get(conn);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->compression, k.compression);
    EXPECT_EQ(c->encryption, k.encryption);
    EXPECT_TRUE(c->flags & AGS_FLAG_NEGOTIATED);
    EXPECT_EQ(c->ping_time, 30);  // announced by the initiator
    EXPECT_EQ(k.encrypt, c->read_key != 0 && c->write_key != 0);
    const std::string data = pattern(70000);
    std::string got = read_all(conn, data.size());
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    ASSERT_EQ(AGS_write(conn, got.data(), static_cast<int>(got.size())), 70000);
    ASSERT_EQ(AGS_flush(conn, nullptr, nullptr), 0);
    // The responder leaves remote mode when the initiator's alert 72 comes;
    // what follows is plain data.
    EXPECT_EQ(control9(conn, 0), 0);
    EXPECT_EQ(get(conn)->flags & AGS_FLAG_REMOTE, 0);
    EXPECT_EQ(read_all(conn, 3), "bye");
    AGS_close_socket(conn);
    AGS_close_socket(server);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST_F(Negotiation, InitiatorRecordSequenceAgainstARawPeer) {
  RUN_ALONE();
  ACSetValueRaw("AGS_SOCKET_COMPRESS", 0, "RUNLENGTH");
  socktest::ClientPair p;
  set_timeout(p.client, 5);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The peer's side: check what comes and answer as a responder would.
    int code = 0;
    if (raw_read(p.peer, 2) != std::string("\x16\x20", 2)) _exit(1);
    raw_send(p.peer, std::string("\x17\x20", 2));
    // Alerts 71 and 74 (ping -1), run-length compressed.
    std::string want = std::string("\x1b\x20\x00\x06\x00\x06\x18\x47\x18\x4a\xff\xff", 12);
    if (raw_read(p.peer, want.size()) != want) code = 2;
    raw_send(p.peer, std::string("\x1b\x20\x00\x02\x00\x02\x18\x49", 8));
    // Remote mode off: alert 72, still compressed.
    if (raw_read(p.peer, 8) != std::string("\x1b\x20\x00\x02\x00\x02\x18\x48", 8))
      code = code ? code : 3;
    _exit(code);
  }
  EXPECT_EQ(control9(p.client, 3), 0);
  EXPECT_EQ(get(p.client)->compression, 32);
  EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_NEGOTIATED);
  EXPECT_EQ(control9(p.client, 3), 2);  // already on
  EXPECT_EQ(control9(p.client, 2), 0);
  EXPECT_EQ(control9(p.client, 0), 2);  // already off
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Negotiation, AnsweredNegotiationIsNotAwaitedAgain) {
  socktest::ClientPair p;
  set_timeout(p.client, 5);
  get(p.client)->flags |= AGS_FLAG_NEGOTIATED;  // left from an earlier remote mode
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(control9(p.client, 3), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // The alerts leave with the next flush.
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  EXPECT_EQ(raw_drain(p.peer, 200), std::string("\x18\x47\x18\x4a\xff\xff", 6));
}

TEST_F(Negotiation, ResponderFindsRecordsThatCameBeforeRemoteMode) {
  socktest::ClientPair p;
  set_timeout(p.client, 5);
  // The initiator's request and its closing alerts are there already, read
  // as plain data.
  raw_send(p.peer, std::string("\x16\x20\x18\x47\x18\x4a\x00\x0a", 8));
  char b;
  ASSERT_EQ(AGS_read(p.client, &b, -1, 0), 1);
  EXPECT_EQ(control9(p.client, 1), 0);
  EXPECT_EQ(get(p.client)->compression, 32);
  EXPECT_EQ(get(p.client)->ping_time, 10);
  // Answer 23 uncompressed, then 73 run-length compressed.
  EXPECT_EQ(raw_drain(p.peer, 200),
            std::string("\x17\x20\x1b\x20\x00\x02\x00\x02\x18\x49", 10));
}

TEST_F(Negotiation, Failures) {
  RUN_ALONE();
  // A missing or bad handle.
  EXPECT_EQ(control9(0, 1), 1);
  int on = 1;
  EXPECT_EQ(AGS_control(9999, AGS_CTL_REMOTE, &on), 1);
  {
    // No memory for the remote-mode buffers: 3, remote mode stays off.
    socktest::ClientPair p;
    set_timeout(p.client, 1);  // bounds the wait once memory suffices
    int failures = 0;
    for (int n = 0; n < 5; ++n) {
      SCOPED_TRACE(n);
      int result;
      {
        kelmo::testing::FailingHeap heap;
        heap.fail_after(n);
        result = control9(p.client, 1);
      }
      if (result != 3) break;  // enough memory from here on
      ++failures;
      int remote = 1;
      AGS_control(p.client, AGS_CTL_IS_REMOTE, &remote);
      EXPECT_EQ(remote, 0);
      EXPECT_EQ(get(p.client)->raw_incoming | get(p.client)->pending_outgoing, 0u);
    }
    EXPECT_GT(failures, 0);
  }
  {
    // Peer closes during the negotiation: released, 4.
    socktest::ClientPair p;
    set_timeout(p.client, 5);
    raw_send(p.peer, std::string("\x16\x20", 2));
    close(p.peer);
    p.peer = -1;
    EXPECT_EQ(control9(p.client, 1), 4);
    EXPECT_EQ(get(p.client), nullptr);
  }
  {
    // A silent peer: the wait times out, 4.
    socktest::ClientPair p;
    set_timeout(p.client, 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(control9(p.client, 1), 4);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    EXPECT_NE(get(p.client), nullptr);
  }
  {
    // A broken stream found at the start: the connection is closed, 4.
    socktest::ClientPair p;
    raw_send(p.peer, std::string("\x13\x00", 2));
    char b;
    ASSERT_EQ(AGS_read(p.client, &b, -1, 0), 1);
    EXPECT_EQ(control9(p.client, 1), 4);
    EXPECT_EQ(get(p.client), nullptr);
  }
  {
    // An exchange key that is not one: no seed leaves, remote mode stays off.
    ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, 1);
    ACSetValueRaw("AGS_EXCHANGE_KEY", 0, "zz");
    socktest::ClientPair p;
    set_timeout(p.client, 1);
    EXPECT_EQ(control9(p.client, 3), 4);
    EXPECT_EQ(raw_drain(p.peer, 100), "");
    int remote = 1;
    AGS_control(p.client, AGS_CTL_IS_REMOTE, &remote);
    EXPECT_EQ(remote, 0);
  }
}

TEST_F(Negotiation, ConnectionTraceNamesTheProduct) {
  socktest::ClientPair p;
  int one = 1;
  AGS_control(p.client, AGS_CTL_TRACE, &one);
  EXPECT_EQ(control9(p.client, 0), 2);
  AGS_shutdown();
  std::string trace = socktest::read_file("socks." + std::to_string(getpid()) + ".trc");
  EXPECT_NE(trace.find(": Remote executable is an ZAKCOBOL-NX product\n"), std::string::npos);
  EXPECT_NE(trace.find(": Have already connected to remote\n"), std::string::npos);
  ASSERT_EQ(AGS_startup(), 1);
}

}  // namespace
