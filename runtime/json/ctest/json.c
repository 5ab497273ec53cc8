/* The JSON library, the tokenizer and the Base64 codec called from C
 * through the public header, as the screen handling, the bridges and users'
 * C routines link them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cobexec/json.h"

/* Calls the JSON scanner, path lookup, printers, JSON-RPC handling, tokenizer and Base64 functions
   with fixed texts and compares their results with expected values. A failed check is printed and
   counted here, and the run goes on. main calls the test functions in turn and derives the exit
   status from the count. The RPC tests also share a reply buffer and a response counter, which the
   callbacks fill. */
static int failures = 0;

/* The do/while wrapper makes the macro one statement, so it also works as the body of an if
   without braces, as in the mjson_next loop. It does not leave the function after a failure, which
   is why later checks test a pointer before passing it to strcmp. */
#define CHECK(cond)                                                              \
  do {                                                                           \
    if (!(cond)) {                                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);  \
      ++failures;                                                                \
    }                                                                            \
  } while (0)

/* strlen stops at the first zero byte, so a text with a zero byte inside needs its length written
   out. */
#define LEN(s) ((int) strlen(s))

/* Writes 2 * levels + 1 bytes: 21 levels need 43, which fit the 64 bytes of the caller's array. */
static void nested(char *buf, int levels) {
  int i, n = 0;
  for (i = 0; i < levels; ++i) buf[n++] = '[';
  for (i = 0; i < levels; ++i) buf[n++] = ']';
  buf[n] = '\0';
}

static void test_scanner(void) {
  /* The wanted number is the count of bytes up to the end of the first value. Leading blanks count
     and what follows does not: one blank and a 17-byte object give 18, although " x" comes after. */
  struct { const char *text; int want; } cases[] = {
      {"[1,2,]", 6},                /* a comma before "]" */
      {"{\"a\":1,}", 8},            /* and before "}" */
      {" {\"a\":[true,null]} x", 18},
      {"\"ab\\\"c\"", 7},
      {"-1.5e3", 6},
      {"{\"a\":1", -1},             /* incomplete */
      {"[1}", -1},                  /* bracket of another kind */
      {"{1:2}", -1},
      {"\"a\0b\"", -1},
      {"tru", -1},
      {"-", -1},
      {"", -1},
  };
  char deep[64];
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    /* Case 8 is the text with a zero byte inside: it has 5 bytes, but strlen would report 2. */
    const int got = mjson(cases[i].text, i == 8 ? 5 : LEN(cases[i].text), NULL, NULL);
    if (got != cases[i].want) fprintf(stderr, "mjson case %u: %d\n", (unsigned) i, got);
    CHECK(got == cases[i].want);
  }
  /* Twenty levels are the deepest accepted nesting. Each level has two brackets, hence 40 bytes,
     and one level more is refused. */
  nested(deep, 20);
  CHECK(mjson(deep, LEN(deep), NULL, NULL) == 40);
  nested(deep, 21);
  CHECK(mjson(deep, LEN(deep), NULL, NULL) == MJSON_ERROR_TOO_DEEP);
  CHECK(Amjson("{\"a\":1} ", 8) == 7);
}

static void test_find(void) {
  /* The key d.e contains a dot on purpose, so its path has to escape that dot with a backslash to
     keep it from separating two keys. */
  const char *s = "{\"a\":[10,20,30],\"b\":{\"c\":\"x\",\"d.e\":true},\"f\":null}";
  const char *p = NULL;
  int n = 0;
  double d = 0;
  int b = -1;
  CHECK(mjson_find(s, LEN(s), "$.a[1]", &p, &n) == MJSON_TOK_NUMBER);
  CHECK(n == 2 && memcmp(p, "20", 2) == 0);
  CHECK(mjson_find(s, LEN(s), "$.a[0]", &p, &n) == MJSON_TOK_NUMBER && memcmp(p, "10", 2) == 0);
  CHECK(mjson_find(s, LEN(s), "$.a[2]", &p, &n) == MJSON_TOK_NUMBER && memcmp(p, "30", 2) == 0);
  CHECK(mjson_find(s, LEN(s), "$.a[3]", &p, &n) == 0);
  /* The range found covers the whole value with its brackets: [10,20,30] is 10 bytes. */
  CHECK(mjson_find(s, LEN(s), "$.a", &p, &n) == MJSON_TOK_ARRAY && n == 10 && p[0] == '[');
  CHECK(mjson_find(s, LEN(s), "$.b", &p, &n) == MJSON_TOK_OBJECT && p[n - 1] == '}');
  /* A string is returned with its quotation marks, so "x" has length 3. */
  CHECK(mjson_find(s, LEN(s), "$.b.c", &p, &n) == MJSON_TOK_STRING && n == 3);
  CHECK(mjson_find(s, LEN(s), "$.b.d\\.e", &p, &n) == MJSON_TOK_TRUE);
  CHECK(mjson_find(s, LEN(s), "$.f", &p, &n) == MJSON_TOK_NULL);
  /* Missing keys, at the top or nested, give 0, and so does a path that does not start with a
     dollar sign. */
  CHECK(mjson_find(s, LEN(s), "$.x", &p, &n) == 0);
  CHECK(mjson_find(s, LEN(s), "$.b.x", &p, &n) == 0);
  CHECK(mjson_find(s, LEN(s), "a", &p, &n) == 0);
  CHECK(mjson_find(s, LEN(s), "$", &p, &n) == MJSON_TOK_OBJECT && n == LEN(s));
  CHECK(Amjson_find("[[1,2],[3,4]]", 13, "$[1][0]", &p, &n) == MJSON_TOK_NUMBER && *p == '3');
  CHECK(mjson_get_number(s, LEN(s), "$.a[2]", &d) == 1 && d == 30);
  /* A value of another type counts as not found; it is not converted. */
  CHECK(mjson_get_number(s, LEN(s), "$.b", &d) == 0);
  CHECK(mjson_get_bool(s, LEN(s), "$.b.d\\.e", &b) == 1 && b == 1);
  CHECK(mjson_get_bool(s, LEN(s), "$.f", &b) == 0);
}

static void test_get_string(void) {
  char buf[16];
  const char *hex = "{\"h\":\"0aFf1\",\"b\":\"YWJj\",\"n\":1}";
  /* The result is the number of bytes stored without the ending zero. The escape 00E9 becomes the
     single byte E9, while 0100 in the next check does not fit one byte and is refused. */
  CHECK(mjson_get_string("{\"s\":\"\\u00E9\"}", 14, "$.s", buf, sizeof buf) == 1);
  CHECK((unsigned char) buf[0] == 0xE9 && buf[1] == '\0');
  CHECK(mjson_get_string("{\"s\":\"\\u0100\"}", 14, "$.s", buf, sizeof buf) == -1);
  CHECK(mjson_get_string("{\"s\":\"a\\/b\"}", 12, "$.s", buf, sizeof buf) == -1);
  CHECK(mjson_get_string("{\"s\":\"a\\tb\\\"\"}", 14, "$.s", buf, sizeof buf) == 4);
  /* Five bytes are compared to include the ending zero after the four stored ones. */
  CHECK(memcmp(buf, "a\tb\"", 5) == 0);
  CHECK(mjson_get_string("{\"s\":\"\"}", 8, "$.s", buf, sizeof buf) == 0 && buf[0] == '\0');
  CHECK(mjson_get_string("{\"s\":\"abcd\"}", 12, "$.s", buf, 4) == -1); /* no room for the zero */
  CHECK(mjson_get_string("{\"s\":1}", 7, "$.s", buf, sizeof buf) == -1);
  /* The text has five hex digits; the odd last one is dropped and two bytes remain. */
  CHECK(mjson_get_hex(hex, LEN(hex), "$.h", buf, sizeof buf) == 2);
  CHECK((unsigned char) buf[0] == 0x0A && (unsigned char) buf[1] == 0xFF);
  CHECK(mjson_get_hex(hex, LEN(hex), "$.n", buf, sizeof buf) == -1);
  CHECK(mjson_get_base64(hex, LEN(hex), "$.b", buf, sizeof buf) == 3 && memcmp(buf, "abc", 4) == 0);
  /* On a value that is no string this returns 0, whereas mjson_get_hex returns -1. */
  CHECK(mjson_get_base64(hex, LEN(hex), "$.n", buf, sizeof buf) == 0);
  CHECK(mjson_base64_dec("YQ==", 4, buf, sizeof buf) == 1 && buf[0] == 'a' && buf[1] == '\0');
  CHECK(mjson_base64_dec("YWJjZA", 6, buf, sizeof buf) == 3); /* the short group is ignored */
  CHECK(mjson_base64_dec("YWJj", 4, buf, 2) == 2);             /* stops when full */
}

static void test_next_merge_pretty(void) {
  const char *obj = "{\"a\":1,\"b\":[2,3],\"c\":\"x\"}";
  int koff, klen, voff, vlen, kind, off = 0, seen = 0;
  char *out = NULL;
  /* Each call takes the offset returned by the one before, starting at 0, and 0 as a result ends
     the walk. */
  while ((off = mjson_next(obj, LEN(obj), off, &koff, &klen, &voff, &vlen, &kind)) != 0) {
    /* The key range includes the quotation marks, so the key b has length 3. */
    if (seen == 1) CHECK(klen == 3 && memcmp(obj + koff, "\"b\"", 3) == 0 && kind == MJSON_TOK_ARRAY && vlen == 5);
    ++seen;
  }
  CHECK(seen == 3);
  off = mjson_next("[5,{\"x\":1},7]", 13, 0, &koff, &klen, &voff, &vlen, &kind);
  off = mjson_next("[5,{\"x\":1},7]", 13, off, &koff, &klen, &voff, &vlen, &kind);
  /* For an array element there is no key: klen is 0 and koff holds the index, here 1 for the
     second element. */
  CHECK(koff == 1 && klen == 0 && kind == MJSON_TOK_OBJECT && vlen == 7);

  /* A null in the second object removes the key, nested objects are merged key by key, and new
     keys go to the end. */
  mjson_merge("{\"a\":1,\"b\":2,\"o\":{\"x\":1}}", 25, "{\"b\":null,\"c\":3,\"o\":{\"y\":2}}", 28,
              mjson_print_dynamic_buf, &out);
  CHECK(out && strcmp(out, "{\"a\":1,\"o\":{\"x\":1,\"y\":2},\"c\":3}") == 0);
  free(out);
  /* The address of out is passed again below, so it must not keep the freed pointer. */
  out = NULL;
  CHECK(mjson_pretty("{ \"a\" : [ 1 , 2 ] , \"b\" : { } }", 31, "", mjson_print_dynamic_buf, &out) > 0);
  CHECK(out && strcmp(out, "{\"a\":[1,2],\"b\":{}}") == 0);
  free(out);
  out = NULL;
  mjson_pretty("{\"a\":[1]}", 9, "  ", mjson_print_dynamic_buf, &out);
  /* With a pad of two spaces each element gets its own line, indented once per level, and a space
     follows the colon. */
  CHECK(out && strcmp(out, "{\n  \"a\": [\n    1\n  ]\n}") == 0);
  free(out);
  CHECK(mjson_pretty("{", 1, "", mjson_print_null, NULL) == -1);
}

static void test_globmatch(void) {
  /* The # matches across a slash, while * in the next check stops at one. */
  CHECK(mjson_globmatch("#b", 2, "a/b", 3) == 1);
  CHECK(mjson_globmatch("*b", 2, "a/b", 3) == 0);
  CHECK(mjson_globmatch("a?c", 3, "abc", 3) == 1);
  CHECK(mjson_globmatch("rpc.*", 5, "rpc.list", 8) == 1);
  CHECK(mjson_globmatch("*", 1, "", 0) == 1);
  /* The pattern has to cover the whole text, not just its beginning. */
  CHECK(mjson_globmatch("ab", 2, "abc", 3) == 0);
}

static void test_print(void) {
  /* Plain %g keeps six significant digits: 123456 prints in full, while 1234567 is rounded and
     changes to exponent form. */
  struct { double v; const char *want; } cases[] = {
      {1234567, "1.23457e+06"}, {0.5, "0.5"}, {100, "100"}, {1e-7, "1e-07"}, {1e105, "1e+105"},
      {0, "0"}, {-2.5, "-2.5"}, {123456, "123456"}, {0.000123, "0.000123"}, {1, "1"},
  };
  char buf[64];
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    mjson_snprintf(buf, sizeof buf, "%g", cases[i].v);
    if (strcmp(buf, cases[i].want) != 0) fprintf(stderr, "%%g of case %u: %s\n", (unsigned) i, buf);
    CHECK(strcmp(buf, cases[i].want) == 0);
  }
  mjson_snprintf(buf, sizeof buf, "%.*g", 2, 3.14159);
  CHECK(strcmp(buf, "3.1") == 0);
  mjson_snprintf(buf, sizeof buf, "%.*g", 0, 3.14159); /* no digits at all is one */
  CHECK(strcmp(buf, "3") == 0);
  /* The result is the number of characters stored, 4 in a buffer of 5. The C library's snprintf
     would return 9 here. */
  CHECK(mjson_snprintf(buf, 5, "%s", "123456789") == 4 && strcmp(buf, "1234") == 0);
  /* %Q adds quotation marks and escapes; a null pointer prints as an empty quoted string. */
  mjson_snprintf(buf, sizeof buf, "%Q|%Q", "a\t\"", (const char *) NULL);
  CHECK(strcmp(buf, "\"a\\t\\\"\"|\"\"") == 0);
  /* %B prints false for 0 and true for any other number. The last value does not fit 32 bits, so
     %ld has to read a 64-bit argument. */
  mjson_snprintf(buf, sizeof buf, "%B %B %d %u %ld", 0, 5, -3, -1, (int64_t) -9000000000);
  CHECK(strcmp(buf, "false true -3 4294967295 -9000000000") == 0);
  /* %V and %H each take a length and then a pointer, and print quoted Base64 and quoted hex. The
     lengths for %.*s and %.*Q are passed in the same order. */
  mjson_snprintf(buf, sizeof buf, "%V %H %.*s %.*Q", 3, "abc", 2, "\x01\xAB", 2, "xyz", 1, "\n");
  CHECK(strcmp(buf, "\"YWJj\" \"01ab\" xy \"\\n\"") == 0);
  /* Unlike in C's printf, %% prints no percent sign, and an unknown letter is dropped together
     with its percent sign. */
  mjson_snprintf(buf, sizeof buf, "a%%b%zc");
  CHECK(strcmp(buf, "abc") == 0);
  mjson_snprintf(buf, sizeof buf, "%Q", "\x01");
  CHECK(strcmp(buf, "\"\x01\"") == 0); /* other control bytes as they are */
  {
    char *a = mjson_aprintf("{%Q:%d}", "k", 1);
    CHECK(a && strcmp(a, "{\"k\":1}") == 0);
    /* The string is allocated for the caller, who has to free it. */
    free(a);
    CHECK(mjson_aprintf("%s", "") == NULL);
  }
}

static char reply[256];
static int responses;
static void on_response(const char *frame, int len, void *data) {
  (void) frame;
  (void) len;
  (void) data;
  ++responses;
}
/* The output callback receives its target as an untyped pointer; rpc passes the fixed buffer
   through it. */
static int to_reply(const char *p, int n, void *data) {
  MjsonFixedBuf *fb = (MjsonFixedBuf *) data;
  return mjson_print_fixed_buf(p, n, fb);
}

static void rpc(const char *frame) {
  MjsonFixedBuf fb;
  fb.ptr = reply;
  fb.size = sizeof reply;
  fb.len = 0;
  /* Clearing the first byte makes a frame without an answer show as an empty reply instead of the
     text left by the previous call. */
  reply[0] = '\0';
  jsonrpc_ctx_process(&jsonrpc_default_context, frame, LEN(frame), to_reply, &fb, NULL);
}

static void test_rpc(void) {
  /* The frames below are processed by the default context, so it is set up first, with the
     callback that counts responses. */
  jsonrpc_init(on_response, NULL);
  rpc("{\"id\":7,\"method\":\"nope\"}");
  CHECK(strcmp(reply, "{\"id\":7,\"error\":{\"code\":-32601,\"message\":\"method not found\"}}\n") == 0);
  /* Without an id the frame is a notification, so even an unknown method gets no answer. */
  rpc("{\"method\":\"nope\"}");
  CHECK(reply[0] == '\0');
  rpc("{\"id\":1,\"method\":\"rpc.list\"}");
  CHECK(strcmp(reply, "{\"id\":1,\"result\":[\"rpc.list\"]}\n") == 0);
  /* A result without a method is a response to an earlier request: it goes to on_response and is
     not answered. */
  rpc("{\"id\":2,\"result\":5}");
  CHECK(responses == 1 && reply[0] == '\0');
  rpc("{\"id\":3}");
  /* Only the 24 characters up to the error code are compared; the rest of the message is left
     open. */
  CHECK(strncmp(reply, "{\"error\":{\"code\":-32700,", 24) == 0);
}

static void test_tokenizer(void) {
  const char *obj = "{\"a\":1,\"b\":\"x\"}";
  JsmnParser p;
  JsmnToken t[8];
  jsmn_init(&p);
  CHECK(p.pos == 0 && p.toknext == 0 && p.toksuper == -1);
  /* Without an array the tokens are only counted: the object, two keys and two values make 5. */
  CHECK(jsmn_parse(&p, obj, strlen(obj), NULL, 0) == 5);
  jsmn_init(&p);
  CHECK(jsmn_parse(&p, obj, strlen(obj), t, 3) == JSMN_ERROR_NOMEM);
  /* The fourth token, the key b, found no room. The position is back on its opening quotation
     mark, so the next call can read it again without a new jsmn_init. */
  CHECK(p.pos == 7 && obj[p.pos] == '"');
  /* Resumed with room for all. */
  CHECK(jsmn_parse(&p, obj, strlen(obj), t, 8) == 5);
  /* The end is one past the closing brace, and the size of an object counts its keys. */
  CHECK(t[0].type == JSMN_OBJECT && t[0].start == 0 && t[0].end == 15 && t[0].size == 2);
  /* The range of a string leaves out its quotation marks. The size 1 of a key is its value. */
  CHECK(t[1].type == JSMN_STRING && t[1].start == 2 && t[1].end == 3 && t[1].size == 1);
  CHECK(t[2].type == JSMN_PRIMITIVE && t[4].type == JSMN_STRING && t[4].start == 12);
  jsmn_init(&p);
  /* An unfinished string puts the position back to its opening mark, so parsing can go on once
     more text is there. */
  CHECK(jsmn_parse(&p, "[\"abc", 5, t, 8) == JSMN_ERROR_PART && p.pos == 1);
  jsmn_init(&p);
  CHECK(jsmn_parse(&p, "[1}", 3, t, 8) == JSMN_ERROR_INVAL);
  jsmn_init(&p);
  CHECK(jsmn_parse(&p, "[\x80]", 3, t, 8) == JSMN_ERROR_INVAL);
  jsmn_init(&p);
  CHECK(jsmn_parse(&p, "[\"\\q\"]", 6, t, 8) == JSMN_ERROR_INVAL && p.pos == 1);
  jsmn_init(&p);
  /* The only closing bracket ends the inner array, so the outer one is still open at the end of
     the text. */
  CHECK(jsmn_parse(&p, "[1,[2]", 6, t, 8) == JSMN_ERROR_PART);
}

static void test_base64(void) {
  /* These 24 bits split into 62, 63, 62, 63, so both characters in which the two alphabets differ
     are used. */
  const unsigned char bytes[3] = {0xFB, 0xFF, 0xBF};
  unsigned char out[16];
  CHECK(b64_encode(bytes, 3, out) == 4 && strcmp((char *) out, "-_-_") == 0);
  CHECK(b64_decode((const unsigned char *) "+/+/", 4, out) == 3 && memcmp(out, bytes, 3) == 0);
  CHECK(b64_decode((const unsigned char *) "-_-_", 4, out) == 3 && memcmp(out, bytes, 3) == 0);
  CHECK(b64_encode((const unsigned char *) "a", 1, out) == 4 && strcmp((char *) out, "YQ==") == 0);
  /* The padded group yields one byte, and the two characters after it are no full group and are
     ignored. */
  CHECK(b64_decode((const unsigned char *) "YQ==YW", 6, out) == 1 && out[0] == 'a');
  CHECK(b64e_size(0) == 0 && b64e_size(1) == 4 && b64e_size(3) == 4 && b64e_size(4) == 8);
  CHECK(b64d_size(8) == 6);
  CHECK(b64_int('A') == 0 && b64_int('/') == 63 && b64_int('=') == 64 && b64_int('-') == 0);
  CHECK(strlen(b64_chr) == 64 && b64_chr[62] == '-' && b64_chr[63] == '_');
}

int main(void) {
  test_scanner();
  test_find();
  test_get_string();
  test_next_merge_pretty();
  test_globmatch();
  test_print();
  test_rpc();
  test_tokenizer();
  test_base64();
  if (failures) fprintf(stderr, "%d failures\n", failures);
  /* The count itself is not used as the exit status: POSIX keeps only its low eight bits, so 256
     failures would look like success. */
  return failures ? 1 : 0;
}
