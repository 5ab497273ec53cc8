// File statements inside fast regions: a loop that writes a file and one
// that reads it back, their records' numbers summed and compared, run the
// same with the fast path on as with every instruction on its own.
#include "runtime/internal/fastpath.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cobexec/interp.h"
#include "kelmo/config.h"
#include "runtime/convert/convert.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/interp/regtesting.h"

namespace {

namespace fast = cobexec::fast;

// N records of 12 bytes (NUM 9(5), AMT 9(5)V99) written to PATH, NUM
// I + 1 and AMT I x 7 (MULT, the statement in front of the WRITE: it is
// taken only where the WRITE does not read opB, as for a file of
// fixed-length records), then read back: CNT counts them, SUM adds the
// amounts, BAD counts a number that is not the count and a status that
// is not "00" behind a WRITE. At the end one more READ (status "46"
// behind the AT END) and a comparison of the status, then the stop.
// shape 0: a line-sequential file of fixed-length records;
// shape 1: the same with variable-length records (the WRITE reads opB
//   as the record's length: the product, so that records come out short
//   or are refused, and a short one's amount reads as non-numeric,
//   reported the same both ways);
// shape 2: a relative file written by number, then read by number from
//   N + 1 down, so that the first READ takes its INVALID KEY way.
std::string file_source(const std::string &path, int shape) {
  const bool relative = shape == 2;
  std::string s = "        .program FFILE\n        .convflags 0x0002\n        .stackwords 4\n";
  if (relative)
    s += "        .file org=2, access=2, assign=D-FN, record=REC, status=D-FS, max=12, relkey=D-RK\n";
  else
    s += std::string("        .file org=1, access=1, kind=3, assign=D-FN, record=REC, status=D-FS, max=12") +
         (shape == 1 ? ", min=1, variable=1" : "") + "\n";
  s += "        .data\nRC:     .value x\"0000\"\n"
       "FNAME:  .value \"" + path + "\"\n"
       "REC:    .space 12\n"
       "FS:     .value \"  \"\n"
       "RK:     .value \"00000\"\n"
       "I:      .value x\"00000F\"\n"
       "N:      .value x\"00000F\"\n"
       "CNT:    .value x\"00000F\"\n"
       "BAD:    .value x\"00000F\"\n"
       "SUM:    .value x\"000000000F\"\n"
       "C0:     .value \"0\"\n"
       "C7:     .value \"7\"\n"
       "C1:     .value \"1\"\n"
       "S00:    .value \"00\"\n"
       "S46:    .value \"46\"\n"
       "        .desc\n        .word 0\n";
  s += "D-FN:   .descriptor type=10, size=" + std::to_string(path.size()) + ", at=FNAME\n";
  s += "D-FS:   .descriptor type=10, size=2, at=FS\n"
       "D-RK:   .descriptor type=16, size=5, at=RK, digits=5\n"
       "D-NUM:  .descriptor type=16, size=5, at=REC, digits=5\n"
       "D-AMT:  .descriptor type=16, size=7, at=REC + 5, digits=7, scale=-2\n"
       "D-I:    .descriptor type=29, size=3, at=I, digits=5\n"
       "D-N:    .descriptor type=29, size=3, at=N, digits=5\n"
       "D-CNT:  .descriptor type=29, size=3, at=CNT, digits=5\n"
       "D-0:    .descriptor type=16, size=1, at=C0, digits=1\n"
       "D-S00:  .descriptor type=10, size=2, at=S00\n"
       "D-S46:  .descriptor type=10, size=2, at=S46\n"
       "P-BAD:  .para ADDBAD, 1\n"
       "        .code\n"
       "        File 0, 52, 4\n"
       "        LdBNum D-0\n"
       "        StNumBA S-I\n"
       "WLOOP:  LdBNum D-I\n"
       "        CmpNumBLtA D-N\n"
       "        JmpNC WDONE\n"
       "        Ext 7\n"
       "        AddAB S-I\n"
       "        StNumBA S-NUM\n";
  if (relative) s += "        LdBNum D-NUM\n        StNumBA S-RK\n";
  s += "        LdBNum D-I\n"
       "        MultAB S-7\n"
       "        StNumBA S-AMT\n"
       "        File 0, 116\n";
  if (relative) s += "        JmpNC WNEXT\n        PerformR P-BAD\n        Jmp WNEXT\n";
  s += "        LdB D-FS\n"
       "        CmpBEqA D-S00\n"
       "        JmpC WNEXT\n"
       "        PerformR P-BAD\n"
       "WNEXT:  Ext 7\n"
       "        AddAB S-I\n"
       "        StNumBA S-I\n"
       "        Jmp WLOOP\n"
       "WDONE:  File 0, 10, 0\n"
       "        File 0, 52, 2\n";
  if (relative) {
    // RK from N + 1 down to 1: READ ... INVALID KEY for the first.
    s += "        Ext 7\n        AddAB S-N\n        StNumBA S-RK\n"
         "RLOOP:  File 0, 60, 0\n"
         "        JmpNC RFOUND\n"
         "        PerformR P-BAD\n"
         "        Jmp RNEXT\n"
         "RFOUND: Ext 7\n"
         "        AddAB S-CNT\n"
         "        StNumBA S-CNT\n"
         "        LdBNum D-AMT\n"
         "        AddAB S-SUM\n"
         "        StNumBA S-SUM\n"
         "        LdBNum D-NUM\n"
         "        CmpNumBEqA D-RK\n"
         "        JmpC RNEXT\n"
         "        PerformR P-BAD\n"
         "RNEXT:  LdBNum D-RK\n"
         "        SubAB S-1\n"
         "        StNumBA S-RK\n"
         "        LdBNum D-RK\n"
         "        CmpNumBGtA D-0\n"
         "        JmpC RLOOP\n";
  } else {
    s += "RLOOP:  File 0, 62\n"
         "        JmpC REND\n"
         "        Ext 7\n"
         "        AddAB S-CNT\n"
         "        StNumBA S-CNT\n"
         "        LdBNum D-AMT\n"
         "        AddAB S-SUM\n"
         "        StNumBA S-SUM\n"
         "        LdBNum D-NUM\n"
         "        CmpNumBEqA D-CNT\n"
         "        JmpC RLOOP\n"
         "        PerformR P-BAD\n"
         "        Jmp RLOOP\n"
         "REND:   File 0, 62\n"
         "        LdB D-FS\n"
         "        CmpBEqA D-S46\n";
  }
  s += "        File 0, 10, 0\n"
       "        Stop 0\n"
       "ADDBAD: Ext 7\n"
       "        AddAB S-BAD\n"
       "        StNumBA S-BAD\n"
       "        ParaEndR 1\n"
       "S-I:    .std 0, I, 3, 29, 5, 0\n"
       "S-N:    .std 0, N, 3, 29, 5, 0\n"
       "S-NUM:  .std 0, REC, 5, 16, 5, 0\n"
       "S-AMT:  .std 0, REC + 5, 7, 16, 7, -2\n"
       "S-RK:   .std 0, RK, 5, 16, 5, 0\n"
       "S-7:    .std 0, C7, 1, 16, 1, 0\n"
       "S-1:    .std 0, C1, 1, 16, 1, 0\n"
       "S-CNT:  .std 0, CNT, 3, 29, 5, 0\n"
       "S-BAD:  .std 0, BAD, 3, 29, 5, 0\n"
       "S-SUM:  .std 0, SUM, 5, 29, 9, 0\n"
       "        .end\n";
  return s;
}

struct Outcome {
  std::string data, file;
  uint32_t instructions;
  uint64_t statements, regions;
  int condition;
  OperandRecord a, b;
};

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome run(ProgramRecord *rec, const std::string &start, const std::string &path, bool fast_on) {
  unlink(path.c_str());
  std::memcpy(rec->dseg[0], start.data(), start.size());
  Aset_pgm(rec);
  init_convert();
  fresh_registers();
  opA = OperandRecord{};
  opB = OperandRecord{};
  cobexec::interp::reset_loop_state();
  fast::g_enabled = fast_on;
  const uint64_t s0 = fast::g_statements, r0 = fast::g_regions;
  run_pgm(1);
  fast::g_enabled = true;
  return {std::string(reinterpret_cast<char *>(rec->dseg[0]), start.size()),
          contents(path),
          cobexec::interp::instruction_count(),
          fast::g_statements - s0,
          fast::g_regions - r0,
          Arca.condition,
          opA,
          opB};
}

TEST(FastFileRegions, LoopsOfFileAndNumericStatementsAsTheInstructionsGive) {
  char dir[] = "/tmp/fastfileXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/ff.dat";
  ACInit();
  struct Case {
    const char *name;
    int shape;
  };
  const Case kCases[] = {{"line sequential, fixed", 0}, {"line sequential, variable", 1}, {"relative", 2}};
  for (const Case &c : kCases) {
    cobexec::testing::ObjectFiles files;
    const std::string source = file_source(path, c.shape);
    cobexec::testing::Loaded l = cobexec::testing::load_path(files.write("f.obj", cobexec::testing::assemble(source)));
    ASSERT_EQ(l.result, 1) << l.error << source;
    // The data as loaded, up to I (the record area, the status and the key).
    const std::string initial(reinterpret_cast<char *>(l.rec->dseg[0]), 2 + path.size() + 12 + 2 + 5);
    // 0, 1 and a few records; then 150 to 169 and 400 records: each
    // count moves the read loop against the thousandth-instruction
    // checks, where regions end, so that a region ends at every place of
    // it (behind a file statement, in front of its jump).
    std::vector<int> counts = {0, 1, 2, 7, 400};
    for (int n = 150; n < 170; ++n) counts.push_back(n);
    for (int n : counts) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << n << " records");
      std::string start = initial;
      char packed[4];
      packed[0] = static_cast<char>((n / 10000 % 10) << 4 | (n / 1000 % 10));
      packed[1] = static_cast<char>((n / 100 % 10) << 4 | (n / 10 % 10));
      packed[2] = static_cast<char>((n % 10) << 4 | 0xF);
      start += std::string("\x00\x00\x0F", 3) + std::string(packed, 3) + std::string("\x00\x00\x0F", 3) +
               std::string("\x00\x00\x0F", 3) + std::string("\x00\x00\x00\x00\x0F", 5);
      const Outcome general = run(l.rec, start, path, false);
      const Outcome quick = run(l.rec, start, path, true);
      EXPECT_EQ(general.statements, 0u);
      EXPECT_EQ(quick.data, general.data);
      EXPECT_EQ(quick.file, general.file);
      EXPECT_EQ(quick.instructions, general.instructions);
      EXPECT_EQ(quick.condition, general.condition);
      EXPECT_EQ(quick.a.address, general.a.address);
      EXPECT_EQ(quick.a.size, general.a.size);
      EXPECT_EQ(quick.a.type, general.a.type);
      EXPECT_EQ(0, std::memcmp(&quick.b, &general.b, sizeof quick.b)) << "opB differs";
      // The file statements join the regions: a few regions of many
      // statements, not one a record.
      if (n >= 150 && c.shape != 1) {
        EXPECT_GT(quick.statements, 8 * quick.regions);
      }
      if (::testing::Test::HasFailure()) break;
    }
    fast::forget_plans();
  }
  // The updates the runs counted are synced, so that the next test
  // counts its own from none.
  Aidx_sync(1);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
