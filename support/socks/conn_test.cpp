// Tests of the socket layer's connections: start-up counting, making and
// accepting on loopback, the reserve, release, control options, errors,
// traces and the statistics report.
#include <fcntl.h>
#include <netdb.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/testkit.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using kelmo::socks::Connection;
using kelmo::socks::get;
using kelmo::socks::layer;
using kelmo::socks::Layer;
using socktest::ClientPair;
using socktest::events;
using socktest::record_event;

// Each test runs between one AGS_startup and one AGS_shutdown. A test that ends the layer itself
// must start it again, or the handles and settings TearDown expects are gone. dir_ is a member, so
// it is built before SetUp and destroyed after TearDown, and outlives the layer's last writes.
class Sockets : public ::testing::Test {
 protected:
  void SetUp() override {
    socktest::clear_settings();
    // A fatal failure here makes the test framework skip the test body but still run TearDown,
    // where a surplus AGS_shutdown just returns 0.
    ASSERT_EQ(AGS_startup(), 1);
  }
  void TearDown() override { AGS_shutdown(); }
  socktest::ScratchDir dir_;
};

// Uses no fixture because the count must begin at zero. The calls take it 0, 1, 2, 1, 0, and a
// surplus end must not push it below zero, or the later start would not bring the layer up.
TEST(SocketLayer, StartsAndEndsByCount) {
  EXPECT_EQ(AGS_shutdown(), 0);  // never started
  EXPECT_EQ(AGS_startup(), 1);
  EXPECT_EQ(AGS_startup(), 1);
  EXPECT_EQ(AGS_shutdown(), 1);
  // Still running: a server can be made.
  AHandle s = AGS_srv_make_conn(0, nullptr);
  EXPECT_NE(s, 0u);
  // Both ends return 1, so the result does not tell the last one from an earlier one. The handle
  // look-up that follows is what shows the difference.
  EXPECT_EQ(AGS_shutdown(), 1);
  // The last end closed the server and took the handle type away.
  EXPECT_EQ(get(s), nullptr);
  EXPECT_EQ(AGS_shutdown(), 0);
  // And the layer may start again.
  EXPECT_EQ(AGS_startup(), 1);
  EXPECT_NE(AGS_srv_make_conn(0, nullptr), 0u);
  EXPECT_EQ(AGS_shutdown(), 1);
}

TEST(SocketLayer, HostNameBeforeStartUpIsNotStarted) {
  char buf[64];
  // Filling the buffer with 'x' proves that the zero found at buf[0] was written by the failing
  // call.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(AGS_gethostname(buf, sizeof buf), AGS_NOTINITIALISED);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(AGS_srv_make_conn(0, nullptr), 0u);
  // No connection exists to hold the error of a failed make, so it is kept on the layer and read
  // with handle 0.
  EXPECT_EQ(AGS_get_last_error(0), AGS_NOTINITIALISED);
  AGS_startup();
  EXPECT_EQ(AGS_gethostname(buf, sizeof buf), 0);
  EXPECT_GT(std::strlen(buf), 0u);
  AGS_shutdown();
  EXPECT_EQ(AGS_gethostname(buf, sizeof buf), AGS_NOTINITIALISED);
}

TEST_F(Sockets, ServerAcceptsClientOnLoopback) {
  // The event log is shared between tests, so it is emptied before the exact count of one event is
  // checked below.
  events().clear();
  AHandle server = AGS_srv_make_conn(0, record_event);
  ASSERT_NE(server, 0u);
  int port = AGS_get_socket_port(server);
  ASSERT_GT(port, 0);
  int option = 5;
  // Must come before the accept, because the accepted connection takes its time-out from the
  // listening one at that moment: 5 seconds are stored as 500 hundredths.
  ASSERT_EQ(AGS_control(server, AGS_CTL_SET_TIMEOUT, &option), 0);

  // One thread can connect first and accept afterwards, because the kernel completes the
  // connection on the listening socket's queue without waiting for accept.
  AHandle client = AGS_clnt_make_conn(static_cast<unsigned short>(port), "127.0.0.1", nullptr);
  ASSERT_NE(client, 0u);
  EXPECT_EQ(AGS_get_last_error(client), 0);
  AHandle accepted = AGS_accept_conn(server);
  ASSERT_NE(accepted, 0u);

  // The listening connection's callback got the new handle with event 3.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], std::make_pair(accepted, AGS_EVENT_ACCEPTED));
  Connection *a = get(accepted);
  EXPECT_EQ(a->owner, server);
  // A listening connection is its own owner, while an accepted one names the listening handle.
  // That is how the two kinds can be told apart.
  EXPECT_EQ(get(server)->owner, server);
  EXPECT_EQ(a->callback, record_event);
  EXPECT_EQ(a->timeout, 500);  // taken from the listening connection
  EXPECT_EQ(a->ping_time, -1);
  // Accepted sockets are switched to non-blocking mode, while a client's socket stays blocking
  // once it is connected.
  EXPECT_TRUE(fcntl(a->socket, F_GETFL) & O_NONBLOCK);
  EXPECT_FALSE(fcntl(get(client)->socket, F_GETFL) & O_NONBLOCK);

  int fd = -1;
  EXPECT_EQ(AGS_control(client, AGS_CTL_GET_SOCKET, &fd), 0);
  EXPECT_EQ(fd, get(client)->socket);

  char addr[32];
  AGS_socketaddr(accepted, addr, sizeof addr);
  EXPECT_STREQ(addr, "127.0.0.1");
  // Cut to size - 1 characters.
  char small[4];
  AGS_socketaddr(accepted, small, sizeof small);
  EXPECT_STREQ(small, "127");
  // The accepted peer's port is the client's local port.
  int cport = AGS_get_socket_port(client);
  EXPECT_GT(cport, 0);
  // Had the call reported the remote end for a client, it would have returned the listening port.
  EXPECT_NE(cport, port);
}

TEST_F(Sockets, ClientFailuresLeaveTheMappedErrorOnTheLayer) {
  // A port nobody listens on: bound, then closed.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  // The port in sa was zero, so bind let the kernel choose a free one. getsockname reads that
  // number back before the socket is closed.
  getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
  close(fd);
  EXPECT_EQ(AGS_clnt_make_conn(ntohs(sa.sin_port), "127.0.0.1", nullptr), 0u);
  EXPECT_EQ(AGS_get_last_error(0), AGS_ECONNREFUSED);

  // A name that does not resolve (the look-up is replaced, so nothing leaves
  // this machine).
  layer().sys.gethostbyname = [](const char *) -> hostent * { return nullptr; };
  EXPECT_EQ(AGS_clnt_make_conn(80, "no-such-host.invalid", nullptr), 0u);
  EXPECT_EQ(AGS_get_last_error(0), AGS_EOTHER);
  int n = 0;
  // The traversal returns nothing, so the callback counts through the argument pointer. A function
  // pointer cannot carry captures, hence the cast.
  AGS_traverse_sockets([](AHandle, void *arg) { ++*static_cast<int *>(arg); }, &n);
  EXPECT_EQ(n, 0);  // failed makes leave no connection behind
}

TEST_F(Sockets, BindFailureFreesTheHandle) {
  AHandle first = AGS_srv_make_conn(0, nullptr);
  int port = AGS_get_socket_port(first);
  // The first server still holds the port, so the second bind must fail. The count below must then
  // be 1: the first server alone, with no half-made connection left.
  EXPECT_EQ(AGS_srv_make_conn(static_cast<unsigned short>(port), nullptr), 0u);
  EXPECT_EQ(AGS_get_last_error(0), AGS_EADDRINUSE);
  int n = 0;
  AGS_traverse_sockets([](AHandle, void *arg) { ++*static_cast<int *>(arg); }, &n);
  EXPECT_EQ(n, 1);
}

TEST_F(Sockets, BadHandlesAreRefused) {
  AHandle server = AGS_srv_make_conn(0, nullptr);
  AHandle bad = server + 1000;
  // Two kinds of wrong handle are tried: a number far from the one just issued, and a live handle
  // of another type. The second would get past a check for mere existence.
  AHandle not_a_socket = ASTRINGNew("test", 8, __FILE__, __LINE__, nullptr);
  for (AHandle h : {bad, not_a_socket}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(AGS_get_last_error(h), 0);
    EXPECT_EQ(AGS_get_user_data(h), 0);
    // The value comes back even though nothing was stored, so a caller cannot detect a bad handle
    // from this result. The following read returns 0 and shows that nothing was kept.
    EXPECT_EQ(AGS_set_user_data(h, 77), 77);
    EXPECT_EQ(AGS_get_user_data(h), 0);
    EXPECT_EQ(AGS_dup_socket(h, 4), -1);
    EXPECT_EQ(AGS_get_socket_port(h), -1);
    EXPECT_EQ(AGS_get_last_error(0), AGS_ENOTSOCK);
    // Clears the error left by AGS_get_socket_port, so that the next check proves
    // AGS_set_read_ready_func sets it itself.
    layer().last_error = 0;
    EXPECT_EQ(AGS_set_read_ready_func(h, record_event), nullptr);
    EXPECT_EQ(AGS_get_last_error(0), AGS_ENOTSOCK);
    int v = 3;
    for (int option : {AGS_CTL_READ_SEED, AGS_CTL_WRITE_SEED, AGS_CTL_CLEAR_CRYPT,
                       AGS_CTL_SET_TIMEOUT, AGS_CTL_GET_TIMEOUT, AGS_CTL_REMOTE}) {
      SCOPED_TRACE(option);
      EXPECT_EQ(AGS_control(h, option, &v), 1);
    }
    EXPECT_EQ(AGS_close_socket(h), 1);
    // Starts non-empty so that the empty string below must have been written by AGS_socketaddr.
    char buf[8] = "xxxxxxx";
    AGS_socketaddr(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(AGS_write(h, "a", 1), -1);
    EXPECT_EQ(AGS_read(h, buf, 4, 0), -1);
    EXPECT_EQ(AGS_flush(h, nullptr, nullptr), -1);
    EXPECT_EQ(AGS_verify_socket_activity(h), 0);
  }
  EXPECT_TRUE(AStringIsValid(not_a_socket));  // not closed as a connection
  ASTRINGDelete(not_a_socket, __FILE__, __LINE__);
  // Unknown options do nothing; option 2 too.
  EXPECT_EQ(AGS_control(server, 2, nullptr), 0);
  EXPECT_EQ(AGS_control(server, 99, nullptr), 0);
}

TEST_F(Sockets, UserDataCallbackAndTimeOutOptions) {
  ClientPair p;
  ASSERT_NE(p.client, 0u);
  EXPECT_EQ(AGS_set_user_data(p.client, 1234567L), 1234567L);
  EXPECT_EQ(AGS_get_user_data(p.client), 1234567L);
  // Each call returns the callback it replaces: null at first, then record_event when null is put
  // back.
  EXPECT_EQ(AGS_set_read_ready_func(p.client, record_event), nullptr);
  EXPECT_EQ(AGS_set_read_ready_func(p.client, nullptr), record_event);

  struct Case {
    int seconds;
    int stored;  // hundredths
    int read_back;
  };
  // Seconds are stored as hundredths and divided by 100 when read. A negative value becomes 0.
  // 2147483647 times 100 does not fit an int, so the stored value stops at 2147483647 and reads
  // back as 21474836.
  const Case kCases[] = {{5, 500, 5}, {0, 0, 0}, {-3, 0, 0}, {2147483647, 2147483647, 21474836}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.seconds);
    int v = c.seconds;
    EXPECT_EQ(AGS_control(p.client, AGS_CTL_SET_TIMEOUT, &v), 0);
    EXPECT_EQ(get(p.client)->timeout, c.stored);
    int out = -1;
    EXPECT_EQ(AGS_control(p.client, AGS_CTL_GET_TIMEOUT, &out), 0);
    EXPECT_EQ(out, c.read_back);
  }
  int remote = -1;
  EXPECT_EQ(AGS_control(p.client, AGS_CTL_IS_REMOTE, &remote), 0);
  EXPECT_EQ(remote, 0);
  int off = 0;
  EXPECT_EQ(AGS_control(p.client, AGS_CTL_REMOTE, &off), 2);  // already off
}

TEST_F(Sockets, SharedMarkAndEncryptionKeys) {
  ClientPair p;
  AHandle seed = ASTRINGNew("seed", 16, __FILE__, __LINE__, nullptr);
  ASTRINGAppend(seed, "some host user 12345678.1234", __FILE__, __LINE__, nullptr);
  struct Case {
    int flag;
    int mark_after;
  };
  // Going through set and clear twice shows that the mark moves both ways. Since either flag drops
  // the encryption, the keys are set up anew in each round; otherwise the zero checks would prove
  // nothing after the first.
  const Case kCases[] = {{1, 1}, {2, 0}, {1, 1}, {2, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.flag);
    EXPECT_EQ(AGS_control(p.client, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(seed)), 0);
    EXPECT_EQ(AGS_control(p.client, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(seed)), 0);
    Connection *conn = get(p.client);
    EXPECT_NE(conn->read_key, 0u);
    EXPECT_NE(conn->write_key, 0u);
    EXPECT_NE(conn->cipher, 0u);
    EXPECT_EQ(AGS_dup_socket(p.client, c.flag), 0);
    // Flag 4 just reads the mark, so it can follow the change without disturbing it.
    EXPECT_EQ(AGS_dup_socket(p.client, 4), c.mark_after);
    EXPECT_EQ(conn->read_key, 0u);
    EXPECT_EQ(conn->write_key, 0u);
    EXPECT_EQ(conn->cipher, 0u);
  }
  // Seeds must be strings.
  EXPECT_EQ(AGS_control(p.client, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(p.client)), 1);
  EXPECT_EQ(AGS_control(p.client, AGS_CTL_READ_SEED, nullptr), 1);
  EXPECT_EQ(AGS_control(p.client, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(seed)), 0);
  EXPECT_EQ(AGS_control(p.client, AGS_CTL_CLEAR_CRYPT, nullptr), 0);
  EXPECT_EQ(get(p.client)->write_key, 0u);
  ASTRINGDelete(seed, __FILE__, __LINE__);
}

TEST(SocketErrors, SystemErrorsMapToSocketNumbers) {
  struct Case {
    int system;
    int number;
  };
  // The last three entries, ENOENT, ECONNRESET and 0, share the catch-all 10102. The test pins
  // that a reset gets no number of its own from this function.
  const Case kCases[] = {{EINTR, 10004},      {EBADF, 10009},        {EACCES, 10013},
                         {EINVAL, 10022},     {EMFILE, 10024},       {EPIPE, 10032},
                         {EAGAIN, 10035},     {EADDRINUSE, 10048},   {ECONNREFUSED, 10061},
                         {ENOENT, 10102},     {ECONNRESET, 10102},   {0, 10102}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.system);
    EXPECT_EQ(kelmo::socks::socket_error_number(c.system), c.number);
  }
  EXPECT_EQ(AGS_fd_setsize(), 1024);
}

TEST_F(Sockets, ErrorOnAPeerClosedConnectionTellsTheCallback) {
  ClientPair p(record_event);
  // Emptied after the pair is made, so that events from setting it up do not count towards the
  // single one expected.
  events().clear();
  get(p.client)->flags |= AGS_FLAG_PEER_CLOSED;
  // One call does three things checked here: it returns the mapped number, stores it on the
  // connection and, with the peer-closed flag set, runs the callback with the closed event.
  EXPECT_EQ(kelmo::socks::map_socket_error(p.client, EPIPE), AGS_EPIPE);
  EXPECT_EQ(AGS_get_last_error(p.client), AGS_EPIPE);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], std::make_pair(p.client, AGS_EVENT_CLOSED));
}

TEST_F(Sockets, ServerReserveKeepsLowDescriptorsForAccepts) {
  // Set after the layer has started but before the first server is made; the reserve is checked
  // right after that server exists.
  socktest::setting("AGS_SERVER_SOCKET_RESERVE", "3");
  AHandle server = AGS_srv_make_conn(0, nullptr);
  ASSERT_NE(server, 0u);
  Layer &L = layer();
  ASSERT_EQ(L.reserve_count, 3);
  // Copied now because the entries become -1 as accepts give them up, and the old numbers are
  // needed for the comparison below.
  const int held[3] = {L.reserve[0], L.reserve[1], L.reserve[2]};
  for (int fd : held) {
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  int peers[3];
  AHandle acc[3];
  // The first two accepts each give up one of entries 1 and 2; the third none.
  const int open_after[3][3] = {{1, 0, 1}, {1, 0, 0}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The peer's own descriptor is opened before the accept, while the reserve is still held, so
    // it cannot take the low number the accept is about to free.
    peers[i] = socktest::raw_connect(port);
    acc[i] = AGS_accept_conn(server);
    ASSERT_NE(acc[i], 0u);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(L.reserve[e] >= 0, open_after[i][e] == 1) << e;
  }
  // Entry 0 stays; the accepted sockets took the low numbers given up.
  EXPECT_EQ(L.reserve[0], held[0]);
  EXPECT_TRUE(get(acc[0])->socket == held[1] || get(acc[0])->socket == held[2]);
  // Each release refills one empty entry.
  AGS_close_socket(acc[0]);
  // Refilling goes from the lowest empty entry upwards: the first release fills entry 1 and leaves
  // entry 2 at -1, and the second release fills entry 2.
  EXPECT_GE(L.reserve[1], 0);
  EXPECT_EQ(L.reserve[2], -1);
  AGS_close_socket(acc[1]);
  EXPECT_GE(L.reserve[2], 0);
  // Read again because refilled entries may hold different numbers from those in held.
  const int now_held[3] = {L.reserve[0], L.reserve[1], L.reserve[2]};
  for (int fd : peers) close(fd);
  AGS_shutdown();
  for (int fd : now_held) EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd;
  AGS_startup();  // for TearDown
}

TEST_F(Sockets, ReserveIsCappedAtTheSelectSetSize) {
  socktest::setting("AGS_SERVER_SOCKET_RESERVE", "2000");
  struct rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  // Holding 1024 descriptors needs a soft limit somewhat above that. A process may raise its soft
  // limit up to the hard one without privilege, and the change lasts for the rest of the process.
  if (rl.rlim_cur < 1100 && rl.rlim_max >= 1100) {
    rl.rlim_cur = 1100;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  ASSERT_NE(AGS_srv_make_conn(0, nullptr), 0u);
  EXPECT_EQ(layer().reserve_count, 1024);
}

TEST_F(Sockets, ReleaseSendsPendingOutputAndClosesTheSocket) {
  ClientPair p;
  ASSERT_EQ(AGS_write(p.client, "pending bytes", 13), 13);
  // The number must be noted before the release, since the connection can no longer be looked up
  // afterwards.
  int fd = get(p.client)->socket;
  EXPECT_EQ(AGS_close_socket(p.client), 1);
  EXPECT_EQ(get(p.client), nullptr);
  EXPECT_EQ(socktest::raw_drain(p.peer), "pending bytes");
  EXPECT_TRUE(socktest::raw_sees_eof(p.peer, 100));
  // A failing F_GETFD means the number is closed. The check holds only while nothing has opened a
  // new descriptor on the same number since the release.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// The drain after our shutdown must not wait on a peer that neither sends
// nor closes.
TEST_F(Sockets, ReleaseDrainIsBoundedInTime) {
  ClientPair p;
  socktest::raw_send(p.peer, "unread data");
  // Waits until the peer's bytes have arrived, so that the release begins with unread input.
  ASSERT_EQ(AGS_input(-1, 1000), 1);
  auto t0 = std::chrono::steady_clock::now();
  AGS_close_socket(p.client);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The lower bound shows that the release really waited for the peer, with 50 ms of slack for
  // timer rounding. The upper bound leaves a second for a slow machine.
  EXPECT_GE(ms, kelmo::socks::kDrainLimitMs - 50);
  EXPECT_LT(ms, kelmo::socks::kDrainLimitMs + 1000);
  // The peer saw our end of the stream.
  EXPECT_TRUE(socktest::raw_sees_eof(p.peer));
}

// A server closing an accepted connection takes only what is there: it does
// not wait for its client to close.
TEST_F(Sockets, ReleaseOfAnAcceptedConnectionDoesNotWaitForThePeer) {
  AHandle server = AGS_srv_make_conn(0, nullptr);
  int peer = socktest::raw_connect(static_cast<unsigned short>(AGS_get_socket_port(server)));
  AHandle conn = AGS_accept_conn(server);
  ASSERT_NE(conn, 0u);
  socktest::raw_send(peer, "left over");
  // Gives the bytes time to reach the accepted socket, so that the release has something to take.
  // Closing a TCP socket with unread input can send a reset in place of an orderly end.
  usleep(20000);
  auto t0 = std::chrono::steady_clock::now();
  AGS_close_socket(conn);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // Half the limit separates this case clearly from a client's release, which waits for about the
  // whole limit when its peer stays silent.
  EXPECT_LT(ms, kelmo::socks::kDrainLimitMs / 2);
  EXPECT_TRUE(socktest::raw_sees_eof(peer));
  close(peer);
}

// A shared connection's input belongs to the process taking it over: its
// release must neither read it nor shut the stream down.
TEST_F(Sockets, ReleaseOfASharedConnectionLeavesItsInput) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // Both descriptors refer to one socket, with sv[0] standing in for the other process. Closing
  // the copy leaves the stream open, but a shutdown through it would affect sv[0] too and show at
  // sv[1] as an end of file.
  int copy = dup(sv[0]);
  AHandle h = AGS_create_from_socket(copy, nullptr);
  ASSERT_NE(h, 0u);
  // dup clears the close-on-exec mark, so finding it set shows that wrapping the descriptor added
  // it.
  EXPECT_TRUE(fcntl(copy, F_GETFD) & FD_CLOEXEC);
  char addr[32] = "x";
  AGS_socketaddr(h, addr, sizeof addr);
  EXPECT_STREQ(addr, "");  // not an IPv4 peer
  EXPECT_EQ(AGS_dup_socket(h, 1), 0);
  socktest::raw_send(sv[1], "for the other process");
  AGS_close_socket(h);
  EXPECT_EQ(socktest::raw_drain(sv[0]), "for the other process");
  // Not shut down for writing: the other side sees no end of file.
  EXPECT_FALSE(socktest::raw_sees_eof(sv[1], 100));
  close(sv[0]);
  close(sv[1]);
}

TEST_F(Sockets, WrappedDescriptorsOutsideTheSelectSetsAreRefused) {
  EXPECT_EQ(AGS_create_from_socket(-1, nullptr), 0u);
  EXPECT_EQ(AGS_get_last_error(0), AGS_EBADF);
  struct rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_max < 1100) GTEST_SKIP() << "descriptor limit too low";
  if (rl.rlim_cur < 1100) {
    rl.rlim_cur = 1100;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // F_DUPFD picks the lowest free number from 1050 up, which lies beyond the 0 to 1023 that a
  // select set can hold.
  int high = fcntl(sv[0], F_DUPFD, 1050);
  ASSERT_GE(high, 1024);
  EXPECT_EQ(AGS_create_from_socket(high, nullptr), 0u);
  EXPECT_EQ(AGS_get_last_error(0), AGS_EOTHER);
  // Ownership passes to a connection only when wrapping succeeds. After a refusal the caller must
  // still close the descriptor, as the test does next.
  EXPECT_NE(fcntl(high, F_GETFD), -1);  // still the caller's
  close(high);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(Sockets, TraverseVisitsEveryConnectionAndToleratesClosing) {
  AHandle server = AGS_srv_make_conn(0, nullptr);
  unsigned short port = static_cast<unsigned short>(AGS_get_socket_port(server));
  AHandle c1 = AGS_clnt_make_conn(port, "127.0.0.1", nullptr);
  AHandle a1 = AGS_accept_conn(server);
  ASSERT_NE(c1, 0u);
  ASSERT_NE(a1, 0u);
  struct Seen {
    std::vector<AHandle> handles;
    AHandle close_other;
  } seen{{}, c1};
  AGS_traverse_sockets(
      [](AHandle h, void *arg) {
        Seen *s = static_cast<Seen *>(arg);
        s->handles.push_back(h);
        // Closing another connection from inside: it is skipped, not revisited.
        if (s->close_other && h != s->close_other) {
          AGS_close_socket(s->close_other);
          s->close_other = 0;
        }
      },
      &seen);
  // Three connections exist and one is skipped. c1 was made between the server and a1, so whether
  // the walk runs in order of making or in reverse, another connection comes first and closes it
  // before its turn.
  EXPECT_EQ(seen.handles.size(), 2u);
  EXPECT_EQ(get(c1), nullptr);
}

TEST_F(Sockets, StatisticsReportOfAReleasedConnection) {
  socktest::setting("AGS_SOCKET_STATISTICS", "stats.txt");
  ClientPair p;
  ASSERT_EQ(AGS_write(p.client, "hello", 5), 5);
  ASSERT_EQ(AGS_flush(p.client, nullptr, nullptr), 0);
  AGS_close_socket(p.client);
  char expect[200];
  std::snprintf(expect, sizeof expect,
                "Socket %u: no compression, no encryption\n"
                "  0x5 bytes sent in 1 packets\n"
                "  0x0 bytes received in 0 packets\n",
                p.client);
  EXPECT_EQ(socktest::read_file("stats.txt"), expect);
}

TEST_F(Sockets, StatisticsShowTheHighWordAndTheKinds) {
  socktest::setting("AGS_SOCKET_STATISTICS", "stats.txt");
  ClientPair p;
  Connection *c = get(p.client);
  // The byte counts are two 32-bit words, high word first. With 1 and 0x2a the low word is padded
  // to eight digits, giving 0x10000002a. The received count has a zero high word and prints simply
  // as 0x10.
  c->bytes_sent[0] = 1;
  c->bytes_sent[1] = 0x2a;
  c->packets_sent = 9;
  c->bytes_received[1] = 0x10;
  c->packets_received = 2;
  // 31 and 51 are kinds the report has names for. The second connection uses 7 and 8, which have
  // none and are printed as numbers.
  c->compression = 31;
  c->encryption = 51;
  AHandle first = p.client;
  AGS_close_socket(first);
  ClientPair q;
  get(q.client)->compression = 7;
  get(q.client)->encryption = 8;
  AGS_close_socket(q.client);
  char expect[400];
  std::snprintf(expect, sizeof expect,
                "Socket %u: zlib compression, rijndael encryption\n"
                "  0x10000002a bytes sent in 9 packets\n"
                "  0x10 bytes received in 2 packets\n"
                "Socket %u: unknown (7) compression, unknown (8) encryption\n"
                "  0x0 bytes sent in 0 packets\n"
                "  0x0 bytes received in 0 packets\n",
                first, q.client);
  // Both reports are expected in one file, so each release must append to it and not overwrite
  // what is there.
  EXPECT_EQ(socktest::read_file("stats.txt"), expect);
}

TEST_F(Sockets, ConnectionTraceLinesAndHeader) {
  RUN_ALONE();  // the trace file and its header are the process's
  ClientPair p;
  int on = 1;
  ASSERT_EQ(AGS_control(p.client, AGS_CTL_TRACE, &on), 0);
  const std::string name = "socks." + std::to_string(getpid()) + ".trc";
  AGS_write(p.client, "x", 1);
  AGS_control(p.client, AGS_CTL_CLEAR_CRYPT, nullptr);
  AGS_close_socket(p.client);  // noted only under the global flag
  std::string text = socktest::read_file(name);
  // rfind with position 0 can match only at the very start, so this checks that the header is the
  // first thing in the file.
  EXPECT_EQ(text.rfind("$Source: ", 0), 0u) << text;
  EXPECT_NE(text.find(": AGS_write appending 1 bytes on socket"), std::string::npos) << text;
  EXPECT_NE(text.find(": AGS_control clearing encryption\n"), std::string::npos);
  EXPECT_EQ(text.find("AGS_close_socket on socket"), std::string::npos);
  // Stamp: "HH:MM:SS.uuuuuu - pid: ".
  size_t line = text.find("AGS_write");
  // The stamp runs from just after the previous newline up to the function name.
  size_t start = text.rfind('\n', line) + 1;
  std::string stamp = text.substr(start, line - start);
  // The time and separator take 18 characters and the colon and space 2, so a four-digit process
  // number gives 24.
  EXPECT_EQ(stamp.size(), std::string("00:00:00.000000 - ").size() + std::to_string(getpid()).size() + 2)
      << stamp;
  EXPECT_NE(stamp.find(" - " + std::to_string(getpid()) + ": "), std::string::npos);

  ClientPair q;
  AGS_control(0, AGS_CTL_TRACE, &on);  // the global flag
  AGS_close_socket(q.client);
  AGS_shutdown();
  text = socktest::read_file(name);
  EXPECT_NE(text.find(": AGS_close_socket on socket"), std::string::npos);
  // The expected last line is 22 characters long with its newline. Reading the file after
  // AGS_shutdown is what makes it the final line.
  EXPECT_EQ(text.substr(text.size() - 22), "Shutting down sockets\n");
  AGS_startup();
}

// Peers rely on the built-in seed, so it stays the default; but neither it nor
// a configured seed may ever reach a trace file.
TEST_F(Sockets, EncryptionSeedIsNeverTraced) {
  RUN_ALONE();
  // The trace file name is set between an end and a new start, so that the new start finds it in
  // the environment.
  AGS_shutdown();
  setenv("SOCKET_TRACE_FILENAME", "data.%d.trc", 1);
  AGS_startup();
  EXPECT_EQ(std::strlen(kelmo::socks::encryption_seed()), 44u);
  // Copied into a string because the configured value replaces what encryption_seed returns, and
  // the built-in text is still needed for the search at the end.
  const std::string builtin = kelmo::socks::encryption_seed();
  socktest::setting("ENCRYPTION_SEED", "a configured seed of ours");
  EXPECT_STREQ(kelmo::socks::encryption_seed(), "a configured seed of ours");
  int on = 1;
  // Handle 0 turns tracing on for the whole layer, so the pair made next is traced from its
  // beginning.
  AGS_control(0, AGS_CTL_TRACE, &on);
  ClientPair p;
  AHandle seed = ASTRINGNew("seed", 16, __FILE__, __LINE__, nullptr);
  ASTRINGAppend(seed, kelmo::socks::encryption_seed(), __FILE__, __LINE__, nullptr);
  AGS_control(p.client, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(seed));
  AGS_control(p.client, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(seed));
  AGS_write(p.client, "data", 4);
  AGS_flush(p.client, nullptr, nullptr);
  AGS_close_socket(p.client);
  ASTRINGDelete(seed, __FILE__, __LINE__);
  AGS_shutdown();
  const std::string conn = socktest::read_file("socks." + std::to_string(getpid()) + ".trc");
  const std::string data = socktest::read_file("data." + std::to_string(getpid()) + ".trc");
  // Finding this line shows that the seed calls were traced. Without it the searches for the seed
  // text could succeed on an empty file.
  EXPECT_NE(conn.find("setting write encrypt seed"), std::string::npos);
  EXPECT_EQ(data, "All done\n");
  for (const std::string *t : {&conn, &data}) {
    EXPECT_EQ(t->find("a configured seed"), std::string::npos);
    EXPECT_EQ(t->find(builtin), std::string::npos);
  }
  AGS_startup();
}

TEST_F(Sockets, DataTraceNameIsNotAFormat) {
  RUN_ALONE();
  AGS_shutdown();
  // Just %d is replaced, by the process number. %s and %n must stay in the file name as they are,
  // since handing the name to a printf-style function would read arguments that do not exist.
  setenv("SOCKET_TRACE_FILENAME", "d-%s-%n-%d.trc", 1);
  AGS_startup();
  AGS_shutdown();
  EXPECT_EQ(socktest::read_file("d-%s-%n-" + std::to_string(getpid()) + ".trc"), "All done\n");
  AGS_startup();
}

// Reports of configuration changes name the seed but never show it.
TEST_F(Sockets, EncryptionSeedIsNeverShownAsAChange) {
  RUN_ALONE();
  ACShowChanges(1, 0);
  ::testing::internal::CaptureStderr();
  socktest::setting("ENCRYPTION_SEED", "a configured seed of ours");
  const std::string shown = ::testing::internal::GetCapturedStderr();
  ACShowChanges(0, 0);
  // This positive check proves that the change was reported at all, so the missing seed text below
  // is not merely missing output.
  EXPECT_NE(shown.find("Set parameter 'ENCRYPTION_SEED' to"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("a configured seed"), std::string::npos) << shown;
  EXPECT_STREQ(kelmo::socks::encryption_seed(), "a configured seed of ours");
}

TEST_F(Sockets, BadSocketVariableKeepsDescriptorsAway) {
  RUN_ALONE();
  // A free number well above what the test uses.
  int n = 700;
  while (fcntl(n, F_GETFD) != -1) ++n;
  ::testing::internal::CaptureStderr();
  // The last argument asks for the change to be reported, which is why standard error is captured
  // around this call and not around the later ones that pass 0.
  kelmo::socks::set_bad_socket("AGS_BAD_SOCKET", std::to_string(n).c_str(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Set parameter 'AGS_BAD_SOCKET' to " + std::to_string(n) + "\n");
  ASSERT_EQ(layer().bad_count, 1);
  EXPECT_EQ(layer().bad[0], n);
  EXPECT_NE(fcntl(n, F_GETFD), -1);
  // A number already in use keeps nothing and leaves no stray copy.
  int before = layer().bad_count;
  kelmo::socks::set_bad_socket("AGS_BAD_SOCKET", std::to_string(n).c_str(), 0);
  EXPECT_EQ(layer().bad_count, before);
  // Duplicating to the lowest free number from n up would land on n + 1 when n is taken. Finding
  // that number closed shows that the misplaced copy was closed again.
  EXPECT_EQ(fcntl(n + 1, F_GETFD), -1);
  // A null value releases every descriptor kept so far and empties the list.
  kelmo::socks::set_bad_socket("AGS_BAD_SOCKET", nullptr, 0);
  EXPECT_EQ(layer().bad_count, 0);
  EXPECT_EQ(fcntl(n, F_GETFD), -1);
}

TEST(SocketVariables, RegisteredWithTheStoreWhileTheLayerRuns) {
  RUN_ALONE();
  socktest::clear_settings();
  // The store is set up before the layer starts, so that AGS_startup can register its variables
  // with it. This order is why the test does not use the fixture.
  ACInit();
  AGS_startup();
  struct Case {
    const char *name;
    int kind;
  };
  const Case kCases[] = {
      {"ENCRYPTION_SEED", AC_RAW},         {"AGS_SOCKET_STATISTICS", AC_STRING256},
      {"AGS_MAX_SEND_SIZE", AC_LONG},      {"AGS_BLOCK_SLEEP_TIME", AC_SHORT},
      {"AGS_SEND_BUFFER_SIZE", AC_LONG},   {"AGS_RECEIVE_BUFFER_SIZE", AC_LONG},
      {"AGS_SOCKET_COMPRESS", AC_SHORT},   {"AGS_SERVER_SOCKET_RESERVE", AC_SHORT},
      {"AGS_PING_TIME", AC_SHORT},         {"AGS_TCP_NODELAY", AC_BOOL},
      {"AGS_SOCKET_ENCRYPT", AC_BOOL},     {"AGS_BAD_SOCKET", AC_FUNC},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ACGetType(c.name, 0), c.kind);
  }
  EXPECT_EQ(std::strlen(ACGetValueRaw("ENCRYPTION_SEED", 0)), 44u);
  EXPECT_EQ(ACGetValueShort("AGS_PING_TIME", 0), -1);
  EXPECT_EQ(ACGetValueBool("AGS_TCP_NODELAY", 0), 1);
  // The indicator follows the store.
  EXPECT_EQ(kelmo::socks::max_send_size(), 16000);
  // Setting the variable in the store writes straight through to the layer's field, which goes
  // from 16000 to 4000 with no further call to the layer.
  ACSetValueLong("AGS_MAX_SEND_SIZE", 0, 4000);
  EXPECT_EQ(layer().max_send_size, 4000);
  // The store accepts a word for this short variable and turns it into its number, here 32.
  ACSetValueString("AGS_SOCKET_COMPRESS", 0, "runlength");
  EXPECT_EQ(kelmo::socks::var_long("AGS_SOCKET_COMPRESS", 0), 32);
  // The change routine of AGS_BAD_SOCKET keeps the descriptor.
  int n = 700;
  while (fcntl(n, F_GETFD) != -1) ++n;
  ACSetValueString("AGS_BAD_SOCKET", 0, std::to_string(n).c_str());
  ASSERT_EQ(layer().bad_count, 1);
  EXPECT_EQ(layer().bad[0], n);
  AGS_shutdown();
  // The last shutdown takes the variables out of the store: the definition is null and the type is
  // 0.
  EXPECT_EQ(ACGetDefVar("AGS_MAX_SEND_SIZE", 0), nullptr);
  EXPECT_EQ(ACGetType("ENCRYPTION_SEED", 0), 0);
  // Empties the bad-socket list so that n is not left occupied for the rest of the process.
  kelmo::socks::set_bad_socket("AGS_BAD_SOCKET", nullptr, 0);
}

TEST_F(Sockets, HostLookupsThroughTheTable) {
  // These objects are static so that the lambdas below can use them without captures, which a
  // plain function pointer requires, and so that they stay alive while the table points at them.
  static hostent he;
  static char name[] = "official.example";
  static char *aliases[] = {nullptr};
  static in_addr addr;
  static char *addrs[] = {reinterpret_cast<char *>(&addr), nullptr};
  addr.s_addr = htonl(0x0a000001);
  he.h_name = name;
  he.h_aliases = aliases;
  he.h_addrtype = AF_INET;
  he.h_length = 4;
  he.h_addr_list = addrs;
  layer().sys.gethostbyname = [](const char *) { return &he; };
  layer().sys.gethostbyaddr = [](const void *, socklen_t, int) { return &he; };
  char buf[8];
  // The result is 1 even when the name is cut. Eight bytes hold seven characters and the closing
  // zero, so "official.example" becomes "officia".
  EXPECT_EQ(AGS_canonical_name_from_name("x", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "officia");
  char big[64];
  EXPECT_EQ(AGS_server_name_from_ip("10.0.0.1", big, sizeof big), 1);
  EXPECT_STREQ(big, "official.example");
  // The replaced look-up would succeed for anything, so a result of 0 shows that the text is
  // checked as an address first.
  EXPECT_EQ(AGS_server_name_from_ip("not an address", big, sizeof big), 0);
  // The longest dotted address has 15 characters, and the closing zero makes 16.
  char dotted[16];
  EXPECT_EQ(AGS_gethostaddr(dotted), 1);
  EXPECT_STREQ(dotted, "10.0.0.1");
  layer().sys.gethostbyname = [](const char *) -> hostent * { return nullptr; };
  EXPECT_EQ(AGS_gethostaddr(dotted), 0);
  EXPECT_EQ(AGS_canonical_name_from_name("x", buf, sizeof buf), 0);

  // The peer's host name, filled once.
  layer().sys.gethostbyaddr = [](const void *, socklen_t, int) { return &he; };
  ClientPair p;
  AGS_sockethost(p.client, big, sizeof big);
  EXPECT_STREQ(big, "official.example");
  // The look-up now fails, so getting the same name again proves that it comes from the connection
  // and not from a second query.
  layer().sys.gethostbyaddr = [](const void *, socklen_t, int) -> hostent * { return nullptr; };
  AGS_sockethost(p.client, big, sizeof big);
  EXPECT_STREQ(big, "official.example");
}

}  // namespace
