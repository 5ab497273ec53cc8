// The message catalog: numbered texts read line by line from the binary
// message file, with the caller's built-in default when there is none.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/threaddata.h"
#include "support/config/internal/textio.h"
#include "support/message/internal/catalog.h"
#include "support/message/internal/syserr.h"

namespace kelmo::message {
namespace {

// Serves message texts by number and line from one shared open file. message_init opens the file,
// checks its six-byte header and counts the index entries; message_get finds a text through the
// index, or reads on from the calling thread's last position, and returns it unescaped in one of
// that thread's ring buffers. Each index entry takes six bytes, a four-byte offset and a two-byte
// line count, and the lines are NUL-terminated. Before message_init and after message_exit,
// message_get hands back the caller's default.
constexpr int kRing = 10;
constexpr int kLine = A_MESSAGE_LINE_MAX;
// Message 0 is answered with this text as it stands, placeholder included; missing() puts the
// number in for other messages.
constexpr const char *kMissing = "\"Message %s missing\"";

// Kept per thread so that one thread neither overwrites texts another still uses nor moves its
// reading position. The last four fields belong together: they let message_get read a later line
// of the same message without the index.
struct ThreadData {
  char *pool;  // kRing buffers of kLine bytes
  int index;
  int last_number;
  // -1 means there is no line to go on from, whatever last_number says.
  int last_line;
  long next_pos;  // file position of the line after the last one read
  int line_count;
};

struct Catalog {
  textio::File *file = nullptr;
  long entries = 0;  // index entries before the first text
  // Can be true while file is null: the catalog then runs on the built-in texts.
  bool initialised = false;
  AThreadKey key = nullptr;
  // Counts attempts, so a failed read counts too; the tests use it to see whether the index was
  // consulted.
  long index_reads = 0;
};

Catalog g;

// Creates the data on a thread's first call. Null means no key or no memory, and message_get then
// falls back to the caller's default.
ThreadData *thread_data() {
  if (!g.key) return nullptr;
  auto *t = static_cast<ThreadData *>(Athread_getspecific(g.key));
  if (t) return t;
  t = static_cast<ThreadData *>(
      Amalloc(sizeof(ThreadData), A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__, "message pool", nullptr));
  char *pool = t ? static_cast<char *>(Amalloc(kRing * kLine, A_MEM_CLASS_OVERHEAD, __FILE__,
                                               __LINE__, "message pool", nullptr))
                 : nullptr;
  // One check covers both allocations, as pool is also null when t is.
  if (!pool) {
    eputs("msglib: Not enough memory\n");
    Afree(t, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  t->pool = pool;
  t->index = 0;
  t->last_number = -9999;
  t->last_line = -1;
  t->next_pos = 0;
  t->line_count = 0;
  Athread_setspecific(g.key, t);
  return t;
}

// A returned text lasts until the thread has taken ten more buffers; the tenth reuses its place.
// missing() and fallback() draw from the same ring.
char *next_buffer(ThreadData *t) {
  t->index = (t->index + 1) % kRing;
  return t->pool + t->index * kLine;
}

const char *missing(ThreadData *t, int number) {
  char num[16];
  std::snprintf(num, sizeof num, "#%d", number);
  char *b = next_buffer(t);
  const char *at = std::strstr(kMissing, "%s");
  // Copies the text before "%s", the number and the text after it, so 5 gives "Message #5 missing"
  // within its quotes.
  std::snprintf(b, kLine, "%.*s%s%s", static_cast<int>(at - kMissing), kMissing, num, at + 2);
  return b;
}

// A given default is returned as the caller's own pointer and uses no buffer. Otherwise the result
// is a mark such as "#5,3", which mvfprintf recognises and prints as "Message #5".
const char *fallback(ThreadData *t, int number, int line, const char *default_text) {
  if (default_text) return default_text;
  char *b = next_buffer(t);
  std::snprintf(b, kLine, "#%d,%d", number, line);
  return b;
}

// The file has no entry count: the index ends where the first text begins.
// Without this bound a number past the last message would read text bytes as
// its index entry.
long count_entries() {
  std::uint32_t first_text = 0xFFFFFFFFu;
  long pos = 6;
  // A multiple of the entry size, so a full read ends on an entry boundary. After a short read,
  // pos has moved by whole entries only, and a partial one is read again.
  unsigned char chunk[6 * 256];
  for (;;) {
    long got = textio::read_at(g.file, pos, chunk, sizeof chunk);
    if (got < 6) break;
    for (long i = 0; i + 6 <= got; i += 6) {
      // first_text is the lowest offset so far, since texts need not lie in index order. With
      // three entries and a first text at 24, the loop stops at pos 24 because 30 > 24, and (24 -
      // 6) / 6 gives 3.
      if (static_cast<std::uint64_t>(pos) + 6 > first_text) return (pos - 6) / 6;
      std::uint32_t off = get_be32(chunk + i);
      if (off != A_MESSAGE_NO_TEXT && off < first_text) first_text = off;
      pos += 6;
    }
    if (static_cast<std::uint64_t>(pos) + 6 > first_text) break;
  }
  return (pos - 6) / 6;
}

bool read_entry(int number, std::uint32_t *offset, int *lines) {
  unsigned char e[6];
  // Only the upper bound is checked; callers must rule out negative numbers first.
  if (number >= g.entries) return false;
  ++g.index_reads;
  // The entry of message 5 lies at 6 + 6 * 5 = 36.
  if (textio::read_at(g.file, 6L + 6L * number, e, sizeof e) != 6) return false;
  *offset = get_be32(e);
  *lines = get_be16(e + 4);
  return true;
}

// Copies a line into a ring buffer resolving its escapes; the result is never
// longer than the line.
void unescape(const char *in, char *out) {
  char *o = out;
  for (const char *p = in; *p;) {
    // A backslash that ends the line is copied like any other character; taking it as an escape
    // would step past the terminator.
    if (*p != '\\' || !p[1]) {
      *o++ = *p++;
      continue;
    }
    // Octal needs a 0 and two more octal digits: "\012" becomes 1 * 8 + 2 = 10, a newline, while
    // "\09" stays as written.
    char c = p[1];
    if (c == 'n') {
      *o++ = '\n';
      p += 2;
    } else if (c == 't') {
      *o++ = '\t';
      p += 2;
    } else if (c == '"') {
      *o++ = '"';
      p += 2;
    } else if (c == '0' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
      *o++ = static_cast<char>((p[2] - '0') * 8 + (p[3] - '0'));
      p += 4;
    } else {
      *o++ = p[0];
      *o++ = p[1];
      // Both characters are consumed, so in a doubled backslash the second one cannot begin an
      // escape of its own.
      p += 2;
    }
  }
  *o = '\0';
}

}  // namespace

long index_reads() { return g.index_reads; }

}  // namespace kelmo::message

using namespace kelmo::message;

extern "C" {

// Returns 0 only for a corrupt file or a wrong version, with the reason in error_text if given,
// which must hold A_MESSAGE_BUFFER bytes. The catalog then stays uninitialised, so a later call
// tries again.
KELMO_API int message_init(char *error_text) {
  if (!g.key) {
    g.key = Athread_key_create();
    if (!g.key) return 1;
  }
  if (g.initialised) return 1;
  // The system error texts are numbered messages too.
  kelmo::set_system_error_lookup(message_get);
  if (!g.file) {
    char stack_name[1024];
    char *name = stack_name;
    char *heap_name = nullptr;
    int n = ACGetEnv("A_MESSAGE", stack_name, sizeof stack_name);
    // A result that does not fit is taken as the size needed, terminator included; the second call
    // must therefore give n - 1, or the default name is used.
    if (n > static_cast<int>(sizeof stack_name) - 1) {
      heap_name = static_cast<char *>(Amalloc(static_cast<unsigned int>(n), A_MEM_CLASS_OTHER,
                                              __FILE__, __LINE__, "message file name", nullptr));
      if (heap_name && ACGetEnv("A_MESSAGE", heap_name, n) == n - 1) {
        name = heap_name;
      } else {
        n = 0;
      }
    }
    if (n <= 0) name = const_cast<char *>(A_MESSAGE_FILE);
    g.file = kelmo::textio::open(name, "rb", false);
    if (!g.file) {
      // Compared before the release, because name may point into heap_name.
      bool was_default = std::strcmp(name, A_MESSAGE_FILE) == 0;
      Afree(heap_name, __FILE__, __LINE__, nullptr);
      if (was_default) {
        g.initialised = true;
        return 1;
      }
      g.file = kelmo::textio::open(A_MESSAGE_FILE, "rb", false);
      if (!g.file) return 1;
      name = const_cast<char *>(A_MESSAGE_FILE);
      // Already freed above; clearing it keeps the common Afree below from freeing it twice.
      heap_name = nullptr;
    }
    unsigned char h[6];
    long got = kelmo::textio::read_at(g.file, 0, h, sizeof h);
    enum { kGood, kCorrupt, kVersion, kForeign } verdict = kGood;
    if (got != 6) {
      verdict = kCorrupt;
    } else if (get_be32(h) == A_MESSAGE_MAGIC) {
      if (get_be16(h + 4) != A_MESSAGE_VERSION) verdict = kVersion;
    } else {
      verdict = kForeign;  // not a message file: use the built-in texts
    }
    if (verdict != kGood) {
      kelmo::textio::close(g.file);
      g.file = nullptr;
    }
    if (error_text && verdict == kCorrupt)
      std::snprintf(error_text, A_MESSAGE_BUFFER, "Corrupted message file '%.900s'", name);
    if (error_text && verdict == kVersion)
      std::snprintf(error_text, A_MESSAGE_BUFFER, "Incorrect version for message file '%.900s'", name);
    const bool problem = verdict == kCorrupt || verdict == kVersion;
    // Released only now, since the error texts above still read name.
    Afree(heap_name, __FILE__, __LINE__, nullptr);
    if (problem) return 0;
    g.entries = g.file ? count_entries() : 0;
  }
  g.initialised = true;
  return 1;
}

KELMO_API const char *message_get(int number, int line, const char *default_text) {
  ThreadData *t = thread_data();
  if (!t || !g.initialised) return default_text;
  if (!g.file || line < 0) return fallback(t, number, line, default_text);

  long pos = 0;
  int at = 0;
  if (number == t->last_number && line > t->last_line && line >= 1 && t->last_line >= 0) {
    if (line >= t->line_count) return fallback(t, number, line, default_text);
    pos = t->next_pos;
    at = t->last_line + 1;
  } else {
    // Cancels the old position first, so that the early returns below leave nothing to go on from.
    t->last_line = -1;
    if (number == 0) return kMissing;
    if (number < 0) return missing(t, number);
    std::uint32_t offset = 0;
    int lines = 0;
    if (!read_entry(number, &offset, &lines) || line >= lines)
      return fallback(t, number, line, default_text);
    // An entry marked as having no text gives the "missing" text even when the caller supplied a
    // default.
    if (offset == A_MESSAGE_NO_TEXT) return missing(t, number);
    t->line_count = lines;
    pos = static_cast<long>(offset);
  }

  t->last_number = number;
  char *b = next_buffer(t);
  char raw[kLine];
  // Lines have no index of their own, so earlier ones are read and passed over until the wanted
  // one is in raw.
  for (;; ++at) {
    long got = kelmo::textio::read_at(g.file, pos, raw, kLine);
    if (got < 0) {
      t->last_number = -9999;
      return missing(t, number);
    }
    // A line without its terminator within the limit is cut there.
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(got) && n < kLine - 1 && raw[n]) ++n;
    raw[n] = '\0';
    pos += static_cast<long>(n) + 1;
    if (at >= line) break;
  }
  t->last_line = line;
  t->next_pos = pos;
  unescape(raw, b);
  return b;
}

// Leaves the thread's reading position alone, so it can be called between two message_get calls.
KELMO_API int message_lines(int number) {
  if (!g.initialised || !g.file || number < 0) return 0;
  std::uint32_t offset = 0;
  int lines = 0;
  if (!read_entry(number, &offset, &lines)) return 0;
  return lines;
}

// Frees the calling thread's ring, so texts it got from there must not be used afterwards. A later
// message_init looks up the file name and opens the file again.
KELMO_API void message_exit(void) {
  if (g.file) kelmo::textio::close(g.file);
  g.file = nullptr;
  if (g.key) {
    auto *t = static_cast<ThreadData *>(Athread_getspecific(g.key));
    if (t) {
      Afree(t->pool, __FILE__, __LINE__, nullptr);
      Afree(t, __FILE__, __LINE__, nullptr);
    }
    // Comes after the data has been fetched, which needs the key.
    Athread_key_delete(g.key);
    g.key = nullptr;
  }
  g.initialised = false;
}

}  // extern "C"
