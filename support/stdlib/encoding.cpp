// Encoding kinds and the per-character routines the interpreter uses on items
// of alphanumeric and national data: one character at a time, byte-order
// marks, clipping, and Latin-1/UTF-8 without ICU.
#include "kelmo/encoding.h"

#include <cstdint>
#include <cstring>

#include "kelmo/icuwrap.h"
#include "support/stdlib/internal/encoding.h"
#include "support/stdlib/internal/icuwrap.h"

namespace kelmo {

// Bytes in one code unit, not in one character: UTF-8 gives 1 and UTF-16 gives 2 even where a
// character takes more. Kinds outside the table count as 1, so the result is never 0.
int encoding_unit_size(int kind) {
  static constexpr int kSizes[8] = {1, 2, 1, 2, 4, 2, 4, 1};
  return kind >= 0 && kind < 8 ? kSizes[kind] : 1;
}

// Looks at the first stored byte of 0x0102: 01 on a big-endian host, 02 on a little-endian one.
// Copying the byte out avoids any aliasing question.
bool host_is_big_endian() {
  const std::uint16_t probe = 0x0102;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 0x01;
}

int native_unit_kind() { return host_is_big_endian() ? A_ENC_UTF16BE : A_ENC_UTF16LE; }

// Length of the character at p, held between 1 and the bytes left, so a loop that adds it moves on
// and stays inside its data. A three-byte UTF-8 lead with two bytes left gives 2. With one byte
// left, p is not read, which keeps ACPByteInc from reading a two-byte unit there.
int char_length_within(int kind, const unsigned char *p, int remaining) {
  if (remaining <= 1) return 1;
  int n = ACPByteInc(kind, p);
  if (n < 1) n = 1;
  return n > remaining ? remaining : n;
}

}  // namespace kelmo

namespace {

using kelmo::encoding_unit_size;

// Indexed by the encoding kind, so the order must follow the A_ENC values; both name lookups below
// rely on it.
constexpr const char *kNames[7] = {"ASCII",    "Wide",     "UTF-8",   "UTF-16LE",
                                   "UTF-32LE", "UTF-16BE", "UTF-32BE"};

// Where one character of a kind keeps its low byte, and how wide its unit is.
struct DigitPlace {
  int offset;
  int unit;
};

// Little-endian kinds keep the low byte first and big-endian kinds last: a UTF-32BE "7" is 00 00
// 00 37, with the digit at offset 3.
DigitPlace digit_place(int kind) {
  switch (kind) {
    case A_ENC_UTF16LE: return {0, 2};
    case A_ENC_UTF32LE: return {0, 4};
    case A_ENC_UTF16BE: return {1, 2};
    case A_ENC_UTF32BE: return {3, 4};
    default: return {0, 1};
  }
}

enum class DigitOp { kAdd, kSub, kAnd };

// Returns the address after the unit in either case; the caller's own pointer moves only when
// advance is set.
unsigned char *finish(unsigned char **position, int unit, int advance) {
  unsigned char *after = *position + unit;
  if (advance) *position = after;
  return after;
}

// Shared body of the add, subtract and and routines. It works on the low byte alone, wraps modulo
// 256 with no carry, and leaves the other bytes of the unit zero. Adding 3 to a UTF-16BE "5" turns
// 00 35 into 00 38.
unsigned char *combine_digit(unsigned char **position, int value, int kind, int advance,
                             DigitOp op) {
  if (!position || !*position) return nullptr;
  DigitPlace place = digit_place(kind);
  unsigned char *p = *position;
  // The low byte must be read before the memset below wipes the unit.
  unsigned char low = p[place.offset];
  switch (op) {
    case DigitOp::kAdd: low = static_cast<unsigned char>(low + value); break;
    case DigitOp::kSub: low = static_cast<unsigned char>(low - value); break;
    case DigitOp::kAnd: low = static_cast<unsigned char>(low & value); break;
  }
  std::memset(p, 0, static_cast<std::size_t>(place.unit));
  p[place.offset] = low;
  return finish(position, place.unit, advance);
}

bool is_c_space(unsigned int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of the unit of a 16- or 32-bit kind at p, in that kind's order.
std::uint32_t read_unit(int kind, const unsigned char *p) {
  switch (kind) {
    case A_ENC_UTF16LE: return p[0] | (p[1] << 8);
    case A_ENC_UTF16BE: return (p[0] << 8) | p[1];
    case A_ENC_UTF32LE:
      // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24
      // would not fit a signed int.
      return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    case A_ENC_UTF32BE:
      return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    default: return p[0];
  }
}

// A character of n bytes at p counts as a space for clipping. For the 16- and
// 32-bit kinds the whole unit is read: the first byte alone would miss the
// big-endian space 00 20 and take U+0920 (20 09) for one.
bool clip_space(int kind, const unsigned char *p, int n) {
  int unit = encoding_unit_size(kind);
  switch (kind) {
    case A_ENC_UTF16LE:
    case A_ENC_UTF16BE:
    case A_ENC_UTF32LE:
    case A_ENC_UTF32BE: {
      if (n != unit) return false;  // a surrogate pair or a unit cut short
      std::uint32_t v = read_unit(kind, p);
      return v < 0x80 && is_c_space(v);
    }
    // A character longer than its unit, such as a multi-byte UTF-8 one, cannot be a space here, so
    // the byte test is enough for the rest.
    default: return n <= unit && AuIsSpaceEC(p);
  }
}

// Writes a bounded output byte; false when it does not fit.
struct Sink {
  char *out;
  int room;
  int used = 0;
  bool put(const unsigned char *bytes, int n) {
    // A character is written whole or not at all, so a two-byte UTF-8 sequence is never split at
    // the end of the buffer.
    if (used + n > room) return false;
    std::memcpy(out + used, bytes, static_cast<std::size_t>(n));
    used += n;
    return true;
  }
};

// Ends both translations. A result that did not fit gives -1, yet the part that did fit stays in
// the buffer and is terminated if asked. The count leaves out the terminator.
int finish_translation(Sink &sink, bool complete, int size, int terminate) {
  if (terminate && sink.used < size) sink.out[sink.used] = '\0';
  return complete ? sink.used : -1;
}

// Decodes one UTF-8 character of at most `remaining` bytes: its length in
// bytes (1 for a byte that starts no valid sequence) and, when valid, its
// code point.
int decode_utf8(const unsigned char *p, int remaining, std::uint32_t *cp, bool *valid) {
  unsigned char b = p[0];
  *valid = false;
  if (b < 0x80) {
    *cp = b;
    *valid = true;
    return 1;
  }
  int extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
  // The sequence needs extra + 1 bytes, so it is refused when extra reaches the bytes left, before
  // any of them is read.
  if (extra == 0 || extra >= remaining) return 1;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  std::uint32_t v = b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    // Reports a length of 1, not the bytes looked at so far, so the byte that broke the sequence
    // is decoded again on its own.
    if ((p[i] & 0xC0) != 0x80) return 1;
    v = (v << 6) | (p[i] & 0x3F);
  }
  *cp = v;
  *valid = true;
  return extra + 1;
}

}  // namespace

extern "C" {

KELMO_API const char *Aencoding_type_to_name(int kind) {
  return kind >= 0 && kind < 7 ? kNames[kind] : "Undefined";
}

// The match is exact, case included. "Undefined", which the routine above gives for kinds without
// a name, is not accepted back and returns -1.
KELMO_API int Aencoding_name_to_type(const char *name) {
  if (!name) return -1;
  for (int k = 0; k < 7; ++k)
    if (std::strcmp(name, kNames[k]) == 0) return k;
  return -1;
}

// Stores the low byte of value as a whole unit with its other bytes zero, then steps as finish
// describes. A null position, or a null pointer in it, returns null and writes nothing.
KELMO_API unsigned char *AuPutDigitEC(unsigned char **position, int value, int kind, int advance) {
  if (!position || !*position) return nullptr;
  DigitPlace place = digit_place(kind);
  std::memset(*position, 0, static_cast<std::size_t>(place.unit));
  (*position)[place.offset] = static_cast<unsigned char>(value);
  return finish(position, place.unit, advance);
}

KELMO_API unsigned char *AuAddDigitEC(unsigned char **position, int value, int kind, int advance) {
  return combine_digit(position, value, kind, advance, DigitOp::kAdd);
}

KELMO_API unsigned char *AuSubDigitEC(unsigned char **position, int value, int kind, int advance) {
  return combine_digit(position, value, kind, advance, DigitOp::kSub);
}

// Masking with 0x0F turns a digit character into its value: "7" is 0x37 and becomes 7.
KELMO_API unsigned char *AuAndDigitEC(unsigned char **position, int value, int kind, int advance) {
  return combine_digit(position, value, kind, advance, DigitOp::kAnd);
}

// Hands out the low byte only and ignores the rest of the unit. The byte pointer may be null to
// step over a unit without reading it.
KELMO_API unsigned char *AuGetDigitEC(unsigned char **position, unsigned char *byte, int kind,
                                      int advance) {
  if (!position || !*position) return nullptr;
  DigitPlace place = digit_place(kind);
  if (byte) *byte = (*position)[place.offset];
  return finish(position, place.unit, advance);
}

KELMO_API unsigned char *AustrchrEC(const unsigned char *start, int c, const unsigned char *last,
                                    int kind) {
  if (!start || !last || last < start) return nullptr;
  DigitPlace place = digit_place(kind);
  unsigned char form[4] = {0, 0, 0, 0};
  // The character is laid out as it would be stored and compared as a whole unit, so a unit that
  // shares only the low byte does not match. Only the low eight bits of c take part.
  form[place.offset] = static_cast<unsigned char>(c);
  std::size_t span = static_cast<std::size_t>(last - start);
  // The last pointer is inclusive: it points at the final unit to test, not past it. For two
  // UTF-16 units the span is 2, and offsets 0 and 2 are tried. Stepping by units keeps a match
  // from straddling two characters.
  for (std::size_t off = 0; off <= span; off += static_cast<std::size_t>(place.unit))
    if (std::memcmp(start + off, form, static_cast<std::size_t>(place.unit)) == 0)
      return const_cast<unsigned char *>(start + off);
  return nullptr;
}

// The count is in units, not bytes, and the value is stored in the host's byte order. memcpy lets
// the area start at any address. A null area or a count of 0 or less writes nothing.
KELMO_API void Aufillch_16(void *area, int count, unsigned short value) {
  auto *p = static_cast<unsigned char *>(area);
  for (int i = 0; p && i < count; ++i) std::memcpy(p + 2 * i, &value, 2);
}

KELMO_API void Aufillch_32(void *area, int count, unsigned int value) {
  auto *p = static_cast<unsigned char *>(area);
  for (int i = 0; p && i < count; ++i) std::memcpy(p + 4 * i, &value, 4);
}

// Reverses each unit in place, so a second call with the same arguments restores the data. The
// count is in units.
KELMO_API void AuSwapUnits(int kind, void *area, int count) {
  auto *p = static_cast<unsigned char *>(area);
  if (!p || count <= 0 || kind == A_ENC_UTF8) return;
  if (kind == A_ENC_UTF16LE || kind == A_ENC_UTF16BE) {
    for (int i = 0; i < count; ++i, p += 2) {
      unsigned char t = p[0];
      p[0] = p[1];
      p[1] = t;
    }
    return;
  }
  for (int i = 0; i < count; ++i, p += 4) {
    // The first two bytes are saved because they are overwritten before they are needed: 11 22 33
    // 44 becomes 44 33 22 11.
    unsigned char t0 = p[0], t1 = p[1];
    p[0] = p[3];
    p[1] = p[2];
    p[2] = t1;
    p[3] = t0;
  }
}

// Judges the length of a character from its first unit alone; it does not look at what follows and
// knows no end of data. Code that walks a bounded buffer goes through char_length_within, which
// adds the limit.
KELMO_API int ACPByteInc(int kind, const void *address) {
  const auto *p = static_cast<const unsigned char *>(address);
  switch (kind) {
    case A_ENC_UTF32LE:
    case A_ENC_UTF32BE: return 4;
    case A_ENC_UTF8: {
      if (!p) return 1;
      unsigned char b = p[0];
      if (b >= 0xC2 && b <= 0xDF) return 2;
      if (b >= 0xE0 && b <= 0xEF) return 3;
      if (b >= 0xF0 && b <= 0xF4) return 4;
      // ASCII, a continuation byte, or a byte that cannot lead a sequence
      // (C0, C1, F5-FF): one byte, so that walks over bad data move on.
      return 1;
    }
    case A_ENC_UTF16LE:
    case A_ENC_UTF16BE: {
      if (!p) return 2;
      std::uint32_t u = read_unit(kind, p);
      // A surrogate is half of a pair, so it stands for two units, four bytes: the pair D83D DE00
      // is one character.
      return u >= 0xD800 && u <= 0xDFFF ? 4 : 2;
    }
    default: return 1;
  }
}

// Takes length as four bytes for each character, walks length / 4 characters from the start and
// returns the bytes they really fill. For UTF-8 with length 8, a two-byte character followed by
// "a" gives 3. The kinds returned early keep their length as it is.
KELMO_API int AuActualByteLength(const void *data, int length, int kind) {
  if (kind < 0 || kind == A_ENC_ASCII || kind == A_ENC_WIDE || kind == A_ENC_UTF32LE ||
      kind == A_ENC_UTF32BE)
    return length;
  if (!data || length < 4) return 0;
  const auto *p = static_cast<const unsigned char *>(data);
  int characters = length / 4;
  int offset = 0;
  for (int i = 0; i < characters && offset < length; ++i)
    offset += kelmo::char_length_within(kind, p + offset, length - offset);
  return offset;
}

// Writes the mark without a terminator and returns its size. The buffer needs up to 4 bytes. Kinds
// without a mark and a null buffer return 0.
KELMO_API int Afill_bom(int kind, unsigned char *buffer) {
  static const unsigned char kUtf8[] = {0xEF, 0xBB, 0xBF};
  static const unsigned char k16le[] = {0xFF, 0xFE};
  static const unsigned char k32le[] = {0xFF, 0xFE, 0x00, 0x00};
  static const unsigned char k16be[] = {0xFE, 0xFF};
  static const unsigned char k32be[] = {0x00, 0x00, 0xFE, 0xFF};
  const unsigned char *mark = nullptr;
  int n = 0;
  switch (kind) {
    case A_ENC_UTF8: mark = kUtf8, n = 3; break;
    case A_ENC_UTF16LE: mark = k16le, n = 2; break;
    case A_ENC_UTF32LE: mark = k32le, n = 4; break;
    case A_ENC_UTF16BE: mark = k16be, n = 2; break;
    case A_ENC_UTF32BE: mark = k32be, n = 4; break;
    default: return 0;
  }
  if (!buffer) return 0;
  std::memcpy(buffer, mark, static_cast<std::size_t>(n));
  return n;
}

// Sets the kind from a leading mark and moves data and length past it. An unmarked or empty text
// gets kind 0. As data may no longer be the start of its block, whoever frees the block must keep
// the original pointer. A second call judges the bytes after the mark and overwrites the kind.
KELMO_API int AuDetectBOM(EncodedText *text) {
  if (!text) return -1;
  const auto *p = static_cast<const unsigned char *>(text->data);
  int len = p ? text->length : 0;
  int kind = 0, mark = 0;
  if (len <= 0) {
    kind = 0;
  } else if (len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    kind = A_ENC_UTF8, mark = 3;
  } else if (len >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    kind = A_ENC_UTF16BE, mark = 2;
  } else if (len >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) {
    // Tested before UTF-16LE because both marks begin with FF FE; in the other order the UTF-32LE
    // mark would never be recognised.
    kind = A_ENC_UTF32LE, mark = 4;
  } else if (len >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    kind = A_ENC_UTF16LE, mark = 2;
  } else if (len >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) {
    kind = A_ENC_UTF32BE, mark = 4;
  } else if (p[0] == 0x00 || p[0] == 0xEF || p[0] == 0xFE || p[0] == 0xFF) {
    // The first byte could begin a mark, but no full mark follows, so the kind is left undecided.
    kind = -1;
  }
  text->kind = kind;
  if (mark) {
    text->data = static_cast<unsigned char *>(text->data) + mark;
    text->length -= mark;
  }
  return kind;
}

// Reads one character from zero-terminated text and moves the position past it. At the terminator
// it returns 0 and stays there, so a loop can run until 0. C3 A9 gives 0xE9; E2 82 AC is U+20AC,
// beyond Latin-1, and gives "?" after all three bytes are passed.
KELMO_API int AUTF8ToISO88591(const unsigned char **position) {
  if (!position || !*position) return 0;
  const unsigned char *p = *position;
  unsigned char b = p[0];
  if (b == 0) return 0;
  if (b < 0x80) {
    *position = p + 1;
    return b;
  }
  if (b > 0xF7) {
    *position = p + 1;  // step over it so that a reading loop moves on
    return '?';
  }
  int extra = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  std::uint32_t cp = b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if (p[i] == 0) {  // cut short by the terminator: stop on it
      *position = p + i;
      return '?';
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  *position = p + extra + 1;
  return cp > 255 ? '?' : static_cast<int>(cp);
}

KELMO_API char *Austrchr(const EncodedText *text, int c) {
  if (!text || !text->data) return nullptr;
  auto *p = static_cast<char *>(text->data);
  char want = static_cast<char>(c);
  for (int i = 0; i < text->length; ++i) {
    // Tested before the terminator check, so a search for 0 finds the first zero byte within the
    // length.
    if (p[i] == want) return p + i;
    if (p[i] == '\0') return nullptr;
  }
  return nullptr;
}

KELMO_API int AuIsSpaceEC(const void *address) {
  if (!address) return 0;
  unsigned char b = *static_cast<const unsigned char *>(address);
  return b < 0x80 && is_c_space(b);
}

// Finds the offsets of the text without its outer spaces: start is the first character that is not
// a space, end lies just after the last one. Two spaces, "ab" and a space give 2 and 4. The result
// is 1 on each path, and the two early returns leave start and end untouched.
KELMO_API int AuClipEC(const EncodedText *text, int *start, int *end) {
  if (!text) return 1;
  int kind = text->kind;
  if (kind != A_ENC_ASCII && kind != A_ENC_UTF8 && kind != A_ENC_UNDEFINED && !AicuIsLoaded()) {
    kelmo::report_icu_required(kelmo::kNationalData);
    return 1;
  }
  const auto *p = static_cast<const unsigned char *>(text->data);
  int len = p && text->length > 0 ? text->length : 0;
  int first = -1, after = 0;
  for (int off = 0; off < len;) {
    int n = kelmo::char_length_within(kind, p + off, len - off);
    if (!clip_space(kind, p + off, n)) {
      if (first < 0) first = off;
      // Moves on with each character that is not a space, so inner spaces stay inside the range
      // and only the trailing ones fall outside.
      after = off + n;
    }
    off += n;
  }
  // Empty text and text made only of spaces both give 0 and 0.
  if (start) *start = first < 0 ? 0 : first;
  if (end) *end = after;
  return 1;
}

// Returns the bytes written, or -1 when the output does not fit or the arguments are unusable. The
// length rules, so zero bytes are copied like others. A null source counts as empty.
KELMO_API int translate_latin1_to_utf8(const char *source, int length, char *destination,
                                       int size, int terminate) {
  if (!destination || size < 0 || (terminate && size < 1)) return -1;
  // One byte is held back for the terminator, so finish_translation finds room for it even when
  // the output is full.
  Sink sink{destination, terminate ? size - 1 : size};
  const auto *s = reinterpret_cast<const unsigned char *>(source);
  bool complete = true;
  for (int i = 0; s && i < length; ++i) {
    unsigned char b = s[i];
    unsigned char out[2] = {b, 0};
    int n = 1;
    if (b >= 0x80) {
      // Latin-1 values equal their code points, so two bytes are enough: E9 becomes C0 | 3 = C3
      // and 80 | 29 = A9.
      out[0] = static_cast<unsigned char>(0xC0 | (b >> 6));
      out[1] = static_cast<unsigned char>(0x80 | (b & 0x3F));
      n = 2;
    }
    if (!sink.put(out, n)) {
      complete = false;
      break;
    }
  }
  return finish_translation(sink, complete, size, terminate);
}

KELMO_API int translate_utf8_to_latin1(const char *source, int length, char *destination,
                                       int size, int terminate) {
  if (!destination || size < 0 || (terminate && size < 1)) return -1;
  Sink sink{destination, terminate ? size - 1 : size};
  const auto *s = reinterpret_cast<const unsigned char *>(source);
  bool complete = true;
  for (int i = 0; s && i < length;) {
    std::uint32_t cp = 0;
    bool valid = false;
    int n = decode_utf8(s + i, length - i, &cp, &valid);
    // A valid character above 255 becomes one "?", whatever its length. Bytes that form no valid
    // sequence are taken singly, so E2 82 cut off at the end gives two.
    unsigned char out = valid && cp <= 255 ? static_cast<unsigned char>(cp) : '?';
    if (!sink.put(&out, 1)) {
      complete = false;
      break;
    }
    i += n;
  }
  return finish_translation(sink, complete, size, terminate);
}

}  // extern "C"
