// The IDE link's byte forms: stop events, the item description record and
// its flags, and reading commands from a socket pair (the 256-byte bound,
// the link staying in step, a closed peer).
#include "runtime/debug/idelink.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "kelmo/ags.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"

namespace {

std::string bytes(const unsigned char *p, int n) { return std::string(reinterpret_cast<const char *>(p), n); }

TEST(IdeLink, EventForms) {
  struct Case {
    const char *what;
    int kind;
    long line;
    const char *file;
    int number;
    const char *message;
    uint32_t handle;
    std::string want;
  };
  const Case kCases[] = {
      {"an error with its message after the event", 1, 12, "prog1.cbl", 1, "Index out of bounds", 0,
       std::string("N!\0\x01\0\x1A" "00012,PROG1,prog1.cbl,1,19Index out of bounds", 6 + 26 + 19)},
      {"a warning", 2, 3, "prog1.cbl", 4, "x\n", 0, std::string("N!\0\x02\0\x19" "00003,PROG1,prog1.cbl,4,2x\n", 6 + 25 + 2)},
      {"a breakpoint", 4, 7, "prog1.cbl", 0, nullptr, 0, std::string("N!\0\x04\0\x15" "00007,PROG1,prog1.cbl", 27)},
      {"a monitor with handle 0: four zero bytes counted", 5, 7, "prog1.cbl", 0, nullptr, 0,
       std::string("N!\0\x05\0\x19\0\0\0\0" "00007,PROG1,prog1.cbl", 31)},
      {"a monitor's handle big-endian", 5, 7, "a", 0, nullptr, 0x01020304,
       std::string("N!\0\x05\0\x11\x01\x02\x03\x04" "00007,PROG1,a", 23)},
      {"no file: line -1 and Unknown file", 7, 7, nullptr, 0, nullptr, 0,
       std::string("N!\0\x07\0\x18" "-0001,PROG1,Unknown file", 30)},
      {"kind 0 announces nothing", 0, 7, "a", 0, nullptr, 0, ""},
      {"nor kind 3", 3, 7, "a", 0, nullptr, 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    unsigned char out[700];
    const int n = AdbgIdeEventBytes(c.kind, c.line, "PROG1", c.file, c.number, c.message, c.handle, out, sizeof out);
    EXPECT_EQ(bytes(out, n), c.want);
  }
  unsigned char small[10];
  EXPECT_EQ(AdbgIdeEventBytes(7, 1, "PROG1", "a", 0, nullptr, 0, small, sizeof small), 0);
}

TEST(IdeLink, DescriptionRecord) {
  unsigned char out[256];
  const int32_t none[4] = {0, 0, 0, 0};
  int n = AdbgDescriptionBytes(0x0A0B0C0D, 10, 5, 0, none, "PAYROLL", "GREETING", out);
  // Status 0, L = 9 + 0 + 11 + 8, the handle, size, level, flags, no
  // subscripts, the program field with three zero bytes, 0, the name.
  EXPECT_EQ(bytes(out, n), std::string("\0\0\0\x1C\x0A\x0B\x0C\x0D\0\x0A\x05\0\0" "PAYROLL\0\0\0\0" "GREETING", 32));
  const int32_t two[4] = {3, 258, 0, 9};
  n = AdbgDescriptionBytes(1, 4, 10, 3, two, "PAYROLLMASTER", "T", out);
  // Subscripts end at the first 0; a long program name keeps 10 bytes.
  EXPECT_EQ(bytes(out, n), std::string("\0\0\0\x19\0\0\0\x01\0\x04\x0A\x03\x02\0\x03\x01\x02" "PAYROLLMAS\0" "T", 29));
  const std::string long_name(150, 'N');
  n = AdbgDescriptionBytes(1, 1, 1, 0, none, "P", long_name.c_str(), out);
  EXPECT_EQ(n, 4 + 9 + 11 + 100);
}

TEST(IdeLink, FlagsFromTheEntriesBelow) {
  // 01 REC / 05 A / 88 A-ON / 05 B ; 01 C / 88 C-ON ; 01 D
  DebugSymbol s[7] = {};
  const int levels[7] = {1, 5, 88, 5, 1, 88, 1};
  for (int i = 0; i < 7; ++i) s[i].level = static_cast<uint8_t>(levels[i]);
  DebugInfo d = {};
  d.symbols = s;
  d.data_count = 7;
  EXPECT_EQ(AdbgItemFlags(&d, 0), 3);  // a group with an 88 below a child
  EXPECT_EQ(AdbgItemFlags(&d, 1), 2);  // an elementary item with its own 88
  EXPECT_EQ(AdbgItemFlags(&d, 3), 0);  // elementary, nothing below
  EXPECT_EQ(AdbgItemFlags(&d, 4), 2);
  EXPECT_EQ(AdbgItemFlags(&d, 6), 0);  // the last entry
  EXPECT_EQ(AdbgItemFlags(&d, 7), 0);
}

class IdeSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    ASSERT_EQ(AGS_startup(), 1);
    link_ = AGS_create_from_socket(fds_[0], nullptr);
    ASSERT_NE(link_, 0u);
    dbginfo.ide_socket = static_cast<uint32_t>(link_);
    dbginfo.link_flags = 0;
  }
  void TearDown() override {
    if (dbginfo.ide_socket) AGS_close_socket(link_);
    dbginfo.ide_socket = 0;
    AGS_shutdown();
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void peer_send(const std::string &s) { ASSERT_EQ(write(fds_[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string peer_read(size_t n) {
    std::string s(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t k = read(fds_[1], &s[got], n - got);
      if (k <= 0) break;
      got += static_cast<size_t>(k);
    }
    s.resize(got);
    return s;
  }
  static std::string command(const std::string &text) {
    const size_t n = text.size() + 1;
    return std::string(1, static_cast<char>(n >> 8)) + static_cast<char>(n & 0xFF) + text + '\0';
  }
  int fds_[2] = {-1, -1};
  AHandle link_ = 0;
};

TEST_F(IdeSocket, CommandsWithinTheBuffer) {
  char line[256];
  peer_send(command("s"));
  EXPECT_EQ(AdbgIdeReadCommand(line), 1);
  EXPECT_STREQ(line, "s");
  // 255 characters and the NUL fill the buffer exactly.
  const std::string longest(255, 'b');
  peer_send(command(longest));
  EXPECT_EQ(AdbgIdeReadCommand(line), 1);
  EXPECT_EQ(std::string(line), longest);
  // A 300-byte command is dropped whole with status 1; the next one works.
  peer_send(command(std::string(299, 'x')) + command("g"));
  EXPECT_EQ(AdbgIdeReadCommand(line), 0);
  EXPECT_EQ(peer_read(2), std::string("\0\x01", 2));
  EXPECT_EQ(AdbgIdeReadCommand(line), 1);
  EXPECT_STREQ(line, "g");
}

TEST_F(IdeSocket, RepliesAndPlayback) {
  AdbgIdeSendCounted("done");
  AdbgIdeSendValue("ab", 2);
  AdbgIdeFlush();
  EXPECT_EQ(peer_read(11), std::string("\0\x05" "done\0" "\0\x02" "ab", 11));
  // While a playback runs nothing is sent.
  dbginfo.link_flags = 1;
  AdbgIdeSendCounted("hidden");
  dbginfo.link_flags = 0;
  AdbgIdeSendCounted("x");
  AdbgIdeFlush();
  EXPECT_EQ(peer_read(4), std::string("\0\x02x\0", 4));
}

TEST_F(IdeSocket, ATruncatedOrClosedPeerEndsTheLink) {
  char line[256];
  // A length whose text never comes, then the peer's end.
  peer_send(std::string("\0\x09" "ab", 4));
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_EQ(AdbgIdeReadCommand(line), -1);
  EXPECT_EQ(AdbgIdeReadCommand(line), -1);
}

}  // namespace
