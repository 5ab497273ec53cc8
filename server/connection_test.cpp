// The server side of the connection on one end of a socket pair: the bytes
// of the reply writers, the magic exchange, the login check of each request
// code, handles on the wire and the start-status texts.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/server.h"

namespace {

// Calls the server's request functions directly on a connection made from one end of a socket pair
// and compares the raw bytes that arrive at the other end. The fixture ties a connection, its
// client record and the process-wide server settings together. Success replies carry the stored
// error codes, so SetUp zeroes them and a test that needs others sets its own. A case that ends or
// alters its connection runs TearDown and SetUp itself. The last tests, on handles, start texts
// and the banner, need no connection.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// SetUp and TearDown pass the row count as a literal 2, so a new row needs both changed.
const ACVarDef kSettings[] = {
    {"SECURITY_METHOD", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"PASSWORD_ATTEMPTS", AC_TINYINT, 3, nullptr, 0, nullptr, 0},
};

// The server's end is a connection of the socket layer carrying a record;
// the test reads what it sent from the other end.
class ServerSide : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    ACDefineVariables(kSettings, 2, 0);
    AGS_startup();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    conn_ = AGS_create_from_socket(fds_[0], nullptr);
    ASSERT_NE(conn_, 0);
    info_ = client_info_new();
    // record_of in the server code finds the record through this user data; without it
    // validate_auth closes the connection and srv_check_magic refuses.
    AGS_set_user_data(conn_, reinterpret_cast<long>(info_));
    Aserver_type = 2;
    AulMagic = 0x19380803u;
    iServerCommVersion = 0x20001;
    *Astdlib_f_errno() = 0;
    *Astdlib_f_int_errno() = 0;
  }
  void TearDown() override {
    // Zero user data means the record was detached and the connection closed during the test, so
    // neither may be released again here. Otherwise the record goes first, because
    // free_client_info finds it through the connection.
    if (AGS_get_user_data(conn_)) {
      free_client_info(conn_);
      AGS_close_socket(conn_);
    }
    close(fds_[1]);
    AGS_shutdown();
    ACUndefineVariables(kSettings, 2, 0);
  }
  // Everything the server has sent so far.
  std::string sent() {
    AGS_flush(conn_, nullptr, nullptr);
    std::string out;
    char buffer[65536];
    pollfd p = {fds_[1], POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      ssize_t n = read(fds_[1], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  bool closed() {
    pollfd p = {fds_[1], POLLIN, 0};
    char c;
    // End of stream is a readable descriptor whose read gives 0. A byte still waiting makes this
    // false, so unread replies must be taken with sent first.
    return poll(&p, 1, 500) > 0 && read(fds_[1], &c, 1) == 0;
  }
  int fds_[2] = {-1, -1};
  AHandle conn_ = 0;
  client_info *info_ = nullptr;
};

long g_writes = 0;  // pieces given to the socket layer, as the reply writers count them

TEST_F(ServerSide, ReplyWritersSendTheirLayouts) {
  g_writes = 0;
  ASrvCountAddCounterFunc = [](int, int, long) { ++g_writes; };
  *Astdlib_f_errno() = 30;
  *Astdlib_f_int_errno() = 0x01020304;
  // Header and data go to the socket layer as one piece (one record in
  // record mode).
  send_ok(conn_, "ab", 2);
  // 8 is the 2 data bytes plus 6 status bytes; then come the file error in 2 bytes and the system
  // error in 4.
  EXPECT_EQ(sent(), bytes({0, 0, 0, 8, 0, 30, 1, 2, 3, 4}) + "ab");
  EXPECT_EQ(g_writes, 1);
  send_ok(conn_, "text", -1);  // -1: the length of the text
  EXPECT_EQ(sent(), bytes({0, 0, 0, 10, 0, 30, 1, 2, 3, 4}) + "text");
  send_ok(conn_, nullptr, 0);
  EXPECT_EQ(sent(), bytes({0, 0, 0, 6, 0, 30, 1, 2, 3, 4}));
  EXPECT_EQ(g_writes, 3);
  ASrvCountAddCounterFunc = nullptr;
  send_errno(conn_, 109);
  // The first four bytes are -4 in big-endian form. send_errno sends its argument and leaves the
  // two stored error codes alone, so send_ferrno below still reports 30 and 0x01020304.
  EXPECT_EQ(sent(), bytes({0xff, 0xff, 0xff, 0xfc, 0, 1, 0, 109}));
  send_ferrno(conn_);
  EXPECT_EQ(sent(), bytes({0xff, 0xff, 0xff, 0xf8, 0, 2, 0, 30, 1, 2, 3, 4}));
}

// Pieces of at most 65535 bytes, the first one holding the header: a reply
// that fits goes as one.
TEST_F(ServerSide, LongReplyDataGoesInPiecesAndIsCounted) {
  // Static, because the hook below captures nothing and could not reach ordinary locals.
  static long calls = 0, total = 0, largest = 0;
  struct Case {
    size_t size;
    long pieces;
  };
  // The first piece has room for 65535 - 10 = 65525 data bytes. One byte more needs a second
  // piece; the last size fills the first piece and two full ones and leaves 1 byte for a fourth.
  const Case kCases[] = {{65525, 1}, {65526, 2}, {70000, 2}, {65525 + 2 * 65535 + 1, 4}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    calls = total = largest = 0;
    ASrvCountAddCounterFunc = [](int, int kind, long n) {
      EXPECT_EQ(kind, 5);
      ++calls;
      total += n;
      if (n > largest) largest = n;
    };
    std::string data(c.size, 'x');
    // A changing letter every 997 bytes makes the data uneven, so a lost or swapped piece shows in
    // the comparison.
    for (size_t i = 0; i < data.size(); i += 997) data[i] = static_cast<char>('a' + i % 26);
    // The pair's buffer may hold less than the reply: read while it is sent.
    std::string got;
    std::thread reader([&] {
      char buffer[65536];
      pollfd p = {fds_[1], POLLIN, 0};
      // The loop ends at the full size or after 5 seconds without data, so join returns even when
      // the reply is short.
      while (got.size() < c.size + 10 && poll(&p, 1, 5000) > 0) {
        ssize_t n = read(fds_[1], buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
      }
    });
    send_ok(conn_, data.data(), static_cast<long>(data.size()));
    AGS_flush(conn_, nullptr, nullptr);
    reader.join();
    ASrvCountAddCounterFunc = nullptr;
    ASSERT_EQ(got.size(), 10u + c.size);
    EXPECT_EQ(got.substr(10), data);
    EXPECT_EQ(calls, c.pieces);
    EXPECT_EQ(total, static_cast<long>(c.size) + 10);
    EXPECT_LE(largest, 65535);
  }
}

TEST_F(ServerSide, MagicExchangeAgreesOnTheMethod) {
  struct Case {
    const char *what;
    std::string payload;
    short configured;
    std::string reply;
    int method;
  };
  const std::string client_magic = bytes({0x19, 0x90, 0x07, 0x16});
  const std::string own = bytes({0x19, 0x38, 0x08, 0x03, 0, 3});
  // The method byte is the seventh: after the magic come 2 bytes of handshake value. The agreed
  // method is the smaller of the wanted and the configured one, so 2 against 0 gives 0; a 4-byte
  // payload counts as wanting 0.
  const Case kCases[] = {
      {"4 bytes: method 0", client_magic, 2, own + bytes({0}), 0},
      {"wants 2, configured 2", client_magic + bytes({0, 5, 2}), 2, own + bytes({2}), 2},
      {"wants 2, configured 0", client_magic + bytes({0, 5, 2}), 0, own + bytes({0}), 0},
      {"method 1 is none on this server", client_magic + bytes({0, 5, 1}), 2, own + bytes({0}), 0},
      {"the server's own magic", bytes({0x19, 0x38, 0x08, 0x03}), 0, own + bytes({0}), 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ACSetValueShort("SECURITY_METHOD", 0, c.configured);
    srv_check_magic(conn_, c.payload.data(), static_cast<long>(c.payload.size()));
    EXPECT_EQ(sent(), bytes({0, 0, 0, 13, 0, 0, 0, 0, 0, 0}) + c.reply);
    EXPECT_EQ(CLIENT_METHOD(info_), c.method);
  }
  EXPECT_TRUE(info_->flags_a & CLIENT_FLAG_OWN_MAGIC);
  // The refusals come last since srv_check_magic leaves 19 and 106 in the stored error codes,
  // which a later success reply would carry. The 2-byte payload is too short to hold a magic.
  for (const std::string &bad : {bytes({0x12, 0x34, 0x56, 0x78}), bytes({0x19, 0x90})}) {
    srv_check_magic(conn_, bad.data(), static_cast<long>(bad.size()));
    EXPECT_EQ(sent(), bytes({0xff, 0xff, 0xff, 0xf8, 0, 2, 0, 19, 0, 0, 0, 106}));
  }
}

TEST_F(ServerSide, VersionsAndPing) {
  // srv_set_version looks at the upper 16 bits, which must be 2: 0x00010000 is refused and
  // 0x00020005 accepted.
  const std::string old = bytes({0, 1, 0, 0}), current = bytes({0, 2, 0, 5});
  srv_set_version(conn_, old.data(), 4);
  EXPECT_EQ(sent(), bytes({0xff, 0xff, 0xff, 0xf8, 0, 2, 0, 19, 0, 0, 0, 101}));
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  srv_set_version(conn_, current.data(), 4);
  EXPECT_EQ(sent(), bytes({0, 0, 0, 6, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(info_->client_version, 0x20005);
  srv_get_version(conn_, nullptr, 0);
  EXPECT_EQ(sent(), bytes({0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 81}));
  const std::string ping = bytes({0, 0, 0, 1}) + "data";
  srv_ping(conn_, ping.data(), static_cast<long>(ping.size()));
  const std::string echo = sent();
  // 10 header bytes, 4 of server time and the 4 bytes of text; the time changes, so it is not
  // compared.
  ASSERT_EQ(echo.size(), 18u);
  EXPECT_EQ(echo.substr(14), "data");  // the client time replaced, the rest echoed
}

TEST_F(ServerSide, OnlyTheHandshakeIsServedBeforeALogin) {
  struct Case {
    const char *what;
    bool logged_in;
    bool passthrough;
    int32_t uid;
    int code;
    bool allowed;
    bool closes;
  };
  // validate_auth refuses in two ways: by closing the connection or, for codes 204 and 205 from a
  // user other than root, by an error reply with code 13 that keeps it open. Code 250 passes after
  // a login because unknown codes are at most reported there, not refused.
  const Case kCases[] = {
      {"ping before a login", false, false, -1, 7, true, false},
      {"login before a login", false, false, -1, 2, true, false},
      {"file open before a login", false, false, -1, 101, false, true},
      {"status report before a login", false, false, -1, 201, false, true},
      {"configuration before a login", false, false, -1, 205, false, true},
      {"unknown code before a login", false, false, -1, 250, false, true},
      {"logged-in flag without a user", true, false, -1, 101, false, true},
      {"file open after a login", true, false, 1000, 101, true, false},
      {"unknown code after a login", true, false, 1000, 250, true, false},
      {"shutdown by an ordinary login", true, false, 1000, 204, false, false},
      {"shutdown by root", true, false, 0, 204, true, false},
      {"configuration by an ordinary login", true, false, 1000, 205, false, false},
      {"configuration by root", true, false, 0, 205, true, false},
      {"pass-through data", false, true, -1, 163, true, false},
      {"pass-through then a file request", false, true, -1, 101, false, true},
      {"pass-through then a ping", false, true, -1, 7, false, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The flag alone is not a login: client_logged_in also asks for a mapped user, which ids of -1
    // do not give.
    info_->flags_b = static_cast<uint8_t>((c.logged_in ? CLIENT_FLAGB_LOGGED_IN : 0) |
                                          (c.passthrough ? CLIENT_FLAGB_PASSTHROUGH : 0));
    info_->uid = c.uid;
    info_->gid = c.uid;
    EXPECT_EQ(validate_auth(conn_, c.code), c.allowed ? 1 : 0);
    if (c.closes) {
      // refuse frees the record before it closes the connection, so info_ points to freed memory
      // until SetUp makes a new one.
      EXPECT_EQ(AGS_get_user_data(conn_), 0);
      EXPECT_TRUE(closed());
      TearDown();
      SetUp();  // a new connection for the next case
    } else if (!c.allowed) {
      EXPECT_EQ(sent(), bytes({0xff, 0xff, 0xff, 0xfc, 0, 1, 0, 13}));
    }
  }
}

// Request 8, sub-request 1, turns the connection to remote mode: its answer
// is a plain reply, and what follows is in the packet layer's records,
// answering the peer's first records (which may have come with the
// request); a record that breaks that stream ends the connection. Any
// sub-request but 0 and 1 is refused.
TEST_F(ServerSide, RemoteModeRequestAnswersPlainThenInRecords) {
  struct Case {
    const char *what;
    int sub;
    std::string peer;  // sent before the request is served
    std::string reply;
    bool remote;
    bool closes;
  };
  const std::string ok = bytes({0, 0, 0, 6, 0, 0, 0, 0, 0, 0});
  const Case kCases[] = {
      {"unknown sub-request", 2, "", bytes({0xff, 0xff, 0xff, 0xfc, 0, 1, 0, 109}), false, false},
      {"a compression kind refused, then negotiated", 1, bytes({22, 0, 24, 71}), ok + bytes({23, 255, 24, 73}), true,
       false},
      {"a compression kind refused, then a broken record", 1, bytes({22, 0, 0, 0}), ok + bytes({23, 255}), false,
       true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Written before the call so that the peer's bytes are already waiting when srv_command
    // switches the mode.
    ASSERT_EQ(write(fds_[1], c.peer.data(), c.peer.size()), static_cast<ssize_t>(c.peer.size()));
    const char sub = static_cast<char>(c.sub);
    srv_command(conn_, &sub, 1);
    if (c.closes) {
      EXPECT_EQ(AGS_get_user_data(conn_), 0) << "the connection was kept";
      // The layer dropped the connection inside srv_command and cleared its user data, so
      // free_client_info can no longer find the record. info_ still points to it, and this call
      // frees it.
      srv_release_detached_record(conn_, info_);
      EXPECT_EQ(sent(), c.reply);
      EXPECT_TRUE(closed());
    } else {
      EXPECT_EQ(sent(), c.reply);
      int remote = -1;
      EXPECT_EQ(AGS_control(conn_, AGS_CTL_IS_REMOTE, &remote), 0);
      EXPECT_EQ(remote, c.remote ? 1 : 0);
    }
    TearDown();
    SetUp();  // a new connection for the next case
  }
}

TEST_F(ServerSide, PasswordWithoutALoginIsDenied) {
  const std::string field(64, '\0');
  srv_pwd_attempt(conn_, field.data(), 64);
  EXPECT_EQ(sent(), bytes({0xff, 0xff, 0xff, 0xf8, 0, 2, 0, 19, 0, 0, 0, 103}));
  EXPECT_FALSE(client_logged_in(info_));
}

TEST_F(ServerSide, LoginTextsMustEndWithinThePayload) {
  // The name has no NUL after it and runs to the end of the 9-byte payload; the answer is the same
  // pair, 19 and 103, as for a password without a login.
  const std::string cut = bytes({0, 0, 0, 1}) + "alice";
  srv_connect(conn_, cut.data(), static_cast<long>(cut.size()));
  EXPECT_EQ(sent(), bytes({0xff, 0xff, 0xff, 0xf8, 0, 2, 0, 19, 0, 0, 0, 103}));
  EXPECT_FALSE(client_logged_in(info_));
  EXPECT_EQ(info_->uid, CLIENT_NO_USER);
}

TEST(Wire, HandlesTakeEightBytesNumberFirst) {
  unsigned char field[8];
  memset(field, 0xAA, sizeof field);
  pack_ptr(field, 0x12345678);
  int32_t first;
  memcpy(&first, field, 4);
  EXPECT_EQ(first, 0x12345678);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(field[i], 0);
  // pack_ptr and unpack_ptr copy the number in the machine's own byte order; -1 shows that the
  // sign survives.
  for (int32_t h : {0, 1, -1, 0x7fffffff}) {
    pack_ptr(field, h);
    EXPECT_EQ(unpack_ptr(field), h);
  }
}

TEST(StartStatus, RowsAndOthers) {
  EXPECT_STREQ(srv_start_error_text(6), "Unable to open ZakAccess file");
  EXPECT_STREQ(srv_start_error_text(9), "Unable to connect to server");
  EXPECT_STREQ(srv_start_error_text(2), "exit status 2");  // no row of its own
  EXPECT_STREQ(srv_start_error_text(300), "exit status 300");
}

TEST(Banner, LevelsAddLines) {
  Aserver_product = "ZakConnect";
  // The three texts are held at once and freed one by one: each call returns memory of its own
  // that the caller frees.
  char *zero = srv_banner(0);
  char *one = srv_banner(1);
  char *two = srv_banner(2);
  EXPECT_NE(std::string(zero).find("ZAKCOBOL-NX ZakConnect version "), std::string::npos);
  EXPECT_NE(std::string(zero).find("\nBuild:33001\n"), std::string::npos);
  EXPECT_EQ(std::string(zero).find("FD_SETSIZE"), std::string::npos);
  EXPECT_NE(std::string(one).find("Configuration: UNIX, FD_SETSIZE: 1024\n"), std::string::npos);
  EXPECT_NE(std::string(two).find("UNIX port configuration:\n"), std::string::npos);
  free(zero);
  free(one);
  free(two);
}

}  // namespace
