// Tests of the description texts: the fixed and free key forms, key lists,
// the numeric texts and the start fill.
#include "kutil/internal/describe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kutil::KeyDesc;

TEST(KeyText, FixedFormRoundTripUpToSixteenSegments) {
  for (int segs : {1, 3, 16}) {
    SCOPED_TRACE(segs);
    KeyDesc k;
    k.segments = segs;
    k.duplicates = segs == 3;
    for (int j = 0; j < segs; ++j) {
      k.size[j] = static_cast<unsigned>(j + 1);
      k.offset[j] = static_cast<unsigned>(j * 1000 + 7);
    }
    std::string text = kutil::format_key_fixed(k);
    EXPECT_EQ(text.size(), static_cast<size_t>(4 + 15 * segs));
    KeyDesc back;
    ASSERT_TRUE(kutil::parse_key_fixed(text.c_str(), back));
    EXPECT_EQ(back.segments, segs);
    EXPECT_EQ(back.duplicates, k.duplicates);
    for (int j = 0; j < segs; ++j) {
      EXPECT_EQ(back.size[j], k.size[j]);
      EXPECT_EQ(back.offset[j], k.offset[j]);
    }
  }
  // A sixteen-segment key takes 244 characters, within a list's room.
  KeyDesc k16;
  k16.segments = 16;
  EXPECT_EQ(kutil::format_key_fixed(k16).size(), 244u);
  EXPECT_LE(244, kutil::kKeyListRoom);
}

TEST(KeyText, FixedFormWithBlanksAndBadTexts) {
  KeyDesc k;
  // Numbers after leading blanks, as another library may format them.
  ASSERT_TRUE(kutil::parse_key_fixed("03,1,  4,         8,  6,        20,  2,        40", k));
  EXPECT_EQ(k.total_size(), 12u);
  EXPECT_EQ(k.first_offset(), 8u);
  EXPECT_TRUE(k.duplicates);
  const char *kBad[] = {
      "",
      "01,0,008,000000000",      // one character short
      "01,2,008,0000000000",     // duplicates flag 2
      "00,0",                    // no segment
      "17,0" ,                   // too many segments
      "01,0;008,0000000000",     // wrong separator
      "01,0,0x8,0000000000",     // not decimal
      "02,0,008,0000000000",     // fewer segments than it says
  };
  for (const char *t : kBad) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(kutil::parse_key_fixed(t, k));
  }
}

TEST(KeyText, FreeFormAndKeyList) {
  KeyDesc a, b;
  const char *end = nullptr;
  const char *list = "1,0,8,0,3,1,4,8,6,20,2,40";
  ASSERT_TRUE(kutil::parse_key_free(list, a, &end));
  EXPECT_EQ(a.segments, 1);
  EXPECT_EQ(a.size[0], 8u);
  ASSERT_EQ(*end, ',');
  ASSERT_TRUE(kutil::parse_key_free(end + 1, b, &end));
  EXPECT_EQ(b.segments, 3);
  EXPECT_EQ(b.total_size(), 12u);
  EXPECT_EQ(*end, '\0');
  EXPECT_FALSE(kutil::parse_key_free("2,0,8,0", a));  // a segment missing
  EXPECT_FALSE(kutil::parse_key_free("1,0,8,0x", a));

  std::string d[2] = {kutil::format_key_fixed(a), kutil::format_key_fixed(b)};
  std::string joined = kutil::join_key_list(d, 2);
  EXPECT_EQ(joined, d[0] + "," + d[1]);
}

TEST(Texts, NumbersOfTheInfoTexts) {
  kutil::RecordSizes r;
  ASSERT_TRUE(kutil::parse_record_sizes("64,20,2", r));
  EXPECT_EQ(r.max, 64u);
  EXPECT_EQ(r.min, 20u);
  EXPECT_EQ(r.keys, 2u);
  kutil::Storage s;
  ASSERT_TRUE(kutil::parse_storage("8,0,4,70,1", s));
  EXPECT_EQ(s.per_extension, 4u);
  EXPECT_EQ(s.compress, 70u);
  EXPECT_EQ(s.encrypt, 1u);
  long n = 0;
  ASSERT_TRUE(kutil::parse_record_count("4000000000", n));
  EXPECT_EQ(n, 4000000000L);
  for (const char *bad : {"64,20", "64,20,2,1", "-1,2,3", "a,b,c", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(kutil::parse_record_sizes(bad, r));
  }
  EXPECT_FALSE(kutil::parse_storage("8,0,4,70", s));
}

TEST(StartFill, CodeOfTheLowestAndHighestWeight) {
  EXPECT_EQ(kutil::start_fill(nullptr, kutil::kStartFirst), 0x00);
  EXPECT_EQ(kutil::start_fill(nullptr, kutil::kStartLast), 0xFF);
  unsigned char rot[256];
  for (int c = 0; c < 256; ++c) rot[c] = static_cast<unsigned char>((c + 1) & 0xFF);
  // Code 255 weighs 0 and code 254 weighs 255: neither is code 0's entry.
  EXPECT_EQ(kutil::start_fill(rot, kutil::kStartFirst), 255);
  EXPECT_EQ(kutil::start_fill(rot, kutil::kStartLast), 254);
}

}  // namespace
