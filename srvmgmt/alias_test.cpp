// The alias file: the keys and the built command line, both file forms and
// their round trips, reading a runtime command line, the list's reload,
// the move of a text file to XML, and the ownership check.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "server/include/srvadmin/srvadmin.h"
#include "srvmgmt/internal/alias.h"

namespace {

using srvalias::RclAliasEntry;
using Words = std::vector<std::string>;

// The brackets keep word boundaries visible: {"a b"} gives "[a b]" but {"a", "b"} gives "[a][b]",
// so comparing the strings compares the words.
std::string joined(const Words &w) {
  std::string s;
  for (const std::string &x : w) s += "[" + x + "]";
  return s;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// rather than the helper.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the text
// is in the file before the next line of a test runs.
void spit(const std::string &path, const std::string &text) {
  std::ofstream(path) << text;
}

// Each case gives one section, the words it must build and the program's index among them, -1
// without a program. In the payroll case Background gives b, Safe-Mode 2 gives ss and two
// libraries give yy; their values follow in order, and PAYMAIN lands at index 3. The letters
// follow a fixed order, whatever the order of the key lines.
TEST(AliasCommandLine, TextSectionsBuildTheirWords) {
  struct Case {
    const char *what;
    const char *section;
    Words words;
    int position;
  };
  // Expected words for 28 libraries: one option argument followed by l0.so to l25.so, then "-yy"
  // followed by the last two.
  std::string many = "[many]\n";
  Words many_words = {"-yyyyyyyyyyyyyyyyyyyyyyyyyy"};
  for (int i = 0; i < 26; ++i) {
    std::string w = "l";
    w += std::to_string(i);
    w += ".so";
    many_words.push_back(w);
  }
  many_words.push_back("-yy");
  many_words.push_back("l26.so");
  many_words.push_back("l27.so");
  // The text must be complete before the table is built, because the table keeps many.c_str(), and
  // growing the string could move its characters.
  for (int i = 0; i < 28; ++i) many += "Load-Library l" + std::to_string(i) + ".so\n";
  const Case kCases[] = {
      {"the payroll example",
       "[payroll]\ncobol_program PAYMAIN\nLoad-Library libx.so\nLoad-Library liby.so\nBackground\nSafe-Mode 2\n",
       {"-bssyy", "libx.so", "liby.so", "PAYMAIN"},
       3},
      {"Error-Extend: \"+e\" and the file stand for the letter e",
       "[x]\nError-File err.txt\nError-Extend\nCobol-Program P\n",
       {"+e", "err.txt", "P"},
       2},
      {"letters before and after \"+e\" keep their values beside them",
       "[x]\nConfiguration-File my.cfg\nError-File e.txt\nError-Extend\nLoad-Library a.so\nDebug\n",
       {"-c", "my.cfg", "+e", "e.txt", "-dy", "a.so"},
       -1},
      {"Error-Reopen doubles e",
       "[x]\nError-File e.txt\nError-Reopen\nCOBOL-PROGRAM P\nCobol-Argument a1\nCobol-Argument a2\n",
       {"-ee", "e.txt", "P", "a1", "a2"},
       2},
      {"every letter in its order with its value",
       "[x]\nSpaces-Zero\nDebug\nCreate-Core-File\nShow-Extended-Errors\nShow-Warnings\nCheck-Using\n"
       "Show-Configuration\nNo-Hangup\nCompress-Error-File\nCgi-Mode\nDebug-Script d.scr\n"
       "Keybuf-Script k.scr\nConfiguration-File c.cfg\nBackground\nCobol-Switches za\nSafe-Mode 9\n",
       {"-#bckrfghlnsuwxzd", "AZ", "c.cfg", "k.scr", "d.scr"},
       -1},
      {"the long options in their order, then the program",
       "[x]\nImport\nChar2GUI\nEmbedded-Configuration-File\nFree\nNo-Save-Debug\nCobol-Program P\n",
       {"--no-save-debug", "--free", "--embedded-config-file", "--char2gui", "-import", "P"},
       5},
      {"28 libraries: a second option argument carries the rest", many.c_str(), many_words, -1},
      {"separators, \"_\" for \"-\", unknown and lower-case-first keys",
       "[x]\n  working_directory = /w\nCOBOL_PROGRAM:=\t P1\nNo-Such-Key v\n", {"P1"}, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<RclAliasEntry> list = srvalias::parse_text(c.section);
    // An ASSERT, so that list[0] is not read when the section produced no entry.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(joined(list[0].words), joined(c.words));
    EXPECT_EQ(list[0].program_position, c.position);
  }
}

// "background" is ignored for its small first letter, whereas the text form accepts
// "cobol_program". Level -1 gives seven s, and level 9 in the table above gives one, which agrees
// with keeping the low three bits: -1 & 7 = 7 and 9 & 7 = 1.
TEST(AliasCommandLine, XmlKeysMustStartWithAnUpperCaseLetter) {
  RclAliasEntry e;
  srvalias::set_key(&e, "background", "");
  srvalias::set_key(&e, "COBOL-PROGRAM", "P");
  srvalias::set_key(&e, "Safe-Mode", "-1");
  srvalias::build_command_line(&e);
  EXPECT_EQ(joined(e.words), "[-sssssss][P]");
}

TEST(AliasTextForm, SwitchesAreWrittenBackAsLetters) {
  const auto list = srvalias::parse_text("[s]\nCobol-Switches ab3\n");
  ASSERT_EQ(list.size(), 1u);
  // A letter and a digit can name the same switch: a is bit 0, b is bit 1 and 3 is bit 3, which is
  // also d. That is why "ab3" comes back as "ABD".
  EXPECT_EQ(list[0].switches, 0x0Bu);  // switches 0, 1 and 3
  EXPECT_NE(srvalias::write_text(list).find("Cobol-Switches ABD\n"), std::string::npos);
}

TEST(AliasTextForm, CommentsSectionsAndTheWritersOrder) {
  const char *text =
      "Background\n"  // before any section: ignored
      "# first\n"
      "  # payroll runs\n"
      "[payroll]\n"
      "Working-Directory /srv/pay\n"
      "Safe-Mode 1\n"
      "Cobol-Program PAYMAIN\n"
      "Background\n"
      "# lost: a key line follows\n"
      "Debug\n"
      "[broken\n"  // opens nothing
      "Free\n"
      "\n"
      "[second]\n"
      "Cobol-Argument x y\n";
  const auto list = srvalias::parse_text(text);
  // "[broken" lacks its closing bracket and starts no section, so the Free after it still belongs
  // to payroll.
  ASSERT_EQ(list.size(), 2u);
  // Comment lines just above a section header become that section's comment, without their leading
  // blanks.
  EXPECT_EQ(list[0].comment, "# first\n# payroll runs\n");
  // The "# lost" comment was followed by a key line, so it is dropped and does not drift on to the
  // next section.
  EXPECT_FALSE(list[1].has_comment);
  // The value runs to the end of the line, so "x y" is one argument and not two.
  EXPECT_EQ(list[1].arguments, Words{"x y"});
  // Keys come out in alphabetical order, not in the order they were read, with an empty line
  // between sections.
  EXPECT_EQ(srvalias::write_text(list),
            "# first\n# payroll runs\n[payroll]\nBackground\nCobol-Program PAYMAIN\nDebug\nFree\n"
            "Safe-Mode 1\nWorking-Directory /srv/pay\n\n[second]\nCobol-Argument x y\n");
  // Written and read again, the text is the same.
  EXPECT_EQ(srvalias::write_text(srvalias::parse_text(srvalias::write_text(list))), srvalias::write_text(list));
}

TEST(AliasTextForm, OverlongLinesAreCutNotSplit) {
  const std::string text = "[x]\nCobol-Program " + std::string(1500, 'P') + "\n";
  const auto list = srvalias::parse_text(text);
  ASSERT_EQ(list.size(), 1u);
  // A line keeps 1023 characters, key included. "Cobol-Program " takes 14 of them, which leaves
  // 1009 of the 1500 letters.
  EXPECT_EQ(list[0].program.size(), 1023u - strlen("Cobol-Program "));
}

// Each command line is read into an entry and built again, so the expected words are the normal
// form, not always the input. "-SSB" becomes "-bss": small letters in the fixed order, with two s
// for level 2. In the "--bd" case "-x" follows the program and so stays an argument.
TEST(AliasCommandLine, RuntimeCommandLinesAreRead) {
  struct Case {
    const char *what;
    Words args;
    Words words;  // the built command line of the entry they make
  };
  const Case kCases[] = {
      {"letters with values, in order", {"-bcy", "c.cfg", "lib.so", "PROG", "a1"}, {"-bcy", "c.cfg", "lib.so", "PROG", "a1"}},
      {"upper case as lower case, s raises the level", {"-SSB", "P"}, {"-bss", "P"}},
      {"\"+e\" sets Error-Extend", {"+e", "err.txt", "P"}, {"+e", "err.txt", "P"}},
      {"\"ee\" sets Error-Reopen", {"-ee", "err.txt", "P"}, {"-ee", "err.txt", "P"}},
      {"switches by letter and by digit", {"-#", "ab3", "-12"}, {"-#", "ABD"}},
      {"o skips its value, unknown letters are ignored", {"-oqv", "skipped", "P"}, {"P"}},
      {"the double-dash words and -import",
       {"--free", "--char2gui", "-import", "--no-save-debug", "--embedded-config-file", "P"},
       {"--no-save-debug", "--free", "--embedded-config-file", "--char2gui", "-import", "P"}},
      {"another double-dash word is read as letters", {"--bd", "P", "-x"}, {"-bd", "P", "-x"}},
      {"nothing but options", {"-l"}, {"-l"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The function takes writable char pointers. They point into copy, which must not grow or go
    // away while argv is in use.
    std::vector<std::string> copy = c.args;
    std::vector<char *> argv;
    for (std::string &s : copy) argv.push_back(s.data());
    RclAliasEntry e;
    srvalias::read_command_line(&e, static_cast<int>(argv.size()), argv.data());
    // Reading only fills in the entry's fields; words has its content after this call.
    srvalias::build_command_line(&e);
    EXPECT_EQ(joined(e.words), joined(c.words));
  }
}

// The alias file in a scratch directory, with the settings the servers
// register.
class AliasFile : public ::testing::Test {
 protected:
  // Runs once, ahead of the first SetUp(), which sets these variables and so needs them defined.
  static void SetUpTestSuite() {
    static const ACVarDef kVariables[] = {
        {"SERVER_ALIAS_FILE", AC_STRING256, 0, nullptr, 0, nullptr, 0},
        {"ALIAS_FILE_IS_XML", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    };
    ACInit();
    // The 2 is the number of rows in kVariables and must grow with the table.
    ACDefineVariables(kVariables, 2, 0);
  }
  // Gives each test its own directory, the XML setting switched on and an empty list, so no test
  // sees the aliases or settings of the one before.
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp() writes the final name over the X
    // characters.
    char name[] = "/tmp/srvalias.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ + "/zakrcl.ini";
    ACSetValueString("SERVER_ALIAS_FILE", 0, path_.c_str());
    ACSetValueBool("ALIAS_FILE_IS_XML", 0, 1);
    // Scratch files belong to whoever runs the test: the ownership check
    // has its own test, run as root.
    saved_bypass_ = bypass_security;
    if (geteuid() != 0) bypass_security = 1;
    // The alias list is shared by the whole process and outlives a single test.
    rcl_free_aliases();
  }
  void TearDown() override {
    rcl_free_aliases();
    // A test may change the flag itself, as the ownership test does, so the value from before
    // SetUp() is put back.
    bypass_security = saved_bypass_;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Looks an alias up through the C interface. A negative count gives the single word "(none)",
  // which keeps an unknown alias apart from one without words; a null directory gives the same
  // text.
  Words lookup(const char *name, int *position = nullptr, std::string *directory = nullptr) {
    char **v = nullptr;
    char *wd = nullptr;
    // Neither a valid index nor the -1 for no program, so a position that was not set shows up.
    int pos = -2;
    const int n = rcl_get_argv_from_alias(&v, &pos, &wd, name);
    Words w;
    for (int i = 0; i < n; ++i) w.push_back(v[i]);
    if (n >= 0) {
      // The vector must end with a null pointer after its n words, as argv does.
      EXPECT_EQ(v[n], nullptr);
    }
    if (position) *position = pos;
    if (directory) *directory = wd ? wd : "(none)";
    return n < 0 ? Words{"(none)"} : w;
  }
  std::string dir_, path_;
  int saved_bypass_ = 0;
};

// The small-letter key "cobol_program" and the unsorted keys differ from what the writer produces,
// so a test can tell whether the file was rewritten.
const char kPayroll[] =
    "# the payroll run\n[payroll]\ncobol_program PAYMAIN\nLoad-Library libx.so\nLoad-Library liby.so\n"
    "Background\nSafe-Mode 2\nWorking-Directory /srv/pay\n";

TEST_F(AliasFile, TextIsMovedAsideAndTheFileBecomesXmlThatLoadsBackEqual) {
  spit(path_, kPayroll);
  int position = 0;
  std::string directory;
  // The lookup itself loads the file and thereby converts it. Capitals still find "payroll", as
  // names are compared without regard to case.
  EXPECT_EQ(joined(lookup("PAYROLL", &position, &directory)), "[-bssyy][libx.so][liby.so][PAYMAIN]");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(directory, "/srv/pay");
  // The original text is kept under the file's name with its last character replaced by "~".
  EXPECT_EQ(slurp(dir_ + "/zakrcl.in~"), kPayroll);
  const std::string xml = slurp(path_);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"us-ascii\"?>", 0), 0u) << xml;
  EXPECT_NE(xml.find("<Aliases xmlns:rcl=\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<rcl:Alias-Name>payroll</rcl:Alias-Name>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<rcl:Safe-Mode>2</rcl:Safe-Mode>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<!--# the payroll run"), std::string::npos) << xml;
  // Taken before the list is freed. The text form serves to compare two lists, covering the fields
  // it writes in one string.
  const std::string as_text = srvalias::write_text(srvalias::alias_list().entries);
  // A fresh load of the XML file gives the same aliases.
  rcl_free_aliases();
  rcl_load_alias_file();
  EXPECT_EQ(srvalias::write_text(srvalias::alias_list().entries), as_text);
  // Loading a file that is already XML leaves its content as it was.
  EXPECT_EQ(slurp(path_), xml);
}

TEST_F(AliasFile, TextStaysTextWithoutXmlAndTwoLoadsReadOnce) {
  ACSetValueBool("ALIAS_FILE_IS_XML", 0, 0);
  spit(path_, kPayroll);
  // The counter belongs to the process, so only its growth means anything: two lookups and one
  // explicit load must add one read.
  const unsigned long before = srvalias::alias_file_reads();
  EXPECT_EQ(lookup("payroll").size(), 4u);
  EXPECT_EQ(lookup("Payroll").size(), 4u);
  rcl_load_alias_file();
  EXPECT_EQ(srvalias::alias_file_reads(), before + 1);
  EXPECT_EQ(access((dir_ + "/zakrcl.in~").c_str(), F_OK), -1);
  // With the XML setting off the file is still rewritten in the writer's order and spelling, but
  // in place and without a "~" copy.
  EXPECT_EQ(slurp(path_), "# the payroll run\n[payroll]\nBackground\nCobol-Program PAYMAIN\n"
                          "Load-Library libx.so\nLoad-Library liby.so\nSafe-Mode 2\nWorking-Directory /srv/pay\n");
  EXPECT_EQ(joined(lookup("nosuch")), "[(none)]");
  EXPECT_EQ(rcl_get_argv_from_alias(nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(rcl_get_argv_from_alias(nullptr, nullptr, nullptr, ""), -1);
  // A change of the file is read on the next lookup.
  struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  spit(path_, "[other]\nCobol-Program O\n");
  // Moves the modification time ten seconds ahead, so the change is noticed even when both writes
  // fall within the same second. UTIME_OMIT leaves the access time alone.
  utimensat(AT_FDCWD, path_.c_str(), later, 0);
  EXPECT_EQ(joined(lookup("other")), "[O]");
  // A reload replaces the list and does not merge into it, so the earlier alias is gone.
  EXPECT_EQ(joined(lookup("payroll")), "[(none)]");
}

TEST_F(AliasFile, AddReplaceRemoveAndNamesGoThroughTheFile) {
  std::vector<std::string> args = {"-bc", "my.cfg", "PROG", "x"};
  std::vector<char *> argv;
  for (std::string &s : args) argv.push_back(s.data());
  EXPECT_EQ(rcl_add_alias_entry("first", "/w1", 4, argv.data()), 0);  // no file yet: made
  // Skipping two pointers with a count of 1 passes just "PROG".
  EXPECT_EQ(rcl_add_alias_entry("second", "", 1, argv.data() + 2), 0);
  EXPECT_EQ(rcl_add_alias_entry("FIRST", "/w2", 1, argv.data() + 2), 0);  // replaced in its place
  // Dropping the list forces the next lookup to read the file, which shows that the adds were
  // written and not merely held in memory.
  rcl_free_aliases();
  std::string directory;
  int position = 0;
  EXPECT_EQ(joined(lookup("first", &position, &directory)), "[PROG]");
  EXPECT_EQ(directory, "/w2");
  EXPECT_EQ(position, 0);
  lookup("second", nullptr, &directory);
  // An empty directory comes back as a null pointer, not as an empty string.
  EXPECT_EQ(directory, "(none)");
  AHandle names = get_alias_names();
  ASSERT_NE(names, 0u);
  EXPECT_EQ(AStringCountNSStrings(names), 2);
  // The replaced alias keeps its first place but takes the spelling of the latest add.
  EXPECT_STREQ(AStringGetNSPiece(names, 0), "FIRST");
  EXPECT_STREQ(AStringGetNSPiece(names, 1), "second");
  // The caller owns the string of names and has to release it.
  ASTRINGDelete(names, __FILE__, __LINE__);
  remove_alias("First");
  // Removing an unknown name must leave the other aliases as they are.
  remove_alias("nosuch");
  rcl_free_aliases();
  EXPECT_EQ(joined(lookup("first")), "[(none)]");
  EXPECT_EQ(joined(lookup("second")), "[PROG]");
}

TEST_F(AliasFile, WithoutAFileSettingNothingLoadsAndAddGivesTwo) {
  ACSetValueString("SERVER_ALIAS_FILE", 0, "");
  EXPECT_EQ(joined(lookup("payroll")), "[(none)]");
  char prog[] = "P";
  char *argv[] = {prog};
  // Failure is reported through a nonzero result, which the dialogue prints as its error number.
  EXPECT_EQ(rcl_add_alias_entry("a", "", 1, argv), 2);
}

TEST_F(AliasFile, AnXmlFileWithAnotherRootGivesNoAliasesAndIsWrittenBack) {
  spit(path_, "<?xml version=\"1.0\"?><Other><Alias><rcl:Cobol-Program>P</rcl:Cobol-Program></Alias></Other>");
  EXPECT_EQ(joined(lookup("Alias")), "[(none)]");
  EXPECT_NE(slurp(path_).find("<Aliases"), std::string::npos);
  // The "~" copy is made when text is turned into XML; this file was XML already, so there is none
  // even though it was rewritten.
  EXPECT_EQ(access((dir_ + "/zakrcl.in~").c_str(), F_OK), -1);
}

TEST_F(AliasFile, XmlElementNamesTheAliasUntilAliasNameDoes) {
  spit(path_,
       "<?xml version=\"1.0\"?>\n<Aliases xmlns:rcl=\"x\">\n"
       "  <Alias><!-- one --><rcl:Alias-Name>one</rcl:Alias-Name><RCL:Background/>"
       "<rcl:Cobol-Program>P1</rcl:Cobol-Program></Alias>\n"
       "  <two><rcl:Cobol-Program>P2</rcl:Cobol-Program><rcl:Cobol-Argument>a &amp; b</rcl:Cobol-Argument></two>\n"
       "</Aliases>\n");
  // Here Alias-Name supplies the name in place of the element's own, and the "RCL:" prefix is
  // accepted in capitals too.
  EXPECT_EQ(joined(lookup("one")), "[-b][P1]");
  // Without an Alias-Name the element's name "two" is the alias. The entity is decoded, and "a &
  // b" stays one argument.
  EXPECT_EQ(joined(lookup("two")), "[P2][a & b]");
  EXPECT_EQ(srvalias::find_alias("one")->comment, " one ");
  // The ampersand is escaped again when the file is written back.
  EXPECT_NE(slurp(path_).find("&amp;"), std::string::npos);
}

TEST_F(AliasFile, AFileOthersCanWriteIsNotLoaded) {
  // A file made by another user would fail the ownership half of the check, so the mode alone
  // could not be tested.
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the file must be root's";
  spit(path_, kPayroll);
  ASSERT_EQ(chmod(path_.c_str(), 0664), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(joined(lookup("payroll")), "[(none)]");
  // The second lookup is refused as well, but the exact comparison below allows the message only
  // once.
  EXPECT_EQ(joined(lookup("payroll")), "[(none)]");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Alias file '" + path_ + "' is not owned by root or is writable by others: not loaded\n");
  EXPECT_EQ(slurp(path_), kPayroll);  // left alone
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  // From here the same kind of file must load, although 0666 lets everyone write it. TearDown()
  // restores the flag.
  bypass_security = 1;
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  EXPECT_EQ(lookup("payroll").size(), 4u);  // bypass mode loads it
}

}  // namespace
