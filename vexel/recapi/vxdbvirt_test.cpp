// Virtual-table descriptions in a parent's resources (numbers, the last
// number kept, gaps, listing, bounded reading), the multi-record-type
// setters, and record expressions over a table's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtdef.h"

namespace {

class VxdbVirt : public vxdb_test::StandInSession {
 protected:
  void SetUp() override {
    StandInSession::SetUp();
    parent_ = vxdbAllocTable(session_);
    ASSERT_NE(parent_, nullptr);
    ASSERT_NE(vxdbAddField(parent_, "kind", VX_INT4, 4), nullptr);
    ASSERT_NE(vxdbAddField(parent_, "body", VX_FSTRING, 20), nullptr);
    ASSERT_EQ(vxdbCreateTable(parent_, "parent", VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(parent_, "parent", VXOPEN_NORMAL), VXDBRET_OK);
  }
  void TearDown() override {
    for (VXHANDLE c : children_) EXPECT_EQ(vxdbFreeTable(c), VXDBRET_OK);
    if (parent_) {
      EXPECT_EQ(vxdbFreeTable(parent_), VXDBRET_OK);
    }
    StandInSession::TearDown();
  }
  // A multi-record-type table "name" with two fields, not yet registered.
  VXHANDLE child(const char *name, const char *filter = nullptr) {
    VXHANDLE c = vxdbAllocTable(session_);
    if (!c) return nullptr;
    children_.push_back(c);
    auto *t = static_cast<pVXDBTABLE>(c);
    _vxdb_free(t->logical_name);
    t->logical_name = _vxdb_strdup(name);
    t->VTableType = VTABLE_MRT;
    t->pVTable = _vxdbAllocVTablePtr(VTABLE_MRT);
    if (!vxdbAddField(c, "kind", VX_INT4, 4) || !vxdbAddField(c, "amount", VX_INT8, 8)) return nullptr;
    if (filter && vxdbSetMRTTableFilter(c, filter) != VXDBRET_OK) return nullptr;
    return c;
  }
  // The data of the parent's resource (type, number); "" when missing.
  std::string resource(uint32_t type, uint32_t number) {
    VXHANDLE r = vxdbAllocResource(parent_, type, number, nullptr);
    std::string s;
    if (r && vxdbFindResource(r, type, number, 0) == VXDBRET_OK)
      s.assign(static_cast<const char *>(vxdbGetResourceData(r)), static_cast<size_t>(vxdbGetResourceDataLength(r)));
    vxdbFreeResource(r);
    return s;
  }
  std::string last() {
    std::string s = resource(3, 0);
    return s.empty() ? "" : std::string(s.c_str());
  }
  VXHANDLE parent_ = nullptr;
  std::vector<VXHANDLE> children_;
};

// Numbers: the first is 0 with "000" kept; a name twice is refused; the
// last number follows removals down; a gap is reused without lowering it.
TEST_F(VxdbVirt, NumbersGapsAndLastNumber) {
  VXHANDLE a = child("orders"), b = child("lines"), c = child("notes"), d = child("orders");
  ASSERT_TRUE(a && b && c && d);
  ASSERT_EQ(vxdbAddVTableResource(parent_, a), VXDBRET_OK);
  EXPECT_EQ(vxdbGetVTableNumber(a), 0);
  EXPECT_EQ(last(), "000");
  EXPECT_EQ(vxdbAddVTableResource(parent_, d), VXDBRET_TABLEEXIST);
  ASSERT_EQ(vxdbAddVTableResource(parent_, b), VXDBRET_OK);
  ASSERT_EQ(vxdbAddVTableResource(parent_, c), VXDBRET_OK);
  EXPECT_EQ(vxdbGetVTableNumber(c), 2);
  EXPECT_EQ(last(), "002");
  ASSERT_EQ(vxdbRemoveVTableResource(parent_, 2), VXDBRET_OK);
  EXPECT_EQ(last(), "001");
  // The gap at 0 is taken again, and the last number stays 1.
  ASSERT_EQ(vxdbRemoveVTableResource(parent_, 0), VXDBRET_OK);
  EXPECT_EQ(last(), "001");
  VXHANDLE e = child("again");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(vxdbAddVTableResource(parent_, e), VXDBRET_OK);
  EXPECT_EQ(vxdbGetError(parent_), VXDBRET_OK);  // not the free number's 408
  EXPECT_EQ(vxdbGetVTableNumber(e), 0);
  EXPECT_EQ(last(), "001");
  VXHANDLE f = child("after");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(vxdbAddVTableResource(parent_, f), VXDBRET_OK);
  EXPECT_EQ(vxdbGetVTableNumber(f), 2);
  // Removing down to none leaves -1.
  for (int32_t n : {2, 1, 0}) ASSERT_EQ(vxdbRemoveVTableResource(parent_, n), VXDBRET_OK);
  EXPECT_EQ(last(), "-01");
  EXPECT_EQ(vxdbRemoveVTableResource(parent_, 0), 408);
  // A closed parent and a child without description are refused.
  VXHANDLE plain = vxdbAllocTable(session_);
  ASSERT_NE(plain, nullptr);
  children_.push_back(plain);
  EXPECT_EQ(vxdbAddVTableResource(parent_, plain), VXDBRET_INVARG);
  EXPECT_EQ(vxdbAddVTableResource(plain, a), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbIsVTable(a), 1);
  EXPECT_EQ(vxdbIsVTable(plain), 0);
}

// The stored description: mark, type, name, the parent's schema flags,
// one block per field, the names, the filter.
TEST_F(VxdbVirt, DescriptionLayout) {
  VXHANDLE a = child("orders", "kind == 1");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(vxdbAddVTableResource(parent_, a), VXDBRET_OK);
  std::string d = resource(2, 0);
  const ConvMap *m = static_cast<pVXDBTABLE>(parent_)->schemaptr;
  ASSERT_NE(m, nullptr);
  std::string want;
  auto u32 = [&](uint32_t v) { want.append(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [&](uint16_t v) { want.append(reinterpret_cast<const char *>(&v), 2); };
  want += '\2';
  u32(0x10000);
  want.append("orders", 7);
  want += static_cast<char>(m->flavor), want += static_cast<char>(m->align);
  want += static_cast<char>(m->flddelm), want += static_cast<char>(m->padding);
  u32(16 + 6 * 2), u32(2), u32(2);
  u16(4), u16(VX_INT4 & 0xff), want.append(2, '\0');
  u16(8), u16(VX_INT8 & 0xff), want.append(2, '\0');
  want += '\6', want.append("kind", 5), want += '\10', want.append("amount", 7);
  want.append("kind == 1", 10);
  EXPECT_EQ(d, want);
}

// Listing: every description found is counted, those beyond the list's
// room not stored; a description that cannot be read whole is passed over
// by the listing and refused when an addition meets it.
TEST_F(VxdbVirt, ListingAndBoundedDescriptions) {
  const char *names[] = {"one", "two", "three"};
  for (const char *n : names) {
    VXHANDLE c = child(n);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(vxdbAddVTableResource(parent_, c), VXDBRET_OK);
  }
  pVXDBVTABLEINFO info = vxdbAllocVTableInfo(parent_, 2);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(vxdbGetVTableInfoFromTable(info), VXDBRET_OK);
  EXPECT_EQ(info->actual_elements, 3);
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(info->data[i].id, i);
    EXPECT_EQ(info->data[i].type, VTABLE_MRT);
    EXPECT_STREQ(info->data[i].name, names[i]);
  }
  // A description whose name has no end inside it, at number 3.
  const unsigned char broken[] = {2, 0, 0, 1, 0, 'x', 'y'};
  VXHANDLE r = vxdbAllocResource(parent_, 2, 3, "PX!VFLT");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(vxdbAddResource(r, broken, sizeof broken), VXDBRET_OK);
  vxdbFreeResource(r);
  VXHANDLE n = vxdbAllocResource(parent_, 3, 0, "PX!VTNB");
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(vxdbUpdateResource(n, "003", 4), VXDBRET_OK);
  vxdbFreeResource(n);
  ASSERT_EQ(vxdbGetVTableInfoFromTable(info), VXDBRET_OK);
  EXPECT_EQ(info->actual_elements, 3);
  VXHANDLE more = child("four");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(vxdbAddVTableResource(parent_, more), VXDBRET_VTABLETYPE);
  vxdbFreeVTableInfo(info);
  EXPECT_EQ(vxdbGetVTableInfoFromTable(nullptr), VXDBRET_NULARG);
}

// The multi-record-type setters: only on such a table, a condition and a
// low key required, copies kept.
TEST_F(VxdbVirt, FilterAndDefaultIndex) {
  VXHANDLE a = child("orders");
  ASSERT_NE(a, nullptr);
  auto *m = static_cast<pVXDBMRTTABLE>(static_cast<pVXDBTABLE>(a)->pVTable);
  EXPECT_EQ(vxdbSetMRTTableFilter(parent_, "kind == 1"), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetMRTTableFilter(a, nullptr), VXDBRET_NULARG);
  ASSERT_EQ(vxdbSetMRTTableFilter(a, "kind == 2"), VXDBRET_OK);
  EXPECT_STREQ(m->MRTfltr, "kind == 2");
  ASSERT_EQ(vxdbSetMRTTableFilter(a, ""), VXDBRET_OK);
  EXPECT_EQ(m->MRTfltr, nullptr);
  const char lo[] = "AA", hi[] = "ZZZ";
  EXPECT_EQ(vxdbSetMRTTableDefaultIndex(a, 0, nullptr, 2, nullptr, 0, MRT_IDX_SET), VXDBRET_NULARG);
  EXPECT_EQ(vxdbSetMRTTableDefaultIndex(a, 0, lo, 0, nullptr, 0, MRT_IDX_SET), VXDBRET_NULARG);
  ASSERT_EQ(vxdbSetMRTTableDefaultIndex(a, 1, lo, 2, hi, 3, MRT_IDX_RNG), VXDBRET_OK);
  EXPECT_EQ(m->defidx, 1);
  EXPECT_EQ(m->method, MRT_IDX_RNG);
  ASSERT_EQ(m->minlen, 2);
  ASSERT_EQ(m->maxlen, 3);
  EXPECT_EQ(std::memcmp(m->min, "AA", 2), 0);
  EXPECT_EQ(std::memcmp(m->max, "ZZZ", 3), 0);
}

// Record expressions: the result's field type, each kept in the list; a
// parse error never success; on an open table and on one not yet created.
TEST_F(VxdbVirt, RecordExpressions) {
  struct Case {
    const char *expr;
    VXDBRET result;
    int32_t type, index;
  };
  const Case kCases[] = {
      {"body", VXDBRET_OK, VX_STRING, 0},
      {"kind + 1", VXDBRET_OK, VX_INT4, 1},
      {"kind * 1.5", VXDBRET_OK, VX_NUMBER, 2},
      // The engine's comparisons and logical operators give integers.
      {"kind > 1 && body == \"x\"", VXDBRET_OK, VX_INT4, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.expr);
    int32_t type = -1, index = -1;
    EXPECT_EQ(vxdbParseRecordExpr(parent_, c.expr, &type, &index), c.result);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(index, c.index);
  }
  EXPECT_EQ(_vxdbListCount(static_cast<pVXDBTABLE>(parent_)->expr_list), 4);
  int32_t type = -1, index = -1;
  VXDBRET e = vxdbParseRecordExpr(parent_, "kind >", &type, &index);
  EXPECT_GT(e, VXDBRET_CNDXFALSE);
  EXPECT_LE(e, 4172);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(vxdbParseRecordExpr(parent_, nullptr, &type, &index), VXDBRET_NULARG);
  EXPECT_EQ(vxdbParseRecordExpr(parent_, "", &type, &index), VXDBRET_INVARG);
  EXPECT_EQ(vxdbParseRecordExpr(nullptr, "kind", &type, &index), VXDBRET_NOTTABLE);
  // A table with fields only: its schema and names are made from them.
  VXHANDLE fresh = vxdbAllocTable(session_);
  ASSERT_NE(fresh, nullptr);
  children_.push_back(fresh);
  ASSERT_NE(vxdbAddField(fresh, "qty", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbParseRecordExpr(fresh, "qty * 2", &type, &index), VXDBRET_OK);
  EXPECT_EQ(type, VX_INT4);
  EXPECT_EQ(index, 0);
}

}  // namespace
