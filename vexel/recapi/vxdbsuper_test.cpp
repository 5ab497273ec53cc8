// Superfile blocks against our server: naming, create, open, reopen,
// close and drop, the modes a host is made in, and tables made inside a
// host the create finds missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxfile.h"
#include "vexel/vxsec.h"
#include "vexel/vxtran.h"

namespace {

using standin_test::StandIn;

class SuperFixture : public vxdb_test::StandInSession {
 protected:
  explicit SuperFixture(std::vector<std::string> args = {}) : StandInSession(std::move(args)) {}
};

class VxdbSuper : public SuperFixture {};

TEST_F(VxdbSuper, Lifecycle) {
  pVXDBSUPER s = _vxdbSuperAlloc(session_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(_vxdbSuperGetName(s), nullptr);
  EXPECT_FALSE(_vxdbSuperIsOpen(s));
  EXPECT_FALSE(_vxdbSuperIsExclusive(s));
  // The recorded sharing mode of a new block is shared: nothing to do.
  EXPECT_EQ(_vxdbSuperReopen(s, 0), VXDBRET_OK);
  EXPECT_FALSE(_vxdbSuperIsOpen(s));
  EXPECT_EQ(_vxdbSuperClose(s), VXDBRET_OK);
  ASSERT_EQ(_vxdbSuperSetName(s, "", "host", ".sup"), VXDBRET_OK);
  EXPECT_STREQ(_vxdbSuperGetName(s), "host.sup");
  ASSERT_EQ(_vxdbSuperCreate(s), VXDBRET_OK);
  EXPECT_TRUE(exists("host.sup"));
  EXPECT_TRUE(_vxdbSuperIsOpen(s));
  EXPECT_FALSE(_vxdbSuperIsExclusive(s));
  // A member can be made while the host is open.
  ASSERT_EQ(CREDATX8(static_cast<FILNO>(s->datno + 5), "host.sup!mem", 32, 0, 1, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(CLSFIL(static_cast<FILNO>(s->datno + 5), 0), 0);
  ASSERT_EQ(_vxdbSuperReopen(s, 1), VXDBRET_OK);
  EXPECT_TRUE(_vxdbSuperIsExclusive(s));
  int32_t datno = s->datno;
  EXPECT_EQ(_vxdbSuperReopen(s, 1), VXDBRET_OK);
  EXPECT_EQ(s->datno, datno);
  ASSERT_EQ(_vxdbSuperClose(s), VXDBRET_OK);
  EXPECT_FALSE(_vxdbSuperIsOpen(s));
  ASSERT_EQ(_vxdbSuperOpen(s, 0), VXDBRET_OK);
  EXPECT_FALSE(_vxdbSuperIsExclusive(s));
  ASSERT_EQ(_vxdbSuperDrop(s), VXDBRET_OK);
  EXPECT_FALSE(_vxdbSuperIsOpen(s));
  EXPECT_FALSE(exists("host.sup"));
  EXPECT_EQ(_vxdbSuperFree(s), nullptr);
}

// The engine's errors come back unchanged and leave the block as it was.
TEST_F(VxdbSuper, Errors) {
  pVXDBSUPER s = _vxdbSuperAlloc(session_);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(_vxdbSuperSetPath(s, "missing.sup"), VXDBRET_OK);
  EXPECT_EQ(_vxdbSuperOpen(s, 0), 12);
  EXPECT_FALSE(_vxdbSuperIsOpen(s));
  // A plain data file is no host.
  FILNO plain = AVLFILNUM(1);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(CREDATX8(plain, "plain.dat", 32, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLSFIL(plain, 0), 0);
  ASSERT_EQ(_vxdbSuperSetPath(s, "plain.dat"), VXDBRET_OK);
  EXPECT_EQ(_vxdbSuperOpen(s, 1), 920);
  EXPECT_FALSE(_vxdbSuperIsOpen(s));
  EXPECT_FALSE(_vxdbSuperIsExclusive(s));
  // A dictionary host cannot be made with a deferred transaction kind.
  s->mode = VXDB_TABLE_SESSION_DICT;
  s->dict_tranmode = VXBEGIN_DEFER;
  ASSERT_EQ(_vxdbSuperSetPath(s, "dict.sup"), VXDBRET_OK);
  EXPECT_EQ(_vxdbSuperCreate(s), VXDBRET_INTERNAL);
  EXPECT_FALSE(exists("dict.sup"));
  // Null arguments.
  EXPECT_EQ(_vxdbSuperSetPath(nullptr, "x"), VXDBRET_ARGNUL);
  EXPECT_EQ(_vxdbSuperSetPath(s, nullptr), VXDBRET_ARGNUL);
  EXPECT_EQ(_vxdbSuperSetName(s, nullptr, "n", ".e"), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbSuperSetName(s, "", "n", nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbSuperCreate(nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbSuperOpen(nullptr, 0), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbSuperClose(nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbSuperDrop(nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbSuperReopen(nullptr, 0), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbSuperGetName(nullptr), nullptr);
  EXPECT_FALSE(_vxdbSuperIsExclusive(nullptr));
  EXPECT_EQ(_vxdbSuperFree(s), nullptr);
  EXPECT_EQ(_vxdbSuperFree(nullptr), nullptr);
}

// Name and extension share a 143-character area: one more is refused and
// the old name stays.
TEST_F(VxdbSuper, NameRoom) {
  pVXDBSUPER s = _vxdbSuperAlloc(session_);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(_vxdbSuperSetName(s, "dir", "old", ".sup"), VXDBRET_OK);
  EXPECT_STREQ(_vxdbSuperGetName(s), "dir/old.sup");
  std::string name(139, 'n');
  EXPECT_EQ(_vxdbSuperSetName(s, "dir", name.c_str(), ".sup"), VXDBRET_OK);
  EXPECT_EQ(std::strlen(_vxdbSuperGetName(s)), 4u + 143u);
  name.push_back('n');
  EXPECT_EQ(_vxdbSuperSetName(s, "dir", name.c_str(), ".sup"), VXDBRET_TOOBIG);
  EXPECT_EQ(std::strlen(_vxdbSuperGetName(s)), 4u + 143u);
  // The joined path keeps to its own room too.
  std::string deep(300, 'd');
  EXPECT_EQ(_vxdbSuperSetName(s, deep.c_str(), std::string(100, 'n').c_str(), ".sup"), VXDBRET_NOMEMORY);
  // A member name that does not fit beside the host's is refused.
  ASSERT_EQ(_vxdbSuperSetPath(s, std::string(380, 'h').c_str()), VXDBRET_OK);
  EXPECT_EQ(_vxdbSuperMemberName(s, "abcde"), nullptr);
  char *m = _vxdbSuperMemberName(s, "abcd");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::strlen(m), 385u);
  _vxdb_free(m);
  EXPECT_EQ(_vxdbSuperFree(s), nullptr);
}

// The engine mode a host is made in: the plain host 514, 16 more for
// pre-images and 48 for full logging; dictionary hosts by their
// transaction kind. The request's create block carries the mode at
// offset 4 (least significant byte first, as this client sends).
TEST_F(VxdbSuper, CreateModes) {
  struct Case {
    const char *name;
    VXDB_TABLE_TYPE kind;
    int32_t tranmode, filmod;
    const char *mode_hex;  // 514 0x202, 530 0x212, 562 0x232
  };
  const Case kCases[] = {
      {"plain.sup", VXDB_TABLE_USER, 0, 0, "0202"},
      {"preimg.sup", VXDB_TABLE_USER, 0, VXCREATE_PREIMG, "1202"},
      {"trnlog.sup", VXDB_TABLE_USER, 0, VXCREATE_TRNLOG, "3202"},
      {"both.sup", VXDB_TABLE_USER, 0, VXCREATE_PREIMG | VXCREATE_TRNLOG, "3202"},
      {"dnone.sup", VXDB_TABLE_SESSION_DICT, VXBEGIN_NONE, VXCREATE_TRNLOG, "0202"},
      {"dpre.sup", VXDB_TABLE_DATABASE_DICT, VXBEGIN_PREIMG, 0, "1202"},
      {"dlog.sup", VXDB_TABLE_SESSION_DICT, VXBEGIN_TRNLOG, 0, "3202"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    pVXDBSUPER s = _vxdbSuperAlloc(session_);
    ASSERT_NE(s, nullptr);
    s->mode = c.kind;
    s->dict_tranmode = c.tranmode;
    s->filmod = c.filmod;
    ASSERT_EQ(_vxdbSuperSetPath(s, c.name), VXDBRET_OK);
    ASSERT_EQ(_vxdbSuperCreate(s), VXDBRET_OK);
    EXPECT_TRUE(exists(c.name));
    // The last create request in the trace.
    std::string trace = srv_.trace();
    size_t at = trace.rfind("fn=8332 ");
    ASSERT_NE(at, std::string::npos);
    size_t data = trace.find("data=", at);
    ASSERT_NE(data, std::string::npos);
    // "data=", the request's leading byte, length and extent size.
    EXPECT_EQ(trace.substr(data + 5 + 2 + 8, 4), c.mode_hex) << trace.substr(at, 120);
    // The permission mask 6366 (0x18DE) at offset 12.
    EXPECT_EQ(trace.substr(data + 5 + 2 + 24, 8), "de180000");
    EXPECT_EQ(_vxdbSuperFree(s), nullptr);
  }
}

// A table whose path names a host that is not there: the create makes
// the host and the table inside it; the table opens by name while the
// host is open.
TEST_F(VxdbSuper, TableInMissingHost) {
  ASSERT_EQ(mkdir((srv_.dir() + "/dir").c_str(), 0755), 0);
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbSetTablePath(t, "dir/host.dat!"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "cust", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(exists("dir/host.dat"));
  EXPECT_TRUE(exists("dir/host.dat!cust.dat"));
  pVXDBSUPER s = _vxdbSuperAlloc(session_);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(_vxdbSuperSetPath(s, "dir/host.dat"), VXDBRET_OK);
  ASSERT_EQ(_vxdbSuperOpen(s, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbSetTablePath(t, "dir/host.dat!"), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFieldCount(t), 1);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  // A table handed the block is named inside it.
  ASSERT_EQ(vxdbSetTableSuperFile(t, s), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbClearTableSuperFile(t), VXDBRET_OK);
  // A path that does not end at a host keeps the engine's 413.
  VXHANDLE u = vxdbAllocTable(session_);
  ASSERT_NE(u, nullptr);
  ASSERT_NE(vxdbAddField(u, "id", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbSetTablePath(u, "dir/other.dat!sub"), VXDBRET_OK);
  EXPECT_EQ(vxdbCreateTable(u, "cust", VXCREATE_NORMAL), 413);
  EXPECT_FALSE(exists("dir/other.dat"));
  EXPECT_EQ(vxdbFreeTable(u), VXDBRET_OK);
  EXPECT_EQ(_vxdbSuperFree(s), nullptr);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A failing schema store after the files are made leaves no file.
class VxdbSuperFault : public SuperFixture {
 protected:
  VxdbSuperFault() : SuperFixture({"--fault", "call:SETDEFBLKX:99"}) {}
};

TEST_F(VxdbSuperFault, HostedCreateFailureLeavesNoTable) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbSetTablePath(t, "host.dat!"), VXDBRET_OK);
  EXPECT_EQ(vxdbCreateTable(t, "cust", VXCREATE_NORMAL), 99);
  EXPECT_FALSE(exists("host.dat!cust.dat"));
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace
