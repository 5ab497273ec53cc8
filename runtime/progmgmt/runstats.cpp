// The run-statistics file: the COBOL call stack and the programs of the
// current thread, written anew on each SIGUSR2 while a program runs.
#include "runtime/progmgmt/runstats.h"

#include <errno.h>
#include <initializer_list>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelmo/config.h"

namespace {

constexpr int kChainLineMax = 8191;
constexpr int kNameMax = 255;
RunStatsProvider g_provider = nullptr;

// The call chain line: names joined by "<-", cut to kChainLineMax.
void chain_line(const RunStatsView *view, char (&line)[kChainLineMax + 1]) {
  size_t used = 0;
  line[0] = '\0';
  bool first = true;
  for (int i = 0; i < view->chain_length; ++i) {
    const char *name = view->call_chain[i];
    if (!name) continue; // a frame without a program
    const char *sep = first ? "" : "<-";
    first = false;
    for (const char *part : {sep, name}) {
      const size_t n = strlen(part);
      const size_t room = kChainLineMax - used;
      const size_t take = n < room ? n : room;
      memcpy(line + used, part, take);
      used += take;
    }
  }
  line[used] = '\0';
}

}  // namespace

RunStatsProvider Aset_run_stats_provider(RunStatsProvider provider) {
  RunStatsProvider old = g_provider;
  g_provider = provider;
  return old;
}

int Arun_stats_file_name(char *buffer, int size) {
  const char *base = ACGetValueString("COBEXEC_STATS_LOGFILE", 0);
  if (!base) base = "/tmp/cobexec_stats";
  char name[kNameMax + 1];
  const int n = snprintf(name, sizeof name, "%s_%d", base, static_cast<int>(getpid()));
  if (n < 0 || n > kNameMax || n >= size) return 0;
  memcpy(buffer, name, static_cast<size_t>(n) + 1);
  return 1;
}

int Awrite_run_stats(const char *file_name, const RunStatsView *view) {
  // The default name lies in a directory everybody may write to: never
  // follow a link planted there, and never block on a planted FIFO.
  const int fd = open(file_name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0644);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return 0;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE *f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    return 0;
  }
  fputs("#  COBOL Calls Stack\n", f);
  static char line[kChainLineMax + 1];
  chain_line(view, line);
  fputs(line, f);
  fprintf(f, "\n#  COBOL Programs Info             %29s\t%3s\t%10s\t%10s\t%10s\t%10s\t%10s\n",
          "OBJNAME", "VER", "MEMORYUSED", "CODESIZE", "STACKSIZE", "TEMPSIZE", "NUMFILES");
  for (int i = 0; i < view->program_count; ++i) {
    const RunStatsProgram &p = view->programs[i];
    fprintf(f, "%64s\t%3d\t%10d\t%10d\t%10d\t%10d\t%10d\n", p.name ? p.name : "",
            static_cast<int>(p.version), static_cast<int>(p.mem_used),
            static_cast<int>(p.code_size), static_cast<int>(p.stack_word),
            static_cast<int>(p.temp_size), static_cast<int>(p.file_count));
  }
  return fclose(f) == 0;
}

void Arun_stats_request(void) {
  RunStatsView view = {};
  if (!g_provider || !g_provider(&view)) return; // no program runs
  char name[kNameMax + 1];
  if (!Arun_stats_file_name(name, sizeof name)) return;
  Awrite_run_stats(name, &view);
}
