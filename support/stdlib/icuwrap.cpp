// The ICU layer behind the national-data routines: one converter per encoding
// kind, the error state of the last conversion, and regular expressions. A
// build without ICU keeps the same entry points as routines that do nothing.
// The ICU libraries are opened by AicuInit, not linked: a run that uses no
// national data never maps them (their relocations alone cost more than the
// rest of a small program's start).
#include "kelmo/icuwrap.h"

#include <cstring>

#include "kelmo/encoding.h"
#include "kelmo/message.h"
#include "support/message/internal/msgformat.h"
#include "support/stdlib/internal/encoding.h"
#include "support/stdlib/internal/icuwrap.h"

#if KELMO_HAVE_ICU
#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>
#include <unicode/uvernum.h>
#endif

namespace kelmo {

#if KELMO_HAVE_ICU
bool icu_compiled_in() { return true; }
#else
bool icu_compiled_in() { return false; }
#endif

// The texts come from the catalog; its formatter fills them with our
// arguments (a message file's text never reaches printf as a format).
void report_icu_required(const char *what) {
  message::eprint(message_get(2029, 0, "Using %s requires ICU libraries.\n"), {what});
}

void report_icu_conversion_error(const char *text) {
  message::eprint(message_get(2019, 0, "ICU conversion error: %s\n"), {text ? text : ""});
}

}  // namespace kelmo

#if KELMO_HAVE_ICU

static_assert(sizeof(UChar) == sizeof(AUChar), "ICU units are 16 bits");

namespace {

constexpr int kKinds = 7;
constexpr const char *kDefaultAlphanumeric = "ISO-8859-1";
// ICU names of the fixed kinds; kind 0 is the program's alphanumeric
// encoding and kind 1 (double-byte set data) has no converter of its own.
constexpr const char *kConverterNames[kKinds] = {nullptr,    nullptr,    "UTF-8",   "UTF-16LE",
                                                 "UTF-32LE", "UTF-16BE", "UTF-32BE"};
constexpr std::size_t kNameRoom = 64;

struct IcuState {
  bool loaded = false;
  UConverter *converters[kKinds] = {};
  char alphanumeric[kNameRoom] = {};
  UErrorCode last = U_ZERO_ERROR;
};

IcuState g_icu;

// The functions this layer calls, by library. The headers rename each one
// with the library's major version (ucnv_open is ucnv_open_72), and the same
// renaming gives the table's member names and the names looked up.
#define KELMO_ICU_FUNCTIONS(X)                                                              \
  X(uc, ucnv_open) X(uc, ucnv_close) X(uc, ucnv_getName) X(uc, ucnv_toUChars)               \
  X(uc, ucnv_fromUChars) X(uc, u_errorName) X(uc, u_strcmp) X(uc, u_strlen) X(uc, u_strstr) \
  X(uc, u_strchr) X(i18n, uregex_open) X(i18n, uregex_close) X(i18n, uregex_setText)        \
  X(i18n, uregex_find) X(i18n, uregex_groupCount) X(i18n, uregex_start) X(i18n, uregex_end)

#define KELMO_ICU_TEXT2(x) #x
#define KELMO_ICU_TEXT(x) KELMO_ICU_TEXT2(x)

struct IcuFunctions {
#define KELMO_ICU_MEMBER(lib, name) decltype(&::name) name = nullptr;
  KELMO_ICU_FUNCTIONS(KELMO_ICU_MEMBER)
#undef KELMO_ICU_MEMBER
};

IcuFunctions g_fn;

// Opens both libraries (the sonames of the version the headers describe)
// and fills g_fn once; false, with nothing half-filled kept, when a library
// or a function is missing. The libraries stay open for the process.
bool open_libraries() {
  static bool opened = false;
  if (opened) return true;
  void *uc = dlopen("libicuuc.so." KELMO_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
  void *i18n = uc ? dlopen("libicui18n.so." KELMO_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL)
                  : nullptr;
  if (!uc || !i18n) return false;
  IcuFunctions found;
  bool complete = true;
#define KELMO_ICU_RESOLVE(lib, name)                                                  \
  found.name = reinterpret_cast<decltype(found.name)>(dlsym(lib, KELMO_ICU_TEXT(name))); \
  complete = complete && found.name;
  KELMO_ICU_FUNCTIONS(KELMO_ICU_RESOLVE)
#undef KELMO_ICU_RESOLVE
  if (!complete) return false;
  g_fn = found;
  opened = true;
  return true;
}

void close_converters() {
  for (UConverter *&c : g_icu.converters) {
    if (c) g_fn.ucnv_close(c);
    c = nullptr;
  }
}

UConverter *converter(int kind) {
  return kind >= 0 && kind < kKinds ? g_icu.converters[kind] : nullptr;
}

// Keeps a failure as the last error; true when status is a success.
bool keep(UErrorCode status) {
  if (U_FAILURE(status)) {
    g_icu.last = status;
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

KELMO_API int AicuInit(int /*flags*/) {
  if (g_icu.loaded) return 1;
  if (!open_libraries()) return 0;
  for (int k = 0; k < kKinds; ++k) {
    const char *name = k == A_ENC_ASCII ? kDefaultAlphanumeric : kConverterNames[k];
    if (!name) continue;
    UErrorCode status = U_ZERO_ERROR;
    g_icu.converters[k] = g_fn.ucnv_open(name, &status);
    if (U_FAILURE(status)) {
      g_icu.last = status;
      close_converters();
      return 0;
    }
  }
  std::strcpy(g_icu.alphanumeric, kDefaultAlphanumeric);
  g_icu.last = U_ZERO_ERROR;
  g_icu.loaded = true;
  return 1;
}

KELMO_API int AicuIsLoaded(void) { return g_icu.loaded ? 1 : 0; }

KELMO_API void AicuExit(void) {
  if (!g_icu.loaded) return;
  close_converters();
  g_icu.loaded = false;
  g_icu.alphanumeric[0] = '\0';
}

KELMO_API int AicuSetCnv(const char *name) {
  if (!g_icu.loaded || !name || !*name || std::strlen(name) >= kNameRoom) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UConverter *c = g_fn.ucnv_open(name, &status);
  if (!keep(status)) return 0;
  g_fn.ucnv_close(g_icu.converters[A_ENC_ASCII]);
  g_icu.converters[A_ENC_ASCII] = c;
  std::strcpy(g_icu.alphanumeric, name);
  return 1;
}

KELMO_API const char *AicuGetCnv(int selector) {
  if (!g_icu.loaded) return nullptr;
  if (selector == 0) return g_icu.alphanumeric;
  if (selector != 1) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  const char *name = g_fn.ucnv_getName(g_icu.converters[A_ENC_ASCII], &status);
  return U_SUCCESS(status) ? name : nullptr;
}

KELMO_API void AicuInitError(void) { g_icu.last = U_ZERO_ERROR; }

KELMO_API int AicuGetError(const char **text) {
  if (!g_icu.loaded) return 0;
  if (text) *text = g_fn.u_errorName(g_icu.last);
  return 1;
}

KELMO_API int AicuEndianIsBig(void) { return kelmo::host_is_big_endian() ? 1 : 0; }

KELMO_API int AECtoUChar(AUChar *destination, int capacity, const void *source, int length,
                         int kind) {
  if (!g_icu.loaded || !destination || capacity <= 0 || !source || length <= 0) return 0;
  if (kind == kelmo::native_unit_kind()) {
    int units = length / 2;
    if (units > capacity) return keep(U_BUFFER_OVERFLOW_ERROR), 0;
    std::memcpy(destination, source, static_cast<std::size_t>(units) * 2);
    return units;
  }
  UConverter *c = converter(kind);
  if (!c) return keep(U_UNSUPPORTED_ERROR), 0;
  UErrorCode status = U_ZERO_ERROR;
  int n = g_fn.ucnv_toUChars(c, reinterpret_cast<UChar *>(destination), capacity,
                        static_cast<const char *>(source), length, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  return keep(status) ? n : 0;
}

KELMO_API int AUChartoEC(void *destination, int capacity, const AUChar *source, int length,
                         int kind) {
  if (!g_icu.loaded || !destination || capacity <= 0 || !source || length <= 0) return 0;
  if (kind == kelmo::native_unit_kind()) {
    if (static_cast<long>(length) * 2 > capacity) return keep(U_BUFFER_OVERFLOW_ERROR), 0;
    std::memcpy(destination, source, static_cast<std::size_t>(length) * 2);
    return length * 2;
  }
  UConverter *c = converter(kind);
  if (!c) return keep(U_UNSUPPORTED_ERROR), 0;
  UErrorCode status = U_ZERO_ERROR;
  int n = g_fn.ucnv_fromUChars(c, static_cast<char *>(destination), capacity,
                          reinterpret_cast<const UChar *>(source), length, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  return keep(status) ? n : 0;
}

KELMO_API int AicuStrcmp(const AUChar *first, const AUChar *second) {
  if (!g_icu.loaded || !first || !second) return 0;
  return g_fn.u_strcmp(reinterpret_cast<const UChar *>(first), reinterpret_cast<const UChar *>(second));
}

KELMO_API int AicuStrlen(const AUChar *text) {
  if (!g_icu.loaded || !text) return 0;
  return g_fn.u_strlen(reinterpret_cast<const UChar *>(text));
}

KELMO_API AUChar *AicuStrstr(const AUChar *text, const AUChar *sub) {
  if (!g_icu.loaded || !text || !sub) return nullptr;
  return reinterpret_cast<AUChar *>(
      g_fn.u_strstr(reinterpret_cast<const UChar *>(text), reinterpret_cast<const UChar *>(sub)));
}

KELMO_API AUChar *AicuStrAChr(const AUChar *text, int c) {
  if (!g_icu.loaded || !text) return nullptr;
  return reinterpret_cast<AUChar *>(
      g_fn.u_strchr(reinterpret_cast<const UChar *>(text), static_cast<UChar>(c & 0x7F)));
}

KELMO_API void *AicuRegexCompile(const AUChar *pattern, int length, int flags) {
  if (!g_icu.loaded || !pattern) return nullptr;
  uint32_t icu_flags = 0;
  if (flags & AICU_REGEX_ICASE) icu_flags |= UREGEX_CASE_INSENSITIVE;
  if (flags & AICU_REGEX_MULTILINE) icu_flags |= UREGEX_MULTILINE;
  if (flags & AICU_REGEX_DOTALL) icu_flags |= UREGEX_DOTALL;
  UParseError where;
  UErrorCode status = U_ZERO_ERROR;
  URegularExpression *re = g_fn.uregex_open(reinterpret_cast<const UChar *>(pattern),
                                       length < 0 ? -1 : length, icu_flags, &where, &status);
  if (!keep(status)) {
    if (re) g_fn.uregex_close(re);
    return nullptr;
  }
  return re;
}

KELMO_API int AicuRegexMatch(void *regex, const AUChar *text, int length, int start,
                             AicuRegexMatchInfo *match) {
  if (match) match->count = 0;
  if (!g_icu.loaded || !regex || !text || !match || start < 0) return 0;
  auto *re = static_cast<URegularExpression *>(regex);
  UErrorCode status = U_ZERO_ERROR;
  g_fn.uregex_setText(re, reinterpret_cast<const UChar *>(text), length < 0 ? -1 : length, &status);
  bool found = keep(status) && g_fn.uregex_find(re, start, &status) && keep(status);
  if (found) {
    int groups = g_fn.uregex_groupCount(re, &status) + 1;
    if (groups > AICU_REGEX_GROUPS) groups = AICU_REGEX_GROUPS;
    for (int g = 0; g < groups && keep(status); ++g) {
      match->start[g] = g_fn.uregex_start(re, g, &status);
      match->end[g] = g_fn.uregex_end(re, g, &status);
    }
    found = keep(status);
    match->count = found ? groups : 0;
  }
  // Drop the reference to the caller's text.
  static const UChar kEmpty[1] = {0};
  UErrorCode ignored = U_ZERO_ERROR;
  g_fn.uregex_setText(re, kEmpty, 0, &ignored);
  return found ? 1 : 0;
}

KELMO_API void AicuRegexRelease(void *regex) {
  if (regex) g_fn.uregex_close(static_cast<URegularExpression *>(regex));
}

}  // extern "C"

#else  // !KELMO_HAVE_ICU

extern "C" {

KELMO_API int AicuInit(int) { return 0; }
KELMO_API int AicuIsLoaded(void) { return 0; }
KELMO_API void AicuExit(void) {}
KELMO_API int AicuSetCnv(const char *) { return 0; }
KELMO_API const char *AicuGetCnv(int) { return nullptr; }
KELMO_API void AicuInitError(void) {}
KELMO_API int AicuGetError(const char **) { return 0; }
KELMO_API int AicuEndianIsBig(void) { return kelmo::host_is_big_endian() ? 1 : 0; }
KELMO_API int AECtoUChar(AUChar *, int, const void *, int, int) { return 0; }
KELMO_API int AUChartoEC(void *, int, const AUChar *, int, int) { return 0; }
KELMO_API int AicuStrcmp(const AUChar *, const AUChar *) { return 0; }
KELMO_API int AicuStrlen(const AUChar *) { return 0; }
KELMO_API AUChar *AicuStrstr(const AUChar *, const AUChar *) { return nullptr; }
KELMO_API AUChar *AicuStrAChr(const AUChar *, int) { return nullptr; }
KELMO_API void *AicuRegexCompile(const AUChar *, int, int) { return nullptr; }
KELMO_API int AicuRegexMatch(void *, const AUChar *, int, int, AicuRegexMatchInfo *match) {
  if (match) match->count = 0;
  return 0;
}
KELMO_API void AicuRegexRelease(void *) {}

}  // extern "C"

#endif
