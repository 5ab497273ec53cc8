// The installer's command-script interpreter: reading "comandi.ins",
// variables and their expansion, IF blocks, the command table and the
// commands that need no Windows. What needs Windows (boxes, dialogs,
// registry, processes, shortcuts) goes through the host table, which the
// installer fills with Windows calls and the native tests with their own.
#ifndef WINDOWS_INSTALLER_SCRIPT_H
#define WINDOWS_INSTALLER_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orx {

// Every command word: X(name, forms). Forms: which prefixes exist besides
// the plain word ("!" silences errors, "^" selects the variant).
#define ORX_FORM_PLAIN 0
#define ORX_FORM_BANG 1
#define ORX_FORM_CARET 2
#define ORX_COMMANDS(X)                              \
  X(IF, ORX_FORM_PLAIN)                              \
  X(IFNOT, ORX_FORM_PLAIN)                           \
  X(IFLT, ORX_FORM_PLAIN)                            \
  X(IFLE, ORX_FORM_PLAIN)                            \
  X(IFGT, ORX_FORM_PLAIN)                            \
  X(IFGE, ORX_FORM_PLAIN)                            \
  X(ENDIF, ORX_FORM_PLAIN)                           \
  X(FINE, ORX_FORM_PLAIN)                            \
  X(ERRORE, ORX_FORM_PLAIN)                          \
  X(RELOAD, ORX_FORM_PLAIN)                          \
  X(UPGRADE, ORX_FORM_PLAIN)                         \
  X(ASSEGNA, ORX_FORM_PLAIN)                         \
  X(GETENV, ORX_FORM_PLAIN)                          \
  X(LEFT, ORX_FORM_PLAIN)                            \
  X(RIGHT, ORX_FORM_PLAIN)                           \
  X(GETDRIVE, ORX_FORM_PLAIN)                        \
  X(BASENAME, ORX_FORM_PLAIN)                        \
  X(DIRNAME, ORX_FORM_PLAIN)                         \
  X(GETDATA, ORX_FORM_PLAIN)                         \
  X(GETNEXTTE, ORX_FORM_PLAIN)                       \
  X(READCNF, ORX_FORM_PLAIN)                         \
  X(READINI, ORX_FORM_PLAIN)                         \
  X(MODINI, ORX_FORM_PLAIN)                          \
  X(ECHO, ORX_FORM_BANG)                             \
  X(TITOLO, ORX_FORM_PLAIN)                          \
  X(MESSAGGIO, ORX_FORM_PLAIN)                       \
  X(FINESTRA, ORX_FORM_PLAIN)                        \
  X(DOMANDA, ORX_FORM_PLAIN)                         \
  X(CHIEDI, ORX_FORM_PLAIN)                          \
  X(CHIEDIDRIVE, ORX_FORM_PLAIN)                     \
  X(CHIEDIDIRDRIVE, ORX_FORM_PLAIN)                  \
  X(CHIEDIDIR, ORX_FORM_PLAIN)                       \
  X(CONTROLLA, ORX_FORM_PLAIN)                       \
  X(FLOPPY, ORX_FORM_PLAIN)                          \
  X(IS_LOCK, ORX_FORM_BANG)                          \
  X(BEEP, ORX_FORM_PLAIN)                            \
  X(CD, ORX_FORM_PLAIN)                              \
  X(MKDIR, ORX_FORM_BANG)                            \
  X(RMDIR, ORX_FORM_PLAIN)                           \
  X(DELTREE, ORX_FORM_BANG)                          \
  X(CANCELLA, ORX_FORM_BANG)                         \
  X(RENAME, ORX_FORM_BANG)                           \
  X(COPIA, ORX_FORM_BANG | ORX_FORM_CARET)           \
  X(COPIA32, ORX_FORM_BANG | ORX_FORM_CARET)         \
  X(XCOPY, ORX_FORM_BANG | ORX_FORM_CARET)           \
  X(UNZIP, ORX_FORM_PLAIN)                           \
  X(UN7ZIP, ORX_FORM_PLAIN)                          \
  X(SPAZIO, ORX_FORM_PLAIN)                          \
  X(UPD_PROGRESSBAR, ORX_FORM_PLAIN)                 \
  X(ISRWDRIVE, ORX_FORM_PLAIN)                       \
  X(GETREALPATH, ORX_FORM_PLAIN)                     \
  X(GETDRIVETYPE, ORX_FORM_PLAIN)                    \
  X(ESEGUI, ORX_FORM_BANG)                           \
  X(ESEGUIHIDE, ORX_FORM_PLAIN)                      \
  X(ESEGUIMIN, ORX_FORM_PLAIN)                       \
  X(EXEC, ORX_FORM_BANG)                             \
  X(CHECKADMIN, ORX_FORM_PLAIN)                      \
  X(GETMUTEX, ORX_FORM_PLAIN)                        \
  X(SENDWMSG, ORX_FORM_BANG)                         \
  X(DELAY, ORX_FORM_PLAIN)                           \
  X(LEGGIREG, ORX_FORM_BANG)                         \
  X(SCRIVIREG, ORX_FORM_BANG)                        \
  X(SCRIVIREGINT, ORX_FORM_BANG)                     \
  X(CANCELLAREG, ORX_FORM_BANG)                      \
  X(CANCELLAREGKEY, ORX_FORM_BANG)                   \
  X(GROUP, ORX_FORM_PLAIN)                           \
  X(ICON, ORX_FORM_PLAIN)                            \
  X(DELAUTOEXEC, ORX_FORM_PLAIN)                     \
  X(DELAUTOSTART, ORX_FORM_PLAIN)                    \
  X(STOPSYS, ORX_FORM_PLAIN)

enum class Cmd {
#define ORX_ENUM(name, forms) name,
  ORX_COMMANDS(ORX_ENUM)
#undef ORX_ENUM
};

// Lines and values hold up to 8191 characters.
constexpr size_t kLineMax = 8192;
constexpr const char kUnset[] = "*";

// Message-box styles and answers, with the values the installer's boxes
// use (the same as Windows'), so that the core can ask without Windows.
enum BoxStyle : unsigned {
  kBoxOk = 0,
  kBoxRetryCancel = 5,
  kBoxYesNo = 4,
  kBoxIconHand = 0x10,
  kBoxIconQuestion = 0x20,
  kBoxIconExclamation = 0x30,
  kBoxIconAsterisk = 0x40,
};
enum BoxAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerRetry = 4, kAnswerYes = 6, kAnswerNo = 7 };

// The installer's process-wide state, shared by start-up, the script and
// the dialogs.
struct InstallerState {
  bool upgrade = false;
  bool unattended = false;
  bool reload = false;
  bool debug = false;
  bool hide_system_drive = false;
  bool hide_logical_drives = false;
  int exit_code = 4;
  std::string script_copy;    // work copy of the script
  std::string settings_copy;  // work copy of "install.ini"
  std::string program_path;   // the program as started (_PGMNAME)
  uint64_t progress = 0;      // bytes written (or the child's count)
  uint32_t progress_total = 0;
  int last_percent = 0;
};

struct Script;

// What an OS command reports back to the interpreter.
enum class OsResult {
  kDone,     // carried out (or failed silently)
  kFailed,   // the command's own error (fatal or warning per the table)
  kEnd,      // the script ends without an error (a cancelled question)
  kEndFail,  // the script ends with exit code 5 and no message
};

// The host: every slot is filled. Text slots receive zero-terminated texts.
struct ScriptHost {
  void *ctx;
  // Environment variables: set (false when the environment is full) and
  // look up (false when absent).
  bool (*set_env)(void *ctx, const char *name, const char *value);
  bool (*get_env)(void *ctx, const char *name, std::string *out);
  // A profile file's key (false when absent), and its writing.
  bool (*read_profile)(void *ctx, const char *file, const char *section, const char *key, std::string *out);
  bool (*write_profile)(void *ctx, const char *file, const char *section, const char *key, const char *value);
  // A step-list line already filtered (or, unattended, the log line).
  void (*show_step)(void *ctx, const char *text);
  // A message box (unattended: the log line of its type); the answer.
  int (*box)(void *ctx, const char *caption, const char *text, unsigned style);
  // The progress bar moves to a percentage (window messages dispatched).
  void (*set_progress)(void *ctx, int percent);
  // The files (not directories) matching a pattern of "*" and "?" in the
  // order the system lists them; names without their directory.
  void (*find_files)(void *ctx, const char *pattern, std::vector<std::string> *names);
  // Commands the core leaves to the host: cmd with its prefixes and the
  // argument text after the word (expanded).
  OsResult (*os_command)(void *ctx, Script &script, Cmd cmd, bool bang, bool caret, const char *args);
};

// One run of the script.
struct Script {
  const ScriptHost &host;
  InstallerState &state;
  int line_number = 0;
  bool skip = false;
  bool stop = false;
};

// Variables: the environment, then section VARIABILI of the settings work
// copy, "*" when neither has the name.
std::string read_variable(const ScriptHost &host, const InstallerState &state, const char *name);
// Sets a variable; when the environment is full, the error of the script
// (line -1) and exit code 5.
void set_variable(const ScriptHost &host, InstallerState &state, const char *name, const char *value);

// Blank runs reduced to one, "<name>" replaced by the variable. False when
// the result does not fit in kLineMax bytes (the line must not run).
bool expand_variables(const ScriptHost &host, const InstallerState &state, const char *line, std::string *out);

// Splits at any of seps: runs of separators count as one, a leading one is
// skipped, the last of n fields takes the rest. Gives the count found.
int split_fields(const char *text, const char *seps, int n, std::string *fields);

// The error of a line: a box (unattended: a log line "HAND") with caption
// "INSTALL - ERRORE ( riga n. %d )"; a fatal one sets 5 and stops the run.
void report_script_error(Script &script, const char *text, bool fatal);

// The step list: empty texts and texts beginning with a byte below 32
// (read as signed) are ignored.
void add_step_line(const ScriptHost &host, const char *text);

// Moves the bar when the percentage of progress over total changed.
void update_progress(const ScriptHost &host, InstallerState &state);

// Runs the script work copy once (the interpreter's whole run).
void run_install_script(const ScriptHost &host, InstallerState &state);

// The copy with progress: 1 success, 0 failure.
int copy_file_with_progress(Script &script, const char *source, const char *target, bool skip_existing,
                            bool ignore_errors);
int copy_matching_files(Script &script, const char *pattern, const char *target_dir, bool skip_existing,
                        bool ignore_errors);
// Bytes copied, or -2 no memory, -3 source, -4 target, -5 read, -6 write.
int64_t copy_file_blocks(const char *source, const char *target);

// Signed 32-bit decimal as the script reads numbers: non-numeric is 0.
int32_t script_number(const char *text);

}  // namespace orx

#endif
