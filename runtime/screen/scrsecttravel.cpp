// Field travel in a screen-section ACCEPT: where the input goes after a
// field, computed over the field table alone (the statement's code enters
// the entry chosen here).
#include "runtime/internal/scrsect.h"
#include "zakterm/control.h"

namespace cobexec::screen {

namespace {

// Table positions are in hundredths of a cell; a part of a cell counts as the next whole one, so
// 200 gives 2 and 250 gives 3.
int cells_up(int64_t hundredths) { return static_cast<int>((hundredths + 99) / 100); }
int width(const ScrnField &f) { return static_cast<int>(f.size / 100); }
// The last character of an entry (-1 when its size is not known).
int last_character(const ScrnField &f) { return f.size > 0 ? width(f) - 1 : -1; }

// A cursor of -1 names no cursor position, and the last value, -1 here, asks for no erasing.
TravelResult enter(int entry, int cursor = -1) { return TravelResult{entry, cursor, -1}; }
TravelResult finish() { return TravelResult{-1, -1, -1}; }

// Both ends are included. An empty range, such as from = -1 when the current entry is 0, gives -1,
// so callers need no check at the edges of the table.
int usable_back(const ScrnField *t, int from, int to) {
  for (int i = from; i >= to; --i)
    if (field_usable(t[i])) return i;
  return -1;
}
int usable_forward(const ScrnField *t, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (field_usable(t[i])) return i;
  return -1;
}

// The vertical and line moves: the nearest usable entry above (direction
// -1) or below (+1) the current one's line, measured from target.
TravelResult vertical(const ScrnField *t, int entries, int current, int64_t target, int direction,
                      bool ends_statement) {
  const ScrnField &c = t[current];
  // The starting distance equals 100 lines in this metric (100 * 100 * 300), so an entry that far
  // away or farther is not chosen.
  int64_t best = 3000000;
  int chosen = -1;
  for (int i = 0; i < entries; ++i) {
    const ScrnField &f = t[i];
    if (!field_usable(f)) continue;
    // Entries on the current line are left out as well, so a vertical move cannot land on a field
    // beside the current one.
    if (direction < 0 ? f.line >= c.line : f.line <= c.line) continue;
    // A field that starts left of the target is measured from its last cell, one to the right from
    // its first. Target 3000 against column 1000, size 500 gives 3000 - 1500 + 100 = 1600.
    const int64_t across = f.column < target ? target - (f.column + f.size) + 100 : f.column - target;
    // One line is 100 units, so it weighs 30000, as much as 300 columns. The nearer line therefore
    // wins on ordinary screen widths, and the column decides within a line.
    const int64_t distance = across + (static_cast<int64_t>(f.line) - c.line) * 300 * direction;
    if (distance < best) {
      best = distance;
      chosen = i;
    }
  }
  if (chosen < 0) return ends_statement ? finish() : enter(current);
  // The cursor stays in the target's column if the chosen field covers it, otherwise it goes to
  // the nearer end: target 3000 in a five-character field at 1000 gives 20, cut to 4. A field of
  // unknown size gets 0.
  int64_t cursor = (target - t[chosen].column) / 100;
  if (cursor < 0) cursor = 0;
  if (cursor > last_character(t[chosen])) cursor = last_character(t[chosen]) < 0 ? 0 : last_character(t[chosen]);
  return enter(chosen, static_cast<int>(cursor));
}

}  // namespace

TravelResult travel(const ScrnField *t, int entries, int current, int key, bool ends_statement, int out_cursor) {
  if (!t || entries < 1 || current < 0 || current >= entries) return finish();
  switch (key) {
    case 6: case 18: case 33: {
      int i = usable_back(t, current - 1, 0);
      if (i < 0) {
        if (ends_statement) return finish();
        // The wrapped search runs down to the current entry itself, so a lone usable field is
        // entered again; the statement finishes here when the table has no usable entry at all.
        i = usable_back(t, entries - 1, current);
        if (i < 0) return finish();
      }
      return enter(i, key == 6 ? last_character(t[i]) : -1);
    }
    case 7: case 17: case 24: case 25: case 32: {
      int i = usable_forward(t, current + 1, entries - 1);
      if (i < 0) {
        if (ends_statement) return finish();
        i = usable_forward(t, 0, current);
        if (i < 0) return finish();
      }
      return enter(i);
    }
    case 19:
      // An ending key finishes the statement when no usable entry lies before the current one;
      // otherwise it still travels.
      if (ends_statement && usable_back(t, current - 1, 0) < 0) return finish();
      return enter(0);
    case 20: {
      if (ends_statement && usable_forward(t, current + 1, entries - 1) < 0) return finish();
      const int i = usable_back(t, entries - 1, 0);
      if (i < 0) return finish();
      return enter(i, last_character(t[i]));
    }
    case 21: return TravelResult{0, -1, 0};
    // Erasing starts behind the current entry. On the last entry erase_from equals entries, one
    // past the table, so whoever erases must compare it with the count before indexing.
    case 26: return TravelResult{current, out_cursor, current + 1};
    case 15: case 16:
      return vertical(t, entries, current, t[current].column + static_cast<int64_t>(out_cursor) * 100,
                      key == 15 ? -1 : 1, ends_statement);
    // With target 0 the distance within a line is the field's own column, so the leftmost usable
    // field of the nearest line wins and the cursor becomes 0.
    case 22: case 23: return vertical(t, entries, current, 0, key == 23 ? -1 : 1, ends_statement);
    default: return enter(current);
  }
}

int next_entry(const ScrnField *t, int entries, int current, int level) {
  // Up to level 39 the next entry is returned without a test for usability; above that, unusable
  // ones are passed over. Either way a result equal to entries means the end of the table.
  if (level <= 39) return current + 1;
  const int i = usable_forward(t, current + 1, entries - 1);
  return i < 0 ? entries : i;
}

// Line and column are whole cells counted from 1. The right edge is exclusive: column 1000 with
// size 500 covers cells 10 to 14.
int find_field_at(const ScrnField *t, int entries, int line, int column) {
  for (int i = 0; i < entries; ++i) {
    const ScrnField &f = t[i];
    if ((f.item_flags & kItemControl) || (f.color & kFieldProtected)) continue;
    const int first = cells_up(f.column);
    if (cells_up(f.line) == line && column >= first && column < first + width(f)) return i;
  }
  return -1;
}

// A wanted sequence number or ID goes before a cursor position, and that before the plain first
// usable entry. The result is an index even when nothing fits, then 0.
int first_field(const ScrnField *t, int entries, const FirstField &want, int *cursor_offset) {
  *cursor_offset = 0;
  if (!t || entries < 1) return 0;
  if (want.wanted_sequence > 0 || want.wanted_id > 0) {
    int chosen = -1;
    int64_t best = 0;
    bool all_far = true;
    for (int i = 0; i < entries; ++i) {
      if (!field_usable(t[i])) continue;
      // By ID only the controls compare.
      const uint32_t control = want.wanted_id > 0 ? entry_control(t[i]) : 0;
      if (want.wanted_id > 0 && !control) continue;
      const int64_t key = want.wanted_id > 0 ? w_control(CONTROL_GET_ID, control, nullptr) : t[i].sequence;
      int64_t d = key - (want.wanted_id > 0 ? want.wanted_id : want.wanted_sequence);
      if (d < 0) d = -d;
      if (d == 0) return i;
      // Unless some candidate lies within 1000 of the wanted number, the closest one is dropped
      // and entry 0 is taken.
      if (d <= 1000) all_far = false;
      // On equal differences the later entry.
      if (chosen < 0 || d <= best) {
        best = d;
        chosen = i;
      }
    }
    return chosen < 0 || all_far ? 0 : chosen;
  }
  int chosen = 0;
  if (want.cursor_line > 0) {
    int after = -1;
    chosen = -1;
    for (int i = 0; i < entries && chosen < 0; ++i) {
      const ScrnField &f = t[i];
      const int line = cells_up(f.line), first = cells_up(f.column);
      if (line == want.cursor_line && want.cursor_column >= first && want.cursor_column < first + width(f)) {
        chosen = i;
        *cursor_offset = want.cursor_column - first;
      } else if (after < 0 && (line > want.cursor_line || (line == want.cursor_line && first > want.cursor_column))) {
        // Remembers the first entry in table order that starts behind the position, as a fallback
        // if no field covers it.
        after = i;
      }
    }
    if (chosen < 0) chosen = after < 0 ? 0 : after;
  }
  if (want.cursor_zero) return chosen;
  const int i = usable_forward(t, chosen, entries - 1);
  // The offset was measured in the field under the cursor, so it is dropped once the search moves
  // to another entry.
  if (i != chosen) *cursor_offset = 0;
  return i < 0 ? 0 : i;
}

}  // namespace cobexec::screen
