// SET LOCALE and the locale pointer of SET ... TO LOCALE: the Ext2
// sub-operations over the support library's locale entry points.
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/alocale.h"
#include "kelmo/errout.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/numerr.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"

namespace cobexec::extops {

namespace {

constexpr int kBadLocaleOperand = 109, kLocaleNotSet = 110;
// The category whose change is not traced.
constexpr int kUntracedCategory = 101;

const CvtInfo *cvt() { return Ainterp && Ainterp->cvt ? Ainterp->cvt : running_cvt(); }

// Raises the exception condition with that key; true when the program has
// it enabled (its declarative then runs instead of the statement's rest).
bool raise(int key) {
  const int n = AGetExceptionCondition(key);
  if (n) ASetExceptionCondition(n);
  return n != 0;
}

// The copies of locale names handed to programs, one per distinct name,
// kept for the run: a program may hold any of them.
struct LocaleCopy {
  LocaleCopy *next;
  char name[1];
};
LocaleCopy *g_copies = nullptr;

const char *locale_copy(const char *name) {
  for (LocaleCopy *c = g_copies; c; c = c->next)
    if (strcmp(c->name, name) == 0) return c->name;
  const size_t length = strlen(name);
  auto *c = static_cast<LocaleCopy *>(Amalloc(static_cast<unsigned>(sizeof(LocaleCopy) + length),
                                              A_MEM_CLASS_OTHER, __FILE__, __LINE__, "locale", nullptr));
  if (!c) return nullptr;
  memcpy(c->name, name, length + 1);
  c->next = g_copies;
  g_copies = c;
  return c->name;
}

}  // namespace

void OpSetLocale(uint32_t n) {
  const int category = *APgmPC++;
  load_into(&opA, n);
  const char *value = nullptr;
  int length = 0;
  if (opA.type == OP_ALPHANUM) {
    value = reinterpret_cast<const char *>(opA.address);
    length = static_cast<int>(opA.size);
    if (!value && length > 0 && raise(kBadLocaleOperand)) return;
  } else if (opA.type == OP_NNU) {
    OperandRecord pointer = opA;
    A_op_to_num(&pointer, cvt());
    value = reinterpret_cast<const char *>(static_cast<uintptr_t>(A_cvt_long(&pointer, cvt())));
    length = -1;
    if (!value && raise(kBadLocaleOperand)) return;
  } else {
    if (!raise(kBadLocaleOperand)) Anum_err(&opA);
    return;
  }
  // This build's locale layer answers 0 for a locale it did not set; the
  // name in force is then the C library's.
  if (ASetLocale(value, length, category) == 0) {
    raise(kLocaleNotSet);
  } else if ((category == 0 || category == 2) && Apgm) {
    if (const char *name = AGetLocalePtr(category)) Apgm->locale_name = const_cast<char *>(locale_copy(name));
  }
  if (Atrace_level && category != kUntracedCategory) {
    const char *current = AGetLocalePtr(category);
    eprintf("Current LOCALE:\t%s\n", current ? current : "");
  }
}

void OpLdLocale(int x) {
  const char *name = AGetLocalePtr(x);
  const char *copy = locale_copy(name ? name : "");
  mk_long(&opB, static_cast<long long>(reinterpret_cast<uintptr_t>(copy)));
}

}  // namespace cobexec::extops
