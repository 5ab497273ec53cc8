// The run-statistics file written on an operator's request (SIGUSR2).
#pragma once

#include <stdint.h>

// One program of the current COBOL thread, as the statistics print it.
struct RunStatsProgram {
  const char *name;
  int32_t version;
  int32_t mem_used;
  int32_t code_size;
  int32_t stack_word;
  int32_t temp_size;
  int32_t file_count;
};

// What a statistics request reads of the running program. The program
// records fill it; with no program running the provider returns 0.
struct RunStatsView {
  const char *const *call_chain; // running program, then each caller (null entries skipped)
  int chain_length;
  const RunStatsProgram *programs; // the current thread's program list
  int program_count;
};
typedef int (*RunStatsProvider)(RunStatsView *view);

// Installs the provider (null: no program runs); returns the previous one.
RunStatsProvider Aset_run_stats_provider(RunStatsProvider provider);

// The file name: COBEXEC_STATS_LOGFILE, "_" and the process id (at most 255
// characters); 0 when it does not fit.
int Arun_stats_file_name(char *buffer, int size);
// Writes the statistics of view into the named file; 1 on success. The file
// is created anew, never through a symbolic link.
int Awrite_run_stats(const char *file_name, const RunStatsView *view);
// The SIGUSR2 request: writes the file when a program runs.
void Arun_stats_request(void);
