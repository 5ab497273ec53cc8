// The SORT statements on a loaded program: the records a program hands to
// a sort count in its statistics record.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

// A SORT with input and output procedures: three RELEASEs, then RETURNs to
// the end; RETURNed records are not counted.
const char kSource[] = R"(        .program SORTCNT
        .version 73
        .file org=1, access=1, kind=0, record=SREC, max=4
        .data
SREC:   .value "BBBB"
        .desc
        .word 0
D-KEY:  .descriptor type=10, size=4, at=SREC
        .code
        Ext 82
        .byte 12
        .word 0
        .byte 1
        .word 0
        .byte 1
        .word D-KEY
        Ext 87
        .word 0
        .word 4
        Ext 87
        .word 0
        .word 4
        Ext 87
        .word 0
        .word 4
        Ext 84
RET:    Ext 88
        .word 0
        JmpNC RET
        Ext 86
        .byte 226
        .end
)";

TEST(SortStatistics, EachReleasedRecordCountsInTheProgramsStatisticsRecord) {
  ObjectFiles files;
  Loaded l = load_path(files.write("sortcnt.obj", assemble(kSource)));
  ASSERT_EQ(l.result, 1) << l.error;
  // ticks, calls, reads, starts, writes, rewrites, deletes, opens, commits,
  // rollbacks, records sorted
  int32_t counters[11] = {};
  counters[10] = 5;
  l.rec->profile_counts = counters;
  Aset_pgm(l.rec);
  run_pgm(1);
  l.rec->profile_counts = nullptr;
  EXPECT_EQ(counters[10], 8);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(counters[i], 0) << i;
}

}  // namespace
