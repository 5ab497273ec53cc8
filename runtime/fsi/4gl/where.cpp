// The extra WHERE constraint: a COBOL program (through the EXTERNAL item
// "A4GL-WHERE-CONSTRAINT") or the 4GL_WHERE_CONSTRAINT setting hands a
// constraint to the next file operation that checks it, which takes it and
// resets the area, so that each constraint is used once.
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/fsi/4gl/a4support.h"

COBEXEC_API unsigned char a4gl_where_constraint[A4_WHERE_TEXT_SIZE + A4_WHERE_MARKER_SIZE];

namespace {

// Our copy of the marker: zero, like the area, until the first reset, so
// that an area never reset counts as intact.
unsigned char g_marker[A4_WHERE_MARKER_SIZE];

bool marker_intact() {
  return memcmp(a4gl_where_constraint + A4_WHERE_TEXT_SIZE, g_marker, A4_WHERE_MARKER_SIZE) == 0;
}

}  // namespace

extern "C" {

COBEXEC_API void A4FillWhereMagic(void) {
  memset(a4gl_where_constraint, ' ', A4_WHERE_TEXT_SIZE);
  memcpy(a4gl_where_constraint + A4_WHERE_TEXT_SIZE, A4_WHERE_MARKER, A4_WHERE_MARKER_SIZE);
  memcpy(g_marker, A4_WHERE_MARKER, A4_WHERE_MARKER_SIZE);
  ACSetValueRaw("4GL_WHERE_CONSTRAINT", 0, "");
}

COBEXEC_API void A4CheckExtraWhere(char **constraint) {
  ATrace(1, 5, "A4CheckExtraWhere");
  // The text has no terminator of its own when all 300 bytes are used.
  char text[A4_WHERE_TEXT_SIZE + 1];
  int n = A4_WHERE_TEXT_SIZE;
  while (n > 0 && (a4gl_where_constraint[n - 1] == ' ' || a4gl_where_constraint[n - 1] == 0))
    a4gl_where_constraint[--n] = 0;
  memcpy(text, a4gl_where_constraint, static_cast<size_t>(n));
  text[n] = '\0';
  if (!marker_intact()) {
    A4FillWhereMagic();
    ATrace(-1, 5, "Leaving, area reset");
    return;
  }
  if (!constraint) return;
  const char *setting = ACGetValueRaw("4GL_WHERE_CONSTRAINT", 0);
  const char *wanted = setting && *setting ? setting : text;
  const char *current = *constraint ? *constraint : "";
  if (strcmp(wanted, current) == 0) {
    A4FillWhereMagic();
    ATrace(-1, 5, "Leaving, no change");
    return;
  }
  Afree(*constraint, __FILE__, __LINE__, nullptr);
  *constraint = nullptr;
  if (*wanted) {
    // The setting's text goes away with the reset: copy it first.
    *constraint = ASTRDUP(wanted, __FILE__, __LINE__);
    A4FillWhereMagic();
  }
  ATrace(-1, 5, "Leaving, constraint '%s'", *constraint ? *constraint : "");
}

}  // extern "C"
