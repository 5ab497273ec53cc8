// The registry and display-host routines on a plain terminal: without a
// display host they answer fixed values and leave the program's data alone.
#include "runtime/lib/libprogtest.h"

namespace {

using libprog::be_value;
using libprog::native32_value;
using libprog::Outcome;
using libprog::Program;
using libprog::run;

// Each routine must answer -1 and leave its items as they were, even when the argument count is
// wrong.
TEST(RegistryRoutines, WithoutDisplayHostNothingIsReadOrWritten) {
  struct Case {
    const char *routine;
    std::vector<std::string> args;
  };
  // The argument lists are of the right length; none is read.
  const Case kCases[] = {
      {"DISPLAY_REG_OPEN_KEY", {"KEY", "SUB", "OUT"}},
      {"REG_OPEN_KEY", {"KEY", "SUB", "OUT"}},
      {"DISPLAY_REG_DELETE_KEY", {"KEY", "SUB"}},
      {"DISPLAY_REG_QUERY_VALUE_EX", {"KEY", "SUB", "OUT", "OUT", "OUT"}},
      // A wrong count is not even looked at.
      {"DISPLAY_REG_ENUM_VALUE", {"KEY"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.routine);
    Program p;
    p.number("KEY", 7);
    p.text("SUB", "Software\\Test  ");
    // A fill of 0x5A bytes makes a write of zeros or spaces into the output item show up in the
    // comparison below.
    p.add("OUT", std::string(8, '\x5A'), 10);
    p.call_rc(c.routine, c.args, "RC");
    const Outcome o = run(p);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(native32_value(o.at("RC", 4)), -1);
    EXPECT_EQ(o.at("OUT", 8), std::string(8, '\x5A'));
    EXPECT_EQ(o.at("SUB", 15), "Software\\Test  ");
  }
}

// All calls run in one program, and the results are read after it ends, so an early refusal would
// fail the exit code check first.
TEST(HostServiceRoutines, PlainTerminalAnswers) {
  Program p;
  p.add("VER", std::string(4, '\x77'), 10);
  // Ten bytes give 8 for the user agent and 2 for the version. The 0x77 fill proves that both
  // parts are really written.
  p.add("BI", std::string(10, '\x77'), 10);
  p.text("SND", "ding.wav");
  p.number("ZERO", 0);
  p.number("C18", 18);
  p.number("C36", 36);
  p.number("V0", 0);
  p.number("V1", 1);
  p.number("V5", 5);
  p.text("HELP", "help.hlp");
  p.text("ST", "status line");
  p.text("URL", "http://127.0.0.1/");
  p.add("PROG", std::string(16, '\x77'), 10);
  p.call("WIN$VERSION", {"VER"});
  p.call("W$BROWSERINFO", {"BI"});
  p.call_rc("WIN$PLAYSOUND", {"SND", "ZERO"}, "RS");
  // The values 0 and 1 are skipped and 5 is sent as a column. The expected 1 is the fixed answer
  // for code 18, not the spooler's.
  p.call_rc("WIN$PRINTER", {"C18", "V0", "V1", "V5"}, "RP18");
  p.call_rc("WIN$PRINTER", {"C36", "V5"}, "RP36");
  p.call("$WINHELP", {"HELP", "V1"});
  p.call("W$STATUS", {"ST"});
  p.call("W$GETURL", {"URL", "ST"});
  p.call("W$POSTURL", {"URL", "ST", "ST"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("VER", 4), std::string(4, '\0'));
  EXPECT_EQ(o.at("BI", 8), std::string(8, ' '));
  EXPECT_EQ(be_value(o.at("BI", 10).substr(8)), 0u);
  EXPECT_EQ(native32_value(o.at("RS", 4)), -1);
  EXPECT_EQ(native32_value(o.at("RP18", 4)), 1);
  EXPECT_EQ(native32_value(o.at("RP36", 4)), 0);  // the spooler answers 0
  // The same item went to the status, get and post routines. With no hooks set it must come back
  // unchanged.
  EXPECT_EQ(o.at("ST", 11), "status line");
}

TEST(HostServiceRoutines, RefusedArguments) {
  struct Case {
    const char *routine;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"WIN$VERSION", {"B3"}},          // not 4 bytes
      {"W$BROWSERINFO", {"B1"}},        // under 2 bytes
      {"WIN$PLAYSOUND", {"B3"}},        // one argument
      {"C$KEYPROGRESS", {"B3"}},        // under 12 bytes
      {"WIN$PRINTER", {"C22", "B3"}},   // code 22 takes 3
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.routine);
    Program p;
    p.add("B3", "abc", 10);
    p.add("B1", "a", 10);
    p.number("C22", 22);
    p.call(c.routine, c.args);
    const Outcome o = run(p);
    // A refusal ends the run with code 255 and puts the routine's name into the error text, which
    // shows that the intended routine refused.
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.err.find(c.routine), std::string::npos) << o.err;
  }
}

TEST(HostExchangeRoutines, PostMessageChecksItsJson) {
  Program p;
  // Sixteen spaces are trimmed to length 0, so this case answers -99 without reaching the JSON
  // check.
  p.text("SP", std::string(16, ' '));
  // The member has no value, so the text is still bad JSON after its trailing spaces are trimmed.
  p.text("BAD", "{\"a\": }   ");
  p.text("GOOD", "{\"a\": 1}    ");
  p.add("RESP", std::string(8, '?'), 10);
  p.call_rc("C$POSTMSG", {"SP", "RESP"}, "R1");
  p.call_rc("C$POSTMSG", {"BAD", "RESP"}, "R2");
  // Valid JSON goes to the display host, which cannot answer yet.
  p.call_rc("C$POSTMSG", {"GOOD", "RESP"}, "R3");
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(native32_value(o.at("R1", 4)), -99);
  EXPECT_EQ(native32_value(o.at("R2", 4)), -99);
  // Anything but -99 proves that the text passed the JSON check; the exact error of the exchange
  // is left open.
  EXPECT_NE(native32_value(o.at("R3", 4)), -99);
  // The response item is written only after a successful exchange, so its question marks survive
  // all three calls.
  EXPECT_EQ(o.at("RESP", 8), std::string(8, '?'));
}

TEST(HostExchangeRoutines, EventsAndVariantsWithoutDisplayHost) {
  Program p;
  p.add("EH", std::string(8, '\0'), 17, 18);
  // Eight zero bytes read as handle 0, which makes C$SETVARIANT build a new variant.
  p.add("VH", std::string(8, '\0'), 17, 18);
  p.text("VAL", "value");
  p.call_rc("C$GETEVENTDATA", {"EH", "VAL"}, "R1");
  p.call_rc("C$SETVARIANT", {"VAL", "VH"}, "R2");
  // The order matters: this call accepts the handle only because C$SETVARIANT has just stored a
  // valid one in the same item. The two routines take handle and value in opposite order.
  p.call_rc("C$GETVARIANT", {"VH", "VAL"}, "R3");
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(native32_value(o.at("R1", 4)), 0);
  // A new variant handle is stored into the handle item.
  EXPECT_NE(o.at("VH", 4), std::string(4, '\0'));
  EXPECT_EQ(o.at("VAL", 5), "value");
}

TEST(HostExchangeRoutines, VariantOfAnotherClassIsRefused) {
  Program p;
  // On a little-endian machine these bytes read as handle 5. It is not zero, and no variant was
  // built under it, so the class check must refuse it.
  p.add("VH", std::string("\x05\0\0\0\0\0\0\0", 8), 17, 18);
  p.text("VAL", "value");
  p.call("C$GETVARIANT", {"VH", "VAL"});
  const Outcome o = run(p);
  EXPECT_EQ(o.code, 255);
  EXPECT_NE(o.err.find("C$GETVARIANT"), std::string::npos) << o.err;
}

}  // namespace
