// One file operation under the mapped user's file-system identity: the
// kernel checks that user's rights, files made belong to the user, and the
// server is root again afterwards. Needs root; skipped otherwise.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "server/include/srvadmin/srvadmin.h"
#include "server/internal/testkit.h"

namespace {

using srvadmin::test::Connection;
using srvadmin::test::FakeDb;

constexpr uid_t kAlice = 4001;
constexpr gid_t kAliceGroup = 4001, kShared = 4500;

class RunAsUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "switching the file-system identity needs root";
    char name[] = "/tmp/srvrunas.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    chmod(root_.c_str(), 0755);
    mine_ = root_ + "/alice";
    theirs_ = root_ + "/rootonly";
    shared_ = root_ + "/shared";
    mkdir(mine_.c_str(), 0755);
    mkdir(theirs_.c_str(), 0755);
    mkdir(shared_.c_str(), 0770);
    ASSERT_EQ(chown(mine_.c_str(), kAlice, kAliceGroup), 0);
    ASSERT_EQ(chown(shared_.c_str(), 0, kShared), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 0770), 0);
    conn_.info().uid = kAlice;
    conn_.info().gid = kAliceGroup;
    previous_umask_ = umask(0);
  }
  void TearDown() override {
    umask(previous_umask_);
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  FakeDb db_{{{"alice", kAlice, kAliceGroup, "x", false, ""}}, {{"shared", kShared, {"alice"}}}};
  Connection conn_;
  std::string root_, mine_, theirs_, shared_;
  mode_t previous_umask_ = 022;
};

int create(const std::string &path, mode_t mode) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, mode);
  const int e = errno;
  if (fd >= 0) close(fd);
  errno = e;
  return fd;
}

TEST_F(RunAsUser, TheKernelChecksTheMappedUsersRights) {
  srv_identity saved;
  ASSERT_EQ(srv_run_as_user(conn_.handle(), &saved), 0);
  EXPECT_EQ(create(theirs_ + "/f", 0600), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_GE(create(mine_ + "/f", 0640), 0);
  // The supplementary groups are the user's: the shared group's directory.
  EXPECT_GE(create(shared_ + "/f", 0600), 0);
  srv_run_as_server(&saved);

  struct stat st;
  ASSERT_EQ(stat((mine_ + "/f").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kAlice);
  EXPECT_EQ(st.st_gid, kAliceGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The server's own identity is back.
  EXPECT_EQ(setfsuid(static_cast<uid_t>(-1)), 0);
  EXPECT_EQ(setfsgid(static_cast<gid_t>(-1)), 0);
  EXPECT_GE(create(theirs_ + "/g", 0600), 0);
  ASSERT_EQ(stat((theirs_ + "/g").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(RunAsUser, DebugBypassAndUnmappedRecordsChangeNothing) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    (variant == 0 ? rcl_debug : bypass_security) = 1;
    srv_identity saved;
    EXPECT_EQ(srv_run_as_user(conn_.handle(), &saved), 0);
    EXPECT_EQ(saved.switched, 0);
    EXPECT_GE(create(theirs_ + "/f" + std::to_string(variant), 0600), 0);
    srv_run_as_server(&saved);
    rcl_debug = bypass_security = 0;
  }
  // A record without a user is refused, and the identity stays root's.
  client_info_init(&conn_.info());
  srv_identity saved;
  EXPECT_EQ(srv_run_as_user(conn_.handle(), &saved), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(setfsuid(static_cast<uid_t>(-1)), 0);
}

}  // namespace
