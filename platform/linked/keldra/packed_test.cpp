// Packed leaves: the coding of entries against their wide form, inserts and
// removals inside a leaf against a plain list, damaged bytes that are
// reported and never read beyond the block, and whole files that change at
// random against a reference, in both leaf layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/leaf.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

namespace packed = keldra::packed;
using keldra::testing::ferr;
using keldra::testing::key0;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

using Wide = std::vector<unsigned char>;  // one entry, wide

Wide wide(const std::string &key, uint16_t seg, uint32_t pos) {
  Wide w(key.begin(), key.end());
  w.push_back(static_cast<unsigned char>(seg >> 8));
  w.push_back(static_cast<unsigned char>(seg));
  for (int s = 24; s >= 0; s -= 8) w.push_back(static_cast<unsigned char>(pos >> s));
  return w;
}

Wide flat(const std::vector<Wide> &v) {
  Wide out;
  for (const Wide &w : v) out.insert(out.end(), w.begin(), w.end());
  return out;
}

struct Block {
  explicit Block(uint32_t size) : bs(size), b(size, 0xEE) {}
  uint32_t bs;
  std::vector<unsigned char> b;
  unsigned char *data() { return b.data(); }
};

// Every entry of the block, wide, checked against the list; and the
// search finds each entry's key at its place.
void expect_holds(Block &blk, int el, const std::vector<Wide> &want) {
  ASSERT_TRUE(packed::check(blk.data(), blk.bs));
  ASSERT_EQ(packed::count(blk.data()), static_cast<int>(want.size()));
  Wide all(want.size() * packed::wide_size(el) + 1);
  ASSERT_TRUE(packed::decode_all(blk.data(), blk.bs, el, all.data()));
  EXPECT_EQ(Wide(all.begin(), all.end() - 1), flat(want));
  for (int r = 0; r < packed::runs(blk.data()); ++r) {
    int size = (r + 1 < packed::runs(blk.data()) ? packed::run_first(blk.data(), blk.bs, r + 1)
                                                   : packed::count(blk.data())) -
               packed::run_first(blk.data(), blk.bs, r);
    EXPECT_LE(size, packed::kMaxRun);
  }
  for (size_t i = 0; i < want.size(); ++i) {
    Wide one(packed::wide_size(el));
    ASSERT_TRUE(packed::entry_at(blk.data(), blk.bs, el, static_cast<int>(i), one.data())) << i;
    EXPECT_EQ(one, want[i]) << i;
    const unsigned char *probe = want[i].data();
    int at = packed::find(blk.data(), blk.bs, el,
                          [&](const unsigned char *e) { return std::memcmp(e, probe, el) < 0; });
    EXPECT_EQ(at, static_cast<int>(i));
    int after = packed::find(blk.data(), blk.bs, el,
                             [&](const unsigned char *e) { return std::memcmp(e, probe, el) <= 0; });
    EXPECT_EQ(after, static_cast<int>(i) + 1);
  }
}

std::string random_key(std::mt19937 &rng, int el, int shared, const std::string &prefix) {
  std::string k = prefix.substr(0, static_cast<size_t>(shared));
  while (static_cast<int>(k.size()) < el) k.push_back(static_cast<char>(rng() & 0xFF));
  return k;
}

TEST(PackedLeaf, ByteOrderGivesTheSignOfMemcmp) {
  // Every length up to past two words, the strings equal or differing in
  // one byte at every place (below, above, and by the top bit, which a
  // signed comparison would turn round), each from an unaligned start.
  const auto sign = [](int r) { return (r > 0) - (r < 0); };
  unsigned char a[40], b[40];
  for (size_t n = 0; n <= 25; ++n) {
    for (size_t at = 0; at <= n; ++at) {
      for (int change : {0, 1, -1, 0x80, 0x7f}) {
        for (size_t i = 0; i < n; ++i) a[3 + i] = b[3 + i] = static_cast<unsigned char>(0x41 + 7 * i);
        if (at < n) b[3 + at] = static_cast<unsigned char>(b[3 + at] + change);
        SCOPED_TRACE(testing::Message() << "n " << n << " at " << at << " change " << change);
        EXPECT_EQ(packed::byte_order(a + 3, b + 3, n), sign(std::memcmp(a + 3, b + 3, n)));
        EXPECT_EQ(packed::byte_order(b + 3, a + 3, n), sign(std::memcmp(b + 3, a + 3, n)));
      }
    }
  }
}

TEST(PackedLeaf, ShortCopyWritesExactlyTheBytesMemcpyWrites) {
  // Every length through the in-line forms and past them into the library
  // call, from and to unaligned places: the bytes copied, none before or
  // after them touched.
  unsigned char src[64], got[64], want[64];
  for (size_t i = 0; i < sizeof src; ++i) src[i] = static_cast<unsigned char>(0x30 + i);
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t from = 0; from < 3; ++from) {
      SCOPED_TRACE(testing::Message() << "n " << n << " from " << from);
      std::memset(got, 0xee, sizeof got);
      std::memset(want, 0xee, sizeof want);
      packed::copy_short(got + 5, src + from, n);
      std::memcpy(want + 5, src + from, n);
      EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
    }
  }
}

TEST(PackedLeaf, LaysOutAndReadsBackEveryKindOfEntry) {
  struct Case {
    const char *what;
    int el;
    int shared;  // bytes every key shares
    int count;
    int addresses;  // 0 records in order, 1 two runs interleaved, 2 random, 3 form edges
  };
  const Case kCases[] = {
      {"ten-digit keys, records in order", 10, 4, 900, 0},
      {"ten-digit keys, two runs of records", 10, 4, 900, 1},
      {"keys sharing nothing, random records", 12, 0, 200, 2},
      {"longest keys sharing all but a byte", 254, 253, 12, 0},
      {"longest keys sharing nothing", 254, 0, 12, 2},
      {"shared parts at the extended count", 40, 20, 90, 3},
      {"one-byte keys", 1, 0, 200, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(7);
    std::string prefix(static_cast<size_t>(c.el), 'P');
    std::vector<std::string> keys;
    for (int i = 0; i < c.count; ++i) keys.push_back(random_key(rng, c.el, c.shared, prefix));
    if (c.el == 10)
      for (int i = 0; i < c.count; ++i) {
        char k[11];
        std::snprintf(k, sizeof k, "%010d", 5000 + i * 3);
        keys[i] = k;
      }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<Wide> want;
    uint32_t run[2] = {1024, 60000000};
    const uint32_t edges[] = {0, 255, 256, 65535, 65536, 0xFFFFFFFFu - 1};
    for (size_t i = 0; i < keys.size(); ++i) {
      uint16_t seg = 0;
      uint32_t pos = 0;
      switch (c.addresses) {
        case 0:
          pos = 1024 + static_cast<uint32_t>(i) * 115;
          break;
        case 1: {
          int which = rng() & 1;
          pos = run[which];
          run[which] += 115;
          break;
        }
        case 2:
          seg = static_cast<uint16_t>(rng() % 3);
          pos = static_cast<uint32_t>(rng());
          break;
        default:
          seg = static_cast<uint16_t>((i / 7) % 2);
          pos = 1000 + edges[i % 6] / (i % 4 == 0 ? 1 : 2);
          break;
      }
      want.push_back(wide(keys[i], seg, pos));
    }
    Block blk(8192);
    Wide all = flat(want);
    ASSERT_TRUE(packed::lay_out(blk.data(), blk.bs, c.el, all.data(), static_cast<int>(want.size())));
    EXPECT_EQ(static_cast<uint32_t>(packed::entries_end(blk.data()) + 4 * packed::runs(blk.data())),
              packed::laid_size(all.data(), static_cast<int>(want.size()), c.el));
    expect_holds(blk, c.el, want);
    if (c.addresses == 0 && c.el == 10) {
      // One byte of key and one of address besides the head: what makes
      // a key of the benchmark's files take a few bytes.
      EXPECT_LT(packed::laid_size(all.data(), static_cast<int>(want.size()), c.el), want.size() * 9 / 2 + 15);
    }
  }
}

TEST(PackedLeaf, InsertsAndRemovalsMatchAPlainList) {
  struct Case {
    const char *what;
    int el;
    uint32_t bs;
    int shared;
  };
  const Case kCases[] = {
      {"short keys, small block", 8, 512, 4},
      {"short keys sharing nothing", 8, 4096, 0},
      {"long keys", 200, 2048, 190},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(11);
    std::string prefix(static_cast<size_t>(c.el), 'Q');
    Block blk(c.bs);
    ASSERT_TRUE(packed::lay_out(blk.data(), blk.bs, c.el, nullptr, 0));
    std::vector<Wide> model;
    int fulls = 0;
    for (int step = 0; step < 4000; ++step) {
      bool add = model.empty() || (rng() % 100) < (fulls > 3 ? 40 : 70);
      if (add) {
        Wide w = wide(random_key(rng, c.el, c.shared, prefix), 0, 4096 + (rng() % 3000) * 40);
        auto at = std::lower_bound(model.begin(), model.end(), w);
        if (at != model.end() && std::equal(w.begin(), w.begin() + c.el, at->begin())) continue;
        // Ascending appends now and then: the path of loads in key order.
        if (step % 5 == 0 && !model.empty()) {
          Wide last = model.back();
          w = last;
          for (int j = c.el - 1; j >= 0 && ++w[j] == 0; --j) {
          }
          if (w < last) continue;
          at = model.end();
        }
        int i = static_cast<int>(at - model.begin());
        packed::Result r = packed::insert(blk.data(), blk.bs, c.el, i, w.data());
        ASSERT_NE(r, packed::kDamaged);
        if (r == packed::kFull) {
          ++fulls;
          continue;
        }
        model.insert(model.begin() + i, w);
      } else {
        int i = static_cast<int>(rng() % model.size());
        packed::Result r = packed::remove(blk.data(), blk.bs, c.el, i);
        ASSERT_NE(r, packed::kDamaged);
        if (r == packed::kFull) continue;
        model.erase(model.begin() + i);
      }
      if (step % 97 == 0) expect_holds(blk, c.el, model);
    }
    expect_holds(blk, c.el, model);
    EXPECT_GT(fulls, 0);
    // Emptied entry by entry, from the front.
    while (!model.empty()) {
      ASSERT_EQ(packed::remove(blk.data(), blk.bs, c.el, 0), packed::kDone);
      model.erase(model.begin());
    }
    expect_holds(blk, c.el, model);
  }
}

// An insert re-codes the new entry and the few after it and moves the rest
// of the run as it was: at every place of runs of every length, with
// addresses that each form codes (near ones, a far one, another segment)
// and keys sharing parts of every length, the leaf reads back the list and
// is coded as compactly as a run coded afresh.
TEST(PackedLeaf, InsertAtEveryPlaceOfARunKeepsTheEntriesAfterIt) {
  const int el = 6;
  std::vector<Wide> base;
  for (int k = 0; k < packed::kMaxRun; ++k) {
    char key[16];
    std::snprintf(key, sizeof key, "K%05d", 10000 + k * 10);
    // Every fourth entry lies in another segment near the one four before
    // it (the farthest neighbour an address is told from).
    const uint16_t seg = k % 4 == 0 ? 2 : 0;
    const uint32_t pos = seg ? 5000u + k * 10 : k % 9 == 8 ? 900000u + k : 1000u + k * (k % 3 == 0 ? 40u : 300u);
    base.push_back(wide(key, seg, pos));
  }
  for (int m = 1; m < packed::kMaxRun; m += 3) {
    for (int at = 0; at <= m; ++at) {
      SCOPED_TRACE(testing::Message() << "run of " << m << ", insert at " << at);
      std::vector<Wide> model(base.begin(), base.begin() + m);
      Block blk(4096);
      ASSERT_TRUE(packed::lay_out(blk.data(), blk.bs, el, flat(model).data(), m));
      // Between its neighbours, in the first segment.
      std::string key = at == 0 ? "K00000" : std::string(model[at - 1].begin(), model[at - 1].begin() + el - 1) + "5";
      Wide w = wide(key, 0, 1000u + static_cast<uint32_t>(at) * 300u + 17u);
      ASSERT_EQ(packed::insert(blk.data(), blk.bs, el, at, w.data()), packed::kDone);
      model.insert(model.begin() + at, w);
      expect_holds(blk, el, model);
      Block fresh(4096);
      ASSERT_TRUE(packed::lay_out(fresh.data(), fresh.bs, el, flat(model).data(), m + 1));
      if (m + 1 <= packed::kRun) {
        EXPECT_EQ(packed::entries_end(blk.data()), packed::entries_end(fresh.data()));
      }
    }
  }
}

// Every read of damaged bytes stays inside the block (the sanitizer reports
// a read beyond it) and reports the damage or some entries, never more.
void exercise(Block &blk, int el) {
  unsigned char *b = blk.data();
  if (!packed::check(b, blk.bs)) return;
  const int n = packed::count(b);
  std::vector<unsigned char> out(static_cast<size_t>(n + packed::kMaxRun + 1) * packed::wide_size(el));
  packed::decode_all(b, blk.bs, el, out.data());
  int first = 0, got = 0;
  for (int i = 0; i < n; i += 7) {
    packed::entry_at(b, blk.bs, el, i, out.data());
    if (packed::entries_from(b, blk.bs, el, i, out.data(), packed::kMaxRun * 2, first, got)) {
      EXPECT_LE(got, packed::kMaxRun * 2);
    }
  }
  unsigned char probe[packed::kMaxEntry] = {};
  int at = packed::find(b, blk.bs, el, [&](const unsigned char *e) { return std::memcmp(e, probe, el) < 0; });
  EXPECT_LE(at, n);
  Wide w = wide(std::string(static_cast<size_t>(el), 'M'), 0, 7777);
  std::vector<unsigned char> copy(blk.b);
  if (packed::insert(b, blk.bs, el, n / 2, w.data()) == packed::kDone) {
    EXPECT_TRUE(packed::check(b, blk.bs));
  }
  blk.b = copy;
  if (n > 0 && packed::remove(b, blk.bs, el, n / 3) == packed::kDone) {
    EXPECT_TRUE(packed::check(b, blk.bs));
  }
  blk.b = copy;
}

TEST(PackedLeaf, DamagedBytesAreReportedWithinTheBlock) {
  const int el = 10;
  std::mt19937 rng(3);
  std::vector<Wide> want;
  for (int i = 0; i < 150; ++i) {
    char k[11];
    std::snprintf(k, sizeof k, "%010d", i * 7);
    want.push_back(wide(k, 0, 512 + static_cast<uint32_t>(i) * 115));
  }
  Wide all = flat(want);
  Block good(1024);
  ASSERT_TRUE(packed::lay_out(good.data(), good.bs, el, all.data(), static_cast<int>(want.size())));
  // Each byte of a good leaf changed in turn, to values that matter.
  const unsigned char kValues[] = {0x00, 0x0F, 0x30, 0x3F, 0x7F, 0x80, 0xC5, 0xFF};
  for (uint32_t at = 0; at < good.bs; ++at)
    for (unsigned char v : kValues) {
      Block blk = good;
      blk.b[at] = v;
      exercise(blk, el);
    }
  // Random bytes behind a header that holds together.
  for (int round = 0; round < 3000; ++round) {
    Block blk(512);
    for (auto &c : blk.b) c = static_cast<unsigned char>(rng());
    blk.b[0] = packed::kMark;
    int n = static_cast<int>(rng() % 60) + 1, nr = static_cast<int>(rng() % 8) + 1;
    kelmo::store_be16(blk.data() + 1, static_cast<uint16_t>(n));
    kelmo::store_be16(blk.data() + 11, static_cast<uint16_t>(packed::kHead + rng() % 400));
    kelmo::store_be16(blk.data() + 13, static_cast<uint16_t>(nr));
    kelmo::store_be16(blk.data() + blk.bs - 4, packed::kHead);
    kelmo::store_be16(blk.data() + blk.bs - 2, 0);
    blk.b[packed::kHead] = packed::kRunHead;
    exercise(blk, el);
  }
}

// ------------------------------------------------------------ whole files

struct Model {
  struct Rec40 {
    std::string bytes;
    uint64_t seq;  // when its key 1 was last given
  };
  std::map<std::string, Rec40> by0;
  uint64_t seq = 0;
};

std::string key1_of(const std::string &r) { return r.substr(8, 6); }
std::string key2_of(const std::string &r) { return r.substr(14, 6) + r.substr(30, 4); }

// Keys read along key `key` through a start at the lowest (or highest) key.
std::vector<std::string> walk(void *h, int key, bool forward) {
  std::vector<std::string> out;
  char buf[41];
  std::memset(buf, forward ? 0 : 0xFF, 40);
  buf[40] = 0;
  if (k5_start(h, buf, key, 0, forward ? 1 : 4) != 1) return out;
  while ((forward ? k5_next(h, buf) : k5_previous(h, buf)) == 40) out.push_back(std::string(buf, 40));
  EXPECT_EQ(ferr(), 8);
  return out;
}

// The file holds the model: each key in both directions, duplicates of key
// 1 in the order their key was given.
void expect_file_holds(void *h, const Model &m) {
  std::vector<std::string> want0;
  for (const auto &[k, r] : m.by0) want0.push_back(r.bytes);
  std::vector<const Model::Rec40 *> by1;
  for (const auto &[k, r] : m.by0) by1.push_back(&r);
  std::sort(by1.begin(), by1.end(), [](const Model::Rec40 *a, const Model::Rec40 *b) {
    std::string ka = key1_of(a->bytes), kb = key1_of(b->bytes);
    return ka != kb ? ka < kb : a->seq < b->seq;
  });
  std::vector<std::string> want1;
  for (const Model::Rec40 *r : by1) want1.push_back(r->bytes);
  std::vector<std::string> want2 = want0;
  std::sort(want2.begin(), want2.end(),
            [](const std::string &a, const std::string &b) { return key2_of(a) < key2_of(b); });
  const std::vector<std::string> *want[3] = {&want0, &want1, &want2};
  for (int key = 0; key < 3; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(walk(h, key, true), *want[key]);
    std::vector<std::string> back = walk(h, key, false);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, *want[key]);
  }
}

// Leaves of the index segment of a file of 4 KB blocks: {fixed-width, packed}.
std::pair<int, int> leaf_layouts(const std::string &path) {
  std::pair<int, int> n{0, 0};
  FILE *in = std::fopen((path + ".i0").c_str(), "rb");
  if (!in) return n;
  unsigned char block[4096];
  std::fseek(in, 512, SEEK_SET);
  while (std::fread(block, 1, sizeof block, in) == sizeof block) {
    if (block[0] == 0) ++n.first;
    if (block[0] == packed::kMark) ++n.second;
  }
  std::fclose(in);
  return n;
}

std::string slurp(const std::string &path) {
  std::string out;
  FILE *in = std::fopen(path.c_str(), "rb");
  if (!in) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
  std::fclose(in);
  return out;
}

void spill(const std::string &path, const std::string &bytes) {
  FILE *out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  std::fclose(out);
}

class PackedFile : public ::testing::Test {
 protected:
  void TearDown() override { keldra::set_fixed_leaves_for_tests(false); }
  kelmo::testing::TempDir dir;
};

TEST_F(PackedFile, RandomChangesMatchAReferenceInBothLayouts) {
  struct Case {
    const char *what;
    bool fixed_first;  // the first half written in the fixed-width layout
    int key_space;     // key 0 drawn from this many
    bool shared;       // key 0 as digits (long shared parts), else random letters
  };
  const Case kCases[] = {
      {"packed, digits", false, 4000, true},
      {"packed, letters", false, 1000000, false},
      {"fixed-width then packed, digits", true, 4000, true},
      {"fixed-width then packed, letters", true, 1000000, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string p = dir / (std::string("r") + (c.fixed_first ? "f" : "p") + (c.shared ? "d" : "l"));
    ASSERT_TRUE(make_file(p));
    keldra::set_fixed_leaves_for_tests(c.fixed_first);
    std::mt19937 rng(c.key_space + (c.fixed_first ? 1 : 0));
    auto draw0 = [&]() {
      char k[12];  // room for any unsigned; key spaces stay below 10^8
      if (c.shared) {
        std::snprintf(k, sizeof k, "%08u", static_cast<unsigned>(rng() % c.key_space));
      } else {
        for (int j = 0; j < 8; ++j) k[j] = static_cast<char>('A' + rng() % 26);
        k[8] = 0;
      }
      return std::string(k);
    };
    auto draw1 = [&]() { return std::string("D") + std::to_string(rng() % 40); };
    auto draw2 = [&]() {
      std::string k;
      for (int j = 0; j < 10; ++j) k.push_back(static_cast<char>('a' + rng() % 26));
      return k;
    };
    Model m;
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    const int kSteps = 6000;
    for (int step = 0; step < kSteps; ++step) {
      if (step == kSteps / 2) {
        // The file as an older library left it, opened again and changed on.
        ASSERT_EQ(k5_close(h), 1);
        std::pair<int, int> layouts = leaf_layouts(p);
        if (c.fixed_first) {
          EXPECT_GT(layouts.first, 3);
          EXPECT_EQ(layouts.second, 0);
        }
        keldra::set_fixed_leaves_for_tests(false);
        h = k5_open(p.c_str(), 2, "0,0,0");
        ASSERT_NE(h, nullptr) << ferr();
        expect_file_holds(h, m);
      }
      unsigned op = rng() % 10;
      if (op < 6 || m.by0.size() < 50) {
        std::string k = draw0(), k2 = draw2();
        Rec r = rec(k.c_str(), draw1().c_str(), k2.c_str(), "w");
        int got = k5_write(h, r.b, 40);
        if (m.by0.count(k)) {
          EXPECT_EQ(got, 0);
          EXPECT_EQ(ferr(), 7);
        } else {
          ASSERT_EQ(got, 1) << ferr();
          m.by0[k] = {std::string(r.b, 40), ++m.seq};
        }
      } else {
        auto it = m.by0.begin();
        std::advance(it, static_cast<long>(rng() % m.by0.size()));
        std::string k = it->first;
        if (op < 8) {
          ASSERT_EQ(k5_delete(h, it->second.bytes.data()), 1) << ferr();
          m.by0.erase(it);
        } else {
          bool new1 = rng() & 1;
          std::string k1 = new1 ? draw1() : key1_of(it->second.bytes);
          Rec r = rec(k.c_str(), k1.c_str(), draw2().c_str(), "rw");
          ASSERT_EQ(k5_rewrite(h, r.b, 40), 1) << ferr();
          ASSERT_TRUE(ferr() == 0 || ferr() == 101) << ferr();
          // A key 1 that changed takes a new duplicate number.
          if (key1_of(std::string(r.b, 40)) != key1_of(it->second.bytes)) it->second.seq = ++m.seq;
          it->second.bytes = std::string(r.b, 40);
        }
      }
      if (step % 1500 == 1499) expect_file_holds(h, m);
    }
    // Reads by key, present and absent.
    for (int i = 0; i < 300; ++i) {
      std::string k = draw0();
      Rec probe = rec(k.c_str(), "", "");
      int got = k5_read(h, probe.b, 0);
      auto it = m.by0.find(k);
      if (it == m.by0.end()) {
        EXPECT_EQ(got, 0);
        EXPECT_EQ(ferr(), 8);
      } else {
        EXPECT_EQ(got, 40);
        EXPECT_EQ(std::string(probe.b, 40), it->second.bytes);
      }
    }
    ASSERT_EQ(k5_close(h), 1);
    EXPECT_GT(leaf_layouts(p).second, 3);
    h = k5_open(p.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    expect_file_holds(h, m);
    ASSERT_EQ(k5_close(h), 1);
  }
}

TEST_F(PackedFile, LongestKeysSharingLongPartsOrNone) {
  // Keys of 250 bytes, the primary one unique, the second with duplicates
  // (254 bytes with the duplicate number).
  struct Case {
    const char *what;
    int shared;
  };
  const Case kCases[] = {{"sharing 246 bytes", 246}, {"sharing none", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string p = dir / ("long" + std::to_string(c.shared));
    ASSERT_NE(k5_make(p.c_str(), "long keys", "0,0,0,0,0", "300,300,2", "1,0,250,0,1,1,250,50", nullptr), 0)
        << ferr();
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    std::mt19937 rng(5);
    std::map<std::string, std::string> model;
    auto make = [&](int n) {
      std::string r(300, 'x');
      for (int j = 0; j < 250; ++j) r[j] = j < c.shared ? 'S' : static_cast<char>('A' + (rng() % 26));
      std::snprintf(&r[c.shared > 4 ? c.shared : 0], 5, "%04d", n);  // unique
      r[c.shared > 4 ? c.shared + 4 : 4] = 'z';
      return r;
    };
    for (int i = 0; i < 600; ++i) {
      std::string r = make(static_cast<int>(rng() % 5000));
      if (model.count(r.substr(0, 250))) continue;
      ASSERT_GT(k5_write(h, r.data(), 300), 0) << ferr();
      model[r.substr(0, 250)] = r;
    }
    for (int i = 0; i < 200; ++i) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      std::string r = it->second;
      ASSERT_EQ(k5_delete(h, r.data()), 1) << ferr();
      model.erase(it);
    }
    std::vector<std::string> got, want;
    for (const auto &[k, r] : model) want.push_back(r);
    std::string buf(300, '\0');
    ASSERT_EQ(k5_start(h, buf.data(), 0, 0, 1), 1);
    while (k5_next(h, buf.data()) == 300) got.push_back(buf);
    EXPECT_EQ(got, want);
    // Along key 1 every record comes once (its duplicates in write order).
    std::string low(300, '\0');
    ASSERT_EQ(k5_start(h, low.data(), 1, 0, 1), 1);
    size_t n1 = 0;
    while (k5_next(h, low.data()) == 300) ++n1;
    EXPECT_EQ(n1, model.size());
    ASSERT_EQ(k5_close(h), 1);
  }
}

TEST_F(PackedFile, LoadsInKeyOrderFillLeavesAndEmptiedLeavesAreSteppedOver) {
  struct Case {
    const char *what;
    bool descending;
    int mode;  // open mode
    int count;
  };
  const Case kCases[] = {
      {"ascending, held back", false, 0x202, 20000},
      {"ascending, written through", false, 2, 4000},
      {"descending, written through", true, 2, 4000},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string p = dir / (std::string("fill") + std::to_string(c.mode) + (c.descending ? "d" : "a"));
    ASSERT_TRUE(make_file(p));
    void *h = k5_open(p.c_str(), c.mode, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    const int kCount = c.count;
    for (int i = 0; i < kCount; ++i) {
      char k[16], k2[16];
      int n = c.descending ? kCount - 1 - i : i;
      std::snprintf(k, sizeof k, "%08d", n);
      std::snprintf(k2, sizeof k2, "x%09d", n);
      Rec r = rec(k, "G", k2);
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
    ASSERT_EQ(k5_close(h), 1);
    struct stat st{};
    ASSERT_EQ(stat((p + ".i0").c_str(), &st), 0);
    // Three keys of 8, 10 and 10 bytes: the fixed-width layout took 14, 20
    // and 16 bytes an entry, and twice that in leaves split in halves.
    // Beyond the entries: per key a last leaf partly filled and the root.
    const off_t slack = 512 + 3 * 2 * 4096;
    if (!c.descending) {
      EXPECT_LT(st.st_size, kCount * 3 * 5 + slack);
    }
    EXPECT_LT(st.st_size, kCount * 3 * 12 + slack);
    // A range of several leaves emptied, then stepped over both ways.
    const int lo = kCount / 4, hi = kCount * 3 / 5;
    h = k5_open(p.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    for (int n = lo; n < hi; ++n) {
      char k[12];
      std::snprintf(k, sizeof k, "%08d", n);
      Rec r = rec(k, "", "");
      ASSERT_EQ(k5_delete(h, r.b), 1) << n << " " << ferr();
    }
    auto name = [](int n) {
      char k[12];
      std::snprintf(k, sizeof k, "%08d", n);
      return std::string(k);
    };
    for (bool forward : {true, false}) {
      char buf[41];
      Rec at = rec(name(forward ? lo - 10 : hi + 9).c_str(), "", "");
      ASSERT_EQ(k5_start(h, at.b, 0, 0, forward ? 1 : 4), 1);
      std::vector<std::string> seen;
      for (int i = 0; i < 20 && (forward ? k5_next(h, buf) : k5_previous(h, buf)) == 40; ++i)
        seen.push_back(key0(buf));
      ASSERT_EQ(seen.size(), 20u);
      EXPECT_EQ(seen[9], name(forward ? lo - 1 : hi));
      EXPECT_EQ(seen[10], name(forward ? hi : lo - 1));
    }
    // Written again in the emptied range, ascending.
    for (int n = lo; n < hi; n += 2) {
      char k2[16];
      std::snprintf(k2, sizeof k2, "y%09d", n);
      Rec r = rec(name(n).c_str(), "H", k2);
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
    std::vector<std::string> all = walk(h, 0, true);
    EXPECT_EQ(all.size(), static_cast<size_t>(kCount - (hi - lo) + (hi - lo + 1) / 2));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    ASSERT_EQ(k5_close(h), 1);
  }
}

TEST_F(PackedFile, DamagedLeavesAreReportedNotFollowed) {
  std::string p = dir / "dmg";
  ASSERT_TRUE(make_file(p));
  void *h = k5_open(p.c_str(), 0x202, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  for (int i = 0; i < 3000; ++i) {
    char k[9];
    std::snprintf(k, sizeof k, "%08d", i * 3);
    Rec r = rec(k, "G", k);
    ASSERT_EQ(k5_write(h, r.b, 40), 1);
  }
  ASSERT_EQ(k5_close(h), 1);
  const std::string good = slurp(p + ".i0"), data = slurp(p);
  ASSERT_GT(good.size(), 512u + 4 * 4096u);
  std::mt19937 rng(9);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::string bytes = good;
    // A few bytes of some block after the header changed.
    size_t block = 512 + (rng() % ((bytes.size() - 512) / 4096)) * 4096;
    for (int j = 0; j < 1 + round % 4; ++j) bytes[block + rng() % 4096] = static_cast<char>(rng());
    spill(p + ".i0", bytes);
    spill(p, data);
    h = k5_open(p.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    for (int key = 0; key < 3; ++key)
      for (bool forward : {true, false}) {
        char buf[41];
        std::memset(buf, forward ? 0 : 0xFF, 40);
        if (k5_start(h, buf, key, 0, forward ? 1 : 4) != 1) {
          EXPECT_TRUE(ferr() == 6 || ferr() == 8) << ferr();
          continue;
        }
        int n = 0;
        while ((forward ? k5_next(h, buf) : k5_previous(h, buf)) == 40 && n < 4000) ++n;
        EXPECT_TRUE(ferr() == 6 || ferr() == 8) << ferr();
      }
    for (int i = 0; i < 50; ++i) {
      char k[9];
      std::snprintf(k, sizeof k, "%08d", static_cast<int>(rng() % 9000));
      Rec r = rec(k, "", "");
      if (k5_read(h, r.b, 0) != 40) {
        EXPECT_TRUE(ferr() == 6 || ferr() == 8) << ferr();
      }
      Rec w = rec(k, "N", (std::string(k) + "n").c_str());
      if (k5_write(h, w.b, 40) != 1) {
        EXPECT_TRUE(ferr() == 6 || ferr() == 7 || ferr() == 101) << ferr();
      }
    }
    k5_close(h);
  }
}

}  // namespace
