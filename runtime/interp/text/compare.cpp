// Comparison of character operands (alphanumeric, national, wide, encoded)
// with the program's collating table, the class tests, and the compares of
// packed, display and binary items in storage.
#include "runtime/interp/compare.h"

#include <cctype>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/national.h"
#include "kelmo/statusw.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/move.h"

namespace cobexec::cmp {
namespace {

using mv::is_encoded;
using mv::is_national;
using mv::is_wide;

// Order of two bytes: by weight with a table, else by value.
int byte_order(unsigned char x, unsigned char y, const unsigned char *table) {
  // Equal bytes are equal under a table too, so the lookup is skipped for them.
  if (x == y) return 0;
  if (table) {
    // Two different bytes may share a weight and then count as equal, so the caller's walk goes on
    // past them.
    if (table[x] == table[y]) return 0;
    return table[x] < table[y] ? -1 : 1;
  }
  return x < y ? -1 : 1;
}

// The order of the rest of the longer operand against spaces: 0 when all
// spaces, -1 when the rest is below them, +1 above.
int rest_order(const unsigned char *p, int64_t n, int longer_type, bool both_wide,
               const unsigned char *table) {
  int64_t i = 0;
  while (i < n) {
    if (both_wide) {
      if (i + 2 <= n) {
        if (p[i] == 0x00 && p[i + 1] == 0x20) {
          i += 2;
          continue;
        }
        // A unit other than the wide space decides by its value.
        const unsigned unit = static_cast<unsigned>(p[i]) << 8 | p[i + 1];
        // The bytes are read high byte first: 00 01 gives -1, 00 43 gives 1. A single byte left at
        // the end does not reach this point and takes the byte test below.
        return unit < 0x20 ? -1 : 1;
      }
    } else if (is_national(longer_type) && i + 2 <= n &&
               dbc_is_space(static_cast<unsigned>(p[i]) << 8 | p[i + 1])) {
      i += 2;
      continue;
    }
    const unsigned char c = p[i];
    if (c == 0x20) {
      ++i;
      continue;
    }
    if (table) {
      // A byte that weighs the same as the space is passed over like one, so trailing characters
      // of that weight do not make the longer operand differ.
      if (table[c] == table[0x20]) {
        ++i;
        continue;
      }
      return table[c] < table[0x20] ? -1 : 1;
    }
    return c < 0x20 ? -1 : 1;
  }
  return 0;
}

// memcmp promises no more than the sign of its result; callers and comp_result get exactly -1, 0
// or 1.
int sign_of(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The result is the order of b against a: -1 when b is the lesser. bt is b's text as the caller
// resolved it, while a is read at its own address.
int compare_texts(OperandRecord *a, OperandRecord *b, const unsigned char *bt) {
  const unsigned char *table = mv::collating_table();
  const unsigned char *at = a->address;
  // A negative size counts as empty, so the loops and the remainder arithmetic below start from
  // sizes of at least zero.
  const int64_t as = a->size < 0 ? 0 : a->size, bs = b->size < 0 ? 0 : b->size;
  const bool a_lit = a->type == OP_FIGURATIVE, b_lit = b->type == OP_FIGURATIVE;
  if (a_lit && is_national(b->type) && as > 0) {
    // Against a national item the literal's first byte alone counts, widened to its two-byte form
    // and held against each unit. The collating table plays no part, and an odd last byte is not
    // looked at.
    const unsigned c = todbc(at[0]);
    for (int64_t i = 0; i + 2 <= bs; i += 2) {
      const unsigned u = static_cast<unsigned>(bt[i]) << 8 | bt[i + 1];
      if (u != c) return u < c ? -1 : 1;
    }
    return 0;
  }
  if (b_lit && is_national(a->type) && bs > 0) {
    const unsigned c = todbc(bt[0]);
    for (int64_t i = 0; i + 2 <= as; i += 2) {
      const unsigned u = static_cast<unsigned>(at[i]) << 8 | at[i + 1];
      // Here u comes from a, so the signs are the reverse of the branch above; the result still
      // tells b against a.
      if (u != c) return u > c ? -1 : 1;
    }
    return 0;
  }
  // Both sizes must be above zero, or the modulo below would divide by zero. With an empty operand
  // control goes on to the padding walk, which compares the other one with spaces.
  if ((a_lit || b_lit) && as > 0 && bs > 0) {
    // The literal's bytes repeat over the other operand (over the larger
    // size when both repeat); no padding.
    const int64_t n = a_lit && b_lit ? (as > bs ? as : bs) : (a_lit ? bs : as);
    // With a = ALL "AB" and b = "ABAC", n is 4; at i = 3 the walk compares 'C' with at[3 % 2] =
    // 'B' and returns 1.
    for (int64_t i = 0; i < n; ++i) {
      const int o = byte_order(bt[b_lit ? i % bs : i], at[a_lit ? i % as : i], table);
      if (o) return o;
    }
    return 0;
  }
  const int64_t common = as < bs ? as : bs;
  for (int64_t i = 0; i < common; ++i) {
    const int o = byte_order(bt[i], at[i], table);
    if (o) return o;
  }
  const bool both_wide = is_wide(a->type) && is_wide(b->type);
  if (bs > as) return rest_order(bt + common, bs - common, b->type, both_wide, table);
  // rest_order tells the longer operand against spaces. Here that is a, and the result is b
  // against a, hence the minus: a = "ABC\x01" with b = "ABC" gives -1 from rest_order and 1 from
  // here.
  if (as > bs) return -rest_order(at + common, as - common, a->type, both_wide, table);
  return 0;
}

}  // namespace

// Returns the order of b against a and leaves the same value in comp_result; both exits must set
// it.
int compare(OperandRecord *a, OperandRecord *b) {
  // Two alphanumeric items of one size in the native order (a FILE STATUS
  // against a literal, a key against a key): the first byte that differs
  // decides, as in the general walk below, without its set-up.
  if (a->type == OP_ALPHANUM && b->type == OP_ALPHANUM && a->size == b->size && a->size > 0 &&
      !mv::collating_table()) {
    // b goes first, so that the sign reads as b against a. memcmp compares unsigned bytes, which
    // matches byte_order without a table.
    const int r = sign_of(std::memcmp(b->address, a->address, static_cast<size_t>(a->size)));
    comp_result = static_cast<int16_t>(r);
    return r;
  }
  mv::WideCompaction wa, wb;
  const bool aw = is_wide(a->type), bw = is_wide(b->type);
  // Compaction is needed just for a mixed pair. Two wide operands keep their two-byte units, which
  // lets rest_order pad with the wide space 00 20.
  if (aw != bw) {
    if (aw) mv::wide_compact(a, &wa);
    if (bw) mv::wide_compact(b, &wb);
  }
  // The pointer is taken after the compaction and the expansion waits until the walk is over,
  // since the walk reads the items in their compacted form.
  const unsigned char *bt = mv::A_alpha_ptr(b);
  const int r = compare_texts(a, b, bt);
  mv::wide_expand(a, &wa);
  mv::wide_expand(b, &wb);
  comp_result = static_cast<int16_t>(r);
  return r;
}

namespace {

// The value of one character's first unit (code order against the space),
// for the padded part of an encoded comparison.
uint32_t first_unit(int kind, const unsigned char *p, int64_t avail) {
  // When fewer bytes remain than one unit takes, the first byte alone stands for the character.
  // The top byte of a 32-bit unit is cast before the shift, because shifting an int into its sign
  // bit would go wrong.
  switch (kind) {
    case A_ENC_UTF16LE: return avail >= 2 ? (p[0] | p[1] << 8) : p[0];
    case A_ENC_UTF16BE: return avail >= 2 ? (p[0] << 8 | p[1]) : p[0];
    case A_ENC_UTF32LE:
      return avail >= 4 ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) : p[0];
    case A_ENC_UTF32BE:
      return avail >= 4 ? (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) : p[0];
    default: return p[0];
  }
}

// A length of at least 1 keeps the callers' loops moving; the cut to avail keeps their memcmp
// inside the text when the last character is incomplete.
int char_length(int kind, const unsigned char *p, int64_t avail) {
  int n = ACPByteInc(kind, p);
  if (n < 1) n = 1;
  return n > avail ? static_cast<int>(avail) : n;
}

// The rest of an encoded text against spaces of the encoding.
int encoded_rest(int kind, const unsigned char *p, int64_t n) {
  for (int64_t i = 0; i < n;) {
    const int len = char_length(kind, p + i, n - i);
    const uint32_t u = first_unit(kind, p + i, n - i);
    if (u != 0x20) return u < 0x20 ? -1 : 1;
    i += len;
  }
  return 0;
}

// b's text against a's, both in the encoding: characters compared bytewise
// over the common characters, then the rest of the longer against spaces.
int encoded_order(int kind, const unsigned char *at, int64_t an, const unsigned char *bt,
                  int64_t bn) {
  int64_t i = 0, j = 0;
  while (i < an && j < bn) {
    const int la = char_length(kind, at + i, an - i);
    const int lb = char_length(kind, bt + j, bn - j);
    const int m = la < lb ? la : lb;
    int o = std::memcmp(bt + j, at + i, static_cast<size_t>(m));
    // Characters equal over the shorter length but of different lengths are ordered by length: the
    // longer one is the greater.
    if (o == 0 && la != lb) o = lb - la;
    if (o) return sign_of(o);
    i += la;
    j += lb;
  }
  // The loop ends when at least one text is used up, so at most one has a remainder. If it is a's,
  // the sign turns, as in compare_texts.
  if (j < bn) return encoded_rest(kind, bt + j, bn - j);
  if (i < an) return -encoded_rest(kind, at + i, an - i);
  return 0;
}

int64_t text_bytes(const OperandRecord *op, int kind) {
  if (op->size <= 0) return 0;
  return AuActualByteLength(op->address, static_cast<int>(op->size), kind);
}

}  // namespace

// Like compare, this gives b against a and sets comp_result. When just one operand is encoded, the
// other is first converted to the program's encoding; the stored items are not converted.
int compareU(OperandRecord *a, OperandRecord *b) {
  const int e = mv::program_encoding();
  const bool ae = is_encoded(a->type), be = is_encoded(b->type);
  int r = 0;
  if (ae && be) {
    r = encoded_order(e, a->address, text_bytes(a, e), b->address, text_bytes(b, e));
  } else {
    OperandRecord *plain = ae ? b : a;
    OperandRecord *enc = ae ? a : b;
    // Room for four bytes per source byte. A plain item of up to 1024 bytes fits local (1024 * 4 =
    // 4096); from 1025 bytes on the buffer comes from Amalloc.
    const int64_t cap = (plain->size > 0 ? plain->size : 0) * 4;
    unsigned char local[4096];
    unsigned char *buf = local;
    if (cap > static_cast<int64_t>(sizeof local)) {
      buf = static_cast<unsigned char *>(Amalloc(static_cast<unsigned>(cap), A_MEM_CLASS_OTHER | A_MEM_NOCLEAR,
                                                 __FILE__, __LINE__, "buf +", nullptr));
    }
    int64_t converted = 0;
    if (buf && cap > 0) {
      const unsigned char *text = mv::A_alpha_ptr(plain);
      EncodedText to{buf, static_cast<int>(cap), e};
      EncodedText from{const_cast<unsigned char *>(text), static_cast<int>(plain->size),
                       is_wide(plain->type) ? A_ENC_UTF16BE : A_ENC_ASCII};
      // Areencode_string's result is multiplied by the size of a code unit, because encoded_order
      // takes its lengths in bytes. An encoding outside 0 to 7 counts one byte a unit, which also
      // keeps the table index in range.
      const int unit = e >= 0 && e < 8 ? Astdlib_cp_size[e] : 1;
      converted = static_cast<int64_t>(Areencode_string(&to, &from, 0)) * unit;
    }
    // Nothing was converted: the plain operand is empty, the buffer is missing or the conversion
    // gave no text. The plain operand then counts as the lesser, whatever the other holds.
    if (converted <= 0) {
      r = plain == b ? -1 : 1;
    } else if (plain == b) {
      r = encoded_order(e, enc->address, text_bytes(enc, e), buf, converted);
    } else {
      r = encoded_order(e, buf, converted, enc->address, text_bytes(enc, e));
    }
    // Only a buffer from Amalloc may be freed; local lives on the stack.
    if (buf && buf != local) Afree(buf, __FILE__, __LINE__, nullptr);
  }
  comp_result = static_cast<int16_t>(r);
  return r;
}

// Returns 1 when the whole item is letters, spaces or kana of the double-byte set in force, and 1
// for an empty item. A failure ends the loop through result instead of returning, so that
// wide_expand still restores the item.
int cmp_alpha(OperandRecord *op) {
  mv::WideCompaction wc;
  if (is_wide(op->type)) mv::wide_compact(op, &wc);
  const unsigned char *p = op->address;
  const int64_t n = op->size;
  // The test below 0x80 comes first, so that isalpha cannot accept a high byte as a letter of the
  // locale.
  auto letter = [](unsigned char c) { return c < 0x80 && (std::isalpha(c) || c == ' '); };
  auto kana = [](unsigned char c) { return c >= 0xA1 && c <= 0xDF; };
  int result = 1;
  const int set = Aget_dbc_set();
  for (int64_t i = 0; i < n && result;) {
    // In set 1 kana takes two bytes, 0x8E and the kana byte, and both are skipped together; n - i
    // > 1 keeps p[i + 1] inside the item. In set 2 the kana byte stands alone.
    if (set == 1 && n - i > 1) {
      if (p[i] == 0x8E && kana(p[i + 1])) {
        i += 2;
        continue;
      }
    } else if (set == 2 && kana(p[i])) {
      ++i;
      continue;
    }
    if (!letter(p[i])) result = 0;
    ++i;
  }
  mv::wide_expand(op, &wc);
  return result;
}

namespace {

// True for zero bytes. The test for 0x80 comes before isdigit, as with the letters in cmp_alpha.
bool digits_only(const unsigned char *p, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (p[i] >= 0x80 || !std::isdigit(p[i])) return false;
  return true;
}

}  // namespace

int comp_numeric(OperandRecord *op) {
  const int t = op->type;
  const CvtInfo *cvt = running_cvt();
  switch (t) {
    case OP_NBS:
    case OP_NNS:
    case OP_NNU:
    case OP_NBU:
    case OP_NATIVE_UNSIGNED_SIZED:
    case OP_NATIVE_SIGNED_SIZED:
      // For these types the stored bytes are not read at all, so an item with FF FF is numeric.
      return 1;
    case OP_NSS:
    case OP_NSS_LEADING:
    case OP_NIS:
    case OP_NIS_LEADING: {
      // Without a byte for the sign the item cannot be numeric; this also keeps the sign pointer
      // below inside the item.
      if (op->size < 1) return 0;
      const bool leading = t == OP_NSS_LEADING || t == OP_NIS_LEADING;
      const unsigned char *sign = leading ? op->address : op->address + op->size - 1;
      const unsigned char *digits = leading ? op->address + 1 : op->address;
      if (t == OP_NSS || t == OP_NSS_LEADING) {
        if (*sign != '-' && *sign != '+') return 0;
      } else {
        // The sign byte is decoded in a copy, so the item keeps its bytes. Afterwards c must be a
        // digit value from 0 to 9.
        unsigned char c = *sign, invalid = 0;
        get_NIS_sign_with_error(&c, cvt, &invalid);
        if (invalid || c > 9) return 0;
      }
      return digits_only(digits, op->size - 1) ? 1 : 0;
    }
    default:
      break;
  }
  if (t == OP_NSU || !is_numeric_type(t)) {
    if (op->size <= 0) return 1;
    return digits_only(op->address, op->size) ? 1 : 0;
  }
  // Programs of object version 32 and later insist on a sign half of C, D or F: 12 3A fails here.
  // For earlier versions this check is left out and the conversion below decides.
  if ((t == OP_NPS || t == OP_NPP) && mv::object_version() >= 32) {
    if (op->size < 1) return 0;
    const int half = op->address[op->size - 1] & 0x0F;
    if (half != 0xC && half != 0xD && half != 0xF) return 0;
  }
  // The conversion works on a copy of the record, because the type, sign and digits read below are
  // its results and op must keep describing the stored item.
  OperandRecord v = *op;
  if (A_op_to_num(&v, cvt) < 0) return 0;
  if (v.type == OP_NBS || v.type == OP_FLOAT) return 1;
  if (v.sign != SIGN_POSITIVE && v.sign != SIGN_NEGATIVE) return 0;
  const int w = work_length(cvt);
  // The significant digits stand at the right end of the work area, so the last k of w positions
  // are checked. k is cut to w so that the first index cannot be negative.
  int k = v.sigDigits;
  if (k > w) k = w;
  for (int i = w - k; i < w; ++i)
    if (v.decDigits[i] > 9) return 0;
  return 1;
}

int cmp_national(OperandRecord *op) {
  // Every pair is tested, the last one included.
  for (int64_t i = 0; i + 2 <= op->size; i += 2)
    if (!dbc_high(op->address[i]) || !dbc_low(op->address[i + 1])) return 0;
  // An item of fewer than two bytes passes, and an odd last byte is not tested.
  return 1;
}

// The bitmap holds one bit per byte value, lowest bit first, so 32 bytes: 'A' (0x41) is bit 1 of
// byte 8. An empty item is in the class.
int in_class(const unsigned char *p, int64_t size, const unsigned char *bitmap) {
  for (int64_t i = 0; i < size; ++i)
    if (!(bitmap[p[i] >> 3] & (1u << (p[i] & 7)))) return 0;
  return 1;
}

int all_digits(const unsigned char *p, int64_t size) {
  for (int64_t i = 0; i < size; ++i)
    if (p[i] < '0' || p[i] > '9') return 0;
  return 1;
}

// The order is the item against the repeated byte c, decided by the first byte that differs. An
// empty item counts as equal.
int const_relation(const unsigned char *p, int64_t size, int flags, unsigned char c) {
  int order = 0;
  for (int64_t i = 0; i < size && order == 0; ++i)
    if (p[i] != c) order = p[i] > c ? 1 : -1;
  return relation_holds(flags, order);
}

// The order here is a against b, the reverse of compare. Bytes go by their value; no collating
// table is used.
int padded_relation(const unsigned char *a, int64_t an, const unsigned char *b, int64_t bn,
                    int flags) {
  const int64_t common = an < bn ? an : bn;
  int order = common > 0 ? std::memcmp(a, b, static_cast<size_t>(common)) : 0;
  order = (order > 0) - (order < 0);
  // The rest of the longer one against spaces; its first other byte decides.
  for (int64_t i = common; order == 0 && i < an; ++i)
    if (a[i] != ' ') order = a[i] > ' ' ? 1 : -1;
  for (int64_t i = common; order == 0 && i < bn; ++i)
    if (b[i] != ' ') order = b[i] > ' ' ? -1 : 1;
  return relation_holds(flags, order);
}

// The top two bits choose the relation. The low six are masked off because the packed and decimal
// compares carry a digit count in them.
int relation_holds(int relation, int order) {
  switch (relation & 0xC0) {
    case kEqual: return order == 0;
    case kGreater: return order > 0;
    default: return order < 0;
  }
}

namespace {

// The magnitude order of x against y (digit values, most significant
// first, aligned on the right), and the relation with the signs.
int signed_order(const unsigned char *xd, int xn, bool xneg, const unsigned char *yd, int yn,
                 bool yneg) {
  const int n = xn > yn ? xn : yn;
  int mag = 0;
  bool zero = true;
  for (int i = 0; i < n; ++i) {
    // A negative index means that the shorter number has no digit there and 0 stands in. With xn =
    // 5 and yn = 3, yi is -2 and -1 at first, so 00123 equals 123 while 10123 is greater at once.
    const int xi = i - (n - xn), yi = i - (n - yn);
    const int dx = xi >= 0 ? xd[xi] : 0, dy = yi >= 0 ? yd[yi] : 0;
    if (dx || dy) zero = false;
    if (!mag && dx != dy) mag = dx > dy ? 1 : -1;
  }
  // Zero is settled before the signs are looked at, so +0 equals -0.
  if (zero) return 0;
  if (mag == 0) {
    if (xneg == yneg) return 0;
    return xneg ? -1 : 1;
  }
  if (mag > 0) return xneg ? -1 : 1;
  // y has the larger magnitude, so its sign decides: for -5 against -7 mag is -1 and yneg is true,
  // which makes x the greater.
  return yneg ? 1 : -1;
}

// The digits and sign of a packed item of n digits.
bool unpack(const unsigned char *p, int n, unsigned char *out) {
  const int bytes = n / 2 + 1;
  int k = 0;
  for (int i = 0; i < bytes; ++i) {
    const int hi = p[i] >> 4, lo = p[i] & 0x0F;
    // n digits and the sign half fill n / 2 + 1 bytes, so an even n leaves the first high half
    // unused. For n = 2, 01 2C gives the digits 1 and 2, and C is the sign.
    if (i == 0 && (n % 2 == 0)) {
      out[k++] = static_cast<unsigned char>(lo);
      continue;
    }
    out[k++] = static_cast<unsigned char>(hi);
    if (i < bytes - 1) out[k++] = static_cast<unsigned char>(lo);
  }
  // D alone means negative; other sign halves count as positive.
  return (p[bytes - 1] & 0x0F) == 0x0D;
}

}  // namespace

int AcomparePacked(const unsigned char *x, const unsigned char *y, int relation, int x_digits) {
  // y's digit count travels in the low six bits of relation. A count out of range answers 0 for
  // each relation, and the limit of 63 keeps the digits within the 64-byte arrays.
  const int yn = relation & 0x3F;
  if (x_digits < 1 || x_digits > 63 || yn < 1) return 0;
  unsigned char xd[64], yd[64];
  const bool xneg = unpack(x, x_digits, xd), yneg = unpack(y, yn, yd);
  return relation_holds(relation, signed_order(xd, x_digits, xneg, yd, yn, yneg));
}

int AcompareDecimal(const unsigned char *x, const unsigned char *y, int relation, int layout) {
  const int count = relation & 0x3F;
  const int extra = layout & 0x0F;
  // x has up to 15 digits more than y, so xn is at most 15 + 63 = 78 and fits xd.
  const int xn = extra + count;
  if (count < 1) return 0;
  const CvtInfo *cvt = running_cvt();
  unsigned char xd[80], yd[64];
  for (int i = 0; i < xn; ++i) xd[i] = x[i] & 0x0F;
  for (int i = 0; i < count; ++i) yd[i] = y[i] & 0x0F;
  bool xneg = false, yneg = false;
  if (layout & 0x80) {
    // The sign is a byte of its own after the digits. The low half of '-' (0x2D) is D, as in a
    // packed sign, so one test serves both.
    xneg = (x[xn] & 0x0F) == 0x0D;
  } else if (layout & 0x40) {
    unsigned char c = x[xn - 1];
    xneg = get_NIS_sign(&c, cvt) == SIGN_NEGATIVE;
    // This replaces what the loop stored for the last digit, since the low half of a byte that
    // includes a sign need not be its digit: 'L' (0x4C) would give 12.
    xd[xn - 1] = c & 0x0F;
  }
  if (layout & 0x20) {
    yneg = (y[count] & 0x0F) == 0x0D;
  } else if (layout & 0x10) {
    unsigned char c = y[count - 1];
    yneg = get_NIS_sign(&c, cvt) == SIGN_NEGATIVE;
    yd[count - 1] = c & 0x0F;
  }
  return relation_holds(relation, signed_order(xd, xn, xneg, yd, count, yneg));
}

namespace {

// The loaders leave the high 32 bits in v[0] and the low ones in v[1]. A type without a case loads
// as 0.
int64_t load64(const Item64 &it) {
  uint32_t v[2] = {0, 0};
  switch (it.type) {
    case OP_NSU:
    case OP_NCU: Aload64NSU(it.address, it.digits, v); break;
    case OP_NNU: Aload64NNU(it.address, it.size, v); break;
    case OP_NSS:
    case OP_NCS: Aload64NSS(it.address, it.digits, v); break;
    case OP_NBU: Aload64NBU(it.address, it.size, v); break;
    case OP_NIS: Aload64NIS(it.address, it.digits, v); break;
    case OP_NPS:
    case OP_NPP: Aload64NPS(it.address, it.digits, v); break;
    case OP_NBS: Aload64NBS(it.address, it.size, v); break;
    case OP_NNS: Aload64NNS(it.address, it.size, v); break;
    default: break;
  }
  return static_cast<int64_t>(static_cast<uint64_t>(v[0]) << 32 | v[1]);
}

}  // namespace

int AcompareNumeric64(const Item64 &x, const Item64 &y, int relation, int steps) {
  // Scaling is done unsigned, because signed overflow is undefined in C++. Just x is scaled:
  // binary 12 with steps = 1 becomes 120 and equals display 120.
  uint64_t a = static_cast<uint64_t>(load64(x));
  for (int i = 0; i < steps; ++i) a *= 10;  // wraps as the 64-bit step does
  const int64_t sa = static_cast<int64_t>(a), sb = load64(y);
  const int order = sa < sb ? -1 : (sa > sb ? 1 : 0);
  // Here relation is compared whole, so it must not carry a digit count as it does in
  // AcomparePacked.
  switch (relation) {
    case 0: return order == 0;
    case 64: return order > 0;
    default: return order < 0;
  }
}

}  // namespace cobexec::cmp
