// Numeric entry of a field ACCEPT: how wide the entry is, the default text
// from the item, the characters the screen manager takes, the check of the
// typed digits against the item, the conversion of the typed text into the
// item, and the re-display and cursor store that follow the ACCEPT.
#include <stdio.h>
#include <string.h>

#include "kelmo/config.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/floatops.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/move.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/program.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/convert/arith.h"
#include "zakterm/context.h"
#include "zakterm/output.h"
#include "zakterm/scrfield.h"
#include "zakterm/uivars.h"

// Shared between numeric_entry_setup, which fills it for one formatted item, and Acnvert, which
// turns a text cursor into an image offset. Entries 0 to 31 hold the offsets of digit positions
// from the left; entry 32 holds the offset of the decimal point, with 99 as the mark for "none
// found".
unsigned char Adigit_positions[33];

namespace {

bool numeric(int t) { return (t >= 14 && t <= 31) || t == 39 || t == 40; }
bool numeric_edited(int t) { return t == 0 || t == 1 || t == 48; }
bool wide(int t) { return t >= 36 && t <= 38; }
// Each code here also passes numeric(); AentrySize uses this narrower set to decide on a column
// for the sign.
bool signed_numeric(int t) {
  return t == 18 || t == 19 || (t >= 22 && t <= 27) || t == 30 || t == 31 || t == 39 || t == 40;
}
bool unicode_signed(int t) { return t >= 42 && t <= 45; }
int semantics() { return *Aui_w_semantics(); }

// The entry characters: their first places change per ACCEPT.
char g_numeric_set[32] = "$., 0123456789+-*/";
// The arrays need static storage because numeric_entry_setup hands their addresses to the screen
// manager, which reads them after the setup has returned.
char g_format_set[16] = "$, +/-*CRDB";
char g_display_set[16] = ".0123456789+-";

// The program's decimal point (DECIMAL_POINT first).
// An unset decimal point of the settings is the period.
char program_point() {
  const int c = cobexec::decimal_point(cobexec::running_cvt());
  return static_cast<char>(c ? c : '.');
}
char other_separator(char point) { return point == ',' ? '.' : ','; }

}  // namespace

// Gives the entry width in characters. Without numeric_rule, or for an item not entered as a
// number, it is the item's own size, halved for the wide types, which take two bytes a character.
// Otherwise it is counted from digits and scale: a signed item of 5 digits with scale -2 gets 5,
// plus 1 if SCRN_COUNT_DECIMAL is set, plus 1 for the sign, so 7.
int AentrySize(const OperandRecord *item, int numeric_rule) {
  const int t = item->type;
  // With any other value of SCRN_EDITED_UPDATES an edited item is entered at the full width of its
  // picture, so its size counts and not its digits.
  const bool edited_as_number = numeric_edited(t) && ACGetValueTinyint("SCRN_EDITED_UPDATES", 0) == 0;
  if (!numeric_rule || !(numeric(t) || t == 8 || edited_as_number))
    return static_cast<int>(wide(t) ? item->size / 2 : item->size);
  int width = 0;
  if (item->scale < 0) {
    const int decimals = -item->scale;
    // Scale can exceed the digit count: 2 digits with scale -4 stand for .00dd and need 4 places.
    width = item->digits > decimals ? item->digits : decimals;
    if (ACGetValueBool("SCRN_COUNT_DECIMAL", 0)) ++width;
  } else {
    // A positive scale stands for zeros behind the stored digits, and the user types those too: 3
    // digits with scale 2 take 5 places.
    width = item->digits + item->scale;
  }
  // Above semantics level 42 an edited item gets a sign column only if its picture shows a sign;
  // at lower levels each edited item gets one.
  if (semantics() > 42) {
    if (numeric_edited(t) && item->picture) {
      // The first sign symbol of the picture decides; "S" adds nothing.
      for (const unsigned char *p = item->picture + cobexec::edit::kPictureStart; *p; p += 2) {
        const unsigned char c = p[0];
        if (c == 'S') break;
        // C and D are the first letters of CR and DB. Picture entries are two bytes long with the
        // symbol first, hence the step of 2 in the loop.
        if (c == '+' || c == '-' || c == 'C' || c == 'D') {
          ++width;
          break;
        }
      }
    } else if (signed_numeric(t) || unicode_signed(t)) {
      ++width;
    }
  } else if (signed_numeric(t) || unicode_signed(t) || numeric_edited(t)) {
    ++width;
  }
  return width;
}

namespace {

// The default read back from the screen: the item is shown in the field
// first, so the entry starts with what the user sees there. False when the
// settings do not ask for it for this kind of item.
bool screen_read_default(char *buffer, OperandRecord *item, int width) {
  const int t = item->type;
  const int edited = ACGetValueTinyint("SCRN_EDITED_UPDATES", 0);
  const bool wanted = (numeric(t) && ACGetValueTinyint("SCRN_NUMERIC_UPDATES", 0) != 0) ||
                      (numeric_edited(t) && edited >= 2);
  if (!wanted) return false;
  // redisplay_accepted has no item parameter and shows what opA describes, so the item is lent to
  // opA and the caller's operand comes back right after.
  const OperandRecord saved = opA;
  opA = *item;
  redisplay_accepted(width);
  opA = saved;
  // w_read stores one byte a cell, at most the length asked for.
  const int size = conio.size < kEntryMax ? static_cast<int>(conio.size) : kEntryMax;
  int n = size > 0 ? w_read(conio.line, static_cast<int>(conio.column), size, buffer) : 0;
  if (n < 0) n = 0;
  if (n > size) n = size;
  // The clamps above keep n at kEntryMax or less, so the buffer needs room for kEntryMax
  // characters and this terminator.
  buffer[n] = '\0';
  // Only the setting 2 strips leading blanks and prompt characters; higher values keep the text as
  // it stands on the screen.
  if (edited == 2 && numeric_edited(t)) {
    const char prompt = ACGetValueByte("SCRN_PROMPT", 0);
    size_t lead = 0;
    while (buffer[lead] == ' ' || (prompt && buffer[lead] == prompt)) ++lead;
    memmove(buffer, buffer + lead, strlen(buffer + lead) + 1);
  }
  // True even when nothing could be read: an empty screen text is then the default, and
  // Aload_default does not fall back to the item.
  return true;
}

}  // namespace

// Fills buffer with the text the entry starts with, from the screen if that is allowed and
// configured, else from the item. Numbers come out without leading zeros or separators, and other
// items as their raw bytes. The buffer must hold kEntryRoom + 1 bytes.
void Aload_default(char *buffer, OperandRecord *item, int width, int screen_read_allowed) {
  // Set first, so that the early returns below, such as a failed conversion, leave a valid empty
  // text.
  buffer[0] = '\0';
  const int t = item->type;
  if (screen_read_allowed && screen_read_default(buffer, item, width)) return;
  if (numeric(t) || numeric_edited(t)) {
    if (numeric_edited(t)) {
      // An edited item's value is its text: digits, sign and point as shown.
      int n = 0;
      bool negative = false, point = false;
      char digits[kEntryRoom];
      const char dp = program_point();
      // Currency, separators and fill characters fall away here. With a period as point,
      // "$1,234.50-" leaves "1234.50" and the negative mark, and the text becomes "-1234.50".
      for (int64_t i = 0; i < item->size && n < kEntryMax - 2; ++i) {
        const unsigned char c = item->address[i];
        if (c >= '0' && c <= '9') digits[n++] = static_cast<char>(c);
        else if (c == dp && !point) { digits[n++] = dp; point = true; }
        else if (c == '-' || c == 'C' || c == 'D') negative = true;
      }
      digits[n] = '\0';
      const char *d = digits;
      while (*d == '0') ++d;
      snprintf(buffer, kEntryRoom + 1, "%s%s", negative && *d ? "-" : "", d);
      // A zero value keeps no point alone.
      if (strcmp(buffer, "-") == 0 || (buffer[0] == dp && strspn(buffer + 1, "0") == strlen(buffer + 1))) buffer[0] = '\0';
      return;
    }
    // The conversion works in place, so it gets a copy and the caller's item record stays as it
    // was.
    OperandRecord v = *item;
    v.valueInside = 0;
    if (A_op_to_num(&v, cobexec::running_cvt()) != 0) return;
    if (v.type == OP_NBS) cobexec::arith::binary_to_decimal(&v);
    const int w = cobexec::work_length(cobexec::running_cvt());
    int sig = v.sigDigits > w ? w : v.sigDigits;
    // Digits are right-aligned in a work area of w places, so the significant ones are the last
    // sig of them.
    const unsigned char *digits = v.decDigits + w - sig;
    const int decimals = v.scale < 0 ? -v.scale : 0;
    // A value with fewer significant digits than decimals is widened to the left, which counts on
    // zeros in front of it: 5 with scale -2 becomes the two digits 05 and prints as ".05".
    if (sig < decimals) {
      digits = v.decDigits + w - decimals;
      sig = decimals;
    }
    int lead = 0;
    while (lead < sig - decimals && digits[lead] == 0) ++lead;
    bool nonzero = false;
    for (int i = 0; i < sig; ++i) nonzero |= digits[i] != 0;
    if (!nonzero) return;  // 0 gives an empty text
    int n = 0;
    // Placed behind the zero test, so a zero never shows a lone minus sign.
    if (v.sign == SIGN_NEGATIVE) buffer[n++] = '-';
    for (int i = lead; i < sig - decimals && n < kEntryMax; ++i) buffer[n++] = static_cast<char>('0' + digits[i]);
    // A positive scale is written out: digits 12 with scale 3 give "12000".
    for (int i = 0; i < v.scale && n < kEntryMax; ++i) buffer[n++] = '0';
    if (decimals) {
      buffer[n++] = program_point();
      for (int i = sig - decimals; i < sig && n < kEntryMax; ++i) buffer[n++] = static_cast<char>('0' + digits[i]);
    }
    buffer[n] = '\0';
    return;
  }
  int64_t size = item->size < kEntryMax ? item->size : kEntryMax;
  // A negative size or a missing address yields an empty text instead of a copy.
  if (size < 0 || !item->address) size = 0;
  memcpy(buffer, item->address, static_cast<size_t>(size));
  buffer[size] = '\0';
}

// A configured Adecimal_point wins and is also passed to the screen manager; the program's own
// point goes only into the accept state. An unset currency is the dollar sign.
void set_entry_point_and_currency(AcceptState *s) {
  const CvtInfo *cvt = cobexec::running_cvt();
  s->currency = static_cast<char>(Acurrency ? Acurrency : '$');
  if (Adecimal_point) {
    w_decimal_point(Adecimal_point);
    s->decimal_point = static_cast<char>(Adecimal_point);
  } else {
    s->decimal_point = static_cast<char>(cvt->decimalPoint ? cvt->decimalPoint : '.');
  }
}

// The order of the first three places matters: check_numeric_format takes the point from the
// second one.
void set_numeric_entry_chars(AcceptState *s, int type) {
  set_entry_point_and_currency(s);
  g_numeric_set[0] = s->currency;
  g_numeric_set[1] = s->decimal_point;
  g_numeric_set[2] = other_separator(s->decimal_point);
  const size_t base = strlen("$., 0123456789+-*/");
  // Cuts off the E and e that an earlier ACCEPT of type 27 or 39 may have left in the shared
  // array.
  g_numeric_set[base] = '\0';
  if (type == 27 || type == 39) {
    g_numeric_set[base] = 'E';
    g_numeric_set[base + 1] = 'e';
    g_numeric_set[base + 2] = '\0';
  }
  *Aui_w_num_chars() = g_numeric_set;
}

// Chooses between free numeric entry and entry into the edited picture. The picture form needs an
// edited item, SCRN_EDITED_UPDATES equal to 1 and no explicit size; it fills Adigit_positions and
// installs form_edit_image as the formatter.
void numeric_entry_setup(AcceptState *s, const OperandRecord *item) {
  const bool formatted = numeric_edited(item->type) && ACGetValueTinyint("SCRN_EDITED_UPDATES", 0) == 1 &&
                         !(conio.given & kGivenSize);
  if (!formatted) {
    set_numeric_entry_chars(s, item->type);
    if (ACGetValueTinyint("KBD_CHECK_NUMBERS", 0) == 2) s->state_flags |= kCheckFormat;
    return;
  }
  set_entry_point_and_currency(s);
  // All nines edited into the picture: where a 9 shows is a digit position.
  char scratch[kEntryRoom + 1];
  // The copy points at scratch, so the trial edit leaves the program's item untouched.
  OperandRecord image = *item;
  image.address = reinterpret_cast<unsigned char *>(scratch);
  if (image.size > kEntryRoom) image.size = kEntryRoom;
  OperandRecord nines{};
  const int w = cobexec::work_length(cobexec::running_cvt());
  const int digits = item->digits < w ? item->digits : w;
  memset(nines.decDigits + w - digits, 9, static_cast<size_t>(digits));
  nines.sigDigits = nines.digits = static_cast<int16_t>(digits);
  nines.scale = item->scale;
  nines.sign = SIGN_POSITIVE;
  nines.type = OP_NCS;
  nines.valueInside = 1;
  cobexec::edit::move_n_edit(&image, &nines, 0, nullptr);
  memset(Adigit_positions, 0, sizeof Adigit_positions);
  Adigit_positions[32] = 99;
  int places = 0;
  const char point = static_cast<char>(w_decimal_point(-1));
  // For an image "$999.99" the digit places become 1, 2, 3, 5 and 6, and entry 32 becomes 4. Only
  // the first point counts.
  for (int i = 0; i < image.size; ++i) {
    if (scratch[i] == '9') {
      // The table has 32 places: later digit positions are not placed.
      if (places < 32) Adigit_positions[places] = static_cast<unsigned char>(i);
      ++places;
    } else if (scratch[i] == point && Adigit_positions[32] == 99) {
      Adigit_positions[32] = static_cast<unsigned char>(i);
    }
  }
  // Without a point in the image the last recorded digit position stands in for it, so Acnvert
  // still has a place to put the cursor.
  if (Adigit_positions[32] == 99 && places > 0) Adigit_positions[32] = Adigit_positions[(places < 32 ? places : 32) - 1];
  g_display_set[0] = point;
  g_format_set[0] = s->currency;
  g_format_set[1] = other_separator(point);
  *Aui_w_num_chars() = g_display_set;
  *Aui_w_form_chars() = g_format_set;
  *Aui_w_dec_digits() = static_cast<unsigned char>(item->scale < 0 ? -item->scale : 0);
  *Aui_w_format() = reinterpret_cast<void *>(&form_edit_image);
}

// Returns 1 if the typed digits fit the item. Otherwise it returns 0 and leaves a pattern of nines
// in the field format, such as "999.99" for 5 digits with scale -2.
int check_numeric_format(const OperandRecord *item, const char *text) {
  const char *set = *Aui_w_num_chars();
  // The decimal point is the second character of the numeric-entry set.
  const char dp = (set && set[0] && set[1]) ? set[1] : program_point();
  const bool implied = ACGetValueBool("KBD_IMPLIED_DECIMAL", 0);
  const bool typed_point = strchr(text, dp) != nullptr;
  const int decimals = item->scale < 0 ? -item->scale : 0;
  int int_allowed = item->digits + item->scale, dec_allowed = decimals;
  bool fits = true;
  if (implied && !typed_point) {
    // With an implied point the typed digits fill the whole item, decimals included: 12345 is
    // accepted for 5 digits with scale -2, where otherwise only 3 integer digits would be.
    int_allowed = item->digits;
    dec_allowed = 0;
  } else if ((typed_point || implied) && decimals == 0 && typed_point) {
    // An item without decimals refuses a typed point, even with nothing behind it.
    fits = false;
  }
  int ints = 0, decs = 0, surplus_zeros = 0;
  bool after = false, leading = true;
  for (const char *p = text; *p && fits; ++p) {
    if (*p == dp) {
      after = true;
      leading = false;
      continue;
    }
    // Signs, currency and separators take no digit place and are passed over.
    if (*p < '0' || *p > '9') continue;
    if (!after) {
      if (leading && *p == '0') continue;
      leading = false;
      if (++ints > int_allowed) fits = false;
    } else if (decs < dec_allowed) {
      ++decs;
    } else if (*p == '0') {
      // Zeros beyond the allowed decimals lose nothing: with two decimals "1.500" fits and "1.505"
      // does not.
      ++surplus_zeros;
    } else {
      fits = false;
    }
  }
  if (fits) return 1;
  char *format = Aui_Wfield_format();
  // Longer patterns are cut here; at most 23 characters and the terminator are written.
  const int room = 23;
  int n = 0;
  const int show_ints = item->digits + item->scale;
  for (int i = 0; i < show_ints && n < room; ++i) format[n++] = '9';
  if (decimals && n < room) {
    format[n++] = dp;
    for (int i = 0; i < decimals && n < room; ++i) format[n++] = '9';
  }
  format[n] = '\0';
  return 0;
}

namespace {

// Floating items read the typed text in their own form: external floating
// point as its display text; binary floating point as a number whose
// decimal point is the entry's (DECIMAL_POINT, else the program's), with
// the other separator left out. Same results as Acnvert.
int scan_floating(const char *text, int length) {
  const CvtInfo *cvt = cobexec::running_cvt();
  if (opA.type == OP_EFP) return exfloat_scan(&opA, text, length, cvt);
  const char point = Adecimal_point ? static_cast<char>(Adecimal_point) : program_point();
  const char other = other_separator(point);
  char clean[kEntryRoom + 1];
  int n = 0;
  for (int i = 0; i < length && n < kEntryRoom; ++i) {
    const char c = text[i];
    // The scan gets a plain number: with a comma as point, "1.234,5" becomes "1234.5".
    if (c == other || c == '\0') continue;
    clean[n++] = c == point ? '.' : c;
  }
  clean[n] = '\0';
  OperandRecord dest = opA;  // the scan advances the address it stores at
  return float_scan(clean, n, &dest);
}

}  // namespace

// Stores text into the item described by opA, which the caller must have set. For numbers the
// result is 0 if a character was not understood, 2 if only zeros or no digits were found, else 1;
// the value is moved in each case. Flag 0x4 forces minus, 0x8 plus, and 0x10 permits the implied
// point. For other text 0x1 pads with '0' and 0x2 right-justifies. cursor may be null.
int Acnvert(const char *text, int length, int flags, int *cursor) {
  const int t = opA.type;
  if (t == OP_FLOAT || t == OP_EFP) return scan_floating(text, length);
  if (!(numeric(t) || numeric_edited(t))) {
    OperandRecord saved = opB;
    opB = OperandRecord{};
    opB.address = reinterpret_cast<unsigned char *>(const_cast<char *>(text));
    opB.size = length;
    opB.type = OP_ALPHANUM;
    const unsigned char pad = Apadch;
    const uint8_t type = opA.type;
    if (flags & 0x1) Apadch = '0';
    // The type changes only for the move. The switch goes by the saved type, which is put back
    // afterwards together with the pad character.
    if ((flags & 0x2) && type == OP_ALPHANUM) opA.type = OP_JUST_ALPHANUM;
    switch (type) {
      case 8: cobexec::edit::move_a_edit(&opA, &opB); break;
      case 32: case 33: cobexec::mv::move_national(&opA, &opB); break;
      case 34: cobexec::edit::move_nat_edit(&opA, &opB); break;
      case 36: case 37: cobexec::mv::move_wide(&opA, &opB); break;
      case 38: cobexec::edit::move_wide_edit(&opA, &opB); break;
      default: cobexec::mv::move_alpha(&opA, &opB); break;
    }
    opA.type = type;
    Apadch = pad;
    opB = saved;
    return 1;
  }
  const CvtInfo *cvt = cobexec::running_cvt();
  // While form_edit_image runs, the screen manager's point applies. If that is zero, no character
  // counts as a point.
  const char point = Aaccepting ? *Aui_w_intdec() : program_point();
  const char other = other_separator(Adecimal_point ? static_cast<char>(Adecimal_point) : program_point());
  const char currency = static_cast<char>(Acurrency ? Acurrency : '$');
  const int w = cobexec::work_length(cvt);
  OperandRecord saved = opB;
  opB = OperandRecord{};
  int result = 2, n = 0, scale = 0, sign = SIGN_POSITIVE;
  bool point_seen = false, point_at_cursor = false;
  const int at = cursor ? *cursor : -1;
  // Works from the right, so n is the number of decimals when the point is met. "1,234.50-" gives
  // minus, then digits 123450 with scale -2. The scan stops after w digits, and anything further
  // left is ignored.
  for (int i = length - 1; i >= 0 && n < w; --i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      opB.decDigits[w - 1 - n] = static_cast<unsigned char>(c - '0');
      ++n;
      // Only the initial 2 changes to 1, so a 0 set by a bad character stays.
      if (c != '0' && result == 2) result = 1;
    } else if (c == static_cast<unsigned char>(point) && point) {
      scale = -n;
      point_seen = true;
      if (i == at) point_at_cursor = true;
    } else if (c == '+') {
      sign = SIGN_POSITIVE;
    } else if (c == '-') {
      sign = SIGN_NEGATIVE;
    } else if ((c == 'B' || c == 'b') && i > 0 && (text[i - 1] == 'D' || text[i - 1] == 'd')) {
      // DB and CR are met from their last letter; the extra step back consumes the first one. A
      // lone B or R counts as a bad character.
      sign = SIGN_NEGATIVE;
      --i;
    } else if ((c == 'R' || c == 'r') && i > 0 && (text[i - 1] == 'C' || text[i - 1] == 'c')) {
      sign = SIGN_NEGATIVE;
      --i;
    } else if (c == ' ' || c == static_cast<unsigned char>(other) || c == static_cast<unsigned char>(currency) ||
               c == '*' || c == '/' || c == 0) {
    } else {
      result = 0;
    }
  }
  // The forced signs come after the scan so that they override a typed one; plus wins if both
  // flags are set.
  if (flags & 0x4) sign = SIGN_NEGATIVE;
  if (flags & 0x8) sign = SIGN_POSITIVE;
  // With no typed point, 12345 for an item of scale -2 becomes 123.45.
  if (ACGetValueBool("KBD_IMPLIED_DECIMAL", 0) && (flags & 0x10) && !point_seen) scale = opA.scale < 0 ? opA.scale : 0;
  opB.sigDigits = opB.digits = static_cast<int16_t>(n);
  opB.scale = static_cast<int16_t>(scale);
  opB.sign = static_cast<uint8_t>(sign);
  opB.type = OP_NCS;
  opB.valueInside = 1;
  A_down_scale(&opB, cvt);
  int16_t res = 0, cond = 0;
  if (numeric_edited(t)) cobexec::edit::move_n_edit(&opA, &opB, 0, nullptr);
  else cobexec::ops::move_num(&opA, &opB, 0, &res, &cond, cvt);
  opB = saved;
  if (cursor) {
    if (*cursor != 0) {
      if (point_at_cursor || *cursor >= length) {
        *cursor = Adigit_positions[32];
      } else {
        // Digits right of the cursor tell which digit position it is on.
        int right = 0;
        for (int i = length - 1; i > *cursor; --i) right += text[i] >= '0' && text[i] <= '9';
        int place = 31 - right;
        if (place < 0) place = 0;
        *cursor = Adigit_positions[place];
      }
    }
    // The added 1000 signals that the digit count has reached digits + scale; form_edit_image
    // keeps this mark apart from the position.
    if (n >= opA.digits + opA.scale) *cursor += 1000;
  }
  return result;
}

// Formatter called with the text typed so far: edits it into image and returns the new cursor,
// with Acnvert's 1000 mark still on it. opA must describe the accepted item, and image needs its
// size plus one byte.
int form_edit_image(const char *text, int key, char *image, int cursor, int suppress) {
  OperandRecord saved = opA;
  opA.address = reinterpret_cast<unsigned char *>(image);
  if (opA.type == 1) opA.type = 0;
  Asuppress_char = static_cast<unsigned char>(suppress);
  Aaccepting = 1;
  int c = cursor;
  // The sign comes from the key alone: '-' makes the value negative, any other key positive,
  // whatever the text holds.
  Acnvert(text, static_cast<int>(strlen(text)), key == '-' ? 4 : 8, &c);
  Aaccepting = 0;
  const int size = static_cast<int>(opA.size);
  image[size] = '\0';
  if ((conio.attributes & 0x60) == 0x20) {
    int lead = 0;
    while (lead < size && (image[lead] == ' ' || image[lead] == static_cast<char>(suppress))) ++lead;
    // Left-aligns the image and refills the freed right end. With '*' as suppress character, "
    // 12.50" becomes "12.50**".
    memmove(image, image + lead, static_cast<size_t>(size - lead));
    int end = size - lead;
    while (end > 0 && image[end - 1] == ' ') --end;
    for (int i = end; i < size; ++i) image[i] = static_cast<char>(suppress);
    // The cursor moves left with the text while the mark is kept: 1004 with two leading characters
    // removed becomes 1002.
    int base = c % 1000;
    const int full = c - base;
    base -= lead;
    if (base < 0) base = 0;
    c = base + full;
  } else {
    // Runs left to right, so a fill character spreads over all blanks directly behind it: "*  1"
    // becomes "***1".
    for (int i = 1; i < size; ++i)
      if (image[i] == ' ' && image[i - 1] == static_cast<char>(suppress)) image[i] = static_cast<char>(suppress);
  }
  opA = saved;
  Asuppress_char = ' ';
  return c;
}

// Shows the item in opA at the field's place. The adjusted position, attributes and bell setting
// hold only for this display.
void redisplay_accepted(int width) {
  ConioRecord saved = conio;
  conio.size = width;
  conio.line += 1;
  conio.column += 1;
  if (!*Aui_w_echo() && !Aprompting) conio.attributes &= ~0x800u;
  conio.given &= static_cast<unsigned char>(~kGivenBell);
  conio.control_text_length = 0;
  if (Apgm && Apgm->compat == 1 && semantics() > 3)
    conio.attributes = (conio.attributes & ~0x8000u) | ((conio.attributes & 0x80) ? 0x8000u : 0);
  Adisplay(0);
  conio = saved;
  // Deliberately outlives the restore: screen_read_default takes the length of its read from here.
  conio.size = width;
}

// Joins the item's digits into one number, so "0512" gives 512. Other characters are skipped, a
// blank item gives 0, and -1 means there is no cursor item.
long read_cursor_item(void) {
  OperandRecord item;
  if (!Aload_special_item(kSpecialCursor, &item)) return -1;
  long v = 0;
  for (int64_t i = 0; i < item.size; ++i)
    if (item.address[i] >= '0' && item.address[i] <= '9') v = v * 10 + (item.address[i] - '0');
  return v;
}

void store_cursor_item(void) {
  OperandRecord item;
  if (!Aload_special_item(kSpecialCursor, &item)) return;
  const WIND &w = *Aui_w_wind();
  // The fallback also keeps the divisions below from dividing by zero.
  const int columns = w.columns > 0 ? w.columns : 80;
  const long offset = conio.column + *Aui_w_out_cursor();
  const long column = offset % columns + 1;
  long line = conio.line + offset / columns + 1;
  if (w.lines > 0 && line > w.lines) line = w.lines;
  char text[16];
  // Items of up to 5 bytes get two digits each for line and column, longer ones three.
  snprintf(text, sizeof text, item.size <= 5 ? "%02ld%02ld" : "%03ld%03ld", line, column);
  const size_t n = strlen(text);
  // A longer item is filled with blanks, which read_cursor_item skips; a shorter one takes only
  // the first characters.
  for (int64_t i = 0; i < item.size; ++i) item.address[i] = i < static_cast<int64_t>(n) ? static_cast<unsigned char>(text[i]) : ' ';
}
