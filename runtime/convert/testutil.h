// Helpers of the numeric tests: operands over byte strings, the digits of a
// work buffer as text, and settings with given conventions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelmo/config.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/testing.h"

namespace cobexec::testing {

// The runtime's variables defined (WARNINGS, MAKE_ZERO, FAST_SIGN_DECODE ...)
// and the conversion constants built, with the default conventions running:
// an earlier test of the process may have left its program's running.
inline void start_convert() {
  Adefine_runtime_variables();
  init_convert();
  set_running_cvt(nullptr);
}

inline CvtInfo settings(unsigned flags = 0, int max_digits = 18, int point = '.') {
  CvtInfo cvt{};
  setup_cvt(&cvt, flags, max_digits, point, point == '.' ? ',' : '.', 0);
  return cvt;
}

// ASCII text in UTF-16LE, the encoding of the encoded-item tests.
inline std::string utf16le(const std::string &text) {
  std::string out;
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

// Tests of encoded items: the running program's settings with UTF-16LE as
// its encoding, ICU started.
class Utf16Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    start_convert();
    cvt_ = settings();
    cvt_.encoding = A_ENC_UTF16LE;
    AicuInit(0);
    set_running_cvt(&cvt_);
  }
  void TearDown() override { set_running_cvt(nullptr); }
  CvtInfo cvt_;
};

// An operand describing the bytes of item (which must outlive it).
inline OperandRecord item(std::string &bytes, int type, int digits, int scale = 0) {
  OperandRecord op;
  std::memset(&op, 0, sizeof op);
  op.address = reinterpret_cast<unsigned char *>(bytes.data());
  op.size = static_cast<int64_t>(bytes.size());
  op.type = static_cast<uint8_t>(type);
  op.digits = static_cast<int16_t>(digits);
  op.scale = static_cast<int16_t>(scale);
  return op;
}

// The significant digits of an inline decimal as text ("0" for none).
inline std::string digits_of(const OperandRecord &op, const CvtInfo &cvt) {
  const int w = work_length(&cvt);
  std::string s;
  for (int i = w - op.sigDigits; i < w; ++i) s += static_cast<char>('0' + op.decDigits[i]);
  return s.empty() ? "0" : s;
}

// The value of an inline decimal or binary as text: "-", digits, "." before
// the fraction digits; leading zeros of the integer part dropped.
inline std::string value_of(const OperandRecord &op, const CvtInfo &cvt) {
  if (op.type == OP_NBS && op.valueInside) return std::to_string(op.value64);
  const int w = work_length(&cvt);
  std::string integer, fraction;
  const int frac = op.scale < 0 ? -op.scale : 0;
  for (int i = 0; i < w - frac; ++i) integer += static_cast<char>('0' + op.decDigits[i]);
  for (int i = w - frac; i < w; ++i) fraction += static_cast<char>('0' + op.decDigits[i]);
  for (int i = 0; i < op.scale; ++i) integer += '0';
  const size_t nz = integer.find_first_not_of('0');
  integer = nz == std::string::npos ? "0" : integer.substr(nz);
  std::string s = (op.sign == SIGN_NEGATIVE ? "-" : "") + integer;
  if (!fraction.empty()) s += "." + fraction;
  return s;
}

inline std::string hex(const unsigned char *p, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}
inline std::string hex(const std::string &b) {
  return hex(reinterpret_cast<const unsigned char *>(b.data()), b.size());
}

}  // namespace cobexec::testing
