// Writes that a lone exclusive open holds back: laid out in key order when
// placed, seen by every other call of the open, refused as duplicates
// against the batch as against the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::key0;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

std::string key_of(int n) {
  char k[9];
  std::snprintf(k, sizeof k, "K%07d", n);
  return k;
}

uint32_t be32(const unsigned char *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class Pending : public ::testing::Test {
 protected:
  void TearDown() override { keldra::set_batch_items_for_tests(0); }
  // Record n: key 0 K<n>, key 1 "d<n % dup_every>", key 2 from n.
  static Rec make(int n, const char *body = "v", int dup_every = 1000000) {
    std::string k1 = "d";
    k1 += std::to_string(n % dup_every);
    std::string k2 = "u";
    k2 += std::to_string(n);
    std::string b = body;
    b += std::to_string(n);
    return rec(key_of(n).c_str(), k1.c_str(), k2.c_str(), b.c_str());
  }
  // Primary keys of the live records in the order the data file holds them
  // (header field 18: the first record's position; a record is a 15-byte
  // header, lengths first, then its stored bytes).
  std::vector<std::string> data_order() const {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    if (d.size() < 512) return out;
    for (size_t pos = be32(&d[18]); pos + 15 <= d.size();) {
      uint32_t stored = be32(&d[pos]), data = be32(&d[pos + 4]);
      if (stored == 0 && data == 0) break;
      if (!(d[pos + 8] & 3) && pos + 15 + 8 <= d.size()) out.emplace_back(reinterpret_cast<char *>(&d[pos + 15]), 8);
      pos += 15 + stored;
    }
    return out;
  }
  static std::vector<std::string> walk(void *h, int key = 0) {
    std::vector<std::string> out;
    Rec low = rec("", "", "");
    std::memset(low.b, 0, 40);
    if (k5_start(h, low.b, key, 0, 1) != 1) return out;
    char buf[41] = {};
    while (k5_next(h, buf) > 0) out.push_back(key0(buf));
    return out;
  }
  void load(void *h, int count, int step = 7919) {
    for (int i = 0; i < count; ++i) {
      Rec r = make(2 * ((i * step) % count));
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
  }
  kelmo::testing::TempDir dir;
  std::string path = dir / "pend.dat";
};

TEST_F(Pending, AnExclusiveLoadLaysRecordsOutInKeyOrder) {
  struct Case {
    const char *what;
    size_t batch;      // records per batch (0: the library's own bound)
    size_t runs;       // ascending runs expected in the data file
  };
  const Case kCases[] = {
      {"one batch", 0, 1},
      {"batches of 250", 250, 12},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    keldra::set_batch_items_for_tests(c.batch);
    ASSERT_TRUE(make_file(path)) << ferr();
    void *h = k5_open(path.c_str(), 0x201, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    load(h, 3000);
    ASSERT_EQ(k5_close(h), 1) << ferr();
    std::vector<std::string> order = data_order();
    ASSERT_EQ(order.size(), 3000u);
    size_t runs = 1;
    for (size_t i = 1; i < order.size(); ++i)
      if (order[i] < order[i - 1]) ++runs;
    EXPECT_EQ(runs, c.runs);
    h = k5_open(path.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    std::vector<std::string> keys = walk(h);
    ASSERT_EQ(keys.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(keys[static_cast<size_t>(i)], key_of(2 * i));
    EXPECT_EQ(walk(h, 2).size(), 3000u);
    EXPECT_EQ(k5_close(h), 1);
    ASSERT_EQ(k5_remove(path.c_str()), 1);
  }
}

TEST_F(Pending, EveryOtherCallOfTheOpenSeesTheHeldWrites) {
  ASSERT_TRUE(make_file(path)) << ferr();
  void *h = k5_open(path.c_str(), 0x202, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  load(h, 500);
  for (int n : {0, 2, 498, 998}) {
    Rec r = make(n);
    std::memset(r.b + 8, ' ', 32);
    EXPECT_EQ(k5_read(h, r.b, 0), 40) << n << " " << ferr();
    EXPECT_EQ(std::string(r.b, 40), std::string(make(n).b, 40));
  }
  // More writes, then a rewrite and a delete among them.
  for (int n = 1; n < 40; n += 2) {
    Rec r = make(n);
    ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
  }
  Rec changed = make(7, "w");
  EXPECT_EQ(k5_rewrite(h, changed.b, 40), 1) << ferr();
  for (int n = 11; n < 40; n += 2) {
    Rec r = make(n + 2000);
    ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
  }
  Rec gone = make(2011);
  EXPECT_EQ(k5_delete(h, gone.b), 1) << ferr();
  std::vector<std::string> keys = walk(h);
  EXPECT_EQ(keys.size(), 500u + 20u + 15u - 1u);
  Rec r = make(7);
  EXPECT_EQ(k5_read(h, r.b, 0), 40) << ferr();
  EXPECT_EQ(std::string(r.b + 20, 10), std::string(changed.b + 20, 10));
  ASSERT_EQ(k5_close(h), 1) << ferr();
  h = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  EXPECT_EQ(walk(h), keys);
  EXPECT_EQ(walk(h, 1).size(), keys.size());
  EXPECT_EQ(k5_close(h), 1);
}

TEST_F(Pending, DuplicateKeysAreRefusedAgainstTheBatchAndTheFile) {
  struct Case {
    const char *what;
    bool placed;      // the first record placed (a read ran) before the second
    int n1, n2;       // record numbers (keys as make() gives them)
    int copy_key;     // key of the first the second takes over (-1: none)
    int result, err;  // of the second write
  };
  const Case kCases[] = {
      {"primary key, in the batch", false, 4, 4, -1, 0, 7},
      {"primary key, in the file", true, 4, 4, -1, 0, 7},
      {"unique alternate key, in the batch", false, 4, 6, 2, 0, 7},
      {"unique alternate key, in the file", true, 4, 6, 2, 0, 7},
      {"alternate key with duplicates, in the batch", false, 4, 6, 1, 1, 101},
      {"alternate key with duplicates, in the file", true, 4, 6, 1, 1, 101},
      {"no key in common", false, 4, 6, -1, 1, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(make_file(path)) << ferr();
    void *h = k5_open(path.c_str(), 0x201, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    Rec a = make(c.n1), b = make(c.n2);
    ASSERT_EQ(k5_write(h, a.b, 40), 1) << ferr();
    if (c.placed) {
      Rec probe = make(c.n1);
      ASSERT_EQ(k5_read(h, probe.b, 0), 40) << ferr();
    }
    if (c.copy_key == 1) std::memcpy(b.b + 8, a.b + 8, 6);
    if (c.copy_key == 2) {
      std::memcpy(b.b + 14, a.b + 14, 6);
      std::memcpy(b.b + 30, a.b + 30, 4);
    }
    EXPECT_EQ(k5_write(h, b.b, 40), c.result);
    EXPECT_EQ(ferr(), c.err);
    ASSERT_EQ(k5_close(h), 1) << ferr();
    h = k5_open(path.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    EXPECT_EQ(walk(h).size(), c.result == 1 ? 2u : 1u);
    EXPECT_EQ(walk(h, 2).size(), c.result == 1 ? 2u : 1u);
    EXPECT_EQ(k5_close(h), 1);
    ASSERT_EQ(k5_remove(path.c_str()), 1);
  }
}

// A write enters its keys in the batch's tables where its duplicate test
// ended, unless the batch was placed or the tables made larger between:
// each record written twice in a row is refused the second time, also
// when the first write placed the batch or grew the tables.
TEST_F(Pending, ARecordWrittenAgainIsRefusedAcrossPlacementsAndLargerTables) {
  struct Case {
    const char *what;
    size_t batch;  // records a batch holds
  };
  const Case kCases[] = {
      {"batches placed while their tables stay at 1024 slots", 300},
      {"tables made larger within each batch, then placed", 700},
  };
  constexpr int kCount = 2500;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    keldra::set_batch_items_for_tests(c.batch);
    ASSERT_TRUE(make_file(path)) << ferr();
    void *h = k5_open(path.c_str(), 0x201, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    int refused = 0;
    for (int i = 0; i < kCount; ++i) {
      Rec r = make((i * 7919) % kCount);
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << i << " " << ferr();
      Rec again = make((i * 7919) % kCount, "w");
      if (k5_write(h, again.b, 40) == 0 && ferr() == 7) ++refused;
    }
    EXPECT_EQ(refused, kCount);
    ASSERT_EQ(k5_close(h), 1) << ferr();
    h = k5_open(path.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    EXPECT_EQ(walk(h).size(), static_cast<size_t>(kCount));
    EXPECT_EQ(k5_close(h), 1);
    ASSERT_EQ(k5_remove(path.c_str()), 1);
  }
}

TEST_F(Pending, DuplicatesOfAnAlternateKeyKeepTheOrderWritten) {
  // Two values of key 1 ("d0", "d1") over primary keys written downwards:
  // along key 1 each value's records come in the order written, within a
  // batch and across batches.
  for (size_t batch : {size_t{0}, size_t{250}}) {
    SCOPED_TRACE(batch);
    keldra::set_batch_items_for_tests(batch);
    ASSERT_TRUE(make_file(path)) << ferr();
    void *h = k5_open(path.c_str(), 0x201, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    std::vector<std::string> written[2];
    for (int n = 2999; n >= 0; --n) {
      Rec r = make(n, "v", 2);
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
      EXPECT_EQ(ferr(), written[n % 2].empty() ? 0 : 101) << n;
      written[n % 2].push_back(key_of(n));
    }
    ASSERT_EQ(k5_close(h), 1) << ferr();
    h = k5_open(path.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    std::vector<std::string> along = written[0];
    along.insert(along.end(), written[1].begin(), written[1].end());
    EXPECT_EQ(walk(h, 1), along);
    std::vector<std::string> by_key = walk(h, 0);
    ASSERT_EQ(by_key.size(), 3000u);
    for (int n = 0; n < 3000; ++n) ASSERT_EQ(by_key[static_cast<size_t>(n)], key_of(n));
    EXPECT_EQ(k5_close(h), 1);
    ASSERT_EQ(k5_remove(path.c_str()), 1);
  }
}

}  // namespace
