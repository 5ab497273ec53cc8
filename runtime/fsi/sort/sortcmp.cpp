// Sort key comparators: each orders two values of one key in the key's own
// storage form, in place; the fallback converts both to numbers.
#include <cstring>

#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/sortinfo.h"

// The comparators receive only two addresses and a key, so the collating table and the program's
// settings reach them through this pointer. It may be null: the collating comparator then compares
// plain bytes, and sort_cvt falls back to other settings.
SortInfo *Azaksm_current_sort = nullptr;

namespace {

// The conversion settings of the program that started the current sort.
const CvtInfo *sort_cvt() {
  // The sort's own program comes first, then the running settings, then the defaults, so the
  // result is never null.
  if (Azaksm_current_sort && Azaksm_current_sort->program) return &Azaksm_current_sort->program->cvt;
  const CvtInfo *c = cobexec::running_cvt();
  return c ? c : &Adefault_cvt;
}

// memcmp promises only the sign of its result, not its size. Reducing it to -1, 0 or 1 lets
// callers negate it for two negative values without overflow.
int sign_of(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// Packed and NCS: negative only for a low nibble 0xD.
bool packed_negative(unsigned char last) { return (last & 0x0F) == 0x0D; }

// Orders two values by their negative flags, or returns 2 when they agree.
int by_sign(bool neg_a, bool neg_b) {
  // The value 2 lies outside the results of a comparison, so callers can tell "same sign, go on"
  // from a decided order or a tie.
  if (neg_a && !neg_b) return -1;
  if (!neg_a && neg_b) return 1;
  return 2;
}

}  // namespace

extern "C" {

// The result may have any magnitude; callers must look at its sign only. The size has to be
// positive, which Azaksm_choose_compare sees to by giving no comparator otherwise.
int Azaksm_compare_memcmp(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  return std::memcmp(a, b, static_cast<size_t>(key->operand.size));
}

// Compares the weights from the map, not the bytes, so two different bytes with one weight tie and
// the next position decides.
int Azaksm_compare_alpha_collate(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  const unsigned char *map = Azaksm_current_sort ? Azaksm_current_sort->collating : nullptr;
  for (int64_t i = 0; i < key->operand.size; i++) {
    unsigned x = map ? map[a[i]] : a[i], y = map ? map[b[i]] : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The most significant byte is the last one, so the scan runs backwards. 256 is 00 01 and 255 is
// FF 00: at index 1, 01 against 00 already decides.
int Azaksm_compare_rmemcmp(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  for (int64_t i = key->operand.size - 1; i >= 0; i--)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Two's complement with the sign bit in the last byte. Once the signs agree the unsigned order is
// right for negatives too, so nothing is reversed: -1 (FF FF) stays above -2 (FE FF).
int Azaksm_compare_NNS(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  int s = by_sign(a[n - 1] & 0x80, b[n - 1] & 0x80);
  if (s != 2) return s;
  return Azaksm_compare_rmemcmp(a, b, key);
}

// As NNS, but the sign bit is in the first byte and memcmp runs in order of significance.
int Azaksm_compare_NBS(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  int s = by_sign(a[0] & 0x80, b[0] & 0x80);
  if (s != 2) return s;
  return std::memcmp(a, b, static_cast<size_t>(n));
}

// The last byte holds a digit above the sign nibble, so it is compared by its high nibble only,
// and sign nibbles C and F tie. For -150 (15 0D) and -60 (06 0D) memcmp finds 15 above 06, and the
// reversal for negatives gives -1.
int Azaksm_compare_NPS(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  bool na = packed_negative(a[n - 1]), nb = packed_negative(b[n - 1]);
  int s = by_sign(na, nb);
  if (s != 2) return s;
  int r = sign_of(std::memcmp(a, b, static_cast<size_t>(n - 1)));
  if (r == 0) {
    unsigned x = a[n - 1] >> 4, y = b[n - 1] >> 4;
    r = x == y ? 0 : (x < y ? -1 : 1);
  }
  return na ? -r : r;
}

// The last byte supplies the sign only; values that differ just in its high nibble compare equal.
// KeyPlan::put leaves that nibble out as well, and the two must stay in step.
int Azaksm_compare_NCS(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  bool na = packed_negative(a[n - 1]), nb = packed_negative(b[n - 1]);
  int s = by_sign(na, nb);
  if (s != 2) return s;
  int r = sign_of(std::memcmp(a, b, static_cast<size_t>(n - 1)));
  return na ? -r : r;
}

// Under CVT_LENIENT_DIGITS only the low four bits count, so 0x32 and 0xF2 are both digit 2. A
// length of 0 gives a tie, which lets the signed forms pass n - 1 for a one-byte key.
int Azaksm_compare_NSU_guts(const unsigned char *a, const unsigned char *b, int64_t length) {
  if (length <= 0) return 0;
  if (!(sort_cvt()->flags & CVT_LENIENT_DIGITS)) return std::memcmp(a, b, static_cast<size_t>(length));
  for (int64_t i = 0; i < length; i++) {
    unsigned x = a[i] & 0x0F, y = b[i] & 0x0F;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int Azaksm_compare_NSU(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  return Azaksm_compare_NSU_guts(a, b, key->operand.size);
}

int Azaksm_compare_NSS(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  // The sign is read from the low nibble: '-' is 0x2D and so negative, '+' is 0x2B and so not.
  bool na = (a[n - 1] & 0x0F) == 0x0D, nb = (b[n - 1] & 0x0F) == 0x0D;
  int s = by_sign(na, nb);
  if (s != 2) return s;
  int r = sign_of(Azaksm_compare_NSU_guts(a, b, n - 1));
  return na ? -r : r;
}

int Azaksm_compare_NSSL(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  bool na = (a[0] & 0x0F) == 0x0D, nb = (b[0] & 0x0F) == 0x0D;
  int s = by_sign(na, nb);
  if (s != 2) return s;
  int r = sign_of(Azaksm_compare_NSU_guts(a + 1, b + 1, n - 1));
  return na ? -r : r;
}

int Azaksm_compare_NIS(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  const CvtInfo *cvt = sort_cvt();
  // get_NIS_sign replaces the byte it is given with the plain digit, so it works on copies; the
  // record itself must stay as it is.
  unsigned char da = a[n - 1], db = b[n - 1];
  bool na = get_NIS_sign(&da, cvt) == SIGN_NEGATIVE, nb = get_NIS_sign(&db, cvt) == SIGN_NEGATIVE;
  int s = by_sign(na, nb);
  if (s != 2) return s;
  // The earlier digits are more significant and go first; the decoded last digit only breaks their
  // tie. For -12 and -09 the '1' beats the '0', and the reversal puts -12 below.
  int r = n > 1 ? sign_of(Azaksm_compare_NSU_guts(a, b, n - 1)) : 0;
  if (r == 0 && da != db) r = da < db ? -1 : 1;
  return na ? -r : r;
}

int Azaksm_compare_NISL(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  int64_t n = key->operand.size;
  if (n <= 0) return 0;
  const CvtInfo *cvt = sort_cvt();
  unsigned char da = a[0], db = b[0];
  bool na = get_NIS_sign(&da, cvt) == SIGN_NEGATIVE, nb = get_NIS_sign(&db, cvt) == SIGN_NEGATIVE;
  int s = by_sign(na, nb);
  if (s != 2) return s;
  // Here the byte with the sign is the most significant digit, so its decoded value is compared
  // before the rest.
  int r = da == db ? 0 : (da < db ? -1 : 1);
  if (r == 0 && n > 1) r = sign_of(Azaksm_compare_NSU_guts(a + 1, b + 1, n - 1));
  return na ? -r : r;
}

// Both interpreter operands serve as work space; the statement that runs the
// sort may hold values in them, so they are put back.
int Azaksm_compare_any_numeric(const unsigned char *a, const unsigned char *b, const SortKey *key) {
  OperandRecord saveA = opA, saveB = opB;
  const CvtInfo *cvt = cobexec::running_cvt();
  if (!cvt) cvt = &Adefault_cvt;
  // The first value goes into opB and the second into opA, the order in which cmp_num yields the
  // sign of a against b; exchanging them would turn the sort round.
  opB = key->operand;
  opB.address = const_cast<unsigned char *>(a);
  A_op_to_num(&opB, cvt);
  opA = key->operand;
  opA.address = const_cast<unsigned char *>(b);
  A_op_to_num(&opA, cvt);
  int r = cmp_num();
  opA = saveA;
  opB = saveB;
  return r;
}

// Returns null for a key without bytes, so callers must test for it and pass the key over.
SortCompare Azaksm_choose_compare(const SortKey *key, int has_collating, int ecn3194) {
  if (key->operand.size <= 0) return nullptr;
  int t = key->operand.type;
  if (!cobexec::is_numeric_type(t))
    return has_collating ? Azaksm_compare_alpha_collate : Azaksm_compare_memcmp;
  // By value, -0 equals +0, while the in-place signed comparators put -0 first, so this switch can
  // change the order of records.
  if (!ecn3194) return Azaksm_compare_any_numeric;
  switch (t) {
    case OP_PACKED_NOSIGN:
    case OP_NCU:
    case OP_NBU: return Azaksm_compare_memcmp;
    case OP_NNU: return Azaksm_compare_rmemcmp;
    case OP_NNS: return Azaksm_compare_NNS;
    case OP_NBS: return Azaksm_compare_NBS;
    case OP_NPS:
    case OP_NPP: return Azaksm_compare_NPS;
    case OP_NCS: return Azaksm_compare_NCS;
    case OP_NSU: return Azaksm_compare_NSU;
    case OP_NSS: return Azaksm_compare_NSS;
    case OP_NSS_LEADING: return Azaksm_compare_NSSL;
    case OP_NIS: return Azaksm_compare_NIS;
    case OP_NIS_LEADING: return Azaksm_compare_NISL;
    default: return Azaksm_compare_any_numeric;
  }
}

}  // extern "C"
