/* The call-parameter record: one argument of a CALL as the runtime hands it
 * on (its item's address and length, type code, digits, scale and passing
 * mode). The runtime builds it; the thin client packs a display-host
 * routine's arguments from it, so its layout lives here, below both. */
#ifndef ZAKTERM_CALLPARAM_H
#define ZAKTERM_CALLPARAM_H

#include <stdint.h>

/* Fixed layout (24 bytes). */
typedef struct CallParameter {
  unsigned char *address;
  int64_t length;
  uint8_t type;
  uint8_t digits;
  int8_t scale;
  uint8_t mode; /* 0 BY REFERENCE, 1 BY CONTENT, 2 BY VALUE */
} CallParameter;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(CallParameter) == 24, "call-parameter record layout");
static_assert(offsetof(CallParameter, length) == 8, "call-parameter record layout");
static_assert(offsetof(CallParameter, type) == 16, "call-parameter record layout");
static_assert(offsetof(CallParameter, mode) == 19, "call-parameter record layout");
#endif

#endif
