// The $SQL library routines: a bridge library loaded by name at the first
// call runs a program's SQL; the routines keep one bind set, one fetch
// sequence and one status word for the whole process.
#include "runtime/lib/sqlbridge.h"

#include "cobexec/sqlbridge.h"
#include "runtime/internal/besideruntime.h"

#include <ctype.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/move.h"
#include "runtime/internal/program.h"
#include "runtime/lib/routines.h"

namespace {

using Arg = ArgumentDescriptor;
constexpr const char *kTag = "runtime/stdlib.c";
// Valid bind indexes run from 0 to 1023.
constexpr int kBindSlots = 1024;
constexpr size_t kPathLimit = 266;  // a statement file's path, its NUL not counted
// One byte is kept for the NUL, so a fetched value has at most 4095 bytes.
constexpr int kValueSize = 4096;    // the bridge's fetch buffer

// ---- The bridge library ----

using OpenFn = int (*)(const char *);
using VoidFn = int (*)(void);
using LoadFn = int (*)(const char *, const char *);
using UnloadFn = int (*)(const char *);
using ExecFn = int (*)(const char *, const char *, int, char **, int32_t *, int32_t *);
using FetchFn = int (*)(int, char *, int, int);
using ClearFn = int (*)(int);
using SchemaFn = int (*)(int, const char *);

// Every member is a plain pointer, so that sql_initlib can fill the struct like an array. A new
// entry point must get the same place here and in kEntryNames, or calls reach the wrong function.
struct Bridge {
  void *version, *open, *close, *load, *unload, *exec, *clear, *schema, *begin, *commit, *rollback, *fetch_one,
      *fetch_next;
};
// The entry points in the order of Bridge's members.
const char *const kEntryNames[] = {"GetLibraryVersion", "OpenDB",           "CloseDB",           "LoadSQL",
                                   "UnloadSQL",         "CblExec",          "CblClear",          "CblSchema",
                                   "BeginTransaction",  "CommitTransaction", "RollbackTransaction", "CblFetchOne",
                                   "CblFetchNext"};
// Catches a member or a name added on one side alone; it cannot notice two names in the wrong
// order.
static_assert(sizeof(Bridge) == sizeof kEntryNames / sizeof kEntryNames[0] * sizeof(void *));

// Set when the complete table is in place and null otherwise, so it also says whether g_bridge may
// be used.
void *g_library;
Bridge g_bridge;

// Nothing checks that F is the member's real signature: each call must name the function type that
// belongs to its member. The library must be loaded first.
template <typename F>
F entry(void *Bridge::*member) {
  return reinterpret_cast<F>(g_bridge.*member);
}

// ---- Routine state ----
int32_t g_status;
// Kept apart from g_status, which other $SQL routines reset, so a failed ITEM is still known when
// DONE copies it into the status word.
int32_t g_bind_status;
bool g_ready;         // a complete bind set waits for $SQLEXEC
int g_last_index;     // the index of the last ITEM
int g_high_index = -1;  // the highest index bound, -1 none
// Each value is allocated by number_text or string_text and belongs to this table until it is
// replaced or free_binds runs. Null is a possible bound value too: it stands for an all-space text
// item.
char *g_bind_values[kBindSlots];
// 1 for a numeric value, 2 for text, 0 for a slot not bound in this set.
int32_t g_bind_kinds[kBindSlots];
// The result of the fetch sequence so far; the program sees it in the status word at DONE.
int32_t g_fetch_status;
// 0 fetches through CblFetchOne, 1 through CblFetchNext; with other values an ITEM does nothing.
int g_fetch_kind;
// The result set that fetches read from: set by a successful $SQLEXEC or by a fetch INIT, -1 when
// there is none.
int32_t g_rs_index = -1;

// One level-10 trace line, headed by the step's routine name and line.
#define SQL_TRACE(fn, fmt, ...) ATrace(0, 10, "[%-16.16s:%3d] " fmt, fn, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Codes up to 100 are normal results, such as 2 for the end of the records or 3 and 4 from an
// execution; 101 and up, and -1, are failures.
bool failed(int32_t status) { return status > 100 || status == -1; }

// Sets the status word, and cond2 when it is a failure.
void set_status(int32_t status) {
  // A good status does not clear cond2 here; that is left to reset_status at the start of a
  // routine.
  g_status = status;
  if (failed(status)) cond2 = 1;
}
void reset_status() {
  g_status = 0;
  cond2 = 0;
}

// The routines that call into the bridge load it first.
bool loaded() {
  // Once the library is in place this costs one test. After a failed load each further routine
  // tries again, and the status word holds -1 meanwhile.
  if (sql_initlib() == 0) return true;
  set_status(-1);
  return false;
}

const char *program_file() { return Apgm && Apgm->filename ? Apgm->filename : nullptr; }

// An argument's bytes without leading and trailing white space, at most
// 255 of them and a NUL.
char *arg_text(Arg *a, char (&out)[256]) {
  // The array reference fixes the size at 256, so no caller can pass a shorter buffer. Zero bytes
  // count as white space: two spaces, SEL1, a space and a zero byte give SEL1. A missing or empty
  // argument gives an empty text.
  out[0] = '\0';
  if (!a || !a->a_address || a->a_size <= 0) return out;
  const unsigned char *p = a->a_address;
  int64_t b = 0, e = a->a_size;
  while (b < e && (isspace(p[b]) || p[b] == '\0')) ++b;
  while (e > b && (isspace(p[e - 1]) || p[e - 1] == '\0')) --e;
  int64_t n = e - b;
  if (n > 255) n = 255;
  memcpy(out, p + b, static_cast<size_t>(n));
  out[n] = '\0';
  return out;
}

// A missing or empty argument reads as a space, which none of the routines takes for a mode.
char mode_of(Arg *a) { return a && a->a_address && a->a_size > 0 ? static_cast<char>(a->a_address[0]) : ' '; }

// Type codes outside these ranges, such as 15 to 22, 24 to 29 and 34, are bound as text.
bool numeric_code(unsigned type) {
  return (type >= 1 && type <= 14) || type == 23 || (type >= 30 && type <= 33) || (type >= 35 && type <= 39);
}

// A numeric bind value as text: the converter's text with "." as the
// point, its sign kept, "0" restored before a leading point, cut at the
// first white space.
char *number_text(Arg *value) {
  // One byte longer than the size given to the converter and zeroed, so the text has a NUL even
  // when all 35 bytes are filled.
  char buffer[36] = {};
  Arg t = {};
  t.a_address = reinterpret_cast<unsigned char *>(buffer);
  t.a_size = 35;
  t.a_type = Alphanum;
  // The decimal point and opB are state shared with the running program. Both are put back right
  // after the conversion, so a bind leaves no trace in the statement that comes next.
  const unsigned char saved_point = Adecimal_point;
  const OperandRecord saved = opB;
  // A program that uses a decimal comma would otherwise hand the database 1,5 instead of 1.5.
  Adecimal_point = '.';
  Aconvert(&t, value, 0);
  Adecimal_point = saved_point;
  opB = saved;
  char *out = static_cast<char *>(Amalloc(67, 0, kTag, __LINE__, "SQL bind value", nullptr));
  if (!out) return nullptr;
  const char *p = buffer;
  size_t n = 0;
  // The sign is copied first so that the restored zero lands behind it: -.50 becomes -0.50, and .5
  // becomes 0.5.
  if (*p == '+' || *p == '-') out[n++] = *p++;
  if (*p == '.') out[n++] = '0';
  while (*p && !isspace(static_cast<unsigned char>(*p)) && n < 66) out[n++] = *p++;
  out[n] = '\0';
  return out;
}

// A text bind value: the item's bytes without leading and trailing spaces;
// null for an all-space item.
char *string_text(Arg *value) {
  // Just spaces are stripped here, so tabs and zero bytes inside the item stay, unlike in
  // arg_text. The caller owns the returned memory.
  if (!value->a_address || value->a_size <= 0) return nullptr;
  const unsigned char *p = value->a_address;
  int64_t b = 0, e = value->a_size;
  while (b < e && p[b] == ' ') ++b;
  while (e > b && p[e - 1] == ' ') --e;
  if (b == e) return nullptr;
  const size_t n = static_cast<size_t>(e - b);
  char *out = static_cast<char *>(Amalloc(static_cast<unsigned>(n + 1), 0, kTag, __LINE__, "SQL bind value", nullptr));
  if (!out) return nullptr;
  memcpy(out, p + b, n);
  out[n] = '\0';
  return out;
}

void free_binds() {
  // No slot above the highest index has been bound, so the loop can end there; slots skipped in
  // between are null and need no freeing.
  for (int i = 0; i <= g_high_index && i < kBindSlots; ++i) {
    if (g_bind_values[i]) Afree(g_bind_values[i], kTag, __LINE__, nullptr);
    g_bind_values[i] = nullptr;
  }
  memset(g_bind_kinds, 0, sizeof g_bind_kinds);
  g_last_index = 0;
  g_high_index = -1;
}

// The statement file's name as searched: ".zak" names take "sql" after
// their last ".", ".sql" names stay, others get ".sql".
std::string sql_name(const char *name) {
  // So pay.zak becomes pay.sql, PAY.SQL stays as it is, and pay becomes pay.sql.
  std::string n = name;
  if (strcasestr(name, ".zak")) return n.substr(0, n.rfind('.') + 1) + "sql";
  if (strcasestr(name, ".sql")) return n;
  return n + ".sql";
}

bool sql_try_access(const std::string &directory, const std::string &name, std::string &found) {
  char path[kPathLimit + 1];
  snprintf(path, sizeof path, "%s", directory.c_str());
  // The copy above cuts a directory that is too long, so its real length is checked before the
  // path is used; a file is never looked for under a shortened path.
  if (directory.size() > kPathLimit || !AconcatPath(path, name.c_str(), sizeof path)) return false;
  SQL_TRACE("sql_try_access", "Test access on %s", path);
  if (access(path, F_OK) != 0) return false;
  // Written on success alone, so the caller can try a second directory with the same string.
  found = path;
  return true;
}

// The statement file for the running program: "" when none is found.
std::string c_sql_filehandle(const char *program, const char *argument) {
  // A name with a slash or backslash is a path of its own: it gets no ending, is not searched for
  // and is not tested here, so a missing file shows up when the bridge loads it.
  if (*argument && (strchr(argument, '/') || strchr(argument, '\\')))
    return strlen(argument) <= kPathLimit ? argument : "";
  // Without an argument the statement file is named after the program.
  const char *base = *argument ? argument : ADOSbasename(program);
  if (!base || strlen(base) >= 256) return "";
  const std::string name = sql_name(base);
  const char *cut = ADOSbasename(program);
  // The part of the path before the base name: /app/bin/pay.zak gives the directory /app/bin/ and
  // the name pay.sql, which is tried there first.
  const std::string dir(program, static_cast<size_t>(cut - program));
  std::string found;
  if (sql_try_access(dir, name, found)) return found;
  char app[kPathLimit + 1];
  snprintf(app, sizeof app, "%s", dir.c_str());
  // The second place is beside the program's directory: its parent, then A_SQL_APP_DIR when that
  // is configured. With the value sql, the example looks in /app/bin/../sql.
  const char *app_dir = ACGetValueString("A_SQL_APP_DIR", 0);
  if (dir.size() <= kPathLimit && AconcatPath(app, "..", sizeof app) && AconcatPath(app, app_dir ? app_dir : "", sizeof app) &&
      sql_try_access(app, name, found))
    return found;
  return "";
}

// A schema name as a quoted identifier: every quote inside doubled, so
// the name can never end the identifier.
std::string quoted(const char *name) {
  // The name a"b becomes "a""b", and an empty name becomes a pair of quotes.
  std::string q = "\"";
  for (const char *p = name; *p; ++p) {
    if (*p == '"') q += '"';
    q += *p;
  }
  return q + "\"";
}

}  // namespace

namespace cobexec::sql {

// Makes the text that c_sql_open traces; the connection itself is opened with the unmasked string.
// Two forms are handled: key=value parts and the user part of a URL.
std::string masked_connection(const std::string &text) {
  std::string out = text;
  // An empty range stays empty, so the trace still shows that no value was given.
  auto mask = [&](size_t from, size_t to) {
    if (to > from) out.replace(from, to - from, "****");
  };
  for (const char *key : {"password=", "pwd="}) {
    const size_t k = strlen(key);
    for (size_t at = 0; at + k <= out.size();) {
      // The key counts at the start of a word, in either case: in mypwd=x the letter before pwd
      // stops the match.
      if (strncasecmp(out.c_str() + at, key, k) != 0 || (at > 0 && isalnum(static_cast<unsigned char>(out[at - 1])))) {
        ++at;
        continue;
      }
      const size_t from = at + k;
      // The value runs to the next semicolon, ampersand or white space, so host=db;pwd=abc;port=1
      // becomes host=db;pwd=****;port=1.
      size_t to = from;
      while (to < out.size() && out[to] != ';' && out[to] != '&' && !isspace(static_cast<unsigned char>(out[to]))) ++to;
      mask(from, to);
      // The replacement may have changed the text's length, so the search goes on behind the four
      // asterisks, not at the old end of the value.
      at = from + (to > from ? 4 : 0);
    }
  }
  const size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const size_t user = scheme + 3;
    const size_t at = out.find('@', user);
    const size_t end = out.find('/', user);
    if (at != std::string::npos && (end == std::string::npos || at < end)) {
      const size_t colon = out.find(':', user);
      if (colon != std::string::npos && colon < at) mask(colon + 1, at);
    }
  }
  return out;
}

}  // namespace cobexec::sql

// ---- The binding ----

COBEXEC_API const char *sql_getlibname(void) {
  const char *name = getenv("SQL_ORXLIB");
  // An empty variable counts as not set.
  return name && *name ? name : "liborxpsql.so";
}


// Looks up all entry points in a local table and stores it in the globals only when it is
// complete, so a failed load leaves nothing half set and can be repeated. Returns 0 when the
// bridge is ready, -1 otherwise.
COBEXEC_API int sql_initlib(void) {
  if (g_library) return 0;
  const char *name = sql_getlibname();
  SQL_TRACE("sql_initlib", "loading library: %s", name);
  void *library = Aopen_library_by_name(name);
  if (!library) return -1;
  // A library without every entry point is no bridge: it is not kept.
  Bridge b;
  // Steps through the members in declaration order, in line with kEntryNames.
  void **slot = reinterpret_cast<void **>(&b);
  for (const char *entry_name : kEntryNames) {
    *slot = dlsym(library, entry_name);
    if (!*slot) {
      dlclose(library);
      return -1;
    }
    ++slot;
  }
  g_bridge = b;
  g_library = library;
  return 0;
}

// Clears the table along with the handle, as its addresses are invalid once the library is closed.
// The next routine that needs the bridge loads it again.
COBEXEC_API void sql_freelib(void) {
  if (g_library) dlclose(g_library);
  g_library = nullptr;
  g_bridge = Bridge{};
}

// Gives the address of the status word, not a copy, so whoever keeps it sees the result of each
// later routine.
COBEXEC_API int32_t *Asql_get_code(void) { return &g_status; }

void *sql_code_word(void) { return Asql_get_code(); }

// ---- The routines ----

int c_sql_open(const char *name, int argc, Arg *args, int) {
  if (argc < 1) Abad_param(name);
  // Done before the load, so that a load failure sets the status and cond2 anew and nothing of an
  // earlier routine's result remains.
  reset_status();
  if (!loaded()) return 0;
  char connection[256];
  arg_text(&args[0], connection);
  SQL_TRACE("c_sql_open", "opening connection: %s",
            cobexec::sql::masked_connection(connection).c_str());
  // Whatever the bridge's own error code is, the program sees 101.
  if (entry<OpenFn>(&Bridge::open)(connection) != 0) set_status(101);
  return 0;
}

int c_sql_close(const char *, int, Arg *, int) {
  reset_status();
  if (!loaded()) return 0;
  SQL_TRACE("c_sql_close", "closing connection");
  entry<VoidFn>(&Bridge::close)();
  return 0;
}

int c_sql_load(const char *, int argc, Arg *args, int) {
  reset_status();
  if (!loaded()) return 0;
  const char *program = program_file();
  // Statements belong to the running program, so without its file name there is nothing to load
  // them under.
  if (!program) {
    set_status(102);
    return 0;
  }
  char argument[256] = "";
  // Without an argument the text stays empty, and c_sql_filehandle falls back to the program's
  // name.
  if (argc >= 1) arg_text(&args[0], argument);
  const std::string path = c_sql_filehandle(program, argument);
  if (path.empty()) {
    set_status(102);
    return 0;
  }
  SQL_TRACE("c_sql_filehandle", "try loading file: %s", path.c_str());
  // The program's file name is the key: $SQLEXEC and the unload routine pass the same name to find
  // these statements again.
  const int r = entry<LoadFn>(&Bridge::load)(path.c_str(), program);
  if (r != 0) {
    SQL_TRACE("c_sql_load", "error loading SQL file (%d)", r);
    set_status(102);
  }
  return 0;
}

int c_sql_unload(const char *, int, Arg *, int) {
  reset_status();
  if (!loaded()) return 0;
  const char *program = program_file();
  if (!program) {
    set_status(103);
    return 0;
  }
  SQL_TRACE("c_sql_load", "unloading statement for program %s", program);
  entry<UnloadFn>(&Bridge::unload)(program);
  return 0;
}

namespace {
// The three transaction routines differ just in the entry point and the trace text; a failure of
// any of them gives status 104.
int transaction(void *Bridge::*member, const char *routine, const char *step) {
  reset_status();
  if (!loaded()) return 0;
  SQL_TRACE(routine, "%s", step);
  if (entry<VoidFn>(member)() != 0) set_status(104);
  return 0;
}
}  // namespace

int c_sql_begin(const char *, int, Arg *, int) {
  return transaction(&Bridge::begin, "c_sql_begin", "begin transaction");
}
int c_sql_commit(const char *, int, Arg *, int) {
  return transaction(&Bridge::commit, "c_sql_commit", "commit transaction");
}
int c_sql_rollback(const char *, int, Arg *, int) {
  return transaction(&Bridge::rollback, "c_sql_rollback", "rollback transaction");
}

int c_sql_bind(const char *name, int argc, Arg *args, int) {
  if (argc < 1) Abad_param(name);
  // A bind set is made by one INIT (mode 0), an ITEM (mode 1) for each value and a DONE (mode 2);
  // $SQLEXEC then uses it. The bridge is not needed until that execution.
  const char mode = mode_of(&args[0]);
  if (mode == '1' && argc < 4) Abad_param(name);
  if (mode == '0') {
    g_bind_status = 0;
    cond2 = 0;
    // A finished set that no statement has used is not thrown away. The new INIT fails with 105,
    // which also makes the ITEMs after it do nothing.
    if (g_ready) {
      SQL_TRACE("c_sql_bind", "bind INIT: error! Overriding bind not used!");
      g_bind_status = 105;
    } else {
      free_binds();
      g_ready = false;
      SQL_TRACE("c_sql_bind", "bind INIT: initialized globals");
    }
  } else if (mode == '1' && !failed(g_bind_status)) {
    // For an ITEM the third argument is the value and the fourth its index.
    const long index = Ac_get_long(&args[3]);
    // A negative index is refused like one past the table.
    if (index < 0 || index >= kBindSlots) {
      SQL_TRACE("c_sql_bind", "bind ITEM: error! too many bind params!");
      g_bind_status = 105;
    } else {
      const int i = static_cast<int>(index);
      g_last_index = i;
      // Items may come in any order; the highest index decides how many slots are passed to the
      // bridge.
      if (i > g_high_index) g_high_index = i;
      // Binding an index twice in one set keeps the later value.
      if (g_bind_values[i]) Afree(g_bind_values[i], kTag, __LINE__, nullptr);
      const bool numeric = numeric_code(args[2].a_type);
      g_bind_values[i] = numeric ? number_text(&args[2]) : string_text(&args[2]);
      g_bind_kinds[i] = numeric ? 1 : 2;
      SQL_TRACE("c_sql_bind", "bind ITEM: index=%d, bind_value=%s, bind_type=%s", i,
                g_bind_values[i] ? g_bind_values[i] : "", numeric ? "numeric" : "string");
    }
  } else if (mode == '2') {
    // The set counts as finished even when an ITEM failed; the failure moves to the status word,
    // where $SQLEXEC finds it and refuses to run the statement.
    g_status = g_bind_status;
    g_ready = true;
    SQL_TRACE("c_sql_bind", "bind DONE: set ready flag");
  }
  // Checked after every mode, so once an ITEM has failed cond2 is set by each further call until
  // an INIT succeeds.
  if (failed(g_bind_status)) cond2 = 1;
  return 0;
}

int c_sql_exec(const char *name, int argc, Arg *args, int) {
  if (argc < 2) Abad_param(name);
  // A third argument other than 0 asks for the bind set; without it a waiting set is left alone
  // for a later statement.
  const bool with_binds = argc >= 3 && Ac_get_long(&args[2]) != 0;
  g_rs_index = -1;
  int32_t rs = -1;
  if (!loaded()) {
    // The status word holds -1 now.
  } else if (with_binds && failed(g_status)) {
    // A failed bind set is used up by the statement it was made for, so
    // that the next INIT starts a new one.
    g_ready = false;
    cond2 = 1;
  } else {
    // Comes after the test of g_status above, which would otherwise lose the failure that the bind
    // set's DONE left there.
    reset_status();
    char text[256];
    arg_text(&args[0], text);
    SQL_TRACE("c_sql_exec", "exec: prepare execution");
    const char *program = program_file();
    int r;
    if (with_binds) {
      // Indexes 0 and 2 give a count of 3; slot 1 is then passed as a null value of kind 0.
      const int count = g_high_index + 1;
      // Marks the set as used whether or not the statement succeeds, so the next INIT is accepted.
      // The values themselves stay allocated until that INIT frees them.
      g_ready = false;
      r = entry<ExecFn>(&Bridge::exec)(program ? program : "", text, count, count ? g_bind_values : nullptr,
                                       count ? g_bind_kinds : nullptr, &rs);
    } else {
      r = entry<ExecFn>(&Bridge::exec)(program ? program : "", text, 0, nullptr, nullptr, &rs);
    }
    // 3 and 4 are the results taken as success; every other code, 0 included, becomes 107.
    if (r == 3 || r == 4) {
      g_status = r;
      g_rs_index = rs;
    } else {
      SQL_TRACE("c_sql_exec", "exec: execute error on statement %s (retcode=%d)", text, r);
      set_status(107);
      // The bridge may have stored an index before it failed, so it is set back and the program
      // gets -1.
      rs = -1;
    }
  }
  // Reached on every path, so the second argument is always written: the result set's index after
  // success, -1 after a failed load, a failed bind set or a failed statement.
  Ac_int_to_arg(&args[1], g_status == 3 || g_status == 4 ? rs : -1);
  return 0;
}

int c_sql_fetch(const char *name, int argc, Arg *args, int) {
  if (argc < 1) Abad_param(name);
  // A fetch runs like a bind: INIT (mode 0) picks the kind and the result set, each ITEM (mode 1)
  // fetches one column, and DONE (mode 2) publishes the outcome.
  const char mode = mode_of(&args[0]);
  if ((mode == '0' && argc < 3) || (mode == '1' && argc < 4)) Abad_param(name);
  // Just the status word is reset here. cond2 is cleared by INIT, so a failed ITEM stays visible
  // through the rest of the sequence.
  g_status = 0;
  if (!loaded()) return 0;
  if (mode == '0') {
    g_fetch_status = 0;
    cond2 = 0;
    g_fetch_kind = Ac_arg_to_int(&args[1]);
    g_rs_index = Ac_arg_to_int(&args[2]);
    SQL_TRACE("c_sql_fetch", "fetch INIT: type=%s, rs_index=%d",
              g_fetch_kind == 0 ? "ONE" : "NEXT", g_rs_index);
  } else if (mode == '1' && !failed(g_fetch_status) && (g_fetch_kind == 0 || g_fetch_kind == 1)) {
    // Arguments of an ITEM are its name, used for the trace, then the receiving item and the
    // column. After a failed ITEM the later ones are skipped, and their receiving items keep their
    // contents.
    const int column = Ac_arg_to_int(&args[3]);
    char value[kValueSize] = {};
    const int r =
        entry<FetchFn>(g_fetch_kind == 0 ? &Bridge::fetch_one : &Bridge::fetch_next)(column, value, g_rs_index, 0);
    // Guarantees an end for strlen below even when the bridge has filled the whole buffer.
    value[kValueSize - 1] = '\0';
    const int item_length = args[1].a_address && args[1].a_size > 0 ? static_cast<int>(args[1].a_size) : 0;
    if (r == 1) {
      g_fetch_status = 1;
      SQL_TRACE("c_sql_fetch", "fetch ITEM: rs_index=%d, type=%s, (%d) value=%s",
                g_rs_index, g_fetch_kind == 0 ? "ONE" : "NEXT", column, value);
      // The value arrives as text and is described as an alphanumeric item, so that Aconvert
      // brings it into whatever type the receiving item has.
      Arg source = {};
      source.a_address = reinterpret_cast<unsigned char *>(value);
      source.a_size = static_cast<int64_t>(strlen(value));
      source.a_type = Alphanum;
      Aconvert(&args[2], &source, 1);
    } else if (r == 2) {
      // 2 is no failure, so cond2 stays clear; the receiving item is not changed, and the program
      // finds the 2 in the status word after DONE.
      g_fetch_status = 2;
      SQL_TRACE("c_sql_fetch", "fetch ITEM: End-Of-Records");
    } else if (r == 107 || r == 108) {
      // Both fetch errors of the bridge become the one status 106 for the program.
      g_fetch_status = 106;
      SQL_TRACE("c_sql_fetch", "fetch ITEM: fetch error for item %.*s (retcode=%d)",
                item_length, item_length ? reinterpret_cast<const char *>(args[1].a_address) : "", r);
    } else {
      // Passed on as it is; it counts as a failure when it is -1 or above 100.
      g_fetch_status = r;
      SQL_TRACE("c_sql_fetch", "fetch ITEM: Unknown Fetch Code! (%d)", r);
    }
  } else if (mode == '2') {
    g_rs_index = -1;
    // Until now the status word held 0 after each ITEM, so the program must call DONE to learn how
    // the fetch ended.
    g_status = g_fetch_status;
    SQL_TRACE("c_sql_fetch", "fetch DONE: reset rs_index");
  }
  if (failed(g_fetch_status)) cond2 = 1;
  return 0;
}

int c_sql_clear(const char *name, int argc, Arg *args, int) {
  if (argc < 1) Abad_param(name);
  reset_status();
  if (!loaded()) return 0;
  // The index comes from the program, normally the one $SQLEXEC returned; g_rs_index is not
  // changed.
  const int index = Ac_arg_to_int(&args[0]);
  SQL_TRACE("c_sql_clear", "clear: rs_index=%d", index);
  entry<ClearFn>(&Bridge::clear)(index);
  return 0;
}

int c_sql_schema(const char *, int argc, Arg *args, int) {
  reset_status();
  if (!loaded()) return 0;
  if (argc < 2) {
    set_status(109);
    return 0;
  }
  // Mode 0 sets the search path from all the names given, mode 1 creates the one schema named; any
  // other mode does nothing and leaves status 0.
  const char mode = mode_of(&args[0]);
  char name[256];
  if (mode == '0') {
    std::string list;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) list += ',';
      // The same buffer serves every argument, which works because quoted copies the text before
      // the next round. The names app and public give "app","public".
      list += quoted(arg_text(&args[i], name));
    }
    // The list and its NUL fit 320 bytes.
    if (list.size() >= 320) {
      // A list that is too long is refused whole with 109, not cut, since a cut could end inside a
      // name.
      set_status(109);
      return 0;
    }
    SQL_TRACE("sql_schema_search", "schema: SEARCH on search_path = %s", list.c_str());
    entry<SchemaFn>(&Bridge::schema)(0, list.c_str());
  } else if (mode == '1') {
    const std::string q = quoted(arg_text(&args[1], name));
    // At most 62 bytes of name between the quotes.
    if (q.size() > 64) {
      // The doubled quotes count too, so a name containing quotes may have fewer than 62
      // characters of its own.
      set_status(109);
      return 0;
    }
    SQL_TRACE("sql_schema_create", "schema: CREATE %s", q.c_str());
    entry<SchemaFn>(&Bridge::schema)(1, q.c_str());
  }
  return 0;
}
