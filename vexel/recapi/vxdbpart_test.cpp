// Partition settings and identity fields: set before a create, handed to
// the stand-in with the files, found again after the open; the engine's
// partition administration passed through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtdef.h"

namespace {

class VxdbPart : public vxdb_test::StandInSession {
 protected:
  explicit VxdbPart(std::vector<std::string> args = {}) : StandInSession(std::move(args)) {}
  // A table "name" with fields code (10 bytes) and year (4), indexed by
  // each, not yet created.
  VXHANDLE two_indexes() {
    VXHANDLE t = vxdbAllocTable(session_);
    if (!t) return nullptr;
    VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
    VXHANDLE year = vxdbAddField(t, "year", VX_INT4, 4);
    VXHANDLE a = vxdbAddIndex(t, "bycode", 0, 0, 0);
    VXHANDLE b = vxdbAddIndex(t, "byyear", 0, 1, 0);
    if (!code || !year || !a || !b || !vxdbAddSegment(a, code, VXSEG_REGSEG) || !vxdbAddSegment(b, year, VXSEG_INTSEG))
      return nullptr;
    return t;
  }
  const char *rule(VXHANDLE t) {
    const char *r = static_cast<pVXDBTABLE>(t)->prtrule;
    return r == VXDB_PRTRULE_NONE ? "(none)" : r ? r : "(null)";
  }
};

// The setters on a handle: the index brings the partition mode and resets
// the numbers; number bits need the index first; the rule is copied and a
// null rule is no rule.
TEST_F(VxdbPart, SettersBeforeCreate) {
  VXHANDLE t = two_indexes();
  ASSERT_NE(t, nullptr);
  auto *tb = static_cast<pVXDBTABLE>(t);
  EXPECT_EQ(vxdbGetTablePartitionIndexNbr(t), -1);
  EXPECT_EQ(vxdbSetTablePartitionNumberBits(t, 4), VXDBRET_NOTTABLE);  // no partition index yet
  EXPECT_EQ(vxdbSetTablePartitionIndexNbr(t, 5), VXDBRET_INDEXRANGE);
  ASSERT_EQ(vxdbSetTablePartitionIndexNbr(t, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTablePartitionIndexNbr(t), 1);
  EXPECT_TRUE(tb->create_mode & VXCREATE_PARTAUTO);
  EXPECT_STREQ(rule(t), "(none)");
  EXPECT_EQ(tb->prt_changed, 0);
  EXPECT_EQ(vxdbSetTablePartitionNumberBits(t, 4), VXDBRET_OK);
  EXPECT_EQ(tb->callparm, 4);
  ASSERT_EQ(vxdbSetTablePartitionRule(t, "year"), VXDBRET_OK);
  EXPECT_STREQ(rule(t), "year");
  EXPECT_EQ(tb->prt_changed, 0);  // no rule before
  ASSERT_EQ(vxdbSetTablePartitionRule(t, "year + 1"), VXDBRET_OK);
  EXPECT_EQ(tb->prt_changed, 1);
  ASSERT_EQ(vxdbSetTablePartitionRule(t, nullptr), VXDBRET_OK);
  EXPECT_STREQ(rule(t), "(none)");
  // Another index marks the definition changed and resets the numbers.
  ASSERT_EQ(vxdbSetTablePartitionIndexNbr(t, 0), VXDBRET_OK);
  EXPECT_EQ(tb->callparm, 0);
  ASSERT_EQ(vxdbSetTablePartitionIndexNbr(t, -1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTablePartitionIndexNbr(t), -1);
  EXPECT_FALSE(tb->create_mode & VXCREATE_PARTAUTO);
  EXPECT_EQ(vxdbSetTablePartitionDynMbrs(nullptr, nullptr), VXDBRET_INVHANDLE);
  // The rule marker is released like a text (no free of the marker).
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A partitioned table: rule, maximum members and number bits reach the
// stand-in with the create and come back at open; a table without a rule
// opens with none.
TEST_F(VxdbPart, SettingsSurviveCreateAndOpen) {
  struct Case {
    const char *table, *rule, *expect;
    int32_t index, bits, maxmbr;
  };
  const Case kCases[] = {
      {"byrule", "year * 100", "year * 100", 1, 5, 12},
      {"norule", nullptr, "(none)", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.table);
    VXHANDLE t = two_indexes();
    ASSERT_NE(t, nullptr);
    auto *tb = static_cast<pVXDBTABLE>(t);
    ASSERT_EQ(vxdbSetTablePartitionIndexNbr(t, c.index), VXDBRET_OK);
    ASSERT_EQ(vxdbSetTablePartitionNumberBits(t, c.bits), VXDBRET_OK);
    ASSERT_EQ(vxdbSetTablePartitionMaximumActive(t, c.maxmbr), VXDBRET_OK);
    if (c.rule) {
      ASSERT_EQ(vxdbSetTablePartitionRule(t, c.rule), VXDBRET_OK);
    }
    ASSERT_EQ(vxdbCreateTable(t, c.table, VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbGetTablePartitionIndexNbr(t), -1);  // the handle was reset
    ASSERT_EQ(vxdbOpenTable(t, c.table, VXOPEN_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbGetTablePartitionIndexNbr(t), c.index);
    EXPECT_TRUE(tb->create_mode & VXCREATE_PARTAUTO);
    EXPECT_EQ(tb->callparm, c.bits);
    EXPECT_EQ(tb->prtmaxmbr, c.maxmbr);
    EXPECT_EQ(tb->prtbase, 0);
    EXPECT_STREQ(rule(t), c.expect);
    EXPECT_EQ(vxdbGetFirstPartition(t), 0);
    EXPECT_EQ(vxdbGetLastPartition(t), 0);
    EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    EXPECT_EQ(vxdbGetFirstPartition(t), -1);
    EXPECT_EQ(vxdbGetError(t), VXDBRET_NOTACTIVE);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  // The rule travelled as the rule call; a table without partitions
  // opens without a partition index.
  std::string trace = srv_.trace();
  EXPECT_NE(trace.find("fn=641 "), std::string::npos);
  VXHANDLE p = vxdbAllocTable(session_);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(vxdbAddField(p, "f", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbCreateTable(p, "plain", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(p, "plain", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTablePartitionIndexNbr(p), -1);
  EXPECT_FALSE(static_cast<pVXDBTABLE>(p)->create_mode & VXCREATE_PARTAUTO);
  EXPECT_EQ(vxdbFreeTable(p), VXDBRET_OK);
}

// The partition settings are a step of the create after the files are
// made: its failure fails the create and leaves no file.
class VxdbPartFault : public VxdbPart {
 protected:
  VxdbPartFault() : VxdbPart({"--fault", "call:PTADMIN:99"}) {}
};

TEST_F(VxdbPartFault, FailedRuleCallLeavesNoFile) {
  VXHANDLE t = two_indexes();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbSetTablePartitionIndexNbr(t, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbSetTablePartitionRule(t, "year"), VXDBRET_OK);
  EXPECT_EQ(vxdbCreateTable(t, "nopart", VXCREATE_NORMAL), 99);
  EXPECT_FALSE(exists("nopart.dat"));
  // The fault is spent: the same create succeeds now.
  ASSERT_EQ(vxdbSetTablePartitionIndexNbr(t, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbCreateTable(t, "nopart", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(exists("nopart.dat"));
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A base is a partition call the stand-in keeps; its administration is not
// served (454 passed through); a closed table is refused first.
TEST_F(VxdbPart, BaseAndAdministration) {
  VXHANDLE t = two_indexes();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbSetTablePartitionIndexNbr(t, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbSetTablePartitionBase(t, 7), VXDBRET_OK);
  int32_t status = 99;
  EXPECT_EQ(vxdbPartAdminByName(t, "p1", VXPART_PURGE, &status), VXDBRET_NOTACTIVE);
  ASSERT_EQ(vxdbCreateTable(t, "based", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "based", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbPartAdminByName(t, "p1", VXPART_PURGE, &status), 454);
  EXPECT_EQ(vxdbGetError(t), 454);
  char key[64] = "K2024";  // a key of the partition index's length (at most)
  EXPECT_EQ(vxdbPartAdminByKey(t, key, VXPART_ARCHIVE, nullptr), 454);
  EXPECT_EQ(vxdbPartAdminByNumber(t, 3, VXPART_ACTIVATE, nullptr), 454);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A dynamic-members descriptor is applied at the next open and forgotten:
// the stand-in does not serve it, so that open fails and the next one,
// without it, succeeds.
TEST_F(VxdbPart, DynamicMembersAtOpen) {
  VXHANDLE t = two_indexes();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "dyn", VXCREATE_NORMAL), VXDBRET_OK);
  char desc[] = "members";
  ASSERT_EQ(vxdbSetTablePartitionDynMbrs(t, desc), VXDBRET_OK);
  EXPECT_EQ(vxdbOpenTable(t, "dyn", VXOPEN_NORMAL), 454);
  EXPECT_EQ(static_cast<pVXDBTABLE>(t)->partdesc, nullptr);
  EXPECT_EQ(vxdbOpenTable(t, "dyn", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A definition stored again in the open files: one of the same layout is
// kept (an index renamed comes back so at the next open), another layout
// is refused by our server (454); the arguments are checked first.
TEST_F(VxdbPart, PutIfil) {
  VXHANDLE t = two_indexes();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(_vxdbPUTIFILX(nullptr, nullptr), VXDBRET_NOTTABLE);
  EXPECT_EQ(_vxdbPUTIFILX(t, nullptr), VXDBRET_NULARG);
  ASSERT_EQ(vxdbCreateTable(t, "put", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "put", VXOPEN_NORMAL), VXDBRET_OK);
  IFIL *f = static_cast<pVXDBTABLE>(t)->ifilptr;
  ASSERT_NE(f, nullptr);
  int32_t at = -1;
  for (int32_t i = 0; i < f->dnumidx; i++)
    if (f->ix[i].ridxnam && std::strcmp(f->ix[i].ridxnam, "bycode") == 0) at = i;
  ASSERT_GE(at, 0);
  std::vector<IIDX> ix(f->ix, f->ix + f->dnumidx);
  IFIL copy = *f;
  copy.ix = ix.data();
  char renamed[] = "bycode2";
  ix[static_cast<size_t>(at)].ridxnam = renamed;
  ASSERT_EQ(_vxdbPUTIFILX(t, &copy), VXDBRET_OK);
  EXPECT_NE(srv_.trace().find("fn=8548 "), std::string::npos);
  ix[static_cast<size_t>(at)].ikeylen += 2;  // another layout
  EXPECT_EQ(_vxdbPUTIFILX(t, &copy), 454);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "put", VXOPEN_NORMAL), VXDBRET_OK);
  bool found = false;
  for (int32_t i = 0; i < vxdbGetTableIndexCount(t); i++) {
    auto *x = static_cast<pVXDBINDEX>(vxdbGetIndex(t, i));
    if (x && x->ridxnam && std::strcmp(x->ridxnam, "bycode2") == 0) found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Identity fields: declared once on an existing field, numbered by the
// engine, the last value read back as the next less the increment.
TEST_F(VxdbPart, IdentityField) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE id = vxdbAddField(t, "id", VX_INT8, 8);
  ASSERT_NE(vxdbAddField(t, "name", VX_ARRAY, 8), nullptr);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(vxdbSetIdentityField(t, "nosuch", 1, 1), VXDBRET_NOSUCHFIELD);
  ASSERT_EQ(vxdbSetIdentityField(t, "id", 100, 5), VXDBRET_OK);
  EXPECT_TRUE(static_cast<pVXDBFIELD>(id)->flags & VXDBFIELD_IDENTITY);
  EXPECT_EQ(vxdbSetIdentityField(t, "name", 1, 1), VXDBRET_IDENTITYDEFINED);
  EXPECT_EQ(vxdbGetIdentityField(t), nullptr);  // not open
  EXPECT_EQ(vxdbGetError(t), VXDBRET_NOTACTIVE);
  int64_t last = 0;
  EXPECT_EQ(vxdbGetLastIdentity(t, &last), VXDBRET_NOTACTIVE);
  ASSERT_EQ(vxdbCreateTable(t, "ident", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "ident", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_NE(vxdbGetIdentityField(t), nullptr);
  EXPECT_STREQ(vxdbGetIdentityField(t), "id");
  int64_t seed = 0, incr = 0;
  EXPECT_STREQ(vxdbGetIdentityFieldDetails(t, &seed, &incr), "id");
  EXPECT_EQ(seed, 100);
  EXPECT_EQ(incr, 5);
  VXHANDLE rec = vxdbAllocRecord(t);
  ASSERT_NE(rec, nullptr);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(vxdbClearRecord(rec), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsString(rec, vxdbGetFieldNumberByName(rec, "name"), "n"), VXDBRET_OK);
    ASSERT_EQ(vxdbWriteRecord(rec), VXDBRET_OK);
    ASSERT_EQ(vxdbGetLastIdentity(t, &last), VXDBRET_OK);
    EXPECT_EQ(last, 100 + 5 * i);
  }
  EXPECT_EQ(vxdbGetLastIdentity(t, nullptr), VXDBRET_NULARG);
  vxdbFreeRecord(rec);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  // A table without one.
  ASSERT_NE(vxdbAddField(t, "f", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "noident", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "noident", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIdentityField(t), nullptr);
  EXPECT_EQ(vxdbGetError(t), VXDBRET_OK);
  EXPECT_EQ(vxdbGetLastIdentity(t, &last), VXDBRET_NOIDENTITYDEFINED);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace
