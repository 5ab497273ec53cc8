// Private to the class layer: the one way its methods throw, so that every
// exception carries the throwing source file and line.
#ifndef VEXEL_CLASSES_VXPPINT_H
#define VEXEL_CLASSES_VXPPINT_H

#include <string>

#include "vexel/vxpp.h"

#define VXPP_THROW(code, msg) throw VXException((code), (msg), __FILE__, __LINE__)
// A result code: anything but VXDBRET_OK throws it with the message.
#define VXPP_CHECK(expr, msg)                              \
  do {                                                     \
    VXDBRET vxpp_rc_ = (expr);                             \
    if (vxpp_rc_ != VXDBRET_OK) VXPP_THROW(vxpp_rc_, msg); \
  } while (0)

// A writable copy of a string's text for the record API's calls that cut a
// name in place: the caller's (const) string is never written. A null text
// stays null, so the call reports it.
class VXPPTextCopy {
 public:
  explicit VXPPTextCopy(const VXString &s)
      : m_null(s.c_str() == nullptr), m_text(m_null ? "" : s.c_str()) {}
  char *get() { return m_null ? nullptr : m_text.data(); }

 private:
  bool m_null;
  std::string m_text;
};

#endif
