// Tests of the header edits on fixture headers of every version: the bytes
// each edit changes and the span it writes back.
#include "kutil/internal/headeredit.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "keldra/format.h"

namespace {

using kutil::EditSpan;
using kutil::HeaderEdit;
using Bytes = std::vector<unsigned char>;

// A header of recognisable bytes, so that every byte an edit did not mean
// to change can be checked.
Bytes fixture_header() {
  Bytes h(K_HEADER_SIZE);
  for (size_t i = 0; i < h.size(); ++i) h[i] = static_cast<unsigned char>(0xA0 + i % 31);
  return h;
}

struct Change {
  int at;
  std::vector<unsigned char> bytes;
};

TEST(HeaderEdit, BytesAndSpansOfEveryVersion) {
  const std::string c40 = "0123456789012345678901234567890123456789";
  std::vector<unsigned char> comment(c40.begin(), c40.begin() + 30);
  comment.push_back(0);
  struct Case {
    const char *what;
    int version;
    HeaderEdit edit;
    uint32_t value, min;
    EditSpan span;
    std::vector<Change> changes;
  };
  const int16_t *o3 = K_offsets[0], *o4 = K_offsets[1], *o5 = K_offsets[2];
  const Case kCases[] = {
      {"v2 maximum above the minimum", 2, HeaderEdit::kMaxRecord, 0x1234, 10, {240, 164},
       {{258, {0x34, 0x12}}, {372, {static_cast<unsigned char>((0xA0 + 372 % 31) | 0x02)}}}},
      {"v2 maximum at the minimum", 2, HeaderEdit::kMaxRecord, 300, 300, {240, 164},
       {{258, {0x2C, 0x01}}, {372, {static_cast<unsigned char>((0xA0 + 372 % 31) & ~0x02)}}}},
      {"v2 comment", 2, HeaderEdit::kComment, 0, 0, {240, 164}, {{373, comment}}},
      {"v2 users", 2, HeaderEdit::kUsers, 0, 0, {0, 240}, {{210, {0, 0}}}},
      {"v3 maximum", 3, HeaderEdit::kMaxRecord, 0x0102, 1, {0, K_lengths[0][KO_MAX_RECORD]},
       {{o3[KO_MAX_RECORD], {0x01, 0x02}}}},
      {"v4 maximum", 4, HeaderEdit::kMaxRecord, 32767, 1, {0, K_lengths[1][KO_MAX_RECORD]},
       {{o4[KO_MAX_RECORD], {0x7F, 0xFF}}}},
      {"v5 maximum", 5, HeaderEdit::kMaxRecord, 0x00012345, 1, {0, K_lengths[2][KO_MAX_RECORD]},
       {{o5[KO_MAX_RECORD], {0x00, 0x01, 0x23, 0x45}}}},
      {"v3 comment", 3, HeaderEdit::kComment, 0, 0, {0, K_lengths[0][KO_COMMENT]}, {{o3[KO_COMMENT], comment}}},
      {"v5 comment", 5, HeaderEdit::kComment, 0, 0, {0, K_lengths[2][KO_COMMENT]}, {{o5[KO_COMMENT], comment}}},
      {"v4 users", 4, HeaderEdit::kUsers, 0, 0, {0, K_lengths[1][KO_USERS]}, {{o4[KO_USERS], {0, 0}}}},
      {"v5 users", 5, HeaderEdit::kUsers, 0, 0, {0, K_lengths[2][KO_USERS]}, {{o5[KO_USERS], {0, 0}}}},
      {"unknown version", 6, HeaderEdit::kUsers, 0, 0, {0, 0}, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes h = fixture_header();
    const Bytes before = h;
    EditSpan span = kutil::apply_header_edit(h.data(), c.version, c.edit, c.value, c40.c_str(), c.min);
    EXPECT_EQ(span.from, c.span.from);
    EXPECT_EQ(span.length, c.span.length);
    Bytes want = before;
    for (const Change &ch : c.changes) {
      memcpy(want.data() + ch.at, ch.bytes.data(), ch.bytes.size());
      // What changes lies in the span written back.
      EXPECT_GE(ch.at, span.from);
      EXPECT_LE(ch.at + static_cast<int>(ch.bytes.size()), span.from + span.length);
    }
    EXPECT_EQ(h, want);
  }
  // A short comment is padded with zero bytes.
  Bytes h = fixture_header();
  kutil::apply_header_edit(h.data(), 5, HeaderEdit::kComment, 0, "abc", 0);
  EXPECT_EQ(memcmp(h.data() + o5[KO_COMMENT], "abc\0\0\0", 6), 0);
  EXPECT_EQ(h[o5[KO_COMMENT] + 30], 0);
}

TEST(HeaderEdit, SegmentStamps) {
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    const int16_t *o = K_offsets[version - 3];
    Bytes main = fixture_header();
    const uint32_t stamp = 0x11223344;
    for (int i = 0; i < 4; ++i) main[o[KO_STAMP] + i] = static_cast<unsigned char>(stamp >> (24 - 8 * i));
    EXPECT_EQ(kutil::main_stamp(main.data(), version), stamp);
    for (bool index : {false, true}) {
      Bytes seg = fixture_header();
      const Bytes before = seg;
      ASSERT_TRUE(kutil::set_segment_stamp(seg.data(), version, index, stamp));
      EXPECT_EQ(kutil::segment_stamp(seg.data(), version, index), stamp);
      const int at = o[index ? KO_INDEX_STAMP : KO_DATA_STAMP];
      for (int i = 0; i < K_HEADER_SIZE; ++i)
        if (i < at || i >= at + 4) {
          ASSERT_EQ(seg[i], before[i]) << i;
        }
      EXPECT_FALSE(kutil::set_segment_stamp(seg.data(), version, index, stamp));  // already equal
      EXPECT_EQ(K_lengths[version - 3][index ? KO_INDEX_STAMP : KO_DATA_STAMP], K_HEADER_SIZE);
    }
  }
  Bytes seg = fixture_header();
  EXPECT_FALSE(kutil::set_segment_stamp(seg.data(), 2, false, 1));
  EXPECT_EQ(seg, fixture_header());
}

}  // namespace
