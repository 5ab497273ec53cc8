// Rebuilding and altering session tables against our server: the kinds of
// rebuild the engine is asked for, transactions around them, the table
// after a failed rebuild, and the services of the record copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexel/recapi/vxdbtalt_testlib.h"
#include "vexel/vxasupres.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxifil.h"

namespace {

// The temporary-file member of the last file-set request fn of the trace:
// the packed definition follows the mode byte and the 62-byte block of a
// request without password.
bool traced_tfilno(const std::string &trace, int fn, int32_t *out) {
  std::string key = "fn=" + std::to_string(fn) + " ";
  size_t at = trace.rfind(key);
  if (at == std::string::npos || (at > 0 && trace[at - 1] != '\n')) return false;
  size_t d = trace.find("data=", at), end = trace.find('\n', at);
  if (d == std::string::npos || d > end) return false;
  std::string hex = trace.substr(d + 5, end - d - 5);
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back((unsigned char)std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  if (bytes.size() <= 63 || bytes[0] != 1) return false;
  size_t n = bytes.size() - 63;
  void *buf = std::malloc(n);
  std::memcpy(buf, bytes.data() + 63, n);
  VRLEN len = 0;
  IFIL *f = (IFIL *)makifilx(buf, nullptr, nullptr, 1, (VRLEN)n, &len, 2, nullptr, 0, 4, 4);
  if (!f) {
    std::free(buf);
    return false;
  }
  *out = f->tfilno;
  std::free(f);
  return true;
}

class Rebuild : public vxdb_test::TableFixture {
 protected:
  VXHANDLE filled(const char *name) {
    VXHANDLE t = make(name);
    if (!t) return nullptr;
    for (int q : {3, 1, 2}) {
      std::string code = "c";
      code += std::to_string(q);
      EXPECT_EQ(add(t, q, code.c_str()), VXDBRET_OK);
    }
    return t;
  }
  // The records in key order of byqty.
  static std::vector<int> by_qty(VXHANDLE t) {
    std::vector<int> out;
    VXHANDLE r = vxdbAllocRecord(t);
    if (!r) return out;
    (void)vxdbSetDefaultIndex(r, 0);
    for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
      int32_t v = 0;
      (void)vxdbGetFieldAsSigned(r, 0, &v);
      out.push_back(v);
    }
    vxdbFreeRecord(r);
    return out;
  }
};

// The mode decides the request and its temporary-file member; the table is
// open and its indexes whole afterwards.
TEST_F(Rebuild, Kinds) {
  struct Case {
    int32_t mode;
    int fn;
    int32_t tfilno;
  };
  const Case kCases[] = {
      {VXREBUILD_PURGEDUP | VXREBUILD_UPDATEIFIL, 8542, -200},
      {VXREBUILD_PURGEDUP, 8542, -101},
      {VXREBUILD_UPDATEIFIL, 8542, -99},
      {VXREBUILD_NONE, 8542, 0},
      {VXREBUILD_COMPACT, 8549, 0},
  };
  VXHANDLE t = filled("kinds");
  ASSERT_NE(t, nullptr);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(vxdbRebuildTable(t, c.mode), VXDBRET_OK);
    int32_t tf = 12345;
    ASSERT_TRUE(traced_tfilno(srv_.trace(), c.fn, &tf));
    EXPECT_EQ(tf, c.tfilno);
    EXPECT_TRUE(vxdbIsActiveTable(t));
    EXPECT_EQ(by_qty(t), (std::vector<int>{1, 2, 3}));
  }
}

struct Progress {
  uint32_t count;
  int code;
  std::string text;
};
std::vector<Progress> g_progress;
void on_progress(uint32_t count, char code, char *text) {
  g_progress.push_back({count, static_cast<signed char>(code), text ? text : ""});
}

// With the rebuild callback installed the rebuild and the compaction report
// their progress (one reply of kind 109 with its text) before the result;
// without it none comes.
TEST_F(Rebuild, ProgressReachesTheCallback) {
  VXHANDLE t = filled("progress");
  ASSERT_NE(t, nullptr);
  struct Case {
    int32_t mode;
    const char *text;
  };
  const Case kCases[] = {
      {VXREBUILD_NONE, "rebuilding "},
      {VXREBUILD_PURGEDUP | VXREBUILD_UPDATEIFIL, "rebuilding "},
      {VXREBUILD_COMPACT, "compacting "},
  };
  ASSERT_EQ(vxdbSetCallbackOnRebuild(on_progress, 1), 0);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    g_progress.clear();
    ASSERT_EQ(vxdbRebuildTable(t, c.mode), VXDBRET_OK);
    ASSERT_EQ(g_progress.size(), 1u);
    EXPECT_EQ(g_progress[0].code, 109);
    EXPECT_EQ(g_progress[0].count, 100u);
    EXPECT_EQ(g_progress[0].text.rfind(c.text, 0), 0u) << g_progress[0].text;
    EXPECT_NE(g_progress[0].text.find("progress"), std::string::npos);
    EXPECT_EQ(by_qty(t), (std::vector<int>{1, 2, 3}));
  }
  ASSERT_EQ(vxdbSetCallbackOnRebuild(nullptr, 0), 0);
  g_progress.clear();
  ASSERT_EQ(vxdbRebuildTable(t, VXREBUILD_NONE), VXDBRET_OK);
  EXPECT_TRUE(g_progress.empty());
  EXPECT_EQ(by_qty(t), (std::vector<int>{1, 2, 3}));
}

// The caller's transaction is committed before the rebuild and a new one
// is open afterwards.
TEST_F(Rebuild, InsideATransaction) {
  VXHANDLE t = filled("intran");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbBegin(session_), VXDBRET_OK);
  ASSERT_EQ(add(t, 9, "c9"), VXDBRET_OK);
  size_t from = srv_.trace().size();
  ASSERT_EQ(vxdbRebuildTable(t, VXREBUILD_NONE), VXDBRET_OK);
  std::string trace = "\n" + srv_.trace().substr(from);
  size_t end = trace.find("\nfn=8205 "), rbl = trace.find("\nfn=8542 "), beg = trace.rfind("\nfn=8867 ");
  ASSERT_NE(end, std::string::npos);
  ASSERT_NE(rbl, std::string::npos);
  ASSERT_NE(beg, std::string::npos);
  EXPECT_LT(end, rbl);
  EXPECT_LT(rbl, beg);
  EXPECT_EQ(static_cast<pVXDBSESSION>(session_)->tran_pending, 1);
  EXPECT_EQ(by_qty(t), (std::vector<int>{1, 2, 3, 9}));
  EXPECT_EQ(vxdbAbort(session_), VXDBRET_OK);
  EXPECT_EQ(by_qty(t), (std::vector<int>{1, 2, 3, 9}));  // committed before the rebuild
}

TEST(RebuildServices, DefaultIndexName) {
  struct Case {
    const char *ext;
    int32_t size;
    VXDBRET ret;
    const char *name;
  };
  const Case kCases[] = {
      {nullptr, 16, VXDBRET_OK, "?.idx"}, {"", 16, VXDBRET_OK, "?.idx"}, {".ix", 16, VXDBRET_OK, "?.ix"},
      {".ix", 5, VXDBRET_OK, "?.ix"},     {".ix", 4, VXDBRET_ARGSMALL, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    char buf[16] = "junk";
    EXPECT_EQ(_vxdbDefaultIndexName(c.ext, buf, c.size), c.ret);
    EXPECT_STREQ(buf, c.name);
  }
}

TEST(RebuildServices, RebuildMode) {
  struct Case {
    int32_t create;
    int32_t isvarlen;
    int32_t mode;
  };
  const Case kCases[] = {
      {VXCREATE_NORMAL, 0, 0},
      {VXCREATE_PREIMG, 0, 0x10},
      {VXCREATE_TRNLOG | VXCREATE_PREIMG, 0, 0x30},
      {VXCREATE_WRITETHRU | VXCREATE_CHECKLOCK | VXCREATE_CHECKREAD, 0, 0x40 | 0x80 | 0x400},
      {VXCREATE_NORMAL, 1, 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.create);
    VXDBTABLE t{};
    t.create_mode = c.create;
    t.isvarlen = c.isvarlen;
    EXPECT_EQ(_vxdbRebuildMode(&t), c.mode);
  }
  EXPECT_EQ(_vxdbRebuildMode(nullptr), 0);
}

TEST_F(Rebuild, TemporaryNameAndSerialSegment) {
  VXHANDLE t = make("tmpname");
  ASSERT_NE(t, nullptr);
  char *n = _vxdbTemporaryName(static_cast<pVXDBTABLE>(t));
  ASSERT_NE(n, nullptr);
  EXPECT_GT(std::strlen(n), 0u);
  EXPECT_EQ(std::strchr(n, '.'), nullptr);
  EXPECT_EQ(std::strchr(n, '/'), nullptr);
  _vxdb_free(n);
  EXPECT_EQ(_vxdbLocateSRLSEG(static_cast<pVXDBTABLE>(t)), nullptr);
  // A serial segment of a new index is not yet one of the files'.
  VXHANDLE ix = vxdbAddIndex(t, "serial", VXINDEX_FIXED, 0, 0);
  auto *s = static_cast<pVXDBISEG>(vxdbAddSegment(ix, vxdbGetFieldByName(t, "qty"), VXSEG_SRLSEG));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(_vxdbLocateSRLSEG(static_cast<pVXDBTABLE>(t)), nullptr);
  static_cast<pVXDBINDEX>(ix)->flags = 0;
  s->flags = 0;
  EXPECT_EQ(_vxdbLocateSRLSEG(static_cast<pVXDBTABLE>(t)), s);
}

// A 650 from the engine reopens the table and is still reported.
class RebuildFault650 : public vxdb_test::TableFixture {
 protected:
  RebuildFault650() : TableFixture({"--fault", "call:RBLIFILX8:650"}) {}
};
TEST_F(RebuildFault650, ReopensAndReports) {
  VXHANDLE t = make("r650");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(add(t, 1, "a"), VXDBRET_OK);
  EXPECT_EQ(vxdbRebuildTable(t, VXREBUILD_NONE), 650);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"1"}));
}

// Another error leaves the table usable on files that are open, never on a
// file number the engine no longer has.
class RebuildFault99 : public vxdb_test::TableFixture {
 protected:
  RebuildFault99() : TableFixture({"--fault", "call:RBLIFILX8:99"}) {}
};
TEST_F(RebuildFault99, TableStaysUsable) {
  VXHANDLE t = make("r99");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(add(t, 1, "a"), VXDBRET_OK);
  EXPECT_EQ(vxdbRebuildTable(t, VXREBUILD_NONE), 99);
  ASSERT_TRUE(vxdbIsActiveTable(t));
  EXPECT_EQ(add(t, 2, "b"), VXDBRET_OK);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
}

// When the files cannot be opened again either (the table's open
// callback refuses), the handle leaves service: later calls find it
// inactive instead of working on the old file number.
VXDBRET refuse_open(VXHANDLE) { return VXDBRET_CANTCREATE; }

TEST_F(RebuildFault99, HandleLeavesServiceWhenTheReopenFails) {
  VXHANDLE t = make("rboth");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(add(t, 1, "a"), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(vxdbSetCallback(t, VXDB_ON_TABLE_BEFORE_OPEN, refuse_open), VXDBRET_OK);
  EXPECT_EQ(vxdbRebuildTable(t, VXREBUILD_NONE), 99);
  EXPECT_FALSE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbGetDatno(t), -1);
  EXPECT_NE(vxdbFirstRecord(r), VXDBRET_OK);
  vxdbFreeRecord(r);
  // The files were left whole: another handle opens them.
  VXHANDLE u = vxdbAllocTable(session_);
  tables_.push_back(u);
  ASSERT_EQ(vxdbOpenTable(u, "rboth", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(column(u, 0), (std::vector<std::string>{"1"}));
}

}  // namespace

namespace {

// Alters of a table holding the records qty 7 "a", 5 "b", 7 "c".
class Alter : public vxdb_test::TableFixture {
 protected:
  VXHANDLE filled(const char *name, int32_t mode = VXCREATE_NORMAL) {
    VXHANDLE t = make(name, mode);
    if (!t) return nullptr;
    EXPECT_EQ(add(t, 7, "a"), VXDBRET_OK);
    EXPECT_EQ(add(t, 5, "b"), VXDBRET_OK);
    EXPECT_EQ(add(t, 7, "c"), VXDBRET_OK);
    return t;
  }
  // The trace from here on, each line led by a newline.
  size_t mark() const { return srv_.trace().size(); }
  std::string since(size_t at) const {
    std::string s = "\n";
    s += srv_.trace().substr(at);
    return s;
  }
  static bool sent(const std::string &trace, int fn) {
    return trace.find("\nfn=" + std::to_string(fn) + " ") != std::string::npos;
  }
  static pVXDBFIELD field(VXHANDLE t, const char *name) {
    return static_cast<pVXDBFIELD>(vxdbGetFieldByName(t, name));
  }
  // The files of a temporary name left in the data directory.
  std::string temporaries() const {
    std::string out;
    FILE *p = popen(("ls " + srv_.dir() + " | grep vxtmp").c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) out += line;
    if (p) pclose(p);
    return out;
  }
};

// Wire functions of the file changes.
constexpr int kPutSchema = 563, kPutSchemaOld = 51, kRebuildSet = 8542, kCreateSet = 8543, kAddIndexes = 354, kDropIndex = 143;

TEST_F(Alter, NothingToDo) {
  VXHANDLE t = filled("same");
  ASSERT_NE(t, nullptr);
  size_t at = mark();
  EXPECT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_EQ(since(at), "\n");  // nothing asked of the server
  EXPECT_EQ(static_cast<pVXDBTABLE>(t)->alter_time, 3);
  EXPECT_EQ(vxdbAlterTable(t, 2), VXDBRET_INVALTERACTION);
}

TEST_F(Alter, RenamedFieldRewritesTheSchemaOnly) {
  VXHANDLE t = filled("rename");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbSetFieldName(field(t, "qty"), "amount"), VXDBRET_OK);
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  std::string trace = since(at);
  EXPECT_TRUE(sent(trace, kPutSchema) || sent(trace, kPutSchemaOld));
  EXPECT_FALSE(sent(trace, kCreateSet));
  EXPECT_FALSE(sent(trace, kRebuildSet));
  EXPECT_FALSE(sent(trace, kAddIndexes));
  EXPECT_NE(field(t, "amount"), nullptr);
  EXPECT_EQ(field(t, "qty"), nullptr);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
  EXPECT_EQ(vxdbGetTableStatus(t), 0);
}

TEST_F(Alter, RetypeCopiesEveryRecord) {
  VXHANDLE t = vxdbAllocTable(session_);
  tables_.push_back(t);
  ASSERT_NE(vxdbAddField(t, "qty", VX_INT4, 4), nullptr);
  VXHANDLE c = vxdbAddField(t, "code", VX_FSTRING, 8);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", VXINDEX_FIXED, 1, 0);
  ASSERT_NE(vxdbAddSegment(ix, c, VXSEG_SCHSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "retype", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "retype", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  ASSERT_EQ(add(t, 7, "a"), VXDBRET_OK);
  ASSERT_EQ(add(t, -5, "b"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldType(field(t, "qty"), VX_STRING), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldLength(field(t, "qty"), 10), VXDBRET_OK);
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(sent(since(at), kCreateSet));
  EXPECT_EQ(field(t, "qty")->ftype, VX_STRING);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "-5"}));
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(exists("retype.dat"));
}

TEST_F(Alter, IndexesAddedAndDeleted) {
  VXHANDLE t = filled("indexes");
  ASSERT_NE(t, nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", VXINDEX_FIXED, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, field(t, "code"), VXSEG_REGSEG), nullptr);
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  std::string trace = since(at);
  EXPECT_TRUE(sent(trace, kAddIndexes));
  EXPECT_FALSE(sent(trace, kRebuildSet));
  EXPECT_FALSE(sent(trace, kCreateSet));
  ASSERT_EQ(vxdbGetTableIndexCount(t), 2);
  {
    VXHANDLE r = vxdbAllocRecord(t);
    EXPECT_EQ(vxdbNumberOfKeyEntries(r, 1), 3);
    vxdbFreeRecord(r);
  }
  ASSERT_EQ(add(t, 1, "a"), 2);  // the new unique index holds the codes
  // Deleting one rebuilds them all.
  ASSERT_EQ(vxdbDelIndex(t, 1), VXDBRET_OK);
  at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(sent(since(at), kRebuildSet));
  EXPECT_EQ(vxdbGetTableIndexCount(t), 1);
  EXPECT_EQ(add(t, 1, "a"), VXDBRET_OK);
}

// An index alone in an index file of its own goes with that file: the
// index is dropped and nothing is built again.
TEST_F(Alter, IndexInAFileOfItsOwnIsDropped) {
  VXHANDLE t = vxdbAllocTable(session_);
  tables_.push_back(t);
  VXHANDLE q = vxdbAddField(t, "qty", VX_INT4, 4);
  VXHANDLE c = vxdbAddField(t, "code", VX_FSTRING, 8);
  VXHANDLE a = vxdbAddIndex(t, "byqty", VXINDEX_FIXED, 1, 0);
  VXHANDLE b = vxdbAddIndex(t, "bycode", VXINDEX_FIXED, 1, 0);
  ASSERT_TRUE(vxdbAddSegment(a, q, VXSEG_INTSEG) && vxdbAddSegment(b, c, VXSEG_REGSEG));
  ASSERT_EQ(vxdbSetIndexFilename(b, nullptr, "own"), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "ownfile", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "ownfile", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  ASSERT_EQ(add(t, 4, "d"), VXDBRET_OK);
  ASSERT_TRUE(exists("own.idx"));
  ASSERT_EQ(vxdbDelIndex(t, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableStatus(t), VXDB_CHANGE_ADDINDEX);
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  std::string trace = since(at);
  EXPECT_TRUE(sent(trace, kDropIndex));
  EXPECT_FALSE(sent(trace, kRebuildSet));
  EXPECT_EQ(vxdbGetTableIndexCount(t), 1);
  EXPECT_FALSE(exists("own.idx"));
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"d"}));
  // The first index shares its file with the hidden ones: deleting it
  // rebuilds every index.
  ASSERT_EQ(vxdbDelIndex(t, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableStatus(t) & VXDB_CHANGE_INDEX, VXDB_CHANGE_INDEX);
}

TEST_F(Alter, CopyWithANewUniqueIndex) {
  struct Case {
    int32_t action;
    VXDBRET ret;
    std::vector<std::string> qty;
  };
  const Case kCases[] = {
      {VXDB_ALTER_FULL, 2, {"7", "5", "7"}},
      {VXDB_ALTER_FULL | VXDB_ALTER_PURGEDUP, VXDBRET_OK, {"7", "5"}},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.action);
    std::string name = "uniq" + std::to_string(n++);
    VXHANDLE t = filled(name.c_str());
    ASSERT_NE(t, nullptr);
    VXHANDLE ix = vxdbAddIndex(t, "uq", VXINDEX_FIXED, 0, 0);
    ASSERT_NE(vxdbAddSegment(ix, field(t, "qty"), VXSEG_INTSEG), nullptr);
    EXPECT_EQ(vxdbAlterTable(t, c.action), c.ret);
    EXPECT_EQ(temporaries(), "");  // a copy that failed leaves no files of its own
    ASSERT_TRUE(vxdbIsActiveTable(t));
    EXPECT_EQ(column(t, 0), c.qty);
    EXPECT_EQ(vxdbGetTableIndexCount(t), c.ret ? 1 : 2);
  }
}

// An index made unique over duplicate keys: every index is built again
// from the corrected definition, purging the duplicates when asked
// (-200), failing with 2 otherwise and leaving the files as they were.
TEST_F(Alter, IndexMadeUniqueOverDuplicates) {
  struct Case {
    int32_t action;
    VXDBRET ret;
    int32_t tfilno;
    std::vector<std::string> qty;
  };
  const Case kCases[] = {
      {VXDB_ALTER_NORMAL, 2, -99, {"7", "5", "7"}},
      {VXDB_ALTER_NORMAL | VXDB_ALTER_PURGEDUP, VXDBRET_OK, -200, {"7", "5"}},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.action);
    std::string name = "mkuniq" + std::to_string(n++);
    VXHANDLE t = filled(name.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbSetIndexDuplicateFlag(vxdbGetIndex(t, 0), 0), VXDBRET_OK);
    EXPECT_EQ(vxdbGetTableStatus(t) & VXDB_CHANGE_INDEX, VXDB_CHANGE_INDEX);
    size_t at = mark();
    EXPECT_EQ(vxdbAlterTable(t, c.action), c.ret);
    int32_t tf = 0;
    ASSERT_TRUE(traced_tfilno(since(at), kRebuildSet, &tf));
    EXPECT_EQ(tf, c.tfilno);
    ASSERT_TRUE(vxdbIsActiveTable(t));
    EXPECT_EQ(column(t, 0), c.qty);
    EXPECT_EQ(vxdbGetIndexDuplicateFlag(vxdbGetIndex(t, 0)), c.ret ? 1 : 0);
  }
}

TEST_F(Alter, NewFieldsGetTheirDefaults) {
  VXHANDLE t = filled("defaults");
  ASSERT_NE(t, nullptr);
  VXHANDLE lit = vxdbAddField(t, "lit", VX_INT4, 4);
  VXHANDLE usr = vxdbAddField(t, "usr", VX_FSTRING, 16);
  VXHANDLE nul = vxdbAddField(t, "nul", VX_INT4, 4);
  VXHANDLE day = vxdbAddField(t, "day", VX_DATE, 4);
  ASSERT_TRUE(lit && usr && nul && day);
  ASSERT_EQ(vxdbSetFieldDefaultValue(lit, "42", 3), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(usr, VXDEF_USER), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(nul, VXDEF_NULL), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(day, VXDEF_SYSDATE), VXDBRET_OK);
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_EQ(column(t, 2), (std::vector<std::string>{"42", "42", "42"}));
  EXPECT_EQ(column(t, 3), (std::vector<std::string>{"alice", "alice", "alice"}));
  EXPECT_EQ(column(t, 4), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
  for (const std::string &d : column(t, 5)) EXPECT_NE(d, "<null>");
  // A uid default cannot be given to copied records.
  VXHANDLE uid = vxdbAddField(t, "uid", VX_INT4, 4);
  ASSERT_EQ(vxdbSetFieldDefaultValueType(uid, VXDEF_UID), VXDBRET_OK);
  EXPECT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_NOTSUPPORTED);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbGetFieldByName(t, "uid"), nullptr);  // the definition read back
}

// A record copy keeps the identity: the values the records hold, the
// field, seed and increment, and the next value the old files would give.
TEST_F(Alter, IdentitySurvivesACopy) {
  VXHANDLE t = vxdbAllocTable(session_);
  tables_.push_back(t);
  ASSERT_NE(vxdbAddField(t, "qty", VX_INT4, 4), nullptr);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbSetIdentityField(t, "id", 10, 5), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "ident", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "ident", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  auto put = [&](int qty) {
    VXHANDLE r = vxdbAllocRecord(t);
    VXDBRET e = r ? vxdbClearRecord(r) : VXDBRET_NOMEMORY;
    if (!e) e = vxdbSetFieldAsSigned(r, 0, qty);
    if (!e) e = vxdbWriteRecord(r);
    if (r) vxdbFreeRecord(r);
    return e;
  };
  for (int q : {1, 2, 3}) ASSERT_EQ(put(q), VXDBRET_OK);
  ASSERT_EQ(column(t, 1), (std::vector<std::string>{"10", "15", "20"}));
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FULL), VXDBRET_OK);
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"10", "15", "20"}));
  int64_t seed = 0, incr = 0, last = 0;
  const char *name = vxdbGetIdentityFieldDetails(t, &seed, &incr);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "id");
  EXPECT_EQ(seed, 10);
  EXPECT_EQ(incr, 5);
  ASSERT_EQ(vxdbGetLastIdentity(t, &last), VXDBRET_OK);
  EXPECT_EQ(last, 20);
  ASSERT_EQ(put(4), VXDBRET_OK);
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"10", "15", "20", "25"}));
}

// A logged table is copied inside a transaction of the alter's own: the
// records written into the new files survive its commit.
TEST_F(Alter, LoggedTableKeepsItsRecordsThroughACopy) {
  for (int32_t mode : {VXCREATE_TRNLOG, VXCREATE_PREIMG}) {
    SCOPED_TRACE(mode);
    VXHANDLE t = filled(mode == VXCREATE_TRNLOG ? "logged" : "preimg", mode);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FULL), VXDBRET_OK);
    EXPECT_EQ(static_cast<pVXDBSESSION>(session_)->tran_pending, 0);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
    ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(t, mode == VXCREATE_TRNLOG ? "logged" : "preimg", VXOPEN_EXCLUSIVE), VXDBRET_OK);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
  }
}

// A logged table the engine reports replicated stays so in the new files
// of a copy; a table without logging is not made replicated.
TEST_F(Alter, ReplicatedFlagSurvivesACopy) {
  struct Case {
    const char *name;
    int32_t mode;
    bool flagged, want;
  };
  const Case kCases[] = {
      {"repl", VXCREATE_TRNLOG, true, true},
      {"plainrepl", VXCREATE_NORMAL, true, false},
      {"norepl", VXCREATE_TRNLOG, false, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    VXHANDLE t = filled(c.name, c.mode);
    ASSERT_NE(t, nullptr);
    if (c.flagged) {
      ASSERT_EQ(vxdbPUTHDR(t, 1, 24), VXDBRET_OK);
    }
    ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FULL), VXDBRET_OK);
    int32_t attr = 0;
    ASSERT_EQ(_vxdbGETFIL(vxdbGetDatno(t), 26, &attr), VXDBRET_OK);
    EXPECT_EQ((attr & 0x08) != 0, c.want);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
  }
}

// A table opened on its data file alone is copied the same way: the old
// set goes whole, the new one has the records and every index, and no
// file of the copy is left under its temporary name.
TEST_F(Alter, DataOnlyTableIsCopied) {
  VXHANDLE t = filled("donly");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "donly", static_cast<VXOPEN_MODE>(VXOPEN_EXCLUSIVE | VXOPEN_DATAONLY)), VXDBRET_OK);
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FULL), VXDBRET_OK);
  for (const char *n : {"vxtmp1.dat", "vxtmp2.dat", "vxtmp3.dat"}) EXPECT_FALSE(exists(n)) << n;
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "donly", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
  EXPECT_NE(vxdbGetIndexByName(t, "byqty"), nullptr);
}

TEST_F(Alter, RowIdsSurviveACopy) {
  VXHANDLE t = filled("rowids");
  ASSERT_NE(t, nullptr);
  auto rowids = [&] {
    std::vector<int64_t> out;
    VXHANDLE r = vxdbAllocRecord(t);
    (void)vxdbSetDefaultIndex(r, VXDB_PHYSICAL_INDEX);
    for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
      int64_t id = -1;
      EXPECT_EQ(vxdbGetRowid(r, &id), VXDBRET_OK);
      out.push_back(id);
    }
    vxdbFreeRecord(r);
    return out;
  };
  VXHANDLE r = vxdbAllocRecord(t);
  (void)vxdbSetDefaultIndex(r, VXDB_PHYSICAL_INDEX);
  ASSERT_EQ(vxdbFirstRecord(r), VXDBRET_OK);
  ASSERT_EQ(vxdbDeleteRecord(r), VXDBRET_OK);  // a gap in the row ids
  vxdbFreeRecord(r);
  std::vector<int64_t> before = rowids();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FULL), VXDBRET_OK);
  EXPECT_EQ(rowids(), before);
  // The counter goes on after the copied ones.
  ASSERT_EQ(add(t, 1, "n"), VXDBRET_OK);
  std::vector<int64_t> after = rowids();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_GT(after[2], before[1]);
}

TEST_F(Alter, InPlaceRefusesACopy) {
  VXHANDLE t = filled("inplace");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(vxdbAddField(t, "extra", VX_INT4, 4), nullptr);
  size_t at = mark();
  EXPECT_EQ(vxdbAlterTable(t, VXDB_ALTER_INPLACE), VXDBRET_NOTSUPPORTED);
  EXPECT_FALSE(sent(since(at), kCreateSet));
  EXPECT_TRUE(vxdbIsActiveTable(t));
}

// A flexible-record table asks the engine to convert in place; ours
// answers 454, and the alter copies the records instead.
TEST_F(Alter, FlexibleRecordsFallBackToACopy) {
  VXHANDLE t = filled("flex");
  ASSERT_NE(t, nullptr);
  static_cast<pVXDBTABLE>(t)->create_mode |= VXCREATE_FLEXREC;
  ASSERT_NE(vxdbAddField(t, "extra", VX_INT4, 4), nullptr);
  EXPECT_EQ(vxdbGetTableStatus(t) & (VXDB_CHANGE_FLEX | VXDB_CHANGE_FULL), VXDB_CHANGE_FLEX);
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  std::string trace = since(at);
  EXPECT_NE(trace.find(" md=64 "), std::string::npos);  // the schema alteration asked first
  EXPECT_TRUE(sent(trace, kCreateSet));
  EXPECT_EQ(vxdbGetTableFieldCount(t), 3);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
}

// The owner reset sets the table's owner on the data file and indexes
// (our server keeps one owner per set, so the test keeps the creator's
// name: a changed owner could not be set a second time by alice).
TEST_F(Alter, ResetOwner) {
  VXHANDLE t = filled("owned");
  ASSERT_NE(t, nullptr);
  auto *pt = static_cast<pVXDBTABLE>(t);
  _vxdb_free(pt->owner);
  pt->owner = _vxdb_strdup("alice");
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_INDEX | VXDB_ALTER_RESETOWNER), VXDBRET_OK);
  std::string trace = since(at);
  std::string owner = "00" + standin_test::hex_of("ALICE") + "00";
  size_t n = 0;
  for (size_t p = trace.find(owner); p != std::string::npos; p = trace.find(owner, p + 1)) n++;
  EXPECT_GE(n, 2u);  // the data file and at least its first index
  EXPECT_NE(trace.find("\nfn=9294 "), std::string::npos);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
}

// A changed distinct-count option alone sends the index its setting.
TEST_F(Alter, DistinctCountSetting) {
  VXHANDLE t = filled("distinct");
  ASSERT_NE(t, nullptr);
  // Our server offers no distinct counting to switch on through the
  // handle's setter: the option is changed as the setter would.
  auto *ix = static_cast<pVXDBINDEX>(vxdbGetIndex(t, 0));
  ix->distinct_count = 1;
  ix->flags |= 1024;
  EXPECT_EQ(vxdbGetTableStatus(t), VXDB_CHANGE_DISTINCT);
  int32_t idxno = ix->idxno;
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_NE(since(at).find("\nfn=687 fl=" + std::to_string(idxno) + " "), std::string::npos);
  EXPECT_FALSE(sent(since(at), kRebuildSet));
  // The distinct keys by their leading segments.
  unsigned char segs[16 * 2] = {0};
  int32_t given = -1;
  int64_t count = -1;
  ASSERT_EQ(vxdbEstimateNumberOfDistinctKeyEntries(vxdbGetIndex(t, 0), 2, segs, &given, &count), VXDBRET_OK);
  EXPECT_EQ(given, 1);  // the index has one segment
  uint32_t k = 0, lo = 0;
  std::memcpy(&k, segs, 4);
  std::memcpy(&lo, segs + 12, 4);
  EXPECT_EQ(k, 1u);
  EXPECT_EQ(lo, 2u);  // 7 and 5
}

// A new condition on an index: every index built again, the condition
// kept with the files.
TEST_F(Alter, UpdateCndxIndex) {
  VXHANDLE t = filled("cndx");
  ASSERT_NE(t, nullptr);
  size_t at = mark();
  ASSERT_EQ(vxdbUpdateCndxIndex(t, 0, nullptr), VXDBRET_OK);  // none before, none now
  EXPECT_EQ(since(at).find("fn=8542 "), std::string::npos);
  ASSERT_EQ(vxdbUpdateCndxIndexByName(t, "byqty", "qty > 6"), VXDBRET_OK);
  EXPECT_EQ(vxdbUpdateCndxIndexByName(t, "none", "qty > 6"), VXDBRET_NOTINDEX);
  char buf[32] = {0};
  EXPECT_EQ(vxdbGetCndxIndex(t, 0, buf, sizeof buf), VXDBRET_OK);
  EXPECT_STREQ(buf, "qty > 6");
  VXHANDLE r = vxdbAllocRecord(t);
  EXPECT_EQ(vxdbNumberOfKeyEntries(r, 0), 2);  // the two sevens
  vxdbFreeRecord(r);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "cndx", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(vxdbGetCndxIndexLength(t, 0), 7);
}

// A new create mode: the records copied into files made with it.
TEST_F(Alter, UpdateCreateMode) {
  VXHANDLE t = filled("cmode");
  ASSERT_NE(t, nullptr);
  int32_t mode = vxdbGetTableCreateMode(t);
  ASSERT_EQ(vxdbUpdateCreateMode(t, mode), VXDBRET_OK);  // the same: nothing to do
  ASSERT_EQ(vxdbUpdateCreateMode(t, mode | VXCREATE_PREIMG), VXDBRET_OK);
  EXPECT_TRUE(vxdbGetTableCreateMode(t) & VXCREATE_PREIMG);
  EXPECT_EQ(static_cast<pVXDBSESSION>(session_)->tran_pending, 0);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
}

// A new index loaded in the background: it needs a file of its own, and
// our server reports the load succeeded at once.
TEST_F(Alter, BackgroundIndexLoad) {
  VXHANDLE t = filled("bgload");
  ASSERT_NE(t, nullptr);
  BGLDINF st{};
  EXPECT_EQ(vxdbCheckIndexBackgroundLoad(t, &st), VXDBRET_NOLOAD);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", static_cast<VXDBKEY>(VXINDEX_BCKLOAD), 1, 0);
  ASSERT_NE(ix, nullptr);
  ASSERT_NE(vxdbAddSegment(ix, field(t, "code"), VXSEG_REGSEG), nullptr);
  EXPECT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_NOTSUPPORTED);  // no file of its own
  ASSERT_EQ(vxdbSetIndexFilename(vxdbGetIndexByName(t, "bycode"), nullptr, "bgcode"), VXDBRET_OK);
  size_t at = mark();
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(sent(since(at), kAddIndexes));
  ASSERT_EQ(vxdbCheckIndexBackgroundLoad(t, &st), VXDBRET_OK);
  EXPECT_EQ(st.status, BGLD_SUCCEEDED);
  EXPECT_STREQ(st.loadid, "$BIXL$bgload");
  EXPECT_EQ(vxdbGetTableIndexCount(t), 2);
  VXHANDLE r = vxdbAllocRecord(t);
  EXPECT_EQ(vxdbNumberOfKeyEntries(r, 1), 3);
  vxdbFreeRecord(r);
}

TEST_F(Alter, RecordSchemaConversion) {
  VXHANDLE t = filled("convert");
  ASSERT_NE(t, nullptr);
  BGLDINF st{};
  EXPECT_EQ(vxdbCheckRecordSchemaConversion(t, &st), VXDBRET_NOLOAD);
  ASSERT_EQ(vxdbStartRecordSchemaConversion(t), VXDBRET_OK);
  ASSERT_EQ(vxdbCheckRecordSchemaConversion(t, &st), VXDBRET_OK);
  EXPECT_EQ(st.status, BGLD_SUCCEEDED);
  EXPECT_EQ(st.curpct, 100);
  EXPECT_STREQ(st.loadid, "$CNV$convert");
  EXPECT_EQ(vxdbStartRecordSchemaConversion(nullptr), VXDBRET_NULARG);
}

// A copy keeps the table's full-text indexes.
TEST_F(Alter, CopyKeepsFullTextIndexes) {
  VXHANDLE t = vxdbAllocTable(session_);
  tables_.push_back(t);
  ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
  VXHANDLE body = vxdbAddField(t, "body", VX_STRING, 40);
  VXHANDLE f = vxdbAddFTI(t, "ftkeep_words");
  ASSERT_TRUE(body && f);
  ASSERT_EQ(vxdbAddFTIField(f, body, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_TOKENSIZE, nullptr, 9), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "ftkeep", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "ftkeep", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFTICount(t), 1);
  ASSERT_NE(vxdbAddField(t, "extra", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFieldCount(t), 3);
  ASSERT_EQ(vxdbGetTableFTICount(t), 1);
  auto *g = static_cast<pVXDBFTI>(vxdbGetFTI(t, 0));
  EXPECT_STREQ(g->name, "ftkeep_words");
  EXPECT_EQ(g->dictionary->tokensize, 9);
  // Every full-text index built again keeps them too.
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FTI), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFTICount(t), 1);
  EXPECT_EQ(static_cast<pVXDBFTI>(vxdbGetFTI(t, 0))->dictionary->tokensize, 9);
}

// A file marked as refusing alteration gives 990.
TEST_F(Alter, RefusedByTheFile) {
  VXHANDLE t = filled("refuse");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbPUTHDR(t, 1, 250), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldName(field(t, "qty"), "amount"), VXDBRET_OK);
  EXPECT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), 990);
  // Refused before any work: the files are as they were.
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "refuse", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_NE(field(t, "qty"), nullptr);
}

// A huge-file table cannot be truncated in place: the truncation makes a
// new empty table with the same definition, its serial counter at 0.
TEST_F(Alter, TruncateFallsBackToANewTable) {
  VXHANDLE t = filled("huge", VXCREATE_HUGEFILE);
  ASSERT_NE(t, nullptr);
  size_t at = mark();
  ASSERT_EQ(vxdbTruncateTable(t), VXDBRET_OK);
  EXPECT_TRUE(sent(since(at), kCreateSet));
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_TRUE(column(t, 0).empty());
  EXPECT_EQ(vxdbGetTableFieldCount(t), 2);
  EXPECT_EQ(vxdbGetTableIndexCount(t), 1);
  uint32_t hi = 9, lo = 9;
  ASSERT_EQ(_vxdbGetSerialExt(static_cast<pVXDBTABLE>(t), &hi, &lo, 0), VXDBRET_OK);
  EXPECT_EQ(lo, 0u);
  ASSERT_EQ(add(t, 3, "x"), VXDBRET_OK);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"3"}));
}

}  // namespace

namespace {

class AlterInTransaction : public Alter {};

// A record copy inside the caller's transaction: its abort leaves the old
// files and definition, its commit the new ones under the old name.
TEST_F(AlterInTransaction, AbortAndCommit) {
  struct Case {
    bool abort;
    int32_t fields;
  };
  const Case kCases[] = {{true, 2}, {false, 3}};
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.abort);
    std::string name = "tran" + std::to_string(n++);
    VXHANDLE t = filled(name.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbBegin(session_), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(t, "extra", VX_INT4, 4), nullptr);
    ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbGetTableFieldCount(t), 3);
    EXPECT_EQ(static_cast<pVXDBSESSION>(session_)->tran_pending, 1);
    ASSERT_EQ(c.abort ? vxdbAbort(session_) : vxdbCommit(session_), VXDBRET_OK);
    ASSERT_TRUE(vxdbIsActiveTable(t));
    EXPECT_EQ(vxdbGetTableFieldCount(t), c.fields);
    EXPECT_STREQ(static_cast<pVXDBTABLE>(t)->physical_name, name.c_str());
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
    EXPECT_TRUE(exists(name + ".dat"));
    EXPECT_EQ(temporaries(), "");
    ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(t, name.c_str(), VXOPEN_EXCLUSIVE), VXDBRET_OK);
    EXPECT_EQ(vxdbGetTableFieldCount(t), c.fields);
  }
}

// A table handle closed or freed while its record copy waits for the
// transaction's end: no end reaches the copy any more, so it goes as an
// abort's does (its files deleted, its entry freed: the leak checker sees)
// and the table keeps its old files and definition.
TEST_F(AlterInTransaction, AHandleThatGoesDropsItsWaitingCopy) {
  struct Case {
    const char *what;
    bool free_it, abort;
  };
  const Case kCases[] = {
      {"closed, then aborted", false, true},
      {"closed, then committed", false, false},
      {"freed, then committed", true, false},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string name = "gone" + std::to_string(n++);
    VXHANDLE t = filled(name.c_str());
    ASSERT_NE(t, nullptr);
    // A handle of its own for the one freed (the fixture frees its tables).
    VXHANDLE h = t;
    if (c.free_it) {
      ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
      h = vxdbAllocTable(session_);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(vxdbOpenTable(h, name.c_str(), VXOPEN_EXCLUSIVE), VXDBRET_OK);
    }
    ASSERT_EQ(vxdbBegin(session_), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(h, "extra", VX_INT4, 4), nullptr);
    ASSERT_EQ(vxdbAlterTable(h, VXDB_ALTER_NORMAL), VXDBRET_OK);
    ASSERT_NE(temporaries(), "");  // the copy's files, until the end
    ASSERT_EQ(c.free_it ? vxdbFreeTable(h) : vxdbCloseTable(h), VXDBRET_OK);
    EXPECT_EQ(temporaries(), "");
    ASSERT_EQ(c.abort ? vxdbAbort(session_) : vxdbCommit(session_), VXDBRET_OK);
    EXPECT_EQ(temporaries(), "");
    ASSERT_EQ(vxdbOpenTable(t, name.c_str(), VXOPEN_EXCLUSIVE), VXDBRET_OK);
    EXPECT_EQ(vxdbGetTableFieldCount(t), 2);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5", "7"}));
  }
}

}  // namespace
