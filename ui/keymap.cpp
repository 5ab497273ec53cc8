// The key map, the exception-action table, their save stack and the travel
// keys.
#include "ui/internal/keymap.h"

#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uivars.h"

namespace {

// Translates a key number into an action and an exception value, and lets the program change, save
// and restore that translation. Wmapkey searches the used part of Wkeymap and falls back on number
// ranges, two of which are settings. w_map_key and w_map_exc edit their tables in place;
// w_map_stack saves and restores both together with the range settings. With a thin host w_map_key
// only forwards the call, while the other change routines update the local state and forward as
// well.
constexpr int16_t key2(char first, char second) {
  return static_cast<int16_t>(first * 256 + second);
}

}  // namespace

// Each row holds key, action and exception value. The low byte of the action is its number and the
// higher bits are flags: 3105 for "ku" is 3072 + 33, so action 33. Wnum_kmaps has to match the
// number of rows filled in here, because the search stops there.
KEYMAP_ENTRY Wkeymap[W_KEYMAP_SLOTS] = {
    {-1, 3584, -1},
    {-2, 3072, -100},
    {-3, 3072, -101},
    {-4, 3072, -102},
    {key2('Z', 'B'), 8, 0},
    {key2('Z', 'K'), 2, 0},
    {13, 2048, 13},
    {9, 2065, 9},
    {key2('k', 'B'), 18, 0},
    {key2('K', 'E'), 20, 0},
    {key2('k', 'h'), 19, 0},
    {key2('K', 'I'), 12, 0},
    {key2('K', 'X'), 1, 0},
    {key2('K', 'C'), 2, 0},
    {key2('k', 'E'), 3, 0},
    {key2('k', 'l'), 6, 0},
    {key2('k', 'r'), 7, 0},
    {key2('k', 'u'), 3105, 52},
    {key2('k', 'd'), 3104, 53},
    {key2('k', 'P'), 3112, 67},
    {key2('k', 'N'), 3113, 68},
    {key2('k', '1'), 3072, 1},
    {key2('k', '2'), 3072, 2},
    {key2('k', '3'), 3072, 3},
    {key2('k', '4'), 3072, 4},
    {key2('k', '5'), 3072, 5},
    {key2('k', '6'), 3072, 6},
    {key2('k', '7'), 3072, 7},
    {key2('k', '8'), 3072, 8},
    {key2('k', '9'), 3072, 9},
    {key2('k', '0'), 3072, 10},
    {key2('K', '1'), 3072, 11},
    {key2('K', '2'), 3072, 12},
    {key2('K', '3'), 3072, 13},
    {key2('K', '4'), 3072, 14},
    {key2('K', '5'), 3072, 15},
    {key2('K', '6'), 3072, 16},
    {key2('K', '7'), 3072, 17},
    {key2('K', '8'), 3072, 18},
    {key2('K', '9'), 3072, 19},
    {key2('K', '0'), 3072, 20},
    {key2('K', 'D'), 3072, 40},
    {-5, 29, 0},
    {-6, 30, 0},
    {key2('M', 'v'), 3072, 80},
    {key2('M', 'l'), 3072, 81},
    {key2('M', 'L'), 3072, 82},
    {key2('M', '1'), 3072, 83},
    {key2('M', 'm'), 3072, 84},
    {key2('M', 'M'), 3072, 85},
    {key2('M', '2'), 3072, 86},
    {key2('M', 'r'), 3072, 87},
    {key2('M', 'R'), 3072, 88},
    {key2('M', '3'), 3072, 89},
    {key2('K', '?'), 3072, 90},
    {-7, 3072, -103},
};
int Wnum_kmaps = 56;
int w_alt_key = 0;
EXCEPTION_ACTION Wexc_actions[kExceptionActions];
int Wnum_exc_actions = 0;

namespace {

// Through w_map_key the map never grows past this, one slot short of its
// size.
constexpr int kMappableKeys = W_KEYMAP_SLOTS - 1;

// The order is shared with kRangeDefaults and the saved ranges: low and high for data, then low
// and high for exceptions.
const char *const kRangeNames[4] = {"KBD_DATA_RANGE_LOW", "KBD_DATA_RANGE_HIGH",
                                    "KBD_EXCEPTION_RANGE_LOW", "KBD_EXCEPTION_RANGE_HIGH"};
const unsigned char kRangeDefaults[4] = {32, 255, 1, 31};

// A range setting; its default while the settings are not defined.
int range_byte(int which) {
  if (!ACGetDefVar(kRangeNames[which], 0)) return kRangeDefaults[which];
  // The cast keeps 255 from turning into -1 where char is signed, which would make the data range
  // empty.
  return static_cast<unsigned char>(ACGetValueByte(kRangeNames[which], 0));
}

struct SavedMaps {
  unsigned char ranges[4];
  KEYMAP_ENTRY keys[W_KEYMAP_SLOTS];
  EXCEPTION_ACTION actions[kExceptionActions];
};
struct MapLevel {
  // Owned by the stack from the push until the matching pop frees it. The counts beside it tell
  // how much of each table is in use.
  SavedMaps *block;
  int keys;
  int actions;
};
MapLevel g_stack[kMapStackLevels];
int g_depth = 0;

int g_travel_ok = 0;

}  // namespace

int Wmap_stack_depth(void) { return g_depth; }

// The first rule that fits decides: a table row, then 4096 to 8191, then the data range, then the
// exception range. With the default ranges 65 is data, 4108 is exception 12, 7 is exception 7, and
// 0 is invalid. Key 13 lies in the exception range too, but its row comes first.
int Wmapkey(int key, int *action) {
  int dummy = 0;
  if (!action) action = &dummy;
  for (int i = 0; i < Wnum_kmaps; ++i) {
    if (Wkeymap[i].key != key) continue;
    *action = Wkeymap[i].action;
    return Wkeymap[i].exception;
  }
  if (key >= 4096 && key <= 8191) {
    *action = W_ACTION_EXCEPTION;
    return key & 0xFFF;
  }
  if (key >= range_byte(0) && key <= range_byte(1)) {
    *action = 0;
    return key;
  }
  if (key >= range_byte(2) && key <= range_byte(3)) {
    *action = W_ACTION_EXCEPTION;
    return key;
  }
  *action = W_ACTION_INVALID;
  return 0;
}

int w_map_key(int key, int action, int exception) {
  if (Whost().thin)
    return Whost().hook<int (*)(int, int, int)>(Athinapp_w_map_keyFunc)(key, action, exception);
  // Negative keys have this bit set, so the rows for -1 to -7 cannot be changed from here.
  if (key & 0x8000) return 0;
  if (action == W_MAP_ALT_KEY) {
    w_alt_key = key;
    return 1;
  }
  // Here the exception argument is the upper end of the range: 27441 to 27449 removes "k1" to "k9"
  // and leaves "k0" (27440). Gaps are filled with the last row, so the order of the rows is not
  // kept.
  if (action == W_MAP_REMOVE_RANGE) {
    for (int i = 0; i < Wnum_kmaps;) {
      if (Wkeymap[i].key >= key && Wkeymap[i].key <= exception)
        Wkeymap[i] = Wkeymap[--Wnum_kmaps];  // look at the same position again
      else
        ++i;
    }
    return 1;
  }
  int i = 0;
  while (i < Wnum_kmaps && Wkeymap[i].key != key) ++i;
  // The size limit matters for new keys only; a key that already has a row can still be changed
  // when the map is full.
  if (i == Wnum_kmaps) {
    if (Wnum_kmaps >= kMappableKeys) return -1;
    Wkeymap[Wnum_kmaps++].key = static_cast<int16_t>(key);
  }
  Wkeymap[i].action = static_cast<uint16_t>(action);
  Wkeymap[i].exception = static_cast<int16_t>(exception);
  return 1;
}

int w_map_exc(int exception, int action) {
  int result = 1;
  // Exception 0 empties the table. For other values action 0 removes the entry, and removing one
  // that does not exist counts as success.
  if (exception == 0) {
    Wnum_exc_actions = 0;
  } else {
    int i = 0;
    while (i < Wnum_exc_actions && Wexc_actions[i].exception != exception) ++i;
    if (i < Wnum_exc_actions) {
      if (action == 0)
        Wexc_actions[i] = Wexc_actions[--Wnum_exc_actions];
      else
        Wexc_actions[i].action = static_cast<uint16_t>(action);
    } else if (action != 0) {
      // A 33rd exception value finds no room: refused, the table unchanged.
      if (Wnum_exc_actions >= kExceptionActions)
        result = 0;
      else
        Wexc_actions[Wnum_exc_actions++] = {static_cast<int16_t>(exception),
                                            static_cast<uint16_t>(action)};
    }
  }
  if (Whost().thin)
    Whost().hook<int (*)(int, int)>(Athinapp_w_map_excFunc)(exception, action);
  return result;
}

// Answers 1 when a level was saved or restored. A full stack, a failed allocation or a pop from
// the empty stack gives 0 and leaves the local tables as they were.
int w_map_stack(int push) {
  int result = 0;
  if (push) {
    if (g_depth < kMapStackLevels) {
      SavedMaps *block = static_cast<SavedMaps *>(
          Aui_allocate(sizeof(SavedMaps), __FILE__, __LINE__, "key maps"));
      if (block) {
        for (int i = 0; i < 4; ++i) block->ranges[i] = static_cast<unsigned char>(range_byte(i));
        // Only the rows in use are copied; the rest of the block stays unset, so a pop must copy
        // no more than the saved count.
        memcpy(block->keys, Wkeymap, sizeof(KEYMAP_ENTRY) * Wnum_kmaps);
        memcpy(block->actions, Wexc_actions, sizeof Wexc_actions);
        g_stack[g_depth++] = {block, Wnum_kmaps, Wnum_exc_actions};
        result = 1;
      }
    }
  } else if (g_depth > 0) {
    // The level is taken off and its slot cleared first, so the stack no longer refers to the
    // block when it is freed below.
    const MapLevel level = g_stack[--g_depth];
    g_stack[g_depth] = {};
    memcpy(Wkeymap, level.block->keys, sizeof(KEYMAP_ENTRY) * level.keys);
    Wnum_kmaps = level.keys;
    memcpy(Wexc_actions, level.block->actions, sizeof Wexc_actions);
    Wnum_exc_actions = level.actions;
    for (int i = 0; i < 4; ++i)
      ACSetValueByte(kRangeNames[i], 0, static_cast<char>(level.block->ranges[i]));
    Afree(level.block, __FILE__, __LINE__, nullptr);
    result = 1;
  }
  if (Whost().thin) Whost().hook<int (*)(int)>(Athinapp_w_map_stackFunc)(push);
  return result;
}

// A negative flag only asks for the present value, as Wtravel_key does; otherwise the answer is
// the value before the change.
int w_travel_ok(int flag) {
  const int previous = g_travel_ok;
  if (flag >= 0) g_travel_ok = flag;
  if (Whost().thin) Whost().hook<int (*)(int)>(Athinapp_w_travel_okFunc)(flag);
  return previous;
}

// Answers 0 for a key that does not travel, or kind 1 or 2, and stores the action number only for
// the latter two. The mask removes the flags, so 3105 becomes 33, kind 1.
int Wtravel_key(int n, int flag) {
  if (!w_travel_ok(-1)) return 0;
  n &= 0xFF;
  if (n < 6 || n > 33) return 0;
  int kind = 0;
  switch (n) {
    case 15: case 16: case 17: case 18: case 19: case 20: case 22: case 23: case 32: case 33:
      kind = 1;
      break;
    case 6: case 7:
      // Actions 6 and 7, which the map gives to "kl" and "kr", count as travel only if the caller
      // passes a nonzero flag.
      kind = flag ? 1 : 0;
      break;
    case 21: case 24: case 25: case 26: case 28:
      kind = 2;
      break;
    default:
      break;
  }
  if (kind) *Aui_w_travel_key() = static_cast<int16_t>(n);
  return kind;
}
