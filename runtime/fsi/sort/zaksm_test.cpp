// Tests of the sort-merge engine core: spilled sorts against an order
// computed here, stability across chunks, records that look like the end
// record, variable-length slots, and the merge files left behind.
#include "runtime/fsi/sort/zaksm.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/convert/testutil.h"
#include "runtime/internal/sortstmt.h"
#include "runtime/internal/testing.h"

namespace {

using namespace cobexec::zaksm;
using Rec = std::string;

constexpr uint32_t kLen = 80;

// S9(5) COMP-3: three bytes, sign nibble C or D.
std::string packed(int v) {
  // The digits are placed two to a byte with the sign in the last nibble, so -123 gives 00 12 3D.
  // Digits above the fifth are dropped by the remainders.
  unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
  unsigned char b[3];
  b[0] = static_cast<unsigned char>(((a / 10000) % 10) << 4 | ((a / 1000) % 10));
  b[1] = static_cast<unsigned char>(((a / 100) % 10) << 4 | ((a / 10) % 10));
  b[2] = static_cast<unsigned char>((a % 10) << 4 | (v < 0 ? 0xD : 0xC));
  return std::string(reinterpret_cast<char *>(b), 3);
}

// num and text repeat the two key fields of rec in plain form, so that the expected order can be
// worked out without the engine's comparators.
struct Item {
  int num;
  std::string text;
  Rec rec;
};

class ZaksmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cobexec::testing::start_convert();
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/zaksm_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    settings.dir = dir;
    // One unit is 65536 bytes, so a few thousand 80-byte records already overflow it. Four is the
    // lowest number of merge files that bound_sort_files allows.
    settings.sort_memory = 1;
    settings.sort_files = 4;
    // The packed number sorts descending, then the ten letters after it ascending. si points at
    // this array, so a test that rewrites keys[0] changes what the next start sees.
    keys[0] = key(OP_NPS, 0, 3, false);
    keys[1] = key(OP_ALPHANUM, 3, 10, true);
    si.keys = keys;
    si.num_keys = 2;
  }
  void TearDown() override {
    // The engine outlives each test, so it must be ended before the directory is counted; rmdir
    // also needs the directory empty.
    engine().end();
    EXPECT_EQ(entries(), 0) << "merge files left in " << dir;
    rmdir(dir.c_str());
  }
  static SortKey key(int type, uint32_t off, int64_t size, bool asc) {
    SortKey k{};
    k.ascending = asc;
    k.offset = off;
    k.operand.type = static_cast<uint8_t>(type);
    k.operand.size = size;
    return k;
  }
  // Returns -1 when the directory cannot be opened, so that a missing directory does not pass for
  // an empty one.
  int entries() {
    DIR *d = opendir(dir.c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
  }
  std::vector<Item> make(int count, int spread) {
    std::vector<Item> items;
    // The fixed seed yields the same records on every run.
    uint32_t seed = 12345;
    auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < count; i++) {
      Item it;
      // Gives numbers from -spread/2 up: a spread of 2000 covers -1000 to 999, a spread of 3
      // covers -1 to 1.
      it.num = static_cast<int>(rnd() % static_cast<uint32_t>(spread)) - spread / 2;
      it.text.clear();
      for (int j = 0; j < 10; j++) it.text += static_cast<char>('A' + rnd() % 3);
      char tail[32];
      // The arrival number lies outside both keys. It makes each record distinct, so comparing
      // whole records shows a lost record or a swapped tie.
      snprintf(tail, sizeof tail, "#%08d", i);
      it.rec = packed(it.num) + it.text + tail;
      it.rec.resize(kLen, '.');
      items.push_back(it);
    }
    return items;
  }
  // Takes the items by value because it sorts them. The stable sort leaves equal keys in arrival
  // order, which is what SORT_STABLE is held to.
  static std::vector<Rec> expected(std::vector<Item> items) {
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
      if (a.num != b.num) return a.num > b.num;
      return a.text < b.text;
    });
    std::vector<Rec> out;
    for (auto &it : items) out.push_back(it.rec);
    return out;
  }
  // Takes the settings by value because start writes the bounded values back. The engine is not
  // ended here, so the caller can still read its counters or rewind it.
  std::vector<Rec> run(const std::vector<Rec> &in, Settings s, uint32_t maxlen = kLen) {
    Engine &e = engine();
    EXPECT_EQ(e.start(&si, maxlen, s), 0u);
    for (auto &r : in) e.add(reinterpret_cast<const unsigned char *>(r.data()), static_cast<uint32_t>(r.size()));
    e.finish();
    EXPECT_EQ(si.error, 0u);
    std::vector<Rec> out;
    // next needs room for the longest record whatever the length of the one it returns. It returns
    // that length plus 1, hence the n - 1 below.
    std::vector<unsigned char> buf(maxlen);
    while (long n = e.next(buf.data())) out.emplace_back(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(n - 1));
    EXPECT_EQ(si.error, 0u);
    return out;
  }
  std::string dir;
  Settings settings;
  SortKey keys[2];
  SortInfo si{};
};

TEST_F(ZaksmTest, SpilledSortMatchesAnIndependentOrder) {
  // 20000 records of 80 bytes make 1600000 bytes against 65536 of requested memory, so the sort
  // has to spill and merge more than once.
  auto items = make(20000, 2000);
  std::vector<Rec> in;
  for (auto &it : items) in.push_back(it.rec);
  auto want = expected(items);
  auto got = run(in, settings);
  Engine &e = engine();
  EXPECT_EQ(e.records(), 20000u);
  EXPECT_EQ(e.merge_files(), 4);
  EXPECT_GT(e.chunks_written(), 2u);
  EXPECT_GT(e.passes(), 1);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  // Ended here so that the removal of the merge files is checked before the second run creates new
  // ones.
  e.end();
  EXPECT_EQ(entries(), 0);

  Settings q = settings;
  q.system_qsort = true;
  EXPECT_TRUE(run(in, q) == want) << "system qsort";
}

TEST_F(ZaksmTest, StableOrderAcrossChunks) {
  si.flags = SORT_STABLE;
  // With a spread of 3 and the text made equal below, only three distinct keys remain, so arrival
  // order decides nearly everything, also between records of different chunks.
  auto items = make(5000, 3);  // many equal keys
  for (auto &it : items) {
    it.text = "SAMESAMESA";
    it.rec.replace(3, 10, it.text);
  }
  std::vector<Rec> in;
  for (auto &it : items) in.push_back(it.rec);
  auto got = run(in, settings);
  EXPECT_GT(engine().chunks_written(), 1u);
  EXPECT_TRUE(got == expected(items));
}

TEST_F(ZaksmTest, RecordsThatBeginWithTheEndMarkSurvive) {
  keys[0] = key(OP_ALPHANUM, 0, 6, true);
  si.num_keys = 1;
  std::vector<Rec> in;
  for (int i = 0; i < 3000; i++) {
    Rec r(kLen, ' ');
    // The mark ends in a zero byte, so its length is given explicitly. 1000 of the 3000 records
    // carry it in their key.
    if (i % 3 == 0) r.replace(0, 6, reinterpret_cast<const char *>(kEndMark), 6);
    else r.replace(0, 6, std::string(6, static_cast<char>('A' + i % 20)));
    r.replace(10, 8, std::to_string(10000000 + i));
    in.push_back(r);
  }
  for (uint8_t flags : {0, SORT_STABLE, SORT_VARIABLE, SORT_STABLE | SORT_VARIABLE}) {
    SCOPED_TRACE(static_cast<int>(flags));
    si.flags = flags;
    auto got = run(in, settings);
    EXPECT_GT(engine().chunks_written(), 1u);
    auto want = in;
    // The mark begins with 0x60, above the letters A to T of the other keys, so the marked records
    // belong at the end.
    std::stable_sort(want.begin(), want.end(), [](const Rec &a, const Rec &b) { return a.compare(0, 6, b, 0, 6) < 0; });
    ASSERT_EQ(got.size(), want.size());
    // Without SORT_STABLE the order among equal keys is not checked, only the set of records, by
    // sorting both sides whole.
    if (flags & SORT_STABLE) {
      EXPECT_TRUE(got == want);
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_TRUE(got == want) << "no record lost";
  }
}

TEST_F(ZaksmTest, VariableAndShortRecords) {
  keys[0] = key(OP_ALPHANUM, 0, 4, true);
  si.num_keys = 1;
  std::vector<Rec> in = {"DDDD-four", "AAAA", "CCCC-a-longer-one", "BBBB--"};
  si.flags = SORT_VARIABLE;
  // With SORT_VARIABLE each record comes back with the length it was added with, neither padded to
  // 40 nor cut.
  auto got = run(in, settings, 40);
  EXPECT_EQ(got, (std::vector<Rec>{"AAAA", "BBBB--", "CCCC-a-longer-one", "DDDD-four"}));
  si.flags = 0;
  // With fixed slots of 8 bytes, AAAA gains four spaces and CCCC-a-longer-one keeps only its first
  // eight bytes.
  got = run(in, settings, 8);
  EXPECT_EQ(got, (std::vector<Rec>{"AAAA    ", "BBBB--  ", "CCCC-a-l", "DDDD-fou"})) << "padded and cut";
}

TEST_F(ZaksmTest, SmallSortInMemoryOrThroughOneMergeFile) {
  auto items = make(200, 50);
  std::vector<Rec> in;
  for (auto &it : items) in.push_back(it.rec);
  auto want = expected(items);
  EXPECT_TRUE(run(in, settings) == want);
  EXPECT_FALSE(engine().merged());
  EXPECT_EQ(entries(), 0) << "no merge file for a sort that fits";
  Settings s = settings;
  // With this setting off, even the 16000 bytes that fit in memory go out as one chunk. A single
  // chunk needs no merging, hence no passes.
  s.ecn3228 = false;
  EXPECT_TRUE(run(in, s) == want);
  EXPECT_TRUE(engine().merged());
  EXPECT_EQ(engine().chunks_written(), 1u);
  EXPECT_EQ(engine().passes(), 0);
  EXPECT_EQ(entries(), 1) << "only the output merge file is kept until the end";
}

TEST_F(ZaksmTest, EmptySortAndRewind) {
  EXPECT_TRUE(run({}, settings).empty());
  auto items = make(3000, 100);
  std::vector<Rec> in;
  for (auto &it : items) in.push_back(it.rec);
  auto first = run(in, settings);
  // run has already drained the data to its end, so the rewind starts from the exhausted state
  // that a finished GIVING file leaves.
  engine().rewind();
  std::vector<unsigned char> buf(kLen);
  size_t n = 0;
  while (engine().next(buf.data())) n++;
  EXPECT_EQ(n, first.size()) << "a second GIVING file reads everything again";
}

TEST(ZaksmSettings, Bounds) {
  // An odd count goes down to the even one below, and the limits 4 and 64 hold at either end.
  EXPECT_EQ(bound_sort_files(7), 6);
  EXPECT_EQ(bound_sort_files(2), 4);
  EXPECT_EQ(bound_sort_files(100), 64);
  EXPECT_EQ(bound_sort_memory(0, 100), 32);
  // A slot of 200000 bytes does not fit in three units (196608 bytes), so the request for one is
  // raised to four.
  EXPECT_EQ(bound_sort_memory(1, 200000), 4);
  EXPECT_EQ(bound_sort_memory(20000, 100), 16384);
}

}  // namespace

// A stop asked for before the runtime has started returns at once; the
// routines that must not go on end the process themselves.
TEST(ExternalSortStandIn, EndsTheProcessEvenBeforeTheRuntimeStarts) {
  // The call runs in a child because it ends its process. A return from it would give status 7, so
  // 255 shows that it did not come back.
  const int status = cobexec::testing::in_child([] {
    Aextsm_init_sort(nullptr);
    return 7;
  });
  EXPECT_EQ(status, 255);
}
