// Record comparison by key fields, one comparison per data type.
#include "sort/compare.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kelmo/array.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "kelmo/lstream.h"
#include "sort/buffer.h"
#include "sort/convert.h"
#include "sort/messages.h"
#include "sort/offset.h"
#include "sort/driver.h"
#include "sort/trace.h"

namespace zaksort {

namespace {

// Orders records by a list of key fields: compare_records walks the fields, takes a comparison for
// each from a table indexed by data type, and turns its result round for descending fields. The
// state is global, so one set of fields and one alphabet are in force at a time, and they must be
// set before the comparisons that use them, as must the chunk base or the temporary file. The
// chunk sort enters through compare_chunk_entries, which tries 8-byte prefixes before the records.
// Stored records are first read through the pool into two buffers. reset_compare frees the buffers
// and drops the borrowed fields.
const FieldSpec *g_fields = nullptr;
unsigned g_field_count = 0;
const uint8_t *g_chunk_base = nullptr;
int g_encoding = -1;
// Set by set_compare_alphabet. With the initial width of 0, digit_byte would give the same byte
// for every character.
DigitPosition g_position = {0, 0};
AUChar *g_unicode = nullptr;  // two halves of L + 1 units each
int64_t g_unicode_units = 0;  // L + 1
CompareStatistics g_stats = {0, 0};
int g_file = -1;
uint8_t *g_records = nullptr;  // two buffers of g_extent bytes
int64_t g_extent = 0;
// File offset of the key extent that each half of g_records holds, -1 for none. It lets
// compare_stored_records skip a read when one side stays the same.
int64_t g_held[2] = {-1, -1};
bool g_read_failed = false;
// The first field is compared by its bytes: its first 8 bytes order the
// index entries.
bool g_prefix = false;
bool g_prefix_descending = false;

int sign_of(int r) { return r > 0 ? 1 : r < 0 ? -1 : 0; }

// The sign rule: r compares the digits of two values of the same sign.
int signed_result(int r, bool negative) { return negative ? -sign_of(r) : sign_of(r); }

int compare_bytes(const uint8_t *a, const uint8_t *b, int64_t n) {
  return n > 0 ? sign_of(std::memcmp(a, b, static_cast<std::size_t>(n))) : 0;
}

// Starts at the last byte, the most significant one of a little-endian number: 01 00 (1) against
// 00 01 (256) is decided at index 1 and gives -1.
int compare_bytes_backward(const uint8_t *a, const uint8_t *b, int64_t n) {
  for (int64_t i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int compare_le_unsigned(const uint8_t *a, const uint8_t *b, int64_t n) { return compare_bytes_backward(a, b, n); }

int compare_le_signed(const uint8_t *a, const uint8_t *b, int64_t n) {
  if (n <= 0) return 0;
  bool na = a[n - 1] & 0x80, nb = b[n - 1] & 0x80;
  // Once the signs agree, two's complement values order like unsigned ones, so the byte comparison
  // needs no reversal: -1 is FFFF and -2 is FFFE.
  if (na != nb) return na ? -1 : 1;
  return compare_bytes_backward(a, b, n);
}

int compare_be_signed(const uint8_t *a, const uint8_t *b, int64_t n) {
  if (n <= 0) return 0;
  bool na = a[0] & 0x80, nb = b[0] & 0x80;
  if (na != nb) return na ? -1 : 1;
  return compare_bytes(a, b, n);
}

// The bytes are copied out because a field may start at any address in the record, where a direct
// float or double access could be misaligned. They are taken in the machine's own byte order.
int compare_float(const uint8_t *a, const uint8_t *b, int64_t n) {
  double x, y;
  if (n == 4) {
    float fx, fy;
    std::memcpy(&fx, a, 4);
    std::memcpy(&fy, b, 4);
    x = fx;
    y = fy;
  } else if (n == 8) {
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
  } else {
    return 0;
  }
  return x > y ? 1 : x < y ? -1 : 0;  // NaN is unordered: equal
}

int compare_packed(const uint8_t *a, const uint8_t *b, int64_t n) {
  if (n <= 0) return 0;
  // The low half of the last byte is the sign, and only D is negative. The signs are compared
  // before the digits, so a zero with sign D orders below a zero with sign C.
  bool na = (a[n - 1] & 0x0F) == 0x0D, nb = (b[n - 1] & 0x0F) == 0x0D;
  if (na != nb) return na ? -1 : 1;
  // The last byte is left out here because its sign half may differ between equal values, such as
  // 5C and 5F; only its upper half, the last digit, is compared afterwards. For 3D against 5D the
  // digits give -2, which signed_result turns into 1, as -3 is above -5.
  int r = compare_bytes(a, b, n - 1);
  if (r == 0) r = (a[n - 1] >> 4) - (b[n - 1] >> 4);
  return signed_result(r, na);
}

// Separate signs: a is positive only with "+"; b's sign matters only when
// it is the opposite sign character, otherwise b counts as having a's sign.
int compare_separate(uint8_t sign_a, uint8_t sign_b, const uint8_t *digits_a, const uint8_t *digits_b,
                     int64_t count, int64_t stride) {
  bool positive = sign_a == '+';
  if (positive && sign_b == '-') return 1;
  if (!positive && sign_b == '+') return -1;
  int r = 0;
  // The stride is 1 for single-byte digits and the character width for national ones. The first
  // differing digit decides: "-05" against "-07" gives -1, reversed to 1 for the negative sign.
  // With a sign and no digits the count is 0 and the result is 0.
  for (int64_t i = 0; i < count && r == 0; ++i) {
    uint8_t x = digits_a[i * stride], y = digits_b[i * stride];
    if (x != y) r = x < y ? -1 : 1;
  }
  return signed_result(r, !positive);
}

int compare_leading_separate(const uint8_t *a, const uint8_t *b, int64_t n) {
  if (n <= 0) return 0;
  return compare_separate(a[0], b[0], a + 1, b + 1, n - 1, 1);
}

int compare_trailing_separate(const uint8_t *a, const uint8_t *b, int64_t n) {
  if (n <= 0) return 0;
  return compare_separate(a[n - 1], b[n - 1], a, b, n - 1, 1);
}

// An overpunched byte carries digit and sign together, so its raw value does not order by digit.
// Both sides are decoded first.
int digit_difference(uint8_t x, uint8_t y) {
  unsigned dx = overpunch_digit(x), dy = overpunch_digit(y);
  return dx == dy ? 0 : dx < dy ? -1 : 1;
}

// Overpunched signs: only -1 is negative; a byte without sign is not.
int compare_overpunch(uint8_t sign_a, uint8_t sign_b, bool *negative) {
  bool na = overpunch_sign(sign_a) == -1, nb = overpunch_sign(sign_b) == -1;
  *negative = na;
  // When 0 is returned both values have the same sign, so the callers may use a's sign for the
  // pair.
  if (na != nb) return na ? -1 : 1;
  return 0;
}

int compare_leading_overpunch(const uint8_t *a, const uint8_t *b, int64_t n) {
  if (n <= 0) return 0;
  bool negative;
  if (int r = compare_overpunch(a[0], b[0], &negative)) return r;
  // The overpunched byte is also the most significant digit, so it is decided before the plain
  // digits that follow it.
  int r = digit_difference(a[0], b[0]);
  if (r == 0) r = compare_bytes(a + 1, b + 1, n - 1);
  return signed_result(r, negative);
}

int compare_trailing_overpunch(const uint8_t *a, const uint8_t *b, int64_t n) {
  if (n <= 0) return 0;
  bool negative;
  if (int r = compare_overpunch(a[n - 1], b[n - 1], &negative)) return r;
  int r = compare_bytes(a, b, n - 1);
  // Here the overpunched byte is the least significant digit and counts only when all the digits
  // before it are equal.
  if (r == 0) r = digit_difference(a[n - 1], b[n - 1]);
  return signed_result(r, negative);
}

// National numbers: n / 4 characters, one digit byte each.
const uint8_t *digit_byte(const uint8_t *f, int64_t k) { return f + k * g_position.width + g_position.offset; }

int compare_national_unsigned(const uint8_t *a, const uint8_t *b, int64_t n) {
  // Four bytes of field length stand for one character, whatever its width in the alphabet. With
  // width 4 and offset 3 an 8-byte field has its digits at bytes 3 and 7. A field under 4 bytes
  // has no characters and compares equal.
  int64_t chars = n / 4;
  for (int64_t k = 0; k < chars; ++k) {
    uint8_t x = *digit_byte(a, k), y = *digit_byte(b, k);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int compare_national_leading_separate(const uint8_t *a, const uint8_t *b, int64_t n) {
  int64_t chars = n / 4;
  if (chars < 1) return 0;
  // The digits start at character 1; the byte pointers already include the offset within the
  // character, so compare_separate has only to step by the width.
  return compare_separate(*digit_byte(a, 0), *digit_byte(b, 0), digit_byte(a, 1), digit_byte(b, 1), chars - 1,
                          g_position.width);
}

int compare_national_trailing_separate(const uint8_t *a, const uint8_t *b, int64_t n) {
  int64_t chars = n / 4;
  if (chars < 1) return 0;
  return compare_separate(*digit_byte(a, chars - 1), *digit_byte(b, chars - 1), digit_byte(a, 0),
                          digit_byte(b, 0), chars - 1, g_position.width);
}

// Compares the plain digits of characters from up to, but not including, to. The overpunch
// comparisons use it to leave out the character with the sign.
int compare_national_digits(const uint8_t *a, const uint8_t *b, int64_t from, int64_t to) {
  for (int64_t k = from; k < to; ++k) {
    uint8_t x = *digit_byte(a, k), y = *digit_byte(b, k);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int compare_national_leading_overpunch(const uint8_t *a, const uint8_t *b, int64_t n) {
  int64_t chars = n / 4;
  if (chars < 1) return 0;
  bool negative;
  if (int r = compare_overpunch(*digit_byte(a, 0), *digit_byte(b, 0), &negative)) return r;
  int r = digit_difference(*digit_byte(a, 0), *digit_byte(b, 0));
  if (r == 0) r = compare_national_digits(a, b, 1, chars);
  return signed_result(r, negative);
}

int compare_national_trailing_overpunch(const uint8_t *a, const uint8_t *b, int64_t n) {
  int64_t chars = n / 4;
  if (chars < 1) return 0;
  bool negative;
  const uint8_t *sa = digit_byte(a, chars - 1), *sb = digit_byte(b, chars - 1);
  if (int r = compare_overpunch(*sa, *sb, &negative)) return r;
  int r = compare_national_digits(a, b, 0, chars - 1);
  if (r == 0) r = digit_difference(*sa, *sb);
  return signed_result(r, negative);
}

// Bytes of the first n / 4 characters, -1 when they reach beyond n.
int64_t national_bytes(const uint8_t *f, int64_t n) {
  int64_t counted = 0;
  // Characters may differ in byte length, so the lengths are added up one by one. The test on
  // counted keeps each step from starting at or past the end of the field.
  for (int64_t k = 0; k < n / 4 && counted < n; ++k) counted += ACPByteInc(g_encoding, f + counted);
  return counted > n ? -1 : counted;
}

int compare_national_text(const uint8_t *a, const uint8_t *b, int64_t n) {
  // Texts compare equal when there is no whole character, when there is no buffer, or when the
  // field is longer than those the buffer was sized for, which would otherwise be overrun.
  if (n < 4 || !g_unicode || n + 1 > g_unicode_units) return 0;
  int64_t la = national_bytes(a, n), lb = national_bytes(b, n);
  if (la < 0 || lb < 0) return 0;
  AUChar *ua = g_unicode, *ub = g_unicode + g_unicode_units;
  // One unit of each half is held back for the terminating zero written below.
  int capacity = static_cast<int>(g_unicode_units - 1);
  int units_a = AECtoUChar(ua, capacity, a, static_cast<int>(la), g_encoding);
  int units_b = AECtoUChar(ub, capacity, b, static_cast<int>(lb), g_encoding);
  // A conversion that yields nothing from a text that has bytes counts as a failure, and the pair
  // compares equal.
  if ((units_a <= 0 && la > 0) || (units_b <= 0 && lb > 0)) return 0;
  ua[units_a] = 0;
  ub[units_b] = 0;
  return sign_of(AicuStrcmp(ua, ub));
}

// Filled by a constexpr constructor, so the table is ready before any code runs. Types not
// assigned here stay null, and compare_records skips fields of such a type.
struct CompareTable {
  CompareFunction f[kDataTypeCount] = {};
  constexpr CompareTable() {
    f[DATA_TYPE_BI] = compare_bytes;
    f[DATA_TYPE_C6] = compare_bytes;
    f[DATA_TYPE_CH] = compare_bytes;
    f[DATA_TYPE_CX] = compare_bytes;
    f[DATA_TYPE_NU] = compare_bytes;
    f[DATA_TYPE_C5] = compare_le_unsigned;
    f[DATA_TYPE_FL] = compare_float;
    f[DATA_TYPE_LI] = compare_leading_overpunch;
    f[DATA_TYPE_LS] = compare_leading_separate;
    f[DATA_TYPE_NCH] = compare_national_text;
    f[DATA_TYPE_NLI] = compare_national_leading_overpunch;
    f[DATA_TYPE_NLS] = compare_national_leading_separate;
    f[DATA_TYPE_NNU] = compare_national_unsigned;
    f[DATA_TYPE_NTI] = compare_national_trailing_overpunch;
    f[DATA_TYPE_NTS] = compare_national_trailing_separate;
    f[DATA_TYPE_PD] = compare_packed;
    f[DATA_TYPE_S5] = compare_le_signed;
    f[DATA_TYPE_SB] = compare_be_signed;
    f[DATA_TYPE_TI] = compare_trailing_overpunch;
    f[DATA_TYPE_TS] = compare_trailing_separate;
  }
};
constexpr CompareTable kCompares;

}  // namespace

const CompareFunction compare_functions[kDataTypeCount] = {
    ZAKSORT_TYPE_ROWS(kCompares),
};

bool set_compare_fields(FieldSpec *fields) {
  g_fields = fields;
  g_field_count = fields ? Array_count(fields) : 0;
  int64_t longest = -1;
  for (unsigned i = 0; i < g_field_count; ++i)
    if (fields[i].type == DATA_TYPE_NCH && fields[i].length > longest) longest = fields[i].length;
  // The old buffer goes first, so calling again with other fields neither leaks it nor leaves a
  // size that does not match. If the new allocation fails, the fields stay set and national texts
  // compare equal.
  std::free(g_unicode);
  g_unicode = nullptr;
  g_unicode_units = 0;
  g_prefix = false;
  if (g_field_count > 0 && fields[0].length > 0 && fields[0].type > 0 && fields[0].type < kDataTypeCount) {
    DataType t = fields[0].type;
    // Asks whether the first field's type shares the plain byte comparison, not whether it is CH.
    // BI, C6, CX and NU qualify as well, since the order of their leading bytes is the order of
    // their values.
    g_prefix = compare_functions[t] == compare_functions[DATA_TYPE_CH];
    g_prefix_descending = fields[0].direction != DIRECTION_ASCENDING;
  }
  if (longest < 0) return true;
  // "Unicode comparison string conversion buffer": 4 * (L + 1) bytes.
  g_unicode = static_cast<AUChar *>(std::malloc(static_cast<std::size_t>(4 * (longest + 1))));
  if (!g_unicode) return false;
  g_unicode_units = longest + 1;
  return true;
}

void set_compare_alphabet(NationalAlphabet alphabet, bool national_line_sequential) {
  // National line-sequential records are held in an internal form that differs from the alphabet
  // of the file, so the encoding and the digit position must both come from that form.
  if (national_line_sequential) {
    g_encoding = internal_encoding(alphabet);
    internal_digit_position(alphabet, &g_position);
  } else {
    g_encoding = alphabet_encoding(alphabet);
    national_digit_position(alphabet, &g_position);
  }
}

void set_chunk_base(const uint8_t *base) { g_chunk_base = base; }

void set_compare_file(int fd) {
  g_file = fd;
  // The held offsets belong to the previous file; kept, they would pass off its bytes as records
  // of the new one.
  g_held[0] = g_held[1] = -1;
}

int compare_stored_records(int64_t a, int64_t b) {
  // The buffers are made at the first call, sized by the fields set at that time, and kept until
  // reset_compare. Fields that reach further must not be set in between.
  if (!g_records) {
    // Starting at 1 keeps the allocation from being empty when there are no fields.
    int64_t extent = 1;
    for (unsigned i = 0; i < g_field_count; ++i)
      extent = std::max<int64_t>(extent, g_fields[i].offset + g_fields[i].length);
    g_records = static_cast<uint8_t *>(std::calloc(2, static_cast<std::size_t>(extent)));  // "record comparison buffers"
    if (!g_records) {
      print_message(msg::kNoMemory);
      // Running out of memory is recorded like a failed read, so the caller learns of it from
      // compare_read_failed and not from the 0, which also means equal.
      g_read_failed = true;
      return 0;
    }
    g_extent = extent;
    g_held[0] = g_held[1] = -1;
  }
  // In variable format the field offsets count from 4 bytes past the stored offset.
  if (get_record_format().format == RECORD_FORMAT_VARIABLE) {
    a += 4;
    b += 4;
  }
  const int64_t at[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    // After (0, 8), a call with (0, 16) reads only the second record. The slots are tied to the
    // argument position, so (8, 0) reads both again.
    if (g_held[k] == at[k]) continue;
    // Cleared before the read, so that a failure part way cannot leave the old offset naming
    // overwritten bytes.
    g_held[k] = -1;
    if (at[k] < 0 || pool_read(g_file, g_records + k * g_extent, g_extent, at[k]) < 0) {
      print_message(msg::kTempRead);
      g_read_failed = true;
      return 0;
    }
    g_held[k] = at[k];
  }
  ++g_stats.merge;
  return compare_records(g_records, g_records + g_extent);
}

bool compare_read_failed() { return g_read_failed; }

int compare_records(const uint8_t *a, const uint8_t *b) {
  for (unsigned i = 0; i < g_field_count; ++i) {
    const FieldSpec &f = g_fields[i];
    CompareFunction cmp = f.type > 0 && f.type < kDataTypeCount ? compare_functions[f.type] : nullptr;
    if (!cmp) continue;
    int r = cmp(a + f.offset, b + f.offset, f.length);
    // The first field that differs decides; later fields are not looked at.
    if (r != 0) return f.direction == DIRECTION_ASCENDING ? sign_of(r) : -sign_of(r);
  }
  return 0;
}

uint64_t key_prefix(const uint8_t *record, int64_t length) {
  if (!g_prefix) return 0;
  const FieldSpec &f = g_fields[0];
  // The prefix may not reach past the field or the end of the record. A negative n, for a record
  // that ends before the field, gives a prefix of 0 through the loop below.
  int64_t n = std::min<int64_t>({8, f.length, length - f.offset});
  if (n == 8) {
    uint64_t w;
    std::memcpy(&w, record + f.offset, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The first byte has to be the most significant for an integer comparison to agree with
    // memcmp, so a little-endian load is swapped.
    w = __builtin_bswap64(w);
#endif
    return w;
  }
  uint64_t p = 0;
  // Missing bytes count as 0: the 2-byte field "AB" gives 0x4142000000000000.
  for (int64_t i = 0; i < 8; ++i) p = p << 8 | (i < n ? record[f.offset + i] : 0);
  return p;
}

bool prefix_descending() { return g_prefix_descending; }
void count_sort_comparisons(uint64_t n) { g_stats.sort += static_cast<uint32_t>(n); }

// Valid only for different prefixes; equal ones would still get an order. With a = 1 and b = 2 the
// result is -1 ascending and 1 descending.
int prefix_order(uint64_t a, uint64_t b) { return (a < b) != g_prefix_descending ? -1 : 1; }

int compare_chunk_entries(const ChunkEntry *a, const ChunkEntry *b) {
  ++g_stats.sort;
  // Equal prefixes prove nothing about the rest of a longer first field or about later fields, so
  // the records are then compared in full.
  if (a->prefix != b->prefix) return prefix_order(a->prefix, b->prefix);
  int r = compare_records(g_chunk_base + a->offset, g_chunk_base + b->offset);
  if (r != 0) return r;
  // Offsets in the chunk follow arrival, which makes the order total for distinct entries and
  // keeps equal records in input order even under an unstable sort.
  return a->offset > b->offset ? 1 : -1;
}

void count_merge_comparison() { ++g_stats.merge; }

void report_compare_statistics() {
  if (!(trace_level & TRACE_COMPARE)) return;
  const struct {
    uint32_t count;
    const char *what;
  } lines[] = {{g_stats.sort, "sort"}, {g_stats.merge, "merge"}, {g_stats.sort + g_stats.merge, "total"}};
  for (const auto &l : lines) {
    trace_time_stamp();
    os_fprintf(output_stream(), "%10u %s comparisons\n", l.count, l.what);
  }
}

void reset_compare() {
  g_fields = nullptr;
  g_field_count = 0;
  g_chunk_base = nullptr;
  std::free(g_unicode);
  g_unicode = nullptr;
  g_unicode_units = 0;
  g_stats = {0, 0};
  std::free(g_records);
  g_records = nullptr;
  g_extent = 0;
  // Must go with the buffers: a held offset without its bytes would suppress the read into the
  // next allocation.
  g_held[0] = g_held[1] = -1;
  g_file = -1;
  g_read_failed = false;
  g_prefix = false;
  reset_record_format();
  g_encoding = -1;
  g_position = {0, 0};
}

CompareStatistics compare_statistics() { return g_stats; }

}  // namespace zaksort
