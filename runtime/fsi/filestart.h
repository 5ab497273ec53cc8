// The file layer's process tables and settings, started by Ainit_files.
#pragma once

#include "kelmo/handle.h"

// Tables of f_maxfiles entries each, allocated at the start of the files.
extern void **Amisc_file_stuff;         // one record per file slot
extern unsigned char *Atransaction_info; // bit 0 sequential-access indexed file in a
                                         // transaction, bit 1 skip its next key check
extern void **Akeymap;                  // one key map per file slot
extern char **Aopen_filenames;          // the name of each open file, or null

extern int Afiles_initialized;
// Settings the file statements read.
extern int Afile_io_processes_messages;
extern int Aicobol_file_semantics;
extern int Aecn1961;
extern int Aecn2667;
// FLUSH_COUNT's limit, the update count and the sync that FLUSH_ON_OPEN asks.
extern int Aflush_count;
extern int Aupdate_count;
extern int Async_pending;

// Non-zero once Ainit_files has run.
int Afiles_started(void);
void Ainit_files(void);
void Ashutdown_files(void);
void Arollback(void);
void Aidx_sync(int force);
void *ASetFileVariables(const char *name, AHandle value, long number, int show);
