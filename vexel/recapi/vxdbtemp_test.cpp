// Temporary and cloned tables against our server: the copy's fields,
// indexes with their own index file, pad characters, identity field and
// virtual-table descriptions, no records, the clone closed afterwards,
// and the transaction mode a temporary copy carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbtabl.h"

namespace {

class VxdbTemp : public vxdb_test::StandInSession {
 protected:
  // The source "src": an identity field, a text field, two indexes (the
  // second in a file of its own), pad characters, one description
  // resource of a virtual table and one record; left open.
  VXHANDLE source(VXCREATE_MODE mode = VXCREATE_NORMAL) {
    VXHANDLE t = vxdbAllocTable(session_);
    EXPECT_NE(t, nullptr);
    VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4);
    VXHANDLE name = vxdbAddField(t, "name", VX_FSTRING, 20);
    EXPECT_TRUE(id && name);
    VXHANDLE a = vxdbAddIndex(t, "byid", 0, 0, 0), b = vxdbAddIndex(t, "byname", 0, 1, 0);
    EXPECT_TRUE(a && b);
    EXPECT_NE(vxdbAddSegment(a, id, VXSEG_INTSEG), nullptr);
    EXPECT_NE(vxdbAddSegment(b, name, VXSEG_REGSEG), nullptr);
    EXPECT_EQ(vxdbSetIndexFilename(b, nullptr, "srcname"), VXDBRET_OK);
    EXPECT_EQ(vxdbSetPadChar(t, '*', '#'), VXDBRET_OK);
    auto *tb = static_cast<pVXDBTABLE>(t);
    tb->identity_fld = _vxdb_strdup("id");
    tb->identity_seed = 100;
    tb->identity_incr = 5;
    EXPECT_EQ(vxdbCreateTable(t, "src", mode), VXDBRET_OK);
    EXPECT_EQ(vxdbOpenTable(t, "src", VXOPEN_EXCLUSIVE), VXDBRET_OK);
    VXHANDLE res = vxdbAllocResource(t, 2, 3, "PX!VFLT");
    const unsigned char desc[5] = {2, 0, 0, 0, 0};
    EXPECT_EQ(vxdbAddResource(res, desc, sizeof desc), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeResource(res), VXDBRET_OK);
    VXHANDLE r = vxdbAllocRecord(t);
    EXPECT_EQ(vxdbClearRecord(r), VXDBRET_OK);
    EXPECT_EQ(vxdbSetFieldAsString(r, 1, "first"), VXDBRET_OK);
    EXPECT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
    vxdbFreeRecord(r);
    return t;
  }
};

TEST_F(VxdbTemp, CloneCopiesTheDefinitionWithoutRecords) {
  VXHANDLE src = source();
  VXHANDLE tar = vxdbAllocTable(session_);
  ASSERT_NE(tar, nullptr);
  ASSERT_EQ(vxdbCloneTable(tar, "copy", src), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsActiveTable(tar));
  EXPECT_TRUE(exists("copy.dat"));
  ASSERT_EQ(vxdbOpenTable(tar, "copy", VXOPEN_NORMAL), VXDBRET_OK);
  // Fields and indexes as the source has them.
  ASSERT_EQ(vxdbGetTableFieldCount(tar), vxdbGetTableFieldCount(src));
  for (int32_t i = 0; i < vxdbGetTableFieldCount(src); i++) {
    SCOPED_TRACE(i);
    VXHANDLE a = vxdbGetField(src, i), b = vxdbGetField(tar, i);
    EXPECT_STREQ(vxdbGetFieldName(b), vxdbGetFieldName(a));
    EXPECT_EQ(vxdbGetFieldType(b), vxdbGetFieldType(a));
    EXPECT_EQ(vxdbGetFieldLength(b), vxdbGetFieldLength(a));
  }
  ASSERT_EQ(vxdbGetTableIndexCount(tar), 2);
  EXPECT_STREQ(vxdbGetIndexName(vxdbGetIndex(tar, 0)), "byid");
  EXPECT_STREQ(vxdbGetIndexName(vxdbGetIndex(tar, 1)), "byname");
  EXPECT_EQ(vxdbGetIndexDuplicateFlag(vxdbGetIndex(tar, 1)), 1);
  // The index file of its own has a name of the copy's.
  const char *own = vxdbGetIndexFilename(vxdbGetIndex(tar, 1));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(std::string(own).find("copy"), std::string::npos);
  char pad = 0, dlm = 0;
  ASSERT_EQ(vxdbGetPadChar(tar, &pad, &dlm), VXDBRET_OK);
  EXPECT_EQ(pad, '*');
  EXPECT_EQ(dlm, '#');
  auto *tb = static_cast<pVXDBTABLE>(tar);
  ASSERT_NE(tb->identity_fld, nullptr);
  EXPECT_STREQ(tb->identity_fld, "id");
  EXPECT_EQ(tb->identity_seed, 100);
  EXPECT_EQ(tb->identity_incr, 5);
  // The virtual-table description came across; the records did not.
  VXHANDLE res = vxdbAllocResource(tar, 0, 0, nullptr);
  EXPECT_EQ(vxdbFindResource(res, 2, 3, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetResourceDataLength(res), 5);
  EXPECT_EQ(vxdbFreeResource(res), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(tar);
  EXPECT_EQ(vxdbFirstRecord(r), 101);
  vxdbFreeRecord(r);
  EXPECT_EQ(vxdbCloseTable(tar), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(tar), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(src), VXDBRET_OK);
}

TEST_F(VxdbTemp, TemporaryCopyCarriesTheTransactionMode) {
  VXHANDLE src = source(VXCREATE_TRNLOG);
  ASSERT_TRUE(static_cast<pVXDBTABLE>(src)->create_mode & VXCREATE_TRNLOG);
  struct Case {
    const char *name;
    int32_t keep;
    int32_t flag, temp_mode;
    bool trnlog;
  };
  // Without keepTranmode the mode goes to the engine through temp_mode.
  const Case kCases[] = {{"tmpa", 0, 1, 512, false}, {"tmpb", 1, 2, 0, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    VXHANDLE tar = vxdbAllocTable(session_);
    pVXDBLIST org = _vxdbListAlloc(), tmp = _vxdbListAlloc();
    ASSERT_EQ(_vxdbCreateTemporary(static_cast<pVXDBTABLE>(src), tar, c.name, org, tmp, c.keep, 0), VXDBRET_OK);
    auto *tb = static_cast<pVXDBTABLE>(tar);
    EXPECT_EQ(tb->temp_flag, c.flag);
    EXPECT_EQ(tb->temp_mode, c.temp_mode);
    EXPECT_EQ((tb->create_mode & VXCREATE_TRNLOG) != 0, c.trnlog);
    EXPECT_TRUE(vxdbIsActiveTable(tar));
    ASSERT_EQ(_vxdbListCount(org), 1);
    ASSERT_EQ(_vxdbListCount(tmp), 1);
    EXPECT_NE(std::string(static_cast<char *>(_vxdbListItem(tmp, 0))).find(c.name), std::string::npos);
    for (pVXDBLIST l : {org, tmp}) {
      for (int32_t i = 0; i < _vxdbListCount(l); i++) _vxdb_free(_vxdbListItem(l, i));
      _vxdbListFree(l);
    }
    EXPECT_EQ(vxdbCloseTable(tar), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(tar), VXDBRET_OK);
  }
  EXPECT_EQ(vxdbFreeTable(src), VXDBRET_OK);
}

}  // namespace
