// The option record of a screen statement as the option instructions and
// the CONTROL phrase fill it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelmo/astring.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/services.h"

namespace {

// Descriptors: 1 "03", 2 "00", 3 "07", 4 "81", then the CONTROL texts.
const char *const kControls[] = {"HIGH, LOW",         "FCOLOR = RED, BLINK", "ERASE EOL",
                                 "BLANK LINE",        "FOREGROUND-COLOR=9",  "FOREGROUND-COLOR=PURPLE",
                                 "BACKGROUND-COLOR=BLUE", "NONSENSE=4, REVERSE", "UPDATE, UPPER, REQUIRED"};

// Builds the text of a small program around code: four two-digit items with descriptors D1 to D4,
// then one text and descriptor for each entry of kControls. The counter is raised before it is
// used, so kControls[0] becomes T1 and C1. A descriptor's size is strlen of its text, 9 for "HIGH,
// LOW", so the terminating null is not part of the item.
std::string source(const std::string &code) {
  std::string data = "N1:     .value \"03\"\nN2:     .value \"00\"\nN3:     .value \"07\"\nN4:     .value \"81\"\n";
  std::string desc =
      "D1:     .descriptor type=16, size=2, at=N1, digits=2\n"
      "D2:     .descriptor type=16, size=2, at=N2, digits=2\n"
      "D3:     .descriptor type=16, size=2, at=N3, digits=2\n"
      "D4:     .descriptor type=16, size=2, at=N4, digits=2\n";
  int i = 0;
  for (const char *c : kControls) {
    ++i;
    data += "T" + std::to_string(i) + ":     .value \"" + c + "\"\n";
    desc += "C" + std::to_string(i) + ":     .descriptor type=10, size=" + std::to_string(strlen(c)) +
            ", at=T" + std::to_string(i) + "\n";
  }
  return "        .program OPTS\n        .version 73\n        .data\n" + data + "        .desc\n        .word 0\n" +
         desc + "        .code\n" + code + "        .byte 226\n        .end\n";
}

// Runs the option instructions of code; the record stays as they left it.
class ScreenOptions : public ::testing::Test {
 protected:
  // conio is shared by the whole process, so it is zeroed again for whatever test runs next.
  void TearDown() override { memset(&conio, 0, sizeof conio); }
  // Starts from a zeroed record, so a check sees just what this code stored. compat has to be set
  // between loading and running, because the instructions read it while they execute. False means
  // that the program did not load, which the callers turn into a failed assertion.
  bool run(const std::string &code, int compat = 0) {
    memset(&conio, 0, sizeof conio);
    p_ = cobexec::testing::load_running(files_, source(code));
    if (!p_) return false;
    p_->compat = static_cast<uint8_t>(compat);
    // A reference modification another test of this process left pending
    // would cut the first operand.
    Arca.refmod = 0;
    run_pgm(1);
    return true;
  }
  cobexec::testing::ObjectFiles files_;
  ProgramRecord *p_ = nullptr;
};

TEST_F(ScreenOptions, NumericOptionsFillTheirMembers) {
  struct Case {
    const char *code;
    // A pointer to member lets one loop check different fields. Its type admits int64_t members
    // alone.
    int64_t ConioRecord::*member;
    int64_t want;
  };
  // The 64-bit members; the others are checked below.
  const Case kCases[] = {
      {"        SetCol D4\n", &ConioRecord::column, 81},
      {"        NumTermAttr D1, 1\n", &ConioRecord::size, 3},
      {"        NumTermAttr D1, 3\n", &ConioRecord::size, 300},
      {"        SetLines D3\n", &ConioRecord::lines, 7},
      {"        NumTermAttr D1, 4\n", &ConioRecord::lines, 300},
      {"        NumTermAttr D4, 49\n", &ConioRecord::column, 8100},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(run(c.code));
    EXPECT_EQ(conio.*c.member, c.want);
  }
  // Both instructions write the same member. given is compared as a whole, so a flag other than
  // the line's would fail the test too.
  ASSERT_TRUE(run("        SetRow D1\n        SetRow D3\n"));
  EXPECT_EQ(conio.line, 7);  // the second wins
  EXPECT_EQ(conio.given, kGivenLine);
  ASSERT_TRUE(run("        NumTermAttr D1, 48\n"));
  EXPECT_EQ(conio.line, 300);
  // Type 60 stores the plain 7 and marks the unit in units, while type 48 above stores 03 as 300,
  // in hundredths.
  ASSERT_TRUE(run("        NumTermAttr D3, 60\n"));
  EXPECT_EQ(conio.line, 7);
  EXPECT_EQ(conio.units, 0x1u);
  ASSERT_TRUE(run("        SetColor D4\n"));
  EXPECT_EQ(conio.color, 81u);
  // Foreground 7 in bits 0-4 (plus 1), then background 3 in bits 5-9.
  ASSERT_TRUE(run("        NumTermAttr D3, 58\n        NumTermAttr D1, 59\n"));
  // The plus 1 lets a zero field mean that no colour was given. 7 is stored as 8 and 3 as 4 times
  // 32, together 136.
  EXPECT_EQ(conio.color, 8u + 4u * 32u);
  ASSERT_TRUE(run("        NumTermAttr D1, 1\n"));
  EXPECT_EQ(conio.given, kGivenSize);
}

TEST_F(ScreenOptions, ColumnZeroMeansNoColumnInCompatibilityMode1) {
  ASSERT_TRUE(run("        SetCol D2\n"));
  EXPECT_EQ(conio.column, 0);
  ASSERT_TRUE(run("        SetCol D2\n", 1));
  EXPECT_EQ(conio.column, -1);
}

// The stop ends the process, so the program runs in a child. Exit code 90 means it did not load
// and 91 that run_pgm came back without stopping; both differ from the expected 255. The message
// is then looked up in err.txt of the child's directory.
TEST(ScreenOptionsStop, AnUnlistedTypeOf74IsInternalError291) {
  cobexec::testing::TempDir dir;
  const int code = cobexec::testing::in_child([&] {
    cobexec::testing::start_runtime_in(dir.path());
    cobexec::testing::ObjectFiles files;
    if (!cobexec::testing::load_running(files, source("        NumTermAttr D1, 20\n"))) return 90;
    run_pgm(1);
    return 91;
  });
  const std::string err = cobexec::testing::read_file(dir.path() + "/err.txt");
  EXPECT_EQ(code, 255) << err;
  EXPECT_NE(err.find("*** Internal error #291 ***"), std::string::npos) << err;
}

// AlphaTermAttr puts the phrase's text into conio, and Ado_control then parses it from there.
// Attributes and colour are compared under a mask, so a row states just the bits it is about;
// accept_options is compared whole.
TEST_F(ScreenOptions, ControlPhraseKeywords) {
  struct Case {
    int control;  // index into kControls
    uint32_t attributes, attributes_mask;
    uint64_t color, color_mask;
    uint32_t accept_options;
  };
  const Case kCases[] = {
      {0, 0x2, 0x3, 0, 0, 0},              // same slot: the last wins
      {1, 0xC, 0xC, 0, 0, 0},              // FCOLOR outside a screen section: the window's
      {2, 0x6000, 0x7000, 0, 0, 0},
      {3, 0x2000, 0x7000, 0, 0, 0},
      {4, 0, 0, 2, 0x1F, 0},               // 9 modulo 8 is blue
      {5, 0, 0, 0, 0x1F, 0},               // an unknown name changes nothing
      {6, 0, 0, 2 * 32, 0x3E0, 0},
      {7, 0x10, 0x10, 0, 0, 0},            // an unknown word and its value are skipped
      {8, 0x80, 0x80, 0, 0, 0x4 | 0x20 | 0x40},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(kControls[c.control]);
    ASSERT_TRUE(run("        AlphaTermAttr C" + std::to_string(c.control + 1) + ", 1\n"));
    ASSERT_EQ(conio.control_text_length, static_cast<int16_t>(strlen(kControls[c.control])));
    // The length was asserted first, so a failure from here on lies in the parsing and not in the
    // text that reached it.
    Ado_control(0);
    EXPECT_EQ(conio.attributes & c.attributes_mask, c.attributes);
    EXPECT_EQ(conio.color & c.color_mask, c.color);
    EXPECT_EQ(conio.accept_options, c.accept_options);
  }
}

TEST_F(ScreenOptions, ClearingEmptiesTheRecord) {
  ASSERT_TRUE(run("        SetRow D1\n        NumTermAttr D1, 1\n        SetColor D4\n"));
  Aclear_conio_data();
  ConioRecord zero;
  // memcmp compares padding bytes as well, so the reference record is filled by memset instead of
  // by an initializer.
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(memcmp(&conio, &zero, sizeof zero), 0);
}

}  // namespace

namespace {

TEST(ColorMap, EntriesFillTheirPairs) {
  struct Case {
    const char *text;  // null: the variable loses its value
    int slot;
    unsigned char fg, bg;
    bool only;  // no other pair is set
  };
  const Case kCases[] = {
      {"HIGH=WHITE,BLUE REVERSE=BLACK", 2, 8, 2, false},
      {"HIGH=WHITE,BLUE REVERSE=BLACK", 1, 1, 1, false},
      {"OFF", 4, 8, 1, true},
      {"LOW=RED PURPLE=WHITE HIGH=GREEN", 3, 5, 1, true},  // an unknown name ends the parsing
      {nullptr, 0, 0, 0, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(cleared)");
    // Filling the map with 1 tells a pair left alone, still 1, from one that was reset to 0.
    // Colours are stored plus 1 here as well: WHITE gives 8, BLUE 2 and BLACK 1.
    memset(colormap, 1, sizeof colormap);
    AHandle h = 0;
    if (c.text) {
      h = ASTRINGNew("COLOR_MAP value", 64, __FILE__, __LINE__, "COLOR_MAP value");
      ASSERT_NE(h, 0u);
      ASTRINGAppend(h, c.text, __FILE__, __LINE__, "COLOR_MAP value");
    }
    set_colormap("COLOR_MAP", h, 0, 0);
    EXPECT_EQ(colormap[c.slot][0], c.fg);
    EXPECT_EQ(colormap[c.slot][1], c.bg);
    if (c.only)
      for (int i = 0; i < 19; ++i)
        if (i != c.slot) {
          // A list of names leaves the pairs it does not reach at the 1 filled in above. OFF and a
          // lost value set the other pairs to 0.
          EXPECT_EQ(colormap[i][0], c.text && strcmp(c.text, "OFF") != 0 ? 1 : 0) << i;
        }
    if (h) ASTRINGDelete(h, __FILE__, __LINE__);
  }
  // The map outlives this test, so the filler must not stay in it.
  memset(colormap, 0, sizeof colormap);
}

}  // namespace
