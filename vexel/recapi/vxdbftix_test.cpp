// Full-text indexes against our server: created with the table, read back
// at open with their field and dictionary, removed again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxifil.h"
#include "vexel/vxres.h"

namespace {

using standin_test::StandIn;

class VxdbFtix : public vxdb_test::StandInSession {
 protected:
  // A table "name" with a text field "body" and the full-text indexes
  // named, each on "body" with its dictionary's token size.
  VXHANDLE make(const char *name, const std::vector<std::pair<std::string, int>> &ftis, int mode = 0) {
    VXHANDLE t = vxdbAllocTable(session_);
    if (!t) return nullptr;
    VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4);
    VXHANDLE body = vxdbAddField(t, "body", VX_STRING, 40);
    bool ok = id && body;
    for (const auto &[fname, tokens] : ftis) {
      VXHANDLE f = ok ? vxdbAddFTI(t, fname.c_str()) : nullptr;
      ok = f && vxdbAddFTIField(f, body, 1) == VXDBRET_OK &&
           vxdbSetFTIOption(f, VXFTI_OPT_TOKENSIZE, nullptr, tokens) == VXDBRET_OK;
    }
    if (!ok || vxdbCreateTable(t, name, static_cast<VXCREATE_MODE>(mode)) != VXDBRET_OK) {
      (void)vxdbFreeTable(t);
      return nullptr;
    }
    return t;
  }
};

TEST_F(VxdbFtix, CreatedReadBackAndRemoved) {
  // A table made without row id gets one for its full-text index.
  VXHANDLE t = make("docs", {{"docs_words", 8}, {"other", 12}}, VXCREATE_NOROWID);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "docs", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(vxdbHasRowid(t));
  ASSERT_EQ(vxdbGetTableFTICount(t), 2);
  struct Case {
    const char *name;
    int tokens;
  };
  const Case kCases[] = {{"docs_words", 8}, {"other", 12}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    VXHANDLE f = vxdbGetFTIByName(t, c.name);
    ASSERT_NE(f, nullptr);
    auto *b = static_cast<pVXDBFTI>(f);
    EXPECT_EQ(b->flags, 0u);  // as the files hold it
    ASSERT_EQ(vxdbGetFTIFieldCount(f), 1);
    VXHANDLE fld = vxdbGetFTIField(f, 0);
    ASSERT_NE(fld, nullptr);
    EXPECT_STREQ(vxdbGetFieldName(fld), "body");
    EXPECT_EQ(vxdbGetFTIFieldMode(f, 0), 1);
    ASSERT_NE(b->dictionary, nullptr);
    EXPECT_EQ(b->dictionary->tokensize, c.tokens);
  }
  // The name formed from the table's travels as "?" and the rest, and
  // comes back whole.
  EXPECT_STREQ(static_cast<pVXDBFTI>(vxdbGetFTIByName(t, "docs_words"))->resname, "?_words");
  // One removed while the table is open: it is opened again without it.
  auto *tb = static_cast<pVXDBTABLE>(t);
  ASSERT_EQ(_vxdbRemoveFTI(tb, vxdbGetFTINbrByName(t, "other")), VXDBRET_OK);
  EXPECT_EQ(tb->is_active, 1);
  ASSERT_EQ(vxdbGetTableFTICount(t), 1);
  EXPECT_NE(vxdbGetFTIByName(t, "docs_words"), nullptr);
  // Then all; a second removal finds none.
  ASSERT_EQ(_vxdbRemoveFTI(tb, -1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFTICount(t), 0);
  EXPECT_EQ(_vxdbRemoveFTI(tb, -1), 408);
  EXPECT_EQ(tb->is_active, 1);
  EXPECT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "docs", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFTICount(t), 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// An index loaded in the background has its load queued at create; our
// server reports it succeeded, which lets the removal go on.
TEST_F(VxdbFtix, BackgroundLoadQueuedAtCreate) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE body = vxdbAddField(t, "body", VX_STRING, 40);
  VXHANDLE f = vxdbAddFTI(t, "bg");
  VXHANDLE g = vxdbAddFTI(t, "plain");
  ASSERT_TRUE(body && f && g);
  ASSERT_EQ(vxdbAddFTIField(f, body, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbAddFTIField(g, body, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_MODE, nullptr, 0x200), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "bgt", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "bgt", VXOPEN_NORMAL), VXDBRET_OK);
  BGLDINF st{};
  ASSERT_EQ(vxdbCheckFTIBackgroundLoad(vxdbGetFTIByName(t, "bg"), &st), VXDBRET_OK);
  EXPECT_EQ(st.status, BGLD_SUCCEEDED);
  EXPECT_STREQ(st.loadid, "$LDR$bg");
  EXPECT_STREQ(st.cbname, "$FTS$bg");
  EXPECT_EQ(vxdbCheckFTIBackgroundLoad(vxdbGetFTIByName(t, "plain"), &st), VXDBRET_NOLOAD);
  // queued again by hand on the open table: still one entry, succeeded
  EXPECT_EQ(vxdbStartFTIBackgroundLoad(vxdbGetFTIByName(t, "plain")), VXDBRET_OK);
  ASSERT_EQ(vxdbCheckFTIBackgroundLoad(vxdbGetFTIByName(t, "plain"), &st), VXDBRET_OK);
  EXPECT_EQ(st.status, BGLD_SUCCEEDED);
  EXPECT_EQ(vxdbStartFTIBackgroundLoad(nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbRemoveFTI(static_cast<pVXDBTABLE>(t), -1), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFTICount(t), 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(VxdbFtix, TableWithoutFullTextOpensWithNone) {
  VXHANDLE t = make("plain", {});
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "plain", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFTICount(t), 0);
  EXPECT_EQ(_vxdbCreateFTI(static_cast<pVXDBTABLE>(t), 0, 0), VXDBRET_INDEXRANGE);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The callback list as the engine client rebuilds it: the count reaches
// the caller, every reference points at its text, and too little room
// gives 153 with the size needed.
TEST_F(VxdbFtix, CallbackListRebuilt) {
  VXHANDLE t = make("cb", {{"cb_ix", 8}});
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "cb", VXOPEN_NORMAL), VXDBRET_OK);
  int32_t datno = static_cast<pVXDBTABLE>(t)->datno;
  alignas(8) unsigned char small[64];
  vxRUCBGCB gc{};
  gc.verson = 1, gc.datno = datno, gc.bufsiz = sizeof small, gc.outbuf = small;
  vxCTLBLK c{1, 4, static_cast<int32_t>(sizeof gc), &gc};
  EXPECT_EQ(vxRecordUpdateCallbackControl(&c), 153);
  ASSERT_GT(gc.bufsiz, static_cast<int32_t>(sizeof small));
  std::vector<uint64_t> buf((static_cast<size_t>(gc.bufsiz) + 7) / 8 + 8);
  gc = vxRUCBGCB{};
  gc.verson = 1, gc.datno = datno, gc.bufsiz = static_cast<int32_t>(buf.size() * 8), gc.outbuf = buf.data();
  ASSERT_EQ(vxRecordUpdateCallbackControl(&c), 0);
  ASSERT_EQ(gc.ncalbk, 1);
  const auto *r = reinterpret_cast<const vxRUCBACB *>(buf.data());
  EXPECT_EQ(r->verson, 1);
  EXPECT_STREQ(r->cbname, "$FTS$cb_ix");
  ASSERT_NE(r->params, nullptr);
  EXPECT_EQ(std::string(r->params).rfind("0004|?_ix|", 0), 0u) << r->params;
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// The compression set before a create is kept with the files made next
// (the third file mode's 0x200), cleared by type 99 and taken over from
// an open file by type 98; the record API reads it back at open.
TEST_F(VxdbFtix, CompressionKeptForTheFilesCreatedNext) {
  VXHANDLE src = make("zsrc", {});
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(vxdbOpenTable(src, "zsrc", VXOPEN_NORMAL), VXDBRET_OK);  // made before any setting
  std::string plain_no = std::to_string(static_cast<pVXDBTABLE>(src)->datno);
  VXHANDLE comp = nullptr;
  struct Case {
    const char *what, *name;
    int type, version;
    bool from_compressed, compressed;
  };
  const Case kCases[] = {
      {"a library", "z1", 5, 1, false, true},
      {"cleared", "z2", 99, 0, false, false},
      {"like a plain file", "z3", 98, 1, false, false},
      {"like a compressed file", "z4", 98, 1, true, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string lib = c.type == 98 ? (c.from_compressed ? std::to_string(static_cast<pVXDBTABLE>(comp)->datno) : plain_no)
                                   : std::string("zlib");
    ASSERT_EQ(vxSETCOMPRESS(c.type, c.version, c.type == 99 ? nullptr : lib.c_str(), nullptr, 0), 0);
    VXHANDLE t = make(c.name, {});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbOpenTable(t, c.name, VXOPEN_NORMAL), VXDBRET_OK);
    EXPECT_EQ((GETFIL(static_cast<pVXDBTABLE>(t)->datno, 34) & 0x200) != 0, c.compressed);
    if (!comp && c.compressed) comp = t;
    else EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  EXPECT_EQ(vxSETCOMPRESS(98, 1, "999", nullptr, 0), 26);  // no such open file
  EXPECT_EQ(vxSETENCRYPT("98", "999", 1), 26);
  EXPECT_EQ(vxdbFreeTable(comp), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(src), VXDBRET_OK);
}

// The create mode's file options reach the extended creation blocks as
// the files keep them: the data file's block with compression, both with
// the no-flush and directory options; a partitioned table without its
// partition index is refused before any file is made.
TEST_F(VxdbFtix, CreateModeInTheCreationBlocks) {
  const int mode = VXCREATE_COMPRESS | VXCREATE_NOFLUSH | VXCREATE_AUTOMKDIR | VXCREATE_NOCLSADD;
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  VXHANDLE code = vxdbAddField(t, "code", VX_ARRAY, 10);
  VXHANDLE ix = vxdbAddIndex(t, "bycode", 0, 1, 0);
  ASSERT_TRUE(code && ix && vxdbAddSegment(ix, code, VXSEG_REGSEG));
  ASSERT_EQ(vxdbCreateTable(t, "modes", static_cast<VXCREATE_MODE>(mode)), VXDBRET_OK);
  int32_t datno = static_cast<pVXDBTABLE>(t)->datno;
  ASSERT_GE(datno, 0);
  struct Case {
    int32_t file;
    LONG splval;
  };
  // fixed-length records compressed are stored variable-length (the
  // indicator 4), which asks for 1536 rather than 512
  EXPECT_EQ(static_cast<pVXDBTABLE>(t)->isvarlen, 4);
  const Case kCases[] = {{datno, 1536 | 8192 | 4096}, {datno + 1, 8192 | 4096}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.file - datno);
    XCREblk b{};
    ASSERT_EQ(GETXCREBLK(c.file, &b), 0);
    EXPECT_EQ(b.splval, c.splval);
    EXPECT_EQ(b.x8mode & 8388608, 0);
  }
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  t = vxdbAllocTable(session_);
  ASSERT_NE(vxdbAddField(t, "code", VX_ARRAY, 10), nullptr);
  EXPECT_EQ(vxdbCreateTable(t, "parted", VXCREATE_PARTAUTO), VXDBRET_INVARG);
  struct stat st;
  EXPECT_NE(stat((srv_.dir() + "/parted.dat").c_str(), &st), 0);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// A server working most significant byte first sends the callback
// records in its order; they are read back the same.
TEST(VxdbFtixFlavour, ReadBackFromAServerOfTheOtherOrder) {
  StandIn srv({"--flavour", "1"});
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(s, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(s);
  ASSERT_NE(t, nullptr);
  VXHANDLE body = vxdbAddField(t, "body", VX_STRING, 40);
  VXHANDLE f = vxdbAddFTI(t, "words");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(vxdbAddFTIField(f, body, 2), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_MODE, nullptr, 0x200), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "big", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "big", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFTICount(t), 1);
  f = vxdbGetFTI(t, 0);
  EXPECT_STREQ(vxdbGetFTIName(f), "words");
  EXPECT_EQ(vxdbGetFTIFieldMode(f, 0), 2);
  BGLDINF load{};
  ASSERT_EQ(vxdbCheckFTIBackgroundLoad(f, &load), VXDBRET_OK);
  EXPECT_EQ(load.status, BGLD_SUCCEEDED);
  EXPECT_EQ(load.curpct, 100);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  vxThrdTerm();
}

}  // namespace

namespace {

// A named dictionary is kept in a file of its own when its index is
// created, and read back from there: a short definition at once, a long
// one after the server asked for more room; a missing one is the open's
// error.
TEST_F(VxdbFtix, DictionaryFromItsOwnFile) {
  struct Case {
    const char *table, *dict;
    size_t stop;  // the stop list's length: past 128 the first read is short
  };
  const Case kCases[] = {{"shortdict", "words", 3}, {"longdict", "many", 300}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.table);
    VXHANDLE t = vxdbAllocTable(session_);
    ASSERT_NE(t, nullptr);
    VXHANDLE body = vxdbAddField(t, "body", VX_STRING, 40);
    VXHANDLE f = vxdbAddFTI(t, (std::string(c.table) + "_w").c_str());
    ASSERT_TRUE(body && f);
    ASSERT_EQ(vxdbAddFTIField(f, body, 1), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_TOKENSIZE, nullptr, 9), VXDBRET_OK);
    std::string stop(c.stop, 's');
    ASSERT_EQ(vxdbSetFTIOption(f, VXFTI_OPT_STOPLIST, stop.c_str(), 0), VXDBRET_OK);
    auto *dict = static_cast<pVXDBFTI>(f)->dictionary;
    dict->dictname = _vxdb_strdup(c.dict);
    ASSERT_EQ(vxdbCreateTable(t, c.table, VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_TRUE(exists(std::string(c.dict) + ".ftd"));
    pVXDBFTIDICT back = nullptr;
    ASSERT_EQ(_vxdbGetFTIDictResourceParamFromFile(session_, c.dict, nullptr, &back), VXDBRET_OK);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tokensize, 9);
    EXPECT_STREQ(back->dictname, c.dict);
    ASSERT_NE(back->stoplist, nullptr);
    EXPECT_EQ(std::string(back->stoplist), stop);
    EXPECT_EQ(back->pSession, static_cast<pVXDBSESSION>(session_));
    EXPECT_EQ(vxdbFreeFTIDict(back), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  pVXDBFTIDICT none = nullptr;
  EXPECT_EQ(_vxdbGetFTIDictResourceParamFromFile(session_, "nosuch", "", &none), 12);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(_vxdbGetFTIDictResourceParamFromFile(session_, nullptr, "", &none), VXDBRET_NULARG);
}

// Renamed indexes: the named one takes its new name, the other stays; an
// old name without index is refused and nothing changes.
TEST_F(VxdbFtix, IndexesRenamed) {
  VXHANDLE t = make("ren", {{"ren_a", 8}, {"other", 10}});
  ASSERT_NE(t, nullptr);
  const char *from[] = {"ren_a"}, *to[] = {"ren_b"};
  ASSERT_EQ(_vxdbRenameFTIs(session_, "", "ren", "ren", 1, from, to), VXDBRET_OK);
  const char *missing[] = {"nosuch"};
  EXPECT_EQ(_vxdbRenameFTIs(session_, "", "ren", "ren", 1, missing, to), 408);
  EXPECT_EQ(_vxdbRenameFTIs(session_, "", "ren", nullptr, 1, from, to), VXDBRET_NULARG);
  ASSERT_EQ(vxdbOpenTable(t, "ren", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFTICount(t), 2);
  EXPECT_EQ(vxdbGetFTIByName(t, "ren_a"), nullptr);
  VXHANDLE b = vxdbGetFTIByName(t, "ren_b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<pVXDBFTI>(b)->dictionary->tokensize, 8);
  EXPECT_NE(vxdbGetFTIByName(t, "other"), nullptr);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace
