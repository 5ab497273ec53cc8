// The shortcuts of the numeric data path against the digit-by-digit code
// they stand in for: machine additions and products of short values, the
// packed loads two digits a byte and the packed stores, over tables of edge
// values and a few thousand random operand sets; and the binary receiver
// that keeps only its own digits whatever path computed the value.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/shortload.h"
#include "runtime/convert/testutil.h"

using namespace cobexec;
using namespace cobexec::arith;
namespace at = cobexec::arith::testing;
namespace ct = cobexec::testing;

namespace {

struct MachineDigitsGuard {
  bool saved = g_machine_digits;
  ~MachineDigitsGuard() { g_machine_digits = saved; }
};

class MachineDigits : public ::testing::Test {
 protected:
  void SetUp() override {
    init_convert();
    set_running_cvt(nullptr);
    AdividedByZero = 0;
  }
  void TearDown() override { set_running_cvt(nullptr); }
};

enum Op { kAdd, kSub, kMul };

// opB op opA with the shortcut on or off; the whole accumulator and work
// record afterwards.
struct Outcome {
  OperandRecord b, a;
};
Outcome compute(Op op, const OperandRecord &b, const OperandRecord &a, bool machine) {
  MachineDigitsGuard guard;
  g_machine_digits = machine;
  opB = b;
  opA = a;
  switch (op) {
    case kAdd: add_num(); break;
    case kSub: sub_num(); break;
    case kMul: mult_num(); break;
  }
  return {opB, opA};
}

// Everything an instruction after the operation can see of the records.
void expect_same(const OperandRecord &x, const OperandRecord &y) {
  EXPECT_EQ(x.type, y.type);
  EXPECT_EQ(x.sign, y.sign);
  EXPECT_EQ(x.state, y.state);
  EXPECT_EQ(x.scale, y.scale);
  EXPECT_EQ(x.digits, y.digits);
  EXPECT_EQ(x.sigDigits, y.sigDigits);
  EXPECT_EQ(x.valueInside, y.valueInside);
  EXPECT_EQ(x.value64, y.value64);
  EXPECT_EQ(x.size, y.size);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(x.decDigits), sizeof x.decDigits),
            std::string(reinterpret_cast<const char *>(y.decDigits), sizeof y.decDigits));
}

void expect_paths_agree(Op op, const OperandRecord &b, const OperandRecord &a) {
  const Outcome fast = compute(op, b, a, true);
  const Outcome digits = compute(op, b, a, false);
  {
    SCOPED_TRACE("accumulator");
    expect_same(fast.b, digits.b);
  }
  {
    SCOPED_TRACE("work record");
    expect_same(fast.a, digits.a);
  }
}

std::string op_name(Op op) { return op == kAdd ? "+" : op == kSub ? "-" : "*"; }

// Edge values: all nines at the 18/19-digit boundary, zero and negative
// zero, .5 of both signs, scale differences up to 18, the limit of the
// half work length.
TEST_F(MachineDigits, EdgeValuesGiveTheSameRecordsOnBothPaths) {
  const char *const kValues[] = {
      "0",
      "-0",
      "1",
      "-1",
      "0.5",
      "-0.5",
      "0.05",
      "9",
      "99999",
      "999999999",
      "999999999999999999",   // 18 nines
      "-999999999999999999",
      "9999999999999999999",  // 19 nines
      "1000000000000000000",
      "0.000000000000000001",  // scale -18
      "-0.999999999999999999",
      "123456789.123456789",
      "99999999999999999999",  // 20 digits: the half work length
      "12.34",
      "0.0725",
      "6617319363.10",
  };
  for (Op op : {kAdd, kSub, kMul})
    for (const char *x : kValues)
      for (const char *y : kValues) {
        SCOPED_TRACE(std::string(x) + " " + op_name(op) + " " + y);
        expect_paths_agree(op, at::dec(x), at::dec(y));
      }
}

// Operands with leading zero digits in their significant count (the loaded
// items and the constant one carry them) and every scale difference up to 18.
TEST_F(MachineDigits, LeadingZerosAndScaleDifferences) {
  const int w = work_length(running_cvt());
  for (int sa = 0; sa <= 18; ++sa)
    for (int sb = 0; sb <= 18; ++sb)
      for (Op op : {kAdd, kSub, kMul}) {
        OperandRecord a = at::dec("5");
        a.scale = static_cast<int16_t>(-sa);
        a.sigDigits = a.digits = static_cast<int16_t>(w);  // the constant's form
        OperandRecord b = at::dec("000000000123456789");
        b.scale = static_cast<int16_t>(-sb);
        SCOPED_TRACE(std::to_string(sa) + " " + std::to_string(sb) + " " + op_name(op));
        expect_paths_agree(op, b, a);
      }
}

// A non-digit that a lenient load let through stays with the digit loops.
TEST_F(MachineDigits, NonDigitValuesKeepTheDigitLoops) {
  OperandRecord a = at::dec("123");
  const int w = work_length(running_cvt());
  // A units byte outside the significant digits: the same records both ways.
  for (Op op : {kAdd, kSub}) {
    OperandRecord none = at::dec("0");
    none.sigDigits = none.digits = 0;
    none.decDigits[w - 1] = 0x0E;
    SCOPED_TRACE("no significant digits " + op_name(op));
    expect_paths_agree(op, at::dec("5"), none);
    expect_paths_agree(op, none, at::dec("-5"));
  }
  a.decDigits[w - 2] = 0x0F;
  expect_paths_agree(kAdd, at::dec("7"), a);
  expect_paths_agree(kMul, at::dec("7"), a);
  // Longer values, read eight digits at a time: a bad byte in the head, in
  // a whole eight, and one whose carry would reach its neighbour.
  for (int at_digit : {1, 5, 11}) {
    for (unsigned char bad : {0x0A, 0x7F, 0x8A, 0xFF}) {
      OperandRecord b = at::dec("123456789012");
      b.decDigits[w - 1 - at_digit] = bad;
      SCOPED_TRACE(std::to_string(at_digit) + " " + std::to_string(bad));
      expect_paths_agree(kAdd, b, at::dec("99999999"));
      expect_paths_agree(kSub, b, at::dec("1"));
    }
  }
}

// Random operands of 1 to 20 digits, scales 0 to -18, both signs.
TEST_F(MachineDigits, RandomOperandsGiveTheSameRecordsOnBothPaths) {
  std::mt19937_64 rng(28);
  auto random_value = [&rng]() {
    const int n = 1 + static_cast<int>(rng() % 20);
    std::string text = (rng() & 1) ? "-" : "";
    std::string digits;
    for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + rng() % 10);
    if (rng() % 4 == 0) digits.replace(0, digits.size() / 2, digits.size() / 2, '0');
    const int places = static_cast<int>(rng() % 19);
    if (places && places < n) digits = at::with_point(digits, digits.size() - places);
    return at::dec((text + digits).c_str());
  };
  for (int i = 0; i < 4000; ++i) {
    const OperandRecord a = random_value(), b = random_value();
    const Op op = static_cast<Op>(i % 3);
    SCOPED_TRACE(at::text(b) + " " + op_name(op) + " " + at::text(a));
    expect_paths_agree(op, b, a);
    if (HasFailure()) break;
  }
}

// ---- packed loads and stores ----

// The digits of a packed item, nibble by nibble: the reference.
std::string packed_digits(const std::string &bytes, int n, int lead) {
  std::string out;
  for (int j = lead; j < lead + n; ++j) {
    const unsigned char b = static_cast<unsigned char>(bytes[static_cast<size_t>(j / 2)]);
    out += static_cast<char>(j % 2 == 0 ? b >> 4 : b & 0x0F);
  }
  return out;
}

TEST_F(MachineDigits, PackedLoadsPlaceEveryNibble) {
  ct::start_convert();
  const CvtInfo cvt = ct::settings();
  const int w = work_length(&cvt);
  std::mt19937 rng(2028);
  for (int type : {OP_NPS, OP_NPP, OP_PACKED_NOSIGN})
    for (int n = 1; n <= 18; ++n)
      for (int round = 0; round < 50; ++round) {
        const bool has_sign = type != OP_PACKED_NOSIGN;
        const int lead = has_sign ? (n % 2 == 0 ? 1 : 0) : n % 2;
        const int bytes = (lead + n + (has_sign ? 1 : 0) + 1) / 2;
        std::string item(static_cast<size_t>(bytes), '\0');
        for (char &c : item) {
          const unsigned hi = rng() % 10, lo = rng() % 10;
          c = static_cast<char>(hi << 4 | lo);
        }
        if (has_sign) item.back() = static_cast<char>((item.back() & 0xF0) | (round % 2 ? 0x0D : 0x0C));
        std::string copy = item;
        OperandRecord op = ct::item(copy, type, n);
        std::memset(op.decDigits, 0x77, sizeof op.decDigits);  // stale digits must go
        ASSERT_EQ(A_op_to_num(&op, &cvt), 0);
        SCOPED_TRACE(std::to_string(type) + " n=" + std::to_string(n));
        const std::string want = std::string(static_cast<size_t>(w - n), '\0') + packed_digits(item, n, lead);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(op.decDigits), static_cast<size_t>(w)), want);
        EXPECT_EQ(op.digits, n);
        EXPECT_EQ(op.sigDigits, n);
        if (HasFailure()) return;
      }
}

TEST_F(MachineDigits, PackedStoresWriteEveryByte) {
  ct::start_convert();
  const CvtInfo cvt = ct::settings();
  std::mt19937 rng(1928);
  for (int type : {OP_NPS, OP_NPP, OP_PACKED_NOSIGN})
    for (int n = 0; n <= 18; ++n)
      for (int round = 0; round < 30; ++round) {
        std::string digits;
        for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + rng() % 10);
        const bool negative = round % 2;
        std::string text = negative ? "-" : "";
        text += digits.empty() ? std::string("0") : digits;
        OperandRecord src = at::dec(text.c_str());
        const bool has_sign = type != OP_PACKED_NOSIGN;
        const int lead = has_sign ? (n % 2 == 0 ? 1 : 0) : n % 2;
        const int bytes = (lead + n + (has_sign ? 1 : 0) + 1) / 2;
        std::string out(static_cast<size_t>(bytes), '\xAA');
        OperandRecord dst = ct::item(out, type, n);
        ASSERT_EQ(cvt_move_num(&dst, &src, nullptr, nullptr, &cvt, 0), 0);
        // The reference: nibble by nibble into a cleared item.
        std::string want(static_cast<size_t>(bytes), '\0');
        for (int i = 0; i < n; ++i) {
          const int j = lead + i;
          const unsigned d = static_cast<unsigned>(digits[static_cast<size_t>(i)] - '0');
          want[static_cast<size_t>(j / 2)] =
              static_cast<char>(want[static_cast<size_t>(j / 2)] | (j % 2 == 0 ? d << 4 : d));
        }
        bool zero = digits.find_first_not_of('0') == std::string::npos;
        if (has_sign) {
          const int sign = type == OP_NPP ? 0x0F : (negative && !zero ? 0x0D : 0x0F);
          want.back() = static_cast<char>((want.back() & 0xF0) | sign);
        }
        SCOPED_TRACE(std::to_string(type) + " " + text);
        EXPECT_EQ(ct::hex(out), ct::hex(want));
        if (HasFailure()) return;
      }
}

// ---- compares, the binary form of short decimals, display loads ----

// opB against opA with the shortcuts on or off: the result and both records.
struct Compared {
  int r;
  OperandRecord b, a;
};
Compared compare(const OperandRecord &b, const OperandRecord &a, bool machine) {
  MachineDigitsGuard guard;
  g_machine_digits = machine;
  opB = b;
  opA = a;
  const int r = cmp_num();
  return {r, opB, opA};
}
void expect_compares_agree(const OperandRecord &b, const OperandRecord &a) {
  const Compared fast = compare(b, a, true), digits = compare(b, a, false);
  EXPECT_EQ(fast.r, digits.r);
  {
    SCOPED_TRACE("accumulator");
    expect_same(fast.b, digits.b);
  }
  {
    SCOPED_TRACE("work record");
    expect_same(fast.a, digits.a);
  }
}

// A compare's expected sign, for the values both paths must get right.
TEST_F(MachineDigits, ComparesOfEdgeValuesAgreeAndAreRight) {
  struct Case {
    const char *b, *a;
    int want;  // sign of b - a
  };
  const Case kCases[] = {
      {"0", "-0", 0},
      {"-0", "0.000", 0},
      {"5", "5.0", 0},
      {"500", "499.999", 1},
      {"-500", "-499.999", -1},
      {"999999999", "1000000000", -1},
      {"999999999999999999", "-999999999999999999", 1},
      {"9999999999999999999", "9999999999999999999", 0},
      {"0.000000000000000001", "0", 1},
      {"-0.5", "-0.05", -1},
      {"123456789.123456789", "123456789.12345679", -1},
      {"99999999999999999999", "9999999999999999999.9", 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.b) + " vs " + c.a);
    expect_compares_agree(at::dec(c.b), at::dec(c.a));
    EXPECT_EQ(compare(at::dec(c.b), at::dec(c.a), true).r, c.want);
  }
}

// Binary against decimal: the decimal side of up to nine digits becomes a
// binary value (read from its digits by the shortcut), else the binary
// side becomes digits; with sums and products as well.
TEST_F(MachineDigits, BinaryAndDecimalOperandsAgree) {
  const char *const kDecimals[] = {"0", "-0", "5", "-5", "999999999", "-999999999",
                                   "1000000000", "0.5", "12.34", "000000042"};
  const int64_t kBinaries[] = {0, 1, -1, 5, 32767, -32768, 999999999, -1000000000,
                               INT64_MAX, INT64_MIN + 1};
  for (const char *d : kDecimals)
    for (int64_t v : kBinaries) {
      SCOPED_TRACE(std::string(d) + " / " + std::to_string(v));
      expect_compares_agree(at::dec(d), at::bin(v));
      expect_compares_agree(at::bin(v), at::dec(d));
      for (Op op : {kAdd, kSub, kMul}) {
        SCOPED_TRACE(op_name(op));
        expect_paths_agree(op, at::dec(d), at::bin(v));
        expect_paths_agree(op, at::bin(v), at::dec(d));
      }
    }
}

TEST_F(MachineDigits, RandomComparesAgree) {
  std::mt19937_64 rng(2029);
  auto random_value = [&rng]() {
    if (rng() % 5 == 0) return at::bin(static_cast<int64_t>(rng() % 2000000000) - 1000000000);
    const int n = 1 + static_cast<int>(rng() % 20);
    std::string text = (rng() & 1) ? "-" : "";
    std::string digits;
    for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + rng() % 10);
    if (rng() % 3 == 0) digits.replace(0, digits.size() / 2, digits.size() / 2, '0');
    const int places = static_cast<int>(rng() % 19);
    if (places && places < n) digits = at::with_point(digits, digits.size() - places);
    return at::dec((text + digits).c_str());
  };
  for (int i = 0; i < 4000; ++i) {
    OperandRecord a = random_value(), b = random_value();
    // Now and then equal magnitudes, and a digit that is not a digit value.
    if (i % 7 == 0) b = a;
    if (i % 53 == 0 && a.type != OP_NBS) a.decDigits[work_length(running_cvt()) - 1] = 0x0C;
    SCOPED_TRACE(at::text(b) + " vs " + at::text(a));
    expect_compares_agree(b, a);
    if (HasFailure()) break;
  }
}

// Display items, all their kinds that unpack digit bytes, as digits: every
// length up to the work length, random bytes that are mostly digits, under
// both digit conventions; the whole record must come out the same.
TEST_F(MachineDigits, DisplayLoadsGiveTheSameRecords) {
  ct::start_convert();
  std::mt19937 rng(4028);
  for (unsigned flags : {0u, static_cast<unsigned>(CVT_LENIENT_DIGITS)}) {
    const CvtInfo cvt = ct::settings(flags);
    for (int type : {OP_NSU, OP_NSS, OP_NSS_LEADING, OP_NIS, OP_ALPHANUM})
      for (int n = 0; n <= 40; ++n)
        for (int round = 0; round < 20; ++round) {
          std::string bytes(static_cast<size_t>(n + 1), '0');
          for (char &c : bytes) {
            const unsigned r = rng() % 16;
            c = static_cast<char>(r < 10 ? '0' + r : r == 10 ? ' ' : r == 11 ? 'A' : r == 12 ? '}' : r == 13 ? '/' : r == 14 ? ':' : '\xF5');
          }
          OperandRecord records[2];
          for (int machine = 0; machine < 2; ++machine) {
            MachineDigitsGuard guard;
            g_machine_digits = machine;
            std::string copy = bytes;
            OperandRecord op = ct::item(copy, type, n, static_cast<int>(round % 5) - 2);
            if (type == OP_ALPHANUM) op.size = n;
            std::memset(op.decDigits, 0x77, sizeof op.decDigits);
            A_op_to_num(&op, &cvt);
            op.address = nullptr;
            records[machine] = op;
          }
          SCOPED_TRACE(std::to_string(type) + " n=" + std::to_string(n) + " " + ct::hex(bytes));
          expect_same(records[0], records[1]);
          if (HasFailure()) return;
        }
  }
}

// Stores of decimal values into display and packed receivers: the digits
// aligned on the decimal point (shifts beyond the work field both ways),
// each receiver kind, random values, now and then a digit that is not a
// digit value; the bytes, the result and the source record the same both
// ways.
TEST_F(MachineDigits, StoresGiveTheSameBytes) {
  ct::start_convert();
  const CvtInfo cvt = ct::settings();
  set_running_cvt(&cvt);
  const int w = work_length(&cvt);
  std::mt19937 rng(3028);
  const int kTypes[] = {OP_NSU, OP_NSS, OP_NSS_LEADING, OP_NIS, OP_NIS_LEADING, OP_NPS, OP_NPP,
                        OP_PACKED_NOSIGN, OP_NCS, OP_NCU};
  for (int i = 0; i < 4000; ++i) {
    const int n = static_cast<int>(rng() % 20);
    std::string text = rng() % 2 ? "-" : "";
    for (int k = 0; k < 1 + static_cast<int>(rng() % 20); ++k) text += static_cast<char>('0' + rng() % 10);
    const int places = static_cast<int>(rng() % 12);
    if (places && places < static_cast<int>(text.size()) - 1) text = at::with_point(text, text.size() - places);
    OperandRecord src = at::dec(text.c_str());
    if (rng() % 4 == 0) src.scale = static_cast<int16_t>(static_cast<int>(rng() % 2 ? 1 : -1) * static_cast<int>(rng() % (w + 8)));
    if (rng() % 40 == 0) src.decDigits[w - 1 - static_cast<int>(rng() % 3)] = rng() % 2 ? 0x0B : 0xF0;
    const int type = kTypes[rng() % std::size(kTypes)];
    const int scale = static_cast<int>(rng() % 11) - 5;
    const size_t bytes = type == OP_NPS || type == OP_NPP || type == OP_PACKED_NOSIGN
                             ? static_cast<size_t>(n / 2 + 1)
                             : static_cast<size_t>(n + 1);
    std::string outs[2];
    OperandRecord after[2];
    int results[2];
    for (int machine = 0; machine < 2; ++machine) {
      MachineDigitsGuard guard;
      g_machine_digits = machine;
      outs[machine].assign(bytes, '\xAA');
      OperandRecord dst = ct::item(outs[machine], type, n, scale);
      after[machine] = src;
      results[machine] = cvt_move_num(&dst, &after[machine], nullptr, nullptr, &cvt, 0);
    }
    SCOPED_TRACE(text + " scale " + std::to_string(src.scale) + " into type " + std::to_string(type) +
                 " n=" + std::to_string(n) + " scale " + std::to_string(scale));
    EXPECT_EQ(ct::hex(outs[1]), ct::hex(outs[0]));
    EXPECT_EQ(results[1], results[0]);
    expect_same(after[1], after[0]);
    if (HasFailure()) break;
  }
  set_running_cvt(nullptr);
}

// An integer item read straight from its bytes: the value A_op_to_num and
// A_cvt_long give, or no answer.
TEST_F(MachineDigits, PlainIntegerValuesMatchTheWorkForm) {
  ct::start_convert();
  const CvtInfo cvt = ct::settings();
  set_running_cvt(&cvt);
  struct Case {
    int type, digits, scale;
    std::string bytes;
    bool answered;
    int64_t value;
  };
  const Case kCases[] = {
      {OP_NSU, 5, 0, "00123", true, 123},
      {OP_NSU, 18, 0, "999999999999999999", true, 999999999999999999},
      {OP_NSU, 1, 0, "0", true, 0},
      {OP_NSU, 3, 0, "1 3", false, 0},
      {OP_NSU, 3, -1, "123", false, 0},
      {OP_NSU, 19, 0, "1234567890123456789", false, 0},
      {OP_NPS, 9, 0, "\x12\x34\x56\x78\x9D", true, -123456789},
      {OP_NPS, 9, 0, std::string("\x00\x00\x00\x00\x0D", 5), true, 0},  // negative zero
      {OP_NPS, 4, 0, "\x01\x23\x4C", true, 1234},
      {OP_NPS, 4, 0, "\x01\x23\x4F", true, 1234},
      {OP_NPP, 3, 0, "\x99\x9F", true, 999},
      {OP_NPS, 18, 0, "\x09\x99\x99\x99\x99\x99\x99\x99\x99\x9D", true, -999999999999999999},
      {OP_NPS, 3, 0, "\x1A\x3C", false, 0},
      {OP_NPS, 4, 0, "\xF1\x23\x4C", false, 0},  // a filler that is no digit
      {OP_NSS, 3, 0, "12\x33", false, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(ct::hex(c.bytes));
    ASSERT_GE(static_cast<int>(c.bytes.size()), c.type == OP_NSU ? c.digits : c.digits / 2 + 1);
    std::string copy = c.bytes;
    OperandRecord op = ct::item(copy, c.type, c.digits, c.scale);
    int64_t v = -7;
    ASSERT_EQ(plain_integer_value(&op, &v), c.answered);
    if (!c.answered) continue;
    EXPECT_EQ(v, c.value);
    OperandRecord work = op;
    ASSERT_EQ(A_op_to_num(&work, &cvt), 0);
    EXPECT_EQ(A_cvt_long(&work, &cvt), v);
  }
  // Random packed and display items, sometimes with a nibble beyond 9.
  std::mt19937 rng(18);
  for (int i = 0; i < 3000; ++i) {
    const int type = i % 3 == 0 ? OP_NSU : i % 3 == 1 ? OP_NPS : OP_NPP;
    const int n = 1 + static_cast<int>(rng() % 18);
    std::string bytes;
    if (type == OP_NSU) {
      for (int k = 0; k < n; ++k) bytes += static_cast<char>(rng() % 40 ? '0' + rng() % 10 : ' ');
    } else {
      for (int k = 0; k < n / 2 + 1; ++k)
        bytes += static_cast<char>((rng() % 30 ? rng() % 10 : 12) << 4 | (rng() % 30 ? rng() % 10 : 11));
      bytes.back() = static_cast<char>((bytes.back() & 0xF0) | (rng() % 2 ? 0x0D : 0x0C));
      if (n % 2 == 0) bytes[0] = static_cast<char>(bytes[0] & 0x0F);
    }
    OperandRecord op = ct::item(bytes, type, n);
    int64_t v;
    if (!plain_integer_value(&op, &v)) continue;
    OperandRecord work = op;
    ASSERT_EQ(A_op_to_num(&work, &cvt), 0);
    SCOPED_TRACE(ct::hex(bytes));
    EXPECT_EQ(A_cvt_long(&work, &cvt), v);
    if (HasFailure()) break;
  }
  set_running_cvt(nullptr);
}

// ---- the short compares, loads and stores against the general way ----

// Decimal compares read as digit windows: stale bytes in front of the
// significant digits, digit bytes that are no digit values, 16 and 17
// positions, one scale and two; binary against short decimals with bad
// digits and negative zero.
TEST_F(MachineDigits, ShortComparesAgreeWithTheDigitWalk) {
  const int w = work_length(running_cvt());
  struct Case {
    const char *b, *a;
  };
  const Case kCases[] = {
      {"0", "0"},          {"-0", "0"},         {"0", "-0"},        {"5", "5"},
      {"12", "9"},         {"9", "12"},         {"-12", "9"},       {"12", "-9"},
      {"-12", "-9"},       {"00042", "42"},     {"1.25", "1.3"},    {"-1.25", "-1.3"},
      {"9999999999999999", "9999999999999999"}, {"9999999999999999", "10000000000000000"},
      {"1234567890123456", "1234567890123457"}, {"0.0000000000000001", "0.0000000000000002"},
      {"12345678901234567", "12345678901234567"},  // 17 positions: the general way
  };
  for (const Case &c : kCases)
    for (int variant = 0; variant < 4; ++variant) {
      OperandRecord b = at::dec(c.b), a = at::dec(c.a);
      if (variant == 1) {
        // Bytes in front of the significant digits are none of the value's.
        for (int i = 0; i < w - b.sigDigits; ++i) b.decDigits[i] = 7;
        for (int i = 0; i < w - a.sigDigits; ++i) a.decDigits[i] = 0xFF;
      } else if (variant == 2) {
        a.decDigits[w - 1] = 0x0C;  // a sign a lenient load let through
      } else if (variant == 3) {
        b.decDigits[w - 1 - (b.sigDigits - 1)] = 0x3A;
      }
      SCOPED_TRACE(std::string(c.b) + " vs " + c.a + " variant " + std::to_string(variant));
      expect_compares_agree(b, a);
      expect_compares_agree(a, b);
    }
  const char *const kShort[] = {"0",     "-0",    "7",        "-7",        "00000005",
                                "9999",  "-1234", "10000",    "99999999",  "-99999999",
                                "123456789", "0.5", "12345678"};
  const int64_t kBinaries[] = {0,    5,     -5,       7,         -7,        1234,
                               9999, 10000, 99999999, -99999999, 100000000, INT64_MIN + 1};
  for (const char *d : kShort)
    for (int64_t v : kBinaries)
      for (int bad = 0; bad < 2; ++bad) {
        OperandRecord x = at::dec(d);
        if (bad) x.decDigits[w - 1] = 0x0D;
        SCOPED_TRACE(std::string(d) + " / " + std::to_string(v) + (bad ? " bad" : ""));
        expect_compares_agree(x, at::bin(v));
        expect_compares_agree(at::bin(v), x);
      }
}

// The binary and packed loads of the instructions (to_num) against
// A_op_to_num: every length of packed item up to 18 digits with every sign
// nibble and now and then a nibble beyond 9, scales that take the short way
// and scales that do not; binary items of two and four bytes at their
// limits. The whole record must come out the same.
TEST_F(MachineDigits, ShortLoadsGiveTheRecordsOfTheGeneralLoad) {
  ct::start_convert();
  const CvtInfo cvt = ct::settings();
  set_running_cvt(&cvt);
  auto expect_loads_agree = [&cvt](std::string bytes, int type, int digits, int scale) {
    OperandRecord records[2];
    for (int general = 0; general < 2; ++general) {
      std::string copy = bytes;
      OperandRecord op = ct::item(copy, type, digits, scale);
      std::memset(op.decDigits, 0x77, sizeof op.decDigits);  // stale digits must go
      op.value64 = -3;
      op.state = 5;
      if (general) A_op_to_num(&op, &cvt);
      else to_num(&op, &cvt);
      op.address = nullptr;
      records[general] = op;
    }
    SCOPED_TRACE(std::to_string(type) + " digits " + std::to_string(digits) + " scale " +
                 std::to_string(scale) + " " + ct::hex(bytes));
    expect_same(records[0], records[1]);
  };
  std::mt19937 rng(5628);
  for (int type : {OP_NPS, OP_NPP})
    for (int n = 1; n <= 19; ++n)
      for (int scale : {0, -1, -5, -20, 1})
        for (int round = 0; round < 12; ++round) {
          const int bytes = n / 2 + 1;
          std::string item(static_cast<size_t>(bytes), '\0');
          for (char &c : item) {
            const unsigned hi = rng() % 12 == 0 ? 10 + rng() % 6 : rng() % 10;
            const unsigned lo = rng() % 12 == 0 ? 10 + rng() % 6 : rng() % 10;
            c = static_cast<char>(hi << 4 | lo);
          }
          if (n % 2 == 0 && round % 3) item[0] = static_cast<char>(item[0] & 0x0F);
          const unsigned kSigns[] = {0x0C, 0x0D, 0x0F, 0x0A, 0x0B, 0x0E};
          item.back() = static_cast<char>((item.back() & 0xF0) | kSigns[round % 6]);
          expect_loads_agree(item, type, n, scale);
          if (HasFailure()) return;
        }
  struct Binary {
    int type, size, digits, scale;
    std::string bytes;
  };
  const Binary kBinaries[] = {
      {OP_NBU, 2, 4, 0, std::string("\x00\x00", 2)}, {OP_NBU, 2, 4, 0, "\x27\x0F"},
      {OP_NBU, 2, 4, 0, "\xFF\xFF"},                {OP_NBS, 2, 4, 0, "\xFF\xFF"},
      {OP_NBS, 2, 4, 0, std::string("\x80\x00", 2)}, {OP_NBS, 2, 4, 0, "\x7F\xFF"},
      {OP_NBU, 4, 9, 0, "\xFF\xFF\xFF\xFF"},        {OP_NBS, 4, 9, 0, "\xFF\xFF\xFF\xFF"},
      {OP_NBS, 4, 9, 0, std::string("\x80\x00\x00\x00", 4)},
      {OP_NBU, 4, 9, 0, std::string("\x3B\x9A\xC9\xFF", 4)},
      {OP_NBU, 4, 10, 0, "\xFF\xFF\xFF\xFF"},       {OP_NBS, 2, 4, -2, "\x12\x34"},
      {OP_NBS, 2, 4, 1, "\x12\x34"},                {OP_NBU, 1, 2, 0, "\x63"},
      {OP_NBU, 8, 18, 0, std::string("\x00\x00\x00\x00\x00\x00\x01\x00", 8)},
  };
  for (const Binary &c : kBinaries) {
    ASSERT_EQ(static_cast<int>(c.bytes.size()), c.size);
    expect_loads_agree(c.bytes, c.type, c.digits, c.scale);
  }
  for (int i = 0; i < 2000; ++i) {
    const int size = i % 2 ? 2 : 4;
    std::string b(static_cast<size_t>(size), '\0');
    for (char &c : b) c = static_cast<char>(rng());
    expect_loads_agree(b, i % 4 < 2 ? OP_NBS : OP_NBU, size == 2 ? 4 : 9, 0);
    if (HasFailure()) return;
  }
  set_running_cvt(nullptr);
}

// Stores of a value of the receiver's scale into packed and unsigned
// display items of every length: negative zero, all nines, digit bytes in
// front of the significant ones, digits that are no digit values.
TEST_F(MachineDigits, ShortStoresWriteTheBytesOfTheGeneralStore) {
  ct::start_convert();
  const CvtInfo cvt = ct::settings();
  set_running_cvt(&cvt);
  const int w = work_length(&cvt);
  std::mt19937 rng(2856);
  const int kTypes[] = {OP_NSU, OP_NPS, OP_NPP, OP_PACKED_NOSIGN};
  for (int type : kTypes)
    for (int n = 1; n <= 19; ++n)
      for (int round = 0; round < 24; ++round) {
        std::string text = round % 2 ? "-" : "";
        const int len = round % 8 == 2 ? 0 : 1 + static_cast<int>(rng() % 22);
        for (int k = 0; k < len; ++k) text += static_cast<char>(round % 8 == 4 ? '9' : '0' + rng() % 10);
        if (text.empty() || text == "-") text += "0";
        OperandRecord src = at::dec(text.c_str());
        const int scale = static_cast<int>(rng() % 5) - 2;
        src.scale = static_cast<int16_t>(scale);
        if (round % 8 == 6) src.decDigits[w - 1 - static_cast<int>(rng() % 20)] = 0x0B;
        if (round % 8 == 7) src.decDigits[w - 24 + static_cast<int>(rng() % 24)] = 3;
        const size_t bytes = type == OP_NSU ? static_cast<size_t>(n) : static_cast<size_t>(type == OP_PACKED_NOSIGN ? (n + 1) / 2 : n / 2 + 1);
        std::string outs[2];
        OperandRecord after[2];
        int results[2];
        for (int machine = 0; machine < 2; ++machine) {
          MachineDigitsGuard guard;
          g_machine_digits = machine;
          outs[machine].assign(bytes + 2, '\xAA');  // and nothing written behind
          OperandRecord dst = ct::item(outs[machine], type, n, scale);
          dst.size = static_cast<int64_t>(bytes);
          after[machine] = src;
          int16_t result = 0, condition = 0;
          results[machine] = cvt_move_num(&dst, &after[machine], &result, &condition, &cvt, 0);
        }
        SCOPED_TRACE(text + " into type " + std::to_string(type) + " n=" + std::to_string(n) +
                     " scale " + std::to_string(scale));
        EXPECT_EQ(ct::hex(outs[1]), ct::hex(outs[0]));
        EXPECT_EQ(results[1], results[0]);
        expect_same(after[1], after[0]);
        if (HasFailure()) return;
      }
  set_running_cvt(nullptr);
}

// ---- the binary receiver after binary arithmetic ----

// 9999 + 1 by the binary shortcut keeps the operand's digit count (4); the
// receiver PIC 9(4) COMP must still drop the carry, as the decimal path
// does for the same value.
TEST_F(MachineDigits, BinaryReceiverDropsDigitsBeyondItsPicture) {
  ct::start_convert();
  const CvtInfo cvt = ct::settings();
  set_running_cvt(&cvt);
  struct Case {
    const char *what;
    int64_t b, a;
    Op op;
    int digits, size;
    const char *stored;  // receiver bytes; from the decimal path of the same value
  };
  const Case kCases[] = {
      {"9999 + 1 into 9(4)", 9999, 1, kAdd, 4, 2, "00 00"},
      {"9999 + 2 into 9(4)", 9999, 2, kAdd, 4, 2, "00 01"},
      {"-9999 - 2 into S9(4)", -9999, 2, kSub, 4, 2, "FF FF"},
      {"123 * 456 into 9(4)", 123, 456, kMul, 4, 2, "17 C8"},  // 56088 -> 6088
      {"99999 + 1 into 9(5)", 99999, 1, kAdd, 5, 4, "00 00 00 00"},
      {"999999999 + 1 into 9(9)", 999999999, 1, kAdd, 9, 4, "00 00 00 00"},
      {"9999 + 0 into 9(4) fits", 9999, 0, kAdd, 4, 2, "27 0F"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    OperandRecord b = at::bin(c.b), a = at::bin(c.a);
    b.digits = a.digits = static_cast<int16_t>(c.digits);
    const Outcome r = compute(c.op, b, a, true);
    OperandRecord value = r.b;
    EXPECT_EQ(at::text(value), std::to_string(c.op == kAdd ? c.b + c.a : c.op == kSub ? c.b - c.a : c.b * c.a));
    std::string out(static_cast<size_t>(c.size), '\xAA');
    OperandRecord dst = ct::item(out, OP_NBS, c.digits);
    ASSERT_EQ(cvt_move_num(&dst, &value, nullptr, nullptr, &cvt, 0), 0);
    EXPECT_EQ(ct::hex(out), c.stored);
    // The same value in the decimal work form stores the same bytes.
    OperandRecord decimal = value;
    if (decimal.type == OP_NBS) binary_to_decimal(&decimal);
    std::string out2(static_cast<size_t>(c.size), '\xAA');
    OperandRecord dst2 = ct::item(out2, OP_NBS, c.digits);
    ASSERT_EQ(cvt_move_num(&dst2, &decimal, nullptr, nullptr, &cvt, 0), 0);
    EXPECT_EQ(ct::hex(out2), c.stored);
  }
}

}  // namespace
