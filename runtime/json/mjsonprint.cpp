// The printing half of the JSON library: output sinks, printers of numbers,
// strings and byte data, the formatter with JSON conversions, and the
// JSON-RPC dispatcher built on them.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "cobexec/json.h"

namespace {

constexpr int kDblWork = 40;

// Writes at least two exponent digits, as printf does: 6 becomes "e+06" and 100 becomes "e+100".
int add_exponent(char *buf, int room, int e, char sign) {
  char t[8];
  int n = 0;
  t[n++] = 'e';
  t[n++] = sign;
  if (e >= 100) t[n++] = static_cast<char>('0' + e / 100 % 10);
  t[n++] = static_cast<char>('0' + e / 10 % 10);
  t[n++] = static_cast<char>('0' + e % 10);
  if (n > room) n = room;
  memcpy(buf, t, static_cast<size_t>(n));
  return n;
}

// The number text of x with p significant digits into buf (at most size
// bytes, no zero byte); its length.
int format_double(double x, int p, char *buf, int size) {
  if (p < 1) p = 1;  // no digits at all would never leave the exponent form
  if (x == 0) return buf[0] = '0', 1;
  if (isinf(x)) {
    const char *t = x > 0 ? "inf" : "-inf";
    memcpy(buf, t, strlen(t));
    return static_cast<int>(strlen(t));
  }
  if (isnan(x)) return memcpy(buf, "nan", 3), 3;
  int s = 0;  // sign and the uncounted "0" before the digits
  if (x < 0) {
    buf[s++] = '-';
    x = -x;
  }
  // Half a unit of the last digit shown.
  const double saved = x;
  // m becomes the power of ten of the first digit: 250 gives 100, so with p = 3 half is 0.5.
  // Adding it up front lets the digit loops below simply cut off.
  double m = 1;
  if (x >= 10) {
    m = 10;
    while (x / m >= 10) m *= 10;
  }
  if (x <= 1)
    while (x / m <= 1) m /= 10;
  double half = m * 5;
  for (int i = 0; i < p; ++i) half /= 10;
  double y = x + half;
  int e = 0;
  // The scale is measured again on y because rounding can add a digit: 9.99 with p = 2 becomes
  // 10.04, so e is 1.
  m = 1;
  if (y >= 10) {
    e = 1;
    m = 10;
    while (y / m >= 10) m *= 10, ++e;
  }
  while (y < 1 && y / m < 1) m /= 10, --e;

  // Exponent form: the number is scaled to about one digit before the point and formatted by a
  // second call, which leaves 6 bytes for the exponent. 1234567 with p = 6 has e = 6 and gives
  // "1.23457e+06". The unrounded value is passed on, or the half unit would be added twice.
  if (e >= p || e <= -p) {
    int n = s + format_double(saved / m, p, buf + s, size - s - 6);
    n += add_exponent(buf + n, size - n, e >= p ? e : -e, e >= p ? '+' : '-');
    return n;
  }
  int n = 0;  // digits written
  for (double t = m; t >= 1 && s + n < size; t /= 10) {
    const int ch = static_cast<int>(y / t);
    // Zeros before the first nonzero digit are left out.
    if (n > 0 || ch > 0) buf[s + n++] = static_cast<char>('0' + ch);
    y -= ch * t;
  }
  if (n == 0 && s < size) buf[s++] = '0';
  const int integer_digits = n;
  if (s + n < size) buf[s + n++] = '.';
  // n - 1: the digits written so far (the "." is not one).
  for (double t = 0.1; s + n < size && n - 1 < p; t /= 10) {
    // Repeated subtraction leaves small errors in y, so the quotient can fall just outside 0 to 9;
    // the two limits keep the character a digit.
    int ch = static_cast<int>(y / t);
    if (ch > 9) ch = 9;
    if (ch < 0) ch = 0;
    buf[s + n++] = static_cast<char>('0' + ch);
    y -= ch * t;
  }
  // Trailing zeros of the fraction, then a trailing ".".
  while (n > integer_digits + 1 && buf[s + n - 1] == '0') --n;
  if (n > 0 && buf[s + n - 1] == '.') --n;
  return s + n;
}

const char kStdB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two lower-case digits for each byte, in quotation marks, so the result is a JSON string.
int print_hex(mjson_print_fn_t fn, void *data, const unsigned char *p, int n) {
  static const char kHex[] = "0123456789abcdef";
  int written = fn("\"", 1, data);
  for (int i = 0; i < n; ++i) {
    const char two[2] = {kHex[p[i] >> 4], kHex[p[i] & 15]};
    written += fn(two, 2, data);
  }
  return written + fn("\"", 1, data);
}

// Used through "%M": it takes the request from the same argument list that mjson_vprintf is
// reading, and writes the names as JSON strings separated by commas. jsonrpc_list supplies the
// brackets.
int print_methods(mjson_print_fn_t fn, void *data, va_list *ap) {
  JsonRpcRequest *r = va_arg(*ap, JsonRpcRequest *);
  int written = 0;
  for (JsonRpcMethod *m = r->ctx ? r->ctx->methods : nullptr; m; m = m->next) {
    if (m != r->ctx->methods) written += fn(",", 1, data);
    written += mjson_print_str(fn, data, m->method, static_cast<int>(strlen(m->method)));
  }
  return written;
}

// The 8 is the length of the name. This node is linked into the default context by jsonrpc_init,
// which writes its next pointer, so it cannot be in two lists at once.
JsonRpcMethod g_rpc_list = {"rpc.list", 8, jsonrpc_list, nullptr};

}  // namespace

extern "C" {

COBEXEC_API JsonRpcContext jsonrpc_default_context;

// Keeps len below size and the text zero-terminated after each call. What does not fit is cut, and
// the return value counts just the stored characters: with size 8 and len 5, two more are taken.
COBEXEC_API int mjson_print_fixed_buf(const char *ptr, int len, void *ud) {
  MjsonFixedBuf *fb = static_cast<MjsonFixedBuf *>(ud);
  if (!fb || !fb->ptr || fb->size < 1 || fb->len < 0 || fb->len >= fb->size) return 0;
  const int left = fb->size - fb->len - 1;
  const int n = len < left ? (len > 0 ? len : 0) : left;
  if (n > 0) memcpy(fb->ptr + fb->len, ptr, static_cast<size_t>(n));
  fb->len += n;
  fb->ptr[fb->len] = '\0';
  return n;
}

// Appends to a string grown with realloc, starting from a null pointer; the caller releases it
// with free. The end is found with strlen, so a zero byte in the data would hide what follows it
// from the next append.
COBEXEC_API int mjson_print_dynamic_buf(const char *ptr, int len, void *ud) {
  char **text = static_cast<char **>(ud);
  // Nothing to append leaves the text as it is (null stays null).
  if (!text || len <= 0) return 0;
  const size_t cur = *text ? strlen(*text) : 0;
  // Rounds up to a multiple of 256 with room for the terminating zero: 10 characters need 256
  // bytes, 255 need 512.
  const size_t size = (cur + static_cast<size_t>(len) + 257) / 256 * 256;
  char *p = static_cast<char *>(realloc(*text, size));
  // realloc leaves the old block alone when it fails, so *text is still valid and is replaced only
  // afterwards.
  if (!p) return 0;
  if (len > 0) memcpy(p + cur, ptr, static_cast<size_t>(len));
  p[cur + static_cast<size_t>(len)] = '\0';
  *text = p;
  return len;
}

// Discards the text but reports it as written, so a formatter's result is the length needed.
COBEXEC_API int mjson_print_null(const char *, int len, void *) { return len; }

COBEXEC_API int mjson_print_buf(mjson_print_fn_t fn, void *data, const char *buf, int len) {
  return fn(buf, len, data);
}

COBEXEC_API int mjson_print_long(mjson_print_fn_t fn, void *data, int64_t value, int is_signed) {
  char buf[24];
  int n = 0;
  uint64_t v = static_cast<uint64_t>(value);
  const bool negative = is_signed && value < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive value does
  // not fit the signed type.
  if (negative) v = 0 - v;
  char digits[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) buf[n++] = '-';
  while (k > 0) buf[n++] = digits[--k];
  return fn(buf, n, data);
}

COBEXEC_API int mjson_print_int(mjson_print_fn_t fn, void *data, int value, int is_signed) {
  // An unsigned value is widened through 32 bits, so that -1 prints as 4294967295 and not as a
  // 64-bit number.
  const int64_t wide = is_signed ? static_cast<int64_t>(value) : static_cast<int64_t>(static_cast<uint32_t>(value));
  return mjson_print_long(fn, data, wide, is_signed);
}

COBEXEC_API int mjson_print_dbl(mjson_print_fn_t fn, void *data, double d, int digits) {
  char buf[kDblWork];
  const int n = format_double(d, digits, buf, sizeof buf);
  return fn(buf, n, data);
}

COBEXEC_API int mjson_print_str(mjson_print_fn_t fn, void *data, const char *s, int len) {
  int written = fn("\"", 1, data);
  for (int i = 0; i < len; ++i) {
    const char *esc = nullptr;
    switch (s[i]) {
      case '\b': esc = "\\b"; break;
      case '\f': esc = "\\f"; break;
      case '\n': esc = "\\n"; break;
      case '\r': esc = "\\r"; break;
      case '\t': esc = "\\t"; break;
      case '\\': esc = "\\\\"; break;
      case '"': esc = "\\\""; break;
      default: break;
    }
    written += esc ? fn(esc, 2, data) : fn(s + i, 1, data);
  }
  return written + fn("\"", 1, data);
}

// Three bytes make four characters; bytes missing from the last group count as zero and their
// places show "=". The single byte 77 gives 19 and 16, printed as "TQ==".
COBEXEC_API int mjson_print_b64(mjson_print_fn_t fn, void *data, const unsigned char *s, int n) {
  int written = fn("\"", 1, data);
  for (int i = 0; i < n; i += 3) {
    const int a = s[i], b = i + 1 < n ? s[i + 1] : 0, c = i + 2 < n ? s[i + 2] : 0;
    char q[4] = {kStdB64[a >> 2], kStdB64[(a & 3) << 4 | b >> 4], '=', '='};
    if (i + 1 < n) q[2] = kStdB64[(b & 15) << 2 | c >> 6];
    if (i + 2 < n) q[3] = kStdB64[c & 63];
    written += fn(q, 4, data);
  }
  return written + fn("\"", 1, data);
}

// Returns the sum of what fn returned. ap is a pointer so that a "%M" printer can take its own
// arguments from the list and this loop carries on after them. The branches must read arguments in
// the order callers pass them: for ".*" forms, "%V" and "%H" the length comes before the pointer.
COBEXEC_API int mjson_vprintf(mjson_print_fn_t fn, void *data, const char *fmt, va_list *ap) {
  int n = 0;
  for (int i = 0; fmt && fmt[i]; ++i) {
    if (fmt[i] != '%') {
      n += mjson_print_buf(fn, data, fmt + i, 1);
      continue;
    }
    const char *c = fmt + i + 1;
    // A lone "%" at the end stops the loop; stepping over it would carry i past the terminating
    // zero.
    if (*c == '\0') break;
    int used = 1;  // characters after "%"
    if (*c == 'Q') {
      const char *s = va_arg(*ap, const char *);
      // A null string prints as "" here, whereas "%s" prints nothing for it.
      n += mjson_print_str(fn, data, s ? s : "", s ? static_cast<int>(strlen(s)) : 0);
    } else if (strncmp(c, ".*Q", 3) == 0) {
      const int len = va_arg(*ap, int);
      const char *s = va_arg(*ap, const char *);
      n += mjson_print_str(fn, data, s ? s : "", s ? len : 0);
      used = 3;
    } else if (*c == 'd' || *c == 'u') {
      n += mjson_print_int(fn, data, va_arg(*ap, int), *c == 'd');
    } else if (c[0] == 'l' && (c[1] == 'd' || c[1] == 'u')) {
      n += mjson_print_long(fn, data, va_arg(*ap, int64_t), c[1] == 'd');
      used = 2;
    } else if (*c == 'B') {
      const bool v = va_arg(*ap, int) != 0;
      n += mjson_print_buf(fn, data, v ? "true" : "false", v ? 4 : 5);
    } else if (*c == 's') {
      const char *s = va_arg(*ap, const char *);
      if (s) n += mjson_print_buf(fn, data, s, static_cast<int>(strlen(s)));
    } else if (strncmp(c, ".*s", 3) == 0) {
      const int len = va_arg(*ap, int);
      const char *s = va_arg(*ap, const char *);
      if (s && len > 0) n += mjson_print_buf(fn, data, s, len);
      used = 3;
    } else if (*c == 'g') {
      n += mjson_print_dbl(fn, data, va_arg(*ap, double), 6);
    } else if (strncmp(c, ".*g", 3) == 0) {
      const int digits = va_arg(*ap, int);
      n += mjson_print_dbl(fn, data, va_arg(*ap, double), digits);
      used = 3;
    } else if (*c == 'V') {
      const int len = va_arg(*ap, int);
      const unsigned char *p = va_arg(*ap, const unsigned char *);
      n += mjson_print_b64(fn, data, p, p ? len : 0);
    } else if (*c == 'H') {
      const int len = va_arg(*ap, int);
      const unsigned char *p = va_arg(*ap, const unsigned char *);
      n += print_hex(fn, data, p, p ? len : 0);
    } else if (*c == 'M') {
      mjson_vprint_fn_t f = va_arg(*ap, mjson_vprint_fn_t);
      if (f) n += f(fn, data, ap);
    }
    // Any other conversion prints nothing and takes no argument.
    i += used;
  }
  return n;
}

COBEXEC_API int mjson_printf(mjson_print_fn_t fn, void *data, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = mjson_vprintf(fn, data, fmt, &ap);
  va_end(ap);
  return n;
}

// The result is the number of characters stored, not the length the full text would have had as
// with snprintf. The buffer is terminated even when the format prints nothing.
COBEXEC_API int mjson_snprintf(char *buf, size_t size, const char *fmt, ...) {
  if (!buf || size < 1) return 0;
  MjsonFixedBuf fb = {buf, size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size), 0};
  buf[0] = '\0';
  va_list ap;
  va_start(ap, fmt);
  mjson_vprintf(mjson_print_fixed_buf, &fb, fmt, &ap);
  va_end(ap);
  return fb.len;
}

// Returns a string for the caller to free, or null when nothing was printed.
COBEXEC_API char *mjson_aprintf(const char *fmt, ...) {
  char *text = nullptr;
  va_list ap;
  va_start(ap, fmt);
  mjson_vprintf(mjson_print_dynamic_buf, &text, fmt, &ap);
  va_end(ap);
  return text;
}

// ---- JSON-RPC ----

COBEXEC_API void jsonrpc_ctx_init(JsonRpcContext *ctx, void (*cb)(const char *, int, void *), void *data) {
  if (!ctx) return;
  ctx->methods = nullptr;
  ctx->response_cb = cb;
  ctx->response_cb_data = data;
}

// Emptying the method list first matters on a repeated call: otherwise g_rpc_list would be linked
// to itself and walking the list would not end. Methods added earlier are dropped, so register
// them after this call.
COBEXEC_API void jsonrpc_init(void (*cb)(const char *, int, void *), void *data) {
  jsonrpc_ctx_init(&jsonrpc_default_context, cb, data);
  g_rpc_list.next = jsonrpc_default_context.methods;
  jsonrpc_default_context.methods = &g_rpc_list;
}

COBEXEC_API void jsonrpc_return_errorv(JsonRpcRequest *r, int code, const char *message, const char *data_fmt,
                                       va_list ap) {
  // A request without an id is a notification in JSON-RPC and gets no reply.
  if (!r || !r->id) return;
  // The id is copied as raw JSON text, so a string id keeps its quotation marks and a number stays
  // a number.
  mjson_printf(r->fn, r->fndata, "{\"id\":%.*s,\"error\":{\"code\":%d,\"message\":%Q", r->id_len, r->id, code,
               message ? message : "");
  if (data_fmt) {
    mjson_printf(r->fn, r->fndata, ",\"data\":");
    // Where va_list is an array type, a parameter of that type is really a pointer and &ap has the
    // wrong type; the local copy gives mjson_vprintf a true va_list to point to.
    va_list copy;
    va_copy(copy, ap);
    mjson_vprintf(r->fn, r->fndata, data_fmt, &copy);
    va_end(copy);
  }
  mjson_printf(r->fn, r->fndata, "}}\n");
}

COBEXEC_API void jsonrpc_return_error(JsonRpcRequest *r, int code, const char *message, const char *data_fmt,
                                      ...) {
  va_list ap;
  va_start(ap, data_fmt);
  jsonrpc_return_errorv(r, code, message, data_fmt, ap);
  va_end(ap);
}

COBEXEC_API void jsonrpc_return_successv(JsonRpcRequest *r, const char *result_fmt, va_list ap) {
  if (!r || !r->id) return;
  mjson_printf(r->fn, r->fndata, "{\"id\":%.*s,\"result\":", r->id_len, r->id);
  if (result_fmt) {
    va_list copy;
    va_copy(copy, ap);
    mjson_vprintf(r->fn, r->fndata, result_fmt, &copy);
    va_end(copy);
  } else {
    mjson_printf(r->fn, r->fndata, "%s", "null");
  }
  mjson_printf(r->fn, r->fndata, "}\n");
}

COBEXEC_API void jsonrpc_return_success(JsonRpcRequest *r, const char *result_fmt, ...) {
  va_list ap;
  va_start(ap, result_fmt);
  jsonrpc_return_successv(r, result_fmt, ap);
  va_end(ap);
}

COBEXEC_API void jsonrpc_list(JsonRpcRequest *r) {
  jsonrpc_return_success(r, "[%M]", print_methods, r);
}

// Handles one frame. One with a result or an error is a reply and goes to response_cb; otherwise
// the first method whose pattern matches gets the request, and its callback answers through fn.
// Without a match a "not found" error is sent, which stays silent for a notification.
COBEXEC_API void jsonrpc_ctx_process(JsonRpcContext *ctx, const char *frame, int len, mjson_print_fn_t fn,
                                     void *fndata, void *userdata) {
  if (!ctx || !frame || !fn) return;
  const char *result = nullptr, *error = nullptr;
  int result_len = 0, error_len = 0;
  mjson_find(frame, len, "$.result", &result, &result_len);
  if (!result) mjson_find(frame, len, "$.error", &error, &error_len);
  // The lengths are tested, not the values: a result of null has the text "null", length 4, and
  // still counts as a reply.
  if (result_len > 0 || error_len > 0) {
    if (ctx->response_cb) ctx->response_cb(frame, len, ctx->response_cb_data);
    return;
  }
  JsonRpcRequest r = {ctx, frame, len, "", 0, nullptr, 0, nullptr, 0, fn, fndata, userdata};
  if (mjson_find(frame, len, "$.method", &r.method, &r.method_len) != MJSON_TOK_STRING) {
    mjson_printf(fn, fndata, "{\"error\":{\"code\":-32700,\"message\":%.*Q}}\n", len, frame);
    return;
  }
  mjson_find(frame, len, "$.id", &r.id, &r.id_len);
  // Without params the callback sees an empty text instead of a null pointer.
  if (!mjson_find(frame, len, "$.params", &r.params, &r.params_len)) {
    r.params = "";
    r.params_len = 0;
  }
  for (JsonRpcMethod *m = ctx->methods; m; m = m->next) {
    // The registered name is the pattern, so one entry can serve many methods. The name in the
    // frame still has its quotation marks, hence + 1 and - 2.
    if (mjson_globmatch(m->method, m->method_sz, r.method + 1, r.method_len - 2)) {
      if (m->cb) m->cb(&r);
      return;
    }
  }
  jsonrpc_return_error(&r, JSONRPC_ERROR_NOT_FOUND, "method not found", nullptr);
}

}  // extern "C"
