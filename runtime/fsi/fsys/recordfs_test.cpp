// Recording file systems for the file layer's tests (see recordfs.h).
#include "runtime/fsi/fsys/recordfs.h"

#include <string.h>

#include <string>

#include "kelmo/statusw.h"

namespace fsi::testing {
namespace {

// Builds file-system tables that touch no files. Slot calls go through act, which adds a line to
// the one shared call_log and looks the answer up in the recorder's script; register_procedure
// keeps a list of its own instead. A test calls recorder(n, s) first, lets the code under test use
// the table it returns, then compares the log. The state is global and indexed by recorder number,
// so two tables made with the same number share one script and one list of registered names.
Script g_scripts[kRecorders];
std::vector<std::string> g_registered[kRecorders];

// What the open slots hand out as a file handle. open_handle leaves dispatch null and nothing in
// the recorder fills it in later.
struct Handle {
  const FileSystemOps *dispatch;
  int recorder;
};

// Building a std::string from a null pointer is undefined, so a null name is logged as "(null)"
// instead.
std::string text(const char *s) { return s ? s : "(null)"; }

// Logs the call and gives the scripted result; a 0 sets the scripted error.
long act(int n, const char *slot, const std::string &args = "") {
  // Results, errors and messages are looked up by the same slot text that goes into the log, so a
  // script must use exactly the logged name, such as "delete" for remove_record.
  const Script &s = g_scripts[n];
  // Logged before the result is known, so failing calls appear too. With label "T", opening
  // "a.dat" with mode 0 gives "T.open a.dat 0".
  call_log().push_back(s.label + "." + slot + (args.empty() ? "" : " " + args));
  const auto r = s.results.find(slot);
  // A slot the script does not mention succeeds with 1.
  const long result = r == s.results.end() ? 1 : r->second;
  // Only 0 touches the error words; a scripted -1 is returned with the error number and message
  // left as they were.
  if (result == 0) {
    const auto e = s.errors.find(slot);
    *Astdlib_f_errno() = e == s.errors.end() ? 30 : e->second;
    // Without a scripted message the previous message text stays in place, even though the error
    // number has changed.
    const auto m = s.messages.find(slot);
    if (m != s.messages.end()) {
      // Static because the error word keeps pointing at it after the return. All recorders share
      // the buffer, so the next scripted message overwrites this one; text beyond 255 characters
      // is cut.
      static char message[256];
      snprintf(message, sizeof message, "%s", m->second.c_str());
      *Astdlib_f_errmsg() = message;
    }
  }
  return result;
}

// A scripted 0 becomes a null handle, with the error already set by act. Any other result,
// negative ones included, gives a new Handle that belongs to the caller until a close slot deletes
// it.
void *open_handle(int n, const char *slot, const std::string &args) {
  if (!act(n, slot, args)) return nullptr;
  return new Handle{nullptr, n};
}

// Frees the handle whatever the script answers, so it must not be used again even after a scripted
// close failure. The handle must come from open_handle: a test that replaces the open slot with
// one returning other storage has to replace the close slot as well.
int close_handle(int n, const char *slot, void *h, const std::string &args = "") {
  const int r = static_cast<int>(act(n, slot, args));
  delete static_cast<Handle *>(h);
  return r;
}

// Table slots are plain function pointers and carry no context, so the recorder number is a
// template argument: each N has its own set of functions, and these find their script through it.
template <int N>
struct Rec {
  static int init(int o, int32_t *iv) {
    const int r = static_cast<int>(act(N, "init", std::to_string(o)));
    // The inner value is delivered only by an init that succeeds; after a scripted 0 the caller's
    // variable is unchanged.
    if (r && iv) *iv = g_scripts[N].inner;
    return r;
  }
  static void exit_() { act(N, "exit"); }
  static int make(const char *n, const char *, const char *, const char *, const char *,
                  const char *) {
    return static_cast<int>(act(N, "make", text(n)));
  }
  static void *open(const char *n, int32_t m, const char *) {
    return open_handle(N, "open", text(n) + " " + std::to_string(m));
  }
  static int close(void *h) { return close_handle(N, "close", h); }
  static int read(void *, char *, int k) { return static_cast<int>(act(N, "read", std::to_string(k))); }
  static int next(void *, char *) { return static_cast<int>(act(N, "next")); }
  static int previous(void *, char *) { return static_cast<int>(act(N, "previous")); }
  static int start(void *, char *, int, int, int) { return static_cast<int>(act(N, "start")); }
  static int write(void *, char *, int l) { return static_cast<int>(act(N, "write", std::to_string(l))); }
  static int rewrite(void *, char *, int) { return static_cast<int>(act(N, "rewrite")); }
  // Logged and scripted as "delete"; the "remove" key belongs to the slot that removes a file by
  // name.
  static int remove_record(void *, char *) { return static_cast<int>(act(N, "delete")); }
  static int unlock(void *) { return static_cast<int>(act(N, "unlock")); }
  static int info(void *, int32_t m, char *t) {
    const int r = static_cast<int>(act(N, "info", std::to_string(m)));
    // The text is written even when the scripted result is 0, and t must have room for 256 bytes.
    snprintf(t, 256, "%s", g_scripts[N].info.c_str());
    return r;
  }
  static void sync(int32_t v) { act(N, "sync", std::to_string(v)); }
  static int remove(const char *n) { return static_cast<int>(act(N, "remove", text(n))); }
  static int rename(const char *a, const char *b) {
    return static_cast<int>(act(N, "rename", text(a) + " " + text(b)));
  }
  // Each output may be null and is then skipped; one that is given needs 64 bytes. Recorder 2
  // reports its label, "1.2" and "2", which lets a test tell whose answer it got.
  static void version(char *p, char *f, char *i, int32_t, int64_t *) {
    act(N, "version");
    if (p) snprintf(p, 64, "%s", g_scripts[N].label.c_str());
    if (f) snprintf(f, 64, "1.%d", N);
    if (i) snprintf(i, 64, "%d", N);
  }
  static void abilities(unsigned char *a) {
    act(N, "abilities");
    *a = g_scripts[N].ability;
  }
  static int execute(const char *f, const char *c) {
    return static_cast<int>(act(N, "execute", text(f) + " " + text(c)));
  }
  static int copy(const char *a, const char *b) {
    return static_cast<int>(act(N, "copy", text(a) + " " + text(b)));
  }
  static int begin() { return static_cast<int>(act(N, "begin")); }
  static int commit(int32_t c) { return static_cast<int>(act(N, "commit", std::to_string(c))); }
  static int rollback(int32_t c) { return static_cast<int>(act(N, "rollback", std::to_string(c))); }
  static int recover() { return static_cast<int>(act(N, "recover")); }
  static int register_procedure(const char *name, void *routine) {
    // Bypasses act, so registrations never show up in call_log and a scripted 0 sets no error. The
    // closing call has a null name and is kept as "(null)", which lets a test check that it came
    // last.
    g_registered[N].push_back(name ? name : "(null)");
    if (name && !routine) return -1;  // every name comes with its routine
    if (name) return 0;
    // The closing call keeps the file system unless the script says not.
    const auto r = g_scripts[N].results.find("register_procedure");
    return r == g_scripts[N].results.end() ? 0 : static_cast<int>(r->second);
  }
  static void init_cfg() { act(N, "init_cfg"); }
  static int r_init() { return static_cast<int>(act(N, "r_init")); }
  static void r_exit() { act(N, "r_exit"); }
  static int r_make(const char *n, const void *, const void *) {
    return static_cast<int>(act(N, "r_make", text(n)));
  }
  static void *r_open(const char *n, int32_t m, int32_t, int32_t, const void *) {
    return open_handle(N, "r_open", text(n) + " " + std::to_string(m));
  }
  static int r_unlock(void *) { return static_cast<int>(act(N, "r_unlock")); }
  static int r_close(void *h) { return close_handle(N, "r_close", h); }
  static int r_read(void *, char *, long k) { return static_cast<int>(act(N, "r_read", std::to_string(k))); }
  static int r_next(void *, char *) { return static_cast<int>(act(N, "r_next")); }
  static int r_previous(void *, char *) { return static_cast<int>(act(N, "r_previous")); }
  static int r_start(void *, long, int) { return static_cast<int>(act(N, "r_start")); }
  static int r_write(void *, char *, int, long) { return static_cast<int>(act(N, "r_write")); }
  static int r_delete(void *, long) { return static_cast<int>(act(N, "r_delete")); }
  static int r_rewrite(void *, char *, int, long) { return static_cast<int>(act(N, "r_rewrite")); }
  static int r_remove(const char *n) { return static_cast<int>(act(N, "r_remove", text(n))); }
  static int r_rename(const char *a, const char *b) {
    return static_cast<int>(act(N, "r_rename", text(a) + " " + text(b)));
  }
  static int r_copy(const char *a, const char *b) {
    return static_cast<int>(act(N, "r_copy", text(a) + " " + text(b)));
  }
  static int r_info(void *, int32_t, void *, long) { return static_cast<int>(act(N, "r_info")); }
  static int s_make(const char *n, const char *) { return static_cast<int>(act(N, "s_make", text(n))); }
  static void *s_open(const char *n, int32_t m, int32_t, int32_t, int32_t, int32_t, int64_t, int32_t) {
    return open_handle(N, "s_open", text(n) + " " + std::to_string(m));
  }
  static int s_close(void *h, int m) { return close_handle(N, "s_close", h, std::to_string(m)); }
  static int s_read(void *, char *) { return static_cast<int>(act(N, "s_read")); }
  static int s_write(void *, char *, int l, int) { return static_cast<int>(act(N, "s_write", std::to_string(l))); }
  static int s_rewrite(void *, char *, int) { return static_cast<int>(act(N, "s_rewrite")); }
  static int s_remove(const char *n) { return static_cast<int>(act(N, "s_remove", text(n))); }
  static int s_rename(const char *a, const char *b) {
    return static_cast<int>(act(N, "s_rename", text(a) + " " + text(b)));
  }
  static int s_copy(const char *a, const char *b) {
    return static_cast<int>(act(N, "s_copy", text(a) + " " + text(b)));
  }
  // Returns act's long without narrowing it, unlike the int slots, so a large scripted offset
  // arrives whole.
  static long s_seek(void *, long o, int w) {
    return act(N, "s_seek", std::to_string(o) + " " + std::to_string(w));
  }
  static int s_info(void *, int32_t, void *, long) { return static_cast<int>(act(N, "s_info")); }
  // Always null, which the trigger code takes as "no trigger program". A test that wants a trigger
  // replaces this slot in its copy of the table.
  static void *trigger_dictionary(void *) {
    act(N, "trigger_dictionary");
    return nullptr;
  }

  static FileSystemOps table() {
    // Designated initializers must follow the declaration order of FileSystemOps, and a slot left
    // out would be null rather than recorded.
    return FileSystemOps{
        .init = init, .exit = exit_, .make = make, .open = open, .close = close, .read = read,
        .next = next, .previous = previous, .start = start, .write = write, .rewrite = rewrite,
        .remove_record = remove_record, .unlock = unlock, .info = info, .sync = sync,
        .remove = remove, .rename = rename, .version = version, .abilities = abilities,
        .execute = execute, .copy = copy, .begin = begin, .commit = commit,
        .rollback = rollback, .recover = recover, .register_procedure = register_procedure,
        .init_cfg = init_cfg, .r_init = r_init, .r_exit = r_exit, .r_make = r_make,
        .r_open = r_open, .r_unlock = r_unlock, .r_close = r_close, .r_read = r_read,
        .r_next = r_next, .r_previous = r_previous, .r_start = r_start, .r_write = r_write,
        .r_delete = r_delete, .r_rewrite = r_rewrite, .r_remove = r_remove,
        .r_rename = r_rename, .r_copy = r_copy, .r_info = r_info, .s_make = s_make,
        .s_open = s_open, .s_close = s_close, .s_read = s_read, .s_write = s_write,
        .s_rewrite = s_rewrite, .s_remove = s_remove, .s_rename = s_rename, .s_copy = s_copy,
        .s_seek = s_seek, .s_info = s_info, .trigger_dictionary = trigger_dictionary};
  }
};

}  // namespace

// One log for all recorders, so the order of calls between two file systems can be checked.
// recorder() does not empty it; a test that needs a fresh log clears it through this reference.
std::vector<std::string> &call_log() {
  static std::vector<std::string> log;
  return log;
}

// A reference to the live script: a change made after recorder() takes effect from the next slot
// call.
Script &script(int n) { return g_scripts[n]; }
std::vector<std::string> &registered(int n) { return g_registered[n]; }

// Replaces the script and forgets earlier registrations, so it also resets a number used before. n
// indexes both arrays before the switch and must therefore be from 0 to below kRecorders.
FileSystemOps recorder(int n, const Script &s) {
  g_scripts[n] = s;
  g_registered[n].clear();
  // N has to be a compile-time constant, hence one case for each instantiation. Raising kRecorders
  // needs a new case here, or the added number would get the functions of recorder 3 and read that
  // script.
  switch (n) {
    case 0: return Rec<0>::table();
    case 1: return Rec<1>::table();
    case 2: return Rec<2>::table();
    default: return Rec<3>::table();
  }
}

}  // namespace fsi::testing
