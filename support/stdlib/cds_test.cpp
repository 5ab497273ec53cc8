// Tests of comma-delimited strings: parsing into typed values, changes and
// the rebuilt text.
#include "kelmo/cds.h"

#include <gtest/gtest.h>

#include <string>

#include "kelmo/handle.h"
#include "support/memory/internal/test_heap.h"

namespace {

// Frees the handle at the end of a test.
class Cds {
 public:
  // A failed build leaves handle 0, which the destructor skips, so tests check get() themselves
  // where that matters.
  explicit Cds(const char *text) : h_(Acds_new(text)) {}
  ~Cds() {
    if (h_) H_FREE(h_, __FILE__, __LINE__, nullptr);
  }
  // A copy would free the same handle twice.
  Cds(const Cds &) = delete;
  Cds &operator=(const Cds &) = delete;
  AHandle get() const { return h_; }

 private:
  AHandle h_;
};

// Building a std::string from null is undefined, so a null result becomes visible text and shows
// up as a plain mismatch.
std::string str(const char *s) { return s ? s : "(null)"; }

TEST(Cds, TypedFieldsAndTheirFormats) {
  Cds c("007,-12,3.50,abc");
  ASSERT_NE(c.get(), 0u);
  AHandle h = c.get();
  ASSERT_EQ(Acds_get_count(h), 4);
  EXPECT_EQ(Acds_get_type(h, 0), A_CDS_INT);
  EXPECT_EQ(Acds_get_int_value(h, 0), 7);
  EXPECT_EQ(Acds_get_type(h, 1), A_CDS_INT);
  EXPECT_EQ(Acds_get_int_value(h, 1), -12);
  EXPECT_EQ(Acds_get_type(h, 2), A_CDS_FLOAT);
  EXPECT_DOUBLE_EQ(Acds_get_float_value(h, 2), 3.5);
  EXPECT_EQ(Acds_get_type(h, 3), A_CDS_STRING);
  EXPECT_STREQ(Acds_get_str_value(h, 3, 1), "abc");
  // Has to come before the numeric Acds_get_str_value calls below: printing a number marks the
  // list changed, and 3.50 would then come back as 3.500000.
  EXPECT_STREQ(Acds_get_string(h), "007,-12,3.50,abc") << "unchanged: the text as given";

  // The formats show in the printed values: 3 wide zero-padded, signed.
  EXPECT_STREQ(Acds_get_str_value(h, 0, 1), "007");
  // The format parsed from "-12" is "%+03d", three wide including the sign.
  EXPECT_STREQ(Acds_get_str_value(h, 1, 1), "-12");
  EXPECT_STREQ(Acds_get_str_value(h, 2, 1), "3.500000");

  // Null format: the field keeps "%03d", so 8 prints as "008". The float prints six decimals
  // because "%f" doesn't record how many the input had.
  ASSERT_EQ(Acds_set_value(h, 0, nullptr, 8), 1);
  EXPECT_STREQ(Acds_get_string(h), "008,-12,3.500000,abc");
  ASSERT_EQ(Acds_set_value(h, 1, nullptr, 5), 1);
  EXPECT_STREQ(Acds_get_string(h), "008,+05,3.500000,abc") << "the sign is always printed";
}

TEST(Cds, RebuiltAfterAnyChange) {
  Cds c("007,-12,3.50,abc");
  // Storing an equal value still marks the list changed, which shows in the float's new shape.
  ASSERT_EQ(Acds_set_value(c.get(), 3, nullptr, "abc"), 1);
  EXPECT_STREQ(Acds_get_string(c.get()), "007,-12,3.500000,abc");
}

TEST(Cds, FieldTypes) {
  struct Case {
    const char *text;
    int count;
    int type0;
    const char *full0;  // printed or full text of value 0
  };
  // Pairs on both sides of the 32-bit limits, with -2147483648 still an integer and 2147483648
  // not. Quote cases show that outer quotes are removed when they enclose the whole field, so
  // x"y,z" keeps its own.
  const Case kCases[] = {
      {"42", 1, A_CDS_INT, "42"},
      {"+7", 1, A_CDS_INT, "+7"},
      {"2147483647", 1, A_CDS_INT, "2147483647"},
      {"-2147483648", 1, A_CDS_INT, "-2147483648"},
      // Beyond 32 bits: a string, never a wrapped number.
      {"2147483648", 1, A_CDS_STRING, "2147483648"},
      {"10000000000", 1, A_CDS_STRING, "10000000000"},
      {"-2147483649", 1, A_CDS_STRING, "-2147483649"},
      {"99999999999999999999999", 1, A_CDS_STRING, "99999999999999999999999"},
      {"1.2.3", 1, A_CDS_STRING, "1.2.3"},
      {".5", 1, A_CDS_FLOAT, "0.500000"},
      {"+2.5", 1, A_CDS_FLOAT, "2.500000"},
      {"1-2", 1, A_CDS_STRING, "1-2"},
      {"12a", 1, A_CDS_STRING, "12a"},
      {" 1", 1, A_CDS_STRING, " 1"},
      {"\"a,b\"", 1, A_CDS_STRING, "a,b"},
      {"\"a\"\"b\"", 1, A_CDS_STRING, "a\"\"b"},
      {"'q'", 1, A_CDS_STRING, "q"},
      {"x\"y,z\"", 1, A_CDS_STRING, "x\"y,z\""},
      {"1,", 2, A_CDS_INT, "1"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    Cds cds(c.text);
    ASSERT_EQ(Acds_get_count(cds.get()), c.count);
    EXPECT_EQ(Acds_get_type(cds.get(), 0), c.type0);
    // Numbers are printed through their format here, which is why ".5" reads "0.500000" and "+2.5"
    // loses its plus sign.
    EXPECT_EQ(str(Acds_get_str_value(cds.get(), 0, 1)), c.full0);
  }
}

TEST(Cds, EmptyFieldsAndRebuild) {
  Cds c("1,,2");
  AHandle h = c.get();
  ASSERT_EQ(Acds_get_count(h), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Acds_get_type(h, i), A_CDS_INT);
  EXPECT_EQ(Acds_get_int_value(h, 0), 1);
  EXPECT_EQ(Acds_get_int_value(h, 1), 0);
  EXPECT_EQ(Acds_get_int_value(h, 2), 2);
  EXPECT_STREQ(Acds_get_string(h), "1,,2");
  ASSERT_EQ(Acds_set_value(h, 2, nullptr, 2), 1);
  // The empty field is stored as integer 0, so its emptiness survives just as long as the original
  // text is used.
  EXPECT_STREQ(Acds_get_string(h), "1,0,2");
}

TEST(Cds, QuotedFieldHoldsItsComma) {
  Cds c("\"a,b\",x");
  AHandle h = c.get();
  ASSERT_EQ(Acds_get_count(h), 2);
  EXPECT_STREQ(Acds_get_str_value(h, 0, 1), "a,b");
  EXPECT_STREQ(Acds_get_str_value(h, 0, 0), "a,b");
  // Rebuilt, the comma is put back in quotes: the field stays one field.
  ASSERT_EQ(Acds_set_value(h, 1, nullptr, "y"), 1);
  // Copied into a std::string because the returned pointer belongs to the handle and lasts only
  // until its next text.
  std::string rebuilt = str(Acds_get_string(h));
  EXPECT_EQ(rebuilt, "\"a,b\",y");
  Cds again(rebuilt.c_str());
  ASSERT_EQ(Acds_get_count(again.get()), 2);
  EXPECT_STREQ(Acds_get_str_value(again.get(), 0, 1), "a,b");
}

// The value doesn't remember that it was quoted; quotes are written back just for a comma or a
// double quote in the printed text.
TEST(Cds, QuotesWithoutCommaGoAway) {
  Cds c("\"abc\",1");
  ASSERT_EQ(Acds_set_value(c.get(), 1, nullptr, 2), 1);
  EXPECT_STREQ(Acds_get_string(c.get()), "abc,2");
}

TEST(Cds, ValuesSetWithCommasOrQuotesReadBackAsOneField) {
  struct Case {
    const char *value;
    const char *rebuilt;
    const char *reparsed;  // full text of the field read back
  };
  // A lone quote is written as four: an outer pair around a doubled one. Parsing strips the outer
  // pair and keeps the doubled quote, so the text read back has two. Values whose quotes are
  // already doubled come back unchanged.
  const Case kCases[] = {
      {"a,b", "\"a,b\",1", "a,b"},
      {"say \"hi\", then", "\"say \"\"hi\"\", then\",1", "say \"\"hi\"\", then"},
      {"a\"\"b", "\"a\"\"b\",1", "a\"\"b"},
      {"\"", "\"\"\"\",1", "\"\""},
      {",", "\",\",1", ","},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    Cds cds("x,1");
    ASSERT_EQ(Acds_set_value(cds.get(), 0, nullptr, c.value), 1);
    EXPECT_STREQ(Acds_get_str_value(cds.get(), 0, 1), c.value);
    std::string rebuilt = str(Acds_get_string(cds.get()));
    EXPECT_EQ(rebuilt, c.rebuilt);
    Cds back(rebuilt.c_str());
    ASSERT_EQ(Acds_get_count(back.get()), 2);
    EXPECT_STREQ(Acds_get_str_value(back.get(), 0, 1), c.reparsed);
    // The second field still reading 1 proves that the comma inside the first didn't shift the
    // field boundaries.
    EXPECT_EQ(Acds_get_int_value(back.get(), 1), 1);
  }
}

// The value is an integer, but quoting is decided on the printed text "5,x", so the comma from the
// format is protected too.
TEST(Cds, TypedFormatWithACommaStaysOneField) {
  Cds c("1,2");
  ASSERT_EQ(Acds_set_value(c.get(), 0, "%d,x", 5), 1);
  std::string rebuilt = str(Acds_get_string(c.get()));
  EXPECT_EQ(rebuilt, "\"5,x\",2");
  Cds back(rebuilt.c_str());
  EXPECT_EQ(Acds_get_count(back.get()), 2);
}

// Five characters ending in a space give the format "%-4s", hence "ab" followed by two spaces
// after the change.
TEST(Cds, SpacesAreClippedAndKeepTheirWidth) {
  Cds c("  x  ,y");
  AHandle h = c.get();
  EXPECT_STREQ(Acds_get_str_value(h, 0, 1), "  x  ");
  EXPECT_STREQ(Acds_get_str_value(h, 0, 0), "x");
  ASSERT_EQ(Acds_set_value(h, 0, nullptr, "ab"), 1);
  EXPECT_STREQ(Acds_get_string(h), "ab  ,y") << "left-aligned, 4 wide";

  Cds quoted("\" x \"");
  EXPECT_STREQ(Acds_get_str_value(quoted.get(), 0, 1), " x ");
  EXPECT_STREQ(Acds_get_str_value(quoted.get(), 0, 0), " x ");
  // Compares the pointers, not the characters: with nothing clipped, both forms must be the same
  // block.
  EXPECT_EQ(Acds_get_str_value(quoted.get(), 0, 1), Acds_get_str_value(quoted.get(), 0, 0))
      << "nothing to clip: one text";
}

TEST(Cds, SetWithAFormat) {
  Cds c("1,2");
  AHandle h = c.get();
  // The width of 5 pads "3.14" to " 3.14", while the stored value keeps all its digits.
  ASSERT_EQ(Acds_set_value(h, 0, "%5.2f", 3.14159), 1);
  EXPECT_EQ(Acds_get_type(h, 0), A_CDS_FLOAT);
  EXPECT_DOUBLE_EQ(Acds_get_float_value(h, 0), 3.14159);
  EXPECT_STREQ(Acds_get_string(h), " 3.14,2");
  ASSERT_EQ(Acds_set_value(h, 1, "<%s>", "z"), 1);
  EXPECT_EQ(Acds_get_type(h, 1), A_CDS_STRING);
  EXPECT_STREQ(Acds_get_string(h), " 3.14,<z>");
  // The minus flag overrides the zero, so 9 prints as "+9" padded with spaces to five, and the
  // doubled percent adds one sign.
  ASSERT_EQ(Acds_set_value(h, 1, "%-+05d%%", 9), 1);
  EXPECT_STREQ(Acds_get_string(h), " 3.14,+9   %");
}

TEST(Cds, SetPastTheEndGrowsTheValues) {
  Cds c("1");
  AHandle h = c.get();
  // Storing at index 3 of a one-field list creates the gap at 1 and 2; those have no type and
  // print as nothing, giving "1,,,4".
  ASSERT_EQ(Acds_set_value(h, 3, "%d", 4), 1);
  ASSERT_EQ(Acds_get_count(h), 4);
  EXPECT_EQ(Acds_get_type(h, 1), A_CDS_NONE);
  EXPECT_EQ(Acds_get_str_value(h, 1, 1), nullptr);
  EXPECT_STREQ(Acds_get_string(h), "1,,,4");
  // With no format there is nothing to tell the argument's type for a new value, so the call is
  // refused.
  EXPECT_EQ(Acds_set_value(h, 5, nullptr, 1), 0) << "without a format the index must exist";
  EXPECT_EQ(Acds_set_value(h, 1, nullptr, 1), 1) << "a value without type is left alone";
  EXPECT_EQ(Acds_get_type(h, 1), A_CDS_NONE);
}

TEST(Cds, FormatsOtherThanOneConversionAreRefused) {
  // Covers the separate reasons for refusal: more than one conversion or none, a length modifier,
  // a star width or precision, a flag its letter doesn't take, and a text ending before the
  // letter.
  const char *const kRefused[] = {
      "%d %d", "%d%s", "no conversion", "%%", "", "%x", "%ld", "%*d", "%n", "%5", "%",
      "%.*f",  "%p",   "%0s",           "%+s", "%#d", "%'d", "%lf", "%c", "%s%%%d",
  };
  for (const char *f : kRefused) {
    SCOPED_TRACE(f);
    Cds c("12,ab");
    AHandle h = c.get();
    // The same two int arguments serve every refused format because refusal happens before any
    // argument is read.
    EXPECT_EQ(Acds_set_value(h, 0, f, 5, 6), 0);
    EXPECT_EQ(Acds_get_type(h, 0), A_CDS_INT);
    EXPECT_EQ(Acds_get_int_value(h, 0), 12);
    // The type and integer getters above don't mark the list changed, so this still checks the
    // original text.
    EXPECT_STREQ(Acds_get_string(h), "12,ab") << "nothing changed";
  }
  // All convert with 'd', matching the int passed below.
  const char *const kAccepted[] = {"%d", "%-5d", "% d", "%+08.3d", "[%d]", "%%%d%%"};
  for (const char *f : kAccepted) {
    SCOPED_TRACE(f);
    Cds c("12");
    EXPECT_EQ(Acds_set_value(c.get(), 0, f, 5), 1);
  }
}

TEST(Cds, NullTextAndBadHandles) {
  Cds c(nullptr);
  ASSERT_NE(c.get(), 0u);
  EXPECT_EQ(Acds_get_count(c.get()), 0);
  EXPECT_STREQ(Acds_get_string(c.get()), "");
  Cds empty("");
  EXPECT_EQ(Acds_get_count(empty.get()), 0);

  EXPECT_EQ(Acds_get_type(c.get(), 0), 0);
  EXPECT_EQ(Acds_get_str_value(c.get(), 0, 1), nullptr);
  EXPECT_EQ(Acds_get_type(c.get(), -1), 0);

  // A live handle of another type, so these checks exercise the type test in H_get and not just
  // the test for handle 0.
  AHandleType other{};
  other.size = 8;
  int type = H_declare(&other);
  AHandle foreign = HBUILDV(type, 0, nullptr, __FILE__, __LINE__, "other", nullptr);
  ASSERT_NE(foreign, 0u);
  EXPECT_EQ(Acds_get_count(foreign), -1);
  EXPECT_EQ(Acds_get_type(foreign, 0), 0);
  EXPECT_EQ(Acds_get_int_value(foreign, 0), 0);
  EXPECT_EQ(Acds_get_float_value(foreign, 0), 0.0);
  EXPECT_EQ(Acds_get_str_value(foreign, 0, 1), nullptr);
  EXPECT_EQ(Acds_set_value(foreign, 0, "%d", 1), 0);
  EXPECT_EQ(Acds_get_string(foreign), nullptr);
  EXPECT_FALSE(Acds_compare(foreign, c.get(), 0, 0));
  EXPECT_EQ(Acds_get_count(0), -1);
  H_FREE(foreign, __FILE__, __LINE__, nullptr);
}

// The getters don't convert: 2.5 read as an integer is 0, not 2. An index past the end gives the
// same answer, so 0 alone doesn't prove a stored zero.
TEST(Cds, GettersOfTheWrongTypeGiveZero) {
  Cds c("1,2.5,s");
  EXPECT_EQ(Acds_get_int_value(c.get(), 1), 0);
  EXPECT_EQ(Acds_get_float_value(c.get(), 0), 0.0);
  EXPECT_EQ(Acds_get_int_value(c.get(), 2), 0);
  EXPECT_EQ(Acds_get_int_value(c.get(), 9), 0);
}

// The first call replaces the handle's text with "1.500000"; the second must rebuild the whole
// list and not return that piece.
TEST(Cds, PrintingAValueMarksTheTextChanged) {
  Cds c("1.5,x");
  EXPECT_STREQ(Acds_get_str_value(c.get(), 0, 1), "1.500000");
  EXPECT_STREQ(Acds_get_string(c.get()), "1.500000,x");
}

TEST(Cds, Compare) {
  // a and b differ just in field 0; a and d hold equal values, but "001" carries "%03d" where "1"
  // carries "%d".
  Cds a("1,2,3"), b("9,2,3"), c("1,2"), d("001,2,3"), e("1,2,3");
  EXPECT_TRUE(Acds_compare(a.get(), b.get(), 1, 0));
  EXPECT_FALSE(Acds_compare(a.get(), b.get(), 0, 0));
  EXPECT_FALSE(Acds_compare(a.get(), c.get(), 0, 0)) << "counts differ";
  EXPECT_TRUE(Acds_compare(a.get(), d.get(), 0, 0));
  EXPECT_FALSE(Acds_compare(a.get(), d.get(), 0, 1)) << "formats differ";
  EXPECT_TRUE(Acds_compare(a.get(), e.get(), 0, 1));
  // The comma splits these, so the second fields are " b" and "b": equal when clipped, different
  // in full.
  Cds s1("a, b"), s2("a,b"), s3("a, b");
  EXPECT_FALSE(Acds_compare(s1.get(), s2.get(), 0, 0)) << "full texts compared";
  EXPECT_TRUE(Acds_compare(s1.get(), s3.get(), 0, 1));
  // Both hold 2.5 with the format "%f", so the extra digit in the input makes no difference even
  // with formats compared.
  Cds f1("1,2.5"), f2("1,2.50");
  EXPECT_TRUE(Acds_compare(f1.get(), f2.get(), 0, 1));
}

// Every allocation of a parse failing in turn: no handle or a whole one, and
// nothing left behind (the leak check at exit would see it).
TEST(CdsMemory, FailedAllocationsDuringParsing) {
  kelmo::testing::FailingHeap heap;
  bool built = false;
  // Each round lets the parse get further before a failure, until one round completes. The bound
  // ends the loop if none does, and the check after it then reports that.
  for (int step = 0; step < 40 && !built; ++step) {
    SCOPED_TRACE(step);
    heap.fail_after(step);
    AHandle h = Acds_new("007,-12,3.50,\" a \",x");
    // Lifted at once so that the checks and the release below run without forced failures.
    heap.fail_after(-1);
    if (h == 0) continue;
    built = true;
    EXPECT_EQ(Acds_get_count(h), 5);
    EXPECT_STREQ(Acds_get_str_value(h, 3, 1), " a ");
    H_FREE(h, __FILE__, __LINE__, nullptr);
  }
  EXPECT_TRUE(built);
}

TEST(CdsMemory, FailedRebuildKeepsTheValues) {
  kelmo::testing::FailingHeap heap;
  Cds c("1,2");
  ASSERT_EQ(Acds_set_value(c.get(), 0, nullptr, 5), 1);
  // The rebuild needs a new block, so it returns null; the values and the changed mark must
  // survive that.
  heap.fail_after(0);
  EXPECT_EQ(Acds_get_string(c.get()), nullptr);
  EXPECT_EQ(Acds_set_value(c.get(), 1, nullptr, 3), 1) << "numbers need no memory";
  EXPECT_EQ(Acds_set_value(c.get(), 0, "%d", 3), 0) << "a format needs a copy";
  heap.fail_after(-1);
  // Both numbers set without a format, 5 before the failure and 3 during it, appear; the refused
  // "%d" call left field 0 alone.
  EXPECT_STREQ(Acds_get_string(c.get()), "5,3");
}

}  // namespace
