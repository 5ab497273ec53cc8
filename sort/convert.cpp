// Character codes of the run and record regions into NumericValues.
#include "sort/convert.h"

#include <cstdlib>
#include <cstring>

#include "kelmo/encoding.h"
#include "kelmo/lstream.h"
#include "sort/driver.h"
#include "sort/messages.h"
#include "sort/trace.h"

namespace zaksort {

namespace {

// Turns fields of a record into sign-and-magnitude numbers and compares them for the filter.
// compare_numeric_operands sends regions to convert_operand, which calls the conversion function
// of the data type, directly or, for repeated operands, by way of a cache of regions already
// converted. National text goes through the same cache but is kept as UTF-16. Code modes,
// alphabet, cache and counters are state shared by all of these: modes and alphabet must be set
// before a conversion that depends on them, and the cache must be cleared before the next record.
CharMode g_char_mode = CHAR_MODE_UNDEFINED;
SignMode g_sign_mode = SIGN_MODE_UNDEFINED;

// ASCII to EBCDIC: controls stay, the printable characters as code page 037
// with the brackets, the circumflex and the bar where the records of this
// system keep them, everything above 0x7E a period.
struct EbcdicTable {
  uint8_t code[256];
  EbcdicTable() {
    // This first pass fills all 256 entries; the loop below overwrites 0x20 to 0x7E, so 0x7F and
    // above keep the period.
    for (int c = 0; c < 256; ++c) code[c] = c < 0x20 ? static_cast<uint8_t>(c) : 0x4B;
    static const uint8_t kPrintable[0x7F - 0x20] = {
        0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,  // 20-2F
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,  // 30-3F
        0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,  // 40-4F
        0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,  // 50-5F
        0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,  // 60-6F
        0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1,        // 70-7E
    };
    // The printable table starts at the blank: 'A' (0x41) reads index 0x21.
    for (int c = 0x20; c < 0x7F; ++c) code[c] = kPrintable[c - 0x20];
  }
};
const EbcdicTable kEbcdic;

bool ascii_chars() { return g_char_mode == CHAR_MODE_ASCII; }

// National encoding of the conversions.
int g_encoding = -1;
// Width 0 until set_convert_alphabet runs; national_digit would then read the same byte for every
// k.
DigitPosition g_position = {0, 0};

// The per-record cache of converted regions.
struct CacheEntry {
  // Offset, length and data type together are the key. The record itself is not part of it, so an
  // entry is valid for one record only.
  int64_t offset;
  int64_t length;
  DataType data_type;
  NumericValue number;
  AUChar *text;  // NCH and NSS: owned
  int64_t text_bytes;
};
constexpr int64_t kCacheGrowth = 16;
// The array may move when it grows, so a CacheEntry pointer must not be kept across cache_append.
// The texts are separate allocations and stay where they are.
CacheEntry *g_cache = nullptr;
int64_t g_cache_count = 0;
int64_t g_cache_capacity = 0;
ConversionStatistics g_stats = {0, 0, 0, 0};

// Leaves the count alone; the callers set it to zero afterwards. Entries of numbers hold a null
// text, which free accepts.
void free_cache_texts() {
  for (int64_t i = 0; i < g_cache_count; ++i) {
    std::free(g_cache[i].text);
    g_cache[i].text = nullptr;
  }
}

// Newest entry first. The data type belongs to the match because the same bytes give different
// numbers as, say, BI and PD.
CacheEntry *cache_find(const FilterExprOperand *operand) {
  for (int64_t i = g_cache_count - 1; i >= 0; --i) {
    CacheEntry &e = g_cache[i];
    if (e.data_type == operand->data_type && e.offset == operand->offset && e.length == operand->length) return &e;
  }
  return nullptr;
}

// Returns a zeroed entry whose key and contents the caller must fill in, or null when memory runs
// out. The array grows in steps of 16, and realloc of the initial null pointer acts as malloc.
CacheEntry *cache_append() {
  if (g_cache_count == g_cache_capacity) {
    int64_t capacity = g_cache_capacity + kCacheGrowth;
    void *grown = std::realloc(g_cache, static_cast<std::size_t>(capacity) * sizeof(CacheEntry));
    // A failed realloc leaves the old block alone, so g_cache and its entries remain usable.
    if (!grown) return nullptr;
    g_cache = static_cast<CacheEntry *>(grown);
    g_cache_capacity = capacity;
  }
  CacheEntry *e = &g_cache[g_cache_count++];
  // The slot may be fresh memory or a leftover of an earlier record; without the zeroing a number
  // entry could hand a stray text pointer to free.
  std::memset(e, 0, sizeof *e);
  ++g_stats.stores;
  return e;
}

// --- the conversion of each type ---

bool set_bytes(NumericValue *v, const uint8_t *field, int64_t n, bool reversed) {
  std::memset(v, 0, sizeof *v);
  if (n > kNumericValueBytes) return false;  // the filter checks refuse these
  for (int64_t i = 0; i < n; ++i) v->value[i] = reversed ? field[n - 1 - i] : field[i];
  v->value_length = n;
  v->sign = 1;
  return true;
}

bool signed_bytes(NumericValue *v, const uint8_t *field, int64_t n, bool reversed) {
  if (!set_bytes(v, field, n, reversed)) return false;
  // Tested after set_bytes has put the bytes in order, so one test serves both byte orders. FF FE
  // has the top bit set and becomes magnitude 00 02 with sign -1.
  if (n > 0 && (v->value[0] & 0x80)) {
    v->sign = -1;
    negate_value(v->value, n);
  }
  return true;
}

bool convert_bi(NumericValue *v, const uint8_t *f, int64_t n) { return set_bytes(v, f, n, false); }
bool convert_c5(NumericValue *v, const uint8_t *f, int64_t n) { return set_bytes(v, f, n, true); }
bool convert_sb(NumericValue *v, const uint8_t *f, int64_t n) { return signed_bytes(v, f, n, false); }
bool convert_s5(NumericValue *v, const uint8_t *f, int64_t n) { return signed_bytes(v, f, n, true); }

// Both widths end up as a double in the host's format, so a 4-byte and an 8-byte field can be
// compared. The sign field stays 0 because the double carries its own; compare_numeric_operands
// reads the value back as a double. Other lengths fail without a message.
bool convert_fl(NumericValue *v, const uint8_t *f, int64_t n) {
  std::memset(v, 0, sizeof *v);
  double d;
  if (n == 4) {
    float s;
    // Copied rather than cast, since a field can start at an unaligned offset.
    std::memcpy(&s, f, 4);
    d = s;
  } else if (n == 8) {
    std::memcpy(&d, f, 8);
  } else {
    return false;
  }
  std::memcpy(v->value, &d, 8);
  v->value_length = 8;
  return true;
}

// Prints the message and returns false, so that a conversion can end in "|| failed(...)".
bool failed(const char *name) {
  print_message(msg::kConvertFailed, {name});
  return false;
}

bool convert_c6(NumericValue *v, const uint8_t *f, int64_t n) {
  return convert_packed_digits(v, f, n, false) || failed("C6");
}

bool convert_pd(NumericValue *v, const uint8_t *f, int64_t n) {
  if (!convert_packed_digits(v, f, n, true)) return failed("PD");
  // The low half of the last byte is the sign: D is negative, every other accepted value positive.
  // 12 3D gives -123, 12 3F gives 123.
  v->sign = (f[n - 1] & 0x0F) == 0x0D ? -1 : 1;
  return true;
}

bool convert_nu(NumericValue *v, const uint8_t *f, int64_t n) {
  return convert_display_digits(v, f, n, DIGITS_RECORD) || failed("NU");
}

bool convert_ls(NumericValue *v, const uint8_t *f, int64_t n) {
  // The length test comes first so that f[0] exists and n - 1 is not negative. The sign byte is
  // kept out of the digits.
  if (n < 1 || !convert_display_digits(v, f + 1, n - 1, DIGITS_RECORD)) return failed("LS");
  v->sign = f[0] == '-' ? -1 : 1;
  return true;
}

bool convert_ts(NumericValue *v, const uint8_t *f, int64_t n) {
  // A lone "-" leaves no digits and fails.
  if (n < 1 || !convert_display_digits(v, f, n - 1, DIGITS_RECORD)) return failed("TS");
  v->sign = f[n - 1] == '-' ? -1 : 1;
  return true;
}

bool convert_li(NumericValue *v, const uint8_t *f, int64_t n) {
  if (!convert_display_digits(v, f, n, DIGITS_LEADING_SIGN)) return failed("LI");
  // A first byte without a sign counts as positive; convert_ti decides the other way round.
  v->sign = overpunch_sign(f[0]) == -1 ? -1 : 1;
  return true;
}

// A last byte without a sign counts as negative here, unlike in the key
// comparison, where it is not negative.
bool convert_ti(NumericValue *v, const uint8_t *f, int64_t n) {
  if (!convert_display_digits(v, f, n, DIGITS_TRAILING_SIGN)) return failed("TI");
  // With ASCII characters and EBCDIC signs, "12@" has the digit 0 and no sign in its last byte,
  // which makes it -120.
  v->sign = overpunch_sign(f[n - 1]) == 1 ? 1 : -1;
  return true;
}

// The byte that tells the character in code unit k. With width 4 and offset 3, unit 1 is read at
// byte 7.
uint8_t national_digit(const uint8_t *f, int64_t k) { return f[k * g_position.width + g_position.offset]; }

bool convert_nnu(NumericValue *v, const uint8_t *f, int64_t n) {
  return convert_national_digits(v, f, n, g_position.width, g_position.offset, DIGITS_RECORD) || failed("NNU");
}

bool convert_nls(NumericValue *v, const uint8_t *f, int64_t n) {
  // Field lengths count 4 bytes for a character, so the sign takes 4 off the length, while the
  // digits start one code unit further on.
  if (n < 4 || !convert_national_digits(v, f + g_position.width, n - 4, g_position.width, g_position.offset,
                                        DIGITS_RECORD))
    return failed("NLS");
  v->sign = national_digit(f, 0) == '-' ? -1 : 1;
  return true;
}

bool convert_nts(NumericValue *v, const uint8_t *f, int64_t n) {
  if (n < 4 || !convert_national_digits(v, f, n - 4, g_position.width, g_position.offset, DIGITS_RECORD))
    return failed("NTS");
  // The last character has index n / 4 - 1: in a 12-byte UTF-32BE field that is index 2, read at
  // byte 11.
  v->sign = national_digit(f, n / 4 - 1) == '-' ? -1 : 1;
  return true;
}

bool convert_nli(NumericValue *v, const uint8_t *f, int64_t n) {
  if (!convert_national_digits(v, f, n, g_position.width, g_position.offset, DIGITS_LEADING_SIGN))
    return failed("NLI");
  v->sign = overpunch_sign(national_digit(f, 0)) == -1 ? -1 : 1;
  return true;
}

bool convert_nti(NumericValue *v, const uint8_t *f, int64_t n) {
  if (!convert_national_digits(v, f, n, g_position.width, g_position.offset, DIGITS_TRAILING_SIGN))
    return failed("NTI");
  // As in convert_ti, anything but a positive sign makes the value negative.
  v->sign = overpunch_sign(national_digit(f, n / 4 - 1)) == 1 ? 1 : -1;
  return true;
}

// Indexed by data type. Types without an assignment, DATA_TYPE_NCH among them, keep a null
// pointer, which convert_region takes as not convertible. A new numeric type needs its line here.
struct ConversionTable {
  ConversionFunction f[kDataTypeCount] = {};
  constexpr ConversionTable() {
    f[DATA_TYPE_BI] = convert_bi;
    f[DATA_TYPE_CX] = convert_bi;
    f[DATA_TYPE_C5] = convert_c5;
    f[DATA_TYPE_SB] = convert_sb;
    f[DATA_TYPE_S5] = convert_s5;
    f[DATA_TYPE_FL] = convert_fl;
    f[DATA_TYPE_C6] = convert_c6;
    f[DATA_TYPE_PD] = convert_pd;
    f[DATA_TYPE_NU] = convert_nu;
    f[DATA_TYPE_LS] = convert_ls;
    f[DATA_TYPE_TS] = convert_ts;
    f[DATA_TYPE_LI] = convert_li;
    f[DATA_TYPE_TI] = convert_ti;
    f[DATA_TYPE_NNU] = convert_nnu;
    f[DATA_TYPE_NLS] = convert_nls;
    f[DATA_TYPE_NTS] = convert_nts;
    f[DATA_TYPE_NLI] = convert_nli;
    f[DATA_TYPE_NTI] = convert_nti;
  }
};
constexpr ConversionTable kConversions;

// Counts attempts, including those that fail. The range test keeps an odd type from indexing
// outside the table, and a type without a function yields a zeroed value and false.
bool convert_region(NumericValue *value, const FilterExprOperand *operand, const uint8_t *record) {
  ++g_stats.conversions;
  int type = operand->data_type;
  ConversionFunction f = type > 0 && type < kDataTypeCount ? conversion_functions[type] : nullptr;
  if (!f) {
    std::memset(value, 0, sizeof *value);
    return false;
  }
  return f(value, record + operand->offset, operand->length);
}

// Magnitudes may differ in length: 00 00 00 7B against 00 7B skips two zero bytes and then
// compares equal.
int compare_magnitudes(const NumericValue &a, const NumericValue &b) {
  const uint8_t *pa = a.value, *pb = b.value;
  int64_t la = a.value_length, lb = b.value_length;
  // Leading bytes by which one magnitude is longer decide when not zero.
  for (; la > lb; --la, ++pa)
    if (*pa) return 1;
  for (; lb > la; --lb, ++pb)
    if (*pb) return -1;
  // Both lengths are equal here, and with the high byte first, byte order is numeric order. memcmp
  // promises no more than the sign of its result, hence the reduction to -1, 0 or 1.
  int r = std::memcmp(pa, pb, static_cast<std::size_t>(la));
  return r > 0 ? 1 : r < 0 ? -1 : 0;
}

}  // namespace

// A const at namespace scope would be local to this file; the extern declaration in the header
// makes it visible outside.
const ConversionFunction conversion_functions[kDataTypeCount] = {
    ZAKSORT_TYPE_ROWS(kConversions),
};

// Takes effect with the next conversion. Numbers already in the cache are not converted again.
void set_code_modes(CharMode char_mode, SignMode sign_mode) {
  g_char_mode = char_mode;
  g_sign_mode = sign_mode;
}

void reset_code_modes() { set_code_modes(CHAR_MODE_UNDEFINED, SIGN_MODE_UNDEFINED); }

CharMode engine_char_mode() { return g_char_mode; }

uint8_t to_char_code(int c) {
  // Narrowed first, so the table index stays within 0 to 255 for every int.
  uint8_t byte = static_cast<uint8_t>(c);
  return ascii_chars() ? byte : kEbcdic.code[byte];
}

// EBCDIC characters ignore the sign mode: C0-C9 is positive, D0-D9 negative. In ASCII, the ASCII
// sign mode takes '0'-'9' and 0x70-0x79; otherwise '{' and 'A'-'I' are positive, '}' and 'J'-'R'
// negative.
int overpunch_sign(uint8_t b) {
  if (!ascii_chars()) return (b >= 0xC0 && b <= 0xC9) ? 1 : (b >= 0xD0 && b <= 0xD9) ? -1 : 0;
  if (g_sign_mode == SIGN_MODE_ASCII) return (b >= '0' && b <= '9') ? 1 : (b >= 0x70 && b <= 0x79) ? -1 : 0;
  if (b == '{' || (b >= 'A' && b <= 'I')) return 1;
  if (b == '}' || (b >= 'J' && b <= 'R')) return -1;
  return 0;
}

// Subtracts the code of the zero in the row that the sign selects. The uint8_t cast wraps codes
// below that base to large values, so a non-digit shows as more than 9: EBCDIC 0xF3 gives 0x33.
unsigned overpunch_digit(uint8_t b) {
  int sign = overpunch_sign(b);
  if (!ascii_chars()) return static_cast<uint8_t>(b - (sign < 0 ? 0xD0 : 0xC0));
  if (g_sign_mode == SIGN_MODE_ASCII) return static_cast<uint8_t>(b - (sign < 0 ? 0x70 : 0x30));
  // The braces stand for zero but lie outside the letter ranges, so the subtraction below would
  // not give 0 for them.
  if (b == '{' || b == '}') return 0;
  // 'J' (0x4A) less 0x49 is 1, and 'A' (0x41) less 0x40 is 1.
  return static_cast<uint8_t>(b - (sign < 0 ? 0x49 : 0x40));
}

int alphabet_encoding(NationalAlphabet a) {
  switch (a) {
    case NATIONAL_ALPHABET_UTF_8: return 2;
    case NATIONAL_ALPHABET_UTF_16BE: return 5;
    case NATIONAL_ALPHABET_UTF_16LE: return 3;
    case NATIONAL_ALPHABET_UTF_32BE: return 6;
    case NATIONAL_ALPHABET_UTF_32LE: return 4;
    default: return -1;
  }
}

// UTF-32LE keeps its byte order; the other alphabets share the number of UTF-32BE.
// internal_digit_position must make the same choice.
int internal_encoding(NationalAlphabet a) {
  if (alphabet_encoding(a) < 0) return -1;
  return a == NATIONAL_ALPHABET_UTF_32LE ? 4 : 6;
}

// The digit byte is the low-order byte of the unit: the last one in big-endian forms, the first in
// little-endian ones.
bool national_digit_position(NationalAlphabet a, DigitPosition *p) {
  switch (a) {
    case NATIONAL_ALPHABET_UTF_8: *p = {1, 0}; return true;
    case NATIONAL_ALPHABET_UTF_16BE: *p = {2, 1}; return true;
    case NATIONAL_ALPHABET_UTF_16LE: *p = {2, 0}; return true;
    case NATIONAL_ALPHABET_UTF_32BE: *p = {4, 3}; return true;
    case NATIONAL_ALPHABET_UTF_32LE: *p = {4, 0}; return true;
    default: return false;
  }
}

bool internal_digit_position(NationalAlphabet a, DigitPosition *p) {
  if (alphabet_encoding(a) < 0) return false;
  *p = a == NATIONAL_ALPHABET_UTF_32LE ? DigitPosition{4, 0} : DigitPosition{4, 3};
  return true;
}

// Only repeated operands touch the cache and its lookup count. A failed conversion is not stored,
// so the same region is tried, and its message printed, again at the next use.
bool convert_operand(NumericValue *value, const FilterExprOperand *operand, const uint8_t *record) {
  if (!operand->repeated) return convert_region(value, operand, record);
  ++g_stats.lookups;
  if (CacheEntry *hit = cache_find(operand)) {
    ++g_stats.hits;
    *value = hit->number;
    return true;
  }
  if (!convert_region(value, operand, record)) return false;
  // Appended after the conversion has succeeded, so no entry exists without a valid number.
  CacheEntry *e = cache_append();
  if (!e) {
    report_memory_failure();
    return false;
  }
  e->offset = operand->offset;
  e->length = operand->length;
  e->data_type = operand->data_type;
  e->number = *value;
  return true;
}

// Takes a pointer to the field itself, where convert_operand takes the record and adds the offset.
// The operand's repeated flag is not consulted. Failures return false without a message.
bool convert_national_operand(const AUChar **text, int64_t *bytes, const FilterExprOperand *operand,
                              const uint8_t *field) {
  ++g_stats.lookups;
  if (CacheEntry *hit = cache_find(operand)) {
    ++g_stats.hits;
    *text = hit->text;
    *bytes = hit->text_bytes;
    return true;
  }
  ++g_stats.conversions;
  int64_t length = operand->length;
  int64_t chars = length / 4;
  int64_t counted = 0;
  // Finds how many bytes the length / 4 characters really take, since UTF-8 and UTF-16 characters
  // can be shorter than 4 bytes.
  for (int64_t k = 0; k < chars && counted < length; ++k) counted += ACPByteInc(g_encoding, field + counted);
  // The last character may run past the region. The limit on the length keeps the casts to int
  // below in range.
  if (counted > length || length > (1 << 28)) return false;
  // A source byte gives at most one UTF-16 unit, so counted units of 2 bytes and a terminator are
  // enough.
  std::size_t size = static_cast<std::size_t>(2 * counted + 2);
  AUChar *buffer = static_cast<AUChar *>(std::malloc(size));
  if (!buffer) return false;
  int units = AECtoUChar(buffer, static_cast<int>(counted + 1), field, static_cast<int>(counted), g_encoding);
  if (units <= 0 && counted > 0) {
    std::free(buffer);
    return false;
  }
  buffer[units] = 0;
  CacheEntry *e = cache_append();
  if (!e) {
    // Without an entry nothing would own the buffer.
    std::free(buffer);
    return false;
  }
  e->offset = operand->offset;
  e->length = operand->length;
  e->data_type = operand->data_type;
  e->text = buffer;
  // The terminating zero is not counted: two characters such as "AB" give 4.
  e->text_bytes = 2 * static_cast<int64_t>(units);
  *text = buffer;
  *bytes = e->text_bytes;
  return true;
}

// The left operand is converted as a region whatever its type, so a constant has to stand on the
// right, where its ready number is used.
bool compare_numeric_operands(const FilterExprOperand *left, const FilterExprOperand *right,
                              const uint8_t *record, int *result) {
  NumericValue a, b;
  if (!convert_operand(&a, left, record)) return false;
  const NumericValue *rv = &right->number;
  if (right->type == FILTER_EXPR_OPERAND_TYPE_REGION) {
    if (!convert_operand(&b, right, record)) return false;
    // Two floats are compared as doubles; their bytes have no order that compare_magnitudes could
    // use.
    if (left->data_type == DATA_TYPE_FL && right->data_type == DATA_TYPE_FL) {
      double x, y;
      std::memcpy(&x, a.value, 8);
      std::memcpy(&y, b.value, 8);
      *result = x > y ? 1 : x < y ? -1 : 0;
      return true;
    }
    rv = &b;
  }
  if (a.sign != rv->sign) {
    *result = a.sign > rv->sign ? 1 : -1;
    return true;
  }
  // For two negative numbers the result is turned round: -1234 has the larger magnitude than -123
  // and is the smaller value.
  int r = compare_magnitudes(a, *rv);
  *result = a.sign < 0 ? -r : r;
  return true;
}

// Needed between records. Text pointers handed out by convert_national_operand end here; the array
// keeps its capacity for the next record.
void clear_conversion_cache() {
  free_cache_texts();
  g_cache_count = 0;
}

// Also drops the alphabet, which must be set again before national conversions. The code modes are
// left to reset_code_modes.
void reset_conversion() {
  g_stats = {0, 0, 0, 0};
  g_encoding = -1;
  g_position = {0, 0};
  // The texts go first, because their pointers are stored in the array freed next.
  free_cache_texts();
  std::free(g_cache);
  g_cache = nullptr;
  g_cache_count = g_cache_capacity = 0;
}

// Line-sequential national records are read in their 4-byte form, so UTF-8 then gets width 4 and
// offset 3 instead of 1 and 0. Encoding and position have to change together.
void set_convert_alphabet(NationalAlphabet alphabet, bool national_line_sequential) {
  if (national_line_sequential) {
    g_encoding = internal_encoding(alphabet);
    internal_digit_position(alphabet, &g_position);
  } else {
    g_encoding = alphabet_encoding(alphabet);
    national_digit_position(alphabet, &g_position);
  }
}

// The counters run on over cleared caches, so the lines give totals since the last
// reset_conversion.
void report_conversion_statistics() {
  if (!(trace_level & TRACE_CONVERT)) return;
  const struct {
    uint32_t count;
    const char *what;
  } lines[] = {{g_stats.conversions, "conversions"},
               {g_stats.stores, "conversion cache stores"},
               {g_stats.lookups, "conversion cache lookups"},
               {g_stats.hits, "conversion cache hits"}};
  for (const auto &l : lines) {
    trace_time_stamp();
    os_fprintf(output_stream(), "%10u numeric/national %s\n", l.count, l.what);
  }
}

ConversionStatistics conversion_statistics() { return g_stats; }

}  // namespace zaksort
