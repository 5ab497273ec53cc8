// Positional formatting of message texts (%1 to %6) and the printing calls
// built on it. Texts may come from a message file, so no text ever reaches
// printf as a format.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "support/config/internal/textio.h"
#include "support/message/internal/msgformat.h"

namespace kelmo::message {
namespace {

constexpr int kMaxArgs = 6;
// Widths and precisions above this are not conversions but text.
constexpr long kMaxWidth = 1024;

class Out {
 public:
  Out(char *out, std::size_t size) : out_(out), size_(size) {}
  void put(const char *p, std::size_t n) {
    if (size_ > 0 && len_ < size_ - 1) {
      std::size_t room = size_ - 1 - len_;
      std::memcpy(out_ + len_, p, n < room ? n : room);
    }
    len_ += n;
  }
  void put(const char *p) { put(p, std::strlen(p)); }
  std::size_t finish() {
    if (size_ > 0) out_[len_ < size_ - 1 ? len_ : size_ - 1] = '\0';
    return len_;
  }

 private:
  char *out_;
  std::size_t size_;
  std::size_t len_ = 0;
};

void put_arg(Out &o, const Arg &a) {
  if (a.is_number) {
    char num[32];
    std::snprintf(num, sizeof num, "%lld", a.number);
    o.put(num);
  } else {
    o.put(a.text ? a.text : "(null)");
  }
}

// Reads a printf conversion at p (just after the "%"); its length, or 0 when
// it is none we format. `conv` receives the conversion letter and `spec` a
// format for one argument of it.
std::size_t read_conversion(const char *p, char *conv, char *spec, std::size_t specsize) {
  const char *q = p;
  char flags[8];
  int nf = 0;
  while (*q && std::strchr("-+ #0", *q) && nf < 7) flags[nf++] = *q++;
  flags[nf] = '\0';
  long width = -1, prec = -1;
  if (std::isdigit(static_cast<unsigned char>(*q))) {
    width = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
      width = width * 10 + (*q++ - '0');
      if (width > kMaxWidth) return 0;
    }
  }
  if (*q == '.') {
    ++q;
    prec = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
      prec = prec * 10 + (*q++ - '0');
      if (prec > kMaxWidth) return 0;
    }
  }
  while (*q && std::strchr("hlLqjzt", *q)) ++q;  // the argument decides the width
  if (!*q || !std::strchr("sdiuxXo", *q)) return 0;
  *conv = *q;
  const char *len = (*q == 's') ? "" : "ll";
  char w[16] = "", pr[16] = "";
  if (width >= 0) std::snprintf(w, sizeof w, "%ld", width);
  if (prec >= 0) std::snprintf(pr, sizeof pr, ".%ld", prec);
  std::snprintf(spec, specsize, "%%%s%s%s%s%c", flags, w, pr, len, *q);
  return static_cast<std::size_t>(q - p) + 1;
}

// Formats one argument under a conversion that read_conversion accepted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool put_converted(Out &o, char conv, const char *spec, const Arg &a) {
  char buf[kMaxWidth * 2 + 64];
  if (conv == 's') {
    if (a.is_number) return false;
    int n = std::snprintf(buf, sizeof buf, spec, a.text ? a.text : "(null)");
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < sizeof buf) {
      o.put(buf, static_cast<std::size_t>(n));
    } else {
      // A long text under a width or precision: the text decides the bytes.
      o.put(a.text ? a.text : "(null)");
    }
    return true;
  }
  if (!a.is_number) return false;
  int n = (conv == 'd' || conv == 'i')
              ? std::snprintf(buf, sizeof buf, spec, a.number)
              : std::snprintf(buf, sizeof buf, spec, static_cast<unsigned long long>(a.number));
  if (n < 0) return false;
  o.put(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                       : sizeof buf - 1);
  return true;
}
#pragma GCC diagnostic pop

}  // namespace

std::size_t format(char *out, std::size_t size, const char *text, const Arg *args, int count,
                   bool sequential) {
  Out o(out, size);
  if (!text) return o.finish();
  int next = 0;
  const char *p = text;
  while (*p) {
    const char *pct = std::strchr(p, '%');
    if (!pct) {
      o.put(p);
      break;
    }
    o.put(p, static_cast<std::size_t>(pct - p));
    p = pct + 1;
    if (*p == '%') {
      o.put("%", 1);
      ++p;
      continue;
    }
    if (*p >= '1' && *p <= '0' + kMaxArgs && *p - '1' < count) {
      put_arg(o, args[*p - '1']);
      ++p;
      continue;
    }
    if (sequential && next < count) {
      char conv = 0, spec[48];
      std::size_t n = read_conversion(p, &conv, spec, sizeof spec);
      // A conversion takes its argument in order even when the kinds
      // disagree; it is then printed as written.
      if (n && put_converted(o, conv, spec, args[next++])) {
        p += n;
        continue;
      }
    }
    o.put("%", 1);  // anything else stands as it is written
  }
  return o.finish();
}

void eprint(const char *text, std::initializer_list<Arg> args) {
  char buf[A_MESSAGE_BUFFER];
  std::size_t n = format(buf, sizeof buf, text, args.begin(), static_cast<int>(args.size()), true);
  if (n < sizeof buf) {
    eputs(buf);
    return;
  }
  auto *big = static_cast<char *>(Amalloc(static_cast<unsigned int>(n + 1), A_MEM_CLASS_OTHER,
                                          __FILE__, __LINE__, "Message temp string", nullptr));
  if (!big) {
    eputs(buf);
    return;
  }
  format(big, n + 1, text, args.begin(), static_cast<int>(args.size()), true);
  eputs(big);
  Afree(big, __FILE__, __LINE__, nullptr);
}

}  // namespace kelmo::message

using kelmo::message::Arg;

extern "C" {

KELMO_API int mvsprintf(char *destination, const char *format, int count, va_list args) {
  if (!destination) return 0;
  if (count < 0) count = 0;
  if (count > 6) count = 6;
  const char *texts[6] = {};
  for (int i = 0; i < count; ++i) texts[i] = va_arg(args, const char *);
  Arg a[6] = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};

  std::size_t n = kelmo::message::format(destination, A_MESSAGE_BUFFER, format, a, count, false);
  if (n < A_MESSAGE_BUFFER) return static_cast<int>(n);

  // Too long: keep the head, mark the cut, keep a final newline.
  auto *tmp = static_cast<char *>(Amalloc(static_cast<unsigned int>(n + 1), A_MEM_CLASS_OTHER,
                                          __FILE__, __LINE__, "Message temp string", nullptr));
  if (!tmp) {
    std::strcpy(destination, "out of memory in mvsprintf()");
    return static_cast<int>(std::strlen(destination));
  }
  kelmo::message::format(tmp, n + 1, format, a, count, false);
  std::memcpy(destination, tmp, 1014);
  std::size_t len = 1014;
  std::memcpy(destination + len, "...", 3);
  len += 3;
  if (tmp[n - 1] == '\n') destination[len++] = '\n';
  destination[len] = '\0';
  Afree(tmp, __FILE__, __LINE__, nullptr);
  return static_cast<int>(len);
}

KELMO_API int msprintf(char *destination, const char *format, int count, ...) {
  va_list ap;
  va_start(ap, count);
  int n = mvsprintf(destination, format, count, ap);
  va_end(ap);
  return n;
}

KELMO_API int mvfprintf(void *stream, const char *format, int count, va_list args) {
  char buf[A_MESSAGE_BUFFER];
  mvsprintf(buf, format, count, args);
  // "#n" or "#n,line" is the mark of a message the catalog could not find.
  if (buf[0] == '#') {
    char *end = nullptr;
    long number = std::strtol(buf + 1, &end, 10);
    if (end != buf + 1 && *end == ',') {
      char *end2 = nullptr;
      std::strtol(end + 1, &end2, 10);
      end = (end2 != end + 1) ? end2 : end;
    }
    if (end != buf + 1 && *end == '\0') {
      std::snprintf(buf, sizeof buf, "Message #%ld\n", number);
    }
  }
  return kelmo::textio::stream_puts(stream, buf);
}

KELMO_API int mfprintf(void *stream, const char *format, int count, ...) {
  va_list ap;
  va_start(ap, count);
  int n = mvfprintf(stream, format, count, ap);
  va_end(ap);
  return n;
}

KELMO_API int mprintf(const char *format, int count, ...) {
  va_list ap;
  va_start(ap, count);
  int n = mvfprintf(nullptr, format, count, ap);
  va_end(ap);
  return n;
}

}  // extern "C"
