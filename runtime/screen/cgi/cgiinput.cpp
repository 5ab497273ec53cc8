// The request of a CGI run: loading it once from the environment and the
// standard input, finding a field's value in it and decoding that value,
// and the library routine "C$GETCGI".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/internal/options.h"
#include "runtime/screen/cgi/cgi.h"

char *ACGIInputBuffer = nullptr;
int ACGIInputLength = 0;
int ACGIInputBufferSize = 0;

namespace {

bool g_loaded = false;

// The largest request body read from the standard input; a longer
// declared length gives an empty request, never a huge allocation.
constexpr long kDefaultMaxContent = 16L * 1024 * 1024;

long max_content_length() {
  const long n = ACGetValueLong("CGI_MAX_CONTENT_LENGTH", 0);
  return n > 0 ? n : kDefaultMaxContent;
}

// CONTENT_LENGTH as the request gives it: decimal digits only (blanks
// around them allowed); -1 for anything else or a length above the cap.
long content_length(const char *text) {
  if (!text) return -1;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text < '0' || *text > '9') return -1;
  const long cap = max_content_length();
  long n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    n = n * 10 + (*text - '0');
    if (n > cap) return -1;
  }
  while (*text == ' ' || *text == '\t') ++text;
  return *text ? -1 : n;
}

// Makes the input buffer hold room bytes and a NUL; false without memory.
bool reserve(int room) {
  if (ACGIInputBuffer && ACGIInputBufferSize >= room) return true;
  char *fresh = static_cast<char *>(
      Amalloc(static_cast<unsigned>(room) + 1, 0, __FILE__, __LINE__, "CGI input buffer", nullptr));
  if (!fresh) return false;
  if (ACGIInputBuffer) Afree(ACGIInputBuffer, __FILE__, __LINE__, nullptr);
  ACGIInputBuffer = fresh;
  ACGIInputBufferSize = room;
  return true;
}

void set_input(const char *text, int length) {
  if (!reserve(length > 0 ? length : 0)) {
    ACGIInputLength = 0;
    return;
  }
  if (length > 0) memcpy(ACGIInputBuffer, text, static_cast<size_t>(length));
  ACGIInputLength = length > 0 ? length : 0;
  ACGIInputBuffer[ACGIInputLength] = '\0';
}

void read_body() {
  const long n = content_length(getenv("CONTENT_LENGTH"));
  if (n <= 0 || !reserve(static_cast<int>(n))) {
    set_input("", 0);
    return;
  }
  size_t got = 0;
  while (got < static_cast<size_t>(n)) {
    const size_t r = fread(ACGIInputBuffer + got, 1, static_cast<size_t>(n) - got, stdin);
    if (r == 0) break;
    got += r;
  }
  // Trailing line ends and other unprintable bytes are not part of the form.
  while (got > 0) {
    const unsigned char c = static_cast<unsigned char>(ACGIInputBuffer[got - 1]);
    if (c >= 32 && c < 127) break;
    --got;
  }
  ACGIInputLength = static_cast<int>(got);
  ACGIInputBuffer[got] = '\0';
}

void load_request() {
  if (g_loaded) return;
  g_loaded = true;
  const char *method = getenv("REQUEST_METHOD");
  if (method && strcasecmp(method, "POST") == 0) {
    read_body();
  } else {
    const char *query = getenv("QUERY_STRING");
    set_input(query ? query : "", query ? static_cast<int>(strlen(query)) : 0);
  }
  if (f_trace > 2 || ACGetValueBool("SCREEN_TRACE", 0))
    eprintf("CGI INPUT = %s\n", ACGIInputBuffer ? ACGIInputBuffer : "");
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One decoded byte of the value at *p (before end), *p moved past it.
unsigned char next_byte(const char *&p, const char *end) {
  const char c = *p++;
  if (c == '+') return ' ';
  if (c == '%' && end - p >= 2 && hex_digit(p[0]) >= 0 && hex_digit(p[1]) >= 0) {
    const int v = hex_digit(p[0]) * 16 + hex_digit(p[1]);
    p += 2;
    return static_cast<unsigned char>(v);
  }
  return static_cast<unsigned char>(c);
}

// Decodes the value into out (never past its end), fills the rest with
// spaces and returns the length without trailing spaces.
int decode(const char *value, const char *end, char *out, int out_length) {
  const bool strip_cr = ACGetValueBool("CGI_STRIP_CR", 0) != 0;
  int n = 0;
  const char *p = value;
  while (p < end && n < out_length) {
    unsigned char b = next_byte(p, end);
    if (b == '\r' && strip_cr && p < end) {
      const char *q = p;
      if (next_byte(q, end) == '\n') {
        p = q;
        b = '\n';
      }
    }
    out[n++] = static_cast<char>(b);
  }
  int length = n;
  while (length > 0 && out[length - 1] == ' ') --length;
  if (n < out_length) memset(out + n, ' ', static_cast<size_t>(out_length - n));
  return length;
}

struct Field {
  const char *name;
  size_t name_length;
  const char *value;  // null: no "="
  const char *end;
};

// The field starting at p (before end); p moves to the next one.
Field next_field(const char *&p, const char *end) {
  Field f{p, 0, nullptr, nullptr};
  const char *amp = static_cast<const char *>(memchr(p, '&', static_cast<size_t>(end - p)));
  const char *stop = amp ? amp : end;
  const char *eq = static_cast<const char *>(memchr(p, '=', static_cast<size_t>(stop - p)));
  f.name_length = static_cast<size_t>((eq ? eq : stop) - p);
  if (eq) f.value = eq + 1;
  f.end = stop;
  p = amp ? amp + 1 : end;
  return f;
}

}  // namespace

void Acgi_reset_for_tests(void) {
  g_loaded = false;
  if (ACGIInputBuffer) Afree(ACGIInputBuffer, __FILE__, __LINE__, nullptr);
  ACGIInputBuffer = nullptr;
  ACGIInputLength = ACGIInputBufferSize = 0;
}

extern "C" {

COBEXEC_API int AgetCGI(const char *name, int name_length, char *out, int out_length, int occurrence) {
  if (!Aoptions.cgi_server_port) load_request();
  if (!name || name_length <= 0 || !out || out_length < 0) return -1;
  size_t wanted = static_cast<size_t>(name_length);
  while (wanted > 0 && name[wanted - 1] == ' ') --wanted;
  if (wanted == 0 || !ACGIInputBuffer) return -1;
  const char *start = ACGIInputBuffer, *end = ACGIInputBuffer + ACGIInputLength;
  // The name as written first; a case-folded match only when that fails.
  int seen = 0;
  for (const char *p = start; p < end;) {
    const Field f = next_field(p, end);
    if (f.name_length != wanted || memcmp(f.name, name, wanted) != 0) continue;
    if (++seen != occurrence) continue;
    if (f.value && f.value < f.end) return decode(f.value, f.end, out, out_length);
    break;
  }
  seen = 0;
  for (const char *p = start; p < end;) {
    const Field f = next_field(p, end);
    if (f.name_length != wanted || strncasecmp(f.name, name, wanted) != 0) continue;
    if (++seen != occurrence) continue;
    if (!f.value || f.value == f.end) return 0;
    return decode(f.value, f.end, out, out_length);
  }
  return -1;
}

}  // extern "C"

int c_getcgi(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2 || !args[0].a_address || !args[1].a_address) Abad_param(name);
  const int occurrence = argc >= 3 ? static_cast<int>(Ac_int_param(name, &args[2])) : 1;
  *Astdlib_return_code() =
      AgetCGI(reinterpret_cast<const char *>(args[0].a_address), static_cast<int>(args[0].a_size),
              reinterpret_cast<char *>(args[1].a_address), static_cast<int>(args[1].a_size), occurrence);
  return 0;
}
