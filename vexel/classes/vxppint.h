// Private to the class layer: the one way its methods throw, so that every
// exception carries the throwing source file and line.
#ifndef VEXEL_CLASSES_VXPPINT_H
#define VEXEL_CLASSES_VXPPINT_H

#include "vexel/vxpp.h"

#define VXPP_THROW(code, msg) throw VXException((code), (msg), __FILE__, __LINE__)
// A result code: anything but VXDBRET_OK throws it with the message.
#define VXPP_CHECK(expr, msg)                              \
  do {                                                     \
    VXDBRET vxpp_rc_ = (expr);                             \
    if (vxpp_rc_ != VXDBRET_OK) VXPP_THROW(vxpp_rc_, msg); \
  } while (0)

#endif
