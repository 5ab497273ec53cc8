// CALL "ZOZOZED": scripts of the embedded S-Lang interpreter, with the
// script and file search paths, the identity a set-ID script asks for, the
// nesting limit of scripts loading scripts and the bridge's own intrinsics
// (shell-like commands, a log, calls of COBOL programs, screen calls that
// only log). The interpreter is a current S-Lang release: the adapter
// below registers the tables with its interface and connects the hook
// points the bridge relies on.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
// The library's texts as const, so that literals are names and hooks take
// const texts.
#define ENABLE_SLFUTURE_CONST 1
#include <slang.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/runtime.h"
#include "runtime/internal/command.h"
#include "runtime/internal/services.h"

// Only quit_shell leaves the library: a CALL of a program with one of the
// other names must not reach them as C functions.
extern "C" {
// Runs a script with its arguments from one command line and returns the outcome as a number. The
// line is split into words, the script is located and the process takes on the identity it asks
// for; then the interpreter is started, the intrinsic tables are added and the text is run.
// Intrinsics reach back into the functions declared here, which share the search paths, the file
// table and the error and quit state. That state is global, so runs must not overlap.
int ZOZOZED(const char *command_line);
int Main_Zozozed(int count, char **vector);
void ScriviLog(const char *name, const char *text);
FILE *Apri(const char *path, const char *mode, const char *list);
FILE *TryOpen(const char *directory, const char *name, const char *mode);
int Pre_SLang_load_file(const char *path);
int SetUid(const char *path);
void Chown_Start(const char *path);
int Mfputs(const char *text, FILE *stream);
void SS_Error(const char *name, int code);
int Call_Cobol(const char *name);
int unx_system(const char *command);
int cmd_wrapper(const char *command);
int cpfile(const char *source, const char *target);
int dir2file(const char *directory, const char *file);
COBEXEC_API void quit_shell(int status);
int init_SScobol(void);
int init_SSsys(void);
int init_SSscreen(void);
int init_SSfile(void);
}

namespace {

// Counts the script name and its arguments, not the program name put in front.
constexpr int kMaxWords = 9;
constexpr int kMaxCall = 10;
// A marker used inside the bridge: run_text returns it after quit, and Main_Zozozed replaces it
// with the script's exit code.
constexpr int kQuitCode = -100;
// Slots 0 to 2 are the standard streams, which leaves 27 for files a script opens.
constexpr int kFileSlots = 30;

// Where scripts and data files are searched. Main_Zozozed sets both from the environment at the
// start, scripts may change them, and both return to "." at the end.
std::string g_spath = ".", g_fpath = ".";
// The user and group before a set-ID script changed them; Chown_Start gives new files to these.
uid_t g_real_uid;
gid_t g_real_gid;
// The number of script loads now nested in one another through Pre_SLang_load_file.
int g_depth;
int g_sc_argc;
int g_error;      // the old numeric error code of the run
int g_exit_code;  // quit's
// Set by the script's quit. It silences the error report of the unwinding and makes run_text
// return kQuitCode.
bool g_quitting;

// A descriptor of -1 marks a free slot. mode is 1 for reading, 2 for writing and 3 for both.
struct FileSlot {
  int descriptor;
  int mode;
  FILE *stream;
};
FileSlot g_files[kFileSlots];

// The old numeric codes of the current release's error kinds.
int old_error_code(int e) {
  // The tests run from top to bottom and the first match decides. An error that matches none of
  // them gives 1.
  if (e == 0) return 0;
  if (SLerr_exception_eqs(e, SL_UndefinedName_Error)) return 3;
  if (SLerr_exception_eqs(e, SL_Syntax_Error) || SLerr_exception_eqs(e, SL_Parse_Error)) return 4;
  if (SLerr_exception_eqs(e, SL_DuplicateDefinition_Error)) return 5;
  if (SLerr_exception_eqs(e, SL_TypeMismatch_Error)) return 6;
  if (SLerr_exception_eqs(e, SL_ReadOnly_Error)) return 7;
  if (SLerr_exception_eqs(e, SL_DivideByZero_Error)) return 8;
  if (SLerr_exception_eqs(e, SL_StackOverflow_Error)) return -1;
  if (SLerr_exception_eqs(e, SL_StackUnderflow_Error)) return -2;
  if (SLerr_exception_eqs(e, SL_Malloc_Error)) return -5;
  return 1;
}

// Both separators count and empty parts are dropped: "a;;b:" gives a and b.
std::vector<std::string> split_list(const std::string &list) {
  std::vector<std::string> dirs;
  std::string d;
  for (const char c : list) {
    if (c == ';' || c == ':') {
      if (!d.empty()) dirs.push_back(d);
      d.clear();
    } else {
      d += c;
    }
  }
  if (!d.empty()) dirs.push_back(d);
  return dirs;
}

bool regular_file(const std::string &path) {
  struct stat st;
  // True for whatever exists and is not a directory, devices and pipes included. Links are
  // followed.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The first of the name, its lower-case and its upper-case form that
// exists in the directory; empty when none.
std::string find_in(const std::string &directory, const std::string &name) {
  std::string lower = name, upper = name;
  for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // "Foo.sl" is tried as "Foo.sl", "foo.sl" and "FOO.SL". Forms that equal an earlier one are left
  // out, so "123" is looked up once.
  std::vector<std::string> names = {name};
  if (lower != name) names.push_back(lower);
  if (upper != name && upper != lower) names.push_back(upper);
  for (const std::string &n : names) {
    const std::string path = directory + "/" + n;
    if (regular_file(path)) return path;
  }
  return std::string();
}

// Where Apri would open path for reading along list; empty when nowhere.
std::string find_along(const char *path, const char *list) {
  if (!path || !*path) return std::string();
  // A path with a slash names its own directory and the list is ignored. For "/x" the part before
  // the slash is empty and stands for the root.
  if (const char *slash = strrchr(path, '/')) {
    const std::string directory(path, static_cast<size_t>(slash - path));
    return find_in(directory.empty() ? std::string("/") : directory, slash + 1);
  }
  // No list, an empty one and "." all mean the current directory. A list made only of separators
  // names no directory, so nothing is found.
  if (!list || !*list || strcmp(list, ".") == 0) return find_in(".", path);
  for (const std::string &d : split_list(list))
    if (std::string found = find_in(d, path); !found.empty()) return found;
  return std::string();
}

// Console output of the interpreter, its error reports included.
void console_error(const char *text) {
  // quit ends a script by raising an error, which must not show up as one.
  if (g_quitting) return;
  Mfputs(text, stderr);
}
void console_message(const char *format, va_list ap) {
  char text[2048];
  vsnprintf(text, sizeof text, format, ap);
  Mfputs(text, stdout);
}

bool g_started;
int start_interpreter() {
  if (g_started) return 0;
  // The hooks are set before the interpreter is initialised, so that messages from that step also
  // reach the bridge. After a failure g_started stays false and the next run tries again.
  SLang_Error_Hook = console_error;
  SLang_VMessage_Hook = console_message;
  SLang_Dump_Routine = console_error;
  if (SLang_init_slang() == -1) return -1;
  g_started = true;
  return 0;
}

// Runs text as a script; the old numeric code of its outcome.
int run_text(int (*load)(const char *), const char *what) {
  // Removes an error left from before, which would otherwise be taken for the outcome of this run.
  SLang_set_error(0);
  load(what);
  // The error must be read before the restart below clears it.
  int code = old_error_code(SLang_get_error());
  // quit raises a break error, which would translate to 1; the marker takes its place.
  if (g_quitting) code = kQuitCode;
  if (SLang_get_error()) {
    // Resets the interpreter after the failure, so that the next script in the same process can
    // run.
    SLang_restart(1);
    SLang_set_error(0);
  }
  return code;
}

std::string read_stream(FILE *f) {
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

// ---- ssCobol ----
int sl_call_cobol(char *name) { return Call_Cobol(name); }

// ---- ssSys ----
int sl_system(char *command) { return unx_system(command); }
void sl_sleep(int *seconds) {
  // Intrinsics receive integers by address. Zero and negative values return at once.
  if (*seconds > 0) sleep(static_cast<unsigned>(*seconds));
}
void sl_quit(int *code) {
  g_exit_code = *code;
  g_quitting = true;
  // Unwinds the script; the run's result is the exit code.
  SLang_set_error(SL_UserBreak_Error);
}
int sl_cd(char *dir) { return chdir(dir) == 0 ? 0 : -1; }
char *sl_pwd() {
  // Static, because the pointer must outlive the call; the next call overwrites the text. Paths of
  // up to 512 characters fit, and a longer one raises an error and gives an empty text.
  static char dir[513];
  if (!getcwd(dir, sizeof dir)) {
    SS_Error("pwd", -5);
    dir[0] = '\0';
  }
  return dir;
}
int sl_md(char *dir) { return mkdir(dir, 0777) == 0 ? 0 : -1; }
std::string default_tmp() {
  const char *t = getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}
// A new file the script owns, never a name another user could plant first.
char *sl_tmpname(char *dir) {
  static char name[1024];
  // No directory, an empty one or one that begins with "*" selects the default.
  const std::string d = !dir || !*dir || dir[0] == '*' ? default_tmp() : std::string(dir);
  snprintf(name, sizeof name, "%s/f_XXXXXX", d.c_str());
  // mkstemp replaces the X characters and creates the file, so the name returned already exists on
  // disk. The descriptor is closed below, and the script opens the file by its name.
  const int fd = mkstemp(name);
  if (fd < 0) {
    name[0] = '\0';
  } else {
    fchmod(fd, 0600);
    close(fd);
  }
  return name;
}
// Only builds a name and does not create the directory. The 8 bytes become 16 hexadecimal digits
// after "d_".
char *sl_tmpdir() {
  static char name[1024];
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const unsigned long t = static_cast<unsigned long>(time(nullptr)) ^ static_cast<unsigned long>(getpid());
    memcpy(random, &t, sizeof t < sizeof random ? sizeof t : sizeof random);
  }
  std::string suffix;
  for (const unsigned char b : random) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", b);
    suffix += hex;
  }
  snprintf(name, sizeof name, "%s/d_%s", default_tmp().c_str(), suffix.c_str());
  return name;
}
int sl_rmdir(char *dir) { return rmdir(dir) == 0 ? 0 : -1; }
int sl_rmfile(char *file) { return unlink(file) == 0 ? 0 : -1; }
int sl_cpfile(char *source, char *target) { return cpfile(source, target); }
int sl_dir2file(char *dir, char *file) { return dir2file(dir, file); }
char *sl_time() {
  static char text[64];
  const time_t now = time(nullptr);
  // The text ends with a line break, as ctime_r always writes one.
  ctime_r(&now, text);
  return text;
}
char *sl_strtime(char *format) {
  static char text[128];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // On a result of 0 the contents of the buffer are undefined, so the text is made empty.
  if (strftime(text, sizeof text, format, &local) == 0) text[0] = '\0';
  return text;
}
void sl_setfpath(char *list) { g_fpath = list; }
void sl_setspath(char *list) { g_spath = list; }
// Points into g_fpath itself, so the pointer holds only until the path is next changed.
char *sl_getfpath() { return const_cast<char *>(g_fpath.c_str()); }
char *sl_getspath() { return const_cast<char *>(g_spath.c_str()); }
int sl_putenv(char *text) {
  char *copy = strdup(text);
  if (!copy) return 1;
  putenv(copy);  // the environment keeps the copy
  return 0;
}
void sl_echo(char *text, char *mode, char *file) {
  // A mode that begins with ">>" appends; any other replaces the file. No line break is added to
  // the text.
  FILE *f = fopen(file, strncmp(mode, ">>", 2) == 0 ? "a" : "w");
  if (!f) return;
  fputs(text, f);
  fclose(f);
}
// A directory counts as not existing here, as regular_file turns it down.
int sl_exist(char *path) { return regular_file(path) ? 1 : 0; }
int sl_getuid() { return static_cast<int>(getuid()); }
int sl_getpid() { return static_cast<int>(getpid()); }

// ---- ssScreen: no screen is touched, each call writes one log line ----
void sl_beep() { ScriviLog("beep", "-"); }
void sl_show() { ScriviLog("Show_Screen", "-"); }
void sl_hide() { ScriviLog("Hide_Screen", "-"); }
// Any flag other than 1 is logged as 0.
void sl_disable(int *flag) { ScriviLog("Disable_Screen", *flag == 1 ? "1" : "0"); }
void sl_print(char *text) { ScriviLog("print", text); }
// The answer of the input calls, which do not wait for a user. It is an array and not a literal
// because the tables need a pointer to writable characters.
char *one_space() {
  static char space[] = " ";
  return space;
}
char *sl_accept(char *text) {
  ScriviLog("accept", text);
  return one_space();
}
char *sl_dialogaccept(char *text) {
  ScriviLog("dialogaccept", text);
  return one_space();
}
char *sl_timeaccept(char *first, int *) {
  ScriviLog("timeaccept", first);
  return one_space();
}
void sl_cls() { ScriviLog("cls", "-"); }
void sl_gotoxy(int *, int *) { ScriviLog("gotoxy", "-"); }
void sl_cls_eol() { ScriviLog("cls_eol", "-"); }
int sl_read_char() {
  ScriviLog("read_char", "-");
  // Reports that no character is there, as sl_chk_char does.
  return -1;
}
char *sl_read_line(char *text) {
  ScriviLog("read_line", text);
  return one_space();
}
int sl_chk_char() {
  ScriviLog("chk_char", "-");
  return -1;
}
void sl_byetty() { ScriviLog("byetty", "-"); }

// ---- ssFile: the file table ----
FileSlot *slot(int n) {
  // Turns a script's number into an open slot, or null for a number out of range or a closed file.
  // The file intrinsics call it before they touch a stream.
  return n >= 0 && n < kFileSlots && g_files[n].descriptor >= 0 && g_files[n].stream ? &g_files[n] : nullptr;
}
int sl_fopen(char *path, char *mode) {
  // The lowest free number is used, starting behind the standard streams. If the file cannot be
  // opened, the slot stays free.
  for (int n = 3; n < kFileSlots; ++n) {
    if (g_files[n].descriptor >= 0) continue;
    FILE *f = Apri(path, mode, g_fpath.c_str());
    if (!f) return -1;
    // "r" gives 1, "w" and "a" give 2, and any mode with a plus sign gives 3.
    g_files[n] = {fileno(f), mode[0] == 'r' ? (strchr(mode, '+') ? 3 : 1) : (strchr(mode, '+') ? 3 : 2), f};
    return n;
  }
  return -1;
}
int sl_fclose(int *n) {
  FileSlot *s = slot(*n);
  // Scripts cannot close the standard streams. For other files the slot is freed even when fclose
  // reports an error, since the stream is gone either way.
  if (!s || *n < 3) return -1;
  const int r = fclose(s->stream);
  *s = {-1, 0, nullptr};
  return r == 0 ? 0 : -1;
}
int sl_fputs(char *text, int *n) {
  FileSlot *s = slot(*n);
  return s && fputs(text, s->stream) >= 0 ? static_cast<int>(strlen(text)) : -1;
}
// The line is pushed, then its length is the result; -1 (nothing pushed)
// at the end.
int sl_fgets(int *n) {
  FileSlot *s = slot(*n);
  char line[4096];
  // At most 4095 characters are read at once, so a longer line arrives in several calls. Only the
  // last part then holds the line break.
  if (!s || !fgets(line, sizeof line, s->stream)) return -1;
  SLang_push_string(line);
  return static_cast<int>(strlen(line));
}
int sl_fflush(int *n) {
  FileSlot *s = slot(*n);
  return s && fflush(s->stream) == 0 ? 0 : -1;
}
int sl_ftell(int *n) {
  FileSlot *s = slot(*n);
  return s ? static_cast<int>(ftell(s->stream)) : -1;
}
int sl_fseek(int *n, int *offset, int *whence) {
  FileSlot *s = slot(*n);
  return s && fseek(s->stream, *offset, *whence) == 0 ? 0 : -1;
}
// fread(slot, size, count): the bytes read are pushed as a text, then the
// count of items read is the result.
int sl_fread(int *n, int *size, int *count) {
  FileSlot *s = slot(*n);
  // One read is limited to 2^24 bytes. The product is formed as a long, so two large int values
  // cannot overflow before the comparison.
  if (!s || *size <= 0 || *count <= 0 || static_cast<long>(*size) * *count > (1L << 24)) return -1;
  std::string buffer(static_cast<size_t>(*size) * static_cast<size_t>(*count), '\0');
  const size_t got = fread(buffer.data(), static_cast<size_t>(*size), static_cast<size_t>(*count), s->stream);
  // Keeps whole items only: with size 4, count 3 and 10 bytes left, fread reports 2 items and the
  // buffer is cut to 8 bytes.
  buffer.resize(got * static_cast<size_t>(*size));
  SLang_push_string(buffer.c_str());
  return static_cast<int>(got);
}
// fwrite(text, size, count, slot): items written.
int sl_fwrite(char *text, int *size, int *count, int *n) {
  FileSlot *s = slot(*n);
  if (!s || *size <= 0 || *count < 0) return -1;
  const size_t want = static_cast<size_t>(*size) * static_cast<size_t>(*count);
  // Keeps fwrite from reading past the end of the text: "abcd" with size 2 and count 3 asks for 6
  // bytes and gives -1.
  if (want > strlen(text)) return -1;
  return static_cast<int>(fwrite(text, static_cast<size_t>(*size), static_cast<size_t>(*count), s->stream));
}
// Slot numbers that scripts see as stdin, stdout and stderr.
int g_stdin = 0, g_stdout = 1, g_stderr = 2;

// The basic intrinsic `call` of the old release: load another script.
int sl_call(char *path) { return Pre_SLang_load_file(path); }

// Short names for the type arguments of the tables. They are removed right after the last table,
// because such short macros would alter later code.
#define S SLANG_STRING_TYPE
#define I SLANG_INT_TYPE
#define V SLANG_VOID_TYPE
SLang_Intrin_Fun_Type kCobol[] = {MAKE_INTRINSIC_S("call_cobol", sl_call_cobol, I), SLANG_END_INTRIN_FUN_TABLE};
// The letters at the end of each macro name give the argument types and the last argument gives
// the result type; both must match the C function, as the interpreter calls it through a plain
// pointer.
SLang_Intrin_Fun_Type kSys[] = {
    MAKE_INTRINSIC_S("system", sl_system, I),     MAKE_INTRINSIC_S("system32", sl_system, I),
    MAKE_INTRINSIC_I("sleep", sl_sleep, V),       MAKE_INTRINSIC_I("quit", sl_quit, V),
    MAKE_INTRINSIC_S("cd", sl_cd, I),             MAKE_INTRINSIC_0("pwd", sl_pwd, S),
    MAKE_INTRINSIC_S("md", sl_md, I),             MAKE_INTRINSIC_S("tmpname", sl_tmpname, S),
    MAKE_INTRINSIC_0("tmpdir", sl_tmpdir, S),     MAKE_INTRINSIC_S("rmdir", sl_rmdir, I),
    MAKE_INTRINSIC_S("rmfile", sl_rmfile, I),     MAKE_INTRINSIC_SS("cpfile", sl_cpfile, I),
    MAKE_INTRINSIC_SS("dir2file", sl_dir2file, I), MAKE_INTRINSIC_0("time", sl_time, S),
    MAKE_INTRINSIC_S("strtime", sl_strtime, S),   MAKE_INTRINSIC_S("SetFpath", sl_setfpath, V),
    MAKE_INTRINSIC_S("SetSpath", sl_setspath, V), MAKE_INTRINSIC_0("GetFpath", sl_getfpath, S),
    MAKE_INTRINSIC_0("GetSpath", sl_getspath, S), MAKE_INTRINSIC_S("putenv", sl_putenv, I),
    MAKE_INTRINSIC_SSS("echo", sl_echo, V),       MAKE_INTRINSIC_S("exist", sl_exist, I),
    MAKE_INTRINSIC_0("getuid", sl_getuid, I),     MAKE_INTRINSIC_0("getpid", sl_getpid, I),
    MAKE_INTRINSIC_S("call", sl_call, I),         SLANG_END_INTRIN_FUN_TABLE};
SLang_Intrin_Fun_Type kScreen[] = {
    MAKE_INTRINSIC_0("beep", sl_beep, V),
    MAKE_INTRINSIC_0("Show_Screen", sl_show, V),
    MAKE_INTRINSIC_0("Hide_Screen", sl_hide, V),
    MAKE_INTRINSIC_I("Disable_Screen", sl_disable, V),
    MAKE_INTRINSIC_S("print", sl_print, V),
    MAKE_INTRINSIC_S("accept", sl_accept, S),
    MAKE_INTRINSIC_S("dialogaccept", sl_dialogaccept, S),
    MAKE_INTRINSIC_SI("timeaccept", sl_timeaccept, S),
    MAKE_INTRINSIC_0("cls", sl_cls, V),
    MAKE_INTRINSIC_II("gotoxy", sl_gotoxy, V),
    MAKE_INTRINSIC_0("cls_eol", sl_cls_eol, V),
    MAKE_INTRINSIC_0("read_char", sl_read_char, I),
    MAKE_INTRINSIC_S("read_line", sl_read_line, S),
    MAKE_INTRINSIC_0("chk_char", sl_chk_char, I),
    MAKE_INTRINSIC_0("byetty", sl_byetty, V),
    SLANG_END_INTRIN_FUN_TABLE};
SLang_Intrin_Fun_Type kFile[] = {
    MAKE_INTRINSIC_III("fread", sl_fread, I),
    MAKE_INTRINSIC_4("fwrite", sl_fwrite, I, S, I, I, I),
    MAKE_INTRINSIC_III("fseek", sl_fseek, I),
    MAKE_INTRINSIC_I("ftell", sl_ftell, I),
    MAKE_INTRINSIC_SS("fopen", sl_fopen, I),
    MAKE_INTRINSIC_I("fclose", sl_fclose, I),
    MAKE_INTRINSIC_I("fgets", sl_fgets, I),
    MAKE_INTRINSIC_I("fflush", sl_fflush, I),
    MAKE_INTRINSIC_SI("fputs", sl_fputs, I),
    SLANG_END_INTRIN_FUN_TABLE};
// The last number of an entry makes the variable read-only for scripts, so only _sc_argc can be
// assigned.
SLang_Intrin_Var_Type kFileVars[] = {
    MAKE_VARIABLE("stdin", &g_stdin, I, 1), MAKE_VARIABLE("stdout", &g_stdout, I, 1),
    MAKE_VARIABLE("stderr", &g_stderr, I, 1), MAKE_VARIABLE("_sc_argc", &g_sc_argc, I, 0),
    SLANG_END_INTRIN_VAR_TABLE};
#undef S
#undef I
#undef V

// A table can be added once per process: later runs find it there.
int add_once(bool *done, SLang_Intrin_Fun_Type *table, const char *name, SLang_Intrin_Var_Type *vars = nullptr) {
  // Returns 1 for success and 0 for failure, unlike the library, which reports -1. The flag is set
  // only after both tables are in, so a failure is not mistaken for a finished registration.
  if (*done) return 1;
  if (SLadd_intrin_fun_table(table, name) == -1) return 0;
  if (vars && SLadd_intrin_var_table(vars, nullptr) == -1) return 0;
  *done = true;
  return 1;
}
bool g_cobol_added, g_sys_added, g_screen_added, g_file_added;

}  // namespace

extern "C" {

void ScriviLog(const char *name, const char *text) {
  // Without SC_LOG nothing is written. The file is opened and closed for each line, so every entry
  // is on disk even if the process ends abruptly, and a changed variable takes effect at once.
  const char *log = getenv("SC_LOG");
  if (!log || !*log) return;
  FILE *f = fopen(log, "a");
  if (!f) return;
  fprintf(f, "%s:%s\n", name ? name : "", text ? text : "");
  fclose(f);
}

int Mfputs(const char *text, FILE *stream) {
  // Text for the console goes to the log instead, which keeps the interpreter off the COBOL
  // program's screen. Other streams are written and flushed at once.
  if (stream == stdout || stream == stderr) {
    ScriviLog("Mfputs", text);
    return 0;
  }
  const int r = fputs(text, stream);
  fflush(stream);
  return r;
}

void SS_Error(const char *name, int code) {
  ScriviLog("beep", "-");
  // Main_Zozozed falls back on this code when the run itself ends with 0.
  g_error = code;
  // Code -5 raises the memory error, which old_error_code turns back into -5. Other codes raise an
  // application error, which comes out as 1.
  if (code == -5)
    SLang_verror(SL_Malloc_Error, "ZOzozed: Malloc Error.");
  else
    SLang_verror(SL_Application_Error, "ZOzozed Error: %s", name ? name : "");
}

void Chown_Start(const char *path) {
  if (path && chown(path, g_real_uid, g_real_gid) != 0) {
    // Files made by the process already belong to it when nothing changed.
  }
}

FILE *TryOpen(const char *directory, const char *name, const char *mode) {
  // A null name becomes empty; the path then names the directory itself, which find_in does not
  // accept.
  const std::string found = find_in(directory ? directory : ".", name ? name : "");
  return found.empty() ? nullptr : fopen(found.c_str(), mode);
}

FILE *Apri(const char *path, const char *mode, const char *list) {
  if (!path || !mode) return nullptr;
  // Only modes that begin with "r" search the list, "r+" included. Other modes may create the
  // file, so the path is used as given and the file is handed to the real user.
  if (mode[0] != 'r') {
    FILE *f = fopen(path, mode);
    if (f) Chown_Start(path);
    return f;
  }
  const std::string found = find_along(path, list);
  return found.empty() ? nullptr : fopen(found.c_str(), mode);
}

int Pre_SLang_load_file(const char *path) {
  // Uses the path as it stands now, so a script's SetSpath affects the loads after it. A script
  // that is not found gives 0 and nothing is loaded.
  const std::string found = find_along(path, g_spath.c_str());
  if (found.empty()) return 0;
  // Main_Zozozed's own script is not counted, so ten loads may be nested and the eleventh is
  // refused. The refusal must also undo its count.
  if (++g_depth > kMaxCall) {
    printf("Pre_SLang_load_file: ncall > LANG_MAX_CALL\n");
    fflush(stdout);
    --g_depth;
    return 0;
  }
  const int r = SLang_load_file(found.c_str());
  --g_depth;
  return r;
}

// The identity the script asks for, decided from the very file that is
// then run; its text comes back in *text. 0 when the script may run.
int identity_and_text(const char *path, std::string *text, bool *found) {
  // Recorded before any change below, since setuid can replace the real user as well.
  g_real_uid = getuid();
  g_real_gid = getgid();
  *found = false;
  const std::string where = find_along(path, g_spath.c_str());
  // Not an error here: found stays false and the caller loads the script by name to get a report.
  if (where.empty()) return 0;
  // The mode bits and the text are both taken from this one descriptor, so replacing the file
  // under its name in between has no effect.
  const int fd = open(where.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  FILE *f = fstat(fd, &st) == 0 ? fdopen(fd, "r") : nullptr;
  if (!f) {
    close(fd);
    return 0;
  }
  *found = true;
  const bool set_id = (st.st_mode & (S_ISUID | S_ISGID)) != 0;
  // A set-ID script that others may change would lend its identity to them.
  if (set_id && (st.st_mode & (S_IWGRP | S_IWOTH))) {
    fclose(f);
    return -1;
  }
  // Without a set-ID bit the wanted identity is the real one, so a process whose effective user or
  // group differs goes back to it.
  const gid_t gid = (st.st_mode & S_ISGID) ? st.st_gid : g_real_gid;
  const uid_t uid = (st.st_mode & S_ISUID) ? st.st_uid : g_real_uid;
  // The group is changed before the user, because after giving up the user's rights the process
  // may no longer be allowed to change its group.
  if ((gid != getegid() && setgid(gid) != 0) || (uid != geteuid() && setuid(uid) != 0)) {
    fclose(f);
    return -1;
  }
  *text = read_stream(f);
  fclose(f);
  return 0;
}

int SetUid(const char *path) {
  std::string text;
  bool found;
  // Takes on the identity and drops the text. The change to the process remains after the return.
  return identity_and_text(path, &text, &found);
}

int init_SScobol(void) { return add_once(&g_cobol_added, kCobol, "ssCobol"); }
int init_SSsys(void) { return add_once(&g_sys_added, kSys, "ssSys"); }
int init_SSscreen(void) { return add_once(&g_screen_added, kScreen, "ssScreen"); }
int init_SSfile(void) {
  // The standard slots are set on every run. The others are cleared only until the table has been
  // added, so files left open by an earlier script keep their numbers.
  g_files[0] = {0, 1, stdin};
  g_files[1] = {1, 2, stdout};
  g_files[2] = {2, 3, stderr};
  for (int n = 3; n < kFileSlots; ++n)
    if (!g_file_added) g_files[n] = {-1, 0, nullptr};
  return add_once(&g_file_added, kFile, "ssFile", kFileVars);
}

int Main_Zozozed(int count, char **vector) {
  // The first entry is the program name, so fewer than two means that no script was given.
  if (count < 2) return 13;
  const char *sspath = getenv("SSPATH"), *sfpath = getenv("SFPATH");
  g_spath = sspath && *sspath ? sspath : ".";
  g_fpath = sfpath && *sfpath ? sfpath : ".";
  // Leftovers of an earlier run would otherwise decide this one's result.
  g_error = 0;
  g_exit_code = 0;
  g_quitting = false;
  std::string text;
  bool found = false;
  int code;
  // The identity is settled before the interpreter starts, so a refused script causes no other
  // work.
  if (identity_and_text(vector[1], &text, &found) != 0) {
    code = 1;  // the script is not loaded
  } else if (start_interpreter() != 0 || !init_SScobol() || !init_SSfile() || !init_SSscreen() || !init_SSsys()) {
    SS_Error("main", -4);
    code = -4;
  } else {
    // The script name counts, the program name does not.
    g_sc_argc = count - 1;
    // Pushed from the last to the first, so the script name ends on top. For "a.sl x y" the order
    // is y, x, a.sl, _sc_argc is 3 and the first value popped is "a.sl".
    for (int k = count - 1; k >= 1; --k) SLang_push_string(vector[k]);
    // A script that cannot be found is loaded by name, so that the
    // interpreter reports it.
    code = found ? run_text(SLang_load_string, text.c_str()) : run_text(SLang_load_file, vector[1]);
    if (code == 0 && g_error) code = g_error;
  }
  g_spath = std::string(1, '.');
  g_fpath = std::string(1, '.');
  // After quit(0) this gives 0, like a script that simply ran to its end.
  return code == kQuitCode ? g_exit_code : code;
}

int ZOZOZED(const char *command_line) {
  if (!command_line) {
    printf("ZOZOZED: errore args == NULL\n");
    return -1;
  }
  if (strlen(command_line) < 1) {
    printf("ZOZOZED: errore strlen(args) < 1\n");
    return -2;
  }
  // strtok_r writes zeros into the text it splits, so it works on a copy. The words point into
  // that copy, which is why it is freed only after the run.
  char *copy = strdup(command_line);
  if (!copy) {
    printf("ZOZOZED: errore buf_argv == NULL\n");
    return -3;
  }
  std::vector<char *> argv = {const_cast<char *>("ZOZOZED")};
  // Several blanks in a row count as one and quotes have no meaning. Words after the ninth are
  // dropped; a line of blanks gives no word and ends as 13 in Main_Zozozed.
  for (char *save = nullptr, *w = strtok_r(copy, " ", &save); w && argv.size() <= kMaxWords;
       w = strtok_r(nullptr, " ", &save))
    argv.push_back(w);
  const int r = Main_Zozozed(static_cast<int>(argv.size()), argv.data());
  free(copy);
  return r;
}

// Calls the COBOL program through the embedding interface, then cancels it
// so that its next call starts afresh; the call's result.
static int call_and_cancel(const char *name, ArgumentDescriptor *params, int count) {
  zak_cobol_info info{};
  info.a_cobol_info_size = sizeof info;
  info.pgm_name = name;
  info.num_params = count;
  info.params = params;
  const int r = zak_cobol(&info);
  zak_cancel(name);
  return r;
}

int Call_Cobol(const char *name) { return call_and_cancel(name, nullptr, 0); }

int cmd_wrapper(const char *command) {
  if (!command || !*command) return Asystem(command ? command : "");
  // Commands that begin with "sysmsg", in any case, go to the COBOL program SYSMSG; all others are
  // logged and run by the system.
  if (strncasecmp(command, "sysmsg", 6) != 0) {
    ScriviLog("system/system32", command);
    return Asystem(command);
  }
  const char *blank = strchr(command, ' ');
  // Without a blank there is no message to pass; the log gets a line and the result is still 0.
  if (!blank) {
    ScriviLog("system/system32", "ERRORE sintassi !");
    return 0;
  }
  char text[1024] = {};
  // The copy starts at the blank itself, so "sysmsg hello" passes " hello". The program receives
  // the whole area of 1024 bytes, zeros after the text.
  snprintf(text, sizeof text, "%s", blank);
  ArgumentDescriptor param{};
  param.a_address = reinterpret_cast<unsigned char *>(text);
  param.a_size = sizeof text;
  param.a_type = 16;
  call_and_cancel("SYSMSG", &param, 1);
  return 0;
}

int unx_system(const char *command) { return cmd_wrapper(command); }

int cpfile(const char *source, const char *target) {
  // Opening the target empties it, which would destroy the source if both were the same file. Only
  // the names are compared.
  if (strcmp(source, target) == 0) return 4;
  std::vector<char> buffer;
  try {
    buffer.resize(8092);
  } catch (...) {
    SS_Error("cpfile", -5);
    return 5;
  }
  const int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  const int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    close(in);
    return 2;
  }
  // Results are 1 for a source and 2 for a target that cannot be opened, 3 for a failed read, 4
  // for an incomplete write or equal names, and 5 for no memory.
  int result = 0;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      result = 3;
      break;
    }
    if (write(out, buffer.data(), static_cast<size_t>(n)) != n) {
      result = 4;
      break;
    }
  }
  close(in);
  close(out);
  return result;
}

int dir2file(const char *directory, const char *file) {
  const pid_t pid = fork();
  if (pid < 0) {
    SS_Error("dir2file", -5);
    return 1;
  }
  if (pid == 0) {
    // The child makes the file its standard output and then becomes ls, so the listing is written
    // without a shell between them.
    const int out = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // _exit ends the child without running the parent's exit handlers or writing its buffered
    // output a second time.
    if (out < 0) _exit(127);
    dup2(out, 1);
    close(out);
    execlp("ls", "ls", directory, static_cast<char *>(nullptr));
    _exit(127);
  }
  int status;
  // A signal can interrupt the wait, which is then repeated. The result is 0 once the child has
  // ended, whatever its own status was.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

// Ends the whole process, COBOL program included, while a script's quit ends only that script.
COBEXEC_API void quit_shell(int status) { exit(status); }

}  // extern "C"
