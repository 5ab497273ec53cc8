// Texts of exceptions raised by the object layer: the fixed texts of the
// runtime's own exception codes, else a text made from the code.
#include <cstdio>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/message.h"
#include "support/message/internal/msgformat.h"

namespace {

// Turns an exception's code and source name into a description, trying the fixed table first, then
// the system exception name, then a text showing the code, with -1 as the unknown error. Ownership
// depends on the path: table texts are static and must not be freed, while the others are
// allocated copies that the caller releases with Afree.
constexpr unsigned int kExceptionBase = 0x80042000u;

// The position is the code's distance from kExceptionBase, so the order must not change:
// 0x80042002 gives entry 2, "Invalid handle".
const char *const kExceptionTexts[] = {
    "Unexpected error",
    "Invalid parameter name",
    "Invalid handle",
    "Error loading INITIAL-STATE from resource file",
    "No exception information available",
    "Invalid property number",
    "Too many parameters",
    "Too few parameters",
    "Property can be modified but not inquired",
    "Property can be inquired but not modified",
    "Error creating ActiveX control",
    "Object data handle is invalid",
    "Cobol datatype does not match object datatype",
};
constexpr unsigned int kExceptionCount = sizeof kExceptionTexts / sizeof kExceptionTexts[0];

// Returns null when memory runs out, and the description then stays null.
char *copy(const char *text) {
  std::size_t n = std::strlen(text) + 1;
  auto *p = static_cast<char *>(Amalloc(static_cast<unsigned int>(n), A_MEM_CLASS_OVERHEAD,
                                        __FILE__, __LINE__, "exception info description",
                                        nullptr));
  if (p) std::memcpy(p, text, n);
  return p;
}

}  // namespace

extern "C" {

KELMO_API void AformatError(int code, const char *name, char **description) {
  // A description that is already set is kept, so callers must start with a null pointer.
  if (!description || *description) return;
  // These codes are negative as int; the range check needs them unsigned.
  const unsigned int ucode = static_cast<unsigned int>(code);
  if (name && std::strcmp(name, "ZAKCOBOL-NX Exception") == 0 && ucode >= kExceptionBase &&
      ucode - kExceptionBase < kExceptionCount) {
    *description = const_cast<char *>(kExceptionTexts[ucode - kExceptionBase]);
    return;
  }
  if (name && std::strcmp(name, "System Exception") == 0) {
    *description = copy("System Exception");
    return;
  }
  if (code != -1) {
    char text[A_MESSAGE_BUFFER];
    const kelmo::message::Arg arg[] = {ucode};
    kelmo::message::format(text, sizeof text,
                           message_get(1416, 0, "Exception Raised, ERR-CODE = H'%08x'"), arg, 1,
                           true);
    *description = copy(text);
    return;
  }
  *description = copy(message_get(624, 0, "Unknown error"));
}

}  // extern "C"
