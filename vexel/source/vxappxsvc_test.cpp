// The later extended services and the rebuild family over the test pipe:
// what their requests carry in both byte orders, the encrypted names, the
// progress loop of a rebuild and the refusals before sending.
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxifil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vxtestpipe.h"

namespace {

using namespace vxtest;

constexpr size_t kData = 64;  // the request's data after the 16-byte head and the long block

class VxServices : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe_now = &pipe;
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    auto *q = static_cast<lqmsg *>(calloc(1, sizeof(lqmsg)));
    q->lcommcmds = &kPipeOps;
    q->lhdl = 1;
    q->lsize = 4096;
    g->svxlqmsg = q;
    g->svxusrbuf = calloc(1, 4096);
    g->svxusrlen = 4096;
    g->svxsrvlen = 1 << 20;
    g->svxhugflg = 1, g->svxreqsiz = 48, g->svxrspsiz = 56, g->svxinpoff = 64, g->svxoutoff = 72;
    g->svxsrvopt = 0x40;
    g->svxsrbytatr = 0x8 | 0x8000;  // encrypted blocks, system queues and notifications
    g->svxisam_flg = 1;
    g->svx_mxfil = 35;
    g->shlocl = calloc(35, 32);
    g->shauxl = calloc(35, 64);
  }
  void TearDown() override {
    g->svxsflvr[0] = 0;
    int32_t none = 0;
    pipe.replies.clear();
    pipe.replies.push_back(Reply(8202, 0));
    vexel(8202, 0, nullptr, &none, nullptr, nullptr, 0);  // STPUSR releases everything
    g->srblcbfnc = nullptr;
    vxThrdTerm();
  }
  // A reply in the server's order (big: most significant byte first).
  Bytes Reply(int16_t fn, int16_t err, const std::string &data = "", int32_t qbrv = 0, int32_t lg = 0,
              bool big = false) {
    Bytes m(72 + data.size(), 0);
    put16(m, 16, (uint16_t)fn, big);
    put32(m, 16 + 4, (uint32_t)lg, big);
    put32(m, 16 + 8, (uint32_t)qbrv, big);
    put32(m, 16 + 16, (uint32_t)data.size(), big);
    put16(m, 16 + 22, (uint16_t)err, big);
    put32(m, 16 + 32, (uint32_t)-1, big);
    std::memcpy(m.data() + 72, data.data(), data.size());
    return m;
  }
  Bytes Data(size_t i = 0) const {
    const Bytes &m = pipe.sent.at(i);
    return Bytes(m.begin() + (long)kData, m.end());
  }
  Pipe pipe;
  vxgvars *g = nullptr;
};

Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back((unsigned char)x);
  return b;
}

// The packed requests of the services whose blocks the client builds, in
// the client's order and turned for a server of the other order.
TEST_F(VxServices, RequestsAreBuiltInTheServersOrder) {
  struct Case {
    const char *what;
    int16_t sub;
    int (*call)();
    Bytes little, big;  // the data sent
  };
  static const Case kCases[] = {
      {"vxNotify", 19, [] { return (int)vxNotify(1, 2, 3, 4, 5); },
       bytes({1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}),
       bytes({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 5})},
      {"vxFILELIST", 80,
       [] {
         int32_t v = 7, m = 8;
         return (int)vxFILELIST("ab", &v, &m, nullptr, 9, 10);
       },
       bytes({1, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, 'a', 'b', 0}),
       bytes({0, 1, 0, 0, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 10, 'a', 'b', 0})},
      {"vxPlugin", 87,
       [] {
         char out[8];
         int32_t n = 8;
         return (int)vxPlugin(vxPLUGIN_CALL, "x", out, &n);
       },
       bytes({1, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 'x', 0}),
       bytes({0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 0, 'x', 0})},
      {"vxMEMSTAT 4", 54, [] { return (int)vxMEMSTAT(4, const_cast<char *>("mem")); }, bytes({'m', 'e', 'm', 0}),
       bytes({'m', 'e', 'm', 0})},
      {"vxSETCOMPRESS", 55, [] { return (int)vxSETCOMPRESS(1, 2, "lz", "AB", 2); },
       bytes({'l', 'z', 0, 'A', 'B'}), bytes({'l', 'z', 0, 'A', 'B'})},
      {"FreeFTSearch", 63, [] { return (int)FreeFTSearch(6); },
       bytes({1, 0, 3, 0, 8, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0}),
       bytes({0, 1, 0, 3, 0, 0, 0, 8, 0, 1, 0, 0, 0, 0, 0, 6})},
      {"XFMKSEGDEF", 3, [] { return (int)XFMKSEGDEF(4, const_cast<char *>("abcdef"), 3, 2, nullptr, 0); },
       bytes({'a', 'b', 'c'}), bytes({'a', 'b', 'c'})},
  };
  for (bool big : {false, true}) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (big ? " (other order)" : ""));
      g->svxsflvr[0] = big ? 1 : 0;
      pipe.sent.clear();
      pipe.replies.push_back(Reply(9899, 0, "", 0, 0, big));
      c.call();
      ASSERT_EQ(pipe.sent.size(), 1u);
      EXPECT_EQ(Data(), big ? c.big : c.little);
      const Bytes &m = pipe.sent[0];
      EXPECT_EQ(big ? (m[16 + 16] << 8 | m[16 + 17]) : le16(m, 16 + 16), c.sub);
    }
  }
}

// File names with a password travel encrypted (the wrapped block's mode
// byte 2), without one in the plain wrapping (1); no name is 130 before
// anything is sent.
TEST_F(VxServices, NamesWithAPasswordTravelEncrypted) {
  struct Case {
    int32_t (*call)(const char *, const char *);
    const char *name, *word;
    int32_t want;
    int mode;  // the first data byte, 0: nothing sent
  };
  const Case kCases[] = {{vxCLSNAM, "data.dat", "pw", 0, 2},  {vxCLSNAM, "data.dat", nullptr, 0, 1},
                         {vxCLSNAM, nullptr, "pw", 130, 0},   {vxUPDTICU, "data.dat", "pw", 0, 2},
                         {vxUPDTICU, "data.dat", "", 0, 1},  {vxUPDTICU, nullptr, nullptr, 130, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + "/" + (c.word ? c.word : "(null)"));
    pipe.sent.clear();
    pipe.replies.clear();
    pipe.replies.push_back(Reply(9899, 0));
    EXPECT_EQ(c.call(c.name, c.word), c.want);
    if (!c.mode) {
      EXPECT_TRUE(pipe.sent.empty());
      EXPECT_EQ(g->suerr_cod, 130);
      continue;
    }
    ASSERT_EQ(pipe.sent.size(), 1u);
    Bytes d = Data();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0], c.mode);
    std::string plain(c.name);
    if (c.mode == 1) EXPECT_EQ(std::string((const char *)d.data() + 1, plain.size()), plain);
    else EXPECT_EQ(std::string((const char *)d.data(), d.size()).find("data.dat"), std::string::npos);
  }
}

// Refusals before anything is sent, and mode 2 of the master control,
// which keeps the callback and sends nothing.
TEST_F(VxServices, ArgumentsAreCheckedBeforeSending) {
  int64_t a = 0;
  char out[8];
  int32_t len = 8;
  struct Case {
    const char *what;
    int32_t got, want;
  };
  const Case kCases[] = {
      {"vxSETCOMPRESS attributes of no length", vxSETCOMPRESS(1, 1, "lz", "A", 0), 946},
      {"vxGetAccountExpirationTime no user", vxGetAccountExpirationTime(nullptr, &a, &a), 540},
      {"vxGetAccountExpirationTime nothing asked", vxGetAccountExpirationTime("u", nullptr, nullptr), 540},
      {"vxFILWCD no name", vxFILWCD(nullptr, 1, out, &len), 540},
      {"vxFILELIST no name", vxFILELIST(nullptr, nullptr, nullptr, nullptr, 0, 0), 540},
      {"AllocFTSearch no query", AllocFTSearch(1, 1, nullptr, 0, nullptr), 540},
      {"FirstInFT no length", FirstInFT(1, out, nullptr), 540},
      {"UpdateRecordOffsetForKey outside the table", UpdateRecordOffsetForKey(99, out, 1), 22},
      {"vxReplMasterControl 2", vxReplMasterControl(2, (void *)&a), 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_TRUE(pipe.sent.empty());
  EXPECT_EQ(g->svxlshfnc, (void *)&a);
  g->svxlshfnc = nullptr;
}

// A full-text move reads the record into the move block's buffer and
// gives its length; a start receives the query's error part.
TEST_F(VxServices, FullTextMovesAndStartsFillTheirBlocks) {
  char rec[16];
  std::memset(rec, 'x', sizeof rec);
  int32_t len = sizeof rec;
  pipe.replies.push_back(Reply(9899, 0, "RECORD"));
  EXPECT_EQ(NextInFT(3, rec, &len), 0);
  EXPECT_EQ(std::string(rec, 6), "RECORD");
  EXPECT_EQ(len, 6);
  Bytes d = Data();
  // head (version 1, operation 4, the block's size), then version,
  // direction 3, file 3 and the room
  EXPECT_EQ(d, bytes({1, 0, 4, 0, 24, 0, 0, 0, 1, 0, 3, 0, 3, 0, 0, 0, 16, 0, 0, 0}));
  pipe.sent.clear();
  std::string err(8, 0);
  err[0] = 5, err[4] = 9;
  pipe.replies.push_back(Reply(9899, 0, err));
  ftserrinf e{-1, -1};
  EXPECT_EQ(AllocFTSearch(3, 2, "word", 1, &e), 0);
  EXPECT_EQ(e.errtype, 5);
  EXPECT_EQ(e.position, 9);
  EXPECT_EQ(Data(), bytes({1, 0, 2, 0, 32, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 'w', 'o', 'r',
                           'd', 0}));
}

Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes text(const std::string &t) {  // a text with its terminator
  Bytes b(t.begin(), t.end());
  b.push_back(0);
  return b;
}
int32_t full_text(int16_t op, void *rec, int32_t size, int16_t verson = 1) {
  ftsprm p{verson, op, size, rec};
  return vxFullText(&p);
}

// The full-text operations whose records the record API fills: their
// packed requests in both orders (the head, then the numbers at the
// offsets the records keep them, the texts with their terminators), and
// the checks that refuse a request before anything is sent. The expected
// bytes follow the records' layouts in vxext.h; pads travel as zeros.
TEST_F(VxServices, FullTextRecordsTravelInTheServersOrder) {
  struct Case {
    const char *what;
    int32_t (*call)();
    int32_t want;       // 0: sent, with these bytes; else refused, nothing sent
    Bytes little, big;  // the data sent
  };
  static char room[32];
  static int32_t len, neg;
  static const char *oldn[2] = {"a", "bc"}, *newn[2] = {"x", "yz"}, *gap[2] = {"x", nullptr};
  static const FTSCRE cre{1, 0x77, -1, 5, 11, 2, 7, "P|"};
  static const FTSDEL del{1, 0, 0, 9, 0x201, "", "dir", "tab"};
  static const FTSDCT dct{1, 0, 4, "ftd", "dict", room, &len};
  static const FTSREN ren{3, 2, 0, "p", "t", "nt", oldn, newn};
  const Case kCases[] = {
      {"create", [] { FTSCRE k = cre; return full_text(1, &k, sizeof k); }, 0,
       bytes({1, 0, 1, 0, 32, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0}) +
           text("P|"),
       bytes({0, 1, 0, 1, 0, 0, 0, 32, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0, 0, 0, 2, 0, 0, 0, 7}) +
           text("P|")},
      {"create, a block larger than the record", [] { FTSCRE k = cre; return full_text(1, &k, 40); }, 0,
       bytes({1, 0, 1, 0, 40, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0}) +
           text("P|"),
       bytes({0, 1, 0, 1, 0, 0, 0, 40, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 11, 0, 0, 0, 2, 0, 0, 0, 7}) +
           text("P|")},
      {"delete, every index", [] { FTSDEL k = del; return full_text(5, &k, sizeof k); }, 0,
       bytes({1, 0, 5, 0, 40, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 2, 0, 0}) + text("") + text("dir") +
           text("tab"),
       bytes({0, 1, 0, 5, 0, 0, 0, 40, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 2, 1}) + text("") + text("dir") +
           text("tab")},
      {"dictionary", [] { FTSDCT k = dct; len = 32; return full_text(6, &k, sizeof k); }, 0,
       bytes({1, 0, 6, 0, 40, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0}) + text("ftd") + text("dict") + bytes({32, 0, 0, 0}),
       bytes({0, 1, 0, 6, 0, 0, 0, 40, 0, 1, 0, 0, 0, 0, 0, 4}) + text("ftd") + text("dict") + bytes({0, 0, 0, 32})},
      {"rename", [] { FTSREN k = ren; return full_text(7, &k, sizeof k); }, 0,
       bytes({1, 0, 7, 0, 48, 0, 0, 0, 3, 0, 2, 0}) + text("p") + text("t") + text("nt") + bytes({10, 0, 0, 0}) +
           text("a") + text("bc") + text("x") + text("yz"),
       bytes({0, 1, 0, 7, 0, 0, 0, 48, 0, 3, 0, 2}) + text("p") + text("t") + text("nt") + bytes({0, 0, 0, 10}) +
           text("a") + text("bc") + text("x") + text("yz")},
      {"rename, no entries", [] { FTSREN k = ren; k.count = 0; return full_text(7, &k, sizeof k); }, 0,
       bytes({1, 0, 7, 0, 48, 0, 0, 0, 3, 0, 0, 0}) + text("p") + text("t") + text("nt") + bytes({0, 0, 0, 0}),
       bytes({0, 1, 0, 7, 0, 0, 0, 48, 0, 3, 0, 0}) + text("p") + text("t") + text("nt") + bytes({0, 0, 0, 0})},
      // refusals: the control block, then each record's version, size and references
      {"control block of version 2", [] { FTSCRE k = cre; return full_text(1, &k, sizeof k, 2); }, 43, {}, {}},
      {"unknown operation", [] { FTSCRE k = cre; return full_text(8, &k, sizeof k); }, 446, {}, {}},
      {"no record", [] { return full_text(1, nullptr, 32); }, 540, {}, {}},
      {"create of version 2", [] { FTSCRE k = cre; k.verson = 2; return full_text(1, &k, sizeof k); }, 43, {}, {}},
      {"create, block too small", [] { FTSCRE k = cre; return full_text(1, &k, sizeof k - 1); }, 153, {}, {}},
      {"create without a text", [] { FTSCRE k = cre; k.params = nullptr; return full_text(1, &k, sizeof k); },
       540, {}, {}},
      {"delete of version 3", [] { FTSDEL k = del; k.verson = 3; return full_text(5, &k, sizeof k); }, 43, {}, {}},
      {"delete, block too small", [] { FTSDEL k = del; return full_text(5, &k, 32); }, 153, {}, {}},
      {"delete without an index name", [] { FTSDEL k = del; k.idxnam = nullptr; return full_text(5, &k, sizeof k); },
       540, {}, {}},
      {"delete without a table", [] { FTSDEL k = del; k.tblnam = nullptr; return full_text(5, &k, sizeof k); },
       540, {}, {}},
      {"dictionary, block too small", [] { FTSDCT k = dct; return full_text(6, &k, sizeof k - 8); }, 153, {}, {}},
      {"dictionary without a path", [] { FTSDCT k = dct; k.dctpath = nullptr; return full_text(6, &k, sizeof k); },
       540, {}, {}},
      {"dictionary without a buffer", [] { FTSDCT k = dct; k.buffer = nullptr; return full_text(6, &k, sizeof k); },
       540, {}, {}},
      {"dictionary without a length", [] { FTSDCT k = dct; k.plen = nullptr; return full_text(6, &k, sizeof k); },
       540, {}, {}},
      {"dictionary, negative room", [] { FTSDCT k = dct; neg = -1; k.plen = &neg; return full_text(6, &k, sizeof k); },
       634, {}, {}},
      {"rename of version 1", [] { FTSREN k = ren; k.verson = 1; return full_text(7, &k, sizeof k); }, 43, {}, {}},
      {"rename, block too small", [] { FTSREN k = ren; return full_text(7, &k, 40); }, 153, {}, {}},
      {"rename, negative count", [] { FTSREN k = ren; k.count = -1; return full_text(7, &k, sizeof k); }, 634, {},
       {}},
      {"rename without new names", [] { FTSREN k = ren; k.newnames = nullptr; return full_text(7, &k, sizeof k); },
       540, {}, {}},
      {"rename, a new name missing", [] { FTSREN k = ren; k.newnames = gap; return full_text(7, &k, sizeof k); },
       540, {}, {}},
      {"rename without the new data file", [] { FTSREN k = ren; k.newdatnam = nullptr; return full_text(7, &k, sizeof k); },
       540, {}, {}},
      {"rename, names past what a request carries",
       [] {
         // 32767 pairs of 40000-character names: more than 2 GiB in all
         static const std::string longname(40000, 'n');
         static std::vector<const char *> names(32767, longname.c_str());
         FTSREN k = ren;
         k.count = 32767, k.oldnames = names.data(), k.newnames = names.data();
         return full_text(7, &k, sizeof k);
       },
       749, {}, {}},
  };
  for (bool big : {false, true}) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (big ? " (other order)" : ""));
      g->svxsflvr[0] = big ? 1 : 0;
      pipe.sent.clear();
      pipe.replies.clear();
      pipe.replies.push_back(Reply(9899, 0, "", 0, 0, big));
      EXPECT_EQ(c.call(), c.want);
      if (c.want) {
        EXPECT_TRUE(pipe.sent.empty());
        EXPECT_EQ(g->suerr_cod, c.want);
        continue;
      }
      ASSERT_EQ(pipe.sent.size(), 1u);
      EXPECT_EQ(Data(), big ? c.big : c.little);
      const Bytes &m = pipe.sent[0];
      EXPECT_EQ(big ? (m[16 + 16] << 8 | m[16 + 17]) : le16(m, 16 + 16), 63);
    }
  }
}

// A dictionary definition lands in the record's buffer; its length comes
// back, and on 153 the room the definition needs (the request named the
// room, so the reply never carries more). Another error leaves the length
// alone.
TEST_F(VxServices, DictionaryDefinitionsComeBackWithTheirLength) {
  struct Case {
    const char *what;
    int16_t err;
    std::string data;
    int32_t size;  // the reply's size value
    int32_t room;
    int32_t want, wantlen;
    std::string wantbuf;
  };
  const Case kCases[] = {
      {"read", 0, "0002|dict|", 10, 16, 0, 10, "0002|dict|......"},
      {"too small: the room it needs", 153, "", 300, 4, 153, 300, "................"},
      {"another error", 408, "", 300, 4, 408, 4, "................"},
  };
  for (bool big : {false, true}) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (big ? " (other order)" : ""));
      g->svxsflvr[0] = big ? 1 : 0;
      pipe.sent.clear();
      pipe.replies.clear();
      Bytes r = Reply(9899, c.err, c.data, 0, 0, big);
      put32(r, 16 + 16, (uint32_t)c.size, big);
      pipe.replies.push_back(r);
      char buf[16];
      std::memset(buf, '.', sizeof buf);
      int32_t len = c.room;
      FTSDCT k{1, 0, -1, "ftd", "dict", buf, &len};
      EXPECT_EQ(full_text(6, &k, sizeof k), c.want);
      EXPECT_EQ(len, c.wantlen);
      EXPECT_EQ(std::string(buf, sizeof buf), c.wantbuf);
      ASSERT_EQ(pipe.sent.size(), 1u);
    }
  }
}

int g_progress = 0;
std::vector<std::string> g_texts;
std::vector<int32_t> g_values;
std::vector<Bytes> g_status;
int32_t progress(int32_t value, int32_t kind, const char *text) {
  g_progress++;
  g_texts.push_back(text);
  g_values.push_back(value);
  g_values.push_back(kind);
  auto *st = static_cast<unsigned char *>(GETCBRBLST());
  g_status.push_back(st ? Bytes(st, st + 12) : Bytes());
  return 0;
}

struct Set {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  Set() {
    f.pfilnam = const_cast<char *>("big");
    f.dfilno = -1, f.dreclen = 40, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  }
};

// The rebuild's progress replies go to the callback with their texts, the
// status after a 109 text into the progress block, and each next request
// carries the block's word at offset 8; the block is gone afterwards.
TEST_F(VxServices, RebuildProgressReachesTheCallback) {
  g_progress = 0, g_texts.clear(), g_values.clear(), g_status.clear();
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "other order" : "client's order");
    g_progress = 0, g_texts.clear(), g_values.clear(), g_status.clear();
    g->svxsflvr[0] = big ? 1 : 0;
    g->srblcbfnc = (void *)progress;
    pipe.sent.clear();
    pipe.replies.clear();
    std::string status(12, 0);
    Bytes st(12, 0);
    put32(st, 0, 12, big), put32(st, 4, 300, big), put16(st, 8, 77, big);
    status.assign(st.begin(), st.end());
    pipe.replies.push_back(Reply(8542, 0, std::string("sorting\0", 8), 5, 40, big));
    pipe.replies.push_back(Reply(8542, 0, std::string("keys\0", 5) + status, 109, 80, big));
    pipe.replies.push_back(Reply(8542, 0, "", 0, 0, big));
    Set s;
    EXPECT_EQ(RBLIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(g_progress, 2);
    EXPECT_EQ(g_texts, (std::vector<std::string>{"sorting", "keys"}));
    EXPECT_EQ(g_values, (std::vector<int32_t>{40, 5, 80, 109}));
    ASSERT_EQ(g_status.size(), 2u);
    EXPECT_EQ(le32(g_status[1], 0), 12u);  // in the client's order
    EXPECT_EQ(le32(g_status[1], 4), 300u);
    EXPECT_EQ(le16(g_status[1], 8), 77);
    ASSERT_EQ(pipe.sent.size(), 3u);
    auto word = [big](const Bytes &m, size_t at) { return big ? be32(m, at) : le32(m, at); };
    auto half = [big](const Bytes &m, size_t at) { return big ? (uint16_t)(m[at] << 8 | m[at + 1]) : le16(m, at); };
    EXPECT_TRUE(half(pipe.sent[0], 16 + 18) & 0x4000) << "the version tells the server of the callback";
    EXPECT_EQ(word(pipe.sent[1], 16 + 4), 0u);   // the block's word before any status
    EXPECT_EQ(word(pipe.sent[2], 16 + 4), 77u);  // after the 109 status
    EXPECT_EQ(GETCBRBLST(), nullptr);
  }
  // without a callback: one request, no progress block, no version bit
  g->srblcbfnc = nullptr;
  g->svxsflvr[0] = 0;
  pipe.sent.clear();
  pipe.replies.clear();
  pipe.replies.push_back(Reply(8549, 0));
  Set s;
  EXPECT_EQ(CMPIFILX(&s.f, nullptr, nullptr, 0, nullptr, nullptr), 0);
  ASSERT_EQ(pipe.sent.size(), 1u);
  EXPECT_FALSE(le16(pipe.sent[0], 16 + 18) & 0x4000);
}

// A rebuild of a set numbered below -1 (without 0x4000) needs the
// server's attribute 0x2.
TEST_F(VxServices, RebuildOfANegativeSetNeedsTheServersAttribute) {
  Set s;
  s.f.tfilno = -0x4001;
  EXPECT_EQ(RBLIFILX(&s.f, nullptr, nullptr, 0, nullptr, nullptr), 943);
  EXPECT_EQ(CMPIFIL(&s.f), 943);
  EXPECT_TRUE(pipe.sent.empty());
  g->svxsrbytatr |= 0x2;
  pipe.replies.push_back(Reply(8542, 0));
  EXPECT_EQ(RBLIFIL(&s.f), 0);
  EXPECT_EQ(pipe.sent.size(), 1u);
}

}  // namespace
