// Attaching table handles to files opened with engine calls, against our
// server: the names, extensions and open mode from the engine, a
// supplied schema and its map, the field-name list, the copied file-set
// definition, the close that keeps the definitions, and the detach that
// leaves the file to its caller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxfile.h"

namespace {

class VxdbAttach : public vxdb_test::StandInSession {
 protected:
  // The table "att": an indexed number and texts; its files closed.
  void make(const char *second = "note", int32_t len = 12, const char *third = nullptr) {
    VXHANDLE t = vxdbAllocTable(session_);
    ASSERT_NE(t, nullptr);
    VXHANDLE q = vxdbAddField(t, third ? "A" : "qty", VX_INT4, 4);
    ASSERT_NE(vxdbAddField(t, second, VX_FSTRING, len), nullptr);
    if (third) {
      ASSERT_NE(vxdbAddField(t, third, VX_FSTRING, 6), nullptr);
    }
    VXHANDLE ix = vxdbAddIndex(t, "byqty", 0, 1, 0);
    ASSERT_TRUE(q && ix);
    ASSERT_NE(vxdbAddSegment(ix, q, VXSEG_INTSEG), nullptr);
    ASSERT_EQ(vxdbCreateTable(t, "att", VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  // The set opened with the engine's own call; the engine mode word.
  int32_t open_engine(int32_t mode) {
    (void)vxdbSwitchInstance(session_);
    return OPNRFILX(-1, "att.dat", static_cast<COUNT>(mode), "");
  }
};

TEST_F(VxdbAttach, SharedReadOnlyFileFromTheEngine) {
  make();
  int32_t datno = open_engine(1 | 8);  // shared, read-only
  ASSERT_GE(datno, 0);
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_EQ(vxdbAttachTable(t, datno), VXDBRET_OK);
  auto *tb = static_cast<pVXDBTABLE>(t);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_EQ(tb->open_mode, VXOPEN_READONLY);
  EXPECT_STREQ(tb->logical_name, "att");
  EXPECT_STREQ(tb->physical_name, "att");
  EXPECT_STREQ(tb->fext, ".dat");
  EXPECT_STREQ(tb->iext, ".idx");
  EXPECT_EQ(tb->uid, 0u);
  ASSERT_EQ(vxdbGetTableFieldCount(t), 2);
  EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(t, 1)), "note");
  ASSERT_EQ(vxdbGetTableIndexCount(t), 1);
  EXPECT_STREQ(vxdbGetIndexName(vxdbGetIndex(t, 0)), "byqty");
  EXPECT_EQ(vxdbAttachTable(t, datno), VXDBRET_ISACTIVE);
  // Detached, the file stays open for its caller.
  ASSERT_EQ(vxdbDetachTable(t), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsActiveTable(t));
  EXPECT_EQ(CLRFIL(static_cast<FILNO>(datno)), 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(VxdbAttach, SuppliedSchemaAndCopies) {
  make("BC", 8, "D");
  int32_t datno = open_engine(0);  // exclusive
  ASSERT_GE(datno, 0);
  static char a[] = "A", bc[] = "BC", d[] = "D";
  DATOBJ doda[3] = {};
  doda[0].fsymb = a, doda[0].ftype = VX_INT4, doda[0].flen = 4;
  doda[1].fsymb = bc, doda[1].ftype = VX_FSTRING, doda[1].flen = 8;
  doda[2].fsymb = d, doda[2].ftype = 0, doda[2].flen = 6;
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_EQ(vxdbAttachTableXtd(t, datno, 3, doda, nullptr), VXDBRET_OK);
  auto *tb = static_cast<pVXDBTABLE>(t);
  EXPECT_EQ(tb->open_mode & VXOPEN_EXCLUSIVE, VXOPEN_EXCLUSIVE);
  ASSERT_NE(tb->schemaptr, nullptr);
  EXPECT_EQ(tb->schemaptr->maplen, 16 + 18);
  EXPECT_EQ(tb->schema_size, 34);
  EXPECT_EQ(tb->schemaptr->nbrflds, 3);
  auto *blk = reinterpret_cast<const ConvBlk2 *>(tb->schemaptr + 1);
  EXPECT_EQ(blk[0].kind, VX_INT4);
  EXPECT_EQ(blk[2].kind, VX_STRING);  // type 0 stands as 146
  EXPECT_EQ(vxdbGetTableFieldCount(t), 3);
  EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(t, 1)), "BC");

  // The field-name list: length byte, name, zero; no name is the byte 1.
  ASSERT_EQ(_vxdbDUPNAMES(tb, 2, doda), VXDBRET_OK);
  const unsigned char want[] = {3, 'A', 0, 4, 'B', 'C', 0};
  EXPECT_EQ(std::memcmp(tb->cndx_names, want, sizeof want), 0);
  DATOBJ none[1] = {};
  ASSERT_EQ(_vxdbDUPNAMES(tb, 1, none), VXDBRET_OK);
  EXPECT_EQ(static_cast<const unsigned char *>(tb->cndx_names)[0], 1);
  EXPECT_EQ(_vxdbDUPNAMES(nullptr, 1, none), VXDBRET_NOTTABLE);
  EXPECT_EQ(_vxdbDUPIFIL(tb, nullptr), VXDBRET_INVARG);

  // A copied definition keeps its alternate collating sequence and pad
  // byte, and every pointer leads into its one block.
  COUNT seq[256];
  for (int i = 0; i < 256; i++) seq[i] = static_cast<COUNT>(255 - i);
  unsigned char padb = '#';
  ISEG seg = {0, 4, 1};
  char dname[] = "att", iname[] = "byqty", first[] = "qty";
  IIDX ix = {4, 0, 1, 0, 0, 1, &seg, iname, nullptr, seq, &padb};
  IFIL f = {dname, -1, 16, 0, 0, 1, 0, 0, &ix, first, first, -1};
  ASSERT_EQ(_vxdbDUPIFIL(tb, &f), VXDBRET_OK);
  const IFIL *c = tb->ifilptr;
  auto *lo = reinterpret_cast<const unsigned char *>(c), *hi = lo + tb->ifil_size;
  auto inside = [&](const void *p) {
    auto *b = static_cast<const unsigned char *>(p);
    return b >= lo && b < hi;
  };
  ASSERT_EQ(c->dnumidx, 1);
  EXPECT_TRUE(inside(c->ix) && inside(c->ix[0].seg) && inside(c->ix[0].altseq) && inside(c->ix[0].pvbyte));
  EXPECT_TRUE(inside(c->pfilnam) && inside(c->ix[0].ridxnam) && inside(c->rfstfld));
  EXPECT_STREQ(c->ix[0].ridxnam, "byqty");
  EXPECT_EQ(c->ix[0].seg[0].slength, 4);
  EXPECT_EQ(c->ix[0].altseq[1], 254);
  EXPECT_EQ(c->ix[0].altseq[255], 0);
  EXPECT_EQ(*c->ix[0].pvbyte, '#');

  // The files closed under the handle: still active, no file number.
  ASSERT_EQ(_vxdbCloseVexel(t), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbGetDatno(t), -1);
  tb->is_active = 0;
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Closed under the handle and opened again, the table has its
// definitions back and its records readable.
TEST_F(VxdbAttach, CloseAndReopenUnderTheSameHandle) {
  make();
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_EQ(vxdbOpenTable(t, "att", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(r, 1, "kept"), VXDBRET_OK);
  ASSERT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
  int32_t before = vxdbGetDatno(t), idx_before = vxdbGetIdxno(vxdbGetIndex(t, 0));
  ASSERT_EQ(_vxdbCloseVexel(t), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbGetDatno(t), -1);
  auto *tb = static_cast<pVXDBTABLE>(t);
  ASSERT_EQ(_vxdbReopenTable(tb, VXOPEN_EXCLUSIVE), VXDBRET_OK);
  int32_t datno = vxdbGetDatno(t);
  EXPECT_GE(datno, 0);
  EXPECT_EQ(vxdbGetTableFieldCount(t), 2);
  ASSERT_EQ(vxdbGetTableIndexCount(t), 1);
  // The index keeps its place after the data file's new number.
  EXPECT_EQ(vxdbGetIdxno(vxdbGetIndex(t, 0)) - datno, idx_before - before);
  ASSERT_EQ(vxdbFirstRecord(r), VXDBRET_OK);
  char note[16] = "";
  ASSERT_EQ(vxdbGetFieldAsString(r, 1, note, sizeof note), VXDBRET_OK);
  EXPECT_STREQ(note, "kept");
  vxdbFreeRecord(r);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A partitioned file attached: the partition index and its numbers as at
// open, while the rule stays in the file unread; a file without
// partitions attaches without a partition index.
TEST_F(VxdbAttach, PartitionIndexOfTheFile) {
  VXHANDLE c = vxdbAllocTable(session_);
  ASSERT_NE(c, nullptr);
  VXHANDLE code = vxdbAddField(c, "code", VX_ARRAY, 10);
  VXHANDLE year = vxdbAddField(c, "year", VX_INT4, 4);
  VXHANDLE a = vxdbAddIndex(c, "bycode", 0, 0, 0);
  VXHANDLE b = vxdbAddIndex(c, "byyear", 0, 1, 0);
  ASSERT_TRUE(code && year && a && b);
  ASSERT_NE(vxdbAddSegment(a, code, VXSEG_REGSEG), nullptr);
  ASSERT_NE(vxdbAddSegment(b, year, VXSEG_INTSEG), nullptr);
  ASSERT_EQ(vxdbSetTablePartitionIndexNbr(c, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetTablePartitionNumberBits(c, 5), VXDBRET_OK);
  ASSERT_EQ(vxdbSetTablePartitionMaximumActive(c, 12), VXDBRET_OK);
  ASSERT_EQ(vxdbSetTablePartitionRule(c, "year * 100"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(c, "patt", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(c), VXDBRET_OK);
  make();

  struct Case {
    const char *file;
    int32_t index, bits, maxmbr;
    bool partitioned;
  };
  const Case kCases[] = {
      {"patt.dat", 1, 5, 12, true},
      {"att.dat", -1, -1, 0, false},  // a new handle's call parameter stays
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.file);
    (void)vxdbSwitchInstance(session_);
    int32_t datno = OPNRFILX(-1, k.file, 1, "");
    ASSERT_GE(datno, 0);
    VXHANDLE t = vxdbAllocTable(session_);
    ASSERT_EQ(vxdbAttachTable(t, datno), VXDBRET_OK);
    auto *tb = static_cast<pVXDBTABLE>(t);
    EXPECT_EQ(vxdbGetTablePartitionIndexNbr(t), k.index);
    EXPECT_EQ((tb->create_mode & VXCREATE_PARTAUTO) != 0, k.partitioned);
    EXPECT_EQ(tb->callparm, k.bits);
    EXPECT_EQ(tb->prtmaxmbr, k.maxmbr);
    EXPECT_EQ(tb->prtbase, 0);
    // Not read: no text of the file's rule on the handle.
    EXPECT_TRUE(tb->prtrule == nullptr || tb->prtrule == VXDB_PRTRULE_NONE);
    ASSERT_EQ(vxdbDetachTable(t), VXDBRET_OK);
    EXPECT_EQ(CLRFIL(static_cast<FILNO>(datno)), 0);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
}

TEST_F(VxdbAttach, RefusedHandles) {
  EXPECT_EQ(vxdbAttachTable(nullptr, 0), VXDBRET_NOTTABLE);
  EXPECT_EQ(_vxdbRELOADSCHEMA(nullptr), VXDBRET_NULARG);
  VXHANDLE t = vxdbAllocTable(session_);
  EXPECT_EQ(_vxdbRELOADIFIL(static_cast<pVXDBTABLE>(t)), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace
