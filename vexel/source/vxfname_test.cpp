// File-name matching, redirection rules, path clean-up, member names and
// drive substitution, with the cases the engine's callers rely on.
#include "vexel/vxfname.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// vxmatch wants pointers to the last characters, hence the - 1 on both sizes.
int32_t match(const std::string &p, const std::string &t, int32_t casen) {
  return vxmatch(p.data(), p.data() + p.size() - 1, t.data(), t.data() + t.size() - 1, casen);
}

TEST(VxMatch, PatternRules) {
  struct Case {
    const char *pattern;
    const char *text;
    int32_t casen;
    int32_t result;
  } const kCases[] = {
      {"x*", "x", 1, 0},          {"a**", "a", 1, 1},          {"a*c", "abbc", 1, 0},   {"a*c", "abbd", 1, 1},
      {"a?", "a", 1, 1},          {"a?", "ab", 1, 0},          {"ab", "abc", 1, 1},     {"AB", "ab", 0, 0},
      {"AB", "ab", 1, 1},         {"a/b", "a\\b", 3, 0},       {"a/b", "a\\b", 1, 1},   {"A/B", "a\\b", 2, 0},
      {"\x01*", "*", 1, 0},       {"\x01*", "x", 1, 1},        {"\x01?", "?", 1, 0},    {"\x01?", "x", 1, 1},
      {"*.dat", "f.dat", 1, 0},   {"*.dat", "f.idx", 1, 1},
  };
  // A result of 0 is a match. The rows pair each mode with a case that fails in another: "a/b"
  // fits "a\b" under mode 3 but not under mode 1.
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(match(c.pattern, c.text, c.casen), c.result);
  }
}

TEST(VxMatch, WildcardsNamesAndMembers) {
  EXPECT_EQ(vxchkWC(nullptr), 0);
  EXPECT_EQ(vxchkWC("plain.dat"), 0);
  EXPECT_EQ(vxchkWC("^x"), 1);
  EXPECT_EQ(vxchkWC("a*"), 1);
  EXPECT_EQ(vxchkWC("a?"), 1);
  EXPECT_EQ(vxchkWC("a\x01"), 1);
  // The result is the position of the "!", which is the length of "host".
  EXPECT_EQ(vxsname1("host!member"), 4);
  EXPECT_EQ(vxsname1("!member"), 0);
  EXPECT_EQ(vxsname1(""), 0);
  EXPECT_EQ(vxsname1("plain"), 0);
  struct Case {
    const char *pattern;
    const char *text;
    int32_t options;
    int32_t result;
  } const kCases[] = {
      {"^*.idx", "a.dat", 0, 0},       {"^*.idx", "a.idx", 0, 1},         {"d/*.dat", "d\\x.dat", 2, 0},
      {"d/*.dat", "d\\x.dat", 0, 1},   {"h*!m*", "host!member", 0, 0},    {"h*!m*", "host", 0, 1},
      {"h*!m*", "other!member", 0, 1}, {"^h*!m*", "other!member", 0, 0},  {"h!a/b", "h!a\\b", 2, 1},
  };
  // Option 2 makes the slashes equal in plain names, but the last row shows that it does not reach
  // the member part: "h!a/b" still refuses "h!a\b".
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(ivxrt_filmtc(c.pattern, c.text, c.options), c.result);
  }
  EXPECT_EQ(vxrt_usrmtc("ADMIN", "admin"), 0);
  // The name matches when case is ignored, so the "^" turns the result into 1.
  EXPECT_EQ(vxrt_usrmtc("^ADMIN", "admin"), 1);
  EXPECT_EQ(vxrt_usrmtc("adm*", "guest"), 1);
}

class VxRedirect : public ::testing::Test {
 protected:
  // The list is freed here for every test. The backslash switch is process-wide and would
  // otherwise stay on for the tests that follow.
  void TearDown() override {
    free(list_.uredlst_ptr);
    vxredlst_sep = 0;
  }
  uredlst list_ = {nullptr, 0, 0};
};

TEST_F(VxRedirect, RulesReplaceTheLeadingPart) {
  // The narrow rule has to come first. The second one applies to every name, so in the other order
  // "/old" would never be reached.
  ASSERT_EQ(uredirectadd("/old /new", &list_), 0);
  ASSERT_EQ(uredirectadd("<entirepath> /data", &list_), 0);
  EXPECT_STREQ(list_.uredlst_ptr[0].orgpth, "/old*");
  // The appended "*" is not counted.
  EXPECT_EQ(list_.uredlst_ptr[0].orglen, 4);
  EXPECT_STREQ(list_.uredlst_ptr[1].newpth, "/data/");
  struct Case {
    const char *old;
    int32_t result;
    const char *now;
  } const kCases[] = {
      {"/old/x.dat", 1, "/new/x.dat"},
      {"/older/y", 1, "/newer/y"},
      {"/u/app/f.dat", 1, "/data/f.dat"},
      {"f.dat", 1, "/data/f.dat"},
  };
  // The old path is a plain prefix, not a whole component, so "/older/y" becomes "/newer/y". The
  // last two names miss the first rule and fall to the second, which replaces the directory or,
  // without one, just adds it.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.old);
    char out[VXFN_NAME_SIZE] = "untouched";
    EXPECT_EQ(uredirect(c.old, out, nullptr, nullptr, &list_), c.result);
    EXPECT_STREQ(out, c.now);
  }
}

TEST_F(VxRedirect, TooLongResultsAndUnreadableRules) {
  // 251 characters, within the limit of 253 for one path of a rule.
  const std::string longpath = "/" + std::string(250, 'n');
  ASSERT_EQ(uredirectadd(("/o " + longpath).c_str(), &list_), 0);
  char out[VXFN_NAME_SIZE] = "untouched";
  // 251 characters of new path and "/abcd" make 256: too long.
  EXPECT_EQ(uredirect("/o/abcd", out, nullptr, "too long: ", &list_), 77);
  EXPECT_STREQ(out, "untouched");
  // 251 characters and "/ab" make 254, the most that fits beside the terminator.
  EXPECT_EQ(uredirect("/o/ab", out, nullptr, nullptr, &list_), 1);
  EXPECT_EQ(strlen(out), 254u);
  EXPECT_EQ(uredirectadd("only-one", &list_), 2);
  EXPECT_EQ(uredirectadd("\"unclosed /x", &list_), 2);
  // The new path has 254 characters with its slash, one more than a rule may hold.
  EXPECT_EQ(uredirectadd(("/x /" + std::string(253, 'p')).c_str(), &list_), 2);
  // The three refused rules took no slot. The allocated total is 4 because the list grows by four
  // slots at a time.
  EXPECT_EQ(list_.uredlst_cur, 1);
  EXPECT_EQ(list_.uredlst_tot, 4);
}

TEST_F(VxRedirect, TheBackslashSwitch) {
  vxredlst_sep = 1;
  char out[VXFN_NAME_SIZE] = "untouched";
  // The list is empty, so the 1 comes from the changed backslashes alone.
  EXPECT_EQ(uredirect("a\\b\\c", out, nullptr, nullptr, &list_), 1);
  EXPECT_STREQ(out, "a/b/c");
  // A backslash in first place is kept, so nothing changes and the result is 0.
  EXPECT_EQ(uredirect("\\a", out, nullptr, nullptr, &list_), 0);
}

TEST_F(VxRedirect, TheProcessWideList) {
  ASSERT_EQ(vxredirectadd("\"/with space\" /ws"), 0);
  char out[VXFN_NAME_SIZE] = {};
  EXPECT_EQ(vxredirect("/with space/f", out, nullptr, nullptr), 1);
  EXPECT_STREQ(out, "/ws/f");
  // The fixture frees only its own list. The pointer and both counts must be reset together, or a
  // later call would use freed memory.
  free(vxredlst_ptr);
  vxredlst_ptr = nullptr;
  vxredlst_tot = vxredlst_cur = 0;
}

TEST(VxNames, SplittingStrippingAndPrefixes) {
  char a[VXFN_NAME_SIZE], b[VXFN_NAME_SIZE];
  EXPECT_EQ(ireadfilenames("  one \"two words\"", a, b), 0);
  EXPECT_STREQ(a, "one");
  EXPECT_STREQ(b, "two words");
  EXPECT_EQ(ireadfilenames("one", a, b), 1);
  // 255 characters leave no room for the terminator in a name buffer.
  EXPECT_EQ(ireadfilenames((std::string(255, 'x') + " y").c_str(), a, b), 1);
  char text[] = " \t mid dle \n";
  // Only the ends are trimmed; the blank inside counts towards the 7.
  EXPECT_EQ(stripwhitespace(text), 7);
  EXPECT_STREQ(text, "mid dle");
  char fn[VXFN_NAME_SIZE] = "f.dat";
  EXPECT_EQ(ivxcnvfn(fn, "/dir/"), -1);
  EXPECT_STREQ(fn, "/dir/f.dat");
  for (const char *absolute : {"/x", "\\x", "c:x"}) {
    char n[VXFN_NAME_SIZE];
    strcpy(n, absolute);
    EXPECT_EQ(ivxcnvfn(n, "/dir/"), 0);
    EXPECT_STREQ(n, absolute);
  }
  char big[VXFN_NAME_SIZE];
  memset(big, 'b', 250);
  big[250] = '\0';
  // 250 + 5 characters exceed the 254 that fit, and the name must come back unchanged.
  EXPECT_EQ(ivxcnvfn(big, "/dir/"), 139);
  EXPECT_EQ(strlen(big), 250u);
  FILE *f = tmpfile();
  // The carriage return must not become part of the second name. The file has a single line, so
  // the second read below ends with 1.
  fputs("/a /b\r\n", f);
  rewind(f);
  EXPECT_EQ(readfilenames(f, a, b), 0);
  EXPECT_STREQ(b, "/b");
  EXPECT_EQ(readfilenames(f, a, b), 1);
  fclose(f);
}

TEST(VxPaths, ReduceAndRemoveParentReferences) {
  struct Case {
    const char *in;
    int32_t insensitive;
    const char *out;
  } const kReduce[] = {
      {"a//b/./c/", 0, "a/b/c"}, {"./x", 0, "x"}, {"/a/../b", 0, "/a/../b"}, {"/A/B", 1, "/a/b"},
      {"/", 0, "/"},             {"/.", 0, "/."}, {"a/.", 0, "a"},           {"a.b/c", 0, "a.b/c"},
  };
  // "/." stays because removing it would leave nothing, while "a/." loses its end. "/a/../b" shows
  // that parent references are left alone here.
  for (const Case &c : kReduce) {
    SCOPED_TRACE(c.in);
    char out[64];
    vxReducePath(c.in, out, sizeof out, c.insensitive);
    EXPECT_STREQ(out, c.out);
  }
  // No terminator within len: the output still ends inside its buffer.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  char out4[4];
  // All four input bytes are readable but only three fit beside the terminator.
  vxReducePath(unterminated, out4, 4, 0);
  EXPECT_STREQ(out4, "abc");
  struct Rel {
    const char *in;
    const char *out;
  } const kRemove[] = {
      {"/a/b/../c", "/a/c"}, {"/a/..", "/"}, {"/../a", "/a"}, {"a/../b", "a/../b"},
      {"/x/ab../c", "/x/c"}, {"/a/./b", "/a/./b"}, {"", ""},
  };
  for (const Rel &c : kRemove) {
    SCOPED_TRACE(c.in);
    // The old content makes the empty path a real check: the call has to write the terminator
    // itself.
    char out[64] = "junk";
    vxRemoveRelativePathReferences(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out);
  }
  char small[4];
  vxRemoveRelativePathReferences("/abcdef", small, 4);
  EXPECT_STREQ(small, "/ab");
}

TEST(VxMemberNames, ExtensionsAndSuperfileMembers) {
  IFIL f = {};
  char name[] = "cust";
  f.pfilnam = name;
  IFILBLK b = {};
  b.ptr_ifil = &f;
  // One byte more than a plain name buffer, as vxiflnam may write 255 characters and a terminator.
  char nam[VXFN_NAME_SIZE + 1], ext[9];
  vxiflnam(&b, nam, 0, ext);
  EXPECT_STREQ(nam, "cust.dat");
  vxiflnam(&b, nam, 1, ext);
  EXPECT_STREQ(nam, "cust.idx");
  memcpy(b.dataextn, ".d", 2);
  vxiflnam(&b, nam, 0, ext);
  EXPECT_STREQ(nam, "cust.d");
  EXPECT_STREQ(ext, ".d");
  // Blanks mean no extension: the name stays bare, and the three blanks come back as one. That
  // differs from the empty `ext` that the 0x0200 bit gives below.
  memcpy(b.indxextn, "   ", 3);
  vxiflnam(&b, nam, 1, ext);
  EXPECT_STREQ(nam, "cust");
  EXPECT_STREQ(ext, " ");
  f.dfilmod = 0x0200;
  // The data extension ".d" is still set, so this shows that the bit takes precedence over it.
  vxiflnam(&b, nam, 0, ext);
  EXPECT_STREQ(nam, "cust");
  EXPECT_STREQ(ext, "");
  f.dfilmod = 0;
  std::string longname(252, 'l');
  f.pfilnam = longname.data();
  vxiflnam(&b, nam, 0, ext);  // 252 + ".d" fits
  EXPECT_EQ(strlen(nam), 254u);
  std::string toolong(254, 'l');
  f.pfilnam = toolong.data();
  // 254 + 2 characters exceed the limit of 255, so the name comes back empty rather than cut.
  vxiflnam(&b, nam, 0, ext);
  EXPECT_STREQ(nam, "");
}

TEST(VxDrives, SubstitutionLists) {
  char drives[26][VXFN_NAME_SIZE] = {};
  EXPECT_EQ(getSubstDriveListLength(nullptr), 0);
  EXPECT_EQ(getSubstDriveListLength(drives), 0);
  strcpy(drives[2], "/mnt/c");
  strcpy(drives[25], "/z");
  // Letter and two terminators for each drive, plus the closing zero: 9 + 5 + 1 = 15.
  EXPECT_EQ(getSubstDriveListLength(drives), (6 + 3) + (2 + 3) + 1);
  char buffer[64];
  int32_t n = 10;
  EXPECT_EQ(copySubstDriveList(drives, buffer, &n), 153);
  n = sizeof buffer;
  ASSERT_EQ(copySubstDriveList(drives, buffer, &n), 0);
  EXPECT_EQ(n, 15);
  // The list contains zero bytes, so both strings are built with an explicit length.
  EXPECT_EQ(std::string(buffer, 15), std::string("C\0/mnt/c\0Z\0/z\0\0", 15));
  EXPECT_EQ(copySubstDriveList(drives, nullptr, &n), 540);
  n = 99;
  // A NULL table is an empty list and not an error, and the length is set to 0.
  EXPECT_EQ(copySubstDriveList(nullptr, buffer, &n), 0);
  EXPECT_EQ(n, 0);
  char out[VXFN_NAME_SIZE];
  EXPECT_EQ(vx_substnameXtd("c:\\data\\f.dat", out, sizeof out, drives), 0);
  EXPECT_STREQ(out, "/mnt/c\\data\\f.dat");
  EXPECT_EQ(vx_substnameXtd("C:f", out, sizeof out, drives), 0);
  // A lower-case or upper-case drive letter finds the same entry, and the separator is added when
  // the name has none.
  EXPECT_STREQ(out, "/mnt/c\\f");
  EXPECT_EQ(vx_substnameXtd("d:\\x", out, sizeof out, drives), 0);
  // Drive D has no path: the call succeeds, and the empty output is the only sign that nothing was
  // replaced.
  EXPECT_STREQ(out, "");
  // "/mnt/c\x" needs 8 characters and a terminator, more than the 4 bytes offered.
  EXPECT_EQ(vx_substnameXtd("c:x", out, 4, drives), 153);
  EXPECT_EQ(vx_substnameXtd(nullptr, out, sizeof out, drives), 540);
  EXPECT_EQ(vx_substname("c:x", out, sizeof out), 129);
  EXPECT_EQ(fileNameIsValid(nullptr), 0);
  EXPECT_EQ(fileNameIsValid(""), 1);
}

}  // namespace
