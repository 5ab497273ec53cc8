// Translating names through configuration and environment variables, as the
// file layer does for the names of files.
#include <cctype>
#include <cstring>

#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "support/config/internal/names.h"
#include "support/config/internal/store.h"
#include "support/message/internal/msgformat.h"

namespace kelmo::config {
namespace {

// The limit ends loops of two or more names, which the comparison with only the previous name
// cannot catch.
constexpr int kPasses = 1001;
constexpr std::size_t kRemembered = 30;

// Writes the upper-case lookup form of text into out, which must hold kNameMax + 1 bytes. strncpy
// leaves a long name unterminated, so the last byte is set by hand; a null from stdz_name becomes
// an empty name.
void normalise(const char *text, char *out) {
  const char *n = stdz_name(const_cast<char *>(text), -1, kStdzQuotes | kStdzUpper);
  std::strncpy(out, n ? n : "", kNameMax);
  out[kNameMax] = '\0';
}

// An option result: "-D", "-F", "-P" or "-Q" and the text after it.
const char *option(const char *current, const char *normalised, int *kind) {
  // The letter comes from the normalised form, so "-q" counts as "-Q". Any other letter leaves
  // *kind at the 2 the caller has set.
  switch (normalised[1]) {
    case 'D':
      *kind = 0;
      break;
    case 'F':
      *kind = 1;
      break;
    case 'P':
      *kind = 3;
      break;
    case 'Q':
      *kind = 4;
      break;
    default:
      break;
  }
  const char *p = current;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // Steps over the dash and the letter but stops at the end of the text, so a lone "-" gives an
  // empty result.
  for (int i = 0; i < 2 && *p; ++i) ++p;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace
}  // namespace kelmo::config

using namespace kelmo::config;

extern "C" {

KELMO_API const char *ACGetValueTrans(const char *name, int *kind) {
  int dummy = 0;
  if (!kind) kind = &dummy;
  *kind = 2;
  if (!name) return nullptr;
  const char *current = name;
  char normalised[kNameMax + 1];
  char previous[kRemembered + 1] = "";
  ACSet *s0 = set_of(0);
  for (int pass = 0; pass < kPasses; ++pass) {
    normalise(current, normalised);
    if (normalised[0] == '-') return option(current, normalised, kind);
    // The first pass has no previous name to compare with. Later, a name that repeats in its first
    // kRemembered characters has translated to itself and is the answer.
    if (pass > 0 && std::strncmp(normalised, previous, kRemembered) == 0) return current;
    std::strncpy(previous, normalised, kRemembered);
    previous[kRemembered] = '\0';
    if (ACVariable *v = lookup(s0, normalised)) {
      const char *text = text_of(v);
      if (!text || !*text) {
        // Only for these kinds is defaultValue read as a pointer to text; an empty variable of
        // another kind ends the translation.
        const bool text_kind = v->kind == AC_RAW || (v->kind >= AC_STRING16 && v->kind <= AC_STRING256);
        text = text_kind ? reinterpret_cast<const char *>(v->defaultValue) : nullptr;
      }
      if (!text) return current;
      current = text;
      continue;
    }
    const char *env = Agetenv(normalised);
    // The normalised name is asked first, then the name exactly as spelled, which also finds
    // lower-case environment variables.
    if (!env) env = Agetenv(current);
    if (!env) return current;
    current = env;
  }
  kelmo::message::eprint(message_get(725, 0, "INFINITE LOOP TRANSLATING '%s'\n"), {current});
  // The value left after the last pass has not been looked at yet and may be an option.
  normalise(current, normalised);
  if (normalised[0] == '-') return option(current, normalised, kind);
  return current;
}

}  // extern "C"
