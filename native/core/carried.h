// Values carried across control flow (IA-32): the items the decimal
// statements with code of their own read most get a fixed frame slot each
// for the whole program, holding the item's value as its load gives it
// while the slot's flag word is nonzero. Unlike the values kept along
// straight lines, a carried value stays valid across labels, PERFORMs and
// a loop's back jump, because whatever may change the item clears the flag
// where it runs: a statement's store writes the slot or clears those of the
// items it overlaps, its decStatement fallback and every other translated
// unit clear them all (a runtime call, which alone may change data behind
// the code's back, runs only inside such a unit), and the prolog clears
// them before any entry or resumption goes on. The edit marks of the
// edited moves are carried the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "native/core/program.h"

namespace native {

constexpr int kCarriedSlots = 16;

struct CarriedItem {
  int type = 0, digits = 0, scale = 0, size = 0;
  std::int32_t at = 0;  // data-segment offset
};

// Chooses the program's carried items from its statements with code of
// their own (native_decimal_length) and answers how many there are; the
// frame then holds that many slots more.
int carried_plan(const Program &p);
int carried_count();
const CarriedItem &carried_item(int c);
// The slot of the edited moves' point, comma and fill (the runtime's
// editMarks, which change only inside runtime calls), or -1.
int carried_marks();
constexpr int kCarriedMarks = -1;  // its CarriedItem's type
// The carried item that is it (same bytes, digits, scale and type), or -1.
int carried_index(const CarriedItem &it);
// Whether carried item c shares a byte with [at, at + size).
bool carried_overlaps(int c, std::int32_t at, int size);

// Before whatever is translated at o, unless it is such a statement: every
// flag cleared, unless the unit changes no data (jumps, PERFORM and its
// return) or no flag can be set here. Any other code that stores to data
// is to be emitted after this, or to clear the flags itself.
void gen_carried_forget(const Program &p, std::size_t o);
// Every flag cleared here (a region of the interpreter's follows).
void gen_carried_forget_all();
// A statement with code of its own was emitted: flags may be set.
void carried_touched();
// In the prolog, before the jump to a resumption point: every flag cleared.
void gen_carried_prolog();

}  // namespace native
