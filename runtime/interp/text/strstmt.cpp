// STRING, UNSTRING and INSPECT over one process-wide record of the statement
// in progress; the delimiter and clause tables live in the scratch area.
#include "runtime/interp/strstmt.h"

#include <cstring>

#include "cobexec/runtime.h"
#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/fastpath.h"
#include "runtime/internal/move.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/program.h"

extern "C" {
// The position in the item, counted in characters from 1. The init calls load it from the pointer
// operand, and the STRING and UNSTRING steps advance it.
COBEXEC_API int64_t regX = 0;
}

namespace cobexec::str {
namespace {

// The text goes through "%s", so a percent sign in a message is not taken as a format.
void default_fatal(const char *text) { call_error_procedures_2551("%s", text); }

}  // namespace

// Can be pointed at another handler. Callers do not rely on it to stop the program: after it
// returns they report failure with false.
void (*fatal_error)(const char *text) = default_fatal;

namespace {

using mv::is_encoded;
using mv::is_national;
using mv::is_wide;

// One UNSTRING delimiter (24 bytes in the scratch area).
struct DelimEntry {
  // Points at the operand's bytes, which must stay in place until the statement ends, or at
  // converted in this same entry.
  const unsigned char *address;
  // The bytes compared for a match, while size keeps the operand's own size for delimiter() to
  // hand back.
  uint16_t length;
  uint8_t all;
  uint8_t converted[2];  // a figurative delimiter in its two-byte form
  uint8_t kind;          // 10, 32, 36 or 46
  int64_t size;
};
// On 64-bit targets the fields take 14 bytes, padding brings that to 16 and size makes 24.
static_assert(sizeof(DelimEntry) == (sizeof(void *) == 8 ? 24 : 20), "delimiter entry");

// One INSPECT clause (at most 72 bytes in the scratch area).
struct ClauseEntry {
  // The region is used up while the clause runs: LEADING moves its start past each match and FIRST
  // empties it. A recorded clause therefore serves for one run.
  unsigned char *region;
  const unsigned char *pattern;
  const unsigned char *replacement;
  int64_t region_length;
  int64_t pattern_length;
  int64_t replacement_length;
  // Four bytes hold a figurative constant in any unit, up to UTF-32. The pattern pointer may then
  // lead into the entry itself, so copying an entry needs the pointer set again.
  uint8_t inline_pattern[4];
  uint8_t inline_replacement[4];
  uint8_t flags;
  uint32_t elemsize;
};
static_assert(sizeof(ClauseEntry) <= 72, "clause entry");
static_assert(sizeof(DelimEntry) * kMaxDelimiters <= kTmpSize, "delimiter table");
static_assert(72 * kMaxClauses <= kTmpSize, "clause table");

// Both tables are views of the same scratch bytes. Anything else that writes Atmp between the
// set-up calls and the run destroys the entries.
DelimEntry *delims() { return reinterpret_cast<DelimEntry *>(Atmp); }
ClauseEntry *clauses() { return reinterpret_cast<ClauseEntry *>(Atmp); }

// State carried from one call to the next, which makes the order init, set-up, run necessary and
// rules out two statements at once. The cursor and remaining follow the unused part of the item;
// the region is narrowed by BEFORE and AFTER for one INSPECT clause.
struct Statement {
  unsigned char *item;  // start of the item set up
  int64_t item_size;
  unsigned char *cursor;
  int64_t remaining;
  unsigned char *region;
  int64_t region_length;
  // 1 for bytes, 2 for national and wide items, 4 for encoded ones. The 4 is the space reserved
  // for a character, not the length of its code.
  int unit;
  int type;  // the item's type code
  bool wide;
  // Set for encoded items until measure() has cut remaining from reserved bytes to the bytes
  // really used.
  bool unmeasured;
  int delim_count;
  // The index of the delimiter found, or delim_count when none was.
  int matched;
  int64_t count;
  int tally;
  int clause_count;
};
Statement g_st = {};

// The fast STRING instructions' state.
struct FastString {
  // The position counts from 0 here; StPtrI adds 1 for the program's pointer.
  unsigned char *target;
  int64_t size;
  int64_t position;
};
FastString g_fast = {};

int kind_of(const OperandRecord *op) {
  if (is_national(op->type)) return OP_NATIONAL;
  if (is_wide(op->type)) return OP_WIDE;
  return OP_ALPHANUM;
}

// The two-byte form of a figurative character in a national or wide
// statement. The wide space is (0x00, 0x20) like every wide single-byte
// character: the support library's wide-space word is never given a value,
// and a space delimiter made from it would never match.
void two_byte_form(int c, bool wide, unsigned char out[2]) {
  unsigned v;
  if (wide) {
    v = static_cast<unsigned>(c & 0xFF);
  } else {
    v = c == ' ' ? Aget_dbc_space() : todbc(c);
  }
  out[0] = static_cast<unsigned char>(v >> 8);
  out[1] = static_cast<unsigned char>(v & 0xFF);
}

// Without a pointer operand the statement starts at 1. A value that cannot be converted gives 0,
// which both init calls treat as out of range. The conversion works on a copy, so the caller's
// record stays as it was.
int64_t pointer_value(OperandRecord *pointer) {
  if (!pointer) return 1;
  OperandRecord v = *pointer;
  const CvtInfo *cvt = running_cvt();
  if (A_op_to_num(&v, cvt) < 0) return 0;
  return A_cvt_long(&v, cvt);
}

int encoding() { return mv::program_encoding(); }

int char_len(const unsigned char *p, int64_t avail) {
  int n = ACPByteInc(encoding(), p);
  // At least 1, so that loops stepping by this length always move on, and never past the end: a
  // character of 3 bytes with 2 left counts as 2.
  if (n < 1) n = 1;
  return n > avail ? static_cast<int>(avail) : n;
}

void measure() {
  // Runs once for a statement. It resets region_length as well, so it has to come before BEFORE or
  // AFTER narrows the region.
  if (!g_st.unmeasured) return;
  g_st.remaining = AuActualByteLength(g_st.cursor, static_cast<int>(g_st.remaining), encoding());
  g_st.region_length = g_st.remaining;
  g_st.unmeasured = false;
}

}  // namespace

// Begins a statement and drops the delimiters and clauses of the last one. The pointer counts
// characters and the sizes count bytes: a national item of 10 bytes with pointer 3 starts at byte
// 4 with 6 left. Pointer 5 is the last that fits, since 6 needs 12 bytes. Out of range, the
// condition is set and no room is left.
void init_string(OperandRecord *item, OperandRecord *pointer, int16_t *condition) {
  g_st = {};
  regX = pointer_value(pointer);
  g_st.type = item->type;
  g_st.wide = is_wide(item->type);
  g_st.unit = is_national(item->type) || g_st.wide ? 2 : 1;
  g_st.item = item->address;
  g_st.item_size = item->size;
  const int64_t unit = g_st.unit;
  const bool overflow = regX * unit <= 0 || item->size < unit * regX;
  *condition = overflow ? 1 : 0;
  if (overflow) {
    g_st.cursor = item->address + (item->size > 0 ? item->size : 0);
    g_st.remaining = 0;
  } else {
    g_st.cursor = item->address + (regX - 1) * unit;
    g_st.remaining = item->size - (regX - 1) * unit;
  }
  g_st.region = g_st.cursor;
  g_st.region_length = g_st.remaining;
}

void init_string_u(OperandRecord *item, OperandRecord *pointer, int16_t *condition) {
  g_st = {};
  g_st.type = item->type;
  g_st.unit = 4;
  g_st.unmeasured = true;
  g_st.item = item->address;
  g_st.item_size = item->size;
  g_st.cursor = item->address;
  *condition = 0;
  // Four bytes are reserved for a character, so 40 bytes make 10 characters.
  const int64_t chars = item->size / 4;
  if (!pointer) {
    regX = 1;
    g_st.remaining = chars * 4;
  } else {
    const int64_t p = pointer_value(pointer);
    regX = p;
    if (p < 1) {
      *condition = 1;
      g_st.remaining = item->size;
    } else if (p > chars) {
      *condition = 1;
      g_st.remaining = 0;
    } else {
      // Characters differ in length, so the offset is measured over the p - 1 characters in front
      // and not multiplied. With 10 characters and pointer 3, 8 remain and reserve 32 bytes.
      g_st.cursor = item->address + AuActualByteLength(item->address, static_cast<int>((p - 1) * 4), encoding());
      g_st.remaining = (chars - p + 1) * 4;
    }
  }
  g_st.region = g_st.cursor;
  g_st.region_length = g_st.remaining;
}

// Leaves the state as if a byte statement had consumed the first used bytes, so that
// statement_item and unstr_overflow answer for it: overflow is seen when used is less than size.
void statement_done(unsigned char *item, int64_t size, int type, int64_t used) {
  g_st = {};
  g_st.type = type;
  g_st.unit = 1;
  g_st.item = item;
  g_st.item_size = size;
  g_st.cursor = item + used;
  g_st.remaining = size - used;
  g_st.region = item;
  g_st.region_length = size;
}

void statement_item(unsigned char **at, int64_t *size) {
  *at = g_st.item;
  *size = g_st.item_size;
}

int64_t Afind_delim(OperandRecord *delim, const unsigned char *text, int64_t size, int step,
                    int wide) {
  // Static because delim is left pointing here after the return. The record also gets size 2,
  // which region_after needs to step over the whole delimiter.
  static unsigned char form[2];
  if (delim->size <= 0 || step < 1) return -1;
  if (delim->type == OP_FIGURATIVE && step == 2) {
    two_byte_form(delim->address[0], wide != 0, form);
    delim->address = form;
    delim->size = 2;
  }
  // Needs a step of 1: in two-byte text a byte search could hit the second half of a character.
  if (delim->size == 1 && step == 1) {
    // The common one-character delimiter: a byte search.
    if (size <= 0) return -1;
    const void *hit = std::memchr(text, delim->address[0], static_cast<size_t>(size));
    return hit ? static_cast<const unsigned char *>(hit) - text : -1;
  }
  // Stepping by the character size keeps a match from starting inside a two-byte character. Text
  // shorter than the delimiter gives -1 without a comparison.
  for (int64_t at = 0; at + delim->size <= size; at += step)
    if (std::memcmp(text + at, delim->address, static_cast<size_t>(delim->size)) == 0) return at;
  return -1;
}

int64_t Afind_delim_u(OperandRecord *delim, const unsigned char *text, int64_t size) {
  const int e = encoding();
  if (delim->size <= 0 || size <= 0) return -1;
  if (delim->size == 1 && !is_encoded(delim->type)) {
    // The search takes the address of the last byte as its end, which is why an empty text has to
    // be turned away first.
    const unsigned char *hit = AustrchrEC(text, delim->address[0], text + size - 1, e);
    return hit ? hit - text : -1;
  }
  const int64_t n = is_encoded(delim->type)
                        ? AuActualByteLength(delim->address, static_cast<int>(delim->size), e)
                        : delim->size;
  if (n <= 0) return -1;
  // Moves by whole characters, so a match cannot begin in the middle of a multi-byte one.
  for (int64_t at = 0; at + n <= size; at += char_len(text + at, size - at))
    if (std::memcmp(text + at, delim->address, static_cast<size_t>(n)) == 0) return at;
  return -1;
}

// Appends one sender, up to its delimiter if that is found and whole if not. Once the condition is
// set, later senders add nothing. With 3 bytes left and 5 to copy, 3 are stored and the condition
// is raised.
void string(OperandRecord *sender, OperandRecord *delim, int16_t *condition) {
  if (*condition) return;
  const unsigned char *src = mv::A_alpha_ptr(sender);
  int64_t length = sender->size < 0 ? 0 : sender->size;
  if (delim) {
    const int step = g_st.unit == 2 ? 2 : 1;
    const int64_t at = Afind_delim(delim, src, length, step, g_st.wide);
    if (at >= 0) length = at;
  }
  if (g_st.remaining < length) {
    *condition = 1;
    length = g_st.remaining;
  }
  if (g_st.unit == 2 && !g_st.wide && !is_national(sender->type)) {
    int64_t used = 0;
    const int64_t out = mv::to_national(src, length, false, g_st.cursor, g_st.remaining, &used);
    // Each plain byte can become two, so the byte check above is not enough here. "ABC" with 4
    // bytes left passes it, but two characters fill the room, used is 2 and the condition is set.
    if (used < length) *condition = 1;
    regX += out / 2;
    g_st.cursor += out;
    g_st.remaining -= out;
    return;
  }
  std::memmove(g_st.cursor, src, static_cast<size_t>(length));
  regX += length / g_st.unit;
  g_st.cursor += length;
  g_st.remaining -= length;
}

void string_u(OperandRecord *sender, OperandRecord *delim, int16_t *condition) {
  if (*condition) return;
  measure();
  const int e = encoding();
  const int unit = e >= 0 && e < 8 ? Astdlib_cp_size[e] : 1;
  // A single plain character is written directly in the item's encoding and takes one unit of
  // room.
  if (!is_encoded(sender->type) && sender->size == 1 && !delim) {
    if (g_st.remaining < unit) {
      *condition = 1;
      return;
    }
    unsigned char *p = g_st.cursor;
    AuPutDigitEC(&p, sender->address[0], e, 0);
    regX += 1;
    g_st.cursor += unit;
    g_st.remaining -= unit;
    return;
  }
  const unsigned char *src = sender->address;
  int64_t length = is_encoded(sender->type)
                       ? AuActualByteLength(src, static_cast<int>(sender->size), e)
                       : sender->size;
  if (delim) {
    const int64_t at = Afind_delim_u(delim, src, length);
    if (at >= 0) length = at;
  }
  if (length > g_st.remaining) {
    // Cuts to a multiple of four bytes, which is whole units whether a unit has 1, 2 or 4 bytes:
    // 10 bytes left take 8.
    length = g_st.remaining - g_st.remaining % 4;
    *condition = 1;
  }
  std::memmove(g_st.cursor, src, static_cast<size_t>(length));
  regX += length / unit;
  g_st.cursor += length;
  g_st.remaining -= length;
}

namespace {

bool add_delim(OperandRecord *delim, int all, int kind, int64_t length) {
  // Checked before the entry is formed, because one more would run past the scratch area.
  if (g_st.delim_count >= kMaxDelimiters) {
    fatal_error("Too many delimiters in UNSTRING (at most 768)\n");
    return false;
  }
  DelimEntry &d = delims()[g_st.delim_count];
  d = {};
  d.address = delim->address;
  // Clamped to what 16 bits can hold. A negative or zero size becomes 0, and such an entry matches
  // nothing.
  d.length = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : (length < 0 ? 0 : length));
  d.all = static_cast<uint8_t>(all != 0);
  d.kind = static_cast<uint8_t>(kind);
  d.size = delim->size;
  if (delim->type == OP_FIGURATIVE && g_st.unit == 2 && delim->size > 0) {
    // The bytes live in the entry, which stays where it is for the whole statement, so the pointer
    // to them remains good.
    two_byte_form(delim->address[0], g_st.wide, d.converted);
    d.address = d.converted;
    d.length = 2;
  }
  ++g_st.delim_count;
  return true;
}

// Picks the move by the receiver's type, numeric first. An empty piece stores zero, and one that
// does not convert leaves the receiver unchanged. Edited national and wide receivers go through
// the plain byte move.
void store_piece(OperandRecord *receiver, OperandRecord *piece, bool encoded) {
  const int t = receiver->type;
  const bool numeric = encoded ? (t >= OP_UNSU && t <= OP_UNSS_LEADING) : is_numeric_type(t);
  if (numeric) {
    const CvtInfo *cvt = running_cvt();
    if (piece->size == 0) {
      *piece = Azero;
    } else if (A_op_to_num(piece, cvt) < 0) {
      return;
    }
    int16_t result = 0, condition = 0;
    ops::move_num(receiver, piece, 0, &result, &condition, cvt);
    return;
  }
  if (encoded) return mv::move_unicode(receiver, piece);
  if (is_national(t) && t != OP_NATIONAL_EDITED) return mv::move_national(receiver, piece);
  if (is_wide(t) && t != OP_WIDE_EDITED) return mv::move_wide(receiver, piece);
  mv::move_alpha(receiver, piece);
}

// Length of the delimiter of entry d matching at p (avail bytes), or 0.
int64_t delim_match(const DelimEntry &d, const unsigned char *p, int64_t avail) {
  // Returning 0 for an empty delimiter also matters to the ALL loop, which would otherwise match
  // without advancing and never end.
  if (d.length == 0 || d.length > avail) return 0;
  if (g_st.unit == 4 && d.kind == OP_ALPHANUM && d.length <= 4) {
    unsigned char form[4];
    unsigned char *f = form;
    // The entry keeps the plain byte, so its encoded form is made here before the comparison.
    AuPutDigitEC(&f, d.address[0], encoding(), 0);
    return std::memcmp(p, form, d.length) == 0 ? d.length : 0;
  }
  return std::memcmp(p, d.address, d.length) == 0 ? d.length : 0;
}

// Delivers the next piece to one receiver. When the sender is used up, the receiver and the tally
// stay as they are, the count is 0 and no delimiter is recorded. The work record is a view of the
// sender's bytes, not a copy.
void unstring_common(OperandRecord *receiver, OperandRecord *work, bool encoded) {
  g_st.count = 0;
  if (encoded) measure();
  if (g_st.remaining <= 0) {
    g_st.matched = g_st.delim_count;
    return;
  }
  std::memset(work, 0, sizeof *work);
  work->address = g_st.cursor;
  work->type = static_cast<uint8_t>(encoded ? OP_UALPHANUM
                                            : (g_st.wide ? OP_WIDE
                                                         : (g_st.unit == 2 ? OP_NATIONAL : OP_ALPHANUM)));
  g_st.matched = g_st.delim_count;
  int64_t consumed_chars = 0;
  if (g_st.delim_count > 0) {
    unsigned char *p = g_st.cursor;
    const unsigned char *end = g_st.cursor + g_st.remaining;
    int64_t hit = 0;
    if (g_st.delim_count == 1 && !encoded && g_st.unit == 1 && fast::g_enabled) {
      // One delimiter over bytes: its first byte searched for, the rest
      // compared where it is found (the piece's bytes are not written
      // before the search ends, so a delimiter inside the text reads the
      // same bytes).
      const DelimEntry &d = delims()[0];
      const unsigned char *found = nullptr;
      if (d.length > 0)
        for (const unsigned char *q = p; end - q >= d.length; ++q) {
          // Searches just the positions where the whole delimiter still fits: with 10 bytes left
          // and a delimiter of 3, the first 8. After a false start the loop goes on one byte
          // further.
          q = static_cast<const unsigned char *>(std::memchr(q, d.address[0], static_cast<size_t>(end - q - d.length + 1)));
          if (!q) break;
          if (std::memcmp(q, d.address, d.length) == 0) {
            found = q;
            break;
          }
        }
      if (found) {
        hit = d.length;
        g_st.matched = 0;
        g_st.count = found - p;
        p += g_st.count;
      } else {
        g_st.count = end - p;
        p = const_cast<unsigned char *>(end);
      }
    }
    // Skipped after the fast search, which leaves either a hit or p at the end. Delimiters are
    // tried at each position in the order they were set, so the first one listed wins where
    // several match.
    while (!hit && p < end) {
      for (int k = 0; k < g_st.delim_count && !hit; ++k) {
        hit = delim_match(delims()[k], p, end - p);
        if (hit) g_st.matched = k;
      }
      if (hit) break;
      ++g_st.count;
      p += encoded ? char_len(p, end - p) : g_st.unit;
    }
    // Encoded pieces are sized as items are: four bytes a character.
    work->size = g_st.count * (encoded ? 4 : g_st.unit);
    // Four bytes a character can reach beyond the item, so the piece is stopped at the item's end.
    const int64_t to_end = g_st.item + g_st.item_size - g_st.cursor;
    if (work->size > to_end) work->size = to_end;
    consumed_chars = g_st.count;
    if (p > end) p = const_cast<unsigned char *>(end);
    if (hit) {
      const DelimEntry &d = delims()[g_st.matched];
      p += hit;
      consumed_chars += encoded ? 1 : hit / g_st.unit;
      // With ALL, a run of the same delimiter counts as one. For "AB**CD" and ALL "*" the receiver
      // gets "AB", the count is 2, regX goes up by 4 and the next piece starts at C.
      if (d.all)
        while (int64_t again = delim_match(d, p, end - p)) {
          p += again;
          consumed_chars += encoded ? 1 : again / g_st.unit;
        }
    }
    store_piece(receiver, work, encoded);
    // Uses the old cursor, so it has to come before the cursor is moved.
    g_st.remaining -= p - g_st.cursor;
    g_st.cursor = p;
  } else {
    // Without delimiters the receiver's size decides how much is taken. The types tested below
    // give up one character of it: a byte receiver of 5 then takes 4.
    int64_t room = receiver->size;
    const int t = receiver->type;
    if (encoded ? (t == OP_UNSS || t == OP_UNSS_LEADING) : (t == OP_NSS || t == OP_NSS_LEADING))
      room -= encoded ? 4 : 1;
    if (room < 0) room = 0;
    int64_t n = room < g_st.remaining ? room : g_st.remaining;
    if (encoded) n = AuActualByteLength(g_st.cursor, static_cast<int>(n), encoding());
    work->size = n;
    store_piece(receiver, work, encoded);
    consumed_chars = encoded ? n / 4 : n / g_st.unit;
    g_st.cursor += n;
    g_st.remaining -= n;
  }
  ++g_st.tally;
  regX += consumed_chars;
}

}  // namespace

bool set_delim(OperandRecord *delim, int all) {
  return add_delim(delim, all, kind_of(delim), delim->size);
}

bool set_delim_u(OperandRecord *delim, int all) {
  const int e = encoding();
  if (!is_encoded(delim->type) && delim->size == 1) {
    // One plain character: matched in the encoding's form of it.
    return add_delim(delim, all, OP_ALPHANUM, e >= 0 && e < 8 ? Astdlib_cp_size[e] : 1);
  }
  const int64_t n = is_encoded(delim->type)
                        ? AuActualByteLength(delim->address, static_cast<int>(delim->size), e)
                        : delim->size;
  return add_delim(delim, all, OP_UALPHANUM, n);
}

void unstring(OperandRecord *receiver, OperandRecord *work) { unstring_common(receiver, work, false); }
void unstring_u(OperandRecord *receiver, OperandRecord *work) { unstring_common(receiver, work, true); }

// Describes the delimiter that ended the last piece. If there was none, the record has no address
// and size 0, so a move from it stores padding.
void delimiter(OperandRecord *out) {
  std::memset(out, 0, sizeof *out);
  if (g_st.matched >= 0 && g_st.matched < g_st.delim_count) {
    const DelimEntry &d = delims()[g_st.matched];
    out->address = const_cast<unsigned char *>(d.address);
    out->type = d.kind;
    out->size = (d.kind >= OP_UNSU && d.kind <= OP_UITEM) || g_st.unit == 4 ? d.size : d.length;
  } else {
    out->type = OP_UALPHANUM;
  }
}

void set_count(OperandRecord *out) { mk_long(out, g_st.count); }
void set_tally(OperandRecord *out) { mk_binary(out, g_st.tally); }

void unstr_overflow(int16_t *condition) {
  // Raises the condition when text is left over but never clears one already set.
  if (g_st.remaining > 0) *condition = 1;
}

// ---- INSPECT ----

namespace {

void region_after(OperandRecord *delim, bool encoded) {
  const int64_t at = encoded ? Afind_delim_u(delim, g_st.item, g_st.region_length)
                             : Afind_delim(delim, g_st.item, g_st.region_length, g_st.unit, g_st.wide);
  // A missing AFTER delimiter gives an empty region, and record_clause then leaves the clause out.
  if (at < 0) {
    g_st.region = g_st.item + g_st.item_size;
    g_st.region_length = 0;
    return;
  }
  unsigned char *start = g_st.item + at + delim->size;
  if (encoded && is_encoded(delim->type))
    start = g_st.item + at + AuActualByteLength(delim->address, static_cast<int>(delim->size), encoding());
  // In "AB-CDEFGHI" the delimiter "-" is at 2, the region starts at 3 and its length goes from 10
  // to 7. The old start is needed for this, so the region pointer changes last.
  g_st.region_length -= start - g_st.region;
  if (g_st.region_length < 0) g_st.region_length = 0;
  g_st.region = start;
}

void region_before(OperandRecord *delim, bool encoded) {
  const int64_t size = encoded ? g_st.remaining : g_st.item_size;
  const int64_t at = encoded ? Afind_delim_u(delim, g_st.item, size)
                             : Afind_delim(delim, g_st.item, size, g_st.unit, g_st.wide);
  // A missing BEFORE delimiter does not limit the region. The search covers the item from its
  // start: for "X-Y-Z" AFTER "-" BEFORE "-", the delimiter at 1 lies in front of the region at 2,
  // which leaves it empty.
  if (at < 0) return;
  unsigned char *found = g_st.item + at;
  g_st.region_length = found < g_st.region ? 0 : found - g_st.region;
}

// The whole item as the region again.
void reset_region() {
  g_st.region = g_st.cursor;
  g_st.region_length = g_st.remaining;
}

// The pattern or replacement of a clause: the operand's bytes, or the
// inline form of a figurative constant.
void clause_text(OperandRecord *op, bool encoded, uint8_t *inline_form, const unsigned char **text,
                 int64_t *length) {
  *text = op->address;
  *length = op->size;
  if (op->type == OP_FIGURATIVE && op->size > 0) {
    if (g_st.unit == 2) {
      two_byte_form(op->address[0], g_st.wide, inline_form);
      *text = inline_form;
      *length = 2;
    } else if (encoded) {
      const int e = encoding();
      const int unit = e >= 0 && e < 8 ? Astdlib_cp_size[e] : 1;
      unsigned char *p = inline_form;
      AuPutDigitEC(&p, op->address[0], e, 0);
      *text = inline_form;
      *length = unit;
    }
  } else if (encoded && is_encoded(op->type)) {
    *length = AuActualByteLength(op->address, static_cast<int>(op->size), encoding());
  }
}

bool record_clause(OperandRecord *pattern, int flags, OperandRecord *repl, int elemsize,
                   bool encoded) {
  if (encoded) measure();
  bool ok = true;
  // A clause with an empty region can match nothing, so it is skipped and still counts as success.
  if (g_st.region_length > 0) {
    if (g_st.clause_count >= kMaxClauses) {
      fatal_error("Too many clauses in INSPECT (at most 256)\n");
      reset_region();
      return false;
    }
    ClauseEntry c = {};
    c.region = g_st.region;
    c.region_length = g_st.region_length;
    c.flags = static_cast<uint8_t>(flags);
    c.elemsize = static_cast<uint32_t>(elemsize < 1 ? 1 : elemsize);
    if (pattern && !(flags & kCharacters)) {
      clause_text(pattern, encoded, c.inline_pattern, &c.pattern, &c.pattern_length);
    } else {
      // CHARACTERS has no pattern, so the element size serves as the length of a match.
      c.pattern_length = c.elemsize;
    }
    if (flags & kReplacing) {
      if (repl) clause_text(repl, encoded, c.inline_replacement, &c.replacement, &c.replacement_length);
      const int64_t single = encoded ? 4 : 1;
      // A longer replacement must be as long as the pattern: "ABC" by "XY" is refused, while one
      // byte is allowed because it is repeated over the match.
      if (c.replacement_length > single && c.replacement_length != c.pattern_length) {
        fatal_error(message_get(802, 0, "INSPECT REPLACING size mismatch\n"));
        ok = false;
      }
    }
    if (ok && c.pattern_length > 0) {
      ClauseEntry &slot = clauses()[g_st.clause_count++];
      // The copy still points at the inline bytes of the local c, which end with this call, so
      // such pointers are turned to the slot's own bytes.
      slot = c;
      // The inline forms move with the entry.
      if (c.pattern == c.inline_pattern) slot.pattern = slot.inline_pattern;
      if (c.replacement == c.inline_replacement) slot.replacement = slot.inline_replacement;
    }
  }
  // The next clause starts from the whole item, since BEFORE and AFTER apply to one clause.
  reset_region();
  if (encoded) g_st.unmeasured = false;
  return ok;
}

bool is_trailing(const ClauseEntry &c) {
  // TRAILING has no flag of its own; it is what remains when the others are absent.
  return !(c.flags & (kAll | kCharacters | kFirst | kLeading));
}

void replace_at(const ClauseEntry &c, unsigned char *p, int64_t n, bool encoded) {
  if (!(c.flags & kReplacing) || !c.replacement) return;
  if (encoded && c.replacement_length <= 4 && c.replacement_length != n) {
    // One character written for each character of the match.
    const int e = encoding();
    unsigned char ch = 0;
    unsigned char *r = const_cast<unsigned char *>(c.replacement);
    AuGetDigitEC(&r, &ch, e, 0);
    for (int64_t i = 0; i < n;) {
      // The length is read before the new character is written, because writing changes the bytes
      // it is read from.
      const int len = char_len(p + i, n - i);
      unsigned char *q = p + i;
      AuPutDigitEC(&q, ch, e, 0);
      i += len;
    }
    return;
  }
  if (c.replacement_length == 1 && n > 1) {
    // One byte is spread over the match: "ZZZ" by "*" gives "***".
    std::memset(p, c.replacement[0], static_cast<size_t>(n));
  } else if (c.replacement_length == n) {
    std::memmove(p, c.replacement, static_cast<size_t>(n));
  } else if (c.replacement_length == 2 && g_st.unit == 2) {
    for (int64_t i = 0; i + 2 <= n; i += 2) std::memcpy(p + i, c.replacement, 2);
  }
}

int64_t run_trailing(ClauseEntry &c, bool encoded) {
  int64_t count = 0;
  const int64_t n = c.pattern_length;
  unsigned char *start = g_st.item;
  int64_t end = encoded ? g_st.remaining : g_st.item_size;
  if (n <= 0) return 0;
  // Walks from the end towards the front and stops at the first mismatch. "12000" with "0" counts
  // 3, and end goes from 5 to 2.
  while (end >= n && std::memcmp(start + end - n, c.pattern, static_cast<size_t>(n)) == 0) {
    replace_at(c, start + end - n, n, encoded);
    ++count;
    end -= n;
  }
  return count;
}

// ALL of one byte, the commonest clause on short texts: the same matches,
// counts and replacements as the general loop below, without its per-position
// clause walk and compare call. The pattern and the replacement are read at
// each position, as the general loop reads them, because either may lie in
// the inspected item itself.
bool one_byte_all(const ClauseEntry &c, const unsigned char *item, int64_t size) {
  return g_st.unit == 1 && c.pattern_length == 1 && (c.flags & kAll) && !(c.flags & kCharacters) &&
         c.region >= item && c.region <= item + size;
}

// The high bit of each byte of w that is zero, and no other bit.
inline uint64_t zero_bytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  // Adding 0x7F to the low seven bits sets the high bit unless they are all zero, and cannot carry
  // into the next byte since the largest sum is 0xFE. Byte 00 ends as 80; 01 and 80 both end as
  // 00. The marks must be exact because they are counted.
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// How many bytes of a zero_bytes() result are marked (a sum of at most
// eight ones, in the top byte of the product).
inline int bytes_set(uint64_t hits) {
  return static_cast<int>(((hits >> 7) * 0x0101010101010101ULL) >> 56);
}

inline bool outside(const unsigned char *at, const unsigned char *item, int64_t size) {
  return at < item || at >= item + size;
}

inline int64_t run_one_byte_all(const ClauseEntry &c, unsigned char *item, int64_t size) {
  const int64_t lo = c.region - item;
  // The region is clipped to the item's end.
  const int64_t hi = c.region_length < size - lo ? lo + c.region_length : size;
  const bool tallying = (c.flags & kTallying) != 0;
  const unsigned char *rep =
      (c.flags & kReplacing) && c.replacement && c.replacement_length == 1 ? c.replacement : nullptr;
  int64_t count = 0;
  int64_t p = lo;
  // If the pattern lies in the text, a replacement can change it on the way. With "AAB", the
  // pattern being its first byte and "X" the replacement, the first A becomes X, the second no
  // longer matches, and the result is "XAB". That case is left to the byte loop at the end.
  if (outside(c.pattern, item, size) && (!rep || outside(rep, item, size))) {
    // Neither byte changes while the text is walked: eight positions a step,
    // the matches found as the zero bytes of the text xor the pattern.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t pattern = kOnes * *c.pattern;
    const uint64_t replacement = rep ? kOnes * *rep : 0;
    for (; p + 8 <= hi; p += 8) {
      uint64_t w;
      std::memcpy(&w, item + p, 8);
      const uint64_t hits = zero_bytes(w ^ pattern);
      if (!hits) continue;
      if (tallying) count += bytes_set(hits);
      if (rep) {
        // Each mark becomes 01 and then FF, so the mask selects exactly the matching bytes of the
        // word.
        const uint64_t mask = (hits >> 7) * 0xFF;
        w = (w & ~mask) | (replacement & mask);
        std::memcpy(item + p, &w, 8);
      }
    }
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && p < hi && hi - lo >= 8) {
      // The tail as the last eight positions, those done already masked
      // off (rewriting them with their own bytes).
      const int64_t q = hi - 8;
      uint64_t w;
      std::memcpy(&w, item + q, 8);
      // In little-endian order the low bytes of the word come first in memory. For 13 bytes p is 8
      // and q is 5, so the low 24 bits are cleared; without that, matches left in place would be
      // counted twice. The difference is 1 to 7, which keeps the shift below 64.
      const uint64_t hits = zero_bytes(w ^ pattern) & (~0ULL << (8 * (p - q)));
      if (tallying) count += bytes_set(hits);
      if (rep && hits) {
        const uint64_t mask = (hits >> 7) * 0xFF;
        w = (w & ~mask) | (replacement & mask);
        std::memcpy(item + q, &w, 8);
      }
      p = hi;
    }
  }
  for (; p < hi; ++p) {
    if (item[p] != *c.pattern) continue;
    if (tallying) ++count;
    if (rep) item[p] = *rep;
  }
  return count;
}

}  // namespace

// Runs one clause built on the stack, so the statement in progress and the scratch tables are not
// touched. A null rep means no replacing, and the result is 0 unless tallying is asked for.
int64_t inspect_one_byte(unsigned char *item, int64_t size, const unsigned char *pattern,
                         const unsigned char *rep, bool tallying) {
  ClauseEntry c = {};
  c.region = item;
  c.region_length = size;
  c.pattern = pattern;
  c.pattern_length = 1;
  c.replacement = rep;
  c.replacement_length = rep ? 1 : 0;
  c.flags = static_cast<uint8_t>(kAll | (tallying ? kTallying : 0) | (rep ? kReplacing : 0));
  c.elemsize = 1;
  return run_one_byte_all(c, item, size);
}

namespace {

// Runs the recorded clauses and returns the number of matches. In the general loop the first
// clause that matches a position wins and the scan jumps past the match, so "AAAA" with ALL "AA"
// counts 2, not 3.
int64_t run_inspect(OperandRecord *tally, bool encoded) {
  if (encoded) measure();
  int64_t count = 0;
  const int n = g_st.clause_count;
  ClauseEntry *cl = clauses();
  unsigned char *item = g_st.item;
  const int64_t size = encoded ? g_st.remaining : g_st.item_size;
  if (n == 1 && !encoded && fast::g_enabled && one_byte_all(cl[0], item, size)) {
    count = run_one_byte_all(cl[0], item, size);
  } else if (n > 0 && is_trailing(cl[0])) {
    count = run_trailing(cl[0], encoded);
  } else {
    for (int64_t p = 0; p < size;) {
      int64_t step = 0;
      for (int k = 0; k < n && !step; ++k) {
        ClauseEntry &c = cl[k];
        unsigned char *at = item + p;
        int64_t len = c.pattern_length;
        if (encoded && (c.flags & kCharacters)) len = char_len(at, size - p);
        if (at < c.region || at + len > c.region + c.region_length || len <= 0) continue;
        if (!(c.flags & kCharacters)) {
          if (std::memcmp(at, c.pattern, static_cast<size_t>(len)) != 0) continue;
          if ((c.flags & kLeading) && !(c.flags & kAll)) {
            // The match must sit at the region's start, which then moves behind it. "00100" with
            // LEADING "0" counts 2: after them the start stays at the 1 and the later zeros are
            // not reached.
            if (at != c.region) continue;
            c.region += len;
            c.region_length -= len;
          } else if ((c.flags & kFirst) && !(c.flags & kAll)) {
            // Emptying the region takes the clause out of the rest of the scan.
            c.flags = static_cast<uint8_t>(c.flags & ~kFirst);
            c.region_length = 0;  // matched once
          }
        }
        if (c.flags & kTallying) ++count;
        replace_at(c, at, len, encoded);
        step = len;
      }
      if (!step) step = encoded ? char_len(item + p, size - p) : g_st.unit;
      p += step;
    }
  }
  if (tally) {
    const CvtInfo *cvt = running_cvt();
    int64_t base = 0;
    // A plain integer tally is read straight from its bytes.
    if (!arith::g_machine_digits || !plain_integer_value(tally, &base)) {
      // Converted on a copy; if that fails, the count is added to 0.
      OperandRecord v = *tally;
      if (A_op_to_num(&v, cvt) >= 0) base = A_cvt_long(&v, cvt);
    }
    // The record, its address included, is cleared and then holds the sum as a value. Storing it
    // in the tally item is left to the caller.
    std::memset(tally, 0, sizeof *tally);
    A_cvt_dec(tally, base + count, 1, cvt);
  }
  g_st.clause_count = 0;
  return count;
}

// The CONVERTING table last built, by the texts it was built from: a
// statement repeated with the same FROM and TO (literals, as a rule) uses
// it again instead of laying out 256 entries each time.
struct ConvertTable {
  bool valid;
  bool figurative;
  int64_t from_size, to_size;
  unsigned char from[256], to[256];
  unsigned char table[256];
};
ConvertTable g_convert = {};

bool convert_cached(const OperandRecord *to, const OperandRecord *from) {
  const ConvertTable &k = g_convert;
  // The flag is part of the key because equal texts can mean different tables: FROM "ABC" TO a
  // figurative "*" maps all three letters, an ordinary "*" maps A alone.
  const bool fig = to->type == OP_FIGURATIVE;
  const int64_t to_size = to->size < 0 ? 0 : to->size;
  return fast::g_enabled && k.valid && k.figurative == fig && k.from_size == from->size &&
         k.to_size == to_size && from->size <= 256 && to_size <= 256 &&
         (from->size <= 0 || std::memcmp(k.from, from->address, static_cast<size_t>(from->size)) == 0) &&
         (to_size == 0 || std::memcmp(k.to, to->address, static_cast<size_t>(to_size)) == 0);
}

void convert_bytes(OperandRecord *to, OperandRecord *from) {
  if (convert_cached(to, from)) {
    const unsigned char *table = g_convert.table;
    for (int64_t i = 0; i < g_st.region_length; ++i) g_st.region[i] = table[g_st.region[i]];
    reset_region();
    return;
  }
  unsigned char table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int64_t i = 0; i < from->size; ++i) {
    unsigned char target;
    if (to->type == OP_FIGURATIVE) {
      target = to->size > 0 ? to->address[0] : ' ';
    } else if (i < to->size) {
      target = to->address[i];
    } else {
      // A FROM byte without a partner in TO keeps its own value.
      continue;
    }
    // If a byte occurs twice in FROM, the later one counts: "AA" to "12" turns A into 2.
    table[from->address[i]] = target;
  }
  const int64_t to_size = to->size < 0 ? 0 : to->size;
  if (from->size >= 0 && from->size <= 256 && to_size <= 256) {
    ConvertTable &k = g_convert;
    k.figurative = to->type == OP_FIGURATIVE;
    k.from_size = from->size;
    k.to_size = to_size;
    // Copied before the text is rewritten below, since FROM and TO may lie in the item.
    if (from->size > 0) std::memcpy(k.from, from->address, static_cast<size_t>(from->size));
    if (to_size > 0) std::memcpy(k.to, to->address, static_cast<size_t>(to_size));
    std::memcpy(k.table, table, 256);
    k.valid = true;
  }
  // Each byte goes through the finished table once, so FROM "AB" TO "BA" swaps the letters instead
  // of turning both into one.
  for (int64_t i = 0; i < g_st.region_length; ++i) g_st.region[i] = table[g_st.region[i]];
  reset_region();
}

}  // namespace

void delim_before(OperandRecord *delim) { region_before(delim, false); }
void delim_after(OperandRecord *delim) { region_after(delim, false); }
void delim_before_u(OperandRecord *delim) {
  // Measuring later would set the region back to the whole item and undo the narrowing.
  measure();
  region_before(delim, true);
}
void delim_after_u(OperandRecord *delim) {
  measure();
  region_after(delim, true);
}

bool prep_insp(OperandRecord *pattern, int flags, OperandRecord *repl, int elemsize) {
  return record_clause(pattern, flags, repl, elemsize, false);
}
bool prep_insp_u(OperandRecord *pattern, int flags, OperandRecord *repl, int elemsize) {
  return record_clause(pattern, flags, repl, elemsize, true);
}

int64_t new_inspect(OperandRecord *tally) { return run_inspect(tally, false); }
int64_t new_inspect_u(OperandRecord *tally) { return run_inspect(tally, true); }

void insp_converting(OperandRecord *to, OperandRecord *from) { convert_bytes(to, from); }
void insp_converting_u(OperandRecord *to, OperandRecord *from) {
  measure();
  convert_bytes(to, from);
}

// The pairs are (old, new) bytes, and an odd length is rounded down. The search stops at the first
// pair that fits, so with "ABBC" an A becomes B and is not carried on to C.
int AreplaceAll(unsigned char *item, int64_t size, int length_byte, const unsigned char *pairs) {
  const int bytes = length_byte & ~1;
  for (int64_t i = 0; i < size; ++i)
    for (int k = 0; k + 1 < bytes; k += 2)
      if (item[i] == pairs[k]) {
        item[i] = pairs[k + 1];
        break;
      }
  return bytes;
}

int AreplaceLead(unsigned char *item, int64_t size, int length_byte, const unsigned char *pair) {
  // Stops at the first other byte: "00120" with "0" to a space gives "  120".
  for (int64_t i = 0; i < size && item[i] == pair[0]; ++i) item[i] = pair[1];
  return length_byte & ~1;
}

// ---- The fast STRING instructions ----

void PrepStrI(OperandRecord *target, int16_t *condition) {
  g_fast = {target->address, target->size, 0};
  *condition = 0;
}

void PrepStrPtrI(OperandRecord *target, int32_t pointer, int16_t *condition) {
  // Pointer 1 is position 0. The pointer may equal the size, which leaves room for one byte.
  g_fast = {target->address, target->size, static_cast<int64_t>(pointer) - 1};
  *condition = pointer < 1 || pointer > target->size ? 1 : 0;
}

namespace {

void fast_copy(const unsigned char *src, int64_t length, int16_t *condition) {
  if (*condition) return;
  if (g_fast.position < 0 || g_fast.position > g_fast.size) {
    *condition = 1;
    return;
  }
  // With size 10, position 8 and 5 bytes to add, 2 are copied, the condition is set and the
  // pointer ends at 11. A position equal to the size is still valid for an empty sender.
  if (g_fast.position + length > g_fast.size) {
    *condition = 1;
    length = g_fast.size - g_fast.position;
  }
  // Nothing to copy (also before any target was set): no move at all.
  if (length <= 0 || !g_fast.target) return;
  std::memmove(g_fast.target + g_fast.position, src, static_cast<size_t>(length));
  g_fast.position += length;
}

}  // namespace

void StrSizeI(OperandRecord *sender, int16_t *condition) {
  fast_copy(sender->address, sender->size, condition);
}

void StrDelimI(OperandRecord *sender, OperandRecord *delim, int16_t *condition) {
  // With a step of 1 a figurative delimiter keeps its one-byte form. If it is not found, the whole
  // sender is copied.
  const int64_t at = Afind_delim(delim, sender->address, sender->size, 1, 0);
  fast_copy(sender->address, at >= 0 ? at : sender->size, condition);
}

void StPtrI(OperandRecord *out) { mk_long(out, g_fast.position + 1); }

}  // namespace cobexec::str
