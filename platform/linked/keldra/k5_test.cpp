// Indexed files through the library's calls: make, open, the record
// operations with several keys and duplicates, and the error words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keldra/txn.h"
#include "kelmo/config.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::key0;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

class K5 : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "cust.dat";
    ASSERT_TRUE(make_file(path)) << ferr();
    h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
  }
  void TearDown() override {
    if (h) {
      EXPECT_EQ(k5_close(h), 1);
    }
  }
  void put(const Rec &r) { ASSERT_NE(k5_write(h, const_cast<char *>(r.b), 40), 0) << ferr(); }
  // Primary keys read along key k from a start (or from the open) onwards.
  std::vector<std::string> walk(bool forward) {
    std::vector<std::string> out;
    char buf[41] = {};
    while ((forward ? k5_next(h, buf) : k5_previous(h, buf)) > 0) out.push_back(key0(buf));
    return out;
  }
  kelmo::testing::TempDir dir;
  std::string path;
  void *h = nullptr;
};

TEST_F(K5, WriteThenReadByPrimaryKey) {
  put(rec("A0000001", "RED", "X1", "first"));
  put(rec("A0000002", "BLUE", "X2", "second"));
  char buf[41] = {};
  std::memcpy(buf, "A0000002", 8);
  EXPECT_EQ(k5_read(h, buf, 0), 40);
  EXPECT_EQ(ferr(), 0);
  EXPECT_EQ(std::string(buf + 20, 6), "second");
  std::memcpy(buf, "A0000009", 8);
  EXPECT_EQ(k5_read(h, buf, 0), 0);
  EXPECT_EQ(ferr(), 8);
}

TEST_F(K5, DuplicatePrimaryAndUniqueAlternateRefused) {
  put(rec("A1", "RED", "U1"));
  Rec same_primary = rec("A1", "BLUE", "U2");
  EXPECT_EQ(k5_write(h, same_primary.b, 40), 0);
  EXPECT_EQ(ferr(), 7);
  Rec same_unique = rec("A2", "BLUE", "U1");
  EXPECT_EQ(k5_write(h, same_unique.b, 40), 0);
  EXPECT_EQ(ferr(), 7);
  // A duplicate on the key that allows them is written, with the notice.
  Rec dup = rec("A3", "RED", "U3");
  EXPECT_EQ(k5_write(h, dup.b, 40), 1);
  EXPECT_EQ(ferr(), 101);
  char buf[41] = {};
  std::memcpy(buf, "A2", 2);
  std::memset(buf + 2, ' ', 6);
  EXPECT_EQ(k5_read(h, buf, 0), 0);
  EXPECT_EQ(ferr(), 8);
}

TEST_F(K5, DuplicatesComeInTheOrderWritten) {
  put(rec("C3", "RED", "U1"));
  put(rec("A1", "RED", "U2"));
  put(rec("B2", "BLUE", "U3"));
  put(rec("D4", "RED", "U4"));
  Rec probe = rec("", "RED", "");
  ASSERT_EQ(k5_start(h, probe.b, 1, 0, 0), 1);
  std::vector<std::string> got;
  char buf[41] = {};
  std::vector<int> notices;
  while (k5_next(h, buf) > 0) {
    got.push_back(key0(buf).substr(0, 2));
    notices.push_back(ferr());
  }
  EXPECT_EQ(ferr(), 8);
  // BLUE sorts first, so after START EQUAL on RED come the RED records only
  // in the order written; the last one read has no same-key follower.
  EXPECT_EQ(got, (std::vector<std::string>{"C3", "A1", "D4"}));
  EXPECT_EQ(notices, (std::vector<int>{101, 101, 0}));
  // A random read by the duplicate key gets the first of them.
  EXPECT_EQ(k5_read(h, probe.b, 1), 40);
  EXPECT_EQ(key0(probe.b).substr(0, 2), "C3");
  EXPECT_EQ(ferr(), 101);
}

TEST_F(K5, StartRelations) {
  for (const char *k : {"B", "D", "F", "H"}) put(rec(k, "X", k));
  struct Case {
    const char *key;
    int mode;
    bool ok;
    std::vector<std::string> forward;  // what next reads afterwards
    std::vector<std::string> backward; // what previous reads afterwards
  };
  const Case kCases[] = {
      {"D", 0, true, {"D", "F", "H"}, {"B"}},
      {"E", 0, false, {}, {}},
      {"D", 1, true, {"D", "F", "H"}, {"B"}},
      {"E", 1, true, {"F", "H"}, {"D", "B"}},
      {"D", 2, true, {"F", "H"}, {"D", "B"}},
      {"H", 2, false, {}, {}},
      {"D", 3, true, {"D", "F", "H"}, {"B"}},
      {"B", 3, false, {}, {}},
      {"D", 4, true, {"F", "H"}, {"D", "B"}},
      {"A", 4, false, {}, {}},
      {"Z", 4, true, {}, {"H", "F", "D", "B"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode));
    for (int dir = 0; dir < 2; ++dir) {
      Rec probe = rec(c.key, "", "");
      int r = k5_start(h, probe.b, 0, 0, c.mode);
      ASSERT_EQ(r != 0, c.ok);
      if (!c.ok) {
        EXPECT_EQ(ferr(), 8);
        char buf[41] = {};
        EXPECT_EQ(k5_next(h, buf), 0);
        EXPECT_EQ(ferr(), 9);  // no position after a failed start
        continue;
      }
      std::vector<std::string> got;
      for (const std::string &s : walk(dir == 0)) got.push_back(s.substr(0, 1));
      EXPECT_EQ(got, dir == 0 ? c.forward : c.backward);
    }
  }
}

TEST_F(K5, PartialKeyStartAndTwoSegmentKey) {
  put(rec("K1", "", "ABCDEF1234"));
  put(rec("K2", "", "ABCXYZ0000"));
  put(rec("K3", "", "ABDAAA9999"));
  Rec probe = rec("", "", "ABC");
  ASSERT_EQ(k5_start(h, probe.b, 2, 3, 0), 1);
  std::vector<std::string> got;
  for (const std::string &s : walk(true)) got.push_back(s.substr(0, 2));
  EXPECT_EQ(got, (std::vector<std::string>{"K1", "K2", "K3"}));
  // The second segment takes part in the key: same first segment, other
  // second segment is another key.
  Rec r = rec("K4", "", "ABCDEF9999");
  EXPECT_EQ(k5_write(h, r.b, 40), 1);
  Rec clash = rec("K5", "", "ABCDEF9999");
  EXPECT_EQ(k5_write(h, clash.b, 40), 0);
  EXPECT_EQ(ferr(), 7);
  Rec find = rec("", "", "ABCDEF9999");
  EXPECT_EQ(k5_read(h, find.b, 2), 40);
  EXPECT_EQ(key0(find.b).substr(0, 2), "K4");
}

TEST_F(K5, NextFromOpenThenEndThenNoPosition) {
  put(rec("B", "", "1"));
  put(rec("A", "", "2"));
  char buf[41] = {};
  EXPECT_EQ(k5_next(h, buf), 40);
  EXPECT_EQ(buf[0], 'A');
  EXPECT_EQ(k5_next(h, buf), 40);
  EXPECT_EQ(buf[0], 'B');
  EXPECT_EQ(k5_next(h, buf), 0);
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(k5_next(h, buf), 0);
  EXPECT_EQ(ferr(), 9);
  EXPECT_EQ(k5_previous(h, buf), 0);
  EXPECT_EQ(ferr(), 9);
}

TEST_F(K5, RewriteMovesAlternateKeysAndChecksThem) {
  put(rec("P1", "RED", "U1", "one"));
  put(rec("P2", "RED", "U2", "two"));
  Rec changed = rec("P1", "BLUE", "U9", "uno");
  EXPECT_EQ(k5_rewrite(h, changed.b, 40), 1);
  EXPECT_EQ(ferr(), 0);
  Rec by_new = rec("", "", "U9");
  ASSERT_EQ(k5_read(h, by_new.b, 2), 40);
  EXPECT_EQ(std::string(by_new.b + 20, 3), "uno");
  Rec by_old = rec("", "", "U1");
  EXPECT_EQ(k5_read(h, by_old.b, 2), 0);
  EXPECT_EQ(ferr(), 8);
  // Onto another record's unique key: refused, nothing changed.
  Rec clash = rec("P2", "RED", "U9", "bad");
  EXPECT_EQ(k5_rewrite(h, clash.b, 40), 0);
  EXPECT_EQ(ferr(), 7);
  Rec p2 = rec("P2", "", "");
  ASSERT_EQ(k5_read(h, p2.b, 0), 40);
  EXPECT_EQ(std::string(p2.b + 20, 3), "two");
  // A missing primary key cannot be rewritten.
  Rec missing = rec("P7", "", "U7");
  EXPECT_EQ(k5_rewrite(h, missing.b, 40), 0);
  EXPECT_EQ(ferr(), 8);
  // A rewrite that keeps a duplicate key keeps its place among them.
  put(rec("P3", "RED", "U3"));
  Rec same = rec("P2", "RED", "U2", "deux");
  EXPECT_EQ(k5_rewrite(h, same.b, 40), 1);
  EXPECT_EQ(ferr(), 101);
  Rec red = rec("", "RED", "");
  ASSERT_EQ(k5_start(h, red.b, 1, 0, 0), 1);
  std::vector<std::string> got;
  for (const std::string &s : walk(true)) got.push_back(s.substr(0, 2));
  EXPECT_EQ(got, (std::vector<std::string>{"P2", "P3"}));
}

TEST_F(K5, DeleteRemovesEveryKey) {
  put(rec("D1", "RED", "U1"));
  put(rec("D2", "RED", "U2"));
  Rec d1 = rec("D1", "", "");
  EXPECT_EQ(k5_delete(h, d1.b), 1);
  EXPECT_EQ(k5_delete(h, d1.b), 0);
  EXPECT_EQ(ferr(), 8);
  Rec u1 = rec("", "", "U1");
  EXPECT_EQ(k5_read(h, u1.b, 2), 0);
  Rec red = rec("", "RED", "");
  ASSERT_EQ(k5_read(h, red.b, 1), 40);
  EXPECT_EQ(key0(red.b).substr(0, 2), "D2");
  EXPECT_EQ(ferr(), 0);
  // Its unique key is free again.
  Rec again = rec("D3", "", "U1");
  EXPECT_EQ(k5_write(h, again.b, 40), 1);
  char count[32] = {};
  ASSERT_EQ(k5_info(h, -4, count), 1);
  EXPECT_STREQ(count, "2");
}

TEST_F(K5, ManyRecordsSplitTheTreesAndStayInOrder) {
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    int k = (i * 7919) % n;  // every number once, out of order
    char k0[9], k1[7], k2[11];
    std::snprintf(k0, sizeof k0, "%08d", k);
    std::snprintf(k1, sizeof k1, "G%05d", k % 10);
    std::snprintf(k2, sizeof k2, "%010d", n - k);
    Rec r = rec(k0, k1, k2);
    ASSERT_NE(k5_write(h, r.b, 40), 0) << i << " " << ferr();
  }
  std::vector<std::string> forward = walk(true);
  ASSERT_EQ(static_cast<int>(forward.size()), n);
  for (int i = 1; i < n; ++i) ASSERT_LT(forward[i - 1], forward[i]);
  // Backwards along key 2 from its end gives the primary keys ascending.
  Rec top = rec("", "", "9999999999");
  ASSERT_EQ(k5_start(h, top.b, 2, 0, 4), 1);
  std::vector<std::string> back = walk(false);
  EXPECT_EQ(back, forward);
  // Key 1 has 10 groups of n / 10 duplicates.
  Rec g3 = rec("", "G00003", "");
  ASSERT_EQ(k5_start(h, g3.b, 1, 0, 0), 1);
  char buf[41];
  int in_group = 0;
  while (k5_next(h, buf) > 0 && std::memcmp(buf + 8, "G00003", 6) == 0) ++in_group;
  EXPECT_EQ(in_group, n / 10);
  for (int i = 0; i < n; i += 3) {
    char k0[9];
    std::snprintf(k0, sizeof k0, "%08d", i);
    Rec r = rec(k0, "", "");
    ASSERT_EQ(k5_delete(h, r.b), 1) << i;
  }
  Rec first = rec("", "", "");
  std::memset(first.b, 0, 8);
  ASSERT_EQ(k5_start(h, first.b, 0, 0, 1), 1);
  EXPECT_EQ(static_cast<int>(walk(true).size()), n - (n + 2) / 3);
}

// A write's duplicate test leaves the place where each unique key's entry
// goes, and the insert takes it from there. Keys that fall at the end of a
// leaf (between its last entry and the next leaf's first), keys equal to
// the first entry of a leaf (the walk down ends in the leaf before), and
// keys whose entry left a leaf that keeps its separator, in a file written
// through a plain shared handle and through one that keeps before-images
// inside a transaction (whose image's look stands for the test).
TEST(K5WriteSlot, DuplicatesAtLeafEdgesAreFoundAndEveryInsertKeepsTheOrder) {
  struct Case {
    const char *what;
    int mode;
    bool transaction;
  };
  const Case kCases[] = {
      {"shared", 2, false},
      {"rollback handle in a transaction", 0x4002, true},
  };
  kelmo::testing::TempDir dir;
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / (std::string("slot") + std::to_string(c.mode));
    ASSERT_TRUE(make_file(path)) << ferr();
    void *h = k5_open(path.c_str(), c.mode, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    // Each write (and delete) in a transaction of its own where the case
    // asks for one: the records a transaction changed stay locked to its end.
    int err = 0;
    auto call = [&](auto op) {
      if (c.transaction && k5_begin() != 1) return -1;
      int got = op();
      err = ferr();
      if (c.transaction && k5_commit(0) != 1) return -2;
      return got;
    };
    auto write = [&](Rec &r) { return call([&] { return k5_write(h, r.b, 40); }); };
    // Key 2 repeats key 0's digits, so both unique trees split alike.
    auto record = [](int k, const char *body) {
      char k0[9], k1[7], k2[11];
      std::snprintf(k0, sizeof k0, "%08d", k);
      std::snprintf(k1, sizeof k1, "G%05d", k % 7);
      std::snprintf(k2, sizeof k2, "%010d", k);
      return rec(k0, k1, k2, body);
    };
    const int n = 6000;
    std::vector<bool> in(n, false);
    // The even numbers in ascending order: full leaves, cut at their ends.
    for (int k = 0; k < n; k += 2) {
      Rec r = record(k, "even");
      ASSERT_EQ(write(r), 1) << k << " " << err;
      in[k] = true;
    }
    // Every one of them again, the first entries of leaves among them.
    for (int k = 0; k < n; k += 2) {
      Rec r = record(k, "again");
      ASSERT_EQ(write(r), 0) << k;
      ASSERT_EQ(err, 7) << k;
    }
    // A new primary key with a key 2 that is there: refused, nothing kept.
    for (int k = 0; k < n; k += 250) {
      Rec r = record(k, "alt");
      std::snprintf(r.b, 9, "9%07d", k);
      r.b[8] = 'G';
      ASSERT_EQ(write(r), 0) << k;
      ASSERT_EQ(err, 7) << k;
      Rec probe = rec(std::string(r.b, 8).c_str(), "", "");
      ASSERT_EQ(k5_read(h, probe.b, 0), 0) << k;
      ASSERT_EQ(ferr(), 8) << k;
    }
    // Entries that leave their leaves (separators stay), then come back.
    for (int k = 0; k < n; k += 10) {
      Rec r = record(k, "");
      ASSERT_EQ(call([&] { return k5_delete(h, r.b); }), 1) << k << " " << err;
      in[k] = false;
    }
    // The odd numbers out of order (inside leaves and at their ends), and
    // the deleted ones again.
    for (int i = 0; i < n / 2; ++i) {
      int k = 2 * ((i * 7919) % (n / 2)) + 1;
      Rec r = record(k, "odd");
      ASSERT_EQ(write(r), 1) << k << " " << err;
      in[k] = true;
    }
    for (int k = 0; k < n; k += 10) {
      Rec r = record(k, "back");
      ASSERT_EQ(write(r), 1) << k << " " << err;
      ASSERT_EQ(write(r), 0) << k;
      ASSERT_EQ(err, 7) << k;
      in[k] = true;
    }
    // Both unique keys walk every number once, ascending, and each reads.
    for (int key : {0, 2}) {
      SCOPED_TRACE(key);
      Rec low = rec("", "", "");
      std::memset(low.b, 0, 40);
      ASSERT_EQ(k5_start(h, low.b, key, 0, 1), 1);
      char buf[41] = {};
      int count = 0, last = -1;
      while (k5_next(h, buf) == 40) {
        int k = std::atoi(std::string(buf, 8).c_str());
        ASSERT_GT(k, last);
        ASSERT_TRUE(k < n && in[k]) << k;
        last = k;
        ++count;
      }
      EXPECT_EQ(count, n);
    }
    for (int k = 0; k < n; ++k) {
      Rec r = record(k, "");
      ASSERT_EQ(k5_read(h, r.b, 2), 40) << k << " " << ferr();
      ASSERT_EQ(std::atoi(std::string(r.b, 8).c_str()), k);
    }
    EXPECT_EQ(k5_close(h), 1);
  }
  EXPECT_EQ(Alog_shutdown(), 1);
  ACSetValueString("LOG_DIR", 0, "");
}

TEST_F(K5, ReopenedFileKeepsEverything) {
  put(rec("R1", "RED", "U1", "kept"));
  ASSERT_EQ(k5_close(h), 1);
  h = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  Rec r = rec("", "", "U1");
  ASSERT_EQ(k5_read(h, r.b, 2), 40);
  EXPECT_EQ(std::string(r.b + 20, 4), "kept");
  EXPECT_EQ(k5_write(h, r.b, 40), 0);  // opened for input
  EXPECT_EQ(ferr(), 4);
}

TEST(K5Make, BadTextsAndMissingFiles) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "f";
  struct Case {
    const char *params;
    const char *keys;
  };
  const Case kCases[] = {
      {"40,40,2", "1,0,8,0"},          // key count differs
      {"40,40,1", "1,0,8,36"},         // key past the record
      {"0,0,1", "1,0,8,0"},            // no record size
      {"40,40,1", "1,0,x,0"},          // not a number
      {"40,40,1", "17,0,1,0"},         // too many segments
      {"40,40,1", ""},                 // no key
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.params) + " / " + c.keys);
    EXPECT_EQ(k5_make(p.c_str(), nullptr, "", c.params, c.keys, nullptr), 0);
    EXPECT_EQ(keldra::testing::ferr(), 2);
  }
  EXPECT_EQ(k5_open((dir / "none").c_str(), 0, "0,0,0"), nullptr);
  EXPECT_EQ(keldra::testing::ferr(), 15);
  ASSERT_TRUE(kelmo::testing::touch(dir / "text"));
  EXPECT_EQ(k5_open((dir / "text").c_str(), 0, "0,0,0"), nullptr);
  EXPECT_EQ(keldra::testing::ferr(), 13);
}

}  // namespace
