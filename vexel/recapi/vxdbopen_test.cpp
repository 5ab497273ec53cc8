// Opening session tables against our server: the data file alone, the
// retry of an open that found its file numbers taken, and the prefixed
// names' room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxfile.h"

namespace {

using standin_test::StandIn;

class OpenFixture : public ::testing::Test {
 protected:
  explicit OpenFixture(std::vector<std::string> args = {}) : srv_(std::move(args)) {}
  void SetUp() override { session_ = logon(); }
  void TearDown() override {
    if (session_) {
      EXPECT_EQ(vxdbFreeSession(session_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  VXHANDLE logon() {
    VXDBRET st = -1;
    VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
    EXPECT_EQ(st, VXDBRET_OK);
    EXPECT_EQ(vxdbLogon(s, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    return s;
  }
  // A table with one indexed field and a condition on its index.
  VXHANDLE indexed(const char *name) {
    VXHANDLE t = vxdbAllocTable(session_);
    VXHANDLE f = vxdbAddField(t, "qty", VX_INT4, 4);
    VXHANDLE ix = vxdbAddIndex(t, "byqty", 0, 1, 0);
    EXPECT_TRUE(t && f && ix);
    EXPECT_NE(vxdbAddSegment(ix, f, VXSEG_INTSEG), nullptr);
    EXPECT_EQ(vxdbSetIndexCndxExpr(ix, "qty > 1"), VXDBRET_OK);
    EXPECT_EQ(vxdbCreateTable(t, name, VXCREATE_NORMAL), VXDBRET_OK);
    return t;
  }
  StandIn srv_;
  VXHANDLE session_ = nullptr;
};

class VxdbOpen : public OpenFixture {};

// A data-only open leaves the index files closed and asks nothing about
// the indexes; its close leaves nothing open.
TEST_F(VxdbOpen, DataOnly) {
  VXHANDLE t = indexed("dataonly");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "dataonly", static_cast<VXOPEN_MODE>(VXOPEN_DATAONLY | VXOPEN_EXCLUSIVE)), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbGetTableFieldCount(t), 1);
  auto *ix = static_cast<pVXDBINDEX>(vxdbGetIndex(t, 0));
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(_vxdbGetIdxcndxExpr(ix), nullptr);
  EXPECT_EQ(ix->cndx_set, 0);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  // Closed whole: another session gets it exclusively, and a normal open
  // finds the condition.
  VXHANDLE other = logon();
  VXHANDLE u = vxdbAllocTable(other);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(vxdbOpenTable(u, "dataonly", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  auto *ux = static_cast<pVXDBINDEX>(vxdbGetIndex(u, 0));
  ASSERT_NE(ux, nullptr);
  const char *e = _vxdbGetIdxcndxExpr(ux);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "qty > 1");
  EXPECT_EQ(vxdbFreeTable(u), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(other), VXDBRET_OK);
  // A missing data file is the engine's error.
  EXPECT_NE(vxdbOpenTable(t, "absent", VXOPEN_DATAONLY), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A name the session's path prefix makes longer than the names' room is
// refused before anything is made.
TEST_F(VxdbOpen, PrefixedNamesKeepToTheirRoom) {
  ASSERT_EQ(vxdbSetPathPrefix(session_, std::string(300, 'p').c_str()), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "qty", VX_INT4, 4), nullptr);
  std::string name(100, 'n');
  EXPECT_EQ(vxdbCreateTable(t, name.c_str(), VXCREATE_NORMAL), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbOpenTable(t, name.c_str(), VXOPEN_NORMAL), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbOpenTable(t, name.c_str(), VXOPEN_DATAONLY), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The first open of a set meets 46 (its file numbers taken): with a
// block of numbers asked, the open is tried once more under new ones.
class VxdbOpenRetry : public OpenFixture {
 protected:
  VxdbOpenRetry() : OpenFixture({"--fault", "call:OPNRFILX:46"}) {}
};

TEST_F(VxdbOpenRetry, RetriedOnceUnderNewNumbers) {
  VXHANDLE t = indexed("retry");
  ASSERT_NE(t, nullptr);
  int32_t datno = -1;
  ASSERT_EQ(_vxdbOPNRFILX(t, "retry", 0, "", ".dat", &datno, 2), VXDBRET_OK);
  EXPECT_GE(datno, 0);
  EXPECT_EQ(CLRFIL(static_cast<FILNO>(datno)), 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

class VxdbOpenNoRetry : public OpenFixture {
 protected:
  VxdbOpenNoRetry() : OpenFixture({"--fault", "call:OPNRFILX:46"}) {}
};

// Without a block asked the engine picks the numbers: nothing to retry.
TEST_F(VxdbOpenNoRetry, NoRetryWhenTheEnginePicks) {
  VXHANDLE t = indexed("noretry");
  ASSERT_NE(t, nullptr);
  int32_t datno = -1;
  EXPECT_EQ(_vxdbOPNRFILX(t, "noretry", 0, "", ".dat", &datno, -1), 46);
  EXPECT_EQ(datno, -1);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace

namespace {

// A file-set definition larger than the first area (8192 bytes) is read
// again into a block of the size the server asks for.
TEST_F(VxdbOpen, LargeDefinitionReadWhole) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE f = vxdbAddField(t, "qty", VX_INT4, 4);
  ASSERT_NE(f, nullptr);
  const int kIndexes = 120;
  for (int i = 0; i < kIndexes; i++) {
    std::string name = "index_with_a_rather_long_name_" + std::to_string(i);
    VXHANDLE ix = vxdbAddIndex(t, name.c_str(), 0, 1, 0);
    ASSERT_NE(ix, nullptr);
    ASSERT_NE(vxdbAddSegment(ix, f, VXSEG_INTSEG), nullptr);
  }
  ASSERT_EQ(vxdbCreateTable(t, "wide", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "wide", VXOPEN_NORMAL), VXDBRET_OK);
  auto *b = static_cast<pVXDBTABLE>(t);
  EXPECT_GT(b->ifil_size, 8192);
  EXPECT_EQ(vxdbGetTableIndexCount(t), kIndexes);
  auto *last = static_cast<pVXDBINDEX>(vxdbGetIndex(t, kIndexes - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->ridxnam, "index_with_a_rather_long_name_119");
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace

namespace {

// The prefixed copy of a definition: the data and index file names carry
// the prefix (names of the engine's own kinds and rooted ones excepted),
// the segments are the copy's own, the index names shared.
TEST(VxdbFixIfil, PrefixedDeepCopy) {
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbSetPathPrefix(s, "base"), VXDBRET_OK);
  ISEG segs[2] = {{0, 4, VXSEG_INTSEG}, {4, 8, VXSEG_REGSEG}};
  char n1[] = "one", n2[] = "two", n3[] = "three";
  char f1[] = "?tmp", f2[] = "ix2", f3[] = "/abs/ix3";
  IIDX ix[3] = {{4, 0, 0, 0, 0, 1, segs, n1, f1, nullptr, nullptr},
                {8, 0, 0, 0, 0, 1, segs + 1, n2, f2, nullptr, nullptr},
                {12, 0, 0, 0, 0, 2, segs, n3, f3, nullptr, nullptr}};
  IFIL in{};
  char name[] = "cust";
  in.pfilnam = name;
  in.dreclen = 12, in.dnumidx = 3, in.ix = ix;
  IFIL *out = nullptr;
  ASSERT_EQ(_vxdbFixIfilPath(s, &in, &out), VXDBRET_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->pfilnam, "base/cust");
  EXPECT_EQ(out->dreclen, 12);
  ASSERT_NE(out->ix, ix);
  struct Case {
    const char *file;
  };
  const Case kCases[] = {{"?tmp"}, {"base/ix2"}, {"/abs/ix3"}};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(out->ix[i].aidxnam, kCases[i].file);
    EXPECT_EQ(out->ix[i].ridxnam, ix[i].ridxnam);
    EXPECT_NE(out->ix[i].seg, ix[i].seg);
    EXPECT_EQ(std::memcmp(out->ix[i].seg, ix[i].seg, sizeof(ISEG) * static_cast<size_t>(ix[i].inumseg)), 0);
  }
  EXPECT_STREQ(in.pfilnam, "cust");  // the caller's definition as it was
  _vxdbFixIfilFree(out);
  EXPECT_EQ(_vxdbFixIfilPath(s, nullptr, &out), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbFixIfilPath(nullptr, &in, &out), VXDBRET_NOTSESSION);
  int32_t datno = 5;
  EXPECT_EQ(_vxdbOPNIFILX(&in, "", "", "", nullptr), 33);
  EXPECT_EQ(_vxdbOPNIFILX(nullptr, "", "", "", &datno), 139);
  EXPECT_EQ(datno, 0);
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  vxThrdTerm();
}

// An index added for good to an open table: the engine's file number
// comes back in the caller's definition, and the next open finds it.
TEST_F(VxdbOpen, PermanentIndexAdded) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "qty", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "added", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "added", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  auto *b = static_cast<pVXDBTABLE>(t);
  // qty lies after the hidden fields, at 16.
  auto at = static_cast<COUNT>(reinterpret_cast<uintptr_t>(b->dodaptr[b->dodacount - 1].fadr));
  ASSERT_EQ(at, 16);
  ISEG seg{at, 4, VXSEG_INTSEG};
  char nm[] = "byqty";
  IIDX x{8, 0, 1, 0, 0, 1, &seg, nm, nullptr, nullptr, nullptr};
  IFIL f{};
  char name[] = "added";
  f.pfilnam = name;
  f.dreclen = static_cast<UCOUNT>(b->fixreclen);
  f.dnumidx = 1, f.ix = &x, f.tfilno = -1;
  ASSERT_EQ(_vxdbPRMIIDX(b, &f), VXDBRET_OK);
  EXPECT_GT(f.tfilno, b->datno);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "added", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableIndexCount(t), 1);
  EXPECT_EQ(_vxdbPRMIIDX(nullptr, &f), VXDBRET_NOTTABLE);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace
