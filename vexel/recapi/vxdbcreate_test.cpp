// Creating tables against our server: the hidden fields and indexes the
// files receive, key lengths, extents, and the handle left for the open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxfile.h"
#include "vexel/vxsec.h"

namespace {

using standin_test::StandIn;

class VxdbCreate : public vxdb_test::StandInSession {
 protected:
};

// One entry of the stored schema: its name, type and length.
struct Entry {
  std::string name;
  int type, len;
};

// The schema of the set "name.dat" as the server keeps it: the names
// block (length byte, name, zero) beside the map's 6-byte blocks (16-bit
// length, 16-bit type, repeat count, zero) after its 16-byte head.
std::vector<Entry> stored_schema(int32_t datno) {
  std::vector<Entry> out;
  void *names = nullptr, *map = nullptr;
  int32_t nsize = 0, msize = 0;
  if (_vxdbGETSCHEMANAMES(datno, &names, &nsize) != 0 || _vxdbGETSCHEMA(datno, &map, &msize) != 0) {
    _vxdb_free(names);
    _vxdb_free(map);
    return out;
  }
  auto *n = static_cast<const unsigned char *>(names);
  auto *m = static_cast<const unsigned char *>(map);
  int32_t at = 0;
  for (int32_t b = 16; b + 6 <= msize; b += 6) {
    uint16_t len, type;
    std::memcpy(&len, m + b, 2);
    std::memcpy(&type, m + b + 2, 2);
    for (int r = 0; r <= m[b + 4]; r++) {
      if (at >= nsize || n[at] < 2) break;
      out.push_back({reinterpret_cast<const char *>(n + at + 1), type, len});
      at += n[at];
    }
  }
  _vxdb_free(names);
  _vxdb_free(map);
  return out;
}

// The stored file-set definition's index names and key lengths.
std::vector<std::pair<std::string, int>> stored_indexes(int32_t datno) {
  std::vector<char> buf(8192);
  std::vector<std::pair<std::string, int>> out;
  if (GETIFIL(datno, static_cast<VRLEN>(buf.size()), buf.data()) <= 0) return out;
  auto *f = reinterpret_cast<IFIL *>(buf.data());
  for (int i = 0; i < f->dnumidx; i++)
    out.push_back({f->ix[i].ridxnam ? f->ix[i].ridxnam : "", f->ix[i].ikeylen});
  return out;
}

TEST_F(VxdbCreate, HiddenFieldsAndIndexes) {
  struct Field {
    const char *name;
    VXDBTYPE type;
    int len;
  };
  struct Case {
    const char *what;
    std::vector<Field> fields;
    int mode;
    bool dup;
    std::vector<Entry> schema;            // the hidden entries expected before the fields
    std::vector<std::pair<std::string, int>> indexes;
  };
  const Field ten = {"code", VX_ARRAY, 10};
  const std::vector<Field> nine = {{"f1", VX_INT4, 4}, {"f2", VX_INT4, 4}, {"f3", VX_INT4, 4},
                                   {"f4", VX_INT4, 4}, {"f5", VX_INT4, 4}, {"f6", VX_INT4, 4},
                                   {"f7", VX_INT4, 4}, {"f8", VX_INT4, 4}, {"code", VX_ARRAY, 10}};
  // The lengths and key lengths are those the table layout rules give.
  const Case kCases[] = {
      {"defaults", {{"id", VX_INT4, 4}, ten}, 0, true,
       {{"$DELFLD$", 128, 5}, {"$NULFLD$", 128, 1}, {"$ROWID$", 231, 8}},
       {{"$RECBYT$", 5}, {"$ROWID$", 8}, {"bycode", 14}}},
      {"unique", {ten}, 0, false,
       {{"$DELFLD$", 128, 5}, {"$NULFLD$", 128, 1}, {"$ROWID$", 231, 8}},
       {{"$RECBYT$", 5}, {"$ROWID$", 8}, {"bycode", 10}}},
      {"huge file", {ten}, VXCREATE_HUGEFILE, true,
       {{"$DELFLD$", 128, 9}, {"$NULFLD$", 128, 1}, {"$ROWID$", 231, 8}},
       {{"$RECBYT$", 9}, {"$ROWID$", 8}, {"bycode", 18}}},
      {"a string field", {ten, {"note", VX_STRING, 20}}, 0, true,
       {{"$NULFLD$", 128, 1}, {"$ROWID$", 231, 8}},
       {{"$RECBYT$", 5}, {"$ROWID$", 8}, {"bycode", 14}}},
      {"nine fields", nine, VXCREATE_NOROWID | VXCREATE_NORECBYT, true,
       {{"$DELFLD$", 128, 5}, {"$NULFLD$", 128, 2}},
       {{"bycode", 14}}},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXHANDLE t = vxdbAllocTable(session_);
    ASSERT_NE(t, nullptr);
    VXHANDLE code = nullptr;
    for (const Field &f : c.fields) {
      VXHANDLE h = vxdbAddField(t, f.name, f.type, f.len);
      ASSERT_NE(h, nullptr);
      if (std::strcmp(f.name, "code") == 0) code = h;
    }
    VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, c.dup ? 1 : 0, 0);
    ASSERT_NE(ix, nullptr);
    ASSERT_NE(vxdbAddSegment(ix, code, VXSEG_REGSEG), nullptr);
    std::string name = "t" + std::to_string(n++);
    ASSERT_EQ(vxdbCreateTable(t, name.c_str(), static_cast<VXCREATE_MODE>(c.mode)), VXDBRET_OK);
    // The handle is back at its initial values, ready for the open.
    EXPECT_EQ(vxdbGetTableFieldCount(t), 0);
    EXPECT_EQ(vxdbGetTableIndexCount(t), 0);
    EXPECT_EQ(static_cast<pVXDBTABLE>(t)->is_active, 0);
    EXPECT_EQ(static_cast<pVXDBTABLE>(t)->ifilptr, nullptr);
    EXPECT_TRUE(exists(name + ".dat"));
    int32_t datno = OPNRFILX(-1, (name + ".dat").c_str(), 0, "");
    ASSERT_GE(datno, 0);
    std::vector<Entry> got = stored_schema(datno);
    std::vector<Entry> want = c.schema;
    for (const Field &f : c.fields) want.push_back({f.name, static_cast<int>(f.type), f.len});
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(got[i].name, want[i].name);
      EXPECT_EQ(got[i].type, want[i].type);
      EXPECT_EQ(got[i].len, want[i].len);
    }
    EXPECT_EQ(stored_indexes(datno), c.indexes);
    EXPECT_EQ(CLRFIL(datno), 0);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
}

TEST_F(VxdbCreate, RefusedBeforeAnyFile) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  EXPECT_EQ(vxdbCreateTable(t, nullptr, VXCREATE_NORMAL), VXDBRET_NULARG);
  EXPECT_EQ(vxdbGetError(session_), VXDBRET_NULARG);
  ASSERT_NE(vxdbAddIndex(t, "empty", 0, 0, 0), nullptr);
  EXPECT_EQ(vxdbCreateTable(t, "cust", VXCREATE_NORMAL), VXDBRET_NOSEGMENT);
  EXPECT_FALSE(exists("cust.dat"));
  EXPECT_EQ(vxdbGetTableFieldCount(t), 1);  // the definitions are kept
  EXPECT_EQ(vxdbCreateTable(session_, "cust", VXCREATE_NORMAL), VXDBRET_NOTTABLE);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A row-id segment on a table made without a row id cannot be filled.
TEST_F(VxdbCreate, RowIdSegmentWithoutRowId) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "byrow", 0, 0, 0);
  ASSERT_NE(ix, nullptr);
  ASSERT_NE(vxdbAddRowIdSegment(ix), nullptr);
  EXPECT_EQ(vxdbCreateTable(t, "norow", VXCREATE_NOROWID), VXDBRET_ROWIDSEG);
  EXPECT_FALSE(exists("norow.dat"));
  EXPECT_EQ(vxdbCreateTable(t, "withrow", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(exists("withrow.dat"));
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A table with one field and an index on it, made on the session.
VXHANDLE make_table(VXHANDLE session, const char *name, int mode = 0) {
  VXHANDLE t = vxdbAllocTable(session);
  if (!t) return nullptr;
  VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, 1, 0);
  if (!id || !code || !ix || !vxdbAddSegment(ix, code, VXSEG_REGSEG) ||
      vxdbCreateTable(t, name, static_cast<VXCREATE_MODE>(mode)) != VXDBRET_OK) {
    (void)vxdbFreeTable(t);
    return nullptr;
  }
  return t;
}

TEST_F(VxdbCreate, OpenRebuildsFieldsAndIndexes) {
  VXHANDLE t = make_table(session_, "cust");
  ASSERT_NE(t, nullptr);
  auto *b = static_cast<pVXDBTABLE>(t);
  int32_t version = b->version;
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(b->is_active, 1);
  EXPECT_EQ(b->version, version + 1);
  EXPECT_EQ(vxdbGetTableFieldCount(t), 2);
  EXPECT_TRUE(vxdbHasRowid(t));
  EXPECT_TRUE(vxdbHasRecbyt(t));
  EXPECT_TRUE(vxdbHasDelField(t));
  EXPECT_TRUE(vxdbHasNullFieldSupport(t));
  EXPECT_EQ(b->noresfld, 3);
  EXPECT_EQ(b->create_mode & (VXCREATE_NOROWID | VXCREATE_NORECBYT | VXCREATE_NODELFLD), 0);
  ASSERT_EQ(vxdbGetTableIndexCount(t), 1);
  auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(b->indices, 0));
  EXPECT_STREQ(ix->ridxnam, "bycode");
  EXPECT_EQ(ix->key_length, 14);
  EXPECT_EQ(ix->allow_duplicates, 1);
  ASSERT_EQ(_vxdbListCount(ix->segments), 1);
  auto *seg = static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, 0));
  ASSERT_NE(seg->field, nullptr);
  EXPECT_STREQ(seg->field->name, "code");  // the byte offset led back to its field
  EXPECT_NE(b->rowididx, nullptr);
  EXPECT_NE(b->recbytidx, nullptr);
  // Opening an open table closes it.
  EXPECT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_ISACTIVE);
  EXPECT_EQ(b->is_active, 0);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(b->version, version + 2);  // every open counts
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(b->is_active, 0);
  EXPECT_EQ(vxdbGetTableFieldCount(t), 0);
  EXPECT_EQ(b->datno, -1);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);  // closed already
  EXPECT_EQ(vxdbOpenTable(t, "missing", VXOPEN_NORMAL), 12);
  EXPECT_EQ(b->is_active, 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(VxdbCreate, OpenNamesByExtensionHint) {
  VXHANDLE t = make_table(session_, "cust");
  ASSERT_NE(t, nullptr);
  auto *b = static_cast<pVXDBTABLE>(t);
  // A directory, host and extension in the name are not the file's: the
  // handle's own path and extension are used.
  ASSERT_EQ(vxdbOpenTable(t, "/data/cust.dat", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_STREQ(b->logical_name, "cust");
  EXPECT_STREQ(b->fext, ".dat");
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  // Longer names than the name buffers hold are refused before any open.
  std::string longname(200, 'n');
  EXPECT_EQ(vxdbOpenTable(t, longname.c_str(), VXOPEN_NORMAL), VXDBRET_ARGSMALL);
  ASSERT_EQ(vxdbSetExtensionHint(t, EXT_MISSING), VXDBRET_OK);
  EXPECT_EQ(vxdbGetExtensionHint(t), EXT_MISSING);
  EXPECT_EQ(vxdbOpenTable(t, longname.c_str(), VXOPEN_NORMAL), VXDBRET_ARGSMALL);
  // The hints of databases are not a table's.
  EXPECT_EQ(vxdbSetExtensionHint(t, EXT_PRESENT_L), VXDBRET_INVARG);
  EXPECT_EQ(vxdbGetExtensionHint(t), EXT_MISSING);
  EXPECT_EQ(vxdbSetExtensionHint(session_, EXT_DETECT), VXDBRET_INVHANDLE);
  EXPECT_EQ(vxdbGetExtensionHint(session_), -1);
  b->ext_hint = EXT_PRESENT_L;  // as a database would hand it on
  EXPECT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_INVARG);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(VxdbCreate, ExtensionPresentSetsTheDataExtension) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbSetTableExtension(t, ".idx2x"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "cust", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(exists("cust.idx2x"));
  auto *b = static_cast<pVXDBTABLE>(t);
  ASSERT_EQ(vxdbSetExtensionHint(t, EXT_PRESENT), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "cust.idx2x", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_STREQ(b->fext, ".idx2x");
  EXPECT_STREQ(b->logical_name, "cust");
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);  // closes it first
}

TEST_F(VxdbCreate, RawOpenOfAFileWithoutSchema) {
  IFIL f{};
  char name[] = "plain";
  f.pfilnam = name;
  f.dfilno = -1;
  f.dreclen = 24;
  f.dfilmod = 0;
  ASSERT_EQ(CREIFILX8(&f, ".dat", ".idx", 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLIFIL(&f), 0);
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(vxdbOpenTable(t, "plain", VXOPEN_NORMAL), VXDBRET_OK);  // no schema: not a table
  ASSERT_EQ(vxdbOpenTable(t, "plain", VXOPEN_RAW), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFieldCount(t), 1);
  auto *fld = static_cast<pVXDBFIELD>(_vxdbListItem(static_cast<pVXDBTABLE>(t)->fields, 0));
  EXPECT_STREQ(fld->name, "rawfld");
  EXPECT_EQ(fld->ftype, VX_ARRAY);
  EXPECT_EQ(fld->flen, 24);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The close callback's ordinary error keeps the table open and the close
// reports 0; freeing the handle must still give the files back, so that
// another session can have the table alone.
VXDBRET refuse_close(VXHANDLE) { return 4001; }

TEST_F(VxdbCreate, FreeingATableKeptOpenByItsCallback) {
  VXHANDLE t = make_table(session_, "cust");
  ASSERT_NE(t, nullptr);
  // Without the SQL callback set, whose open callback would put its own
  // close callback in place.
  ASSERT_EQ(vxdbSetCallback(t, VXDB_ON_TABLE_OPEN, nullptr), VXDBRET_OK);
  ASSERT_EQ(vxdbSetCallback(t, VXDB_ON_TABLE_CLOSE, refuse_close), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(static_cast<pVXDBTABLE>(t)->is_active, 1);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);

  VXDBRET st = -1;
  VXHANDLE other = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(other, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
  VXHANDLE t2 = vxdbAllocTable(other);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(vxdbOpenTable(t2, "cust", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t2), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(other), VXDBRET_OK);
}

TEST_F(VxdbCreate, DefaultExtentBeyondTheDefinition) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  auto *b = static_cast<pVXDBTABLE>(t);
  b->dxtdsiz = 70000;
  ASSERT_EQ(vxdbCreateTable(t, "big", VXCREATE_NORMAL), VXDBRET_OK);
  int32_t datno = OPNRFILX(-1, "big.dat", 0, "");
  ASSERT_GE(datno, 0);
  std::vector<char> buf(8192);
  ASSERT_GT(GETIFIL(datno, static_cast<VRLEN>(buf.size()), buf.data()), 0);
  EXPECT_EQ(reinterpret_cast<IFIL *>(buf.data())->dxtdsiz, 65535);  // the rest in the creation block
  EXPECT_EQ(CLRFIL(datno), 0);
  ASSERT_EQ(vxdbOpenTable(t, "big", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(b->dxtdsiz, 70000);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The huge-file mode comes back from the files only for a set made so.
TEST_F(VxdbCreate, HugeFileModeFromTheFiles) {
  struct Case {
    const char *name;
    int mode;
    int huge;
    int keylen;  // of the index with duplicates on 10 bytes
  };
  const Case kCases[] = {{"plain", 0, 0, 14}, {"huge", VXCREATE_HUGEFILE, VXCREATE_HUGEFILE, 18}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    VXHANDLE t = make_table(session_, c.name, c.mode);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbOpenTable(t, c.name, VXOPEN_NORMAL), VXDBRET_OK);
    auto *b = static_cast<pVXDBTABLE>(t);
    EXPECT_EQ(b->create_mode & VXCREATE_HUGEFILE, c.huge);
    ASSERT_EQ(vxdbGetTableIndexCount(t), 1);
    EXPECT_EQ(static_cast<pVXDBINDEX>(_vxdbListItem(b->indices, 0))->key_length, c.keylen);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
}

// Storing the schema is the create's step after the files are made: when
// the server refuses it, the new set is deleted again.
TEST(VxdbCreateFault, SchemaRefusedLeavesNoFile) {
  StandIn srv({"--fault", "call:SETDEFBLKX:99"});
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(s, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
  VXHANDLE t = make_table(s, "cust");
  EXPECT_EQ(t, nullptr);
  struct stat sb;
  EXPECT_NE(stat((srv.dir() + "/cust.dat").c_str(), &sb), 0);
  EXPECT_NE(stat((srv.dir() + "/cust.idx").c_str(), &sb), 0);
  EXPECT_EQ(vxdbGetError(s), 99);
  // The fault is spent: the same create now succeeds.
  t = make_table(s, "cust");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(stat((srv.dir() + "/cust.dat").c_str(), &sb), 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  vxThrdTerm();
}

// The index extension comes from the engine at every open, whatever the
// file's group.
TEST_F(VxdbCreate, IndexExtensionFromTheEngine) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, code, VXSEG_REGSEG), nullptr);
  ASSERT_EQ(vxdbSetTableGroupid(t, "staff"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetIndexExtension(t, ".ix"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "grp", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(exists("grp.ix"));
  auto *b = static_cast<pVXDBTABLE>(t);
  ASSERT_EQ(vxdbSetIndexExtension(t, ".other"), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "grp", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_STREQ(b->iext, ".ix");
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  // A set made with the default extension.
  VXHANDLE t2 = make_table(session_, "grp2");
  ASSERT_NE(t2, nullptr);
  ASSERT_EQ(vxdbOpenTable(t2, "grp2", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_STREQ(static_cast<pVXDBTABLE>(t2)->iext, ".idx");
  EXPECT_EQ(vxdbFreeTable(t2), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(VxdbCreate, Resources) {
  VXHANDLE t = make_table(session_, "cust");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  VXHANDLE r = vxdbAllocResource(t, 100, 0xFFFFFFFFu, "MINE");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vxdbAddResource(r, nullptr, 4), VXDBRET_INVARG);
  EXPECT_EQ(vxdbAddResource(r, "abcd", 0), VXDBRET_INVARG);
  ASSERT_EQ(vxdbAddResource(r, "first", 6), VXDBRET_OK);
  EXPECT_NE(vxdbGetResourceNumber(r), 0xFFFFFFFFu);  // the engine's number
  uint32_t assigned = vxdbGetResourceNumber(r);
  // An unnamed resource of a lower type comes first in the file (type 0:
  // the record API keeps its own resources under type 1).
  VXHANDLE u = vxdbAllocResource(t, 0, 7, nullptr);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(vxdbAddResource(u, "xy", 2), VXDBRET_OK);
  VXHANDLE reader = vxdbAllocResource(t, 0, 0, nullptr);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(vxdbFirstResource(reader, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetResourceType(reader), 0u);
  EXPECT_EQ(vxdbGetResourceNumber(reader), 7u);
  ASSERT_NE(vxdbGetResourceName(reader), nullptr);
  EXPECT_STREQ(vxdbGetResourceName(reader), "");
  ASSERT_EQ(vxdbGetResourceDataLength(reader), 2);
  EXPECT_EQ(std::memcmp(vxdbGetResourceData(reader), "xy", 2), 0);
  // A locked read, then an update: the engine gives the lock up.
  ASSERT_EQ(vxdbFindResource(reader, 100, assigned, 1), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsResourceLocked(reader));
  EXPECT_STREQ(vxdbGetResourceName(reader), "MINE");
  EXPECT_STREQ(static_cast<const char *>(vxdbGetResourceData(reader)), "first");
  ASSERT_EQ(vxdbUpdateResource(reader, "second", 7), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsResourceLocked(reader));
  ASSERT_EQ(vxdbFindResourceByName(reader, "MINE", 0), VXDBRET_OK);
  EXPECT_STREQ(static_cast<const char *>(vxdbGetResourceData(reader)), "second");
  // The search sends the resource's head: type and number (0), the name
  // in its 8-byte field.
  EXPECT_NE(srv_.trace().find("md=80 data=00000000000000004d494e4500000000\n"), std::string::npos);
  ASSERT_EQ(vxdbDeleteResource(reader), VXDBRET_OK);
  EXPECT_EQ(vxdbFindResource(reader, 100, assigned, 0), 408);
  EXPECT_EQ(vxdbFreeResource(reader), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeResource(u), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeResource(r), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeResource(t), VXDBRET_NOTRESOURCE);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The owner reaches the server upper-cased, on the data file and the
// index file; one longer than a user id is refused before any file.
TEST_F(VxdbCreate, OwnerUpperCased) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, code, VXSEG_REGSEG), nullptr);
  std::string longer(33, 'o');
  ASSERT_EQ(vxdbSetTableOwner(t, longer.c_str()), VXDBRET_OK);
  EXPECT_EQ(vxdbCreateTable(t, "owned", VXCREATE_NORMAL), VXDBRET_TOOBIG);
  EXPECT_FALSE(exists("owned.dat"));
  ASSERT_EQ(vxdbSetTableOwner(t, "alice"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "owned", VXCREATE_NORMAL), VXDBRET_OK);
  std::string trace = srv_.trace();
  // mode 4, the block [0]"ALICE"[0]
  EXPECT_NE(trace.find("fn=9294 "), std::string::npos);
  EXPECT_NE(trace.find("00414c49434500"), std::string::npos);
  int32_t datno = OPNRFILX(-1, "owned.dat", 0, "");
  ASSERT_GE(datno, 0);
  char who[64] = "";
  ASSERT_EQ(GETNAM(datno, who, sizeof who, VXNAM_OWNER), 0);
  EXPECT_STREQ(who, "ALICE");
  ASSERT_EQ(GETNAM(datno + 1, who, sizeof who, VXNAM_OWNER), 0);
  EXPECT_STREQ(who, "ALICE");
  EXPECT_EQ(CLRFIL(datno), 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace

namespace {

// The fixed part of the record: each field at the next offset its type's
// alignment allows (eight-byte alignment), the record length where the
// last one ends; the open reads the same offsets back.
TEST_F(VxdbCreate, FieldOffsetsFollowAlignment) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE qty = vxdbAddField(t, "qty", VX_INT4, 4);
  ASSERT_NE(vxdbAddField(t, "when", VX_TIMES, 8), nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "byqty", 0, 0, 0);
  ASSERT_TRUE(code && qty && ix);
  ASSERT_NE(vxdbAddSegment(ix, qty, VXSEG_INTSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "layout", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "layout", VXOPEN_NORMAL), VXDBRET_OK);
  auto *b = static_cast<pVXDBTABLE>(t);
  // $DELFLD$ 5 bytes, $NULFLD$ 1, $ROWID$ (8-byte aligned), code (bytes:
  // none), qty (4-byte aligned), when (8-byte aligned).
  struct Case {
    const char *name;
    uintptr_t offset;
  };
  const Case kCases[] = {{"$DELFLD$", 0}, {"$NULFLD$", 5}, {"$ROWID$", 8},
                         {"code", 16},    {"qty", 28},     {"when", 32}};
  ASSERT_EQ(b->dodacount, 6);
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_STREQ(b->dodaptr[i].fsymb, kCases[i].name);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->dodaptr[i].fadr), kCases[i].offset);
  }
  EXPECT_EQ(b->fixreclen, 40);
  // The key segment lies on the field.
  ASSERT_NE(b->ifilptr, nullptr);
  ASSERT_EQ(b->ifilptr->dnumidx, 3);
  EXPECT_EQ(b->ifilptr->ix[2].seg[0].soffset, 28);
  EXPECT_EQ(b->ifilptr->ix[1].seg[0].soffset, 8);  // the row id
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace
