// Texts of operating-system error numbers: a built-in table keyed by errno,
// each text also a numbered message that the catalog may translate.
#include "kelmo/syserr.h"

#include <cerrno>

#include "kelmo/errout.h"
#include "support/message/internal/syserr.h"

namespace kelmo {
namespace {

// Turns an errno value into a text. A linear search of a small table yields an entry, and its
// message number goes to the installed lookup with the built-in text as fallback; with no lookup
// installed, the built-in text is returned directly. os_perror prints through the same path.
const SystemErrorText kTexts[] = {
    {2, 618, "No such file or directory"},
    {7, 611, "Argument list too long"},
    {8, 619, "Exec format error"},
    {9, 1102, "Bad file number"},
    {12, 612, "Not enough memory"},
    {13, 620, "Permission denied"},
    {17, 615, "File exists"},
    {18, 623, "Cross-device link"},
    {22, 616, "Invalid argument"},
    {24, 617, "Too many open files"},
    {28, 621, "No space left on device"},
    {33, 614, "Math argument"},
    {34, 622, "Result too large"},
    {35, 613, "Resource deadlock would occur"},
};
const SystemErrorText kUnknown = {0, 624, "Unknown error"};

MessageLookup g_lookup = nullptr;

}  // namespace

// Does not fail: a number outside the table, such as 5, gets kUnknown with message 624.
const SystemErrorText &system_error_entry(int errnum) {
  for (const SystemErrorText &t : kTexts)
    if (t.errnum == errnum) return t;
  return kUnknown;
}

void set_system_error_lookup(MessageLookup lookup) { g_lookup = lookup; }

}  // namespace kelmo

extern "C" {

KELMO_API const char *Asystem_error_text(int number, int flag) {
  // With flag -1 errno is read here, before the lookup runs and could change it; number is then
  // ignored.
  const kelmo::SystemErrorText &t = kelmo::system_error_entry(flag == -1 ? errno : number);
  return kelmo::g_lookup ? kelmo::g_lookup(t.message, 0, t.text) : t.text;
}

KELMO_API void os_perror(const char *text) {
  const char *err = Asystem_error_text(errno, -1);
  eprintf("%s: %s\n", text ? text : "", err);
}

}  // extern "C"
