// Error output: eputs/eprintf to a registered function or the standard error
// record, trace lines, hex dumps, the system log and the message-box fallback.
#include "kelmo/errout.h"

#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "kelmo/alloc.h"
#include "kelmo/libthread.h"
#include "kelmo/lstream.h"
#include "support/stdlib/internal/errout.h"
#include "support/stdlib/internal/lstream.h"

extern "C" {
// ATrace writes a line only if this is at least the line's level; otherwise it returns this value
// and writes nothing.
KELMO_API short f_trace = 0;
}

namespace kelmo {
namespace {

// Size of the stack buffers, terminator included: text of up to 299 characters needs no heap
// block.
constexpr int kShortText = 300;
constexpr int kMaxDepth = 29;

// The settings are kept here as well as in the stream, so that prepared_stream can apply them
// again when the stream changes.
struct ErrorOutput {
  AEPrintfFunc function = nullptr;
  void *stream = nullptr;      // the error stream, taken at first use
  void *last = nullptr;        // the stream last written
  int flush_line = 0;          // option 3
  int line_limit = 0;          // option 0
  int line_numbers = 0;        // option 2
  int time_stamps = 0;         // option 1
  int prefix_style = 0;        // option 5
  int depth = 0;
  // Number of Aopenlog calls not yet closed; vlog drops its messages while this is 0.
  int log_opens = 0;
  char ident[64] = {};
  AMessageBoxFunc message_box = nullptr;
  AMemFailHandler previous_handler = nullptr;
};

ErrorOutput g_out;

void *error_stream() {
  // A null result is not remembered as final: the next call asks again.
  if (!g_out.stream) g_out.stream = std_record(2);
  return g_out.stream;
}

void set_option(void *stream, int option, int value) { os_fcontrol(stream, option, &value); }

// Applies every setting that is not 0, in the documented order, when the
// error stream is not the one written last.
void *prepared_stream() {
  void *s = error_stream();
  // A stream already prepared is not given its options again, so a changed setting has to be sent
  // to it directly, as Aeprintf_config does.
  if (!s || s == g_out.last) return s;
  if (g_out.flush_line) set_option(s, LS_OPT_FLUSH_LINE, g_out.flush_line);
  if (g_out.line_limit) set_option(s, LS_OPT_LINE_LIMIT, g_out.line_limit);
  if (g_out.line_numbers) set_option(s, LS_OPT_LINE_NUMBERS, g_out.line_numbers);
  if (g_out.time_stamps) set_option(s, LS_OPT_TIME_STAMPS, g_out.time_stamps);
  if (g_out.prefix_style) set_option(s, LS_OPT_PREFIX_STYLE, g_out.prefix_style);
  g_out.last = s;
  return s;
}

// The documented estimate of a message's length: the format's length plus
// the lengths of its %s arguments; other conversions consume their argument
// and add nothing.
int estimate(const char *fmt, va_list args) {
  // Reads a copy, because the caller still needs args for the formatting itself. For "%d items in
  // %s" with "box" the result is 14 + 3 = 17; the digits of the number are not counted.
  va_list ap;
  va_copy(ap, args);
  long total = static_cast<long>(std::strlen(fmt));
  for (const char *p = fmt; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0'", *p)) ++p;
    // A '*' takes an int of its own. Skipping that argument would shift all later ones, and a %s
    // would then read the wrong pointer.
    if (*p == '*') {
      (void)va_arg(ap, int);
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        (void)va_arg(ap, int);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') ++p;
      }
    }
    // The length modifiers decide which type va_arg must take. h and hh need no case, since short
    // and char arguments arrive as int.
    int longs = 0;
    bool long_double = false, size_mod = false;
    for (; *p && std::strchr("hlLqjzt", *p); ++p) {
      if (*p == 'l') ++longs;
      if (*p == 'q') longs = 2;
      if (*p == 'L') long_double = true;
      if (*p == 'j' || *p == 'z' || *p == 't') size_mod = true;
    }
    switch (*p) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (longs >= 2) (void)va_arg(ap, long long);
        else if (longs == 1 || size_mod) (void)va_arg(ap, long);
        else (void)va_arg(ap, int);
        break;
      case 'c':
        if (longs) (void)va_arg(ap, wint_t);
        else (void)va_arg(ap, int);
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (long_double) (void)va_arg(ap, long double);
        else (void)va_arg(ap, double);
        break;
      case 's': {
        if (longs) {
          (void)va_arg(ap, const wchar_t *);
          break;
        }
        const char *s = va_arg(ap, const char *);
        total += static_cast<long>(std::strlen(s ? s : "(null)"));
        break;
      }
      case 'p': case 'n':
        (void)va_arg(ap, void *);
        break;
      default:
        // The type of the argument is unknown here, so the later ones cannot be read either; a
        // fixed figure is returned. A format that ends inside a conversion also comes here.
        va_end(ap);
        return 900;
    }
    if (!*p) break;
  }
  va_end(ap);
  return static_cast<int>(std::min(total, 0x7FFFFFFFL));
}

// Formats into `small` or a heap block that holds the whole text; null when
// the block cannot be had (*wanted then gives its size).
char *format_text(char *small, const char *fmt, va_list args, int *wanted) {
  // Each formatting pass gets its own copy, since vsnprintf uses up the list it reads. The caller
  // must free the result with Afree when it is not `small`.
  va_list ap;
  va_copy(ap, args);
  int needed = std::vsnprintf(small, kShortText, fmt, ap);
  va_end(ap);
  // A formatting error yields empty text and not null, so callers do not mistake it for a lack of
  // memory.
  if (needed < 0) {
    small[0] = '\0';
    return small;
  }
  if (needed < kShortText) return small;
  // vsnprintf reports the full length even when it cuts the text, so needed + 1 is enough for all
  // of it. The estimate can only make the block larger.
  int size = std::max(estimate(fmt, args) + 100, needed + 1);
  *wanted = size;
  auto *text = static_cast<char *>(Amalloc(static_cast<unsigned>(size), A_MEM_CLASS_OVERHEAD | A_MEM_NOCLEAR,
                                           __FILE__, __LINE__, "eprintf buffer", nullptr));
  if (!text) return nullptr;
  va_copy(ap, args);
  std::vsnprintf(text, static_cast<size_t>(size), fmt, ap);
  va_end(ap);
  return text;
}

int log_priority(int level) { return level == 2 ? LOG_WARNING : level == 3 ? LOG_ERR : LOG_INFO; }

void vlog(int level, const char *fmt, va_list args) {
  if (g_out.log_opens <= 0) return;
  char small[kShortText];
  int wanted = 0;
  char *text = format_text(small, fmt, args, &wanted);
  if (!text) return;
  syslog(log_priority(level), "%s", text);  // caller text is data, never a format
  if (text != small) Afree(text, __FILE__, __LINE__, nullptr);
}

void write_log(int level, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vlog(level, fmt, ap);
  va_end(ap);
}

}  // namespace

// Both messages stay well below kShortText, so reporting the failure does not itself ask for
// memory. With the default action for SIGSEGV the process ends at the raise; the previous handler
// runs only if the signal is ignored or its handler returns. The comparison keeps this function
// from calling itself.
void no_memory_report(unsigned int size) {
  write_log(3, "Process %d: Unable to satisfy memory allocation request of %d bytes", static_cast<int>(getpid()),
            static_cast<int>(size));
  eprintf("Process %d: Unable to satisfy memory allocation request of %d bytes\n", static_cast<int>(getpid()),
          static_cast<int>(size));
  std::raise(SIGSEGV);
  if (g_out.previous_handler && g_out.previous_handler != no_memory_report) g_out.previous_handler(size);
}

int trace_depth() { return g_out.depth; }

}  // namespace kelmo

using kelmo::g_out;

extern "C" {

KELMO_API int eputs(const char *text) {
  if (!text) return 0;
  // A registered function replaces the stream completely: the error stream is not even opened.
  if (g_out.function) return g_out.function(text);
  void *s = kelmo::prepared_stream();
  if (!s) return 0;
  return static_cast<int>(os_fwrite(text, static_cast<long>(std::strlen(text)), 1, s));
}

KELMO_API int eprintf(const char *fmt, ...) {
  if (!fmt) return 0;
  char small[kelmo::kShortText];
  int wanted = 0;
  va_list ap;
  va_start(ap, fmt);
  char *text = kelmo::format_text(small, fmt, ap, &wanted);
  va_end(ap);
  if (!text) {
    // `small` is free for reuse because the formatted text was not delivered, and this message
    // needs no heap block.
    std::snprintf(small, sizeof small, "Inadequate memory for eprintf buffer.  Requested %d bytes\n", wanted);
    return eputs(small);
  }
  int rc = eputs(text);
  if (text != small) Afree(text, __FILE__, __LINE__, nullptr);
  return rc;
}

KELMO_API AEPrintfFunc RegisterEPrintf(AEPrintfFunc function) {
  AEPrintfFunc previous = g_out.function;
  // If the library cannot start, nothing is registered, though the current function is still
  // returned. Passing null goes back to the stream.
  if (!Astdlib_start()) return previous;
  g_out.function = function;
  return previous;
}

KELMO_API int AformatLength(const char *fmt, ...) {
  if (!fmt) return 0;
  va_list ap;
  va_start(ap, fmt);
  int guess = kelmo::estimate(fmt, ap);
  va_end(ap);
  va_start(ap, fmt);
  // A negative result for a formatting error loses against the estimate, which is never negative.
  int exact = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  return std::max(guess, exact);
}

// The depth drops before the line for nest -1 and rises after the line for nest 1, so both lines
// of a pair are indented alike: at depth 2, entering writes two blanks and sets 3, and leaving
// goes back to 2 and writes two blanks.
KELMO_API int ATrace(int nest, int level, const char *fmt, ...) {
  if (f_trace < level) return f_trace;
  int &depth = g_out.depth;
  if (nest == -1) {
    --depth;
    // The check matters for negative depths: printf takes a negative width as left-justified and
    // would still write blanks.
    if (depth > 0) eprintf("%*s", depth, "");
  } else if (nest == 1) {
    if (depth > 0) eprintf("%*s", depth, "");
    ++depth;
  } else {
    eprintf("%*s", std::max(depth, 1), "");
  }
  // Taken before the clamp, so the result can lie outside the stored range: entering at depth 29
  // returns 30 and stores 29, leaving at 0 returns -1 and stores 0.
  int result = depth;
  depth = std::clamp(depth, 0, kelmo::kMaxDepth);
  char small[kelmo::kShortText];
  int wanted = 0;
  va_list ap;
  va_start(ap, fmt);
  char *text = kelmo::format_text(small, fmt ? fmt : "", ap, &wanted);
  va_end(ap);
  if (!text) return 0;
  eputs(text);
  eputs("\n");
  if (text != small) Afree(text, __FILE__, __LINE__, nullptr);
  return result;
}

KELMO_API void Afhexdump(void *stream, int id, const void *buffer, int length) {
  // Columns of the first hex digit of each byte: pairs of bytes are set apart by one blank, and
  // the two halves of eight by a wider gap.
  static const int kHexColumn[16] = {0, 2, 5, 7, 10, 12, 15, 17, 23, 25, 28, 30, 33, 35, 38, 40};
  static const char kDigits[] = "0123456789abcdef";
  const auto *bytes = static_cast<const unsigned char *>(buffer);
  int at = 0;
  // Runs at least once, so a length of 0 gives one line without data and the buffer is not read.
  do {
    char area[80];
    std::memset(area, ' ', sizeof area);
    int width = 0;
    for (int k = 0; k < 16 && at + k < length; ++k) {
      unsigned char b = bytes[at + k];
      area[kHexColumn[k]] = kDigits[b >> 4];
      area[kHexColumn[k] + 1] = kDigits[b & 15];
      int column = k < 8 ? 46 + k : 47 + k;
      area[column] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
      // Cuts the line after its last character. Three bytes end at column 48, so the width is 49;
      // a full line ends at column 62. The precision in the format is needed because area has no
      // terminator.
      width = column + 1;
    }
    if (stream)
      os_fprintf(stream, "(%d) >>>  %.*s\n", id, width, area);
    else
      eprintf("(%d) >>>  %.*s\n", id, width, area);
    at += 16;
  } while (at < length);
}

// Each setting is stored for a later change of stream and also sent at once, a 0 included, which
// prepared_stream would skip. Unknown names change nothing, and the result is null in every case.
KELMO_API void *Aeprintf_config(const char *name, AHandle value, long number, int) {
  if (!name || !Astdlib_start()) return 0;
  void *s = kelmo::prepared_stream();
  if (!s) return 0;
  if (std::strcmp(name, "FILE_TRACE_FLUSH") == 0) {
    g_out.flush_line = number != 0;
    kelmo::set_option(s, LS_OPT_FLUSH_LINE, g_out.flush_line);
  } else if (std::strcmp(name, "MAX_ERROR_LINES") == 0) {
    // Here value is the switch and number the amount: a null value turns off both the limit and
    // the line numbers, whatever number says.
    g_out.line_limit = value ? static_cast<int>(number) : 0;
    g_out.line_numbers = value ? 1 : 0;
    kelmo::set_option(s, LS_OPT_LINE_LIMIT, g_out.line_limit);
    kelmo::set_option(s, LS_OPT_LINE_NUMBERS, g_out.line_numbers);
  } else if (std::strcmp(name, "FILE_TRACE_TIMESTAMP") == 0) {
    g_out.time_stamps = number != 0;
    kelmo::set_option(s, LS_OPT_TIME_STAMPS, g_out.time_stamps);
  } else if (std::strcmp(name, "TRACE_STYLE") == 0) {
    g_out.prefix_style = value ? static_cast<short>(number) : 0;
    kelmo::set_option(s, LS_OPT_PREFIX_STYLE, g_out.prefix_style);
  }
  return 0;
}

KELMO_API void Aopenlog(const char *, const char *ident, int daemon) {
  // Only the first open sets the name and the facility; nested ones are just counted and need a
  // close each.
  if (g_out.log_opens++ > 0) return;
  // syslog keeps the pointer: the text must outlive the log.
  std::snprintf(g_out.ident, sizeof g_out.ident, "%s", ident ? ident : "");
  openlog(g_out.ident, LOG_PID, daemon ? LOG_DAEMON : LOG_USER);
}

KELMO_API void Asyslog(int level, const char *fmt, ...) {
  if (!fmt) return;
  va_list ap;
  va_start(ap, fmt);
  kelmo::vlog(level, fmt, ap);
  va_end(ap);
}

KELMO_API void Acloselog(void) {
  if (--g_out.log_opens > 0) return;
  // A close without an open would leave -1. The next open would then raise the count only to 0,
  // and vlog would drop everything.
  g_out.log_opens = 0;
  // Comes before the name is cleared, since the system log uses that text until it is closed.
  closelog();
  g_out.ident[0] = '\0';
}

KELMO_API int w_message_box(const char *text, int kind, void *extra) {
  if (g_out.message_box) return g_out.message_box(text, kind, extra);
  eputs(text ? text : "");
  eputs("\n");
  return 1;
}

KELMO_API void w_register_message_box(AMessageBoxFunc function) { g_out.message_box = function; }

KELMO_API int Awrite_to_errorfile(void *stream, const char *text, int) {
  // The stream's own options (set by whoever opened it) apply; this adds none.
  return text ? os_fputs(text, stream) : 0;
}

KELMO_API void AsetNoMemoryException(void) {
  if (!Astdlib_start()) return;
  const char *v = std::getenv("NO_MEMORY_EXCEPTION");
  // Unset, "0" and text that does not start with a number all leave the handler as it is.
  if (!v || std::strtol(v, nullptr, 10) == 0) return;
  AMemFailHandler previous = Aset_mem_fail_handler(kelmo::no_memory_report);
  // On a second call the handler found is the one set here; storing it would lose the real
  // previous one.
  if (previous != kelmo::no_memory_report) g_out.previous_handler = previous;
}

}  // extern "C"
