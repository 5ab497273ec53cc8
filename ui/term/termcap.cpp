// The reader of the terminal description file and the string services of
// its capabilities.
#include "zakterm/termcap.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "zakterm/uivars.h"

char *A_UP = nullptr;
char *A_BC = nullptr;

namespace {

constexpr size_t kTermName = 18;
constexpr size_t kRoom = A_TERMCAP_ENTRY_SIZE;
// A physical line is read in pieces of at most this many characters.
constexpr int kPiece = 254;
constexpr size_t kGotoSize = 32;

char g_term[kTermName + 1];
const char *g_entry = nullptr;  // the current entry, a caller's buffer
char g_goto[kGotoSize];

// The message field holds 79 characters: a longer text is cut there.
void set_errmsg(const char *text) {
  constexpr size_t kErrmsgRoom = 80;
  char *m = Aui_w_errmsg();
  const size_t n = strnlen(text, kErrmsgRoom - 1);
  memcpy(m, text, n);
  m[n] = '\0';
}

// The lines of the description file, with comment and empty lines left
// out. A line is held without its newline; `continues` tells that it ended
// in a backslash.
class LineReader {
 public:
  explicit LineReader(void *stream) : stream_(stream) {}
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  bool next() {
    for (;;) {
      if (!os_fgets(piece_, kPiece + 1, stream_)) return false;
      length_ = strlen(piece_);
      if (length_ > 0 && piece_[length_ - 1] == '\n') piece_[--length_] = '\0';
      if (length_ == 0 || piece_[0] == '#') continue;
      return true;
    }
  }
  // Passes over the continuation lines of the current line.
  void skip_continuations() {
    while (continues())
      if (!next()) return;
  }
  void rewind() { os_fseek(stream_, 0, SEEK_SET); }
  long tell() { return os_ftell(stream_); }

  const char *text() const { return piece_; }
  size_t length() const { return length_; }
  bool continues() const { return length_ > 0 && piece_[length_ - 1] == '\\'; }

 private:
  void *stream_;
  char piece_[kPiece + 2];
  size_t length_ = 0;
};

// Whether one of the "|"-separated names of the line's first field is name.
bool names_match(const LineReader &r, const char *name) {
  const char *p = r.text();
  size_t end = strcspn(p, ":");
  if (end == r.length() && r.continues()) --end;  // the backslash is no part of a name
  const size_t wanted = strlen(name);
  size_t start = 0;
  while (start <= end) {
    size_t stop = start;
    while (stop < end && p[stop] != '|') ++stop;
    if (stop - start == wanted && memcmp(p + start, name, wanted) == 0) return true;
    start = stop + 1;
  }
  return false;
}

struct Lookup {
  std::string name;
  size_t start;   // where its text goes in the buffer
  bool included;  // a "tc=" target: its names field is dropped
};

// Copies the named entry (and the entries it chains to) into the buffer:
// 1 when found, 0 when an entry of the chain is missing or already taken.
int read_entry(LineReader &r, char *buffer, const char *name) {
  std::vector<long> taken;  // file positions of the entries copied so far
  Lookup look{name, 0, false};
  for (;;) {
    r.rewind();
    bool found = false;
    for (;;) {
      const long position = r.tell();
      if (!r.next()) break;
      if (r.text()[0] == ':' || !names_match(r, look.name.c_str())) {
        r.skip_continuations();
        continue;
      }
      // An entry already taken would be copied again and again.
      for (long t : taken)
        if (t == position) return 0;
      taken.push_back(position);
      found = true;
      break;
    }
    if (!found) return 0;

    size_t end = look.start;
    for (;;) {
      const size_t n = r.continues() ? r.length() - 1 : r.length();
      if (end + n > kRoom) break;  // whole lines only
      memcpy(buffer + end, r.text(), n);
      end += n;
      if (!r.continues() || !r.next()) break;
    }
    buffer[end] = '\0';

    size_t first = look.start;
    if (look.included) {
      char *colon = static_cast<char *>(memchr(buffer + look.start, ':', end - look.start));
      const size_t drop = colon ? static_cast<size_t>(colon + 1 - (buffer + look.start))
                                : end - look.start;
      memmove(buffer + look.start, buffer + look.start + drop, end - look.start - drop + 1);
      end -= drop;
    }

    // The last field, before a final ":", may chain to another entry.
    const size_t last_end = (end > first && buffer[end - 1] == ':') ? end - 1 : end;
    size_t field = last_end;
    while (field > first && buffer[field - 1] != ':') --field;
    const bool is_names_field = !look.included && field == 0;
    if (is_names_field || last_end - field < 3 || strncmp(buffer + field, "tc=", 3) != 0)
      return 1;
    look.name.assign(buffer + field + 3, last_end - field - 3);
    buffer[field] = '\0';
    look.start = field;
    look.included = true;
  }
}

}  // namespace

const char *A_getTERM(void) {
  const char *name = getenv("A_TERM");
  if (!name || !*name) name = getenv("TERM");
  if (!name || !*name) {
    set_errmsg(message_get(863, 0, "TERM not set in environment"));
    return nullptr;
  }
  snprintf(g_term, sizeof g_term, "%s", name);
  return g_term;
}

int A_tgetent(char *buffer, const char *name) {
  g_entry = buffer;
  if (!buffer) return 0;
  buffer[0] = '\0';
  const char *file = getenv("A_TERMCAP");
  if (!file || !*file) file = A_TERMCAP_DEFAULT_FILE;
  void *stream = os_fopen(file, "r", 0);
  if (!stream) {
    char line[A_MESSAGE_BUFFER];
    msprintf(line, message_get(864, 0, "Can't open '%1'"), 1, file);
    set_errmsg(line);
    return -1;
  }
  int result = 0;
  {
    LineReader reader(stream);
    result = name ? read_entry(reader, buffer, name) : 0;
  }
  os_fclose(stream);
  if (result == 0) {
    char line[A_MESSAGE_BUFFER];
    msprintf(line, message_get(865, 0, "Can't find entry for '%1' in '%2'"), 2, name ? name : "",
             file);
    set_errmsg(line);
  }
  return result;
}

namespace {

// The first field of the current entry that begins with the name: the
// character after the name, or null when no field begins with it.
const char *capability(const char *name) {
  if (!g_entry || !name || !*name) return nullptr;
  const size_t length = strlen(name);
  for (const char *p = g_entry;;) {
    if (strncmp(p, name, length) == 0) return p + length;
    p = strchr(p, ':');
    if (!p) return nullptr;
    ++p;
  }
}

}  // namespace

char *A_tgetstr(const char *name, char **area) {
  if (!area || !*area) return nullptr;
  const char *p = capability(name);
  if (!p || *p != '=') {
    **area = '\0';
    return nullptr;
  }
  ++p;
  char *out = *area;
  char *const value = out;
  while (*p && *p != ':') {
    char c = *p++;
    if (c == '\\' && *p) {
      c = *p++;
      switch (c) {
        case 'E': case 'e': c = 27; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        default:
          if (c >= '0' && c <= '7') {
            int n = c - '0';
            for (int i = 0; i < 2 && isdigit(static_cast<unsigned char>(*p)); ++i)
              n = n * 8 + (*p++ - '0');
            c = static_cast<char>(n & 0xFF ? n : 0x80);
          }
          break;
      }
    } else if (c == '^' && *p) {
      c = static_cast<char>(*p++ - 64);
    }
    *out++ = c;
  }
  *out++ = '\0';
  *area = out;
  return value;
}

int A_tgetflag(const char *name) {
  const char *p = capability(name);
  return p && *p != '@' ? 1 : 0;
}

int A_tgetnum(const char *name) {
  const char *p = capability(name);
  if (!p || *p != '#') return -1;
  int n = 0;
  for (++p; isdigit(static_cast<unsigned char>(*p)); ++p)
    if (n < 100000000) n = n * 10 + (*p - '0');
  return n;
}

void A_tputs(const char *string, int, int (*output)(int)) {
  if (!string || !output) return;
  const char *p = string;
  // Padding: leading digits and one "*"; no delay is made for it.
  if (isdigit(static_cast<unsigned char>(*p))) {
    while (isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '*') ++p;
  }
  while (*p) output(static_cast<unsigned char>(*p++));
}

namespace {

// The result of A_tgoto as it is built; a result that would not fit in
// its 32 bytes fails.
class GotoResult {
 public:
  bool add(const char *text) {
    const size_t n = strlen(text);
    if (length_ + n >= kGotoSize) return false;
    memcpy(g_goto + length_, text, n);
    length_ += n;
    return true;
  }
  bool add_byte(int b) {
    const char text[2] = {static_cast<char>(b), '\0'};
    return add(text);
  }
  char *finish() {
    g_goto[length_] = '\0';
    return g_goto;
  }

 private:
  size_t length_ = 0;
};

char *oops() {
  snprintf(g_goto, sizeof g_goto, "OOPS");
  return g_goto;
}

}  // namespace

char *A_tgoto(const char *string, int column, int line) {
  if (!string) return oops();
  // The line comes first unless "%r" swaps them.
  int value[2] = {line, column};
  bool is_line[2] = {true, false};
  int next = 0;
  int plus = 0;  // 1 after "%i"
  int ups = 0, backs = 0;
  GotoResult out;
  for (const char *p = string; *p; ++p) {
    if (*p != '%') {
      if (!out.add_byte(static_cast<unsigned char>(*p))) return oops();
      continue;
    }
    const char code = *++p;
    if (code == '\0') return oops();
    if (code == '%') {
      if (!out.add("%")) return oops();
      continue;
    }
    if (code == 'i') {
      plus = 1;
      continue;
    }
    if (code == 'r') {
      std::swap(value[0], value[1]);
      std::swap(is_line[0], is_line[1]);
      continue;
    }
    // Every other code takes the next of the two parameters.
    if (next > 1) return oops();
    int &v = value[next];
    char text[16];
    bool ok = true;
    switch (code) {
      case 'd':
        snprintf(text, sizeof text, "%d", v + plus);
        ok = out.add(text);
        break;
      case '2':
        snprintf(text, sizeof text, "%02d", v + plus);
        ok = out.add(text);
        break;
      case '3':
        snprintf(text, sizeof text, "%03d", v + plus);
        ok = out.add(text);
        break;
      case '.': {
        // A byte the terminal would take as no character, backspace, tab or
        // line feed is moved on; the cursor is moved back after the string.
        unsigned char b = static_cast<unsigned char>(v + plus);
        while (b == 0 || b == 8 || b == 9 || b == 10) {
          ++b;
          (is_line[next] ? ups : backs) += 1;
        }
        ok = out.add_byte(b);
        break;
      }
      case '+':
        if (!p[1]) return oops();
        ok = out.add_byte(static_cast<unsigned char>(v + plus + static_cast<unsigned char>(*++p)));
        break;
      case '>':
        if (!p[1] || !p[2]) return oops();
        if (v > static_cast<unsigned char>(p[1])) v += static_cast<unsigned char>(p[2]);
        p += 2;
        continue;  // the parameter is not used up
      case 'I':
        ok = out.add_byte(v / 32 + 32) && out.add_byte(v % 32 + 32 + (next == 1 ? 32 : 0));
        break;
      case 'n':
        ok = out.add_byte(v / 16 + '0') && out.add_byte(v % 16 + '0');
        break;
      default:
        return oops();
    }
    if (!ok) return oops();
    ++next;
  }
  if ((ups && (!A_UP || !*A_UP)) || (backs && (!A_BC || !*A_BC))) return oops();
  for (int i = 0; i < ups; ++i)
    if (!out.add(A_UP)) return oops();
  for (int i = 0; i < backs; ++i)
    if (!out.add(A_BC)) return oops();
  return out.finish();
}
