// How the remote control form uses the grid property cache. Private to
// ui/thin.
#pragma once

#include <stdint.h>

#include "zakterm/control.h"
#include "zakterm/thingrid.h"

struct WCONTROL;

namespace thin {

// The cache is on for this control (decided on first use).
bool grid_cached(const WCONTROL *c);
// The grid's current column X, row Y and insertion row.
int32_t grid_x(WCONTROL *c);
int32_t grid_y(WCONTROL *c);
// The lookup before a CONTROL_GET_PROP. 1: answered from the cache (no
// request). 0: ask; in checking mode *copy holds what the cache would have
// answered (C heap, for Athinapp_grid_cache_check) and *record its record.
int grid_lookup(uint32_t h, WCONTROL *c, CONTROL_PROP *q, GRID_CACHE_PROP **record, char **copy,
                int32_t *copy_length);
// One trace line of the cache when ORX_GRID_CACHE_TRACE is at least level.
void grid_trace(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Hundredths of a second since the process started (for the TIME lines).
int64_t grid_clock();
void grid_time(const char *what, int64_t since);
// The event path: invalidation by event type.
void grid_event(uint32_t control, int type, int data1, int data2);
// Frees every cache and decides the mode again on next use. Tests only.
void grid_cache_reset();

}  // namespace thin
