// The lexer location stack: the line and column of every token the scanner
// has returned and the grammar still needs, so that an action reports an
// error at its own tokens; and the scanner's current position.
#pragma once

#include <cstdint>

namespace zaksort {

struct LocationEntry {
  uint32_t line;
  uint32_t column;
};

// Appends an entry; the stack is created at the first push. When memory runs
// out the entries are lost and the next push starts a new stack.
void location_push(uint32_t line, uint32_t column);
// Removes the n newest entries, leaving a held lookahead's entry on top;
// nothing when n exceeds the entries below it.
void location_pop(int n);
// Entry k counted back from the newest one, a held lookahead not counted;
// k = -1 is the newest entry whatever it is. False when there is none.
bool location_get(int k, LocationEntry *entry);
int location_count();
void location_stack_free();

// Whether the parser holds a lookahead token (read, not yet shifted, not the
// end of input). The parser installs its own query; null means never.
using LookaheadQuery = bool (*)();
void location_set_lookahead_query(LookaheadQuery query);

// The scanner's current position (line and column from 1).
LocationEntry scanner_position();

}  // namespace zaksort
