// Keyed reads that meet a damaged record header: error 6 with the internal
// number that tells the damage apart (80-85), for the file utilities.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "keldra/format.h"
#include "platform/linked/keldra/internal/testfile.h"
#include "support/stdlib/internal/endian.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::rec;

// Overwrites bytes of the file at pos.
void poke(const std::string &path, long pos, const void *bytes, size_t n) {
  // Without O_CREAT or O_TRUNC the file has to exist already, and the bytes outside the n written
  // at pos stay as they were.
  int fd = open(path.c_str(), O_WRONLY);
  // A failed ASSERT returns from this helper only; the calling test runs on with the file
  // unpatched.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes, n, pos), static_cast<ssize_t>(n));
  close(fd);
}

// Takes the position from the big-endian field in the file header. It uses EXPECT because ASSERT
// needs a function returning void.
uint32_t first_record(const std::string &path) {
  unsigned char h[K_HEADER_SIZE];
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_EQ(read(fd, h, sizeof h), static_cast<ssize_t>(sizeof h));
  close(fd);
  return kelmo::load_be32(h + K_offsets[2][KO_FIRST_POS]);
}

TEST(BadRecord, KeyedReadTellsTheDamageApart) {
  struct Case {
    const char *what;
    const char *storage;
    int at;  // offset from the record's header
    unsigned char bytes[4];
    // Only the first n of the four bytes are written: with n = 1 the '#' goes out and the zeros
    // after it do not.
    size_t n;
    long internal;
  };
  const Case kCases[] = {
      {"stored length 0", "0,0,0,0,0", 0, {0, 0, 0, 0}, 4, 81},
      {"stored length beyond the largest body", "0,0,0,0,0", 0, {0, 0x7F, 0, 0}, 4, 81},
      {"data length beyond the stored one", "0,0,0,0,0", 4, {0, 0, 1, 0}, 4, 82},
      {"a key byte changed", "0,0,0,0,0", K_REC_HEADER_V5 + 1, {'#', 0, 0, 0}, 1, 85},
      {"a body that does not expand", "0,0,0,100,0", K_REC_HEADER_V5, {254, 'x', 255, 254}, 4, 84},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh file, so no damage carries over to the next.
    kelmo::testing::TempDir dir;
    std::string path = dir / "f";
    ASSERT_TRUE(keldra::testing::make_file(path, c.storage));
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr);
    auto r = rec("AAAAAAAA", "k1", "k2", "body");
    ASSERT_TRUE(k5_write(h, r.b, keldra::testing::kRecSize));
    // Closed before the patch and reopened after it, so the reads go through a new handle.
    ASSERT_TRUE(k5_close(h));
    poke(path, first_record(path) + c.at, c.bytes, c.n);

    h = k5_open(path.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr);
    auto probe = rec("AAAAAAAA", "", "");
    EXPECT_EQ(k5_read(h, probe.b, 0), 0);
    EXPECT_EQ(ferr(), 6);
    EXPECT_EQ(*Astdlib_f_int_errno(), c.internal);
    // The same along the key.
    auto first = rec("", "", "");
    std::memset(first.b, 0, sizeof first.b);
    // Positioning must succeed despite the damage; the failure is expected from the k5_next that
    // follows.
    ASSERT_TRUE(k5_start(h, first.b, 0, 0, 1));
    EXPECT_EQ(k5_next(h, first.b), 0);
    EXPECT_EQ(ferr(), 6);
    EXPECT_EQ(*Astdlib_f_int_errno(), c.internal);
    k5_close(h);
  }
}

}  // namespace
