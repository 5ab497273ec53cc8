// Tests of the run-length code of compression kind 32.
#include "support/socks/internal/runlength.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelmo::socks::run_length_decode;
using kelmo::socks::run_length_encode;
using kelmo::socks::run_length_size;

using Bytes = std::vector<unsigned char>;

// The buffer is one byte larger than the room passed on, so out.data() points at real storage even
// for room 0. On success the buffer shrinks to the returned length, which lets whole vectors be
// compared.
Bytes encode(const Bytes &in, unsigned int room = 65500) {
  Bytes out(room + 1);
  int n = run_length_encode(in.data(), static_cast<unsigned int>(in.size()), out.data(), room);
  if (n < 0) return {0xde, 0xad};  // marks a failure in comparisons
  out.resize(static_cast<size_t>(n));
  return out;
}

// Shares the failure marker of encode. No case here has 0xde 0xad as its right answer, so a
// refusal cannot pass for a result.
Bytes decode(const Bytes &in, unsigned int room = 65500) {
  Bytes out(room + 1);
  int n = run_length_decode(in.data(), static_cast<unsigned int>(in.size()), out.data(), room);
  if (n < 0) return {0xde, 0xad};
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes run(size_t n, unsigned char b) { return Bytes(n, b); }
Bytes cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RunLength, EncodingsOfRuns) {
  struct Case {
    const char *why;
    Bytes in;
    Bytes out;
  };
  // A run gives up at most 127 per code, and the remainder is judged afresh: 129 spaces leave 2,
  // not above 2, so both stay literal, while 131 A leave 4, above 3, and get a second code.
  const Case kCases[] = {
      // The published examples of the format.
      {"200 spaces", run(200, ' '), {253, 127, 253, 73}},
      {"AAAA", text("AAAA"), {254, 4, 65}},
      {"AAA stays literal", text("AAA"), text("AAA")},
      {"a single 251", {251}, {250, 251}},
      {"300 zero bytes", run(300, 0), {251, 127, 251, 127, 251, 46}},
      // Limits of each run kind.
      {"two spaces stay literal", run(2, ' '), run(2, ' ')},
      {"three spaces", run(3, ' '), {253, 3}},
      {"three zero digits", text("000"), {252, 3}},
      {"129 spaces leave two literal", run(129, ' '), {253, 127, ' ', ' '}},
      {"130 spaces", run(130, ' '), {253, 127, 253, 3}},
      {"128 A leave one literal", run(128, 'A'), {254, 127, 'A', 'A'}},
      {"130 A leave three literal", run(130, 'A'), {254, 127, 'A', 'A', 'A', 'A'}},
      {"131 A", run(131, 'A'), {254, 127, 'A', 254, 4, 'A'}},
      {"a run of code bytes", run(5, 252), {254, 5, 252}},
      {"code bytes alone", {250, 251, 252, 253, 254, 255, 249},
       {250, 250, 250, 251, 250, 252, 250, 253, 250, 254, 255, 249}},
      {"mixed", cat(cat(text("ab"), run(4, ' ')), text("0c")), {'a', 'b', 253, 4, '0', 'c'}},
      {"empty", {}, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(encode(c.in), c.out);
    // Decodes the expected code, not what encode returned, so a mistake made alike in both
    // directions still shows.
    EXPECT_EQ(decode(c.out), c.in);
    EXPECT_EQ(run_length_size(c.out.data(), static_cast<unsigned int>(c.out.size())),
              static_cast<int>(c.in.size()));
  }
}

// Checked one way only, because some rows, such as 253 1 or 250 'x', are codes that
// run_length_encode never emits.
TEST(RunLength, DecodingOfEachCode) {
  struct Case {
    Bytes in;
    Bytes out;
  };
  const Case kCases[] = {
      {{252, 5}, text("00000")},
      {{251, 2}, run(2, 0)},
      {{253, 1}, text(" ")},
      {{254, 3, 'z'}, text("zzz")},
      {{250, 'x'}, text("x")},  // an escape of an ordinary byte is allowed
      {{0, 249, 255}, {0, 249, 255}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(decode(c.in), c.out);
  }
}

// Lengths 1 to 10 cross both thresholds, above 2 and above 3. The x and y around the run show that
// it ends where it should; for those two byte values the run merges with its neighbour.
TEST(RunLength, RoundTripOfEveryByteInRunsOfOneToTen) {
  for (int b = 0; b < 256; ++b) {
    for (size_t n = 1; n <= 10; ++n) {
      Bytes in = cat(cat(text("x"), run(n, static_cast<unsigned char>(b))), text("y"));
      SCOPED_TRACE(std::to_string(b) + " x" + std::to_string(n));
      Bytes code = encode(in);
      EXPECT_EQ(decode(code), in);
      // Counts never exceed 127.
      for (size_t i = 0; i < code.size();) {
        unsigned char c = code[i];
        if (c >= 251 && c <= 254) {
          // ASSERT, not EXPECT: the next check reads code[i + 1], so the test must stop here if
          // that byte is missing.
          ASSERT_LT(i + 1, code.size());
          EXPECT_LE(code[i + 1], 127) << i;
        }
        // Steps over whole codes, since an operand may look like a code byte: in 250 251 the 251
        // is a value, not the start of a zero run.
        i += c == 254 ? 3 : c >= 250 && c <= 253 ? 2 : 1;
      }
    }
  }
}

TEST(RunLength, RoomIsRespected) {
  // Encoder: 4 bytes of code for "AB" + 3 spaces need room 4.
  Bytes in = cat(text("AB"), run(3, ' '));
  EXPECT_EQ(encode(in, 4), (Bytes{'A', 'B', 253, 3}));
  EXPECT_EQ(encode(in, 3), (Bytes{0xde, 0xad}));
  // Bytes 250 to 254 double in size.
  EXPECT_EQ(encode(run(3, 250), 5), (Bytes{0xde, 0xad}));
  // Three is not above the limit of 3, so each 250 travels as 250 250, six bytes in all.
  EXPECT_EQ(encode(run(3, 250), 6).size(), 6u);
  // Decoder: a run that would pass the room fails, at the room it fits.
  EXPECT_EQ(decode({253, 10}, 9), (Bytes{0xde, 0xad}));
  EXPECT_EQ(decode({253, 10}, 10), run(10, ' '));
}

TEST(RunLength, CodesCutShortFail) {
  // 254 3 has its count but lacks the value; 'a' 253 fails only after a good byte.
  const Bytes kCut[] = {{250}, {251}, {252}, {253}, {254}, {254, 3}, {'a', 253}};
  for (const Bytes &in : kCut) {
    SCOPED_TRACE(::testing::PrintToString(in));
    EXPECT_EQ(decode(in), (Bytes{0xde, 0xad}));
    EXPECT_EQ(run_length_size(in.data(), static_cast<unsigned int>(in.size())), -1);
  }
}

}  // namespace
