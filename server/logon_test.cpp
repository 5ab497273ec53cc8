// System logons and user mapping against accounts the test gives.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/include/srvadmin/srvadmin.h"
#include "server/internal/testkit.h"

namespace {

using srvadmin::test::Account;
using srvadmin::test::Connection;
using srvadmin::test::FakeDb;
using srvadmin::test::sha512;

class Logon : public ::testing::Test {
 protected:
  void SetUp() override { srv_debug = SRV_TRACE_MESSAGES; }
  void TearDown() override { srv_debug = 0; }
};

TEST_F(Logon, PasswordChecksInTheShadowThenThePasswordDatabase) {
  FakeDb db({{"alice", 4001, 4001, "x", true, sha512("right")},
             {"carol", 4003, 4003, sha512("old"), false, ""},
             {"dave", 4004, 4004, "x", true, ""},
             {"erin", 4005, 4005, "", false, ""},
             {"frank", 4006, 4006, "x", true, "!"},
             {"gina", 4007, 4007, "x", true, "$6$othersalt$notthehash"}},
            {});
  struct Case {
    const char *user, *password;
    int result;
    int32_t uid;  // -7: left as it was
    const char *trace;
  };
  const Case kCases[] = {
      {"alice", "right", 1, 4001, "Trying to verify password from /etc/shadow\nLogin succeeded\n"},
      {"alice", "wrong", 0, 4001, "Trying to verify password from /etc/shadow\nInvalid password\n"},
      {"nobody-here", "x", 0, -7, "getspnam() failed\nTrying to verify password from /etc/passwd\nInvalid user\n"},
      // A hash in the password database and no shadow line.
      {"carol", "old", 1, 4003, "getspnam() failed\nTrying to verify password from /etc/passwd\nLogin succeeded\n"},
      {"carol", "new", 0, 4003, "Invalid password\n"},
      // An empty stored hash admits nobody, whatever the password.
      {"dave", "", 0, 4004, "Invalid password\n"},
      {"dave", "anything", 0, 4004, "Invalid password\n"},
      {"erin", "", 0, 4005, "Invalid password\n"},
      // A locked account and a hash the given password does not make.
      {"frank", "!", 0, 4006, "Invalid password\n"},
      {"gina", "notthehash", 0, 4007, "Invalid password\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    int32_t uid = -7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(os_logon_user(c.user, c.password, &uid), c.result);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(uid, c.uid);
    EXPECT_NE(err.find(c.trace), std::string::npos) << err;
  }
}

TEST_F(Logon, ShadowEntryWithoutAccountIsAnInvalidUser) {
  FakeDb db({}, {});
  // A shadow line alone: the fake gives shadow entries only for accounts,
  // so the account list is what is missing here.
  int32_t uid = -7;
  testing::internal::CaptureStderr();
  EXPECT_EQ(os_logon_user("ghost", "x", &uid), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid user\n"), std::string::npos);
  EXPECT_EQ(uid, -7);
}

TEST_F(Logon, TheShadowDatabaseIsClosedOnEveryPath) {
  FakeDb db({{"alice", 4001, 4001, "x", true, sha512("right")}}, {});
  for (const char *user : {"alice", "nobody-here"}) {
    int32_t uid;
    testing::internal::CaptureStderr();
    os_logon_user(user, "right", &uid);
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(db.shadow_opens, 2);
  EXPECT_EQ(db.shadow_closes, 2);
}

TEST_F(Logon, MappingFillsTheRecordWithDefaults) {
  FakeDb db({{"alice", 4001, 4100, "x", true, "", "/home/alice", "/bin/zsh"},
             {"bare", 4002, 4002, "x", true, "", "", ""}},
            {});
  Connection conn;
  EXPECT_FALSE(client_info_mapped(&conn.info()));
  EXPECT_EQ(conn.info().uid, CLIENT_NO_USER);
  EXPECT_EQ(conn.info().gid, CLIENT_NO_USER);
  ASSERT_EQ(set_socket_user_info(conn.handle(), "alice"), 1);
  EXPECT_TRUE(client_info_mapped(&conn.info()));
  EXPECT_EQ(conn.info().uid, 4001);
  EXPECT_EQ(conn.info().gid, 4100);
  EXPECT_STREQ(conn.info().home, "/home/alice");
  EXPECT_STREQ(conn.info().shell, "/bin/zsh");
  ASSERT_EQ(set_socket_user_info(conn.handle(), "bare"), 1);
  EXPECT_STREQ(conn.info().home, "/");
  EXPECT_STREQ(conn.info().shell, "/bin/sh");
  // An unknown name changes nothing.
  EXPECT_EQ(set_socket_user_info(conn.handle(), "nobody-here"), 0);
  EXPECT_EQ(conn.info().uid, 4002);
}

TEST_F(Logon, AdministrativeOptionsAndConfigurationOwnership) {
  // As root (CI) the check passes; the non-root case runs the real
  // program under setpriv in the end-to-end tests.
  if (getuid() == 0) {
    EXPECT_EQ(check_execute_perms(0), 1);
  }
  struct Case {
    uid_t owner;
    mode_t mode;
    int result;
  };
  const Case kCases[] = {{0, 0600, 1}, {0, 0644, 1}, {0, 0664, 0}, {0, 0602, 0}, {1000, 0600, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    struct stat st {};
    st.st_uid = c.owner;
    st.st_mode = S_IFREG | c.mode;
    EXPECT_EQ(root_owned_and_writable(&st), c.result);
    bypass_security = 1;
    EXPECT_EQ(root_owned_and_writable(&st), 1);
    bypass_security = 0;
  }
}

}  // namespace

namespace {

// The system's own databases, with accounts of the test bind-mounted over
// /etc/passwd, /etc/shadow and /etc/group in a private mount namespace of a
// child process (root only; skipped where namespaces cannot be made).
TEST(RealDatabases, LogonsInAPrivateMountNamespace) {
  if (geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
  char dir[] = "/tmp/srvlogon.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  const std::string right = sha512("right");
  auto write = [](const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  };
  write(d + "/passwd", "root:x:0:0:root:/root:/bin/sh\n"
                       "zaktest1:x:4101:4101::/home/zaktest1:/bin/sh\n"
                       "zaktest2:" + sha512("old") + ":4102:4102::/:/bin/sh\n"
                       "zaktest3:x:4103:4103::/:/bin/sh\n");
  write(d + "/shadow", "root:*:19000:0:99999:7:::\n"
                       "zaktest1:" + right + ":19000:0:99999:7:::\n"
                       "zaktest3::19000:0:99999:7:::\n");
  write(d + "/group", "root:x:0:\nzaktest1:x:4101:\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    for (const char *name : {"passwd", "shadow", "group"})
      if (mount((d + "/" + name).c_str(), (std::string("/etc/") + name).c_str(), nullptr, MS_BIND, nullptr) != 0)
        _exit(77);
    int32_t uid = -1;
    int code = 0;
    if (os_logon_user("zaktest1", "right", &uid) != 1 || uid != 4101) code = 1;
    else if (os_logon_user("zaktest1", "wrong", &uid) != 0) code = 2;
    else if (os_logon_user("zaktest2", "old", &uid) != 1 || uid != 4102) code = 3;  // passwd hash, no shadow line
    else if (os_logon_user("zaktest3", "", &uid) != 0 || uid != 4103) code = 4;     // empty hash
    else if (os_logon_user("zaktest-none", "x", &uid) != 0) code = 5;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::system(("rm -rf '" + d + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first failed check";
}

}  // namespace
