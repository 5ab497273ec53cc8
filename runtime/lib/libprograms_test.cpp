// Assembled programs that CALL the library routines by name and the results
// they leave in their data: each program ends by calling T$DUMP, which the
// test answers through the embedding hook by saving the data segment.
#include "runtime/lib/libprogtest.h"

#include <math.h>

#include "cobexec/bigfloat.h"

namespace {

using libprog::hex;
using libprog::Item;
using libprog::native32;
using libprog::native32_value;
using libprog::Outcome;
using libprog::Program;
using cobexec::testing::TempDir;

// The compile time reads as local time: the runs read it in UTC.
Outcome run_utc(Program &p) {
  // This callback runs in the child before the runtime starts, so the test process keeps its own
  // time zone.
  return libprog::run(p, [](const std::string &) {
    setenv("TZ", "UTC0", 1);
    tzset();
  });
}

// The label of argument i.
std::string arg_label(size_t i) {
  // Labels come out as A0, A1 and so on, so they clash neither with each other nor with the result
  // item R.
  std::string label = "A";
  label += std::to_string(i);
  return label;
}

// The item's bytes are the memory image of a BIGFLOAT, as the type 40 items below expect.
std::string quad(double v) {
  const BIGFLOAT q = dtoq(v);
  return std::string(reinterpret_cast<const char *>(&q), 16);
}
// The copy takes 16 bytes whatever the string holds. Outcome::at() answers an empty string when
// there is no dump, so callers assert on the exit code first.
double quad_value(const std::string &bytes) {
  BIGFLOAT q;
  memcpy(&q, bytes.data(), 16);
  return qtod(q);
}

// Numeric functions with integer results: R is a signed 4-byte native item.
TEST(LibraryPrograms, IntegerResults) {
  struct Case {
    const char *function;
    std::vector<int32_t> args;
    int32_t want;
  };
  // $MOD rounds the quotient down, so its result takes the divisor's sign: -10 - 3 × -4 = 2 and 10
  // - (-3 × -4) = -2. Day 1 is 1 January 1601; day 60 is 1 March, the 60th day of that year.
  // $ORD-MIN counts from 1 and answers the first of equal minima, position 2 here.
  const Case kCases[] = {
      {"$MOD", {-10, 3}, 2},
      {"$MOD", {10, -3}, -2},
      {"$INTEGER-OF-DATE", {16010101}, 1},
      {"$DATE-OF-INTEGER", {1}, 16010101},
      {"$DAY-OF-INTEGER", {60}, 1601060},
      {"$ORD-MIN", {5, 3, 3, 9}, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.function);
    Program p;
    p.add("R", native32(0), 31, 9);
    std::vector<std::string> args = {"R"};
    // add() hands back the label, so args ends up as R, A0, A1: the result item goes first, the
    // operands after it.
    for (size_t i = 0; i < c.args.size(); ++i) {
      args.push_back(p.add(arg_label(i), native32(c.args[i]), 31, 9));
    }
    p.call(c.function, args);
    const Outcome o = run_utc(p);
    // A failed assertion leaves the whole test, so the later cases do not run; reading R makes
    // sense only once the program has ended with 0.
    ASSERT_EQ(o.code, 0) << o.err;
    // On a mismatch the message shows the start of the data segment: two bytes of RETURN-CODE,
    // then R at offset 2, then the arguments.
    EXPECT_EQ(native32_value(o.at("R", 4)), c.want) << hex(o.data.substr(0, 40));
  }
}

TEST(LibraryPrograms, StatisticsIntoA128BitResult) {
  struct Case {
    const char *function;
    std::vector<double> args;
    double want;
  };
  // An even count takes the mean of the middle pair: (2 + 3) / 2 = 2.5. For the eight values the
  // mean is 5 and the squared deviations add up to 32; dividing by 8, not 7, gives variance 4 and
  // deviation 2. $REM cuts the quotient toward zero, so -10.5 + 9 = -1.5 keeps the dividend's
  // sign, where $MOD would turn positive.
  const Case kCases[] = {
      {"$MEDIAN", {4, 1, 3, 2}, 2.5},
      {"$MEDIAN", {3, 1, 2}, 2},
      {"$STANDARD-DEVIATION", {2, 4, 4, 4, 5, 5, 7, 9}, 2},
      {"$VARIANCE", {2, 4, 4, 4, 5, 5, 7, 9}, 4},
      {"$REM", {-10.5, 3}, -1.5},
      {"$REM", {10.5, 3}, 1.5},
      {"$MOD", {-10, 3}, 2},  // the nudged operands leave it a hair off 2
      {"$FACTORIAL", {5}, 120},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.function);
    Program p;
    p.add("R", quad(0), 40);
    std::vector<std::string> args = {"R"};
    for (size_t i = 0; i < c.args.size(); ++i) {
      args.push_back(p.add(arg_label(i), quad(c.args[i]), 40));
    }
    p.call(c.function, args);
    const Outcome o = run_utc(p);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NEAR(quad_value(o.at("R", 16)), c.want, 1e-12);
  }
}

TEST(LibraryPrograms, DoubleFormsStoreConvertedIntoDisplayItems) {
  // Display items with two decimals and a trailing separate sign.
  Program p;
  p.add("R", "000000", 18, 5, -2);
  p.add("A", "01050-", 18, 5, -2);  // -10.50
  p.add("B", "003", 16, 3);
  // The quotient -3.5 is cut to -3, which leaves -10.50 + 9 = -1.50. R stores that as 150
  // hundredths, padded to five digits, with the minus sign in the sixth byte.
  p.call("$REM", {"R", "A", "B"});
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("R", 6), "00150-");  // -1.50
}

TEST(LibraryPrograms, BadArgumentsStopWith813) {
  struct Case {
    const char *function;
    std::vector<int32_t> args;
  };
  // Two zero divisors, and a factorial just past the range of a double: 170! still fits, 171! does
  // not.
  const Case kCases[] = {
      {"$MOD", {7, 0}},
      {"$REM", {7, 0}},
      {"$FACTORIAL", {171}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.function);
    Program p;
    p.add("R", std::string(8, '\0'), 27);
    std::vector<std::string> args = {"R"};
    for (size_t i = 0; i < c.args.size(); ++i) {
      args.push_back(p.add(arg_label(i), native32(c.args[i]), 31, 9));
    }
    p.call(c.function, args);
    const Outcome o = run_utc(p);
    // The run stops inside the CALL and T$DUMP is not reached, so there is no data to compare. The
    // exit code and the message naming the routine are the evidence.
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.err.find(std::string("Invalid or missing parameter to \"") + c.function + "\""), std::string::npos)
        << o.err;
  }
}

TEST(LibraryPrograms, TextRankingAndCharacters) {
  Program p;
  p.add("R", "   ", 10);
  // "B" and "B " differ only in trailing spaces and must rank as equal. $ORD-MAX then answers the
  // first of them, 1; a comparison that put the longer text higher would answer 2.
  p.add("A", "B", 10);
  p.add("B", "B ", 10);
  p.add("C", "A", 10);
  p.add("O", native32(0), 31, 9);
  p.add("CH", "x", 10);
  p.add("K", native32(66), 31, 9);
  p.add("ORD", native32(0), 31, 9);
  p.call("$MAX", {"R", "A", "B", "C"});
  p.call("$ORD-MAX", {"O", "A", "B", "C"});
  // Ordinal positions start at 1, so position 66 is the character with code 65, "A". $ORD goes the
  // other way and gives 66 for the "A" in C.
  p.call("$CHAR", {"CH", "K"});
  p.call("$ORD", {"ORD", "C"});
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("R", 3), "B  ");
  EXPECT_EQ(native32_value(o.at("O", 4)), 1);
  EXPECT_EQ(o.at("CH", 1), "A");
  EXPECT_EQ(native32_value(o.at("ORD", 4)), 66);
}

TEST(LibraryPrograms, NumvalAndRandom) {
  Program p;
  p.add("R", quad(0), 40);
  // A leading space, a grouping comma and a trailing CR, which makes the value negative.
  p.add("T", " 1,234.50 CR", 10);
  p.add("R1", std::string(8, '\0'), 27);
  // R2 starts with other bytes than R1, so the two cannot compare equal merely because neither
  // call stored anything.
  p.add("R2", std::string(8, '\x55'), 27);
  p.add("SEED", native32(1), 31, 9);
  p.call("$NUMVAL", {"R", "T"});
  p.call("$RANDOM", {"R1", "SEED"});
  // The same seed again must give the same number, which is why the results are compared byte for
  // byte.
  p.call("$RANDOM", {"R2", "SEED"});
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_DOUBLE_EQ(quad_value(o.at("R", 16)), -1234.5);
  EXPECT_EQ(o.at("R1", 8), o.at("R2", 8));
  double v;
  memcpy(&v, o.at("R1", 8).data(), 8);
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 1.0);
}

TEST(LibraryPrograms, TextAndCodeConversions) {
  Program p;
  p.add("J1", "  AB    ", 10);
  p.add("MC", "C", 10);
  p.add("J2", "  AB    ", 10);
  p.add("H", std::string(2, '\xEE'), 10);
  p.add("HT", "1aZ", 10);
  p.add("O", std::string(1, '\x08'), 10);
  p.add("OT", "xxx", 10);
  p.add("DIR", native32(1), 31, 9);
  p.add("CNT", native32(3), 31, 9);
  p.add("BUF", "AB1", 10);
  p.add("RC1", native32(0), 31, 9);
  p.add("SRC", "\x0F", 10);
  p.add("TGT", "\x0F", 10);
  p.add("U", "abc", 10);
  p.call("C$JUSTIFY", {"J1", "MC"});
  p.call("C$JUSTIFY", {"J2"});
  p.call("HEX2ASCII", {"H", "HT"});
  p.call("ASCII2OCTAL", {"O", "OT"});
  p.call("CODESET", {"DIR", "CNT", "BUF"});
  p.call("CBL_EQ", {"SRC", "TGT"});
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  // Mode C centres the text: the six spaces around AB are shared out three and three. Without a
  // mode, as for J2, the text moves to the right edge.
  EXPECT_EQ(o.at("J1", 8), "   AB   ");
  EXPECT_EQ(o.at("J2", 8), "      AB");
  // Two bytes hold four hex digits, so the three characters are set to the right as 0, 1, A and 0,
  // the Z counting as zero. The EE filling shows that both bytes are written.
  EXPECT_EQ(o.at("H", 2), std::string("\x01\xA0", 2));
  // The byte 8 is 010 in octal, one byte giving three digits.
  EXPECT_EQ(o.at("OT", 3), "010");
  // Direction 1 turns ASCII into EBCDIC in place: A, B and 1 become C1, C2 and F1.
  EXPECT_EQ(o.at("BUF", 3), "\xC1\xC2\xF1");
  // A result bit is 1 where the two operand bits agree; equal bytes therefore give FF.
  EXPECT_EQ(o.at("TGT", 1), "\xFF");
}

TEST(LibraryPrograms, MemoryBlocks) {
  Program p;
  p.add("SIZE", native32(100), 31, 9);
  p.add("PTR", std::string(8, '\0'), 17, 18);
  p.add("COPY", std::string(8, '\0'), 17, 18);
  p.add("DATA", "HELLO", 10);
  p.add("BACK", ".....", 10);
  p.call("M$ALLOC", {"SIZE", "PTR"});
  // The address has to be copied before M$FREE, which clears PTR.
  p.code += "        MovNX PTR, COPY, 8\n";
  p.call("M$PUT", {"PTR", "DATA"});
  p.call("M$GET", {"PTR", "BACK"});
  p.call("M$FREE", {"PTR"});
  p.call("M$GET", {"COPY", "BACK"});  // the stale copy leads nowhere: nothing moves
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  // The first M$GET brought HELLO back; the second, through the stale address, must leave it
  // alone.
  EXPECT_EQ(o.at("BACK", 5), "HELLO");
  EXPECT_EQ(o.at("PTR", 8), std::string(8, '\0'));
  // A nonzero COPY shows that the last M$GET was given a real old address and not a null pointer.
  EXPECT_NE(o.at("COPY", 8), std::string(8, '\0'));
}

TEST(LibraryPrograms, AnOffsetPastTheBlockStopsTheRun) {
  Program p;
  p.add("SIZE", native32(100), 31, 9);
  p.add("PTR", std::string(8, '\0'), 17, 18);
  // With one byte to move, offset 101 lies outside a block of 100 bytes whether offsets count from
  // 0 or from 1.
  p.add("OFF", native32(101), 31, 9);
  p.add("LEN", native32(1), 31, 9);
  p.add("BACK", ".", 10);
  p.call("M$ALLOC", {"SIZE", "PTR"});
  p.call("M$GET", {"PTR", "BACK", "LEN", "OFF"});
  const Outcome o = run_utc(p);
  EXPECT_EQ(o.code, 255);
  EXPECT_NE(o.err.find("Invalid or missing parameter to \"M$GET\""), std::string::npos) << o.err;
}

TEST(LibraryPrograms, LengthLimitedStrings) {
  Program p;
  p.add("OUT", std::string(20, ' '), 10);
  p.add("SZ", native32(20), 31, 9);
  p.add("FMT", "Total: %d", 10);
  // The last byte, }, carries both the digit 0 and the minus sign, so the digits are 050 with two
  // decimals.
  p.add("VAL", "05}", 24, 3, -2);  // S9V99 -0.50
  p.add("RC1", std::string(8, '\0'), 31, 18);
  p.add("DST", std::string("ABCDE\0xx", 8), 10);
  p.add("CAP", native32(8), 31, 9);
  p.add("SRC", "XYZ", 10);
  p.add("CNT", native32(5), 31, 9);
  p.call("L$SNPRINTF", {"OUT", "SZ", "FMT", "VAL"});
  // DST has its NUL at offset 5 of 8. One byte is kept for the new NUL, so only XY of the source
  // fits, and the filler xx is overwritten.
  p.call("L$STRNCAT", {"DST", "CAP", "SRC", "CNT"});
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("OUT", 12), "Total: -0.50");
  EXPECT_EQ(o.at("DST", 8), std::string("ABCDEXY\0", 8));
}

TEST(LibraryPrograms, WhenCompiledAndDirectCopies) {
  Program p;
  p.header = "        .compiled 1000000000\n";  // 2001-09-09 01:46:40 UTC
  p.add("W", std::string(21, '#'), 10);
  p.add("TO", "......", 10);
  p.add("FROM", "abcdef", 10);
  p.add("N", native32(4), 31, 9);
  p.call("$WHEN-COMPILED", {"W"});
  // call() passes a named item BY REFERENCE, so these lines are written by hand to give the length
  // BY VALUE, the 2 after D-N. They must come before the Call line that p.call adds next.
  p.code += "        Param D-TO, 0\n        Param D-FROM, 0\n        Param D-N, 2\n";
  p.call("C$MEMCPY", {});
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  // Date and time fill the first fourteen characters; the two # at the end show where the routine
  // stopped writing.
  EXPECT_EQ(o.at("W", 21), "2001090901464000000##");
  EXPECT_EQ(o.at("TO", 6), "abcd..");
}

// RETURN-CODE after the last routine of a program.
TEST(LibraryPrograms, ReturnCodes) {
  struct Case {
    const char *what;
    const char *routine;
    std::vector<Item> items;
    long want;
  };
  // L$STRNCAT answers the room left, 8 - 5 - 1 = 2. L$STRNQT answers the bytes written, one more
  // than the source because the quote gains a backslash. L$STRNLEN stops at the item's end, 10,
  // though 20 is allowed; L$STRNLEN_S leaves out the trailing spaces.
  const Case kCases[] = {
      {"CODESET direction 1 on AB1", "CODESET",
       {{"D", native32(1), 31, 9}, {"C", native32(3), 31, 9}, {"B", "AB1", 10}}, 3},
      {"L$STRNCAT capacity 8 onto ABCDE", "L$STRNCAT",
       {{"D", std::string("ABCDE\0xx", 8), 10}, {"C", native32(8), 31, 9}, {"S", "XYZ", 10}, {"N", native32(5), 31, 9}},
       2},
      {"L$STRNQT of a\"b", "L$STRNQT",
       {{"D", std::string(8, ' '), 10}, {"C", native32(3), 31, 9}, {"S", "a\"b", 10}, {"N", native32(3), 31, 9}}, 4},
      {"L$STRNLEN without a NUL", "L$STRNLEN", {{"T", "ABC       ", 10}, {"M", native32(20), 31, 9}}, 10},
      {"L$STRNLEN_S", "L$STRNLEN_S", {{"T", "ABC       ", 10}, {"M", native32(10), 31, 9}}, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Program p;
    std::vector<std::string> args;
    // The items double as the argument list, so their order in the case is the order in which the
    // routine receives them.
    for (const Item &i : c.items) {
      p.add(i.label, i.bytes, i.type, i.digits, i.scale);
      args.push_back(i.label);
    }
    p.call(c.routine, args);
    const Outcome o = run_utc(p);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.rc, c.want);
  }
}

// A direct routine of result kind 6 leaves RETURN-CODE as it was.
TEST(LibraryPrograms, ToUpperLeavesTheReturnCode) {
  Program p;
  p.add("D", native32(1), 31, 9);
  p.add("C", native32(3), 31, 9);
  p.add("B", "AB1", 10);
  p.add("T", "abc", 10);
  p.add("L", native32(2), 31, 9);
  p.call("CODESET", {"D", "C", "B"});  // RETURN-CODE 3
  // The length 2 goes BY VALUE, so the third letter has to stay in lower case.
  p.code += "        Param D-T, 0\n        Param D-L, 2\n";
  p.call("C$TOUPPER", {});
  const Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("T", 3), "ABc");
  EXPECT_EQ(o.rc, 3);
}

// CALL "C$PARSEXFD" from a program: the dictionary's header in the
// program's area and its address in RETURN-CODE; then CALL "I$IO" of a
// file that does not exist gives 0.
TEST(LibraryPrograms, XfdDescriptionAndDirectOpen) {
  TempDir xfd;
  FILE *f = fopen((xfd.path() + "/cust.xfd").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("XFD,6,CUST-FILE,CUST,4\n60,20,0\n0,18,46,44,0\n0\n1,1,1,1\n0,60,16,60,0,0,0,5,CUST-ID,\n", f);
  // The file is closed before the child starts, so that its text is on disk when the routine reads
  // it.
  fclose(f);
  Program p;
  // The program asks for the extension in upper case while the file has it in lower case; the
  // routine must find it all the same.
  const std::string name = xfd.path() + "/cust.XFD";
  p.add("OP", native32(0), 31, 9);
  p.add("NAME", name, 10);
  p.add("DATA", " ", 10);
  p.add("HDR", std::string(77, ' '), 10);
  p.call("C$PARSEXFD", {"OP", "NAME", "DATA", "HDR"});
  Outcome o = run_utc(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.rc, 0);
  // The 6 from the first line comes as one byte, then the name in 30 bytes, 9 characters and 21
  // spaces. The literal is split because \x06C would be read as a single escape.
  EXPECT_EQ(o.at("HDR", 31), "\x06" "CUST-FILE" + std::string(21, ' '));
  EXPECT_EQ(o.at("HDR", 62)[61], 4);

  Program q;
  q.add("OP", native32(1), 31, 9);
  // The directory exists and only the file is missing, so the open fails for that reason alone.
  q.add("NAME", xfd.path() + "/none.dat", 10);
  q.add("MODE", std::string(2, '\0'), 31, 4);
  q.add("PARM", " ", 10);
  q.call("I$IO", {"OP", "NAME", "MODE", "PARM"});
  o = run_utc(q);
  ASSERT_EQ(o.code, 0) << o.err;
  // Outcome starts rc at -1, so a 0 here was read from the dump.
  EXPECT_EQ(o.rc, 0);
}

}  // namespace
