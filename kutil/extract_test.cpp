// Tests of -extract's key-value buffer and start record.
#include "kutil/internal/extract.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string kept(const char *value) {
  unsigned char buf[kutil::kKeyValueRoom];
  memset(buf, 0x55, sizeof buf);
  int n = kutil::fill_key_value(value, buf);
  // Everything after the bytes kept is zero, the last byte always.
  for (int i = n; i < kutil::kKeyValueRoom; ++i) EXPECT_EQ(buf[i], 0) << i;
  return std::string(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
}

TEST(ExtractKeyValue, QuotesBackslashesAndTheLimit) {
  struct Case {
    const char *value;
    std::string want;
  };
  const Case kCases[] = {
      {"K0048", "K0048"},
      {"\"K0048\"", "K0048\""},   // the leading quote only is dropped
      {"'abc'", "abc'"},
      {"\"\"x", "\"x"},           // a second quote is kept
      {"a\\\"b", "a\"b"},        // a backslash takes the next character
      {"a\\\\b", "a\\b"},
      {"\\'x", "'x"},
      {"end\\", "end\\"},         // a backslash with nothing after it stays
      {"", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(kept(c.value), c.want);
  }
  std::string longer(300, 'z');
  EXPECT_EQ(kept(longer.c_str()), std::string(250, 'z'));
  std::string quoted = "\"" + std::string(260, 'y');
  EXPECT_EQ(kept(quoted.c_str()), std::string(250, 'y'));
}

TEST(ExtractKeyValue, StartRecordTakesTheValueSegmentBySegment) {
  kutil::KeyDesc key;
  key.segments = 3;
  key.size[0] = 2, key.offset[0] = 10;
  key.size[1] = 3, key.offset[1] = 0;
  key.size[2] = 4, key.offset[2] = 20;
  unsigned char value[kutil::kKeyValueRoom];
  kutil::fill_key_value("ABCDEFGHI", value);
  unsigned char record[26];
  memset(record, 0x77, sizeof record);
  kutil::build_start_record(key, value, record, 24);  // the last segment is cut at 24
  std::string want(24, '\0');
  want.replace(10, 2, "AB");
  want.replace(0, 3, "CDE");
  want.replace(20, 4, "FGHI");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(record), 24), want);
  EXPECT_EQ(record[24], 0x77);  // nothing past the record
  kutil::build_start_record(key, value, record, 22);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(record) + 20, 2), "FG");
  EXPECT_EQ(record[22], 'H');   // left from the call before: nothing past 22
}

}  // namespace
