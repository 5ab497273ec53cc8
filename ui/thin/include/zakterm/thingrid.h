/* The grid property cache of an application host: the cell and record
 * values a program set or read for each grid control, kept so that a later
 * CONTROL_GET_PROP of the same cell or row is answered without a round trip
 * to a rendering display host. All of its memory comes from the C heap. */
#ifndef ZAKTERM_THINGRID_H
#define ZAKTERM_THINGRID_H

#include <stdint.h>

#include "zakterm/control.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

#define GRID_CACHE_CELLS 100      /* columns 0 to 99 of a record */
#define GRID_CACHE_BOUNDARIES 99  /* data-column boundaries of a grid */

#define GRID_CACHE_SET 115 /* new_entry: a property the program sets */
#define GRID_CACHE_GOT 116 /* new_entry: a value the display host sent */

typedef struct GRID_CACHE_CELL {
  char *value; /* null: an empty cell */
  int32_t length;
} GRID_CACHE_CELL;

/* One property type (37 or 4099) of one row. `cut` marks a record whose
 * text had pieces beyond the last cell: it is never rebuilt from here. */
typedef struct GRID_CACHE_PROP {
  int32_t type;
  int32_t row;
  unsigned char cut;
  GRID_CACHE_CELL cells[GRID_CACHE_CELLS];
} GRID_CACHE_PROP;

typedef struct GRID_CACHE {
  uint32_t handle;
  GRID_CACHE_PROP **records;
  int32_t record_count, record_capacity;
  int16_t boundaries[GRID_CACHE_BOUNDARIES]; /* 0: unused */
  int32_t boundary_count;
  int32_t next_row;
} GRID_CACHE;

/* -1 until decided on the first remote control operation, then 0 (off) or
 * the value of ORX_GRID_CACHE. */
ZAKTERM_API extern int16_t s_gridCacheMode;

ZAKTERM_API void Athinapp_grid_cache_enable(void);
ZAKTERM_API void Athinapp_grid_cache_hcreate(uint32_t handle);
ZAKTERM_API void Athinapp_grid_cache_hremove(uint32_t handle);
ZAKTERM_API GRID_CACHE *Athinapp_grid_cache_get_handle(uint32_t handle);
ZAKTERM_API GRID_CACHE_PROP *Athinapp_grid_cache_get_prop(uint32_t handle, void *control, GRID_CACHE *cache,
                                                           int32_t type, int32_t row);
ZAKTERM_API int Athinapp_grid_cache_prop_compare(const GRID_CACHE_PROP *record, int32_t type, int32_t row);
ZAKTERM_API GRID_CACHE_PROP *Athinapp_grid_cache_add_prop(GRID_CACHE *cache, const CONTROL_PROP *property,
                                                           int32_t column, int32_t row);
ZAKTERM_API int Athinapp_grid_cache_update_prop(GRID_CACHE *cache, GRID_CACHE_PROP *record, const char *text,
                                                int32_t length, int32_t column, int32_t row);
ZAKTERM_API void Athinapp_grid_cache_setDataColumns(GRID_CACHE *cache, const CONTROL_PROP *property);
ZAKTERM_API void Athinapp_grid_cache_split_rec(uint32_t handle, void *control, GRID_CACHE *cache, int32_t row,
                                               const CONTROL_PROP *property);
/* 1 with the record text in output (its text buffer, capacity text_length
 * on entry); 0 when the row cannot be rebuilt or output has no buffer. */
ZAKTERM_API int Athinapp_grid_cache_get_record(uint32_t handle, void *control, GRID_CACHE *cache, int32_t row,
                                               CONTROL_PROP *output);
ZAKTERM_API void Athinapp_grid_cache_shift_row(uint32_t handle, GRID_CACHE *cache, int32_t from_row, int32_t delta,
                                               int32_t type);
ZAKTERM_API void Athinapp_grid_cache_invalidate(uint32_t handle, GRID_CACHE *cache, int32_t column, int32_t row,
                                                int32_t type);
ZAKTERM_API void Athinapp_grid_cache_new_entry(uint32_t handle, void *control, int operation,
                                               const CONTROL_PROP *property);
/* record: the cached record (or null); cached/cached_length: the copy the
 * lookup prepared (freed here). */
ZAKTERM_API void Athinapp_grid_cache_check(uint32_t handle, GRID_CACHE_PROP *record, const CONTROL_PROP *received,
                                           char *cached, int32_t cached_length, int32_t type, int32_t column,
                                           int32_t row);

ZAKTERM_END_DECLS

#endif
