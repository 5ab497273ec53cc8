// The thin client's trace file and the time prefixes of its trace lines.
#include "zakterm/thintrace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "zakterm/standin.h"
#include "zakterm/uivars.h"

int g_nTraceLevel = 0;
short Atc_trace = 0;

namespace {

FILE *s_trace = nullptr;

void time_of_day(char *buffer, size_t size) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  // The ranges are the clock's; the remainders tell the compiler so.
  snprintf(buffer, size, "%02ld:%02ld:%02ld.%06ld", static_cast<long>(static_cast<unsigned>(tm.tm_hour) % 24u),
           static_cast<long>(static_cast<unsigned>(tm.tm_min) % 60u),
           static_cast<long>(static_cast<unsigned>(tm.tm_sec) % 62u),
           static_cast<long>(static_cast<unsigned long>(tv.tv_usec) % 1000000u));
}

char role() {
  if (*Aui_w_application_host()) return 'A';
  if (*Aui_w_display_host()) return 'D';
  return 'X';
}

}  // namespace

extern "C" {

void Athin_trace(const char *text, int level) {
  if (!(level & g_nTraceLevel)) return;
  if (!s_trace) {
    char name[64];
    snprintf(name, sizeof name, "%s.%d.trc", *Aui_w_application_host() ? "app" : "disp",
             static_cast<int>(getpid()));
    // The trace shows what the user typed: it must not be readable by others
    // nor be written through a link someone else planted.
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    s_trace = fdopen(fd, "w");
    if (!s_trace) {
      close(fd);
      return;
    }
  }
  char when[32];
  time_of_day(when, sizeof when);
  fprintf(s_trace, "[%c] %s: %s\n", role(), when, text ? text : "");
  fflush(s_trace);
}

void Athin_trace_close(void) {
  if (s_trace) fclose(s_trace);
  s_trace = nullptr;
}

void Athin_tc_time(char *buffer, size_t size) {
  if (!buffer || !size) return;
  if (Atc_trace >= 2)
    time_of_day(buffer, size);
  else
    buffer[0] = 0;
}

}  // extern "C"
