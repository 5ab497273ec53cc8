// Least forms of screen-manager routines that only the library calls.
#pragma once

#include <stdint.h>

// The thin client's spooler operations (slots 45, 48 and 46 of the spooler
// table), built in ui/thin/wsplfile.cpp: a job on the display host's
// printer. mode bit 0 of the open reuses the job a close with keep left.
void *Wspl_open(const char *name, int32_t mode, int32_t a, int32_t b, int32_t c, int32_t d,
                int64_t e, int32_t f);
int Wspl_write(void *handle, char *record, int length, int advancing);
int Wspl_close(void *handle, int close_mode);
