// The directory-to-database map of 4GL_DB_MAP, the flattening of a file
// name by directory levels and the list of suffixes dropped from names.
#include <ctype.h>
#include <stddef.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/hash.h"
#include "kelmo/message.h"
#include "runtime/fsi/4gl/a4support.h"

namespace {

// One mapping: the directory (the key) and its database; both owned.
struct DbMapEntry {
  // Kept as it was assigned apart from trailing blanks: "/data/sales" and "/data/sales/" are
  // different keys, and the lookup tries both forms.
  char *directory;
  char *database;
};

// Serves as the table's release callback and also frees entries that never reached the table. Such
// an entry may be null or have a null member where a copy failed.
void free_entry(void *data) {
  auto *e = static_cast<DbMapEntry *>(data);
  if (!e) return;
  Afree(e->directory, __FILE__, __LINE__, nullptr);
  Afree(e->database, __FILE__, __LINE__, nullptr);
  Afree(e, __FILE__, __LINE__, nullptr);
}

// The last member is the offset of the key pointer inside an entry, so the position of directory
// in DbMapEntry may change freely, but its type may not.
const AHashDesc kDbMapHash = {HASH_KIND_TEXT251, nullptr, 0, 0, nullptr, free_entry, "DB map",
                              static_cast<unsigned>(offsetof(DbMapEntry, directory))};

// Null as long as nothing is mapped: the first well-formed assignment creates the table and an
// empty one frees it.
AHashTable *g_db_map = nullptr;

// Words past the tenth in a suffix list are ignored.
constexpr int kMaxSuffixes = 10;
char *g_suffix_text = nullptr;  // one owned copy; the suffixes point into it
// Only the first g_suffix_count pointers are valid, and only until A4DefineSuffixes frees the text
// they point into.
const char *g_suffixes[kMaxSuffixes];
int g_suffix_count = 0;

// Returns null when memory runs out; the caller owns the copy and frees it with Afree.
char *copy_text(const char *text) {
  const size_t n = strlen(text);
  char *p = static_cast<char *>(Amalloc(static_cast<unsigned>(n + 1), 0, __FILE__, __LINE__, "DB map text", nullptr));
  if (p) memcpy(p, text, n + 1);
  return p;
}

void trim_right(char *s) {
  size_t n = strlen(s);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = '\0';
}

void print_set(const char *name, const char *text) {
  char line[A_MESSAGE_BUFFER];
  msprintf(line, message_get(707, 0, "Set parameter '%1' to %2\n"), 2, name, text);
  eputs(line);
}

// The last separator of a path ("/" or "\"), or null.
char *last_separator(char *path) {
  char *a = strrchr(path, '/');
  char *b = strrchr(path, '\\');
  // When a path mixes both kinds, the later one counts: in "a/b\c" it is the backslash.
  return a > b ? a : b;
}

}  // namespace

namespace a4 {

// Each assignment adds one "directory=database" pair to the map instead of replacing it, and an
// empty or null value drops the whole map. The result is null on every path, so a failure shows
// only in the messages.
void *set_db_map(const char *name, AHandle value, long, int show) {
  const char *text = value ? AStringGet(value) : nullptr;
  if (!text || !*text) {
    if (show) print_set(name, "NULL");
    if (g_db_map) HASH_FREE(g_db_map, __FILE__, __LINE__, nullptr);
    g_db_map = nullptr;
    return nullptr;
  }
  char *copy = copy_text(text);
  if (!copy) {
    eprintf("No memory for setting new %s\n", name);
    return nullptr;
  }
  char *eq = nullptr;
  // The first "=" splits the text, so "/a=B=C" maps "/a" to "B=C". The scan moves by character,
  // not by byte, to suit double-byte text.
  for (char *p = copy; *p; p = dbc_next(p)) {
    if (*p == '=') {
      eq = p;
      break;
    }
  }
  if (!eq) {
    if (show) eprintf("Bad format for variable %s, '%s'\n", name, text);
    Afree(copy, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  *eq = '\0';
  // Blanks around the "=" and at the end do not count: "/data/sales = SALESDB  " gives
  // "/data/sales" and "SALESDB".
  char *db = eq + 1;
  while (*db == ' ' || *db == '\t') ++db;
  trim_right(copy);
  trim_right(db);
  if (show) print_set(name, text);
  if (!g_db_map) g_db_map = HASH_NEW(&kDbMapHash, __FILE__, __LINE__, nullptr);
  auto *e = static_cast<DbMapEntry *>(Amalloc(sizeof(DbMapEntry), 0, __FILE__, __LINE__, "DB map", nullptr));
  if (e) {
    // The entry needs its own two strings because the split copy is freed just below.
    e->directory = copy_text(copy);
    e->database = copy_text(db);
  }
  Afree(copy, __FILE__, __LINE__, nullptr);
  // The failures of the table, the entry and its strings meet here, after the working copy is
  // gone, so only the entry is left to release.
  if (!g_db_map || !e || !e->directory || !e->database) {
    if (e && (!e->directory || !e->database)) eprintf("No memory for setting new %s\n", name);
    free_entry(e);
    return nullptr;
  }
  // A directory assigned again takes the new database.
  if (HASH_GET(g_db_map, e->directory)) HASH_DELETE(g_db_map, e->directory, __FILE__, __LINE__, nullptr);
  // A refused entry still belongs to this function, which has to free it.
  if (!HASH_ADD(g_db_map, e, __FILE__, __LINE__, nullptr)) free_entry(e);
  return nullptr;
}

}  // namespace a4

extern "C" {

// Only the directory directly above the file name is looked up, not its parents: a mapping of
// "/data" does not serve "/data/sales/orders". The result points into the map entry, so callers
// must not free it, nor keep it once that directory is reassigned or the map is cleared.
COBEXEC_API void *A4DBFromPath(const char *path) {
  ATrace(1, 5, "A4DBFromPath('%s')", path ? path : "");
  if (!g_db_map) {
    ATrace(-1, 5, "Leaving, no db_map");
    return nullptr;
  }
  if (!path) return nullptr;
  const size_t n = strlen(path);
  char *work = static_cast<char *>(Amalloc(static_cast<unsigned>(n + 2), 0, __FILE__, __LINE__, "DB map path", nullptr));
  if (!work) return nullptr;
  memcpy(work, path, n + 1);
  char *sep = last_separator(work);
  if (!sep) {
    Afree(work, __FILE__, __LINE__, nullptr);
    ATrace(-1, 5, "Leaving, no directory info");
    return nullptr;
  }
  // For "/data/sales/orders" the keys tried are "/data/sales", then "/data/sales/", then
  // "/data/sales\", so an assignment may end in either separator or in none.
  sep[0] = '\0';
  auto *e = static_cast<DbMapEntry *>(HASH_GET(g_db_map, work));
  if (!e) {
    // The separator goes back in place, and the zero after it cuts off the file name.
    sep[0] = '/';
    sep[1] = '\0';
    e = static_cast<DbMapEntry *>(HASH_GET(g_db_map, work));
  }
  if (!e) {
    sep[0] = '\\';
    e = static_cast<DbMapEntry *>(HASH_GET(g_db_map, work));
  }
  // The working path can go before the result is used, since the database name lives in the entry.
  Afree(work, __FILE__, __LINE__, nullptr);
  if (!e) {
    ATrace(-1, 5, "Leaving, no map for this directory");
    return nullptr;
  }
  ATrace(-1, 5, "Returning, %s", e->database);
  return e->database;
}

// Works in place and only ever shortens the name, so the caller's buffer is large enough. Each
// level joins one more directory to the file name from the right: at level 2 "/a/b/c/file" becomes
// "/a/b/cfile", then "/a/bcfile", and the final cut leaves "bcfile".
COBEXEC_API int A4FlattenName(char *name) {
  if (!name) return 0;
  const int levels = ACGetValueTinyint("4GL_USEDIR_LEVEL", 0);
  bool changed = false;
  for (int i = 0; i < levels; ++i) {
    char *sep = last_separator(name);
    // A leading separator ends the joining, so a level higher than the path is deep does no harm.
    if (!sep || sep == name) break;
    // The ranges overlap, hence memmove; the extra byte carries the terminator along.
    memmove(sep, sep + 1, strlen(sep + 1) + 1);
    changed = true;
  }
  // Directories above the joined levels are dropped. This counts as a change too, so level 0
  // returns 1 for "/a/b/c/file".
  char *sep = last_separator(name);
  if (sep) {
    memmove(name, sep + 1, strlen(sep + 1) + 1);
    changed = true;
  }
  return changed ? 1 : 0;
}

// Replaces the former list as a whole. The count is zeroed before anything can fail, so a null
// list, a blank one or a failed copy leaves no suffixes at all.
COBEXEC_API void A4DefineSuffixes(const char *list) {
  Afree(g_suffix_text, __FILE__, __LINE__, nullptr);
  g_suffix_text = nullptr;
  g_suffix_count = 0;
  if (!list) return;
  g_suffix_text = copy_text(list);
  if (!g_suffix_text) return;
  char *p = g_suffix_text;
  while (*p && g_suffix_count < kMaxSuffixes) {
    while (*p == ' ' || *p == '\t') ++p;
    while (*p == '.') ++p;
    if (!*p) break;
    char *start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    // The blank after a word becomes its terminator, which turns each word into a string of its
    // own inside the one copy.
    if (*p) *p++ = '\0';
    // A dot standing alone, as in ". dat", leaves an empty word, which is skipped.
    if (*start) g_suffixes[g_suffix_count++] = start;
  }
}

// Removes at most one suffix, the last: with dat and idx defined, "a.dat.idx" becomes "a.dat".
// Upper and lower case are equal, and the name is cut in place.
COBEXEC_API void A4RemoveSuffix(char *name) {
  if (!name) return;
  char *dot = strrchr(name, '.');
  if (!dot) return;
  for (int i = 0; i < g_suffix_count; ++i) {
    if (strcasecmp(dot + 1, g_suffixes[i]) == 0) {
      *dot = '\0';
      return;
    }
  }
}

}  // extern "C"
