// Table handles on a session that needs no server: initial values, the
// setters with their refusals, the handle lookup through a table's
// children, and the record-information root over a table's schema.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/recapi/vxdbdefs_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxcrun.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbtabl.h"

namespace {

using vxdb_test::TableTest;

TEST_F(TableTest, ANewTableOnASessionHasTheInitialValues) {
  // block() and table() reach the same fixture table: block() exposes its fields, while table() is
  // the handle passed to the API calls.
  pVXDBTABLE t = block();
  EXPECT_EQ(t->handle_id, VXDB_TABLE_HANDLE);
  EXPECT_EQ(t->pSession, session());
  EXPECT_EQ(t->pDatabase, nullptr);
  EXPECT_STREQ(vxdbGetTableName(table()), "table");
  EXPECT_STREQ(t->physical_name, "table");
  EXPECT_STREQ(vxdbGetTablePath(table()), "");
  EXPECT_STREQ(vxdbGetTableExtension(table()), ".dat");
  EXPECT_STREQ(vxdbGetIndexExtension(table()), ".idx");
  EXPECT_EQ(vxdbGetTablePermission(table()), 6366);
  EXPECT_EQ(t->datno, -1);
  EXPECT_EQ(t->alter_time, 3);
  EXPECT_EQ(t->callparm, -1);
  EXPECT_EQ(t->field_alignment, 8u);
  EXPECT_EQ(t->fldCheck, 1);
  EXPECT_EQ(t->ext_hint, EXT_DETECT);
  EXPECT_EQ(t->VTableType, VTABLE_UNDEFINED);
  ASSERT_NE(t->context, nullptr);
  EXPECT_EQ(t->context->size, 32);
  // Slot 31 is the last of the 32 entries, so finding -1 there shows that the initial marking
  // reaches the end of the pool.
  EXPECT_EQ(t->context->list[31].ctx, -1);
  EXPECT_EQ(vxdbGetTableFieldCount(table()), 0);
  EXPECT_EQ(vxdbGetTableIndexCount(table()), 0);
  EXPECT_EQ(vxdbGetTableType(table()), VXDB_TABLE_NONE);  // not active
  EXPECT_EQ(vxdbGetRebuildProgress(table()), 0);
  // The table is its session's child until it is freed.
  EXPECT_EQ(_vxdbListIndexOf(static_cast<pVXDBSESSION>(session())->children, table()), 0);
}

TEST_F(TableTest, CallbacksAreCopiedFromTheSessionAtAllocation) {
  // The lambda captures nothing, so it converts to the plain function pointer that the callback
  // slots hold.
  auto cb = [](VXHANDLE) -> VXDBRET { return 0; };
  // What the session had (the SQL callback set's) when the fixture's
  // table was allocated.
  VXDB_CALLBACK_FUNC before = vxdbGetCallback(session(), VXDB_ON_TABLE_OPEN);
  // The session changes only after the fixture's table exists, so the next allocated table is the
  // first that can pick up cb.
  ASSERT_EQ(vxdbSetCallback(session(), VXDB_ON_TABLE_OPEN, cb), VXDBRET_OK);
  VXHANDLE other = vxdbAllocTable(session());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(static_cast<pVXDBTABLE>(other)->callback[VXDB_ON_TABLE_OPEN], cb);
  // If the earlier callback were already cb, the next check could not tell a copy made at
  // allocation from a live lookup in the session.
  EXPECT_NE(before, cb);
  EXPECT_EQ(block()->callback[VXDB_ON_TABLE_OPEN], before);  // allocated before
  EXPECT_EQ(vxdbFreeTable(other), VXDBRET_OK);
  // The freed table has left the session's child list, and the one entry remaining is the
  // fixture's table.
  EXPECT_EQ(_vxdbListCount(static_cast<pVXDBSESSION>(session())->children), 1);
}

TEST_F(TableTest, CallbacksSetThroughTheTableAndItsChildren) {
  auto cb = [](VXHANDLE) -> VXDBRET { return 0; };
  auto logon = [](VXHANDLE) -> VXDBRET { return 1; };
  VXHANDLE f = vxdbAddField(table(), "f", VX_INT4, 4);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  VXHANDLE sg = vxdbAddSegment(ix, f, VXSEG_SCHSEG);
  // The segment handle is resolved up through its index to the table. The callback lands in the
  // table's own array and the session's slot stays null.
  ASSERT_EQ(vxdbSetCallback(sg, VXDB_ON_TABLE_CLOSE, cb), VXDBRET_OK);
  EXPECT_EQ(block()->callback[VXDB_ON_TABLE_CLOSE], cb);
  EXPECT_EQ(static_cast<pVXDBSESSION>(session())->callback[VXDB_ON_TABLE_CLOSE], nullptr);
  EXPECT_EQ(vxdbGetCallback(f, VXDB_ON_TABLE_CLOSE), cb);
  // Session kinds: a table without a database reads its session's and
  // sets none.
  EXPECT_EQ(vxdbSetCallback(table(), VXDB_ON_SESSION_LOGON, logon), VXDBRET_INVHANDLE);
  ASSERT_EQ(vxdbSetCallback(session(), VXDB_ON_SESSION_LOGON, logon), VXDBRET_OK);
  // The read starts at the index, goes to its table and, for a session kind, on to the session
  // where logon was just set.
  EXPECT_EQ(vxdbGetCallback(ix, VXDB_ON_SESSION_LOGON), logon);
  // Clearing empties the table's own slots only. The logon callback is still readable afterwards
  // because it is held by the session.
  ASSERT_EQ(vxdbClearAllCallback(table()), VXDBRET_OK);
  EXPECT_EQ(vxdbGetCallback(table(), VXDB_ON_TABLE_CLOSE), nullptr);
  EXPECT_EQ(vxdbGetCallback(table(), VXDB_ON_SESSION_LOGON), logon);
  // Setting a callback works through a child handle, but clearing them all does not: a field is
  // refused.
  EXPECT_EQ(vxdbClearAllCallback(f), VXDBRET_INVHANDLE);
}

TEST_F(TableTest, PathSetterSplitsTheMirror) {
  // The bar separates the two parts: "dir1|dir2" stores "dir1" as the path and "dir2" as the
  // mirror.
  ASSERT_EQ(vxdbSetTablePath(table(), "dir1|dir2"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetTablePath(table()), "dir1");
  EXPECT_STREQ(block()->mirror_path, "dir2");
  // A path without a bar also drops the mirror left by the previous call, so no stale "dir2"
  // survives.
  ASSERT_EQ(vxdbSetTablePath(table(), "dir3"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetTablePath(table()), "dir3");
  EXPECT_EQ(block()->mirror_path, nullptr);
  // A null path is refused before anything changes, so "dir3" is still there; clearing the path
  // takes an empty string instead.
  EXPECT_EQ(vxdbSetTablePath(table(), nullptr), VXDBRET_NULARG);
  EXPECT_STREQ(vxdbGetTablePath(table()), "dir3");
}

TEST_F(TableTest, Extensions) {
  struct Case {
    const char *data, *index;       // given
    const char *data_got, *index_got;  // stored
  };
  // The two setters treat missing text differently. For data, both empty and null become a single
  // space. For the index, empty stays empty and null gives ".idx".
  const Case kCases[] = {
      {"", "", " ", ""},
      {nullptr, nullptr, " ", ".idx"},
      {".d", ".i", ".d", ".i"},
  };
  // The rows run in order on one table. Row one leaves the index extension empty, so ".idx" after
  // row two's null shows the default being put back, not an old value being kept.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.data_got);
    ASSERT_EQ(vxdbSetTableExtension(table(), c.data), VXDBRET_OK);
    ASSERT_EQ(vxdbSetIndexExtension(table(), c.index), VXDBRET_OK);
    EXPECT_STREQ(vxdbGetTableExtension(table()), c.data_got);
    EXPECT_STREQ(vxdbGetIndexExtension(table()), c.index_got);
  }
}

TEST_F(TableTest, AnOpenTableRefusesNamesPathPasswordAndGroup) {
  ASSERT_EQ(vxdbSetTablePassword(table(), "pw"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetTableGroupid(table(), "grp"), VXDBRET_OK);
  // Setting the flag by hand is enough for the setters to refuse, so no file has to be opened.
  block()->is_active = 1;  // as open leaves it
  EXPECT_EQ(vxdbSetTablePath(table(), "x"), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbSetTablePassword(table(), "other"), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbSetTableGroupid(table(), nullptr), VXDBRET_ISACTIVE);
  // The refusal is also recorded as the last error, and the checks below show that the stored
  // password and group id were left alone.
  EXPECT_EQ(error(), VXDBRET_ISACTIVE);
  EXPECT_STREQ(vxdbGetTablePassword(table()), "pw");
  EXPECT_STREQ(vxdbGetTableGroupid(table()), "grp");
  // Extensions, extents and the owner may change on an open table.
  EXPECT_EQ(vxdbSetTableExtension(table(), ".x"), VXDBRET_OK);
  EXPECT_EQ(vxdbSetTableFirstDataExtentSize(table(), 4096), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFirstDataExtentSize(table()), 4096);
  EXPECT_EQ(vxdbSetTableOwner(table(), "admin"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetTableOwner(table()), "admin");
  // With the flag down again the password setter accepts a call, and null removes the stored
  // password.
  block()->is_active = 0;
  EXPECT_EQ(vxdbSetTablePassword(table(), nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTablePassword(table()), nullptr);
}

TEST_F(TableTest, DatnoOfAClosedTable) {
  // Both failures return -1, so only the recorded error tells a closed table from a handle that is
  // no table.
  EXPECT_EQ(vxdbGetDatno(table()), -1);
  EXPECT_EQ(error(), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbGetDatno(session()), -1);
  EXPECT_EQ(error(), VXDBRET_NOTTABLE);
}

TEST_F(TableTest, HandlesThatLeadToNoTable) {
  // The failure value follows the return type: null from a getter of text, -1 from a count, and
  // the error code itself from a setter.
  EXPECT_EQ(vxdbGetTableName(session()), nullptr);
  EXPECT_EQ(vxdbGetTableIndexCount(session()), -1);
  EXPECT_EQ(vxdbGetTableFieldCount(nullptr), -1);
  EXPECT_EQ(vxdbSetTablePermission(session(), 1), VXDBRET_NOTTABLE);
  EXPECT_EQ(error(), VXDBRET_NOTTABLE);
  EXPECT_EQ(vxdbUnlockTable(session()), VXDBRET_NOTTABLE);
  EXPECT_EQ(vxdbSetTableKSeg(table(), nullptr), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbFreeTable(session()), VXDBRET_OK);  // not a table: nothing done
  EXPECT_EQ(vxdbAllocTable(nullptr), nullptr);
}

TEST_F(TableTest, SuperfileAndTableType) {
  VXDBSUPER closed{};
  // Zero initialisation would leave datno at 0, so -1 is set explicitly to mark the superfile as
  // not open.
  closed.datno = -1;
  EXPECT_EQ(vxdbSetTableSuperFile(table(), nullptr), VXDBRET_NULARG);
  EXPECT_EQ(vxdbSetTableSuperFile(table(), &closed), VXDBRET_NOTACTIVE);
  // Neither refused call attached anything.
  EXPECT_EQ(vxdbGetTableSuperFile(table()), nullptr);
  struct Case {
    VXDB_TABLE_TYPE kind;  // of the superfile, NONE for none
    const char *name, *path;
    VXDB_TABLE_TYPE want;
  };
  // A dictionary kind is reported only when the table's name is the dictionary's, in either case;
  // "orders" in the same superfile is a catalog table. Without a superfile the path decides:
  // "/db/cat.pdd!" gives a catalog table, but ".pdd!" with nothing before it gives a user table.
  const Case kCases[] = {
      {VXDB_TABLE_SESSION_DICT, "vxdbdict", "", VXDB_TABLE_SESSION_DICT},
      {VXDB_TABLE_DATABASE_DICT, "VXDBDICT", "", VXDB_TABLE_DATABASE_DICT},
      {VXDB_TABLE_DATABASE_DICT, "orders", "", VXDB_TABLE_SQL_CATALOG},
      {VXDB_TABLE_NONE, "t", "/db/cat.pdd!", VXDB_TABLE_SQL_CATALOG},
      {VXDB_TABLE_NONE, "t", ".pdd!", VXDB_TABLE_USER},
      {VXDB_TABLE_USER, "t", "dir", VXDB_TABLE_USER},
  };
  VXDBSUPER open{};
  open.datno = 3;
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.path);
    // The path has to be set while the table is inactive, since an active one refuses it.
    ASSERT_EQ(vxdbSetTablePath(table(), c.path), VXDBRET_OK);
    // The name is replaced directly in the block, using the library's own free and strdup so that
    // the string stays with one allocator.
    _vxdb_free(block()->logical_name);
    block()->logical_name = _vxdb_strdup(c.name);
    open.mode = c.kind;
    // Rows without a superfile must clear it, or the one attached by an earlier row would decide
    // the type.
    if (c.kind != VXDB_TABLE_NONE) ASSERT_EQ(vxdbSetTableSuperFile(table(), &open), VXDBRET_OK);
    else ASSERT_EQ(vxdbClearTableSuperFile(table()), VXDBRET_OK);
    // An inactive table reports VXDB_TABLE_NONE whatever its superfile, so the flag is raised just
    // for the query and dropped before the next row sets its path.
    block()->is_active = 1;
    EXPECT_EQ(vxdbGetTableType(table()), c.want);
    block()->is_active = 0;
  }
  // The last row attached the local superfile, so it is detached before that variable goes out of
  // scope.
  EXPECT_EQ(vxdbClearTableSuperFile(table()), VXDBRET_OK);
}

TEST_F(TableTest, LookupFromTheTablesChildren) {
  VXHANDLE f = vxdbAddField(table(), "Name", VX_FSTRING, 10);
  ASSERT_NE(f, nullptr);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  ASSERT_NE(ix, nullptr);
  VXHANDLE seg = vxdbAddSegment(ix, f, VXSEG_SCHSEG);
  ASSERT_NE(seg, nullptr);
  VXHANDLE fti = vxdbAddFTI(table(), "words");
  ASSERT_NE(fti, nullptr);
  // Every handle here, the table's own included, must resolve to the same table and the same
  // session.
  for (VXHANDLE h : {table(), f, ix, seg, fti}) {
    EXPECT_EQ(vxdbGetTableHandle(h), table());
    EXPECT_EQ(vxdbGetSessionHandle(h), session());
  }
  EXPECT_EQ(vxdbGetIndexHandle(seg), ix);
  EXPECT_EQ(vxdbGetFieldHandle(f), f);
  // The lookup does not go sideways: an index leads to no field, even though its segment is built
  // on one.
  EXPECT_EQ(vxdbGetFieldHandle(ix), nullptr);
  EXPECT_EQ(vxdbGetSegmentHandle(seg), seg);
  EXPECT_EQ(vxdbGetFTIHandle(fti), fti);
  EXPECT_EQ(vxdbGetDatabaseHandle(f), nullptr);
  // The dictionary belongs to the session's side: it resolves to the session but, unlike the
  // full-text index that refers to it, to no table.
  VXHANDLE dict = static_cast<pVXDBFTI>(fti)->dictionary;
  EXPECT_EQ(vxdbGetFTIDictHandle(dict), dict);
  EXPECT_EQ(vxdbGetFTIDictHandle(fti), dict);  // a full-text index: its dictionary
  EXPECT_EQ(vxdbGetFTIDictHandle(table()), nullptr);
  EXPECT_EQ(vxdbGetSessionHandle(dict), session());
  EXPECT_EQ(vxdbGetTableHandle(dict), nullptr);
  // A table without schema yet gives no record information.
  EXPECT_EQ(vxdbptPutRecinfo(f, nullptr, nullptr), nullptr);
  EXPECT_EQ(vxdbptPutRecinfo(session(), nullptr, nullptr), nullptr);
}

TEST_F(TableTest, FreeingTheSessionLeavesTheTableWithoutSession) {
  VXDBRET st = -1;
  // A separate session is used because the test frees it, and the fixture's own must stay usable.
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(s);
  ASSERT_NE(t, nullptr);
  // Freeing the session detaches its table but does not free it. The table keeps its name, its
  // session pointer becomes null, and it still needs its own vxdbFreeTable.
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  EXPECT_EQ(static_cast<pVXDBTABLE>(t)->pSession, nullptr);
  EXPECT_EQ(vxdbGetSessionHandle(t), nullptr);
  EXPECT_STREQ(vxdbGetTableName(t), "table");
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(TableTest, CleanupResetsTheHandle) {
  // Path, mirror, field, password and the open state are all moved off their initial values first,
  // so that each check below can see a reset.
  ASSERT_EQ(vxdbSetTablePath(table(), "a|b"), VXDBRET_OK);
  ASSERT_NE(vxdbAddField(table(), "f", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbSetTablePassword(table(), "pw"), VXDBRET_OK);
  block()->is_active = 1;
  block()->datno = 7;
  block()->state = VXSTATE_OPENTABLE;
  // Cleanup empties the block but keeps it allocated, so the same handle can still be queried
  // afterwards.
  ASSERT_EQ(_vxdbCleanupTableHandle(block()), VXDBRET_OK);
  EXPECT_EQ(block()->is_active, 0);
  EXPECT_EQ(block()->datno, -1);
  EXPECT_EQ(block()->state, VXSTATE_NONE);
  EXPECT_EQ(vxdbGetTableFieldCount(table()), 0);
  EXPECT_STREQ(vxdbGetTablePath(table()), "");
  EXPECT_EQ(block()->mirror_path, nullptr);
  EXPECT_EQ(block()->password, nullptr);
  EXPECT_NE(block()->context, nullptr);  // the pool stays
  EXPECT_EQ(_vxdbCleanupTableHandle(nullptr), VXDBRET_NOTTABLE);
}

TEST(VxdbVTable, OnlyAMultiRecordTypeTableHasADescription) {
  EXPECT_EQ(_vxdbAllocVTablePtr(VTABLE_UNDEFINED), nullptr);
  // The kind given here must be given again to _vxdbFreeVTablePtr, which receives it beside the
  // pointer.
  auto *m = static_cast<pVXDBMRTTABLE>(_vxdbAllocVTablePtr(VTABLE_MRT));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->defidx, -1);
  EXPECT_EQ(m->method, MRT_IDX_INVALID);
  EXPECT_EQ(m->VTableName, nullptr);
  // Both members get memory from the library's allocators, so the free call has owned buffers to
  // release as well as the description itself.
  m->MRTfltr = _vxdb_strdup("a > 1");
  m->min = _vxdb_alloc(4, 1);
  _vxdbFreeVTablePtr(m, VTABLE_MRT);  // the sanitizer sees what it leaves
}

}  // namespace
