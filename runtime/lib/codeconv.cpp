// Text and code conversions on COBOL items: case, justification, hex and
// octal digit text, double-byte codes to JIS, items to and from described
// storage, UTF-8 and single-byte sets, EBCDIC, and bitwise operations.
#include <stdint.h>
#include <string.h>

#include <array>

#include "cobexec/runtime.h"
#include "kelmo/casemap.h"
#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/statusw.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/libcall.h"
#include "runtime/lib/routines.h"

namespace {

using Arg = ArgumentDescriptor;

// Gives 0 for a null address or a size that is not positive, so a loop bounded by it never follows
// a null pointer.
int64_t size_of(const Arg &a) { return a.a_address && a.a_size > 0 ? a.a_size : 0; }

// ---- EBCDIC tables ----
// EBCDIC codes of the printable ASCII characters 0x20 to 0x7E.
constexpr unsigned char kPrintable[95] = {
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,  // sp - /
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,                                      // 0 - 9
    0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C,                                                        // : - @
    0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4,                    // A - M
    0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9,                    // N - Z
    0xAD, 0xE0, 0xBD, 0x5F, 0x6D, 0x79,                                                              // [ - `
    0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94,                    // a - m
    0x95, 0x96, 0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,                    // n - z
    0xC0, 0x6A, 0xD0, 0xA1};                                                                         // { - ~

// Both tables are indexed by an unsigned byte. They are not full inverses: codes without a
// counterpart become a period, which cannot be turned back.
struct CodeTables {
  unsigned char to_ebcdic[256];
  unsigned char to_ascii[256];
};

// Defaults go in first and the printable characters overwrite them, so the order of the two loops
// matters.
constexpr CodeTables make_tables() {
  CodeTables t{};
  for (int c = 0; c < 256; ++c) {
    // Control codes below 0x20 keep their value; the rest start as 0x4B, the EBCDIC period. 0x7F
    // and everything from 0x80 up keep that default, since the next loop stops at 0x7E.
    t.to_ebcdic[c] = c < 0x20 ? static_cast<unsigned char>(c) : 0x4B;
    t.to_ascii[c] = (c < 0x30 || (c >= 0x32 && c <= 0x3D) || c == 0x3F) ? static_cast<unsigned char>(c) : '.';
  }
  // Filling both directions from one list makes each printable character survive a round trip: 'A'
  // is 0x41, entry 33, which holds 0xC1, and 0xC1 maps back to 'A'.
  for (int c = 0x20; c < 0x7F; ++c) {
    t.to_ebcdic[c] = kPrintable[c - 0x20];
    t.to_ascii[kPrintable[c - 0x20]] = static_cast<unsigned char>(c);
  }
  // A second EBCDIC code for the bar, in one direction only: 0x4F reads as '|', but '|' is written
  // as 0x6A.
  t.to_ascii[0x4F] = '|';
  return t;
}
constexpr CodeTables kTables = make_tables();
static_assert(kTables.to_ebcdic['A'] == 0xC1 && kTables.to_ascii[0xC1] == 'A', "EBCDIC letters");
static_assert(kTables.to_ascii[0x6A] == '|' && kTables.to_ascii[0x4F] == '|', "EBCDIC bars");

// Changes the text in place. Bytes from 0x80 up reach the map as negative numbers, 0xE9 as -23, so
// the map must accept those. A null text or a length of zero or less changes nothing.
long case_map(char *text, long length, signed char (*map)(int)) {
  if (!text) return 0;
  for (long i = 0; i < length; ++i) text[i] = static_cast<char>(map(static_cast<signed char>(text[i])));
  return 0;
}

// A character that is no digit in this base counts as 0 but still takes a place: octal "18" gives
// 1 * 8 + 0 = 8.
int digit_value(unsigned char c, int base) {
  int d = 0;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < base ? d : 0;
}

}  // namespace

long c_toupper(char *text, long length) { return case_map(text, length, Aupper_ch); }
long c_tolower(char *text, long length) { return case_map(text, length, Alower_ch); }

// Finds the text between the outer spaces, then moves it within the item; inner spaces stay. "AB
// " with mode C has 3 spaces to share, 1 goes before, and the result is " AB  ".
int c_justify(const char *name, int argc, Arg *args, int) {
  if (argc != 1 && argc != 2) Abad_param(name);
  Arg &a = args[0];
  const int64_t n = size_of(a);
  int64_t first = 0, last = n;
  while (first < n && a.a_address[first] == ' ') ++first;
  // An empty or all-space item has nothing to move.
  if (first == n) return 0;
  while (last > first && a.a_address[last - 1] == ' ') --last;
  const int64_t text = last - first, spaces = n - text;
  unsigned char mode = 'R';
  // Without a second argument the text goes right. An empty one, or a letter other than C or R,
  // leaves the count before the text at 0, which justifies left.
  if (argc == 2) mode = size_of(args[1]) ? args[1].a_address[0] : 0;
  int64_t before = 0;
  if (mode == 'C' || mode == 'c') before = spaces / 2;
  else if (mode == 'R' || mode == 'r') before = spaces;
  // The old and new places can overlap, hence memmove, and the text must move before the spaces
  // are filled in or they could overwrite it.
  memmove(a.a_address + before, a.a_address + first, static_cast<size_t>(text));
  memset(a.a_address, ' ', static_cast<size_t>(before));
  memset(a.a_address + before + text, ' ', static_cast<size_t>(spaces - before));
  return 0;
}

// One routine for the four names: "HEX2ASCII"/"OCTAL2ASCII" read digit text
// into a binary item, "ASCII2HEX"/"ASCII2OCTAL" write it.
int c_hex_octal(const char *name, int argc, Arg *args, int) {
  if (argc != 2) Abad_param(name);
  Arg &number = args[0];
  Arg &digits = args[1];
  const int64_t ns = size_of(number);
  // At most the first four bytes of the binary item take part; an empty item gives width 0 and
  // both directions then skip it.
  const int width = ns >= 1 && ns <= 3 ? static_cast<int>(ns) : (ns > 3 ? 4 : 0);
  if (name[0] == 'H' || name[0] == 'O') {
    const int base = name[0] == 'H' ? 16 : 8;
    // Reading stops at the first space or at this many digits. Twelve octal digits are 36 bits, so
    // the 64-bit value cannot overflow.
    const int64_t limit = base == 16 ? 9 : 12;
    uint64_t v = 0;
    const int64_t ds = size_of(digits);
    for (int64_t i = 0; i < ds && i < limit && digits.a_address[i] != ' '; ++i)
      v = v * base + digit_value(digits.a_address[i], base);
    // Stores the low bytes, most significant first, and drops what does not fit: hex "1F" in two
    // bytes is 00 1F, and "123456789" in four is 23 45 67 89.
    for (int i = width - 1; i >= 0; --i, v >>= 8) number.a_address[i] = static_cast<unsigned char>(v);
    return 0;
  }
  // The seventh character tells the two writing names apart: H in "ASCII2HEX", O in "ASCII2OCTAL".
  const char kind = strlen(name) > 6 ? name[6] : 0;
  if (kind != 'H' && kind != 'O') Abad_param(name);
  const int base = kind == 'H' ? 16 : 8;
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | number.a_address[i];
  // Fills from the right, so short values get leading zeros and a short item loses the high
  // digits: 0x1F in four characters is "001F", or "0037" in octal.
  for (int64_t i = size_of(digits) - 1; i >= 0; --i, v /= base)
    digits.a_address[i] = static_cast<unsigned char>("0123456789ABCDEF"[v % base]);
  return 0;
}

int c_tojis(const char *name, int argc, Arg *args, int) {
  if (argc != 2) Abad_param(name);
  const uint32_t a = static_cast<uint32_t>(size_of(args[0])), b = static_cast<uint32_t>(size_of(args[1]));
  const uint32_t n = a < b ? a : b;
  const unsigned char *s = args[0].a_address;
  unsigned char *d = args[1].a_address;
  const short set = Aget_dbc_set();
  // With any other double-byte set the target is left untouched.
  if (set != 1 && set != 2) return 0;
  // Half a character at the end stays as it is.
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    if (set == 2) {
      // The support library's codes carry the first byte low: the Shift-JIS
      // lead byte, and the JIS row byte that is written first.
      const unsigned short jis = i2jis(sjis2i(s[i] | static_cast<unsigned>(s[i + 1]) << 8));
      d[i] = static_cast<unsigned char>(jis);
      d[i + 1] = static_cast<unsigned char>(jis >> 8);
    } else {
      // Here the two codes differ only in the high bit of each byte: B0 A1 becomes 30 21.
      d[i] = s[i] & 0x7F;
      d[i + 1] = s[i + 1] & 0x7F;
    }
  }
  return 0;
}

// "C$LCONVERT" from the described area into the item, "C$RCONVERT" the
// other way.
int c_convert(const char *name, int argc, Arg *args, int) {
  if (argc != 7 || args[1].a_type != NativeUnsigned || size_of(args[1]) < 8) Abad_param(name);
  unsigned char *base;
  // The item holds the address itself as bytes; copying them avoids relying on the item's
  // alignment.
  memcpy(&base, args[1].a_address, sizeof base);
  const long offset = Ac_int_param(name, &args[2]);
  const long size = Ac_int_param(name, &args[3]);
  const long type = Ac_int_param(name, &args[4]);
  const long digits = Ac_int_param(name, &args[5]);
  const long scale = Ac_int_param(name, &args[6]);
  // The described area must be something the converter knows how to read.
  if (!base || size < 0 || type < 0 || type >= EXTERNAL_TYPE_COUNT) Abad_param(name);
  Arg area = {};
  area.a_address = base + offset;
  area.a_size = size;
  area.a_type = static_cast<uint16_t>(type);
  area.a_digits = static_cast<uint8_t>(digits);
  area.a_scale = static_cast<int8_t>(scale);
  // Operand B is shared interpreter state, so it is put back after the conversion for the code
  // that called this routine.
  const OperandRecord saved = opB;
  // The destination comes first in the call, so L writes the item and R writes the described area.
  if (name[2] == 'L') AconvertData(&args[0], &area, 0, cobexec::running_cvt());
  else AconvertData(&area, &args[0], 0, cobexec::running_cvt());
  opB = saved;
  return 0;
}

int c_charset(const char *name, int argc, Arg *args, int) {
  if (argc != 2) Abad_param(name);
  // The name selects everything: "ANSI" anywhere in it sets the flag, and the prefix "C$UTF8"
  // picks the direction. The translation's result becomes RETURN-CODE.
  const int ansi = strstr(name, "ANSI") ? 1 : 0;
  const char *s = reinterpret_cast<const char *>(args[0].a_address);
  char *d = reinterpret_cast<char *>(args[1].a_address);
  const int sn = static_cast<int>(size_of(args[0])), dn = static_cast<int>(size_of(args[1]));
  const int n = strncmp(name, "C$UTF8", 6) == 0 ? translate_utf8_to_latin1(s, sn, d, dn, ansi)
                                                 : translate_latin1_to_utf8(s, sn, d, dn, ansi);
  *Astdlib_return_code() = n;
  return 0;
}

// Translates the buffer in place and reports the byte count in RETURN-CODE. Directions 0 and 1 use
// the given count, 2 and 3 ignore it; an unknown direction reports 0.
int c_codeset(const char *name, int argc, Arg *args, int) {
  if (argc != 3) Abad_param(name);
  const int direction = Ac_arg_to_int(&args[0]);
  const int count = Ac_arg_to_int(&args[1]);
  Arg &buffer = args[2];
  const int64_t size = size_of(buffer);
  int64_t n;
  if (direction == 0 || direction == 1) {
    n = count < size ? count : size;
  } else if (direction == 2 || direction == 3) {
    // A whole code table, but never past the buffer.
    n = size < 256 ? size : 256;
  } else {
    *Astdlib_return_code() = 0;
    return 0;
  }
  // A negative count ends here too and is reported as it came, with the buffer unchanged.
  if (n <= 0) {
    *Astdlib_return_code() = n;
    return 0;
  }
  // Odd directions go to EBCDIC, even ones to ASCII.
  const unsigned char *table = direction % 2 ? kTables.to_ebcdic : kTables.to_ascii;
  for (int64_t i = 0; i < n; ++i) buffer.a_address[i] = table[buffer.a_address[i]];
  *Astdlib_return_code() = n;
  return 0;
}

// The result replaces the last data item: the target for NOT, the second argument for the others.
int c_bits(const char *name, int argc, Arg *args, int) {
  enum { kAnd, kOr, kXor, kNot, kEq } op;
  if (strcmp(name, "CBL_AND") == 0) op = kAnd;
  else if (strcmp(name, "CBL_OR") == 0) op = kOr;
  else if (strcmp(name, "CBL_XOR") == 0) op = kXor;
  else if (strcmp(name, "CBL_NOT") == 0) op = kNot;
  else if (strcmp(name, "CBL_EQ") == 0) op = kEq;
  else Abad_param(name);
  // NOT has a single operand, so its optional length is the second argument instead of the third.
  if (op == kNot) {
    if (argc != 1 && argc != 2) Abad_param(name);
    Arg &target = args[0];
    int64_t n = size_of(target);
    if (argc == 2) {
      const long limit = Ac_int_param(name, &args[1]);
      if (limit < n) n = limit;
    }
    for (int64_t i = 0; i < n; ++i) target.a_address[i] = static_cast<unsigned char>(~target.a_address[i]);
    *Astdlib_return_code() = 0;
    return 0;
  }
  if (argc != 2 && argc != 3) Abad_param(name);
  const Arg &source = args[0];
  Arg &target = args[1];
  int64_t n = size_of(source) < size_of(target) ? size_of(source) : size_of(target);
  if (argc == 3) {
    const long limit = Ac_int_param(name, &args[2]);
    // The length can only shorten the run; a negative one makes the loop do nothing.
    if (limit < n) n = limit;
  }
  for (int64_t i = 0; i < n; ++i) {
    unsigned char &t = target.a_address[i];
    const unsigned char s = source.a_address[i];
    switch (op) {
      case kAnd: t &= s; break;
      case kOr: t |= s; break;
      case kXor: t ^= s; break;
      // EQ sets the bits that agree: 0x0C with 0x0A differ in 0x06, giving 0xF9.
      default: t = static_cast<unsigned char>(~(t ^ s)); break;
    }
  }
  *Astdlib_return_code() = 0;
  return 0;
}
