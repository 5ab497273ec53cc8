// The error-map file: named maps from a database's native error numbers to
// the runtime's file error codes, read line by line.
#include <errno.h>
#include <stdlib.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/lstream.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/4gl/a4support.h"

namespace {

// The step by which both the map table and each pair array grow, and the first size of each unless
// the caller asks for another table size.
constexpr int kGrowth = 5;
// Limits only the caller's starting size; grow_maps may take the table past it.
constexpr int kMaxCapacity = 100000;  // map slots asked for at first
constexpr int kNoMemory = 14;         // E_NO_MEMORY

// Names compared exactly; slot i holds the name of code i + 1.
const char *const kNames[] = {
    "E_SYS_ERROR",    "E_PARAM_ERR",  "E_TOO_MANY_FILES", "E_MODE_CLASH",   "E_REC_LOCKED", "E_BROKEN",
    "E_DUPLICATE",    "E_NOT_FOUND",  "E_UNDEF_RECORD",   "E_DISK_FULL",    "E_FILE_LOCKED", "E_REC_CHANGED",
    "E_MISMATCH",     "E_NO_MEMORY",  "E_MISSING_FILE",   "E_PERMISSION",   "E_NO_SUPPORT", "E_NO_LOCKS"};

// The word is not terminated at its end, so the length has to match too: E_DUPLICATE gives 7,
// while E_DUPLICATES gives 0. The codes follow from the order of kNames, so a name inserted in the
// middle would shift all those after it.
int code_of(const char *word, size_t length) {
  for (int i = 0; i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i)
    if (strlen(kNames[i]) == length && memcmp(kNames[i], word, length) == 0) return i + 1;
  return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The table being read; everything it holds is freed unless it is handed
// out.
struct Reader {
  // Slots from used up to capacity are kept zeroed; both the destructor and the caller's own
  // cleanup depend on it.
  A4ErrorMap *maps = nullptr;
  int capacity = 0;
  int used = 0;   // maps
  // Pairs filled in each used map. It is kept apart because num_err_maps in the map holds the
  // allocated size, not the filled count.
  std::vector<int> pairs_used;

  // Runs over capacity and not used, which works because unused slots have null pairs. A null maps
  // means that the table was handed out or never allocated.
  ~Reader() {
    if (!maps) return;
    for (int i = 0; i < capacity; ++i) Afree(maps[i].pairs, __FILE__, __LINE__, nullptr);
    Afree(maps, __FILE__, __LINE__, nullptr);
  }

  bool grow_maps() {
    const int n = capacity + kGrowth;
    auto *p = static_cast<A4ErrorMap *>(
        Arealloc(maps, static_cast<unsigned>(n * sizeof(A4ErrorMap)), __FILE__, __LINE__, nullptr));
    // The members still describe the old table at this point, so after a failure the destructor
    // can free it.
    if (!p) {
      ATrace(0, 2, "Realloc failed");
      return false;
    }
    // Arealloc does not promise cleared memory, and a stray pairs pointer in a new slot would
    // later be freed.
    memset(p + capacity, 0, kGrowth * sizeof(A4ErrorMap));
    maps = p;
    capacity = n;
    return true;
  }

  // The line becomes the name as it stands, brackets included ("[SALES]"), cut to the size of the
  // name array.
  bool new_map(const char *line) {
    if (used == capacity && !grow_maps()) return false;
    A4ErrorMap &m = maps[used];
    snprintf(m.name, sizeof m.name, "%s", line);
    m.pairs = static_cast<A4ErrorPair *>(
        Amalloc(kGrowth * sizeof(A4ErrorPair), 0, __FILE__, __LINE__, "OneError Mapping", nullptr));
    if (!m.pairs) {
      ATrace(0, 2, "Returning, no mem for one");
      return false;
    }
    memset(m.pairs, 0, kGrowth * sizeof(A4ErrorPair));
    m.num_err_maps = kGrowth;
    // Counted only once the pairs exist, so add_pair can rely on every used map having an array
    // and an entry in pairs_used.
    ++used;
    pairs_used.push_back(0);
    return true;
  }

  // A mapping line; false only when memory runs out.
  bool add_pair(const char *line) {
    if (used == 0) return true;  // before the first section: no map to take it
    char *end = nullptr;
    errno = 0;
    // Expects a decimal number, blanks and a name; whatever follows the name is ignored, as in "54
    // E_REC_LOCKED trailing words".
    const long native = strtol(line, &end, 10);
    // Refuses a line without digits, a number not followed by a blank and a value outside 32 bits;
    // long can be wider than that, so ERANGE alone is not enough. A bad line is dropped and
    // reading goes on.
    if (end == line || !is_blank(*end) || errno == ERANGE || native < INT32_MIN || native > INT32_MAX) {
      ATrace(0, 6, "Parse Error 1");
      return true;
    }
    const char *word = end;
    while (is_blank(*word)) ++word;
    if (!*word) {
      ATrace(0, 6, "Parse Error 2");
      return true;
    }
    size_t length = 0;
    while (word[length] && !is_blank(word[length])) ++length;
    // Pairs go to the map opened last; earlier maps receive no more.
    A4ErrorMap &m = maps[used - 1];
    int &n = pairs_used[static_cast<size_t>(used - 1)];
    // The sixth pair finds all 5 slots taken and grows the array to 10, with the new half cleared
    // below.
    if (n == m.num_err_maps) {
      const int grown = m.num_err_maps + kGrowth;
      auto *p = static_cast<A4ErrorPair *>(
          Arealloc(m.pairs, static_cast<unsigned>(grown * sizeof(A4ErrorPair)), __FILE__, __LINE__, nullptr));
      if (!p) {
        ATrace(0, 2, "Realloc 2 failed");
        return false;
      }
      memset(p + m.num_err_maps, 0, kGrowth * sizeof(A4ErrorPair));
      m.pairs = p;
      m.num_err_maps = grown;
    }
    m.pairs[n].native = static_cast<int32_t>(native);
    // An unknown name does not drop the line: the native number is stored with code 0.
    m.pairs[n].cobol = code_of(word, length);
    ++n;
    return true;
  }
};

// Sets the runtime's error number, also to 0 when the cause is not memory, so an older value does
// not linger. The table itself is freed by the caller's Reader as it goes out of scope.
A4ErrorMap *fail(int error) {
  *Astdlib_f_errno() = static_cast<short>(error);
  ATrace(-1, 2, "Leaving, error");
  return nullptr;
}

}  // namespace

// On success *capacity receives the number of slots, not of maps read; the unused slots have an
// empty name and null pairs. The caller then owns the table and frees the pairs of each slot and
// the table itself. On failure the result is null and *capacity keeps its value.
extern "C" COBEXEC_API A4ErrorMap *A4ParseErrorFile(const char *path, int *capacity, int one_line_per_map) {
  ATrace(1, 2, "A4ParseErrorFile('%s')", path ? path : "");
  Reader r;
  // A null pointer, zero or a negative number gives the default of 5.
  int first = capacity && *capacity > 0 ? *capacity : kGrowth;
  if (first > kMaxCapacity) first = kMaxCapacity;
  r.maps = static_cast<A4ErrorMap *>(
      Amalloc(static_cast<unsigned>(first * sizeof(A4ErrorMap)), 0, __FILE__, __LINE__, "Error Mapping", nullptr));
  if (!r.maps) {
    ATrace(0, 2, "Returning, no conf var");
    return fail(kNoMemory);
  }
  memset(r.maps, 0, static_cast<size_t>(first) * sizeof(A4ErrorMap));
  r.capacity = first;
  if (!path || !*path) {
    ATrace(0, 2, "Returning, no conf var");
    return fail(0);
  }
  void *stream = os_fopen(path, "r", 0);
  if (!stream) {
    ATrace(0, 2, "Returning, unable to open '%s', error %d", path, errno);
    return fail(0);
  }
  char line[513];
  bool ok = true;
  while (ok && os_fgets(line, sizeof line - 1, stream)) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
      line[--n] = '\0';
    } else if (n == sizeof line - 2) {
      // A line past 511 characters keeps its first 511; the rest is skipped
      // rather than read as lines of its own.
      char rest[256];
      // This also runs for a line of exactly 511 characters, where the read picks up just the
      // newline.
      while (os_fgets(rest, sizeof rest, stream) && !strchr(rest, '\n')) {
      }
    }
    // Drops the carriage return of files with CR LF line ends.
    if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
    const char *p = line;
    while (is_blank(*p)) ++p;
    // A "#" starts a comment only as the first nonblank character; after a name it is ignored with
    // the other trailing words.
    if (!*p || *p == '#') continue;
    ATrace(0, 8, "%s", p);
    ATrace(0, 6, "Parsing line");
    if (one_line_per_map) {
      // The same line serves as the map's name and as its only pair; if it does not parse, the map
      // remains without pairs.
      ok = r.new_map(p) && r.add_pair(p);
    } else if (*p == '[') {
      ok = r.new_map(p);
    } else {
      ok = r.add_pair(p);
    }
  }
  // Closed before the result is tested, so running out of memory does not leave the file open.
  os_fclose(stream);
  if (!ok) return fail(kNoMemory);
  if (f_trace)
    for (int i = 0; i < r.used; ++i)
      for (int j = 0; j < r.pairs_used[static_cast<size_t>(i)]; ++j)
        ATrace(0, 1, "Err File map %d fld %d native %d COBOL %d", i, j, r.maps[i].pairs[j].native,
               r.maps[i].pairs[j].cobol);
  if (capacity) *capacity = r.capacity;
  A4ErrorMap *result = r.maps;
  // Takes the table away from the Reader, whose destructor would otherwise free what is being
  // returned.
  r.maps = nullptr;
  ATrace(-1, 2, "A2 Leaving");
  return result;
}
