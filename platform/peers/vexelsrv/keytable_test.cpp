// The key cache table against a std::map holding the same entries, through
// the changes a file's records go through: adds, rewrites that grow and
// shrink an image, erases of the right and of the wrong record, enough of
// them that the slots grow and the arena is compacted several times.
#include "keytable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vexelsrv {
namespace {

using Image = std::vector<unsigned char>;
using Model = std::map<std::string, std::pair<int64_t, Image>>;

const unsigned char *bytes_of(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

void expect_same(const KeyTable &t, const Model &m, const std::vector<std::string> &keys) {
  ASSERT_EQ(t.size(), m.size());
  for (const std::string &k : keys) {
    SCOPED_TRACE(k);
    KeyTable::Hit hit;
    auto it = m.find(k);
    ASSERT_EQ(t.find(bytes_of(k), k.size(), hit), it != m.end());
    if (it == m.end()) continue;
    EXPECT_EQ(hit.pos, it->second.first);
    EXPECT_EQ(Image(hit.image, hit.image + hit.len), it->second.second);
  }
}

TEST(KeyTable, AnswersAsAMapThroughAddsRewritesAndErases) {
  std::mt19937 rng(20261231);
  // Keys of several lengths, among them keys that are another's prefix
  // or differ from it by a trailing zero byte alone.
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; i++) keys.push_back(std::to_string(i * 7919 % 100000));
  keys.push_back(std::string("12\0", 3));
  keys.push_back("");
  KeyTable t;
  Model m;
  for (int round = 0; round < 60000; round++) {
    const std::string &k = keys[rng() % keys.size()];
    const int what = (int)(rng() % 10);
    if (what < 6) {  // an add or a rewrite, of 0 to 300 bytes
      Image img(rng() % 301);
      for (auto &b : img) b = (unsigned char)rng();
      const int64_t pos = round + 1;
      ASSERT_TRUE(t.put(bytes_of(k), k.size(), pos, img.data(), img.size()));
      m[k] = {pos, img};
    } else {  // an erase, of the record or of another one
      auto it = m.find(k);
      const int64_t pos = it == m.end() ? 5 : what < 9 ? it->second.first : it->second.first + 1;
      const bool gone = t.erase(bytes_of(k), k.size(), pos);
      EXPECT_EQ(gone, it != m.end() && it->second.first == pos);
      if (gone) m.erase(it);
    }
    if (round % 5000 == 0) expect_same(t, m, keys);
  }
  expect_same(t, m, keys);
  // Every entry removed, then the table filled again after a clear.
  for (const auto &[k, v] : Model(m)) ASSERT_TRUE(t.erase(bytes_of(k), k.size(), v.first));
  expect_same(t, {}, keys);
  t.clear();
  m.clear();
  ASSERT_TRUE(t.reserve(keys.size(), 100));
  for (size_t i = 0; i < keys.size(); i++) {
    Image img(100, (unsigned char)i);
    ASSERT_TRUE(t.put(bytes_of(keys[i]), keys[i].size(), (int64_t)i, img.data(), img.size()));
    m[keys[i]] = {(int64_t)i, img};
  }
  expect_same(t, m, keys);
}

// Steps in key order against the map's order, from every entry's own
// place (its position, one below and one above) and from keys between
// them; a change loses the order until enough steps asked for it again.
TEST(KeyTable, StepsInKeyOrderAsTheMapOrdersItsKeys) {
  std::mt19937 rng(7);
  KeyTable t;
  Model m;
  // Lengths from 0 to 6 bytes, so that prefixes and zero bytes meet.
  auto any_key = [&] {
    std::string k(rng() % 7, '\0');
    for (auto &c : k) c = "\0\1az\xff"[rng() % 5];
    return k;
  };
  for (int i = 0; i < 500; i++) {
    const std::string k = any_key();
    const Image img(1, (unsigned char)i);
    ASSERT_TRUE(t.put(bytes_of(k), k.size(), i * 10, img.data(), img.size()));
    m[k] = {i * 10, img};
  }
  int tries = 0;
  while (!t.in_order()) ASSERT_LT(++tries, 1000);
  EXPECT_GT(tries, 0);  // lost by the adds, made again only after some steps
  // The first and the last entry, as the map orders them.
  for (bool first : {true, false}) {
    KeyTable::Hit hit;
    const unsigned char *hk = nullptr;
    size_t hl = 0;
    ASSERT_TRUE(t.edge(first, hit, &hk, &hl));
    const auto &want = first ? *m.begin() : *m.rbegin();
    EXPECT_EQ(std::string((const char *)hk, hl), want.first);
    EXPECT_EQ(hit.pos, want.second.first);
  }
  auto expect_step = [&](const std::string &k, int64_t pos, bool next) {
    SCOPED_TRACE(testing::PrintToString(k) + " " + std::to_string(pos) + (next ? " next" : " previous"));
    // The map's answer: the first entry past (k, pos) the walk's way.
    const std::pair<std::string, int64_t> from{k, pos};
    const std::pair<const std::string, std::pair<int64_t, Image>> *want = nullptr;
    if (next) {
      for (auto it = m.lower_bound(k); it != m.end() && !want; ++it)
        if (std::make_pair(it->first, it->second.first) > from) want = &*it;
    } else {
      for (auto it = m.upper_bound(k); it != m.begin() && !want;) {
        --it;
        if (std::make_pair(it->first, it->second.first) < from) want = &*it;
      }
    }
    KeyTable::Hit hit;
    const unsigned char *hk = nullptr;
    size_t hl = 0;
    ASSERT_EQ(t.step(bytes_of(k), k.size(), pos, next, hit, &hk, &hl), want != nullptr);
    if (!want) return;
    EXPECT_EQ(std::string((const char *)hk, hl), want->first);
    EXPECT_EQ(hit.pos, want->second.first);
  };
  for (const auto &[k, v] : m)
    for (int64_t d : {-1, 0, 1})
      for (bool next : {true, false}) expect_step(k, v.first + d, next);
  for (int i = 0; i < 300; i++) expect_step(any_key(), (int64_t)(rng() % 5000), rng() % 2);
  // A replaced image in place keeps the order; a new key loses it.
  const Image img(1, 9);
  ASSERT_TRUE(t.put(bytes_of(m.begin()->first), m.begin()->first.size(), 3, img.data(), img.size()));
  EXPECT_TRUE(t.in_order());
  ASSERT_TRUE(t.put(bytes_of("new key"), 7, 4, img.data(), img.size()));
  KeyTable::Hit hit;
  const unsigned char *hk = nullptr;
  size_t hl = 0;
  EXPECT_FALSE(t.step(bytes_of(""), 0, 0, true, hit, &hk, &hl));
  EXPECT_FALSE(t.edge(true, hit, &hk, &hl));
  // Asked for at once, the order is made at the first step.
  EXPECT_TRUE(t.in_order(true));
  ASSERT_TRUE(t.edge(true, hit, &hk, &hl));
  EXPECT_EQ(std::string((const char *)hk, hl), m.begin()->first);
  KeyTable empty;
  EXPECT_TRUE(empty.in_order(true));
  EXPECT_FALSE(empty.edge(false, hit, &hk, &hl));
}

}  // namespace
}  // namespace vexelsrv
