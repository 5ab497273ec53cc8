// The native service table: every entry at its agreed position, the null
// entry closing it, and entries reaching the same work as the loop.
#include <gtest/gtest.h>

#include <cstring>

#include "cobexec/interp.h"
#include "cobexec/native.h"
#include "runtime/interp/nativesvc.h"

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
static_assert(sizeof kAgreedOrder / sizeof kAgreedOrder[0] == ANATIVE_SERVICE_COUNT);

TEST(NativeServices, NamesKeepTheirAgreedPositions) {
  for (int i = 0; i < ANATIVE_SERVICE_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(cobexec::native::kServiceNames[i], kAgreedOrder[i]);
  }
}

TEST(NativeServices, EveryServiceIsSetAndTheLastEntryIsNull) {
  for (int i = 0; i < ANATIVE_SERVICE_COUNT; ++i) {
    SCOPED_TRACE(kAgreedOrder[i]);
    EXPECT_NE(AnativeServices[i], nullptr);
  }
  EXPECT_EQ(AnativeServices[ANATIVE_SERVICE_COUNT], nullptr);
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

}  // namespace
