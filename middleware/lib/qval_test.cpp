// Value forms: digit arrays, packing, rounding, typed values with their
// shared NULLs, comparison and the one-line dump.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qdate.h"
#include "qm/qnum.h"
#include "qm/qval.h"

namespace {

using qmtest::Bytes;
using qmtest::Ctx;
using qmtest::Hex;
using qmtest::Num;

TEST(QvalPack, ZeroFromEveryZeroForm) {
  QNUMDIG d{};
  unsigned char out[QNUM_BUFLEN];
  d.sign = 128;
  d.exp = 5;
  EXPECT_EQ(QINPACK(&d, 0, 0, out), 1);  // empty
  EXPECT_EQ(out[0], 128);
  d.dig[0] = d.dig[1] = 0;
  EXPECT_EQ(QINPACK(&d, 2, 0, out), 1);  // all zeros
  EXPECT_EQ(QINPACK(&d, 2, 1, out), 1);
  d.dig[0] = 5;
  d.exp = -64;
  EXPECT_EQ(QINPACK(&d, 1, 0, out), 1);  // exponent below -63
  d.exp = -128;
  EXPECT_EQ(QINPACK(&d, 1, 1, out), 1);
  EXPECT_EQ(out[0], 128);
}

TEST(QvalPack, NegativeTerminatorOnlyBelowTwentyDigits) {
  QNUMDIG d{};
  d.sign = 0;
  d.exp = 20;
  for (int i = 0; i < 20; ++i) d.dig[i] = 7;
  unsigned char out[QNUM_BUFLEN];
  ASSERT_EQ(QINPACK(&d, 20, 0, out), 21);
  EXPECT_NE(out[20], 102);
  ASSERT_EQ(QINPACK(&d, 19, 0, out), 21);
  EXPECT_EQ(out[20], 102);
  // Unpacking gives back the digits in both cases.
  QNUMDIG u;
  EXPECT_EQ(QINUNPK(out, 21, &u, 0), 19);
  QINPACK(&d, 20, 0, out);
  EXPECT_EQ(QINUNPK(out, 21, &u, 0), 20);
  EXPECT_EQ(u.sign, 0);
  EXPECT_EQ(u.exp, 20);
  EXPECT_EQ(u.dig[19], 7);
}

TEST(QvalPack, DocumentedExamples) {
  struct Case {
    int sign;
    int exp;
    Bytes digits;
    const char *hex;
  };
  const Case kCases[] = {
      {128, 1, {1}, "C1 02"},
      {0, 1, {1}, "3E 64 66"},
      {128, 0, {50}, "C0 33"},
      {128, 2, {1}, "C2 02"},
      {128, 2, {1, 23, 45}, "C2 02 18 2E"},
      {128, 64, {1}, "FF 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.hex);
    QNUMDIG d{};
    d.sign = c.sign;
    d.exp = c.exp;
    std::memcpy(d.dig, c.digits.data(), c.digits.size());
    unsigned char out[QNUM_BUFLEN];
    const int n = QINPACK(&d, static_cast<int>(c.digits.size()), 0, out);
    EXPECT_EQ(Hex(out, n), c.hex);
  }
}

TEST(QvalUnpack, BaseTenDigitsAndExponent) {
  struct Case {
    const char *num;
    const char *digits;
    int exp;
  };
  const Case kCases[] = {
      {"123.45", "12345", 3}, {"100", "1", 3}, {"0.5", "5", 0}, {"0.05", "5", -1}, {"-12", "12", 2}, {"10", "1", 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num);
    const Bytes n = Num(c.num);
    QNUMDIG d;
    const int k = QINUNPK(n.data(), static_cast<int>(n.size()), &d, 1);
    std::string s;
    for (int i = 0; i < k; ++i) s += static_cast<char>('0' + d.dig[i]);
    EXPECT_EQ(s, c.digits);
    EXPECT_EQ(d.exp, c.exp);
  }
}

TEST(QvalRound, HalfUpWithCarry) {
  struct Case {
    const char *num;
    int keep;
    const char *result;
  };
  const Case kCases[] = {
      {"0.06", 0, "0"}, {"0.6", 0, "1"}, {"9.96", 1, "10"}, {"1.25", 1, "1.3"}, {"1.24", 1, "1.2"},
      {"-2.5", 0, "-3"}, {"12", 2, "12"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num);
    const Bytes n = Num(c.num);
    QNUMDIG d;
    int k = QINUNPK(n.data(), static_cast<int>(n.size()), &d, 1);
    k = QINROUND(&d, k, c.keep);
    unsigned char out[QNUM_BUFLEN];
    const int m = QINPACK(&d, k, 1, out);
    EXPECT_EQ(qmtest::Text(out, m), c.result);
  }
  // 9.96 to one digit raises the exponent.
  const Bytes n = Num("9.96");
  QNUMDIG d;
  const int k = QINUNPK(n.data(), static_cast<int>(n.size()), &d, 1);
  EXPECT_EQ(QINROUND(&d, k, 1), 1);
  EXPECT_EQ(d.exp, 2);
}

TEST(QvalShift, KeepsTwentyDigits) {
  QNUMDIG d{};
  for (int i = 0; i < 18; ++i) d.dig[i] = static_cast<unsigned char>(i + 1);
  EXPECT_EQ(QINSHR(&d, 18, 3), 20);
  EXPECT_EQ(d.dig[0], 0);
  EXPECT_EQ(d.dig[2], 0);
  EXPECT_EQ(d.dig[3], 1);
  EXPECT_EQ(d.dig[19], 17);
  const unsigned char a[] = {1, 2, 3};
  const unsigned char b[] = {1, 2, 4};
  EXPECT_EQ(QINCMP(a, b, 3), -1);
  EXPECT_EQ(QINCMP(b, a, 3), 1);
  EXPECT_EQ(QINCMP(a, b, 2), 0);
}

TEST(QvalOrder, NumbersSortAsBytes) {
  const char *const kAscending[] = {"-1e100", "-100", "-2", "-1", "-0.5", "0", "0.001", "0.5", "1", "1.5", "2", "100", "1e100"};
  for (size_t i = 0; i + 1 < sizeof kAscending / sizeof *kAscending; ++i) {
    SCOPED_TRACE(kAscending[i]);
    const Bytes a = Num(kAscending[i]);
    const Bytes b = Num(kAscending[i + 1]);
    EXPECT_LT(a, b);  // unsigned lexicographic, shorter first on a prefix
  }
}

TEST(QvalAlloc, NullsAreSharedAndUnknownNullFails) {
  Ctx c;
  QMEHEAP *chain = nullptr;
  const int kCodes[] = {0, 1, 2, 12, 16, 83, 99};
  for (int code : kCodes) {
    SCOPED_TRACE(code);
    QVAL *a = nullptr;
    QVAL *b = nullptr;
    EXPECT_EQ(c.Trap([&](QMBENV env) {
      a = QDAALOC(c.get(), &chain, code, 0, nullptr, env);
      b = QDAALOC(c.get(), &chain, code, 0, nullptr, env);
    }), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->dty, code);
    EXPECT_EQ(a->len, 0);
  }
  EXPECT_EQ(c.Trap([&](QMBENV env) { QDAALOC(c.get(), &chain, 65, 0, nullptr, env); }), 5);
  EXPECT_EQ(c.Message(), "INTERNAL: QDAALOC: Invalid NULL (dty: 65)");
  EXPECT_EQ(chain, nullptr);  // nothing allocated for NULLs
  // A length the header cannot hold is refused, not cut.
  EXPECT_EQ(c.Trap([&](QMBENV env) { QDAALOC(c.get(), &chain, QDT_RAW, 70000, nullptr, env); }), 5);
  EXPECT_EQ(c.Message(), "INTERNAL: QDAALOC: Invalid length (len: 70000)");
}

TEST(QvalAlloc, ReservesEightBytesAndCopies) {
  Ctx c;
  QMEHEAP *chain = nullptr;
  c.Trap([&](QMBENV env) {
    QVAL *a = QDAALOC(c.get(), &chain, QDT_CHAR, 1, "x", env);
    QVAL *b = QDAALOC(c.get(), &chain, QDT_CHAR, 1, "y", env);
    EXPECT_EQ(reinterpret_cast<char *>(b) - reinterpret_cast<char *>(a), 8);
    QVAL *u = QDAALCH(c.get(), &chain, QDT_UNICODE, 3, nullptr, env);
    EXPECT_EQ(u->len, 6);
    QVAL *d = QDACOPY(c.get(), &chain, a, env);
    EXPECT_NE(d, a);
    EXPECT_EQ(d->len, 1);
    EXPECT_EQ(d->data[0], 'x');
  });
  QMBFREE(c.get(), &chain, nullptr);
}

// The chain of the converted values, one context's: each test starts it anew.
QMEHEAP *g_conv_chain = nullptr;

QVAL *ToNumber(QMBCTX *ctx, const QVAL *v, int dty, QMBENV env) {
  if (dty != QDT_NUM || v->dty != QDT_INT) return nullptr;
  QMEHEAP *&chain = g_conv_chain;
  int x;
  std::memcpy(&x, v->data, 4);
  unsigned char n[QNUM_BUFLEN];
  const int len = QCVI42N(x, n);
  return QDAALOC(ctx, &chain, QDT_NUM, len, n, env);
}

TEST(QvalCompare, CodesDatesAndConversion) {
  Ctx c;
  g_conv_chain = nullptr;
  QMEHEAP *chain = nullptr;
  c.Trap([&](QMBENV env) {
    auto num = [&](const char *t) {
      const Bytes b = Num(t);
      return QDAALOC(c.get(), &chain, QDT_NUM, static_cast<int>(b.size()), b.data(), env);
    };
    auto integer = [&](int v) { return QDAALOC(c.get(), &chain, QDT_INT, 4, &v, env); };
    EXPECT_EQ(QCVCMP(c.get(), num("-1"), num("0"), nullptr, env), -1);
    EXPECT_EQ(QCVCMP(c.get(), num("-1"), num("1"), nullptr, env), -1);
    EXPECT_EQ(QCVCMP(c.get(), num("-2"), num("-1"), nullptr, env), -1);
    EXPECT_EQ(QCVCMP(c.get(), integer(-5), integer(3), nullptr, env), -1);
    EXPECT_EQ(QCVCMP(c.get(), num("7"), integer(7), ToNumber, env), 0);
    EXPECT_EQ(QCVCMP(c.get(), integer(8), num("7"), ToNumber, env), 1);
    const unsigned char d4[] = {120, 104, 9, 1};
    const unsigned char d7[] = {120, 104, 9, 1, 1, 1, 1};
    const unsigned char d7b[] = {120, 104, 9, 1, 1, 1, 2};
    QVAL *a = QDAALOC(c.get(), &chain, QDT_DATE, 4, d4, env);
    QVAL *b = QDAALOC(c.get(), &chain, QDT_DATE, 7, d7, env);
    QVAL *e = QDAALOC(c.get(), &chain, QDT_DATE, 7, d7b, env);
    EXPECT_EQ(QCVCMP(c.get(), a, b, nullptr, env), 0);
    EXPECT_EQ(QCVCMP(c.get(), a, e, nullptr, env), -1);
    QVAL *s1 = QDAALOC(c.get(), &chain, QDT_CHAR, 2, "ab", env);
    QVAL *s2 = QDAALOC(c.get(), &chain, QDT_CHAR, 3, "abc", env);
    EXPECT_EQ(QCVCMP(c.get(), s1, s2, nullptr, env), -1);
  });
  QVAL *s = nullptr;
  QVAL *d = nullptr;
  c.Trap([&](QMBENV env) {
    s = QDAALOC(c.get(), &chain, QDT_CHAR, 1, "a", env);
    const unsigned char d4[] = {120, 104, 9, 1};
    d = QDAALOC(c.get(), &chain, QDT_DATE, 4, d4, env);
  });
  EXPECT_EQ(c.Trap([&](QMBENV env) { QCVCMP(c.get(), s, d, ToNumber, env); }), 6);
  EXPECT_EQ(c.Message(), "Operands not compatible");
  QMBFREE(c.get(), &chain, nullptr);
}

TEST(QvalDump, OneLinePerKind) {
  Ctx c;
  QMEHEAP *chain = nullptr;
  struct Case {
    int dty;
    Bytes data;
    const char *line;
  };
  const int seven = 7;
  Bytes seven_bytes(4);
  std::memcpy(seven_bytes.data(), &seven, 4);
  const Case kCases[] = {
      {QDT_INT, seven_bytes, "dty: 0, flg: 0, len: 4, 7"},
      {QDT_CHAR, {'h', 'i'}, "dty: 1, flg: 0, len: 2, hi"},
      {QDT_NUM, Num("123.45"), "dty: 2, flg: 0, len: 4, 123.45"},
      {QDT_DATE, {120, 104, 9, 1, 14, 6, 8}, "dty: 12, flg: 0, len: 7, 2004/09/01 13:05:07"},
      {QDT_RAW, {0xAB, 0x01}, "dty: 99, flg: 0, len: 2, AB01"},
      {QDT_CHAR, {}, "dty: 1, flg: 0, len: 0, NULL"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.line);
    char buf[128];
    c.Trap([&](QMBENV env) {
      QVAL *v = QDAALOC(c.get(), &chain, k.dty, static_cast<int>(k.data.size()), k.data.data(), env);
      const int n = QDADUMP(v, buf, nullptr);
      EXPECT_EQ(std::string(buf, n), k.line);
    });
  }
  QMBFREE(c.get(), &chain, nullptr);
}

}  // namespace
