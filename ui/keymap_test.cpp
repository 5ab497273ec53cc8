// The key map, the exception actions, their save stack and the travel keys.
#include <gtest/gtest.h>

#include <vector>

#include "kelmo/config.h"
#include "support/stdlib/internal/run_alone.h"
#include "ui/internal/keymap.h"
#include "ui/internal/uivars.h"
#include "zakterm/keymap.h"
#include "zakterm/scrmgr.h"

namespace {

// Packs two characters into one key code, first in the high byte: key2('k', 'u') is 107 * 256 +
// 117 = 27509, the number written out in the cases below.
constexpr int key2(char first, char second) { return first * 256 + second; }

// One row of the lookup table: the key goes into Wmapkey, action is what it must store through its
// pointer, and exception is what it must return.
struct Lookup {
  int key;
  int action;
  int exception;
};

TEST(KeyMap, LookupThroughTheMapAndTheRanges) {
  RUN_ALONE();
  const Lookup kCases[] = {
      {65, 0, 65},            // data range 32 to 255
      {255, 0, 255},
      {27, 3072, 27},         // exception range 1 to 31
      {1, 3072, 1},
      {4101, 3072, 5},        // 4096 to 8191: the low 12 bits
      {8191, 3072, 4095},
      {0, 8192, 0},           // nowhere
      {256, 8192, 0},
      {8192, 8192, 0},
      {27509, 3105, 52},      // ku in the map
      {13, 2048, 13},         // the map before the ranges
      {9, 2065, 9},
      {-1, 3584, -1},
      {-7, 3072, -103},
      {key2('K', '?'), 3072, 90},
      {key2('k', '0'), 3072, 10},
      {key2('M', 'v'), 3072, 80},
  };
  EXPECT_EQ(Wnum_kmaps, 56);
  for (const Lookup &c : kCases) {
    SCOPED_TRACE(c.key);
    // No row expects -99, so a lookup that failed to store an action would show up, even in the
    // rows where the expected action is 0.
    int action = -99;
    EXPECT_EQ(Wmapkey(c.key, &action), c.exception);
    EXPECT_EQ(action, c.action);
  }
}

// With the data range starting at 65 and the exception range ending at 64, key 50 changes from
// data (action 0) to exception (3072), while 66 stays data. Both still return the key itself.
TEST(KeyMap, RangesFollowTheirSettings) {
  w_init_cfg();
  ACSetValueByte("KBD_DATA_RANGE_LOW", 0, 'A');
  ACSetValueByte("KBD_EXCEPTION_RANGE_HIGH", 0, 64);
  int action = 0;
  EXPECT_EQ(Wmapkey(50, &action), 50);
  EXPECT_EQ(action, 3072);
  EXPECT_EQ(Wmapkey(66, &action), 66);
  EXPECT_EQ(action, 0);
}

TEST(KeyMap, MappingChangesInPlaceAppendsAndRefuses) {
  RUN_ALONE();
  EXPECT_EQ(w_map_key(27509, 2048, 0), 1);  // existing key
  EXPECT_EQ(Wnum_kmaps, 56);
  int action = 0;
  EXPECT_EQ(Wmapkey(27509, &action), 0);
  EXPECT_EQ(action, 2048);
  EXPECT_EQ(w_map_key(65, 3072, 99), 1);  // a data key becomes an exception
  EXPECT_EQ(Wnum_kmaps, 57);
  EXPECT_EQ(Wmapkey(65, &action), 99);
  EXPECT_EQ(action, 3072);
  // Bit 15 cannot be mapped.
  EXPECT_EQ(w_map_key(0x8000 | 65, 0, 0), 0);
  // A negative int has bit 15 set in two's complement down to -32768, so -3 is refused in the same
  // way as 0x8000 | 65.
  EXPECT_EQ(w_map_key(-3, 0, 0), 0);
  EXPECT_EQ(Wnum_kmaps, 57);
  // The map grows to 169 entries and no further.
  int key = 300;
  while (Wnum_kmaps < 169) ASSERT_EQ(w_map_key(key++, 0, 0), 1);
  // A full table answers -1, distinct from the 0 for a key that cannot be mapped. From 57 entries
  // the loop adds 112, and this key is the first one left over.
  EXPECT_EQ(w_map_key(key, 0, 0), -1);
  EXPECT_EQ(Wnum_kmaps, 169);
  EXPECT_EQ(w_map_key(300, 8192, 0), 1);  // a known key still changes
}

TEST(KeyMap, RangeRemovalTakesExactlyItsKeys) {
  RUN_ALONE();
  // A copy, because the removal alters the table itself and the loop below needs the entries as
  // they were.
  std::vector<KEYMAP_ENTRY> before(Wkeymap, Wkeymap + Wnum_kmaps);
  // The third argument is the last key of the range and is itself removed: 19249 to 19257 are nine
  // keys, which takes 56 entries down to 47.
  EXPECT_EQ(w_map_key(19249, W_MAP_REMOVE_RANGE, 19257), 1);
  EXPECT_EQ(Wnum_kmaps, 47);
  for (const KEYMAP_ENTRY &e : before) {
    bool present = false;
    for (int i = 0; i < Wnum_kmaps; ++i) present = present || Wkeymap[i].key == e.key;
    // Checks both directions: a key inside the range must be gone, and a key outside it must still
    // be there.
    EXPECT_EQ(present, e.key < 19249 || e.key > 19257) << e.key;
  }
  // A range from a negative key is refused (bit 15); one from 1 leaves only
  // the special codes.
  EXPECT_EQ(w_map_key(-32768, W_MAP_REMOVE_RANGE, 32767), 0);
  EXPECT_EQ(w_map_key(1, W_MAP_REMOVE_RANGE, 32767), 1);
  for (int i = 0; i < Wnum_kmaps; ++i) EXPECT_LT(Wkeymap[i].key, 1);
}

TEST(KeyMap, AltPrefixKey) {
  RUN_ALONE();
  EXPECT_EQ(w_alt_key, 0);
  // With this action code the key is stored in w_alt_key instead of being entered in the map, so
  // the entry count stays at 56.
  EXPECT_EQ(w_map_key(27, W_MAP_ALT_KEY, 0), 1);
  EXPECT_EQ(w_alt_key, 27);
  EXPECT_EQ(Wnum_kmaps, 56);
}

int g_thin_map_key_calls = 0;
// Returns 7, a result w_map_key gives nowhere else in these tests, so seeing it proves that the
// hook's answer is passed back unchanged.
int thin_map_key(int, int, int) {
  ++g_thin_map_key_calls;
  return 7;
}

TEST(KeyMap, ApplicationHostHandsMappingToTheThinClientOnly) {
  RUN_ALONE();
  AUIRegisterProcedure("Athinapp_w_map_key", reinterpret_cast<void *>(thin_map_key));
  *Aui_w_application_host() = 1;
  EXPECT_EQ(w_map_key(65, 3072, 1), 7);
  EXPECT_EQ(g_thin_map_key_calls, 1);
  // The local map must not gain an entry for key 65, since the hook alone handled the call.
  EXPECT_EQ(Wnum_kmaps, 56);
  *Aui_w_application_host() = 0;
}

TEST(ExceptionActions, SetChangeRemoveEmptyAndAFullTable) {
  // From an empty table; the one found is put back at the end.
  const std::vector<EXCEPTION_ACTION> found(Wexc_actions, Wexc_actions + Wnum_exc_actions);
  // Zero for both arguments empties the whole table, whereas a zero action with a non-zero
  // exception removes just that exception.
  w_map_exc(0, 0);
  EXPECT_EQ(w_map_exc(5, '$'), 1);
  EXPECT_EQ(w_map_exc(6, '%'), 1);
  EXPECT_EQ(Wnum_exc_actions, 2);
  EXPECT_EQ(w_map_exc(5, '*'), 1);
  EXPECT_EQ(Wnum_exc_actions, 2);
  EXPECT_EQ(Wexc_actions[0].action, '*');
  EXPECT_EQ(w_map_exc(5, 0), 1);  // removed: the last moves into its place
  EXPECT_EQ(Wnum_exc_actions, 1);
  // The table held 5 then 6; removing 5 moved 6 from slot 1 to slot 0. Table order is therefore
  // not stable across removals.
  EXPECT_EQ(Wexc_actions[0].exception, 6);
  EXPECT_EQ(w_map_exc(77, 0), 1);  // removing what is not there
  EXPECT_EQ(Wnum_exc_actions, 1);
  EXPECT_EQ(w_map_exc(0, 0), 1);
  EXPECT_EQ(Wnum_exc_actions, 0);
  for (int e = 1; e <= 32; ++e) ASSERT_EQ(w_map_exc(e, '3'), 1);
  // A 33rd value is refused and nothing changes.
  std::vector<EXCEPTION_ACTION> before(Wexc_actions, Wexc_actions + 32);
  // A full exception table answers 0, unlike the key map, which answers -1.
  EXPECT_EQ(w_map_exc(33, '$'), 0);
  EXPECT_EQ(Wnum_exc_actions, 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Wexc_actions[i].exception, before[i].exception);
  EXPECT_EQ(w_map_exc(32, '$'), 1);  // a known one still changes
  w_map_exc(0, 0);
  for (const EXCEPTION_ACTION &e : found) w_map_exc(e.exception, e.action);
}

TEST(MapStack, PopGivesBackTheMapsAndTheRanges) {
  RUN_ALONE();
  w_init_cfg();
  // Set before the push, so that the saved table has a known entry to be told apart from the 9
  // added later.
  w_map_exc(5, '$');
  std::vector<KEYMAP_ENTRY> keys(Wkeymap, Wkeymap + Wnum_kmaps);
  EXPECT_EQ(w_map_stack(1), 1);
  EXPECT_EQ(Wmap_stack_depth(), 1);
  // From here to the pop everything the stack should save is disturbed: map entries removed and
  // added, the exception table replaced, and all four range limits moved.
  w_map_key(19249, W_MAP_REMOVE_RANGE, 19257);
  w_map_key(65, 2048, 0);
  w_map_exc(0, 0);
  w_map_exc(9, '%');
  ACSetValueByte("KBD_DATA_RANGE_LOW", 0, 40);
  ACSetValueByte("KBD_DATA_RANGE_HIGH", 0, 100);
  ACSetValueByte("KBD_EXCEPTION_RANGE_LOW", 0, 2);
  ACSetValueByte("KBD_EXCEPTION_RANGE_HIGH", 0, 20);
  EXPECT_EQ(w_map_stack(0), 1);
  EXPECT_EQ(Wmap_stack_depth(), 0);
  // An assertion, not an expectation: the loop below indexes keys up to Wnum_kmaps, so a longer
  // table would read past the vector's end.
  ASSERT_EQ(Wnum_kmaps, static_cast<int>(keys.size()));
  for (int i = 0; i < Wnum_kmaps; ++i) {
    EXPECT_EQ(Wkeymap[i].key, keys[i].key);
    EXPECT_EQ(Wkeymap[i].action, keys[i].action);
    EXPECT_EQ(Wkeymap[i].exception, keys[i].exception);
  }
  ASSERT_EQ(Wnum_exc_actions, 1);
  EXPECT_EQ(Wexc_actions[0].exception, 5);
  // The cast matters where char is signed: a limit of 255 would otherwise read as -1 and fail the
  // comparison.
  EXPECT_EQ(static_cast<unsigned char>(ACGetValueByte("KBD_DATA_RANGE_LOW", 0)), 32);
  EXPECT_EQ(static_cast<unsigned char>(ACGetValueByte("KBD_DATA_RANGE_HIGH", 0)), 255);
  EXPECT_EQ(static_cast<unsigned char>(ACGetValueByte("KBD_EXCEPTION_RANGE_LOW", 0)), 1);
  EXPECT_EQ(static_cast<unsigned char>(ACGetValueByte("KBD_EXCEPTION_RANGE_HIGH", 0)), 31);
  EXPECT_EQ(w_map_stack(0), 0);  // empty
}

TEST(MapStack, TenLevelsAtMost) {
  w_init_cfg();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(w_map_stack(1), 1);
  EXPECT_EQ(w_map_stack(1), 0);
  EXPECT_EQ(Wmap_stack_depth(), 10);
  // Pops all ten levels, which leaves the stack empty for the next test, where a depth of 0 is
  // expected.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(w_map_stack(0), 1);
  EXPECT_EQ(w_map_stack(0), 0);
}

// Stands in for the allocator and fails each request, which makes the push run out of memory on
// demand.
void *no_memory(unsigned int, const char *, int, const char *) { return nullptr; }

TEST(MapStack, PushWithoutMemoryIsRefused) {
  w_init_cfg();
  AuiAllocator previous = Aui_set_allocator(no_memory);
  EXPECT_EQ(w_map_stack(1), 0);
  // The working allocator goes back before any further checks. The refused push must leave the
  // depth at 0, and the next push and pop must succeed.
  Aui_set_allocator(previous);
  EXPECT_EQ(Wmap_stack_depth(), 0);
  EXPECT_EQ(w_map_stack(1), 1);
  EXPECT_EQ(w_map_stack(0), 1);
}

TEST(TravelKeys, KindsOnlyWhileTravelIsAllowed) {
  EXPECT_EQ(Wtravel_key(6, 1), 0);
  EXPECT_EQ(Wtravel_key(17, 0), 0);
  // The call returns the setting that was in force before it, hence 0 here although travel is now
  // allowed; -1 reads the setting without changing it.
  EXPECT_EQ(w_travel_ok(1), 0);
  EXPECT_EQ(w_travel_ok(-1), 1);  // a query changes nothing
  EXPECT_EQ(w_travel_ok(-1), 1);
  // The key number and flag given to Wtravel_key, and the kind it must return. Key 6 depends on
  // the flag: kind 0 without it, kind 1 with it.
  struct Case {
    int n;
    int flag;
    int kind;
  };
  const Case kCases[] = {
      {6, 0, 0},  {6, 1, 1},  {7, 1, 1},  {15, 0, 1}, {20, 0, 1}, {22, 0, 1}, {23, 0, 1},
      {32, 0, 1}, {33, 0, 1}, {21, 0, 2}, {24, 0, 2}, {25, 0, 2}, {26, 0, 2}, {28, 0, 2},
      {27, 1, 0}, {14, 1, 0}, {5, 1, 0},  {34, 1, 0}, {0x100 + 17, 0, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.n);
    *Aui_w_travel_key() = -1;
    EXPECT_EQ(Wtravel_key(c.n, c.flag), c.kind);
    // The travel key is stored for a non-zero kind and reduced to its low byte: 0x100 + 17 is 273
    // and stores 17. For kind 0 the preset -1 must survive.
    EXPECT_EQ(*Aui_w_travel_key(), c.kind ? (c.n & 0xFF) : -1);
  }
  // Returns 1, the previous setting, while switching travel off; key 17, of kind 1 a moment ago,
  // then gives 0 again.
  EXPECT_EQ(w_travel_ok(0), 1);
  EXPECT_EQ(Wtravel_key(17, 0), 0);
}

}  // namespace
