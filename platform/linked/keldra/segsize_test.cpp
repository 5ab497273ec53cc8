// The K_SEGMENT_SIZE setting: the largest size of one data segment of the
// files made from then on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "keldra/format.h"
#include "kelmo/config.h"
#include "platform/linked/keldra/internal/testfile.h"
#include "support/stdlib/internal/endian.h"

namespace {

using keldra::testing::rec;

uint32_t header_segment_size(const std::string &path) {
  unsigned char h[K_HEADER_SIZE] = {};
  FILE *f = fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (!f) return 0;
  EXPECT_EQ(fread(h, 1, sizeof h, f), sizeof h);
  fclose(f);
  return kelmo::load_be32(h + K_offsets[2][KO_SEGMENT_SIZE]);
}

TEST(SegmentSize, SettingChoosesTheSizeOfNewFiles) {
  k5_init_cfg();
  struct Case {
    long value;
    uint32_t size;
  };
  // Values below 8192 are raised, others rounded down to 512; 0 and values
  // beyond the largest take the largest.
  const Case kCases[] = {{0, 0x7FFFFE00u}, {100, 8192}, {10000, 9728}, {0x7FFFFFFF, 0x7FFFFE00u}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    ACSetValueLong("K_SEGMENT_SIZE", 0, static_cast<int32_t>(c.value));
    kelmo::testing::TempDir dir;
    std::string path = dir / "f";
    ASSERT_TRUE(keldra::testing::make_file(path));
    EXPECT_EQ(header_segment_size(path), c.size);
  }
  // A file outgrowing its segment size goes on in its next data segment,
  // and every record stays readable.
  ACSetValueLong("K_SEGMENT_SIZE", 0, 8192);
  kelmo::testing::TempDir dir;
  std::string path = dir / "f";
  ASSERT_TRUE(keldra::testing::make_file(path));
  ACSetValueLong("K_SEGMENT_SIZE", 0, 0);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  char key[16];
  for (int i = 0; i < 600; ++i) {
    snprintf(key, sizeof key, "%08d", i);
    auto r = rec(key, "dup", key);
    ASSERT_TRUE(k5_write(h, r.b, keldra::testing::kRecSize));
  }
  ASSERT_TRUE(k5_close(h));
  struct stat st;
  EXPECT_EQ(stat(ki_segment_name(path.c_str(), K_SEGMENT_DATA, 1), &st), 0);
  h = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  EXPECT_GE(static_cast<K5Handle *>(h)->max_data_segment, 1);
  for (int i = 0; i < 600; i += 37) {
    SCOPED_TRACE(i);
    snprintf(key, sizeof key, "%08d", i);
    auto r = rec(key, "", "");
    EXPECT_EQ(k5_read(h, r.b, 0), keldra::testing::kRecSize);
  }
  k5_close(h);
}

}  // namespace
