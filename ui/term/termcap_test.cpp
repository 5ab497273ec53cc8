// The terminal description reader: entries, chains, capabilities, padding
// and cursor addressing.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "zakterm/termcap.h"
#include "zakterm/uivars.h"

namespace {

// A description file of its own for each test, named by A_TERMCAP.
class Termcap : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/termcapXXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
    setenv("A_TERMCAP", path_.c_str(), 1);
    memset(entry_, 'x', sizeof entry_);
  }
  void TearDown() override {
    unlink(path_.c_str());
    unsetenv("A_TERMCAP");
  }
  void write(const std::string &text) {
    FILE *f = fopen(path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
  int get(const char *name) { return A_tgetent(entry_, name); }
  // One byte past the room and terminator, to see that nothing is written
  // there.
  char entry_[A_TERMCAP_ENTRY_SIZE + 2];
  std::string path_;
};

const char kBaseAndWide[] =
    "# two entries\n"
    "base|basic:cm=\\E[%i%d;%dH:\n"
    "wide:li#30:tc=base\n";

TEST_F(Termcap, ChainedEntryTakesItsTargetWithoutTheNames) {
  write(kBaseAndWide);
  EXPECT_EQ(get("wide"), 1);
  EXPECT_STREQ(entry_, "wide:li#30:cm=\\E[%i%d;%dH:");
  char area[64];
  char *p = area;
  EXPECT_STREQ(A_tgetstr("cm", &p), "\x1b[%i%d;%dH");
  EXPECT_EQ(p, area + strlen("\x1b[%i%d;%dH") + 1);
  EXPECT_EQ(A_tgetnum("li"), 30);
  // Either name of the first entry finds it; a part of a name does not.
  EXPECT_EQ(get("basic"), 1);
  EXPECT_STREQ(entry_, "base|basic:cm=\\E[%i%d;%dH:");
  EXPECT_EQ(get("bas"), 0);
  EXPECT_EQ(get("Base"), 0);
}

TEST_F(Termcap, MissingFileEntryAndChainTargetAreReported) {
  write("t1:co#80:tc=nothere\nt2:co#80:\n");
  EXPECT_EQ(get("t1"), 0);
  EXPECT_STREQ(Aui_w_errmsg(), ("Can't find entry for 't1' in '" + path_ + "'").c_str());
  EXPECT_EQ(get("t3"), 0);
  EXPECT_STREQ(Aui_w_errmsg(), ("Can't find entry for 't3' in '" + path_ + "'").c_str());
  setenv("A_TERMCAP", "/nonexistent/a_termcap", 1);
  EXPECT_EQ(get("t2"), -1);
  EXPECT_STREQ(Aui_w_errmsg(), "Can't open '/nonexistent/a_termcap'");
  // The buffer is the current entry even then.
  EXPECT_EQ(A_tgetnum("co"), -1);
}

TEST_F(Termcap, ChainsThatComeBackEndAsAMissingTarget) {
  struct Case {
    const char *file;
    const char *name;
  };
  const Case kCases[] = {
      {"self:co#80:tc=self\n", "self"},
      {"one:co#80:tc=two\ntwo:li#24:tc=one\n", "one"},
      {"one:tc=two\ntwo:tc=three\nthree|other:tc=other\n", "one"},  // one entry, two names
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.file);
    write(c.file);
    const char *name = c.name;
    EXPECT_EQ(get(name), 0);
    EXPECT_NE(strstr(Aui_w_errmsg(), (std::string("'") + name + "'").c_str()), nullptr);
    EXPECT_EQ(entry_[A_TERMCAP_ENTRY_SIZE + 1], 'x');
  }
}

TEST_F(Termcap, ChainOfThreeIsFollowed) {
  write("a:aa=1:tc=b\nb:bb=2:tc=c\nc|cc:ccc#3:\n");
  EXPECT_EQ(get("a"), 1);
  EXPECT_STREQ(entry_, "a:aa=1:bb=2:ccc#3:");
}

TEST_F(Termcap, ContinuationsCommentsAndSkippedLines) {
  write(
      "other:\\\n"
      "\t:co#1:\n"
      ":orphan:\\\n"
      ":more:\n"
      "\n"
      "t|term:\\\n"
      "# a comment inside the entry\n"
      "\t:co#132:\\\n"
      "\n"
      "\t:li#43:\n"
      "after:co#2:\n");
  EXPECT_EQ(get("term"), 1);
  EXPECT_STREQ(entry_, "t|term:\t:co#132:\t:li#43:");
  EXPECT_EQ(A_tgetnum("co"), 132);
  EXPECT_EQ(A_tgetnum("li"), 43);
  EXPECT_EQ(get("orphan"), 0);
  EXPECT_EQ(get("more"), 0);
  EXPECT_EQ(get("after"), 1);
}

TEST_F(Termcap, RoomKeepsWholeLinesAndNothingPastIt) {
  // 40 continuation lines of 100 characters: only 20 fit in 2048.
  std::string file = "big:\\\n";
  for (int i = 0; i < 40; ++i) {
    char field[8];
    snprintf(field, sizeof field, "f%02d=", i);
    file += field + std::string(95, 'a') + ":\\\n";
  }
  file += "end#1:\n";
  write(file);
  EXPECT_EQ(get("big"), 1);
  const size_t length = strlen(entry_);
  EXPECT_LE(length, static_cast<size_t>(A_TERMCAP_ENTRY_SIZE));
  EXPECT_EQ((length - 4) % 100, 0u);  // whole lines only
  EXPECT_EQ(length, 4u + 20 * 100);
  EXPECT_EQ(entry_[A_TERMCAP_ENTRY_SIZE + 1], 'x');
  EXPECT_EQ(A_tgetnum("end"), -1);

  // A chained target gets what is left plus the room of the replaced
  // field: 2048 - 2005 here, which holds its names and one more line.
  std::string chained = "head:\\\n";
  for (int i = 0; i < 20; ++i) chained += std::string(99, 'h') + ":\\\n";
  chained += "tc=tail\ntail:\\\nx=12345:\\\nyz=" + std::string(40, 'y') + ":\n";
  write(chained);
  EXPECT_EQ(get("head"), 1);
  EXPECT_EQ(strlen(entry_), 2005u + 8);
  EXPECT_STREQ(entry_ + 2005, "x=12345:");
  EXPECT_EQ(entry_[A_TERMCAP_ENTRY_SIZE + 1], 'x');
}

TEST_F(Termcap, LongPhysicalLinesAreReadInPieces) {
  // A line of 300 characters: its second piece is a line of its own, which
  // here begins an entry named by the rest of the line.
  std::string file = "long:" + std::string(249, 'a') + "next:co#5:\n";
  write(file);
  EXPECT_EQ(get("long"), 1);
  EXPECT_EQ(strlen(entry_), 254u);
  EXPECT_EQ(get("next"), 1);
  EXPECT_STREQ(entry_, "next:co#5:");
}

TEST_F(Termcap, CapabilityLookupTakesTheFirstFieldThatBeginsWithTheName) {
  write("t:is1=a:is=b:kb@:co#:cx=x:ce=\\E[K:kb=z:\n");
  ASSERT_EQ(get("t"), 1);
  char area[64];
  char *p = area;
  EXPECT_EQ(A_tgetstr("is", &p), nullptr);  // is1 comes first
  EXPECT_EQ(p, area);
  EXPECT_EQ(area[0], '\0');
  EXPECT_STREQ(A_tgetstr("is1", &p), "a");
  EXPECT_EQ(A_tgetflag("kb"), 0);
  EXPECT_EQ(A_tgetflag("ce"), 1);
  EXPECT_EQ(A_tgetflag("zz"), 0);
  EXPECT_EQ(A_tgetnum("co"), 0);
  EXPECT_EQ(A_tgetnum("cx"), -1);
  EXPECT_EQ(A_tgetnum("ce"), -1);
  EXPECT_EQ(A_tgetnum("zz"), -1);
  write("t:co=x:\n");
  ASSERT_EQ(get("t"), 1);
  EXPECT_EQ(A_tgetnum("co"), -1);
  EXPECT_EQ(A_tgetflag("co"), 1);
}

TEST_F(Termcap, StringValuesDecode) {
  struct Case {
    const char *field;
    const char *decoded;
  };
  const Case kCases[] = {
      {"\\E\\e", "\x1b\x1b"},
      {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
      {"\\033[H", "\x1b[H"},
      {"\\0", "\x80"},           // a zero byte would end the text
      {"\\1019", "A9"},          // three digits at most
      {"\\18", "\x10"},          // later digits may be 8 or 9
      {"\\:\\\\\\^x", ":\\^x"},  // a backslash keeps what follows
      {"^[^A^?", "\x1b\x01\xff"},
      {"a\\:b:c=1", "a:b"},      // the value ends at a plain colon
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.field);
    write(std::string("t:st=") + c.field + ":\n");
    ASSERT_EQ(get("t"), 1);
    char area[64];
    char *p = area;
    EXPECT_STREQ(A_tgetstr("st", &p), c.decoded);
  }
}

TEST_F(Termcap, TerminalNameFromTheEnvironment) {
  setenv("A_TERM", "abcdefghijklmnopqrst", 1);  // 20 characters
  setenv("TERM", "vt100", 1);
  EXPECT_STREQ(A_getTERM(), "abcdefghijklmnopqr");
  unsetenv("A_TERM");
  EXPECT_STREQ(A_getTERM(), "vt100");
  unsetenv("TERM");
  EXPECT_EQ(A_getTERM(), nullptr);
  EXPECT_STREQ(Aui_w_errmsg(), "TERM not set in environment");
  // The cut name is the one looked up.
  write("abcdefghijklmnopqr:co#9:\n");
  setenv("A_TERM", "abcdefghijklmnopqrst", 1);
  EXPECT_EQ(A_tgetent(entry_, A_getTERM()), 1);
  EXPECT_EQ(A_tgetnum("co"), 9);
  unsetenv("A_TERM");
}

std::string g_sent;
int collect(int c) {
  g_sent += static_cast<char>(c);
  return c;
}

TEST(Tputs, PaddingIsSkippedAndTheRestSentByteByByte) {
  struct Case {
    const char *string;
    const char *sent;
  };
  const Case kCases[] = {
      {"20*\x1b[H", "\x1b[H"},
      {"3.5\x1b", ".5\x1b"},  // a decimal point is not padding
      {"50", ""},
      {"7*", ""},
      {"\x1b[2J", "\x1b[2J"},
      {"**", "**"},
      {"", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.string);
    g_sent.clear();
    A_tputs(c.string, 1, collect);
    EXPECT_EQ(g_sent, c.sent);
  }
  g_sent.clear();
  A_tputs(nullptr, 1, collect);
  EXPECT_EQ(g_sent, "");
}

TEST(Tgoto, ParametersFillTheCursorAddress) {
  char up[] = "^";
  char bc[] = "<";
  A_UP = up;
  A_BC = bc;
  struct Case {
    const char *string;
    int column, line;
    std::string result;
  };
  const Case kCases[] = {
      {"\x1b[%i%d;%dH", 4, 9, "\x1b[10;5H"},
      {"%r%.%.", 0, 8, std::string("\x01\x0b") + "^^^<"},
      {"%.%.", 5, 9, std::string("\x0b\x05") + "^^"},   // line 9 becomes 11: two ups
      {"%x", 1, 1, "OOPS"},
      {"abc%", 1, 1, "OOPS"},
      {"", 1, 1, ""},
      {"%2,%3", 5, 7, "07,005"},
      {"%d%%", 1, 123, "123%"},
      {"%+ %+ ", 3, 2, "\x22\x23"},
      {"%>AB%d", 0, 70, "136"},
      {"%>AB%d", 0, 65, "65"},
      {"%n", 0, 35, "23"},
      {"%I%I", 1, 33, "!!\x20\x41"},
      {"%d%d%d", 1, 2, "OOPS"},   // no third parameter
      {"%i%.", 0, 7, std::string("\x0b") + "^^^"},  // 7 + 1 is 8, moved on to 11
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.string);
    EXPECT_EQ(std::string(A_tgoto(c.string, c.column, c.line)), c.result);
  }
  EXPECT_STREQ(A_tgoto(nullptr, 0, 0), "OOPS");
}

TEST(Tgoto, MissingMoveStringsAndResultsThatDoNotFit) {
  A_UP = nullptr;
  char bc[] = "\b";
  A_BC = bc;
  EXPECT_STREQ(A_tgoto("%.%.", 1, 0), "OOPS");  // the line needs "up"
  EXPECT_STREQ(A_tgoto("%.%.", 1, 1), "\x01\x01");
  char empty[] = "";
  A_BC = empty;
  EXPECT_STREQ(A_tgoto("%.%.", 0, 1), "OOPS");  // the column needs "bc"
  // 31 characters fit in the 32-byte result; 32 do not.
  const std::string fits(31, 'a');
  EXPECT_EQ(std::string(A_tgoto(fits.c_str(), 0, 0)), fits);
  const std::string too_long(32, 'a');
  EXPECT_STREQ(A_tgoto(too_long.c_str(), 0, 0), "OOPS");
  EXPECT_STREQ(A_tgoto((std::string(28, 'a') + "%d%d").c_str(), 100, 100), "OOPS");
  char up[] = "\x1b[A";
  A_UP = up;
  EXPECT_STREQ(A_tgoto((std::string(28, 'a') + "%.").c_str(), 0, 0), "OOPS");
}

}  // namespace
