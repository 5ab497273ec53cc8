// Tests of the configuration file reader and writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "support/stdlib/internal/run_alone.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

// Drives the configuration file reader and writer through the public C calls, against real files
// in a temporary directory. A typical test writes a file, loads it into a set and compares what
// the getters return; the writer's tests save a set, then compare the bytes or load them into
// another set. Set 0 is shared by the tests that run in one process, so a test uses variable names
// of its own, a set from ACNewTreeType, or RUN_ALONE() where it depends on everything set 0 holds
// or changes process-wide state.
class CfgFile : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test builds paths from an
  // empty directory name.
  void SetUp() override { ASSERT_FALSE(tmp_.path().empty()); dir_ = tmp_.path(); }
  std::string write(const std::string &name, const std::string &content) {
    std::string path = tmp_.file(name);
    kelmo::testing::write_file(path, content);
    return path;
  }
  std::string read(const std::string &path) { return kelmo::testing::read_file(path); }
  kelmo::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(CfgFile, SettingsNamesAndSeparators) {
  // The reader skips the whole run of blanks and "=" after a name, so "two==y" gives "y". It trims
  // white space at both ends of a line but leaves the double blank inside the SPACED value.
  std::string f = write("a.cfg",
                        "file-prefix = /a /b\n"
                        "\"Code-Prefix\" x\n"
                        "two==y\n"
                        "empty\n"
                        "  spaced\t  value with  blanks   \n"
                        "last_line_without_newline 1");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("FILE_PREFIX", 0), "/a /b");
  EXPECT_STREQ(ACGetValueRaw("Code-Prefix", 0), "x");  // quoted: kept as written
  EXPECT_STREQ(ACGetValueRaw("TWO", 0), "y");
  // A name alone on its line sets an empty text, not a null one.
  EXPECT_STREQ(ACGetValueRaw("EMPTY", 0), "");
  EXPECT_STREQ(ACGetValueRaw("SPACED", 0), "value with  blanks");
  EXPECT_STREQ(ACGetValueRaw("LAST_LINE_WITHOUT_NEWLINE", 0), "1");
}

TEST_F(CfgFile, CommentsAttachToTheNextSetting) {
  // A blank line counts as a comment line, which is why "# screen" is followed by an empty line in
  // the result. The second SCRN_SIZE_ROWS setting appends its comment to the one already there.
  std::string f = write("c.cfg",
                        "# screen\n"
                        "\n"
                        "SCRN_SIZE_ROWS 30\n"
                        "  # second\n"
                        "OTHER 1\n"
                        "# more\n"
                        "SCRN_SIZE_ROWS 31\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("SCRN_SIZE_ROWS", 0), "31");
  EXPECT_STREQ(ACGetValueComment("SCRN_SIZE_ROWS", 0), "# screen\n\n# more");
  EXPECT_STREQ(ACGetValueComment("OTHER", 0), "# second");
  // Both lines are remembered, the last one is the value.
  const char *lines = ACGetValueMultiLine("SCRN_SIZE_ROWS", 0);
  ASSERT_NE(lines, nullptr);
  EXPECT_STREQ(lines, "30");
  // "30" and its terminating NUL take three bytes, so the next piece starts at offset 3.
  EXPECT_STREQ(lines + 3, "31");
}

TEST_F(CfgFile, ContinuationLinesExtendTheValueBeforeItIsApplied) {
  // Static, because a lambda converts to a plain function pointer only without captures.
  static std::string seen;
  static ACChangeFunc record = [](const char *, AHandle v, long, int) -> void * {
    seen = v ? AStringGet(v) : "";
    return nullptr;
  };
  const ACVarDef def[] = {{"CONT", AC_RAW, 0, nullptr, 0, record, 0}};
  ACDefineVariables(def, 1, 0);
  // The reader holds CONT back until the NEXT line begins another setting, so the change routine
  // gets the joined text. Applied at its own line, CONT would reach the routine as "abc".
  std::string f = write("k.cfg", "CONT abc\n- xyz\n\t- 123\nNEXT 1\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("CONT", 0), "abcxyz123");
  EXPECT_EQ(seen, "abcxyz123");
}

TEST_F(CfgFile, DefinitionConvertsWhatTheFileSet) {
  static long number = 0;
  static ACChangeFunc record = [](const char *, AHandle, long n, int) -> void * {
    number = n;
    return nullptr;
  };
  std::string f = write("d.cfg", "MAX_FILES 2k\nUNSET_ONE x\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(ACGetType("MAX_FILES", 0), AC_RAW);
  // The store keeps the table's names: static data, as a library's.
  static const ACVarDef def[] = {{"MAX_FILES", AC_LONG, 10, nullptr, 0, record, 0}};
  // Until here MAX_FILES is raw text made by the file. Defining it as AC_LONG converts the
  // existing "2k" to 2 * 1024 = 2048 and passes that number to the change routine.
  ACDefineVariables(def, 1, 0);
  EXPECT_EQ(number, 2048);
  EXPECT_EQ(ACGetValueLong("MAX_FILES", 0), 2048);
  ACRemoveVariable("MAX_FILES", 0);  // the file made it: not a definition to keep
}

TEST_F(CfgFile, EnvironmentWinsOverTheFile) {
  RUN_ALONE();
  setenv("FILE_PREFIX", "/env", 1);
  std::string f = write("e.cfg", "# c\nFILE_PREFIX /file\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("FILE_PREFIX", 0), "/env");
  // The environment's text replaces the file's before either the value or the line is stored, so
  // saving this set would write "/env" too.
  EXPECT_STREQ(ACGetValueMultiLine("FILE_PREFIX", 0), "/env");
  EXPECT_STREQ(ACGetValueComment("FILE_PREFIX", 0), "# c");
  unsetenv("FILE_PREFIX");
}

TEST_F(CfgFile, CopyIncludesWithAndWithoutFollowing) {
  RUN_ALONE();  // the set's copy-file list only grows
  write("inc.cfg", "INNER 2\nBOTH inner\n");
  // The directive's name is normalised like any other, so "!copy" works in lower case. An unknown
  // directive such as "!OTHER" is skipped and makes no variable.
  std::string f = write("main.cfg", "OUTER 1\n!copy '" + dir_ + "/inc.cfg'\nBOTH outer\n!OTHER x\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("INNER", 0), nullptr);
  const char *copies = ACGetCopyFiles(0);
  ASSERT_NE(copies, nullptr);
  // The list keeps the value as written, quotes included; they are stripped only for the name that
  // is opened.
  EXPECT_EQ(std::string(copies), "'" + dir_ + "/inc.cfg'");

  int set = ACNewTreeType();
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, set, 1), 1);
  EXPECT_STREQ(ACGetValueRaw("INNER", set), "2");
  // A followed copy is read at the place of its "!COPY" line, so the later "BOTH outer" overrides
  // the included "BOTH inner".
  EXPECT_STREQ(ACGetValueRaw("BOTH", set), "outer");
  EXPECT_STREQ(ACGetValueRaw("OUTER", set), "1");
}

TEST_F(CfgFile, CopyCyclesAreRefused) {
  RUN_ALONE();
  // a copies itself; b and c copy each other.
  std::string a = write("a.cfg", "");
  // The empty file written first only supplies the path that the real content has to name.
  write("a.cfg", "A 1\n!COPY " + a + "\nA2 2\n");
  std::string b = dir_ + "/b.cfg", c = dir_ + "/c.cfg";
  write("b.cfg", "B 1\n!COPY " + c + "\n");
  write("c.cfg", "C 1\n!COPY " + b + "\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ACLoadFile(a.c_str(), 0, 0, 1), 1);
  // Here b opens c, and c's copy of b is refused because b is still being read. Names are compared
  // as exact text, so the path in the file must be spelled like the one passed in. A refused copy
  // does not fail the outer load, which returns 1 and reads on.
  EXPECT_EQ(ACLoadFile(b.c_str(), 0, 0, 1), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Configuration file '" + a + "' copies itself"), std::string::npos) << err;
  EXPECT_NE(err.find("Configuration file '" + b + "' copies itself"), std::string::npos) << err;
  EXPECT_STREQ(ACGetValueRaw("A2", 0), "2");
  EXPECT_STREQ(ACGetValueRaw("C", 0), "1");
}

TEST_F(CfgFile, CopyDepthIsBounded) {
  RUN_ALONE();
  // A chain of differently named files deeper than the limit.
  for (int i = 0; i < 40; ++i) {
    std::string name = "d";
    name += std::to_string(i);
    name += ".cfg";
    std::string text = "D";
    text += std::to_string(i);
    text += " 1\n!COPY ";
    text += dir_;
    text += "/d";
    text += std::to_string(i + 1);
    text += ".cfg\n";
    write(name, text);
  }
  testing::internal::CaptureStderr();
  // With at most 16 files open, d0 to d15 are read and d16 is refused. All 40 files exist, so D39
  // is absent because of the limit and not because a file is missing.
  EXPECT_EQ(ACLoadFile((dir_ + "/d0.cfg").c_str(), 0, 0, 1), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("copies nested more than"), std::string::npos) << err;
  EXPECT_STREQ(ACGetValueRaw("D0", 0), "1");
  EXPECT_STREQ(ACGetValueRaw("D39", 0), nullptr);
}

TEST_F(CfgFile, MissingFilesAndBadSets) {
  EXPECT_EQ(ACLoadFile((dir_ + "/none.cfg").c_str(), 0, 0, 0), 0);
  std::string f = write("x.cfg", "X 1\n");
  EXPECT_EQ(ACLoadFile(f.c_str(), 0, 77, 0), 0);
  // The set is looked up before the file is opened, so an unknown set creates no output file.
  EXPECT_EQ(ACSaveFile((dir_ + "/out.cfg").c_str(), 77), 0);
  EXPECT_EQ(ACLoadFile((dir_ + "/none.cfg").c_str(), 1, 0, 0), 0);
}

TEST_F(CfgFile, ReadThroughTheLibraryReader) {
  // The library reader reads text: carriage returns are dropped and byte 26
  // ends the file.
  std::string f = write("lib.cfg", std::string("LIB_A one\r\nLIB_B two\r\n\x1aLIB_C three\n"));
  // The reader trims a carriage return at a line's end as white space anyway; LIB_C is what shows
  // that byte 26 ended the file.
  ASSERT_EQ(ACLoadFile(f.c_str(), 1, 0, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("LIB_A", 0), "one");
  EXPECT_STREQ(ACGetValueRaw("LIB_B", 0), "two");
  EXPECT_EQ(ACGetValueRaw("LIB_C", 0), nullptr);
}

TEST_F(CfgFile, TracesWhenShowingChanges) {
  RUN_ALONE();
  // Both messages checked below are printed only while the set shows changes. The file name is
  // traced before the open is tried, so it appears for a missing file as well.
  ACShowChanges(1, 0);
  testing::internal::CaptureStderr();
  std::string missing = dir_ + "/none.cfg";
  EXPECT_EQ(ACLoadFile(missing.c_str(), 0, 0, 0), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Configuration file = '" + missing + "'\n"), std::string::npos) << err;
  EXPECT_NE(err.find(missing + ": No such file or directory\n"), std::string::npos) << err;
}

TEST_F(CfgFile, LongValueReadWholeAndSavedInChunks) {
  RUN_ALONE();
  std::string value;
  for (int i = 0; i < 2000; ++i) value += static_cast<char>('a' + i % 26);
  std::string f = write("l.cfg", "LONGVAL " + value + "\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(std::string(ACGetValueRaw("LONGVAL", 0)), value);

  std::string out = dir_ + "/out.cfg";
  ASSERT_EQ(ACSaveFile(out.c_str(), 0), 1);
  std::string saved = read(out);
  std::string expected = "LONGVAL";
  // 2000 = 29 * 68 + 28, hence 29 full chunks and a last one of 28. Letters alone never force a
  // break to move.
  for (int i = 0; i < 29; ++i) expected += "\n\t- " + value.substr(68 * i, 68);
  expected += "\n\t- " + value.substr(68 * 29) + "\n";
  // Comparing the whole file works only if LONGVAL is the one variable in set 0.
  EXPECT_EQ(saved, expected);

  int set = ACNewTreeType();
  ASSERT_EQ(ACLoadFile(out.c_str(), 0, set, 0), 1);
  EXPECT_EQ(std::string(ACGetValueRaw("LONGVAL", set)), value);
}

TEST_F(CfgFile, SavedValuesLoadBackUnchanged) {
  // Values whose natural 68-character breaks fall on blanks and "=".
  struct Case {
    const char *name;
    std::string value;
  };
  std::string blanks, equals, mixed;
  for (int i = 0; i < 40; ++i) blanks += "word " + std::to_string(i) + " ";
  // Each long value ends in a character that is not blank, since the reader strips white space
  // from the end of a line.
  blanks += "end";
  for (int i = 0; i < 60; ++i) {
    equals += 'k';
    equals += std::to_string(i);
    equals += "=v ";
  }
  equals += "z";
  // The breaks of this value fall at 66, 134 and 173. From 173 there is no place to break among
  // the 80 blanks, so the last chunk runs to the end and is 82 characters long, over the usual 68.
  mixed = std::string(67, 'x') + "  = =  " + std::string(100, 'y') + std::string(80, ' ') + "q";
  // "Mixed-Case" must be saved between quotes, or the reader would normalise it to another name.
  const Case kCases[] = {{"BLANKS", blanks}, {"EQUALS", equals}, {"MIXED", mixed},
                         {"SHORT", "a b = c"}, {"Mixed-Case", "quoted name"}};
  int src = ACNewTreeType();
  for (const Case &c : kCases) ACSetValueRaw(c.name, src, c.value.c_str());
  ACSetValueComment("SHORT", src, "# one\n\n# two");
  std::string out = dir_ + "/round.cfg";
  ASSERT_EQ(ACSaveFile(out.c_str(), src), 1);
  int dst = ACNewTreeType();
  ASSERT_EQ(ACLoadFile(out.c_str(), 0, dst, 0), 1);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(ACGetValueRaw(c.name, dst), nullptr);
    EXPECT_EQ(std::string(ACGetValueRaw(c.name, dst)), c.value);
  }
  EXPECT_STREQ(ACGetValueComment("SHORT", dst), "# one\n\n# two");
}

TEST_F(CfgFile, SaveWritesEveryLineOfAVariable) {
  RUN_ALONE();
  std::string f = write("m.cfg", "# c\nMULTI one\nMULTI two\n- more\nNOVALUE\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  std::string out = dir_ + "/m.out";
  ASSERT_EQ(ACSaveFile(out.c_str(), 0), 1);
  // A continuation extends both the value and its remembered line, so it comes back joined as
  // "twomore". NOVALUE has no non-empty line; its empty text is written after the separating
  // blank.
  EXPECT_EQ(read(out), "# c\nMULTI one\nMULTI twomore\nNOVALUE \n");
  int set = ACNewTreeType();
  ASSERT_EQ(ACLoadFile(out.c_str(), 0, set, 0), 1);
  EXPECT_STREQ(ACGetValueRaw("MULTI", set), "twomore");
}

TEST_F(CfgFile, LinesLongerThanAPiece) {
  RUN_ALONE();
  std::string value(3000, 'v');
  value[1022] = ' ';  // a blank where the first piece ends is kept
  std::string comment = "#" + std::string(1500, 'c');
  // The BIG line is 3005 bytes with its newline and arrives in pieces of 1023, 1023 and 959. The
  // comment also spans two pieces; taken as a line, its second piece would become a setting.
  std::string f = write("p.cfg", comment + "\nBIG " + value + "\nAFTER 1\n");
  ASSERT_EQ(ACLoadFile(f.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(std::string(ACGetValueRaw("BIG", 0)), value);
  EXPECT_EQ(std::string(ACGetValueComment("BIG", 0)), comment);
  EXPECT_STREQ(ACGetValueRaw("AFTER", 0), "1");
}

}  // namespace
