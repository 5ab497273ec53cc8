// The core's START against our server: every relation, duplicates skipped
// by a greater start, partial keys, the fraction, the current record, the
// position kept on failure, key lengths refused before any engine call.
#include "vxcbcoretest.h"

namespace {

using vxcb_test::CoreFile;
using vxcb_test::key10;

// Each relation has a bit of its own, so a test can OR kPartial or kDup onto it in the one keytype
// word.
constexpr int32_t kEqual = 0x10000, kGreater = 0x20000, kNotLess = 0x40000, kLess = 0x80000, kNotGreater = 0x100000,
                  kCurrent = 0x200000, kFraction = 0x400000, kPartial = 0x800000, kDup = 0x1;
// kAtCurrent lies above the low 20 bits that Client::take() strips, so a START's mark survives
// into the next request.
constexpr int32_t kNext = 0x2000, kAtCurrent = 0x1000000;

class CoreStart : public CoreFile {
 protected:
  void SetUp() override {
    CoreFile::SetUp();
    // An ASSERT that fails in the base SetUp() returns from that function alone; without this test
    // add() would run with no open file.
    if (HasFatalFailure()) return;
    // keys AB1, AB2, AC1, C, E; duplicates: "xx" twice, then "yy", "zz"
    const char *keys[] = {"AB1", "AB2", "AC1", "C", "E"};
    // Paired with the keys by index, these give the order ww/E, xx/AB2, xx/C, yy/AB1, zz/AC1 on
    // the second key.
    const char *dups[] = {"yy", "xx", "zz", "xx", "ww"};
    for (int i = 0; i < 5; i++) pos_[i] = add(key10(keys[i]), dups[i]);
  }
  // A START, then the READ NEXT that follows it: the key it returns (empty
  // when the start failed) and the start's reply.
  std::string start_then_next(int16_t keyno, int32_t keytype, const std::string &key, int16_t keysiz = 0,
                              Reply *start = nullptr) {
    Request q = request(VXFN_START, keyno, keytype, key);
    q.in()->keysiz = keysiz;
    Client c;
    c.put(q);
    Reply r = call(q);
    // Handed out before the result is tested, so that a failing case can look at the error in the
    // reply.
    if (start) *start = r;
    if (r.result != 1) return "";
    c.take(r);
    EXPECT_EQ(c.env & kAtCurrent, kAtCurrent);
    // The read after a START returns the record the START found, not the one behind it: equal on
    // "C" gives "C".
    Reply n = step(c, kNext, keyno);
    // 101 is the one header byte plus the 100 bytes of the record.
    EXPECT_EQ(n.result, 101) << n.out().hdr.err.logical;
    std::string k = n.key();
    // In the raw record the header takes byte 0 and the unique key bytes 1-10, so the duplicate
    // key starts at 11. The unique key keeps three bytes there, which is why the expected text is
    // "xx../C  " with its blanks.
    return keyno == 2 ? n.data(15).substr(11, 4) + "/" + k.substr(0, 3) : k.substr(0, k.find(' '));
  }
  int32_t pos_[5] = {};
};

TEST_F(CoreStart, EveryRelationOnTheUniqueKey) {
  struct Case {
    int32_t rel;
    const char *key;
    const char *want;  // empty: key not found
  };
  // With AB1, AB2, AC1, C, E in the file, less than "C" lands on AC1, while greater than "E" and
  // less than "AB1" find nothing.
  const Case kCases[] = {
      {kEqual, "C", "C"},      {kEqual, "B", ""},         {kGreater, "C", "E"},     {kGreater, "E", ""},
      {kNotLess, "B", "C"},    {kNotLess, "C", "C"},      {kLess, "C", "AC1"},      {kLess, "AB1", ""},
      {kNotGreater, "D", "C"}, {kNotGreater, "C", "C"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.rel << " " << k.key);
    Reply r;
    EXPECT_EQ(start_then_next(1, k.rel, key10(k.key), 0, &r), k.want);
    if (!*k.want) {
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.out().hdr.err.logical, 8);
    } else {
      EXPECT_EQ(r.out().keyno, 1);
      EXPECT_EQ(r.len, 104);  // no record comes back
    }
  }
}

// Equal and not-less stop at the first "xx" (AB2), not-greater at the last one (C), greater passes
// both to yy/AB1, and less steps back to ww/E.
TEST_F(CoreStart, GreaterSkipsEveryEqualDuplicate) {
  struct Case {
    int32_t rel;
    const char *dup, *want;
  };
  // "xx" are AB2 and C in position order; the field's other bytes are fill.
  const Case kCases[] = {
      {kGreater | kDup, "xx..", "yy../AB1"},
      {kNotLess | kDup, "xx..", "xx../AB2"},
      {kEqual | kDup, "xx..", "xx../AB2"},
      {kNotGreater | kDup, "xx..", "xx../C  "},
      {kLess | kDup, "xx..", "ww../E  "},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.rel);
    EXPECT_EQ(start_then_next(2, k.rel, k.dup), k.want);
  }
}

TEST_F(CoreStart, PartialKeys) {
  struct Case {
    int32_t rel;
    const char *key;
    int16_t keysiz;
    const char *want;
  };
  // Just the first keysiz bytes count, not the blanks key10() adds: greater than "AB" with size 2
  // passes AB1 and AB2 and gives AC1, and not-greater gives the last match, AB2.
  const Case kCases[] = {
      {kEqual, "AB", 2, "AB1"},      {kEqual, "AC", 2, "AC1"}, {kEqual, "AD", 2, ""},
      {kGreater, "AB", 2, "AC1"},    {kGreater, "A", 1, "C"},  {kNotGreater, "AB", 2, "AB2"},
      {kNotGreater, "A", 1, "AC1"},  {kNotLess, "AB", 2, "AB1"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.rel << " " << k.key);
    EXPECT_EQ(start_then_next(1, k.rel | kPartial, key10(k.key), k.keysiz), k.want);
  }
}

TEST_F(CoreStart, FractionAndCurrentRecord) {
  // The length is spelled out because a string built from a literal would end at the first zero
  // byte.
  std::string zero(10, '\0');
  EXPECT_EQ(start_then_next(1, kFraction, zero), "AB1");
  // The first key byte carries the fraction: 0 found the first key, 100 finds the last.
  zero[0] = 100;
  EXPECT_EQ(start_then_next(1, kFraction, zero), "E");

  Request q = request(VXFN_START, 1, kCurrent);
  Client c;
  // The START has no key here; the position comes from the client's state, and both numbers must
  // come back unchanged.
  c.offset = pos_[3], c.recnum = 9;
  c.put(q);
  Reply r = call(q);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.out().record, pos_[3]);
  EXPECT_EQ(r.out().recnum, 9);
  EXPECT_EQ(r.out().keyno, 1);
}

TEST_F(CoreStart, KeyOnlyAndTheKeptPosition) {
  Request q = request(VXFN_START, 1, kNotLess, key10("B"));
  // With this bit the reply holds the bare key, so the result is 10 and data() is read from its
  // first byte, with no record header to skip.
  q.in()->env = 0x8000;
  Reply r = call(q);
  ASSERT_EQ(r.result, 10) << r.out().hdr.err.logical;
  EXPECT_EQ(r.data(10), key10("C"));
  EXPECT_EQ(r.len, 104 + 16);

  // A failed START with env2 0x4 leaves the client where it was.
  q = request(VXFN_START, 1, kEqual, key10("Q"));
  Client c;
  // Clearing env drops the default bit that marks the position as undefined, so the client stands
  // on "E".
  c.env = 0, c.offset = pos_[4], c.recnum = 3;
  c.put(q);
  q.in()->env2 = 0x4;
  r = call(q);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out().hdr.err.logical, 8);
  EXPECT_EQ(r.out().record, pos_[4]);
  EXPECT_EQ(r.out().recnum, 3);
  EXPECT_EQ(r.out().keyno, 1);
}

TEST_F(CoreStart, KeyLengthsRefusedBeforeTheEngine) {
  struct Case {
    const char *what;
    int32_t keytype;
    int32_t keylen, keysiz;
    int16_t logical;
    const char *msg;
  };
  // The request carries 26 data bytes, so a length of 200 passes the key limit and fails as past
  // the request (2). 1025 would run past it too but gives 19, which shows that the limit is tested
  // first.
  const Case kCases[] = {
      {"a key of 1025 bytes", kEqual, 1025, 0, 19, "invalid keylen"},
      {"a key of 2000 bytes", kEqual, 2000, 0, 19, "invalid keylen"},
      {"a partial size past the key room", kEqual | kPartial, 10, 2000, 19, "invalid keysiz"},
      {"a key past the request", kEqual, 200, 0, 2, nullptr},
      {"no relation", 0x1000000, 10, 0, 2, nullptr},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    Request q = request(VXFN_START, 1, k.keytype, key10("C"));
    // The length words alone are changed; the request keeps the size it got for a ten-byte key.
    q.in()->keylen = static_cast<int16_t>(k.keylen);
    q.in()->keysiz = static_cast<int16_t>(k.keysiz);
    Reply r = call(q);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out().hdr.err.logical, k.logical);
  }
}

}  // namespace
