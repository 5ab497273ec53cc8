// Parsing and building the Keldra description texts (see describe.h).
#include "kutil/internal/describe.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "keldra/k5.h"

namespace kutil {

namespace {

// Reads an unsigned decimal number after optional blanks; advances p.
bool number(const char *&p, unsigned long &v, unsigned long limit = 0xFFFFFFFFul) {
  while (*p == ' ') ++p;
  // At least one digit is required, so an empty field or a sign fails.
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  v = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + static_cast<unsigned long>(*p++ - '0');
    // Tested after each digit, so an overlong number stops early: with a limit of 1, "10" fails at
    // its second digit. p has moved by then, so callers give up on the text.
    if (v > limit) return false;
  }
  return true;
}

// n comma-separated numbers, the whole text.
bool numbers(const char *text, unsigned long *out, int n) {
  if (!text) return false;
  const char *p = text;
  for (int i = 0; i < n; ++i) {
    // The comma is asked for only between numbers. For n = 3, "24,16,1" passes and "24,16" fails
    // here, at the end of the text.
    if (i && *p++ != ',') return false;
    if (!number(p, out[i])) return false;
  }
  return *p == '\0';
}

// A number read from a fixed field [from, to) of the text.
bool field(const char *text, int from, int to, unsigned long &v) {
  // The copy ends the number at the field's edge, as the text itself has no end there. The field
  // may be at most 15 characters wide; the callers use 3 and 10.
  char tmp[16];
  int n = to - from;
  memcpy(tmp, text + from, static_cast<size_t>(n));
  tmp[n] = '\0';
  const char *p = tmp;
  if (!number(p, v)) return false;
  while (*p == ' ') ++p;
  return *p == '\0';
}

}  // namespace

unsigned KeyDesc::total_size() const {
  unsigned t = 0;
  for (int j = 0; j < segments; ++j) t += size[j];
  return t;
}

bool parse_record_sizes(const char *text, RecordSizes &out) {
  unsigned long v[3];
  if (!numbers(text, v, 3)) return false;
  // out is set only after the whole text has parsed, so a failure leaves the caller's value as it
  // was; the other parsers here keep to this too.
  out = RecordSizes{static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2])};
  return true;
}

bool parse_storage(const char *text, Storage &out) {
  unsigned long v[5];
  if (!numbers(text, v, 5)) return false;
  out = Storage{static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]),
                static_cast<unsigned>(v[3]), static_cast<unsigned>(v[4])};
  return true;
}

bool parse_record_count(const char *text, long &out) {
  unsigned long v;
  if (!numbers(text, &v, 1)) return false;
  out = static_cast<long>(v);
  return true;
}

bool parse_key_fixed(const char *text, KeyDesc &out) {
  if (!text || !isdigit(static_cast<unsigned char>(text[0])) || !isdigit(static_cast<unsigned char>(text[1])))
    return false;
  int segs = (text[0] - '0') * 10 + (text[1] - '0');
  size_t len = strlen(text);
  // Four characters of head and 15 for each segment: "01,0,008,0000000000" has 19, and two
  // segments make 34. This exact length is what lets the loop below index the text without looking
  // for its end.
  if (segs < 1 || segs > kMaxKeySegments || len != static_cast<size_t>(4 + 15 * segs)) return false;
  if (text[2] != ',' || (text[3] != '0' && text[3] != '1')) return false;
  KeyDesc k;
  k.segments = segs;
  k.duplicates = text[3] == '1';
  for (int j = 0; j < segs; ++j) {
    // For segment 0 the comma is at 4, the size at 5 to 7, the next comma at 8 and the offset at 9
    // to 18; segment 1 starts at 19.
    int at = 4 + 15 * j;
    unsigned long sz, off;
    if (text[at] != ',' || text[at + 4] != ',') return false;
    if (!field(text, at + 1, at + 4, sz) || !field(text, at + 5, at + 15, off)) return false;
    k.size[j] = static_cast<unsigned>(sz);
    k.offset[j] = static_cast<unsigned>(off);
  }
  out = k;
  return true;
}

// Reads one description with numbers of any width and stops at a comma or the end of the text, so
// that a caller can go through a joined list. In "1,0,8,0,1,0,8,16" end is left at the comma after
// the first "8,0". With a null end, text after that comma is not looked at.
bool parse_key_free(const char *text, KeyDesc &out, const char **end) {
  if (!text) return false;
  const char *p = text;
  unsigned long segs, dups;
  if (!number(p, segs, kMaxKeySegments) || segs < 1 || *p++ != ',') return false;
  if (!number(p, dups, 1)) return false;
  KeyDesc k;
  k.segments = static_cast<int>(segs);
  k.duplicates = dups == 1;
  for (int j = 0; j < k.segments; ++j) {
    unsigned long sz, off;
    if (*p++ != ',' || !number(p, sz) || *p++ != ',' || !number(p, off)) return false;
    k.size[j] = static_cast<unsigned>(sz);
    k.offset[j] = static_cast<unsigned>(off);
  }
  if (*p != '\0' && *p != ',') return false;
  if (end) *end = p;
  out = k;
  return true;
}

// Writes the form that parse_key_fixed reads: one segment of size 8 at offset 0 without duplicates
// gives "01,0,008,0000000000".
std::string format_key_fixed(const KeyDesc &key) {
  char buf[kKeyListRoom + 16];
  int n = snprintf(buf, sizeof buf, "%02d,%d", key.segments, key.duplicates ? 1 : 0);
  for (int j = 0; j < key.segments && j < kMaxKeySegments; ++j)
    n += snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ",%03u,%010u", key.size[j], key.offset[j]);
  return std::string(buf, static_cast<size_t>(n));
}

std::string join_key_list(const std::string *descriptions, int count) {
  std::string list;
  list.reserve(static_cast<size_t>(count) * kKeyListRoom);
  for (int i = 0; i < count; ++i) {
    if (i) list += ',';
    list += descriptions[i];
  }
  return list;
}

namespace {

// Emptied first, so that the parsers meet an empty text, and fail, if the call succeeds without
// writing.
bool info_text(void *handle, int selector, char *buf) {
  buf[0] = '\0';
  return k5_info(handle, selector, buf) != 0;
}

}  // namespace

bool info_record_sizes(void *handle, RecordSizes &out) {
  char buf[512];
  return info_text(handle, -1, buf) && parse_record_sizes(buf, out);
}

bool info_storage(void *handle, Storage &out) {
  char buf[512];
  return info_text(handle, -2, buf) && parse_storage(buf, out);
}

bool info_comment(void *handle, std::string &out) {
  char buf[512];
  if (!info_text(handle, -3, buf)) return false;
  buf[30] = '\0';  // at most 30 characters, whatever the library gave
  out = buf;
  return true;
}

bool info_record_count(void *handle, long &out) {
  char buf[512];
  return info_text(handle, -4, buf) && parse_record_count(buf, out);
}

// The key number is itself the selector, so it must not be negative: -1 to -5 ask for the other
// texts.
bool info_key(void *handle, int key, KeyDesc &out) {
  char buf[512];
  return info_text(handle, key, buf) && parse_key_fixed(buf, out);
}

bool info_table(void *handle, unsigned char table[256]) {
  char buf[512];
  if (!info_text(handle, -5, buf)) return false;
  // Copied as 256 raw bytes, because a zero in the table is a weight and not the end of a text.
  memcpy(table, buf, 256);
  return true;
}

unsigned char start_fill(const unsigned char *table, StartMode mode) {
  bool low = mode == kStartFirst;
  // Without a table the byte values are their own weights, so the ends are 0x00 and 0xFF.
  if (!table) return low ? 0x00 : 0xFF;
  // The code whose weight is the lowest (highest); the first such code on
  // a tie, so that equal weights start at the same place.
  int best = 0;
  // If codes 32 and 48 share the lowest weight, best becomes 32, and 48 does not replace it
  // because the comparison is strict.
  for (int c = 1; c < 256; ++c)
    if (low ? table[c] < table[best] : table[c] > table[best]) best = c;
  return static_cast<unsigned char>(best);
}

}  // namespace kutil
