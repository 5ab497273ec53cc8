// Tests of the pooled heap and the primitive heap manager.
#include "sqlclient/internal/heap.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sqlclient/internal/settings.h"

using namespace vxsql;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Checks the two allocators of the heap: handles that keep items on a list, and the primitive
// manager that splits chunks and merges freed extents. Tests look straight at headers, handle data
// and the extent table, so they depend on the 48-byte header and on how entries are filled. Panics
// are captured from standard output. The primitive manager's state is global, so its tests run in
// a fixture that resets it; handle tests use their own local handles.
TEST(Heap, SubAllocationAtTheItemsCursor) {
  // A header with 64 bytes of room: pieces at the cursor, each advancing it
  // by its length rounded up to 8; what does not fit, and a cursor off the
  // 8-byte grid (a panic), give null. An item of hmh_alloc has no room.
  alignas(8) unsigned char block[64];
  memset(block, 0x55, sizeof block);
  heap_item_t h{};
  h.data = block;
  h.free_space = 64;
  struct Case {
    size_t length;
    int zero;
    ptrdiff_t at;  // offset handed out, -1 for null
    int32_t free_after;
  };
  // Each case continues from the last: 5 takes 8 and leaves 56, 8 leaves 48, 33 takes 40 and
  // leaves 8. 9 would need 16 and changes nothing, 8 fits exactly, and then not even 1 does.
  const Case kCases[] = {{5, 1, 0, 56}, {8, 0, 8, 48}, {33, 1, 16, 8}, {9, 0, -1, 8}, {8, 1, 56, 0}, {1, 0, -1, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.length);
    unsigned char *p = static_cast<unsigned char *>(h.hi_alloc(c.length, c.zero));
    EXPECT_EQ(p ? p - block : -1, c.at);
    EXPECT_EQ(h.free_space, c.free_after);
    if (p && c.zero == 1) {
      for (size_t i = 0; i < c.length; i++) EXPECT_EQ(p[i], 0);
    }
  }
  EXPECT_EQ(block[8], 0x55);  // a piece without zero keeps its bytes
  h.cursor = reinterpret_cast<uintptr_t>(block) + 4;
  // With 32 bytes of room, the misaligned cursor is the one reason left for the null.
  h.free_space = 32;
  CaptureStdout();
  EXPECT_EQ(h.hi_alloc(4, 0), nullptr);
  GetCapturedStdout();
  hm_hdl_t heap(1, ALLOC_DEFAULT);
  void *a = heap.hmh_alloc(100, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<heap_item_t *>(static_cast<char *>(a) - 48)->hi_alloc(8, 0), nullptr);
  heap.hmh_itm_free(a);
}

TEST(Heap, ItemsAndCounters) {
  hm_hdl_t h(1, ALLOC_DEFAULT);
  ASSERT_NE(h.data(), nullptr);
  EXPECT_EQ(h.data()->use_count, 1);
  unsigned char *a = static_cast<unsigned char *>(h.hmh_alloc(100, 1));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0);
  EXPECT_EQ(h.hmh_alloc(0, 1), nullptr);  // listed and counted, no address
  hm_stats_t st{};
  h.hmh_getstats(st);
  EXPECT_EQ(st.items, 2u);
  // 96 is two headers of 48: the zero-length item counts, and the 100 bytes asked for do not.
  EXPECT_EQ(st.bytes, static_cast<uint32_t>(hm_chunk_size(1)) + 96);
  EXPECT_EQ(st.zero1 + st.zero2 + st.zero3, 0u);
  const heap_item_t *hdr = reinterpret_cast<const heap_item_t *>(a - 48);
  EXPECT_EQ(hdr->owner, hdr);
  EXPECT_EQ(hdr->data, a);
  EXPECT_EQ(hdr->size, 48u);
  h.hmh_hdl_free();  // the list is empty, the handle usable
  EXPECT_EQ(h.data()->list.next, &h.data()->list);
  EXPECT_NE(h.hmh_alloc(8, 1), nullptr);
  h.hmh_getstats(st);
  EXPECT_EQ(st.items, 3u);  // counters never go down
}

TEST(Heap, SharedDataGoesWithTheLastHandle) {
  hm_hdl_t *first = nullptr;
  {
    hm_hdl_t seed(1, ALLOC_DEFAULT);
    // A copy made on the free store keeps the shared data alive when seed leaves the block, taking
    // the count from 2 to 1.
    first = new (seed) hm_hdl_t(seed, ALLOC_DEFAULT);
  }
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->data()->use_count, 1);
  void *p = first->hmh_alloc(64, 1);
  ASSERT_NE(p, nullptr);
  hm_hdl_t *second = new (*first) hm_hdl_t(*first, ALLOC_DEFAULT);
  hm_hdl_t *third = new (*first) hm_hdl_t(*first, ALLOC_DEFAULT);
  EXPECT_EQ(first->data()->use_count, 3);
  // Saved because first is about to be deleted while the data it pointed to lives on.
  hm_data_t *data = first->data();
  delete first;
  EXPECT_EQ(data->use_count, 2);
  delete second;
  EXPECT_EQ(data->use_count, 1);
  // Writes the last of the 64 bytes after two of the three handles are gone.
  static_cast<char *>(p)[63] = 1;  // still there
  delete third;                    // the items and the data go (ASan would see a leak otherwise)
}

TEST(Heap, ScratchHeapOfARequest) {
  hm_hdl_t *installed = nullptr;
  {
    hm_hdl_t local(1, ALLOC_DEFAULT);
    installed = new (local) hm_hdl_t(local, ALLOC_DEFAULT);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(local.data()->use_count, 2);
  }
  EXPECT_EQ(installed->data()->use_count, 1);
  // Lengths run from 1 to 638, a good part of them not multiples of 8.
  for (int i = 0; i < 50; ++i) ASSERT_NE(installed->hmh_alloc(static_cast<size_t>(i * 13 + 1), 1), nullptr);
  installed->hmh_hdl_free();
  delete installed;
}

TEST(Heap, FreeingItems) {
  hm_hdl_t a(1, ALLOC_DEFAULT), b(0, ALLOC_DEFAULT);
  char *p = static_cast<char *>(a.hmh_alloc(32, 1));
  char *q = static_cast<char *>(a.hmh_alloc(32, 1));
  b.hmh_itm_free(p);  // through another handle: still unlinked and freed
  // With p gone, q's header is the first on a's list, although b did the freeing.
  EXPECT_EQ(a.data()->list.next, reinterpret_cast<heap_item_t *>(q - 48));
  CaptureStdout();
  // Stepping back 48 bytes from q + 8 still lands inside q's block, where the data field read does
  // not match.
  a.hmh_itm_free(q + 8);  // not an address handed out: nothing freed
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("hmh_itm_free"), std::string::npos);
  EXPECT_NE(out.find(" 2 PID"), std::string::npos) << out;
  EXPECT_EQ(a.data()->list.next, reinterpret_cast<heap_item_t *>(q - 48));
}

TEST(Heap, NoCurrentHandle) {
  EXPECT_EQ(hm_getcur_hdl(), nullptr);
  CaptureStdout();
  EXPECT_EQ(hm_alloc(10), nullptr);
  // The address is never touched: without a current handle hm_free reports and returns.
  hm_free(reinterpret_cast<void *>(0x1000));
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("hm_alloc"), std::string::npos);
  EXPECT_NE(out.find("hm_free"), std::string::npos);
}

TEST(Heap, ItemStatsTable) {
  hm_hdl_t h(1, ALLOC_DEFAULT);
  h.hmh_alloc(10, 1);
  h.hmh_alloc(20, 1);
  CaptureStdout();
  h.hmh_prn_itmstats();
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out.find("=================== Item stats==================\n\n"
                     "Item id     Start Pointer  End pointer   Item Size  Free Sp\n\n"
                     "-------     -------------  -----------   ---------  -------\n\n"),
            0u);
  // The row number is printed seven wide, so the second item shows six spaces and a 2.
  EXPECT_NE(out.find("\n      2     "), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST(Heap, InitReadsSizesOnce) {
  setenv("HM_TREE_SIZE", "4096", 1);
  setenv("HM_PARAM_SIZE", "512", 1);
  settings_reset();
  // Without this hm_init would return at once and the sizes just set would not be read.
  reinit_hm();
  EXPECT_EQ(hm_init(nullptr), 0);
  EXPECT_EQ(hm_chunk_size(1), 4096);
  EXPECT_EQ(hm_chunk_size(0), 512);
  setenv("HM_TREE_SIZE", "8192", 1);
  settings_reset();
  EXPECT_EQ(hm_init("db"), 0);  // already started
  EXPECT_EQ(hm_chunk_size(1), 4096);
  // Restores the environment and the defaults, so later tests do not inherit these sizes.
  unsetenv("HM_TREE_SIZE");
  unsetenv("HM_PARAM_SIZE");
  settings_reset();
  reinit_hm();
  EXPECT_EQ(hm_init("db"), 0);
  EXPECT_EQ(hm_chunk_size(1), 1024);
  EXPECT_EQ(hm_chunk_size(0), 256);
  hm_hdl_t h(0, ALLOC_DEFAULT);
  // Kind 0 selects the parameter size, which the handle copies when it is built.
  EXPECT_EQ(h.data()->chunk_size, 256);
}

class Phm : public ::testing::Test {
 protected:
  // Reset on both sides of each test, so neither a table left behind nor the counters carry over.
  void SetUp() override { phm_reset_for_tests(); }
  void TearDown() override { phm_reset_for_tests(); }
};

TEST_F(Phm, ChunkSizes) {
  struct Case {
    uint32_t size, chunk;
  };
  const Case kCases[] = {{51200, 51200}, {51201, 102400}, {102400, 102400}, {1, 51200}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    // Starts each case with no table, so the count of one chunk holds for each of them.
    phm_reset_for_tests();
    char *p = static_cast<char *>(phm_pool_head.phm_alloc(c.size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(phm_stats.chunks, 1u);
    // For 51201 bytes the chunk is 102400 and 51199 remain. An exact fit leaves 0, with start just
    // past the block.
    EXPECT_EQ(phm_pool_head.table[0].size, c.chunk - c.size);
    EXPECT_EQ(phm_pool_head.table[0].start, p + c.size);
  }
}

TEST_F(Phm, FirstFitAndNewChunks) {
  char *a = static_cast<char *>(phm_pool_head.phm_alloc(50000));
  char *b = static_cast<char *>(phm_pool_head.phm_alloc(1000));  // the rest of the first chunk
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, a + 50000);
  EXPECT_EQ(phm_stats.chunks, 1u);
  char *c = static_cast<char *>(phm_pool_head.phm_alloc(1000));  // 200 left: a new chunk
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(phm_stats.chunks, 2u);
  // The freed 1000 bytes touch the 200 left behind them and merge into 1200 at b, so the next 800
  // come from there and not from the second chunk.
  EXPECT_EQ(phm_pool_head.phm_free(b, 1000), 0);
  EXPECT_EQ(phm_pool_head.phm_alloc(800), b);  // first fit
}

TEST_F(Phm, MergesOnRelease) {
  char *base = static_cast<char *>(phm_pool_head.phm_alloc(3000));
  ASSERT_NE(base, nullptr);
  // Free extents at base .. +1000 and +2000 .. +3000, then the middle.
  ASSERT_EQ(phm_pool_head.phm_free(base, 1000), 0);
  // The chunk's rest begins at base + 3000, so this release merges to its right, while the one at
  // base stands alone in a second entry.
  ASSERT_EQ(phm_pool_head.phm_free(base + 2000, 1000), 0);  // touches the chunk's rest too
  const uint32_t singles = phm_stats.single_merges;
  ASSERT_EQ(phm_pool_head.phm_free(base + 1000, 1000), 0);
  EXPECT_EQ(phm_stats.double_merges, 1u);
  EXPECT_EQ(phm_stats.single_merges, singles);
  uint32_t total = 0, nonempty = 0;
  for (uint32_t i = 0; i < phm_pool_head.high_mark; ++i) {
    total += phm_pool_head.table[i].size;
    nonempty += phm_pool_head.table[i].size != 0;
  }
  // 1000 + 1000 + 49200 add up to the whole chunk, now in one entry with the other one empty.
  EXPECT_EQ(total, 51200u);
  EXPECT_EQ(nonempty, 1u);
}

TEST_F(Phm, TableGrows) {
  // 2,049 separate extents need a second block of entries.
  char *base = static_cast<char *>(phm_pool_head.phm_alloc(51200));
  ASSERT_NE(base, nullptr);
  // Ten bytes are freed out of each twenty, so no two extents touch and each needs its own entry.
  // The first block used up the chunk and left the high mark at 0, so the 2049th extent is the one
  // that outgrows 2048 entries.
  for (int i = 0; i < 2049 && i * 20 < 51200; ++i) ASSERT_EQ(phm_pool_head.phm_free(base + i * 20, 10), 0);
  EXPECT_EQ(phm_pooltbl_size, 4096u);
  EXPECT_EQ(phm_pool_head.high_mark, 2049u);
}

TEST_F(Phm, PrintedTables) {
  phm_pool_head.phm_alloc(100);
  CaptureStdout();
  phm_pool_head.phm_print_tbl("title");
  // The two addresses are just recorded and printed; the total comes from the table: 51200 - 100 =
  // 51100.
  phm_pool_head.phm_prn_stats(1, 2);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("==================================\ntitle\npool_high_mark = 1\ncount =   1 ,itm ptr = "),
            std::string::npos);
  EXPECT_NE(out.find("P r i m i t i v e   H e a p  M a n a g e r   S t a t s\n\n"), std::string::npos);
  EXPECT_EQ(phm_stats.total_free, 51100u);
}

}  // namespace
