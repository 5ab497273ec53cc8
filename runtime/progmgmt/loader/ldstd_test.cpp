// The std loaders: the pending subscript used up once, the thread-relative
// bases, and the empty record of an index outside the table, the same for
// the out-of-line loaders and the in-line load of the numeric instructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/internal/program.h"
#include "runtime/internal/stdload.h"

namespace {

struct Registers {
  ProgramRecord *pgm = Apgm;
  ProgramThreadInfo *info = ApPTInfo;
  RegisterArea area = Arca;
  OperandRecord a = opA, b = opB;
  ~Registers() {
    Apgm = pgm;
    ApPTInfo = info;
    Arca = area;
    opA = a;
    opB = b;
  }
};

TEST(StdLoad, TheInlineLoadIsTheLoadersLoad) {
  Registers keep;
  std::string data(32, '\0'), thread(32, '\0'), temp(32, '\0');
  StdDescriptor std[4] = {};
  std[1] = {reinterpret_cast<uintptr_t>(data.data()) + 4, 5, 0, OP_NSU, 5, 0, 0};
  std[2] = {6, 3, 0, OP_NPS, 5, -2, kStdThreadRelative};
  std[3] = {8, 2, 0, OP_NBU, 4, 0, kStdThreadRelative};
  ProgramRecord p{};
  p.std = std;
  p.std_count = 3;
  p.thread_data = reinterpret_cast<unsigned char *>(thread.data());
  ProgramThreadInfo info{};
  info.temp_data = reinterpret_cast<unsigned char *>(temp.data());
  struct Case {
    const char *what;
    int index;
    int64_t subscript;
    bool temp_data;
  };
  const Case kCases[] = {
      {"plain address", 1, 0, false},        {"with a subscript", 1, 3, false},
      {"negative subscript", 1, -2, false},  {"thread data", 2, 4, false},
      {"temporary thread data", 3, 1, true}, {"index 0", 0, 5, false},
      {"index beyond the table", 4, 5, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Apgm = &p;
    ApPTInfo = c.temp_data ? &info : nullptr;
    OperandRecord out[2];
    for (int inline_way = 0; inline_way < 2; ++inline_way) {
      std::memset(&opB, 0x5A, sizeof opB);
      Arca.index = c.subscript;
      Arca.index2 = 7;
      if (inline_way) cobexec::load_std_indexed(&opB, c.index);
      else AloadBStd(c.index);
      EXPECT_EQ(Arca.index, 0);
      EXPECT_EQ(Arca.index2, 7);
      out[inline_way] = opB;
    }
    EXPECT_EQ(0, std::memcmp(&out[0], &out[1], sizeof out[0]));
    if (c.index >= 1 && c.index <= 3) {
      const StdDescriptor &d = std[c.index];
      unsigned char *base = (d.flags & kStdThreadRelative)
                                ? (c.temp_data ? info.temp_data : p.thread_data) + d.address
                                : reinterpret_cast<unsigned char *>(d.address);
      EXPECT_EQ(out[1].address, base + c.subscript);
      EXPECT_EQ(out[1].type, d.type);
      EXPECT_EQ(out[1].valueInside, 0);
      EXPECT_EQ(out[1].state, 0);
    } else {
      EXPECT_EQ(out[1].address, nullptr);
    }
  }
}

}  // namespace
