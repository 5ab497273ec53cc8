// Indexes and key segments of a table on a session that needs no server:
// names, key types, duplicates and key lengths, the file name with its
// bound, deletion, segment validation by field type, the kinds of
// segment, moves and field replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/recapi/vxdbdefs_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"

namespace {

using vxdb_test::TableTest;
using IndexTest = TableTest;

// Handles carry no type that the cast checks, so pass only an index handle here and only a segment
// handle to seg(). The tests use both to read fields that have no getter and to clear flags.
pVXDBINDEX idx(VXHANDLE h) { return static_cast<pVXDBINDEX>(h); }
pVXDBISEG seg(VXHANDLE h) { return static_cast<pVXDBISEG>(h); }

// Index names are compared without regard to case, in the lookups as well as in the checks for
// reserved and duplicate names: "BYNAME" collides with "byname" and "$recbyt$" is refused like its
// upper-case form.
TEST_F(IndexTest, NamesOfNewIndexes) {
  VXHANDLE a = vxdbAddIndex(table(), "byname", VXINDEX_FIXED, 0, 0);
  ASSERT_NE(a, nullptr);
  // Bit 1 marks an index that is new and not yet stored. The -1 values below mean not set, as
  // opposed to 0 for off.
  EXPECT_EQ(vxdbGetIndexStatus(a), 1u);
  EXPECT_EQ(idx(a)->idxno, -1);
  EXPECT_EQ(idx(a)->is_temporary, -1);
  EXPECT_EQ(idx(a)->cndx_set, -1);
  struct Case {
    const char *name;
    VXDBRET err;
  };
  const Case kCases[] = {
      {"$ROWID$", VXDBRET_RESERVEDNAME}, {"$recbyt$", VXDBRET_RESERVEDNAME},
      {"", VXDBRET_NOINDEXNAME},         {nullptr, VXDBRET_NOINDEXNAME},
      {"BYNAME", VXDBRET_INDEXEXIST},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(vxdbAddIndex(table(), c.name, VXINDEX_FIXED, 0, 0), nullptr);
    EXPECT_EQ(error(), c.err);
  }
  // A full-text index shares the name space of ordinary indexes, so "Words" is taken, yet it is
  // not part of the index count, which is 2 at the end of this test.
  ASSERT_NE(vxdbAddFTI(table(), "words"), nullptr);
  EXPECT_EQ(vxdbAddIndex(table(), "Words", VXINDEX_FIXED, 0, 0), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXEXIST);
  VXHANDLE b = vxdbAddIndex(table(), "second", VXINDEX_FIXED, 0, 0);
  EXPECT_EQ(vxdbSetIndexName(b, "ByName"), VXDBRET_INDEXEXIST);
  // Renaming tells an empty name from a null one, whereas adding an index reports
  // VXDBRET_NOINDEXNAME for both.
  EXPECT_EQ(vxdbSetIndexName(b, ""), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetIndexName(b, nullptr), VXDBRET_NULARG);
  // Clearing the flags drops the new bit, so the index looks stored and the status below shows
  // just what the rename sets, 512.
  idx(b)->flags = 0;
  ASSERT_EQ(vxdbSetIndexName(b, "third"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIndexStatus(b), 512u);
  // Numbers count from 0 in the order of adding: "byname" is 0 and the renamed index stays at 1.
  EXPECT_EQ(vxdbGetIndexNbrByName(table(), "THIRD"), 1);
  EXPECT_EQ(vxdbGetIndexByName(table(), "Third"), b);
  EXPECT_EQ(vxdbGetIndexNbrByName(table(), "none"), -1);
  EXPECT_EQ(error(), VXDBRET_NOSUCHINDEX);
  // Starting at -1 makes the check fail if the call returns success without writing the number.
  int32_t n = -1;
  ASSERT_EQ(vxdbGetIndexNbr(b, &n), VXDBRET_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(vxdbGetTableIndexCount(table()), 2);
}

TEST_F(IndexTest, KeyTypesAndFlags) {
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  idx(ix)->flags = 0;
  // Accepted bits: those of 81900, the named ones and 32 and 64.
  struct Case {
    VXDBKEY type;
    VXDBRET err;
  };
  // One bit outside the accepted set spoils the whole value: 81900 passes, but the same value with
  // 131072 added is refused.
  const Case kCases[] = {
      {16, VXDBRET_INVTYPE},        {1, VXDBRET_INVTYPE},
      {32 | 64, 0},                 {VXINDEX_LEADPAD | VXINDEX_BCKLOAD, 0},
      {81900, 0},                   {81900 | 131072, VXDBRET_INVTYPE},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(vxdbSetIndexKeyType(ix, c.type), c.err);
    if (!c.err) {
      EXPECT_EQ(vxdbGetIndexKeyType(ix), c.type);
    }
  }
  // Several types were accepted above, and together they leave one change bit, 16.
  EXPECT_EQ(vxdbGetIndexStatus(ix), 16u);
  // The return value is the key type itself, so a handle of the wrong kind yields VXINDEX_ERROR
  // and the reason has to be read from error().
  EXPECT_EQ(vxdbGetIndexKeyType(table()), VXINDEX_ERROR);
  EXPECT_EQ(error(), VXDBRET_NOTINDEX);
  // Cleared again so that bit 16 from the key type does not mix with the bits of the empty
  // character, 32, and the null flag, 128.
  idx(ix)->flags = 0;
  ASSERT_EQ(vxdbSetIndexEmptyChar(ix, ' '), VXDBRET_OK);
  ASSERT_EQ(vxdbSetIndexNullFlag(ix, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIndexStatus(ix), 32u | 128u);
  // A null expression is stored as an empty string and still counts as a setting: cndx_set goes
  // from the -1 of a new index to 1.
  ASSERT_EQ(vxdbSetIndexCndxExpr(ix, nullptr), VXDBRET_OK);
  EXPECT_STREQ(idx(ix)->cndxExpr, "");
  EXPECT_EQ(idx(ix)->cndx_set, 1);
}

TEST_F(IndexTest, DuplicatesAddAndRemoveTheRecordPosition) {
  VXHANDLE f = vxdbAddField(table(), "k", VX_INT4, 4);
  VXHANDLE dup = vxdbAddIndex(table(), "dup", VXINDEX_FIXED, 1, 0);
  // An index that allows duplicates has a key length before it has any segment: the 4 bytes of the
  // record position that keeps equal keys apart.
  EXPECT_EQ(vxdbGetIndexKeyLength(dup), 4);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, f, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 4);
  idx(ix)->flags = 0;
  ASSERT_EQ(vxdbSetIndexDuplicateFlag(ix, 1), VXDBRET_OK);
  // The 4-byte field plus the 4-byte record position gives 8; turning duplicates off below takes
  // the same 4 away again.
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 8);
  ASSERT_EQ(vxdbSetIndexDistinctKeyCountFlag(ix, 1), VXDBRET_OK);  // a closed free table
  EXPECT_EQ(vxdbGetIndexDistinctKeyCountFlag(ix), 1);
  ASSERT_EQ(vxdbSetIndexDuplicateFlag(ix, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 4);
  // Turning duplicates off also turns the distinct key count off, so the status holds the bits of
  // both changes, 64 and 1024.
  EXPECT_EQ(vxdbGetIndexDistinctKeyCountFlag(ix), 0);
  EXPECT_EQ(vxdbGetIndexStatus(ix), 64u | 1024u);
  // The length is adjusted only when the flag really changes. Without that check this second call
  // would subtract 4 again and leave 0.
  ASSERT_EQ(vxdbSetIndexDuplicateFlag(ix, 0), VXDBRET_OK);  // no change
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 4);
  // An open table of 8-byte positions starts a duplicate key at 8.
  block()->is_active = 1;
  block()->create_mode = VXCREATE_HUGEFILE;
  EXPECT_EQ(vxdbGetIndexKeyLength(_vxdbPutIndex(table(), "huge", VXINDEX_FIXED, 1, 0)), 8);
  block()->is_active = 0;
  // The huge-file mode is still set here, but the table is no longer active, so the position
  // counts as 4 bytes. Both conditions are needed for 8.
  EXPECT_EQ(vxdbGetIndexKeyLength(_vxdbPutIndex(table(), "small", VXINDEX_FIXED, 1, 0)), 4);
  EXPECT_EQ(vxdbSetIndexKSeg(ix, nullptr), VXDBRET_NOTSUPPORTED);
}

TEST_F(IndexTest, DistinctCountsNeedAServerThatKeepsThem) {
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  // A table in a superfile asks the server about the superfile's file;
  // without an answer the flag stays off.
  VXDBSUPER sup{};
  // Setting a file number in the superfile is what makes the flag call below turn to the server,
  // which this session does not have.
  sup.datno = 5;
  ASSERT_EQ(vxdbSetTableSuperFile(table(), &sup), VXDBRET_OK);
  idx(ix)->flags = 0;
  EXPECT_EQ(vxdbSetIndexDistinctKeyCountFlag(ix, 1), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(error(), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbGetIndexDistinctKeyCountFlag(ix), 0);
  // The refused call leaves no change bit behind, so the index does not look altered.
  EXPECT_EQ(vxdbGetIndexStatus(ix), 0u);
  ASSERT_EQ(vxdbClearTableSuperFile(table()), VXDBRET_OK);
  // Out of the superfile the table is a closed free table again, and the same call succeeds
  // without a server.
  ASSERT_EQ(vxdbSetIndexDistinctKeyCountFlag(ix, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIndexStatus(ix), 1024u);
  // Off when already off changes nothing, unless the engine's definition
  // keeps a count (duplicate mode 5).
  ASSERT_EQ(vxdbSetIndexDistinctKeyCountFlag(ix, 0), VXDBRET_OK);
  // The calls above left bit 1024 set. It is cleared so that the next check can show that off on
  // top of off sets nothing.
  idx(ix)->flags = 0;
  ASSERT_EQ(vxdbSetIndexDistinctKeyCountFlag(ix, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIndexStatus(ix), 0u);
  IIDX def{};
  def.ikeydup = 5;
  idx(ix)->idxptr = &def;
  ASSERT_EQ(vxdbSetIndexDistinctKeyCountFlag(ix, 0), VXDBRET_OK);
  // The index's own flag was already off, but mode 5 in the definition means the stored index
  // still keeps a count, so the call is recorded as a change.
  EXPECT_EQ(vxdbGetIndexStatus(ix), 1024u);
  EXPECT_EQ(_vxdbGetIndexikeytyp(ix), 0);
  // The definition is a local variable, so the index must not keep pointing at it after the test.
  // Without a definition the key type call returns an error code instead of a type.
  idx(ix)->idxptr = nullptr;
  EXPECT_EQ(_vxdbGetIndexikeytyp(ix), VXDBRET_INTERNAL);
}

TEST_F(IndexTest, OwnIndexFileAndItsBound) {
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  ASSERT_EQ(vxdbSetTablePath(table(), "data"), VXDBRET_OK);
  // A null path falls back to the table's path, "data", and the extension is .idx until the table
  // is given another.
  ASSERT_EQ(vxdbSetIndexFilename(ix, nullptr, "orders_ix"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetIndexFilename(ix), "data/orders_ix.idx");
  // The status is masked because the index is still new and carries other bits as well.
  EXPECT_EQ(vxdbGetIndexStatus(ix) & 256u, 256u);
  ASSERT_EQ(vxdbSetIndexExtension(table(), ".k"), VXDBRET_OK);
  // Now the name is null and falls back to the table's own, here "table", while the given path
  // replaces "data". The extension set on the table applies to names built from now on.
  ASSERT_EQ(vxdbSetIndexFilename(ix, "other", nullptr), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetIndexFilename(ix), "other/table.k");
  // Name and extension hold at most 263 characters; a longer pair is
  // refused and the old name stays.
  std::string fits(261, 'n'), over(262, 'n');
  // 261 characters plus the 2 of ".k" make exactly 263; 262 plus 2 make 264 and are refused. The
  // empty path means no directory at all, unlike a null path, which would put "data/" in front.
  ASSERT_EQ(vxdbSetIndexFilename(ix, "", fits.c_str()), VXDBRET_OK);
  EXPECT_EQ(std::string(vxdbGetIndexFilename(ix)), fits + ".k");
  EXPECT_EQ(vxdbSetIndexFilename(ix, "", over.c_str()), VXDBRET_TOOBIG);
  EXPECT_EQ(error(), VXDBRET_TOOBIG);
  EXPECT_EQ(std::string(vxdbGetIndexFilename(ix)), fits + ".k");
  std::string far(400, 'd');
  // The path has a bound too: the name is a single character here, and the 400-character directory
  // alone makes the result too long.
  EXPECT_EQ(vxdbSetIndexFilename(ix, far.c_str(), "x"), VXDBRET_TOOBIG);
  // Null for both path and name takes the index's own file name away, and the getter then returns
  // null.
  ASSERT_EQ(vxdbSetIndexFilename(ix, nullptr, nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIndexFilename(ix), nullptr);
}

TEST_F(IndexTest, DeletingIndexes) {
  VXHANDLE f = vxdbAddField(table(), "k", VX_INT4, 4);
  VXHANDLE a = vxdbAddIndex(table(), "a", VXINDEX_FIXED, 0, 0);
  VXHANDLE b = vxdbAddIndex(table(), "b", VXINDEX_FIXED, 0, 0);
  // The internal _vxdbPutIndex accepts the reserved names that vxdbAddIndex refuses. The two
  // indexes land at positions 2 and 3, which makes 4 the first number out of range.
  ASSERT_NE(_vxdbPutIndex(table(), "$ROWID$", VXINDEX_FIXED, 0, 0), nullptr);
  ASSERT_NE(_vxdbPutIndex(table(), "$RECBYT$", VXINDEX_FIXED, 0, 0), nullptr);
  EXPECT_EQ(vxdbDelIndex(table(), 2), VXDBRET_CANTDELROWID);
  EXPECT_EQ(vxdbDelIndex(table(), 3), VXDBRET_CANTDELRECBYT);
  EXPECT_EQ(vxdbDelIndex(table(), 4), VXDBRET_INDEXRANGE);
  ASSERT_NE(vxdbAddSegment(a, f, VXSEG_SCHSEG), nullptr);
  ASSERT_NE(vxdbAddSegment(b, f, VXSEG_SCHSEG), nullptr);
  // Both the index and its segment must lose their new bit, since each is marked or removed
  // according to its own flags.
  idx(b)->flags = 0;  // from the stored table
  seg(vxdbGetSegment(b, 0))->flags = 0;
  // A stored index stays in the list, marked with bit 2, and so does its segment. Index b is
  // deleted before a because removing a, which is new, would shift b from 1 to 0.
  ASSERT_EQ(vxdbDelIndex(table(), 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetIndexStatus(b), 2u);
  EXPECT_EQ(vxdbGetSegmentStatus(vxdbGetSegment(b, 0)), 2u);
  ASSERT_EQ(vxdbDelIndex(table(), 0), VXDBRET_OK);  // new: gone
  // Four indexes less the removed a leave 3; b still counts although it is marked deleted.
  EXPECT_EQ(vxdbGetTableIndexCount(table()), 3);
  // Both kinds of deletion detach the segment from its field, so the field's list is empty even
  // though b's segment still exists.
  EXPECT_EQ(_vxdbListCount(static_cast<pVXDBFIELD>(f)->pSegments), 0);
}

TEST_F(IndexTest, SpecialIndexNumbers) {
  VXHANDLE ix = vxdbAddIndex(table(), "a", VXINDEX_FIXED, 0, 0);
  // The row id index hangs off the table block and is not in the table's list of indexes, which is
  // why the count at the end is 1.
  block()->rowididx = static_cast<pVXDBINDEX>(vxdbAllocIndex(table()));
  block()->prtidx = idx(ix);
  EXPECT_EQ(_vxdbGetIndex(table(), VXDB_ROWID_INDEX, 1), block()->rowididx);
  // The last argument decides whether special numbers are allowed. With 0 the same number is
  // simply out of range, even though the index exists.
  EXPECT_EQ(_vxdbGetIndex(table(), VXDB_ROWID_INDEX, 0), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXRANGE);
  // The special number is allowed here, but the block has no such index, so the error is
  // VXDBRET_NOSUCHINDEX and not a range error.
  EXPECT_EQ(_vxdbGetIndex(table(), VXDB_RECBYT_INDEX, 1), nullptr);
  EXPECT_EQ(error(), VXDBRET_NOSUCHINDEX);
  EXPECT_EQ(vxdbGetIndex(table(), VXDB_PARTITION_INDEX), ix);
  EXPECT_EQ(vxdbGetIndex(table(), -1), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXRANGE);
  EXPECT_EQ(vxdbGetIdxno(ix), -1);
  EXPECT_EQ(error(), VXDBRET_NOTACTIVE);
  int64_t count = -1;
  EXPECT_EQ(vxdbEstimateNumberOfDistinctKeyEntries(ix, 0, nullptr, nullptr, &count),
            VXDBRET_NOTACTIVE);
  // The table is inactive in this call too, so the null result pointer is checked before the
  // table's state.
  EXPECT_EQ(vxdbEstimateNumberOfDistinctKeyEntries(ix, 0, nullptr, nullptr, nullptr),
            VXDBRET_NULARG);
  // Neither failed call writes to the result; it keeps its starting value.
  EXPECT_EQ(count, -1);
  EXPECT_EQ(vxdbGetTableIndexCount(table()), 1);  // the hidden ones are not counted
}

// The descending flag does not affect validity, as the VX_INT8U row shows. Length decides in the
// two array rows: a serial segment takes an array of 4 bytes and refuses one of 6.
TEST(VxdbSegmentValidation, ModesByFieldType) {
  struct Case {
    int32_t mode, type, len;
    VXDBRET want;
  };
  // The validation table: u is the type without its value-8 bit.
  const Case kCases[] = {
      {VXSEG_INTSEG, VX_FSTRING, 10, VXDBRET_INVSEGMODE},
      {VXSEG_INTSEG, VX_INT2U, 2, 0},
      {VXSEG_INTSEG | VXSEG_DESCENDING, VX_INT8U, 8, 0},
      {VXSEG_INTSEG, VX_DATE, 4, 0},
      {VXSEG_INTSEG, VX_MONEY, 4, VXDBRET_INVSEGMODE},
      {VXSEG_SRLSEG, VX_ARRAY, 4, 0},
      {VXSEG_SRLSEG, VX_ARRAY, 6, VXDBRET_INVSEGMODE},
      {VXSEG_SRLSEG, VX_INT4U, 4, 0},
      {VXSEG_SGNSEG, VX_DATE, 4, 0},  // 75 without its 8 is 67
      {VXSEG_SGNSEG, VX_INT4U, 4, VXDBRET_INVSEGMODE},
      {VXSEG_SGNSEG, VX_MONEY, 4, 0},
      {VXSEG_SGNSEG, VX_INT2U, 2, VXDBRET_INVSEGMODE},
      {VXSEG_FLTSEG, VX_DFLOAT, 8, 0},
      {VXSEG_FLTSEG, VX_INT4, 4, VXDBRET_INVSEGMODE},
      {VXSEG_REGSEG, VX_FSTRING, 10, 0},
      {VXSEG_SCHSEG, VX_FSTRING, 10, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.type));
    EXPECT_EQ(_vxdbValidateSegment(c.mode, c.type, c.len, 1), c.want);
  }
  // Apart from the last argument this is the final row of the table, which passes with 1. With 0
  // the schema modes are refused, while a regular segment on the same field still passes.
  EXPECT_EQ(_vxdbValidateSegment(VXSEG_SCHSEG, VX_FSTRING, 10, 0), VXDBRET_INVSEGMODE);
  EXPECT_EQ(_vxdbValidateSegment(VXSEG_SCHSRL, VX_INT4, 4, 0), VXDBRET_INVSEGMODE);
  EXPECT_EQ(_vxdbValidateSegment(VXSEG_REGSEG, VX_FSTRING, 10, 0), VXDBRET_OK);
}

TEST(VxdbSegmentModes, ExtendedModesAndKSegDefaults) {
  for (int32_t m = 0; m < 16; m++) {
    SCOPED_TRACE(m);
    // Modes 6, 7 and 12 to 15 are not extended. Adding the descending flag must not change the
    // answer for any of the 16.
    bool ext = m <= 5 || (m >= 8 && m <= 11);
    EXPECT_EQ(vxdbIsExtSegment(m), ext ? 1 : 0);
    EXPECT_EQ(vxdbIsExtSegment(m | VXSEG_DESCENDING), ext ? 1 : 0);
  }
  EXPECT_EQ(vxdbIsExtSegment(VXSEG_RECBYT), 1);
  EXPECT_EQ(vxdbIsExtSegment(VXSEG_SCHSRL), 0);
  keysegdef k;
  // The non-zero fill proves that each value checked below is written by the call and not left
  // over from zeroed memory.
  std::memset(&k, 0x7f, sizeof k);
  ASSERT_EQ(vxdbSetKSegDefaults(&k), VXDBRET_OK);
  EXPECT_EQ(k.kseg_ssiz, -2);
  EXPECT_EQ(k.kseg_type, 1);
  EXPECT_EQ(k.kseg_styp, 1);
  EXPECT_EQ(k.kseg_comp, 160);
  EXPECT_EQ(k.kseg_stat, 0);
  EXPECT_STREQ(k.kseg_desc, "en_US");
  // Byte 31 lies far past the end of "en_US", so a 0 here shows that the call also clears the rest
  // of the text.
  EXPECT_EQ(k.kseg_desc[31], 0);
}

TEST_F(IndexTest, KindsOfSegment) {
  VXHANDLE s = vxdbAddField(table(), "s", VX_FSTRING, 10);
  VXHANDLE n = vxdbAddField(table(), "n", VX_INT4, 4);
  VXHANDLE j = vxdbAddField(table(), "j", VX_JSON, 100);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  EXPECT_EQ(vxdbAddSegment(ix, s, VXSEG_INTSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_INVSEGMODE);
  block()->temp_flag = 1;  // a temporary table is not validated
  // The mode refused just above is accepted once the table is temporary. The flag is reset at once
  // so that the later calls are validated again.
  VXHANDLE t = vxdbAddSegment(ix, s, VXSEG_INTSEG);
  ASSERT_NE(t, nullptr);
  block()->temp_flag = 0;
  // A JSON field cannot be a plain segment; it needs a key, a type and a size, which
  // vxdbAddJSONSegment takes.
  EXPECT_EQ(vxdbAddSegment(ix, j, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbAddSegment(ix, nullptr, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_NOTFIELD);
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 10);
  VXHANDLE r = vxdbAddRowIdSegment(ix);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 18);
  // A row id segment has no field behind it, so the getters return -1, an invalid mode and null,
  // although it adds 8 bytes to the key: 10 + 8 = 18.
  EXPECT_EQ(vxdbGetSegmentLength(r), -1);
  EXPECT_EQ(vxdbGetSegmentMode(r), VXSEG_INVALID);
  EXPECT_EQ(vxdbGetSegmentField(r), nullptr);
  // This segment is given by offset 12 and length 3 instead of a field; only the length counts for
  // the key, 18 + 3 = 21.
  VXHANDLE o = vxdbAddSegmentEx(ix, 12, 3, VXSEG_REGSEG);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 21);
  VXHANDLE js = vxdbAddJSONSegment(ix, j, "$.name", VX_STRING, 16);
  ASSERT_NE(js, nullptr);
  // The key grows by the size given for the JSON value, 16, and not by the field's 100 bytes: 21 +
  // 16 = 37.
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 37);
  EXPECT_EQ(vxdbAddJSONSegment(ix, n, "$.x", VX_INT4, 4), nullptr);
  EXPECT_EQ(error(), VXDBRET_NOTSUPPORTED);
  const char *key = nullptr;
  int32_t type = 0, size = 0;
  ASSERT_EQ(vxdbGetJSONSegmentProperties(js, &key, &type, &size), VXDBRET_OK);
  EXPECT_STREQ(key, "$.name");
  EXPECT_EQ(type, VX_STRING);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(seg(js)->kseg.kseg_type, 3);
  EXPECT_EQ(vxdbGetJSONSegmentProperties(o, &key, &type, &size), VXDBRET_NOTFOUND);
  EXPECT_EQ(vxdbSetSegmentMode(js, VXSEG_USCHSEG), VXDBRET_NOTSUPPORTED);
  // Inserting: before an existing position only; an offset segment needs
  // an extended mode.
  EXPECT_EQ(vxdbInsSegment(ix, 4, n, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXRANGE);
  EXPECT_EQ(vxdbInsSegment(ix, 0, nullptr, VXSEG_SCHSEG), nullptr);
  // Inserting reports a null field as VXDBRET_NOSUCHFIELD, whereas adding reports
  // VXDBRET_NOTFIELD.
  EXPECT_EQ(error(), VXDBRET_NOSUCHFIELD);
  VXHANDLE first = vxdbInsSegment(ix, 0, n, VXSEG_SCHSEG);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(vxdbGetSegment(ix, 0), first);
  EXPECT_EQ(vxdbInsSegmentEx(ix, 0, 0, 2, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_INVSEGMODE);
  ASSERT_NE(vxdbInsSegmentEx(ix, 1, 0, 2, VXSEG_UREGSEG), nullptr);
  EXPECT_EQ(vxdbGetIndexSegmentCount(ix), 6);
  // The inserted field adds 4 and the offset segment 2: 37 + 4 + 2 = 43.
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 43);
  // Deleting gives back what each added, the row id's 8 included.
  for (int32_t i = vxdbGetIndexSegmentCount(ix) - 1; i >= 0; i--)
    ASSERT_EQ(vxdbDelSegment(ix, i), VXDBRET_OK);
  // The loop runs from the last segment down, so removing one never shifts the numbers still to be
  // visited.
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 0);
  EXPECT_EQ(_vxdbListCount(static_cast<pVXDBFIELD>(s)->pSegments), 0);
}

TEST_F(IndexTest, SegmentsByNumberAndName) {
  ASSERT_NE(vxdbAddField(table(), "a", VX_INT4, 4), nullptr);
  ASSERT_NE(vxdbAddField(table(), "b", VX_INT2, 2), nullptr);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  ASSERT_NE(vxdbAddSegmentByNbr(table(), 0, 1, VXSEG_SCHSEG), nullptr);
  // The arguments after the table are the index number and the position. Field names ignore case
  // as well, so "A" finds "a", and the insertion pushes the segment of "b" from 0 to 1.
  ASSERT_NE(vxdbInsSegmentByName(table(), 0, 0, "A", VXSEG_SCHSEG), nullptr);
  EXPECT_STREQ(vxdbGetSegmentFieldName(vxdbGetSegment(ix, 0)), "a");
  EXPECT_EQ(vxdbAddSegmentByName(table(), 0, "zz", VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_NOSUCHFIELD);
  EXPECT_EQ(vxdbAddSegmentByNbr(table(), 3, 0, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_INDEXRANGE);
  int32_t n = -1;
  ASSERT_EQ(vxdbGetSegmentNbr(vxdbGetSegment(ix, 1), &n), VXDBRET_OK);
  EXPECT_EQ(n, 1);
}

TEST_F(IndexTest, SegmentCallbacksAdjustTypeAndMode) {
  VXHANDLE f = vxdbAddField(table(), "c", VX_FSTRING, 4);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  // The callback overwrites the type that the library passes by pointer and returns 0 for success.
  // The field itself stays a 4-byte string.
  auto as_int = [](VXHANDLE, void *v, int32_t *, VXDB_FIELD_METATYPE) -> VXDBRET {
    *static_cast<int32_t *>(v) = VX_INT4;
    return 0;
  };
  ASSERT_EQ(vxdbSetFieldCallback(f, VXDB_FIELD_GET_TYPE, as_int), VXDBRET_OK);
  // The callback's type makes an integer segment valid, and a schema mode
  // invalid (the schema holds another type).
  EXPECT_NE(vxdbAddSegment(ix, f, VXSEG_INTSEG), nullptr);
  EXPECT_EQ(vxdbAddSegment(ix, f, VXSEG_SCHSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_INVSEGMODE);
  // The internal form skips the callbacks and the validation.
  EXPECT_NE(_i_vxdbAddSegment(ix, f, VXSEG_SCHSEG, 1), nullptr);
  // A non-zero return refuses the segment, and the code reaches error() unchanged: 4161 is
  // VXDBRET_ROWIDSEG. The mode would be valid otherwise, since as_int is still installed.
  auto refuse = [](VXHANDLE, void *, int32_t *, VXDB_FIELD_METATYPE) -> VXDBRET { return 4161; };
  ASSERT_EQ(vxdbSetFieldCallback(f, VXDB_FIELD_FIX_SEGMODE, refuse), VXDBRET_OK);
  EXPECT_EQ(vxdbAddSegment(ix, f, VXSEG_INTSEG), nullptr);
  EXPECT_EQ(error(), VXDBRET_ROWIDSEG);
  // The two are the validated integer segment and the one added by the internal form; the refused
  // calls left nothing in the list.
  EXPECT_EQ(vxdbGetIndexSegmentCount(ix), 2);
}

TEST_F(IndexTest, MovingSegments) {
  VXHANDLE a = vxdbAddField(table(), "a", VX_INT4, 4);
  VXHANDLE b = vxdbAddField(table(), "b", VX_INT2, 2);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  VXHANDLE sa = vxdbAddSegment(ix, a, VXSEG_SCHSEG);
  VXHANDLE sb = vxdbAddSegment(ix, b, VXSEG_SCHSEG);
  // A new segment moves in the list and is marked moved.
  ASSERT_EQ(vxdbMoveSegment(sb, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetSegment(ix, 0), sb);
  EXPECT_EQ(vxdbGetSegmentStatus(sb), 1u | 4u);
  EXPECT_EQ(vxdbGetIndexSegmentCount(ix), 2);
  EXPECT_EQ(vxdbMoveSegment(sb, 0), VXDBRET_OK);  // where it is
  EXPECT_EQ(vxdbMoveSegment(sb, 3), VXDBRET_INDEXRANGE);
  // A stored one stays, marked deleted, and a new copy takes its place.
  seg(sa)->flags = 0;
  // Giving the segment its own key definition marks it as used, so the check of the copy can show
  // that the definition is carried over.
  ASSERT_EQ(vxdbSetSegmentKSeg(sa, &seg(sa)->kseg), VXDBRET_OK);
  ASSERT_EQ(vxdbMoveSegment(sa, 0), VXDBRET_OK);
  // The copy, the segment of b and the deleted original are all in the list, so positions count
  // deleted segments too.
  ASSERT_EQ(vxdbGetIndexSegmentCount(ix), 3);
  VXHANDLE copy = vxdbGetSegment(ix, 0);
  EXPECT_EQ(vxdbGetSegmentStatus(copy), 5u);
  EXPECT_EQ(vxdbGetSegmentField(copy), a);
  EXPECT_EQ(seg(copy)->kseg_used, 1);
  EXPECT_EQ(vxdbGetSegmentStatus(sa), 2u);
  // In the field's list the copy replaces the original instead of joining it, so the field no
  // longer refers to the deleted segment.
  EXPECT_EQ(_vxdbListIndexOf(static_cast<pVXDBFIELD>(a)->pSegments, copy), 0);
  EXPECT_EQ(_vxdbListIndexOf(static_cast<pVXDBFIELD>(a)->pSegments, sa), -1);
  EXPECT_EQ(vxdbMoveSegment(sa, 0), VXDBRET_CANTMOVE);
}

TEST_F(IndexTest, ReplacingASegmentsField) {
  VXHANDLE a = vxdbAddField(table(), "a", VX_INT4, 4);
  VXHANDLE s = vxdbAddField(table(), "s", VX_FSTRING, 10);
  VXHANDLE j = vxdbAddField(table(), "j", VX_JSON, 50);
  VXHANDLE ix = vxdbAddIndex(table(), "ix", VXINDEX_FIXED, 0, 0);
  VXHANDLE sg = vxdbAddSegment(ix, a, VXSEG_SCHSEG);
  // A refused replacement still returns VXDBRET_OK, and the reason is found only in error(). The
  // segment keeps field a.
  EXPECT_EQ(vxdbSetSegmentField(sg, j), VXDBRET_OK);
  EXPECT_EQ(error(), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbSetSegmentField(sg, nullptr), VXDBRET_OK);
  EXPECT_EQ(error(), VXDBRET_NOTFIELD);
  EXPECT_EQ(vxdbGetSegmentField(sg), a);
  ASSERT_EQ(vxdbSetSegmentField(sg, s), VXDBRET_OK);
  EXPECT_EQ(vxdbGetSegmentField(sg), s);
  // The old field's 4 bytes are taken off and the new field's 10 added. The segment also moves
  // from a's list to that of s, as the counts below show.
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 10);
  EXPECT_EQ(vxdbGetSegmentStatus(sg) & 32u, 32u);
  EXPECT_EQ(seg(sg)->kseg_changed, 1);
  EXPECT_EQ(_vxdbListCount(static_cast<pVXDBFIELD>(a)->pSegments), 0);
  EXPECT_EQ(_vxdbListCount(static_cast<pVXDBFIELD>(s)->pSegments), 1);
  EXPECT_EQ(vxdbSetJSONSegmentField(sg, s, "$.k", VX_INT4, 4), VXDBRET_OK);
  EXPECT_EQ(error(), VXDBRET_NOTSUPPORTED);
  ASSERT_EQ(vxdbSetJSONSegmentField(sg, j, "$.k", VX_INT4, 4), VXDBRET_OK);
  // Again the size given for the JSON value counts and not the field's 50 bytes: 10 - 10 + 4 = 4.
  EXPECT_EQ(vxdbGetIndexKeyLength(ix), 4);
  EXPECT_EQ(vxdbGetSegmentField(sg), j);
}

TEST_F(IndexTest, BackgroundLoadNameBound) {
  BGLDINF st{};
  // "$BIXL$" and the name fill a 272-byte area with its terminator.
  std::string name(266, 't');
  // The block owns its name, so the old one is freed and the new one copied with the library's own
  // functions, keeping allocation and release matched.
  _vxdb_free(block()->logical_name);
  block()->logical_name = _vxdb_strdup(name.c_str());
  EXPECT_EQ(vxdbCheckIndexBackgroundLoad(table(), &st), VXDBRET_TOOBIG);
  EXPECT_EQ(error(), VXDBRET_TOOBIG);
  // The name is still too long here, so the null check comes before the length check.
  EXPECT_EQ(vxdbCheckIndexBackgroundLoad(table(), nullptr), VXDBRET_NULARG);
  EXPECT_EQ(vxdbCheckIndexBackgroundLoad(session(), &st), VXDBRET_NOTTABLE);
}

}  // namespace
