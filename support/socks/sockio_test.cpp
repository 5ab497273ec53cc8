// Tests of reading, writing and waiting on connections, of the event loops
// and of the liveness checks, all over loopback.
#include <fcntl.h>

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/clock.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/testkit.h"
#include "support/stdlib/internal/clock.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using kelmo::socks::Connection;
using kelmo::socks::get;
using kelmo::socks::layer;
using socktest::ClientPair;
using socktest::events;
using socktest::incoming_of;
using socktest::raw_drain;
using socktest::raw_send;
using socktest::record_event;

class SocketIo : public ::testing::Test {
 protected:
  void SetUp() override {
    socktest::clear_settings();
    events().clear();
    ASSERT_EQ(AGS_startup(), 1);
  }
  void TearDown() override {
    kelmo::socks::set_test_clock(nullptr);
    AGS_shutdown();
  }
  socktest::ScratchDir dir_;
};

long elapsed_ms(std::chrono::steady_clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - t0)
                               .count());
}

TEST_F(SocketIo, WritesAreBatchedByTheMaximumSendSize) {
  ClientPair p;
  ASSERT_NE(p.client, 0u);
  std::string data(40000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(AGS_write(p.client, data.data(), static_cast<int>(data.size())), 40000);
  // Two full buffers of 16000 left at once; 8000 wait.
  std::string got = raw_drain(p.peer);
  EXPECT_EQ(got.size(), 32000u);
  EXPECT_EQ(AStringGetLength(get(p.client)->outgoing), 8000u);
  int received = 0, sent = 0;
  ASSERT_EQ(AGS_flush(p.client, &received, &sent), 0);
  EXPECT_EQ(sent, 8000);
  EXPECT_EQ(received, 0);
  got += raw_drain(p.peer);
  EXPECT_EQ(got, data);
  Connection *c = get(p.client);
  EXPECT_EQ(c->bytes_sent[1], 40000u);
  EXPECT_EQ(c->packets_sent, 3u);
}

TEST_F(SocketIo, SmallerMaximumSendSize) {
  RUN_ALONE();
  socktest::setting("AGS_MAX_SEND_SIZE", "10");
  ClientPair p;
  EXPECT_EQ(AGS_write(p.client, "123456789", 9), 9);
  EXPECT_EQ(raw_drain(p.peer, 50), "");
  EXPECT_EQ(AGS_write(p.client, "abcdef", 6), 6);
  EXPECT_EQ(raw_drain(p.peer), "123456789a");
  int sent = 0;
  EXPECT_EQ(AGS_write_flush(p.client, &sent), 0);
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(raw_drain(p.peer), "bcdef");
}

TEST_F(SocketIo, ReadSizeZeroCountsWithoutConsuming) {
  ClientPair p;
  raw_send(p.peer, "12345");
  ASSERT_EQ(AGS_input(-1, 2000), 1);
  EXPECT_EQ(AGS_read(p.client, nullptr, 0, 0), 5);
  EXPECT_EQ(AGS_read(p.client, nullptr, 0, 0), 5);
  char buf[8];
  EXPECT_EQ(AGS_read(p.client, buf, 5, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "12345");
  EXPECT_EQ(AGS_read(p.client, nullptr, 0, 0), 0);
}

TEST_F(SocketIo, LineReads) {
  struct Case {
    const char *sent;
    int size;
    int result;
    const char *line;  // with its terminating zero
    const char *left;  // still in incoming
  };
  const Case kCases[] = {
      {"abc\r\nxyz", 100, 3, "abc", "xyz"},
      {"abc\nxyz", 100, 3, "abc", "xyz"},
      {"\n", 100, 0, "", ""},
      {"\r\nrest", 100, 0, "", "rest"},
      // Longer than the buffer: size - 1 bytes and the zero; the rest stays.
      {"abcdefghij\nk", 5, 4, "abcd", "efghij\nk"},
      {"abcd\nk", 5, 4, "abcd", "k"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sent);
    ClientPair p;
    raw_send(p.peer, c.sent);
    while (incoming_of(p.client).size() < std::strlen(c.sent)) ASSERT_EQ(AGS_input(-1, 2000), 1);
    char buf[128];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(AGS_read(p.client, buf, c.size, AGS_READ_LINE), c.result);
    EXPECT_STREQ(buf, c.line);
    for (int i = c.size; i < static_cast<int>(sizeof buf); ++i) ASSERT_EQ(buf[i], '#') << i;
    EXPECT_EQ(incoming_of(p.client), c.left);
    AGS_close_socket(p.client);
  }
}

TEST_F(SocketIo, LineReadWaitsForTheLineFeedAcrossReceives) {
  ClientPair p;
  raw_send(p.peer, "hello\r");
  ASSERT_EQ(AGS_input(-1, 2000), 1);
  // Arrives while the read waits.
  raw_send(p.peer, "\nnext");
  char buf[32];
  EXPECT_EQ(AGS_read(p.client, buf, sizeof buf, AGS_READ_LINE), 5);
  EXPECT_STREQ(buf, "hello");
}

TEST_F(SocketIo, PeekDeliversInOrderAndConsumesNothing) {
  ClientPair p;
  raw_send(p.peer, "abc");
  ASSERT_EQ(AGS_input(-1, 2000), 1);
  raw_send(p.peer, "defg");
  char buf[8] = {};
  EXPECT_EQ(AGS_read(p.client, buf, -5, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  while (incoming_of(p.client).size() < 7) ASSERT_EQ(AGS_input(-1, 2000), 1);
  EXPECT_EQ(AGS_read(p.client, nullptr, 0, 0), 7);
  EXPECT_EQ(incoming_of(p.client), "abcdefg");
}

TEST_F(SocketIo, ReadEndsWithWhatArrivedWhenThePeerCloses) {
  ClientPair p(record_event);
  raw_send(p.peer, "1234");
  close(p.peer);
  p.peer = -1;
  char buf[16];
  EXPECT_EQ(AGS_read(p.client, buf, 10, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "1234");
  Connection *c = get(p.client);
  EXPECT_TRUE(c->flags & AGS_FLAG_PEER_CLOSED);
  EXPECT_EQ(AGS_get_last_error(p.client), AGS_ECONNABORTED);
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events().back(), std::make_pair(p.client, AGS_EVENT_CLOSED));
  EXPECT_EQ(AGS_read(p.client, buf, 10, 0), -1);
}

int g_timeout_result = 0;
int timeout_callback(AHandle h, int event) {
  record_event(h, event);
  return event == AGS_EVENT_TIMEOUT ? g_timeout_result : 0;
}

TEST_F(SocketIo, ReadTimeOuts) {
  struct Case {
    ReadReadyFunc callback;
    int callback_result;
    const char *arrives;
    int result;
  };
  const Case kCases[] = {
      {nullptr, 0, "", 0},
      {nullptr, 0, "xy", 2},
      {timeout_callback, 0, "xy", 2},
      {timeout_callback, 9, "xy", -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.arrives);
    events().clear();
    g_timeout_result = c.callback_result;
    ClientPair p(c.callback);
    int one = 1;
    AGS_control(p.client, AGS_CTL_SET_TIMEOUT, &one);
    if (*c.arrives) raw_send(p.peer, c.arrives);
    char buf[16];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(AGS_read(p.client, buf, 10, 0), c.result);
    long ms = elapsed_ms(t0);
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_TIMED_OUT);
    EXPECT_EQ(AGS_get_last_error(p.client), AGS_ETIMEDOUT);
    if (c.callback) {
      ASSERT_FALSE(events().empty());
      EXPECT_EQ(events().back(), std::make_pair(p.client, AGS_EVENT_TIMEOUT));
    }
    AGS_close_socket(p.client);
  }
}

// The blocking wait of a read: on a client connection the receive itself
// blocks (bounded by the connection's time-out), on an accepted one a poll
// comes first. A signal resumes either with the time left and the bytes
// still arrive; another failure ends the read with -1 and the error on the
// connection. (No spin: the bytes would be taken before the wait.)
TEST_F(SocketIo, ReadWaitFailures) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "0");
  struct Case {
    bool accepted;  // else a client connection
    int error;
    int result;
  };
  const Case kCases[] = {{false, EINTR, 2}, {false, ENOMEM, -1}, {false, EBADF, -1},
                         {true, EINTR, 2},  {true, ENOMEM, -1},  {true, EBADF, -1}};
  static int injected, failures;
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.accepted ? "accepted, " : "client, ") + std::strerror(c.error));
    injected = c.error;
    failures = 0;
    if (c.accepted) {
      layer().sys.poll = [](struct pollfd *fds, nfds_t n, int ms) {
        if (failures++ == 0) {
          errno = injected;
          return -1;
        }
        return ::poll(fds, n, ms);
      };
    } else {
      layer().sys.recv = [](int fd, void *buffer, size_t n, int flags) -> ssize_t {
        if (!(flags & MSG_DONTWAIT) && failures++ == 0) {
          errno = injected;
          return -1;
        }
        return ::recv(fd, buffer, n, flags);
      };
    }
    AHandle server = 0, conn = 0;
    int peer = -1;
    ClientPair p;
    if (c.accepted) {
      server = AGS_srv_make_conn(0, nullptr);
      peer = socktest::raw_connect(static_cast<unsigned short>(AGS_get_socket_port(server)));
      conn = AGS_accept_conn(server);
      ASSERT_NE(conn, 0u);
    } else {
      conn = p.client;
      peer = p.peer;
    }
    int limit = 100;
    AGS_control(conn, AGS_CTL_SET_TIMEOUT, &limit);
    raw_send(peer, "xy");
    char buf[4];
    EXPECT_EQ(AGS_read(conn, buf, 2, 0), c.result);
    EXPECT_GE(failures, 1);  // the failure was met
    if (c.result < 0) {
      EXPECT_EQ(AGS_get_last_error(conn), kelmo::socks::socket_error_number(c.error));
    }
    EXPECT_FALSE(get(conn)->flags & AGS_FLAG_TIMED_OUT);
    layer().sys.poll = ::poll;
    layer().sys.recv = ::recv;
    AGS_close_socket(conn);
    if (c.accepted) {
      close(peer);
      AGS_close_socket(server);
    }
  }
}

// A receive that must time out does so after the connection's time-out and
// with its error, whatever breaks into the blocking receive: a signal (the
// wait goes on for the time left), a socket made non-blocking behind the
// layer's back (the wait polls instead), or nothing.
TEST_F(SocketIo, ReadTimeOutHoldsWhateverBreaksIntoTheReceive) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "0");
  enum class Break { kNothing, kSignal, kNonBlocking };
  const Break kCases[] = {Break::kNothing, Break::kSignal, Break::kNonBlocking};
  static int interrupts;
  for (const Break b : kCases) {
    SCOPED_TRACE(static_cast<int>(b));
    interrupts = 0;
    if (b == Break::kSignal) {
      // Each blocking receive is cut short after 300 ms, as a signal would.
      layer().sys.recv = [](int fd, void *buffer, size_t n, int flags) -> ssize_t {
        if (flags & MSG_DONTWAIT) return ::recv(fd, buffer, n, flags);
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 300) == 0) {
          ++interrupts;
          errno = EINTR;
          return -1;
        }
        return ::recv(fd, buffer, n, flags);
      };
    }
    ClientPair p;
    int one = 1;
    AGS_control(p.client, AGS_CTL_SET_TIMEOUT, &one);
    if (b == Break::kNonBlocking) {
      int fd = -1;
      ASSERT_EQ(AGS_control(p.client, AGS_CTL_GET_SOCKET, &fd), 0);
      ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    }
    char buf[4];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(AGS_read(p.client, buf, 2, 0), 0);
    const long ms = elapsed_ms(t0);
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_TIMED_OUT);
    EXPECT_EQ(AGS_get_last_error(p.client), AGS_ETIMEDOUT);
    if (b == Break::kSignal) {
      EXPECT_GE(interrupts, 1);
    }
    // The next read still gets what comes.
    raw_send(p.peer, "ok");
    EXPECT_EQ(AGS_read(p.client, buf, 2, 0), 2);
    EXPECT_EQ(std::string(buf, 2), "ok");
    layer().sys.recv = ::recv;
    AGS_close_socket(p.client);
  }
}

// A socket handed out keeps no receive time-out of the layer's: whoever
// reads it directly blocks as on any socket.
TEST_F(SocketIo, HandedOutSocketHasNoReceiveTimeOut) {
  ClientPair p;
  int one = 1;
  AGS_control(p.client, AGS_CTL_SET_TIMEOUT, &one);
  raw_send(p.peer, "a");
  char c;
  ASSERT_EQ(AGS_read(p.client, &c, 1, 0), 1);
  int fd = -1;
  ASSERT_EQ(AGS_control(p.client, AGS_CTL_GET_SOCKET, &fd), 0);
  struct timeval tv = {7, 7};
  socklen_t len = sizeof tv;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
  EXPECT_EQ(tv.tv_sec, 0);
  EXPECT_EQ(tv.tv_usec, 0);
  AGS_close_socket(p.client);
}

// The spin before a blocking wait, watched through the receive and poll
// slots: a receive that must not wait is one try of a spin, a poll or a
// receive that blocks is the blocking wait (its time-out recorded). An action of the case runs at the
// first try or at the blocking wait, so that what the peer does falls into
// the wait the case is about.
struct SpinWatch {
  int tries = 0;
  std::vector<int> timeouts;  // of the blocking waits
  std::function<void()> at_spin, at_block;
  static SpinWatch *current;
  static void run(std::function<void()> &act) {
    if (!act) return;
    auto once = std::move(act);
    act = nullptr;
    once();
  }
  bool polled = false;  // the receive after a poll is no wait of its own
  static ssize_t recv(int fd, void *buffer, size_t n, int flags) {
    if (flags & MSG_DONTWAIT) {
      ++current->tries;
      run(current->at_spin);
    } else if (!(flags & MSG_PEEK) && !current->polled) {
      // A receive that blocks is the wait: its time-out is the socket's.
      struct timeval tv = {};
      socklen_t len = sizeof tv;
      ::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len);
      current->timeouts.push_back(static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000));
      run(current->at_block);
    }
    current->polled = false;
    return ::recv(fd, buffer, n, flags);
  }
  static int poll(struct pollfd *fds, nfds_t n, int ms) {
    current->timeouts.push_back(ms);
    current->polled = true;
    run(current->at_block);
    return ::poll(fds, n, ms);
  }
  int spins() const { return tries; }
  int blocks() const { return static_cast<int>(timeouts.size()); }
  // The machine counts as idle, whatever else runs on it, unless a case
  // says otherwise.
  static int idle() { return 1; }
  SpinWatch() {
    current = this;
    layer().sys.poll = poll;
    layer().sys.recv = recv;
    kelmo::socks::set_test_runnable(idle);
  }
  ~SpinWatch() {
    layer().sys.poll = ::poll;
    layer().sys.recv = ::recv;
    kelmo::socks::set_test_runnable(nullptr);
    current = nullptr;
  }
};
SpinWatch *SpinWatch::current = nullptr;

// A spin that finds nothing goes on into the blocking wait, which still
// gets the bytes; the wait after it blocks at once (the spin backs off),
// the one after that spins again. Data already there when the wait starts
// is found by the spin's first poll.
TEST_F(SocketIo, SpinThatFindsNothingBlocksAndBacksOff) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "200");
  if (kelmo::socks::spin_time_us() == 0) GTEST_SKIP() << "one CPU: no spins";
  ClientPair p;
  int limit = 5;
  AGS_control(p.client, AGS_CTL_SET_TIMEOUT, &limit);
  char buf[4];
  {
    SpinWatch w;
    w.at_block = [&] { raw_send(p.peer, "ab"); };
    EXPECT_EQ(AGS_read(p.client, buf, 2, 0), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_GE(w.spins(), 1);
    EXPECT_LE(w.spins(), kelmo::socks::kSpinPollsMax);
    ASSERT_EQ(w.blocks(), 1);
    EXPECT_GT(w.timeouts.back(), 4000);  // the connection's own limit (5 s), in ms
    EXPECT_LE(w.timeouts.back(), 5000);
  }
  {
    SpinWatch w;
    w.at_block = [&] { raw_send(p.peer, "cd"); };
    EXPECT_EQ(AGS_read(p.client, buf, 2, 0), 2);
    EXPECT_EQ(w.spins(), 0);
    EXPECT_EQ(w.blocks(), 1);
  }
  {
    SpinWatch w;
    raw_send(p.peer, "ef");
    EXPECT_EQ(AGS_read(p.client, buf, 2, 0), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(w.spins(), 1);
    EXPECT_EQ(w.blocks(), 0);
  }
  AGS_close_socket(p.client);
}

// With as many tasks ready to run as the process has CPUs, a wait does not
// spin: the peer needs the CPU to answer. With one to spare it spins again.
TEST_F(SocketIo, NoSpinWithoutACpuToSpare) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "200");
  if (kelmo::socks::spin_time_us() == 0) GTEST_SKIP() << "one CPU: no spins";
  ClientPair p;
  char buf[2];
  {
    SpinWatch w;
    kelmo::socks::set_test_runnable([] { return 4096; });
    raw_send(p.peer, "ab");
    EXPECT_EQ(AGS_read(p.client, buf, 2, 0), 2);
    EXPECT_EQ(w.spins(), 0);
    EXPECT_EQ(w.blocks(), 1);
  }
  {
    SpinWatch w;
    raw_send(p.peer, "cd");
    EXPECT_EQ(AGS_read(p.client, buf, 2, 0), 2);
    EXPECT_EQ(std::string(buf, 2), "cd");
    EXPECT_EQ(w.spins(), 1);
    EXPECT_EQ(w.blocks(), 0);
  }
  AGS_close_socket(p.client);
}

// A peer that goes while the wait spins: the read ends as it does after a
// blocking wait (what arrived, then -1), the connection marked closed and
// its callback told, and no blocking wait follows.
TEST_F(SocketIo, PeerThatClosesWhileTheReadSpins) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "1000");
  if (kelmo::socks::spin_time_us() == 0) GTEST_SKIP() << "one CPU: no spins";
  struct Case {
    const char *sent;
    int result;
  };
  const Case kCases[] = {{"", -1}, {"xyz", 3}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sent);
    events().clear();
    ClientPair p(record_event);
    SpinWatch w;
    w.at_spin = [&] {
      if (*c.sent) raw_send(p.peer, c.sent);
      close(p.peer);
      p.peer = -1;
    };
    char buf[8];
    EXPECT_EQ(AGS_read(p.client, buf, 5, 0), c.result);
    EXPECT_EQ(w.blocks(), 0);
    EXPECT_TRUE(get(p.client)->flags & AGS_FLAG_PEER_CLOSED);
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back(), std::make_pair(p.client, AGS_EVENT_CLOSED));
    AGS_close_socket(p.client);
  }
}

// No spin when it is switched off, nor with one CPU to run on (the peer
// could not answer meanwhile); the spin time is bounded.
TEST_F(SocketIo, SpinSettingAndOneCpu) {
  RUN_ALONE();
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const bool several = CPU_COUNT(&all) > 1;
  struct Case {
    const char *setting;  // null: the default (those come first: a value once set stays in the store)
    bool one_cpu;
    long us;  // the spin time with several CPUs
  };
  const Case kCases[] = {{nullptr, false, 50},   {nullptr, true, 0},       {"0", false, 0},
                         {"-5", false, 0},       {"100000", false, 1000},  {"300", true, 0},
                         {"300", false, 300}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "default") + (c.one_cpu ? ", one CPU" : ""));
    const long expected = several && !c.one_cpu ? c.us : 0;
    AGS_shutdown();
    if (c.setting)
      socktest::setting("AGS_SPIN_TIME", c.setting);
    else
      socktest::clear_settings();
    if (c.one_cpu) {
      cpu_set_t one;
      CPU_ZERO(&one);
      for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &all)) {
          CPU_SET(i, &one);
          break;
        }
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    }
    ASSERT_EQ(AGS_startup(), 1);
    EXPECT_EQ(kelmo::socks::spin_time_us(), expected);
    {
      ClientPair p;
      SpinWatch w;
      raw_send(p.peer, "q");
      char b;
      EXPECT_EQ(AGS_read(p.client, &b, 1, 0), 1);
      EXPECT_EQ(w.spins() > 0, expected > 0);
      AGS_close_socket(p.client);
    }
    if (c.one_cpu) {
      ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    }
  }
  socktest::clear_settings();
}

// The stamps of sends and receives are os_time's values, across a second's
// end and a clock set back.
struct timeval g_fake_now;
void fake_clock(struct timeval *now) { *now = g_fake_now; }

TEST_F(SocketIo, ConnectionTimeStampsAreTheTimeOfDay) {
  const struct timeval kTimes[] = {{1000000000, 0},      {1000000000, 994999}, {1000000000, 995000},
                                   {1000000001, 5000},   {1000003599, 999999}, {1000003600, 0},
                                   {999999999, 500000},  {1000000001, 990000}};
  kelmo::set_clock_source(fake_clock);
  for (const struct timeval &t : kTimes) {
    SCOPED_TRACE(t.tv_sec * 1000000L + t.tv_usec);
    g_fake_now = t;
    EXPECT_EQ(kelmo::socks::clock_time(), os_time());
  }
  kelmo::set_clock_source(nullptr);
}

TEST_F(SocketIo, TrashRemovesBytesAndEndsAfterATimeOutWithoutCallback) {
  ClientPair p;
  raw_send(p.peer, "0123456789");
  EXPECT_EQ(AGS_trash(p.client, 4), 0);
  while (incoming_of(p.client).size() < 6) ASSERT_EQ(AGS_input(-1, 2000), 1);
  EXPECT_EQ(incoming_of(p.client), "456789");
  int one = 1;
  AGS_control(p.client, AGS_CTL_SET_TIMEOUT, &one);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(AGS_trash(p.client, 100), -1);
  EXPECT_LT(elapsed_ms(t0), 3000);
  EXPECT_EQ(incoming_of(p.client), "456789");  // nothing removed
  EXPECT_EQ(AGS_get_last_error(p.client), AGS_ETIMEDOUT);

  // A callback's non-zero answer to the time-out is the result.
  g_timeout_result = 42;
  AGS_set_read_ready_func(p.client, timeout_callback);
  EXPECT_EQ(AGS_trash(p.client, 100), 42);
  // The peer closing ends the wait.
  close(p.peer);
  p.peer = -1;
  EXPECT_EQ(AGS_trash(p.client, 100), -1);
}

TEST_F(SocketIo, ListeningConnectionsCarryNoData) {
  AHandle server = AGS_srv_make_conn(0, nullptr);
  char buf[4];
  EXPECT_EQ(AGS_read(server, buf, 4, 0), -1);
  EXPECT_EQ(AGS_get_last_error(server), AGS_EBADF);
  EXPECT_EQ(AGS_flush(server, nullptr, nullptr), -1);
  EXPECT_EQ(AGS_trash(server, 1), -1);
  EXPECT_EQ(kelmo::socks::read_socket_to_incoming(server), -1);
}

TEST_F(SocketIo, FlushReportsDataThatArrivedMeanwhile) {
  ClientPair p;
  raw_send(p.peer, "incoming!");
  // Let the bytes reach our socket before the flush waits on it.
  usleep(50000);
  AGS_write(p.client, "out", 3);
  int received = -5, sent = -5;
  // The wait reads first, then sends: loop until nothing is pending.
  ASSERT_EQ(AGS_flush(p.client, &received, &sent), 0);
  EXPECT_EQ(sent, 3);
  EXPECT_GE(received, 0);
  EXPECT_EQ(raw_drain(p.peer), "out");
}

TEST_F(SocketIo, SendToAClosedPeerReleasesTheConnection) {
  ClientPair p(record_event);
  // Reset the connection from the peer's side.
  struct linger lg = {1, 0};
  setsockopt(p.peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  close(p.peer);
  p.peer = -1;
  usleep(50000);
  std::string block(1000, 'z');
  for (int i = 0; i < 50 && get(p.client); ++i) {
    AGS_write(p.client, block.data(), static_cast<int>(block.size()));
    AGS_write_flush(p.client, nullptr);
  }
  EXPECT_EQ(get(p.client), nullptr);
  EXPECT_EQ(AGS_write(p.client, "a", 1), -1);
}

TEST_F(SocketIo, WouldBlockSendsGiveUpAfterTheirTries) {
  ClientPair p;
  layer().sys.send = [](int, const void *, size_t, int) -> ssize_t {
    errno = EAGAIN;
    return -1;
  };
  socktest::setting("AGS_BLOCK_SLEEP_TIME", "1");
  AGS_write(p.client, "abc", 3);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(kelmo::socks::write_outgoing_to_socket(p.client, true), -1);
  EXPECT_EQ(AGS_get_last_error(p.client), AGS_EWOULDBLOCK);
  EXPECT_LT(elapsed_ms(t0), 2000);
  EXPECT_NE(get(p.client), nullptr);
  layer().sys.send = ::send;
}

TEST_F(SocketIo, InputPollsAndServesEveryConnection) {
  EXPECT_EQ(AGS_input(-1, 0), -1);  // no connection ever made
  ClientPair p(record_event);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(AGS_input(-1, 0), 0);
  EXPECT_LT(elapsed_ms(t0), 500);
  raw_send(p.peer, "data");
  EXPECT_EQ(AGS_input(-1, 2000), 1);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], std::make_pair(p.client, AGS_EVENT_DATA));
  EXPECT_EQ(incoming_of(p.client), "data");
  close(p.peer);
  p.peer = -1;
  EXPECT_EQ(AGS_input(-1, 2000), 1);
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1], std::make_pair(p.client, AGS_EVENT_CLOSED));
  EXPECT_EQ(get(p.client), nullptr);  // released
  // With no connection left the call is done at once.
  EXPECT_EQ(AGS_input(-1, 0), 1);
}

TEST_F(SocketIo, InputWaitsForTheExtraDescriptor) {
  ClientPair p(record_event);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  raw_send(p.peer, "first");
  // Served, but the call goes on until the pipe is ready or time is up.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(AGS_input(pipefd[0], 300), 0);
  EXPECT_GE(elapsed_ms(t0), 250);
  EXPECT_EQ(incoming_of(p.client), "first");
  ASSERT_EQ(write(pipefd[1], "x", 1), 1);
  EXPECT_EQ(AGS_input(pipefd[0], 2000), 1);
  close(pipefd[0]);
  close(pipefd[1]);
}

TEST_F(SocketIo, InputSelectFailures) {
  ClientPair p;
  struct Case {
    int error;
    int result;
  };
  const Case kCases[] = {{EINTR, 0}, {ENOMEM, -1}, {EBADF, -1}};
  static int injected;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.error);
    injected = c.error;
    layer().sys.select = [](int, fd_set *, fd_set *, fd_set *, timeval *) {
      errno = injected;
      return -1;
    };
    EXPECT_EQ(AGS_input(-1, 1000), c.result);
    if (c.result < 0) {
      EXPECT_EQ(AGS_get_last_error(0), kelmo::socks::socket_error_number(c.error));
    }
  }
  layer().sys.select = ::select;
}

TEST_F(SocketIo, RunDeliversAcceptDataAndCloseInOrder) {
  AHandle server = AGS_srv_make_conn(0, record_event);
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  int peer = socktest::raw_connect(port);
  raw_send(peer, "ping");
  close(peer);
  int counters[4] = {};
  for (int i = 0; i < 20 && (events().empty() || events().back().second != AGS_EVENT_CLOSED); ++i)
    ASSERT_GE(AGS_run(server, 200, counters), 0);
  ASSERT_EQ(events().size(), 3u);
  AHandle conn = events()[0].first;
  EXPECT_NE(conn, server);
  EXPECT_EQ(events()[0].second, AGS_EVENT_ACCEPTED);
  EXPECT_EQ(events()[1], std::make_pair(conn, AGS_EVENT_DATA));
  EXPECT_EQ(events()[2], std::make_pair(conn, AGS_EVENT_CLOSED));
  EXPECT_EQ(get(conn), nullptr);
  EXPECT_GT(counters[0], 0);
  EXPECT_GE(counters[0], counters[2]);
}

// More connections than the event loop's list keeps on the stack: each
// one's data and close still reach the callback.
TEST_F(SocketIo, RunServesManyConnections) {
  AHandle server = AGS_srv_make_conn(0, record_event);
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  constexpr int kPeers = 2 * kelmo::socks::kSnapshotRoom + 3;
  auto count = [](int event) {
    int n = 0;
    for (const auto &e : events()) n += e.second == event;
    return n;
  };
  // Each peer accepted before the next connects (the listen queue is short).
  std::vector<int> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(socktest::raw_connect(port));
    for (int k = 0; k < 100 && count(AGS_EVENT_ACCEPTED) <= i; ++k) ASSERT_GE(AGS_run(server, 20, nullptr), 0);
  }
  ASSERT_EQ(count(AGS_EVENT_ACCEPTED), kPeers);
  for (int peer : peers) {
    raw_send(peer, "x");
    close(peer);
  }
  for (int i = 0; i < 200 && count(AGS_EVENT_CLOSED) < kPeers; ++i) ASSERT_GE(AGS_run(server, 100, nullptr), 0);
  EXPECT_EQ(count(AGS_EVENT_ACCEPTED), kPeers);
  EXPECT_EQ(count(AGS_EVENT_DATA), kPeers);
  EXPECT_EQ(count(AGS_EVENT_CLOSED), kPeers);
}

int g_data_seen = 0;
int read_on_data(AHandle h, int event) {
  if (event == AGS_EVENT_DATA) {
    char buf[64];
    g_data_seen += AGS_read(h, buf, AGS_read(h, nullptr, 0, 0), 0);
  }
  return 0;
}

TEST_F(SocketIo, RunTimesOutAndEndsOnDataWithoutLimit) {
  g_data_seen = 0;
  AHandle server = AGS_srv_make_conn(0, read_on_data);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(AGS_run(server, 300, nullptr), 0);
  long ms = elapsed_ms(t0);
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 2000);
  EXPECT_EQ(AGS_run(server, 0, nullptr), 0);

  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  int peer = socktest::raw_connect(port);
  raw_send(peer, "hello");
  EXPECT_EQ(AGS_run(server, -1, nullptr), 1);
  EXPECT_EQ(g_data_seen, 5);
  close(peer);
}

// After a turn that served data the event loop spins before it sleeps:
// after one connection's data it tries that connection's receive, after
// several it selects with a zero time-out. A request sent at the spin's
// first try is served from the spin, and the loop's calls are watched to
// tell which wait found each request ('t' a receive try, 'z' a select with
// a zero time-out, 's' a select that may sleep).
struct LoopWatch {
  static std::string waits;
  static std::function<void()> at_spin;
  static void spin() {
    if (!at_spin) return;
    auto once = std::move(at_spin);
    at_spin = nullptr;
    once();
  }
  static int select(int n, fd_set *r, fd_set *w, fd_set *e, struct timeval *tv) {
    const bool zero = tv && tv->tv_sec == 0 && tv->tv_usec == 0;
    waits += zero ? 'z' : 's';
    if (zero) spin();
    return ::select(n, r, w, e, tv);
  }
  static ssize_t recv(int fd, void *buffer, size_t n, int flags) {
    if (flags & MSG_DONTWAIT) {
      waits += 't';
      spin();
    }
    return ::recv(fd, buffer, n, flags);
  }
};
std::string LoopWatch::waits;
std::function<void()> LoopWatch::at_spin;
std::vector<std::string> g_data_after;  // the waits seen before each data event
size_t g_arm_at = 0;                     // data events after which the spin's action is set
std::function<void()> g_action;
int note_spin_on_data(AHandle h, int event) {
  if (event == AGS_EVENT_DATA) {
    g_data_after.push_back(LoopWatch::waits);
    LoopWatch::waits.clear();
    char buf[64];
    AGS_read(h, buf, AGS_read(h, nullptr, 0, 0), 0);
    if (g_data_after.size() == g_arm_at) LoopWatch::at_spin = g_action;
  }
  return 0;
}

TEST_F(SocketIo, RunSpinsForTheNextRequestAfterServing) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "1000");
  if (kelmo::socks::spin_time_us() == 0) GTEST_SKIP() << "one CPU: no spins";
  struct Case {
    int peers;            // each has a request waiting when the loop starts
    const char *spun_by;  // the first wait that took part in finding the request sent at the spin
  };
  const Case kCases[] = {{1, "t"}, {2, "z"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.peers);
    g_data_after.clear();
    AHandle server = AGS_srv_make_conn(0, note_spin_on_data);
    unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
    std::vector<int> peers;
    for (int i = 0; i < c.peers; ++i) peers.push_back(socktest::raw_connect(port));
    // Accept them all first, then their requests wait together.
    std::vector<AHandle> accepted;
    while (accepted.size() < peers.size()) {
      AHandle a = AGS_accept_conn(server);
      ASSERT_NE(a, 0u);
      accepted.push_back(a);
    }
    for (int fd : peers) raw_send(fd, "first");
    g_arm_at = peers.size();
    g_action = [&] { raw_send(peers[0], "second"); };
    LoopWatch::waits.clear();
    layer().sys.select = LoopWatch::select;
    layer().sys.recv = LoopWatch::recv;
    kelmo::socks::set_test_runnable([] { return 1; });  // an idle machine
    EXPECT_EQ(AGS_run(server, 200, nullptr), 0);
    kelmo::socks::set_test_runnable(nullptr);
    layer().sys.select = ::select;
    layer().sys.recv = ::recv;
    LoopWatch::at_spin = nullptr;
    g_action = nullptr;
    ASSERT_EQ(g_data_after.size(), peers.size() + 1);
    EXPECT_EQ(g_data_after.front().substr(0, 1), "s");  // nothing served yet: no spin
    EXPECT_EQ(g_data_after.back().substr(0, 1), c.spun_by);
    EXPECT_EQ(g_data_after.back().find('s'), std::string::npos);  // found without a select that may sleep
    for (int fd : peers) close(fd);
    AGS_close_socket(server);
  }
}

// One peer whose next request is always there when the loop spins for it
// does not keep another peer's request waiting: the loop looks at every
// connection again after a bounded number of turns served by the spin.
struct BusyPeers {
  static int a, b;          // the test's ends of the two connections
  static AHandle a_conn;    // the loop's end of the busy one
  static int a_served;      // requests of a served
  static int a_before_b;    // requests of a served before b's (-1: b not yet)
  static int on_data(AHandle h, int event) {
    if (event != AGS_EVENT_DATA) return 0;
    char buf[256];
    AGS_read(h, buf, AGS_read(h, nullptr, 0, 0), 0);
    if (h != a_conn) {
      if (a_before_b < 0) a_before_b = a_served;
      return 0;
    }
    ++a_served;
    if (a_served == 10) raw_send(b, "b");  // arrives while the loop spins for a
    if (a_served < 400) raw_send(a, "a");
    return 0;
  }
};
int BusyPeers::a = -1;
int BusyPeers::b = -1;
AHandle BusyPeers::a_conn = 0;
int BusyPeers::a_served = 0;
int BusyPeers::a_before_b = -1;

// Runs the loop for 300 ms with a and b connected, a's first request sent:
// a is served 400 times, b's one request within the bound of turns served
// by a's own receive.
void serve_busy_and_other_peer() {
  AHandle server = AGS_srv_make_conn(0, BusyPeers::on_data);
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  BusyPeers::a = socktest::raw_connect(port);
  BusyPeers::a_conn = AGS_accept_conn(server);
  BusyPeers::b = socktest::raw_connect(port);
  ASSERT_NE(AGS_accept_conn(server), 0u);
  BusyPeers::a_served = 0;
  BusyPeers::a_before_b = -1;
  raw_send(BusyPeers::a, "a");
  EXPECT_EQ(AGS_run(server, 300, nullptr), 0);
  EXPECT_EQ(BusyPeers::a_served, 400);
  EXPECT_GE(BusyPeers::a_before_b, 10);
  EXPECT_LE(BusyPeers::a_before_b, 10 + kelmo::socks::kDirectTurnsMax + 1);
  close(BusyPeers::a);
  close(BusyPeers::b);
  AGS_close_socket(server);
}

TEST_F(SocketIo, RunServesAnotherPeerWhileOneKeepsTheSpinBusy) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "1000");
  if (kelmo::socks::spin_time_us() == 0) GTEST_SKIP() << "one CPU: no spins";
  kelmo::socks::set_test_runnable([] { return 1; });  // an idle machine: every wait spins
  serve_busy_and_other_peer();
  kelmo::socks::set_test_runnable(nullptr);
}

// Without spins (one CPU, or none to spare) the loop tries the receive of
// the one connection it served once before it selects: the same bound
// keeps the other peer from waiting behind the busy one.
TEST_F(SocketIo, RunWithoutSpinsServesAnotherPeerWhileOneKeepsItBusy) {
  RUN_ALONE();
  socktest::setting("AGS_SPIN_TIME", "0");
  serve_busy_and_other_peer();
}

// A loop kept busy by one peer that sends its next request as soon as the
// last was served: no pass between the first and the last request arms a
// timer shorter than a millisecond (each would be programmed into the
// clock hardware and cancelled again); the loop's first pass, with nothing
// served yet, still polls for 500 microseconds.
struct TimerWatch {
  static std::vector<long> waits_us;  // each select's time-out (-1: none)
  static std::vector<size_t> at_data;  // how many selects came before each data event
  static int peer;
  static int select(int n, fd_set *r, fd_set *w, fd_set *e, struct timeval *tv) {
    waits_us.push_back(tv ? static_cast<long>(tv->tv_sec) * 1000000 + tv->tv_usec : -1);
    return ::select(n, r, w, e, tv);
  }
  static int on_data(AHandle h, int event) {
    if (event != AGS_EVENT_DATA) return 0;
    at_data.push_back(waits_us.size());
    char buf[64];
    AGS_read(h, buf, AGS_read(h, nullptr, 0, 0), 0);
    if (at_data.size() < 5) raw_send(peer, "next");
    return 0;
  }
};
std::vector<long> TimerWatch::waits_us;
std::vector<size_t> TimerWatch::at_data;
int TimerWatch::peer = -1;

// Runs the loop for 300 ms, without spins (every wait is a select), with
// the peer's first request sent: the peer is served five times.
void serve_peer_with_selects_watched() {
  socktest::setting("AGS_SPIN_TIME", "0");
  TimerWatch::waits_us.clear();
  TimerWatch::at_data.clear();
  AHandle server = AGS_srv_make_conn(0, TimerWatch::on_data);
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  TimerWatch::peer = socktest::raw_connect(port);
  ASSERT_NE(AGS_accept_conn(server), 0u);
  raw_send(TimerWatch::peer, "first");
  layer().sys.select = TimerWatch::select;
  EXPECT_EQ(AGS_run(server, 300, nullptr), 0);
  layer().sys.select = ::select;
  EXPECT_EQ(TimerWatch::at_data.size(), 5u);
  close(TimerWatch::peer);
  AGS_close_socket(server);
}

TEST_F(SocketIo, BusyRunArmsNoShortTimer) {
  serve_peer_with_selects_watched();
  ASSERT_EQ(TimerWatch::at_data.size(), 5u);
  ASSERT_GE(TimerWatch::waits_us.size(), TimerWatch::at_data.back());
  EXPECT_EQ(TimerWatch::waits_us.front(), 500);  // nothing served yet
  for (size_t i = TimerWatch::at_data.front(); i < TimerWatch::at_data.back(); ++i) {
    SCOPED_TRACE(i);
    const long us = TimerWatch::waits_us[i];
    EXPECT_TRUE(us == 0 || us >= 1000) << us;
  }
}

// Without spins, a peer whose next request is there when the loop has
// served the last one is served by its receive alone: no select between
// its first and its last request (each would cost a system call more than
// the receive that follows it).
TEST_F(SocketIo, RunTakesAWaitingNextRequestWithoutASelect) {
  serve_peer_with_selects_watched();
  ASSERT_EQ(TimerWatch::at_data.size(), 5u);
  EXPECT_GE(TimerWatch::at_data.front(), 1u);  // the first request was found by a select
  EXPECT_EQ(TimerWatch::at_data.back(), TimerWatch::at_data.front());
}

TEST_F(SocketIo, RunNeedsAConnectionOwnedByTheHandle) {
  ClientPair p;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(AGS_run(p.client, 1000, nullptr), -1);
  EXPECT_EQ(AGS_run(p.client + 500, 1000, nullptr), -1);
  EXPECT_LT(elapsed_ms(t0), 500);
}

TEST_F(SocketIo, RunSendsPendingOutputOfItsConnections) {
  AHandle server = AGS_srv_make_conn(0, nullptr);
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  int peer = socktest::raw_connect(port);
  AHandle conn = AGS_accept_conn(server);
  ASSERT_NE(conn, 0u);
  AGS_write(conn, "reply", 5);
  EXPECT_EQ(AGS_run(server, 50, nullptr), 0);
  EXPECT_EQ(raw_drain(peer), "reply");
  close(peer);
}

long g_now = 120000000;  // 12:00:00.00
long test_clock() { return g_now; }

TEST_F(SocketIo, SocketActivityAndTheKeepAliveThreshold) {
  kelmo::socks::set_test_clock(test_clock);
  ClientPair p(record_event);
  EXPECT_EQ(AGS_verify_socket_activity(p.client), 1);  // plain mode, silent
  EXPECT_EQ(AGS_get_last_error(p.client), AGS_ETIMEDOUT);
  get(p.client)->flags |= AGS_FLAG_REMOTE;
  struct Case {
    const char *interval;  // seconds
    long silent;           // hundredths since the last receive
    int alive;
  };
  const Case kCases[] = {
      {"10", 900, 1},     {"10", 1000, 0},     {"400", 30000, 1},  {"400", 50000, 0},
      {"600", 59999, 1},  {"600", 60000, 0},   {"0", 900000, 1},   {"-5", 900000, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.interval) + " " + std::to_string(c.silent));
    setenv("TC_CHECK_ALIVE_INTERVAL", c.interval, 1);
    get(p.client)->last_receive_time = 120000000;
    // HHMMSShh of 12:00:00.00 plus the silence.
    long h = c.silent;
    g_now = 120000000 + (h / 360000) * 1000000 + (h / 6000 % 60) * 10000 + (h / 100 % 60) * 100 + h % 100;
    EXPECT_EQ(AGS_verify_socket_activity(p.client), c.alive);
  }
  unsetenv("TC_CHECK_ALIVE_INTERVAL");
  close(p.peer);
  p.peer = -1;
  EXPECT_EQ(AGS_verify_socket_activity(p.client), 0);
  EXPECT_EQ(events().back(), std::make_pair(p.client, AGS_EVENT_CLOSED));
}

// Puts a connection into remote mode without negotiation, with the buffers a
// plain send needs (no compression, no encryption).
void force_remote(AHandle h, bool initiator) {
  Connection *c = get(h);
  c->flags |= AGS_FLAG_REMOTE | (initiator ? AGS_FLAG_INITIATOR : 0);
  c->pending_outgoing = ASTRINGNew("Outgoing App Data", 128, __FILE__, __LINE__, nullptr);
  c->raw_incoming = ASTRINGNew("Incoming Raw Data", 128, __FILE__, __LINE__, nullptr);
}

TEST_F(SocketIo, KeepAliveOfRemoteConnections) {
  kelmo::socks::set_test_clock(test_clock);
  g_now = 120000000;
  ClientPair initiator(record_event);
  ClientPair responder(record_event);
  force_remote(initiator.client, true);
  force_remote(responder.client, false);
  for (AHandle h : {initiator.client, responder.client}) {
    get(h)->ping_time = 10;
    get(h)->last_send_time = 120000000;
    get(h)->last_receive_time = 120000000;
  }
  struct Step {
    long now;
    bool alert_sent;
    bool responder_alive;
  };
  const Step kSteps[] = {
      {120001000, false, true},  // 10 s: not more than the ping time
      {120001001, true, true},   // just over 10 s without a send
      {120002001, false, false}, // over 20 s without a receive
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.now);
    g_now = s.now;
    AGS_verify_all();
    std::string got = raw_drain(initiator.peer, 100);
    EXPECT_EQ(got, s.alert_sent ? std::string("\x18\x4b") : std::string());
    EXPECT_EQ(get(responder.client) != nullptr, s.responder_alive);
  }
  EXPECT_EQ(events().back(), std::make_pair(responder.client, AGS_EVENT_CLOSED));
  EXPECT_NE(get(initiator.client), nullptr);
}

TEST_F(SocketIo, RemoteWritesBecomeApplicationDataRecords) {
  ClientPair p;
  force_remote(p.client, true);
  std::string data(20000, 'r');
  EXPECT_EQ(AGS_write(p.client, data.data(), 20000), 20000);
  std::string wire = raw_drain(p.peer);
  ASSERT_EQ(wire.size(), 16005u);
  EXPECT_EQ(wire.substr(0, 5), std::string("\x1a\x3e\x80\x00\x00", 5));
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  wire = raw_drain(p.peer);
  ASSERT_EQ(wire.size(), 4005u);
  EXPECT_EQ(wire.substr(0, 5), std::string("\x1a\x0f\xa0\x00\x01", 5));
  int remote = 0;
  AGS_control(p.client, AGS_CTL_IS_REMOTE, &remote);
  EXPECT_EQ(remote, 1);
  int on = 1;
  EXPECT_EQ(AGS_control(p.client, AGS_CTL_REMOTE, &on), 2);  // already on
}

// Accepted sockets do not block: a peer that does not read makes the sends
// give up after their tries, and the connection stays usable.
TEST_F(SocketIo, WritesToAPeerThatDoesNotReadGiveUpOnAcceptedSockets) {
  socktest::setting("AGS_BLOCK_SLEEP_TIME", "2");
  AHandle server = AGS_srv_make_conn(0, nullptr);
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  int peer = socktest::raw_connect(port);
  AHandle conn = AGS_accept_conn(server);
  ASSERT_NE(conn, 0u);
  int one = 1;
  AGS_control(conn, AGS_CTL_SET_TIMEOUT, &one);
  std::string block(16000, 'q');
  int result = 0;
  long total = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000 && result >= 0; ++i) {
    result = AGS_write(conn, block.data(), static_cast<int>(block.size()));
    if (result > 0) total += result;
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(AGS_get_last_error(conn), AGS_EWOULDBLOCK);
  EXPECT_LT(elapsed_ms(t0), 10000);
  ASSERT_NE(get(conn), nullptr);
  // What was taken arrives once the peer reads (the failed call may have
  // buffered part of its block before it gave up).
  std::string got;
  for (int i = 0; i < 200 && (got.size() < static_cast<size_t>(total) || kelmo::socks::pending_output(get(conn))); ++i) {
    got += raw_drain(peer, 50);
    AGS_write_flush(conn, nullptr);
  }
  got += raw_drain(peer, 50);
  EXPECT_GE(got.size(), static_cast<size_t>(total));
  EXPECT_LE(got.size(), static_cast<size_t>(total) + block.size());
  EXPECT_EQ(got.find_first_not_of('q'), std::string::npos);
  close(peer);
}

}  // namespace
