// The native service table: every entry at its agreed position, the null
// entry closing it, and entries reaching the same work as the loop.
#include <gtest/gtest.h>

#include <cstring>

#include "cobexec/interp.h"
#include "cobexec/native.h"
#include "runtime/interp/nativesvc.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/program.h"

namespace {

// The agreed order, written out by hand from the list that the native
// translator keeps; a service never moves.
const char *const kAgreedOrder[] = {
    "extend_op",        "dbgStatement",     "ldB",              "display",          "accept",
    "Aset_term_attr",   "AmoveNumeric",     "addAB",            "ldBNum",           "ldBNumI",
    "loadAStd",         "move_num",         "AddBinary32",      "AddBinary64",      "stBA",
    "subAB",            "multAB",           "divideAB",         "Around",           "cmpNumBA",
    "AcompareDecimal",  "addDecI",          "addUnsDecI",       "AddUnsignedDecimal", "cmpNum32Eq",
    "cmpNum32Gt",       "cmpNum32Lt",       "AcompareNumeric64", "AcomparePacked",  "pushParam",
    "nativeCall",       "extendPCode",      "extend2PCode",     "do_cancel",        "cmpBA",
    "decUnsDec",        "file_op",          "incDecI",          "incUnsDec",        "stNumEditBA",
    "stAlpEditBA",      "ldRegA",           "extStAStack",      "movNum",           "nativeExtIdx",
    "init_string",      "prep_insp",        "new_inspect",      "prepStrI",         "prepStrPtrI",
    "strSizeI",         "strDelimI",        "stPtrI",           "refMod",           "SetDecIndex",
    "delim_after",      "delim_before",     "set_delim",        "unstring",         "stPtrA",
    "insp_converting",  "string",           "cmp_alpha",        "comp_numeric",     "do_window",
    "clse_window",      "exit_pgm",         "incTstBin",        "getAlterAddr",     "nativeGotoDepend",
    "nativeCallRun",    "Astd_file_error",  "fileError",        "boundsError",      "CheckParam",
    "alter",            "stop_literal",     "dbgPerform",       "dbgEndPerform",    "dbgEnterPara",
    "stop_run",         "dbgGenedStmt",     "file_op2",         "extendPCodeX",     "extend_opX",
    "extend2PCodeX",    "ldRegLI",          "move_national",    "setAddrPtr",       "AddPackedDecimal",
    "refModI",          "movRM",            "fastParam",        "nativeCallEx",     "ld64I",
    "st64I",            "math64",           "mathCnst64",       "ld32I",            "st32I",
    "math32",           "mathCnst32",       "testNumNSUI",      "cmpCnstRM",        "cmpRM",
    "ldStd32_1",        "ldStd32_2",        "Astore32NCS",      "Astore32NCU",      "Astore32NIS",
    "Astore32NPP",      "Astore32NPS",      "Astore32NSU",      "Astore64NCS",      "Astore64NCU",
    "Astore64NIS",      "Astore64NPP",      "Astore64NPS",      "Astore64NSU",      "Astore32NSS",
    "Astore64NSS",      "memCopy",          "memSet",
};
static_assert(sizeof kAgreedOrder / sizeof kAgreedOrder[0] == 123);
static_assert(ANATIVE_SERVICE_COUNT == 123);
// The translator's own services, past the null at 123.
const char *const kTranslatorServices[] = {"decStatement", "editMarks"};
static_assert(sizeof kTranslatorServices / sizeof kTranslatorServices[0] == ANATIVE_TRANSLATOR_SERVICE_COUNT);

TEST(NativeServices, NamesKeepTheirAgreedPositions) {
  for (int i = 0; i < ANATIVE_SERVICE_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(cobexec::native::kServiceNames[i], kAgreedOrder[i]);
  }
  EXPECT_EQ(cobexec::native::kServiceNames[123], nullptr);
  for (int i = 0; i < ANATIVE_TRANSLATOR_SERVICE_COUNT; ++i) {
    SCOPED_TRACE(124 + i);
    EXPECT_STREQ(cobexec::native::kServiceNames[124 + i], kTranslatorServices[i]);
  }
}

// Positions 0 to 122 set and 123 null, as a native program built against
// the table finds them; the translator's services after the null.
TEST(NativeServices, EveryServiceIsSetAndTheNullEntryIsAt123) {
  int walked = 0;
  while (AnativeServices[walked]) ++walked;
  EXPECT_EQ(walked, 123);
  for (int i = 0; i < ANATIVE_SERVICE_COUNT; ++i) {
    SCOPED_TRACE(kAgreedOrder[i]);
    EXPECT_NE(AnativeServices[i], nullptr);
  }
  EXPECT_EQ(AnativeServices[123], nullptr);
  EXPECT_NE(AnativeServices[124], nullptr);
  EXPECT_NE(AnativeServices[125], nullptr);
#if !defined(__i386__)  // (there each entry is a trampoline)
  EXPECT_EQ(reinterpret_cast<void *>(AnativeServices[124]), reinterpret_cast<void *>(&decStatement));
  EXPECT_EQ(reinterpret_cast<void *>(AnativeServices[125]), reinterpret_cast<void *>(&editMarks));
#endif
}

// Entry 0 passes no statement address, entry 84 does; both reach the one
// Ext dispatcher. SetC (14) and SetNC (15) need no operand bytes.
TEST(NativeServices, ExtEntriesZeroAndEightyFourReachTheSameSubOperations) {
  auto ext = reinterpret_cast<int (*)(int)>(AnativeServices[0]);
  auto ext_x = reinterpret_cast<int (*)(int, unsigned long)>(AnativeServices[84]);
  Arca.condition = 0;
  EXPECT_EQ(ext(14), 0);
  EXPECT_EQ(Arca.condition, 1);
  EXPECT_EQ(ext(15), 0);
  EXPECT_EQ(Arca.condition, 0);
  EXPECT_EQ(ext_x(14, 0x10020), 0);
  EXPECT_EQ(Arca.condition, 1);
  EXPECT_EQ(ext_x(15, 0x10020), 0);
  EXPECT_EQ(Arca.condition, 0);
}

TEST(NativeServices, MemCopyAndMemSetWorkOnAddresses) {
  auto copy = reinterpret_cast<void (*)(void *, const void *, int)>(AnativeServices[121]);
  auto fill = reinterpret_cast<void (*)(void *, int, int)>(AnativeServices[122]);
  char buffer[8] = "abcdefg";
  copy(buffer + 1, buffer, 3);  // overlapping, as a MOVE within one record
  EXPECT_STREQ(buffer, "aabcefg");
  fill(buffer, '*', 2);
  EXPECT_STREQ(buffer, "**bcefg");
  fill(buffer, '-', 0);
  copy(buffer, "zz", -1);
  EXPECT_STREQ(buffer, "**bcefg");
}

// The characters of translated edited moves: the program's point and
// comma, swapped by the DECIMAL_POINT setting, and the fill.
TEST(NativeServices, EditMarksFollowThePointInForce) {
  auto marks = reinterpret_cast<int (*)()>(AnativeServices[125]);
  const unsigned char saved = Adecimal_point;
  const CvtInfo *running = cobexec::running_cvt();
  cobexec::set_running_cvt(nullptr);  // the built-in point and comma
  const int fill = Asuppress_char << 16;
  Adecimal_point = 0;
  EXPECT_EQ(marks(), ('.' | ',' << 8 | fill));
  Adecimal_point = ',';
  EXPECT_EQ(marks(), (',' | '.' << 8 | fill));
  Adecimal_point = saved;
  cobexec::set_running_cvt(running);
}

// Before native code runs: in the i386 build, the program thread
// information's fields that translated code reads, and the 32-bit
// decToBin table (d times 10 to the power p as a 32-bit word at byte 4 of
// entry d of position p, digits above 9 none); elsewhere nothing changes.
// The sign map decodes the last bytes it gives for each digit and sign.
TEST(NativeServices, PrepareFillsWhatTranslatedCodeReads) {
  cobexec::testing::ObjectFiles files;
  static ProgramRecord p;
  p = ProgramRecord{};
  unsigned char code[4] = {}, desc[4] = {}, temp[4] = {};
  StdDescriptor std[2] = {};
  p.cseg[0] = code;
  p.xseg = desc;
  p.std = std;
  ProgramThreadInfo r{};
  r.temp_data = temp;
  const void *saved = Arca.decToBin;
  Anative_prepare(&p, &r);
#if UINTPTR_MAX <= 0xFFFFFFFFu
  EXPECT_EQ(r.stdDesc, std);
  EXPECT_EQ(r.cseg, code);
  EXPECT_EQ(r.desc, desc);
  EXPECT_EQ(r.local, temp);
  ASSERT_NE(r.NISmap, nullptr);
  for (int d = 0; d < 10; ++d) {
    SCOPED_TRACE(d);
    const unsigned char positive = r.NISmap[r.NISmap[256 + d]], negative = r.NISmap[r.NISmap[266 + d]];
    EXPECT_EQ(positive & 0x0F, d);
    EXPECT_LT(positive, 128);
    EXPECT_EQ(negative & 0x0F, d);
    EXPECT_GE(negative, 128);
  }
  const auto *t = static_cast<const unsigned char *>(Arca.decToBin);
  ASSERT_NE(t, nullptr);
  struct Case {
    int position, digit;
    uint32_t value;
  };
  const Case kCases[] = {{0, 0, 0}, {0, 7, 7}, {3, 9, 9000}, {9, 4, 4000000000u}, {2, 10, 0}, {5, 15, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.position << " " << c.digit);
    const unsigned char *e = t + 128 * c.position + 8 * c.digit;
    uint32_t low, value;
    memcpy(&low, e, 4);
    memcpy(&value, e + 4, 4);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(value, c.value);
  }
#else
  EXPECT_EQ(Arca.decToBin, saved);
#endif
  Arca.decToBin = saved;
}

}  // namespace
