// MOVE between the character kinds: alphanumeric, national (double-byte),
// wide (two bytes a character) and encoded items, with padding, truncation,
// justification and the conversions between them.
#include "runtime/internal/move.h"

#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/icuwrap.h"
#include "kelmo/memhelp.h"
#include "kelmo/message.h"
#include "kelmo/national.h"
#include "kelmo/statusw.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/msgtext.h"

extern "C" {
// Aligned for the tables that strstmt.cpp lays over these bytes: their entries hold pointers and
// 64-bit lengths. Both tables begin at the first byte, so the delimiters of one statement and the
// clauses of another cannot be live together.
alignas(16) COBEXEC_API unsigned char Atmp[kTmpSize];
}

namespace cobexec::mv {
namespace {

// A justified receiver of this many bytes or more is filled from the left like an ordinary one,
// because move_alpha tests the size together with the type.
constexpr int64_t kLargeItem = 65536;
constexpr int64_t kPiece = 16384;
// Compacted text up to this size is built in the static buffer.
constexpr int64_t kCompactStatic = 4096;

// A_alpha_ptr returns this buffer, so the text lasts until its next call with a numeric value held
// in the record. Use it before converting a second operand.
unsigned char g_digits[OPERAND_DIGITS];
// Holds one compaction at a time: a second small wide item compacted before wide_expand would
// overwrite the first one's text.
unsigned char g_compact[kCompactStatic];

void put16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v & 0xFF);
}

// Fills n bytes with the two-byte unit v (high byte first); an odd last byte
// takes the unit's first byte.
void fill16(unsigned char *p, int64_t n, unsigned v) {
  unsigned char unit[2];
  put16(unit, v);
  int64_t i = 0;
  // With n 5 and v 0x0020 the bytes become 00 20 00 20 00. An n of zero or less writes nothing.
  for (; i + 2 <= n; i += 2) p[i] = unit[0], p[i + 1] = unit[1];
  if (i < n) p[i] = unit[0];
}

bool set1() { return Aget_dbc_set() == 1; }
// In EUC-JP the byte 0x8E announces a half-width katakana byte and the two make one character.
// Like dbc_pair, this may read p[1], so the caller must have two bytes left.
bool half_width(const unsigned char *p) { return p[0] == 0x8E && p[1] >= 0xA0 && p[1] <= 0xDF; }
bool dbc_pair(const unsigned char *p) { return dbc_high(p[0]) && dbc_low(p[1]); }

}  // namespace

const unsigned char *collating_table() {
  return Apgm ? reinterpret_cast<const unsigned char *>(Apgm->collating) : nullptr;
}
int object_version() { return Apgm ? Apgm->version : 0; }
int program_encoding() { return running_cvt()->encoding; }

// Gives the bytes of an operand as text. Storage is returned as it stands unless a numeric value
// is held in the record; then the digits are written out with neither sign nor decimal point, so
// 123.45 held as five digits reads "12345". That path also rewrites op->size, so callers must read
// the size after this call, not before.
unsigned char *A_alpha_ptr(OperandRecord *op) {
  if (!op->valueInside || !is_numeric_type(op->type)) return op->address;
  const CvtInfo *cvt = running_cvt();
  if (op->type == OP_NBS) {
    A_cvt_dec(op, op->value64, 1, cvt);
  } else if (op->type == OP_FLOAT) {
    (void)A_op_to_num(op, cvt);
  }
  // The digits sit at the right end of the work area as values 0 to 9. With w 40 and digits 5 they
  // are decDigits[35] to decDigits[39]; the clamp keeps the index inside the area.
  const int w = work_length(cvt);
  int digits = op->digits;
  if (digits < 0) digits = 0;
  if (digits > w) digits = w;
  for (int i = 0; i < digits; ++i) g_digits[i] = static_cast<unsigned char>('0' + op->decDigits[w - digits + i]);
  op->size = digits;
  return g_digits;
}

// Points op at a copy of its text without the zero high bytes: 00 41 8E B1 becomes 41 8E B1. The
// item itself is not written. An empty item or a failed allocation leaves op unchanged and active
// false, which makes the paired wide_expand do nothing. The copy is never longer than the item, so
// a buffer of op->size bytes is enough.
bool wide_compact(OperandRecord *op, WideCompaction *saved) {
  saved->active = false;
  saved->heap = nullptr;
  if (op->size <= 0) return false;
  unsigned char *out = g_compact;
  if (op->size > kCompactStatic) {
    saved->heap = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(op->size), A_MEM_CLASS_OTHER | A_MEM_NOCLEAR, __FILE__,
                __LINE__, "wide compaction", nullptr));
    if (!saved->heap) return false;
    out = saved->heap;
  }
  saved->address = op->address;
  saved->size = op->size;
  const unsigned char *in = op->address;
  int64_t n = 0;
  int64_t i = 0;
  for (; i + 2 <= op->size; i += 2) {
    if (in[i] != 0) out[n++] = in[i];
    out[n++] = in[i + 1];
  }
  if (i < op->size) out[n++] = in[i];
  op->address = out;
  op->size = n;
  saved->active = true;
  return true;
}

// Must follow the use of the compacted text, since it frees the heap copy and gives op its own
// address and size back. Clearing active makes a second call harmless.
void wide_expand(OperandRecord *op, WideCompaction *saved) {
  if (!saved->active) return;
  op->address = saved->address;
  op->size = saved->size;
  if (saved->heap) Afree(saved->heap, __FILE__, __LINE__, nullptr);
  saved->heap = nullptr;
  saved->active = false;
}

// Here, as in the other moves, a is the receiver and b the sender. A figurative sender fills the
// receiver by repetition and returns before any conversion; an empty receiver is left alone.
void move_alpha(OperandRecord *a, OperandRecord *b) {
  unsigned char *dst = a->address;
  const int64_t dsize = a->size;
  if (dsize <= 0) return;
  if (b->type == OP_FIGURATIVE) {
    if (b->size <= 1) {
      std::memset(dst, b->size == 1 ? b->address[0] : ' ', static_cast<size_t>(dsize));
    } else {
      // "AB" into five bytes gives two whole copies, done is 4, and the last byte takes the "A"
      // that begins the next copy.
      A_generic_fill(dst, dsize / b->size, b->size, b->address);
      const int64_t done = dsize / b->size * b->size;
      std::memcpy(dst + done, b->address, static_cast<size_t>(dsize - done));
    }
    return;
  }
  if (a->type == OP_ALPHANUM && b->type == OP_ALPHANUM) {
    // Text into text (a literal into a record field): the same copy and
    // padding as below, without the wide, national and numeric set-up. An
    // empty sender may have no address.
    const int64_t ssize = b->size < 0 ? 0 : b->size;
    const int64_t n = ssize < dsize ? ssize : dsize;
    if (n > 0) std::memmove(dst, b->address, static_cast<size_t>(n));
    if (n < dsize) std::memset(dst + n, Apadch, static_cast<size_t>(dsize - n));
    return;
  }
  WideCompaction wc;
  if (is_wide(b->type)) wide_compact(b, &wc);
  const unsigned char *src = A_alpha_ptr(b);
  const int64_t ssize = b->size < 0 ? 0 : b->size;
  // An odd receiver would end, or when justified begin, with half of a two-byte character. That
  // stray byte is overwritten with a space below.
  const bool half = is_national(b->type) && (dsize & 1);
  const int64_t n = ssize < dsize ? ssize : dsize;
  const bool justified = a->type == OP_JUST_ALPHABETIC || a->type == OP_JUST_ALPHANUM;
  // An empty sender may have no address (DELIMITER IN when none matched).
  if (dsize < kLargeItem && justified) {
    // The text moves before the padding is written, because padding first could destroy a sender
    // that overlaps the receiver. National "ABCDEF" into five justified bytes first gives "BCDEF";
    // B is the second half of a cut character, so the result is " CDEF".
    if (n > 0) std::memmove(dst + dsize - n, src + ssize - n, static_cast<size_t>(n));
    std::memset(dst, Apadch, static_cast<size_t>(dsize - n));
    if (half && ssize > dsize && n > 0) dst[dsize - n] = ' ';
  } else {
    // Large items are copied and padded in pieces; memmove does the same in
    // one call and keeps overlapping operands right.
    if (n > 0) std::memmove(dst, src, static_cast<size_t>(n));
    for (int64_t at = n; at < dsize; at += kPiece) {
      const int64_t step = dsize - at < kPiece ? dsize - at : kPiece;
      std::memset(dst + at, Apadch, static_cast<size_t>(step));
    }
    if (half && n == dsize) dst[dsize - 1] = ' ';
  }
  wide_expand(b, &wc);
}

// Turns sender bytes into two-byte characters, one a turn, until the text or the room runs out. It
// returns the bytes written and sets *used to the sender bytes taken, which lets STRING notice
// text that did not fit. A national sender advances by whole pairs, so it cannot fall out of step.
int64_t to_national(const unsigned char *s, int64_t ss, bool nat, unsigned char *dst, int64_t room,
                    int64_t *used) {
  const unsigned space = Aget_dbc_space();
  int64_t i = 0, out = 0;
  while (i < ss && out + 2 <= room) {
    if (ss - i == 1) {
      put16(dst + out, todbc(s[i])), i += 1;
    } else {
      const unsigned code = static_cast<unsigned>(s[i]) << 8 | s[i + 1];
      // A non-zero answer replaces both sender bytes by one character, so this is tried before the
      // pair is looked at byte by byte.
      const unsigned full = wtodbc(code);
      if (full) {
        put16(dst + out, full), i += 2;
      } else if (nat && (code == 0x0000 || code == 0x2020 || code == 0xFFFF)) {
        put16(dst + out, code), i += 2;
      } else if (dbc_pair(s + i)) {
        dst[out] = s[i], dst[out + 1] = s[i + 1], i += 2;
      } else if (nat) {
        put16(dst + out, space), i += 2;
      } else {
        // Just the first byte is taken; the second may begin a double-byte character and is judged
        // again on the next turn.
        put16(dst + out, todbc(s[i])), i += 1;
      }
    }
    out += 2;
  }
  *used = i;
  return out;
}

void move_national(OperandRecord *a, OperandRecord *b) {
  unsigned char *dst = a->address;
  // Rounded down to whole characters: a receiver of 7 bytes gets 6, and its last byte is not
  // written.
  const int64_t dsize = a->size & ~int64_t{1};
  if (dsize <= 0) return;
  const unsigned space = Aget_dbc_space();
  if (b->type == OP_FIGURATIVE) {
    const unsigned char *s = b->address;
    const int64_t ss = b->size;
    if (ss <= 1) {
      fill16(dst, dsize, todbc(ss == 1 ? s[0] : ' '));
      return;
    }
    int64_t i = 0;
    for (int64_t out = 0; out < dsize; out += 2) {
      // The literal starts again from its first byte. A single byte left at its end is widened
      // alone, never paired with the byte the repeat begins with.
      if (i >= ss) i = 0;
      if (ss - i == 1) {
        put16(dst + out, todbc(s[i])), i += 1;
      } else if (dbc_pair(s + i)) {
        dst[out] = s[i], dst[out + 1] = s[i + 1], i += 2;
      } else {
        put16(dst + out, todbc(s[i])), i += 1;
      }
    }
    return;
  }
  WideCompaction wc;
  if (is_wide(b->type)) wide_compact(b, &wc);
  const bool nat = is_national(b->type);
  const unsigned char *s = A_alpha_ptr(b);
  const int64_t ss = b->size < 0 ? 0 : b->size;
  if (a->type == OP_JUST_NATIONAL) {
    int64_t out = dsize;  // next character goes before out
    if (nat) {
      // Both ends are counted from the right: with 4 sender bytes and a receiver of 2, the last
      // two bytes are kept.
      int64_t n = ss < dsize ? ss : dsize;
      n &= ~int64_t{1};
      std::memmove(dst + dsize - n, s + ss - n, static_cast<size_t>(n));
      out = dsize - n;
    } else {
      int64_t i = ss;  // bytes left, taken from the end
      // Working backwards puts the cut on the left. "AB" into 6 bytes stores B at 4 and A at 2,
      // which leaves out at 2 for one space in front.
      while (i > 0 && out >= 2) {
        out -= 2;
        if (i == 1) {
          put16(dst + out, todbc(s[0])), i = 0;
          continue;
        }
        const unsigned code = static_cast<unsigned>(s[i - 2]) << 8 | s[i - 1];
        const unsigned full = wtodbc(code);
        if (full) {
          put16(dst + out, full), i -= 2;
        } else if (dbc_pair(s + i - 2)) {
          dst[out] = s[i - 2], dst[out + 1] = s[i - 1], i -= 2;
        } else {
          put16(dst + out, todbc(s[i - 1])), i -= 1;
        }
      }
    }
    fill16(dst, out, space);
  } else {
    int64_t used = 0;
    const int64_t out = to_national(s, ss, nat, dst, dsize, &used);
    fill16(dst + out, dsize - out, space);
  }
  wide_expand(b, &wc);
}

// Each wide character is stored as a zero byte and the character, or as 0x8E and a katakana byte
// when character set 1 is active. Wide senders already have that form and are copied without
// compaction.
void move_wide(OperandRecord *a, OperandRecord *b) {
  unsigned char *dst = a->address;
  const int64_t dsize = a->size;
  if (dsize <= 0) return;
  const bool kana = set1();
  if (b->type == OP_FIGURATIVE) {
    const unsigned char *s = b->address;
    const int64_t ss = b->size;
    if (ss <= 1) {
      fill16(dst, dsize, ss == 1 ? s[0] : ' ');
      return;
    }
    int64_t i = 0;
    for (int64_t out = 0; out + 2 <= dsize; out += 2) {
      if (i >= ss) i = 0;
      if (kana && ss - i >= 2 && half_width(s + i)) {
        dst[out] = 0x8E, dst[out + 1] = s[i + 1], i += 2;
      } else {
        dst[out] = 0, dst[out + 1] = s[i], i += 1;
      }
    }
    return;
  }
  const bool wide = is_wide(b->type);
  // The bytes of a national sender are widened one by one, even where two of them look like a
  // katakana pair.
  const bool pairs = kana && !is_national(b->type);
  const unsigned char *s = A_alpha_ptr(b);
  const int64_t ss = b->size < 0 ? 0 : b->size;
  const int64_t n = ss < dsize ? ss : dsize;
  if (a->type == OP_JUST_WIDE) {
    fill16(dst, dsize, 0x0020);
    if (wide) {
      std::memmove(dst + dsize - n, s + ss - n, static_cast<size_t>(n));
    } else {
      // Spaces are already in place, so the text is laid over them from the right. "AB" into 6
      // bytes puts B at 4 and A at 2, and the space at 0 remains.
      int64_t i = ss, out = dsize;
      while (i > 0 && out >= 2) {
        out -= 2;
        if (pairs && i >= 2 && half_width(s + i - 2)) {
          dst[out] = 0x8E, dst[out + 1] = s[i - 1], i -= 2;
        } else {
          dst[out] = 0, dst[out + 1] = s[i - 1], i -= 1;
        }
      }
    }
    return;
  }
  int64_t out = 0;
  if (wide) {
    std::memmove(dst, s, static_cast<size_t>(n));
    out = n;
  } else {
    int64_t i = 0;
    while (i < ss && out + 2 <= dsize) {
      if (pairs && ss - i >= 2 && half_width(s + i)) {
        dst[out] = 0x8E, dst[out + 1] = s[i + 1], i += 2;
      } else {
        dst[out] = 0, dst[out + 1] = s[i], i += 1;
      }
      out += 2;
    }
  }
  if (out & 1) dst[out++] = 0x20;  // the half of a cut wide sender
  fill16(dst + out, dsize - out, 0x0020);
}

namespace {

// U_ZERO_ERROR is ICU's name for success, so that text is not reported. The caller carries on
// after the message.
void report_conversion_error() {
  const char *text = nullptr;
  if (AicuGetError(&text) && text && std::strcmp(text, "U_ZERO_ERROR") != 0)
    cobexec::eprint_message(2019, "ICU conversion error: %1\n", text);
}

// The space of an encoding as its unit's bytes; the unit size (0 for the
// single-byte and double-byte kinds, which take no encoded padding).
int encoded_space(int kind, unsigned char out[4]) {
  // Clearing all four bytes first means one byte is left to set: UTF-16LE gives 20 00, UTF-32BE
  // gives 00 00 00 20.
  std::memset(out, 0, 4);
  switch (kind) {
    case A_ENC_UTF8: out[0] = 0x20; return 1;
    case A_ENC_UTF16LE: out[0] = 0x20; return 2;
    case A_ENC_UTF16BE: out[1] = 0x20; return 2;
    case A_ENC_UTF32LE: out[0] = 0x20; return 4;
    case A_ENC_UTF32BE: out[3] = 0x20; return 4;
    default: return 0;
  }
}

// Right justification of an encoded item: trailing spaces move to the front.
void justify_encoded(unsigned char *p, int64_t size, int kind) {
  unsigned char sp[4];
  const int unit = encoded_space(kind, sp);
  if (unit == 0) return;
  int64_t used = size;
  if (kind == A_ENC_UTF8 || kind == A_ENC_UTF16LE || kind == A_ENC_UTF16BE)
    used = AuActualByteLength(p, static_cast<int>(size), kind);
  // The scan below steps back by whole units, so it has to start on a unit boundary. For UTF-16LE
  // "AB  " used is 8, end stops at 4 and shift is 4, giving "  AB".
  used -= used % unit;
  int64_t end = used;
  while (end >= unit && std::memcmp(p + end - unit, sp, static_cast<size_t>(unit)) == 0) end -= unit;
  const int64_t shift = used - end;
  // Nothing moves when there are no trailing spaces, or when the text is all spaces.
  if (shift == 0 || end == 0) return;
  std::memmove(p + shift, p, static_cast<size_t>(end));
  for (int64_t at = 0; at < shift; at += unit) std::memcpy(p + at, sp, static_cast<size_t>(unit));
}

}  // namespace

void move_unicode(OperandRecord *a, OperandRecord *b) {
  const int e = program_encoding();
  unsigned char *dst = a->address;
  const int64_t dsize = a->size;
  if (dsize <= 0) return;
  if ((b->type == OP_FIGURATIVE || b->type == OP_UFIGURATIVE) && b->size == 1) {
    AuFillA2U(dst, static_cast<int>(dsize), b->address[0], e);
    return;
  }
  if (is_encoded(b->type)) {
    const int64_t m = b->size < dsize ? b->size : dsize;
    const int64_t n = AuActualByteLength(b->address, static_cast<int>(m), e);
    std::memmove(dst, b->address, static_cast<size_t>(n));
    if (a->type != OP_JUST_UALPHANUM) {
      unsigned char sp[4];
      const int unit = encoded_space(e, sp);
      if (unit > 0)
        for (int64_t at = n; at + unit <= dsize; at += unit)
          std::memcpy(dst + at, sp, static_cast<size_t>(unit));
    }
  } else {
    const bool wide = is_wide(b->type);
    // Called before b->size is read, because digits taken from the record change that size. Wide
    // text is not compacted: its pairs, high byte first, are read as UTF-16BE.
    unsigned char *text = A_alpha_ptr(b);
    EncodedText to{dst, static_cast<int>(dsize), e};
    EncodedText from{text, static_cast<int>(b->size), wide ? A_ENC_UTF16BE : A_ENC_ASCII};
    AicuInitError();
    if (Areencode_string(&to, &from, A_REENCODE_PAD_SPACE) == 0) report_conversion_error();
  }
  if (a->type == OP_JUST_UALPHANUM) justify_encoded(dst, dsize, e);
}

// Describes the 1024-byte command line in b, a work record whose old content is lost. Direction 0
// moves the command line into a; otherwise the records are exchanged, so the item is stored with
// padding to byte 1024 and on return a describes the command line.
void Amove_special(OperandRecord *a, OperandRecord *b, int direction) {
  std::memset(b, 0, sizeof *b);
  b->address = reinterpret_cast<unsigned char *>(Acmd_line);
  b->type = OP_ALPHANUM;
  b->size = 1024;
  if (direction != 0) {
    OperandRecord t = *a;
    *a = *b;
    *b = t;
  }
  move_alpha(a, b);
}

void AmoveNumeric(int source, int target) {
  OperandRecord from, to;
  // Saved before the first load. The index register then serves the sender and after it the
  // target, and both registers end at zero so that a later descriptor is not shifted by an old
  // subscript.
  const int64_t index2 = Arca.index2;
  AloadStd(&from, source);  // adds and clears index
  Arca.index = index2;
  AloadStd(&to, target);
  Arca.index = Arca.index2 = 0;
  ops::MovNumI(&from, &to);
}

}  // namespace cobexec::mv

extern "C" {

COBEXEC_API int Aconvert(ArgumentDescriptor *target, ArgumentDescriptor *source, int flag) {
  return AconvertData(target, source, flag, cobexec::running_cvt());
}

COBEXEC_API int zak_convert(ArgumentDescriptor *target, ArgumentDescriptor *source, int flag) {
  return Aconvert(target, source, flag);
}

}  // extern "C"
