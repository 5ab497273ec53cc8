/* The call-parameter record: one argument of a CALL as the runtime hands it
 * on (its item's address and length, type code, digits, scale and passing
 * mode). The runtime builds it; the thin client packs a display-host
 * routine's arguments from it, so its layout lives here, below both. */
#ifndef ZAKTERM_CALLPARAM_H
#define ZAKTERM_CALLPARAM_H

#include <stdint.h>

/* Fixed layout (24 bytes). In the i386 build it is the 16-byte parameter
 * record that translated code writes into the parameter area: address and
 * size words, the 16-bit operand type code, digits, scale and a 16-bit
 * passing mode. */
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef struct CallParameter {
  unsigned char *address;
  int64_t length;
  uint8_t type;
  uint8_t digits;
  int8_t scale;
  uint8_t mode; /* 0 BY REFERENCE, 1 BY CONTENT, 2 BY VALUE */
} CallParameter;
#else
typedef struct CallParameter {
  unsigned char *address;
  int32_t length;
  uint16_t type;
  uint8_t digits;
  int8_t scale;
  uint16_t mode; /* 0 BY REFERENCE, 1 BY CONTENT, 2 BY VALUE; 2 bytes follow */
} CallParameter;
#endif

#ifdef __cplusplus
#include <cstddef>
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(CallParameter) == 24, "call-parameter record layout");
static_assert(offsetof(CallParameter, length) == 8, "call-parameter record layout");
static_assert(offsetof(CallParameter, type) == 16, "call-parameter record layout");
static_assert(offsetof(CallParameter, mode) == 19, "call-parameter record layout");
#else
static_assert(sizeof(CallParameter) == 16, "call-parameter record layout");
static_assert(offsetof(CallParameter, length) == 4, "call-parameter record layout");
static_assert(offsetof(CallParameter, type) == 8, "call-parameter record layout");
static_assert(offsetof(CallParameter, digits) == 10, "call-parameter record layout");
static_assert(offsetof(CallParameter, mode) == 12, "call-parameter record layout");
#endif
#endif

#endif
