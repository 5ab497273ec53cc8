// Test helpers of the arithmetic: operands written and read as decimal
// text ("-12.50") in the work form of the running settings.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "cobexec/runtime.h"
#include "runtime/internal/stoptesting.h"
#include "runtime/internal/testing.h"

#include "runtime/convert/arith.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"

namespace cobexec::arith::testing {

// A decimal work value from text: digits with an optional sign and point;
// its scale is minus the digits after the point.
inline OperandRecord dec(const char *text) {
  OperandRecord op{};
  unsigned char digits[2 * CVT_WORK_MAX];
  int n = 0, scale = 0;
  bool point = false;
  int sign = SIGN_POSITIVE;
  for (const char *p = text; *p; ++p) {
    if (*p == '-') sign = SIGN_NEGATIVE;
    else if (*p == '.') point = true;
    else if (*p >= '0' && *p <= '9') {
      digits[n++] = static_cast<unsigned char>(*p - '0');
      if (point) --scale;
    }
  }
  const int w = work_length(running_cvt());
  std::memcpy(op.decDigits + w - n, digits, static_cast<size_t>(n));
  op.sigDigits = op.digits = static_cast<int16_t>(n);
  op.scale = static_cast<int16_t>(scale);
  op.sign = static_cast<uint8_t>(sign);
  op.type = OP_NCS;
  op.valueInside = 1;
  return op;
}

inline OperandRecord bin(int64_t v) {
  OperandRecord op{};
  op.type = OP_NBS;
  op.value64 = v;
  op.valueInside = 1;
  op.size = 4;
  return op;
}

// The value as text: binary as an integer, decimal with its scale's
// places ("3.75", "-0.3333", "1000000000"), leading zeros dropped.
inline std::string text(const OperandRecord &op) {
  if (op.type == OP_NBS) return std::to_string(op.value64);
  const int w = work_length(running_cvt());
  int sig = op.sigDigits > w ? w : op.sigDigits;
  std::string digits;
  for (int i = w - sig; i < w; ++i) digits += static_cast<char>('0' + op.decDigits[i]);
  int scale = op.scale;
  while (scale > 0) {
    digits += '0';
    --scale;
  }
  const size_t frac = static_cast<size_t>(-scale);
  if (digits.size() <= frac) digits = std::string(frac + 1 - digits.size(), '0').append(digits);
  size_t lead = 0;  // leading zeros of the integer part, one kept
  while (lead + 1 < digits.size() - frac && digits[lead] == '0') ++lead;
  std::string r = op.sign == SIGN_NEGATIVE ? "-" : "";
  r.append(digits, lead, digits.size() - frac - lead);
  if (frac) r.append(1, '.').append(digits, digits.size() - frac, frac);
  return r;
}

// s with a decimal point put in front of its byte at (the operands' text
// form takes one).
inline std::string with_point(const std::string &s, size_t at) {
  std::string r;
  r.reserve(s.size() + 1);
  return r.append(s, 0, at).append(1, '.').append(s, at, std::string::npos);
}

// Starts the runtime (in a child of the test) with its error output in
// dir/err.txt, so that the stops of the arithmetic end the process.
inline void start_runtime(const cobexec::testing::TempDir &dir) {
  cobexec::testing::quiet_environment();
  static std::vector<std::string> keep;
  static std::vector<char *> argv;
  keep = {"prog", "-e", dir.path() + "/err.txt"};
  argv.clear();
  for (std::string &w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  cobexec::testing::start_fresh(static_cast<int>(keep.size()), argv.data());
}
inline std::string errors(const cobexec::testing::TempDir &dir) {
  return cobexec::testing::read_file(dir.path() + "/err.txt");
}

}  // namespace cobexec::arith::testing
