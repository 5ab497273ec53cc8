// The remote-access client's parameter of a remote program call, under the
// client's own name so that its call entries are called through their own
// type: the layout of the argument descriptors, member for member.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cobexec/libcall.h"

typedef struct ZakConnectParam {
  unsigned char *address;
  int64_t length;
  uint16_t type;
  uint8_t digits;
  int8_t scale;
  unsigned char reserved[4];
  uint64_t passing; /* low 16 bits */
} ZakConnectParam;

static_assert(sizeof(ZakConnectParam) == sizeof(ArgumentDescriptor), "the client's parameter is a descriptor");
static_assert(offsetof(ZakConnectParam, length) == offsetof(ArgumentDescriptor, a_size));
static_assert(offsetof(ZakConnectParam, type) == offsetof(ArgumentDescriptor, a_type));
static_assert(offsetof(ZakConnectParam, digits) == offsetof(ArgumentDescriptor, a_digits));
static_assert(offsetof(ZakConnectParam, scale) == offsetof(ArgumentDescriptor, a_scale));
static_assert(offsetof(ZakConnectParam, passing) == offsetof(ArgumentDescriptor, a_passing));

// The descriptor as the client's parameter: the same fields, copied.
inline ZakConnectParam client_param(const ArgumentDescriptor &d) {
  ZakConnectParam p{};
  p.address = d.a_address;
  p.length = d.a_size;
  p.type = d.a_type;
  p.digits = d.a_digits;
  p.scale = d.a_scale;
  p.passing = d.a_passing;
  return p;
}
