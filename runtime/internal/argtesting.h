// Arguments for tests that call a library routine directly, as a CALL
// would: each descriptor points into storage that lives as long as the
// builder (a deque keeps its elements in place as it grows).
#pragma once

#include <stdint.h>

#include <deque>
#include <string>

#include "cobexec/libcall.h"

namespace cobexec::testing {

struct Args {
  std::deque<std::string> texts;
  std::deque<int32_t> numbers;
  std::deque<uint64_t> positions;
  // A 4-byte native signed item.
  ArgumentDescriptor num(int32_t v) {
    numbers.push_back(v);
    ArgumentDescriptor a = {};
    a.a_address = reinterpret_cast<unsigned char *>(&numbers.back());
    a.a_size = 4;
    a.a_type = NativeSigned;
    a.a_digits = 9;
    return a;
  }
  // An 8-byte receiver, set to a value it must lose.
  ArgumentDescriptor position() {
    positions.push_back(99);
    ArgumentDescriptor a = {};
    a.a_address = reinterpret_cast<unsigned char *>(&positions.back());
    a.a_size = 8;
    a.a_type = NativeUnsigned;
    a.a_digits = 18;
    return a;
  }
  // An alphanumeric item holding s; size, when given, is the item's size.
  ArgumentDescriptor text(const std::string &s, int64_t size = -1) {
    texts.push_back(s);
    ArgumentDescriptor a = {};
    a.a_address = reinterpret_cast<unsigned char *>(texts.back().data());
    a.a_size = size < 0 ? static_cast<int64_t>(texts.back().size()) : size;
    a.a_type = Alphanum;
    return a;
  }
};

}  // namespace cobexec::testing
