// The record API's regular expressions: groups, alternatives, repetition,
// the compile errors and the program's shortcuts.
#include "vexel/vxdbstdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Handle {
  regexp *h = vxdb_regnew();
  ~Handle() { vxdb_regfree(h); }
};

std::string text(regexp *h, int g) {
  const char *t = vxdb_regtext(h, g);
  return t ? t : "<null>";
}

TEST(VxdbRegex, GroupsOfADate) {
  Handle r;
  ASSERT_NE(r.h, nullptr);
  ASSERT_EQ(vxdb_regcomp(r.h, "([0-9]+)/([0-9]+)/([0-9]+)"), RXERR_NONE);
  ASSERT_EQ(vxdb_regexec(r.h, "12/31/1999"), RXERR_NONE);
  EXPECT_EQ(text(r.h, 0), "12/31/1999");
  EXPECT_EQ(text(r.h, 1), "12");
  EXPECT_EQ(text(r.h, 2), "31");
  EXPECT_EQ(text(r.h, 3), "1999");
  EXPECT_EQ(text(r.h, 4), "<null>");
  EXPECT_EQ(vxdb_regtext(r.h, 30), nullptr);
  EXPECT_EQ(vxdb_regtext(r.h, -1), nullptr);
  char b[5];
  EXPECT_EQ(_regcopy(r.h->prog, 3, b, 5), RXERR_NONE);
  EXPECT_STREQ(b, "1999");
  EXPECT_EQ(_regcopy(r.h->prog, 3, b, 4), RXERR_SIZE);
  EXPECT_EQ(_regcopy(r.h->prog, 4, b, 5), RXERR_NOMATCH);
  EXPECT_EQ(_regcopy(r.h->prog, 30, b, 5), RXERR_NULL);
  EXPECT_EQ(_regcopy(r.h->prog, 1, b, 0), RXERR_NULL);
  EXPECT_EQ(_reglen(r.h->prog, 3), 4);
  EXPECT_EQ(_reglen(r.h->prog, 5), 0);
  // A new execution replaces the texts.
  EXPECT_EQ(vxdb_regexec(r.h, "no date"), RXERR_NOMATCH);
  EXPECT_EQ(vxdb_regtext(r.h, 1), nullptr);
}

// Each case: pattern, input, whether it matches, group 0, group 1.
TEST(VxdbRegex, Matching) {
  const struct {
    const char *pattern, *input;
    bool match;
    const char *g0, *g1;
  } kCases[] = {
      {"abc", "xxabcxx", true, "abc", "<null>"},
      {"^abc", "xabc", false, "", ""},
      {"^abc", "abcx", true, "abc", "<null>"},
      {"abc$", "abcx", false, "", ""},
      {"bc$", "abc", true, "bc", "<null>"},
      {"a.c", "a-c", true, "a-c", "<null>"},
      {"first|second", "only second here", true, "second", "<null>"},
      {"first\nsecond", "only second here", true, "second", "<null>"},
      {"x*", "abc", true, "<null>", "<null>"},  // empty match at the start
      {"ab*c", "ac abbbc", true, "ac", "<null>"},
      {"ab+c", "ac abbbc", true, "abbbc", "<null>"},
      {"ab?c", "abbc abc", true, "abc", "<null>"},
      {"[a-c]+", "xxbcaz", true, "bca", "<null>"},
      {"[^a-c]+", "abxyzc", true, "xyz", "<null>"},
      {"[]x]+", "a]x]b", true, "]x]", "<null>"},
      {"[-x]+", "a-x-b", true, "-x-", "<null>"},
      {"[x-]+", "a-x-b", true, "-x-", "<null>"},
      {"a\\.b", "axb a.b", true, "a.b", "<null>"},
      {"\\<is\\>", "this is", true, "is", "<null>"},
      {"(ab)+", "ababab", true, "ababab", "ab"},
      {"(a|b)*c", "abbac", true, "abbac", "a"},
      {"(x)|(y)", "y", true, "y", "<null>"},  // group 1 took no part
      {".*5", "12345678", true, "12345", "<null>"},  // greedy, gives back
      {"([0-9]*) *([AaPp][Mm])", "12 pm", true, "12 pm", "12"},
      {"a(b*)c", "ac", true, "ac", "<null>"},  // empty group: no text
  };
  for (const auto &c : kCases) {
    Handle r;
    ASSERT_EQ(vxdb_regcomp(r.h, c.pattern), RXERR_NONE) << c.pattern;
    int32_t rc = vxdb_regexec(r.h, c.input);
    EXPECT_EQ(rc == RXERR_NONE, c.match) << c.pattern << " on " << c.input;
    if (!c.match) continue;
    EXPECT_EQ(text(r.h, 0), c.g0) << c.pattern;
    EXPECT_EQ(text(r.h, 1), c.g1) << c.pattern;
  }
}

TEST(VxdbRegex, CompileErrors) {
  std::string groups29, groups30;
  for (int i = 0; i < 29; i++) groups29 += "(a)";
  groups30 = groups29 + "(a)";
  const struct {
    std::string pattern;
    int32_t err;
  } kCases[] = {
      {groups29, RXERR_NONE},
      {groups30, RXERR_TOOMANYPAR},
      {"a**", RXERR_NESTED},
      {"a+?", RXERR_NESTED},
      {"*a", RXERR_NOTHING},
      {"a|+b", RXERR_NOTHING},
      {"(a*)*", RXERR_EMPTY},
      {"(a?)+", RXERR_EMPTY},
      {"[z-a]", RXERR_INVRANGE},
      {"[abc", RXERR_MISSINGBRACKET},
      {"abc\\", RXERR_TRAILING},
      {"(abc", RXERR_MISSINGPAR},
      {"abc)", RXERR_MISSINGPAR},
      {"(a*)?", RXERR_NONE},
      {std::string(40000, 'a'), RXERR_TOOBIG},
  };
  for (const auto &c : kCases) {
    Handle r;
    EXPECT_EQ(vxdb_regcomp(r.h, c.pattern.c_str()), c.err) << c.pattern.substr(0, 20);
    EXPECT_EQ(vxdb_regerror(r.h), c.err);
    if (c.err) {
      EXPECT_EQ(r.h->prog, nullptr);
      // Without a program an execution finds nothing.
      EXPECT_EQ(vxdb_regexec(r.h, "aaa"), RXERR_NOMATCH);
    }
  }
}

TEST(VxdbRegex, NullArgumentsAndCorruption) {
  Handle r;
  EXPECT_EQ(vxdb_regcomp(nullptr, "a"), RXERR_NULL);
  EXPECT_EQ(vxdb_regcomp(r.h, nullptr), RXERR_NULL);
  EXPECT_EQ(vxdb_regexec(nullptr, "a"), RXERR_NULL);
  EXPECT_EQ(vxdb_regexec(r.h, nullptr), RXERR_NULL);
  EXPECT_EQ(vxdb_regerror(nullptr), RXERR_NULL);
  EXPECT_EQ(vxdb_regtext(nullptr, 0), nullptr);
  vxdb_regfree(nullptr);
  ASSERT_EQ(vxdb_regcomp(r.h, "a"), RXERR_NONE);
  r.h->prog->program[0] = 0;
  EXPECT_EQ(vxdb_regexec(r.h, "a"), RXERR_CORRUPTED);
}

TEST(VxdbRegex, Shortcuts) {
  const struct {
    const char *pattern;
    char start;
    char anch;
    const char *must;
  } kCases[] = {
      {"abc", 'a', 0, nullptr},
      {"^abc", 0, 1, nullptr},
      {"x*abc", 0, 0, "abc"},
      {"x*ab.*longer", 0, 0, "longer"},
      {"a|b", 0, 0, nullptr},  // two alternatives: no shortcut
  };
  for (const auto &c : kCases) {
    Handle r;
    ASSERT_EQ(vxdb_regcomp(r.h, c.pattern), RXERR_NONE);
    EXPECT_EQ(r.h->prog->regstart, c.start) << c.pattern;
    EXPECT_EQ(r.h->prog->reganch, c.anch) << c.pattern;
    if (c.must) {
      ASSERT_NE(r.h->prog->regmust, nullptr) << c.pattern;
      EXPECT_EQ(std::string(r.h->prog->regmust, r.h->prog->regmlen), c.must);
    } else {
      EXPECT_EQ(r.h->prog->regmust, nullptr) << c.pattern;
    }
  }
  // The program: the marker, then nodes; a literal node carries its text.
  Handle r;
  ASSERT_EQ(vxdb_regcomp(r.h, "ab"), RXERR_NONE);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(r.h->prog->program);
  EXPECT_EQ(p[0], 156);
  EXPECT_EQ(p[1], 6);   // the branch
  EXPECT_EQ(p[4], 8);   // the literal
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 7)), "ab");
  EXPECT_EQ(p[10], 0);  // the end
  // Group nodes: 21 opens group 1, 51 closes it.
  ASSERT_EQ(vxdb_regcomp(r.h, "(a)"), RXERR_NONE);
  p = reinterpret_cast<const unsigned char *>(r.h->prog->program);
  EXPECT_EQ(p[4], 21);
  EXPECT_EQ(p[7], 6);
}

TEST(VxdbRegex, LongInputsStayBounded) {
  // A looping group over a long input ends with an error, not a crash.
  Handle r;
  ASSERT_EQ(vxdb_regcomp(r.h, "(ab)*c"), RXERR_NONE);
  std::string in;
  for (int i = 0; i < 100000; i++) in += "ab";
  in += "c";
  EXPECT_EQ(vxdb_regexec(r.h, in.c_str()), RXERR_INTERNAL);
  std::string shorter;
  for (int i = 0; i < 1000; i++) shorter += "ab";
  shorter += "c";
  EXPECT_EQ(vxdb_regexec(r.h, shorter.c_str()), RXERR_NONE);
  EXPECT_EQ(text(r.h, 1), "ab");
  // Simple repetitions do not recurse per character.
  ASSERT_EQ(vxdb_regcomp(r.h, "a*b"), RXERR_NONE);
  EXPECT_EQ(vxdb_regexec(r.h, (std::string(200000, 'a') + "b").c_str()), RXERR_NONE);
}

}  // namespace

// ---- The record API's internal services and engine wrappers ----

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"

namespace {

TEST(VxdbServices, StringsAndBits) {
  char t1[] = "abc  \t", t2[] = "   ", t3[] = "", t4[] = "abcd";
  EXPECT_EQ(_vxdb_strlastchar(t1), t1 + 2);
  EXPECT_EQ(_vxdb_strlastchar(t2), nullptr);
  EXPECT_EQ(_vxdb_strlastchar(t3), nullptr);
  EXPECT_EQ(_vxdb_strlastchar(nullptr), nullptr);
  EXPECT_STREQ(_vxdb_strrev(t4), "dcba");
  EXPECT_EQ(_vxdb_strrev(nullptr), nullptr);
  EXPECT_EQ(_vxdb_lastdelimiter("a/b/c", '/'), 3);
  EXPECT_EQ(_vxdb_lastdelimiter("abc", '/'), -1);
  EXPECT_EQ(_vxdb_lastdelimiter(nullptr, '/'), -1);
  // Every bit of a small array set and cleared alone.
  for (int n = 0; n < 24; n++) {
    SCOPED_TRACE(n);
    unsigned char bits[3] = {0, 0, 0};
    _vxdbSetBit(bits, n);
    EXPECT_EQ(bits[n / 8], 1u << (n % 8));
    for (int m = 0; m < 24; m++) EXPECT_EQ(_vxdbTestBit(bits, m), m == n ? 1 : 0);
    _vxdbFlipBit(bits, n, 0);
    EXPECT_EQ(bits[0] | bits[1] | bits[2], 0);
  }
  _vxdbSetBit(nullptr, 3);
  EXPECT_EQ(_vxdbTestBit(nullptr, 3), 0);
}

TEST(VxdbServices, MemoryVariants) {
  EXPECT_EQ(_vxdb_alloc_ex(0, 5, VXDB_RECORD_BUFFER), nullptr);
  void *p = _vxdb_alloc_ex(4, 2, UNDEF_POINTER);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(_vxdb_free_ex(p, UNDEF_POINTER), nullptr);
  EXPECT_EQ(_vxdb_free_ex(reinterpret_cast<void *>(1), UNDEF_POINTER), nullptr);  // the marker
  EXPECT_EQ(_vxdb_free_ex(nullptr, VXDB_RECORD_BUFFER), nullptr);
  int16_t *w = _vxdb_wstralloc(3);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[3], 0);
  _vxdb_free(w);
  EXPECT_EQ(_vxdb_wstralloc(-1), nullptr);
}

TEST(VxdbServices, Clock) {
  int32_t y = 0, mo = 0, d = 0, h = -1, mi = -1, s = -1;
  ASSERT_EQ(_vxdbSysTime(&y, &mo, &d, &h, &mi, &s), VXDBRET_OK);
  EXPECT_GE(y, 2000);
  EXPECT_GE(mo, 1);
  EXPECT_LE(mo, 12);
  EXPECT_EQ(_vxdbSysTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VXDBRET_OK);
  ASSERT_EQ(_vxdbUTCTime(86400 * 365 + 3661, &y, &mo, &d, &h, &mi, &s), VXDBRET_OK);
  EXPECT_EQ(y, 1971);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(mi, 1);
  EXPECT_EQ(s, 1);
  VXTIMESPEC ts{};
  EXPECT_EQ(_vxdbUnixTime(&ts), 0);
  EXPECT_GT(ts.tv_sec, 0);
}

TEST(VxdbServices, Names) {
  struct Case {
    int32_t type;
    const char *name;
  };
  const Case kCases[] = {{8, "VX_BOOL"},     {83, "VX_TIME"},    {75, "VX_DATE"},    {105, "VX_NUMBER"},
                         {146, "VX_STRING"}, {259, "VX_JSON"},   {257, "VX_TIMES_MS"}, {0, nullptr},
                         {9, nullptr},       {260, nullptr}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    const char *n = _vxdbFieldTypeName(c.type);
    if (c.name) {
      EXPECT_STREQ(n, c.name);
    } else {
      EXPECT_EQ(n, nullptr);
    }
  }
  for (const char *r : {"$DELFLD$", "$nulfld$", "$RecByt$", "$ROWID$"}) EXPECT_TRUE(_vxdbIsReservedName(r)) << r;
  for (const char *r : {"$ROWID", "ROWID", "", "$DELFLD$ "}) EXPECT_FALSE(_vxdbIsReservedName(r)) << r;
  EXPECT_FALSE(_vxdbIsReservedName(nullptr));
}

class VxdbWrappers : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

TEST_F(VxdbWrappers, DropList) {
  VXHANDLE h = vxdbAllocSession(VXSESSION_VEXEL);
  ASSERT_NE(h, nullptr);
  auto *s = static_cast<pVXDBSESSION>(h);
  EXPECT_EQ(_vxdbAddDropList(h, 1, nullptr, 0), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbAddDropList(nullptr, 1, "a.dat", 0), VXDBRET_NOTSESSION);
  ASSERT_EQ(_vxdbAddDropList(h, 3, "a.dat", 0), VXDBRET_OK);
  ASSERT_EQ(_vxdbAddDropList(h, 4, "a.idx", 1), VXDBRET_OK);
  ASSERT_EQ(_vxdbAddDropList(h, 5, "b.dat", 0), VXDBRET_OK);
  EXPECT_EQ(_vxdbListCount(s->droplist), 3);
  EXPECT_EQ(_vxdbDelDropList(h, 9, "A.DAT"), VXDBRET_NOTFOUND);  // the name matches, the number not
  EXPECT_EQ(_vxdbDelDropList(h, 3, "A.DAT"), VXDBRET_OK);
  EXPECT_EQ(_vxdbListCount(s->droplist), 2);
  auto *first = static_cast<pVXDBDROP>(_vxdbListItem(s->droplist, 0));
  EXPECT_STREQ(first->fname, "a.idx");
  EXPECT_EQ(first->isindex, 1);
  EXPECT_EQ(_vxdbClearDropList(h), VXDBRET_OK);
  EXPECT_EQ(_vxdbListCount(s->droplist), 0);
  ASSERT_EQ(_vxdbAddDropList(h, 5, "b.dat", 0), VXDBRET_OK);
  EXPECT_EQ(_vxdbAbortDropList(h), VXDBRET_OK);  // the close fails (no connection); the entry goes
  EXPECT_EQ(_vxdbListCount(s->droplist), 0);
  EXPECT_EQ(_vxdbLinkChild(h), VXDBRET_OK);
  EXPECT_EQ(_vxdbUnlinkChildren(nullptr, VXDB_SESSION_HANDLE), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbDeactivateChildren(nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbDeactivateChildren(h), VXDBRET_OK);  // inactive already
  EXPECT_EQ(vxdbFreeSession(h), VXDBRET_OK);
}

TEST(VxdbServices, DebugFile) {
  char tmpl[] = "/tmp/vxdbdbug-XXXXXX";
  std::string dir = mkdtemp(tmpl), file = dir + "/dbg.txt";
  VXDBDBUG d{};
  EXPECT_EQ(_vxdbStartDebug(nullptr, file.c_str()), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbStartDebug(&d, (dir + "/no/such/dir/x").c_str()), VXDBRET_NOTOPEN);
  for (const char *line : {"one\n", "two\n"}) {
    ASSERT_EQ(_vxdbStartDebug(&d, file.c_str()), VXDBRET_OK);
    std::fputs(line, d.stream);
    ASSERT_EQ(_vxdbEndDebug(&d), VXDBRET_OK);
  }
  std::ifstream f(file);
  std::stringstream all;
  all << f.rdbuf();
  EXPECT_EQ(all.str(), "one\ntwo\n");  // appended
  EXPECT_EQ(_vxdbEndDebug(nullptr), VXDBRET_NULARG);
  std::string cmd = "rm -rf " + dir;
  (void)!system(cmd.c_str());
}

// A logged-on session with a small data file: keys 0001, 0002, 0003.
class VxdbOnFile : public VxdbWrappers {
 protected:
  void SetUp() override {
    srv_ = std::make_unique<standin_test::StandIn>();
    h_ = vxdbAllocSession(VXSESSION_VEXEL);
    ASSERT_NE(h_, nullptr);
    ASSERT_EQ(vxdbLogon(h_, srv_->name().c_str(), "alice", "secret"), VXDBRET_OK);
    f_.pfilnam = const_cast<char *>("keys");
    f_.dfilno = -1, f_.dreclen = 8, f_.dnumidx = 1, f_.ix = &ix_, f_.tfilno = -1;
    ASSERT_EQ(CREIFILX8(&f_, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    for (const char *r : {"0002bbbb", "0001aaaa", "0003cccc"}) {
      char rec[9];
      std::memcpy(rec, r, 9);
      ASSERT_EQ(_vxdbADDREC(dat(), rec, nullptr), VXDBRET_OK);
    }
  }
  void TearDown() override {
    EXPECT_EQ(CLIFIL(&f_), 0);
    EXPECT_EQ(vxdbLogout(h_), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeSession(h_), VXDBRET_OK);
    srv_.reset();
    VxdbWrappers::TearDown();
  }
  int32_t dat() const { return f_.tfilno; }
  int32_t key() const { return f_.tfilno + 1; }
  std::unique_ptr<standin_test::StandIn> srv_;
  VXHANDLE h_ = nullptr;
  ISEG seg_{0, 4, 0};
  IIDX ix_{4, 0, 0, 0, 0, 1, &seg_, nullptr, nullptr, nullptr, nullptr};
  IFIL f_{};
};

TEST_F(VxdbOnFile, KeyMovesAndFinds) {
  struct Case {
    int direction;
    const char *key;
  };
  const Case kMoves[] = {{VXDB_MOVE_FIRST, "0001"}, {VXDB_MOVE_NEXT, "0002"}, {VXDB_MOVE_LAST, "0003"},
                         {VXDB_MOVE_PREV, "0002"}};
  for (const Case &c : kMoves) {
    SCOPED_TRACE(c.direction);
    char k[5] = {0};
    VXOFFSET at = 0;
    ASSERT_EQ(_vxdbMOVKEY(dat(), key(), &at, k, 4, c.direction), VXDBRET_OK);
    EXPECT_STREQ(k, c.key);
    EXPECT_GT(at, 0);
  }
  char k[5] = {0};
  EXPECT_EQ(_vxdbMOVKEY(dat(), key(), nullptr, k, 4, 9), VXDBRET_INTERNAL);
  ASSERT_EQ(_vxdbMOVKEY(dat(), key(), nullptr, k, 4, VXDB_MOVE_LAST), VXDBRET_OK);
  EXPECT_EQ(_vxdbMOVKEY(dat(), key(), nullptr, k, 4, VXDB_MOVE_NEXT), 101);  // none past the last

  struct Find {
    VXFIND_MODE mode;
    const char *target;
    VXDBRET r;
    const char *found;
  };
  const Find kFinds[] = {
      {VXFIND_EQ, "0002", VXDBRET_OK, "0002"}, {VXFIND_GE, "0002", VXDBRET_OK, "0002"},
      {VXFIND_GT, "0002", VXDBRET_OK, "0003"}, {VXFIND_LT, "0002", VXDBRET_OK, "0001"},
      {VXFIND_LE, "0002", VXDBRET_OK, "0002"}, {VXFIND_GT, "0003", 101, ""},
      {VXFIND_EQ, "0009", 101, ""},
  };
  for (const Find &c : kFinds) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.target);
    char target[5], found[5] = {0};
    std::memcpy(target, c.target, 5);
    VXOFFSET at = -7;
    EXPECT_EQ(_vxdbFINDKEY(dat(), key(), target, found, 4, &at, c.mode), c.r);
    if (c.r == VXDBRET_OK) {
      EXPECT_STREQ(found, c.found);
      EXPECT_GT(at, 0);
    } else {
      EXPECT_EQ(at, -7);  // the position only on success
    }
  }
  EXPECT_EQ(_vxdbFINDKEY(dat(), key(), k, k, 4, nullptr, static_cast<VXFIND_MODE>(5)), VXDBRET_INVFIND);
}

TEST_F(VxdbOnFile, CountsPositionsAndSets) {
  int64_t n = 0;
  ASSERT_EQ(_vxdbGetNumberOfRecords(dat(), 0, &n), VXDBRET_OK);
  EXPECT_EQ(n, 3);
  n = 9;
  EXPECT_EQ(_vxdbGetNumberOfRecords(dat(), 1, &n), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(_vxdbGetNumberOfRecords(dat(), 0, nullptr), VXDBRET_NULARG);
  ASSERT_EQ(_vxdbGetNumberOfIndexEntries(key(), &n), VXDBRET_OK);
  EXPECT_EQ(n, 3);
  int32_t count = 0;
  ASSERT_EQ(_vxdbIDXENT(key(), &count), VXDBRET_OK);
  EXPECT_EQ(count, 3);
  char rec[9] = {0};
  VXOFFSET at = 0;
  ASSERT_EQ(_vxdbMOVSET(dat(), key(), const_cast<char *>("0003"), rec, 4, &at, VXDB_MOVE_FIRST, nullptr),
            VXDBRET_OK);
  EXPECT_EQ(std::string(rec, 8), "0003cccc");
  VXOFFSET cur = 0;
  ASSERT_EQ(_vxdbGETCURP(dat(), &cur), VXDBRET_OK);
  EXPECT_EQ(cur, at);
  std::memset(rec, 0, sizeof rec);
  ASSERT_EQ(_vxdbREDIREC(dat(), at, rec), VXDBRET_OK);
  EXPECT_EQ(std::string(rec, 8), "0003cccc");
  int32_t info = -5;
  ASSERT_EQ(_vxdbGETFIL(dat(), 1, &info), VXDBRET_OK);  // the record length of a data file
  EXPECT_GT(info, 0);
  int32_t free_no = -1;
  ASSERT_EQ(_vxdbAVLFILNBR(2, &free_no), VXDBRET_OK);
  EXPECT_GT(free_no, key());
  int32_t errfil = -9;
  char dup[9] = "0001zzzz";
  EXPECT_EQ(_vxdbADDREC(dat(), dup, &errfil), 2);  // the unique index refuses
  EXPECT_EQ(errfil, key());
  EXPECT_EQ(_vxdbISHUGEFILE(dat()), (GETFIL(dat(), 26) & 64) ? 1 : 0);
  EXPECT_EQ(_vxdbPartKeyNo(dat()), -1);
}

TEST_F(VxdbOnFile, PositionsSetAndPartialRewrites) {
  char rec[9] = {0};
  VXOFFSET at = 0;
  ASSERT_EQ(_vxdbFINDKEY(dat(), key(), const_cast<char *>("0002"), nullptr, 0, &at, VXFIND_EQ), VXDBRET_OK);
  ASSERT_EQ(_vxdbSETCURI(dat(), at, nullptr, 0), VXDBRET_OK);
  VXOFFSET cur = 0;
  ASSERT_EQ(_vxdbGETCURP(dat(), &cur), VXDBRET_OK);
  EXPECT_EQ(cur, at);
  ASSERT_EQ(_vxdbREDVREC(dat(), rec, 8), VXDBRET_OK);
  EXPECT_EQ(std::string(rec, 8), "0002bbbb");
  char part[9] = "0002BB";
  int32_t errfil = -9;
  ASSERT_EQ(_vxdbRWTPREC(dat(), part, 6, &errfil), VXDBRET_OK);
  EXPECT_EQ(errfil, -9);  // untouched on success
  ASSERT_EQ(_vxdbREDIREC(dat(), at, rec), VXDBRET_OK);
  EXPECT_EQ(std::string(rec, 8), "0002BBbb");
  XCREblk x{};
  EXPECT_EQ(_vxdbGETXCREBLK(dat(), &x), 408);  // created without extended blocks: none kept
  // No full-text search runs: the engine's refusal comes back as it is.
  int32_t len = 8;
  EXPECT_NE(_vxdbMOVFTS(dat(), rec, nullptr, VXDB_MOVE_FIRST, &len), VXDBRET_OK);
  EXPECT_EQ(_vxdbMOVFTS(dat(), rec, nullptr, 9, &len), VXDBRET_INTERNAL);
}

// The schema's map and names, each in a block of its own (our server keeps
// no field descriptions: mode 4 is refused and passed on).
TEST_F(VxdbOnFile, SchemaInANewBlock) {
  DATOBJ doda[3] = {};
  const char *names[3] = {"code", "text", "more"};
  const UCOUNT types[3] = {144, 144, 51};
  const UCOUNT lens[3] = {4, 2, 4};
  for (int i = 0; i < 3; i++) {
    doda[i].fsymb = const_cast<char *>(names[i]);
    doda[i].ftype = types[i];
    doda[i].flen = lens[i];
  }
  void *block = nullptr;
  int32_t size = -1;
  EXPECT_EQ(_vxdbGETSCHEMANAMES(dat(), &block, &size), 401);  // nothing stored yet
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, -1);
  ASSERT_EQ(PUTDODA(dat(), doda, 3), 0);
  ASSERT_EQ(_vxdbGETSCHEMANAMES(dat(), &block, &size), VXDBRET_OK);
  ASSERT_NE(block, nullptr);
  auto *n = static_cast<unsigned char *>(block);
  EXPECT_EQ(n[0], 6);  // "code" + 2
  EXPECT_STREQ(reinterpret_cast<char *>(n + 1), "code");
  _vxdb_free(block);
  ASSERT_EQ(_vxdbGETSCHEMA(dat(), &block, &size), VXDBRET_OK);
  EXPECT_GE(size, 16);
  _vxdb_free(block);
  // The field list comes from the schema and names stored, each entry's
  // name moved into the new block.
  ASSERT_EQ(_vxdbGETDODA(dat(), &block, &size), VXDBRET_OK);
  auto *e = static_cast<DATOBJ *>(block);
  EXPECT_STREQ(e[0].fsymb, "code");
  EXPECT_EQ(e[2].ftype, 51);
  EXPECT_EQ(e[2].flen, 4);
  EXPECT_EQ(e[3].fsymb, nullptr);
  EXPECT_GT(reinterpret_cast<char *>(e[0].fsymb), static_cast<char *>(block));
  EXPECT_LT(reinterpret_cast<char *>(e[0].fsymb), static_cast<char *>(block) + size);
  _vxdb_free(block);
  EXPECT_EQ(_vxdbGETDODA(dat(), nullptr, &size), 33);
}

}  // namespace
