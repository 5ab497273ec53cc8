// Debugging through the thin client against a peer on the other end of a
// socket pair: the two notices, the settings file's copy in both
// directions with the display host's counts checked, and a process that
// becomes an application host only when its socket arrives.
#include "zakterm/thindebug.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/hosttype.h"
#include "ui/thin/thintesting.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinqueue.h"
#include "zakterm/uivars.h"

namespace {

using thintest::be16;
using thintest::be32;
using thintest::Bytes;
using thintest::cat;
using thintest::Seen;

Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes sz(const std::string &s) { return cat({be16(static_cast<int>(s.size() + 1)), str(s), {0}}); }
Bytes block(const std::string &data) { return cat({be16(static_cast<int>(data.size())), str(data)}); }

class ThinDebug : public thintest::DispatcherFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_dispatcher());
    char tmpl[] = "/tmp/thindbgXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    local_ = dir_ + "/local.adb";
  }
  void TearDown() override {
    stop_dispatcher();
    unlink(local_.c_str());
    rmdir(dir_.c_str());
  }
  void restart() {
    stop_dispatcher();
    ASSERT_NO_FATAL_FAILURE(start_dispatcher());
  }
  void put_local(const std::string &bytes) {
    FILE *f = fopen(local_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string local() const {
    std::string out;
    FILE *f = fopen(local_.c_str(), "rb");
    if (!f) return "<none>";
    for (int c; (c = fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    fclose(f);
    return out;
  }
  std::string dir_, local_;
};

TEST_F(ThinDebug, TheNoticesAroundAStopCarryNothing) {
  EXPECT_EQ(Athinapp_enter_debug(), 1);
  EXPECT_EQ(Athinapp_exit_debug(), 1);
  const std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, TC_ENTER_DEBUG);
  EXPECT_EQ(got[1].code, TC_EXIT_DEBUG);
  for (const Seen &s : got) {
    EXPECT_EQ(s.method, 0);
    EXPECT_EQ(s.flag, 0);
    EXPECT_TRUE(s.payload.empty());
  }
}

TEST_F(ThinDebug, ACopyToTheClientSendsTheCountTheBlocksAndWaitsForTheStatus) {
  // Sizes around the block: its count is (size + 14335) / 14336 and the
  // last block holds the rest.
  struct Case {
    size_t size;
    Bytes answer;
    int result;
    std::vector<int> blocks;
  };
  const Case cases[] = {
      {14337, {1}, 1, {14336, 1}},
      {14336, {1}, 1, {14336}},
      {0, {1}, 1, {}},
      {17, {0}, 0, {17}},      // the display host says the copy failed
      {17, {1, 1}, 0, {17}},   // an answer of another length is no answer
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(put_local(std::string(c.size, 'd')));
    answer(TC_C_COPY, 0, c.answer);
    EXPECT_EQ(Athinapp_debug_copy(local_.c_str(), "<APPDATA>/ZAKCOBOL-NX/thin_h.adb", 1), c.result);
    const std::vector<Seen> got = received();
    ASSERT_EQ(got.size(), 1 + c.blocks.size());
    EXPECT_EQ(got[0].code, TC_C_COPY);
    EXPECT_GT(got[0].id, 0);
    EXPECT_EQ(got[0].payload, cat({{0, 1, 0, 0}, sz("<APPDATA>/ZAKCOBOL-NX/thin_h.adb"),
                                   be32(static_cast<int64_t>(c.blocks.size())), be32(static_cast<int64_t>(c.size))}));
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(got[1 + i].code, TC_CACHE_BLOCK);
      EXPECT_EQ(got[1 + i].id, 0);
      EXPECT_EQ(got[1 + i].payload, block(std::string(static_cast<size_t>(c.blocks[i]), 'd')));
    }
  }
}

TEST_F(ThinDebug, AFileThatIsNotThereIsNotSent) {
  unlink(local_.c_str());
  EXPECT_EQ(Athinapp_debug_copy(local_.c_str(), "x.adb", 1), 0);
  EXPECT_TRUE(received().empty());
}

TEST_F(ThinDebug, ACopyFromTheClientTrustsNoCountOfTheDisplayHost) {
  // The answer (block count, size, status) and the blocks the display host
  // pushes; the local file holds "old" before.
  struct Case {
    const char *what;
    int blocks, size, status;
    std::vector<Bytes> sent;
    int result;
    std::string file;
  };
  const std::string full(14336, 'f');
  const Case cases[] = {
      {"one block", 1, 5, 1, {block("hello")}, 1, "hello"},
      {"a full block and one byte", 2, 14337, 1, {block(full), block("z")}, 1, full + "z"},
      {"an empty file", 0, 0, 1, {}, 1, ""},
      {"the display host failed", 0, 0, 0, {}, 0, "old"},
      {"3 blocks announced for 100 bytes", 3, 100, 1, {block("a"), block("b"), block("c")}, 0, "old"},
      {"a block longer than the size", 1, 3, 1, {block("hello")}, 0, ""},
      {"a block of no bytes", 1, 3, 1, {block("")}, 0, ""},
      {"a length past its message", 1, 5, 1, {cat({be16(9), str("hello")})}, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(put_local("old"));
    answer(TC_C_COPY, 0, cat({be32(c.blocks), be32(c.size), {static_cast<unsigned char>(c.status)}}));
    for (const Bytes &b : c.sent) send_peer(TC_CACHE_BLOCK, 0, 0, 0, b);
    EXPECT_EQ(Athinapp_debug_copy(local_.c_str(), "<APPDATA>/ZAKCOBOL-NX/thin_h.adb", 0), c.result);
    const std::vector<Seen> got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, TC_C_COPY);
    EXPECT_EQ(got[0].payload, cat({{1, 0, 0, 0}, sz("<APPDATA>/ZAKCOBOL-NX/thin_h.adb")}));
    // What failed never runs past what was announced.
    if (c.result || c.file == "old") {
      EXPECT_EQ(local(), c.file);
    } else {
      EXPECT_LE(local().size(), static_cast<size_t>(c.size));
    }
  }
}

// A process whose host type became 2 after the screen manager's set-up (a
// debugger reached through a display host) is made an application host by
// the socket's arrival: the role and the handler of the display host's
// requests.
TEST(ThinDebugStart, TheSocketCompletesAnApplicationHostStartedLate) {
  AGS_startup();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const AHandle conn = AGS_create_from_socket(fds[0], nullptr);
  ASSERT_NE(conn, 0u);
  const int saved_type = Aget_host_type(0);
  const unsigned char saved_role = *Aui_w_application_host();
  const int ecn2425 = ACGetValueBool("ECN_2425", 0), ecn3023 = ACGetValueBool("ECN_3023", 0);
  *Aui_w_application_host() = 0;
  AthinRequestHandler saved_handler = Athin_set_request_handler(nullptr);
  Aset_host_type(0, A_HOST_APPLICATION);
  const unsigned char java = 1;  // the Java client: no packet layer to start
  ASSERT_EQ(write(fds[1], &java, 1), 1);
  EXPECT_EQ(Athin_set_socket(reinterpret_cast<void *>(static_cast<uintptr_t>(conn))), 1);
  EXPECT_EQ(*Aui_w_application_host(), 1);
  EXPECT_EQ(Athin_set_request_handler(nullptr), &Athinapp_dispatch_request);

  // Without the host type nothing changes.
  *Aui_w_application_host() = 0;
  Aset_host_type(0, 0);
  ASSERT_EQ(write(fds[1], &java, 1), 1);
  EXPECT_EQ(Athin_set_socket(reinterpret_cast<void *>(static_cast<uintptr_t>(conn))), 1);
  EXPECT_EQ(*Aui_w_application_host(), 0);
  EXPECT_EQ(Athin_set_request_handler(nullptr), nullptr);

  Athin_set_request_handler(saved_handler);
  Athin_set_lost_handler(nullptr);
  ACSetValueBool("ECN_2425", 0, ecn2425);
  ACSetValueBool("ECN_3023", 0, ecn3023);
  Aset_host_type(0, saved_type);
  *Aui_w_application_host() = saved_role;
  Athin_queue_reset();
  Athin_set_connection(0, 26);
  g_JavaClient = 0;
  AGS_close_socket(conn);
  close(fds[1]);
  AGS_shutdown();
}

}  // namespace
