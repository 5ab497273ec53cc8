// The access bits of a mapped user on a scratch tree whose parts belong to
// test accounts (chown needs root: the cases are skipped otherwise), and
// the directory separators.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kelmo/dbcs.h"
#include "server/include/srvadmin/srvadmin.h"
#include "server/internal/testkit.h"

namespace {

using srvadmin::test::Connection;
using srvadmin::test::FakeDb;

constexpr uid_t kAlice = 4001, kBob = 4002;
constexpr gid_t kAliceGroup = 4001, kBobGroup = 4002, kShared = 4500;

// /tmp/srvperm.XXXXXX (0755, root's), removed afterwards.
class ScratchTree {
 public:
  ScratchTree() {
    char name[] = "/tmp/srvperm.XXXXXX";
    if (mkdtemp(name)) root_ = name;
    chmod(root_.c_str(), 0755);
  }
  ~ScratchTree() {
    if (!root_.empty()) std::system(("chmod -R u+rwx '" + root_ + "' && rm -rf '" + root_ + "'").c_str());
  }
  ScratchTree(const ScratchTree &) = delete;
  ScratchTree &operator=(const ScratchTree &) = delete;
  std::string dir(const std::string &name, uid_t uid, gid_t gid, mode_t mode) {
    const std::string p = root_ + "/" + name;
    mkdir(p.c_str(), 0700);
    EXPECT_EQ(chown(p.c_str(), uid, gid), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  }
  std::string file(const std::string &name, uid_t uid, gid_t gid, mode_t mode) {
    const std::string p = root_ + "/" + name;
    const int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0600);
    close(fd);
    EXPECT_EQ(chown(p.c_str(), uid, gid), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  }
  const std::string &root() const { return root_; }

 private:
  std::string root_;
};

class FilePerms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the scratch tree belongs to test accounts: needs root";
  }
  FakeDb db_{{{"alice", kAlice, kAliceGroup, "x", false, ""}, {"bob", kBob, kBobGroup, "x", false, ""}},
             {{"shared", kShared, {"alice"}}}};
};

TEST_F(FilePerms, BitsOfTheMappedUser) {
  ScratchTree t;
  t.dir("w", kAlice, kAliceGroup, 0755);
  t.file("w/own0077", kAlice, kAliceGroup, 0077);
  t.file("w/own0600", kAlice, kAliceGroup, 0600);
  t.file("w/bobs0644", kBob, kBobGroup, 0644);
  t.file("w/group0070", kBob, kShared, 0070);
  t.dir("o", kAlice, kAliceGroup, 0557);  // owner without write, others with
  t.dir("g", 0, kShared, 0775);           // alice writes through the group by name
  t.dir("n", 0, 0, 0700);                 // nobody but root searches it
  t.dir("n/sub", 0, 0, 0777);
  t.dir("r", 0, 0, 0755);                 // only root may create here
  struct Case {
    const char *who;
    uid_t uid;
    gid_t gid;
    std::string path;
    int bits;
  };
  const std::string r = t.root();
  const Case kCases[] = {
      {"root, any path", 0, 0, "/no/such/place", 15},
      {"missing file, writable directory", kAlice, kAliceGroup, r + "/w/missing", 8},
      {"own file 0600", kAlice, kAliceGroup, r + "/w/own0600", 8 | 6},
      // The owner class alone counts: group and others' bits do not help.
      {"own file 0077", kAlice, kAliceGroup, r + "/w/own0077", 8},
      {"another's file, others' bits", kAlice, kAliceGroup, r + "/w/bobs0644", 8 | 4},
      {"group member by name", kAlice, kAliceGroup, r + "/w/group0070", 8 | 7},
      {"the owner class without bits", kBob, kBobGroup, r + "/w/group0070", 0},
      {"directory without owner-write, others may", kAlice, kAliceGroup, r + "/o/new", 8},
      {"group-writable directory, member", kAlice, kAliceGroup, r + "/g/new", 8},
      {"group-writable directory, not a member", kBob, kBobGroup, r + "/g/new", 0},
      {"unsearchable parent", kAlice, kAliceGroup, r + "/n/sub/file", 0},
      {"directory only root writes", kAlice, kAliceGroup, r + "/r/new", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.who) + ": " + c.path);
    Connection conn;
    conn.info().uid = static_cast<int32_t>(c.uid);
    conn.info().gid = static_cast<int32_t>(c.gid);
    EXPECT_EQ(get_file_perms(conn.handle(), c.path.c_str()), c.bits);
  }
}

TEST_F(FilePerms, NameWithoutSeparatorUsesTheCurrentDirectory) {
  ScratchTree t;
  t.dir("w", kAlice, kAliceGroup, 0755);
  t.file("w/mine", kAlice, kAliceGroup, 0600);
  t.dir("r", 0, 0, 0755);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  Connection conn;
  conn.info().uid = kAlice;
  conn.info().gid = kAliceGroup;
  ASSERT_EQ(chdir((t.root() + "/w").c_str()), 0);
  EXPECT_EQ(get_file_perms(conn.handle(), "mine"), 8 | 6);
  EXPECT_EQ(get_file_perms(conn.handle(), "absent"), 8);
  ASSERT_EQ(chdir((t.root() + "/r").c_str()), 0);
  EXPECT_EQ(get_file_perms(conn.handle(), "absent"), 0);
  ASSERT_EQ(chdir(here), 0);
}

TEST_F(FilePerms, TracesNameEachStep) {
  ScratchTree t;
  t.dir("w", kAlice, kAliceGroup, 0755);
  Connection conn;
  conn.info().uid = kAlice;
  conn.info().gid = kAliceGroup;
  srv_debug = SRV_TRACE_MESSAGES;
  const std::string path = t.root() + "/w/missing";
  testing::internal::CaptureStderr();
  get_file_perms(conn.handle(), path.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  srv_debug = 0;
  for (const std::string &line :
       {"Check access for file '" + path + "', (4001, 4001)\n",
        "Directory '" + t.root() + "/w/.' has uid 4001 and gid 4001\n", std::string("Can create files in this directory\n"),
        std::string("Can search (READ/EXECUTE) all parent directories\n"),
        std::string("Can create files in the directory\n"), "Cannot stat '" + path + "', errno 2\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
}

TEST_F(FilePerms, CreatedFilesGoToTheMappedUser) {
  ScratchTree t;
  const std::string f = t.file("made", 0, 0, 0600);
  const std::string link = t.root() + "/link";
  const std::string target = t.file("target", 0, 0, 0600);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  Connection conn;
  conn.info().uid = kAlice;
  conn.info().gid = kAliceGroup;
  conn.info().file_mode = 0640;
  set_file_perms(conn.handle(), f.c_str());
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kAlice);
  EXPECT_EQ(st.st_gid, kAliceGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A symbolic link given by name is left alone, and so is its target.
  set_file_perms(conn.handle(), link.c_str());
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The descriptor form.
  const std::string g = t.file("made2", 0, 0, 0600);
  const int fd = open(g.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  conn.info().file_mode = 0604;
  EXPECT_EQ(set_file_perms_fd(conn.handle(), fd), 0);
  close(fd);
  ASSERT_EQ(stat(g.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kAlice);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  // Bypass mode and a server already running as the user change nothing.
  const std::string h = t.file("made3", 0, 0, 0600);
  for (int variant = 0; variant < 2; ++variant) {
    if (variant == 0) bypass_security = 1;
    else conn.info().flags_a |= CLIENT_FLAG_RUNS_AS_USER;
    set_file_perms(conn.handle(), h.c_str());
    bypass_security = 0;
    ASSERT_EQ(stat(h.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
  }
}

TEST(DirectorySeparators, NextAndLastWithDoubleByteCharacters) {
  struct Case {
    const char *path;
    int set;
    int next, last;  // positions, -1 for none
  };
  // Set 2 (Shift-JIS): 0x81-0x9F lead bytes with trail bytes 0x40-0xFC, so
  // "\x81\x5c" is one character whose second byte is not a backslash.
  const Case kCases[] = {
      {"a/b/c", 0, 1, 3},
      {"c:\\dir\\f", 0, 1, 6},
      {"/only", 0, 0, 0},
      {"plain", 0, -1, -1},
      {"", 0, -1, -1},
      {"x\x81\x5cy/z", 2, 4, 4},
      {"\x81/", 2, 1, 1},  // a lead byte before an invalid trail byte is one byte
      {"x\x81\x5cy/z", 0, 2, 4},
  };
  Aset_dbc_set(0);  // a set is chosen: the calls put it back after each scan
  const short before = Aget_dbc_set();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    SCOPED_TRACE(c.set);
    char *n = find_next_dirsep(c.path, c.set);
    char *l = find_last_dirsep(c.path, c.set);
    EXPECT_EQ(n ? n - c.path : -1, c.next);
    EXPECT_EQ(l ? l - c.path : -1, c.last);
    EXPECT_EQ(Aget_dbc_set(), before);
  }
  EXPECT_EQ(find_next_dirsep(nullptr, 0), nullptr);
  EXPECT_EQ(find_last_dirsep(nullptr, 0), nullptr);
}

}  // namespace
