// Damaged files: bytes of the header, the index and the records changed on
// disk give error 6 or 13 (or still-correct answers), never a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

void poke(const std::string &path, off_t at, const std::string &bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST(Damage, ChangedBytesAreReportedNotFollowed) {
  struct Case {
    const char *what;
    bool index;  // in the index segment, else in the file itself
    off_t at;    // from the start of the segment
    std::string bytes;
    int open_err;  // 0: opens
    int walk_err;  // what a walk along key 0 ends with
  };
  const off_t block0 = 512, block1 = 512 + 4096;  // key 0's first root, key 1's
  const Case kCases[] = {
      {"magic", false, 0, std::string("\x01\x02\x03\x04", 4), 13, 0},
      {"block factor", false, K_offsets[2][KO_BLOCK_FACTOR], std::string("\x00\x63", 2), 13, 0},
      // Key 1's first segment offset (the description from 512: the key
      // count, then 98 bytes a key; its sizes at 2, its offsets at 4): so
      // near 2^32 that offset plus size wraps below the record length. The
      // header is right, so the description that disagrees with it is
      // damage (6, a COBOL status 98), not another layout (13).
      {"segment offset wraps", false, 616, std::string("\xff\xff\xff\xff", 4), 6, 0},
      {"segment end wraps to 0", false, 616, std::string("\xff\xff\xff\xfa", 4), 6, 0},
      {"segment past the record", false, 616, std::string("\x00\x00\x00\x23", 4), 6, 0},
      {"segment count of a key", false, 512 + 2 + 98, std::string("\x09", 1), 6, 0},
      {"key count of the description", false, 512, std::string("\x00\x07", 2), 6, 0},
      {"index magic", true, 0, std::string("XXXX", 4), 6, 0},
      {"root past the blocks", true, 64, std::string("\x7f\xff\xff\xff", 4), 6, 0},
      {"leaf count too big", true, block0 + 1, std::string("\xff\xff", 2), 0, 6},
      {"leaf level", true, block0, std::string("\x05", 1), 0, 6},
      {"next leaf of another key", true, block1 + 7, std::string("\x00\xff\xff\xff", 4), 0, 8},
      // The first entry of the packed leaf: its head byte at 15, the key's 8
      // bytes, then the record's segment and position.
      {"record pointer", true, block0 + 15 + 1 + 8, std::string("\x00\x00\x7f\x00\x00\x00", 6), 0, 6},
      {"record header", false, 0, "", 0, 6},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    kelmo::testing::TempDir dir;
    std::string p = dir / "d";
    ASSERT_TRUE(make_file(p));
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    for (int i = 0; i < 50; ++i) {
      char k[12];
      std::snprintf(k, sizeof k, "%08d", i);
      Rec r = rec(k, "G", k);
      ASSERT_EQ(k5_write(h, r.b, 40), 1);
    }
    ASSERT_EQ(k5_close(h), 1);
    if (std::string(c.what) == "record header") {
      // The first record: stored length far beyond any record.
      off_t first = static_cast<off_t>(keldra::description_end(3));
      poke(p, first, std::string("\x7f\x00\x00\x00", 4));
    } else if (!c.bytes.empty()) {
      poke(c.index ? p + ".i0" : p, c.at, c.bytes);
    }
    h = k5_open(p.c_str(), 2, "0,0,0");
    if (c.open_err) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(ferr(), c.open_err);
      continue;
    }
    ASSERT_NE(h, nullptr) << ferr();
    char buf[41];
    int n = 0;
    while (k5_next(h, buf) == 40 && n < 100) ++n;
    EXPECT_EQ(ferr(), c.walk_err);
    Rec probe = rec("00000025", "", "");
    int r = k5_read(h, probe.b, 0);
    EXPECT_TRUE(r == 40 || ferr() == 6 || ferr() == 8) << ferr();
    Rec more = rec("99999999", "G", "99999999");
    r = k5_write(h, more.b, 40);
    EXPECT_TRUE(r == 1 || ferr() == 6) << ferr();
    k5_close(h);
  }
}

}  // namespace

namespace {

// The layout mark, among the library's own header fields: a mark this
// library does not know is a newer format (13, internal number
// kNewerFormat), not damage (6); a file written before the mark (0 there)
// opens as it is and takes the mark of packed leaves with its first change.
TEST(Damage, LayoutMarkTellsANewerFormatFromDamage) {
  kelmo::testing::TempDir dir;
  const std::string p = dir / "mark";
  ASSERT_TRUE(make_file(p));
  void *h = k5_open(p.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 30; ++i) {
    char k[12];
    std::snprintf(k, sizeof k, "%08d", i);
    Rec r = rec(k, "G", k);
    ASSERT_EQ(k5_write(h, r.b, 40), 1);
  }
  ASSERT_EQ(k5_close(h), 1);
  auto mark = [&] {
    unsigned char b[2] = {};
    int fd = open(p.c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, b, 2, 100), 2);
    close(fd);
    return (b[0] << 8) | b[1];
  };
  EXPECT_EQ(mark(), keldra::kLayoutPacked) << "a new file carries the mark of its layout";
  struct Case {
    const char *what;
    std::string mark;
    int open_err;  // 0: opens and reads every record
    int internal;
  };
  const Case kCases[] = {
      {"written before the mark", std::string("\x00\x00", 2), 0, 0},
      {"the mark of packed leaves", std::string("\x00\x01", 2), 0, 0},
      {"a layout to come", std::string("\x00\x02", 2), 13, keldra::kNewerFormat},
      {"a far later layout", std::string("\xff\xff", 2), 13, keldra::kNewerFormat},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    poke(p, 100, c.mark);
    void *f = k5_open(p.c_str(), 0, "0,0,0");
    if (c.open_err) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(ferr(), c.open_err);
      EXPECT_EQ(*Astdlib_f_int_errno(), c.internal);
      EXPECT_EQ(k5_remove(p.c_str()), 0) << "a file of a newer format is not taken for ours";
      continue;
    }
    ASSERT_NE(f, nullptr) << ferr();
    Rec r = rec("", "", "");
    ASSERT_EQ(k5_start(f, r.b, 0, 0, 1), 1);
    int n = 0;
    while (k5_next(f, r.b) == 40) ++n;
    EXPECT_EQ(ferr(), 8);
    EXPECT_EQ(n, 30);
    EXPECT_EQ(k5_close(f), 1);
  }
  // A file written before the mark, changed by this library: its leaves
  // are packed from then on, and so is its mark.
  poke(p, 100, std::string("\x00\x00", 2));
  keldra::set_fixed_leaves_for_tests(false);
  h = k5_open(p.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  Rec more = rec("00000100", "G", "00000100");
  ASSERT_EQ(k5_write(h, more.b, 40), 1);
  ASSERT_EQ(k5_close(h), 1);
  EXPECT_EQ(mark(), keldra::kLayoutPacked);
}

}  // namespace
