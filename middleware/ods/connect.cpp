// CONNECT: the settings file, the debug log, the start of the Keldra
// library once per process, the catalog files and the connection's names;
// and what FREE gives back of it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <strings.h>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cobexec/xfd.h"
#include "keldra/k5.h"
#include "keldra/keldra.h"
#include "keldra/relseq.h"
#include "keldra/txn.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"
#include "middleware/ods/odsint.h"
#include "qm/qfile.h"
#include "qm/qnum.h"
#include "qm/qsys.h"
#include "qm/qutil.h"

namespace ods {

namespace {

// Connections that count themselves among the Keldra library's users.
int g_keldra_users = 0;

// The remote-file client library, bound at the first CONNECT of the
// process; a library that cannot be loaded leaves every entry unset.
struct RemoteClient {
  // Set only while bind_remote's library stays loaded. The four pointers below lead into it, so
  // they must not be called once it is closed.
  void *lib;
  int (*reg_file)(FileOps *);
  int (*dereg_file)(FileOps *);
  int (*reg_keldra)(KeldraFileOps *);
  int (*dereg_keldra)(KeldraFileOps *);
};
// Static storage starts it as all nulls, so the "loaded" lines that do_connect logs and the tests
// in unbind_remote also hold when no library was ever bound.
RemoteClient g_remote;

template <typename F>
F entry(void *lib, const char *name) {
  return reinterpret_cast<F>(QDLSYM(lib, name));
}

// Loads the library together with its one required entry. The other three are looked up by name
// and tested for null before each call, so an older or smaller library still binds.
void bind_remote() {
  char msg[400];
  void *lib = nullptr;
  void *reg = QDLLOAD("libremclnt", "AClientRegisterRemoteFileFunctions", &lib, msg);
  if (reg == nullptr) {
    // The library may have loaded although the entry was not found. The handle is then closed
    // here, because g_remote has not been filled in and unbind_remote would find nothing to close.
    if (lib != nullptr) QDLCLOSE(&lib);
    return;
  }
  g_remote.lib = lib;
  g_remote.reg_file = reinterpret_cast<int (*)(FileOps *)>(reg);
  g_remote.dereg_file = entry<int (*)(FileOps *)>(lib, "AClientDeregisterRemoteFileFunctions");
  g_remote.reg_keldra = entry<int (*)(KeldraFileOps *)>(lib, "AClientRegisterRemoteKeldraFunctions");
  g_remote.dereg_keldra =
      entry<int (*)(KeldraFileOps *)>(lib, "AClientDeregisterRemoteKeldraFunctions");
  // Needs no null test: this pointer is the entry whose absence made the function return above.
  g_remote.reg_file(GetFileOpsPtr());
  if (g_remote.reg_keldra != nullptr && IsZaknetEnabled()) g_remote.reg_keldra(GetKeldraFileOpsPtr());
  // With IsKeldraZaknetEnabled() false the file entries are withdrawn again at once. unbind_remote
  // tests the opposite, so as long as the answer stays the same they are deregistered once, either
  // here or there.
  if (g_remote.dereg_file != nullptr && !IsKeldraZaknetEnabled()) g_remote.dereg_file(GetFileOpsPtr());
}

// Deregisters first and closes second, since the deregister functions live in the library being
// closed. Harmless when nothing was bound, as the tests then all fail.
void unbind_remote() {
  if (g_remote.dereg_file != nullptr && IsKeldraZaknetEnabled()) g_remote.dereg_file(GetFileOpsPtr());
  if (g_remote.dereg_keldra != nullptr && IsZaknetEnabled()) g_remote.dereg_keldra(GetKeldraFileOpsPtr());
  if (g_remote.lib != nullptr) QDLCLOSE(&g_remote.lib);
  // The old pointers would dangle after the close. Cleared, they read as "not loaded", and the
  // next first CONNECT can bind afresh.
  g_remote = RemoteClient{};
}

// Indexes into Settings::ints. S_NINTS must stay last because it sizes the array; a new number
// needs an entry here and a row in the keyword tables.
enum {
  S_CATALOG_CACHE, S_CENTURY_ROLL, S_JULIAN, S_DEBUG_LEVEL, S_MAX_LOCKS, S_MAX_FILES,
  S_LOCKS_PER_FILE, S_LOG_BUFFER, S_KLOG_LEVEL, S_V_BUFFERS, S_NINTS
};
// Indexes into Settings::texts, and also into the sw array of do_connect. T_NTEXTS must stay last,
// as it sizes both.
enum {
  T_CONVERT_ERROR, T_DATABASE, T_DEBUG_FILE, T_DICTSOURCE, T_FILE_CASE, T_FILE_PREFIX,
  T_FILE_SUFFIX, T_WILDCARD, T_IGNORE_OWNER, T_INVALID_NUMERIC, T_LOG_DEVICE, T_LOG_DIR,
  T_LOG_ENCRYPT, T_LOG_FILE, T_LOGGING, T_NULL_AR, T_NULL_AW, T_NULL_NR, T_NULL_NW, T_OEM,
  T_READ_ONLY, T_TRANSACTIONS, T_KLOG_FILE, T_NTEXTS
};
// The kind flags or-ed onto an index in the keyword tables. catalog_cache carries neither of them
// and is read back as a number that is tested against 0.
constexpr int TX = QCFG_TEXT, IN = QCFG_INT;

// The keyword tables, sorted once before the first use in the order the
// settings reader searches them.
QUTRESWE kUnderscore[] = {
    {"catalog_cache", S_CATALOG_CACHE},        {"century_roll", IN | S_CENTURY_ROLL},
    {"convert_error", TX | T_CONVERT_ERROR},   {"database_name", TX | T_DATABASE},
    {"debug_logfile", TX | T_DEBUG_FILE},      {"debug_loglevel", IN | S_DEBUG_LEVEL},
    {"dictsource", TX | T_DICTSOURCE},         {"file_case", TX | T_FILE_CASE},
    {"file_prefix", TX | T_FILE_PREFIX},       {"file_suffix", TX | T_FILE_SUFFIX},
    {"filename_wildcard", TX | T_WILDCARD},    {"ignore_owner", TX | T_IGNORE_OWNER},
    {"invalid_numeric_data", TX | T_INVALID_NUMERIC}, {"julian_base_date", IN | S_JULIAN},
    {"keldra_logging_file", TX | T_KLOG_FILE}, {"keldra_logging_level", IN | S_KLOG_LEVEL},
    {"locks_per_file", IN | S_LOCKS_PER_FILE}, {"log_buffer_size", IN | S_LOG_BUFFER},
    {"log_device", TX | T_LOG_DEVICE},         {"log_dir", TX | T_LOG_DIR},
    {"log_encrypt", TX | T_LOG_ENCRYPT},       {"log_file", TX | T_LOG_FILE},
    {"logging", TX | T_LOGGING},               {"max_files", IN | S_MAX_FILES},
    {"max_locks", IN | S_MAX_LOCKS},           {"null_alpha_read", TX | T_NULL_AR},
    {"null_alpha_write", TX | T_NULL_AW},      {"null_numeric_read", TX | T_NULL_NR},
    {"null_numeric_write", TX | T_NULL_NW},    {"oem_character_set", TX | T_OEM},
    {"read_only", TX | T_READ_ONLY},           {"transactions", TX | T_TRANSACTIONS},
    {"v_buffers", IN | S_V_BUFFERS},
};
// The dash spellings of the keywords that have them.
QUTRESWE kDash[] = {
    {"catalog-cache", S_CATALOG_CACHE},        {"century-roll", IN | S_CENTURY_ROLL},
    {"convert-error", TX | T_CONVERT_ERROR},   {"database-name", TX | T_DATABASE},
    {"file-case", TX | T_FILE_CASE},           {"file-prefix", TX | T_FILE_PREFIX},
    {"file-suffix", TX | T_FILE_SUFFIX},       {"filename-wildcard", TX | T_WILDCARD},
    {"invalid-numeric-data", TX | T_INVALID_NUMERIC}, {"julian-base-date", IN | S_JULIAN},
    {"keldra-logging-file", TX | T_KLOG_FILE}, {"keldra-logging-level", IN | S_KLOG_LEVEL},
    {"locks-per-file", IN | S_LOCKS_PER_FILE}, {"log-buffer-size", IN | S_LOG_BUFFER},
    {"log-device", TX | T_LOG_DEVICE},         {"log-dir", TX | T_LOG_DIR},
    {"log-encrypt", TX | T_LOG_ENCRYPT},       {"log-file", TX | T_LOG_FILE},
    {"max-files", IN | S_MAX_FILES},           {"max-locks", IN | S_MAX_LOCKS},
    {"null-alpha-read", TX | T_NULL_AR},       {"null-alpha-write", TX | T_NULL_AW},
    {"null-numeric-read", TX | T_NULL_NR},     {"null-numeric-write", TX | T_NULL_NW},
    {"oem-character-set", TX | T_OEM},         {"read-only", TX | T_READ_ONLY},
    {"v-buffers", IN | S_V_BUFFERS},
};

// The reader's order: the first character upper-cased, then strcasecmp.
bool upper_less(const QUTRESWE &a, const QUTRESWE &b) {
  // The cast to unsigned char matters: toupper is undefined for a negative char value.
  const int x = std::toupper(static_cast<unsigned char>(a.text[0]));
  const int y = std::toupper(static_cast<unsigned char>(b.text[0]));
  if (x != y) return x < y;
  // strcasecmp folds to lower case, which decides where '_' falls. In ASCII "log_dir" sorts before
  // "logging" because '_' is 95 and 'g' is 103; folding to upper case ('G' is 71) would reverse
  // them and break the reader's search.
  return strcasecmp(a.text, b.text) < 0;
}

// Sorts the tables in place, which is why they are not const and why a new row may be written
// anywhere in them. Later CONNECTs find the flag set and skip the work.
void sort_tables() {
  static bool sorted = false;
  if (sorted) return;
  std::sort(std::begin(kUnderscore), std::end(kUnderscore), upper_less);
  std::sort(std::begin(kDash), std::end(kDash), upper_less);
  sorted = true;
}

// The values of one settings file, living as long as one do_connect call. It owns the texts, so
// whatever the connection keeps has to be copied out. A keyword not given leaves 0 or a null text.
struct Settings {
  int ints[S_NINTS];
  char *texts[T_NTEXTS];
  // The Julian base date is the one number with a default other than 0, so a file without the
  // keyword pushes 19000101.
  Settings() : ints{}, texts{} { ints[S_JULIAN] = 19000101; }
  ~Settings() {
    // Released with free, so the reader's texts have to come from malloc. Null entries are
    // harmless.
    for (char *t : texts) std::free(t);
  }
  // A copy would free the same texts a second time.
  Settings(const Settings &) = delete;
  Settings &operator=(const Settings &) = delete;
};

// A switch word: 1 on, 0 off, -1 not a switch word.
int switch_value(const char *v) {
  static const char *const kOn[] = {"1", "ON", "YES", "TRUE"};
  static const char *const kOff[] = {"0", "OFF", "NO", "FALSE"};
  for (const char *w : kOn)
    if (strcasecmp(v, w) == 0) return 1;
  for (const char *w : kOff)
    if (strcasecmp(v, w) == 0) return 0;
  // Kept apart from 0 so that do_connect can refuse a misspelt word instead of taking it for
  // "off".
  return -1;
}

// The index of v among words (compared whole, without regard to case), or
// dflt.
int word_of(const char *v, const char *const *words, const int *values, int n, int dflt) {
  // A null v means that the keyword was not in the file.
  if (v == nullptr) return dflt;
  // words and values run in parallel and need n entries each. Several words may share one value,
  // as "ZERO" and "0" do for the numeric settings.
  for (int i = 0; i < n; ++i)
    if (strcasecmp(v, words[i]) == 0) return values[i];
  return dflt;
}

// Fills a fixed 30-byte name: upper-cased, blank-padded, without a terminator. "acme" becomes
// "ACME" and 26 blanks with length 4; longer names are cut at 30, and a null src gives all blanks
// with length 0. dst must have room for 30 bytes.
void put_name(char *dst, int *len, const char *src) {
  std::memset(dst, ' ', 30);
  int n = 0;
  for (; src != nullptr && src[n] != '\0' && n < 30; ++n)
    dst[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(src[n])));
  *len = n;
}

// The caller owns the result and releases it with free. Null comes back for a null text and also
// when memory runs out.
char *dup_text(const char *s) {
  if (s == nullptr) return nullptr;
  const std::size_t n = std::strlen(s) + 1;
  char *p = static_cast<char *>(std::malloc(n));
  if (p != nullptr) std::memcpy(p, s, n);
  return p;
}

// Starts the Keldra library. Standard error goes to a start-up log made
// afresh (O_EXCL, mode 0600) under the temporary directory while the
// library starts, and is given back at once.
bool start_keldra(WDS *w) {
  // A writable array, not a pointer to a literal, because mkstemp puts the file's real name over
  // the X's. The messages below then show that name.
  char path[] = "/tmp/ods4_startup_XXXXXX";
  // Text already buffered belongs to the old standard error and must leave before descriptor 2 is
  // switched.
  std::fflush(stderr);
  const int log = mkstemp(path);
  // Descriptor 2 is redirected only when both the log and this saved copy exist. Otherwise the
  // library starts with standard error as it is, for it could not be given back afterwards.
  const int saved = log >= 0 ? ::dup(2) : -1;
  if (log >= 0 && saved >= 0) dup2(log, 2);
  const int ok = k5_init();
  // Picked up directly after k5_init, so that the calls which put standard error back cannot
  // change the number reported below.
  const int err = *Astdlib_f_errno();
  // Flushed while descriptor 2 is still the log, so that buffered output of the start lands there
  // and not on the application's standard error.
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  if (log >= 0) close(log);
  if (ok) {
    // Only a successful start removes its log. After a failure the file stays, and the general
    // message names it.
    if (log >= 0) unlink(path);
    return true;
  }
  if (err == 14) WDS149(w, "KELDRA", "k5_init returned E_NO_MEMORY\n");
  else WDS149(w, "KELDRA", "k5_init: logfile %s, f_errno %d\n", log >= 0 ? path : "", err);
  return false;
}

// Leaves the connection with no pairs and null slots, so it may run any number of times. Both the
// error exits of parse_wildcards and free_settings rely on it.
void clear_wildcards(Conn *c) {
  for (int i = 0; i < c->nwild; ++i) {
    std::free(c->wild_search[i]);
    std::free(c->wild_replace[i]);
    c->wild_search[i] = c->wild_replace[i] = nullptr;
  }
  c->nwild = 0;
}

// filename_wildcard: "search=replace" pairs separated by ";", search and
// replace of one length. An error is logged and leaves no pairs.
void parse_wildcards(Conn *c, const char *text) {
  debug_line(c, "Filename_wildcard:\t%s", text);
  const char *p = text;
  // Pairs beyond kMaxDirs are ignored without a message, since that is the size of the two arrays.
  while (*p != '\0' && c->nwild < kMaxDirs) {
    const char *end = std::strchr(p, ';');
    const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // Empty items are passed over: "ab=xy;;c=d" gives two pairs.
    if (n > 0) {
      std::string pair(p, n);
      // The first '=' divides the pair, so the replacement may contain one itself: "ab=x=" turns
      // "ab" into "x=".
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) {
        debug_line(c, "Missing '=' in filename wildcard %s", pair.c_str());
        // Pairs already stored from the same text go as well. CONNECT itself carries on, only
        // without wildcards.
        clear_wildcards(c);
        return;
      }
      const std::string search = pair.substr(0, eq), replace = pair.substr(eq + 1);
      // The test for an empty search catches a lone "=", whose two halves have equal lengths of 0.
      if (search.size() != replace.size() || search.empty()) {
        debug_line(c, "Length mismatch in search %s vs replace %s strings", search.c_str(), replace.c_str());
        clear_wildcards(c);
        return;
      }
      c->wild_search[c->nwild] = dup_text(search.c_str());
      c->wild_replace[c->nwild] = dup_text(replace.c_str());
      ++c->nwild;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
}

// The Keldra library's own trace: standard error sent to its file for as
// long as connections use the library, and given back after the last.
int g_saved_stderr = -1;

void keldra_logging(Conn *c, const char *file, int level) {
  // Both keywords are needed: a file without a positive level, or a level without a file, leaves
  // standard error alone.
  if (file == nullptr || level <= 0) return;
  // The file starts empty, a symbolic link as its last path component is refused, and a new file
  // is readable by its owner only. O_CLOEXEC covers this descriptor but not the copy that dup2
  // makes on 2.
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    debug_line(c, "Cannot open '%s': %s", file, std::strerror(errno));
    return;
  }
  std::fflush(stderr);
  // Saved only the first time. When a second connection redirects again, descriptor 2 is already a
  // trace file, and saving that would lose the application's own standard error.
  if (g_saved_stderr < 0) g_saved_stderr = ::dup(2);
  dup2(fd, 2);
  close(fd);
  f_trace = static_cast<short>(level);
  debug_line(c, "Keldra_logging_file:\t%s", file);
  debug_line(c, "Keldra_logging_level:\t%s%d", "", level);
}

// Does nothing when no trace was ever started. The saved number goes back to -1 so that a later
// connection saves standard error anew.
void restore_stderr() {
  if (g_saved_stderr < 0) return;
  std::fflush(stderr);
  dup2(g_saved_stderr, 2);
  close(g_saved_stderr);
  g_saved_stderr = -1;
  f_trace = 0;
}

// Copes with a catalog that is only partly open: do_connect stores a file's path before opening
// it, so after a failed open there is a path to free but no file to close.
void close_catalog(Conn *c) {
  for (int i = 0; i < CAT_COUNT; ++i) {
    if (c->cat[i] != nullptr) k5_close(c->cat[i]);
    c->cat[i] = nullptr;
    std::free(c->catpath[i]);
    c->catpath[i] = nullptr;
  }
}

// Gives back what the settings left in the connection, including the debug log. do_connect calls
// it directly on failures that come before the connection is counted as a user.
void free_settings(Conn *c) {
  for (int i = 0; i < c->ndirs; ++i) std::free(c->dirs[i]);
  c->ndirs = 0;
  std::free(c->dictdir);
  std::free(c->suffix);
  c->dictdir = c->suffix = nullptr;
  clear_wildcards(c);
  if (c->log != nullptr) std::fclose(c->log);
  c->log = nullptr;
  // With the level at 0 and the log null, later debug_line calls do nothing.
  c->debug = 0;
}

}  // namespace

// Works on a connection in any state, from never connected to fully open, because each step tests
// for what it releases. Tables and catalog files go first, while the Keldra library is still
// running to close them.
void release_connection(Conn *c) {
  close_idle_files(c);
  if (c->cache != nullptr) {
    for (Table *t : *c->cache) delete t;
    delete c->cache;
    c->cache = nullptr;
  }
  close_catalog(c);
  free_settings(c);
  // Only a connection that was counted may lower the count. Clearing the flag first makes a second
  // call harmless.
  if (c->connected) {
    c->connected = false;
    if (--g_keldra_users == 0) {
      // The process's one transaction log goes with the last connection
      // (a transaction still open rolled back): no log is left behind, and
      // no other connection's transaction is cut short.
      Alog_shutdown();
      k5_exit(0);
      Ar_exit();
      A4Exit();
      // Unloaded only after the Keldra library has stopped. Standard error comes back last, so
      // whatever the shutdown prints still reaches the trace file.
      unbind_remote();
      restore_stderr();
    }
  }
}

namespace {

// The settings the runtime support library and the Keldra library read,
// pushed into the runtime configuration, and the NULL settings logged.
void push_runtime(Conn *c, const Settings &s, const int *sw) {
  // The value this driver pushed last: a LOG_DIR the runtime configuration
  // holds otherwise is the application's own, and is kept.
  static std::string pushed;
  if (const char *t = s.texts[T_LOG_DIR]) {
    // A log_dir from the settings file wins over any value the application has set.
    ACSetValueString("LOG_DIR", 0, t);
    pushed = t;
    debug_line(c, "Log_dir:\t\t%s", t);
  } else {
    // Without a setting the log goes to the temporary directory, never
    // into the application's working folder.
    const char *now = ACGetType("LOG_DIR", 0) ? ACGetValueString("LOG_DIR", 0) : nullptr;
    // Example: the first CONNECT finds nothing, pushes "/tmp" and remembers it. The next one finds
    // "/tmp", knows it for its own and may replace it if TMPDIR has changed; a directory the
    // application set differs from the remembered one and stays.
    if (now == nullptr || *now == '\0' || pushed == now) {
      const char *tmp = std::getenv("A_TMPDIR");
      // An empty variable counts as unset, here and in the next step.
      if (tmp == nullptr || *tmp == '\0') tmp = std::getenv("TMPDIR");
      if (tmp == nullptr || *tmp == '\0') tmp = "/tmp";
      ACSetValueString("LOG_DIR", 0, tmp);
      pushed = tmp;
    }
  }
  if (const char *t = s.texts[T_LOG_FILE]) {
    ACSetValueString("LOG_FILE", 0, t);
    debug_line(c, "Log_file:\t\t%s", t);
  }
  static const struct { int t; const char *var, *label; } kBools[] = {
      {T_LOGGING, "LOGGING", "Logging:\t\t%s"},
      {T_LOG_ENCRYPT, "LOG_ENCRYPTION", "Log_encryption:\t\t%s"},
      {T_LOG_DEVICE, "LOG_DEVICE", "Log_device:\t\t%s"}};
  // Pushed on every CONNECT, so a switch missing from the settings file turns the runtime variable
  // off. The numbers below are different: 0 means not given and leaves the runtime's value alone.
  for (const auto &b : kBools) {
    const bool on = sw[b.t] == 1;
    ACSetValueBool(b.var, 0, on ? 1 : 0);
    debug_line(c, b.label, on ? "true" : "false");
  }
  if (s.ints[S_LOG_BUFFER] != 0) {
    ACSetValueShort("LOG_BUFFER_SIZE", 0, static_cast<short>(s.ints[S_LOG_BUFFER]));
    debug_line(c, "Log_buffer_size:\t%s%d", "", s.ints[S_LOG_BUFFER]);
  }
  if (s.ints[S_LOCKS_PER_FILE] != 0) {
    ACSetValueShort("LOCKS_PER_FILE", 0, static_cast<short>(s.ints[S_LOCKS_PER_FILE]));
    debug_line(c, "Locks_per_file:\t\t%s%d", "", s.ints[S_LOCKS_PER_FILE]);
  }
  if (s.ints[S_JULIAN] != 0) {
    ACSetValueLong("4GL_JULIAN_BASE_DATE", 0, s.ints[S_JULIAN]);
    debug_line(c, "4GL_Julian_base_date:\t%s%d", "", s.ints[S_JULIAN]);
  } else {
    // Reached only when the file itself says 0, since Settings presets the field; that 0 also
    // means the default date.
    ACSetValueLong("4GL_JULIAN_BASE_DATE", 0, 19000101);
    debug_line(c, "4GL_Julian_base_date:\t19000101");
  }
  if (s.ints[S_V_BUFFERS] != 0) {
    // The keyword v_buffers sets the runtime variable K_BUFFERS; the two names differ.
    ACSetValueLong("K_BUFFERS", 0, s.ints[S_V_BUFFERS]);
    debug_line(c, "V_buffers:\t\t%s%d", "", s.ints[S_V_BUFFERS]);
  }
  static const char *const kAR[] = {"Null", "Empty"};
  static const char *const kAW[] = {"Spaces", "Low-values"};
  static const char *const kNR[] = {"Null", "Zero"};
  static const char *const kNW[] = {"Spaces", "Low-values", "Zeros"};
  // The mask keeps the index inside a table of two words; word_of has already reduced the setting
  // to 0 or 1.
  debug_line(c, "Null_alpha_read:\t%s", kAR[c->null_alpha_read & 1]);
  debug_line(c, "Null_alpha_write:\t%s", kAW[c->null_alpha_write & 1]);
  debug_line(c, "Null_numeric_read:\t%s", kNR[c->null_numeric_read & 1]);
  debug_line(c, "Null_numeric_write:\t%s", kNW[c->null_numeric_write < 3 ? c->null_numeric_write : 0]);
  if (c->readonly_fixed) debug_line(c, "Read-only connection:\ttrue");
  if (c->oem) debug_line(c, "OEM characters:\t\ttrue");
}

}  // namespace

void debug_line(Conn *c, const char *fmt, ...) {
  // This test lets callers log without checking first. Code that writes to c->log directly has to
  // make the same test itself.
  if (c->debug <= 0 || c->log == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(c->log, fmt, ap);
  va_end(ap);
  // The newline is added here, so the formats passed in carry none. Flushing after every line
  // keeps the log complete if the process dies.
  std::fputc('\n', c->log);
  std::fflush(c->log);
}

// Checks and copies the settings first, then starts the library if this is its first user, then
// opens directories and catalog. Every failure is reported through WDS149 and leaves the
// connection unconnected, apart from the two checks before release_connection, which leave an
// existing connection as it was.
void do_connect(WDS *w, Conn *c) {
  const char *home = QUTGETENV("OSTRIVA_HOME,ZELTRA_HOME,VELM_HOME", 0);
  if (home == nullptr) {
    WDS149(w, "KELDRA", "'OSTRIVA_HOME' environment variable not found");
    return;
  }
  if (w->WBP == nullptr || w->WBL <= 0) {
    WDS149(w, "KELDRA", "No datasource specified");
    return;
  }
  // A second CONNECT on a connected context starts over: the cursors'
  // files are closed first, as the Keldra library may stop with it.
  for (int i = 0; i < c->ncursors; ++i) close_cursor(c, &c->cursors[i]);
  // If this was the only user, the library stops here and is started again further down with the
  // new settings.
  release_connection(c);

  char source[512];
  // Text beyond 511 bytes is cut, leaving room for the terminator.
  const int slen = w->WBL < static_cast<int>(sizeof source) - 1 ? w->WBL : static_cast<int>(sizeof source) - 1;
  std::memcpy(source, w->WBP, static_cast<std::size_t>(slen));
  source[slen] = '\0';
  char *fields[3] = {nullptr, nullptr, nullptr};
  const int nfields = QUTSPLIT(source, slen, '/', 3, fields);
  // "c" alone names the settings file; "a/b/c" gives owner a and settings file c; "a/b" gives
  // owner a and an empty settings name. The middle field is not used here.
  const char *settings_name = nfields <= 1 ? fields[0] : (nfields == 3 ? fields[2] : "");
  const char *owner_field = nfields >= 2 ? fields[0] : nullptr;

  char *path = c->work;
  if (QUTPATH(home, nullptr, settings_name ? settings_name : "", nullptr, path, kWorkSize) < 0) {
    WDS149(w, "KELDRA", "Cannot open file '%s'", settings_name ? settings_name : "");
    return;
  }
  FILE *f = std::fopen(path, "r");
  if (f == nullptr) {
    WDS149(w, "KELDRA", "Cannot open file '%s'", path);
    return;
  }
  // path points into c->work, scratch space that the catalog names overwrite later, so the
  // settings file's name is kept separately.
  const std::string settings_path(path);
  sort_tables();
  Settings s;
  char msg[1100];
  const int n1 = static_cast<int>(sizeof kUnderscore / sizeof kUnderscore[0]);
  const int n2 = static_cast<int>(sizeof kDash / sizeof kDash[0]);
  // The file is read once per spelling. Both tables use the same indexes, so file_prefix and
  // file-prefix fill the same slot, and the rewind lets the second pass see the file from its
  // start.
  bool ok = QUTRDCFG(f, s.ints, s.texts, kUnderscore, n1, 1, msg) != 0;
  if (ok) {
    std::rewind(f);
    ok = QUTRDCFG(f, s.ints, s.texts, kDash, n2, 1, msg) != 0;
  }
  // Closed ahead of the test so that the error exit does not leave it open.
  std::fclose(f);
  if (!ok) {
    WDS149(w, "KELDRA", "Error in '%s': %s", path, msg);
    return;
  }
  static const struct { int t; const char *kw; } kSwitches[] = {
      {T_CONVERT_ERROR, "convert_error"}, {T_LOG_DEVICE, "log_device"},
      {T_LOG_ENCRYPT, "log_encrypt"},     {T_LOGGING, "logging"},
      {T_READ_ONLY, "read_only"},         {T_TRANSACTIONS, "transactions"},
      {T_IGNORE_OWNER, "ignore_owner"},   {T_OEM, "oem_character_set"}};
  // Indexed by the T_ numbers; only the entries listed in kSwitches carry a meaning.
  int sw[T_NTEXTS] = {};
  for (const auto &k : kSwitches) {
    // Transactions are on unless switched off; the other switches are off unless switched on.
    sw[k.t] = k.t == T_TRANSACTIONS ? 1 : 0;
    if (s.texts[k.t] == nullptr) continue;
    sw[k.t] = switch_value(s.texts[k.t]);
    if (sw[k.t] < 0) {
      WDS149(w, "KELDRA", "Error in '%s': %s", path, k.kw);
      // Nothing has to be undone at this point: the texts go with s, and the connection holds
      // nothing from this file yet.
      return;
    }
  }
  c->catalog_cache = s.ints[S_CATALOG_CACHE] != 0;
  c->readonly_fixed = c->readonly = sw[T_READ_ONLY] == 1;
  c->transactions = sw[T_TRANSACTIONS] == 1;
  c->oem = sw[T_OEM] == 1;
  c->file_case = 0;
  if (const char *fc = s.texts[T_FILE_CASE]) {
    // Only the first five letters count, so "Uppercase" works too. Any other word leaves file_case
    // at 0.
    if (strncasecmp(fc, "UPPER", 5) == 0) c->file_case = 1;
    else if (strncasecmp(fc, "LOWER", 5) == 0) c->file_case = 2;
  }
  {
    static const char *const kNum[] = {"TRUNCATE", "ZERO", "0"};
    static const int kNumV[] = {1, 2, 2};
    // Unlike the switches, an unknown word here is not an error but falls back to 0. For
    // invalid_numeric, cnvt_output then reports the bad field; 1 keeps its leading number and 2
    // reads it as zero.
    c->invalid_numeric = word_of(s.texts[T_INVALID_NUMERIC], kNum, kNumV, 3, 0);
    static const char *const kAR[] = {"NULL", "EMPTY"};
    static const int kARV[] = {0, 1};
    c->null_alpha_read = word_of(s.texts[T_NULL_AR], kAR, kARV, 2, 0);
    static const char *const kAW[] = {"SPACES", "LOW-VALUES"};
    static const int kAWV[] = {0, 1};
    c->null_alpha_write = word_of(s.texts[T_NULL_AW], kAW, kAWV, 2, 0);
    static const char *const kNR[] = {"NULL", "ZERO", "0"};
    static const int kNRV[] = {0, 1, 1};
    c->null_numeric_read = word_of(s.texts[T_NULL_NR], kNR, kNRV, 3, 0);
    static const char *const kNW[] = {"SPACES", "LOW-VALUES", "ZERO", "0"};
    static const int kNWV[] = {0, 1, 2, 2};
    c->null_numeric_write = word_of(s.texts[T_NULL_NW], kNW, kNWV, 4, 0);
  }
  c->debug = 0;
  // The log needs both a positive level and a file name, and each CONNECT starts the file anew.
  if (s.ints[S_DEBUG_LEVEL] > 0 && s.texts[T_DEBUG_FILE] != nullptr) {
    c->log = std::fopen(s.texts[T_DEBUG_FILE], "w");
    if (c->log == nullptr) {
      WDS149(w, "KELDRA", "Cannot open logfile '%s': %s", s.texts[T_DEBUG_FILE], std::strerror(errno));
      return;
    }
    // Set only once the log is open, so from here on a positive level implies a usable c->log.
    c->debug = s.ints[S_DEBUG_LEVEL];
  }
  if (s.texts[T_FILE_PREFIX] == nullptr) {
    WDS149(w, "KELDRA", "No file_prefix directory defined");
    free_settings(c);
    return;
  }
  if (s.texts[T_DICTSOURCE] == nullptr) {
    WDS149(w, "KELDRA", "No dictionary source directory defined");
    free_settings(c);
    return;
  }
  put_name(c->dbname, &c->dblen, s.texts[T_DATABASE]);
  std::memcpy(w->DDB, c->dbname, 30);
  w->DDL = c->dblen;
  {
    // The default of 49 is stored as 149, and KELCENTURY=30 gives 130. A negative setting counts
    // as 0.
    int base = 49;
    if (const char *kc = std::getenv("KELCENTURY")) {
      int v = 0;
      QCVS2IB(kc, static_cast<int>(std::strlen(kc)), &v);
      base = v < 0 ? 0 : v;
    }
    c->century = base + 100;
  }
  if (c->debug > 0) {
    WDSDUMP(w, c->log, 0);
    std::fprintf(c->log, "%s\nKeldra v8.1\n", "@(Q)odsdll.cpp 4.1.0 2026-12-30");
    std::fflush(c->log);
  }
  // Process-wide start, done by the first user only. While the library runs, max_locks and
  // max_files from another connection's settings have no effect.
  if (g_keldra_users == 0) {
    bind_remote();
    if (s.ints[S_MAX_LOCKS] != 0 || s.ints[S_MAX_FILES] != 0) {
      // The limits have to be in the runtime configuration before start_keldra, which runs the
      // library's initialisation.
      k5_init_cfg();
      ACSetValueShort("MAX_LOCKS", 0, static_cast<short>(s.ints[S_MAX_LOCKS]));
      ACSetValueShort("MAX_FILES", 0, static_cast<short>(s.ints[S_MAX_FILES]));
      debug_line(c, "Max_locks:\t\t%s%d", "", s.ints[S_MAX_LOCKS]);
      debug_line(c, "Max_files:\t\t%s%d", "", s.ints[S_MAX_FILES]);
    }
    if (!start_keldra(w)) {
      // The connection is not counted yet, so release_connection would not unbind the remote
      // client; it is undone by hand.
      unbind_remote();
      free_settings(c);
      return;
    }
    A4Init();
    Ar_init();
  }
  // Taken before the count goes up, and used below to run the log recovery once per start of the
  // library.
  const bool first = g_keldra_users == 0;
  ++g_keldra_users;
  // From here on a failure must leave through release_connection, which also lowers the count and
  // may stop the library.
  c->connected = true;

  // The settings file is also read as runtime configuration, so that the
  // runtime variables written in it take effect.
  ACLoadFile(settings_path.c_str(), 0, 0, 0);
  debug_line(c, "Zakserver_port:\t\t%s%d", "", static_cast<int>(ACGetValueLong("ZAKSERVER_PORT", 0)));
  keldra_logging(c, s.texts[T_KLOG_FILE], s.ints[S_KLOG_LEVEL]);
  debug_line(c, "ACRRFF:\t\t\t%s", g_remote.reg_file ? "loaded" : "not loaded");
  debug_line(c, "ACDRFF:\t\t\t%s", g_remote.dereg_file ? "loaded" : "not loaded");
  debug_line(c, "ACDRVF:\t\t\t%s", g_remote.dereg_keldra ? "loaded" : "not loaded");
  debug_line(c, "ACRRVF:\t\t\t%s", g_remote.reg_keldra ? "loaded" : "not loaded");
  if (c->file_case != 0) debug_line(c, "File_case:\t\t%s", c->file_case == 1 ? "Upper" : "Lower");
  // Must follow ACLoadFile, so that the keywords win over runtime variables of the same name in
  // the file, and precede the log recovery, which depends on LOG_DIR.
  push_runtime(c, s, sw);
  // The logs that dead processes left in the log directory are undone once,
  // when the library starts, rather than looked through again at every
  // open of a file; one that cannot be undone now is tried at the opens.
  if (first && !Alog_recover()) debug_line(c, "Log recovery failed:\t%d", *Astdlib_f_log_errno());

  // file_prefix: the first character separates the directories.
  const char *fp = s.texts[T_FILE_PREFIX];
  // ":/data/a:/data/b" gives "/data/a" and "/data/b". A bare "/data/a" makes '/' the separator and
  // gives "data" and "a", so the leading separator is not optional.
  if (fp[0] != '\0') {
    const char sep = fp[0];
    const char *p = fp + 1;
    // Directories beyond kMaxDirs are dropped. A separator at the end adds nothing, but a doubled
    // one in the middle adds an empty name.
    while (*p != '\0' && c->ndirs < kMaxDirs) {
      const char *e = std::strchr(p, sep);
      const std::size_t n = e ? static_cast<std::size_t>(e - p) : std::strlen(p);
      char *d = static_cast<char *>(std::malloc(n + 1));
      if (d == nullptr) break;
      std::memcpy(d, p, n);
      d[n] = '\0';
      c->dirs[c->ndirs++] = d;
      if (e == nullptr) break;
      p = e + 1;
    }
  }
  // Happens when file_prefix is empty or holds nothing but its separator.
  if (c->ndirs == 0) {
    WDS149(w, "KELDRA", "Format error in 'datafiles'");
    release_connection(c);
    return;
  }
  // Copied because s frees its texts when this function returns.
  c->dictdir = dup_text(s.texts[T_DICTSOURCE]);
  c->suffix = dup_text(s.texts[T_FILE_SUFFIX]);
  if (s.texts[T_WILDCARD] != nullptr) parse_wildcards(c, s.texts[T_WILDCARD]);
  if (c->debug > 0) {
    for (int i = 0; i < c->ndirs; ++i) std::fprintf(c->log, "File_prefix:\t\t%s\n", c->dirs[i]);
    std::fprintf(c->log, "Dict_source:\t\t%s\n", c->dictdir);
    std::fflush(c->log);
  }

  // The row number is also the index into c->cat and c->catpath, so the rows have to keep the
  // order of the CAT_ constants.
  static const struct { const char *name; int reclen, nkeys; } kCat[CAT_COUNT] = {
      {"OSTRIVA_TABLES", 420, 4}, {"OSTRIVA_COLUMNS", 174, 3}, {"OSTRIVA_INDEXES", 128, 4},
      {"OSTRIVA_XCOLUMNS", 154, 2}, {"OSTRIVA_CONDITIONS", 182, 1}};
  for (int i = 0; i < CAT_COUNT; ++i) {
    char params[48];
    // The record length is given twice, followed by the number of keys: "420 420 4" for the first
    // catalog file.
    std::snprintf(params, sizeof params, "%d %d %d", kCat[i].reclen, kCat[i].reclen, kCat[i].nkeys);
    if (QUTPATH(c->dictdir, nullptr, kCat[i].name, nullptr, c->work, kWorkSize) < 0) c->work[0] = '\0';
    c->catpath[i] = dup_text(c->work);
    c->cat[i] = k5_open(c->work, 0, params);
    if (c->cat[i] == nullptr) {
      WDS149(w, "KELDRA", "Cannot open '%s'", c->work);
      // The detail is collected before the release, which closes the catalog files opened so far
      // and may stop the library altogether.
      keldra_detail(w, c);
      release_connection(c);
      return;
    }
  }

  // ignore_owner beats an owner in the connection text. Without either, the operating system's
  // user name becomes the owner.
  if (sw[T_IGNORE_OWNER] == 1) {
    std::memset(c->owner, ' ', 30);
    c->ownerlen = 0;
  } else if (owner_field != nullptr) {
    put_name(c->owner, &c->ownerlen, owner_field);
  } else {
    char user[64] = {};
    put_name(c->owner, &c->ownerlen, QOSUSER(user));
  }
  std::memcpy(w->DOB, c->owner, 30);
  w->DOL = c->ownerlen;
  w->NRA = 0;
  w->ARS = 0;
  c->timeout = 2;
}

}  // namespace ods
