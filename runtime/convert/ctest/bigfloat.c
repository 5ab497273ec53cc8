/* The 128-bit float routines called from C through the public header, as a
 * C caller (an intrinsic function, a user's program) links them. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cobexec/bigfloat.h"

/* Counts failed checks of every group; main turns a count above zero into exit status 1. */
static int failures = 0;

/* A failed check is reported and the run goes on, so one run shows all failures. The do-while
   makes the macro a single statement, usable as the body of a loop without braces. */
#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

/* Builds a value from its bits: w0 holds the sign and the exponent with bias 16383, w1 the top of
   the fraction and w7 its lowest bits. make(0x3FFF, 0, 1) is therefore 1 + 2^-112. */
static BIGFLOAT make(uint16_t w0, uint16_t w1, uint16_t w7) {
  BIGFLOAT r;
  memset(&r, 0, sizeof r);
  r.w[0] = w0;
  r.w[1] = w1;
  r.w[7] = w7;
  return r;
}

/* Compares bits, so unlike compq it tells a zero with a sign bit from one without. */
static int same(BIGFLOAT a, BIGFLOAT b) { return memcmp(&a, &b, sizeof a) == 0; }
/* Looks at the exponent alone: all ones counts as NaN whatever the sign and fraction are. */
static int is_nan(BIGFLOAT a) { return (a.w[0] & 0x7FFF) == 0x7FFF; }
static int is_canonical_zero(BIGFLOAT a) { return same(a, make(0, 0, 0)); }

/* |a - b| at most one unit in the last place of b. */
static int within_one_unit(BIGFLOAT a, BIGFLOAT b) {
  /* Lowering the exponent by 112 gives the weight of the last fraction bit. For b = e the field
     0x4000 becomes 0x3F90, which is 2^-111. The exponent field of b must be above 112, or the
     subtraction wraps. */
  BIGFLOAT unit = make((uint16_t)((b.w[0] & 0x7FFF) - 112), 0, 0);
  return compq(fabsq(subq(a, b)), unit) <= 0;
}

/* Prints both strings on a mismatch, which CHECK could not show. */
static void check_text(BIGFLOAT a, const char *want) {
  char text[64];
  qtoa(a, text);
  if (strcmp(text, want) != 0) {
    fprintf(stderr, "qtoa: got \"%s\", want \"%s\"\n", text, want);
    ++failures;
  }
}

static void arithmetic(void) {
  const BIGFLOAT one = ltoq(1);
  /* 2^-113 and 2^-114: the rounding bit of an exactly 113-place shift. */
  CHECK(same(addq(one, make(16383 - 113, 0, 0)), make(0x3FFF, 0, 1)));
  /* 2^-113 is half of the last place of 1 and rounds up in the check above, while 2^-114 is a
     quarter and vanishes. */
  CHECK(same(addq(one, make(16383 - 114, 0, 0)), one));
  CHECK(same(subq(one, one), make(0, 0, 0)));
  CHECK(same(addq(ltoq(2), ltoq(3)), ltoq(5)));
  CHECK(same(subq(ltoq(2), ltoq(3)), ltoq(-1)));
  CHECK(same(mulq(ltoq(-6), ltoq(7)), ltoq(-42)));
  CHECK(same(divq(ltoq(42), ltoq(-6)), ltoq(-7)));
  CHECK(is_nan(divq(one, ltoq(0))));
  /* Zero divided by zero gives zero here, not NaN; a nonzero dividend over zero gives NaN. */
  CHECK(is_canonical_zero(divq(ltoq(0), ltoq(0))));
  /* Exponents summing beyond the range overflow; far below, zero. */
  CHECK(is_nan(mulq(make(0x7000, 0, 0), make(0x7000, 0, 0))));
  /* 0x0100 is an exponent of -16127, and twice that lies far below the smallest normal exponent,
     -16382. */
  CHECK(is_canonical_zero(mulq(make(0x0100, 0, 0), make(0x0100, 0, 0))));
  CHECK(is_nan(addq(BIGFLOAT_NANx, one)));
  CHECK(is_canonical_zero(minusq(make(0, 0, 0))));
  CHECK(is_canonical_zero(minusq(make(0x8000, 0, 0))));
  CHECK(compq(ltoq(-3), ltoq(2)) < 0 && compq(ltoq(2), ltoq(-3)) > 0);
  CHECK(compq(ltoq(-3), ltoq(-2)) < 0 && compq(ltoq(5), ltoq(5)) == 0);
  /* NaN takes part in the ordering and ranks above the largest 64-bit integer. */
  CHECK(compq(BIGFLOAT_NANx, ltoq(INT64_MAX)) > 0);
  /* A zero compares equal to any other zero, whatever its sign bit. */
  CHECK(compq(make(0x8000, 0, 0), make(0, 0, 0)) == 0);
  /* validq returns 0 for zero as well as for NaN, so it is no plain NaN test. */
  CHECK(validq(one) == 1 && validq(make(0, 0, 0)) == 0 && validq(BIGFLOAT_NANx) == 0);
  CHECK(same(incq(one), make(0x3FFF, 0, 1)));
  CHECK(same(fabsq(ltoq(-9)), ltoq(9)));
}

static void floors_and_integers(void) {
  CHECK(same(floorq(atoq("-2.5")), ltoq(-3)));
  CHECK(same(floorq(ltoq(-3)), ltoq(-3)));
  CHECK(same(floorq(atoq("2.75")), ltoq(2)));
  CHECK(is_canonical_zero(floorq(atoq("0.5"))));
  /* qtol cuts toward zero, giving -7, where floorq goes down, as -2.5 to -3 above. */
  CHECK(qtol(atoq("-7.9")) == -7);
  CHECK(qtol(ltoq((int64_t)1 << 40)) == 1099511627776LL);
  CHECK(qtol(BIGFLOAT_NANx) == 0);
  CHECK(qtol(atoq("0.99")) == 0);
  /* The most negative 64-bit integer is -2^63, held exactly. */
  CHECK(same(ltoq(INT64_MIN), make(0x8000 | (16383 + 63), 0, 0)));
  CHECK(qtol(ltoq(INT64_MIN)) == INT64_MIN);
  CHECK(qtol(ltoq(INT64_MAX)) == INT64_MAX);
  /* 3 x (7/3 - 2): the quotient's rounding shows in the last places. */
  CHECK(qtod(fmodq(ltoq(-7), ltoq(3))) == -1.0);
  /* -7 / 2 is exact in binary, so here the remainder can be compared bit for bit. It takes the
     sign of the dividend. */
  CHECK(same(fmodq(ltoq(-7), ltoq(2)), ltoq(-1)));
  CHECK(is_canonical_zero(fmodq(ltoq(7), ltoq(0))));
}

static void functions(void) {
  const BIGFLOAT one = ltoq(1);
  CHECK(is_nan(sqrtq(ltoq(-4))));
  CHECK(same(sqrtq(ltoq(4)), ltoq(2)));
  CHECK(same(sqrtq(ltoq(144)), ltoq(12)));
  CHECK(fabs(qtod(sqrtq(ltoq(2))) - 1.4142135623730951) < 1e-15);
  CHECK(within_one_unit(expq(one), BIGFLOAT_Ex));
  /* e^-200000 is far below the range and becomes zero; the opposite power overflows to NaN. */
  CHECK(is_canonical_zero(expq(ltoq(-200000))));
  CHECK(is_nan(expq(ltoq(200000))));
  /* Doubles next to 1 are more than 1e-30 away, so this bound demands that the result convert to
     exactly 1.0. */
  CHECK(fabs(qtod(logq(BIGFLOAT_Ex)) - 1.0) < 1e-30);
  CHECK(fabs(qtod(log10q(ltoq(1000))) - 3.0) < 1e-15);
  CHECK(is_nan(logq(ltoq(0))) && is_nan(logq(ltoq(-1))));
  CHECK(fabs(qtod(powq(ltoq(2), ltoq(10))) - 1024.0) < 1e-12);
  /* A fractional power goes through e^(y ln x) with a non-integer
   * exponent above 1 (the series after the whole part). */
  CHECK(fabs(qtod(powq(ltoq(2), atoq("2.5"))) - 5.656854249492380) < 1e-12);
  CHECK(fabs(qtod(expq(atoq("1.75"))) - 5.754602676005730) < 1e-12);
  CHECK(fabs(qtod(pow10q(ltoq(3))) - 1000.0) < 1e-12);
  CHECK(fabs(qtod(sinq(divq(BIGFLOAT_PIx, ltoq(6)))) - 0.5) < 1e-15);
  CHECK(fabs(qtod(cosq(divq(BIGFLOAT_PIx, ltoq(3)))) - 0.5) < 1e-15);
  CHECK(fabs(qtod(tanq(divq(BIGFLOAT_PIx, ltoq(4)))) - 1.0) < 1e-15);
  /* 100 radians is almost 16 full turns, so the argument has to be reduced first; the tolerance is
     wider than for the small angles. */
  CHECK(fabs(qtod(sinq(ltoq(100))) - sin(100.0)) < 1e-13);
  CHECK(fabs(qtod(asinq(atoq("0.5"))) * 6 - M_PI) < 1e-15);
  CHECK(fabs(qtod(acosq(atoq("0.5"))) * 3 - M_PI) < 1e-15);
  CHECK(fabs(qtod(atanq(one)) * 4 - M_PI) < 1e-15);
  CHECK(fabs(qtod(atanq(ltoq(-5))) - atan(-5.0)) < 1e-15);
  CHECK(is_nan(asinq(ltoq(2))));
}

static void conversions(void) {
  const double values[] = {1.0, -2.5, 0.1, 1e300, -1e-300, 123456789.125, 3.0e-308};
  size_t i;
  /* A double's 53 significant bits fit into 113, so the way there and back must return the very
     same value. */
  for (i = 0; i < sizeof values / sizeof values[0]; ++i) CHECK(qtod(dtoq(values[i])) == values[i]);
  CHECK(is_canonical_zero(dtoq(0.0)) && is_canonical_zero(dtoq(-0.0)));
  /* Infinity has no form of its own here: it turns into NaN, just as overflow does. */
  CHECK(is_nan(dtoq(INFINITY)) && is_nan(dtoq(NAN)));
  CHECK(qtod(BIGFLOAT_NANx) == 0.0);
  CHECK(same(atoq(" -12.5e1"), ltoq(-125)));
  /* Reading stops at the first character that cannot continue the number; text without any number,
     as below, gives zero. */
  CHECK(same(atoq("+42xyz"), ltoq(42)));
  CHECK(is_nan(atoq("1e99999")));
  CHECK(is_canonical_zero(atoq("abc")));
}

static void texts(void) {
  check_text(ltoq(1), "+1.0");
  check_text(atoq("123.45"), "+1.2345e+2");
  check_text(atoq("-0.5"), "-5.0e-1");
  /* The last digit stays 6, so the text is cut and not rounded. */
  check_text(divq(ltoq(2), ltoq(3)), "+6.6666666666666666666666666666666e-1");
  check_text(divq(ltoq(1), ltoq(100000)), "+1.0e-5");
  check_text(atoq("1e40"), "+1.0e+40");
  /* Zero has a blank where other numbers show their sign. */
  check_text(ltoq(0), " 0.0");
  check_text(BIGFLOAT_NANx, " ERROR OR OVERFLOW");
}

/* Integers are exact in 113 bits: sums of 62-bit values, products of
 * 32-bit values and the quotients back, over a fixed pseudo-random
 * sequence. */
static uint64_t next_random(uint64_t *state) {
  *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
  /* Dropping one bit leaves 63, so the result fits a signed 64-bit integer. */
  return *state >> 1;
}

/* The ranges keep the C arithmetic free of overflow: a and b stay below 2^61 in size, x below
   2^31, and y runs from 1 to 2^30, so it is never a zero divisor. The sign rules on i mix positive
   and negative operands. */
static void exact_integers(void) {
  uint64_t state = 38;
  int i;
  for (i = 0; i < 2000; ++i) {
    const int64_t a = (int64_t)(next_random(&state) >> 2) * (i % 2 ? -1 : 1);
    const int64_t b = (int64_t)(next_random(&state) >> 2) * (i % 3 ? 1 : -1);
    const int64_t x = (int64_t)(next_random(&state) >> 32) * (i % 5 ? 1 : -1);
    const int64_t y = (int64_t)(next_random(&state) >> 33) + 1;
    CHECK(same(addq(ltoq(a), ltoq(b)), ltoq(a + b)));
    CHECK(same(subq(ltoq(a), ltoq(b)), ltoq(a - b)));
    CHECK(same(mulq(ltoq(x), ltoq(y)), ltoq(x * y)));
    CHECK(same(divq(ltoq(x * y), ltoq(y)), ltoq(x)));
    /* A quotient that is not whole lies at least 1/y, or 2^-30, from the nearest integer, so
       rounding cannot carry it across. */
    CHECK(qtol(divq(ltoq(x), ltoq(y))) == x / y);
    CHECK(qtol(ltoq(a)) == a);
    CHECK((compq(ltoq(a), ltoq(b)) > 0) == (a > b) && (compq(ltoq(a), ltoq(b)) < 0) == (a < b));
    CHECK(same(sqrtq(ltoq(y * y)), ltoq(y)));
    /* C division cuts toward zero, so a negative remainder means one less: -7 / 2 gives -3 and the
       floor is -4. */
    CHECK(same(floorq(divq(ltoq(x), ltoq(y))), ltoq(x / y - ((x % y) < 0 ? 1 : 0))));
    CHECK(qtod(ltoq(x)) == (double)x);
  }
}

int main(void) {
  exact_integers();
  arithmetic();
  floors_and_integers();
  functions();
  conversions();
  texts();
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
