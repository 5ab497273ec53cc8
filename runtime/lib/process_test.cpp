// The process and run-unit routines called from assembled programs.
#include "runtime/lib/libprogtest.h"

#include <sys/stat.h>

namespace {

using libprog::be_value;
using libprog::native32_value;
using libprog::Outcome;
using libprog::Program;
using libprog::run;

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(ProcessRoutines, ProcessAndParameterFacts) {
  Program p;
  p.number("N0", 0);
  p.number("N1", 1);
  p.add("NARG", std::string("\xFF\xFF", 2), 21, 4);
  p.call_rc("C$GETPID", {}, "PID");
  p.call_rc("C$LOCKPID", {}, "LOCK");
  p.call_rc("C$PARAMSIZE", {"N0"}, "PS0");
  p.call_rc("C$PARAMSIZE", {"N1"}, "PS1");
  p.call("C$NARG", {"NARG"});
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  // RETURN-CODE of this program is a 16-bit item.
  EXPECT_EQ(static_cast<int16_t>(native32_value(o.at("PID", 4))), static_cast<int16_t>(o.pid));
  EXPECT_EQ(native32_value(o.at("LOCK", 4)), 0);
  EXPECT_EQ(native32_value(o.at("PS0", 4)), -1);
  EXPECT_EQ(native32_value(o.at("PS1", 4)), -1);  // the main program has no parameters
  EXPECT_EQ(be_value(o.at("NARG", 2)), 0u);
}

TEST(ProcessRoutines, RunWithoutDisplayHostStartsNothing) {
  Program p;
  p.text("CMD", "touch started.txt");
  p.text("HOST", "@[DISPLAY]:touch started.txt");
  p.call_rc("C$RUN", {"CMD"}, "R1");
  p.call_rc("C$RUN", {"HOST"}, "R2");
  run(p, {}, [](const Outcome &o) {
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(native32_value(o.at("R1", 4)), -1);
    EXPECT_EQ(native32_value(o.at("R2", 4)), -1);
    EXPECT_FALSE(exists(o.dir + "/started.txt"));
  });
}

TEST(ProcessRoutines, SystemRunsTheCommandAsGiven) {
  Program p;
  // Trailing white space is dropped; the rest is the program's command.
  p.text("CMD", "echo one > out.txt; exit 3  \t ");
  p.number("FL", 2);
  p.text("BG", "echo two > two.txt");
  p.call_rc("C$SYSTEM", {"CMD"}, "R1");
  p.call_rc("C$SYSTEM", {"BG", "FL"}, "R2");
  run(p, {}, [](const Outcome &o) {
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(native32_value(o.at("R1", 4)), 3);
    EXPECT_EQ(native32_value(o.at("R2", 4)), 0);
    EXPECT_EQ(cobexec::testing::read_file(o.dir + "/out.txt"), "one\n");
    EXPECT_EQ(cobexec::testing::read_file(o.dir + "/two.txt"), "two\n");
  });
}

std::string subsystem_record(const std::string &program) {
  std::string r(4, '\0');
  r[3] = static_cast<char>(program.size());
  return r + program;
}

TEST(ProcessRoutines, SubsystemIdsGrowAndStartAgainAtOne) {
  Program p;
  p.number("OP0", 0);
  p.number("OP1", 1);
  for (int i = 1; i <= 9; ++i) {
    p.add("S" + std::to_string(i), subsystem_record("SUBPGM" + std::to_string(i)), 10);
    p.call_rc("CBL_SUBSYSTEM", {"OP0", "S" + std::to_string(i)}, "RS" + std::to_string(i));
  }
  for (int i = 1; i <= 9; ++i) {
    p.number("ID" + std::to_string(i), i);
    p.call("CBL_SUBSYSTEM", {"OP1", "ID" + std::to_string(i)});
  }
  p.call_rc("CBL_SUBSYSTEM", {"OP1", "ID1"}, "RGONE");
  p.add("AGAIN", subsystem_record("SUBPGMX"), 10);
  p.call_rc("CBL_SUBSYSTEM", {"OP0", "AGAIN"}, "RAGAIN");
  // The running program's own name is loaded already.
  p.add("SELF", subsystem_record("LIB"), 10);
  p.call_rc("CBL_SUBSYSTEM", {"OP0", "SELF"}, "RSELF");
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(native32_value(o.at("RS" + std::to_string(i), 4)), 0);
    EXPECT_EQ(be_value(o.at("S" + std::to_string(i), 2)), static_cast<uint64_t>(i));
  }
  EXPECT_EQ(native32_value(o.at("RGONE", 4)), 1);
  EXPECT_EQ(native32_value(o.at("RAGAIN", 4)), 0);
  EXPECT_EQ(be_value(o.at("AGAIN", 2)), 1u);
  EXPECT_EQ(native32_value(o.at("RSELF", 4)), 4);
}

TEST(ProcessRoutines, CalledObjectListWalksTheThreadsPrograms) {
  Program p;
  p.number("OPEN", 1);
  p.number("NEXT", 2);
  p.number("CLOSE", 3);
  p.number("ID", 0);
  p.add("NM1", std::string(8, '?'), 10);
  p.add("FL1", std::string(4, '?'), 10);
  p.add("DR1", std::string(4, '?'), 10);
  p.number("CN1", 7);
  p.add("NM2", std::string(8, '?'), 10);
  p.number("CN2", 7);
  p.call("C$LIST-CALLEDOBJ", {"OPEN"});
  p.call("T$KEEP", {"ID"});
  p.call_rc("C$LIST-CALLEDOBJ", {"NEXT", "ID", "NM1", "FL1", "DR1", "CN1"}, "R1");
  p.call_rc("C$LIST-CALLEDOBJ", {"NEXT", "ID", "NM2", "FL1", "DR1", "CN2"}, "R2");
  p.call_rc("C$LIST-CALLEDOBJ", {"CLOSE", "ID"}, "R3");
  p.call_rc("C$LIST-CALLEDOBJ", {"NEXT", "ID", "NM2", "FL1", "DR1", "CN2"}, "R4");
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_GE(native32_value(o.at("ID", 4)), 1);
  EXPECT_EQ(native32_value(o.at("R1", 4)), 0);
  EXPECT_EQ(o.at("NM1", 8), "LIBT    ");
  EXPECT_EQ(native32_value(o.at("CN1", 4)), 0);
  EXPECT_EQ(native32_value(o.at("R2", 4)), 0);
  EXPECT_EQ(o.at("NM2", 8), std::string(8, ' '));
  EXPECT_EQ(native32_value(o.at("R3", 4)), 0);
  EXPECT_EQ(native32_value(o.at("R4", 4)), 1);  // a closed id is unknown
}

TEST(ProcessRoutines, CalledObjectListOpenWithAFullTableKeepsNothing) {
  Program p;
  p.number("OPEN", 1);
  for (int i = 0; i < 256; ++i) p.call("C$LIST-CALLEDOBJ", {"OPEN"});
  p.call_rc("C$LIST-CALLEDOBJ", {"OPEN"}, "FULL");
  const Outcome o = run(p);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(native32_value(o.at("FULL", 4)), 0);
}

TEST(ProcessRoutines, RefusedArgumentsStopTheRun) {
  struct Case {
    const char *routine;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"C$GETPID", {"X"}},
      {"C$NARG", {"X"}},  // not a 2-byte binary
      {"C$CHAIN", {"SP"}},  // an empty command
      {"CBL_SUBSYSTEM", {"BAD"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.routine);
    Program p;
    p.number("X", 0);
    p.number("BAD", 9);
    p.text("SP", "    ");
    p.call(c.routine, c.args);
    const Outcome o = run(p);
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.err.find(c.routine), std::string::npos) << o.err;
  }
}

}  // namespace
