// The LINKAGE checks of CheckParam and SET ADDRESS OF, on assembled
// programs whose incoming parameter list the test supplies.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "runtime/interp/params.h"
#include "runtime/internal/runtesting.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

unsigned char g_item[10];
CallParameter g_params[2];

std::string program(const std::string &code) {
  return "        .program LINK\n        .version 73\n        .using 0\n        .data\nOUT:    .space 8\nPTR:    .space 8\n"
         "        .code\n" + code + "        Fill1 OUT, 'k'\n        .byte 226\n"
         "        .std 0, PTR, 8, 10\n        .end\n";
}

// Runs code with parameter 0 of size passed (null: omitted) in a started
// runtime; the exit code and the error output.
struct Outcome {
  int code;
  std::string err;
};
Outcome run_checked(const std::string &code, int64_t passed, bool check_using, bool omitted,
                    void (*before)() = nullptr) {
  TempDir dir;
  Outcome o;
  o.code = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(code));
    if (!p) return 90;
    g_params[0] = CallParameter{omitted ? nullptr : g_item, static_cast<decltype(CallParameter::length)>(passed), 16, 0, 0, 0};
    ApPTInfo->params = g_params;
    ApPTInfo->arg_count = 1;
    A_check_using = check_using ? 1 : 0;
    if (before) before();
    run_pgm(1);
    return p->dseg[0][0] == 'k' ? 0 : 92;  // not reached: the end byte's report
  });
  o.err = read_file(dir.path() + "/err.txt");
  return o;
}

TEST(CheckParam, ReportsAnUnpassedOrTooSmallParameter) {
  const char *const k836 = "Use of a LINKAGE data item not passed by the caller";
  const char *const k837 = "Passed USING item (#1) smaller than corresponding LINKAGE item";
  struct Case {
    const char *what;
    const char *code;
    int64_t passed;
    bool check_using, omitted;
    const char *report;  // null: none (the run reaches its end byte)
  };
  const Case kCases[] = {
      {"offset 6, length 4 of 10 bytes fits", "CheckParam 6, 0, 4, 0", 10, true, false, nullptr},
      {"offset 8, length 4 of 10 bytes", "CheckParam 8, 0, 4, 0", 10, true, false, k837},
      {"an omitted argument", "CheckParam 0, 0, 4, 0", 10, true, true, k836},
      {"CHECK_USING off: a small one passes", "CheckParam 8, 0, 4, 0", 10, false, false, nullptr},
      {"CHECK_USING off: an omitted one is still reported", "CheckParam 0, 0, 4, 0", 10, false, true, k836},
      {"a parameter the call did not pass", "CheckParam 0, 1, 4, 0", 10, true, false, k836},
      // An offset near 2 to the 32nd must not wrap round to a small end.
      {"an offset of 0xFFFFFFFF does not wrap", "CheckParam 0xFFFF, 0, 4, 0x80, 0xFFFF", 10, true, false,
       k837},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run_checked(std::string("        ") + c.code + "\n", c.passed, c.check_using, c.omitted);
    EXPECT_EQ(o.code, 255);
    if (c.report) {
      EXPECT_NE(o.err.find(c.report), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.err.find("LINKAGE"), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("Internal error #288"), std::string::npos) << o.err;
    }
  }
}

TEST(CheckParam, ReferenceModificationCountsFromItsStartOverItsLength) {
  // A 10-byte parameter; the item at offset 2 reference-modified from
  // start (0-based) over a length: start + length beyond 8 is too small.
  struct Case {
    int32_t start, size;
    bool reported;
  };
  static const Case kCases[] = {{0, 8, false}, {4, 4, false}, {4, 5, true}, {0x7FFFFFFF, 0x7FFFFFFF, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.size));
    static const Case *current;
    current = &c;
    const Outcome o = run_checked("        CheckParam 2, 0, 1, 0\n", 10, true, false, [] {
      Arca.refmod = 1;
      Arca.refstart = current->start;
      Arca.refsize = current->size;
    });
    EXPECT_EQ(o.err.find("smaller than corresponding") != std::string::npos, c.reported) << o.err;
  }
}

TEST(SetAddressOf, RebindsTheParameterAndItsSizeCheckAlwaysPasses) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program("        NOP\n"));
  ASSERT_NE(p, nullptr);
  static unsigned char target[4] = {'w', 'x', 'y', 'z'};
  unsigned char *address = target;
  memcpy(p->dseg[0] + 8, &address, sizeof address);
  g_params[0] = CallParameter{g_item, 2, 16, 0, 0, 0};
  ApPTInfo->params = g_params;
  ApPTInfo->arg_count = 1;
  Ainterp_bind();
  cobexec::interp::set_addr_ptr(0, 1);
  EXPECT_EQ(g_params[0].address, target);
  EXPECT_EQ(g_params[0].length, 2147483647);
  A_check_using = 1;
  cobexec::interp::check_param(0, 1000, 4000, 0);  // passes: nothing reported
  EXPECT_EQ(Arca.index, 0);
}

TEST(FastParam, AppendsTheDescriptorsItemWithItsIndexAndStopsAtTheListsEnd) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program("        NOP\n"));
  ASSERT_NE(p, nullptr);
  const int capacity = Aoutgoing_capacity(ApPTInfo);
  ASSERT_GT(capacity, 0);
  Arca.index = 3;
  cobexec::interp::fast_param(1, 1);
  uint16_t count;
  memcpy(&count, ApPTInfo->use_set, 2);
  ASSERT_EQ(count, 1);
  CallParameter e;
  memcpy(&e, ApPTInfo->use_set + kParamListHeader, sizeof e);
  EXPECT_EQ(e.address, p->dseg[0] + 8 + 3);
  EXPECT_EQ(e.length, 8);
  EXPECT_EQ(e.mode, 1);
  EXPECT_EQ(Arca.index, 0);
}

TEST(FastParam, AFullListTakesNoMoreEntries) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    if (!load_running(files, program("        NOP\n"))) return 90;
    const int capacity = Aoutgoing_capacity(ApPTInfo);
    for (int i = 0; i < capacity; ++i) cobexec::interp::fast_param(1, 0);
    uint16_t count;
    memcpy(&count, ApPTInfo->use_set, 2);
    if (count != capacity) return 93;
    cobexec::interp::fast_param(1, 0);  // the report ends the run
    return 91;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Too many parameters for CALL in LINK"), std::string::npos);
}

}  // namespace
