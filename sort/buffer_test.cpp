// The file buffer pool: its sizes from the environment, reads and writes
// across blocks, read-ahead sharing, write-back at close; and the merge
// comparison that reads stored records through it.
#include "sort/buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kelmo/array.h"
#include "sort/compare.h"
#include "sort/merge.h"
#include "sort/offset.h"
#include "sort/testing.h"

namespace zaksort {
namespace {

class PoolTest : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    pool_shutdown();
    unsetenv("ZAKSORT_FILE_MEMORY");
    char name[] = "/tmp/zaksort-pool-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  void TearDown() override {
    pool_shutdown();
    unsetenv("ZAKSORT_FILE_MEMORY");
    std::remove(path_.c_str());
    SortTest::TearDown();
  }
  std::string contents() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path_;
};

TEST_F(PoolTest, SizesFromTheEnvironment) {
  // Largest prime below M: 251 for 256, 1021 for 1024.
  struct Case {
    const char *memory;
    int buffers, modulus;
  } const kCases[] = {{nullptr, 256, 251}, {"0", 256, 251}, {"4", 1024, 1021}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.memory ? c.memory : "unset");
    pool_shutdown();
    if (c.memory) setenv("ZAKSORT_FILE_MEMORY", c.memory, 1); else unsetenv("ZAKSORT_FILE_MEMORY");
    int fd = pool_open(path_.c_str(), 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pool_figures().max_buffers, c.buffers);
    EXPECT_EQ(pool_figures().modulus, c.modulus);
    EXPECT_TRUE(pool_close(fd));
  }
  EXPECT_EQ(pool_open(path_.c_str(), 3), -1);
}

TEST_F(PoolTest, TraceLinesOfTheSetUpAndShutDown) {
  OutputCapture capture;
  trace_level = TRACE_BUFFER;
  int fd = pool_open(path_.c_str(), 1);
  ASSERT_GE(fd, 0);
  report_read_ahead();
  EXPECT_TRUE(pool_close(fd));
  pool_shutdown();
  EXPECT_EQ(capture.text(),
            "using 256 4KB file buffers maximum\n"
            "file buffer hash modulus = 251\n"
            "1 read-ahead region in 1 file; 8 buffers per region\n"
            "actually allocated 0 4KB file buffers\n");
}

TEST_F(PoolTest, WritesAcrossBlocksReadBackBeforeAndAfterTheClose) {
  int fd = pool_open(path_.c_str(), 1);
  ASSERT_GE(fd, 0);
  // 10 bytes at 8190: the last 2 of block 1 and the first 8 of block 2.
  EXPECT_EQ(pool_write(fd, "0123456789", 10, 8190), 10);
  char back[16] = {};
  EXPECT_EQ(pool_read(fd, back, 10, 8190), 10);
  EXPECT_EQ(std::string(back, 10), "0123456789");
  // Past the end: the bytes up to it.
  EXPECT_EQ(pool_read(fd, back, 16, 8195), 5);
  EXPECT_EQ(pool_figures().allocated, 2);
  EXPECT_TRUE(pool_close(fd));
  std::string file = contents();
  ASSERT_EQ(file.size(), 8200u);
  EXPECT_EQ(file.substr(8190), "0123456789");
  EXPECT_EQ(file.substr(0, 8190), std::string(8190, '\0'));
}

TEST_F(PoolTest, EvictionWritesBackAndPositionsAdvance) {
  int fd = pool_open(path_.c_str(), 1);
  ASSERT_GE(fd, 0);
  // 300 blocks through 256 buffers: the oldest are written back on the way.
  std::string data;
  for (int i = 0; i < 300 * 4096 / 8; ++i) data += "ab" + std::to_string(i % 10000 + 10000).substr(1);
  data.resize(300 * 4096 + 17);
  for (std::size_t at = 0; at < data.size(); at += 1000)
    ASSERT_EQ(pool_write_next(fd, data.data() + at, static_cast<int64_t>(std::min<std::size_t>(1000, data.size() - at))),
              static_cast<int64_t>(std::min<std::size_t>(1000, data.size() - at)));
  EXPECT_EQ(pool_seek(fd, 0, 1), static_cast<int64_t>(data.size()));
  EXPECT_EQ(pool_figures().allocated, 256);
  std::vector<char> back(data.size());
  EXPECT_EQ(pool_read(fd, back.data(), static_cast<int64_t>(back.size()), 0), static_cast<int64_t>(data.size()));
  EXPECT_EQ(std::string(back.begin(), back.end()), data);
  EXPECT_EQ(pool_seek(fd, 5, 2), -1);
  EXPECT_TRUE(pool_close(fd));
  EXPECT_EQ(contents(), data);
}

// The blocks of a file the pool did not create are read before they are
// changed, also after eviction; those of a new file are written back in
// stretches and read back the same, whatever order the writes came in.
TEST_F(PoolTest, ChangedBlocksKeepTheFileBytesAroundThem) {
  struct Case {
    const char *what;
    int mode;
    bool existing;  // the file holds 20 blocks of 'x' before the open
  };
  const Case kCases[] = {{"existing file, mode 2", 2, true}, {"new file, mode 1", 1, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    pool_shutdown();
    std::string expect = c.existing ? std::string(20 * 4096, 'x') : std::string();
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << expect;
    }
    int fd = pool_open(path_.c_str(), c.mode);
    ASSERT_GE(fd, 0);
    auto put = [&](int64_t at, const std::string &bytes) {
      ASSERT_EQ(pool_write(fd, bytes.data(), static_cast<int64_t>(bytes.size()), at),
                static_cast<int64_t>(bytes.size()));
      if (expect.size() < static_cast<std::size_t>(at)) expect.resize(static_cast<std::size_t>(at), '\0');
      expect.replace(static_cast<std::size_t>(at), std::min(bytes.size(), expect.size() - static_cast<std::size_t>(at)),
                     bytes);
    };
    put(100, "first");                         // inside block 0
    put(3 * 4096 - 2, "across");               // blocks 2 and 3
    for (int i = 0; i < 400; ++i) put(20 * 4096 + i * 4096, std::string(4096, static_cast<char>('a' + i % 26)));
    put(4096 * 5 + 7, "late");                 // block 5, evicted and read again
    put(4096 * 420 + 1, "short");              // a short last block after a gap
    std::vector<char> back(expect.size());
    ASSERT_EQ(pool_read(fd, back.data(), static_cast<int64_t>(back.size()), 0), static_cast<int64_t>(expect.size()));
    EXPECT_TRUE(std::string(back.begin(), back.end()) == expect);
    EXPECT_TRUE(pool_close(fd));
    std::string file = contents();
    EXPECT_EQ(file.size(), expect.size());
    EXPECT_TRUE(file == expect);
  }
}

TEST_F(PoolTest, ReadAheadDepthIsSharedAmongRegions) {
  int fd = pool_open(path_.c_str(), 1);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pool_figures().depth, 8);  // (255 / 4) * 3 / 1, at most 8
  set_file_regions(fd, 200);
  EXPECT_EQ(pool_figures().depth, 0);  // (56 / 4) * 3 / 200
  set_file_regions(fd, 100);
  EXPECT_EQ(pool_figures().depth, 1);  // (156 / 4) * 3 / 100
  set_read_ahead(fd, false);
  EXPECT_EQ(pool_figures().depth, 0);
  EXPECT_TRUE(pool_close(fd));
}

TEST_F(PoolTest, StoredRecordsCompareThroughThePoolAndAFailedReadIsKept) {
  SortCommand *c = sort_command_new(COMMAND_SORT);
  ASSERT_NE(c, nullptr);
  FieldSpec field = {2, 3, DATA_TYPE_CH, DIRECTION_ASCENDING};
  c->field_spec_array = static_cast<FieldSpec *>(ARRAY_insert(c->field_spec_array, &field, -1, __FILE__, __LINE__));
  ASSERT_TRUE(set_compare_fields(c->field_spec_array));
  int fd = pool_open(path_.c_str(), 1);
  ASSERT_GE(fd, 0);
  // Fixed layout (format 0 here): the records at offsets 0 and 8.
  EXPECT_EQ(pool_write(fd, "..BBB...", 8, 0), 8);
  EXPECT_EQ(pool_write(fd, "..AAA...", 8, 8), 8);
  set_compare_file(fd);
  EXPECT_GT(compare_stored_records(0, 8), 0);
  EXPECT_LT(compare_stored_records(8, 0), 0);
  EXPECT_EQ(compare_stored_records(8, 8), 0);
  EXPECT_FALSE(compare_read_failed());
  EXPECT_EQ(compare_statistics().merge, 3u);
  set_compare_file(-1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(compare_stored_records(0, 16), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to read record from temporary file"), std::string::npos);
  EXPECT_TRUE(compare_read_failed());
  reset_compare();
  EXPECT_FALSE(compare_read_failed());
  EXPECT_TRUE(pool_close(fd));
  sort_command_free(c);
}

// The generic merge sort: stable at every size, with the split that keeps
// the left part even.
TEST(MergeSort, StableAtEverySize) {
  struct Item {
    int key, arrival;
  };
  for (int n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    std::vector<Item> items;
    for (int i = 0; i < n; ++i) items.push_back({(i * 7) % 4, i});
    sort_array(items.data(), items.size(), sizeof(Item), [](const void *a, const void *b) {
      return static_cast<const Item *>(a)->key - static_cast<const Item *>(b)->key;
    });
    for (int i = 1; i < n; ++i) {
      const Item &x = items[static_cast<std::size_t>(i - 1)], &y = items[static_cast<std::size_t>(i)];
      EXPECT_TRUE(x.key < y.key || (x.key == y.key && x.arrival < y.arrival));
    }
  }
}

}  // namespace
}  // namespace zaksort
