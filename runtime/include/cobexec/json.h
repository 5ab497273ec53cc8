/* JSON for the runtime and for C code linked against it: a scanner that
 * reports tokens to a callback, path queries, printers and a formatter with
 * JSON conversions, a JSON-RPC dispatcher, a flat tokenizer, a Base64
 * codec, and the entry points of JSON PARSE and JSON GENERATE.
 *
 * Texts are given by address and length and need not be zero-terminated.
 * Nothing here allocates except mjson_print_dynamic_buf and mjson_aprintf
 * (C library memory, freed by the caller with free). */
#ifndef COBEXEC_JSON_H
#define COBEXEC_JSON_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h"

COBEXEC_BEGIN_DECLS

/* ---- Scanner and queries ---- */

/* Token kinds; "{", "[", "}", "]", "," and ":" are reported as themselves. */
#define MJSON_TOK_INVALID 0
#define MJSON_TOK_KEY 1
#define MJSON_TOK_STRING 11
#define MJSON_TOK_NUMBER 12
#define MJSON_TOK_TRUE 13
#define MJSON_TOK_FALSE 14
#define MJSON_TOK_NULL 15
#define MJSON_TOK_OBJECT 123
#define MJSON_TOK_ARRAY 91

/* Results of mjson. */
#define MJSON_ERROR_INVALID_INPUT (-1)
#define MJSON_ERROR_TOO_DEEP (-2)
#define MJSON_MAX_DEPTH 20

/* Receives each token: kind, the whole text, the token's offset and length;
 * a non-zero result stops the scan. */
typedef int (*mjson_cb_t)(int kind, const char *text, int offset, int length, void *data);

/* Scans the first JSON value of text: the offset just past it (leading white
 * space included), -1 for invalid or incomplete text, -2 for more than 20
 * levels. An array or object may end with a comma before its bracket. */
COBEXEC_API int mjson(const char *text, int length, mjson_cb_t cb, void *data);
/* The kind of the value at path ("$", ".name" with "\" making the next
 * character part of the name, "[n]"), its address and length; 0 when it is
 * absent, the path does not begin with "$" or the text is invalid. */
COBEXEC_API int mjson_find(const char *text, int length, const char *path, const char **token,
                           int *token_length);
COBEXEC_API int mjson_get_number(const char *text, int length, const char *path, double *value);
COBEXEC_API int mjson_get_bool(const char *text, int length, const char *path, int *value);
/* The decoded string, zero-terminated in buffer: its length, or -1 when the
 * value is no string, an escape is not one of \b \f \n \r \t \\ \" \u00XX,
 * or the text and its zero byte do not fit. */
COBEXEC_API int mjson_get_string(const char *text, int length, const char *path, char *buffer,
                                 int size);
/* Bytes from a string of hexadecimal digit pairs (-1: no string). */
COBEXEC_API int mjson_get_hex(const char *text, int length, const char *path, char *buffer, int size);
/* Bytes from a Base64 string (0: no string). */
COBEXEC_API int mjson_get_base64(const char *text, int length, const char *path, char *buffer,
                                 int size);
/* Decodes standard Base64, four characters at a time; a zero byte follows
 * the bytes when there is room. */
COBEXEC_API int mjson_base64_dec(const char *text, int length, char *buffer, int size);
/* The next member of the top-level object or array after offset (start with
 * 0): key offset and length (for an array the element's index and 0),
 * value offset, length and kind; the offset for the next call, 0 when no
 * member is left. */
COBEXEC_API int mjson_next(const char *text, int length, int offset, int *key_offset,
                           int *key_length, int *value_offset, int *value_length, int *value_kind);

/* Output function: takes bytes, returns how many it took. */
typedef int (*mjson_print_fn_t)(const char *bytes, int length, void *data);
/* A "%M" argument of mjson_printf: prints through fn and may take further
 * arguments from the list. */
typedef int (*mjson_vprint_fn_t)(mjson_print_fn_t fn, void *data, va_list *ap);

/* Text 2 merged into text 1 (both objects): a null in text 2 drops the key,
 * keys only in text 2 follow. Bytes written. */
COBEXEC_API int mjson_merge(const char *text1, int length1, const char *text2, int length2,
                            mjson_print_fn_t fn, void *data);
/* Reformats with indent per level; an empty indent compacts. Bytes written,
 * -1 for invalid text. */
COBEXEC_API int mjson_pretty(const char *text, int length, const char *indent, mjson_print_fn_t fn,
                             void *data);
/* "?" any one character, "*" any run without "/", "#" any run: 1 on a match. */
COBEXEC_API int mjson_globmatch(const char *pattern, int pattern_length, const char *text,
                                int text_length);

/* The runtime's wrappers: mjson without callback, and mjson_find. */
COBEXEC_API int Amjson(const char *text, int length);
COBEXEC_API int Amjson_find(const char *text, int length, const char *path, const char **token,
                            int *token_length);

/* ---- Printing ---- */

/* mjson_print_fixed_buf's data; size must be at least 1. */
typedef struct MjsonFixedBuf {
  char *ptr;
  int32_t size;
  int32_t len;
} MjsonFixedBuf;

/* Copies what fits before the last byte, keeps the buffer zero-terminated. */
COBEXEC_API int mjson_print_fixed_buf(const char *bytes, int length, void *fixed_buf);
/* data is a char ** holding a zero-terminated C-library text (null at first),
 * grown with realloc; the caller frees it with free. 0 when it cannot grow. */
COBEXEC_API int mjson_print_dynamic_buf(const char *bytes, int length, void *text_pointer);
/* Takes nothing and answers length: for measuring. */
COBEXEC_API int mjson_print_null(const char *bytes, int length, void *data);

COBEXEC_API int mjson_print_buf(mjson_print_fn_t fn, void *data, const char *bytes, int length);
COBEXEC_API int mjson_print_long(mjson_print_fn_t fn, void *data, int64_t value, int is_signed);
COBEXEC_API int mjson_print_int(mjson_print_fn_t fn, void *data, int value, int is_signed);
/* digits significant digits; fixed form while -digits < exponent < digits,
 * else mantissa, "e", sign and at least two exponent digits. */
COBEXEC_API int mjson_print_dbl(mjson_print_fn_t fn, void *data, double value, int digits);
/* A quoted string: \b \f \n \r \t \\ \" are escaped; every other byte,
 * other control bytes included, is written as it is (the result is then not
 * strict JSON: callers pass texts without such bytes). */
COBEXEC_API int mjson_print_str(mjson_print_fn_t fn, void *data, const char *text, int length);
/* Quoted standard Base64. */
COBEXEC_API int mjson_print_b64(mjson_print_fn_t fn, void *data, const unsigned char *bytes,
                                int length);

/* printf with the conversions %Q %.*Q (quoted strings), %d %u %ld %lu, %B
 * (true/false), %s %.*s (as they are), %g %.*g, %V (Base64, length first),
 * %H (hex, length first), %M (a mjson_vprint_fn_t and its arguments). Any
 * other conversion, "%%" too, prints nothing. */
COBEXEC_API int mjson_vprintf(mjson_print_fn_t fn, void *data, const char *format, va_list *ap);
COBEXEC_API int mjson_printf(mjson_print_fn_t fn, void *data, const char *format, ...);
/* The length of the text left in buffer (always zero-terminated). */
COBEXEC_API int mjson_snprintf(char *buffer, size_t size, const char *format, ...);
/* A new zero-terminated text (free with free), null when nothing was written. */
COBEXEC_API char *mjson_aprintf(const char *format, ...);

/* ---- JSON-RPC ---- */

#define JSONRPC_ERROR_INVALID (-32700)
#define JSONRPC_ERROR_NOT_FOUND (-32601)

struct JsonRpcContext;
typedef struct JsonRpcRequest {
  struct JsonRpcContext *ctx;
  const char *frame;
  int frame_len;
  const char *params; /* "" when the frame has none */
  int params_len;
  const char *id; /* null when the frame has none: no reply is written */
  int id_len;
  const char *method;
  int method_len;
  mjson_print_fn_t fn;
  void *fndata;
  void *userdata;
} JsonRpcRequest;

typedef struct JsonRpcMethod {
  const char *method; /* name pattern (mjson_globmatch) */
  int method_sz;
  void (*cb)(JsonRpcRequest *request);
  struct JsonRpcMethod *next;
} JsonRpcMethod;

typedef struct JsonRpcContext {
  JsonRpcMethod *methods;
  void (*response_cb)(const char *frame, int length, void *data);
  void *response_cb_data;
} JsonRpcContext;

COBEXEC_API extern JsonRpcContext jsonrpc_default_context;

COBEXEC_API void jsonrpc_ctx_init(JsonRpcContext *ctx,
                                  void (*response_cb)(const char *frame, int length, void *data),
                                  void *data);
/* jsonrpc_default_context with only "rpc.list". */
COBEXEC_API void jsonrpc_init(void (*response_cb)(const char *frame, int length, void *data),
                              void *data);
/* One frame: a reply goes to the response callback; a request to the first
 * method whose pattern matches, else the "method not found" error. */
COBEXEC_API void jsonrpc_ctx_process(JsonRpcContext *ctx, const char *frame, int length,
                                     mjson_print_fn_t fn, void *fndata, void *userdata);
COBEXEC_API void jsonrpc_return_success(JsonRpcRequest *request, const char *result_format, ...);
COBEXEC_API void jsonrpc_return_successv(JsonRpcRequest *request, const char *result_format,
                                         va_list ap);
COBEXEC_API void jsonrpc_return_error(JsonRpcRequest *request, int code, const char *message,
                                      const char *data_format, ...);
COBEXEC_API void jsonrpc_return_errorv(JsonRpcRequest *request, int code, const char *message,
                                       const char *data_format, va_list ap);
COBEXEC_API void jsonrpc_list(JsonRpcRequest *request);

/* ---- Tokenizer ---- */

typedef enum { JSMN_UNDEFINED = 0, JSMN_OBJECT = 1, JSMN_ARRAY = 2, JSMN_STRING = 3, JSMN_PRIMITIVE = 4 } JsmnType;

#define JSMN_ERROR_NOMEM (-1)
#define JSMN_ERROR_INVAL (-2)
#define JSMN_ERROR_PART (-3)

/* 16 bytes. start and end are offsets in the text (end one past the last
 * character, -1 while not known); size counts direct children (an object's
 * keys, and each value as its key's child). */
typedef struct JsmnToken {
  int32_t type; /* JsmnType */
  int32_t start;
  int32_t end;
  int32_t size;
} JsmnToken;

/* 12 bytes, as the L$JSMN routine's state item holds it. */
typedef struct JsmnParser {
  uint32_t pos;      /* offset of the next character */
  uint32_t toknext;  /* next free token */
  int32_t toksuper;  /* token receiving the next child, -1 for none */
} JsmnParser;

COBEXEC_API void jsmn_init(JsmnParser *parser);
/* The token count (a null token array counts only), -1 when the array is
 * full (the position is left at the token, so a larger array resumes), -2
 * for an invalid character, -3 when the text ends inside a token or a
 * container stays open. */
COBEXEC_API int jsmn_parse(JsmnParser *parser, const char *text, size_t length, JsmnToken *tokens,
                           unsigned int num_tokens);

/* ---- Base64 ---- */

/* The encoder's alphabet (URL-safe: "-" and "_" for 62 and 63) and a zero. */
COBEXEC_API extern const char b64_chr[65];
/* 4 * ceil(length / 3) characters and a zero byte into out; the count. */
COBEXEC_API unsigned int b64_encode(const unsigned char *in, unsigned int length, unsigned char *out);
/* Either alphabet; complete groups of four only; no zero byte. */
COBEXEC_API unsigned int b64_decode(const unsigned char *in, unsigned int length, unsigned char *out);
COBEXEC_API unsigned int b64e_size(unsigned int length);
COBEXEC_API unsigned int b64d_size(unsigned int length);
/* A character's 6-bit value of the standard alphabet, "=" 64, others 0. */
COBEXEC_API unsigned int b64_int(unsigned int ch);

/* ---- JSON PARSE and JSON GENERATE ---- */

/* The routines of "$PARSEJSON" and "$GENJSON". */
COBEXEC_API int c_parse_json(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
COBEXEC_API int c_gen_json(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
/* JSON-CODE: the status of the last JSON statement. */
COBEXEC_API int32_t *Ajson_get_code(void);

COBEXEC_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(JsmnToken) == 16, "token layout");
static_assert(sizeof(JsmnParser) == 12, "tokenizer state layout");
#endif

#endif
