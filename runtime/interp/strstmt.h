// STRING, UNSTRING and INSPECT: the statement in progress, its delimiter and
// clause tables in the scratch area, and the fast STRING instructions.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/operand.h"

extern "C" {
// The POINTER value of the statement in progress (1-based).
COBEXEC_API extern int64_t regX;
}

namespace cobexec::str {

// Table limits: what the scratch area holds.
constexpr int kMaxDelimiters = 768;
constexpr int kMaxClauses = 256;

// INSPECT clause flags as the compiler sets them.
enum : int {
  kTallying = 0x80,
  kReplacing = 0x40,
  kLeading = 0x20,
  kFirst = 0x10,
  kCharacters = 0x08,
  kAll = 0x04,
};

// Fatal errors of a statement (message 802, a full table): the error
// procedures, which end the run. Tests install their own; when the routine
// returns, the statement's step does nothing.
extern void (*fatal_error)(const char *text);

// Set-up: target (STRING), source (UNSTRING) or inspected item (INSPECT),
// with the POINTER item (null: none). *condition becomes the overflow flag.
void init_string(OperandRecord *item, OperandRecord *pointer, int16_t *condition);
void init_string_u(OperandRecord *item, OperandRecord *pointer, int16_t *condition);
// The bytes the statement in progress may write (the STRING target, the
// inspected item): what its set-up was given.
void statement_item(unsigned char **at, int64_t *size);
// The statement record as a STRING or INSPECT of the alphanumeric item of
// size bytes at item, without POINTER, leaves it once used bytes are
// filled (the fast path runs such statements whole).
void statement_done(unsigned char *item, int64_t size, int type, int64_t used);
// INSPECT's run of one clause ALL of the byte at pattern over the size
// bytes at item (replacing by the byte at rep unless null), as the
// statement runs it; the matches.
int64_t inspect_one_byte(unsigned char *item, int64_t size, const unsigned char *pattern,
                         const unsigned char *rep, bool tallying);
// STRING: one sender, DELIMITED BY delim (null: BY SIZE).
void string(OperandRecord *sender, OperandRecord *delim, int16_t *condition);
void string_u(OperandRecord *sender, OperandRecord *delim, int16_t *condition);
// UNSTRING: one delimiter (false when the table is full: reported, not
// added); one receiving item, with work the record the piece is set up in.
bool set_delim(OperandRecord *delim, int all);
bool set_delim_u(OperandRecord *delim, int all);
void unstring(OperandRecord *receiver, OperandRecord *work);
void unstring_u(OperandRecord *receiver, OperandRecord *work);
// DELIMITER IN, COUNT IN and TALLYING IN values into out.
void delimiter(OperandRecord *out);
void set_count(OperandRecord *out);
void set_tally(OperandRecord *out);
void unstr_overflow(int16_t *condition);
// Offset of the first occurrence of delim in size bytes of text, compared at
// steps of step bytes (a figurative delimiter searched in steps of 2 takes
// its two-byte form); -1 when absent.
int64_t Afind_delim(OperandRecord *delim, const unsigned char *text, int64_t size, int step,
                    int wide);
int64_t Afind_delim_u(OperandRecord *delim, const unsigned char *text, int64_t size);
// INSPECT: BEFORE and AFTER, one clause (pattern null for CHARACTERS; repl
// with kReplacing), the run (tally null for REPLACING: else the counter's
// value plus the matches is left in tally), CONVERTING.
void delim_before(OperandRecord *delim);
void delim_after(OperandRecord *delim);
void delim_before_u(OperandRecord *delim);
void delim_after_u(OperandRecord *delim);
bool prep_insp(OperandRecord *pattern, int flags, OperandRecord *repl, int elemsize);
bool prep_insp_u(OperandRecord *pattern, int flags, OperandRecord *repl, int elemsize);
int64_t new_inspect(OperandRecord *tally);
int64_t new_inspect_u(OperandRecord *tally);
void insp_converting(OperandRecord *to, OperandRecord *from);
void insp_converting_u(OperandRecord *to, OperandRecord *from);

// Fast replace over size bytes at item: pairs (from, to), the first equal
// one wins (AreplaceAll) or the leading run of the pair's first byte
// (AreplaceLead). Both return length_byte with bit 0 cleared.
int AreplaceAll(unsigned char *item, int64_t size, int length_byte, const unsigned char *pairs);
int AreplaceLead(unsigned char *item, int64_t size, int length_byte, const unsigned char *pair);

// The fast STRING instructions (PrepStrI, PrepStrPtrI, StrSizeI, StrDelimI,
// StPtrI) on their own state.
void PrepStrI(OperandRecord *target, int16_t *condition);
void PrepStrPtrI(OperandRecord *target, int32_t pointer, int16_t *condition);
void StrSizeI(OperandRecord *sender, int16_t *condition);
void StrDelimI(OperandRecord *sender, OperandRecord *delim, int16_t *condition);
// The position + 1 as an integer into out, for the move into the item.
void StPtrI(OperandRecord *out);

// Opcode bodies of the plain family.
inline void PrepString(OperandRecord *item, OperandRecord *pointer, int16_t *condition) {
  init_string(item, pointer, condition);
}
inline void StringDelim(OperandRecord *sender, OperandRecord *delim, int16_t *condition) {
  string(sender, delim, condition);
}
inline void StringSize(OperandRecord *sender, int16_t *condition) {
  string(sender, nullptr, condition);
}
inline bool UnstringDelim(OperandRecord *delim, int all) { return set_delim(delim, all); }
inline void Unstring(OperandRecord *receiver, OperandRecord *work) { unstring(receiver, work); }
inline bool PrepInspect(OperandRecord *pattern, int flags, OperandRecord *repl, int elemsize) {
  return prep_insp(pattern, flags, repl, elemsize);
}
inline int64_t Inspect(OperandRecord *tally) { return new_inspect(tally); }
inline void DelimBefore(OperandRecord *delim) { delim_before(delim); }
inline void DelimAfter(OperandRecord *delim) { delim_after(delim); }
inline void InspConvert(OperandRecord *to, OperandRecord *from) { insp_converting(to, from); }

}  // namespace cobexec::str
