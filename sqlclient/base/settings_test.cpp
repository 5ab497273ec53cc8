// Tests of the settings: attributes, sql_conf, the root and directories,
// and the cached switches.
#include "sqlclient/internal/settings.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "sqlclient/internal/os_layer.h"
#include "vxsql/sqlbase.h"

using namespace vxsql;

namespace {

// A root of its own with a lib/sql_conf holding the given lines.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vxsqlrootXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    mkdir((root_ + "/lib").c_str(), 0755);
    setenv("TPEROOT", root_.c_str(), 1);
    vxsql::settings_reset();
  }
  void TearDown() override {
    const std::string cmd = "rm -rf " + root_;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  void conf(const std::string &text) { std::ofstream(root_ + "/lib/sql_conf") << text; }
  int attr_int(int attr) {
    int v = -12345;
    EXPECT_EQ(env_get_attr(nullptr, attr, 4, &v), 0);
    return v;
  }
  std::string attr_text(int attr, const char *db = nullptr) {
    char buf[512];
    EXPECT_EQ(env_get_attr(db, attr, sizeof buf, buf), 0);
    return buf;
  }
  std::string root_;
};

TEST_F(SettingsTest, ConfDefaultsWithoutFile) {
  struct Case {
    int attr;
    int want;
  };
  const Case kCases[] = {{17, 1}, {18, 1}, {19, 1}, {20, 250}, {21, 20}, {22, 1}, {23, 1},
                         {24, 1}, {25, 78}, {26, 72}, {27, 0}, {40, 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.attr);
    EXPECT_EQ(attr_int(c.attr), c.want);
  }
}

TEST_F(SettingsTest, ConfValues) {
  struct Case {
    const char *line;
    int attr;
    int want;
  };
  const Case kCases[] = {
      {"ISQL_HISTORY = 300", 20, 250},
      {"ISQL_HISTORY 300 x", 20, 250},  // no "=" word: ignored
      {"ISQL_HISTORY = 100", 20, 100},
      {"ISQL_HISTORY = 0", 20, 250},
      {"isql_history = 100", 20, 250},  // keys are exact
      {"ESQL_DEFAULT_ISOLATION = 3", 17, 3},
      {"ESQL_DEFAULT_ISOLATION = 4", 17, 1},
      {"ISQL_DEFAULT_ISOLATION = 0", 18, 0},
      {"ISQL_AUTOCOMMIT = Y", 19, 0},
      {"ISQL_AUTOCOMMIT = ON", 19, 0},
      {"ISQL_AUTOCOMMIT = on", 19, 1},  // exact case only
      {"ISQL_AUTOCOMMIT = y", 19, 1},
      {"ISQL_CMD_LINES = 0", 21, 20},
      {"ISQL_CMD_LINES = 40", 21, 40},
      {"ISQL_PAUSE = N", 22, 0},
      {"ISQL_PAUSE = ON", 22, 1},
      {"ISQL_TIME = Y", 23, 0},
      {"ISQL_REPORT = ON", 24, 0},
      {"ISQL_LINESIZE = 132", 25, 132},
      {"ISQL_PAGESIZE = 10", 26, 10},
      {"ISQL_ECHO = Y", 27, 1},
      {"ISQL_ECHO = N", 27, 0},
      {"ISQL_OUTPUT = OFF", 40, 0},
      {"ISQL_OUTPUT = N", 40, 0},
      {"ISQL_HISTORY = 10\nISQL_HISTORY = 20", 20, 20},  // the last line wins
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    conf(std::string(c.line) + "\n");
    EXPECT_EQ(attr_int(c.attr), c.want);
  }
  // Any other ISQL_OUTPUT value leaves the area as it was.
  conf("ISQL_OUTPUT = Y\n");
  EXPECT_EQ(attr_int(40), -12345);
}

TEST_F(SettingsTest, TextAttributesAndSizes) {
  char buf[11];
  EXPECT_EQ(env_get_attr(nullptr, 2, 10, buf), -40001);
  EXPECT_EQ(env_get_attr(nullptr, 2, 11, buf), 0);
  EXPECT_STREQ(buf, "SQL SERVER");
  EXPECT_EQ(attr_text(32), "admin");
  EXPECT_EQ(attr_text(0), root_ + "/bin/sql_be");
  EXPECT_EQ(attr_text(1), root_ + "/bin/gtwy");
  EXPECT_EQ(attr_text(3), "");
  EXPECT_EQ(attr_text(4, "db1"), root_ + "/db1.dbs/sql_server.log");
  EXPECT_EQ(attr_text(5, "db1"), root_ + "/db1.dbs/sqlerr.log");
  EXPECT_EQ(attr_text(6), root_ + "/help_isql");
  EXPECT_EQ(attr_text(28), root_ + "/bin/");
  EXPECT_EQ(attr_text(29), root_ + "/lib/");
  EXPECT_EQ(attr_text(30), root_ + "/include/");
  EXPECT_EQ(attr_text(31), "/tmp/");
  EXPECT_EQ(attr_text(33), root_ + "/lib/zmerrors");
  EXPECT_EQ(attr_text(41), root_ + "/lib/zmerrors_cust");
  char small[4] = "abc";
  EXPECT_EQ(env_get_attr(nullptr, 11, sizeof small, small), -1);  // TUNE_COSTS unset
  EXPECT_STREQ(small, "abc");
  int v = 99;
  EXPECT_EQ(env_get_attr(nullptr, 15, 4, &v), 0);
  EXPECT_EQ(env_get_attr(nullptr, 99, 4, &v), 0);
  EXPECT_EQ(env_get_attr(nullptr, 13, 4, &v), 0);  // unset: unchanged
  EXPECT_EQ(v, 99);
  EXPECT_EQ(env_get_attr(nullptr, 7, 3, &v), -40001);  // an integer needs 4 bytes
}

TEST_F(SettingsTest, EnvironmentAttributes) {
  setenv("SQL_BE", "mybe", 1);
  setenv("TPEBIN_DIR", "/opt//b", 1);
  setenv("TPESQLDBG", "dbg", 1);
  setenv("TPESQLOUT", "/var/out", 1);
  setenv("CACHED_STATEMENTS", "12", 1);
  setenv("HM_TREE_SIZE", "4096", 1);
  setenv("TUNE_COSTS", "yes", 1);
  setenv("TPE_DFLT_DATE", "iso8601", 1);
  setenv("REAL_MEM_SIZE", "2.5", 1);
  setenv("ZM_CACHED_STATEMENTS", "9", 1);
  vxsql::os_clear_env_cache();
  EXPECT_EQ(attr_text(0), "/opt/b/mybe");
  EXPECT_EQ(attr_text(3), "dbg");
  EXPECT_EQ(attr_text(4), "/var/out/sql_server.log");
  EXPECT_EQ(attr_int(7), 12);
  EXPECT_EQ(attr_int(13), 4096);
  EXPECT_EQ(attr_text(11), root_ + "/lib/tpe_cost_conf");
  unsigned char b = 9;
  EXPECT_EQ(env_get_attr(nullptr, 34, 1, &b), 0);
  EXPECT_EQ(b, 2);
  double d = 0;
  EXPECT_EQ(env_get_attr(nullptr, 36, 8, &d), 0);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(env_get_attr(nullptr, 35, 8, &d), 0);
  EXPECT_EQ(d, 0.01);
  short s = 0;
  EXPECT_EQ(env_get_attr(nullptr, 38, 2, &s), 0);
  EXPECT_EQ(s, 9);
}

TEST_F(SettingsTest, NewBaseTablesSwitch) {
  struct Case {
    const char *value;
    int rc;
    short want;
  };
  const Case kCases[] = {{nullptr, 0, 1}, {"yes", 0, 0}, {"No", 0, 1}, {"x", -20155, -7}, {"", -20155, -7}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("ZM_NEW_BASETBLS_REQ", c.value, 1);
    } else {
      unsetenv("ZM_NEW_BASETBLS_REQ");
    }
    vxsql::os_clear_env_cache();
    short s = -7;
    EXPECT_EQ(env_get_attr(nullptr, 37, 2, &s), c.rc);
    EXPECT_EQ(s, c.want);
  }
}

TEST_F(SettingsTest, Directories) {
  setenv("TPE_LIBDIR", "/x//lib", 1);
  setenv("TPE_INCDIR", "", 1);  // used even when empty
  setenv("TPE_BINDIR", "", 1);  // not used when empty
  vxsql::os_clear_env_cache();
  EXPECT_EQ(std::string(get_tpelibdir()), "/x/lib/");
  EXPECT_EQ(std::string(get_tpeincdir()), "/");
  EXPECT_EQ(std::string(get_tpebindir()), root_ + "/bin/");
  EXPECT_EQ(std::string(get_tpetmpdir()), "/tmp/");
  EXPECT_EQ(std::string(get_tpehelpdir()), root_ + "/help_isql/");
  EXPECT_EQ(std::string(get_tperdsdir()), root_ + "/src/sql/rds/");
  EXPECT_EQ(std::string(get_tpeosdir()), root_ + "/src/public/os/linux");
  char buf[256];
  EXPECT_EQ(get_tpedatadir("db", buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), root_ + "/db.dbs/");
  EXPECT_EQ(get_tpedatadir("db", buf, 3), -40001);
  // Fixed at first use.
  setenv("TPE_LIBDIR", "/other", 1);
  vxsql::os_clear_env_cache();
  EXPECT_EQ(std::string(get_tpelibdir()), "/x/lib/");
}

TEST(SettingsRoot, DefaultsToCurrentDirectory) {
  unsetenv("TPEROOT");
  vxsql::settings_reset();
  const std::string root = get_tperoot();
  // The account "admin" normally does not exist here: then the root is ".".
  if (getpwnam("admin") == nullptr) {
    EXPECT_EQ(root, "./");
  }
  setenv("TPEROOT", "/a//b/", 1);
  vxsql::settings_reset();
  EXPECT_EQ(std::string(get_tperoot()), "/a/b/");
}

TEST(SettingsSwitches, Threading) {
  struct Case {
    const char *value;
    int want;
  };
  const Case kCases[] = {{nullptr, 1}, {"no", 0}, {"N", 0}, {"yes", 1}, {"", 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("ZM_SQL_THREAD", c.value, 1);
    } else {
      unsetenv("ZM_SQL_THREAD");
    }
    vxsql::settings_reset();
    EXPECT_EQ(env_is_server_threaded(), c.want);
  }
  make_server_non_threaded();
  EXPECT_EQ(env_is_server_threaded(), 0);
  EXPECT_EQ(daemon_is_pooling_enabled(), 0);
}

TEST(SettingsSwitches, Y2kCutoff) {
  struct Case {
    const char *value;
    int want;
  };
  const Case kCases[] = {{nullptr, -1}, {"50", 50}, {"0", 0}, {"100", 100}, {"101", -1}, {"-3", -1}, {"", -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("ZM_Y2K_CUTOFF", c.value, 1);
    } else {
      unsetenv("ZM_Y2K_CUTOFF");
    }
    vxsql::settings_reset();
    EXPECT_EQ(env_get_zm_y2k_status(-1), c.want);
  }
  EXPECT_EQ(env_get_zm_y2k_status(30), 30);
  EXPECT_EQ(env_get_zm_y2k_status(-1), 30);
}

TEST(SettingsSwitches, CharsetName) {
  char out[16];
  unsetenv("ZM_CHARSET_NAME");
  vxsql::settings_reset();
  EXPECT_EQ(tpe_get_charset_name(out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  setenv("ZM_CHARSET_NAME", " \t\nLATIN1", 1);
  vxsql::settings_reset();
  EXPECT_EQ(tpe_get_charset_name(out, sizeof out), 0);
  EXPECT_STREQ(out, "LATIN1");
  EXPECT_EQ(tpe_get_charset_name(out, 6), -40001);
}

}  // namespace
