// Files over a connection pair: names the receivers refuse, chunking, the
// byte budget and a stream cut short.
#include "plindor/transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "kelmo/ags.h"

namespace plindor {
namespace {

// Runs send_file and receive_file against each other over a local socket pair: a_ sends, b_
// receives, and files land in a fresh temporary directory open as dirfd_. Each test checks the
// result code and then what is on disk, in the budget or still on the connection. The handler
// passed for both handles does nothing, since the tests read and write directly.
int ignore(AHandle, int) { return 0; }

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    AGS_startup();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    a_ = AGS_create_from_socket(fds[0], ignore);
    b_ = AGS_create_from_socket(fds[1], ignore);
    ASSERT_TRUE(a_ && b_);
    char templ[] = "/tmp/plindortrXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    dirfd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  }
  void TearDown() override {
    // A test that closes a handle itself sets it to 0, so it is not closed twice here.
    if (a_) AGS_close_socket(a_);
    if (b_) AGS_close_socket(b_);
    close(dirfd_);
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(system(cmd.c_str()), 0);
    AGS_shutdown();
  }
  // Sends content under wire_name from a_ (the writes are buffered until
  // the flush, so a pair of this size does not block).
  void send(const std::string &wire_name, const std::string &content) {
    // The source file sits in the receiving directory, so it is unlinked after sending; otherwise
    // the count of entries in RefusedNamesCreateNothing would include it.
    const std::string path = dir_ + "/.send";
    std::ofstream(path) << content;
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_TRUE(send_file(a_, wire_name, fd));
    close(fd);
    unlink(path.c_str());
  }
  std::string read(const std::string &name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  AHandle a_ = 0, b_ = 0;
  std::string dir_;
  int dirfd_ = -1;
};

TEST_F(Transfer, AFileArrivesUnderItsLastComponentInChunks) {
  // Seven bytes over the limit forces two chunks, 65533 and 7, before the zero length.
  const std::string content(kChunkMax + 7, 'z');
  send("some/dir\\x.cbl", content);
  std::string name;
  uint64_t budget = 1 << 20;
  ASSERT_EQ(receive_file(b_, dirfd_, Receiver::kServer, &name, &budget), Received::kOk);
  EXPECT_EQ(name, "x.cbl");
  EXPECT_EQ(read("x.cbl"), content);
  // Just content bytes are charged, not the name or the lengths: 1048576 - 65540 = 983036.
  EXPECT_EQ(budget, (1u << 20) - content.size());
}

TEST_F(Transfer, RefusedNamesCreateNothing) {
  struct Case {
    const char *wire;
    Receiver who;
  };
  // "a/" and "x/.." look harmless as a whole and are refused for their last component, which is
  // empty or "..".
  const Case kCases[] = {
      {"..", Receiver::kServer}, {".", Receiver::kServer},   {"-rf", Receiver::kServer}, {"a/", Receiver::kServer},
      {"x/..", Receiver::kServer}, {".profile", Receiver::kClient}, {"../x/..", Receiver::kClient},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.wire);
    send(c.wire, "data");
    std::string name;
    EXPECT_EQ(receive_file(b_, dirfd_, c.who, &name, nullptr), Received::kRefused);
    // The refused file's bytes are still on the connection: drain them.
    unsigned n;
    // "data" left one chunk: the length 4, four bytes, then the zero length. Undrained, they would
    // be read as the next case's name.
    ASSERT_TRUE(get16(b_, &n));
    std::string rest(n, '\0');
    ASSERT_EQ(AGS_read(b_, rest.data(), static_cast<int>(n), 0), static_cast<int>(n));
    ASSERT_TRUE(get16(b_, &n));
    EXPECT_EQ(n, 0u);
  }
  // Nothing was made in the directory (nor beside it).
  DIR *d = opendir(dir_.c_str());
  ASSERT_NE(d, nullptr);
  int entries = 0;
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++entries;
  closedir(d);
  EXPECT_EQ(entries, 0);
}

TEST_F(Transfer, TheServerNeverReplacesNorFollowsALink) {
  std::ofstream(dir_ + "/kept") << "old";
  // The link's target lies outside the directory, so following it would touch a file the test does
  // not own.
  ASSERT_EQ(symlink("/etc/hostname", (dir_ + "/link").c_str()), 0);
  for (const char *n : {"kept", "link"}) {
    SCOPED_TRACE(n);
    send(n, "new");
    std::string name;
    EXPECT_EQ(receive_file(b_, dirfd_, Receiver::kServer, &name, nullptr), Received::kRefused);
    unsigned len;
    ASSERT_TRUE(get16(b_, &len));
    std::string rest(len, '\0');
    ASSERT_EQ(AGS_read(b_, rest.data(), static_cast<int>(len), 0), static_cast<int>(len));
    ASSERT_TRUE(get16(b_, &len));
  }
  EXPECT_EQ(read("kept"), "old");
  // The client replaces its own file but not through a link.
  send("kept", "new");
  std::string name;
  // The same name the server refused is accepted here, because the client opens with O_TRUNC
  // instead of O_EXCL.
  EXPECT_EQ(receive_file(b_, dirfd_, Receiver::kClient, &name, nullptr), Received::kOk);
  EXPECT_EQ(read("kept"), "new");
}

TEST_F(Transfer, ABudgetPassedEndsTheFile) {
  send("big", std::string(1000, 'b'));
  std::string name;
  // One byte short: the 1000 bytes come as a single chunk, which fails the budget check as a
  // whole.
  uint64_t budget = 999;
  EXPECT_EQ(receive_file(b_, dirfd_, Receiver::kServer, &name, &budget), Received::kTooLarge);
}

TEST_F(Transfer, AStreamCutShortIsBroken) {
  // Builds the stream by hand, as send_file would not produce it: the length promises 100 bytes,
  // ten follow, and closing a_ ends the read early.
  ASSERT_TRUE(put_text(a_, "cut"));
  ASSERT_TRUE(put16(a_, 100));
  ASSERT_EQ(AGS_write(a_, "only ten..", 10), 10);
  ASSERT_TRUE(flush(a_));
  AGS_close_socket(a_);
  a_ = 0;
  std::string name;
  EXPECT_EQ(receive_file(b_, dirfd_, Receiver::kServer, &name, nullptr), Received::kBroken);
}

}  // namespace
}  // namespace plindor
