// Request and method names, the request log and value lines of the trace
// file, and the file's creation.
#include "zakterm/thinnames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

namespace {

// TC_POST_MSG is the last request, so the count is its code plus one: 135 + 1 = 136. A request
// added at the end changes both numbers.
TEST(ThinNames, RequestAndMethodNames) {
  EXPECT_EQ(Athin_requests_count, 136);
  EXPECT_STREQ(Athin_requests[TC_QUIT], "TC_QUIT");
  EXPECT_STREQ(Athin_requests[9], "*** Unused ***");
  EXPECT_STREQ(Athin_requests[TC_POST_MSG], "TC_POST_MSG");
  EXPECT_EQ(TC_POST_MSG, 135);
  struct Case {
    int request, method;
    const char *name;
  };
  // The rows probe the edges of the method tables. An unknown method must give an empty string
  // rather than a null pointer, since EXPECT_STREQ treats the two as different.
  const Case cases[] = {
      {71, 104, "WINPRINT_WRITE_PRINTER"},  // a table that starts at 100
      {63, 40, ""},                         // past the table's end
      {89, 5, ""},                          // below the table's first method
      {11, 105, "CONTEXT_SET_SCROLL"},
      {11, 104, ""},  // a gap inside the table
      {11, 108, ""},
      {1, 156, "CANVAS_SET_SIZE_LOCAL"},
      {1, 124, ""},
      {63, 36, "WINPRINT_GET_MARGINS, WINPRINT_SETUP_USE_MARGINS"},
      {42, 101, "PALETTE_DESTROY"},
      {119, 7, "PROGRESS_DIALOG_C_COPY"},
      {4, 0, ""},  // a request without methods
      {-1, 3, ""},
  };
  for (const Case &c : cases) {
    // The rows share one assertion, so a failure shows its row only through this request/method
    // pair.
    SCOPED_TRACE(testing::Message() << c.request << "/" << c.method);
    EXPECT_STREQ(Athin_get_method_name(c.request, c.method), c.name);
  }
  // A number outside the table is shown as eight hex digits: 200 is 0xC8, and -1 appears as its
  // 32-bit pattern.
  EXPECT_STREQ(Athin_name(200, Athin_requests, Athin_requests_count), "(0x000000C8)");
  EXPECT_STREQ(Athin_name(-1, Athin_requests, Athin_requests_count), "(0xFFFFFFFF)");
  EXPECT_STREQ(Athin_name(2, Athin_signal_names, Athin_signal_names_count), "WSIG_ILL");
  // Four formatted names stay valid together.
  const char *a = Athin_name(1000, nullptr, 0), *b = Athin_name(1001, nullptr, 0);
  const char *c = Athin_name(1002, nullptr, 0), *d = Athin_name(1003, nullptr, 0);
  // The calls all come before the first comparison. With one shared buffer, each pointer would
  // show the last text, (0x000003EB).
  EXPECT_STREQ(a, "(0x000003E8)");
  EXPECT_STREQ(b, "(0x000003E9)");
  EXPECT_STREQ(c, "(0x000003EA)");
  EXPECT_STREQ(d, "(0x000003EB)");
}

// Runs in a directory of its own with the application-host role and trace
// level 1, and gives back the trace file's text.
class ThinTraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/thintraceXXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array, and
    // dir_ is copied only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    saved_role_ = *Aui_w_application_host();
    *Aui_w_application_host() = 1;
    saved_level_ = g_nTraceLevel;
    g_nTraceLevel = 1;
    name_ = "app." + std::to_string(getpid()) + ".trc";
  }
  // The order matters: the trace is closed first, the files go next, and the directory is left
  // before rmdir, which removes only an empty one.
  void TearDown() override {
    Athin_trace_close();
    g_nTraceLevel = saved_level_;
    *Aui_w_application_host() = saved_role_;
    unlink(name_.c_str());
    unlink("elsewhere");
    EXPECT_EQ(chdir(old_), 0);
    rmdir(dir_.c_str());
  }
  // Reads the file while the trace still has it open, so the tests rely on each line reaching the
  // file without a close.
  std::string text() {
    std::ifstream in(name_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, name_;
  char old_[4096];
  unsigned char saved_role_ = 0;
  int saved_level_ = 0;
};

TEST_F(ThinTraceFile, LogAndValueLines) {
  Athin_write_log(TC_SPOOLER2, 104, "sending", 1);
  Athin_write_log(TC_QUIT, 0, "not at this level", 2);
  std::string thirty(30, 'x');
  Athin_trace_value(0, 1, thirty.c_str(), 1);
  Athin_trace_value(7, 1, "short", 1);
  // Type 5 counts hundredths: 105 prints as 1.05. With -5 the whole part is 0, so the sign must be
  // kept separately to give -0.05.
  long hundredths = 105, minus = -5, whole = 42;
  Athin_trace_value(0, 5, &hundredths, 1);
  Athin_trace_value(0, 5, &minus, 1);
  Athin_trace_value(3, 2, &whole, 1);
  Athin_trace_value(0, 9, nullptr, 1);
  std::string t = text();
  EXPECT_NE(t.find(": TC_SPOOLER2 WINPRINT_WRITE_PRINTER - sending\n"), std::string::npos) << t;
  EXPECT_NE(t.find(": >>Value = \"" + std::string(25, 'x') + "...\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find(": >>hCtl = 7, value = \"short\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find(": >>Value = 1.05\n"), std::string::npos) << t;
  EXPECT_NE(t.find(": >>Value = -0.05\n"), std::string::npos) << t;
  EXPECT_NE(t.find(": >>hCtl = 3, value = 42\n"), std::string::npos) << t;
  EXPECT_NE(t.find(": >>Value = <none>\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("not at this level"), std::string::npos);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The prefix
  // fills indexes 0 to 3 and the hour 4 and 5, so the first colon is at 6.
  EXPECT_EQ(t.rfind("[A] ", 0), 0u);  // role letter, then the time of day
  EXPECT_EQ(t[6], ':');
  struct stat st;
  ASSERT_EQ(stat(name_.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ThinTraceFile, NeverWritesThroughALink) {
  // The link's target does not exist, so an open that followed the link would create it.
  ASSERT_EQ(symlink("elsewhere", name_.c_str()), 0);
  Athin_trace("secret", 1);
  EXPECT_NE(access("elsewhere", F_OK), 0);  // nothing created through the link
  unlink(name_.c_str());
  Athin_trace("after", 1);  // the next line tries again
  EXPECT_NE(text().find(": after\n"), std::string::npos);
}

TEST(ThinDispatch, CallsTheInstalledHandler) {
  // A lambda without captures converts to a plain function pointer, and it can reach this array
  // only because the array is static.
  static int seen[4];
  AthinRequestHandler old = Athin_set_request_handler(
      [](int request, int method, int flag, int id, unsigned char *, int32_t length) {
        seen[0] = request, seen[1] = method, seen[2] = flag * 1000 + id, seen[3] = length;
        return 7;
      });
  EXPECT_EQ(tc_dispatch_request(TC_QUEUE_EVENT, 2, 1, 9, nullptr, 0), 7);
  EXPECT_EQ(seen[0], TC_QUEUE_EVENT);
  // Flag and id share one slot: 1 * 1000 + 9 = 1009.
  EXPECT_EQ(seen[2], 1009);
  Athin_set_request_handler(nullptr);
  EXPECT_EQ(tc_dispatch_request(TC_QUEUE_EVENT, 2, 0, 0, nullptr, 0), 0);
  // The handler is process-wide, so the earlier one goes back for the tests that follow.
  Athin_set_request_handler(old);
}

}  // namespace
