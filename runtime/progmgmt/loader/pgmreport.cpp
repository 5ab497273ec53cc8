// What the stop report, the run statistics and the stop family read of the
// program records: the running program's name and address, and the current
// thread's call chain and programs.
#include <string.h>

#include "runtime/internal/program.h"
#include "runtime/progmgmt/runstats.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"

namespace {

// Static storage: the reports run on the stop path, where nothing may be
// allocated.
constexpr int kMaxPrograms = 256;
char g_addresses[kMaxReportedFrames][8];
const char *g_chain[kMaxPrograms];
RunStatsProgram g_programs[kMaxPrograms];

int stop_frames(StopFrame *frames, int max) {
  int n = 0;
  for (ProgramThreadInfo *r = Acall_list(); r && n < max && n < kMaxReportedFrames; r = r->next) {
    if (!r->program) continue;
    // The innermost record runs: its address is the running one.
    strncpy(g_addresses[n], format_pc(r, r->program), sizeof g_addresses[n] - 1);
    frames[n] = {r->program->name, g_addresses[n], nullptr, 0};
    // The statement that failed began before the address reached: the
    // source line of the address just before it.
    const unsigned long at = ulformat_pc(r, r->program);
    const char *file = nullptr;
    int line = 0;
    if (n == 0 && at > 0 && Atranslate_program_address(r->program, at - 1, &file, &line) == 1) {
      frames[n].source_file = file;
      frames[n].source_line = line;
    }
    ++n;
  }
  return n;
}

int run_stats(RunStatsView *view) {
  if (!Acall_list()) return 0;
  int n = 0;
  for (ProgramThreadInfo *r = Acall_list(); r && n < kMaxPrograms; r = r->next)
    if (r->program) g_chain[n++] = r->program->name;
  view->call_chain = g_chain;
  view->chain_length = n;
  int m = 0;
  if (ApCurThread && ApCurThread->program_list)
    for (AListNode *node = ApCurThread->program_list->first; node && m < kMaxPrograms; node = node->next) {
      const ProgramRecord *p = static_cast<ProgramThreadInfo *>(node->data)->program;
      if (!p) continue;
      // Each program is named by its PROGRAM-ID, as the call chain names it.
      g_programs[m++] = {p->name, p->version, static_cast<int32_t>(p->mem_used),
                         static_cast<int32_t>(p->code_size), static_cast<int32_t>(p->stack_word),
                         static_cast<int32_t>(p->temp_size), p->file_count};
    }
  view->programs = g_programs;
  view->program_count = m;
  return 1;
}

}  // namespace

void Ainstall_program_reports(void) {
  Aset_stop_frame_provider(stop_frames);
  Aset_run_stats_provider(run_stats);
}

const char *Arunning_program_name(void) { return Apgm ? Apgm->name : nullptr; }

unsigned long Arunning_program_address(void) { return AgetCurrentAddr(); }

int Acurrent_thread_has_program(void) { return Acall_list() != nullptr; }
