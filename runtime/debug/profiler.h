// The profiler: paragraph entry and tick counts per program, the program's
// own counters, and the XML document written at the end of the run.
#pragma once

#include <stdint.h>

#include "zxml/axml.h"

struct ProgramRecord;

// A program's counters (ProgramRecord::profile_counts, 44 bytes), kept by
// the call, file and sort statements while profiling. Each stops at
// INT32_MAX instead of wrapping.
struct ProgramProfile {
  int32_t ticks, calls, reads, starts, writes, rewrites, deletes, opens, commits, rollbacks, sorted;
};
static_assert(sizeof(ProgramProfile) == 44, "profile count block");

// The open document (0: no profile output) and whether the tick timer
// was made when profiling started.
extern AxmlHandle AprofileFile;

// counter + n, held at INT32_MAX (n is never negative).
int32_t Aprofile_add(int32_t counter, long n);
uint32_t Aprofile_add_unsigned(uint32_t counter, long n);
// One more of a counter of the running program (Apgm), when it keeps them;
// the member is one of ProgramProfile's.
void Aprofile_count(int32_t ProgramProfile::*counter);

// The profile file's name: ZAK_MON_FILE, else "zakmon_%p.xml" under CICS,
// else "zakmon.xml", expanded. With check set, proves that the file can be
// written (without truncating a file that is there, and removing only a
// file the check itself made); failing that the name and its system error
// are reported and the run stops with 255. The name goes into buffer (size
// bytes) when given; the expanded name is returned (a static buffer).
const char *AGetProfileFilename(char *buffer, int size, int check);
// The document with its root and first four elements (AprofileFile stays 0
// when it cannot be made).
void AprintProfileHeader(void);
// The "Program" element of a program whose memory is released.
void AprintProfile(ProgramRecord *program);
// The last three root elements.
void AprintProfileTrailer(void);
// Writes and releases the document, frees the timer, ends profiling.
void AfinishProfile(void);
// The paragraph entry at the running program's current address.
void AcountParaEntry(void);
// Ticks of the profiler's timer (delivered at safe points only).
void AprofileTickOccurred(int type, long ticks);
// The timer is held back over CALL, CANCEL, EXIT PROGRAM, STOP RUN and
// CHAIN: blocks nest, the last unblock delivers what was held back.
void Aprofile_block(void);
void Aprofile_unblock(void);
// The safe points: the interpreter's thousandth-instruction check and the
// statement markers deliver the ticks counted since.
void Aprofile_poll(void);
