// The configuration file: its reader (settings, comments, continuation lines,
// "!COPY" includes) and its writer, which produces the same form.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "kelmo/libfile.h"
#include "kelmo/message.h"
#include "kelmo/syserr.h"
#include "support/config/internal/names.h"
#include "support/config/internal/store.h"
#include "support/config/internal/textio.h"
#include "support/message/internal/msgformat.h"

namespace kelmo::config {
namespace {

constexpr int kPiece = 1024;       // a line arrives in pieces of at most 1023 bytes
constexpr int kCopyNameMax = 1023; // a "!COPY" file name
constexpr int kMaxCopyDepth = 16;  // files open at once through "!COPY"
constexpr int kChunk = 68;         // continuation chunks of the writer
constexpr int kLineWidth = 78;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A configuration file being read: a plain file through the file layer, or a
// member of an object library.
class Source {
 public:
  Source() = default;
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
  ~Source() { close(); }

  bool open(const char *name, bool from_library) {
    if (from_library) return open_library(name);
    file_ = textio::open(name, "r", true);
    return file_ != nullptr;
  }
  char *gets(char *buffer, int size) {
    if (library_) return Alib_fgets(buffer, size, library_);
    return file_ ? textio::gets(buffer, size, file_) : nullptr;
  }
  void close() {
    if (file_) textio::close(file_);
    file_ = nullptr;
    if (library_) Alib_fclose(library_);
    library_ = 0;
  }

 private:
  // A member of an object library (or a file that the library reader's
  // replacement operations find) is read as text by the buffered reader.
  bool open_library(const char *name) {
    library_ = Alib_fopen(name, "r", ALIB_TEXT_MODE);
    return library_ != 0;
  }

  textio::File *file_ = nullptr;
  H_LIBFILE library_ = 0;
};

// One whole line, however long; the newline is not kept.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer &) = delete;
  LineBuffer &operator=(const LineBuffer &) = delete;
  ~LineBuffer() { Afree(data_, __FILE__, __LINE__, nullptr); }

  // False at the end of the file.
  bool read(Source &src) {
    len_ = 0;
    bool any = false;
    char piece[kPiece];
    while (src.gets(piece, sizeof piece)) {
      any = true;
      std::size_t n = std::strlen(piece);
      const bool newline = n > 0 && piece[n - 1] == '\n';
      if (newline) --n;
      if (!append(piece, n)) return false;
      if (newline) break;
    }
    if (data_) data_[len_] = '\0';
    return any;
  }
  char *data() { return data_; }

 private:
  bool append(const char *p, std::size_t n) {
    if (len_ + n + 1 > cap_) {
      std::size_t cap = (len_ + n + 1) * 2;
      void *q = data_ ? Arealloc(data_, static_cast<unsigned int>(cap), __FILE__, __LINE__, nullptr)
                      : Amalloc(static_cast<unsigned int>(cap), A_MEM_CLASS_OVERHEAD, __FILE__,
                                __LINE__, "Configuration file line", nullptr);
      if (!q) return false;
      data_ = static_cast<char *>(q);
      cap_ = cap;
    }
    std::memcpy(data_ + len_, p, n);
    len_ += n;
    return true;
  }

  char *data_ = nullptr;
  std::size_t len_ = 0;
  std::size_t cap_ = 0;
};

// The comment lines since the last setting.
class PendingComment {
 public:
  PendingComment() = default;
  PendingComment(const PendingComment &) = delete;
  PendingComment &operator=(const PendingComment &) = delete;
  ~PendingComment() {
    if (text_) ASTRINGDelete(text_, __FILE__, __LINE__);
  }

  void add(const char *line) {
    if (!text_) text_ = ASTRINGNew("Configuration variable comment", 0, __FILE__, __LINE__, nullptr);
    if (!text_) return;
    if (lines_++) ASTRINGAppend(text_, "\n", __FILE__, __LINE__, nullptr);
    ASTRINGAppend(text_, line, __FILE__, __LINE__, nullptr);
  }

  void attach(ACVariable *v) {
    if (!lines_ || !text_) return;
    if (v->comment) {
      const char *t = AStringGet(text_);
      ASTRINGAppend(v->comment, "\n", __FILE__, __LINE__, nullptr);
      ASTRINGAppend(v->comment, t ? t : "", __FILE__, __LINE__, nullptr);
      ASTRINGDelete(text_, __FILE__, __LINE__);
    } else {
      v->comment = text_;
    }
    text_ = 0;
    lines_ = 0;
  }

 private:
  AHandle text_ = 0;
  int lines_ = 0;
};

// The files being read through "!COPY", outermost first.
const char *g_reading[kMaxCopyDepth];
int g_depth = 0;

bool copy_allowed(const char *name) {
  if (g_depth >= kMaxCopyDepth) {
    eprintf("Configuration file '%s': copies nested more than %d deep\n", name, kMaxCopyDepth);
    return false;
  }
  for (int i = 0; i < g_depth; ++i) {
    if (std::strcmp(g_reading[i], name) == 0) {
      eprintf("Configuration file '%s' copies itself\n", name);
      return false;
    }
  }
  return true;
}

// The file name of a "!COPY" value: a quoted value up to its closing quote.
void copy_name(const char *value, char *out) {
  const char *p = value;
  std::size_t n = 0;
  if (*p == '"' || *p == '\'') {
    const char quote = *p++;
    while (p[n] && p[n] != quote && n < kCopyNameMax) ++n;
  } else {
    n = std::strlen(p);
    if (n > kCopyNameMax) n = kCopyNameMax;
  }
  std::memcpy(out, p, n);
  out[n] = '\0';
}

void apply_handle(ACSet *s, AHandle h) {
  ACVariable *v = variable(h);
  if (v) apply(s, v);
}

// Reads the open file into the set; false when reading had to stop.
void read_lines(Source &src, int set, bool from_library, bool follow_copy) {
  LineBuffer line;
  PendingComment comment;
  AHandle pending = 0;   // the setting applied when the next one begins
  AHandle previous = 0;  // the setting continuation lines extend
  while (line.read(src)) {
    // Change routines may make sets (moving the set table): look it up anew.
    ACSet *s = set_of(set);
    if (!s) return;
    char *text = line.data();
    if (!text) continue;
    std::size_t len = std::strlen(text);
    while (len > 0 && is_space(text[len - 1])) --len;
    text[len] = '\0';
    char *p = text;
    while (is_space(*p)) ++p;
    if (!*p || *p == '#') {
      comment.add(p);
      continue;
    }
    char *end = p;
    while (*end && !is_space(*end) && *end != '=') ++end;
    char *value = end;
    while (*value && (is_space(*value) || *value == '=')) ++value;
    *end = '\0';
    char *name = stdz_name(p, -1, kStdzQuotes | kStdzUpper | kStdzInPlace);
    if (!name || !*name) continue;
    if (const char *env = std::getenv(name)) value = const_cast<char *>(env);

    if (name[0] == '!') {
      if (pending) apply_handle(s, pending);
      if (std::strcmp(name, "!COPY") == 0) {
        char file[kCopyNameMax + 1];
        copy_name(value, file);
        if (follow_copy) {
          ACLoadFile(file, from_library, set, 1);
          if (!(s = set_of(set))) return;
        }
        if (!s->copyFiles)
          s->copyFiles = ASTRINGNew("List of copyfiles", 0, __FILE__, __LINE__, nullptr);
        if (s->copyFiles) ASTRINGAddNSPChar(s->copyFiles, value, __FILE__, __LINE__);
        pending = previous = 0;
      }
      continue;
    }

    if (name[0] == '-' && !name[1]) {
      ACVariable *v = variable(previous);
      if (!v) continue;
      if (!v->value) set_text(v, "");
      if (v->value) ASTRINGAppend(v->value, value, __FILE__, __LINE__, nullptr);
      // The lines keep the whole setting too, so that the writer puts back
      // what was read.
      if (v->lines)
        ASTRINGAppend(v->lines, value, __FILE__, __LINE__, nullptr);
      else
        add_line(v, value);
      continue;
    }

    if (pending) apply_handle(s, pending);
    pending = previous = 0;
    AHandle h = lookup_handle(s, name);
    ACVariable *v = variable(h);
    if (!v) {
      v = make_user_variable(s, name, AC_RAW, value);
      if (!v) return;  // out of memory: the settings so far stay
      h = lookup_handle(s, name);
    } else if (!set_text(v, value)) {
      return;
    }
    add_line(v, value);
    comment.attach(v);
    pending = previous = h;
  }
  if (ACSet *s = set_of(set); s && pending) apply_handle(s, pending);
}

bool bad_edge(char c) { return is_space(c) || c == '='; }

// Where the chunk starting at `from` ends: about kChunk characters on, never
// where a chunk would end with white space or "=" or the next would begin
// with them (the reader would drop those characters).
std::size_t chunk_end(const char *piece, std::size_t from, std::size_t n) {
  std::size_t end = from + kChunk;
  if (end >= n) return n;
  auto good = [&](std::size_t e) { return !bad_edge(piece[e - 1]) && !bad_edge(piece[e]); };
  for (std::size_t e = end; e > from + 1; --e)
    if (good(e)) return e;
  for (std::size_t e = end + 1; e < n; ++e)
    if (good(e)) return e;
  return n;
}

// Writes the name so that the reader finds the same variable: a name that
// normalisation would change (lower case, "-") goes between quotes.
bool write_name(textio::File *f, const char *name) {
  const char *norm = stdz_name(const_cast<char *>(name), -1, kStdzQuotes | kStdzUpper);
  if ((norm && std::strcmp(norm, name) == 0) || std::strpbrk(name, "\"'")) return textio::puts(f, name);
  return textio::puts(f, "\"") && textio::puts(f, name) && textio::puts(f, "\"");
}

bool write_setting(textio::File *f, const char *name, const char *piece) {
  bool ok = write_name(f, name);
  if (!piece) return ok && textio::puts(f, "\n");
  const std::size_t n = std::strlen(piece);
  if (static_cast<long>(n) > kLineWidth - static_cast<long>(std::strlen(name))) {
    for (std::size_t at = 0; at < n;) {
      std::size_t end = chunk_end(piece, at, n);
      ok = ok && textio::puts(f, "\n\t- ") && textio::write(f, piece + at, end - at);
      at = end;
    }
    return ok && textio::puts(f, "\n");
  }
  return ok && textio::puts(f, " ") && textio::puts(f, piece) && textio::puts(f, "\n");
}

bool has_nonempty_line(AHandle lines) {
  if (!lines) return false;
  const int count = AStringCountNSStrings(lines);
  for (int i = 0; i < count; ++i) {
    const char *p = AStringGetNSPiece(lines, i);
    if (p && *p) return true;
  }
  return false;
}

}  // namespace
}  // namespace kelmo::config

using namespace kelmo::config;

extern "C" {

KELMO_API int ACLoadFile(const char *fileName, int fromLibrary, int set, int followCopy) {
  ACSet *s = set_of(set);
  if (!s || !fileName) return 0;
  if (shows(s))
    kelmo::message::eprint(message_get(859, 0, "Configuration file = '%s'\n"), {fileName});
  if (!copy_allowed(fileName)) return 0;
  Source src;
  if (!src.open(fileName, fromLibrary != 0)) {
    if (shows(s)) os_perror(fileName);
    return 0;
  }
  g_reading[g_depth++] = fileName;
  read_lines(src, set, fromLibrary != 0, followCopy != 0);
  --g_depth;
  return 1;
}

KELMO_API int ACSaveFile(const char *fileName, int set) {
  if (!running() || !fileName) return 0;
  ACSet *s = set_of(set);
  if (!s) return 0;
  kelmo::textio::File *f = kelmo::textio::open(fileName, "w", true);
  if (!f) return 0;
  bool ok = true;
  for_each(s, [&](AHandle, ACVariable *v) {
    if (v->comment) {
      const char *c = AStringGet(v->comment);
      ok = ok && kelmo::textio::puts(f, c ? c : "") && kelmo::textio::puts(f, "\n");
    }
    if (has_nonempty_line(v->lines)) {
      const int count = AStringCountNSStrings(v->lines);
      for (int i = 0; i < count; ++i)
        ok = ok && write_setting(f, v->name, AStringGetNSPiece(v->lines, i));
    } else {
      ok = ok && write_setting(f, v->name, text_of(v));
    }
  });
  return kelmo::textio::close(f) == 0 && ok ? 1 : 0;
}

}  // extern "C"
