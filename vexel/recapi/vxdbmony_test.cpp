// Money, currency, 64-bit integers and blobs of the record API, and the
// decimal numbers' conversions to and from money and currency.
#include "vexel/vxdbval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(VxdbMoney, Conversions) {
  VXMONEY m = 7;
  ASSERT_EQ(vxdbLongToMoney(21474836, &m), VXDBRET_OK);
  EXPECT_EQ(m, 2147483600);
  ASSERT_EQ(vxdbLongToMoney(-21474836, &m), VXDBRET_OK);
  EXPECT_EQ(vxdbLongToMoney(21474837, &m), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbLongToMoney(-21474837, &m), VXDBRET_OVERFLOW);
  EXPECT_EQ(m, -2147483600);
  const struct {
    double v;
    VXDBRET r;
    VXMONEY m;
  } kFloats[] = {
      {0.125, VXDBRET_OK, 13},          {-0.125, VXDBRET_OK, -13},
      {0.124, VXDBRET_OK, 12},          {21474836.47, VXDBRET_OK, 2147483647},
      {21474836.48, VXDBRET_OVERFLOW, 0}, {-21474836.48, VXDBRET_OVERFLOW, 0},
      {std::nan(""), VXDBRET_INVARG, 0}, {HUGE_VAL, VXDBRET_OVERFLOW, 0},
  };
  for (const auto &c : kFloats) {
    m = 0;
    EXPECT_EQ(vxdbFloatToMoney(c.v, &m), c.r) << c.v;
    EXPECT_EQ(m, c.m) << c.v;
  }
  int32_t l;
  ASSERT_EQ(vxdbMoneyToLong(-199, &l), VXDBRET_OK);
  EXPECT_EQ(l, -1);
  double d;
  ASSERT_EQ(vxdbMoneyToFloat(12345, &d), VXDBRET_OK);
  EXPECT_DOUBLE_EQ(d, 123.45);
  VXCURRENCY c;
  ASSERT_EQ(vxdbMoneyToCurrency(INT32_MIN, &c), VXDBRET_OK);
  EXPECT_EQ(c, -214748364800LL);
  ASSERT_EQ(vxdbCurrencyToMoney(123456789, &m), VXDBRET_OK);
  EXPECT_EQ(m, 1234567);
  m = 5;
  EXPECT_EQ(vxdbCurrencyToMoney(214748364800LL, &m), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbCurrencyToMoney(INT64_MIN, &m), VXDBRET_UNDERFLOW);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(vxdbMoneyToLong(1, nullptr), VXDBRET_NULARG);
}

TEST(VxdbMoney, Text) {
  const struct {
    VXMONEY m;
    const char *text;
  } kOut[] = {{0, "0.00"}, {12345, "123.45"}, {-5, "-0.05"}, {INT32_MIN, "-21474836.48"}};
  char b[32];
  for (const auto &c : kOut) {
    ASSERT_EQ(vxdbMoneyToString(c.m, b, sizeof b), VXDBRET_OK);
    EXPECT_STREQ(b, c.text);
  }
  EXPECT_EQ(vxdbMoneyToString(100, b, 4), VXDBRET_ARGSMALL);
  ASSERT_EQ(vxdbMoneyToString(100, b, 5), VXDBRET_OK);
  EXPECT_STREQ(b, "1.00");
  const struct {
    const char *text;
    VXDBRET r;
    VXMONEY m;
  } kIn[] = {
      {"21474836.47", VXDBRET_OK, INT32_MAX}, {"21474836.48", VXDBRET_OVERFLOW, 0},
      {"-21474836.48", VXDBRET_OK, INT32_MIN}, {"-21474836.49", VXDBRET_OVERFLOW, 0},
      {"21474837", VXDBRET_OVERFLOW, 0},     {"-+3", VXDBRET_OK, -300},
      {"12x", VXDBRET_OK, 1200},             {".5", VXDBRET_OK, 50},
      {"1.999", VXDBRET_OK, 199},            {"  7.", VXDBRET_OK, 700},
      {"abc", VXDBRET_OK, 0},                {"+-3", VXDBRET_OK, 0},
      {"99999999999999999999", VXDBRET_OVERFLOW, 0},
  };
  for (const auto &c : kIn) {
    VXMONEY m = 0;
    EXPECT_EQ(vxdbStringToMoney(c.text, &m), c.r) << c.text;
    EXPECT_EQ(m, c.m) << c.text;
  }
  VXMONEY m;
  EXPECT_EQ(vxdbStringToMoney(nullptr, &m), VXDBRET_NULARG);
}

TEST(VxdbMoney, Arithmetic) {
  const struct {
    char op;
    VXMONEY a, b;
    VXDBRET r;
    VXMONEY out;
  } kCases[] = {
      {'+', 150, 275, VXDBRET_OK, 425},
      {'+', INT32_MAX, 1, VXDBRET_OVERFLOW, 0},
      {'-', INT32_MIN, 1, VXDBRET_UNDERFLOW, 0},
      {'*', 150, 200, VXDBRET_OK, 300},        // 1.50 x 2.00
      {'*', -150, 333, VXDBRET_OK, -499},      // cut toward zero
      {'*', 100000000, 10000, VXDBRET_OVERFLOW, 0},
      {'*', -100000000, 10000, VXDBRET_UNDERFLOW, 0},
      {'/', 1000, 400, VXDBRET_OK, 250},
      {'/', 100, 300, VXDBRET_OK, 33},
      {'/', -100, 300, VXDBRET_OK, -33},
      {'/', INT32_MIN, 100, VXDBRET_OK, INT32_MIN},
      {'/', INT32_MAX, 1, VXDBRET_OVERFLOW, 0},
      {'/', INT32_MIN, -100, VXDBRET_OVERFLOW, 0},
      {'/', 1, 0, VXDBRET_DIVBYZERO, 0},
  };
  for (const auto &c : kCases) {
    VXMONEY out = 0;
    VXDBRET r = c.op == '+' ? vxdbMoneyAdd(c.a, c.b, &out)
                : c.op == '-' ? vxdbMoneySub(c.a, c.b, &out)
                : c.op == '*' ? vxdbMoneyMul(c.a, c.b, &out)
                              : vxdbMoneyDiv(c.a, c.b, &out);
    EXPECT_EQ(r, c.r) << c.a << c.op << c.b;
    EXPECT_EQ(out, c.out) << c.a << c.op << c.b;
  }
  EXPECT_EQ(vxdbMoneyCmp(1, 2), -1);
  EXPECT_EQ(vxdbMoneyCmp(2, 2), 0);
  EXPECT_EQ(vxdbMoneyCmp(3, 2), 1);
  EXPECT_EQ(vxdbMoneyAbs(-5), 5);
}

TEST(VxdbCurrency, TextAndConversions) {
  const struct {
    VXCURRENCY c;
    const char *text;
  } kOut[] = {{0, "0.0000"},           {5, "0.0005"},   {12345, "1.2345"},
              {123450000, "12345.0000"}, {-5, "-0.0005"}, {INT64_MIN, "-922337203685477.5808"},
              {INT64_MAX, "922337203685477.5807"}};
  char b[32];
  for (const auto &c : kOut) {
    ASSERT_EQ(vxdbCurrencyToString(c.c, b, sizeof b), VXDBRET_OK);
    EXPECT_STREQ(b, c.text);
  }
  EXPECT_EQ(vxdbCurrencyToString(0, b, 6), VXDBRET_ARGSMALL);
  ASSERT_EQ(vxdbCurrencyToString(0, b, 7), VXDBRET_OK);
  const struct {
    const char *text;
    VXDBRET r;
    VXCURRENCY c;
  } kIn[] = {
      {"922337203685477.5807", VXDBRET_OK, INT64_MAX},
      {"922337203685477.5808", VXDBRET_OVERFLOW, 0},
      {"-922337203685477.5808", VXDBRET_OK, INT64_MIN},
      {"922337203685478", VXDBRET_OVERFLOW, 0},
      {"-1.23456", VXDBRET_OK, -12345},
      {"1.2", VXDBRET_OK, 12000},
      {" -+3", VXDBRET_OK, -30000},
  };
  for (const auto &c : kIn) {
    VXCURRENCY v = 0;
    EXPECT_EQ(vxdbStringToCurrency(c.text, &v), c.r) << c.text;
    EXPECT_EQ(v, c.c) << c.text;
  }
  VXBIGINT bi;
  ASSERT_EQ(vxdbCurrencyToBigInt(300000000000000000LL, &bi), VXDBRET_OK);
  EXPECT_EQ(bi, 30000000000000LL);
  VXUBIGINT ub;
  ASSERT_EQ(vxdbCurrencyToUnsignedBigInt(-10000, &ub), VXDBRET_OK);
  EXPECT_EQ(ub, UINT64_MAX);
  VXCURRENCY cur = 1;
  ASSERT_EQ(vxdbBigIntToCurrency(922337203685476LL, &cur), VXDBRET_OK);
  EXPECT_EQ(vxdbBigIntToCurrency(922337203685477LL, &cur), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbBigIntToCurrency(-922337203685477LL, &cur), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbUnsignedBigIntToCurrency(922337203685477ULL, &cur), VXDBRET_OVERFLOW);
  EXPECT_EQ(cur, 9223372036854760000LL);
  int32_t l = 3;
  ASSERT_EQ(vxdbCurrencyToLong(-19999, &l), VXDBRET_OK);
  EXPECT_EQ(l, -1);
  EXPECT_EQ(vxdbCurrencyToLong(21474836480000LL, &l), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbCurrencyToLong(-21474836490000LL, &l), VXDBRET_UNDERFLOW);
  EXPECT_EQ(l, -1);
  ASSERT_EQ(vxdbLongToCurrency(-3, &cur), VXDBRET_OK);
  EXPECT_EQ(cur, -30000);
  ASSERT_EQ(vxdbFloatToCurrency(1.00005, &cur), VXDBRET_OK);
  EXPECT_EQ(cur, 10001);
  ASSERT_EQ(vxdbFloatToCurrency(-0.00005, &cur), VXDBRET_OK);
  EXPECT_EQ(cur, -1);
  EXPECT_EQ(vxdbFloatToCurrency(922337203685477.0, &cur), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbFloatToCurrency(-922337203685477.0, &cur), VXDBRET_UNDERFLOW);
  double d;
  ASSERT_EQ(vxdbCurrencyToFloat(12345, &d), VXDBRET_OK);
  EXPECT_DOUBLE_EQ(d, 1.2345);
}

TEST(VxdbCurrency, Arithmetic) {
  const struct {
    char op;
    VXCURRENCY a, b;
    VXDBRET r;
    VXCURRENCY out;
  } kCases[] = {
      {'+', 1, 2, VXDBRET_OK, 3},
      {'+', INT64_MAX, 1, VXDBRET_OVERFLOW, 0},
      {'-', INT64_MIN, 1, VXDBRET_UNDERFLOW, 0},
      {'-', 1, INT64_MIN, VXDBRET_OVERFLOW, 0},
      {'*', 12345, 12345, VXDBRET_OK, 15239},
      {'*', -15000, 20000, VXDBRET_OK, -30000},
      {'*', 9000000000000000000LL, 20000, VXDBRET_OVERFLOW, 0},
      {'*', -9000000000000000000LL, 20000, VXDBRET_UNDERFLOW, 0},
      {'*', INT64_MIN, 10000, VXDBRET_OK, INT64_MIN},
      {'/', 10000, 30000, VXDBRET_OK, 3333},
      {'/', 5, 3, VXDBRET_OK, 16666},
      {'/', -5, 3, VXDBRET_OK, -16666},
      {'/', INT64_MAX, 1, VXDBRET_OVERFLOW, 0},
      {'/', 1, 0, VXDBRET_DIVBYZERO, 0},
  };
  for (const auto &c : kCases) {
    VXCURRENCY out = 0;
    VXDBRET r = c.op == '+' ? vxdbCurrencyAdd(c.a, c.b, &out)
                : c.op == '-' ? vxdbCurrencySub(c.a, c.b, &out)
                : c.op == '*' ? vxdbCurrencyMul(c.a, c.b, &out)
                              : vxdbCurrencyDiv(c.a, c.b, &out);
    EXPECT_EQ(r, c.r) << c.a << c.op << c.b;
    EXPECT_EQ(out, c.out) << c.a << c.op << c.b;
  }
  const struct {
    VXCURRENCY v;
    int32_t scale;
    VXDBRET r;
    VXCURRENCY out;
  } kRound[] = {
      {12345678, 2, VXDBRET_OK, 12345600},   {-12345678, 2, VXDBRET_OK, -12345600},
      {12345678, 0, VXDBRET_OK, 12340000},   {12345678, 3, VXDBRET_OK, 12345670},
      {12345678, 4, VXDBRET_OK, 12345678},   {12345678, 9, VXDBRET_OK, 12345678},
      {12345678, -1, VXDBRET_INVSCALE, 12345678},
  };
  for (const auto &c : kRound) {
    VXCURRENCY v = c.v;
    EXPECT_EQ(vxdbCurrencyRound(&v, c.scale), c.r);
    EXPECT_EQ(v, c.out) << c.scale;
  }
  EXPECT_EQ(vxdbCurrencyCmp(-1, 1), -1);
  EXPECT_EQ(vxdbCurrencyAbs(-7), 7);
}

TEST(VxdbBigInt, Conversions) {
  int32_t l = 9;
  ASSERT_EQ(vxdbBigIntToLong(-2147483648LL, &l), VXDBRET_OK);
  EXPECT_EQ(l, INT32_MIN);
  EXPECT_EQ(vxdbBigIntToLong(-2147483649LL, &l), VXDBRET_UNDERFLOW);
  EXPECT_EQ(vxdbBigIntToLong(2147483648LL, &l), VXDBRET_OVERFLOW);
  EXPECT_EQ(l, INT32_MIN);
  uint32_t ul;
  ASSERT_EQ(vxdbBigIntToULong(-1, &ul), VXDBRET_OK);
  EXPECT_EQ(ul, 4294967295u);
  EXPECT_EQ(vxdbBigIntToULong(4294967296LL, &ul), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbUnsignedBigIntToLong(2147483648ULL, &l), VXDBRET_OVERFLOW);
  VXUBIGINT u;
  VXBIGINT b;
  ASSERT_EQ(vxdbLongToUnsignedBigInt(-1, &u), VXDBRET_OK);
  EXPECT_EQ(u, UINT64_MAX);
  ASSERT_EQ(vxdbULongToBigInt(4294967295u, &b), VXDBRET_OK);
  EXPECT_EQ(b, 4294967295LL);
  ASSERT_EQ(vxdbULongToUnsignedBigInt(7, &u), VXDBRET_OK);
  ASSERT_EQ(vxdbLongToBigInt(-7, &b), VXDBRET_OK);
  EXPECT_EQ(b, -7);
  char t[32];
  EXPECT_EQ(vxdbBigIntToString(-1, t, 2), VXDBRET_ARGSMALL);
  ASSERT_EQ(vxdbBigIntToString(-1, t, 3), VXDBRET_OK);
  EXPECT_STREQ(t, "-1");
  ASSERT_EQ(vxdbBigIntToString(INT64_MIN, t, sizeof t), VXDBRET_OK);
  EXPECT_STREQ(t, "-9223372036854775808");
  ASSERT_EQ(vxdbUnsignedBigIntToString(UINT64_MAX, t, sizeof t), VXDBRET_OK);
  EXPECT_STREQ(t, "18446744073709551615");
  double d;
  ASSERT_EQ(vxdbBigIntToFloat(-3, &d), VXDBRET_OK);
  EXPECT_EQ(d, -3.0);
  ASSERT_EQ(vxdbUnsignedBigIntToFloat(UINT64_MAX, &d), VXDBRET_OK);
  EXPECT_EQ(d, 18446744073709551616.0);
  ASSERT_EQ(vxdbFloatToBigInt(-2.9, &b), VXDBRET_OK);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(vxdbFloatToBigInt(1e20, &b), VXDBRET_OVERFLOW);
  ASSERT_EQ(vxdbFloatToUnsignedBigInt(1e19, &u), VXDBRET_OK);
  EXPECT_EQ(u, 10000000000000000000ULL);
  EXPECT_EQ(vxdbFloatToUnsignedBigInt(-1.0, &u), VXDBRET_INVARG);
}

TEST(VxdbBigInt, Text) {
  const struct {
    const char *text;
    VXDBRET r;
    VXBIGINT v;
  } kSigned[] = {
      {" -42x", VXDBRET_OK, -42},
      {"+7", VXDBRET_OK, 7},
      {"", VXDBRET_OK, 0},
      {"9223372036854775807", VXDBRET_OK, INT64_MAX},
      {"-9223372036854775808", VXDBRET_OK, INT64_MIN},
      {"9223372036854775808", VXDBRET_OVERFLOW, 0},
      {"-9223372036854775809", VXDBRET_UNDERFLOW, 0},
      {"99999999999999999999", VXDBRET_OVERFLOW, 0},
  };
  for (const auto &c : kSigned) {
    VXBIGINT v = 0;
    EXPECT_EQ(vxdbStringToBigInt(c.text, &v), c.r) << c.text;
    EXPECT_EQ(v, c.v) << c.text;
  }
  const struct {
    const char *text;
    VXDBRET r;
    VXUBIGINT v;
  } kUnsigned[] = {
      {"18446744073709551615", VXDBRET_OK, UINT64_MAX},
      {"18446744073709551616", VXDBRET_OVERFLOW, 0},
      {"-1", VXDBRET_INVARG, 0},
      {"+5", VXDBRET_OK, 5},
  };
  for (const auto &c : kUnsigned) {
    VXUBIGINT v = 0;
    EXPECT_EQ(vxdbStringToUnsignedBigInt(c.text, &v), c.r) << c.text;
    EXPECT_EQ(v, c.v) << c.text;
  }
  VXBIGINT v;
  EXPECT_EQ(vxdbStringToBigInt(nullptr, &v), VXDBRET_NULARG);
}

TEST(VxdbBlob, SetCompareClear) {
  pVXBLOB a = vxdbBlobAlloc(4), b = vxdbBlobAlloc(0), n = vxdbBlobAlloc(-3);
  ASSERT_TRUE(a && b && n);
  EXPECT_EQ(a->allocated, 4);
  EXPECT_EQ(a->size, 0);
  EXPECT_EQ(b->data, nullptr);
  EXPECT_EQ(n->allocated, -3);
  EXPECT_EQ(vxdbBlobSet(a, "xyz", 3), VXDBRET_OK);
  unsigned char *kept = a->data;
  EXPECT_EQ(vxdbBlobGetSize(a), 3);
  EXPECT_EQ(std::memcmp(vxdbBlobGetData(a), "xyz", 3), 0);
  EXPECT_EQ(vxdbBlobSet(a, "ab", 2), VXDBRET_OK);
  EXPECT_EQ(a->data, kept);  // a large enough buffer is reused
  EXPECT_EQ(vxdbBlobSet(b, "\x01\x02\x03\x04", 4), VXDBRET_OK);
  EXPECT_EQ(b->allocated, 4);
  EXPECT_EQ(vxdbBlobSet(n, "zzz", 3), VXDBRET_OK);
  // Size decides first, then the bytes as unsigned values.
  EXPECT_EQ(vxdbBlobCmp(n, b), -1);
  EXPECT_EQ(vxdbBlobCmp(b, n), 1);
  ASSERT_EQ(vxdbBlobSet(a, "\xff\x00\x00", 3), VXDBRET_OK);
  EXPECT_EQ(vxdbBlobCmp(a, n), 1);
  EXPECT_EQ(vxdbBlobCmp(n, n), 0);
  EXPECT_EQ(vxdbBlobCmp(nullptr, nullptr), 0);
  EXPECT_EQ(vxdbBlobCmp(nullptr, a), -1);
  EXPECT_EQ(vxdbBlobCmp(a, nullptr), 1);
  EXPECT_EQ(vxdbBlobSet(a, nullptr, 3), VXDBRET_NULARG);
  EXPECT_EQ(vxdbBlobSet(a, "x", 0), VXDBRET_ARGSMALL);
  EXPECT_EQ(vxdbBlobClear(a), VXDBRET_OK);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(a->size, 0);
  EXPECT_EQ(a->allocated, 0);
  EXPECT_EQ(vxdbBlobGetData(nullptr), nullptr);
  EXPECT_EQ(vxdbBlobGetSize(nullptr), 0);
  vxdbBlobFree(a);
  vxdbBlobFree(b);
  vxdbBlobFree(n);
  vxdbBlobFree(nullptr);
}

TEST(VxdbNumber, MoneyAndCurrency) {
  VXNUMBER n;
  char t[64];
  ASSERT_EQ(vxdbMoneyToNumber(-12345, &n), VXDBRET_OK);
  ASSERT_EQ(vxdbNumberToString(&n, t, sizeof t), VXDBRET_OK);
  EXPECT_STREQ(t, "-123.45");
  ASSERT_EQ(vxdbCurrencyToNumber(INT64_MIN, &n), VXDBRET_OK);
  ASSERT_EQ(vxdbNumberToString(&n, t, sizeof t), VXDBRET_OK);
  EXPECT_STREQ(t, "-922337203685477.5808");
  VXCURRENCY c = 0;
  ASSERT_EQ(vxdbNumberToCurrency(&n, &c), VXDBRET_OK);
  EXPECT_EQ(c, INT64_MIN);
  const struct {
    const char *text;
    VXDBRET rm;
    VXMONEY m;
    VXDBRET rc;
    VXCURRENCY c;
  } kCases[] = {
      {"1.23456", VXDBRET_OK, 123, VXDBRET_OK, 12345},
      {"-0.009", VXDBRET_OK, 0, VXDBRET_OK, -90},
      {"21474836.47", VXDBRET_OK, INT32_MAX, VXDBRET_OK, 214748364700LL},
      {"21474836.48", VXDBRET_OVERFLOW, 1, VXDBRET_OK, 214748364800LL},
      {"1E+100", VXDBRET_OVERFLOW, 1, VXDBRET_OVERFLOW, 1},
      {"-1E+100", VXDBRET_OVERFLOW, 1, VXDBRET_OVERFLOW, 1},
      {"1E-100", VXDBRET_OK, 0, VXDBRET_OK, 0},
      {"-1E-127", VXDBRET_OK, 0, VXDBRET_OK, 0},  // written in the scientific form
  };
  for (const auto &k : kCases) {
    ASSERT_EQ(vxdbStringToNumber(k.text, &n), VXDBRET_OK) << k.text;
    VXMONEY m = 1;
    c = 1;
    EXPECT_EQ(vxdbNumberToMoney(&n, &m), k.rm) << k.text;
    EXPECT_EQ(m, k.m) << k.text;
    EXPECT_EQ(vxdbNumberToCurrency(&n, &c), k.rc) << k.text;
    EXPECT_EQ(c, k.c) << k.text;
  }
}

}  // namespace
