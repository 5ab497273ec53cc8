// The change checks on open session tables, system filters, the stored
// conditions of indexes, the field-properties resource written again and
// the dump of a table, against our server.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "vexel/recapi/vxdbtalt_testlib.h"

namespace {

class TableChecks : public vxdb_test::TableFixture {};

pVXDBFIELD field(VXHANDLE t, const char *name) { return static_cast<pVXDBFIELD>(vxdbGetFieldByName(t, name)); }

// Each change made to a freshly opened table and the bits the checks give;
// the expected values are the check rules' (which family a type lies in,
// fixed or variable length, added index files).
TEST_F(TableChecks, ChangeBits) {
  struct Case {
    const char *what;
    bool flex;
    bool varlen;
    std::function<void(VXHANDLE)> change;
    int32_t bits;
  };
  const Case kCases[] = {
      {"new name", false, false, [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldName(field(t, "qty"), "amount"), VXDBRET_OK); },
       VXDB_CHANGE_DODA},
      {"INT4 to INT4U", false, false,
       [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldType(field(t, "qty"), VX_INT4U), VXDBRET_OK); }, VXDB_CHANGE_DODA},
      {"INT4 to SFLOAT", false, false,
       [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldType(field(t, "qty"), VX_SFLOAT), VXDBRET_OK); }, VXDB_CHANGE_FULL},
      {"INT4 to SFLOAT, flexible records", true, false,
       [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldType(field(t, "qty"), VX_SFLOAT), VXDBRET_OK); }, VXDB_CHANGE_FLEX},
      {"field added", false, false, [](VXHANDLE t) { ASSERT_NE(vxdbAddField(t, "extra", VX_INT4, 4), nullptr); },
       VXDB_CHANGE_FULL},
      {"FSTRING widened", false, false,
       [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldLength(field(t, "code"), 12), VXDBRET_OK); }, VXDB_CHANGE_FULL},
      {"STRING widened", false, true,
       [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldLength(field(t, "note"), 40), VXDBRET_OK); }, VXDB_CHANGE_DODA},
      {"precision alone", false, false,
       [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldPrecision(field(t, "qty"), 3), VXDBRET_OK); }, VXDB_CHANGE_RESOURCE},
      {"index with its own file added", false, false,
       [](VXHANDLE t) {
         VXHANDLE ix = vxdbAddIndex(t, "bycode", VXINDEX_FIXED, 1, 0);
         ASSERT_NE(ix, nullptr);
         ASSERT_NE(vxdbAddSegment(ix, field(t, "code"), VXSEG_REGSEG), nullptr);
         ASSERT_EQ(vxdbSetIndexFilename(ix, nullptr, "bycode"), VXDBRET_OK);
       },
       VXDB_CHANGE_ADDINDEX | VXDB_CHANGE_ADDONLY},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string name = "chk" + std::to_string(n++);
    VXHANDLE t = make(name.c_str(), VXCREATE_NORMAL, !c.varlen);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbGetTableStatus(t), 0);  // as opened: nothing to do
    auto *pt = static_cast<pVXDBTABLE>(t);
    if (c.flex) pt->create_mode |= VXCREATE_FLEXREC;
    c.change(t);
    EXPECT_EQ(vxdbGetTableStatus(t), c.bits);
  }
}

// A widened variable-length field marks the segments on it, so that its
// indexes are built again.
TEST_F(TableChecks, WidenedStringMarksItsSegments) {
  VXHANDLE t = make("marks", VXCREATE_NORMAL, false);
  ASSERT_NE(t, nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "bynote", VXINDEX_FIXED, 1, 0);
  ASSERT_NE(ix, nullptr);
  auto *seg = static_cast<pVXDBISEG>(vxdbAddSegment(ix, field(t, "note"), VXSEG_REGSEG));
  ASSERT_NE(seg, nullptr);
  seg->flags = 0;  // as if it came from the files
  static_cast<pVXDBINDEX>(ix)->flags = 0;
  ASSERT_EQ(vxdbSetFieldLength(field(t, "note"), 40), VXDBRET_OK);
  EXPECT_EQ(_vxdbCheckFieldChanges(static_cast<pVXDBTABLE>(t)), VXDB_CHANGE_DODA);
  EXPECT_EQ(seg->flags & 32, 32u);
  EXPECT_EQ(_vxdbCheckIndexChanges(static_cast<pVXDBTABLE>(t), nullptr) & VXDB_CHANGE_INDEX, VXDB_CHANGE_INDEX);
}

// An index left without segments is reported through noSegments.
TEST_F(TableChecks, IndexWithoutSegments) {
  VXHANDLE t = make("noseg");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddIndex(t, "empty", VXINDEX_FIXED, 1, 0), nullptr);
  int32_t none = 0;
  EXPECT_EQ(_vxdbCheckIndexChanges(static_cast<pVXDBTABLE>(t), &none) & VXDB_CHANGE_INDEX, VXDB_CHANGE_INDEX);
  EXPECT_EQ(none, 1);
}

TEST(TableCheckWidths, VarlenField) {
  struct Case {
    int32_t type, width;
  };
  const Case kCases[] = {{VX_STRING, 1}, {VX_PSTRING, 1}, {VX_2STRING, 2}, {VX_4STRING, 4},
                         {VX_JSON, 4},   {VX_FSTRING, 0}, {VX_INT4, 0},    {VX_ARRAY, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    VXDBFIELD f{};
    f.ftype = static_cast<VXDBTYPE>(c.type);
    EXPECT_EQ(_vxdbIsVarlenField(&f), c.width);
  }
  EXPECT_EQ(_vxdbIsVarlenField(nullptr), 0);
}

TEST_F(TableChecks, SystemFilters) {
  VXHANDLE t = make("sysflt");
  ASSERT_NE(t, nullptr);
  for (int32_t bad : {0, 4, -1}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(vxdbSystemFilterOn(t, bad), VXDBRET_INVARG);
    EXPECT_EQ(vxdbSystemFilterOff(t, bad), VXDBRET_INVARG);
  }
  std::string before = srv_.trace();
  ASSERT_EQ(vxdbSystemFilterOn(t, VXSYSFILTER_BOTH), VXDBRET_OK);
  ASSERT_EQ(vxdbSystemFilterOff(t, VXSYSFILTER_WRITE), VXDBRET_OK);
  std::string trace = srv_.trace().substr(before.size());
  // The texts in the order sent: read, write, then the write filter off.
  std::string rd = standin_test::hex_of(std::string("@@?sysflt")), wr = standin_test::hex_of(std::string("@@!sysflt")),
              off = standin_test::hex_of(std::string("@@!")) + "00";
  size_t a = trace.find(rd), b = trace.find(wr), c = trace.rfind(off);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  VXHANDLE closed = vxdbAllocTable(session_);
  tables_.push_back(closed);
  EXPECT_EQ(vxdbSystemFilterOn(closed, VXSYSFILTER_READ), VXDBRET_NOTACTIVE);
}

TEST_F(TableChecks, StoredConditions) {
  VXHANDLE t = vxdbAllocTable(session_);
  tables_.push_back(t);
  VXHANDLE q = vxdbAddField(t, "qty", VX_INT4, 4);
  VXHANDLE a = vxdbAddIndex(t, "plain", VXINDEX_FIXED, 1, 0);
  VXHANDLE b = vxdbAddIndex(t, "big", VXINDEX_FIXED, 1, 0);
  ASSERT_TRUE(vxdbAddSegment(a, q, VXSEG_INTSEG) && vxdbAddSegment(b, q, VXSEG_INTSEG));
  ASSERT_EQ(vxdbSetIndexCndxExpr(b, "qty > 10"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "conds", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "conds", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(vxdbGetCndxIndexLength(t, 1), 8);
  EXPECT_EQ(vxdbGetCndxIndexLengthByName(t, "big"), 8);
  EXPECT_EQ(vxdbGetCndxIndexLength(t, 0), -1);
  EXPECT_EQ(vxdbGetCndxIndexLength(t, 7), -1);
  EXPECT_EQ(vxdbGetError(t), VXDBRET_NOTINDEX);
  EXPECT_EQ(vxdbGetCndxIndexLengthByName(t, "none"), -1);
  char buf[32] = "junk";
  EXPECT_EQ(vxdbGetCndxIndexByName(t, "big", buf, sizeof buf), VXDBRET_OK);
  EXPECT_STREQ(buf, "qty > 10");
  std::strcpy(buf, "junk");
  EXPECT_EQ(vxdbGetCndxIndex(t, 0, buf, sizeof buf), VXDBRET_OK);  // none: an empty text
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(vxdbGetCndxIndex(t, 1, buf, 4), VXDBRET_ARGSMALL);
  EXPECT_EQ(vxdbGetCndxIndexByName(t, "none", buf, sizeof buf), VXDBRET_NOTINDEX);
  EXPECT_EQ(vxdbGetCndxIndexLength(session_, 0), -1);
}

// The field-properties resource written again holds the fields' properties
// and is read back at the next open.
TEST_F(TableChecks, RebuildResource) {
  VXHANDLE t = make("props");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbSetFieldPrecision(field(t, "qty"), 5), VXDBRET_OK);
  ASSERT_EQ(_ivxdbRebuildResource(t), VXDBRET_OK);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "props", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(field(t, "qty")->fprec, 5);
}

TEST_F(TableChecks, DisplayDetail) {
  VXHANDLE t = make("dump");
  ASSERT_NE(t, nullptr);
  std::string file = srv_.dir() + "/dbug.txt";
  ASSERT_EQ(_vxdbTableDisplayDetail("vxdbTest", t, 12, file.c_str()), 0);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  EXPECT_EQ(text.rfind("\nvxdbTest returned 12 <<< ERROR >>>\n", 0), 0u);
  EXPECT_NE(text.find("   Table status => name: dump, active: YES, uid: 0, datno: "), std::string::npos);
  EXPECT_NE(text.find(" database: NULL\n    Table DODA:\n    " + std::string(60, '-') + "\n    " +
                      "fsymb                            fadr     ftype        flen\n"),
            std::string::npos);
  EXPECT_NE(text.find("qty "), std::string::npos);
  EXPECT_NE(text.find("    Table IFIL\n"), std::string::npos);
  EXPECT_NE(text.find("        " + std::string(56, '-') + "\n        IIDX[0]\n"), std::string::npos);
  EXPECT_NE(text.find("            " + std::string(52, '-') + "\n            ISEG[0]\n"), std::string::npos);
  // The dictionary table and a handle without table write nothing.
  std::string other = srv_.dir() + "/none.txt";
  auto *pt = static_cast<pVXDBTABLE>(t);
  char *was = pt->logical_name;
  char dict[] = "VXDBDICT";
  pt->logical_name = dict;
  EXPECT_EQ(_vxdbTableDisplayDetail("f", t, 0, other.c_str()), 0);
  pt->logical_name = was;
  EXPECT_EQ(_vxdbTableDisplayDetail("f", session_, 0, other.c_str()), 0);
  EXPECT_FALSE(exists("none.txt"));
}

}  // namespace
