// The JSON scanner and every query built on it: one pass over the text per
// call, a callback per token, no tree and no allocation.
#include <string.h>

#include "cobexec/json.h"
#include "runtime/json/jsonint.h"

namespace cobexec::json {

// The four blanks JSON allows between tokens; mjson passes over them without a callback.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the number at the start of s and reports through consumed how many characters it took, 0
// meaning there is none. "-12.5e1" builds 12, then 12.5, then 125, and returns -125 with 7
// consumed. The scanner uses just the length; mjson_get_number and the path indexes in find_cb use
// the value.
double read_number(const char *s, int n, int *consumed) {
  int i = 0;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= n || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
    if (consumed) *consumed = 0;
    return 0;
  }
  double v = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  if (i < n && s[i] == '.') {
    ++i;
    double unit = 0.1;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      v += (s[i++] - '0') * unit;
      unit /= 10;
    }
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    // j runs ahead of i so that an "e" without digits is left unread: "1e+" consumes 1, and inside
    // a container the scanner then fails on the "e".
    int j = i + 1;
    bool minus = false;
    if (j < n && (s[j] == '-' || s[j] == '+')) minus = s[j++] == '-';
    if (j < n && s[j] >= '0' && s[j] <= '9') {
      int e = 0;
      while (j < n && s[j] >= '0' && s[j] <= '9') {
        // Once e reaches 10000 further digits are consumed but not added, which keeps the int from
        // overflowing and the loop below within 99999 rounds.
        if (e < 10000) e = e * 10 + (s[j] - '0');
        ++j;
      }
      for (int k = 0; k < e; ++k) v = minus ? v / 10 : v * 10;
      i = j;
    }
  }
  if (consumed) *consumed = i;
  return negative ? -v : v;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Not validated: anything else counts as a lower-case letter.
  return (c - 'a' + 10) & 0xFF;
}

}  // namespace cobexec::json

using namespace cobexec::json;

namespace {

// What the grammar allows next. kValue also admits "]" and kKey also admits "}", because an empty
// container closes where its first element or key would stand.
enum Expect { kValue, kKey, kColon, kCommaOrEnd };

// Offset of the closing quotation mark of the string whose content starts
// at s, or -1 (a zero byte or the end first).
int pass_string(const char *s, int n) {
  for (int i = 0; i < n; ++i) {
    const char c = s[i];
    // The pair is stepped over as one, so an escaped quotation mark does not end the string: for
    // a\"b" the result is 4, not 2. Other escapes need no care here, as their second character
    // cannot be taken for the end.
    if (c == '\\' && i + 1 < n &&
        (s[i + 1] == '"' || s[i + 1] == '\\' || s[i + 1] == '\b' || s[i + 1] == '\f' || s[i + 1] == '\n' ||
         s[i + 1] == '\r' || s[i + 1] == '\t')) {
      ++i;
    } else if (c == '\0') {
      return -1;
    } else if (c == '"') {
      return i;
    }
  }
  return -1;
}

// The range takes in true and false by their codes, so those must stay between the codes for
// number and null.
bool is_value(int tok) { return tok == MJSON_TOK_STRING || (tok >= MJSON_TOK_NUMBER && tok <= MJSON_TOK_NULL); }

// ---- mjson_find ----

struct Find {
  const char *path;
  int pos;     // next path segment
  int d1;      // depth of the scan
  // A token belongs to the value named by the matched part of the path exactly when d1 equals d2;
  // keys and elements inside that value are seen at d1 == d2 + 1.
  int d2;      // depth matched so far
  int i1, i2;  // element index in the matched array, index wanted
  int obj;     // start of the object or array that may be the result
  bool after_index;  // the last segment matched was an index
  bool counting;     // i1 counts the elements of the array at d2
  int tok;
  const char **out;
  int *out_len;
};

// Length of the name segment at p in path characters, and (through
// name_len) in name characters once the backslashes are taken out.
int segment(const char *p, int *name_len) {
  // A backslash and the character after it count as one name character, so a "." or "[" can be
  // part of a name: for "a\.b.c" this returns 4 and sets name_len to 3.
  int i = 0, n = 0;
  while (p[i] && p[i] != '.' && p[i] != '[') {
    if (p[i] == '\\' && p[i + 1]) ++i;
    ++i;
    ++n;
  }
  *name_len = n;
  return i;
}

// Compares a path segment with the key as it is spelled in the JSON text, without decoding the
// key's own escapes. Checking the length first keeps k inside the key.
bool name_equals(const char *p, const char *key, int key_len) {
  int n;
  const int plen = segment(p, &n);
  if (n != key_len) return false;
  for (int i = 0, k = 0; i < plen; ++i, ++k) {
    if (p[i] == '\\' && i + 1 < plen) ++i;
    if (p[i] != key[k]) return false;
  }
  return true;
}

// Moves past the "]" of an index, or stays on the terminating zero when the path has no "]".
void skip_index(Find *f) {
  while (f->path[f->pos] && f->path[f->pos] != ']') ++f->pos;
  if (f->path[f->pos]) ++f->pos;
}

// Follows the path while mjson reports tokens; returning 1 ends the scan, with f->tok still
// invalid if nothing matched. For {"a":[5,7]} and "$.a[1]": "{" makes d1 1, key "a" makes d2 1,
// "[" starts counting with i2 = 1 and makes d1 2. The 5 is passed over since d2 is still 1; the
// comma makes i1 1, so d2 becomes 2 and the path is used up. The 7 then arrives at d1 == d2 and is
// the result.
int find_cb(int tok, const char *s, int off, int len, void *ud) {
  Find *f = static_cast<Find *>(ud);
  const char *rest = f->path + f->pos;
  if (tok == '{' || tok == '[') {
    if (tok == '[' && f->d1 == f->d2 && *rest == '[') {
      f->i1 = 0;
      // A path is outside text: an index no array can have (past the int
      // range, not a number) matches nothing.
      const double wanted = read_number(rest + 1, static_cast<int>(strlen(rest + 1)), nullptr);
      f->i2 = wanted >= 0 && wanted < 2147483647.0 ? static_cast<int>(wanted) : -1;
      f->counting = true;
      // Element 0 has no comma before it, so it must be matched at the bracket itself; later
      // elements are matched in the "," branch.
      if (f->i1 == f->i2) {
        ++f->d2;
        skip_index(f);
        f->after_index = true;
        f->counting = false;
      }
    }
    // A container that is itself the result is only noted here, as its length is unknown until the
    // closing bracket. The test has to come before d1 grows.
    if (!f->path[f->pos] && f->d1 == f->d2) f->obj = off;
    ++f->d1;
  } else if (tok == ',') {
    if (f->counting && f->d1 == f->d2 + 1) {
      ++f->i1;
      if (f->i1 == f->i2) {
        ++f->d2;
        skip_index(f);
        f->after_index = true;
        f->counting = false;
      }
    } else if (f->d1 == f->d2 && f->after_index && f->d2 > 0) {
      return 1;  // the element ended before the path did
    }
  } else if (tok == MJSON_TOK_KEY) {
    // len counts both quotation marks of the key, hence the offset of 1 and the length less 2.
    if (f->d1 == f->d2 + 1 && *rest == '.' && len >= 2 && name_equals(rest + 1, s + off + 1, len - 2)) {
      int n;
      f->pos += 1 + segment(rest + 1, &n);
      ++f->d2;
      f->after_index = false;
    } else if (f->d1 == f->d2) {
      return 1;  // the matched value ended without the rest of the path
    }
  } else if (tok == '}' || tok == ']') {
    --f->d1;
    // The array closed before the wanted index came up; commas of later containers must not go on
    // counting.
    if (f->d1 == f->d2) f->counting = false;
    if (!f->path[f->pos] && f->d1 == f->d2 && f->obj >= 0) {
      f->tok = tok - 2;  // "}" - 2 is "{", "]" - 2 is "["
      if (f->out) *f->out = s + f->obj;
      if (f->out_len) *f->out_len = off - f->obj + 1;
      return 1;
    }
  } else if (is_value(tok)) {
    if (f->d1 == f->d2 && !f->path[f->pos]) {
      f->tok = tok;
      if (f->out) *f->out = s + off;
      if (f->out_len) *f->out_len = len;
      return 1;
    }
  }
  return 0;
}

// ---- mjson_next ----

struct Next {
  // End of the member returned by the previous call; values starting at or before it have been
  // reported already.
  int off;
  int result;
  int depth;
  int start;  // offset of the container value being reported, -1 none
  int index;  // element count of a top-level array, -1 for an object
  int *koff, *klen, *voff, *vlen, *vkind;
};

// Lets a caller of mjson_next pass null for results it does not want.
void set(int *p, int v) {
  if (p) *p = v;
}

// Looks for the first value directly inside the top-level container that starts after d->off.
// Values before it are still scanned, because an array's index is found by counting them.
int next_cb(int tok, const char *, int off, int len, void *ud) {
  Next *d = static_cast<Next *>(ud);
  switch (tok) {
    case '{':
    case '[':
      if (d->depth == 0 && tok == '[') d->index = 0;
      // A container value is complete only at its closing bracket, so its start is kept here and
      // the length is set when depth returns to 1.
      if (d->depth == 1 && off > d->off) {
        d->start = off;
        set(d->voff, off);
        set(d->vkind, tok);
      }
      ++d->depth;
      break;
    case '}':
    case ']':
      --d->depth;
      if (d->depth == 1 && d->start >= 0) {
        d->result = off + len;
        set(d->vlen, d->result - d->start);
        if (d->index >= 0) {
          set(d->koff, d->index);
          set(d->klen, 0);
        }
        return 1;
      }
      // An array element reported by an earlier call: it is counted and the search goes on.
      if (d->depth == 1 && d->index >= 0) ++d->index;
      break;
    case ',':
    case ':':
      break;
    case MJSON_TOK_KEY:
      // The key is stored before its value is seen; if the value turns out to be a container, it
      // is reported later with this key.
      if (d->depth == 1 && off > d->off) {
        set(d->koff, off);
        set(d->klen, len);
      }
      break;
    default:
      if (d->depth != 1) break;
      if (off > d->off) {
        d->result = off + len;
        set(d->voff, off);
        set(d->vlen, len);
        set(d->vkind, tok);
        if (d->index >= 0) {
          set(d->koff, d->index);
          set(d->klen, 0);
        }
        return 1;
      }
      if (d->index >= 0) ++d->index;
      break;
  }
  return 0;
}

// ---- mjson_pretty ----

struct Pretty {
  int level;
  int written;
  int prev;
  const char *pad;
  int padlen;
  mjson_print_fn_t fn;
  void *data;
};

void newline(Pretty *d, int level) {
  // With no padding no line breaks are written either, which makes the output compact.
  if (d->padlen <= 0) return;
  d->written += d->fn("\n", 1, d->data);
  for (int i = 0; i < level; ++i) d->written += d->fn(d->pad, d->padlen, d->data);
}

// Each line break is decided from the current token and the previous one. With a pad of two
// spaces, {"a":[1]} puts "a" on a line at level 1, the 1 at level 2, and each closing bracket on
// its own line at the level of its opener.
int pretty_cb(int tok, const char *s, int off, int len, void *ud) {
  Pretty *d = static_cast<Pretty *>(ud);
  switch (tok) {
    case '{':
    case '[':
      // Only the first element needs this; the others got their line break after the comma.
      if (d->prev == '[') newline(d, d->level);
      ++d->level;
      d->written += d->fn(s + off, len, d->data);
      break;
    case '}':
    case ']':
      --d->level;
      // An empty container stays on one line as {} or [].
      if (d->prev != '{' && d->prev != '[') newline(d, d->level);
      d->written += d->fn(s + off, len, d->data);
      break;
    case ',':
      d->written += d->fn(s + off, len, d->data);
      newline(d, d->level);
      break;
    case ':':
      d->written += d->fn(s + off, len, d->data);
      if (d->padlen > 0) d->written += d->fn(" ", 1, d->data);
      break;
    case MJSON_TOK_KEY:
      if (d->prev == '{') newline(d, d->level);
      d->written += d->fn(s + off, len, d->data);
      break;
    default:
      if (d->prev == '[') newline(d, d->level);
      d->written += d->fn(s + off, len, d->data);
      break;
  }
  d->prev = tok;
  return 0;
}

// "$." and the key, with ".", "[" and "\" escaped; false when it does not fit.
bool member_path(char *path, int size, const char *key, int key_len) {
  int n = 0;
  if (size < 3) return false;
  path[n++] = '$';
  path[n++] = '.';
  // The escaping is what segment and name_equals undo: the key a.b becomes "$.a\.b" and is read
  // back as one name. Backslashes belonging to the key's JSON spelling are doubled, so they also
  // compare equal to the text.
  for (int i = 0; i < key_len; ++i) {
    const bool esc = key[i] == '.' || key[i] == '[' || key[i] == '\\';
    // The ">=" keeps one byte free for the terminating zero.
    if (n + (esc ? 2 : 1) >= size) return false;
    if (esc) path[n++] = '\\';
    path[n++] = key[i];
  }
  path[n] = '\0';
  return true;
}

// Base64 values of the standard alphabet; -1 for other characters.
int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

extern "C" {

// Scans one JSON value and returns the number of characters up to its end, or a negative error.
// Text after the value is not looked at. A nonzero result from cb stops the scan early and also
// gives a positive count; with a null cb the call just checks the syntax.
COBEXEC_API int mjson(const char *s, int len, mjson_cb_t cb, void *ud) {
  if (!s || len <= 0) return MJSON_ERROR_INVALID_INPUT;
  Expect expect = kValue;
  // The open brackets, innermost last. They decide whether a comma leads to a key or a value, and
  // which bracket may close.
  unsigned char nesting[MJSON_MAX_DEPTH];
  int depth = 0;
  for (int i = 0; i < len; ++i) {
    const int start = i;
    const char c = s[i];
    int tok = static_cast<unsigned char>(c);
    if (is_space(c)) continue;
    bool closed = false;  // a bracket that ends a container
    switch (expect) {
      case kValue:
        if (c == '{' || c == '[') {
          if (depth >= MJSON_MAX_DEPTH) return MJSON_ERROR_TOO_DEEP;
          nesting[depth++] = static_cast<unsigned char>(c);
          expect = c == '{' ? kKey : kValue;
        } else if (c == ']' && depth > 0) {
          closed = true;
        } else if (c == 't' && i + 3 < len && memcmp(s + i, "true", 4) == 0) {
          i += 3;
          tok = MJSON_TOK_TRUE;
        } else if (c == 'n' && i + 3 < len && memcmp(s + i, "null", 4) == 0) {
          i += 3;
          tok = MJSON_TOK_NULL;
        } else if (c == 'f' && i + 4 < len && memcmp(s + i, "false", 5) == 0) {
          i += 4;
          tok = MJSON_TOK_FALSE;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
          int used = 0;
          read_number(s + i, len - i, &used);
          if (used == 0) return MJSON_ERROR_INVALID_INPUT;  // a sign alone
          // i is left on the last character of the token, since the loop adds 1 and the length
          // below is i - start + 1.
          i += used - 1;
          tok = MJSON_TOK_NUMBER;
        } else if (c == '"') {
          const int n = pass_string(s + i + 1, len - i - 1);
          if (n < 0) return MJSON_ERROR_INVALID_INPUT;
          // n counts from the character after the opening mark, so this lands on the closing one:
          // for "ab" at offset 0, n is 2, i becomes 3 and the token length is 4.
          i += n + 1;
          tok = MJSON_TOK_STRING;
        } else {
          return MJSON_ERROR_INVALID_INPUT;
        }
        // A scalar outside any container is the whole document, so the scan ends with it.
        if (!closed && depth == 0 && tok != '{' && tok != '[') {
          if (cb) cb(tok, s, start, i - start + 1, ud);
          return i + 1;
        }
        if (!closed && is_value(tok)) expect = kCommaOrEnd;
        break;
      case kKey:
        if (c == '"') {
          const int n = pass_string(s + i + 1, len - i - 1);
          if (n < 0) return MJSON_ERROR_INVALID_INPUT;
          i += n + 1;
          tok = MJSON_TOK_KEY;
          expect = kColon;
        } else if (c == '}') {
          closed = true;
        } else {
          return MJSON_ERROR_INVALID_INPUT;
        }
        break;
      case kColon:
        if (c != ':') return MJSON_ERROR_INVALID_INPUT;
        expect = kValue;
        break;
      case kCommaOrEnd:
        if (depth <= 0) return MJSON_ERROR_INVALID_INPUT;
        if (c == ',') {
          expect = nesting[depth - 1] == '{' ? kKey : kValue;
        } else if (c == ']' || c == '}') {
          closed = true;
        } else {
          return MJSON_ERROR_INVALID_INPUT;
        }
        break;
    }
    if (closed) {
      // The bracket must match the innermost open one ("[" + 2 is "]").
      if (depth <= 0 || nesting[depth - 1] + 2 != static_cast<unsigned char>(c)) return MJSON_ERROR_INVALID_INPUT;
      --depth;
      expect = kCommaOrEnd;
      if (depth == 0) {
        if (cb) cb(tok, s, start, i - start + 1, ud);
        return i + 1;
      }
    }
    if (cb && cb(tok, s, start, i - start + 1, ud)) return i + 1;
  }
  // The text ran out with a container still open, or held nothing but blanks.
  return MJSON_ERROR_INVALID_INPUT;
}

// Returns the token kind of the value at path and, through tokptr and toklen, its text within s,
// quotation marks included. Without a match both are left as they were, which jsonrpc_ctx_process
// relies on. The scan stops at the match, so a syntax error after it goes unnoticed.
COBEXEC_API int mjson_find(const char *s, int len, const char *path, const char **tokptr, int *toklen) {
  if (!path || path[0] != '$') return MJSON_TOK_INVALID;
  Find f = {path, 1, 0, 0, 0, 0, -1, false, false, MJSON_TOK_INVALID, tokptr, toklen};
  if (mjson(s, len, find_cb, &f) < 0) return MJSON_TOK_INVALID;
  return f.tok;
}

// Returns 1 when path names a number, else 0 with *v unchanged.
COBEXEC_API int mjson_get_number(const char *s, int len, const char *path, double *v) {
  const char *p;
  int n;
  if (mjson_find(s, len, path, &p, &n) != MJSON_TOK_NUMBER) return 0;
  if (v) *v = read_number(p, n, nullptr);
  return 1;
}

COBEXEC_API int mjson_get_bool(const char *s, int len, const char *path, int *v) {
  const int tok = mjson_find(s, len, path, nullptr, nullptr);
  if (tok != MJSON_TOK_TRUE && tok != MJSON_TOK_FALSE) return 0;
  if (v) *v = tok == MJSON_TOK_TRUE;
  return 1;
}

// Copies the decoded string and returns its length, or -1 when path names no string, an escape is
// not supported, or the result and its terminating zero do not fit. After a -1 the buffer may hold
// part of the text.
COBEXEC_API int mjson_get_string(const char *s, int len, const char *path, char *to, int size) {
  const char *p;
  int n;
  if (mjson_find(s, len, path, &p, &n) != MJSON_TOK_STRING) return -1;
  if (!to || size <= 0) return -1;
  const char *q = p + 1;
  n -= 2;  // the content between the quotation marks
  int j = 0;
  for (int i = 0; i < n; ++i) {
    char c = q[i];
    if (c == '\\' && i + 5 < n && q[i + 1] == 'u') {
      if (q[i + 2] != '0' || q[i + 3] != '0') return -1;
      c = static_cast<char>(hex_digit(q[i + 4]) << 4 | hex_digit(q[i + 5]));
      i += 5;
    } else if (c == '\\' && i + 1 < n) {
      static const char kFrom[] = "bfnrt\\\"", kTo[] = "\b\f\n\r\t\\\"";
      // kFrom and kTo run in parallel, position by position. strchr also finds the terminating
      // zero, so a zero byte has to be refused separately.
      const char *at = strchr(kFrom, q[i + 1]);
      if (!q[i + 1] || !at) return -1;
      c = kTo[at - kFrom];
      ++i;
    }
    if (j >= size - 1) return -1;
    to[j++] = c;
  }
  to[j] = '\0';
  return j;
}

// Turns pairs of hex digits into bytes: "4a4B" gives 0x4A and 0x4B. An odd last digit is ignored,
// and output stops when size bytes are written. The zero byte is added only if there is room, so
// go by the returned count.
COBEXEC_API int mjson_get_hex(const char *s, int len, const char *path, char *to, int size) {
  const char *p;
  int n;
  if (mjson_find(s, len, path, &p, &n) != MJSON_TOK_STRING) return -1;
  const char *q = p + 1;
  n -= 2;
  int j = 0;
  for (int i = 0; i + 1 < n && j < size; i += 2)
    to[j++] = static_cast<char>(hex_digit(q[i]) << 4 | hex_digit(q[i + 1]));
  if (j < size) to[j] = '\0';
  return j;
}

// Decodes whole groups of four characters and ignores a shorter rest; each "=" in the last two
// places means one byte less. "TQ==" has the values 19 and 16, giving 19 * 4 + 16 / 16 = 77, the
// single byte "M". The masks drop the bits that went into the byte before.
COBEXEC_API int mjson_base64_dec(const char *src, int n, char *dst, int size) {
  if (!src || !dst || size <= 0) return 0;
  int j = 0;
  for (int i = 0; i + 3 < n && j < size; i += 4) {
    const int v[4] = {b64_value(src[i]), b64_value(src[i + 1]), b64_value(src[i + 2]), b64_value(src[i + 3])};
    const int a = v[0] < 0 ? 0 : v[0];
    const int b = v[1] < 0 ? 64 : v[1], c = v[2] < 0 ? 64 : v[2], d = v[3] < 0 ? 64 : v[3];
    dst[j++] = static_cast<char>(((a * 4) & 0xFF) | (b / 16));
    if (src[i + 2] != '=' && j < size) dst[j++] = static_cast<char>(((b * 16) & 0xFF) | (c / 4));
    if (src[i + 3] != '=' && j < size) dst[j++] = static_cast<char>(((c * 64) & 0xFF) | d);
  }
  if (j < size) dst[j] = '\0';
  return j;
}

// Unlike mjson_get_hex, a missing value returns 0, the same as an empty string.
COBEXEC_API int mjson_get_base64(const char *s, int len, const char *path, char *to, int size) {
  const char *p;
  int n;
  if (mjson_find(s, len, path, &p, &n) != MJSON_TOK_STRING) return 0;
  return mjson_base64_dec(p + 1, n - 2, to, size);
}

// Steps through the members of the top-level container: pass 0 first, then the previous result,
// until 0 comes back. For {"a":1,"b":[2]} the calls return 6, 14 and 0, the second with the value
// at 11, length 3. For an array koff receives the element index and klen 0. Each call scans from
// the start again, and 0 also stands for bad text.
COBEXEC_API int mjson_next(const char *s, int n, int off, int *koff, int *klen, int *voff, int *vlen,
                           int *vkind) {
  Next d = {off, 0, 0, -1, -1, koff, klen, voff, vlen, vkind};
  mjson(s, n, next_cb, &d);
  return d.result;
}

// Writes text 1 changed by text 2: a null in text 2 removes the key, two objects are merged
// recursively, and any other value in text 2 replaces the old one. {"a":1,"b":2} with
// {"a":null,"c":3} gives {"b":2,"c":3}. Both texts must be objects, since the offsets from
// mjson_next are used as quoted keys.
COBEXEC_API int mjson_merge(const char *s, int n, const char *s2, int n2, mjson_print_fn_t fn, void *data) {
  if (!s || n < 2 || !fn) return 0;
  int written = fn("{", 1, data);
  bool comma = false;
  int koff, klen, voff, vlen, kind, off = 0;
  char path[512];
  while ((off = mjson_next(s, n, off, &koff, &klen, &voff, &vlen, &kind)) != 0) {
    const char *p = nullptr;
    int np = 0;
    // A key whose path does not fit is kept as text 1 has it.
    const int kind2 = member_path(path, sizeof path, s + koff + 1, klen - 2)
                          ? mjson_find(s2, n2, path, &p, &np)
                          : MJSON_TOK_INVALID;
    // Leaving before the comma is written keeps a removed member from leaving a stray one behind.
    if (kind2 == MJSON_TOK_NULL) continue;
    if (comma) written += fn(",", 1, data);
    written += fn(s + koff, klen, data);
    written += fn(":", 1, data);
    if (kind == MJSON_TOK_OBJECT && kind2 == MJSON_TOK_OBJECT)
      written += mjson_merge(s + voff, vlen, p, np, fn, data);
    else if (kind2 != MJSON_TOK_INVALID)
      written += fn(p, np, data);
    else
      written += fn(s + voff, vlen, data);
    comma = true;
  }
  off = 0;
  while (s2 && (off = mjson_next(s2, n2, off, &koff, &klen, &voff, &vlen, &kind)) != 0) {
    if (kind == MJSON_TOK_NULL) continue;
    // Keys that text 1 also has were settled by the first loop; this one adds the new ones.
    if (member_path(path, sizeof path, s2 + koff + 1, klen - 2) &&
        mjson_find(s, n, path, nullptr, nullptr) != MJSON_TOK_INVALID)
      continue;
    if (comma) written += fn(",", 1, data);
    written += fn(s2 + koff, klen, data);
    written += fn(":", 1, data);
    written += fn(s2 + voff, vlen, data);
    comma = true;
  }
  return written + fn("}", 1, data);
}

// Returns the sum of what fn returned, or -1 for bad text; by then fn may already have received
// the part before the error.
COBEXEC_API int mjson_pretty(const char *s, int n, const char *pad, mjson_print_fn_t fn, void *data) {
  if (!fn) return -1;
  Pretty d = {0, 0, 0, pad ? pad : "", pad ? static_cast<int>(strlen(pad)) : 0, fn, data};
  if (mjson(s, n, pretty_cb, &d) < 0) return -1;
  return d.written;
}

COBEXEC_API int mjson_globmatch(const char *p, int np, const char *t, int nt) {
  int i = 0, j = 0, star = -1, star_j = 0;
  while (i < np || j < nt) {
    if (i < np && j < nt && (p[i] == '?' || p[i] == t[j])) {
      ++i, ++j;
    } else if (i < np && (p[i] == '*' || p[i] == '#')) {
      star = i++;
      star_j = j;
    } else if (star >= 0 && star_j < nt && (p[star] == '#' || t[star_j] != '/')) {
      // The last wildcard takes one more character.
      j = ++star_j;
      i = star + 1;
    } else {
      return 0;
    }
  }
  return 1;
}

}  // extern "C"
