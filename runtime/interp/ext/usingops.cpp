// Ext sub-operations on items reached through the running program's USING
// parameters: subscripts read from them, counters kept in them, SET ADDRESS
// OF, and the shift of the outgoing parameter list's header.
#include <string.h>

#include "runtime/convert/digits.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/interp/params.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"

namespace cobexec::extops {

namespace {

// The item at USING parameter b plus w; null (836 reported) when the caller
// did not pass that parameter.
unsigned char *using_item(int b, uint16_t w) {
  unsigned char *base = interp::using_address(b);
  return base ? base + w : nullptr;
}

// v: element size in the low byte, a signed bias in the high byte. The
// subscript register regB, which no instruction of this format sets, adds
// nothing.
void set_index(uint32_t v, int64_t e) {
  const int64_t size = v & 0xFF;
  const int64_t bias = static_cast<int8_t>(v >> 8);
  Arca.index = Arca.savedIndex0 = size * (bias + e - 1);
}

}  // namespace

void SetAddrPtrI() {
  const uint8_t b = next_byte();
  interp::set_addr_ptr(b, next_word());
}

void SetIdx3(int s) {
  const uint32_t v = operand(s);
  const uint8_t b = next_byte();
  const uint16_t w = next_word();
  if (const unsigned char *p = using_item(b, w)) set_index(v, kelmo::load_be16(p));
}

void SetIdx4(int s) {
  const uint32_t v = operand(s);
  const uint8_t b = next_byte();
  const uint16_t w = next_word();
  const uint8_t format = next_byte();
  if (const unsigned char *p = using_item(b, w))
    set_index(v, interp::display_number(p, static_cast<uint8_t>(format & 0x7F)));
}

void IncBinary(int delta) {
  const uint8_t b = next_byte();
  const uint16_t w = next_word();
  if (unsigned char *p = using_item(b, w))
    kelmo::store_be16(p, static_cast<uint16_t>(kelmo::load_be16(p) + delta));
}

// The eight header words of the outgoing list move up by one place; the
// entry count (word 0) stays.
void NewFrame() {
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->use_set) return;
  memmove(r->use_set + 2, r->use_set, 7 * 2);
}

void AddressOf() {
  const uint8_t b = next_byte();
  CallParameter *e = interp::using_parameter(b);
  if (!e) {
    // Reported as a LINKAGE item not passed, through the same path.
    interp::using_address(b);
    return;
  }
  const int64_t value = A_cvt_long(&opB, program_cvt());
  e->address = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(value));
  e->length = 2147483647;
  if (object_version() >= 50) {
    if (A_ecn_3137) AbindParam(b);
    else AbindLinkage();
  }
}

}  // namespace cobexec::extops
