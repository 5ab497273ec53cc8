// The terminal backend on a pseudo-terminal: start-up, cell and cursor
// output, attributes, erasing, scrolling, the output buffer and the modes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/lstream.h"
#include "support/stdlib/internal/run_alone.h"
#include "ui/internal/canvas.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/uicfg.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "ui/term/internal/termbase.h"
#include "ui/internal/testterminal.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// Lines of the file hold at most 254 characters: the entry goes on on a
// continuation line. Readable strings, so that the expected output reads as what it does; the
// relative moves are one character each, shorter than an address.
const char kDescriptions[] =
    "t-base|test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:dl=<dl>:al=<al>:up=U:nd=R:"
    "do=D:bc=L:ec=<ec%d>:ve=<ve>:vi=<vi>:vs=<vs>:HI=<HI>:LO=<LO>:UL=<UL>:BL=<BL>:\\\n"
    "\t:C1=<f0>:C2=<f1>:C3=<f2>:C4=<f3>:C5=<f4>:C6=<f5>:C7=<f6>:C8=<f7>:"
    "B1=<b0>:B2=<b1>:B3=<b2>:B4=<b3>:B5=<b4>:B6=<b5>:B7=<b6>:B8=<b7>:NS:li#24:co#80:\n"
    "t-nons|without a safe corner:NS@:tc=t-base\n"
    "t-nodl|without line delete:dl@:al@:tc=t-base\n"
    "t-ac|clears in colour:AC:tc=t-base\n"
    "t-oops|broken template:AT=<%[:tc=t-base\n"
    "t-at|template:AT=<%[0?H1?U2]%[0B]>:tc=t-base\n"
    "t-noce|no clear to the end:cm=<%d,%d>:cl=<cl>:\n"
    "t-init|start-up strings:is=<is>:is1=<is1>:is2=<is2>:tc=t-base\n"
    "t-mono|monochrome:cm=<%d,%d>:cl=<cl>:ce=<ce>:HI=<HI>:LO=<LO>:RV=<RV>:UL=<UL>:BL=<BL>:"
    "RB=<RB>:RU=<RU>:NS:\n"
    "t-cookie|attributes take a cell:sg#1:cm=<%d,%d>:cl=<cl>:ce=<ce>:HI=<HI>:LO=<LO>:RV=<RV>:"
    "RA=<RA>:NM=<NM>:NS:\n"
    "t-gm|graphics:GO=<GO>:GF=<GF>:GM=abcdefghijklm:GA:GX:tc=t-base\n"
    "t-xr|blank before clear:XR:tc=t-base\n"
    "t-vb|blanks show their attribute:VB:tc=t-base\n"
    "t-wide|more abilities:W3=<W3>:W8=<W8>:EP=<EP>:DP=<DP>:DI=<DI>:RV=<RV>:tc=t-base\n";

constexpr int kNormal = 15;  // white on black, high intensity: the default without DL

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescriptions, nullptr));
    unsetenv("V23_GRAPHICS_CHARACTERS");
    ASSERT_EQ(tcgetattr(terminal_.slave(), &before_), 0);
  }
  void TearDown() override {
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  void start(const char *term, int mode = 1) {
    setenv("TERM", term, 1);
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    WscreenMgrMode = static_cast<short>(mode);
    Wdefault_main();
    // Making the main window forgets what the terminal shows: the next
    // attribute is sent whole. Start from the normal one.
    Wsend_attr(kNormal, false);
    drain();
  }
  // What reached the terminal since the last call.
  std::string drain() {
    Wflush();
    return peek();
  }
  // What reached the terminal, without a flush.
  std::string peek() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(terminal_.master(), buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  static void put(int line, int column, const char *text, int attribute) {
    for (int i = 0; text[i]; ++i)
      Wabs_putchar(static_cast<unsigned char>(text[i]), attribute, line, column + i);
  }
  // Through the canvas, as the window part writes.
  static void map(int line, int column, const char *text) {
    for (int i = 0; text[i]; ++i) {
      const int64_t c = static_cast<unsigned char>(text[i]);
      const unsigned char a = kNormal;
      wb_set_map(&c, &a, line, column + i, 1, 1);
    }
  }
  static int64_t cell(int line, int column) {
    int64_t c = 0;
    unsigned char a = 0;
    Wabs_get_map(&c, &a, line, column, 1, 1);
    return c;
  }
  TestTerminal terminal_;
  struct termios before_;
};

// ---- Start-up ----

TEST_F(Screen, StartUpFailuresGiveTheirCodeAndText) {
  struct Case {
    const char *term;  // null: TERM unset
    const char *file;  // null: the fixture's file
    int code;
    const char *text;
  };
  const Case kCases[] = {
      {nullptr, nullptr, 1, "TERM not set in environment"},
      {"t-base", "/nonexistent/a_termcap", 2, "Can't open '/nonexistent/a_termcap'"},
      {"zz", nullptr, 3, "Can't find entry for 'zz' in '"},
      {"t-noce", nullptr, 4, "Missing required termcap function `ce' in entry for `t-noce'"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    if (c.term) setenv("TERM", c.term, 1);
    else unsetenv("TERM");
    setenv("A_TERMCAP", c.file ? c.file : terminal_.termcap().c_str(), 1);
    Aui_w_errmsg()[0] = '\0';
    EXPECT_EQ(w_init(""), c.code);
    EXPECT_NE(strstr(Aui_w_errmsg(), c.text), nullptr) << Aui_w_errmsg();
    EXPECT_EQ(*Aui_w_initialized(), 0);
  }
}

TEST_F(Screen, StartSendsTheInitStringsInOrderAndASecondStartIsRefused) {
  setenv("TERM", "t-init", 1);
  ASSERT_EQ(w_init(""), 0);
  EXPECT_EQ(drain(), "<is><is1><is2>");
  EXPECT_EQ(w_init(""), -1);
  EXPECT_EQ(drain(), "");
}

TEST_F(Screen, CapabilitiesBeyondTheStoreCountAsMissing) {
  // "cm" (198 bytes with its terminator) and "cl" (191) fill 389 bytes of
  // the 400-byte store; the required "ce" (17) no longer fits.
  std::string entry = "t-long:cm=<%d,%d>" + std::string(190, 'x') + ":\\\n\t:cl=" +
                      std::string(190, 'y') + ":\\\n\t:ce=<ce-long-string>:\n";
  FILE *f = fopen(terminal_.termcap().c_str(), "a");
  ASSERT_NE(f, nullptr);
  fputs(entry.c_str(), f);
  // A template longer than its 48-byte buffer is not used.
  fputs(("t-longat:AT=" + std::string(60, 'z') + ":tc=t-base\n").c_str(), f);
  fclose(f);
  setenv("TERM", "t-long", 1);
  EXPECT_EQ(w_init(""), 4);
  EXPECT_STREQ(Aui_w_errmsg(), "Missing required termcap function `ce' in entry for `t-long'");
  setenv("TERM", "t-longat", 1);
  ASSERT_EQ(w_init(""), 0);
  EXPECT_FALSE(Wterm.has_at);
}

TEST_F(Screen, ModesAfterStartAndTheOldOnesAfterExit) {
  start("t-base");
  struct termios t;
  ASSERT_EQ(tcgetattr(terminal_.slave(), &t), 0);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_FALSE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_FALSE(t.c_iflag & ICRNL);
  EXPECT_FALSE(t.c_oflag & ONLCR);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 1);
  // Taking the terminal again while it is in screen mode keeps the
  // settings to give back.
  w_set_term();
  w_exit(1);
  ASSERT_EQ(tcgetattr(terminal_.slave(), &t), 0);
  EXPECT_EQ(t.c_lflag, before_.c_lflag);
  EXPECT_EQ(t.c_iflag, before_.c_iflag);
  EXPECT_EQ(t.c_oflag, before_.c_oflag);
  EXPECT_EQ(memcmp(t.c_cc, before_.c_cc, sizeof t.c_cc), 0);
}

TEST_F(Screen, ScreenSizeFromTheWindowThenLinesAndColumnsThenTheEntry) {
  struct Case {
    const char *lines, *columns;
    unsigned short window_rows, window_columns;
    int want_lines, want_columns;
  };
  const Case kCases[] = {
      {nullptr, nullptr, 40, 100, 40, 100},
      {"30", nullptr, 40, 100, 30, 100},
      {nullptr, "90", 40, 100, 40, 90},
      {"0", "-1", 0, 0, 24, 80},  // nothing usable: the entry's li and co
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.want_lines) + "x" + std::to_string(c.want_columns));
    struct winsize size = {c.window_rows, c.window_columns, 0, 0};
    ioctl(terminal_.master(), TIOCSWINSZ, &size);
    if (c.lines) setenv("LINES", c.lines, 1);
    else unsetenv("LINES");
    if (c.columns) setenv("COLUMNS", c.columns, 1);
    else unsetenv("COLUMNS");
    start("t-base");
    EXPECT_EQ(*Aui_wb_height(), c.want_lines);
    EXPECT_EQ(*Aui_wb_width(), c.want_columns);
    EXPECT_GE(Wterm.stride, c.want_columns > 132 ? c.want_columns : 132);
    EXPECT_GE(Wterm.lines, c.want_lines > 25 ? c.want_lines : 25);
    w_exit(0);
  }
}

TEST_F(Screen, ASecondStartDefinesTheSettingsAgain) {
  RUN_ALONE();
  start("t-base");
  EXPECT_EQ(ACGetValueBool("WRAP", 0), 1);
  w_exit(0);
  start("t-base");
  EXPECT_EQ(ACGetValueBool("WRAP", 0), 1);
  EXPECT_EQ(ACGetValueShort("FAST_ESCAPE", 0), 25);
  EXPECT_STREQ(ACGetValueString("XTERM_PROGRAM", 0), "xterm");
}

// ---- Cells and the cursor ----

TEST_F(Screen, ModeOneResendsAnUnchangedCellAndAddressesEveryMove) {
  start("t-base", 1);
  put(5, 10, "AB", kNormal);
  EXPECT_EQ(drain(), "<5,10>AB");
  put(5, 10, "A", kNormal);
  EXPECT_EQ(drain(), "<5,10>A");
  put(5, 13, "C", kNormal);  // one cell further: still addressed
  EXPECT_EQ(drain(), "<5,13>C");
}

TEST_F(Screen, ModeZeroSkipsUnchangedCellsAndMovesRelatively) {
  start("t-base", 0);
  put(5, 10, "ABCDEF", kNormal);
  EXPECT_EQ(drain(), "<5,10>ABCDEF");
  put(5, 10, "A", kNormal);
  EXPECT_EQ(drain(), "");
  struct Case {
    int from_column, line, column;
    const char *want;
  };
  // The cursor stands after the cell written at from_column of line 5.
  const Case kCases[] = {
      {10, 5, 14, "BCDX"},         // three stored characters written again
      {10, 5, 0, "\rX"},           // column 0: a carriage return
      {12, 5, 10, "LLLX"},
      {10, 3, 11, "UUX"},
      {10, 7, 11, "DDX"},
      {10, 20, 11, "<20,11>X"},    // farther than 7 lines: addressed
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    put(5, c.from_column, "\x01", kNormal);  // a blank: moves the cursor there
    drain();
    Wabs_putchar('X', kNormal, c.line, c.column);
    EXPECT_EQ(drain(), c.want);
    put(c.line, c.column, " ", kNormal);  // put the line back as it was
    put(5, 10, "ABCDEF", kNormal);
    drain();
  }
}

TEST_F(Screen, CharactersOfAnotherAttributeAreNotWrittenAgainToMoveRight) {
  start("t-base", 0);
  put(5, 10, "ABC", 0x17);
  put(5, 20, "Z", kNormal);
  drain();
  Wabs_putchar(' ', kNormal, 5, 9);
  drain();
  Wabs_putchar('X', kNormal, 5, 13);
  EXPECT_EQ(drain(), "RRRX");
}

TEST_F(Screen, TheBottomRightCellIsWrittenOnlyWithASafeCorner) {
  start("t-nons");
  const int64_t before = cell(23, 79);
  Wabs_putchar('Z', kNormal, 23, 79);
  EXPECT_EQ(drain(), "");
  EXPECT_EQ(cell(23, 79), before);
  w_exit(0);
  start("t-base");
  Wabs_putchar('Z', kNormal, 23, 79);
  EXPECT_EQ(drain(), "<23,79>Z");
  EXPECT_EQ(cell(23, 79), 'Z');
}

// ---- Attributes ----

TEST_F(Screen, AttributeOutputOfColourTerminals) {
  struct Case {
    const char *term;
    int attribute;
    const char *want;  // after the cursor address
  };
  const Case kCases[] = {
      // Another intensity: the reset, then both colours.
      {"t-base", 0x14, "<LO><f4><b1>X"},
      // Same intensity, only the foreground changed.
      {"t-base", 0x0C, "<f4>X"},
      // Foreground equal to background: blanks in place of the text.
      {"t-base", 0x44, "<LO><f7><b4> "},
      {"t-base", 0x80, "<LO><BL><f7><b0>X"},
      {"t-base", 0x87 | 8, "<UL>X"},
      {"t-oops", 0x14, "OOPSX"},
      // "<", then a byte of '0' with 1 for high intensity and 2 for
      // underline, then '0' ORed with the background string's first
      // character '<', then ">".
      {"t-at", 0x8C, "<3<>X"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    start(c.term);
    Wabs_putchar('X', c.attribute, 2, 2);
    EXPECT_EQ(drain(), std::string("<2,2>") + c.want);
    w_exit(0);
    drain();
  }
}

TEST_F(Screen, EncodeAndDecodeAttributes) {
  start("t-base");
  struct Case {
    int flags, byte, back;
  };
  const Case kCases[] = {
      {0x07, 0x07, 0x07},
      {0x1F, 0x1F, 0x1F},
      {0x107, 0x80, 0x107},  // blink
      {0x10F, 0x88, 0x10F},  // blink, high intensity
      {0x170, 0xF7, 0x170},  // blink with foreground 0: reverse blink
      {0x217, 0x97, 0x217},  // underline
      {0x277, 0x77, 0x77},   // no underline on white on white
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(wb_encode_attr(c.flags), c.byte);
    EXPECT_EQ(wb_decode_attr(c.byte), c.back);
  }
}

// ---- Erasing and scrolling ----

TEST_F(Screen, WholeScreenEraseIsOneClearUnlessTheBackgroundHasAColour) {
  start("t-base");
  wb_erase(0, 0, 24, 80, kNormal);
  EXPECT_EQ(drain(), "<cl>");
  const std::string blue = drain() + "";
  wb_erase(0, 0, 24, 80, 0x1F);
  const std::string out = drain();
  EXPECT_EQ(out.find("<cl>"), std::string::npos);
  EXPECT_NE(out.find("<b1>"), std::string::npos);
  EXPECT_EQ(cell(10, 10), ' ');
  w_exit(0);
  start("t-ac");
  wb_erase(0, 0, 24, 80, 0x1F);
  EXPECT_EQ(drain(), "<b1><cl>");  // white stays, the background changes
}

TEST_F(Screen, BlankRunsBecomeClearToEndOrEraseCharacters) {
  start("t-base");
  put(4, 10, "abcdefghijklmnop", kNormal);
  put(4, 40, "keep", kNormal);
  drain();
  std::vector<int64_t> blanks(40, ' ');
  std::vector<unsigned char> attrs(40, kNormal);
  // Up to the right edge: blanks there already, so "ce".
  wb_set_map(blanks.data(), attrs.data(), 4, 44, 30, 1);
  drain();
  wb_set_map(blanks.data(), attrs.data(), 4, 10, 8, 1);
  EXPECT_EQ(drain(), "<4,10><ec8>");
  wb_set_map(blanks.data(), attrs.data(), 4, 40, 40, 1);
  EXPECT_EQ(drain(), "<4,40><ce>");
}

TEST_F(Screen, ScrollingUpFromALineSendsDeleteLine) {
  start("t-base");
  for (int l = 0; l < 24; ++l) put(l, 0, std::string(1, static_cast<char>('a' + l)).c_str(), kNormal);
  drain();
  wb_scroll(2, 0, 22, 80, 0, 3, kNormal);
  EXPECT_EQ(drain(), "<2,0><dl><dl><dl>");
  EXPECT_EQ(cell(2, 0), 'f');
  EXPECT_EQ(cell(20, 0), 'x');
  EXPECT_EQ(cell(21, 0), ' ');
  EXPECT_EQ(cell(23, 0), ' ');
  wb_scroll(0, 0, 24, 80, 0, 3, kNormal);
  EXPECT_EQ(drain(), "<23,0>\r\n\r\n\r\n");
  EXPECT_EQ(cell(0, 0), 'g');  // line 3 after the first scroll
}

TEST_F(Screen, WithoutDeleteLineScrollsByCopying) {
  start("t-nodl");
  for (int l = 0; l < 24; ++l) map(l, 0, std::string(1, static_cast<char>('a' + l)).c_str());
  drain();
  wb_scroll(2, 0, 22, 80, 0, 3, kNormal);
  const std::string out = drain();
  EXPECT_EQ(out.find("<dl>"), std::string::npos);
  for (int l = 2; l < 21; ++l) EXPECT_EQ(cell(l, 0), 'a' + l + 3) << l;
  EXPECT_EQ(cell(21, 0), ' ');
  // And down again, from line 2.
  wb_scroll(2, 0, 22, 80, 1, 3, kNormal);
  drain();
  EXPECT_EQ(cell(5, 0), 'f');
  EXPECT_EQ(cell(2, 0), ' ');
}

TEST_F(Screen, CopyingScrollsAndErasesOfRowsWiderThanAThousandCells) {
  setenv("COLUMNS", "1200", 1);
  start("t-nodl");
  ASSERT_EQ(*Aui_wb_width(), 1200);
  map(5, 1150, "far");
  wb_scroll(2, 0, 22, 1200, 0, 3, kNormal);
  EXPECT_EQ(cell(2, 1150), 'f');
  EXPECT_EQ(cell(2, 1152), 'r');
  wb_erase(2, 0, 1, 1200, 0x1F);  // a background colour: cell by cell
  EXPECT_EQ(cell(2, 1150), ' ');
  drain();
}

TEST_F(Screen, APaintOfOnlyBlanksIsOneClear) {
  start("t-base", 0);
  wb_erase(0, 0, 24, 80, kNormal);  // a screen whose every cell is known
  put(3, 3, "xyz", kNormal);
  drain();
  w_begin_paint();
  put(3, 3, "   ", kNormal);
  put(9, 9, "q", kNormal);
  put(9, 9, " ", kNormal);
  EXPECT_EQ(drain(), "");
  w_end_paint();
  EXPECT_EQ(drain(), "<cl>");
  w_begin_paint();
  put(3, 3, "ab", kNormal);
  w_end_paint();
  EXPECT_EQ(drain(), "<3,3>ab");
}

// ---- Output buffer ----

int g_alarms = 0;
void program_alarm(int) { ++g_alarms; }

TEST_F(Screen, BufferedScreenFlushesWithinASecondAndGivesBackTheAlarm) {
  start("t-base");
  ACSetValueBool("BUFFERED_SCREEN", 0, 1);
  struct sigaction mine;
  memset(&mine, 0, sizeof mine);
  mine.sa_handler = program_alarm;
  ASSERT_EQ(sigaction(SIGALRM, &mine, nullptr), 0);
  struct itimerval timer;
  memset(&timer, 0, sizeof timer);
  timer.it_value.tv_sec = 30;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  put(1, 1, "late", kNormal);
  Wdelay_flush();
  Wdelay_flush();  // already armed: nothing more
  char buffer[64];
  EXPECT_LT(read(terminal_.master(), buffer, sizeof buffer), 1);
  std::string out;
  for (int i = 0; i < 30 && out.empty(); ++i) {
    usleep(50000);
    const ssize_t n = read(terminal_.master(), buffer, sizeof buffer);
    if (n > 0) out.assign(buffer, static_cast<size_t>(n));
  }
  // Up to 1.5 seconds; the flush is due after one.
  EXPECT_EQ(out, "<1,1>late");
  struct sigaction now;
  sigaction(SIGALRM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, program_alarm);
  struct itimerval left;
  getitimer(ITIMER_REAL, &left);
  EXPECT_GT(left.it_value.tv_sec, 26);
  EXPECT_LE(left.it_value.tv_sec, 30);
  EXPECT_EQ(g_alarms, 0);
  memset(&timer, 0, sizeof timer);
  setitimer(ITIMER_REAL, &timer, nullptr);
  signal(SIGALRM, SIG_DFL);
}

TEST_F(Screen, WithoutBufferedScreenTheDelayedFlushWritesAtOnce) {
  start("t-base");
  put(1, 1, "now", kNormal);
  Wdelay_flush();
  char buffer[64];
  const ssize_t n = read(terminal_.master(), buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "<1,1>now");
}

TEST_F(Screen, TheTeeFileGetsWhatTheTerminalGets) {
  char name[] = "/tmp/zt_teeXXXXXX";
  close(mkstemp(name));
  start("t-base");
  *Aui_w_teefile() = os_fopen(name, "w", 0);
  ASSERT_NE(*Aui_w_teefile(), nullptr);
  put(0, 0, "tee", kNormal);
  const std::string out = drain();
  os_fclose(*Aui_w_teefile());
  *Aui_w_teefile() = nullptr;
  FILE *f = fopen(name, "r");
  char text[64] = {0};
  ASSERT_NE(fgets(text, sizeof text, f), nullptr);
  fclose(f);
  unlink(name);
  EXPECT_EQ(out, "<0,0>tee");
  EXPECT_STREQ(text, "<0,0>tee");
}

TEST_F(Screen, LineOutputToAFileStartsANewLineWhereTheCellsJump) {
  char name[] = "/tmp/zt_lineXXXXXX";
  close(mkstemp(name));
  char out_name[] = "/tmp/zt_outXXXXXX";
  const int out = mkstemp(out_name);
  Aterminal_outfd = out;  // output to a file
  setenv("TERM", "t-base", 1);
  ASSERT_EQ(w_init(""), 0);
  ASSERT_EQ(*Aui_w_out_file(), 1);
  ACSetValueBool("LINE_OUTPUT", 0, 1);
  *Aui_w_teefile() = os_fopen(name, "w", 0);
  Wcommon_putchar('A', kNormal, 3, 0, 0, nullptr);
  Wcommon_putchar('B', kNormal, 3, 1, 0, nullptr);
  Wcommon_putchar('C', kNormal, 4, 0, 0, nullptr);
  os_fclose(*Aui_w_teefile());
  *Aui_w_teefile() = nullptr;
  FILE *f = fopen(name, "r");
  char text[64] = {0};
  EXPECT_EQ(fread(text, 1, sizeof text - 1, f), 5u);
  fclose(f);
  EXPECT_STREQ(text, "\nAB\nC");
  w_exit(0);
  close(out);
  unlink(name);
  unlink(out_name);
}

// ---- Line-drawing cells ----

TEST_F(Screen, TheCellReaderTellsWhereALineEnds) {
  start("t-base");
  const int64_t *special = Aui_wb_special();
  // Line 2: corner, horizontal, cross, horizontal; a horizontal line in the
  // first column of line 5, a vertical line under it.
  const int64_t row[] = {special[2], special[0], special[10], special[0]};
  const unsigned char attrs[] = {kNormal, kNormal, kNormal, kNormal};
  wb_set_map(row, attrs, 2, 3, 4, 1);
  wb_set_map(&special[0], attrs, 5, 0, 1, 1);
  wb_set_map(&special[1], attrs, 6, 0, 1, 1);
  struct Case {
    int line, column, result;
    int64_t code;
  };
  const Case kCases[] = {
      {2, 4, 1, 0},   // between a corner and a cross
      {2, 6, 1, 14},  // nothing joins on its right
      {2, 3, 1, 2},   // the corner itself
      {5, 0, 1, 12},  // first column
      {6, 0, 1, 13},  // under a horizontal line
      {9, 9, 0, ' '},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.line) + "," + std::to_string(c.column));
    int64_t code = -1;
    EXPECT_EQ(Wline_cell(c.line, c.column, &code), c.result);
    EXPECT_EQ(code, c.code);
  }
}

// ---- Flags of the description ----

TEST_F(Screen, MonochromeAttributes) {
  struct Case {
    int attribute;
    const char *want;
  };
  const Case kCases[] = {
      {0x70, "<LO><RV>X"},  // the reset by the new intensity, then reverse
      {0x78, "<RV>X"},      // high like the normal attribute: no reset
      {0x87, "<LO><UL>X"},
      {0x07, "<LO>X"},
      {0x0F, "X"},          // unchanged
      {0xF7, "<LO><RB>X"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    start("t-mono");
    Wabs_putchar('X', c.attribute, 1, 1);
    EXPECT_EQ(drain(), std::string("<1,1>") + c.want);
    w_exit(0);
    drain();
  }
}

TEST_F(Screen, LineDrawingCodesInGraphicsModeAndWithTheBoxCharacters) {
  RUN_ALONE();
  start("t-gm");
  Wabs_putchar(3, kNormal, 1, 1);
  EXPECT_EQ(drain(), "<1,1><GO>b");
  Wabs_putchar('x', 0x17, 1, 2);  // leaves graphics mode; GA: the default is on
  EXPECT_EQ(drain(), "<GF><LO><f7><b1>x");
  Wabs_putchar(4, kNormal, 5, 5);
  Wabs_putchar(5, kNormal, 9, 9);  // GX: graphics mode is left before the move
  EXPECT_EQ(drain(), "<5,5><HI><f7><b0><GO>c<GF><9,9><GO>d");
  w_exit(0);
  start("t-base");
  struct Case {
    int64_t code;
    char want;
  };
  const Case kCases[] = {{2, '-'}, {3, '|'}, {5, '+'}, {9, '+'}, {16, '*'}, {17, '+'}, {19, '='},
                         {29, ']'}, {1, ' '}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    Wabs_putchar(c.code, kNormal, 3, 3);
    EXPECT_EQ(drain(), std::string("<3,3>") + c.want);
  }
}

TEST_F(Screen, CodeFourteenKeepsItsCodeUnderV23Graphics) {
  setenv("V23_GRAPHICS_CHARACTERS", "1", 1);
  start("t-gm");
  Wabs_putchar(13, kNormal, 1, 1);  // 13 becomes 14, the last of the map
  EXPECT_EQ(drain(), "<1,1><GO>m");
  Wabs_putchar(14, kNormal, 1, 2);  // not made an attribute cookie
  EXPECT_EQ(drain(), "m");
  Wabs_putchar(0, kNormal, 1, 3);  // 0 becomes 1, a blank
  EXPECT_EQ(drain(), "<GF> ");
}

TEST_F(Screen, ClearToEndWithXrAndBlanksWithVb) {
  start("t-xr");
  std::vector<int64_t> blanks(40, ' ');
  std::vector<unsigned char> attrs(40, kNormal);
  put(4, 40, "abcdefgh", kNormal);
  drain();
  wb_set_map(blanks.data(), attrs.data(), 4, 40, 40, 1);
  EXPECT_EQ(drain(), "<4,40> L<ce>");
  w_exit(0);
  for (const char *term : {"t-base", "t-vb"}) {
    SCOPED_TRACE(term);
    start(term, 0);
    put(3, 3, " ", kNormal);
    drain();
    put(3, 3, " ", 0x0E);  // only the foreground differs
    // Back one column with "bc" when the blank is written again.
    EXPECT_EQ(drain(), strcmp(term, "t-vb") == 0 ? "L<f6> " : "");
    w_exit(0);
  }
}

TEST_F(Screen, ScreenWidthPrinterAndCursorShapes) {
  start("t-wide");
  EXPECT_EQ(wb_size_screen(24, 132), 1);
  EXPECT_EQ(drain(), "<W3>");
  EXPECT_EQ(*Aui_wb_width(), 132);
  EXPECT_EQ(wb_size_screen(24, 80), 1);
  EXPECT_EQ(drain(), "<W8>");
  EXPECT_EQ(*Aui_wb_width(), 80);
  EXPECT_EQ(wb_size_screen(30, 80), 0);  // not so many lines
  EXPECT_EQ(drain(), "<W8>");
  struct Case {
    int mode, result;
    const char *want;
  };
  const Case kPrint[] = {{2, 1, "<EP>"}, {0, 1, "<DP>"}, {1, 0, ""}};
  for (const Case &c : kPrint) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(wb_set_print(c.mode), c.result);
    EXPECT_EQ(drain(), c.want);
  }
  const Case kShapes[] = {{2, 0, "<vi>"}, {2, 0, ""}, {1, 0, "<vs>"}, {3, 0, "<ve>"}};
  for (const Case &c : kShapes) {
    SCOPED_TRACE(c.mode);
    wb_cursor(c.mode);
    EXPECT_EQ(drain(), c.want);
  }
  WTERMINAL info;
  ASSERT_EQ(w_terminal(&info), 1);
  EXPECT_STREQ(info.name, "t-wide");
  EXPECT_EQ(info.reverse, 1);
  EXPECT_EQ(info.blink, 1);
  EXPECT_EQ(info.underline, 1);
  EXPECT_EQ(info.intensities, 1);
  EXPECT_EQ(info.graphics, 0);
  EXPECT_EQ(info.wide, 1);
  EXPECT_EQ(info.printer, 1);
  EXPECT_EQ(info.colour, 1);
  EXPECT_EQ(info.rows, 24);
  EXPECT_EQ(info.columns, 80);
  EXPECT_EQ(info.cookies, 0);
  EXPECT_EQ(info.physical_rows, 24);
  w_exit(0);
  start("t-base");
  EXPECT_EQ(wb_size_screen(24, 132), 0);  // no W3: the width stays
  EXPECT_EQ(*Aui_wb_width(), 80);
  EXPECT_EQ(wb_set_print(2), 0);
}

TEST_F(Screen, StopWithRestoreEndsOnTheLastLine) {
  start("t-wide");
  w_exit(1);
  const std::string out = drain();
  // The flush puts the cursor in place, the stop moves to the last line
  // (every move addressed in mode 1) and sends CR LF, the normal cursor
  // and "DI". The terminal is in its normal mode again by then: it shows
  // the line feed as CR LF.
  EXPECT_EQ(out, "<23,0><23,0>\r\r\n<ve><DI>");
}

TEST_F(Screen, CommandLineOutputOnTheTerminal) {
  start("t-base");
  *Aui_wb_row() = 10;
  *Aui_wb_col() = 2;
  wb_stdout("text", 1);
  EXPECT_EQ(drain(), "<10,2>text\r\n");
  wb_stdout("more", 0);
  EXPECT_EQ(peek(), "");  // no flush asked
  wb_stdout("", 2);      // the cursor is put in place again before the text
  EXPECT_EQ(peek(), "<10,2>more<10,2>");
}

TEST_F(Screen, CookiesAroundReverseTextWithRoomInTheField) {
  start("t-cookie");
  ACSetValueTinyint("RESTRICTED_VIDEO_MODE", 0, 1);
  *Aui_wb_row() = 2;
  *Aui_wb_col() = 5;
  const int64_t text[] = {'a', 'b', 'c'};
  EXPECT_EQ(wb_display(text, 0x70, 3, 10), 0);
  EXPECT_EQ(cell(2, 4), 15);
  EXPECT_EQ(cell(2, 5), 'a');
  EXPECT_EQ(cell(2, 7), 'c');
  EXPECT_EQ(cell(2, 8), 15);
  EXPECT_EQ(*Aui_wb_lead_cookies(), 0);
}

TEST_F(Screen, GeometryOfAFileIsNothing) {
  char name[] = "/tmp/zt_geoXXXXXX";
  const int fd = mkstemp(name);
  Aterminal_outfd = fd;
  int rows = 9, columns = 9;
  EXPECT_NE(Wgeometry(&rows, &columns), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(columns, 0);
  Aterminal_outfd = terminal_.slave();
  close(fd);
  unlink(name);
}

TEST_F(Screen, TheMainWindowAndItsOperations) {
  start("t-base");
  const int main = w_canvas(CANVAS_GET_MAIN, nullptr, nullptr);
  ASSERT_NE(main, 0);
  void *handle = reinterpret_cast<void *>(static_cast<uintptr_t>(main));
  EXPECT_EQ(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr), main);
  EXPECT_EQ(w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr), main);
  EXPECT_EQ(w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr), 1);
  EXPECT_EQ(w_canvas(CANVAS_GET_MAIN, nullptr, nullptr), main);  // no second one
  uint64_t style = 0;
  EXPECT_EQ(w_canvas(CANVAS_GET_STYLE, handle, &style), 1);
  EXPECT_TRUE(style & 0x2);
  EXPECT_EQ(w_canvas(CANVAS_GET_CONTROLLER, handle, nullptr),
            w_context(CONTEXT_GET_CURRENT, 0, nullptr));
  EXPECT_EQ(w_canvas(CANVAS_DESTROY, handle, nullptr), 0);
  EXPECT_EQ(w_canvas(CANVAS_USE, reinterpret_cast<void *>(uintptr_t{99999}), nullptr), 0);
  EXPECT_EQ(w_canvas(157, nullptr, nullptr), 0);
  EXPECT_EQ(Wdefault_main(), 1);
  EXPECT_EQ(w_canvas(CANVAS_GET_MAIN, nullptr, nullptr), main);
}

// ---- Contexts ----

TEST_F(Screen, ContextOperations) {
  start("t-base");
  const int first = w_context(CONTEXT_GET_CURRENT, 0, nullptr);
  ASSERT_NE(first, 0);
  EXPECT_EQ(w_decimal_point(0), '.');
  unsigned char comma = ',';
  EXPECT_EQ(w_context(CONTEXT_SET_DECIMAL_POINT, first, &comma), 1);
  int32_t flags = 1;
  const int second = w_context(CONTEXT_CREATE, 0, &flags);
  ASSERT_NE(second, 0);
  EXPECT_EQ(w_context(CONTEXT_USE, second, nullptr), 1);
  EXPECT_EQ(w_context(CONTEXT_GET_CURRENT, 0, nullptr), second);
  EXPECT_EQ(w_decimal_point(0), ',');  // copied from the current one
  int32_t on = 1;
  EXPECT_EQ(w_context(CONTEXT_SET_SCROLL, second, &on), 0);  // set at creation
  int32_t off = 0;
  EXPECT_EQ(w_context(CONTEXT_SET_SCROLL, second, &off), 1);
  int32_t value = 9;
  EXPECT_EQ(w_context(CONTEXT_GET_SCROLL, second, &value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(w_context(CONTEXT_USE, 12345, nullptr), 0);
  EXPECT_EQ(w_context(CONTEXT_GET_CURRENT, 0, nullptr), second);
  EXPECT_EQ(w_context(CONTEXT_DESTROY, second, nullptr), 1);
  EXPECT_EQ(w_context(CONTEXT_GET_CURRENT, 0, nullptr), first);
}

}  // namespace
