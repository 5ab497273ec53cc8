// Superfiles, per-file security settings and the security superfile of
// vexel-standin, driven through libvxlink's CREDATX8, OPNFILX, GETMNAME,
// GETNAM, GETFIL and SECURITY.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxiadm.h"
#include "vexel/vxsec.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

class VxStandInSuperfile : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

std::string member(int host, int n) {
  char name[300] = {};
  int16_t e = GETMNAME(host, name, sizeof name, (COUNT)n);
  return e ? "error " + std::to_string(e) : std::string(name);
}

TEST_F(VxStandInSuperfile, HostsInEachModeHoldMembersNamedThroughTheHost) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 64, 4, 10, 33, "root", "rootpw", name.c_str()), 0);
  const int kModes[] = {514, 530, 562};  // host with the permanent, pre-image and logged bits
  int fno = 1;
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    std::string host = "host" + std::to_string(mode) + ".sup";
    ASSERT_EQ(CREDATX8(fno, host.c_str(), 0, 0, (COUNT)mode, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CLSFIL(fno, 0), 0);
    ASSERT_EQ(OPNFILX(fno, host.c_str(), 513, nullptr), 0);  // shared host open
    std::string a = host + "!alpha", b = host + "!beta";
    ASSERT_EQ(CREDATX8(fno + 1, a.c_str(), 16, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CREDATX8(fno + 2, b.c_str(), 16, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    char rec[16] = "member record";
    ASSERT_EQ(ADDREC(fno + 1, rec), 0);
    char back[16] = {};
    ASSERT_EQ(FRSREC(fno + 1, back), 0);
    EXPECT_STREQ(back, "member record");
    EXPECT_EQ(member(fno, 0), a);
    EXPECT_EQ(member(fno, 1), b);
    EXPECT_EQ(member(fno, 2), "error 101");
    char tiny[4];
    EXPECT_EQ(GETMNAME(fno, tiny, sizeof tiny, 0), 153);
    EXPECT_EQ(GETMNAME(fno + 1, tiny, sizeof tiny, 0), 920);  // a member is no host
    ASSERT_EQ(CLSFIL(fno + 1, 0), 0);
    ASSERT_EQ(CLSFIL(fno + 2, 0), 0);
    ASSERT_EQ(CLSFIL(fno, 0), 0);
    // Without its host open a member is neither opened nor made.
    EXPECT_EQ(OPNFILX(fno + 1, a.c_str(), 1, nullptr), 413);
    EXPECT_EQ(CREDATX8(fno + 1, (host + "!gamma").c_str(), 16, 0, 1, 0, nullptr, nullptr, nullptr), 413);
    ASSERT_EQ(OPNFILX(fno, host.c_str(), 512, nullptr), 0);  // exclusive host open
    ASSERT_EQ(OPNFILX(fno + 1, a.c_str(), 1, nullptr), 0);
    EXPECT_EQ(member(fno, 0), a);
    ASSERT_EQ(CLSFIL(fno + 1, 0), 0);
    ASSERT_EQ(CLSFIL(fno, 0), 0);
    fno += 3;
  }
  // A plain data file is no superfile: a host open and a member both give 920.
  ASSERT_EQ(CREDATX8(40, "plain.dat", 32, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLSFIL(40, 0), 0);
  EXPECT_EQ(OPNFILX(40, "plain.dat", 513, nullptr), 920);
  ASSERT_EQ(OPNFILX(40, "plain.dat", 1, nullptr), 0);
  EXPECT_EQ(OPNFILX(41, "plain.dat!m", 1, nullptr), 920);
  EXPECT_EQ(CREDATX8(41, "plain.dat!m", 16, 0, 1, 0, nullptr, nullptr, nullptr), 920);
  // A member that names a missing host.
  EXPECT_EQ(OPNFILX(42, "nohost!m", 1, nullptr), 413);
  // Mode 129 names the server's directory for any file number.
  char dir[512] = {};
  ASSERT_EQ(GETNAM(0, dir, sizeof dir, 129), 0);
  EXPECT_EQ(std::string(dir), s.dir() + "/");
  char tiny[4] = {};
  EXPECT_EQ(GETNAM(0, tiny, sizeof tiny, 129), 153);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_F(VxStandInSuperfile, FileSettingsAreKeptPerFile) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 64, 4, 10, 33, "root", "rootpw", name.c_str()), 0);
  ASSERT_EQ(CREDATX8(1, "one.dat", 32, 0, 0, 0x843E, "staff", nullptr, nullptr), 0);
  ASSERT_EQ(CREDATX8(2, "two.dat", 32, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  char text[40];
  ASSERT_EQ(GETNAM(1, text, sizeof text, VXNAM_OWNER), 0);
  EXPECT_STREQ(text, "ROOT");  // the creator
  ASSERT_EQ(GETNAM(1, text, sizeof text, VXNAM_GROUP), 0);
  EXPECT_STREQ(text, "STAFF");
  EXPECT_EQ(GETFIL(1, VXGETFIL_PERMMASK), 0x843E);
  EXPECT_EQ(GETFIL(2, VXGETFIL_PERMMASK), 0);

  struct Case {
    int mode;
    std::vector<unsigned char> msg;
    int err;
  };
  auto text_msg = [](const char *t) {
    std::vector<unsigned char> m(1, 0);
    for (const char *p = t;; p++) {
      m.push_back((unsigned char)*p);
      if (!*p) break;
    }
    return m;
  };
  const Case kCases[] = {
      {4, text_msg("alice"), 0},
      {2, text_msg("guests"), 0},
      {3, {0, 0x1E, 0x08, 0x00, 0x00}, 0},  // 0x81E in our order
      {1, text_msg("filepw"), 0},
      {3, {0, 1}, 749},  // no room for the mask
      {2, {0, 'x'}, 749},  // no terminator
      {7, text_msg("x"), 116},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    std::vector<unsigned char> m = c.msg;
    EXPECT_EQ(SECURITY(2, m.data(), (VRLEN)m.size(), (COUNT)c.mode), c.err);
    EXPECT_EQ(m, c.msg);  // the caller's buffer is left as it was
  }
  ASSERT_EQ(GETNAM(2, text, sizeof text, VXNAM_OWNER), 0);
  EXPECT_STREQ(text, "ALICE");
  ASSERT_EQ(GETNAM(2, text, sizeof text, VXNAM_GROUP), 0);
  EXPECT_STREQ(text, "GUESTS");
  EXPECT_EQ(GETFIL(2, VXGETFIL_PERMMASK), 0x81E);
  EXPECT_EQ(GETNAM(2, text, sizeof text, 3), 116);
  // The file password is kept only as a digest.
  EXPECT_EQ(s.trace().find(standin_test::hex_of("filepw")), std::string::npos);
  // Settings survive a close.
  ASSERT_EQ(CLSFIL(2, 0), 0);
  ASSERT_EQ(OPNFILX(2, "two.dat", 1, nullptr), 0);
  EXPECT_EQ(GETFIL(2, VXGETFIL_PERMMASK), 0x81E);
  EXPECT_EQ(SECURITY(99, (void *)"\0x", 3, 4), 26);  // no such file
  EXPECT_EQ(STPUSR(), 0);
}

TEST_F(VxStandInSuperfile, SecuritySuperfileOpensOnlyForAdministratorsAndOnlyToRead) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 64, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  EXPECT_EQ(OPNFILX(0, "PLEXIDOR.PXD", 513, nullptr), 456);
  EXPECT_EQ(OPNFILX(1, "PLEXIDOR.PXD!USER.dat", 1, nullptr), 456);
  EXPECT_EQ(CREDATX8(1, "PLEXIDOR.PXD", 0, 0, 514, 0, nullptr, nullptr, nullptr), 456);
  // The server holds the line too: another's password, any other change.
  struct Case {
    int mode;
    std::string msg;
    int err;
  };
  const Case kCases[] = {
      {17, std::string("ROOT\0x\0", 7), 456},
      {16, std::string("ROOT\0desc\0", 10), 456},
      {20, std::string(114, '\0'), 456},
      {14, std::string(8, '\0') + "BOB", 456},
      {16, std::string("ALICE\0mine\0", 11), 0},
      {16, std::string("ALICE", 5), 749},  // no terminator
      {24, std::string(8, '\0'), 116},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    std::string m = c.msg;
    EXPECT_EQ(SECURITY(-1, m.data(), (VRLEN)m.size(), (COUNT)c.mode), c.err);
  }
  EXPECT_EQ(STPUSR(), 0);
  vxThrdTerm();

  ASSERT_EQ(INTISAMX4(10, 64, 4, 10, 33, "root", "rootpw", name.c_str()), 0);
  ASSERT_EQ(OPNFILX(0, "PLEXIDOR.PXD", 513, nullptr), 0);
  const char *kMembers[] = {"PLEXIDOR.PXD!USER.dat", "PLEXIDOR.PXD!UVAL.dat", "PLEXIDOR.PXD!GROUP.dat",
                            "PLEXIDOR.PXD!UG.dat"};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(kMembers[i]);
    ASSERT_EQ(OPNFILX(1 + i, kMembers[i], 1, nullptr), 0);
    EXPECT_EQ(member(0, i), kMembers[i]);
  }
  // The users of the users file, ids in upper case, each password as
  // SHA-512(salt ‖ password) beside its salt.
  PX_USER u;
  std::map<std::string, PX_USER> users;
  for (int16_t e = FRSREC(1, &u); !e; e = NXTREC(1, &u)) users[u.userid] = u;
  ASSERT_EQ(users.size(), 3u);
  ASSERT_TRUE(users.count("ALICE") && users.count("ROOT") && users.count("ANONYMOUS"));
  EXPECT_EQ(standin_test::sha512_hex(std::string(users["ALICE"].usersalt, 32) + "secret"),
            standin_test::hex_of(std::string(users["ALICE"].userword, 64)));
  EXPECT_EQ(std::string(users["ANONYMOUS"].userword, 64), std::string(64, '\0'));
  // Administrators are the members of SYSADMIN.
  PX_UG ug;
  std::vector<std::string> admins;
  for (int16_t e = FRSREC(4, &ug); !e; e = NXTREC(4, &ug))
    if (std::string(ug.groupid) == "SYSADMIN") admins.push_back(ug.userid);
  EXPECT_EQ(admins, std::vector<std::string>{"ROOT"});
  // A user whose group does not exist is not added at all.
  std::vector<unsigned char> add(409, 0);
  add[12] = 208, add[222] = 184;
  std::memcpy(&add[14], "ZED", 3);
  add[408] = 1;
  add.insert(add.end(), {'N', 'O', 'G', 'R', 'P', 0});
  EXPECT_EQ(SECURITY(1, add.data(), (VRLEN)add.size(), 13), 101);
  add[408] = 0;
  add.resize(410);
  EXPECT_EQ(SECURITY(1, add.data(), (VRLEN)add.size(), 13), 0);
  EXPECT_EQ(SECURITY(1, add.data(), (VRLEN)add.size(), 13), 2);  // exists
  std::map<std::string, int> seen;
  for (int16_t e = FRSREC(1, &u); !e; e = NXTREC(1, &u)) seen[u.userid]++;
  EXPECT_EQ(seen["ZED"], 1);
  // Changed only through SECURITY.
  EXPECT_EQ(ADDREC(1, &u), 48);
  ASSERT_EQ(FRSREC(1, &u), 0);
  EXPECT_EQ(RWTREC(1, &u), 48);
  EXPECT_EQ(DELREC(1), 48);
  EXPECT_EQ(vxRENFIL(1, "users.dat"), 48);
  EXPECT_EQ(CREDATX8(9, "PLEXIDOR.PXD!EXTRA.dat", 16, 0, 1, 0, nullptr, nullptr, nullptr), 456);
  ASSERT_EQ(CREDATX8(9, "mine.dat", 16, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(vxRENFIL(9, "PLEXIDOR.PXD"), 456);
  EXPECT_EQ(STPUSR(), 0);
}

}  // namespace
