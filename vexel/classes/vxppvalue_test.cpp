// The date, time, numeric and blob value classes over the record API's
// value routines.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "vexel/vxpp.h"

namespace {

template <class F>
void expect_throw(F f, NINT code, const char *msg, const char *file) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_EQ(e.GetErrorCode(), code);
    EXPECT_STREQ(e.GetErrorMsg(), msg);
    EXPECT_STREQ(e.GetSourceFile(), file);
  }
}

TEST(VXDate, PacksChecksAndUnpacks) {
  VXDate d(2024, 2, 29);
  EXPECT_EQ(d.Year(), 2024);
  EXPECT_EQ(d.Month(), 2);
  EXPECT_EQ(d.Day(), 29);
  EXPECT_TRUE(d.IsLeapYear());
  EXPECT_EQ(d.DayOfWeek(), 4);  // a Thursday
  EXPECT_LT(VXDate(2024, 2, 28), d);
  EXPECT_STREQ(d.DateToString(VXDATE_CYMD).c_str(), "20240229");
  VXDate back;
  back.StringToDate(d.DateToString(VXDATE_MDCY), VXDATE_MDCY);
  EXPECT_EQ(back, d);
  expect_throw([] { VXDate(2023, 2, 29); }, VXDBRET_INVDAY, "Can't pack date value",
               "vxppdate.cpp");
  expect_throw([] { VXDate(2023, 13, 1); }, VXDBRET_INVMONTH, "Can't pack date value",
               "vxppdate.cpp");
}

TEST(VXTime, PacksAndFormats) {
  VXTime t(13, 5, 9);
  EXPECT_EQ(t.GetTime(), 13u * 3600 + 5 * 60 + 9);
  EXPECT_EQ(t.Hour(), 13);
  EXPECT_EQ(t.Minute(), 5);
  EXPECT_EQ(t.Second(), 9);
  VXTime back;
  back.StringToTime(t.TimeToString(VXTIME_HHMS), VXTIME_HHMS);
  EXPECT_EQ(back.GetTime(), t.GetTime()) << t.TimeToString(VXTIME_HHMS).c_str();
  EXPECT_EQ(back, t);
  try {
    VXTime(25, 0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_STREQ(e.GetErrorMsg(), "Can't pack the time");
    EXPECT_STREQ(e.GetSourceFile(), "vxpptime.cpp");
  }
}

TEST(VXDateTime, ComponentsAndParts) {
  VXDate d(2024, 3, 1);
  VXTime t(10, 20, 30);
  VXDateTime dt(d, t);
  EXPECT_EQ(dt.GetDate(), d);
  EXPECT_EQ(dt.GetTime(), t);
  EXPECT_EQ(dt, VXDateTime(2024, 3, 1, 10, 20, 30));
  EXPECT_EQ(dt, VXDateTime(d.GetDate(), t.GetTime()));
  EXPECT_EQ(dt.Year(), 2024);
  EXPECT_EQ(dt.Second(), 30);
  EXPECT_EQ(dt.DayOfWeek(), d.DayOfWeek());
  VXDateTime back;
  back.StringToDateTime(dt.DateTimeToString(VXDATE_CYMD, VXTIME_HHMS), VXDATE_CYMD, VXTIME_HHMS);
  EXPECT_EQ(back, dt);
  VXDateTime today = VXDateTime::CurrentDate();
  EXPECT_EQ(today.Hour(), 0);
  EXPECT_EQ(today.Minute(), 0);
  EXPECT_EQ(today.Second(), 0);
  expect_throw([] { VXDateTime(2024, 13, 1, 0, 0, 0); }, VXDBRET_INVMONTH,
               "Can't pack the date and time", "vxppdati.cpp");
}

TEST(VXBigint, ArithmeticAndItsEdges) {
  struct Case {
    const char *what;
    VXBIGINT got, want;
  };
  const VXBigint kMin(INT64_MIN), kMax(INT64_MAX);
  const Case kCases[] = {
      {"7 / -2 toward zero", (VXBigint(7) / VXBigint(-2)).AsBigint(), -3},
      {"-7 / 2", (VXBigint(-7) / VXBigint(2)).AsBigint(), -3},
      {"MIN / -1 wraps", (kMin / VXBigint(-1)).AsBigint(), INT64_MIN},
      {"MAX + 1 wraps", (kMax + VXBigint(1)).AsBigint(), INT64_MIN},
      {"MIN - 1 wraps", (kMin - VXBigint(1)).AsBigint(), INT64_MAX},
      {"MAX * 2 wraps", (kMax * VXBigint(2)).AsBigint(), -2},
      {"abs of MIN", abs(kMin).AsBigint(), INT64_MIN},
      {"abs of -5", abs(VXBigint(-5)).AsBigint(), 5},
      {"from string", VXBigint(VXString("-123456789012")).AsBigint(), -123456789012},
      {"from float", VXBigint(2.9).AsBigint(), 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
  expect_throw([] { VXBigint(1) / VXBigint(0); }, VXDBRET_DIVBYZERO, "BIGINT division by zero",
               "vxppbint.cpp");
  EXPECT_STREQ(VXBigint(-42).AsString().c_str(), "-42");
  expect_throw([&] { kMax.AsLong(); }, VXDBRET_OVERFLOW, "Can't convert VXBIGINT to LONG",
               "vxppbint.cpp");
}

TEST(VXMoney, ConvertsAndComputes) {
  VXMoney m(VXString("12.34"));
  EXPECT_EQ(m.AsMoney(), 1234);
  EXPECT_STREQ(m.AsString().c_str(), "12.34");
  EXPECT_EQ((m + VXMoney(VXString("0.66"))).AsMoney(), 1300);
  EXPECT_EQ(abs(VXMoney((VXMONEY)-5)).AsMoney(), 5);
  EXPECT_TRUE(VXMoney((VXMONEY)1) < m);
  expect_throw([&] { m / VXMoney((VXMONEY)0); }, VXDBRET_DIVBYZERO,
               "Can't divide two money objects", "vxppmony.cpp");
}

TEST(VXCurrency, DivisionByZeroIsRefusedBeforeTheCall) {
  VXCurrency c(VXString("1.5"));
  EXPECT_EQ(c.AsCurrency(), 15000);
  EXPECT_STREQ(c.AsString().c_str(), "1.5000");
  expect_throw([&] { c / VXCurrency((VXCURRENCY)0); }, VXDBRET_DIVBYZERO,
               "Division by zero in divide CURRENCY", "vxppcurr.cpp");
  EXPECT_EQ(c.AsCurrency(), 15000);
  VXCurrency sum = c + VXCurrency((LONG)2);
  EXPECT_EQ(sum.AsLong(), 3);
  EXPECT_EQ(VXCurrency(VXBigint((LONG)7)).AsBigint().AsBigint(), 7);
  EXPECT_EQ(abs(VXCurrency((VXCURRENCY)-1)).AsCurrency(), 1);
}

TEST(VXNumber, StaticOperationsChangeOnlyTheLeft) {
  VXNumber a((LONG)10), b(VXString("2.5"));
  VXNumber::add(a, b);
  EXPECT_STREQ(a.AsString().c_str(), "12.5");
  EXPECT_STREQ(b.AsString().c_str(), "2.5");
  VXNumber::mul(a, b);
  EXPECT_STREQ(a.AsString().c_str(), "31.25");
  EXPECT_EQ(a.IntegralDigits(), 2);
  EXPECT_EQ(a.DecimalDigits(), 2);
  EXPECT_STREQ(a.Round(1).AsString().c_str(), "31.3");
  EXPECT_STREQ(a.AsString().c_str(), "31.25");
  EXPECT_TRUE(b < a);
  VXNumber zero;
  EXPECT_TRUE(zero.IsZero());
  expect_throw([&] { a / zero; }, VXDBRET_DIVBYZERO, "Division by zero in number", "vxppnumb.cpp");
  expect_throw([] { VXNumber((const VXNUMBER *)nullptr); }, VXDBRET_NULARG, "Invalid NULL number",
               "vxppnumb.cpp");
  EXPECT_EQ(VXNumber(VXMoney((VXMONEY)1234)).AsMoney().AsMoney(), 1234);
}

std::string bytes(const VXBlob &b) {
  const VXBLOB *raw = b.Get();
  return raw->size > 0 ? std::string((const char *)raw->data, (size_t)raw->size) : std::string();
}

TEST(VXBlob, SetGetUpdateResize) {
  EXPECT_EQ(VXBlob(VXString("abc")).GetSize(), 4);  // with the terminator
  const std::string ten = "0123456789";
  struct Case {
    const char *what;
    void (*edit)(VXBlob &);
    std::string want;
  };
  const Case kCases[] = {
      {"update at 0 shortens", [](VXBlob &b) { b.UpdateBlob("ab", 2, 0); }, "ab"},
      {"update inside", [](VXBlob &b) { b.UpdateBlob("ab", 2, 3); }, "012ab"},
      {"update past the end zero-fills", [](VXBlob &b) { b.UpdateBlob("ab", 2, 12); },
       ten + std::string(2, '\0') + "ab"},
      {"resize smaller", [](VXBlob &b) { b.Resize(3); }, "012"},
      {"resize larger", [](VXBlob &b) { b.Resize(20); }, ten + std::string(10, '\0')},
      // A shortened blob's old bytes do not come back when it grows again.
      {"shorten then update past",
       [](VXBlob &b) {
         b.UpdateBlob("a", 1, 0);
         b.UpdateBlob("z", 1, 5);
       },
       std::string("a\0\0\0\0z", 6)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXBlob b(ten.data(), 10);
    c.edit(b);
    EXPECT_EQ(bytes(b), c.want);
    EXPECT_EQ(b.GetSize(), (VRLEN)c.want.size());
  }
}

TEST(VXBlob, CopiesOutAndCompares) {
  VXBlob b("hello", 5);
  void *data = _vxdb_alloc(8, 1);
  VRLEN size = 99;
  b.GetBlob(&data, &size);
  ASSERT_EQ(size, 5);
  EXPECT_EQ(memcmp(data, "hello", 5), 0);
  VXBlob empty;
  empty.GetBlob(&data, &size);  // frees the caller's block
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);

  VXBlob copy(b), empty_copy(empty);
  EXPECT_EQ(copy, b);
  EXPECT_EQ(empty_copy.GetSize(), 0);
  EXPECT_TRUE(empty < b);
  VXString s;
  b.AsString(s);
  EXPECT_STREQ(s.c_str(), "hello");

  pVXBLOB target = vxdbBlobAlloc(0);
  b.GetBlob(target);
  EXPECT_EQ(vxdbBlobCmp(target, b.Get()), 0);
  vxdbBlobFree(target);
  expect_throw([&] { b.SetBlob((const VXBLOB *)nullptr); }, VXDBRET_ARGNUL, "Can't set blob",
               "vxppblob.cpp");
}

}  // namespace
