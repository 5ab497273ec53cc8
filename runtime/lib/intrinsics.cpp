// The intrinsic functions: FUNCTION x is a CALL of "$X" with the result
// item R as argument 0. A result of type 33 selects the 128-bit form; every
// other result the double form, stored raw, converted or as an integer.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "cobexec/bigfloat.h"
#include "cobexec/interp.h"
#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/calendar.h"
#include "kelmo/casemap.h"
#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "kelmo/message.h"
#include "kelmo/mpe.h"
#include "kelmo/national.h"
#include "kelmo/random.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/floatops.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/lib/routines.h"
#include "runtime/internal/msgtext.h"

namespace {

using Arg = ArgumentDescriptor;
// Amalloc and Afree get this as the source name of the median buffers.
constexpr const char *kTag = "runtime/stdlib.c";

// Codes outside these ranges, such as 15 to 22 and 34, count as text. The answer picks numeric or
// text comparison in the functions that accept both.
bool numeric_code(unsigned type) {
  return (type >= 1 && type <= 14) || type == 23 || (type >= 30 && type <= 33) ||
         (type >= 35 && type <= 39);
}
bool quad(const Arg *r) { return r->a_type == BigFloat; }
// Looks at the exponent bits alone, without the sign, so minus zero counts as zero, and so do
// values too small for a normal exponent.
bool is_zero(BIGFLOAT v) { return (v.w[0] & 0x7FFF) == 0; }
// An exponent of all ones marks infinity as well as NaN, so the checks that use this also catch
// overflow and the logarithm of zero.
bool is_nan(BIGFLOAT v) { return (v.w[0] & 0x7FFF) == 0x7FFF; }

// The count includes the result item at args[0], so a function of one argument asks for 2.
void need(const char *name, int argc, int count) {
  if (argc < count) Abad_param(name);
}

BIGFLOAT q_of(Arg *a) { return arg_to_bigfloat(a); }
// The arguments of the functions that take a floor or an integer part
// (INTEGER, INTEGER-PART, REM, MOD): read without the raise by one unit in
// the last place, which would take an exact -3 to a floor of -4 and a
// remainder of 7.25 by -2 to 1.2499...
BIGFLOAT q_exact(Arg *a) { return cobexec::arg_to_bigfloat_exact(a); }

// The double conversions keep opB, which the calling instruction may hold.
double d_of(Arg *a) {
  if (a->a_type == BigFloat) return qtod(arg_to_bigfloat(a));
  return Ac_double_param(a);
}

void put_q(Arg *r, BIGFLOAT v) {
  if (r->a_address && r->a_size >= 16) memcpy(r->a_address, &v, sizeof v);
}

// Wraps the double in a Float descriptor and lets the general converter store it in whatever type
// and scale R has.
void put_converted(Arg *r, double v) {
  // The converter may overwrite the global opB, which the calling instruction can still need, so
  // it is put back afterwards.
  const OperandRecord saved = opB;
  double value = v;
  ArgumentDescriptor t = {};
  t.a_address = reinterpret_cast<unsigned char *>(&value);
  t.a_size = 8;
  t.a_type = Float;
  t.a_digits = 22;
  t.a_scale = -1;
  AconvertData(r, &t, 0, cobexec::running_cvt());
  opB = saved;
}

// A raw result is the double's bytes; a result item too short for them
// receives the converted value rather than a write past its end.
void put_raw(Arg *r, double v) {
  if (r->a_address && r->a_size >= 8) {
    memcpy(r->a_address, &v, 8);
    return;
  }
  put_converted(r, v);
}

void put_native_int(Arg *r, int32_t v) {
  if (r->a_address && r->a_size >= 4) memcpy(r->a_address, &v, 4);
}

// Text results: n bytes at R, and the pending reference modification that
// makes the using instruction see just them.
void put_text(Arg *r, const unsigned char *bytes, int64_t n) {
  // The length is cut to R before the copy, and a negative one becomes 0. The copy must allow
  // overlap because callers also pass R's own bytes.
  if (n > r->a_size) n = r->a_size;
  if (n < 0) n = 0;
  if (n && r->a_address) memmove(r->a_address, bytes, static_cast<size_t>(n));
  // Set even for an empty result, so the using instruction sees zero bytes and not the full item.
  // Three bytes placed in a 10-byte R give a reference size of 3.
  Arca.refstart = 0;
  Arca.refsize = static_cast<int32_t>(n);
  Arca.elemsize = 1;
  Arca.refmod = 1;
}

// Unlike put_text, this sets no reference modification: the using instruction sees all of R, and
// bytes beyond n keep their old content.
void put_chars(Arg *r, const char *text, size_t n) {
  if (!r->a_address) return;
  if (static_cast<int64_t>(n) > r->a_size) n = static_cast<size_t>(r->a_size);
  memcpy(r->a_address, text, n);
}

const unsigned char *collating() {
  return this_pgm ? reinterpret_cast<const unsigned char *>(this_pgm->collating) : nullptr;
}

// Without a collating table bytes compare as signed, so those from 0x80 up rank below all ASCII
// characters: 0xE9 weighs -23.
int weight(unsigned char c, const unsigned char *table) {
  return table ? table[c] : static_cast<signed char>(c);
}

// Text ranking: the first differing weights decide, then the longer
// argument's rest against spaces.
int rank(const Arg *x, const Arg *y) {
  const unsigned char *table = collating();
  const int64_t nx = x->a_address ? x->a_size : 0, ny = y->a_address ? y->a_size : 0;
  const int64_t n = nx < ny ? nx : ny;
  for (int64_t i = 0; i < n; ++i) {
    const int a = weight(x->a_address[i], table), b = weight(y->a_address[i], table);
    if (a != b) return a < b ? -1 : 1;
  }
  const Arg *longer = nx > ny ? x : y;
  const int64_t nl = nx > ny ? nx : ny;
  // The space goes through the same table as the text. "AB" and "AB  " therefore rank equal, while
  // "AB" ranks below "ABC" in plain ASCII order because C outweighs a space.
  const int space = table ? table[' '] : ' ';
  for (int64_t i = n; i < nl; ++i) {
    const int w = weight(longer->a_address[i], table);
    if (w != space) {
      const int sign = w < space ? -1 : 1;
      // The sign was worked out for the longer argument, so it is turned round when that one is y.
      return longer == x ? sign : -sign;
    }
  }
  return 0;
}

// Index (1-based among the arguments) of the first extreme; want -1 for
// the minimum, 1 for the maximum.
int pick_text(int argc, Arg *args, int want) {
  // The search starts at 1 because args[0] is the result. A later argument must beat the best one
  // outright, so the first of equals wins: for 3, 7, 7 the maximum is at 2.
  int best = 1;
  for (int i = 2; i < argc; ++i)
    if (rank(&args[i], &args[best]) == want) best = i;
  return best;
}
int pick_quad(int argc, Arg *args, int want) {
  int best = 1;
  BIGFLOAT b = q_of(&args[1]);
  for (int i = 2; i < argc; ++i) {
    const BIGFLOAT v = q_of(&args[i]);
    const int c = compq(v, b);
    // An unordered or equal comparison leaves the current best in place, which gives ties to the
    // earlier argument as in pick_text.
    if ((want < 0 && c < 0) || (want > 0 && c > 0)) {
      best = i;
      b = v;
    }
  }
  return best;
}
// Returns the position and hands the value back through out, so that the caller need not convert
// the winner again.
int pick_double(int argc, Arg *args, int want, double *out) {
  int best = 1;
  double b = d_of(&args[1]);
  for (int i = 2; i < argc; ++i) {
    const double v = d_of(&args[i]);
    if ((want < 0 && v < b) || (want > 0 && v > b)) {
      best = i;
      b = v;
    }
  }
  *out = b;
  return best;
}

int extreme(const char *name, int argc, Arg *args, int want) {
  need(name, argc, 2);
  Arg *r = &args[0];
  // The result's type selects the 128-bit form first. After that the first argument's type alone
  // decides between numbers and text for the whole list.
  if (quad(r)) {
    put_q(r, q_of(&args[pick_quad(argc, args, want)]));
  } else if (numeric_code(args[1].a_type)) {
    double v;
    pick_double(argc, args, want, &v);
    put_raw(r, v);
  } else {
    const Arg &a = args[pick_text(argc, args, want)];
    put_text(r, a.a_address, a.a_size);
  }
  return 0;
}

int ord_extreme(const char *name, int argc, Arg *args, int want) {
  need(name, argc, 2);
  // Numbers are compared in 128 bits whatever type R has, so two values that would round to the
  // same double can still be told apart.
  const int at = numeric_code(args[1].a_type) ? pick_quad(argc, args, want) : pick_text(argc, args, want);
  Ac_int_to_arg(&args[0], at);
  return 0;
}

// The smallest and largest argument values in the double form; text
// arguments are picked by their ranking and read as numbers.
void double_bounds(int argc, Arg *args, double *lo, double *hi) {
  if (numeric_code(args[1].a_type)) {
    pick_double(argc, args, -1, lo);
    pick_double(argc, args, 1, hi);
  } else {
    *lo = d_of(&args[pick_text(argc, args, -1)]);
    *hi = d_of(&args[pick_text(argc, args, 1)]);
  }
}

using QFn = BIGFLOAT (*)(BIGFLOAT);
using DFn = double (*)(double);
// kRaw copies the double's 8 bytes into R when they fit, while kConverted sends the value through
// the general converter to R's own type.
enum Store { kRaw, kConverted };

int unary(const char *name, int argc, Arg *args, QFn qf, DFn df, Store store, bool nan_check) {
  need(name, argc, 2);
  Arg *r = &args[0];
  if (quad(r)) {
    const BIGFLOAT v = qf(q_of(&args[1]));
    // Applies to the 128-bit form. The square root of a negative number ends here, before anything
    // is stored in R.
    if (nan_check && is_nan(v)) Abad_param(name);
    put_q(r, v);
    return 0;
  }
  const double v = df(d_of(&args[1]));
  if (store == kRaw) put_raw(r, v); else put_converted(r, v);
  return 0;
}

// INTEGER and INTEGER-PART: the 128-bit form over the exact argument.
int floor_form(const char *name, int argc, Arg *args, QFn qf, DFn df) {
  need(name, argc, 2);
  Arg *r = &args[0];
  if (quad(r)) {
    put_q(r, qf(q_exact(&args[1])));
    return 0;
  }
  put_converted(r, df(d_of(&args[1])));
  return 0;
}

// Takes the floor of the magnitude and restores the sign, so -3.7 gives -3, where a plain floor
// gives -4.
double d_int_part(double x) { return x < 0 ? -floor(-x) : floor(x); }
BIGFLOAT q_int_part(BIGFLOAT x) {
  return compq(x, ltoq(0)) < 0 ? minusq(floorq(minusq(x))) : floorq(x);
}

BIGFLOAT q_sum(int argc, Arg *args) {
  // Starting from zero lets a list with no arguments sum to 0.
  BIGFLOAT s = ltoq(0);
  for (int i = 1; i < argc; ++i) s = addq(s, q_of(&args[i]));
  return s;
}
double d_sum(int argc, Arg *args) {
  double s = 0;
  for (int i = 1; i < argc; ++i) s += d_of(&args[i]);
  return s;
}

// 128-bit $MOD over the exact operands: no raise to take back (a lowered
// low fraction word would also spoil a 128-bit argument, which is never
// raised).
BIGFLOAT q_mod(const char *name, Arg *a1, Arg *a2) {
  // The divisor is checked before the division. The quotient is floored, so the remainder takes
  // the divisor's sign: -7 by 3 has quotient -3 and gives -7 + 9 = 2.
  const BIGFLOAT d = q_exact(a2);
  if (is_zero(d)) Abad_param(name);
  const BIGFLOAT a = q_exact(a1);
  const BIGFLOAT q = floorq(divq(a, d));
  return subq(a, mulq(q, d));
}

// December 31, 1600 is day 0 of the integer dates, which makes January 1, 1601 day 1. Conversions
// in both directions must use this same base.
long base_day() { return os_jul_date(16001231); }

void put_date_int(Arg *r, long value) { Ac_int_to_arg(r, static_cast<int>(value)); }
// The value 999999999 is the answer for a date refused under the HP rules; the program goes on
// running.
void put_invalid_date(Arg *r) {
  if (quad(r)) put_q(r, ltoq(999999999));
  else put_converted(r, 999999999.0);
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int case_copy(const char *name, int argc, Arg *args, signed char (*map)(int)) {
  need(name, argc, 2);
  Arg *r = &args[0];
  const Arg &a = args[1];
  int64_t n = a.a_address ? a.a_size : 0;
  if (n > r->a_size) n = r->a_size;
  if (n > 0 && r->a_address) {
    memmove(r->a_address, a.a_address, static_cast<size_t>(n));
    // The mapping works on the copy in R, so the source keeps its case unless the two share
    // storage. Bytes from 0x80 up reach the map as negative numbers.
    for (int64_t i = 0; i < n; ++i) r->a_address[i] = static_cast<unsigned char>(map(static_cast<signed char>(r->a_address[i])));
  }
  put_text(r, r->a_address, n);
  return 0;
}

// One generator serves the whole run: Ai_random creates or replaces it and Ai_random_stop releases
// it. Null means that none has been seeded yet.
RngState *g_random = nullptr;

// Character class of the HP date checks.
bool hp_compatible() { return hp3000cobol != 0; }

int reencode(int argc, Arg *args, bool to_national) {
  // A wrong argument count returns 1 to the caller here and does not go through Abad_param.
  if (argc != 2 && argc != 3) return 1;
  const char *what = to_national ? "NATIONAL-OF" : "DISPLAY-OF";
  // Without the ICU libraries no conversion is possible. The error procedures get their message
  // first, then the run stops with 255.
  if (!AicuIsLoaded()) {
    char text[A_MESSAGE_BUFFER];
    cobexec::fill_message(text, message_get(2029, 0, "Using %1 requires ICU libraries.\n"), what);
    call_error_procedures_2551("%s", text);
    os_stop(255);
  }
  Arg *r = &args[0];
  Arg *a = &args[1];
  const int program_kind = cobexec::running_cvt()->encoding;
  EncodedText source = {a->a_address, static_cast<int>(a->a_size), program_kind};
  EncodedText dest = {r->a_address, static_cast<int>(r->a_size), A_ENC_ASCII};
  if (to_national) {
    // The type code is held to the table's range before it is used as an index; a code beyond it
    // takes entry 0. The mapped type then decides whether the source is read in the program's
    // encoding or as ASCII.
    const unsigned internal = Atype_unmap[a->a_type < EXTERNAL_TYPE_COUNT ? a->a_type : 0];
    source.kind = (internal >= 32 && internal <= 38 && internal != 35) ? program_kind : A_ENC_ASCII;
    dest.kind = program_kind;
  } else {
    const unsigned internal = Atype_unmap[r->a_type < EXTERNAL_TYPE_COUNT ? r->a_type : 0];
    if (internal == 36) dest.kind = A_ENC_WIDE;
    // National characters take 4 bytes each, as in Ai_length. When R is as large as the source,
    // only a quarter of it is offered for the result: 40 bytes of source give 10.
    if (r->a_size == a->a_size) dest.length = static_cast<int>(r->a_size / 4);
  }
  // A code page by name: the alphanumeric encoding for this conversion.
  char saved_cnv[64] = "";
  bool switched = false;
  if (argc == 3) {
    Arg *cp = &args[2];
    if (!numeric_code(cp->a_type)) {
      // The name is at most 4 characters, and the fifth byte stays zero to end the string.
      char page[5] = {};
      const int64_t n = cp->a_size < 4 ? cp->a_size : 4;
      if (n > 0 && cp->a_address) memcpy(page, cp->a_address, static_cast<size_t>(n));
      // The current converter's name is copied before the switch so that it can be selected again
      // after the conversion.
      if (const char *now = AicuGetCnv(0)) snprintf(saved_cnv, sizeof saved_cnv, "%s", now);
      switched = AicuSetCnv(page) != 0;
    }
    // A code page number has no converter name to select: the conversion
    // uses the alphanumeric encoding in force.
  }
  // Errors are cleared first, so that the one read after the conversion belongs to this call.
  AicuInitError();
  Areencode_string(&dest, &source, A_REENCODE_PAD_SPACE);
  // The converter is shared state. Left switched, it would also change how later conversions read
  // alphanumeric text.
  if (switched && saved_cnv[0]) AicuSetCnv(saved_cnv);
  const char *error = nullptr;
  // The condition's table value, not its key, names the declarative to perform.
  if (AicuGetError(&error) && error && strcmp(error, "U_ZERO_ERROR") != 0) Araise_exception_condition(108);
  return 0;
}

}  // namespace

// ---- Numeric functions ----
int Ai_abs(const char *name, int argc, Arg *args, int) {
  return unary(name, argc, args, fabsq, fabs, kConverted, false);
}
int Ai_acos(const char *name, int argc, Arg *args, int) {
  return unary(name, argc, args, acosq, acos, kRaw, true);
}
int Ai_asin(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  // The double form tests the range itself before the call. The 128-bit form relies on the NaN
  // check in unary.
  if (!quad(&args[0])) {
    const double x = d_of(&args[1]);
    if (x < -1 || x > 1) Abad_param(name);
  }
  return unary(name, argc, args, asinq, asin, kRaw, true);
}
int Ai_atan(const char *name, int argc, Arg *args, int) { return unary(name, argc, args, atanq, atan, kRaw, false); }
int Ai_cos(const char *name, int argc, Arg *args, int) { return unary(name, argc, args, cosq, cos, kRaw, false); }
int Ai_sin(const char *name, int argc, Arg *args, int) { return unary(name, argc, args, sinq, sin, kRaw, false); }
int Ai_tan(const char *name, int argc, Arg *args, int) { return unary(name, argc, args, tanq, tan, kRaw, false); }
int Ai_sqrt(const char *name, int argc, Arg *args, int) { return unary(name, argc, args, sqrtq, sqrt, kRaw, true); }
int Ai_log(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  // Zero and negative arguments are refused before the double logarithm is taken. The 128-bit form
  // is judged by its result, where both NaN and infinity count as bad.
  if (!quad(&args[0]) && d_of(&args[1]) <= 0) Abad_param(name);
  return unary(name, argc, args, logq, log, kConverted, true);
}
int Ai_log10(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  if (!quad(&args[0]) && d_of(&args[1]) <= 0) Abad_param(name);
  return unary(name, argc, args, log10q, log10, kConverted, true);
}
int Ai_integer(const char *name, int argc, Arg *args, int) {
  // Rounds down, so -3.5 gives -4; INTEGER-PART below drops the fraction and gives -3.
  return floor_form(name, argc, args, floorq, floor);
}
int Ai_integer_part(const char *name, int argc, Arg *args, int) {
  return floor_form(name, argc, args, q_int_part, d_int_part);
}

int Ai_max(const char *name, int argc, Arg *args, int) { return extreme(name, argc, args, 1); }
int Ai_min(const char *name, int argc, Arg *args, int) { return extreme(name, argc, args, -1); }
int Ai_ord_max(const char *name, int argc, Arg *args, int) { return ord_extreme(name, argc, args, 1); }
int Ai_ord_min(const char *name, int argc, Arg *args, int) { return ord_extreme(name, argc, args, -1); }

int Ai_range(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  Arg *r = &args[0];
  if (quad(r)) {
    // The lists are searched twice, once for each end, and the difference is taken in 128 bits.
    put_q(r, subq(q_of(&args[pick_quad(argc, args, 1)]), q_of(&args[pick_quad(argc, args, -1)])));
    return 0;
  }
  double lo, hi;
  double_bounds(argc, args, &lo, &hi);
  // Numeric arguments give a raw double in R, while text arguments read as numbers give a
  // converted result.
  if (numeric_code(args[1].a_type)) put_raw(r, hi - lo);
  else put_converted(r, hi - lo);
  return 0;
}

int Ai_midrange(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  Arg *r = &args[0];
  if (quad(r)) {
    const BIGFLOAT lo = q_of(&args[pick_quad(argc, args, -1)]);
    const BIGFLOAT hi = q_of(&args[pick_quad(argc, args, 1)]);
    put_q(r, divq(addq(lo, hi), ltoq(2)));
    return 0;
  }
  double lo, hi;
  double_bounds(argc, args, &lo, &hi);
  // The mean of the two extremes, not of the list: for 2, 3 and 9 it is 5.5.
  put_converted(r, (lo + hi) * 0.5);
  return 0;
}

// No minimum count is asked for, so a call with just the result item stores 0.
int Ai_sum(const char *, int argc, Arg *args, int) {
  if (quad(&args[0])) put_q(&args[0], q_sum(argc, args));
  else put_converted(&args[0], d_sum(argc, args));
  return 0;
}

int Ai_mean(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  // The divisor leaves out the result item. The count check above keeps it at 1 or more.
  if (quad(&args[0])) put_q(&args[0], divq(q_sum(argc, args), ltoq(argc - 1)));
  else put_converted(&args[0], d_sum(argc, args) / (argc - 1));
  return 0;
}

int Ai_median(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  const int count = argc - 1;
  Arg *r = &args[0];
  if (quad(r)) {
    // Sorting needs a copy, since the arguments are separate items that must keep their order and
    // values.
    auto *list = static_cast<BIGFLOAT *>(Amalloc(static_cast<unsigned>(count * sizeof(BIGFLOAT)), 0, kTag,
                                                 __LINE__, "Ai_median buffer", nullptr));
    if (!list) Abad_param(name);
    for (int i = 0; i < count; ++i) list[i] = q_of(&args[i + 1]);
    qsort(list, static_cast<size_t>(count), sizeof *list, [](const void *a, const void *b) {
      return compq(*static_cast<const BIGFLOAT *>(a), *static_cast<const BIGFLOAT *>(b));
    });
    // With 5 values the middle is list[2]; with 4 it is the mean of list[1] and list[2]. The value
    // is taken out before the buffer is freed.
    const BIGFLOAT m = count % 2 ? list[count / 2]
                                 : divq(addq(list[count / 2 - 1], list[count / 2]), ltoq(2));
    Afree(list, kTag, __LINE__, nullptr);
    put_q(r, m);
    return 0;
  }
  auto *list = static_cast<double *>(
      Amalloc(static_cast<unsigned>(count * sizeof(double)), 0, kTag, __LINE__, "Ai_median buffer", nullptr));
  if (!list) Abad_param(name);
  for (int i = 0; i < count; ++i) list[i] = d_of(&args[i + 1]);
  qsort(list, static_cast<size_t>(count), sizeof *list, [](const void *a, const void *b) {
    const double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    // Compares rather than subtracts, because a difference such as 0.25 would turn into 0 as an
    // int and make unequal values look equal.
    return x > y ? 1 : x < y ? -1 : 0;
  });
  const double m = count % 2 ? list[count / 2] : (list[count / 2 - 1] + list[count / 2]) / 2;
  Afree(list, kTag, __LINE__, nullptr);
  put_converted(r, m);
  return 0;
}

namespace {
// The population standard deviation in the double form, from the mean as
// R holds it.
double d_deviation(int argc, Arg *args) {
  Arg *r = &args[0];
  // R serves as scratch space: the mean is stored there and read back, so the squares below use it
  // with the precision R can hold. The caller then overwrites R with the final result.
  put_converted(r, d_sum(argc, args) / (argc - 1));
  const double m = d_of(r);
  double s = 0;
  for (int i = 1; i < argc; ++i) {
    const double d = d_of(&args[i]) - m;
    s += d * d;
  }
  return fabs(sqrt(s / (argc - 1)));
}
// Works in one pass as the mean of the squares less the square of the mean: 2 and 4 give 20 / 2 -
// 3 * 3 = 1.
BIGFLOAT q_variance(int argc, Arg *args) {
  BIGFLOAT sum = ltoq(0), squares = ltoq(0);
  for (int i = 1; i < argc; ++i) {
    const BIGFLOAT v = q_of(&args[i]);
    sum = addq(sum, v);
    squares = addq(squares, mulq(v, v));
  }
  const BIGFLOAT n = ltoq(argc - 1);
  const BIGFLOAT mean = divq(sum, n);
  return subq(divq(squares, n), mulq(mean, mean));
}
}  // namespace

int Ai_standard_deviation(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  Arg *r = &args[0];
  // A single value has no spread, so the double form stores 0 without going through d_deviation.
  if (quad(r)) put_q(r, sqrtq(q_variance(argc, args)));
  else put_converted(r, argc == 2 ? 0.0 : d_deviation(argc, args));
  return 0;
}

int Ai_variance(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  Arg *r = &args[0];
  if (quad(r)) {
    put_q(r, q_variance(argc, args));
  } else if (argc == 2) {
    put_converted(r, 0.0);
  } else {
    // The deviation is stored in R, read back and squared, so the variance follows from the
    // deviation at R's precision.
    put_converted(r, d_deviation(argc, args));
    const double s = d_of(r);
    put_converted(r, s * s);
  }
  return 0;
}

int Ai_rem(const char *name, int argc, Arg *args, int) {
  need(name, argc, 3);
  Arg *r = &args[0];
  if (quad(r)) {
    const BIGFLOAT a = q_exact(&args[1]), b = q_exact(&args[2]);
    if (is_zero(b)) Abad_param(name);
    const BIGFLOAT q = divq(a, b);
    // The quotient is cut toward zero, so the result has the dividend's sign: 7.25 by -2 has
    // quotient -3 and leaves 1.25. For -7 by 3 this gives -1, where MOD gives 2.
    const BIGFLOAT t = compq(q, ltoq(0)) >= 0 ? floorq(q) : minusq(floorq(minusq(q)));
    put_q(r, subq(a, mulq(t, b)));
    return 0;
  }
  const double b = d_of(&args[2]);
  if (b == 0) Abad_param(name);
  const double a = d_of(&args[1]);
  put_converted(r, a - trunc(a / b) * b);
  return 0;
}

int Ai_mod(const char *name, int argc, Arg *args, int) {
  need(name, argc, 3);
  Arg *r = &args[0];
  if (quad(r)) {
    put_q(r, q_mod(name, &args[1], &args[2]));
    return 0;
  }
  // A dividend declared with 9 digits or more takes the 128-bit path even for a smaller result
  // type; shorter ones use the integer path below.
  if (args[1].a_digits > 8) {
    const int64_t v = qtol(q_mod(name, &args[1], &args[2]));
    Ac_int_to_arg(r, static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
    return 0;
  }
  const int b = Ac_arg_to_int(&args[2]);
  if (b == 0) Abad_param(name);
  const int c = Ac_arg_to_int(&args[1]);
  // The floor matches q_mod: -7 by 3 gives -3, not -2. The product on the next line is formed in
  // 64 bits so that it cannot overflow an int.
  const int q = static_cast<int>(floor(static_cast<double>(c) / b));
  Ac_int_to_arg(r, static_cast<int>(static_cast<int64_t>(c) - static_cast<int64_t>(b) * q));
  return 0;
}

int Ai_factorial(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  Arg *r = &args[0];
  const int k = Ac_arg_to_int(&args[1]);
  if (quad(r)) {
    if (k < 0) Abad_param(name);
    BIGFLOAT p = ltoq(1);
    for (int i = 2; i <= k; ++i) {
      // Checked before each further step, so a huge argument stops soon after the product
      // overflows to infinity and does not run through the remaining factors.
      if (is_nan(p)) Abad_param(name);
      p = mulq(p, ltoq(i));
    }
    put_q(r, p);
    return 0;
  }
  // 170 is the largest argument whose factorial still fits a double. For 0 and 1 the loop does not
  // run and the result is 1.
  if (k < 0 || k > 170) Abad_param(name);
  double p = 1;
  for (int i = k; i >= 2; --i) p *= i;
  put_converted(r, p);
  return 0;
}

int Ai_annuity(const char *name, int argc, Arg *args, int) {
  need(name, argc, 3);
  Arg *r = &args[0];
  const int k = Ac_arg_to_int(&args[2]);
  if (quad(r)) {
    const BIGFLOAT rate = q_of(&args[1]);
    if (k <= 0 || compq(rate, ltoq(0)) < 0) Abad_param(name);
    // At rate 0 the formula would divide zero by zero, so the payment is simply 1 / k: four
    // periods give 0.25.
    if (is_zero(rate)) {
      put_q(r, divq(ltoq(1), ltoq(k)));
    } else {
      // The payment is rate / (1 - (1 + rate)^-k). A rate of 0.1 over 2 periods gives 0.1 /
      // 0.173554, about 0.57619.
      const BIGFLOAT f = powq(addq(ltoq(1), rate), ltoq(-k));
      put_q(r, divq(rate, subq(ltoq(1), f)));
    }
    return 0;
  }
  if (k <= 0) Abad_param(name);
  const double rate = d_of(&args[1]);
  put_converted(r, rate != 0 ? rate / (1 - pow(1 + rate, -k)) : 1.0 / k);
  return 0;
}

int Ai_present_value(const char *name, int argc, Arg *args, int) {
  need(name, argc, 3);
  Arg *r = &args[0];
  if (quad(r)) {
    const BIGFLOAT base = addq(ltoq(1), q_of(&args[1]));
    if (compq(base, ltoq(0)) < 0) Abad_param(name);
    const BIGFLOAT d = divq(ltoq(1), base);
    // The power starts at one discount, not at 1, because the first amount is due after one
    // period.
    BIGFLOAT power = d, sum = ltoq(0);
    for (int i = 2; i < argc; ++i) {
      sum = addq(sum, mulq(q_of(&args[i]), power));
      power = mulq(power, d);
    }
    put_q(r, sum);
    return 0;
  }
  const double rate = d_of(&args[1]);
  if (rate < -1) Abad_param(name);
  double sum = 0;
  // The first amount is args[2], so the exponent i - 1 starts at 1. At rate 0.1 the amounts 110
  // and 121 are each worth 100 now, 200 in all.
  for (int i = 2; i < argc; ++i) sum += d_of(&args[i]) / pow(1 + rate, i - 1);
  put_converted(r, sum);
  return 0;
}

int Ai_random(const char *name, int argc, Arg *args, int) {
  need(name, argc, 1);
  if (argc > 1) {
    // A seed argument replaces the running generator, so the sequence starts afresh. Without one,
    // the existing generator goes on, and a new one is seeded just for the first call.
    const unsigned seed = static_cast<unsigned>(Ac_arg_to_int(&args[1]));
    RNGfree(g_random);
    g_random = RNGseed(seed);
  } else if (!g_random) {
    g_random = RNGseed(Agood_seed());
  }
  if (!g_random) return 1;
  const long v = RNGnext(g_random);
  // Both forms scale the generator's integer by 2 to the power 30: a draw of 536870912 becomes
  // 0.5.
  if (quad(&args[0])) put_q(&args[0], divq(ltoq(v), ltoq(int64_t{1} << 30)));
  else put_raw(&args[0], fabs(static_cast<double>(v) * ldexp(1.0, -30)));
  return 0;
}

void Ai_random_stop(void) {
  RNGfree(g_random);
  // Clearing the pointer makes a later Ai_random seed a new generator and not use the freed one.
  g_random = nullptr;
}

// "$NUMVAL" and "$NUMVAL-C": the general converter's text parsing, or in
// the 128-bit form a scan of at most 31 digits.
int Ai_numval(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  Arg *r = &args[0];
  Arg *a = &args[1];
  if (!quad(r)) {
    const OperandRecord saved = opB;
    AconvertData(r, a, 0, cobexec::running_cvt());
    opB = saved;
    return 0;
  }
  const bool currency_form = strcmp(name, "$NUMVAL-C") == 0;
  const CvtInfo *cvt = cobexec::running_cvt();
  // The program's own decimal point goes first, then the converter's, then a period.
  int point = Adecimal_point ? Adecimal_point : cvt->decimalPoint;
  if (!point) point = '.';
  int grouping = cvt->grouping;
  // Grouping must differ from the point, or the point would be skipped as a separator. When unset
  // or equal, it becomes the other one of period and comma.
  if (!grouping || grouping == point) grouping = point == ',' ? '.' : ',';
  const unsigned char currency = Acurrency ? Acurrency : '$';
  const Arg *symbols = currency_form && argc > 2 ? &args[2] : nullptr;
  const unsigned char *p = a->a_address;
  const int64_t n = p ? a->a_size : 0;
  BIGFLOAT value = ltoq(0);
  const BIGFLOAT ten = ltoq(10);
  bool negative = false, seen_point = false;
  int digits = 0, fraction = 0;
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    // Currency characters are skipped only before the first digit. When a symbol item is given,
    // each of its bytes is skipped on its own, in any order, and the default sign is no longer
    // looked for.
    if (currency_form && digits == 0) {
      bool skip = false;
      if (symbols) {
        for (int64_t k = 0; symbols->a_address && k < symbols->a_size; ++k)
          if (symbols->a_address[k] == c) skip = true;
      } else {
        skip = c == currency;
      }
      if (skip) continue;
    }
    // Separators are dropped up to the decimal point: "1,234.5" collects the digits 12345 with one
    // fraction digit, which gives 1234.5.
    if (!seen_point && c == grouping) continue;
    // CR and DB mark a negative amount and need both capital letters. The length test keeps the
    // look at the next byte inside the item.
    if (i + 1 < n && ((c == 'C' && p[i + 1] == 'R') || (c == 'D' && p[i + 1] == 'B'))) {
      negative = true;
      ++i;
      continue;
    }
    if (c == point) {
      seen_point = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      if (digits < 31) {
        value = addq(mulq(value, ten), ltoq(c - '0'));
        ++digits;
        if (seen_point) ++fraction;
      }
      continue;
    }
    // A minus sign counts before or after the digits. What is left, such as spaces and a plus
    // sign, is passed over without an error.
    if (c == '-') negative = true;
  }
  // The digits were gathered as a whole number, so one division by ten per fraction digit puts the
  // point back: 125 with two such digits becomes 1.25.
  for (int i = 0; i < fraction; ++i) value = divq(value, ten);
  if (negative) value = minusq(value);
  put_q(r, value);
  return 0;
}

// ---- Dates ----
int Ai_integer_of_date(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  const long d = Ac_arg_to_int(&args[1]);
  // Under the HP rules a date before 1601 or one that does not exist stores the marker value and
  // ends here. Otherwise the date goes straight into the day arithmetic.
  if (hp_compatible() && !(d > 16009999 && AValidDate(d))) {
    put_invalid_date(&args[0]);
    return 0;
  }
  put_date_int(&args[0], os_jul_date(d) - base_day());
  return 0;
}

int Ai_integer_of_day(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  const long v = Ac_arg_to_int(&args[1]);
  const long y = v / 1000;
  // The argument is the year times 1000 plus the day of the year, and j lies one day past the date
  // meant. For 1601001 the final subtraction of base and 1 gives 1.
  const long j = os_jul_date(y * 10000 + 101) + v % 1000;
  if (hp_compatible()) {
    DateTimeRecord d = {};
    AJulianToDTR(&d, j - 1);
    // The day is turned back into a date and must fall in the same year. Day 366 of 2023 lands on
    // January 1, 2024 and is refused, as is day 0.
    if (y <= 1600 || d.year != y) {
      put_invalid_date(&args[0]);
      return 0;
    }
  }
  put_date_int(&args[0], j - base_day() - 1);
  return 0;
}

int Ai_date_of_integer(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  DateTimeRecord d = {};
  // Undoes INTEGER-OF-DATE by adding the same base: day 1 comes back as 16010101.
  AJulianToDTR(&d, Ac_arg_to_int(&args[1]) + base_day());
  put_date_int(&args[0], d.year * 10000L + d.month * 100L + d.day);
  return 0;
}

int Ai_day_of_integer(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  DateTimeRecord d = {};
  AJulianToDTR(&d, Ac_arg_to_int(&args[1]) + base_day());
  // AGetDays is not given the year, so the leap day is added here for dates after February. March
  // 1, 2024 is day 60 + 1, stored as 2024061.
  const int day = AGetDays(d.month, d.day) + (leap(d.year) && d.month > 2 ? 1 : 0);
  put_date_int(&args[0], d.year * 1000L + day);
  return 0;
}

int Ai_current_date(const char *name, int argc, Arg *args, int) {
  need(name, argc, 1);
  char text[40];
  // Twenty-one characters: 8 for the date, 8 for the time down to hundredths, and five fixed zeros
  // where a time zone offset would stand. The remainders keep each number within its 8 digits.
  snprintf(text, sizeof text, "%08ld%08ld00000", os_date() % 100000000L, os_time() % 100000000L);
  put_chars(&args[0], text, 21);
  return 0;
}

int Ai_when_compiled(const char *name, int argc, Arg *args, int) {
  need(name, argc, 1);
  // With no running program the time stamp is 0, the start of the Unix epoch, shown in local time
  // like any other.
  const time_t when = this_pgm ? static_cast<time_t>(this_pgm->compiled) : 0;
  struct tm t;
  localtime_r(&when, &t);
  char text[64];
  // Fourteen digits of date and time and five zeros make up the 19 characters copied into R.
  snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00000", (t.tm_year + 1900) % 10000, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
  put_chars(&args[0], text, 19);
  return 0;
}

int Ai_hp_current_date(const char *name, int argc, Arg *args, int) {
  need(name, argc, 1);
  const long d = os_date();
  const int y = static_cast<int>(d / 10000 % 100), m = static_cast<int>(d / 100 % 100), day = static_cast<int>(d % 100);
  char text[16];
  // The CURRENT_DATE setting puts the day before the month; without it the month comes first. The
  // year has two digits in both.
  if (ACGetValueBool("CURRENT_DATE", 0)) snprintf(text, sizeof text, "%02d/%02d/%02d", day, m, y);
  else snprintf(text, sizeof text, "%02d/%02d/%02d", m, day, y);
  put_chars(&args[0], text, 8);
  return 0;
}

int Ai_hp_time_of_day(const char *name, int argc, Arg *args, int) {
  need(name, argc, 1);
  const long t = os_time();
  // The time arrives as hours, minutes, seconds and hundredths in one number: 13450678 splits into
  // 13, 45 and 06, and the hundredths are dropped.
  const int h = static_cast<int>(t / 1000000 % 100), m = static_cast<int>(t / 10000 % 100),
            s = static_cast<int>(t / 100 % 100);
  char text[16];
  // A result item of exactly 6 bytes has no room for colons and gets the bare digits.
  if (args[0].a_size == 6) snprintf(text, sizeof text, "%02d%02d%02d", h, m, s);
  else snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  put_chars(&args[0], text, strlen(text));
  return 0;
}

// ---- Text ----
int Ai_upper_case(const char *name, int argc, Arg *args, int) { return case_copy(name, argc, args, Aupper_ch); }
int Ai_lower_case(const char *name, int argc, Arg *args, int) { return case_copy(name, argc, args, Alower_ch); }

int Ai_reverse(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  Arg *r = &args[0];
  const Arg &a = args[1];
  int64_t n = a.a_address ? a.a_size : 0;
  if (n > r->a_size) n = r->a_size;
  if (n > 0 && r->a_address) {
    memmove(r->a_address, a.a_address, static_cast<size_t>(n));
    // The bytes are swapped in R after the copy. If R is shorter than the argument, just the part
    // that fits is reversed: "ABCD" in 3 bytes gives "CBA".
    for (int64_t i = 0, j = n - 1; i < j; ++i, --j) {
      const unsigned char c = r->a_address[i];
      r->a_address[i] = r->a_address[j];
      r->a_address[j] = c;
    }
  }
  put_text(r, r->a_address, n);
  return 0;
}

int Ai_length(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  const Arg &a = args[1];
  // Types 35 to 45 are counted in characters of 4 bytes, so an item of 40 bytes has length 10.
  // Other types report their size in bytes.
  const int64_t n = a.a_type >= 35 && a.a_type <= 45 ? a.a_size / 4 : a.a_size;
  put_native_int(&args[0], static_cast<int32_t>(n));
  return 0;
}

int Ai_ord(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  const Arg &a = args[1];
  if (!a.a_address || a.a_size < 1) Abad_param(name);
  const unsigned char *table = collating();
  const unsigned char c = a.a_address[0];
  // Positions count from 1: without a collating table "A", byte 65, gives 66. With a table the
  // character's weight takes the place of its byte value.
  put_native_int(&args[0], (table ? table[c] : c) + 1);
  return 0;
}

int Ai_char(const char *name, int argc, Arg *args, int) {
  need(name, argc, 2);
  // Undoes ORD by taking 1 off the position: 66 gives byte 65, "A". The cast keeps the low 8 bits.
  const unsigned char b = static_cast<unsigned char>(Ac_arg_to_int(&args[1]) - 1);
  unsigned char c = b;
  if (const unsigned char *table = collating()) {
    c = 0;
    // The table maps a byte to its weight, so the way back is a search. If several bytes share the
    // weight the lowest one wins, and if none has it the result is a zero byte.
    for (int i = 0; i < 256; ++i)
      if (table[i] == b) {
        c = static_cast<unsigned char>(i);
        break;
      }
  }
  if (args[0].a_address && args[0].a_size >= 1) args[0].a_address[0] = c;
  return 0;
}

int Ai_display_of(const char *, int argc, Arg *args, int) { return reencode(argc, args, false); }
int Ai_national_of(const char *, int argc, Arg *args, int) { return reencode(argc, args, true); }
