// MOVE into edited items, driven by the item's edit picture: numeric editing
// with its insertion and suppression rules, and the character-edited kinds.
#include "runtime/internal/edit.h"
#include "runtime/interp/edit_marks.h"

#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/icuwrap.h"
#include "kelmo/message.h"
#include "kelmo/national.h"
#include "kelmo/statusw.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/floatops.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/move.h"
#include "runtime/internal/msgtext.h"

extern "C" {
// Fill for suppressed positions, except when the picture floats '*', which fills with itself.
COBEXEC_API unsigned char Asuppress_char = ' ';
// Zero means no override, and edit_number then writes '$'.
COBEXEC_API unsigned char Acurrency = 0;
// Has an effect only together with accept_decimal_point; point_char needs both before it asks the
// hook.
COBEXEC_API int Aaccepting = 0;
// Raised to 1 by a size error under the check. numeric_edit does not lower it on success, so a
// caller that wants a fresh answer must clear it first.
COBEXEC_API int16_t cond2 = 0;
}

namespace cobexec::edit {

// May stay null, in which case point_char falls back to decimal_point.
int (*accept_decimal_point)() = nullptr;

namespace {

using mv::is_encoded;
using mv::is_national;
using mv::is_wide;

// Where the edited characters go: one byte a position, or one character of
// the program's encoding a position.
struct Out {
  unsigned char *base;
  int64_t positions;
  int unit;  // bytes a position
  int kind;  // encoding kind; -1 for plain bytes
  // Positions outside the item are dropped here, so callers need no bounds test of their own. p is
  // a local copy, so whatever AuPutDigitEC does to the pointer does not reach base.
  void put(int64_t i, int c) const {
    if (i < 0 || i >= positions) return;
    unsigned char *p = base + i * unit;
    if (kind < 0) {
      *p = static_cast<unsigned char>(c);
    } else {
      AuPutDigitEC(&p, c, kind, 0);
    }
  }
};

// The decimal point in force for an edit.
int point_char(const CvtInfo *cvt) {
  if (Aaccepting && accept_decimal_point) return accept_decimal_point();
  return decimal_point(cvt);
}

// Brings the sender into the inline decimal form; false on an overflow.
bool to_decimal(OperandRecord *a, OperandRecord *b, const CvtInfo *cvt) {
  switch (b->type) {
    case OP_NBS:
      if (b->valueInside) {
        A_cvt_dec(b, b->value64, 1, cvt);
        return true;
      }
      return A_op_to_num(b, cvt) >= 0;
    case OP_FIGURATIVE:
      cons_to_num(b, a->digits, cvt);
      return true;
    case OP_UFIGURATIVE:
      ucns_to_num(b, a->digits, cvt);
      return true;
    case OP_FLOAT:
    case OP_EFP:
    case OP_NBFP:
      // The floating forms expand at the receiver's decimal places.
      if (!b->valueInside && A_op_to_num(b, cvt) != 0) return false;
      if (b->type == OP_FLOAT)
        float_to_num(b, 0, a->scale < 0 ? -a->scale : 0, nullptr, cvt);
      else if (b->type == OP_EFP)
        exfloat_to_num(b, a->scale, cvt);
      else
        bigfloat_to_num(b, a->scale, cvt);
      return b->state != OP_STATE_SIZE_ERROR;
    default:
      // A value already inside the record needs no conversion.
      if (b->type == OP_NCS && b->valueInside) return true;
      return A_op_to_num(b, cvt) == 0;
  }
}

// The numeric edit of b into out under picture pic; blank-when-zero tells the
// receiving kind.
void edit_number(const Out &out, const unsigned char *pic, bool bwz, OperandRecord *a,
                 OperandRecord *b, const CvtInfo *cvt) {
  const int w = work_length(cvt);
  const int floating = pic[0];
  const int fill = floating == '*' ? '*' : Asuppress_char;
  bool suppressing = floating != 0;
  // With a sender of 0.001 (scale -3) and a receiver of scale -2, drop is 1. The last digit is
  // left out of the zero test, so the value counts as zero for blank-when-zero and for the sign.
  const int drop = a->scale - b->scale;  // sender digits the receiver does not keep
  const bool zero = A_is_zero(b, drop > 0 ? drop : 0, cvt) != 0;
  // A zero is not negative even when the sender carries a minus, so -0 shows no sign.
  const bool negative = !zero && b->sign == SIGN_NEGATIVE;
  const int64_t room = out.positions;
  // Blank-when-zero fills the whole item and skips the normal walk. Only under '*' does the
  // decimal point survive: "***.**" stays "***.**", while "ZZZ.ZZ" becomes six fill characters.
  if (zero && bwz) {
    int64_t o = 0;
    for (const unsigned char *e = pic + kPictureStart; o < room && e[0] != 'S'; e += 2) {
      if (e[1] == 0 || e[0] == 'P') continue;
      for (int k = 0; k < e[1] && o < room; ++k, ++o)
        out.put(o, (floating == '*' && e[0] == '.') ? point_char(cvt) : fill);
    }
    return;
  }
  // Lines up the decimal points. decDigits is right-aligned in w places, so 12.5 ends at index w-1
  // with scale -1. For a receiver of 6 digits and scale -2, di starts at w-5 and the digits come
  // out as 0 0 1 2 5 0. A longer sender starts further right, which cuts its high digits.
  int di = w + b->scale - (a->digits + a->scale);
  auto next_digit = [&]() {
    const int i = di++;
    // Indexes outside the work area read as zero, which supplies both leading zeros and missing
    // decimals.
    return '0' + ((i >= 0 && i < w) ? b->decDigits[i] : 0);
  };
  int pending = 0;
  bool float_started = false;
  int64_t o = 0;
  // The held mark lands one position to the left of the current one, overwriting the fill put
  // there earlier. It has to run before o moves on, and clearing pending keeps the mark from being
  // written twice.
  auto flush_pending = [&]() {
    if (pending) out.put(o > 0 ? o - 1 : o, pending);
    pending = 0;
  };
  for (const unsigned char *e = pic + kPictureStart; o < room; e += 2) {
    const int sym = e[0];
    if (sym == 'S') break;
    if (e[1] == 0) continue;
    // Scaling positions take up no room in the item and no digit; a->scale already accounts for
    // them in di.
    if (sym == 'P') continue;
    for (int k = 0; k < e[1] && o < room; ++k, ++o) {
      switch (sym) {
        case '9': {
          const int d = next_digit();
          flush_pending();
          out.put(o, d);
          suppressing = false;
          break;
        }
        case 'Z':
        case '*': {
          const int d = next_digit();
          // The digit is consumed even when it is suppressed, so later positions stay aligned.
          // Zeros after the first significant digit are printed.
          if (d == '0' && suppressing) {
            out.put(o, fill);
          } else {
            out.put(o, d);
            suppressing = false;
          }
          break;
        }
        case '$':
        case '+':
        case '-': {
          int ch;
          if (sym == '$') {
            ch = Acurrency ? Acurrency : '$';
          } else if (sym == '+') {
            ch = negative ? '-' : '+';
          } else {
            ch = negative ? '-' : ' ';
          }
          // A sign or currency symbol other than the floating one is a fixed insertion, such as
          // the trailing '-' in "$$$$9.99-".
          if (sym != floating) {
            out.put(o, ch);
          } else if (!float_started) {
            // The first floating symbol only reserves room for the mark and takes no digit, so
            // "$$$$9.99" holds 6 digits, not 7. The later ones act as digit positions.
            float_started = true;
            out.put(o, fill);
            pending = ch;
          } else {
            const int d = next_digit();
            if (d == '0' && suppressing) {
              out.put(o, fill);
            } else {
              // First significant digit: the mark goes directly before it. With 12.50 in
              // "$$$$9.99" the '1' falls on the fourth '$' and the currency sign on the third.
              flush_pending();
              out.put(o, d);
              suppressing = false;
            }
          }
          break;
        }
        case '.':
          // A value below one has shown no digit yet, so the mark goes before the point.
          // Suppression ends here too: 0.05 in "$$$.$$" gives "  $.05".
          flush_pending();
          out.put(o, point_char(cvt));
          suppressing = false;
          break;
        case ',':
        case ' ':
        case '/':
        case '0': {
          int ch = sym;
          // The picture keeps ',' whatever the mark in force is. With Adecimal_point set to ','
          // the grouping mark becomes '.', so the two cannot coincide.
          if (sym == ',') ch = Adecimal_point == 0 ? cvt->grouping : (Adecimal_point == ',' ? '.' : ',');
          // A suppressed insertion turns into fill but leaves pending alone, so the mark can later
          // take its place: 123 in "$,$$9" gives " $123". The first position of the item shows the
          // character itself.
          out.put(o, suppressing && o > 0 ? fill : ch);
          break;
        }
        // The letters of CR and DB arrive as separate symbols. Each one shows itself for a
        // negative value and a space otherwise, so the item keeps its width.
        case 'C':
        case 'R':
        case 'D':
        case 'B':
          out.put(o, suppressing ? fill : (negative ? sym : ' '));
          break;
        default:
          break;  // passed over unwritten
      }
    }
  }
}

// Shared by the byte and encoded receivers, which differ only in out and in the type that means
// blank-when-zero. The sender is converted first, then checked for size, and only then is anything
// written.
void numeric_edit(OperandRecord *a, OperandRecord *b, int check, int16_t *condition,
                  const Out &out, bool bwz) {
  const CvtInfo *cvt = running_cvt();
  q_decimal = a->scale;
  if (!a->picture) return;
  bool overflow = !to_decimal(a, b, cvt);
  if (check) {
    const int w = work_length(cvt);
    // Leading zeros are stripped from the count, leaving at least one digit, so 0000012 counts as
    // 2 digits.
    int sig = b->sigDigits > w ? w : b->sigDigits;
    while (sig > 1 && b->decDigits[w - sig] == 0) --sig;
    if (sig < 1) sig = 1;
    b->sigDigits = static_cast<int16_t>(sig);
    // Compares integer places. For a receiver of 6 digits and scale -2 the limit is 4: 123456
    // needs 6 and fails, while 1234.5 has 5 digits at scale -1, needs 4 and fits.
    if (overflow || sig + b->scale > a->digits + a->scale) b->state = OP_STATE_SIZE_ERROR;
    if (b->state == OP_STATE_SIZE_ERROR) {
      if (condition) *condition = 1;
      cond2 = 1;
      // Leaving before edit_number keeps the old content of the receiver on a size error.
      return;
    }
    if (condition) *condition = 0;
  }
  edit_number(out, a->picture, bwz, a, b, cvt);
}

}  // namespace

// Flattens a picture made only of '9', 'Z', ',' and '.' into one step for each position. Returns
// the picture bytes walked, or 0 when the picture does not qualify; on 0, e may already be partly
// written and must not be used.
int compile_plain(const unsigned char *pic, int64_t room, PlainEdit *e) {
  // The limit on room also bounds o, and with it each index into steps.
  if (!pic || (pic[0] != 0 && pic[0] != 'Z') || room > kPlainRoom) return 0;
  e->suppress = pic[0] != 0;
  int o = 0;
  const unsigned char *p = pic + kPictureStart;
  for (; o < room; p += 2) {
    if (p - pic >= kPlainPictureBytes) return 0;
    const int sym = p[0];
    if (sym == 'S') {
      // The end entry counts in the returned length only when it is reached. If the item fills up
      // first, the loop stops in front of it: "ZZ9" in 3 positions returns kPictureStart + 4.
      p += 2;
      break;
    }
    if (sym != '9' && sym != 'Z' && sym != ',' && sym != '.') return 0;
    for (int k = 0; k < p[1] && o < room; ++k) e->steps[o++] = static_cast<unsigned char>(sym);
  }
  // Positions the picture does not reach are left as they are.
  e->positions = o;
  e->digits = 0;
  for (int i = 0; i < o; ++i) e->digits += e->steps[i] == '9' || e->steps[i] == 'Z';
  return static_cast<int>(p - pic);
}

// Must choose the same characters as edit_number does for '.' and ',', or plain edits would differ
// from the general ones.
void plain_marks(unsigned char *point, unsigned char *comma) {
  const CvtInfo *cvt = running_cvt();
  *point = static_cast<unsigned char>(point_char(cvt));
  *comma = static_cast<unsigned char>(Adecimal_point == 0 ? cvt->grouping : (Adecimal_point == ',' ? '.' : ','));
}

void move_n_edit(OperandRecord *a, OperandRecord *b, int check, int16_t *condition) {
  const Out out{a->address, a->size, 1, -1};
  numeric_edit(a, b, check, condition, out, a->type == OP_NUM_EDITED_BWZ);
}

void move_n_unicode_edit(OperandRecord *a, OperandRecord *b, int check, int16_t *condition) {
  const int e = mv::program_encoding();
  // Encodings outside the size table count as one byte a position. a->size is in bytes, so the
  // position count is the quotient, rounded down.
  const int unit = e >= 0 && e < 8 ? Astdlib_cp_size[e] : 1;
  const Out out{a->address, a->size / unit, unit, e};
  numeric_edit(a, b, check, condition, out, a->type == OP_UNUM_EDITED_BWZ);
}

// Entry point for the character-edited kinds; national and wide receivers are passed on before
// anything is touched. Symbols other than 9, A, X and the insertions use up their positions
// without writing them.
void move_a_edit(OperandRecord *a, OperandRecord *b) {
  if (a->type == OP_NATIONAL_EDITED) return move_nat_edit(a, b);
  if (a->type == OP_WIDE_EDITED) return move_wide_edit(a, b);
  if (!a->picture) return;
  mv::WideCompaction wc;
  // Paired with wide_expand at the end, so no return may come in between. The text pointer and
  // size are taken after the compaction.
  if (is_wide(b->type)) mv::wide_compact(b, &wc);
  const unsigned char *s = mv::A_alpha_ptr(b);
  const int64_t ss = b->size < 0 ? 0 : b->size;
  const bool literal = b->type == OP_FIGURATIVE;
  unsigned char *d = a->address;
  const int64_t room = a->size;
  int64_t o = 0, i = 0;
  for (const unsigned char *e = a->picture + kPictureStart; o < room; e += 2) {
    const int sym = e[0];
    if (sym == 'S') break;
    for (int k = 0; k < e[1] && o < room; ++k, ++o) {
      if (sym == '9' || sym == 'A' || sym == 'X') {
        // A figurative sender starts over when used up: "7" fills "XX/XX/XX" as "77/77/77". The
        // test on ss keeps an empty sender from being read; it gives spaces instead.
        if (literal && i >= ss && ss > 0) i = 0;
        d[o] = i < ss ? s[i++] : ' ';
      } else if (sym == ' ' || sym == '/' || sym == '0') {
        d[o] = static_cast<unsigned char>(sym);
      }
    }
  }
  // The end of the picture (or of the item): half a national character left.
  if (i < ss && is_national(b->type) && ((ss - i) & 1) && room > 0) d[room - 1] = ' ';
  mv::wide_expand(b, &wc);
}

namespace {

// High byte first, whatever the byte order of the machine.
void put16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v & 0xFF);
}

}  // namespace

void move_nat_edit(OperandRecord *a, OperandRecord *b) {
  if (!a->picture) return;
  mv::WideCompaction wc;
  if (is_wide(b->type)) mv::wide_compact(b, &wc);
  const bool nat = is_national(b->type);
  const bool literal = b->type == OP_FIGURATIVE;
  const unsigned char *s = mv::A_alpha_ptr(b);
  const int64_t ss = b->size < 0 ? 0 : b->size;
  const unsigned space = Aget_dbc_space();
  unsigned char *d = a->address;
  const int64_t room = a->size / 2;
  int64_t o = 0, i = 0;
  for (const unsigned char *e = a->picture + kPictureStart; o < room; e += 2) {
    const int sym = e[0];
    if (sym == 'S') break;
    for (int k = 0; k < e[1] && o < room; ++k, ++o) {
      unsigned char *p = d + o * 2;
      if (sym == '/') {
        put16(p, todbc('/'));
      } else if (sym == ' ') {
        put16(p, space);
      } else if (sym == 'N') {
        if (literal && i >= ss && ss > 0) i = 0;
        if (i >= ss) {
          put16(p, space);
        } else if (ss - i == 1) {
          put16(p, todbc(s[i])), i += 1;
        } else {
          // Tries two sender bytes as one character first. A pair with a wtodbc mapping is
          // replaced by it, and a double-byte pair or one of the listed national codes is copied
          // unchanged. Otherwise only the first byte is widened and the second is looked at again
          // for the next 'N'.
          const unsigned code = static_cast<unsigned>(s[i]) << 8 | s[i + 1];
          const unsigned full = wtodbc(code);
          if (full) {
            put16(p, full), i += 2;
          } else if ((nat && (code == 0x0000 || code == 0x2020 || code == 0xFFFF)) ||
                     (dbc_high(s[i]) && dbc_low(s[i + 1]))) {
            p[0] = s[i], p[1] = s[i + 1], i += 2;
          } else {
            put16(p, todbc(s[i])), i += 1;
          }
        }
      }
    }
  }
  mv::wide_expand(b, &wc);
}

// Each position is two bytes with a zero high byte, except for the 0x8E pairs, which keep both of
// their bytes in one position.
void move_wide_edit(OperandRecord *a, OperandRecord *b) {
  if (!a->picture) return;
  mv::WideCompaction wc;
  if (is_wide(b->type)) mv::wide_compact(b, &wc);
  const bool pairs = Aget_dbc_set() == 1 && !is_national(b->type);
  const bool literal = b->type == OP_FIGURATIVE;
  const unsigned char *s = mv::A_alpha_ptr(b);
  const int64_t ss = b->size < 0 ? 0 : b->size;
  unsigned char *d = a->address;
  const int64_t room = a->size / 2;
  int64_t o = 0, i = 0;
  for (const unsigned char *e = a->picture + kPictureStart; o < room; e += 2) {
    const int sym = e[0];
    if (sym == 'S') break;
    for (int k = 0; k < e[1] && o < room; ++k, ++o) {
      unsigned char *p = d + o * 2;
      if (sym == '/' || sym == ' ') {
        p[0] = 0, p[1] = static_cast<unsigned char>(sym);
      } else if (sym == 'X') {
        if (literal && i >= ss && ss > 0) i = 0;
        if (i >= ss) {
          p[0] = 0, p[1] = 0x20;
        } else if (pairs && ss - i >= 2 && s[i] == 0x8E && s[i + 1] >= 0xA0 && s[i + 1] <= 0xDF) {
          p[0] = 0x8E, p[1] = s[i + 1], i += 2;
        } else {
          p[0] = 0, p[1] = s[i++];
        }
      }
    }
  }
  mv::wide_expand(b, &wc);
}

// Sender text is first brought into the program's encoding, unless it is already encoded, and then
// fed through the picture one character at a time.
void move_unicode_edit(OperandRecord *a, OperandRecord *b) {
  if (!a->picture) return;
  const int e = mv::program_encoding();
  const int unit = e >= 0 && e < 8 ? Astdlib_cp_size[e] : 1;
  const unsigned char *text = nullptr;
  int64_t text_len = 0;
  unsigned char local[4096];
  unsigned char *heap = nullptr;
  if (is_encoded(b->type)) {
    text = b->address;
    text_len = b->size > 0 ? AuActualByteLength(b->address, static_cast<int>(b->size), e) : 0;
  } else {
    const bool wide = is_wide(b->type);
    // Room for the converted text: four bytes for each sender byte, or two for a wide sender. The
    // local buffer therefore serves up to 1024 bytes, or 2048 wide ones.
    const int64_t cap = (b->size > 0 ? b->size : 0) * (wide ? 2 : 4);
    unsigned char *buf = local;
    if (cap > static_cast<int64_t>(sizeof local)) {
      heap = static_cast<unsigned char *>(Amalloc(static_cast<unsigned>(cap), A_MEM_CLASS_OTHER | A_MEM_NOCLEAR,
                                                  __FILE__, __LINE__, "buf +", nullptr));
      buf = heap;
    }
    // Without a buffer or sender text, text_len stays 0 and the data positions are filled with
    // spaces.
    if (buf && cap > 0) {
      unsigned char *src = mv::A_alpha_ptr(b);
      EncodedText to{buf, static_cast<int>(cap), e};
      EncodedText from{src, static_cast<int>(b->size), wide ? A_ENC_UTF16BE : A_ENC_ASCII};
      AicuInitError();
      const int chars = Areencode_string(&to, &from, 0);
      // A conversion that yields nothing is reported only if ICU holds a real error. The edit goes
      // on either way, with an empty text.
      if (chars == 0) {
        const char *msg = nullptr;
        if (AicuGetError(&msg) && msg && std::strcmp(msg, "U_ZERO_ERROR") != 0)
          cobexec::eprint_message(2019, "ICU conversion error: %1\n", msg);
      }
      text = buf;
      text_len = static_cast<int64_t>(chars) * unit;
    }
  }
  const bool literal = b->type == OP_FIGURATIVE || b->type == OP_UFIGURATIVE;
  const Out out{a->address, a->size / unit, unit, e};
  int64_t o = 0, i = 0;
  for (const unsigned char *pe = a->picture + kPictureStart; o < out.positions; pe += 2) {
    const int sym = pe[0];
    if (sym == 'S') break;
    for (int k = 0; k < pe[1] && o < out.positions; ++k, ++o) {
      if (sym == '9' || sym == 'N') {
        if (literal && i >= text_len && text_len > 0) i = 0;
        if (i >= text_len) {
          out.put(o, ' ');
        } else {
          unsigned char c = 0;
          unsigned char *p = const_cast<unsigned char *>(text + i);
          // p is a throwaway copy; i moves by the byte length of the character, at least 1, so the
          // next read starts on a character boundary.
          AuGetDigitEC(&p, &c, e, 0);
          int step = ACPByteInc(e, text + i);
          if (step < 1) step = 1;
          i += step;
          out.put(o, c);
        }
      } else if (sym == ' ' || sym == '/' || sym == '0') {
        out.put(o, sym);
      }
    }
  }
  if (heap) Afree(heap, __FILE__, __LINE__, nullptr);
}

}  // namespace cobexec::edit
