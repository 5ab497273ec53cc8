// VXString's editing, making and comparing operations, its index checks,
// and VXJsonString.
#include <gtest/gtest.h>

#include <string>

#include "vexel/vxpp.h"

namespace {

// A std::string can't be built from a null pointer, and the "<null>" mark lets the tables tell a
// null text from an empty one.
std::string text(const VXString &s) { return s.c_str() ? s.c_str() : "<null>"; }

// Runs f and expects a VXException of the code and message from vxppstrg.
template <class F>
void expect_throw(F f, NINT code, const char *msg) {
  // Caught by hand, since the code, message and source file are checked as well as the type. An
  // exception of another type passes through and fails the test.
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_EQ(e.GetErrorCode(), code);
    EXPECT_STREQ(e.GetErrorMsg(), msg);
    // The file is expected as a bare name, without its directory.
    EXPECT_STREQ(e.GetSourceFile(), "vxppstrg.cpp");
  }
}

TEST(VXString, NullAndEmptyAreBothEmptyButCompareApart) {
  VXString null_s, empty_s("");
  EXPECT_EQ(null_s.c_str(), nullptr);
  EXPECT_NE(empty_s.c_str(), nullptr);
  EXPECT_TRUE(null_s.IsEmpty());
  EXPECT_TRUE(empty_s.IsEmpty());
  EXPECT_EQ(null_s.LastChar(), nullptr);
  struct Case {
    const char *a, *b;
    NINT cmp, cmpic;
  };
  // The last row differs by method: 'a' is 97 and 'A' 65, so Compare gives 1, but with case folded
  // "abc" comes before "abd" and CompareIC gives -1.
  const Case kCases[] = {
      {nullptr, nullptr, 0, 0}, {nullptr, "", -1, -1}, {"", nullptr, 1, 1},
      {"abc", "abd", -1, -1},   {"b", "a", 1, 1},      {"ABC", "abc", -1, 0},
      {"abc", "ABD", 1, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "<null>") + " vs " + (c.b ? c.b : "<null>"));
    VXString a(c.a), b(c.b);
    EXPECT_EQ(a.Compare(b), c.cmp);
    EXPECT_EQ(a.CompareIC(b), c.cmpic);
    // The operators have to agree with the sign of Compare, including for null against empty.
    EXPECT_EQ(a < b, c.cmp < 0);
    EXPECT_EQ(a == b, c.cmp == 0);
  }
}

TEST(VXString, EditingInPlace) {
  struct Case {
    const char *what, *start;
    // A lambda without captures converts to this plain function pointer, so an edit can use
    // nothing but the string it is given.
    void (*edit)(VXString &);
    const char *want;  // nullptr: a null text
  };
  // The wanted nullptr rows fix which edits end in null, not empty: SetLength(0), TrimLeft on
  // blanks, and Empty. "SetLength longer keeps" shows that growing leaves the visible text alone.
  const Case kCases[] = {
      {"Delete inside", "abcdefgh", [](VXString &s) { s.Delete(1, 2); }, "adefgh"},
      {"Delete past the end", "abcdefgh", [](VXString &s) { s.Delete(6, 5); }, "abcdef"},
      {"Insert inside", "abcdef", [](VXString &s) { s.Insert("XY", 2); }, "abXYcdef"},
      {"Insert at the end", "abcdef", [](VXString &s) { s.Insert("XY", 6); }, "abcdefXY"},
      {"Insert at 0", "abc", [](VXString &s) { s.Insert("XY", 0); }, "XYabc"},
      {"Insert into null", nullptr, [](VXString &s) { s.Insert("XY", 0); }, "XY"},
      {"Insert nothing", "abc", [](VXString &s) { s.Insert("", 1); }, "abc"},
      {"PadLeft", "42", [](VXString &s) { s.PadLeft(5, '0'); }, "00042"},
      {"PadLeft empty", "", [](VXString &s) { s.PadLeft(5, '0'); }, "00000"},
      {"PadLeft long enough", "123456", [](VXString &s) { s.PadLeft(5, '0'); }, "123456"},
      {"PadRight", "42", [](VXString &s) { s.PadRight(4, '.'); }, "42.."},
      {"SetLength shorter", "abcdef", [](VXString &s) { s.SetLength(3); }, "abc"},
      {"SetLength 0", "abc", [](VXString &s) { s.SetLength(0); }, nullptr},
      {"SetLength longer keeps", "abc", [](VXString &s) { s.SetLength(10); }, "abc"},
      {"SetLength negative", "abc", [](VXString &s) { s.SetLength(-1); }, "abc"},
      {"TrimLeft", "  ab ", [](VXString &s) { s.TrimLeft(); }, "ab "},
      {"TrimLeft blanks only", " \t ", [](VXString &s) { s.TrimLeft(); }, nullptr},
      {"TrimRight", "  ab \n", [](VXString &s) { s.TrimRight(); }, "  ab"},
      {"Trim", "  ab  ", [](VXString &s) { s.Trim(); }, "ab"},
      {"UpperCase", "aBc1", [](VXString &s) { s.UpperCase(); }, "ABC1"},
      {"LowerCase", "aBc1", [](VXString &s) { s.LowerCase(); }, "abc1"},
      {"append", "ab", [](VXString &s) { s += VXString("cd"); }, "abcd"},
      {"append to null", nullptr, [](VXString &s) { s += VXString("cd"); }, "cd"},
      {"Empty", "ab", [](VXString &s) { s.Empty(); }, nullptr},
      {"copy itself", "ab", [](VXString &s) { s = s; }, "ab"},
      {"Copy int", nullptr, [](VXString &s) { s.Copy(-17); }, "-17"},
      {"Copy double", nullptr, [](VXString &s) { s.Copy(1.5); }, "1.500000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a fresh string, null when start is null, so no edit carries over to the
    // next row.
    VXString s(c.start);
    c.edit(s);
    EXPECT_EQ(text(s), c.want ? c.want : "<null>");
  }
}

TEST(VXString, MakingNewStrings) {
  // Being const, the source can be shared by all the rows.
  const VXString five("abcde");
  struct Case {
    const char *what;
    VXString got;
    const char *want;
  };
  // The results are computed while the table is built, before the loop runs, so a throw in one
  // would end the test without a trace naming its row.
  const Case kCases[] = {
      {"Left", five.Left(2), "ab"},
      {"Left beyond is a copy", five.Left(10), "abcde"},
      {"Right", five.Right(2), "de"},
      {"SubString", five.SubString(1, 3), "bcd"},
      {"SubString cut at the end", five.SubString(3, 10), "de"},
      {"SubString after the end", five.SubString(10, 3), nullptr},
      {"StringOfChar", VXString::StringOfChar('x', 3), "xxx"},
      {"StringOfChar none", VXString::StringOfChar('x', 0), nullptr},
      {"IntToHex", VXString::IntToHex(255, 4), "00ff"},
      {"IntToHex too wide", VXString::IntToHex(255, 257), nullptr},
      {"null + text", VXString() + "ab", "ab"},
      {"text + null", "ab" + VXString(), "ab"},
      {"null + null", VXString() + VXString(), nullptr},
      {"empty + empty", VXString("") + VXString(""), ""},
      {"text + text", VXString("ab") + VXString("cd"), "abcd"},
      {"from int", VXString(42), "42"},
      {"from size", VXString("abcdef", 3), "abc"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text(c.got), c.want ? c.want : "<null>");
  }
}

TEST(VXString, Queries) {
  // Positions for the checks below: 'a' 0, '/' 1, 'b' 2, '.' 3, 'c' 4.
  VXString s("a/b.c");
  EXPECT_EQ(s.Length(), 5);
  EXPECT_EQ(*s.LastChar(), 'c');
  EXPECT_EQ(s.Pos("b."), 2);
  EXPECT_EQ(s.Pos("x"), -1);
  EXPECT_EQ(VXString().Pos("a"), -1);
  EXPECT_TRUE(s.IsPathDelimiter(1));
  EXPECT_FALSE(s.IsPathDelimiter(0));
  EXPECT_TRUE(s.IsDelimiter("./", 3));
  // The later position wins, whatever the order of the set: '/' is at 1 and '.' at 3.
  EXPECT_EQ(s.LastDelimiter("/."), 3);
  EXPECT_EQ(s.LastDelimiter(""), -1);
  EXPECT_EQ(s.LastDelimiter("z"), -1);
  EXPECT_EQ(VXString("-12x").ToInt(), -12);
  EXPECT_EQ(VXString().ToInt(), 0);
  EXPECT_DOUBLE_EQ(VXString("2.5").ToDouble(), 2.5);
}

TEST(VXString, IndexesOutOfRangeThrow4005) {
  VXString s("abc");
  // -1 and 4 lie just outside the valid 0 to 3; index 3, the terminator, is tested further down.
  expect_throw([&] { s[-1]; }, VXDBRET_INDEXRANGE, "String index in operator [] out of range.");
  expect_throw([&] { s[4]; }, VXDBRET_INDEXRANGE, "String index in operator [] out of range.");
  // The limit is one tighter here than for operator []: the terminator is not a character to test,
  // so 3 already throws.
  expect_throw([&] { s.IsDelimiter("a", 3); }, VXDBRET_INDEXRANGE,
               "Index out of range in IsDelimiter.");
  expect_throw([&] { s.IsPathDelimiter(-1); }, VXDBRET_INDEXRANGE,
               "Index out of range in IsDelimiter.");
  // Inserting at 3 would append, so 4 is the first bad index.
  expect_throw([&] { s.Insert("x", 4); }, VXDBRET_INDEXRANGE, "Index out of range in Insert.");
  expect_throw([&] { s.SubString(-1, 2); }, VXDBRET_INDEXRANGE, "Index out of range in SubString.");
  // Only the code is checked for Delete, not the message, so expect_throw is not used.
  try {
    s.Delete(4, 1);
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_EQ(e.GetErrorCode(), VXDBRET_INDEXRANGE);
  }
  // The checks come before any change, so the failed calls must have left the text as it was.
  EXPECT_EQ(text(s), "abc");
}

TEST(VXString, IndexAtTheLengthIsTheTerminatorAlsoOfANullText) {
  VXString s("abc");
  EXPECT_EQ(s[3], '\0');
  s[1] = 'X';
  EXPECT_EQ(text(s), "aXc");
  VXString null_s;
  // Even a read through [] gives a null string a real block, so it goes from null to empty, as the
  // next line confirms.
  EXPECT_EQ(null_s[0], '\0');
  EXPECT_NE(null_s.c_str(), nullptr);
}

TEST(VXJsonString, OwnsItsString) {
  VXJsonString none;
  EXPECT_EQ(none.c_str(), nullptr);
  // An object made without a text holds no VXString at all, not one with a null text.
  EXPECT_EQ(none.ToVXString(), nullptr);
  VXJsonString j("{\"a\":1}");
  EXPECT_STREQ(j.c_str(), "{\"a\":1}");
  VXJsonString copy(j);
  // Two different pointers show that the copy has a string of its own; with a shared one, both
  // destructors would delete it.
  EXPECT_NE(copy.ToVXString(), j.ToVXString());
  EXPECT_STREQ(copy.c_str(), j.c_str());
  copy = VXString("[]");
  EXPECT_STREQ(copy.c_str(), "[]");
  // Assigning from an object that holds nothing must drop the old string, not keep it.
  copy = none;
  EXPECT_EQ(copy.c_str(), nullptr);
  // Only the first 5 bytes are taken, and the result is terminated after them.
  VXJsonString sized("[1,2]xyz", 5);
  EXPECT_STREQ(sized.c_str(), "[1,2]");
}

}  // namespace
