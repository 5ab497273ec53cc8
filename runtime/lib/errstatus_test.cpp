// The error status routines called from assembled programs after real
// file and CALL failures.
#include "runtime/lib/libprogtest.h"

namespace {

using libprog::native32_value;
using libprog::Outcome;
using libprog::Program;
using libprog::run;

// A program with one sequential file of the name in FN and its status in FS.
Program with_file(const std::string &file_name) {
  // D-FN, D-REC and D-FS in the header refer to the fields added below it, so renaming a field
  // means changing both places. REC is 10 bytes long to agree with max=10.
  Program p;
  p.header = "        .stackwords 4\n        .file org=1, access=1, assign=D-FN, record=D-REC, max=10, status=D-FS\n";
  p.text("FN", file_name);
  p.add("REC", std::string(10, ' '), 10);
  p.text("FS", "  ");
  return p;
}

// The open fails first and the routines are then asked about that one failure, so the File line
// has to stay ahead of the calls.
TEST(ErrorStatusRoutines, ExtendedStatusOfAMissingFile) {
  Program p = with_file("nosuch.dat");
  // The question marks are filler: a byte that a routine leaves alone still shows as '?', so the
  // checks for trailing spaces prove that the field was padded.
  p.add("X6", std::string(6, '?'), 10);
  p.add("X3", std::string(3, '?'), 10);
  p.add("X4", std::string(4, '?'), 10);
  p.add("MSG", std::string(8, '?'), 10);
  p.add("NAME", std::string(14, '?'), 10);
  p.add("OP", std::string(10, '?'), 10);
  p.add("ADDR", std::string(8, '?'), 10);
  p.number("SRC", 1);
  p.raw("File 0, 52, 2");  // OPEN INPUT
  p.call("C$RERR", {"X6"});
  p.call("C$RERR", {"X4", "MSG", "SRC"});
  p.call("C$RERRNAME", {"NAME"});
  p.call("C$GETLASTFILEOP", {"OP", "NONE", "ADDR"});
  const Outcome o = run(p, [](const std::string &) { setenv("ERRORS_OK", "1", 1); });
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("FS", 2), "35");
  // Status 35 and secondary error 00 make four characters. The 6-byte field gets two spaces after
  // them, while the 4-byte X4 is filled exactly.
  EXPECT_EQ(o.at("X6", 6), "3500  ");
  EXPECT_EQ(o.at("X4", 4), "3500");
  EXPECT_EQ(o.at("MSG", 8), std::string(8, ' '));
  EXPECT_EQ(o.at("NAME", 14), "nosuch.dat    ");
  EXPECT_EQ(o.at("OP", 10), "Open      ");
  EXPECT_EQ(o.at("ADDR", 8).substr(6), "  ");
}

TEST(ErrorStatusRoutines, ExtendedStatusCarriesTheSecondaryError) {
  // OPEN I-O of a pipe: status 37 with secondary error 2.
  Program p = with_file("-P cat");
  p.add("X6", std::string(6, '?'), 10);
  p.add("X4", std::string(4, '?'), 10);
  // The last operand selects the open mode: 6 for I-O here, where the missing file test passes 2
  // for INPUT.
  p.raw("File 0, 52, 6");
  p.call("C$RERR", {"X6"});
  p.call("C$RERR", {"X4"});
  const Outcome o = run(p, [](const std::string &) { setenv("ERRORS_OK", "1", 1); });
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("FS", 2), "37");
  // Status 37 is followed by the secondary error as two digits, 02.
  EXPECT_EQ(o.at("X6", 6), "3702  ");
  EXPECT_EQ(o.at("X4", 4), "3702");
}

TEST(ErrorStatusRoutines, CallErrorAfterAFailedCall) {
  Program p;
  p.text("MISS", "NOSUCHPGM");
  p.add("E", std::string(2, '?'), 10);
  p.add("T", std::string(40, '?'), 10);
  p.add("E0", std::string(2, '?'), 10);
  p.add("T0", std::string(4, '?'), 10);
  // Asked before a CALL has failed, the routine gives the baseline of 00 and blank text, so the 01
  // seen later comes from the failed CALL.
  p.call("C$CALLERR", {"E0", "T0"});
  p.raw("Ext 80");  // ON EXCEPTION: the next CALL may fail
  p.raw("CallEx D-MISS, 0x80, 1");
  p.call("C$CALLERR", {"E", "T"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.at("E0", 2), "00");
  EXPECT_EQ(o.at("T0", 4), "    ");
  EXPECT_EQ(o.at("E", 2), "01");
  // The 31 characters of the message and nine spaces fill the 40 bytes.
  EXPECT_EQ(o.at("T", 40), "Program missing or inaccessible         ");
}

TEST(ErrorStatusRoutines, ExceptionInfoOnAnEmptyStack) {
  Program p;
  p.add("CODE", std::string(8, '?'), 10);
  p.add("SRC", std::string(6, '?'), 10);
  p.add("DESC", std::string(40, '?'), 10);
  p.call("C$EXCEPINFO", {"CODE", "SRC", "DESC"});
  p.add("BAD", std::string(6, '?'), 10);
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  uint32_t code = 0;
  // The first four bytes hold the code in native byte order, and two 2-byte values follow at
  // offsets 4 and 6. For 0x80042004 they are 4 and 0x2004.
  memcpy(&code, o.at("CODE", 4).data(), 4);
  EXPECT_EQ(code, 0x80042004u);
  uint16_t facility = 0, low = 0;
  memcpy(&facility, o.at("CODE", 8).data() + 4, 2);
  memcpy(&low, o.at("CODE", 8).data() + 6, 2);
  EXPECT_EQ(facility, 4);
  EXPECT_EQ(low, 0x2004);
  EXPECT_EQ(o.at("SRC", 6), std::string(6, ' '));
  EXPECT_EQ(o.at("DESC", 40), "No exception information available      ");
}

TEST(ErrorStatusRoutines, ErrorFileNameAndRefusals) {
  Program p;
  p.add("EF", std::string(200, '?'), 10);
  p.call("C$GETERRORFILE", {"EF"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  // The 8 is the length of "/err.txt"; what follows the name in the 200 bytes is not compared.
  EXPECT_EQ(o.at("EF", 200).substr(0, o.dir.size() + 8), o.dir + "/err.txt");

  struct Case {
    const char *routine;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"C$RERR", {"SHORT"}},               // under 4 bytes
      {"C$RERR", {"LONG", "LONG", "N3"}},  // source 3
      {"C$EXCEPINFO", {"LONG"}},           // not 8 bytes
      {"C$CALLERR", {"N3"}},               // numeric
      {"C$SYSLOG", {"N3"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.routine);
    // A refused call ends the run with code 255, so each case needs a program of its own.
    Program q;
    q.text("SHORT", "abc");
    q.text("LONG", "abcdefghij");
    q.number("N3", 3);
    q.call(c.routine, c.args);
    const Outcome r = run(q);
    EXPECT_EQ(r.code, 255);
    EXPECT_NE(r.err.find(c.routine), std::string::npos) << r.err;
  }
}

TEST(ErrorStatusRoutines, SystemLogOpenWriteClose) {
  Program p;
  p.number("OPEN", 0);
  p.number("WRITE", 1);
  p.number("CLOSE", 2);
  p.number("L7", 7);
  p.text("HOST", " ");
  p.text("ID", "libtest   ");
  // The text carries printf conversions on purpose: taken as a format string, %n would store
  // through an argument that was not passed.
  p.text("MSG", "a %s %n text  ");
  p.call("C$SYSLOG", {"OPEN", "HOST", "ID"});
  p.call("C$SYSLOG", {"WRITE", "L7", "MSG"});
  p.call("C$SYSLOG", {"CLOSE"});
  const Outcome o = run(p);
  // Only the normal end of the program is checked; the log itself is not read back.
  EXPECT_EQ(o.code, 0) << o.err;
}

}  // namespace
