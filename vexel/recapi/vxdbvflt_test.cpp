// The virtual-table description "PX!VFLT" read inside the resource's
// length (every cut of a good description refused), the older 4-byte
// blocks converted, and a multi-record-type table opened through its
// parent's description against our server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"

namespace {

using standin_test::StandIn;

struct Fld {
  const char *name;
  uint16_t type, len;
};

void put32(std::vector<unsigned char> &b, uint32_t v) {
  unsigned char x[4];
  std::memcpy(x, &v, 4);  // the description is in native order
  b.insert(b.end(), x, x + 4);
}

// A description as the parent keeps it: kind, name, schema header and
// blocks (6 bytes, or the older 4), the names and the filter.
std::vector<unsigned char> desc(const char *name, const std::vector<Fld> &f, const char *filter,
                                bool old_blocks = false) {
  std::vector<unsigned char> b = {2};
  put32(b, VTABLE_MRT);
  b.insert(b.end(), name, name + std::strlen(name) + 1);
  b.insert(b.end(), {1, 8, 0, 32});
  size_t bs = old_blocks ? 4 : 6;
  put32(b, static_cast<uint32_t>(16 + bs * f.size()));
  put32(b, static_cast<uint32_t>(f.size()));
  put32(b, static_cast<uint32_t>(f.size()));
  for (const Fld &x : f) {
    unsigned char blk[6] = {};
    std::memcpy(blk, &x.len, 2);
    if (old_blocks) {
      blk[2] = static_cast<unsigned char>(x.type);
    } else {
      std::memcpy(blk + 2, &x.type, 2);
    }
    b.insert(b.end(), blk, blk + bs);
  }
  for (const Fld &x : f) {
    b.push_back(static_cast<unsigned char>(std::strlen(x.name) + 2));
    b.insert(b.end(), x.name, x.name + std::strlen(x.name) + 1);
  }
  b.insert(b.end(), filter, filter + std::strlen(filter) + 1);
  return b;
}

struct Parsed {
  VXDBRET r;
  std::string name, filter;
  std::vector<std::pair<int, int>> blocks;
  std::string names;
};

Parsed parse(const std::vector<unsigned char> &d, size_t len, uint32_t type = VTABLE_MRT) {
  Parsed p;
  char *name = nullptr, *filter = nullptr;
  ConvMap *map = nullptr;
  unsigned char *names = nullptr;
  int32_t ms = 0, ns = 0;
  p.r = _vxdbParseVTableDesc(d.data(), static_cast<int32_t>(len), type, &name, &map, &ms, &names, &ns, &filter);
  if (p.r == VXDBRET_OK) {
    p.name = name, p.filter = filter;
    auto *b = reinterpret_cast<const ConvBlk2 *>(map + 1);
    EXPECT_EQ(ms, 16 + 6 * map->nbrblks);
    for (VRLEN i = 0; i < map->nbrblks; i++) p.blocks.emplace_back(b[i].kind, b[i].len);
    p.names.assign(reinterpret_cast<char *>(names), static_cast<size_t>(ns));
  } else {
    EXPECT_TRUE(!name && !map && !names && !filter);
  }
  _vxdb_free(name), _vxdb_free(map), _vxdb_free(names), _vxdb_free(filter);
  return p;
}

const std::vector<Fld> kFields = {{"A", VX_INT4, 4}, {"BC", VX_FSTRING, 8}};

TEST(VxdbVfltParse, BothBlockFormsRead) {
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "4-byte blocks" : "6-byte blocks");
    auto d = desc("v", kFields, "A > 1", old);
    Parsed p = parse(d, d.size());
    ASSERT_EQ(p.r, VXDBRET_OK);
    EXPECT_EQ(p.name, "v");
    EXPECT_EQ(p.filter, "A > 1");
    EXPECT_EQ(p.blocks, (std::vector<std::pair<int, int>>{{VX_INT4, 4}, {VX_FSTRING, 8}}));
    EXPECT_EQ(p.names, std::string("\x03" "A\0\x04" "BC\0", 7));
  }
}

// Our mend: every cut of a good description runs short somewhere and is
// refused; nothing is read past the resource.
TEST(VxdbVfltParse, EveryShortDescriptionIsRefused) {
  auto d = desc("v", kFields, "A > 1");
  for (size_t n = 1; n < d.size(); n++) {
    SCOPED_TRACE(n);
    // A copy of exactly n bytes, so that the sanitizer sees a read past it.
    std::vector<unsigned char> cut(d.begin(), d.begin() + static_cast<long>(n));
    EXPECT_EQ(parse(cut, n).r, VXDBRET_VTABLETYPE);
  }
  struct Case {
    const char *what;
    size_t at;
    unsigned char value;
  };
  const Case kCases[] = {
      {"first byte", 0, 3},
      {"map length", 7 + 4, 99},          // neither block form
      {"block count", 7 + 12, 200},       // more blocks than the map holds
      {"name length", 7 + 16 + 12, 40},   // a name running past the list
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    auto bad = d;
    bad[c.at] = c.value;
    EXPECT_EQ(parse(bad, bad.size()).r, VXDBRET_VTABLETYPE);
  }
  EXPECT_EQ(parse(d, d.size(), 0).r, VXDBRET_VTABLETYPE);  // another kind stored
}

class VxdbVflt : public ::testing::Test {
 protected:
  void SetUp() override {
    VXDBRET st = -1;
    s_ = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbCreateSession(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    db_ = vxdbAllocDatabase(s_);
    std::string name = "sales";
    ASSERT_EQ(vxdbCreateDatabase(s_, name.data(), srv_.dir().c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(db_, "sales"), VXDBRET_OK);
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_EQ(vxdbSetTablePath(t, srv_.dir().c_str()), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(t, "kind", VX_INT4, 4), nullptr);
    ASSERT_NE(vxdbAddField(t, "body", VX_FSTRING, 8), nullptr);
    ASSERT_EQ(vxdbCreateTable(t, "parent", VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db_, "parent", srv_.dir().c_str()), VXDBRET_OK);
  }
  void TearDown() override {
    EXPECT_EQ(vxdbFreeDatabase(db_), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeSession(s_), VXDBRET_OK);
    vxThrdTerm();
  }
  // The description number n added to the parent's resources.
  void describe(uint32_t n, const std::vector<unsigned char> &d) {
    VXHANDLE p = vxdbAllocTable(db_);
    ASSERT_EQ(vxdbOpenTable(p, "parent", VXOPEN_EXCLUSIVE), VXDBRET_OK);
    VXHANDLE res = vxdbAllocResource(p, 2, n, "PX!VFLT");
    ASSERT_EQ(vxdbAddResource(res, d.data(), static_cast<int32_t>(d.size())), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeResource(res), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(p), VXDBRET_OK);
  }
  StandIn srv_;
  VXHANDLE s_ = nullptr, db_ = nullptr;
};

TEST_F(VxdbVflt, OpenedThroughTheParentsDescription) {
  describe(1, desc("v", kFields, "kind == 1"));
  ASSERT_EQ(_vxdbDictAddVTable(db_, "parent", "v", 1, VTABLE_MRT), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(t, "v", VXOPEN_NORMAL), VXDBRET_OK);
  auto *tb = static_cast<pVXDBTABLE>(t);
  EXPECT_STREQ(tb->logical_name, "v");
  EXPECT_EQ(tb->VTableType, VTABLE_MRT);
  EXPECT_EQ(tb->VTableNumber, 1u);
  ASSERT_EQ(vxdbGetTableFieldCount(t), 2);
  EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(t, 0)), "A");
  EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(t, 1)), "BC");
  EXPECT_EQ(vxdbGetFieldLength(vxdbGetField(t, 1)), 8);
  auto *m = static_cast<pVXDBMRTTABLE>(tb->pVTable);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->MRTfltr, "kind == 1");
  EXPECT_NE(m->schema0, nullptr);  // the parent's own map stays with it
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "v", &uid), VXDBRET_OK);
  EXPECT_EQ(tb->uid, uid);
  EXPECT_EQ(vxdbFindActiveTable(db_, "v"), t);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(VxdbVflt, ShortDescriptionRefusedAtOpen) {
  auto d = desc("w", kFields, "kind == 2");
  d.resize(d.size() - 4);  // the filter and part of the names cut off
  describe(2, d);
  ASSERT_EQ(_vxdbDictAddVTable(db_, "parent", "w", 2, VTABLE_MRT), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(db_);
  EXPECT_EQ(vxdbOpenTable(t, "w", VXOPEN_NORMAL), VXDBRET_VTABLETYPE);
  EXPECT_FALSE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbFindActiveTable(db_, "w"), nullptr);
  // A description of another name is refused too.
  describe(3, desc("other", kFields, ""));
  ASSERT_EQ(_vxdbDictAddVTable(db_, "parent", "x", 3, VTABLE_MRT), VXDBRET_OK);
  EXPECT_EQ(vxdbOpenTable(t, "x", VXOPEN_NORMAL), VXDBRET_VTABLETYPE);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace

namespace {

// A multi-record-type table whose fixed part does not fit its fixed-length
// parent is refused and leaves no entry; one that fits is entered as the
// parent's virtual table, opens with its own fields and keeps the parent.
TEST_F(VxdbVflt, CreatedOverAParent) {
  struct Case {
    const char *name;
    int32_t body;
    VXDBRET want;
  };
  const Case kCases[] = {{"short", 4, VXDBRET_INVARG}, {"fits", 8, VXDBRET_OK}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    VXHANDLE t = vxdbAllocTable(db_);
    ASSERT_NE(vxdbAddField(t, "A", VX_INT4, 4), nullptr);
    ASSERT_NE(vxdbAddField(t, "BC", VX_FSTRING, c.body), nullptr);
    EXPECT_EQ(vxdbCreateMRTTable(t, c.name, "parent", VXCREATE_NORMAL, "kind == 1"), c.want);
    EXPECT_EQ(vxdbFindTable(db_, c.name, nullptr, 0), c.want ? 101 : VXDBRET_OK);
    EXPECT_EQ(vxdbGetTableFieldCount(t), 0);  // the handle is reset
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  EXPECT_EQ(vxdbCreateMRTTable(nullptr, "x", "parent", VXCREATE_NORMAL, ""), VXDBRET_NOTTABLE);
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(t, "fits", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFieldCount(t), 2);
  EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(t, 1)), "BC");
  EXPECT_STREQ(static_cast<pVXDBMRTTABLE>(static_cast<pVXDBTABLE>(t)->pVTable)->MRTfltr, "kind == 1");
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbDropTable(db_, "parent"), VXDBRET_VTABLEEXIST);
  EXPECT_EQ(vxdbDropTable(db_, "fits"), VXDBRET_OK);
  EXPECT_EQ(vxdbDropTable(db_, "parent"), VXDBRET_OK);
}

}  // namespace

namespace {

// The records of a multi-record-type table are the parent's records that
// pass its filter, read in the virtual table's own schema: over a parent
// without hidden fields, and over one with them (the description holds
// them too, so the fields are read where the parent's are, not shifted).
TEST_F(VxdbVflt, RecordsThroughTheFilter) {
  struct Case {
    const char *parent, *child;
    int32_t mode;
    bool hidden;
  };
  const Case kCases[] = {
      {"mixed", "ones",
       VXCREATE_NODELFLD | VXCREATE_NONULFLD | VXCREATE_NOROWID | VXCREATE_NORECBYT, false},
      {"hidden", "hones", VXCREATE_NORMAL, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.parent);
    VXHANDLE p = vxdbAllocTable(s_);
    ASSERT_EQ(vxdbSetTablePath(p, srv_.dir().c_str()), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(p, "kind", VX_INT4, 4), nullptr);
    ASSERT_NE(vxdbAddField(p, "body", VX_FSTRING, 8), nullptr);
    ASSERT_EQ(vxdbCreateTable(p, c.parent, static_cast<VXCREATE_MODE>(c.mode)), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(p), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db_, c.parent, srv_.dir().c_str()), VXDBRET_OK);
    p = vxdbAllocTable(db_);
    ASSERT_EQ(vxdbOpenTable(p, c.parent, VXOPEN_NORMAL), VXDBRET_OK);
    EXPECT_EQ(static_cast<pVXDBTABLE>(p)->has_delfield != 0, c.hidden);
    VXHANDLE w = vxdbAllocRecord(p);
    const struct {
      int32_t kind;
      const char *body;
    } kRows[] = {{1, "one"}, {2, "two"}, {1, "three"}};
    for (const auto &row : kRows) {
      ASSERT_EQ(vxdbClearRecord(w), VXDBRET_OK);
      ASSERT_EQ(vxdbSetFieldAsSigned(w, 0, row.kind), VXDBRET_OK);
      ASSERT_EQ(vxdbSetFieldAsString(w, 1, row.body), VXDBRET_OK);
      ASSERT_EQ(vxdbWriteRecord(w), VXDBRET_OK);
    }
    vxdbFreeRecord(w);
    EXPECT_EQ(vxdbCloseTable(p), VXDBRET_OK);

    VXHANDLE t = vxdbAllocTable(db_);
    ASSERT_NE(vxdbAddField(t, "A", VX_INT4, 4), nullptr);
    ASSERT_NE(vxdbAddField(t, "BC", VX_FSTRING, 8), nullptr);
    ASSERT_EQ(vxdbCreateMRTTable(t, c.child, c.parent, VXCREATE_NORMAL, "kind == 1"), VXDBRET_OK);
    // The stored description names the hidden fields of the parent's
    // records ahead of the virtual table's own.
    ASSERT_EQ(vxdbOpenTable(p, c.parent, VXOPEN_NORMAL), VXDBRET_OK);
    VXHANDLE res = vxdbAllocResource(p, 2, 0, nullptr);
    ASSERT_EQ(vxdbFindResource(res, 2, 0, 0), VXDBRET_OK);
    std::string desc(static_cast<const char *>(vxdbGetResourceData(res)),
                     static_cast<size_t>(vxdbGetResourceDataLength(res)));
    EXPECT_EQ(desc.find(std::string("\12$DELFLD$", 10)) != std::string::npos, c.hidden);
    EXPECT_NE(desc.find(std::string("\3A", 3)), std::string::npos);
    EXPECT_EQ(vxdbFreeResource(res), VXDBRET_OK);
    EXPECT_EQ(vxdbCloseTable(p), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(p), VXDBRET_OK);

    ASSERT_EQ(vxdbOpenTable(t, c.child, VXOPEN_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbGetTableFieldCount(t), 2);  // the hidden fields are not the table's own
    EXPECT_STREQ(vxdbGetFieldName(vxdbGetField(t, 0)), "A");
    EXPECT_EQ(static_cast<pVXDBTABLE>(t)->has_delfield != 0, c.hidden);
    VXHANDLE r = vxdbAllocRecord(t);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> seen;
    for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
      char bc[16] = "";
      int32_t a = 0;
      EXPECT_EQ(vxdbGetFieldAsSigned(r, 0, &a), VXDBRET_OK);
      EXPECT_EQ(a, 1);
      EXPECT_EQ(vxdbGetFieldAsString(r, 1, bc, sizeof bc), VXDBRET_OK);
      seen.push_back(bc);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "three"}));
    vxdbFreeRecord(r);
    EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
}

}  // namespace

namespace {

// Deleting a virtual table removes its description from the parent; with
// droplastMRT the last one takes the parent's files with it.
TEST_F(VxdbVflt, DeletedVirtualTables) {
  for (const char *n : {"va", "vb"}) {
    VXHANDLE t = vxdbAllocTable(db_);
    ASSERT_NE(vxdbAddField(t, "A", VX_INT4, 4), nullptr);
    ASSERT_NE(vxdbAddField(t, "BC", VX_FSTRING, 8), nullptr);
    ASSERT_EQ(vxdbCreateMRTTable(t, n, "parent", VXCREATE_NORMAL, "kind == 1"), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  DICTDATA e;
  ASSERT_EQ(_vxdbDictFindTable(db_, "va", &e), VXDBRET_OK);
  ASSERT_EQ(_vxdbSetDatabaseDropLastMRT(db_, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbDeleteTable(db_, "va", nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbFindTable(db_, "va", nullptr, 0), 101);
  EXPECT_EQ(vxdbFindTable(db_, "parent", nullptr, 0), VXDBRET_OK);  // "vb" remains
  VXHANDLE p = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(p, "parent", VXOPEN_NORMAL), VXDBRET_OK);
  VXHANDLE res = vxdbAllocResource(p, 2, e.counter, nullptr);
  EXPECT_NE(vxdbFindResource(res, 2, e.counter, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeResource(res), VXDBRET_OK);
  EXPECT_EQ(vxdbCloseTable(p), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(p), VXDBRET_OK);
  ASSERT_EQ(vxdbDeleteTable(db_, "vb", nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbFindTable(db_, "parent", nullptr, 0), 101);
  struct stat st;
  EXPECT_NE(stat((srv_.dir() + "/parent.dat").c_str(), &st), 0);
}

}  // namespace
