// Key ranges and the variable-length and partial record calls against
// vexel-standin: a two-segment index walked inside a range both ways,
// the range block's checks, estimates, finds into a buffer too small,
// SETCURI, REDVREC and RWTPREC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

// 12-byte records; one unique index of two 1-byte segments (a letter and
// a digit); mode 0x4 makes the records variable-length.
struct Grid {
  ISEG seg[2]{{0, 1, VXSEG_REGSEG}, {1, 1, VXSEG_REGSEG}};
  IIDX ix{};
  IFIL f{};
  Grid(const char *name, COUNT mode) {
    ix = IIDX{2, 0, 0, 0, 0, 2, seg, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = 12;
    f.dfilmod = mode;
    f.dnumidx = 1;
    f.ix = &ix;
    f.tfilno = -1;
  }
};

class VxStandInRange : public standin_test::LoggedOn {
 protected:
  // Keys A1 ... A9 and B1 ... B9, each record "<key>:rest...".
  FILNO fill(Grid &g) {
    EXPECT_EQ(CREIFILX8(&g.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    for (char l : {'A', 'B'})
      for (char d = '1'; d <= '9'; d++) {
        std::string r = std::string{l, d} + ":rest.....";
        EXPECT_EQ(ADDVREC(g.f.tfilno, &r[0], 12), 0);
      }
    return g.f.tfilno;
  }
  static std::string key_of(const char *buf) { return std::string(buf, 2); }
};

// Equal "A" on the first segment, from "3" to "6" on the second.
TEST_F(VxStandInRange, ARangeOnTwoSegmentsReadsItsKeysBothWays) {
  Grid g("grid1", 0);
  const FILNO dat = fill(g), key = dat + 1;
  int32_t ops[2] = {193, 199};
  ASSERT_EQ(ALCRNG(key, 2, const_cast<char *>("A3"), const_cast<char *>("A6"), ops), 0);
  char buf[12];
  std::vector<std::string> fwd, back;
  for (int16_t e = FRSRNG(key, buf); e == 0; e = NXTRNG(key, buf)) fwd.push_back(key_of(buf));
  EXPECT_EQ(NXTRNG(key, buf), 101);
  for (int16_t e = LSTRNG(key, buf); e == 0; e = PRVRNG(key, buf)) back.push_back(key_of(buf));
  EXPECT_EQ(fwd, (std::vector<std::string>{"A3", "A4", "A5", "A6"}));
  EXPECT_EQ(back, (std::vector<std::string>{"A6", "A5", "A4", "A3"}));
  // the variable forms walk the same keys and tell the length
  VRLEN len = sizeof buf;
  ASSERT_EQ(FRSVRNG(key, buf, &len), 0);
  EXPECT_EQ(key_of(buf), "A3");
  EXPECT_EQ(len, 12);
  len = sizeof buf;
  ASSERT_EQ(LSTVRNG(key, buf, &len), 0);
  EXPECT_EQ(key_of(buf), "A6");
  len = 4;  // too small: the length needed comes back
  EXPECT_EQ(PRVVRNG(key, buf, &len), 938);
  EXPECT_EQ(len, 12);
  // the estimate counts whole keys from the lower to the upper one
  int32_t consec = 0;
  EXPECT_EQ(ESTRNG(key, 0, const_cast<char *>("A3"), const_cast<char *>("B2"), nullptr, &consec), 9);
  EXPECT_EQ(ESTRNG(key, 0, const_cast<char *>("B8"), const_cast<char *>("B9"), nullptr, &consec), 2);
  EXPECT_EQ(ESTRNG(key, 0, const_cast<char *>("B8"), nullptr, nullptr, &consec), 2);  // to the end
  // a failure estimates nothing, the reason in the user error
  EXPECT_EQ(ESTRNG(key, 0, nullptr, const_cast<char *>("B2"), nullptr, &consec), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 749);
  char lo12[12] = "B1", hi12[12] = "B2";  // a data file's "key" is its record length
  EXPECT_EQ(ESTRNG(dat, 0, lo12, hi12, nullptr, &consec), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 48);  // not an index
  // freed, a range read fails; a range of more segments than the index has
  // is refused by the client
  EXPECT_EQ(FRERNG(key), 0);
  EXPECT_EQ(FRSRNG(key, buf), 100);
  int32_t three[3] = {193, 193, 193};
  EXPECT_EQ(ALCRNG(key, 3, const_cast<char *>("A3x"), nullptr, three), 608);
  std::string tr = s_.trace();
  EXPECT_NE(tr.find("fn=393 "), std::string::npos) << tr;
}

// A server whose attributes have 0x200 takes the operators as 4-byte
// words, in either byte order.
TEST(VxStandInRangeWide, OperatorsTravelAsWordsWhenTheServerSaysSo) {
  for (const char *flavour : {"2", "1"}) {
    SCOPED_TRACE(flavour);
    StandIn s({"--attributes", "0x1081248", "--flavour", flavour});
    std::string name = s.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
    Grid g("wide", 0);
    ASSERT_EQ(CREIFILX8(&g.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    const FILNO dat = g.f.tfilno, key = dat + 1;
    for (const char *k : {"A1", "A2", "A3", "B2"}) {
      std::string r = std::string(k) + ":rest.....";
      ASSERT_EQ(ADDREC(dat, &r[0]), 0);
    }
    int32_t ops[2] = {193, 196};
    ASSERT_EQ(ALCRNG(key, 2, const_cast<char *>("A2"), nullptr, ops), 0);
    std::string got;
    char buf[12];
    for (int16_t e = FRSRNG(key, buf); e == 0; e = NXTRNG(key, buf)) got += std::string(buf, 2) + " ";
    EXPECT_EQ(got, "A1 A2 ");
    std::string tr = s.trace();
    size_t at = tr.find(" md=20 ");
    ASSERT_NE(at, std::string::npos);
    // the first word is 193 in the connection's order
    const char *want = std::string(flavour) == "1" ? "data=000000c1000000c4" : "data=c1000000c4000000";
    EXPECT_NE(tr.find(want, tr.rfind('\n', at)), std::string::npos) << tr.substr(tr.rfind('\n', at), 200);
    STPUSR();
    vxThrdTerm();
  }
}

// Each single comparison and pair on the second segment, the first equal "B".
TEST_F(VxStandInRange, EveryCriterionCodeSelectsItsKeys) {
  Grid g("grid2", 0);
  const FILNO dat = fill(g), key = dat + 1;
  struct Case {
    int32_t op;
    char lo, hi;
    const char *want;  // the digits read, in index order
  };
  const Case kCases[] = {
      {38, '5', ' ', "12346789"}, {69, '5', ' ', "1234"}, {130, '5', ' ', "6789"},
      {193, '5', ' ', "5"},       {195, '5', ' ', "56789"}, {196, '5', ' ', "12345"},
      {10, '3', '6', "45"},       {72, '3', '6', "345"},  {137, '3', '6', "456"},
      {199, '3', '6', "3456"},    {43, '3', '1', "2"},     {63, '8', '9', "89"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.op);
    int32_t ops[2] = {193, c.op};
    char lo[2] = {'B', c.lo}, hi[2] = {'B', c.hi};
    ASSERT_EQ(ALCRNG(key, 2, lo, hi, ops), 0);
    std::string got;
    char buf[12];
    for (int16_t e = FRSRNG(key, buf); e == 0; e = NXTRNG(key, buf)) {
      EXPECT_EQ(buf[0], 'B');
      got += buf[1];
    }
    EXPECT_EQ(got, c.want);
  }
}

// The server checks the block itself (sent here past the client's own
// checks): nothing is kept when it does not fit the index or the request.
TEST_F(VxStandInRange, ABlockThatDoesNotFitIsRefusedAndTheOldRangeStays) {
  Grid g("grid3", 0);
  const FILNO dat = fill(g), key = dat + 1;
  int32_t ops[2] = {193, 193};
  ASSERT_EQ(ALCRNG(key, 2, const_cast<char *>("B7"), nullptr, ops), 0);
  struct Case {
    const char *what;
    int32_t segs;
    std::string block;
    int32_t want;
  };
  const Case kCases[] = {
      {"three segments", 3, std::string("\xC1\xC1\xC1" "AAABBB", 9), 608},
      {"no segment", 0, std::string(""), 608},
      {"values short by one", 2, std::string("\xC1\xC1" "A1A", 5), 749},
      {"values long by one", 2, std::string("\xC1\xC1" "A1A11", 7), 749},
      {"no criterion", 2, std::string("\x63\xC1" "A1A1", 6), 749},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string b = c.block;
    sepblk blk = {1, c.segs, (int32_t)b.size(), key};
    EXPECT_EQ(vxSEPLNG(20, &blk, b.empty() ? nullptr : &b[0], nullptr), c.want);
    char buf[12];
    ASSERT_EQ(FRSRNG(key, buf), 0);  // the range before still holds
    EXPECT_EQ(key_of(buf), "B7");
  }
}

// A buffer too small for a variable-length find answers 938 and the
// length, whatever the find; the record read in full after.
TEST_F(VxStandInRange, VariableFindsIntoASmallBufferTellTheLength) {
  Grid g("grid4", 0x4);
  const FILNO dat = fill(g), key = dat + 1;
  struct Case {
    const char *what;
    int16_t (*find)(FILNO, void *, VRLEN *);
    const char *want;
  };
  static const char kT[] = "B5";
  const Case kCases[] = {
      {"EQLVREC", [](FILNO k, void *b, VRLEN *l) { return EQLVREC(k, const_cast<char *>(kT), b, l); }, "B5"},
      {"GTEVREC", [](FILNO k, void *b, VRLEN *l) { return GTEVREC(k, const_cast<char *>(kT), b, l); }, "B5"},
      {"GTVREC", [](FILNO k, void *b, VRLEN *l) { return GTVREC(k, const_cast<char *>(kT), b, l); }, "B6"},
      {"LTEVREC", [](FILNO k, void *b, VRLEN *l) { return LTEVREC(k, const_cast<char *>(kT), b, l); }, "B5"},
      {"LTVREC", [](FILNO k, void *b, VRLEN *l) { return LTVREC(k, const_cast<char *>(kT), b, l); }, "B4"},
      {"FRSVREC", [](FILNO k, void *b, VRLEN *l) { return FRSVREC(k, b, l); }, "A1"},
      {"LSTVREC", [](FILNO k, void *b, VRLEN *l) { return LSTVREC(k, b, l); }, "B9"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    char buf[32] = {};
    VRLEN len = 3;
    EXPECT_EQ(c.find(key, buf, &len), 938);
    EXPECT_EQ(len, 12);
    len = sizeof buf;
    ASSERT_EQ(c.find(key, buf, &len), 0);
    EXPECT_EQ(len, 12);
    EXPECT_EQ(key_of(buf), c.want);
  }
  // A move into a small buffer tells the length and stays where it was:
  // the same move with room reads the record that did not fit.
  struct Move {
    const char *what;
    int16_t (*start)(FILNO, void *, VRLEN *), (*step)(FILNO, void *, VRLEN *);
    const char *want;
  };
  const Move kMoves[] = {
      {"next", [](FILNO k, void *b, VRLEN *l) { return FRSVREC(k, b, l); },
       [](FILNO k, void *b, VRLEN *l) { return NXTVREC(k, b, l); }, "A2"},
      {"previous", [](FILNO k, void *b, VRLEN *l) { return LSTVREC(k, b, l); },
       [](FILNO k, void *b, VRLEN *l) { return PRVVREC(k, b, l); }, "B8"},
  };
  for (const Move &m : kMoves) {
    SCOPED_TRACE(m.what);
    char buf[32];
    VRLEN len = sizeof buf;
    ASSERT_EQ(m.start(key, buf, &len), 0);
    len = 3;
    EXPECT_EQ(m.step(key, buf, &len), 938);
    EXPECT_EQ(len, 12);
    len = sizeof buf;
    ASSERT_EQ(m.step(key, buf, &len), 0);
    EXPECT_EQ(key_of(buf), m.want);
  }
}

TEST_F(VxStandInRange, SetcuriRedvrecAndRwtprec) {
  Grid g("grid5", 0x4);
  const FILNO dat = fill(g), key = dat + 1;
  char buf[32];
  ASSERT_EQ(EQLREC(key, const_cast<char *>("B3"), buf), 0);
  const LONG b3 = GETCURP(dat);
  ASSERT_EQ(FRSREC(key, buf), 0);
  // without an image (1860), then with one (1856): the position is current
  // and the index goes on from its record
  ASSERT_EQ(SETCURI(dat, b3, nullptr, 0), 0);
  EXPECT_EQ(GETCURP(dat), b3);
  ASSERT_EQ(NXTREC(key, buf), 0);
  EXPECT_EQ(key_of(buf), "B4");
  std::string img = "B3:rest.....";
  ASSERT_EQ(SETCURI(dat, b3, &img[0], 12), 0);
  EXPECT_EQ(GETCURP(dat), b3);
  ASSERT_EQ(PRVREC(key, buf), 0);
  EXPECT_EQ(key_of(buf), "B2");
  EXPECT_EQ(SETCURI(dat, 999999, nullptr, 0), 100);
  std::string tr = s_.trace();
  EXPECT_NE(tr.find("fn=1860 "), std::string::npos);
  EXPECT_NE(tr.find("fn=1856 "), std::string::npos);
  // REDVREC: the current record (B2 now) again, 153 into less room
  char small[4];
  EXPECT_EQ(REDVREC(dat, small, 4), 153);
  std::memset(buf, 0, sizeof buf);
  ASSERT_EQ(REDVREC(dat, buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf, 12), "B2:rest.....");
  // RWTPREC: the first bytes replaced, the rest kept
  ASSERT_EQ(RWTPREC(dat, const_cast<char *>("B2:NEW"), 6), 0);
  VRLEN len = sizeof buf;
  ASSERT_EQ(EQLVREC(key, const_cast<char *>("B2"), buf, &len), 0);
  EXPECT_EQ(len, 12);
  EXPECT_EQ(std::string(buf, 12), "B2:NEWt.....");
}

}  // namespace
