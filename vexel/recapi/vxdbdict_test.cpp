// Session dictionaries against our server: the dictionary made by
// vxdbCreateSession and opened at logon in both forms, database entries
// with their uids, the uid counter repaired at open, the dictionary lock
// and the dump.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxfile.h"

namespace {

using standin_test::StandIn;

class VxdbDict : public ::testing::Test {
 protected:
  void SetUp() override {
    VXDBRET st = -1;
    s_ = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
  }
  void TearDown() override {
    if (s_) {
      EXPECT_EQ(vxdbFreeSession(s_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  VXDBRET create() { return vxdbCreateSession(s_, srv_.name().c_str(), "alice", "secret"); }
  VXDBRET logon() { return vxdbLogon(s_, srv_.name().c_str(), "alice", "secret"); }
  bool exists(const std::string &name, bool dir = false) const {
    struct stat st;
    return stat((srv_.dir() + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode) == dir;
  }
  pVXDBDICT dict() const { return static_cast<pVXDBSESSION>(s_)->pDict; }
  std::vector<std::string> databases() {
    std::vector<std::string> names;
    DICTDATA e;
    for (VXDBRET r = _vxdbDictFirstDatabase(s_, &e); r == VXDBRET_OK; r = _vxdbDictNextDatabase(s_, &e))
      names.push_back(e.name);
    return names;
  }
  StandIn srv_;
  VXHANDLE s_ = nullptr;
};

TEST_F(VxdbDict, CreateSessionThenLogon) {
  // Without a dictionary the logon fails at its open and is undone.
  EXPECT_NE(logon(), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsActiveSession(s_));
  EXPECT_EQ(vxdbGetDatabaseCount(s_), -1);
  ASSERT_EQ(create(), VXDBRET_OK);
  EXPECT_TRUE(exists("vxdbdict.psd"));
  EXPECT_FALSE(vxdbIsActiveSession(s_));
  // A second create meets the files there and leaves them.
  EXPECT_NE(create(), VXDBRET_OK);
  EXPECT_TRUE(exists("vxdbdict.psd"));
  ASSERT_EQ(logon(), VXDBRET_OK);
  ASSERT_NE(dict(), nullptr);
  EXPECT_TRUE(dict()->is_active);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 0);
  // The dictionary table has the built-in layout.
  pVXDBTABLE t = dict()->hTable;
  EXPECT_EQ(vxdbGetTablePermission(t), 6366);
  EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(t, 13)), "PHY_NAME");
  EXPECT_EQ(vxdbCreateSession(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbLogout(s_), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), -1);
}

TEST_F(VxdbDict, DatabaseEntries) {
  ASSERT_EQ(create(), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "sales", "/data/", 1), VXDBRET_OK);
  DICTDATA e;
  ASSERT_EQ(_vxdbDictFindDatabase(s_, "sales", &e), VXDBRET_OK);
  EXPECT_GE(e.uid, 998u);
  EXPECT_EQ(e.type, VXDB_DICT_DATABASE);
  EXPECT_EQ(e.status, VXDB_DICT_INUSE);
  EXPECT_STREQ(e.phyname, "sales");
  EXPECT_STREQ(e.path, "/data/");
  EXPECT_STREQ(e.superext, ".pdd");
  EXPECT_EQ(e.version, 0x10000u);
  const uint32_t first = e.uid;
  // The name index compares upper-cased.
  EXPECT_EQ(_vxdbDictAddDatabase(s_, "SALES", "/data/", 1), VXDBRET_DATABASEEXIST);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "north", "", 0), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "east", "", 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 3);
  EXPECT_EQ(databases(), (std::vector<std::string>{"east", "north", "sales"}));
  uint32_t north = 0;
  ASSERT_EQ(_vxdbDictGetDatabaseUID(s_, "North", &north), VXDBRET_OK);
  EXPECT_GT(north, first);
  ASSERT_EQ(_vxdbDictFindDatabaseByUID(s_, north, &e), VXDBRET_OK);
  EXPECT_STREQ(e.name, "north");
  EXPECT_STREQ(e.superext, "");
  EXPECT_EQ(_vxdbDictFindDatabase(s_, "west", &e), 101);
  EXPECT_EQ(_vxdbDictFindDatabase(s_, nullptr, &e), VXDBRET_NULARG);
  ASSERT_EQ(_vxdbDictDropDatabase(s_, "north"), VXDBRET_OK);
  EXPECT_EQ(_vxdbDictDropDatabase(s_, "north"), 101);
  // Entries stay across logons; uids are never handed out twice.
  ASSERT_EQ(vxdbLogout(s_), VXDBRET_OK);
  EXPECT_EQ(_vxdbDictAddDatabase(s_, "west", "", 1), VXDBRET_NOTACTIVE);
  ASSERT_EQ(logon(), VXDBRET_OK);
  EXPECT_EQ(databases(), (std::vector<std::string>{"east", "sales"}));
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "north", "", 1), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictGetDatabaseUID(s_, "north", &e.uid), VXDBRET_OK);
  EXPECT_GT(e.uid, north);
}

// A stored uid at or above the counter (a dictionary copied from
// elsewhere) is repaired at the next open.
TEST_F(VxdbDict, UidCounterRepairedAtOpen) {
  ASSERT_EQ(create(), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  for (const char *n : {"a", "b", "c"}) ASSERT_EQ(_vxdbDictAddDatabase(s_, n, "", 1), VXDBRET_OK);
  uint32_t top = 0;
  ASSERT_EQ(_vxdbDictGetDatabaseUID(s_, "c", &top), VXDBRET_OK);
  ASSERT_EQ(PUTHDR(static_cast<FILNO>(dict()->hTable->datno), 0, 1), 0);
  ASSERT_EQ(vxdbLogout(s_), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "d", "", 1), VXDBRET_OK);
  uint32_t next = 0;
  ASSERT_EQ(_vxdbDictGetDatabaseUID(s_, "d", &next), VXDBRET_OK);
  EXPECT_GT(next, top);
}

// A reopen in the other sharing mode keeps the entries; a dictionary
// held exclusively refuses another connection's open.
TEST_F(VxdbDict, ReopenInTheOtherSharingMode) {
  ASSERT_EQ(create(), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "sales", "", 1), VXDBRET_OK);
  pVXDBDICT d = dict();
  EXPECT_FALSE(d->is_exclusive);
  ASSERT_EQ(_vxdbReopenDict(d, 1), VXDBRET_OK);
  EXPECT_TRUE(d->is_exclusive);
  EXPECT_TRUE(d->is_active);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 1);
  {
    VXDBRET st = -1;
    VXHANDLE other = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    EXPECT_NE(vxdbLogon(other, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    EXPECT_FALSE(vxdbIsActiveSession(other));
    EXPECT_EQ(vxdbFreeSession(other), VXDBRET_OK);
    (void)vxdbSwitchInstance(s_);
  }
  ASSERT_EQ(_vxdbReopenDict(d, 0), VXDBRET_OK);
  EXPECT_FALSE(d->is_exclusive);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 1);
  ASSERT_EQ(vxdbLogout(s_), VXDBRET_OK);
  EXPECT_EQ(_vxdbReopenDict(dict(), 1), VXDBRET_NOTACTIVE);
}

// Two processes adding databases to one session dictionary at once: the
// dictionary lock lets both finish, and no uid is handed out twice.
TEST_F(VxdbDict, TwoProcessesAddDatabasesAtOnce) {
  ASSERT_EQ(create(), VXDBRET_OK);
  constexpr int kEach = 8;
  const std::string server = srv_.name();
  pid_t kids[2];
  for (int k = 0; k < 2; k++) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      VXDBRET st = -1;
      VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
      int bad = st != VXDBRET_OK || vxdbLogon(s, server.c_str(), "alice", "secret") != VXDBRET_OK;
      for (int i = 0; !bad && i < kEach; i++) {
        std::string name = "db" + std::to_string(k) + "_" + std::to_string(i);
        bad = _vxdbDictAddDatabase(s, name.c_str(), "", 1) != VXDBRET_OK;
      }
      if (!bad) bad = vxdbLogout(s) != VXDBRET_OK;
      _exit(bad);
    }
  }
  for (pid_t kid : kids) {
    int status = -1;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_EQ(logon(), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 2 * kEach);
  std::set<uint32_t> uids;
  DICTDATA e;
  for (VXDBRET r = _vxdbDictFirstDatabase(s_, &e); r == VXDBRET_OK; r = _vxdbDictNextDatabase(s_, &e))
    uids.insert(e.uid);
  EXPECT_EQ(uids.size(), static_cast<size_t>(2 * kEach));
}

TEST_F(VxdbDict, PlainForm) {
  ASSERT_EQ(vxdbSetDictInSuperfile(s_, 0), VXDBRET_OK);
  // Our server makes no missing directories: the test makes it.
  ASSERT_EQ(mkdir((srv_.dir() + "/vxdbdict.psd").c_str(), 0700), 0);
  ASSERT_EQ(create(), VXDBRET_OK);
  EXPECT_TRUE(exists("vxdbdict.psd", true));
  EXPECT_TRUE(exists("vxdbdict.psd/vxdbdict.dat"));
  ASSERT_EQ(logon(), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "sales", "", 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 1);
  ASSERT_EQ(vxdbLogout(s_), VXDBRET_OK);
  // A logoff resets the session to the superfile form.
  EXPECT_EQ(static_cast<pVXDBSESSION>(s_)->dbdict_super, 1);
  EXPECT_NE(logon(), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDictInSuperfile(s_, 0), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 1);
  EXPECT_EQ(static_cast<pVXDBSESSION>(s_)->dbdict_super, 0);
}

TEST_F(VxdbDict, LockRestoresTheSessionMode) {
  ASSERT_EQ(create(), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  pVXDBDICT d = dict();
  EXPECT_EQ(_vxdbLockDict(d, VXLOCK_WRITE), VXDBRET_INVLOCKMODE);
  EXPECT_FALSE(d->locked);
  ASSERT_EQ(_vxdbLockDict(d, VXLOCK_READ_BLOCK), VXDBRET_OK);
  EXPECT_TRUE(d->locked);
  EXPECT_EQ(vxdbGetLockMode(s_), VXLOCK_READ_BLOCK);
  ASSERT_EQ(_vxdbUnlockDict(d), VXDBRET_OK);
  EXPECT_FALSE(d->locked);
  // A session locking on its own gets its mode back after an entry call.
  ASSERT_EQ(vxdbLock(s_, VXLOCK_READ), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "sales", "", 1), VXDBRET_OK);
  EXPECT_EQ(static_cast<pVXDBSESSION>(s_)->lockmode, VXLOCK_READ);
  EXPECT_FALSE(d->locked);
  ASSERT_EQ(vxdbUnlock(s_), VXDBRET_OK);
}

TEST_F(VxdbDict, Dump) {
  ASSERT_EQ(create(), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictAddDatabase(s_, "sales", "dir", 1), VXDBRET_OK);
  uint32_t uid = 0;
  ASSERT_EQ(_vxdbDictGetDatabaseUID(s_, "sales", &uid), VXDBRET_OK);
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(_vxdbDumpDictionary(f, dict()), VXDBRET_OK);
  std::rewind(f);
  std::vector<std::string> lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
  std::fclose(f);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("TYPE STAT LOGICAL NAME", 0), 0u);
  EXPECT_EQ(lines[1], std::string(181, '-') + "\n");
  char want[512];
  std::snprintf(want, sizeof want, "%04u %04u %-40s %-40s %4u %-40s %-9s %-9s %-9s %08x %04u %04u %-40s\n", 1u,
                0u, "sales", "", 0u, "dir", ".pdd", "", "", 0x10000u, 0u, uid, "sales");
  EXPECT_EQ(lines[2], want);
  EXPECT_EQ(lines[3], lines[1]);
}

}  // namespace

namespace {

// The built-in definition checked against a dictionary table: the one
// made here passes; a field renamed, resized or missing, or an index
// missing, is a change the table needs.
TEST_F(VxdbDict, StructureVerified) {
  ASSERT_EQ(create(), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  EXPECT_EQ(_vxdbUpdateDictStruct(s_, nullptr, 1), VXDBRET_OK);
  EXPECT_EQ(_vxdbUpdateDictStruct(s_, nullptr, 0), VXDBRET_OK);
  std::string name = "sales";
  ASSERT_EQ(vxdbCreateDatabase(s_, name.data(), srv_.dir().c_str()), VXDBRET_OK);
  EXPECT_EQ(_vxdbUpdateDictStruct(s_, "sales", 1), VXDBRET_OK);
  EXPECT_EQ(_vxdbUpdateDictStruct(s_, "nosuch", 1), 101);
  struct Case {
    const char *what;
    int32_t field;
    const char *name;
    int32_t len;
    bool drop_index;
  };
  const Case kCases[] = {
      {"as built", -1, nullptr, 0, false},
      {"PHY_NAME missing", 13, "OTHER", 128, false},
      {"NAME resized", 2, "NAME", 64, false},
      {"DICTLINK missing", -1, nullptr, 0, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(_vxdbAddDictDefinition(static_cast<pVXDBTABLE>(t)), VXDBRET_OK);
    if (c.field >= 0) {
      VXHANDLE f = vxdbGetField(t, c.field);
      ASSERT_EQ(vxdbSetFieldName(f, c.name), VXDBRET_OK);
      ASSERT_EQ(vxdbSetFieldLength(f, c.len), VXDBRET_OK);
    }
    if (c.drop_index) {
      ASSERT_EQ(vxdbDelIndex(t, 2), VXDBRET_OK);
    }
    bool built = c.field < 0 && !c.drop_index;
    EXPECT_EQ(_vxdbVerifyDictStruct(static_cast<pVXDBTABLE>(t)), built ? VXDBRET_OK : VXDBRET_NOTSUP_IN_DICT);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
}

}  // namespace

namespace {

// A database dictionary table that lost an index or had a field shortened
// is brought back to the built-in definition by a full alter: the verify
// mode names the change, the update makes it, the entries stay.
TEST_F(VxdbDict, StructureUpdated) {
  ASSERT_EQ(create(), VXDBRET_OK);
  ASSERT_EQ(logon(), VXDBRET_OK);
  struct Case {
    const char *what;
    int32_t field;  // a field shortened to 64, or -1
    bool drop_index;  // DICTLINK dropped
    bool super;  // the dictionary inside a superfile
  };
  const Case kCases[] = {
      {"DICTLINK missing", -1, true, false},
      {"OWNER shortened", 12, false, false},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string name = "db" + std::to_string(n++);
    ASSERT_EQ(vxdbSetDictInSuperfile(s_, c.super ? 1 : 0), VXDBRET_OK);
    // The plain form's directory (our server makes none).
    if (!c.super) {
      ASSERT_EQ(mkdir((srv_.dir() + "/" + name + ".pdd").c_str(), 0700), 0);
    }
    ASSERT_EQ(vxdbCreateDatabase(s_, name.data(), srv_.dir().c_str()), VXDBRET_OK);
    // The dictionary changed through the database's own table, with one
    // table entered in it.
    VXHANDLE db = vxdbAllocDatabase(s_);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(vxdbSetDatabaseExclusive(db, 1), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(db, name.c_str()), VXDBRET_OK);
    VXHANDLE file = vxdbAllocTable(s_);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(vxdbSetTablePath(file, srv_.dir().c_str()), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(file, "qty", VX_INT4, 4), nullptr);
    std::string table = "cust" + name;
    ASSERT_EQ(vxdbCreateTable(file, table.c_str(), VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(file), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db, table.c_str(), srv_.dir().c_str()), VXDBRET_OK);
    uint32_t uid = 0;
    ASSERT_EQ(vxdbGetTableUID(db, table.c_str(), &uid), VXDBRET_OK);
    pVXDBTABLE t = static_cast<pVXDBDATABASE>(db)->pDict->hTable;
    if (c.drop_index) {
      ASSERT_EQ(vxdbDelIndex(t, vxdbGetIndexNbrByName(t, "DICTLINK")), VXDBRET_OK);
    }
    if (c.field >= 0) {
      ASSERT_EQ(vxdbSetFieldLength(vxdbGetField(t, c.field), 64), VXDBRET_OK);
    }
    ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
    ASSERT_EQ(_vxdbVerifyDictStruct(t), VXDBRET_NOTSUP_IN_DICT);
    ASSERT_EQ(vxdbDisconnect(db), VXDBRET_OK);

    EXPECT_EQ(_vxdbUpdateDictStruct(s_, name.c_str(), 1), VXDBRET_NOTSUP_IN_DICT);
    ASSERT_EQ(_vxdbUpdateDictStruct(s_, name.c_str(), 0), VXDBRET_OK);
    EXPECT_EQ(_vxdbUpdateDictStruct(s_, name.c_str(), 1), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(db, name.c_str()), VXDBRET_OK);
    t = static_cast<pVXDBDATABASE>(db)->pDict->hTable;
    EXPECT_EQ(_vxdbVerifyDictStruct(t), VXDBRET_OK);
    EXPECT_GE(vxdbGetIndexNbrByName(t, "DICTLINK"), 0);
    DICTDATA e;
    ASSERT_EQ(_vxdbDictFindTableByUID(db, uid, &e), VXDBRET_OK);
    EXPECT_EQ(std::string(e.name), table);
    EXPECT_EQ(vxdbDisconnect(db), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeDatabase(db), VXDBRET_OK);
  }
}

}  // namespace
