// Security administration (SA_ calls of libvxlink) against vexel-standin:
// users and groups changed in the security superfile, the logons that
// follow, the SA error numbers, file settings and the session's secrets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxiadm.h"
#include "vexel/vxsec.h"
#include "vexel/vxsess.h"

extern "C" int vxadm_secrets_clear(void);

namespace {

using standin_test::StandIn;

void set(char *field, size_t size, const char *v) {
  std::memset(field, 0, size);
  std::memcpy(field, v, strnlen(v, size - 1));
}
#define SET(rec, f, v) set((rec).f, sizeof (rec).f, v)

saUSRINFO user(const char *id, const char *pass = "", const char *desc = "") {
  saUSRINFO u;
  std::memset(&u, 0, sizeof u);
  SET(u, usr_id, id);
  SET(u, usr_pass, pass);
  SET(u, usr_desc, desc);
  return u;
}

saGRPINFO group(const char *id, const char *member = "") {
  saGRPINFO g;
  std::memset(&g, 0, sizeof g);
  SET(g, grp_id, id);
  SET(g, grp_user, member);
  return g;
}

saFILINFO file(const char *name, const char *mask = "", char maskmode = 0) {
  saFILINFO f;
  std::memset(&f, 0, sizeof f);
  SET(f, fil_name, name);
  std::memcpy(f.fil_mask, mask, std::min(std::strlen(mask), sizeof f.fil_mask - 1));
  f.fil_maskmode = maskmode;
  return f;
}

class VxSecurityAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);  // dates are local midnights
    tzset();
  }
  void TearDown() override { vxThrdTerm(); }
  // A logon with INTISAMX4 as a check of the security files (ended again).
  static int16_t logon(const StandIn &s, const char *id, const char *pw) {
    std::string name = s.name();
    int16_t e = INTISAMX4(10, 16, 4, 10, 33, id, pw, name.c_str());
    if (!e) STPUSR();
    vxThrdTerm();
    return e;
  }
};

TEST_F(VxSecurityAdmin, AddedUserLogsOnAndReadsBackWithoutItsPassword) {
  for (const char *flavour : {"2", "1"}) {
    SCOPED_TRACE(flavour);
    StandIn s({"--flavour", flavour});
    std::string name = s.name();
    ASSERT_EQ(SA_LOGON("root", "rootpw", nullptr, name.c_str()), 0);
    saUSRINFO bob = user("bob", "bobpw", "Bob the builder");
    ASSERT_EQ(SA_USERS(1, &bob), 0);
    EXPECT_EQ(SA_USERS(1, &bob), 1013);  // exists
    saUSRINFO r = user("BOB");
    ASSERT_EQ(SA_USERS(10, &r), 0);
    EXPECT_STREQ(r.usr_pass, "*******");
    EXPECT_STREQ(r.usr_desc, "Bob the builder");
    EXPECT_STREQ(r.usr_memory, "0");
    saUSRINFO mem = user("bob");
    SET(mem, usr_memory, "4096");
    SET(mem, usr_memrule, "G");
    ASSERT_EQ(SA_USERS(7, &mem), 0);
    saUSRINFO v = user("bob");
    SET(v, usr_xlgnlmt, "7");
    ASSERT_EQ(SA_USERS(8, &v), 0);
    r = user("bob");
    ASSERT_EQ(SA_USERS(10, &r), 0);
    EXPECT_STREQ(r.usr_memory, "4096");  // numbers read back in our order
    EXPECT_STREQ(r.usr_memrule, "G");
    EXPECT_STREQ(r.usr_xlgnlmt, "7");
    EXPECT_EQ(SA_LOGOF(), 0);
    // The password travelled wrapped and is kept only as a salted digest.
    EXPECT_EQ(s.trace().find(standin_test::hex_of("bobpw")), std::string::npos);
    EXPECT_EQ(logon(s, "bob", "bobpw"), 0);
    EXPECT_NE(logon(s, "bob", "wrong"), 0);
  }
}

TEST_F(VxSecurityAdmin, WrappedChangesAfterAKeyAgreementLogon) {
  StandIn s({"--key-agreement"});
  std::string name = s.name();
  ASSERT_EQ(SA_LOGON("root", "rootpw", "fpw", name.c_str()), 0);  // the open blocks wrapped too
  saUSRINFO bob = user("bob", "bobpw");
  ASSERT_EQ(SA_USERS(1, &bob), 0);
  saUSRINFO pw = user("bob", "other");
  ASSERT_EQ(SA_USERS(4, &pw), 0);
  EXPECT_EQ(SA_LOGOF(), 0);
  EXPECT_EQ(logon(s, "bob", "other"), 0);
  EXPECT_NE(logon(s, "bob", "bobpw"), 0);
}

TEST_F(VxSecurityAdmin, ActionsRefusedWithTheirSaErrors) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(SA_LOGON("root", "rootpw", nullptr, name.c_str()), 0);
  saUSRINFO bob = user("bob", "pw");
  ASSERT_EQ(SA_USERS(1, &bob), 0);
  struct Case {
    const char *what;
    int16_t action;
    saUSRINFO rec;
    int16_t err;
  };
  saUSRINFO d1 = user("bob"), d2 = user("bob"), d3 = user("bob"), d4 = user("bob"), d5 = user("bob");
  SET(d1, usr_xbegdat, "2/29/2023");   // nine characters
  SET(d2, usr_xbegdat, "02/29/2023");  // no such day
  SET(d3, usr_xbegdat, "02/29/2024");
  SET(d4, usr_xbegdat, "03/01/2024");
  SET(d4, usr_xenddat, "02/01/2024");  // before the first
  SET(d5, usr_xenddat, "12/31/1969");  // before 1970
  saUSRINFO g1 = user("bob");
  SET(g1, usr_group, "nosuch");
  saUSRINFO g2 = user("carol");
  SET(g2, usr_group, "nosuch");
  const Case kCases[] = {
      {"anonymous", 1, user("anonymous"), 1009},
      {"AnonyMous", 1, user("AnonyMous"), 1009},
      {"no id", 1, user(""), 1008},
      {"Root", 2, user("Root"), 1017},
      {"read missing", 10, user("nobody"), 1018},
      {"password of missing", 4, user("nobody", "x"), 1018},
      {"unknown action", 11, user("bob"), 1048},
      {"date layout", 8, d1, 1042},
      {"illegal date", 8, d2, 1043},
      {"leap day", 8, d3, 0},
      {"dates out of order", 8, d4, 1012},
      {"before 1970", 8, d5, 1044},
      {"add to missing group", 5, g1, 1026},
      {"new user in missing group", 1, g2, 1011},
      {"remove from a group not held", 9, user("bob"), 1037},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    saUSRINFO r = c.rec;
    EXPECT_EQ(SA_USERS(c.action, &r), c.err);
  }
  EXPECT_EQ(SA_USERS(1, nullptr), 1008);
  saUSRINFO r = user("bob");
  ASSERT_EQ(SA_USERS(10, &r), 0);
  EXPECT_STREQ(r.usr_xbegdat, "02/29/2024");

  struct GCase {
    const char *what;
    int16_t action;
    saGRPINFO rec;
    int16_t err;
  };
  const GCase kGroupCases[] = {
      {"SysAdmin", 2, group("SysAdmin"), 2007},
      {"guest", 1, group("guest"), 2002},
      {"no id", 1, group(""), 2001},
      {"remove missing", 2, group("nosuch"), 2008},
      {"read missing", 7, group("nosuch"), 2008},
      {"member of missing", 4, group("nosuch", "bob"), 2008},
      {"missing member", 4, group("GUEST", "nobody"), 1018},
      {"action 0", 0, group("GUEST"), 2020},
      {"action 9", 9, group("GUEST"), 2020},
  };
  for (const GCase &c : kGroupCases) {
    SCOPED_TRACE(c.what);
    saGRPINFO g = c.rec;
    EXPECT_EQ(SA_GROUP(c.action, &g), c.err);
  }
  EXPECT_EQ(SA_GROUP(1, nullptr), 2001);
  saFILINFO f = file("x.dat");
  EXPECT_EQ(SA_FILES(1, nullptr), 3010);  // a null record is refused, not read
  EXPECT_EQ(SA_FILES(0, &f), 3010);
  EXPECT_EQ(SA_FILES(6, &f), 3010);
  EXPECT_EQ(SA_FILES(5, &f), 3002);  // no such file
  saFILINFO m = file("h!x.dat");
  EXPECT_EQ(SA_FILES(5, &m), 3001);  // no such host
  EXPECT_EQ(SA_LOGOF(), 0);
}

TEST_F(VxSecurityAdmin, GroupsMembershipMemoryAndLists) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(SA_LOGON(nullptr, "rootpw", nullptr, name.c_str()), 0);  // null: root
  saGRPINFO staff = group("staff");
  SET(staff, grp_desc, "the staff");
  SET(staff, grp_memory, "500");
  SET(staff, grp_memrule, "g");
  ASSERT_EQ(SA_GROUP(1, &staff), 0);
  EXPECT_EQ(SA_GROUP(1, &staff), 2003);
  saGRPINFO rg = group("STAFF");
  ASSERT_EQ(SA_GROUP(7, &rg), 0);
  EXPECT_STREQ(rg.grp_desc, "the staff");
  EXPECT_STREQ(rg.grp_memory, "500");
  EXPECT_STREQ(rg.grp_memrule, "G");
  saGRPINFO lg = group("");
  ASSERT_EQ(SA_GROUP(3, &lg), 0);
  std::vector<std::string> ids;
  for (saGRPINFO *p = lg.grp_list; p;) {
    ids.push_back(p->grp_id);
    saGRPINFO *n = p->grp_list;
    free(p);
    p = n;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"GUEST", "STAFF", "SYSADMIN"}));

  saUSRINFO bob = user("bob", "pw");
  SET(bob, usr_group, "staff");
  SET(bob, usr_memory, "D");
  SET(bob, usr_xlgnrsm, "-1");  // blocked for good
  ASSERT_EQ(SA_USERS(1, &bob), 0);
  saUSRINFO r = user("bob");
  ASSERT_EQ(SA_USERS(10, &r), 0);
  EXPECT_STREQ(r.usr_group, "STAFF");
  EXPECT_STREQ(r.usr_memory, "-1");
  EXPECT_STREQ(r.usr_memrule, "D");
  EXPECT_STREQ(r.usr_xlgnrsm, "-1");
  saUSRINFO mem = user("bob");
  SET(mem, usr_memory, "100");
  SET(mem, usr_memrule, "a");
  ASSERT_EQ(SA_USERS(7, &mem), 0);
  r = user("bob");
  SET(r, usr_group, "GUEST");
  ASSERT_EQ(SA_USERS(5, &r), 0);
  saGRPINFO m = group("SYSADMIN", "bob");
  ASSERT_EQ(SA_GROUP(4, &m), 0);  // root may change the administrators
  r = user("bob");
  ASSERT_EQ(SA_USERS(10, &r), 0);
  EXPECT_STREQ(r.usr_memory, "100");
  EXPECT_STREQ(r.usr_memrule, "A");
  EXPECT_STREQ(r.usr_group, "STAFF GUEST SYSADMIN");
  r = user("bob");
  SET(r, usr_group, "guest");
  ASSERT_EQ(SA_USERS(9, &r), 0);
  saGRPINFO out = group("STAFF", "bob");
  ASSERT_EQ(SA_GROUP(8, &out), 0);
  r = user("bob");
  ASSERT_EQ(SA_USERS(10, &r), 0);
  EXPECT_STREQ(r.usr_group, "SYSADMIN");

  saUSRINFO l = user("");
  ASSERT_EQ(SA_USERS(3, &l), 0);
  std::vector<std::string> users;
  for (saUSRINFO *p = l.usr_list; p;) {
    users.push_back(std::string(p->usr_id) + ":" + p->usr_group);
    saUSRINFO *n = p->usr_list;
    free(p);
    p = n;
  }
  EXPECT_EQ(users, (std::vector<std::string>{"ALICE:", "ANONYMOUS:", "BOB:SYSADMIN", "ROOT:SYSADMIN"}));
  EXPECT_EQ(SA_LOGOF(), 0);

  // Bob is an administrator now, but only root changes SYSADMIN.
  ASSERT_EQ(SA_LOGON("bob", "pw", nullptr, name.c_str()), 0);
  saGRPINFO m2 = group("sysadmin", "alice");
  EXPECT_EQ(SA_GROUP(4, &m2), 1010);
  saGRPINFO rm = group("staff");
  EXPECT_EQ(SA_GROUP(2, &rm), 0);
  EXPECT_EQ(SA_GROUP(2, &rm), 2008);
  saUSRINFO gone = user("alice");
  EXPECT_EQ(SA_USERS(2, &gone), 0);
  EXPECT_EQ(SA_LOGOF(), 0);
  EXPECT_NE(logon(s, "alice", "secret"), 0);
}

TEST_F(VxSecurityAdmin, NonAdministratorChangesOnlyItsOwnPassword) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(SA_LOGON("alice", "secret", nullptr, name.c_str()), 0);
  saUSRINFO bob = user("bob", "pw");
  EXPECT_EQ(SA_USERS(1, &bob), 589);
  saUSRINFO other = user("root", "hacked");
  EXPECT_EQ(SA_USERS(4, &other), 589);
  saGRPINFO g = group("staff");
  EXPECT_EQ(SA_GROUP(1, &g), 589);
  saUSRINFO own = user("Alice", "newpw");
  EXPECT_EQ(SA_USERS(4, &own), 0);
  EXPECT_EQ(SA_LOGOF(), 0);
  EXPECT_EQ(logon(s, "alice", "newpw"), 0);
  EXPECT_NE(logon(s, "alice", "secret"), 0);
  EXPECT_EQ(logon(s, "root", "rootpw"), 0);
}

TEST_F(VxSecurityAdmin, PermissionMaskOwnerGroupAndPasswordOfAFile) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(SA_LOGON("root", "rootpw", nullptr, name.c_str()), 0);
  ASSERT_EQ(CREDATX8(20, "data.dat", 32, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLSFIL(20, 0), 0);
  ASSERT_EQ(CREDATX8(21, "hst.sup", 0, 0, 514, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CREDATX8(22, "hst.sup!mem", 32, 0, 1, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLSFIL(22, 0), 0);
  ASSERT_EQ(CLSFIL(21, 0), 0);
  struct Case {
    const char *mask;
    char mode;
    int32_t bits;
  };
  const Case kCases[] = {
      {"---------------", 0, 0x421},  // every class its "none" bit
      {"-----+----+----", 0, 0x841},
      {"+++++----------", 0, 0x843E},  // owner everything; group and world none
      {"\0\0\0\0\0-+------+-", 'r', 0x801E | 0x80 | 0x4000},  // the owner's kept
  };
  for (const char *target : {"data.dat", "hst.sup!mem"}) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(target) + " " + std::to_string(c.bits));
      saFILINFO f = file(target, "", c.mode);
      std::memcpy(f.fil_mask, c.mask, 15);
      ASSERT_EQ(SA_FILES(2, &f), 0);
      saFILINFO r = file(target);
      ASSERT_EQ(SA_FILES(5, &r), 0);
      std::string expect;
      static const int32_t kBits[15] = {0x2,   0x4,     0x8,   0x10,   0x8000, 0x40,   0x80,   0x100,
                                        0x200, 0x10000, 0x800, 0x1000, 0x2000, 0x4000, 0x20000};
      for (int32_t b : kBits) expect += (c.bits & b) ? '+' : '-';
      EXPECT_EQ(std::string(r.fil_mask), expect);
      if (std::string(target) == "data.dat") {
        // The mask kept, with the "none" bits of the classes granted nothing.
        ASSERT_EQ(OPNFILX(20, target, 1, nullptr), 0);
        EXPECT_EQ(GETFIL(20, VXGETFIL_PERMMASK), c.bits);
        ASSERT_EQ(CLSFIL(20, 0), 0);
      }
    }
  }
  ASSERT_EQ(OPNFILX(20, "data.dat", 1, nullptr), 0);
  EXPECT_EQ(GETFIL(20, VXGETFIL_PERMMASK), 0x801E | 0x80 | 0x4000);  // as the last case left it
  ASSERT_EQ(CLSFIL(20, 0), 0);

  saFILINFO bad = file("data.dat", "++++");
  EXPECT_EQ(SA_FILES(2, &bad), 3004);
  saFILINFO odd = file("data.dat", "+++++x---------");
  EXPECT_EQ(SA_FILES(2, &odd), 3004);
  saFILINFO o = file("data.dat");
  SET(o, fil_owner, "alice");
  SET(o, fil_group, "staff");
  ASSERT_EQ(SA_FILES(4, &o), 0);
  ASSERT_EQ(SA_FILES(3, &o), 0);
  SET(o, fil_pass, "newfpw");
  ASSERT_EQ(SA_FILES(1, &o), 0);
  saFILINFO r = file("data.dat");
  ASSERT_EQ(SA_FILES(5, &r), 0);
  EXPECT_STREQ(r.fil_owner, "ALICE");
  EXPECT_STREQ(r.fil_group, "STAFF");
  EXPECT_EQ(SA_LOGOF(), 0);
}

TEST_F(VxSecurityAdmin, SessionPasswordsAreWipedAtLogoffAndAfterAFailedLogon) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(SA_LOGON("root", "rootpw", "filepw", name.c_str()), 0);
  EXPECT_FALSE(vxadm_secrets_clear());
  EXPECT_EQ(SA_LOGOF(), 0);
  EXPECT_TRUE(vxadm_secrets_clear());
  vxThrdTerm();

  EXPECT_EQ(SA_LOGON("root", "wrong", "filepw", name.c_str()), 1001);
  EXPECT_EQ(SA_ERROR(), 1131);
  EXPECT_TRUE(vxadm_secrets_clear());
  vxThrdTerm();

  // A server too old for the security-file operations: 925 before sending.
  StandIn old({"--options", "200"});  // version 8
  std::string oname = old.name();
  ASSERT_EQ(SA_LOGON("root", "rootpw", nullptr, oname.c_str()), 0);
  saUSRINFO bob = user("bob", "pw");
  EXPECT_EQ(SA_USERS(1, &bob), 925);
  EXPECT_EQ(SA_LOGOF(), 0);
}

}  // namespace
