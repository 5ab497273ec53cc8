// Tests of the table sort "$SORTTABLE": one and two keys, signed display
// keys, a table whose first entry holds zeros, and the argument count.
#include <gtest/gtest.h>

#include <string>

#include "runtime/convert/testutil.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/sortstmt.h"

namespace {

// The descriptor only points at the caller's bytes, so they must outlive the call that uses it.
ArgumentDescriptor arg(void *bytes, int64_t size, unsigned type, int digits = 0) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(bytes);
  a.a_size = size;
  a.a_type = static_cast<uint16_t>(type);
  a.a_digits = static_cast<uint8_t>(digits);
  return a;
}

// One key's five arguments, in the order c_sort_table reads them. The type is passed times 4
// because the callee shifts it right by 2.
struct KeyArgs {
  int32_t dir, type, off, len, digits;
};

class SortTable : public ::testing::Test {
 protected:
  void SetUp() override { cobexec::testing::start_convert(); }
  // Sorts table (entries of size entry, count of them) by keys.
  int sort(std::string &table, size_t entry, int32_t count, std::vector<KeyArgs> keys, int drop = 0) {
    args.clear();
    args.push_back(arg(table.data(), static_cast<int64_t>(entry), Alphanum));
    n = count;
    args.push_back(arg(&n, 4, NativeSigned, 9));
    // The descriptors point into this copy, so ks must not be resized once they are built.
    ks = keys;
    for (KeyArgs &k : ks) {
      for (int32_t *v : {&k.dir, &k.type, &k.off, &k.len, &k.digits}) args.push_back(arg(v, 4, NativeSigned, 9));
    }
    // Brings the count to 3 + 5 per key, from which the callee works out the keys: (13 - 3) / 5 =
    // 2.
    args.push_back(arg(&flag, 4, NativeSigned, 9));
    return c_sort_table("$SORTTABLE", static_cast<int>(args.size()) - drop, args.data(), 1);
  }
  std::vector<ArgumentDescriptor> args;
  std::vector<KeyArgs> ks;
  int32_t n = 0, flag = 0;
};

TEST_F(SortTable, OneKeyWithEightArguments) {
  std::string t = "CC1BB2AA3DD4";
  // The key covers bytes 0 and 1 only; the third byte shows that whole entries move.
  ASSERT_EQ(sort(t, 3, 4, {{1, OP_ALPHANUM * 4, 0, 2, 0}}), 0);
  EXPECT_EQ(args.size(), 8u);
  EXPECT_EQ(t, "AA3BB2CC1DD4");
}

TEST_F(SortTable, TwoKeysWithThirteenArguments) {
  std::string t = "A1xB2yA2zB1w";
  // Both A entries tie on the first key, so the descending digit at offset 1 puts A2 before A1.
  ASSERT_EQ(sort(t, 3, 4, {{1, OP_ALPHANUM * 4, 0, 1, 0}, {0, OP_NSU * 4, 1, 1, 1}}), 0);
  EXPECT_EQ(args.size(), 13u);
  EXPECT_EQ(t, "A2zA1xB2yB1w") << "first ascending, second descending";
}

TEST_F(SortTable, SignedDisplayKeysSortByValue) {
  struct Case {
    const char *what;
    int type;
    std::string table, want;
  };
  // Plain byte order would give 01+, 03-, 05-; by value -5 comes first.
  const Case kCases[] = {
      {"trailing separate sign", OP_NSS, "05-03-01+", "05-03-01+"},
      {"trailing separate sign, shuffled", OP_NSS, "01+05-03-", "05-03-01+"},
      {"leading separate sign", OP_NSS_LEADING, "+01-03-05", "-05-03+01"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string t = c.table;
    ASSERT_EQ(sort(t, 3, 3, {{1, c.type * 4, 0, 3, 2}}), 0);
    EXPECT_EQ(t, c.want);
  }
}

TEST_F(SortTable, FirstEntryOfZerosAndTheWholeCount) {
  // The explicit length of 20 keeps the leading zero bytes in the string.
  std::string t("\0\0\0\0" "DDDD" "BBBB" "AAAA" "CCCC", 20);
  ASSERT_EQ(sort(t, 4, 5, {{0, OP_ALPHANUM * 4, 0, 4, 0}}), 0);
  EXPECT_EQ(t, std::string("DDDD" "CCCC" "BBBB" "AAAA" "\0\0\0\0", 20));
}

TEST_F(SortTable, TooFewArguments) {
  std::string t = "BA";
  // Dropping one argument leaves 7, below the minimum of 8, so the call returns before it touches
  // the table.
  EXPECT_EQ(sort(t, 1, 2, {{1, OP_ALPHANUM * 4, 0, 1, 0}}, 1), -1);
  EXPECT_EQ(t, "BA");
}

}  // namespace
