// Tests of what the stop report and the run statistics read of the program
// records.
#include "runtime/internal/loadtesting.h"
#include "runtime/progmgmt/runstats.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;

TEST(ProgramReports, CallChainInnermostFirst) {
  RUN_ALONE();
  ObjectFiles files;
  // Two NOPs give OUTER a code size of 2, checked at the end, and let its counter stand at 1 while
  // INNER runs.
  Loaded a = load_path(files.write("a", assemble(program(73, "", "OUTER", "        NOP\n        NOP\n"))));
  Loaded b = load_path(files.write("b", assemble(program(73, "", "INNER"))));
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(Acurrent_thread_has_program(), 0);
  EntryPoint *e = nullptr;
  ASSERT_EQ(CallEntryPoint("OUTER", 0, nullptr, a.rec, &e, nullptr, nullptr), 1);
  // Moves OUTER one instruction on before INNER is called, so its frame must report 000001 while
  // INNER, not yet stepped, reports 000000. Equal addresses could not show that each frame reads
  // its own.
  APgmPC += 1;
  SyncPgm();
  ASSERT_EQ(CallEntryPoint("INNER", 0, nullptr, b.rec, &e, nullptr, nullptr), 1);
  EXPECT_EQ(Acurrent_thread_has_program(), 1);
  EXPECT_STREQ(Arunning_program_name(), "INNER");
  EXPECT_EQ(Arunning_program_address(), 0u);

  // Installing null hands back the provider that was set, so the test can call it directly.
  StopFrameProvider frames = Aset_stop_frame_provider(nullptr);
  ASSERT_NE(frames, nullptr);
  StopFrame f[kMaxReportedFrames];
  ASSERT_EQ(frames(f, kMaxReportedFrames), 2);
  EXPECT_STREQ(f[0].program_name, "INNER");
  EXPECT_STREQ(f[0].address, "000000");
  EXPECT_STREQ(f[1].program_name, "OUTER");
  EXPECT_STREQ(f[1].address, "000001");
  // The caller's max ends the walk early: two programs are active, but only the innermost is
  // counted.
  EXPECT_EQ(frames(f, 1), 1);

  RunStatsProvider stats = Aset_run_stats_provider(nullptr);
  ASSERT_NE(stats, nullptr);
  RunStatsView view = {};
  ASSERT_EQ(stats(&view), 1);
  ASSERT_EQ(view.chain_length, 2);
  EXPECT_STREQ(view.call_chain[0], "INNER");
  EXPECT_STREQ(view.call_chain[1], "OUTER");
  // This order comes from the thread's program list, walked separately from the call chain; INNER,
  // loaded last, stands first there too.
  ASSERT_EQ(view.program_count, 2);
  // Named by PROGRAM-ID, not by the object file's path.
  EXPECT_STREQ(view.programs[0].name, "INNER");
  EXPECT_STREQ(view.programs[1].name, "OUTER");
  EXPECT_EQ(view.programs[0].version, 73);
  EXPECT_EQ(view.programs[1].code_size, 2);
}

}  // namespace
