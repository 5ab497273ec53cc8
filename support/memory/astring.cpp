// Counted strings: growable NUL-terminated text buffers reached through
// handles of the string type, able to hold NUL-separated pieces.
#include "kelmo/astring.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelmo/alloc.h"
#include "support/memory/internal/alloc.h"

namespace {

constexpr unsigned int kDefaultCapacity = 512;
constexpr int kLocalFormat = 1024;  // results below this are formatted on the stack

// The object of a string handle. Invariant: the text is buffer[start, end);
// every byte from end to capacity is zero, so the text is NUL-terminated.
struct StringObject {
  const char *description;  // not copied; describes the buffer's blocks
  char *buffer;             // null until the first append when created without capacity
  unsigned int min_capacity;
  unsigned int start;
  unsigned int end;
  unsigned int capacity;
};

int g_type = 0;           // handle type of strings; 0 while undeclared
unsigned int g_live = 0;  // strings created and not yet deleted

StringObject *get(AHandle h) {
  if (h == 0 || g_type == 0) return nullptr;
  return static_cast<StringObject *>(H_get(h, g_type));
}

// The type is declared exactly while strings live.
void undeclare_if_unused() {
  if (g_live == 0 && g_type != 0) {
    H_undeclare(g_type);
    g_type = 0;
  }
}

unsigned int length(const StringObject *s) { return s->end - s->start; }

const char *text(const StringObject *s) { return s->buffer ? s->buffer + s->start : nullptr; }

// Moves the text to the buffer's beginning; the bytes it leaves are zeroed so
// that the text stays terminated.
void compact(StringObject *s) {
  if (s->start == 0) return;
  unsigned int len = length(s);
  std::memmove(s->buffer, s->buffer + s->start, len);
  std::memset(s->buffer + len, 0, s->end - len);
  s->start = 0;
  s->end = len;
}

// The capacity that makes room for n more bytes after end with two zero
// bytes behind them: doubling plus the request, or for a string without a
// buffer the larger of n + 2 and the minimum capacity, doubled likewise until
// the text fits. 0 when that does not fit in 32 bits.
unsigned int grown_capacity(const StringObject *s, unsigned int end, unsigned int n) {
  uint64_t need = uint64_t{end} + n + 2;
  uint64_t cap = s->buffer ? s->capacity : 0;
  if (cap == 0) {
    cap = uint64_t{n} + 2 > s->min_capacity ? uint64_t{n} + 2 : s->min_capacity;
  }
  while (need >= cap) {
    cap = 2 * cap + n + 2;
    if (cap > UINT32_MAX) return 0;
  }
  return static_cast<unsigned int>(cap);
}

// Makes end + n + 2 < capacity hold for the given end; the string is left as
// it was when memory runs out.
bool reserve(StringObject *s, AHandle h, unsigned int end, unsigned int n, const char *file,
             int line, const char *fmt, va_list args) {
  if (s->buffer && uint64_t{end} + n + 2 < s->capacity) return true;
  unsigned int cap = grown_capacity(s, end, n);
  if (cap == 0) return false;
  char *b;
  if (s->buffer) {
    b = static_cast<char *>(fmt ? kelmo::vrealloc(s->buffer, cap, file, line, fmt, args)
                                : Arealloc(s->buffer, cap, file, line, "AStringAppendN(%d, %d)",
                                           static_cast<int>(h), static_cast<int>(n)));
    if (!b) return false;
    std::memset(b + s->capacity, 0, cap - s->capacity);
  } else {
    b = static_cast<char *>(
        fmt ? kelmo::vmalloc(cap, A_MEM_CLASS_OVERHEAD, file, line, s->description, fmt, args)
            : Amalloc(cap, A_MEM_CLASS_OVERHEAD, file, line, s->description,
                      "AStringAppendN(%d, %d)", static_cast<int>(h), static_cast<int>(n)));
    if (!b) return false;
    s->start = s->end = 0;
  }
  s->buffer = b;
  s->capacity = cap;
  return true;
}

bool append_v(StringObject *s, AHandle h, const void *data, unsigned int n, const char *file,
              int line, const char *fmt, va_list args) {
  // Bytes taken from this string's own buffer would move or vanish below;
  // they are copied aside first.
  void *own = nullptr;
  if (n > 0 && s->buffer) {
    auto p = reinterpret_cast<uintptr_t>(data);
    auto b = reinterpret_cast<uintptr_t>(s->buffer);
    if (p < b + s->capacity && b < p + n) {
      own = Amalloc(n, A_MEM_NOCLEAR | A_MEM_CLASS_OVERHEAD, file, line, "string append copy",
                    nullptr);
      if (!own) return false;
      std::memcpy(own, data, n);
      data = own;
    }
  }
  if (s->buffer) {
    compact(s);
    std::memset(s->buffer + s->end, 0, s->capacity - s->end);
  }
  bool ok = reserve(s, h, s->end, n, file, line, fmt, args);
  if (ok && n > 0) {
    std::memcpy(s->buffer + s->end, data, n);
    s->end += n;
  }
  Afree(own, file, line, nullptr);
  return ok;
}

bool append_f(StringObject *s, AHandle h, const void *data, unsigned int n, const char *file,
              int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bool ok = append_v(s, h, data, n, file, line, fmt, ap);
  va_end(ap);
  return ok;
}

void clear(StringObject *s) {
  if (s->buffer) std::memset(s->buffer, 0, s->capacity);
  s->start = s->end = 0;
}

// Replaces the text; room is made before the old text is dropped, so that
// running out of memory leaves the string as it was.
bool replace(StringObject *s, AHandle h, const char *data, unsigned int n, const char *file,
             int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bool ok = reserve(s, h, 0, n, file, line, fmt, ap);
  va_end(ap);
  if (!ok) return false;
  clear(s);
  if (n > 0) std::memcpy(s->buffer, data, n);
  s->end = n;
  return true;
}

// The separator between pieces: the zero byte after the text joins it. Only
// when that byte is the last one of the buffer (empty pieces added one after
// another) is a zero byte appended instead, so that a terminator remains.
bool add_separator(StringObject *s, AHandle h, const char *file, int line, const char *fmt,
                   int a, int b) {
  if (s->end == 0) return true;
  if (s->end + 1 < s->capacity) {
    ++s->end;
    return true;
  }
  return append_f(s, h, "", 1, file, line, fmt, a, b);
}

int compare_bytes(const char *a, unsigned int na, const char *b, unsigned int nb, bool fold) {
  unsigned int n = na < nb ? na : nb;
  for (unsigned int i = 0; i < n; ++i) {
    auto x = static_cast<signed char>(a[i]);
    auto y = static_cast<signed char>(b[i]);
    if (fold) {
      if (x >= 'a' && x <= 'z') x = static_cast<signed char>(x - 'a' + 'A');
      if (y >= 'a' && y <= 'z') y = static_cast<signed char>(y - 'a' + 'A');
    }
    if (x != y) return x - y;
  }
  if (na == nb) return 0;
  return na > nb ? 1 : -1;
}

int compare_text(AHandle h, const char *other, bool fold) {
  StringObject *s = get(h);
  if (!s) return other ? 1 : 0;
  if (!other) return -1;
  if (s->buffer) compact(s);
  const char *t = text(s);
  return compare_bytes(t ? t : "", length(s), other, static_cast<unsigned int>(std::strlen(other)),
                       fold);
}

int compare_strings(AHandle h, AHandle other, bool fold) {
  StringObject *s = get(h);
  StringObject *o = get(other);
  if (!s) return o ? 1 : 0;
  if (!o) return -1;
  if (s->buffer) compact(s);
  if (o->buffer) compact(o);
  const char *a = text(s);
  const char *b = text(o);
  return compare_bytes(a ? a : "", length(s), b ? b : "", length(o), fold);
}

}  // namespace

extern "C" {

KELMO_API AHandle AStringNew(const char *description, unsigned int capacity, const char *file,
                             int line, const char *fmt, va_list args) {
  if (g_type == 0) {
    kelmo::read_memory_settings();
    AHandleType type{};
    type.size = sizeof(StringObject);
    type.mem_class = A_MEM_CLASS_OVERHEAD;
    g_type = H_declare(&type);
    if (g_type == 0) return 0;
  }
  AHandle h = HBUILDV(g_type, 0, nullptr, file, line, description, "AStringNew(%d)",
                      static_cast<int>(capacity));
  if (h == 0) {
    undeclare_if_unused();
    return 0;
  }
  auto *s = static_cast<StringObject *>(H_get(h, g_type));
  s->description = description;
  s->min_capacity = capacity ? capacity : kDefaultCapacity;
  if (capacity > 0) {
    s->buffer = static_cast<char *>(
        fmt ? kelmo::vmalloc(capacity, A_MEM_CLASS_OVERHEAD, file, line, description, fmt, args)
            : Amalloc(capacity, A_MEM_CLASS_OVERHEAD, file, line, description, "AStringNew(%d)",
                      static_cast<int>(capacity)));
    if (!s->buffer) {
      H_FREE(h, file, line, "AStringNew(%d)", static_cast<int>(capacity));
      undeclare_if_unused();
      return 0;
    }
    s->capacity = capacity;
  }
  ++g_live;
  return h;
}

KELMO_API AHandle ASTRINGNew(const char *description, unsigned int capacity, const char *file,
                             int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AHandle h = AStringNew(description, capacity, file, line, fmt, ap);
  va_end(ap);
  return h;
}

KELMO_API void ASTRINGDelete(AHandle string, const char *file, int line) {
  StringObject *s = get(string);
  if (!s) return;
  Afree(s->buffer, file, line, "AStringDelete(%d)", static_cast<int>(string));
  H_FREE(string, file, line, "AStringDelete(%d)", static_cast<int>(string));
  --g_live;
  undeclare_if_unused();
}

KELMO_API char *AStringGet(AHandle string) {
  StringObject *s = get(string);
  return s ? const_cast<char *>(text(s)) : nullptr;
}

KELMO_API unsigned int AStringGetLength(AHandle string) {
  StringObject *s = get(string);
  return s ? length(s) : 0;
}

KELMO_API void AStringClear(AHandle string) {
  if (StringObject *s = get(string)) clear(s);
}

KELMO_API int AStringAppendN(AHandle string, const void *data, unsigned int n, const char *file,
                             int line, const char *fmt, va_list args) {
  StringObject *s = get(string);
  if (!s || (!data && n > 0)) return 0;
  return append_v(s, string, data, n, file, line, fmt, args);
}

KELMO_API int ASTRINGAppendN(AHandle string, const void *data, unsigned int n, const char *file,
                             int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int ok = AStringAppendN(string, data, n, file, line, fmt, ap);
  va_end(ap);
  return ok;
}

KELMO_API int AStringAppend(AHandle string, const char *text, const char *file, int line,
                            const char *fmt, va_list args) {
  if (!text || !*text) return 1;
  StringObject *s = get(string);
  if (!s) return 0;
  auto n = static_cast<unsigned int>(std::strlen(text));
  if (fmt) return append_v(s, string, text, n, file, line, fmt, args);
  return append_f(s, string, text, n, file, line, "AStringAppend(%d)", static_cast<int>(string));
}

KELMO_API int ASTRINGAppend(AHandle string, const char *text, const char *file, int line,
                            const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int ok = AStringAppend(string, text, file, line, fmt, ap);
  va_end(ap);
  return ok;
}

KELMO_API int ASTRINGAddNSPChar(AHandle string, const char *text, const char *file, int line) {
  StringObject *s = get(string);
  if (!s) return 0;
  const int h = static_cast<int>(string);
  if (!add_separator(s, string, file, line, "AStringAddNSPChar(%d)", h, 0)) return 0;
  if (!text || !*text) return 1;
  return append_f(s, string, text, static_cast<unsigned int>(std::strlen(text)), file, line,
                  "AStringAddNSPChar(%d)", h);
}

KELMO_API int AStringAddNSString(AHandle destination, AHandle source, const char *file,
                                 int line) {
  StringObject *d = get(destination);
  StringObject *s = get(source);
  if (!d || !s) return 0;
  const int hd = static_cast<int>(destination), hs = static_cast<int>(source);
  // The length is taken before the separator, which lengthens the source
  // when it is the destination itself (and may move its buffer).
  unsigned int n = length(s);
  if (!add_separator(d, destination, file, line, "AStringAddNSString(%d, %d)", hd, hs)) return 0;
  if (n == 0) return 1;
  return append_f(d, destination, text(s), n, file, line, "AStringAddNSString(%d, %d)", hd, hs);
}

KELMO_API int AStringCopy(AHandle destination, AHandle source, const char *file, int line) {
  StringObject *d = get(destination);
  StringObject *s = get(source);
  if (!d || !s) return 0;
  if (d == s) return 1;
  const char *t = text(s);
  return replace(d, destination, t, length(s), file, line, "AStringCopy(%d, %d)",
                 static_cast<int>(destination), static_cast<int>(source));
}

KELMO_API AHandle ASTRINGDup(AHandle string, const char *file, int line) {
  StringObject *s = get(string);
  if (!s) return 0;
  AHandle h = ASTRINGNew(s->description, s->min_capacity, file, line, "AStringDup(%d)",
                         static_cast<int>(string));
  if (h == 0) return 0;
  StringObject *d = get(h);
  if (length(s) > 0 && !append_f(d, h, text(s), length(s), file, line, "AStringDup(%d)",
                                 static_cast<int>(string))) {
    ASTRINGDelete(h, file, line);
    return 0;
  }
  return h;
}

KELMO_API int AStringDropHead(AHandle string, unsigned int n) {
  if (n == 0) return 1;
  StringObject *s = get(string);
  if (!s) return 0;
  if (n >= length(s))
    clear(s);
  else
    s->start += n;
  return 1;
}

KELMO_API int AStringDropTail(AHandle string, unsigned int n) {
  if (n == 0) return 1;
  StringObject *s = get(string);
  if (!s) return 0;
  if (n < length(s))
    s->end -= n;
  else
    s->start = s->end = 0;
  if (s->buffer) std::memset(s->buffer + s->end, 0, s->capacity - s->end);
  return 1;
}

KELMO_API int AStringCountNSStrings(AHandle string) {
  StringObject *s = get(string);
  if (!s) return -1;
  unsigned int len = length(s);
  if (len == 0) return 0;
  const char *t = text(s);
  int count = 1;
  for (unsigned int i = 0; i < len; ++i)
    if (t[i] == '\0') ++count;
  if (t[len - 1] == '\0') --count;
  return count;
}

KELMO_API char *AStringGetNSPiece(AHandle string, int index) {
  StringObject *s = get(string);
  if (!s || index < 0 || index > AStringCountNSStrings(string) || !s->buffer) return nullptr;
  char *p = s->buffer + s->start;
  char *end = s->buffer + s->end;
  for (int i = 0; i < index && p < end; ++i) p += std::strlen(p) + 1;
  // Past the last piece lies the empty text; the terminator is its address.
  return p < end ? p : end;
}

KELMO_API char *AStringGetLastNSPiece(AHandle string) {
  StringObject *s = get(string);
  if (!s || !s->buffer) return nullptr;
  char *first = s->buffer + s->start;
  for (char *p = s->buffer + s->end; p > first; --p)
    if (p[-1] == '\0') return p;
  return first;
}

KELMO_API int AStringPrintf(AHandle string, int append, const char *fmt, ...) {
  StringObject *s = get(string);
  if (!s || !fmt) return 0;
  char local[kLocalFormat];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(local, sizeof local, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  char *out = local;
  if (n >= kLocalFormat) {
    out = static_cast<char *>(Amalloc(static_cast<unsigned int>(n) + 1, A_MEM_CLASS_OTHER,
                                      __FILE__, __LINE__, "temp string", nullptr));
    if (!out) return 0;
    va_start(ap, fmt);
    std::vsnprintf(out, static_cast<size_t>(n) + 1, fmt, ap);
    va_end(ap);
  }
  auto len = static_cast<unsigned int>(n);
  bool ok = append ? append_f(s, string, out, len, __FILE__, __LINE__, nullptr)
                   : replace(s, string, out, len, __FILE__, __LINE__, nullptr);
  if (out != local) Afree(out, __FILE__, __LINE__, nullptr);
  return ok;
}

KELMO_API int AStringCmpStr(AHandle string, const char *text) {
  return compare_text(string, text, false);
}

KELMO_API int AStringCmp(AHandle string, AHandle other) {
  return compare_strings(string, other, false);
}

KELMO_API int AStringICmpStr(AHandle string, const char *text) {
  return compare_text(string, text, true);
}

KELMO_API int AStringICmp(AHandle string, AHandle other) {
  return compare_strings(string, other, true);
}

KELMO_API int AStringIsValid(AHandle string) { return get(string) != nullptr; }

}  // extern "C"
