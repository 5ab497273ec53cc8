// The key-level calls against vexel-standin: keys found with their record
// positions in both kinds of index, entries added and deleted alone,
// counts, offsets and the current key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsess.h"
#include "vexel/vxset.h"

namespace {

using standin_test::StandIn;

class VxStandInKeys : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

// 40-byte records: index 0 unique on bytes 0-3; index 1 with duplicates
// on bytes 4-7, its key 8 bytes long (4 of them the position).
struct Keys {
  ISEG s0{0, 4, VXSEG_REGSEG}, s1{4, 4, VXSEG_REGSEG};
  IIDX ix[2]{};
  IFIL f{};
  Keys() {
    ix[0] = IIDX{4, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    ix[1] = IIDX{8, 0, 1, 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>("keys");
    f.dfilno = -1;
    f.dreclen = 40;
    f.dnumidx = 2;
    f.ix = ix;
    f.tfilno = -1;
  }
};

std::string key(const unsigned char *k, size_t n) { return std::string(reinterpret_cast<const char *>(k), n); }

TEST_F(VxStandInKeys, KeysPositionsEntriesAndCounts) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Keys k;
  ASSERT_EQ(CREIFILX8(&k.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = k.f.tfilno, k0 = dat + 1, k1 = dat + 2;
  std::vector<LONG> pos;
  for (const char *r : {"A001XX", "A002YY", "A003XX"}) {
    std::string b(40, ' ');
    std::memcpy(&b[0], r, 6);
    ASSERT_EQ(ADDREC(dat, &b[0]), 0);
    pos.push_back(GETCURP(dat));
  }
  EXPECT_EQ(IDXENT(k0), 3);
  EXPECT_EQ(IDXENT(k1), 3);
  EXPECT_EQ(vxDISTINCTest(k1), 2);

  unsigned char v[8];
  EXPECT_EQ(EQLKEY(k0, const_cast<char *>("A002")), pos[1]);
  EXPECT_EQ(EQLKEY(k0, const_cast<char *>("A009")), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 101);
  struct Case {
    const char *what;
    LONG (*call)(FILNO, void *, void *);
    const char *target;
    int at;  // the record found, -1 none
  } const kCases[] = {
      {"GTEKEY between", GTEKEY, "A000", 0}, {"GTEKEY equal", GTEKEY, "A002", 1},
      {"GTKEY equal", GTKEY, "A002", 2},      {"LTKEY", LTKEY, "A002", 0},
      {"LTEKEY equal", LTEKEY, "A002", 1},    {"GTKEY past the end", GTKEY, "A003", -1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    std::memset(v, '.', sizeof v);
    std::string tk(c.target);
    tk.resize(4, ' ');
    LONG got = c.call(k0, &tk[0], v);
    if (c.at < 0) {
      EXPECT_EQ(got, 0);
      continue;
    }
    EXPECT_EQ(got, pos[(size_t)c.at]);
    EXPECT_EQ(key(v, 4), std::string("A00") + char('1' + c.at));
  }

  // Index 1 order: XX (first), XX (third), YY; the keys carry their
  // positions after the key part.
  std::vector<LONG> order;
  for (LONG p = FRSKEY(k1, v); p; p = NXTKEY(k1, v)) {
    order.push_back(p);
    EXPECT_EQ(v[7], (unsigned char)p);
  }
  EXPECT_EQ(order, (std::vector<LONG>{pos[0], pos[2], pos[1]}));
  EXPECT_EQ(LSTKEY(k1, v), pos[1]);
  EXPECT_EQ(key(v, 4), "YY  ");
  EXPECT_EQ(PRVKEY(k1, v), pos[2]);
  // Two entries after the first not below A001; the current key.
  EXPECT_EQ(ORDKEY(k0, const_cast<char *>("A001"), 2, v), pos[2]);
  unsigned char cur[8] = {};
  VRLEN len = 0;
  EXPECT_EQ(GETCURK(k0, cur, &len), cur);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(key(cur, 4), "A003");
  EXPECT_EQ(ORDKEY(k0, const_cast<char *>("A003"), -1, v), pos[1]);

  // Entries alone: added, refused twice on the unique index, deleted.
  EXPECT_EQ(ADDKEY(k0, const_cast<char *>("Z999"), pos[0], 0), 0);
  EXPECT_EQ(IDXENT(k0), 4);
  EXPECT_EQ(EQLKEY(k0, const_cast<char *>("Z999")), pos[0]);
  EXPECT_EQ(ADDKEY(k0, const_cast<char *>("Z999"), pos[1], 0), 2);
  EXPECT_EQ(DELCHK(k0, const_cast<char *>("Z999"), pos[1]), 101);  // not at that position
  EXPECT_EQ(DELCHK(k0, const_cast<char *>("Z999"), pos[0]), 0);
  EXPECT_EQ(DELBLD(k0, const_cast<char *>("A003")), pos[2]);
  EXPECT_EQ(IDXENT(k0), 2);
  char rec[40];
  EXPECT_EQ(EQLREC(k0, const_cast<char *>("A003"), rec), 101);
  // Key calls need an index.
  EXPECT_EQ(IDXENT(dat), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 48);
  ASSERT_EQ(CLIFIL(&k.f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(VxStandInKeys, KeyPrefixSetsAndTheCurrentSet) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Keys k;
  ASSERT_EQ(CREIFILX8(&k.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = k.f.tfilno, k0 = dat + 1, k1 = dat + 2;
  for (const char *r : {"A001XX", "A002YY", "A003XX", "B001XX"}) {
    std::string b(40, ' ');
    std::memcpy(&b[0], r, 6);
    ASSERT_EQ(ADDREC(dat, &b[0]), 0);
  }
  char rec[40];
  auto code = [&] { return std::string(rec, 4); };
  ASSERT_EQ(ALCSET(2), 0);
  // Set 0: index 1, prefix "XX": A001, A003, B001 (equal keys by position).
  ASSERT_EQ(FRSSET(k1, const_cast<char *>("XX      "), rec, 2), 0);
  EXPECT_EQ(code(), "A001");
  ASSERT_EQ(NXTSET(k1, rec), 0);
  EXPECT_EQ(code(), "A003");
  ASSERT_EQ(MIDSET(k1, rec, 2), 0);
  EXPECT_EQ(code(), "A003");
  // Set 1: index 0, prefix "A00".
  ASSERT_EQ(CHGSET(1), 0);
  ASSERT_EQ(LSTSET(k0, const_cast<char *>("A00?"), rec, 3), 0);
  EXPECT_EQ(code(), "A003");
  ASSERT_EQ(PRVSET(k0, rec), 0);
  EXPECT_EQ(code(), "A002");
  ASSERT_EQ(MIDSET(k0, rec, 3), 0);
  EXPECT_EQ(code(), "A002");  // the second of three
  // Back to set 0, which goes on after its own entry.
  ASSERT_EQ(CHGSET(0), 0);
  ASSERT_EQ(NXTSET(k1, rec), 0);
  EXPECT_EQ(code(), "B001");
  EXPECT_EQ(NXTSET(k1, rec), 101);
  // The set already current is not asked for again.
  size_t before = count(s.trace(), "fn=8455 ");
  EXPECT_EQ(CHGSET(0), 0);
  EXPECT_EQ(count(s.trace(), "fn=8455 "), before);
  // Variable-length form: the record's length comes back.
  VRLEN len = sizeof rec;
  ASSERT_EQ(FRSVSET(k1, const_cast<char *>("YY      "), rec, 2, &len), 0);
  EXPECT_EQ(len, 40);
  EXPECT_EQ(code(), "A002");
  EXPECT_EQ(FRSSET(k1, const_cast<char *>("ZZ      "), rec, 2), 101);
  std::string whole(40, 'Z');  // a data file's "key" is its record length
  EXPECT_EQ(FRSSET(dat, &whole[0], rec, 2), 48);  // a set needs an index
  // An index's collating sequence, kept and read back; none before.
  COUNT seq[256], back[256];
  EXPECT_NE(GETALTSEQ(k1, back), 0);
  for (int i = 0; i < 256; i++) seq[i] = static_cast<COUNT>(255 - i);
  ASSERT_EQ(SETALTSEQ(k1, seq), 0);
  EXPECT_EQ(seq[1], 254);  // the caller's as it was
  ASSERT_EQ(GETALTSEQ(k1, back), 0);
  EXPECT_EQ(std::memcmp(seq, back, sizeof seq), 0);
  const unsigned char pad[2] = {' ', 0};
  EXPECT_EQ(SETVARBYTS(dat, pad), 0);
  EXPECT_EQ(FRESETN(0), 0);
  EXPECT_EQ(FRESET(), 0);
  ASSERT_EQ(CLIFIL(&k.f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

}  // namespace
