// Index conditions, temporary flags, extended segment definitions,
// identity fields and automatic time stamps: set before a create, found
// again after the open (read from the server when first asked).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxksd.h"

namespace {

using standin_test::StandIn;

class IxtrFixture : public vxdb_test::StandInSession {
 protected:
  explicit IxtrFixture(std::vector<std::string> args = {}) : StandInSession(std::move(args)) {}
};

class VxdbIxtr : public IxtrFixture {};

pVXDBINDEX index_named(VXHANDLE t, const char *name) {
  for (int32_t i = 0; i < vxdbGetTableIndexCount(t); i++) {
    auto *ix = static_cast<pVXDBINDEX>(vxdbGetIndex(t, i));
    if (ix && ix->ridxnam && std::strcmp(ix->ridxnam, name) == 0) return ix;
  }
  return nullptr;
}

// A condition set before the create is on the index after the open; an
// index without one has none, and the answer is kept.
TEST_F(VxdbIxtr, ConditionsAndTemporaryFlag) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE qty = vxdbAddField(t, "qty", VX_INT4, 4);
  VXHANDLE a = vxdbAddIndex(t, "bycode", 0, 1, 0);
  VXHANDLE b = vxdbAddIndex(t, "byqty", 0, 1, 0);
  ASSERT_TRUE(code && qty && a && b);
  ASSERT_NE(vxdbAddSegment(a, code, VXSEG_REGSEG), nullptr);
  ASSERT_NE(vxdbAddSegment(b, qty, VXSEG_INTSEG), nullptr);
  ASSERT_EQ(vxdbSetIndexCndxExpr(b, "qty > 5"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "cond", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "cond", VXOPEN_NORMAL), VXDBRET_OK);
  pVXDBINDEX ia = index_named(t, "bycode"), ib = index_named(t, "byqty");
  ASSERT_TRUE(ia && ib);
  EXPECT_EQ(ib->cndx_set, -1);  // not asked yet
  const char *e = _vxdbGetIdxcndxExpr(ib);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "qty > 5");
  EXPECT_EQ(ib->cndx_set, 1);
  EXPECT_EQ(_vxdbGetIdxcndxExpr(ia), nullptr);
  EXPECT_EQ(ia->cndx_set, 0);
  // The temporary flag from the index file's extended mode.
  EXPECT_EQ(ia->is_temporary, -1);
  EXPECT_EQ(vxdbGetIndexTemporaryFlag(ia), 0);
  EXPECT_EQ(ia->is_temporary, 0);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  // An index of an inactive table asks nothing.
  VXHANDLE n = vxdbAllocTable(session_);
  ASSERT_NE(n, nullptr);
  VXHANDLE f = vxdbAddField(n, "f", VX_INT4, 4);
  auto *nx = static_cast<pVXDBINDEX>(vxdbAddIndex(n, "byf", 0, 0, 0));
  ASSERT_TRUE(f && nx);
  EXPECT_EQ(_vxdbGetIdxcndxExpr(nx), nullptr);
  EXPECT_EQ(nx->cndx_set, 0);
  EXPECT_EQ(vxdbFreeTable(n), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Automatic time stamps and the identity field reach the engine at create
// and come back at open.
TEST_F(VxdbIxtr, IdentityAndTimeStamps) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4);
  VXHANDLE made = vxdbAddField(t, "made", VX_TIMES, 8);
  VXHANDLE changed = vxdbAddField(t, "changed", VX_TIMES, 8);
  ASSERT_TRUE(id && made && changed);
  ASSERT_EQ(vxdbSetFieldAutoSysTime(made, 1, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAutoSysTime(changed, 1, 1), VXDBRET_OK);
  auto *tb = static_cast<pVXDBTABLE>(t);
  tb->identity_fld = _vxdb_strdup("ID");
  tb->identity_seed = 100;
  tb->identity_incr = 5;
  ASSERT_EQ(vxdbCreateTable(t, "stamps", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_EQ(tb->identity_fld, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "stamps", VXOPEN_NORMAL), VXDBRET_OK);
  struct Case {
    const char *field;
    int32_t create, update;
  };
  const Case kCases[] = {{"id", 0, 0}, {"made", 1, 0}, {"changed", 1, 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.field);
    int32_t cr = -1, up = -1;
    ASSERT_EQ(vxdbGetFieldAutoSysTime(vxdbGetFieldByName(t, c.field), &cr, &up), VXDBRET_OK);
    EXPECT_EQ(cr, c.create);
    EXPECT_EQ(up, c.update);
  }
  ASSERT_NE(tb->identity_fld, nullptr);
  EXPECT_STREQ(tb->identity_fld, "id");
  EXPECT_EQ(tb->identity_seed, 100);
  EXPECT_EQ(tb->identity_incr, 5);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  // An identity field the schema lacks fails the create, leaving no file.
  VXHANDLE u = vxdbAllocTable(session_);
  ASSERT_NE(u, nullptr);
  ASSERT_NE(vxdbAddField(u, "id", VX_INT8, 8), nullptr);
  static_cast<pVXDBTABLE>(u)->identity_fld = _vxdb_strdup("missing");
  EXPECT_EQ(vxdbCreateTable(u, "noid", VXCREATE_NORMAL), VXDBRET_NOSUCHFIELD);
  EXPECT_FALSE(standin_test::exists(srv_.dir() + "/noid.dat"));
  EXPECT_EQ(vxdbFreeTable(u), VXDBRET_OK);
}

// Extended segment definitions need a server that keeps them for a
// creation (attribute 0x4000).
class VxdbKseg : public IxtrFixture {
 protected:
  VxdbKseg() : IxtrFixture({"--attributes", "0x1085048"}) {}
};

TEST_F(VxdbKseg, FixedAndDescribedDefinitionsReadWhenAsked) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE name = vxdbAddField(t, "name", VX_ARRAY, 20);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, 1, 0);
  ASSERT_TRUE(code && name && ix);
  VXHANDLE s1 = vxdbAddSegment(ix, code, VXSEG_REGSEG);
  VXHANDLE s2 = vxdbAddSegment(ix, name, VXSEG_REGSEG);
  VXHANDLE s3 = vxdbAddSegment(ix, name, VXSEG_REGSEG);
  ASSERT_TRUE(s1 && s2 && s3);
  keysegdef fixed{};
  ASSERT_EQ(vxdbSetKSegDefaults(&fixed), VXDBRET_OK);
  fixed.kseg_type = 2;
  fixed.kseg_ssiz = 8;
  ASSERT_EQ(vxdbSetSegmentKSeg(s1, &fixed), VXDBRET_OK);
  // A described definition whose text is longer than the 32 bytes of the
  // block travels whole to the create.
  keysegdef described{};
  described.kseg_type = 3;
  described.kseg_ssiz = 64;
  described.kseg_comp = 7;
  ASSERT_EQ(vxdbSetSegmentKSeg(s3, &described), VXDBRET_OK);
  std::string longer = "customer.shipping.address.street.first_line";
  static_cast<pVXDBISEG>(s3)->kseg_long_desc = _vxdb_strdup(longer.c_str());
  ASSERT_EQ(vxdbCreateTable(t, "kseg", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "kseg", VXOPEN_NORMAL), VXDBRET_OK);
  pVXDBINDEX o = index_named(t, "bycode");
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(vxdbGetIndexSegmentCount(o), 3);
  auto *g1 = static_cast<pVXDBISEG>(vxdbGetSegment(o, 0));
  auto *g2 = static_cast<pVXDBISEG>(vxdbGetSegment(o, 1));
  auto *g3 = static_cast<pVXDBISEG>(vxdbGetSegment(o, 2));
  ASSERT_TRUE(g1 && g2 && g3);
  EXPECT_EQ(g1->kseg_used, -1);
  keysegdef got{};
  ASSERT_EQ(vxdbGetSegmentKSeg(g1, &got), VXDBRET_OK);
  EXPECT_EQ(got.kseg_comp, fixed.kseg_comp);
  EXPECT_STREQ(got.kseg_desc, "en_US");
  EXPECT_EQ(g1->kseg_changed, 0);
  EXPECT_EQ(vxdbGetSegmentKSeg(g2, &got), VXDBRET_NOTFOUND);
  EXPECT_EQ(g2->kseg_used, 0);
  // Our server keeps 64-byte definitions: the description's first 31
  // characters come back, ended, in the fixed form.
  EXPECT_TRUE(_vxdbIsSegKsegUsed(g3));
  EXPECT_EQ(g3->kseg.kseg_comp, 7);
  EXPECT_EQ(std::string(g3->kseg.kseg_desc), longer.substr(0, 31));
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// An index added by an alter brings its segments' extended definitions to
// the files (the second segment of the new index has one, the first none);
// the index that was there keeps having none.
TEST_F(VxdbKseg, IndexAddedByAnAlterKeepsItsDefinitions) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE name = vxdbAddField(t, "name", VX_ARRAY, 20);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, 1, 0);
  ASSERT_TRUE(code && name && ix);
  ASSERT_NE(vxdbAddSegment(ix, code, VXSEG_REGSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "ksegalt", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "ksegalt", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  VXHANDLE nx = vxdbAddIndex(t, "byname", 0, 1, 0);
  ASSERT_NE(nx, nullptr);
  ASSERT_NE(vxdbAddSegment(nx, vxdbGetFieldByName(t, "code"), VXSEG_REGSEG), nullptr);
  VXHANDLE s2 = vxdbAddSegment(nx, vxdbGetFieldByName(t, "name"), VXSEG_REGSEG);
  ASSERT_NE(s2, nullptr);
  keysegdef fixed{};
  ASSERT_EQ(vxdbSetKSegDefaults(&fixed), VXDBRET_OK);
  fixed.kseg_type = 2;
  fixed.kseg_ssiz = 8;
  fixed.kseg_comp = 5;
  ASSERT_EQ(vxdbSetSegmentKSeg(s2, &fixed), VXDBRET_OK);
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "ksegalt", VXOPEN_NORMAL), VXDBRET_OK);
  pVXDBINDEX o = index_named(t, "byname"), b = index_named(t, "bycode");
  ASSERT_TRUE(o && b);
  ASSERT_EQ(vxdbGetIndexSegmentCount(o), 2);
  keysegdef got{};
  EXPECT_EQ(vxdbGetSegmentKSeg(vxdbGetSegment(o, 0), &got), VXDBRET_NOTFOUND);
  ASSERT_EQ(vxdbGetSegmentKSeg(vxdbGetSegment(o, 1), &got), VXDBRET_OK);
  EXPECT_EQ(got.kseg_comp, 5);
  EXPECT_STREQ(got.kseg_desc, "en_US");
  EXPECT_EQ(vxdbGetSegmentKSeg(vxdbGetSegment(b, 0), &got), VXDBRET_NOTFOUND);
  // A record copy carries the definitions into the new files.
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FULL), VXDBRET_OK);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "ksegalt", VXOPEN_NORMAL), VXDBRET_OK);
  o = index_named(t, "byname");
  ASSERT_NE(o, nullptr);
  got = keysegdef{};
  ASSERT_EQ(vxdbGetSegmentKSeg(vxdbGetSegment(o, 1), &got), VXDBRET_OK);
  EXPECT_EQ(got.kseg_comp, 5);
  EXPECT_EQ(vxdbGetSegmentKSeg(vxdbGetSegment(o, 0), &got), VXDBRET_NOTFOUND);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The hidden indexes come first in the set and carry no definition of
// their own; the caller's definition lands on its index's segment.
TEST_F(VxdbKseg, HiddenIndexesCarryNone) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, 1, 0);
  ASSERT_TRUE(code && ix);
  VXHANDLE s1 = vxdbAddSegment(ix, code, VXSEG_REGSEG);
  ASSERT_NE(s1, nullptr);
  keysegdef fixed{};
  ASSERT_EQ(vxdbSetKSegDefaults(&fixed), VXDBRET_OK);
  fixed.kseg_type = 2;
  fixed.kseg_ssiz = 8;
  ASSERT_EQ(vxdbSetSegmentKSeg(s1, &fixed), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "hidden", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "hidden", VXOPEN_NORMAL), VXDBRET_OK);
  auto *tb = static_cast<pVXDBTABLE>(t);
  ASSERT_TRUE(tb->has_recbyt && tb->has_rowid);
  struct Case {
    const char *what;
    int32_t file;
    bool kept;
  };
  // file numbers in the set's order: data file, $RECBYT$, $ROWID$, bycode
  const Case kCases[] = {{"$RECBYT$", tb->datno + 1, false},
                         {"$ROWID$", tb->datno + 2, false},
                         {"bycode", tb->datno + 3, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    keysegdef got{};
    LONG r = GETKSEGDEF(c.file, 0, &got);
    if (c.kept) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(got.kseg_type, 2);
      EXPECT_EQ(got.kseg_ssiz, 8);
    } else {
      EXPECT_EQ(r, -408);  // none kept (the error comes back negated)
    }
  }
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST(VxdbKsegBlock, BuiltForTheEngine) {
  VXDBISEG s{};
  s.kseg.kseg_type = 2;
  s.kseg.kseg_comp = 9;
  std::memcpy(s.kseg.kseg_desc, "short", 6);
  auto *b = static_cast<unsigned char *>(_vxdbBuildKSEG(&s));
  ASSERT_NE(b, nullptr);
  keysegdef k;
  std::memcpy(&k, b, 64);
  EXPECT_EQ(k.kseg_comp, 9);
  EXPECT_STREQ(k.kseg_desc, "short");
  _vxdb_free(b);
  std::string longer(50, 'd');
  s.kseg_long_desc = _vxdb_strdup(longer.c_str());
  b = static_cast<unsigned char *>(_vxdbBuildKSEG(&s));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(b + 32)), longer);
  _vxdb_free(b);
  _vxdb_free(s.kseg_long_desc);
  EXPECT_EQ(_vxdbBuildKSEG(nullptr), nullptr);
  EXPECT_FALSE(_vxdbIsSegKsegUsed(nullptr));
}

}  // namespace
