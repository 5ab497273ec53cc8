// Stand-in for the runtime library routines' tables that CALL searches and
// the routines start-up and shut-down call; the library routines replace it.
// The tables are empty until the routines exist.
#include <stddef.h>

#include "runtime/internal/services.h"

StdlibEntry STDLIB[] = {{nullptr, nullptr}};
StdlibEntry LIBTABLE[] = {{nullptr, nullptr}};
DirectEntry STDDIRECT[] = {{nullptr, nullptr, 0}};
DirectEntry LIBDIRECT[] = {{nullptr, nullptr, 0}};

void FreeCICSFPtrs(void) {}
void FreeMQSeriesFPtrs(void) {}
void Ai_random_stop(void) {}
// No local log service yet: nothing is sent.
int scd_dblog_sendcmd(const char *, const char *, const char *, int) { return 0; }
int AGetPwdViaTermMgr(char *buffer, int size, const char *) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}
void close_i_io_files(void) {}

// No CICS or MQ module in this build: no call is handled.
int CallCICS(const char *, int, CallParameter *, int) { return 255; }
int CallMQSeries(const char *, int, CallParameter *, int) { return 255; }
