// The SQL string functions of every character set, written once on top of
// the set's primitives (character width, size, case, comparison).
#include <string.h>

#include <string>
#include <vector>

#include "sqlclient/internal/charset.h"

namespace vxsql {

namespace {

// The text being written: characters go in whole while they fit in the
// buffer's size less the terminator.
struct Out {
  zm_charset_t &cs;
  char *out;
  int room;
  int pos = 0;
  int rc = 0;  // the first cut or failure
  Out(zm_charset_t &c, char *o, int size) : cs(c), out(o), room(size - 1) {}
  // Up to `count` characters of `text`; false once the room ran out.
  bool put(const char *text, int count) {
    if (rc != 0) return false;
    rc = cs.csm_copy_string(text, count, out, &room, &pos);
    return rc == 0;
  }
  int finish(int *written) {
    cs.csm_make_emptystr(out + pos);
    *written = pos + 1;
    return rc;
  }
};

int length_of(zm_charset_t &cs, const char *text) {
  int n = 0;
  cs.csm_strlen(text ? text : "", &n);
  return n;
}

// Byte offset of character n (1-based) of `text`.
int offset_of(zm_charset_t &cs, const char *text, int n) {
  int off = 0;
  cs.csm_goto_nthchar(text, n, nullptr, &off);
  return off;
}

int first_len(zm_charset_t &cs, const char *text) {
  char c[8];
  int len = 0;
  cs.csm_getfirstchar(text, c, &len);
  return len > 0 ? len : 1;
}

// The opening of every writing operation: `written` 0 and room for the
// terminator at least.
bool start(int size, int *written, int *rc) {
  *written = 0;
  *rc = size < 1 ? kCsmNoRoom : 0;
  return *rc == 0;
}

}  // namespace

int zm_charset_t::window_equal(const char *at, const char *pattern, int pattern_bytes, bool *equal) {
  std::string window(at, static_cast<size_t>(pattern_bytes));
  signed char result = 0;
  const int rc = csm_compare(window.c_str(), pattern, csm_get_default_collateid(), &result);
  *equal = rc == 0 && result == 0;
  return rc;
}

int zm_charset_t::csm_concat(const char *a, const char *b, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  Out o(*this, out, size);
  if (o.put(a ? a : "", INT32_MAX)) o.put(b ? b : "", INT32_MAX);
  return o.finish(written);
}

int zm_charset_t::csm_strcat(char *dest, const char *b) {
  int size = 0;
  const int rc = csm_strsize(dest, &size);
  if (rc != 0) return rc;
  int bsize = 0;
  csm_strsize(b ? b : "", &bsize);
  memcpy(dest + size - 1, b ? b : "", static_cast<size_t>(bsize));
  return 0;
}

int zm_charset_t::csm_substring(const char *text, int from, int count, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  const int len = length_of(*this, text);
  if (count < 0 && count != -2) return kCsmBadArg;
  if (from < 0) from = len + from + 1;  // -1 is the last character
  if (from < 1) from = 1;
  if (from > len) return kCsmNothing;
  if (count == -2 || count > len - from + 1) count = len - from + 1;
  Out o(*this, out, size);
  o.put(text + offset_of(*this, text, from), count);
  return o.finish(written);
}

int zm_charset_t::csm_left(const char *text, int count, char *out, int size, int *written) {
  return csm_substring(text, 1, count, out, size, written);
}

int zm_charset_t::csm_right(const char *text, int count, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  const int len = length_of(*this, text);
  if (count < 0 || count > len) return kCsmNothing;
  Out o(*this, out, size);
  o.put(text + offset_of(*this, text, len - count + 1), count);
  return o.finish(written);
}

int zm_charset_t::csm_prefix(const char *text, int from, char *c, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  const int len = length_of(*this, text);
  if (from < 1 || from > len || !c || !*c) return kCsmNothing;
  c[first_len(*this, c)] = '\0';  // only the first character counts
  const int clen = static_cast<int>(strlen(c));
  const char *p = text + offset_of(*this, text, from);
  int count = 0;
  for (const char *q = p; *q; q += first_len(*this, q), ++count) {
    bool eq = false;
    if ((rc = window_equal(q, c, clen, &eq)) != 0) return rc;
    if (eq) break;
  }
  if (count == 0) return kCsmNothing;
  Out o(*this, out, size);
  o.put(p, count);
  return o.finish(written);
}

int zm_charset_t::csm_suffix(const char *text, int from, char *c, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  if (from < 1) return kCsmBadArg;
  const int len = length_of(*this, text);
  if (from >= len || !c || !*c) return kCsmNothing;
  c[first_len(*this, c)] = '\0';
  const int clen = static_cast<int>(strlen(c));
  for (const char *q = text + offset_of(*this, text, from); *q; q += first_len(*this, q)) {
    bool eq = false;
    if ((rc = window_equal(q, c, clen, &eq)) != 0) return rc;
    if (!eq) continue;
    Out o(*this, out, size);
    o.put(q + clen, INT32_MAX);
    return o.finish(written);
  }
  return kCsmNothing;
}

int zm_charset_t::csm_insert(const char *text, int position, int count, const char *piece, char *out, int size,
                             int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  const int len = length_of(*this, text);
  if (position < 1 || position > len || count < 0) return kCsmNothing;
  if (count > len - position + 1) count = len - position + 1;
  Out o(*this, out, size);
  if (o.put(text, position - 1) && o.put(piece ? piece : "", INT32_MAX))
    o.put(text + offset_of(*this, text, position + count), INT32_MAX);
  return o.finish(written);
}

int zm_charset_t::csm_instr(const char *text, const char *pattern, int from, int occurrence, int *position) {
  *position = 0;
  if (from < 1 || occurrence < 1) return kCsmBadArg;
  if (!text || !pattern || !*text || !*pattern) return 0;
  const int plen = length_of(*this, pattern), pbytes = static_cast<int>(strlen(pattern));
  int len = length_of(*this, text);
  int at = from, hits = 0;
  const char *q = text + offset_of(*this, text, from);
  while (at + plen - 1 <= len) {
    bool eq = false;
    const int rc = window_equal(q, pattern, pbytes, &eq);
    if (rc != 0) return rc;
    if (eq) {
      if (++hits == occurrence) {
        *position = at;
        return 0;
      }
      q += pbytes;  // on behind the occurrence
      at += plen;
    } else {
      q += first_len(*this, q);
      ++at;
    }
  }
  return 0;
}

int zm_charset_t::csm_locate(const char *pattern, const char *text, int from, int *position) {
  *position = 0;
  if (from < 1) return kCsmBadArg;
  if (!text || !pattern || !*text || !*pattern) return 0;
  return csm_instr(text, pattern, from, 1, position);
}

int zm_charset_t::csm_initcap(const char *text, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  const int len = length_of(*this, text);
  if (len == 0) {
    Out o(*this, out, size);
    return o.finish(written);
  }
  // The rest lowered, the first character raised, in a scratch buffer.
  const int bytes = len * csm_max_char_size() + 1;
  std::vector<char> scratch(static_cast<size_t>(bytes));
  int w = 0;
  if ((rc = csm_to_lower(text, scratch.data(), bytes, &w)) != 0) return rc;
  const int flen = first_len(*this, text);
  std::string first(text, static_cast<size_t>(flen));
  std::vector<char> upper(static_cast<size_t>(flen) * 4 + 8);
  if ((rc = csm_to_upper(first.c_str(), upper.data(), static_cast<int>(upper.size()), &w)) != 0) return rc;
  memcpy(scratch.data(), upper.data(), static_cast<size_t>(flen));
  Out o(*this, out, size);
  o.put(scratch.data(), INT32_MAX);
  return o.finish(written);
}

int zm_charset_t::pad(const char *text, int length, const char *padding, bool left, char *out, int size,
                      int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  if (length < 1) return kCsmBadLength;
  if (!padding || !*padding) padding = " ";
  const int len = length_of(*this, text);
  Out o(*this, out, size);
  if (len >= length) {
    o.put(text, length);
    const int r = o.finish(written);
    // Only a text of exactly the target length reports its cut.
    return len == length ? r : (r == kCsmCut ? 0 : r);
  }
  const int count = length - len, plen = length_of(*this, padding);
  auto put_pad = [&] {
    for (int i = 0; i < count / plen; ++i)
      if (!o.put(padding, plen)) return;
    o.put(padding, count % plen);
  };
  if (left) {
    put_pad();
    o.put(text, len);
  } else {
    o.put(text, len);
    put_pad();
  }
  const int r = o.finish(written);
  return r == kCsmCut ? 0 : r;
}

int zm_charset_t::csm_lpad(const char *t, int n, const char *p, char *o, int s, int *w) { return pad(t, n, p, true, o, s, w); }
int zm_charset_t::csm_rpad(const char *t, int n, const char *p, char *o, int s, int *w) { return pad(t, n, p, false, o, s, w); }

int zm_charset_t::csm_ltrim(const char *text, const char *set, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  if (!text || !*text) return 0;  // nothing written
  if (!set) set = " ";
  const char *p = text;
  for (; *p; p += first_len(*this, p)) {
    const int clen = first_len(*this, p);
    bool matched = false;
    for (const char *s = set; *s && !matched; s += first_len(*this, s)) {
      const int slen = first_len(*this, s);
      if (slen != clen) continue;
      std::string one(s, static_cast<size_t>(slen));
      if ((rc = window_equal(p, one.c_str(), clen, &matched)) != 0) return rc;
    }
    if (!matched) break;
  }
  Out o(*this, out, size);
  o.put(p, INT32_MAX);
  return o.finish(written);
}

int zm_charset_t::csm_rtrim(const char *text, const char *set, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  if (!text || !*text) return 0;
  int tsize = 0;
  csm_strsize(text, &tsize);
  // The characters reversed, left-trimmed, and reversed back.
  std::vector<char> reversed(static_cast<size_t>(tsize)), trimmed(static_cast<size_t>(tsize));
  int end = tsize - 1;
  for (const char *p = text; *p;) {
    const int clen = first_len(*this, p);
    end -= clen;
    memcpy(reversed.data() + end, p, static_cast<size_t>(clen));
    p += clen;
  }
  reversed[static_cast<size_t>(tsize) - 1] = '\0';
  int w = 0;
  if ((rc = csm_ltrim(reversed.data(), set, trimmed.data(), tsize, &w)) != 0) return rc;
  // Walk the trimmed text from its end: each character goes in while it fits.
  std::vector<const char *> chars;
  for (const char *p = trimmed.data(); *p; p += first_len(*this, p)) chars.push_back(p);
  Out o(*this, out, size);
  for (size_t i = chars.size(); i-- > 0;)
    if (!o.put(chars[i], 1)) break;
  return o.finish(written);
}

int zm_charset_t::csm_replace(const char *text, const char *search, const char *replacement, char *out, int size,
                              int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  Out o(*this, out, size);
  if (!search || !*search) {
    o.put(text, INT32_MAX);
    return o.finish(written);
  }
  const int sbytes = static_cast<int>(strlen(search));
  const int slen = length_of(*this, search);
  int left = length_of(*this, text);
  for (const char *p = text; *p;) {
    bool eq = false;
    if (left >= slen && (rc = window_equal(p, search, sbytes, &eq)) != 0) return rc;
    if (eq) {
      if (!o.put(replacement ? replacement : "", INT32_MAX)) break;
      p += sbytes;
      left -= slen;
    } else {
      if (!o.put(p, 1)) break;
      p += first_len(*this, p);
      --left;
    }
  }
  return o.finish(written);
}

int zm_charset_t::csm_repeat(const char *text, int count, char *out, int size, int *written) {
  int rc;
  if (!start(size, written, &rc)) return rc;
  Out o(*this, out, size);
  for (int i = 0; i < count && *text; ++i)
    if (!o.put(text, INT32_MAX)) break;
  return o.finish(written);
}

int zm_charset_t::csm_tochar(const char *, const char *, char *, int, int *written) {
  *written = 0;
  return kCsmNotImpl;
}
int zm_charset_t::csm_translate(const char *, const char *, const char *, char *, int, int *written) {
  *written = 0;
  return kCsmNotImpl;
}

int zm_charset_t::csm_copy_nchars(const char *text, int size, int count, char *out, int *written) {
  if (written) *written = 0;
  char nul[8];
  int nlen = 1;
  csm_get_null(nul, &nlen);
  if (count < nlen) return kCsmNoRoom;
  // The characters of `text` within its size, while they fit.
  int room = count - nlen, pos = 0, rc = 0;
  for (const char *p = text; p < text + size && *p;) {
    const int clen = first_len(*this, p);
    if (clen > room) {
      rc = kCsmNoRoom;
      break;
    }
    memcpy(out + pos, p, static_cast<size_t>(clen));
    pos += clen;
    room -= clen;
    p += clen;
  }
  csm_make_emptystr(out + pos);
  if (written) *written = pos + nlen;
  return rc;
}

}  // namespace vxsql
