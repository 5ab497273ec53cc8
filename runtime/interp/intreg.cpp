// The integer work registers: loads and stores by the item's storage type,
// the register operations with their operation words, the operations with
// a signed 8-bit constant, and the zero-divisor handling of A_CHECKDIV.
#include "runtime/interp/intreg.h"

#include <cstdint>
#include <type_traits>

#include "cobexec/interp.h"
#include "cobexec/runtime.h"
#include "kelmo/message.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/program.h"

namespace cobexec::intreg {
namespace {

// Fallback wording handed to message_get together with number 1850; the result is printed through
// a "%s" format, so a percent sign in the message text can't be taken as a conversion.
constexpr const char *kText1850 = "Attempt to divide by zero";

// The unsigned destination types: a negative register is stored as its
// absolute value unless the register is marked unsigned.
bool unsigned_destination(int t) {
  // load() reads OP_NPP with the same routine as the signed OP_NPS; the distinction matters just
  // for storing, where OP_NPP takes a magnitude.
  return t == OP_NSU || t == OP_NNU || t == OP_NCU || t == OP_NBU || t == OP_NPP;
}

// A zero divisor: stop, zero, or the dividend, as A_CHECKDIV says.
template <typename T>
T zero_divisor(T dividend) {
  // Set before the mode is looked at, so the flag is raised in every mode, including the one that
  // stops the run. The division cases clear it again after a successful quotient.
  AdividedByZero = 1;
  if (A_checkdiv == 1) {
    stop_runtime(255, A_STOP_NORMAL, "%s", message_get(1850, 0, kText1850));
    return dividend;  // only while the run is already stopping
  }
  // Mode 2 yields 0 and any other remaining value keeps the dividend: 9 / 0 gives 0 under mode 2
  // and 9 under modes 0 and 3.
  return A_checkdiv == 2 ? 0 : dividend;
}

// Quotients of the signed and unsigned operations. The one signed overflow,
// the most negative value by -1, wraps to itself as the other operations
// wrap.
template <typename S>
S signed_quotient(S a, S b) {
  // Dividing the most negative value by -1 is undefined in C++ and traps on common processors, so
  // -1 is handled by unsigned negation. INT_MIN gives 0 - 0x80000000 = 0x80000000, which is
  // INT_MIN again.
  if (b == -1) return static_cast<S>(0 - static_cast<std::make_unsigned_t<S>>(a));
  return a / b;
}

// Runs one register operation. The word holds four nibbles, lowest first: operation, destination,
// first source, second source. For example 0x2130 adds registers 1 and 2 into register 3.
// Comparisons write Arca.condition and leave the destination alone.
template <typename S>
void math(S *regs, int word) {
  using U = std::make_unsigned_t<S>;
  const int op = word & 0x0F, d = (word >> 4) & 0x0F, s1 = (word >> 8) & 0x0F,
            s2 = (word >> 12) & 0x0F;
  // Both sources are copied before anything is written, so the destination may be the same
  // register as either source.
  const S a = regs[s1], b = regs[s2];
  // Sums, differences and products are formed on the unsigned copies because signed overflow is
  // undefined; the cast back gives the wrapped value, such as INT_MAX + 1 = INT_MIN.
  const U ua = static_cast<U>(a), ub = static_cast<U>(b);
  switch (op) {
    case 0: regs[d] = static_cast<S>(ua + ub); break;
    case 1: regs[d] = static_cast<S>(ua - ub); break;
    case 2: case 12: regs[d] = static_cast<S>(ua * ub); break;
    case 3:
      if (b == 0) {
        regs[d] = zero_divisor(a);
      } else {
        regs[d] = signed_quotient(a, b);
        AdividedByZero = 0;
      }
      break;
    // The register bits are divided as unsigned: in 32 bits, -1 / 2 is 4294967295 / 2 =
    // 2147483647.
    case 13:
      if (b == 0) {
        regs[d] = zero_divisor(a);
      } else {
        regs[d] = static_cast<S>(ua / ub);
        AdividedByZero = 0;
      }
      break;
    // A zero divisor is reported through the condition alone: the destination keeps its value,
    // A_checkdiv is not consulted and AdividedByZero is not touched. Success sets the condition to
    // 0, so the caller can branch on it.
    case 14: case 15:
      if (b == 0) {
        Arca.condition = 1;
      } else {
        regs[d] = op == 14 ? signed_quotient(a, b) : static_cast<S>(ua / ub);
        Arca.condition = 0;
        AdividedByZero = 0;
      }
      break;
    case 4: Arca.condition = a == b; break;
    case 6: Arca.condition = a < b; break;
    case 9: Arca.condition = a > b; break;
    default: failure(292); break;
  }
}

// Runs one operation between a register and a constant. The low nibble selects the operation, the
// next nibble the register that is both source and destination, and bits 8 to 15 hold the
// constant.
template <typename S>
void math_constant(S *regs, int word) {
  using U = std::make_unsigned_t<S>;
  const int op = word & 0x0F, r = (word >> 4) & 0x0F;
  // Going through int8_t restores the sign, so a byte of 0xFB becomes -5 and the constant ranges
  // from -128 to 127.
  const int c8 = static_cast<int8_t>(static_cast<uint8_t>(word >> 8));
  const S c = static_cast<S>(c8);
  S &x = regs[r];
  const U ux = static_cast<U>(x), uc = static_cast<U>(c);
  switch (op) {
    case 0: x = static_cast<S>(ux + uc); break;
    // The operands are reversed here: the register is subtracted from the constant, so register 3
    // with constant 5 gives 2.
    case 1: x = static_cast<S>(uc - ux); break;
    case 2: x = static_cast<S>(ux * uc); break;
    case 3:
      if (c == 0) {
        x = zero_divisor(x);
      } else {
        x = signed_quotient(x, c);
        AdividedByZero = 0;
      }
      break;
    // The register is the divisor and the constant the dividend, so in the modes that keep the
    // dividend a zero register ends up holding the constant.
    case 4:
      if (x == 0) {
        x = zero_divisor(c);
      } else {
        x = signed_quotient(c, x);
        AdividedByZero = 0;
      }
      break;
    // Scales up by 10 to the power c8, wrapping on overflow. A zero or negative constant runs no
    // iteration and leaves the register as it was.
    case 5: {
      U v = ux;
      for (int i = 0; i < c8; ++i) v *= 10;
      x = static_cast<S>(v);
      break;
    }
    // Drops c8 decimal digits, truncating toward zero: -1999 with 3 goes through -199 and -19 to
    // -1. The loop ends early once the value reaches 0.
    case 6:
      for (int i = 0; i < c8 && x != 0; ++i) x /= 10;
      break;
    // Drops c8 decimal digits and rounds on the last one dropped, halves away from zero. With 2,
    // 1450 becomes 145, whose digit 5 rounds 14 up to 15, while 1449 becomes 144 and stays at 14.
    case 7: {
      if (c8 < 1) break;
      const bool negative = x < 0;
      // Rounding works on the magnitude, so both signs behave alike; held unsigned, even the most
      // negative value has a valid magnitude.
      U v = negative ? 0 - ux : ux;
      for (int i = 1; i < c8; ++i) v /= 10;
      const U rest = v % 10;
      v = v / 10 + (rest > 4 ? 1 : 0);
      x = static_cast<S>(negative ? 0 - v : v);
      break;
    }
    // Moves the register into opB with c8 as its power of ten: -1234 with -2 becomes -12.34.
    // Operation 15 reads the register as unsigned.
    case 8: case 15:
      if constexpr (sizeof(S) == 4)
        load_register32(&opB, x, c8, op == 15, running_cvt());
      else
        load_register64(&opB, reinterpret_cast<int64_t *>(&x), c8, op == 15, running_cvt());
      break;
    default: failure(292); break;
  }
}

}  // namespace

// Decimal kinds are passed the digit count and binary kinds the byte size, so the record's
// relevant field must be filled in for its type.
void load(int reg, const OperandRecord *item, bool wide) {
  const int r = reg & 0x0F;
  const unsigned char *a = item->address;
  const int n = item->digits, s = static_cast<int>(item->size);
  if (!wide) {
    int64_t v;
    switch (item->type) {
      case OP_FIGURATIVE: v = 0; break;
      case OP_NSU: case OP_NCU: v = Aload32NSU(a, n); break;
      case OP_NNU: v = Aload32NNU(a, s); break;
      case OP_NSS: case OP_NCS: v = Aload32NSS(a, n); break;
      case OP_NBU: v = Aload32NBU(a, s); break;
      case OP_NIS: v = Aload32NIS(a, n); break;
      case OP_NPS: case OP_NPP: v = Aload32NPS(a, n); break;
      case OP_NBS: v = Aload32NBS(a, s); break;
      case OP_NNS: v = Aload32NNS(a, s); break;
      default: return;
    }
    // The loaders return 64 bits; the narrow register keeps the low 32.
    Arca.xr32[r] = static_cast<int32_t>(v);
    return;
  }
  // Starts at zero because the figurative case calls no loader and relies on it.
  uint32_t v[2] = {0, 0};
  switch (item->type) {
    case OP_FIGURATIVE: break;
    case OP_NSU: case OP_NCU: Aload64NSU(a, n, v); break;
    case OP_NNU: Aload64NNU(a, s, v); break;
    case OP_NSS: case OP_NCS: Aload64NSS(a, n, v); break;
    case OP_NBU: Aload64NBU(a, s, v); break;
    case OP_NIS: Aload64NIS(a, n, v); break;
    case OP_NPS: case OP_NPP: Aload64NPS(a, n, v); break;
    case OP_NBS: Aload64NBS(a, s, v); break;
    case OP_NNS: Aload64NNS(a, s, v); break;
    default: return;
  }
  Arca.xr64[r][0] = v[0];
  Arca.xr64[r][1] = v[1];
}

void store(const OperandRecord *item, int reg_byte, bool wide) {
  const int r = reg_byte & 0x0F;
  const bool is_unsigned = (reg_byte & 0x80) != 0;
  const int t = item->type;
  unsigned char *a = item->address;
  const int n = item->digits, s = static_cast<int>(item->size);
  if (!wide) {
    int32_t v = Arca.xr32[r];
    // Negated in unsigned arithmetic so that INT_MIN is defined; it keeps its bit pattern. With
    // bit 7 of reg_byte set, the pattern goes to the store routine unchanged.
    if (unsigned_destination(t) && !is_unsigned && v < 0)
      v = static_cast<int32_t>(0 - static_cast<uint32_t>(v));
    switch (t) {
      case OP_NSU: Astore32NSU(a, n, v); break;
      case OP_NNU: Astore32NNU(a, s, v); break;
      case OP_NSS: Astore32NSS(a, n, v); break;
      case OP_NCU: Astore32NCU(a, n, v); break;
      case OP_NBU: Astore32NBU(a, s, v); break;
      case OP_NCS: Astore32NCS(a, n, v); break;
      case OP_NIS: Astore32NIS(a, n, v); break;
      case OP_NPS: Astore32NPS(a, n, v); break;
      case OP_NPP: Astore32NPP(a, n, v); break;
      case OP_NBS: Astore32NBS(a, s, v); break;
      case OP_NNS: Astore32NNS(a, s, v); break;
      default: break;
    }
    return;
  }
  int64_t x = Axr64_get(r);
  // Unlike the narrow form, OP_NCU is left out of the negation here, so Astore64NCU receives the
  // negative value itself.
  if (unsigned_destination(t) && t != OP_NCU && !is_unsigned && x < 0)
    x = static_cast<int64_t>(0 - static_cast<uint64_t>(x));
  // The 64-bit store routines take the value as two words, high word first, matching the layout of
  // Arca.xr64.
  uint32_t v[2] = {static_cast<uint32_t>(static_cast<uint64_t>(x) >> 32),
                   static_cast<uint32_t>(x)};
  switch (t) {
    case OP_NSU: Astore64NSU(a, n, v); break;
    case OP_NNU: Astore64NNU(a, s, v); break;
    case OP_NSS: Astore64NSS(a, n, v); break;
    case OP_NCU: Astore64NCU(a, n, v); break;
    case OP_NBU: Astore64NBU(a, s, v); break;
    case OP_NCS: Astore64NCS(a, n, v); break;
    case OP_NIS: Astore64NIS(a, n, v); break;
    case OP_NPS: Astore64NPS(a, n, v); break;
    case OP_NPP: Astore64NPP(a, n, v); break;
    case OP_NBS: Astore64NBS(a, s, v); break;
    case OP_NNS: Astore64NNS(a, s, v); break;
    default: break;
  }
}

}  // namespace cobexec::intreg

using namespace cobexec;

extern "C" {

COBEXEC_API void ld32I(int reg, int descriptor) {
  OperandRecord item;
  AloadStd(&item, descriptor);
  intreg::load(reg, &item, false);
}
COBEXEC_API void st32I(int descriptor, int reg_byte) {
  OperandRecord item;
  AloadStd(&item, descriptor);
  intreg::store(&item, reg_byte, false);
}
COBEXEC_API void ld64I(int reg, int descriptor) {
  OperandRecord item;
  AloadStd(&item, descriptor);
  intreg::load(reg, &item, true);
}
COBEXEC_API void st64I(int descriptor, int reg_byte) {
  OperandRecord item;
  AloadStd(&item, descriptor);
  intreg::store(&item, reg_byte, true);
}
COBEXEC_API void math32(int word) { intreg::math(Arca.xr32, word); }
// The 64-bit forms work on the registers' values and write back the one
// register an operation may change.
COBEXEC_API void math64(int word) {
  // Just the registers named in the word are filled in; the rest stay uninitialised, and math()
  // doesn't read them.
  int64_t regs[16];
  const int d = (word >> 4) & 0x0F, s1 = (word >> 8) & 0x0F, s2 = (word >> 12) & 0x0F;
  regs[s1] = Axr64_get(s1);
  regs[s2] = Axr64_get(s2);
  // The destination is loaded too, since a comparison or a zero divisor in operations 14 and 15
  // leaves it unchanged and the write-back below must then restore the same value.
  regs[d] = Axr64_get(d);
  intreg::math(regs, word);
  Axr64_set(d, regs[d]);
}
COBEXEC_API void mathCnst32(int word) { intreg::math_constant(Arca.xr32, word); }
COBEXEC_API void mathCnst64(int word) {
  int64_t regs[16];
  const int r = (word >> 4) & 0x0F;
  regs[r] = Axr64_get(r);
  intreg::math_constant(regs, word);
  Axr64_set(r, regs[r]);
}

}  // extern "C"
