/* Key maps, exception actions and travel keys.
 *
 * Key codes: a plain character is its own code; a terminal function key is
 * the two letters of its capability, the first times 256 plus the second
 * ("ku" is 27509); -1 to -7 are special input codes. Keys with bit 15 set
 * cannot be mapped. The action word of a key: bit 13 (8192) invalid, bits 9
 * to 11 the action class (0 editing or data, 2048 terminate, 3072
 * exception, 3584 exception with value -1), bits 0 to 7 the editing action
 * number. */
#ifndef ZAKTERM_KEYMAP_H
#define ZAKTERM_KEYMAP_H

#include <stdint.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

typedef struct KEYMAP_ENTRY {
  int16_t key;
  uint16_t action;
  int16_t exception;
} KEYMAP_ENTRY;

#define W_KEYMAP_SLOTS 170
#define W_ACTION_INVALID 8192
#define W_ACTION_TERMINATE 2048
#define W_ACTION_EXCEPTION 3072
#define W_ACTION_EXCEPTION_MINUS_ONE 3584
/* The two commands of w_map_key. */
#define W_MAP_REMOVE_RANGE 16385
#define W_MAP_ALT_KEY 16386

/* The key map; the entries in use come first, in no order. */
ZAKTERM_API extern KEYMAP_ENTRY Wkeymap[W_KEYMAP_SLOTS];

/* Looks a key up: the exception value, and the action through *action. */
ZAKTERM_API int Wmapkey(int key, int *action);
/* Maps a key (1), refuses a key with bit 15 set (0) or a new key when 169
 * are in use (-1). W_MAP_REMOVE_RANGE removes every key from key to
 * exception, both included; W_MAP_ALT_KEY makes the key the Alt prefix. */
ZAKTERM_API int w_map_key(int key, int action, int exception);
/* Exception 0 empties the exception-action table; otherwise sets, changes
 * or (action 0) removes the action of the exception value. 1, or 0 when the
 * table of 32 entries is full. */
ZAKTERM_API int w_map_exc(int exception, int action);
/* Saves (push non-zero) or restores the key map, the exception actions and
 * the four KBD_ range settings: 1, or 0 when pushing at depth 10 or without
 * memory, or popping an empty stack. */
ZAKTERM_API int w_map_stack(int push);
/* The previous travel-allowed word; a flag of 0 or more replaces it. */
ZAKTERM_API int w_travel_ok(int flag);
/* Whether editing action n moves between fields: 1 or 2 by its kind (and
 * w_travel_key becomes n), 0 when it does not or travel is not allowed.
 * flag makes the arrow actions 6 and 7 travel keys too. */
ZAKTERM_API int Wtravel_key(int n, int flag);

ZAKTERM_END_DECLS

#endif
