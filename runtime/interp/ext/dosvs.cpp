// The statements of the DOS/VS dialect: TIME-OF-DAY, CURRENT-DATE,
// TRANSFORM, EXAMINE and the carriage-control characters, one Ext2
// sub-operation with a sub-code.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"

namespace cobexec::extops {

namespace {

enum SubCode {
  kStamp = 1, kTimeOfDay = 2, kTimeOfDayI = 3, kCurrentDate = 4, kCurrentDateI = 5,
  kTransform = 6, kTransformI = 7, kExamine = 8, kExamineI = 9, kCarriage = 10, kCarriage2 = 11
};

// The time stamp of TIME-OF-DAY and CURRENT-DATE (seconds since the epoch).
time_t g_stamp = 0;

struct Item {
  unsigned char *address;
  size_t length;
};
// The item of a sub-code: a data-segment offset and a byte length, or an
// address-table entry and a word length; with_index adds index (cleared).
Item item(bool indirect, bool with_index) {
  const uint16_t w = next_word();
  // The direct form's length byte ends at 255, so a longer item needs the indirect form: 0x01 0x2C
  // there is 300.
  const size_t length = indirect ? next_word() : next_byte();
  unsigned char *p = indirect ? Aindirects[w] : Adseg0 + w;
  if (with_index) {
    p += Arca.index;
    // The index counts for this item only; left set, it would shift the next indexed item as well.
    Arca.index = 0;
  }
  return {p, length};
}

// The item filled with spaces and then as much of text as fits, at most
// limit characters.
void put_text(Item it, const char *text, size_t limit) {
  // Filling first pads a long item, while a short one cuts the text: HHMMSS in four bytes leaves
  // HHMM. No terminating null is written.
  memset(it.address, ' ', it.length);
  size_t n = strlen(text);
  if (n > limit) n = limit;
  if (n > it.length) n = it.length;
  memcpy(it.address, text, n);
}

struct tm stamp_time() {
  // Zero means no stamp was taken yet. Once set, the stamp stays, so later statements show the
  // same moment until sub-code 1 runs again.
  if (g_stamp == 0) g_stamp = time(nullptr);
  struct tm t;
  localtime_r(&g_stamp, &t);
  return t;
}

void time_of_day(Item it) {
  const struct tm t = stamp_time();
  char text[16];
  snprintf(text, sizeof text, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
  put_text(it, text, 6);
}

void current_date(Item it) {
  const struct tm t = stamp_time();
  // tm_mon counts from 0 and tm_year from 1900, so March 2024 arrives as 2 and 124 and becomes 3
  // and 24.
  const int month = t.tm_mon + 1, day = t.tm_mday, year = t.tm_year % 100;
  // Asked at each statement. For 5 March 2024, true gives 05/03/24 and false 03/05/24.
  const bool day_first = ACGetValueBool("CURRENT_DATE", 0) != 0;
  char text[16];
  snprintf(text, sizeof text, "%02d/%02d/%02d", day_first ? day : month, day_first ? month : day,
           year);
  put_text(it, text, 8);
}

// One operand of TRANSFORM: a figurative character or an item. from: kinds
// above 6 count as the byte 0xFF.
Item transform_operand(unsigned char *single) {
  const uint8_t kind = next_byte();
  switch (kind) {
    case 0: *single = '0'; break;
    case 1: *single = ' '; break;
    case 2: *single = '"'; break;
    case 3: *single = 0x00; break;
    case 5: {
      const uint16_t w = next_word();
      return {Adseg0 + w, next_byte()};
    }
    case 6: {
      const uint16_t w = next_word();
      return {Aindirects[w], next_byte()};
    }
    // Kind 4 ends here too, not only the kinds above 6.
    default: *single = 0xFF; break;
  }
  // The item points at the caller's byte, which must therefore outlive it.
  return {single, 1};
}

// Builds a complete byte map first and then passes over the item once, so a replaced byte is never
// mapped again. FROM "ABC" and TO "xyz" turn "CABD" into "zxyD".
void transform(Item it) {
  unsigned char from_char, to_char;
  const Item from = transform_operand(&from_char);
  const Item to = transform_operand(&to_char);
  unsigned char table[256];
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  // An empty TO leaves the map unchanged. FROM positions past the end of TO take its first
  // character, so "ABC" to "xy" sends C to x; if FROM repeats a character, its last pairing wins.
  if (to.length > 0)
    for (size_t i = 0; i < from.length; ++i)
      table[from.address[i]] = to.address[i < to.length ? i : 0];
  for (size_t i = 0; i < it.length; ++i) it.address[i] = table[it.address[i]];
}

constexpr uint8_t kReplacing = 0x10, kTallying = 0x20;
enum Mode { kAll = 0, kFirst = 1, kLeading = 2, kUntilFirst = 3 };

// The replacement byte and the TALLY offset are present in the code only when their flag is set,
// and in that order.
void examine(Item it) {
  const uint8_t flags = next_byte(), mode_byte = next_byte();
  const unsigned char t = next_byte();
  const unsigned char replacement = (flags & kReplacing) ? next_byte() : 0;
  // A word is never negative, so -1 can stand for no TALLY, and offset 0 remains usable.
  const int tally_at = (flags & kTallying) ? next_word() : -1;
  // Only the low nibble chooses: 0x42 is LEADING, while 0x35 gives 5, which is out of range and
  // becomes ALL.
  int mode = mode_byte & 0x0F;
  if (mode > kUntilFirst) mode = kAll;
  unsigned char *p = it.address;
  const size_t n = it.length;
  size_t count = 0;
  // The test for an empty item must come first, since the others read p[0].
  const bool nothing = n == 0 || (mode == kUntilFirst && p[0] == t) || (mode == kLeading && p[0] != t);
  if (!nothing) {
    switch (mode) {
      case kAll:
        for (size_t i = 0; i < n; ++i)
          if (p[i] == t) {
            ++count;
            if (flags & kReplacing) p[i] = replacement;
          }
        break;
      case kLeading:
        for (size_t i = 0; i < n && p[i] == t; ++i) {
          ++count;
          if (flags & kReplacing) p[i] = replacement;
        }
        break;
      case kFirst:
        for (size_t i = 0; i < n; ++i)
          if (p[i] == t) {
            count = 1;
            if (flags & kReplacing) p[i] = replacement;
            break;
          }
        break;
      case kUntilFirst:
        // Without an occurrence the whole item is taken: "CCCCC" searched for B counts 5.
        for (size_t i = 0; i < n && p[i] != t; ++i) {
          ++count;
          if (flags & kReplacing) p[i] = replacement;
        }
        break;
    }
  }
  // Written even for a count of zero, and it replaces the old value rather than adding to it.
  if (tally_at >= 0) {
    // TALLY's layout: three zero bytes and the count's low byte, so 300
    // occurrences leave 44.
    unsigned char *tally = Adseg0 + tally_at;
    tally[0] = tally[1] = tally[2] = 0;
    tally[3] = static_cast<unsigned char>(count & 0xFF);
  }
}

// The two arrays run in parallel up to the null of codes, so amounts needs an entry for each
// character. A character not listed leaves 1.
void carriage(const char *codes, const int *amounts) {
  const unsigned char c = Adseg0[next_word()];
  Arca.regA = 1;
  for (int i = 0; codes[i]; ++i)
    if (c == static_cast<unsigned char>(codes[i])) Arca.regA = static_cast<uint16_t>(amounts[i]);
}

}  // namespace

// Only TRANSFORM and EXAMINE ask for the index; the time statements leave Arca.index as it is. An
// unknown sub-code reads no operands.
void IbmDosVs(int x) {
  switch (x) {
    case kStamp: g_stamp = time(nullptr); break;
    case kTimeOfDay:
    case kTimeOfDayI: time_of_day(item(x == kTimeOfDayI, false)); break;
    case kCurrentDate:
    case kCurrentDateI: current_date(item(x == kCurrentDateI, false)); break;
    case kTransform:
    case kTransformI: transform(item(x == kTransformI, true)); break;
    case kExamine:
    case kExamineI: examine(item(x == kExamineI, true)); break;
    case kCarriage: {
      static const int kAmounts[] = {0, 3, 2, 10000};
      carriage("+-01", kAmounts);
      break;
    }
    case kCarriage2: {
      static const int kAmounts[] = {2, 3, 10000};
      carriage("230", kAmounts);
      break;
    }
    default: failure(290); break;
  }
}

}  // namespace cobexec::extops
