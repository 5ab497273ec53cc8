// Text and number utilities of the runtime library.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "qm/qutil.h"

namespace {

// toupper is undefined for negative values other than EOF, which plain char can hold; the cast
// keeps the argument in range.
int upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kB64: the result is the index of the character there, or -1. '=' also gives -1, so
// the decoder has to deal with padding before it calls this.
int b64_value(int c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends s to out (room bytes) at *k; false when it would not fit.
bool append(char *out, int room, int *k, const char *s) {
  const size_t n = std::strlen(s);
  // The extra 1 is the terminator: "abc" fits an empty buffer of 4 but not one of 3. A refusal
  // leaves both out and *k as they were.
  if (static_cast<size_t>(*k) + n + 1 > static_cast<size_t>(room)) return false;
  std::memcpy(out + *k, s, n);
  *k += static_cast<int>(n);
  out[*k] = '\0';
  return true;
}

// A word begins with a letter only; digits and the signs accepted by word_char can just continue
// it.
bool word_start(int c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool word_char(int c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '$' || c == '@' || c == '_';
}

}  // namespace

// Sums the bytes onto a start value of 1958 and keeps the low 16 bits. No bytes give 1958; bytes 1
// and 2 give 1961. The order of the bytes makes no difference.
extern "C" int QUTCSUM(const void *bytes, int len) {
  const auto *b = static_cast<const unsigned char *>(bytes);
  unsigned sum = 1958;
  for (int i = 0; i < len; ++i) sum += b[i];
  return static_cast<int>(sum & 0xFFFF);
}

// Writes exactly 2 * count characters and no terminator; 0xAF becomes "AF".
extern "C" void QUTB2X(const void *bytes, char *out, int count) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto *b = static_cast<const unsigned char *>(bytes);
  for (int i = 0; i < count; ++i) {
    out[2 * i] = kHex[b[i] >> 4];
    out[2 * i + 1] = kHex[b[i] & 15];
  }
}

extern "C" int QUTX2B(const char *hex, void *out, int count) {
  auto *b = static_cast<unsigned char *>(out);
  for (int i = 0; i < count; ++i) {
    const int hi = hex_value(hex[2 * i]);
    // Checked before the second digit is read, so a string that ends early stops at its
    // terminator. Bytes converted up to then stay in out.
    if (hi < 0) return 0;
    const int lo = hex_value(hex[2 * i + 1]);
    if (lo < 0) return 0;
    b[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return 1;
}

// One function for both directions. Encoding reads len bytes and writes text; decoding reads len
// characters of text and writes through bytes, which must then be writable despite the const. Both
// return the length produced, without a terminator.
extern "C" int QUTB64(const void *bytes, char *text, int len, int encode) {
  if (encode) {
    const auto *b = static_cast<const unsigned char *>(bytes);
    int k = 0;
    for (int i = 0; i < len; i += 3) {
      // Three bytes form 24 bits that are cut into four groups of six; missing bytes count as
      // zero. A single 'A' (65) gives indexes 16 and 16 and then two pads: "QQ==".
      const unsigned v = (unsigned{b[i]} << 16) | (i + 1 < len ? unsigned{b[i + 1]} << 8 : 0) |
                         (i + 2 < len ? unsigned{b[i + 2]} : 0);
      text[k++] = kB64[v >> 18 & 63];
      text[k++] = kB64[v >> 12 & 63];
      text[k++] = i + 1 < len ? kB64[v >> 6 & 63] : '=';
      text[k++] = i + 2 < len ? kB64[v & 63] : '=';
    }
    return k;
  }
  auto *out = static_cast<unsigned char *>(const_cast<void *>(bytes));
  int k = 0;
  for (int i = 0; i + 4 <= len; i += 4) {
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      // Padding is accepted only in the last two places of a group; elsewhere '=' falls through to
      // b64_value and fails.
      if (text[i + j] == '=' && j >= 2) {
        v[j] = 0;
        ++pad;
        continue;
      }
      if (pad) return -1;  // data after the padding
      v[j] = b64_value(text[i + j]);
      if (v[j] < 0) return -1;
    }
    const unsigned w = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    out[k++] = static_cast<unsigned char>(w >> 16);
    // Each pad takes one byte off the result: "QQ==" has two and yields just the byte 65.
    if (pad < 2) out[k++] = static_cast<unsigned char>(w >> 8);
    if (pad < 1) out[k++] = static_cast<unsigned char>(w);
    if (pad) break;
  }
  return k;
}

// Length of a name in a field of at most QUT_IDLEN characters, ended by a zero byte or by the
// field's end, without trailing blanks.
extern "C" int getIDlen(const char *id) {
  int n = 0;
  while (n < QUT_IDLEN && id[n]) ++n;
  while (n > 0 && id[n - 1] == ' ') --n;
  return n;
}

// Joins the parts with periods and returns the length. Null or empty parts among the first three
// are left out with their period: null, "b", "c", "d" give "b.c.d" and 5. If anything does not
// fit, out is emptied and the result is -1, so a partial name is not left behind.
extern "C" int QUTBFQN(const char *p1, const char *p2, const char *p3, const char *p4, char *out, int room) {
  if (room <= 0) return -1;
  out[0] = '\0';
  int k = 0;
  const char *parts[3] = {p1, p2, p3};
  for (const char *p : parts) {
    if (p && *p && (!append(out, room, &k, p) || !append(out, room, &k, "."))) {
      out[0] = '\0';
      return -1;
    }
  }
  if (p4 && !append(out, room, &k, p4)) {
    out[0] = '\0';
    return -1;
  }
  return k;
}

// out must hold the trimmed name, the suffix and a terminator; nothing here checks that. A null
// suffix counts as empty.
extern "C" int QUTNMCAT(const char *name30, const char *suffix, char *out) {
  const int n = getIDlen(name30);
  std::memcpy(out, name30, static_cast<size_t>(n));
  const size_t s = suffix ? std::strlen(suffix) : 0;
  if (s) std::memcpy(out + n, suffix, s);
  out[n + static_cast<int>(s)] = '\0';
  return n + static_cast<int>(s);
}

extern "C" int QUTNCMPI(const char *a, const char *b, int count) {
  for (int i = 0; i < count; ++i) {
    const int x = upper(a[i]);
    const int y = upper(b[i]);
    // The sign is the reverse of strncasecmp: 1 means that a sorts before b. Callers that order by
    // the result depend on this.
    if (x != y) return x < y ? 1 : -1;
    // Both strings end here, so the bytes behind the terminators are not compared.
    if (x == 0) break;
  }
  return 0;
}

extern "C" int QUTRLEN(const char *text, int len) {
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}

// Moves the caller's pointer past the leading blanks and returns the length without trailing ones.
// The text itself is unchanged, so the result has no terminator at that length.
extern "C" int QUTSTRIP(const char **text, int len) {
  const char *p = *text;
  while (len > 0 && *p == ' ') {
    ++p;
    --len;
  }
  *text = p;
  return QUTRLEN(p, len);
}

// Reads a decimal or 0x number after optional blanks and moves *text behind it, so that calls can
// follow one another along a line. On failure 0 is returned and neither *text nor *out changes.
extern "C" int QUTSTOU(const char **text, unsigned int *out) {
  const char *p = *text;
  while (*p == ' ') ++p;
  unsigned long long v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    int n = 0;
    while (n < 8 && hex_value(*p) >= 0) {
      v = v * 16 + static_cast<unsigned>(hex_value(*p));
      ++p;
      ++n;
    }
    if (n == 0 || (*p >= '0' && *p <= '9')) return 0;
  } else {
    if (!(*p >= '0' && *p <= '9')) return 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<unsigned>(*p - '0');
      // Tested after every digit, so v stays far below the 64-bit limit: 4294967295 passes and
      // 4294967296 is refused.
      if (v > 4294967295ULL) return 0;
      ++p;
    }
  }
  *out = static_cast<unsigned int>(v);
  *text = p;
  return 1;
}

extern "C" int QUTSTOI(const char **text, int *out) {
  const char *p = *text;
  while (*p == ' ') ++p;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  if (!(*p >= '0' && *p <= '9')) return 0;
  int v = 0;
  while (*p >= '0' && *p <= '9') {
    const int digit = *p - '0';
    // Tests before multiplying, because signed overflow is undefined: 214748364 may be followed by
    // a digit up to 7, giving 2147483647. The same limit holds behind a minus sign.
    if (v > 214748364 || (v == 214748364 && digit > 7)) return 0;
    v = v * 10 + digit;
    ++p;
  }
  *out = neg ? -v : v;
  *text = p;
  return 1;
}

// Writes a field of exactly width characters at buf + pos, with no terminator, and returns width.
// A negative value in a field without room for the sign returns 0 and writes nothing.
extern "C" int QUTI2S(char *buf, int pos, int width, int value, int right) {
  char *f = buf + pos;
  char digits[16];
  // The magnitude is formed in unsigned arithmetic because the smallest int has no positive
  // counterpart.
  const unsigned long long mag = value < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                                           : static_cast<unsigned long long>(value);
  const int n = std::snprintf(digits, sizeof digits, "%llu", mag);
  int room = width;
  int k = 0;
  if (value < 0) {
    if (width < 1) return 0;
    --room;
  }
  // A number that does not fit fills the field with stars rather than losing digits: -123 in width
  // 3 leaves room for 2 digits, so the field becomes "***".
  if (n > room) {
    std::memset(f, '*', static_cast<size_t>(width > 0 ? width : 0));
    return width;
  }
  if (value < 0) f[k++] = '-';
  const int pad = room - n;
  // The sign was already put in the first column, so right alignment places the blanks between it
  // and the digits: -5 in width 4 gives "-  5", left-aligned "-5  ".
  if (right) {
    std::memset(f + k, ' ', static_cast<size_t>(pad));
    std::memcpy(f + k + pad, digits, static_cast<size_t>(n));
  } else {
    std::memcpy(f + k, digits, static_cast<size_t>(n));
    std::memset(f + k + n, ' ', static_cast<size_t>(pad));
  }
  return width;
}

// Builds dir/sub/name.ext and returns its length; a null sub or ext is left out with its
// separator. "/h", "lib", "dv" and "a2u" give "/h/lib/dv.a2u", 13 characters.
extern "C" int QUTPATH(const char *dir, const char *sub, const char *name, const char *ext, char *out, int room) {
  if (room <= 0) return -1;
  out[0] = '\0';
  int k = 0;
  bool ok = append(out, room, &k, dir ? dir : "") && append(out, room, &k, "/");
  if (ok && sub) ok = append(out, room, &k, sub) && append(out, room, &k, "/");
  if (ok) ok = append(out, room, &k, name ? name : "");
  if (ok && ext) ok = append(out, room, &k, ".") && append(out, room, &k, ext);
  // Each step runs only if the one before fitted, so a single test at the end covers them all and
  // no partial path is returned.
  if (!ok) {
    out[0] = '\0';
    return -1;
  }
  return k;
}

// Splits the caller's string in place by overwriting the last slash; the results point into it and
// live as long as it does. "a/b/c" gives dir "a/b" and name "c"; without a slash dir is null and
// the name is the whole path.
extern "C" char *QUTBASNM(char *path, QUTPARTS *parts) {
  char *slash = std::strrchr(path, '/');
  char *name = path;
  char *dir = nullptr;
  if (slash) {
    *slash = '\0';
    dir = path;
    name = slash + 1;
  }
  if (parts) {
    parts->drive = nullptr;
    parts->dir = dir;
    parts->name = name;
  }
  return name;
}

namespace {

// Decides on the first characters alone when they differ and calls the library comparison only
// when they match.
int compare_key(const char *a, const char *b, int nocase) {
  const int x = nocase ? upper(a[0]) : static_cast<unsigned char>(a[0]);
  const int y = nocase ? upper(b[0]) : static_cast<unsigned char>(b[0]);
  if (x != y) return x < y ? -1 : 1;
  return nocase ? strcasecmp(a, b) : std::strcmp(a, b);
}

}  // namespace

// Binary search, so the table must be sorted in the order compare_key gives for the same nocase.
// last is the index of the final entry, not a count; -1 stands for an empty table and returns
// notfound.
extern "C" int QUTRESW(const char *text, const QUTRESWE *table, int last, int notfound, int nocase) {
  int lo = 0;
  int hi = last;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = compare_key(text, table[mid].text, nocase);
    if (c == 0) return table[mid].value;
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return notfound;
}

// Splits in place and returns the number of fields, at least 1 even for empty text. A backslash
// makes the next character literal: a\,b,c with a comma as separator gives "a,b" and "c". buf
// needs len + 1 bytes for the last terminator.
extern "C" int QUTSPLIT(char *buf, int len, int sep, int maxfields, char **fields) {
  if (maxfields < 1) return 0;
  int count = 1;
  fields[0] = buf;
  // The write index never passes the read index, as each step consumes at least as many characters
  // as it stores.
  int w = 0;
  for (int r = 0; r < len;) {
    const char c = buf[r];
    if (c == '\\' && r + 1 < len) {
      buf[w++] = buf[r + 1];
      // Once maxfields is reached, further separators stay as text in the last field.
      r += 2;
    } else if (c == sep && count < maxfields) {
      buf[w++] = '\0';
      fields[count++] = buf + w;
      ++r;
    } else {
      buf[w++] = c;
      ++r;
    }
  }
  buf[w] = '\0';
  return count;
}

// Copies text to out and returns the position in out of the first (forward) or last single
// separator, or -1. A doubled separator stands for a literal one. out needs len + 1 bytes.
extern "C" int QUTFSEP(const char *text, int len, char *out, int sep, int forward, int upcase) {
  auto conv = [&](char c) { return upcase ? static_cast<char>(upper(c)) : c; };
  if (len <= 0) {
    out[0] = '\0';
    return -1;
  }
  if (forward) {
    int k = 0;
    int found = -1;
    for (int i = 0; i < len; ++i) {
      if (found < 0 && text[i] == sep) {
        // "a..b.c" with a period: the pair becomes one period, the next one is single, so out is
        // "a.b.c" and the result 3. Text after the found separator is copied without reducing
        // pairs.
        if (i + 1 < len && text[i + 1] == sep) {
          out[k++] = static_cast<char>(sep);
          ++i;
          continue;
        }
        found = k;
      }
      out[k++] = conv(text[i]);
    }
    out[k] = '\0';
    return found;
  }
  // Backward: the last single separator, doubled ones after it reduced.
  int pos = -1;
  int i = len - 1;
  while (i >= 0) {
    if (text[i] == sep) {
      // A pair is stepped over as a whole. In "a.b..c" the scan passes the two periods and stops
      // at index 1.
      if (i > 0 && text[i - 1] == sep) {
        i -= 2;
        continue;
      }
      pos = i;
      break;
    }
    --i;
  }
  int k = 0;
  for (int j = 0; j < len; ++j) {
    // Pairs are reduced only behind pos. Everything before it is copied one to one, so pos, an
    // index into text, is valid in out as well: "a.b..c" gives "a.b.c" and 1.
    if (pos >= 0 && j > pos && text[j] == sep && j + 1 < len && text[j + 1] == sep) {
      out[k++] = static_cast<char>(sep);
      ++j;
      continue;
    }
    if (pos < 0 && text[j] == sep && j + 1 < len && text[j + 1] == sep) {
      out[k++] = static_cast<char>(sep);
      ++j;
      continue;
    }
    out[k++] = conv(text[j]);
  }
  out[k] = '\0';
  return pos;
}

// Works in two ways, chosen by wordlen. With 0 it copies the first word outside quotes into word
// and returns its length; otherwise it looks for word, ignoring case, and returns its offset in
// text. -1 means nothing was found.
extern "C" int QUTLEXS(const char *text, int len, char *word, int wordlen, int *wlen) {
  int i = 0;
  while (i < len) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      ++i;
      while (i < len) {
        if (text[i] == c) {
          // A doubled quote belongs to the quoted text and does not end it.
          if (i + 1 < len && text[i + 1] == c) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
      continue;
    }
    // The character before must not belong to a word, so the x in "1x" does not start one.
    if (word_start(c) && (i == 0 || !word_char(text[i - 1]))) {
      int j = i + 1;
      while (j < len && word_char(text[j])) ++j;
      const int n = j - i;
      if (wordlen == 0) {
        std::memcpy(word, text + i, static_cast<size_t>(n));
        word[n] = '\0';
        if (wlen) *wlen = n;
        return n;
      }
      // Lengths must be equal, so "from" is not found inside "fromage".
      if (n == wordlen && strncasecmp(text + i, word, static_cast<size_t>(n)) == 0) {
        if (wlen) *wlen = n;
        return i;
      }
      i = j;
      continue;
    }
    ++i;
  }
  return -1;
}

// Rewrites the text in place and returns its new length; no terminator is written. Quoted parts
// are copied unchanged, while elsewhere runs of blanks shrink to one and letters are raised if
// upcase is set.
extern "C" int QUTSQLNRM(char *text, int len, int upcase, int comments) {
  while (len > 0 && text[len - 1] == ' ') --len;
  int r = 0;
  while (r < len && text[r] == ' ') ++r;
  int w = 0;
  while (r < len) {
    const char c = text[r];
    if (c == '\'' || c == '"') {
      text[w++] = text[r++];
      while (r < len) {
        if (text[r] == c) {
          if (r + 1 < len && text[r + 1] == c) {
            text[w++] = text[r++];
            text[w++] = text[r++];
            continue;
          }
          text[w++] = text[r++];
          break;
        }
        text[w++] = text[r++];
      }
      continue;
    }
    if (comments && c == '/' && r + 1 < len && text[r + 1] == '*') {
      r += 2;
      while (r < len && !(text[r] == '*' && r + 1 < len && text[r + 1] == '/')) ++r;
      // A comment without an end swallows the rest of the text.
      r = r < len ? r + 2 : len;
      continue;
    }
    if (c == ' ') {
      if (w == 0 || text[w - 1] != ' ') text[w++] = ' ';
      ++r;
      continue;
    }
    text[w++] = upcase ? static_cast<char>(upper(c)) : c;
    ++r;
  }
  return w;
}

extern "C" int QUTERRNO(char *out, const char *format, const char *arg) {
  // Saved first, since the calls below may change errno; it is also the return value.
  const int err = errno;
  char other[32];
  // Gives null for numbers it does not know, and the number itself is then shown.
  const char *etext = strerrordesc_np(err);
  if (!etext) {
    std::snprintf(other, sizeof other, "errno: %d", err);
    etext = other;
  }
  // The format's first %s is the argument, the second the error text.
  const int room = 512;
  int k = 0;
  int which = 0;
  // The format is expanded by hand, so any other percent sequence is copied as it stands. out must
  // have 512 bytes; longer results are cut at 511 characters.
  for (const char *p = format; *p && k < room - 1; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      const char *s = which++ == 0 ? (arg ? arg : "") : etext;
      while (*s && k < room - 1) out[k++] = *s++;
      ++p;
      continue;
    }
    out[k++] = *p;
  }
  out[k] = '\0';
  return err;
}

extern "C" void QUTDUMP(FILE *stream, const void *data, int len) {
  const auto *b = static_cast<const unsigned char *>(data);
  // One line for each 16 bytes: offset from column 6, four hex groups from column 17, text in
  // quotes from column 55. A full line ends at index 73, within the 80 bytes.
  for (int off = 0; off < len; off += 16) {
    char line[80];
    std::memset(line, ' ', sizeof line);
    const int n = len - off < 16 ? len - off : 16;
    char tmp[16];
    std::snprintf(tmp, sizeof tmp, "%08X", static_cast<unsigned>(off));
    std::memcpy(line + 6, tmp, 8);
    for (int g = 0; g < 4; ++g) {
      for (int j = 0; j < 4; ++j) {
        const int idx = g * 4 + j;
        if (idx >= n) break;
        std::snprintf(tmp, sizeof tmp, "%02X", b[off + idx]);
        // Each group is nine columns wide, eight digits and a blank. Copying just two characters
        // leaves out the terminator of tmp, which would otherwise end the line there.
        std::memcpy(line + 17 + g * 9 + j * 2, tmp, 2);
      }
    }
    line[55] = '"';
    for (int j = 0; j < n; ++j) {
      const unsigned char c = b[off + j];
      line[56 + j] = (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
    }
    line[56 + n] = '"';
    line[57 + n] = '\0';
    std::fprintf(stream, "%s\n", line);
  }
}

// With a buffer the four lines are written there, unchecked against its size, and buf is returned;
// without one they are printed and the result is null.
extern "C" char *QUTBANNR(const char *program, const char *version, char *buf) {
  char vline[128];
  std::snprintf(vline, sizeof vline, "Version %s - Production", version ? version : "");
  const char *lines[4] = {program ? program : "", vline, "Copyright (C) the authors. All rights reserved.",
                          "This program is protected by copyright law."};
  if (buf) {
    std::sprintf(buf, "%s\n%s\n%s\n%s", lines[0], lines[1], lines[2], lines[3]);
    return buf;
  }
  int widest = 0;
  for (const char *l : lines) {
    const int n = static_cast<int>(std::strlen(l));
    if (n > widest) widest = n;
  }
  std::printf("\n");
  // The width pads on the left, so the lines end in the same column and the periods stand under
  // one another.
  for (const char *l : lines) std::printf("%*s.\n", widest, l);
  std::printf("\n");
  std::fflush(stdout);
  return nullptr;
}

// Returns the first variable of a comma-separated list that is set; one set to an empty value
// counts. The pointer belongs to the environment and is not for the caller to free.
extern "C" const char *QUTGETENV(const char *list, int empty) {
  if (list) {
    const char *p = list;
    while (*p) {
      const char *comma = std::strchr(p, ',');
      const size_t n = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
      char name[256];
      // Empty names and those of 256 characters or more are passed over.
      if (n > 0 && n < sizeof name) {
        std::memcpy(name, p, n);
        name[n] = '\0';
        if (const char *v = std::getenv(name)) return v;
      }
      if (!comma) break;
      p = comma + 1;
    }
  }
  return empty ? "" : nullptr;
}

// Puts each item of a comma-separated list into the environment. A len of 0 or less means the
// whole string; a given buf needs that length plus one and must live as long as the variables do.
extern "C" int QUTPUTENV(const char *list, int len, char *buf) {
  if (!list) return 0;
  const size_t n = len > 0 ? static_cast<size_t>(len) : std::strlen(list);
  char *copy = buf;
  if (!copy) copy = static_cast<char *>(std::malloc(n + 1));
  if (!copy) {
    copy = const_cast<char *>(list);  // the list itself, as a last resort
  } else {
    // memmove permits buf to overlap the list or be the list itself.
    std::memmove(copy, list, n);
    copy[n] = '\0';
  }
  // The items stay referenced by the environment: never freed.
  int rc = 0;
  char *item = copy;
  for (;;) {
    char *comma = std::strchr(item, ',');
    if (comma) *comma = '\0';
    // The return value is the result of the last item, 0 when that one is empty, as after a
    // closing comma.
    rc = *item ? putenv(item) : 0;
    if (!comma) break;
    item = comma + 1;
  }
  return rc;
}
