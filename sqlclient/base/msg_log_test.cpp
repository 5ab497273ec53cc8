// Tests of the message logs, internal-error reports and small services.
#include "sqlclient/internal/msg_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <string>

#include "sqlclient/internal/os_layer.h"
#include "sqlclient/internal/settings.h"
#include "vxsql/sqlbase.h"

using namespace vxsql;

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A writer that keeps what it is given.
class Keep : public vxsql::zm_sql_msg_io_t {
 public:
  explicit Keep(std::string *out) : out_(out) {}
  int log_file_write(const char *text, int length) override {
    out_->append(text, static_cast<size_t>(length));
    return 0;
  }

 private:
  std::string *out_;
};

TEST(MsgLog, WithoutBufferToStandardOutput) {
  CaptureStdout();
  EXPECT_EQ(tpe_errlog_mesg(3, "line %d\n", 7), 0);
  EXPECT_EQ(GetCapturedStdout(), "line 7\n");
  EXPECT_EQ(tpe_errlog_flush(), -1);
}

TEST(MsgLog, LevelsFromEnvironment) {
  struct Case {
    const char *value;
    int level;
  };
  const Case kCases[] = {{"LOG_1", 1}, {"LOG_2", 2}, {"LOG_3", 3}, {"LOG_4", 0}, {"log_2", 0}, {nullptr, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("TPELOGLEVEL", c.value, 1);
    } else {
      unsetenv("TPELOGLEVEL");
    }
    vxsql::os_clear_env_cache();
    std::string got;
    vxsql::zm_sql_msg_buf_t buf(new Keep(&got));
    EXPECT_EQ(buf.level(), c.level);
    for (int l = 0; l <= 3; ++l) buf.log_msg(l, "%d", l);
    EXPECT_EQ(got, std::string("0123").substr(0, static_cast<size_t>(c.level + 1)));
  }
}

TEST(MsgLog, RegistryAndPrefix) {
  setenv("TPELOGLEVEL", "LOG_2", 1);
  vxsql::os_clear_env_cache();
  std::string got;
  auto *writer = new Keep(&got);
  writer->set_prefix(0, 0, "pfx: ");
  auto *buf = new vxsql::zm_sql_msg_buf_t(writer);
  ASSERT_EQ(vxsql::register_sql_msg_buf_hdls(buf, vxsql::msg_buf_key()), 0);
  EXPECT_EQ(tpe_errlog_mesg(2, "kept %s\n", "a"), 0);
  EXPECT_EQ(tpe_errlog_mesg(3, "dropped\n"), 0);
  EXPECT_EQ(tpe_errlog_flush(), 0);
  EXPECT_EQ(buf->log_msg_string(0, "text"), 0);
  EXPECT_EQ(got, "pfx: kept a\npfx: text");
  // Another thread has no buffer of its own.
  std::string other;
  std::thread([&other] {
    CaptureStdout();
    tpe_errlog_mesg(0, "elsewhere\n");
    other = GetCapturedStdout();
  }).join();
  EXPECT_EQ(other, "elsewhere\n");
  EXPECT_EQ(vxsql::destroy_sql_msg_buf(), 0);
  EXPECT_EQ(vxsql::destroy_sql_msg_buf(), -20000);
  delete buf;
  vxsql::zm_sql_msg_buf_t *none = nullptr;
  EXPECT_EQ(vxsql::get_sql_msg_buf_hdl(&none), -1);
}

TEST(MsgLog, RegistryHas202Slots) {
  vxsql::zm_sql_msg_buf_t *bufs[vxsql::kMsgBufSlots];
  for (int i = 0; i < vxsql::kMsgBufSlots; ++i) {
    bufs[i] = new vxsql::zm_sql_msg_buf_t(new vxsql::tools_sql_msg_io_t());
    ASSERT_EQ(vxsql::register_sql_msg_buf_hdls(bufs[i], 1000000u + static_cast<unsigned>(i)), 0);
  }
  vxsql::zm_sql_msg_buf_t extra(new vxsql::tools_sql_msg_io_t());
  EXPECT_EQ(vxsql::register_sql_msg_buf_hdls(&extra, 5), -20000);
  // A freed slot is taken again.
  ASSERT_EQ(vxsql::destroy_sql_msg_buf_key(1000000u + 7), 0);
  EXPECT_EQ(vxsql::register_sql_msg_buf_hdls(&extra, 5), 0);
  EXPECT_EQ(vxsql::destroy_sql_msg_buf_key(5), 0);
  for (int i = 0; i < vxsql::kMsgBufSlots; ++i) {
    if (i != 7) {
      EXPECT_EQ(vxsql::destroy_sql_msg_buf_key(1000000u + static_cast<unsigned>(i)), 0);
    }
    delete bufs[i];
  }
  EXPECT_EQ(vxsql::destroy_sql_msg_buf_key(1000000u), -20000);
}

TEST(MsgLog, LogFileUnderTpeLog) {
  char dir[] = "/tmp/vxsqllogXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  setenv("TPE_LOG", dir, 1);
  vxsql::os_clear_env_cache();
  int status = -1;
  {
    vxsql::zm_sql_msg_io_t io(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(io.log_file_write("abc\n", 4), 0);
    EXPECT_EQ(io.set_msg_log_file("other.log", 0), 0);
    EXPECT_EQ(io.log_file_write("def\n", 4), 0);
    EXPECT_EQ(io.log_file_read(), -1);
  }
  std::ifstream a(std::string(dir) + "/sql_server.log"), b(std::string(dir) + "/other.log");
  std::string la, lb;
  std::getline(a, la);
  std::getline(b, lb);
  EXPECT_EQ(la, "abc");
  EXPECT_EQ(lb, "def");
  EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
  setenv("TPE_LOG", "/nonexistent-dir-vxsql", 1);
  vxsql::os_clear_env_cache();
  vxsql::zm_sql_msg_io_t bad(&status);
  EXPECT_NE(status, 0);
}

TEST(MsgLog, PrefixWithIdAndDate) {
  std::string got;
  Keep w(&got);
  w.set_prefix(0, 1, "x");
  char out[512];
  int len = 0;
  ASSERT_EQ(w.get_prefix(out, &len), 0);
  EXPECT_EQ(std::string(out), std::to_string(static_cast<int>(os_get_threadid())) + ", x");
  w.set_prefix(1, 0, "");
  ASSERT_EQ(w.get_prefix(out, &len), 0);
  EXPECT_EQ(std::string(out).substr(std::string(out).size() - 2), ", ");
  vxsql::tools_sql_msg_io_t tools;
  tools.set_prefix(1, 1, "ignored");
  ASSERT_EQ(tools.get_prefix(out, &len), 0);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(tools.get_buf_size(), 0);
}

TEST(Reports, PrintWarnPanic) {
  struct Case {
    int code;
    const char *want;
  };
  const Case kCases[] = {
      {-1001, ":\tERROR -  - INDEX error 1001 errno 0\n"},
      {22005, ":\tSTATUS -  - COMM error 22005 errno 0\n"},
      {-99000, ":\tERROR -  - TPEUTIL error 99000 errno 0\n"},
      {0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    CaptureStdout();
    errno = 0;
    print(c.code);
    EXPECT_EQ(GetCapturedStdout(), c.want);
  }
  CaptureStdout();
  panic(22, "name", "detail");
  char want[512];
  snprintf(want, sizeof want, ":\tPANIC - %16s %128s %256s PID %d\n", "COMM", "name", "detail", getpid());
  EXPECT_EQ(GetCapturedStdout(), want);
  CaptureStdout();
  errno = 0;
  log_panic_err(3, "n", "d", -3001);
  const std::string two = GetCapturedStdout();
  EXPECT_EQ(two.find(":\tERROR -  - LCK error 3001 errno 0\n:\tPANIC - "), 0u);
  EXPECT_STREQ(manager_name(28), "MID_IDNT");
  EXPECT_STREQ(manager_name(29), "TPEUTIL");
  EXPECT_STREQ(manager_name(-1), "TPEUTIL");
}

TEST(Services, VersionAndBanner) {
  EXPECT_STREQ(version_string(), "3.0.2.954(Build-230625)");
  testing::internal::CaptureStderr();
  tpe_print_banner(nullptr);
  tpe_print_banner("/usr/bin/isql");
  const std::string b = testing::internal::GetCapturedStderr();
  EXPECT_EQ(b.find("\n\n\t\t"), 0u);
  EXPECT_NE(b.find("Plexidor/isql Version 3.0.2.954(Build-230625)\n"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 2), "\n\n");
}

TEST(Services, GetDboption) {
  struct Case {
    const char *options;
    const char *name;
    int found;
    const char *value;
  };
  const Case kCases[] = {
      {"HOST=h1:SSL=on:PORT=5", "SSL", 1, "on"},
      {"USESSL=yes", "SSL", 1, "yes"},  // found inside a longer name
      {"A=1:SSL=", "SSL", 1, ""},
      {"A=1:PORT=7", "PORT", 1, "7"},
      {"A=1", "SSL", 0, ""},
      {"SSL:A", "SSL", 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.options);
    char value[520] = "";
    EXPECT_EQ(get_dboption(c.options, c.name, value), c.found);
    if (c.found) {
      EXPECT_STREQ(value, c.value);
    }
  }
  char value[520];
  EXPECT_EQ(get_dboption("A=1", nullptr, value), 0);
}

TEST(Services, RemoveDboption) {
  struct Case {
    const char *options;
    const char *name;
    const char *want;
  };
  const Case kCases[] = {
      {"A=1:B=2:C=3", "B", "A=1:C=3"},
      {"A=1:B=2:C=3", "C", "A=1:B=2"},
      {"A=1:B=2", "A", ":B=2"},
      {"A=1", "A", ""},
      {"A=1:B=2", "Z", "A=1:B=2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.options);
    char buf[64];
    snprintf(buf, sizeof buf, "%s", c.options);
    remove_dboption(buf, c.name);
    EXPECT_STREQ(buf, c.want);
  }
}

TEST(Services, PathsAndCase) {
  struct Case {
    const char *in, *want;
  };
  const Case kCases[] = {{"//a///b//c/", "/a/b/c/"}, {"plain", "plain"}, {"", ""}, {"/", "/"}};
  for (const Case &c : kCases) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s", c.in);
    tpe_edit_pathname(buf);
    EXPECT_STREQ(buf, c.want);
  }
  char t[] = "abZ-9q";
  conv_to_upper(t);
  EXPECT_STREQ(t, "ABZ-9Q");
}

TEST(Services, DatabaseName) {
  EXPECT_STREQ(tpe_envtodbseg("given"), "given");
  setenv("DB_NAME", "fromdb", 1);
  unsetenv("TPEDBSEG");
  vxsql::os_clear_env_cache();
  EXPECT_STREQ(tpe_envtodbseg(""), "fromdb");
  unsetenv("DB_NAME");
  vxsql::os_clear_env_cache();
  EXPECT_EXIT(tpe_envtodbseg(nullptr), testing::ExitedWithCode(1), "Please specify database name");
}

TEST(Services, SystemDateAndTime) {
  tpe_date_t d{};
  tpe_time_t t{};
  tpe_timestamp_t ts{};
  ASSERT_EQ(tpe_get_sysdate(&d), 0);
  ASSERT_EQ(tpe_get_systime(&t), 0);
  ASSERT_EQ(tpe_get_systs(&ts), 0);
  EXPECT_GE(d.year, 2000);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_LE(t.hour, 23);
  EXPECT_EQ(t.millisecond, 0);
  EXPECT_EQ(ts.millisecond, 0);
}

void noop_handler(int) {}

TEST(Services, SignalHandlerOnlyOverAnInstalledOne) {
  struct sigaction saved {};
  sigaction(SIGUSR2, nullptr, &saved);
  signal(SIGUSR2, SIG_DFL);
  EXPECT_EQ(tpe_set_signalhandler(SIGUSR2, noop_handler), 0);
  signal(SIGUSR2, SIG_IGN);
  EXPECT_EQ(tpe_set_signalhandler(SIGUSR2, noop_handler), 0);
  signal(SIGUSR2, [](int) {});
  EXPECT_EQ(tpe_set_signalhandler(SIGUSR2, noop_handler), 1);
  struct sigaction now {};
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, noop_handler);
  sigaction(SIGUSR2, &saved, nullptr);
}

TEST(Services, ChildStatusLines) {
  struct Case {
    int status;
    const char *start;
  };
  const Case kCases[] = {
      {0, "Server 12 done: "},
      {3 << 8, "Server 12 exited with status 3: "},
      {0x137f, "Server 12 stopped due to signal 19: "},
      {0x80 | 9, "Server 12 terminated due to signal 9: "},  // the core flag is not part of it
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.start);
    CaptureStdout();
    tpe_print_child_status(12, c.status);
    const std::string line = GetCapturedStdout();
    EXPECT_EQ(line.find(c.start), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
  }
}

TEST(Services, DebugWaitOnlyWhenSet) {
  unsetenv("VXSQL_T_DEBUG");
  vxsql::os_clear_env_cache();
  EXPECT_EQ(tpe_debug_client_server("VXSQL_T_DEBUG", "x"), nullptr);
}

TEST(Services, ScramblersAreInverse) {
  // Every byte value alone, and a longer text.
  for (int c = 1; c < 256; ++c) {
    char t[2] = {static_cast<char>(c), 0};
    obfs(t);
    ASSERT_NE(t[0], 0);
    unobfs(t);
    ASSERT_EQ(static_cast<unsigned char>(t[0]), c);
  }
  char t[] = "secret pass 123!";
  obfs(t);
  EXPECT_STRNE(t, "secret pass 123!");
  EXPECT_EQ(strlen(t), strlen("secret pass 123!"));
  unobfs(t);
  EXPECT_STREQ(t, "secret pass 123!");
}

}  // namespace
