// The command-script interpreter: the reading of lines, variables and
// their expansion, IF blocks, the command table and the commands that need
// no Windows; the rest goes to the host's os_command slot.
#include "windows/installer/script.h"

#include "windows/installer/archive.h"

#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/nocase.h"
#include "windows/tavkit/internal/tkos.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

namespace orx {

namespace {

namespace fs = std::filesystem;

// Runs a command script line by line against a table of host callbacks. run_install_script reads a
// line, expands its variables, looks its first word up in kCommands and hands the rest to
// run_command, which does the work here or passes it to os_command. Failures come back as values,
// and the main loop decides whether to report them. The skip and stop flags in Script steer that
// loop, while InstallerState carries progress and the exit code out to the caller. Variables live
// in the host's environment, so one command's result reaches later lines through expansion.
struct CommandInfo {
  const char *word;
  Cmd cmd;
  unsigned forms;
};

// Built from the same list as the Cmd enum, so a word added to ORX_COMMANDS appears in both;
// without a case in run_command it goes to os_command.
const CommandInfo kCommands[] = {
#define ORX_ROW(name, forms) {#name, Cmd::name, forms},
    ORX_COMMANDS(ORX_ROW)
#undef ORX_ROW
};

// The command of a word with its prefixes ("!", "^", "!^"); null when the
// word, or that form of it, does not exist.
const CommandInfo *find_command(const std::string &word, bool *bang, bool *caret) {
  const char *w = word.c_str();
  *bang = *w == '!';
  // The order of the prefixes is fixed: "!^COPIA" is found, but "^!COPIA" leaves "!COPIA" to be
  // looked up and finds nothing.
  if (*bang) ++w;
  *caret = *w == '^';
  if (*caret) ++w;
  for (const CommandInfo &c : kCommands) {
    if (std::strcmp(c.word, w) != 0) continue;
    // A prefix the command does not list makes the word unknown, so "!CD" ends the run as a syntax
    // error instead of running as plain CD.
    if (*bang && !(c.forms & ORX_FORM_BANG)) return nullptr;
    if (*caret && !(c.forms & ORX_FORM_CARET)) return nullptr;
    return &c;
  }
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Arguments separated by blanks: the first n-1 end at the next blank, the
// last takes the rest. False when one is missing.
bool blank_args(const char *args, int n, std::string *out) {
  // With n = 2, "EXIST C:\My Dir" gives "EXIST" and "C:\My Dir": only the last argument can hold
  // blanks. Tabs do not separate.
  const char *p = args;
  for (int i = 0; i < n; ++i) {
    while (i < n && *p == ' ') ++p;
    if (*p == '\0') return false;
    if (i == n - 1) {
      out[i] = p;
      return true;
    }
    const char *e = std::strchr(p, ' ');
    if (e == nullptr) return false;
    out[i].assign(p, static_cast<size_t>(e - p));
    p = e + 1;
  }
  return true;
}

// Demands all n fields. Since runs of separators count as one, an empty middle field is lost:
// "a||c" yields two fields and fails for n = 3.
bool split_n(const char *args, const char *seps, int n, std::string *out) { return split_fields(args, seps, n, out) == n; }

std::string line_error_caption(int line) {
  char caption[64];
  std::snprintf(caption, sizeof caption, "INSTALL - ERRORE ( riga n. %d )", line);
  return caption;
}

// Publishes the running byte count, so that later script lines can read it as <_BYTE_WRITE>.
void set_byte_write(Script &s) {
  char n[32];
  std::snprintf(n, sizeof n, "%llu", static_cast<unsigned long long>(s.state.progress));
  set_variable(s.host, s.state, "_BYTE_WRITE", n);
}

bool path_exists(const char *path) {
  std::error_code ec;
  // The error_code overload keeps a file system error from throwing; such a path reads as absent.
  return fs::exists(path, ec);
}

bool is_directory(const char *path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The IF family: true when the block is to run.
bool condition(Cmd cmd, const std::string &x, const std::string &y) {
  switch (cmd) {
    case Cmd::IF:
      // The word EXIST on the left turns the test into a file check. An unset variable expands to
      // "*", so comparing with * tests for one that has no value.
      return x == "EXIST" ? path_exists(y.c_str()) : x == y;
    case Cmd::IFNOT:
      return x == "EXIST" ? !path_exists(y.c_str()) : x != y;
    case Cmd::IFLT:
      // The ordered tests compare numbers, not text: 9 is less than 10 here. A word that is no
      // number counts as 0.
      return script_number(x.c_str()) < script_number(y.c_str());
    case Cmd::IFLE:
      return script_number(x.c_str()) <= script_number(y.c_str());
    case Cmd::IFGT:
      return script_number(x.c_str()) > script_number(y.c_str());
    default:
      return script_number(x.c_str()) >= script_number(y.c_str());
  }
}

// Writes text and a line feed to file, appending or replacing.
bool echo_to_file(const std::string &text, const std::string &mode, const std::string &file) {
  FILE *f = std::fopen(file.c_str(), mode.compare(0, 2, ">>") == 0 ? "a" : "w");
  if (f == nullptr) return false;
  bool ok = std::fprintf(f, "%s\n", text.c_str()) >= 0;
  // fclose comes first in the expression so that the file is closed even after a failed write. Its
  // result matters too, because buffered text may reach the disk only now.
  return std::fclose(f) == 0 && ok;
}

// kOk has to stay the first value: the "return {}" of run_command zero-initializes a Failure and
// relies on that meaning success.
enum class Outcome { kOk, kFatal, kWarning, kEnd, kEndFail };

struct Failure {
  Outcome kind;
  // Borrowed, not owned: a literal, or for ERRORE the argument text inside the caller's expanded
  // line, which lasts until the next line is expanded.
  const char *text;
};

// The copies of COPIA and COPIA32.
Failure copy_command(Script &s, const std::string &source, const std::string &target, bool bang, bool caret) {
  Failure f{Outcome::kOk, nullptr};
  if (source.find('*') != std::string::npos) {
    char last = target.empty() ? '\0' : target.back();
    // Names are appended to the target as they are, so without the final separator "C:\ORX" and
    // "a.dll" would become "C:\ORXa.dll".
    if (last != '\\' && last != '/') return {Outcome::kFatal, "Manca la \\ finale nella \ndirectory di destinazione !"};
    if (!copy_matching_files(s, source.c_str(), target.c_str(), caret, bang))
      f = {Outcome::kFatal, "Impossibile copiare i files !"};
  } else if (!copy_file_with_progress(s, source.c_str(), target.c_str(), caret, bang)) {
    f = {Outcome::kFatal, "Impossibile copiare il file !"};
  }
  // Reached after a failed copy as well, so the variable also covers files copied before the
  // failure.
  set_byte_write(s);
  return f;
}

// The commands of the core; the others go to the host.
Failure run_command(Script &s, Cmd cmd, bool bang, bool caret, const char *args) {
  const ScriptHost &h = s.host;
  std::string a[6];
  switch (cmd) {
    case Cmd::IF:
    case Cmd::IFNOT:
    case Cmd::IFLT:
    case Cmd::IFLE:
    case Cmd::IFGT:
    case Cmd::IFGE:
      if (!blank_args(args, 2, a)) return {Outcome::kFatal, "Errore nei parametri !"};
      // Only the flag is set here; the main loop then passes over lines until it meets ENDIF.
      if (!condition(cmd, a[0], a[1])) s.skip = true;
      return {};
    case Cmd::ENDIF:
    case Cmd::GETENV:
      return {};
    case Cmd::FINE:
      s.stop = true;
      return {};
    case Cmd::ERRORE:
      s.state.exit_code = 5;
      // The script's own text becomes the message. ERRORE has no "!" form, so it is reported and
      // ends the run.
      return {Outcome::kFatal, args};
    case Cmd::RELOAD: {
      std::error_code ec;
      if (*args == '\0' || !is_directory(args)) return {Outcome::kFatal, "RELOAD Impossibile, directory errata !"};
      // The directory changes before the variable and the flags are set, so a refused RELOAD
      // leaves no request behind.
      fs::current_path(args, ec);
      if (ec) return {Outcome::kFatal, "RELOAD Impossibile, directory errata !"};
      set_variable(h, s.state, "_RELOAD", "SI");
      s.state.reload = true;
      s.stop = true;
      return {};
    }
    case Cmd::UPGRADE:
      s.state.upgrade = true;
      set_variable(h, s.state, "_UPGRADE", "SI");
      return {};
    case Cmd::ASSEGNA:
      if (blank_args(args, 2, a)) set_variable(h, s.state, a[0].c_str(), a[1].c_str());
      return {};
    case Cmd::LEFT:
    case Cmd::RIGHT: {
      if (!blank_args(args, 3, a)) return {};
      long n = script_number(a[0].c_str());
      if (n < 0) n = 0;
      if (n > static_cast<long>(kLineMax - 1)) n = kLineMax - 1;
      size_t len = a[2].size(), want = static_cast<size_t>(n);
      std::string v;
      if (cmd == Cmd::LEFT) v = a[2].substr(0, want);
      else v = len < want ? std::string(kUnset) : a[2].substr(len - want);
      set_variable(h, s.state, a[1].c_str(), v.c_str());
      return {};
    }
    case Cmd::GETDRIVE:
      if (blank_args(args, 2, a)) {
        set_variable(h, s.state, a[0].c_str(), a[1].substr(0, 2).c_str());
        add_step_line(h, "Funzione GETDRIVE obsoleta,usare LEFT !");
      }
      return {};
    case Cmd::BASENAME:
    case Cmd::DIRNAME: {
      if (!split_n(args, ",", 2, a)) return {};
      size_t cut = a[1].rfind('/');
      // A backslash counts only when there is no slash at all. From "C:\ORX\a.exe" BASENAME takes
      // "a.exe" and DIRNAME "C:\ORX"; a name without separators comes back whole from both.
      if (cut == std::string::npos) cut = a[1].rfind('\\');
      std::string v = a[1];
      if (cut != std::string::npos) v = cmd == Cmd::BASENAME ? a[1].substr(cut + 1) : a[1].substr(0, cut);
      set_variable(h, s.state, a[0].c_str(), v.c_str());
      return {};
    }
    case Cmd::GETDATA: {
      if (!blank_args(args, 2, a)) return {};
      char out[1024];
      std::time_t now = std::time(nullptr);
      std::tm tm_now{};
#ifdef _WIN32
      localtime_s(&tm_now, &now);
#else
      localtime_r(&now, &tm_now);
#endif
      size_t n = std::strftime(out, sizeof out, a[1].c_str(), &tm_now);
      // strftime returns 0 and leaves the buffer undefined when the result does not fit; ending
      // the text at n then gives an empty value.
      out[n] = '\0';
      set_variable(h, s.state, a[0].c_str(), out);
      return {};
    }
    case Cmd::READCNF: {
      if (!split_n(args, "|", 3, a)) return {};
      char *value = nullptr;
      if (tk_GetVarFromFile(a[0].c_str(), a[1].c_str(), &value) == 0 && value != nullptr) {
        set_variable(h, s.state, a[2].c_str(), value);
      } else {
        set_variable(h, s.state, a[2].c_str(), kUnset);
      }
      // Freed only after set_variable has been handed the text, and on both branches.
      tk_CharFree(&value);
      return {};
    }
    case Cmd::READINI: {
      if (!split_n(args, "|", 4, a)) return {};
      std::string v;
      bool found = h.read_profile(h.ctx, a[0].c_str(), a[1].c_str(), a[2].c_str(), &v);
      set_variable(h, s.state, a[3].c_str(), found ? v.c_str() : kUnset);
      return {};
    }
    case Cmd::MODINI:
      if (!split_n(args, "|", 4, a)) return {};
      if (!h.write_profile(h.ctx, a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str()))
        return {Outcome::kFatal, "Impossibile modificare file ini !"};
      return {};
    case Cmd::ECHO:
      if (!split_n(args, "|", 3, a)) return {};
      if (!echo_to_file(a[0], a[1], a[2])) return {Outcome::kWarning, "Impossibile aggiornare il file !!"};
      return {};
    case Cmd::MESSAGGIO:
      add_step_line(h, args);
      return {};
    case Cmd::FINESTRA:
      if (*args != '\0') h.box(h.ctx, "Install", args, kBoxIconAsterisk);
      return {};
    case Cmd::CD: {
      std::error_code ec;
      if (*args == '\0') return {};
      fs::current_path(args, ec);
      if (ec) return {Outcome::kFatal, "Impossibile cambiare directory !"};
      return {};
    }
    case Cmd::MKDIR: {
      std::error_code ec;
      if (*args == '\0' || is_directory(args)) return {};
      // Creates one level only: the parent must already exist. A directory that is already there
      // was accepted above.
      if (!fs::create_directory(args, ec)) return {Outcome::kFatal, "Impossibile creare la directory !"};
      return {};
    }
    case Cmd::RMDIR: {
      std::error_code ec;
      if (*args == '\0' || !path_exists(args)) return {};
      // fs::remove does not descend, so a directory with contents stays and gives a warning, which
      // does not stop the script.
      if (!is_directory(args) || !fs::remove(args, ec)) return {Outcome::kWarning, "Impossibile eliminare la directory !"};
      return {};
    }
    case Cmd::CANCELLA:
      if (*args != '\0' && std::remove(args) != 0) return {Outcome::kFatal, "Impossibile rimuovere il file !"};
      return {};
    case Cmd::RENAME:
      if (!blank_args(args, 2, a)) return {};
      if (std::rename(a[0].c_str(), a[1].c_str()) != 0)
        return {Outcome::kFatal, "Impossibile rinominare il file o la directory !"};
      return {};
    case Cmd::COPIA:
      if (!blank_args(args, 2, a)) return {};
      return copy_command(s, a[0], a[1], bang, caret);
    case Cmd::COPIA32:
      // The comma lets the source hold blanks, which COPIA cannot accept. A blank after the comma
      // stays part of the target.
      if (!split_n(args, ",", 2, a)) return {};
      return copy_command(s, a[0], a[1], bang, caret);
    case Cmd::UNZIP: {
      if (!blank_args(args, 2, a)) return {};
      int rc = extract_zip(s, a[0].c_str(), a[1].c_str());
      set_byte_write(s);
      if (rc != 0) return {Outcome::kFatal, "Impossibile decomprimere il file !!"};
      update_progress(h, s.state);
      return {};
    }
    case Cmd::UN7ZIP: {
      if (!blank_args(args, 2, a)) return {};
      int rc = extract_7z(s, a[1].c_str(), a[0].c_str());
      set_byte_write(s);
      if (rc != 0) return {Outcome::kFatal, "Impossibile decomprimere il file !!"};
      return {};
    }
    case Cmd::UPD_PROGRESSBAR:
      // Read again because the script may have assigned the variable since the run began. Unset,
      // it reads as 0 and update_progress leaves the bar alone.
      s.state.progress_total = static_cast<uint32_t>(script_number(read_variable(h, s.state, "_SPAZIO_RICHIESTO").c_str()));
      return {};
    default:
      break;
  }
  // Everything without a case above lands here. The host reports its own failures, so kFailed
  // returns success to keep the main loop from showing a second box.
  switch (h.os_command(h.ctx, s, cmd, bang, caret, args)) {
    case OsResult::kDone:
    case OsResult::kFailed:  // the host reported its own error
      return {};
    case OsResult::kEnd:
      s.stop = true;
      return {};
    case OsResult::kEndFail:
      s.state.exit_code = 5;
      s.stop = true;
      return {};
  }
  return {};
}

// Reads one line into buf (at most kLineMax - 1 characters); false at the
// end of the file. *had_end tells whether the line ended with a line feed.
bool read_line(FILE *f, char *buf, bool *had_end) {
  if (std::fgets(buf, static_cast<int>(kLineMax), f) == nullptr) return false;
  size_t n = std::strlen(buf);
  *had_end = n > 0 && buf[n - 1] == '\n';
  // Text mode: a carriage return before the line feed is dropped.
  if (*had_end && n >= 2 && buf[n - 2] == '\r') {
    // A line of "CD\r\n" becomes "CD\n", so the caller sees one kind of line end even where text
    // mode does not translate it.
    buf[n - 2] = '\n';
    buf[n - 1] = '\0';
  }
  return true;
}

}  // namespace

int32_t script_number(const char *text) {
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  // strtoll itself stops at the 64-bit limits, so the clamp to 32 bits also holds for digit
  // strings of any length.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

std::string read_variable(const ScriptHost &host, const InstallerState &state, const char *name) {
  std::string v;
  // The environment comes first, so a value set during the run hides the one in the settings file.
  if (host.get_env(host.ctx, name, &v)) return v;
  if (!state.settings_copy.empty() && host.read_profile(host.ctx, state.settings_copy.c_str(), "VARIABILI", name, &v))
    return v;
  return kUnset;
}

void set_variable(const ScriptHost &host, InstallerState &state, const char *name, const char *value) {
  if (host.set_env(host.ctx, name, value)) return;
  // No running Script is at hand, so a temporary one carries the report. The error is not fatal
  // and the script goes on, but the 5 set below survives to the end of the run.
  Script s{host, state};
  s.line_number = -1;
  report_script_error(s, "Out of Memory!", false);
  add_step_line(host, name);
  state.exit_code = 5;
}

bool expand_variables(const ScriptHost &host, const InstallerState &state, const char *line, std::string *out) {
  std::string reduced;
  for (const char *p = line; *p != '\0'; ++p) {
    // Blanks are reduced before the variables are put in, so blanks inside a value are kept. Only
    // spaces are reduced, not tabs.
    if (*p == ' ' && !reduced.empty() && reduced.back() == ' ') continue;
    reduced.push_back(*p);
  }
  out->clear();
  for (size_t i = 0; i < reduced.size(); ++i) {
    size_t close;
    if (reduced[i] == '<' && (close = reduced.find('>', i + 1)) != std::string::npos) {
      std::string name = reduced.substr(i + 1, close - i - 1);
      out->append(read_variable(host, state, name.c_str()));
      // Continuing after the ">" means a value is not expanded again, even if it contains "<name>"
      // itself. A "<" with no ">" after it is copied as plain text.
      i = close;
    } else {
      out->push_back(reduced[i]);
    }
    // At most 8191 bytes pass, which leaves room for the terminator within kLineMax.
    if (out->size() >= kLineMax) return false;
  }
  return true;
}

int split_fields(const char *text, const char *seps, int n, std::string *fields) {
  const char *p = text;
  int found = 0;
  while (found < n) {
    // With "|" and n = 3, "a||b|c|d" gives "a", "b" and "c|d": the last field keeps its
    // separators.
    p += std::strspn(p, seps);
    if (*p == '\0') break;
    if (found == n - 1) {
      fields[found++] = p;
      break;
    }
    size_t len = std::strcspn(p, seps);
    fields[found++].assign(p, len);
    p += len;
  }
  return found;
}

void report_script_error(Script &script, const char *text, bool fatal) {
  std::string caption = line_error_caption(script.line_number);
  // Unattended, the host writes a "HAND" log line for both kinds.
  script.host.box(script.host.ctx, caption.c_str(), text, fatal ? kBoxIconHand : kBoxIconExclamation);
  if (fatal) {
    script.state.exit_code = 5;
    script.stop = true;
  }
}

void add_step_line(const ScriptHost &host, const char *text) {
  // Read as signed, bytes from 128 up are negative and also fall below 32: a text starting with
  // byte 0xC8 (-56) is not shown.
  if (text == nullptr || static_cast<signed char>(text[0]) < 32) return;
  host.show_step(host.ctx, text);
}

void update_progress(const ScriptHost &host, InstallerState &state) {
  // A total of 0 means the size is unknown; returning also avoids the division by zero.
  if (state.progress_total == 0) return;
  double pct = static_cast<double>(state.progress) / state.progress_total * 100.0;
  // Fractions are cut: 500 of 2000 gives 25, and 1999 of 2000 gives 99. Testing for 100 first
  // keeps a count beyond the total from pushing the bar past its end.
  int p = pct >= 100.0 ? 100 : static_cast<int>(pct);
  if (p == state.last_percent) return;
  state.last_percent = p;
  host.set_progress(host.ctx, p);
}

int64_t copy_file_blocks(const char *source, const char *target) {
  constexpr size_t kBlock = 16000;
  // The nothrow form returns null instead of throwing, which is what makes the -2 result possible.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock + 1]);
  if (!buffer) return -2;
  // The source is opened first, because opening the target empties it: a missing source must leave
  // an existing target untouched.
  FILE *in = std::fopen(source, "rb");
  if (in == nullptr) return -3;
  FILE *out = std::fopen(target, "wb");
  if (out == nullptr) {
    std::fclose(in);
    return -4;
  }
  int64_t total = 0;
  for (;;) {
    size_t n = std::fread(buffer.get(), 1, kBlock, in);
    if (n == 0) {
      // fread gives 0 both at the end and on an error; only ferror tells them apart.
      if (std::ferror(in)) total = -5;
      break;
    }
    if (std::fwrite(buffer.get(), 1, n, out) != n) {
      total = -6;
      break;
    }
    total += static_cast<int64_t>(n);
  }
  // Closing writes out what is still buffered, so a full disk may show only here. An earlier error
  // code is kept.
  if (std::fclose(out) != 0 && total >= 0) total = -6;
  std::fclose(in);
  return total;
}

int copy_file_with_progress(Script &s, const char *source, const char *target, bool skip_existing,
                            bool ignore_errors) {
  // Two names of one file are the same name: opening the target would
  // truncate the source before it is read.
  if (tkos::equal_nocase(source, target) || tkos::same_file(source, target)) return ignore_errors ? 1 : 0;
  // A kept file counts as success but adds nothing to the progress.
  if (skip_existing && path_exists(target)) return 1;
  for (;;) {
    int64_t n = copy_file_blocks(source, target);
    if (n >= 0) {
      // Added only once the whole file is copied, so a Retry, which starts the file again from its
      // beginning, does not count bytes twice.
      s.state.progress += static_cast<uint64_t>(n);
      update_progress(s.host, s.state);
      return 1;
    }
    if (ignore_errors) return 1;
    std::string text = "Errore " + std::to_string(n) + " in copia " + source + " -> " + target;
    // Nobody is there to answer Retry, so the error is passed to the host once and the copy fails.
    if (s.state.unattended) {
      s.host.box(s.host.ctx, "Install", text.c_str(), kBoxIconHand);
      return 0;
    }
    if (s.host.box(s.host.ctx, "Install", text.c_str(), kBoxRetryCancel | kBoxIconExclamation) != kAnswerRetry)
      return 0;
  }
}

int copy_matching_files(Script &s, const char *pattern, const char *target_dir, bool skip_existing,
                        bool ignore_errors) {
  std::vector<std::string> names;
  s.host.find_files(s.host.ctx, pattern, &names);
  if (names.empty()) return ignore_errors ? 1 : 0;
  // The directory part runs through the last separator that is not the
  // first character.
  std::string dir;
  // For "C:\SRC\*.dll" this keeps "C:\SRC\", for "C:*.dll" it keeps "C:". It is needed because
  // find_files gives bare names.
  for (size_t i = std::strlen(pattern); i > 1; --i) {
    char c = pattern[i - 1];
    if (c == '\\' || c == '/' || c == ':') {
      dir.assign(pattern, i);
      break;
    }
  }
  for (const std::string &name : names) {
    std::string from = (dir + name).substr(0, 511), to = (target_dir + name).substr(0, 199);
    // The first failure ends the loop and leaves the files already copied in place. With
    // ignore_errors the copy returns 1 on every path, so all names are tried.
    if (!copy_file_with_progress(s, from.c_str(), to.c_str(), skip_existing, ignore_errors)) return 0;
  }
  return 1;
}

void run_install_script(const ScriptHost &host, InstallerState &state) {
  Script s{host, state};
  FILE *f = std::fopen(state.script_copy.c_str(), "r");
  if (f == nullptr) {
    host.box(host.ctx, "File non trovato !!", state.script_copy.c_str(), kBoxIconExclamation);
    // This return and the next one leave exit_code as the caller set it; the change to 0 happens
    // only at the end of a run.
    return;
  }
  if (script_number(read_variable(host, state, "_INSTALL_VER_MIN").c_str()) > 20160300) {
    host.box(host.ctx, state.program_path.c_str(), "Release installatore non valida !", kBoxIconExclamation);
    std::fclose(f);
    return;
  }
  state.progress_total = static_cast<uint32_t>(script_number(read_variable(host, state, "_SPAZIO_RICHIESTO").c_str()));
  state.last_percent = 0;
  host.set_progress(host.ctx, 0);
  std::unique_ptr<char[]> buf(new char[kLineMax]);
  std::string expanded;
  bool had_end = true;
  while (!s.stop && read_line(f, buf.get(), &had_end)) {
    // Counts blank and comment lines too, so that the number in an error caption can be found in
    // the script.
    ++s.line_number;
    char *line = buf.get();
    while (is_blank(*line)) ++line;
    if (*line == '#' || *line == ' ' || *line == '\n' || *line == '\r' || *line == '\0') continue;
    // The length still includes the line feed, so this test must precede its removal: "CD" with
    // its feed makes 3 and passes.
    if (std::strlen(line) < 3) continue;
    if (char *lf = std::strchr(line, '\n')) *lf = '\0';
    // Expansion comes before the word is looked up, so a variable may supply the command itself.
    // Lines in a skipped block are expanded too, and one that grows too long ends the run there as
    // well.
    if (!expand_variables(host, state, line, &expanded)) {
      // A line cut to fit would run another command than the one written.
      report_script_error(s, "Errore di sintassi nel file comandi.ins !", true);
      break;
    }
    if (state.debug) add_step_line(host, expanded.c_str());
    size_t word_end = expanded.find(' ');
    std::string word = expanded.substr(0, word_end);
    // Points into expanded, so it is valid only until the next line is expanded.
    const char *args = word_end == std::string::npos ? "" : expanded.c_str() + word_end + 1;
    bool bang = false, caret = false;
    const CommandInfo *c = find_command(word, &bang, &caret);
    // Has to be tested before the skip check, or a skipped block would never end. Skip is a flag,
    // not a depth: the first ENDIF clears it, whatever IF lines were passed over.
    if (c != nullptr && c->cmd == Cmd::ENDIF) {
      s.skip = false;
      continue;
    }
    // Comes before the check for unknown words, so those raise no error inside a skipped block.
    if (s.skip) continue;
    if (c == nullptr) {
      // A last line without a line end is ignored.
      if (!had_end && std::feof(f)) break;
      report_script_error(s, "Errore di sintassi nel file comandi.ins !", true);
      break;
    }
    Failure r = run_command(s, c->cmd, bang, caret, args);
    // The report is what sets exit code 5 and stops the run, so for a "!" command a fatal failure
    // is passed over and the next line runs.
    if ((r.kind == Outcome::kFatal || r.kind == Outcome::kWarning) && !bang)
      report_script_error(s, r.text, r.kind == Outcome::kFatal);
  }
  std::fclose(f);
  if (s.skip) report_script_error(s, "IF senza ENDIF !", true);
  // A 5 set during the run is kept, even by an error that did not stop it; any other value becomes
  // 0.
  if (state.exit_code != 5) state.exit_code = 0;
}

}  // namespace orx
