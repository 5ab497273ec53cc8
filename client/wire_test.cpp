// send_command and the reply reader against a scripted loopback server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/scriptpeer.h"
#include "client/internal/wire.h"
#include "kelmo/ags.h"
#include "kelmo/statusw.h"

namespace {

using remclnt::test::be16;
using remclnt::test::be32;
using remclnt::test::error1;
using remclnt::test::error2;
using remclnt::test::ok;
using remclnt::test::ScriptPeer;
using remclnt::test::Step;

class Wire : public ::testing::Test {
 protected:
  void SetUp() override { AGS_startup(); }
  void TearDown() override { AGS_shutdown(); }

  AHandle open(ScriptPeer &peer) {
    AHandle conn = AGS_clnt_make_conn(peer.port(), "127.0.0.1", nullptr);
    EXPECT_NE(conn, 0);
    int seconds = 10;  // a broken exchange fails the test instead of hanging it
    AGS_control(conn, AGS_CTL_SET_TIMEOUT, &seconds);
    return conn;
  }
};

TEST_F(Wire, RequestWithoutPiecesIsTheHeaderAlone) {
  ScriptPeer peer({{ok()}});
  AHandle conn = open(peer);
  EXPECT_EQ(send_command(conn, SRVOP_GET_VERSION, nullptr, 0), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  AGS_close_socket(conn);
  peer.stop();
  EXPECT_EQ(peer.raw(), std::string("\x06\0\0\0\0", 5));
}

TEST_F(Wire, PiecesFollowTheHeaderBackToBack) {
  ScriptPeer peer({{ok("", 3, 77)}});
  AHandle conn = open(peer);
  SrvCommandPiece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
  EXPECT_EQ(send_command(conn, 200, pieces, 3), 0);
  // A success reply's status words become the error words as they stand.
  EXPECT_EQ(*Astdlib_f_errno(), 3);
  EXPECT_EQ(*Astdlib_f_int_errno(), 77);
  AGS_close_socket(conn);
  peer.stop();
  EXPECT_EQ(peer.raw(), std::string("\xc8\0\0\0\x05" "abcde", 10));
}

// Error forms and damaged replies. Each is followed by a good reply with two
// data bytes: the stream must be back at a header after the failure.
struct ErrorCase {
  const char *what;
  std::string reply;
  short f_errno;
  long int_errno;
  const char *message;  // null: not checked
};

TEST_F(Wire, ErrorFormsLeaveTheStreamAtTheNextHeader) {
  const ErrorCase kCases[] = {
      {"class 1", error1(109), 19, 109, nullptr},
      {"class 1 too short", be32(static_cast<uint32_t>(-3)) + be16(1) + "x", 19, 0,
       "Unexpected socket error"},
      {"class 2 interface", error2(19, 106), 19, 106, "Server is not a known ZakServer"},
      {"class 2 other", error2(5, 7), 5, 7, nullptr},
      {"class 2 with extra bytes", be32(static_cast<uint32_t>(-11)) + be16(2) + be16(19) +
                                       be32(103) + "zzz",
       19, 103, "Connection to server refused, access denied"},
      {"unknown class", be32(static_cast<uint32_t>(-6)) + be16(9) + "abcd", 19, 0,
       "Unexpected socket error"},
  };
  for (const ErrorCase &c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptPeer peer({{c.reply}, {ok("xy")}});
    AHandle conn = open(peer);
    *Astdlib_f_errmsg() = nullptr;
    errno = 0;
    EXPECT_EQ(send_command(conn, 11, nullptr, 0), -1);
    EXPECT_EQ(*Astdlib_f_errno(), c.f_errno);
    EXPECT_EQ(*Astdlib_f_int_errno(), c.int_errno);
    if (c.message) {
      ASSERT_NE(*Astdlib_f_errmsg(), nullptr);
      EXPECT_STREQ(*Astdlib_f_errmsg(), c.message);
    }
    if (std::string(c.what) == "class 1") {
      EXPECT_EQ(errno, 109);
    }
    int n = send_command(conn, 12, nullptr, 0);
    EXPECT_EQ(n, 2);
    remclnt::Reply reply(conn, n);
    uint16_t word = 0;
    EXPECT_TRUE(reply.u16(&word));
    EXPECT_EQ(word, ('x' << 8) | 'y');
    AGS_close_socket(conn);
  }
}

TEST_F(Wire, LongerReplyIsConsumedWholeAndShortOneRefusesFields) {
  ScriptPeer peer({{ok("abcdefgh")}, {ok("\x01\x02\x03\x04")}, {ok("q")}});
  AHandle conn = open(peer);
  {
    int n = send_command(conn, 20, nullptr, 0);
    ASSERT_EQ(n, 8);
    remclnt::Reply reply(conn, n);
    char two[2];
    EXPECT_TRUE(reply.bytes(two, sizeof two, 2));
    // A copy never exceeds the buffer, whatever the reply holds.
    char small[3];
    EXPECT_FALSE(reply.bytes(small, sizeof small, 6));
    EXPECT_EQ(reply.some(small, sizeof small), 3);
    EXPECT_EQ(std::string(small, 3), "cde");
  }  // the last three bytes are discarded here
  {
    int n = send_command(conn, 21, nullptr, 0);
    ASSERT_EQ(n, 4);
    remclnt::Reply reply(conn, n);
    uint32_t value = 0;
    EXPECT_TRUE(reply.u32(&value));
    EXPECT_EQ(value, 0x01020304u);
    uint8_t more = 7;
    EXPECT_FALSE(reply.u8(&more));  // nothing left: the field is not read
    EXPECT_EQ(more, 7);
  }
  int n = send_command(conn, 22, nullptr, 0);
  EXPECT_EQ(n, 1);
  remclnt::Reply(conn, n).finish();
  AGS_close_socket(conn);
}

// A raw peer of the test's own: the test decides when each byte leaves.
struct RawPeer {
  int listener = -1, fd = -1;
  AHandle conn = 0;
  RawPeer() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
    ::listen(listener, 1);
    conn = AGS_clnt_make_conn(ntohs(a.sin_port), "127.0.0.1", nullptr);
    int seconds = 2;  // a field that waited for more than it needs fails instead of hanging
    AGS_control(conn, AGS_CTL_SET_TIMEOUT, &seconds);
    fd = ::accept(listener, nullptr, nullptr);
  }
  ~RawPeer() {
    ::close(fd);  // first: the release then finds the peer's end at once
    if (conn) AGS_close_socket(conn);
    ::close(listener);
  }
  void send(const std::string &bytes) const {
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
};

// The reader takes what is there in one go but never waits for more than
// the field being read: the first half of a reply is read before the second
// half is sent. A reply read while another is open reads on its own.
TEST_F(Wire, BufferedFieldsWaitOnlyForWhatTheyNeed) {
  RawPeer a, b;
  ASSERT_NE(a.conn, 0u);
  ASSERT_NE(b.conn, 0u);
  a.send(ok("abcdefgh").substr(0, 14));  // header, status and 4 of the 8 bytes
  ASSERT_EQ(send_command(a.conn, 11, nullptr, 0), 8);
  remclnt::Reply first(a.conn, 8);
  std::uint32_t word = 0;
  ASSERT_TRUE(first.u32(&word));
  EXPECT_EQ(word, 0x61626364u);
  b.send(ok("\x01\x02xyz"));
  ASSERT_EQ(send_command(b.conn, 12, nullptr, 0), 5);
  {
    remclnt::Reply second(b.conn, 5);
    std::uint16_t half = 0;
    EXPECT_TRUE(second.u16(&half));
    EXPECT_EQ(half, 0x0102);
    char rest[3];
    EXPECT_EQ(second.some(rest, sizeof rest), 3);
    EXPECT_EQ(std::string(rest, 3), "xyz");
  }
  a.send("efgh" + ok("+"));
  char tail[4];
  ASSERT_TRUE(first.bytes(tail, sizeof tail, 4));
  EXPECT_EQ(std::string(tail, 4), "efgh");
  EXPECT_TRUE(first.finish());
  ASSERT_EQ(send_command(a.conn, 13, nullptr, 0), 1);
  remclnt::Reply next(a.conn, 1);
  std::uint8_t plus = 0;
  EXPECT_TRUE(next.u8(&plus));
  EXPECT_EQ(plus, '+');
}

// A reply larger than the buffer, read in fields of every size, one field
// larger than the buffer among them, then discarded in the middle of the
// buffer: the next reply still starts at its header.
TEST_F(Wire, ReplyLargerThanTheBuffer) {
  constexpr std::int32_t kBuffer = remclnt::Reply::kBuffer;
  std::string data(static_cast<std::size_t>(3 * kBuffer + 100), '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  ScriptPeer peer({{ok(data)}, {ok("ok")}});
  AHandle conn = open(peer);
  const int n = send_command(conn, 20, nullptr, 0);
  ASSERT_EQ(n, static_cast<int>(data.size()));
  {
    remclnt::Reply reply(conn, n);
    std::string got;
    std::vector<char> chunk(static_cast<std::size_t>(kBuffer + 10));
    for (std::int32_t size : {1, 3, kBuffer - 2, 5, kBuffer + 10, 17}) {
      ASSERT_TRUE(reply.bytes(chunk.data(), chunk.size(), size));
      got.append(chunk.data(), static_cast<std::size_t>(size));
    }
    EXPECT_EQ(got, data.substr(0, got.size()));
    EXPECT_EQ(reply.left(), n - static_cast<std::int32_t>(got.size()));
  }
  ASSERT_EQ(send_command(conn, 21, nullptr, 0), 2);
  remclnt::Reply next(conn, 2);
  char two[2];
  ASSERT_TRUE(next.bytes(two, sizeof two, 2));
  EXPECT_EQ(std::string(two, 2), "ok");
  AGS_close_socket(conn);
}

TEST_F(Wire, OversizedReplyClosesTheConnection) {
  const std::string kReplies[] = {
      be32(64 * 1024 * 1024 + 7) + std::string(6, '\0'),
      be32(static_cast<uint32_t>(-(64 * 1024 * 1024 + 1))),
      be32(3),  // a success form too short for its status words
  };
  for (const std::string &bad : kReplies) {
    ScriptPeer peer({{bad}, {ok()}});
    AHandle conn = open(peer);
    EXPECT_EQ(send_command(conn, 11, nullptr, 0), -1);
    EXPECT_EQ(*Astdlib_f_errno(), 19);
    if (bad.size() != 4 || bad == be32(3)) {
      EXPECT_EQ(*Astdlib_f_int_errno(), 104);
    }
    // The handle is gone: nothing more travels on it.
    EXPECT_EQ(send_command(conn, 12, nullptr, 0), -1);
    peer.stop();
    EXPECT_EQ(peer.received().size(), 1u);
  }
}

TEST_F(Wire, PeerThatHangsUpGivesSocketError) {
  ScriptPeer peer({{"", false, true}});
  AHandle conn = open(peer);
  EXPECT_EQ(send_command(conn, 11, nullptr, 0), -1);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 104);
  AGS_close_socket(conn);
}

}  // namespace
