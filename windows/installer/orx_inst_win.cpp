// orx_inst: start-up, set-up, the password gate and the main loop; the log
// and the unattended boxes; the main dialog with its step list, progress
// bar and the protocol of the programs the script starts.
#include "windows/installer/inst_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace orx {

// The program runs as one loop in install_main: prepare_install makes temporary copies of the
// script and the settings, then a modal dialog runs the script from its own message handler. The
// interpreter reaches Windows through g_host, whose w_ functions use g_main to find the window and
// g_state to tell whether the run is unattended. Programs the script starts talk back through
// WM_COPYDATA, which the dialog hands to protocol. When g_state.reload is set as the dialog
// closes, the loop prepares fresh copies and opens the dialog again.
InstallerState g_state;
std::string g_script_name;
HWND g_main = nullptr;
HINSTANCE g_instance = nullptr;

namespace {

// Other programs find the main window by this class name, as orx_child_wine does, so changing it
// cuts them off.
const char kClassName[] = "ORX_INST_CNAME";

std::string module_path() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result equal to the buffer size means the path was cut short; that and a failure both give
  // an empty string, which write_log_line then drops because it has no dot.
  return std::string(path, n < sizeof path ? n : 0);
}

}  // namespace

void write_log_line(const char *text) {
  std::string log = module_path();
  size_t dot = log.rfind('.');
  if (dot == std::string::npos) return;
  // Only what follows the last dot is replaced: "C:\kit\setup.exe" logs to "C:\kit\setup.log".
  log.replace(dot + 1, std::string::npos, "log");
  FILE *f = std::fopen(log.c_str(), "a");
  if (f == nullptr) return;  // the line is lost without a message
  SYSTEMTIME t;
  GetLocalTime(&t);
  std::fprintf(f, "[%04d-%02d-%02d %02d:%02d:%02d] %s\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
               text);
  std::fclose(f);
}

void log_box_line(const char *type, const char *caption, const char *text) {
  std::string line = std::string("MSG-") + type + " [" + caption + "] " + text;
  write_log_line(line.c_str());
}

int installer_box(HWND owner, const char *caption, const char *text, UINT style) {
  if (g_state.unattended) {
    // The bits are tested in this order, so a warning icon (0x30, which contains 0x10) is logged
    // as HAND, the same type startup_box writes for its warnings.
    const char *type = (style & 0x10) ? "HAND" : (style & 0x20) ? "QUESTION" : (style & 0x40) ? "ASTERISK" : "OK";
    log_box_line(type, caption, text);
    return IDCANCEL;
  }
  return MessageBoxA(owner, text, caption, style);
}

// Returns as soon as the queue is empty, so it never waits. The script runs inside the dialog's
// WM_COMMAND handler, where the dialog's own message loop gets no turn; w_set_progress calls this
// to let painting and other messages through.
void pump_messages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

namespace {

// ---- The host of the interpreter ----

bool w_set_env(void *, const char *name, const char *value) { return SetEnvironmentVariableA(name, value) != 0; }

bool w_get_env(void *, const char *name, std::string *out) {
  std::string buf(kLineMax, '\0');
  DWORD n = GetEnvironmentVariableA(name, &buf[0], static_cast<DWORD>(buf.size()));
  // A count of 0 comes back both for a missing variable and for an empty one; only the error code
  // separates them, so an empty variable is still reported as found.
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  // For a value that does not fit, n is the size needed and not the count copied; the clamp keeps
  // the resize within the buffer.
  if (n >= buf.size()) n = static_cast<DWORD>(buf.size() - 1);
  buf.resize(n);
  *out = buf;
  return true;
}

// A key that is absent reads as a default no value can equal.
const char kAbsent[] = "\x01orx-absent\x01";

bool w_read_profile(void *, const char *file, const char *section, const char *key, std::string *out) {
  std::string buf(kLineMax, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, kAbsent, &buf[0], static_cast<DWORD>(buf.size()), file);
  buf.resize(n);
  // A key that is present but empty returns true with an empty string; only the marker coming back
  // whole means the key is absent.
  if (buf == kAbsent) return false;
  *out = buf;
  return true;
}

// By the rules of the API, a null value deletes the key and a null key deletes the whole section.
bool w_write_profile(void *, const char *file, const char *section, const char *key, const char *value) {
  return WritePrivateProfileStringA(section, key, value, file) != 0;
}

void w_show_step(void *, const char *text) {
  // Unattended, steps go to the log even while the dialog exists, and the list box stays empty.
  if (g_state.unattended) {
    write_log_line(text);
    return;
  }
  if (g_main == nullptr) return;
  HWND list = GetDlgItem(g_main, IDC_STEPS);
  LRESULT i = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Scrolls the list so that the newest line is in view.
  SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
  InvalidateRect(g_main, nullptr, FALSE);
  // Paints at once instead of waiting for a WM_PAINT from the queue, which may not be read until
  // the script next pumps messages.
  UpdateWindow(g_main);
  update_progress(g_host, g_state);
}

int w_box(void *, const char *caption, const char *text, unsigned style) {
  return installer_box(g_main, caption, text, style);
}

// The position is skipped without a dialog, but waiting messages are dispatched either way.
void w_set_progress(void *, int percent) {
  if (g_main != nullptr) SendDlgItemMessageA(g_main, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  pump_messages();
}

// Appends bare file names, without the directory of the pattern, and skips directories and offline
// files. When nothing matches, the list is left as it was.
void w_find_files(void *, const char *pattern, std::vector<std::string> *names) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_OFFLINE))) names->push_back(d.cFileName);
  } while (FindNextFileA(h, &d));
  FindClose(h);
}

}  // namespace

// The designated initializers must follow the order in which ScriptHost declares its members. The
// w_ functions ignore ctx and work on the globals, so it can stay null.
const ScriptHost g_host = {
    .ctx = nullptr,
    .set_env = w_set_env,
    .get_env = w_get_env,
    .read_profile = w_read_profile,
    .write_profile = w_write_profile,
    .show_step = w_show_step,
    .box = w_box,
    .set_progress = w_set_progress,
    .find_files = w_find_files,
    .os_command = os_command,
};

namespace {

// Callers compare the result with kUnset before showing it, so that the marker for an unset
// variable does not end up on screen.
std::string var(const char *name) { return read_variable(g_host, g_state, name); }
void set(const char *name, const char *value) { set_variable(g_host, g_state, name, value); }

// ---- The child-program protocol ----

// The text of a WM_COPYDATA: only data that holds its terminator is taken,
// and nothing is read past its size.
bool copydata_text(const COPYDATASTRUCT *cd, std::string *out) {
  if (cd == nullptr || cd->lpData == nullptr || cd->cbData == 0) return false;
  const char *p = static_cast<const char *>(cd->lpData);
  const void *nul = std::memchr(p, '\0', cd->cbData);
  // For example, the 13 bytes of "SCRIVI:nozero" that orx_child_wine sends without a terminator
  // are dropped here.
  if (nul == nullptr) return false;
  out->assign(p, static_cast<size_t>(static_cast<const char *>(nul) - p));
  return true;
}

std::wstring from_utf8(const std::string &s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  // With a length of -1 the count includes the terminator, so the string's size is one more than
  // its text; use it through c_str(). A failed conversion gives an empty text.
  std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
  return w;
}

void protocol_message(HWND dlg, const std::string &rest) {
  std::string f[4];
  // The fields are text, caption, style words and pipe name. "tre|campi|ok" has only three, so no
  // box appears.
  if (split_fields(rest.c_str(), "|", 4, f) < 4) return;
  struct Word {
    const char *word;
    UINT style;
  } static const kStyles[] = {{"OK", 0},           {"OKCANCEL", 1},        {"ABORTRETRYIGNORE", 2},
                              {"YESNOCANCEL", 3},  {"YESNO", 4},           {"RETRYCANCEL", 5},
                              {"CANCELTRYCONTINUE", 6}, {"ICONHAND", 0x10}, {"ICONQUESTION", 0x20},
                              {"ICONEXCLAMATION", 0x30}, {"ICONASTERISK", 0x40}};
  // Words are matched without regard to case and their bits are combined: "yesno,iconquestion"
  // adds 4 and 0x20, giving 0x24. Unknown words add nothing.
  UINT style = MB_SETFOREGROUND | MB_TOPMOST;
  std::string words[32];
  int n = split_fields(f[2].c_str(), ",", 32, words);
  for (int i = 0; i < n; ++i) {
    for (const Word &w : kStyles)
      if (lstrcmpiA(words[i].c_str(), w.word) == 0) style |= w.style;
  }
  // The box is modal and runs inside the WM_COPYDATA handler, so the sending program stays in its
  // SendMessage call until the user answers or its own timeout ends.
  int answer = MessageBoxW(dlg, from_utf8(f[0]).c_str(), from_utf8(f[1]).c_str(), style);
  // Indexed by the button identifiers of MessageBox, from IDOK (1) to IDCONTINUE (11): IDYES is 6
  // and gives "yes". The order must stay as it is.
  static const char *const kAnswers[] = {"",      "ok",   "cancel", "abort",    "retry",   "ignore",
                                         "yes",   "no",   "close",  "help",     "tryagain", "continue"};
  // A box that could not be shown writes nothing.
  if (answer < 1 || answer > 11) return;
  // The prefix takes 9 characters, which leaves 250 for the name sent.
  std::string pipe = ("\\\\.\\pipe\\" + f[3]).substr(0, 259);
  // OPEN_EXISTING requires the pipe to be there already, so the sender has to create it before it
  // sends the message; otherwise the answer is dropped.
  HANDLE h = CreateFileA(pipe.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written;
  // The terminator is not sent: "yes" arrives as 3 bytes, and the reader has to end the string
  // itself.
  WriteFile(h, kAnswers[answer], static_cast<DWORD>(std::strlen(kAnswers[answer])), &written, nullptr);
  CloseHandle(h);
}

// Prefixes are compared with case, and each length must match its literal, because the same number
// is the offset of the payload. Text with none of the three prefixes is ignored.
void protocol(HWND dlg, const COPYDATASTRUCT *cd) {
  std::string text;
  if (!copydata_text(cd, &text)) return;
  if (text.compare(0, 12, "UPG_PROGBAR:") == 0) {
    // The number replaces the progress so far; it is not added to it.
    g_state.progress = static_cast<uint64_t>(static_cast<int64_t>(script_number(text.c_str() + 12)));
    InvalidateRect(dlg, nullptr, FALSE);
    update_progress(g_host, g_state);
  } else if (text.compare(0, 7, "SCRIVI:") == 0) {
    add_step_line(g_host, text.c_str() + 7);
  } else if (text.compare(0, 10, "MESSAGGIO:") == 0) {
    protocol_message(dlg, text.substr(10));
  }
}

// ---- The main dialog ----

INT_PTR CALLBACK install_dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // With no buffer the call returns the size needed, so 0 means NORVCD is not set; setting it
      // keeps the dialog from taking the foreground.
      if (GetEnvironmentVariableA("NORVCD", nullptr, 0) == 0) SetForegroundWindow(dlg);
      HICON big = static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 32, 32, 0));
      HICON small = static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0));
      SendMessageA(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
      SendMessageA(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
      center_window(dlg);
      // Has to come before the first step line, since w_show_step drops lines while g_main is
      // null.
      g_main = dlg;
      if (!g_state.unattended) add_step_line(g_host, "Premere \"Installa\" per avviare l'installazione.");
      SetWindowTextA(dlg, var("_TITOLO").c_str());
      std::string start = var("_CAPTION_START"), stop = var("_CAPTION_STOP");
      if (start != kUnset) SetDlgItemTextA(dlg, IDC_START, start.c_str());
      if (stop != kUnset) SetDlgItemTextA(dlg, IDC_STOP, stop.c_str());
      SendDlgItemMessageA(dlg, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      SendDlgItemMessageA(dlg, IDC_PROGRESS, PBM_SETSTEP, 1, 0);
      // Kept in a local because the flag is cleared below, before this handler has finished with
      // it.
      bool after_reload = g_state.reload;
      std::string dir = var("_DIR");
      // A _DIR of "-N" means the program path without its last N characters: "-9" with
      // "D:\kit\setup.exe" gives "D:\kit\". A negative N counts as 0, and an N longer than the
      // path leaves the path whole.
      if (!after_reload && !dir.empty() && dir[0] == '-') {
        const std::string &path = g_state.program_path;
        size_t cut = static_cast<size_t>(std::max<int32_t>(0, script_number(dir.c_str() + 1)));
        set("_DIR", path.substr(0, cut <= path.size() ? path.size() - cut : path.size()).c_str());
      }
      if (g_state.upgrade || after_reload) {
        g_state.reload = false;
        // Posted, not sent, so that the dialog finishes initialising and is shown before the
        // script takes over the thread.
        PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
      }
      if (!g_state.unattended) ShowWindow(dlg, SW_SHOW);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_START) {
        // Messages are still dispatched while the script runs, so an enabled button could start it
        // a second time from within itself or close the dialog under it.
        EnableWindow(GetDlgItem(dlg, IDC_START), FALSE);
        EnableWindow(GetDlgItem(dlg, IDC_STOP), FALSE);
        HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        run_install_script(g_host, g_state);
        SetCursor(old);
        // The result must be above 0, because install_main takes 0 and -1 as a dialog that could
        // not be shown.
        EndDialog(dlg, 1);
        return TRUE;
      }
      if (LOWORD(wp) == IDC_STOP) {
        if (MessageBoxA(dlg, "Sei sicuro ?", "Install", MB_YESNO | MB_ICONQUESTION) == IDYES) {
          g_state.exit_code = 6;
          EndDialog(dlg, 1);
        }
        return TRUE;
      }
      break;
    case WM_COPYDATA:
      protocol(dlg, reinterpret_cast<const COPYDATASTRUCT *>(lp));
      // A dialog procedure's own return value only says that the message was handled; the answer
      // the sender sees has to be stored here. It is TRUE even for text that protocol ignored.
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT *>(lp)->itemHeight = 18;
      return TRUE;
    case WM_DRAWITEM: {
      auto *di = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
      if (di->CtlID == IDC_STEPS) draw_step_line(di);
      else if (di->CtlID == IDC_BANNER) draw_banner(di, IDI_MAIN, var("_INFO") == kUnset ? "" : var("_INFO").c_str());
      else draw_band(di);
      return TRUE;
    }
    case WM_CTLCOLORLISTBOX:
      SetTextColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_INFOTEXT));
      SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_INFOBK));
      // The brush belongs to the system and must not be deleted; it matches the text background
      // set above, so lines and empty space look alike.
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_INFOBK));
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    default:
      break;
  }
  return FALSE;
}

// ---- Start-up and set-up ----

void startup_box(const char *text, const char *caption = "Install") {
  if (g_state.unattended) log_box_line("HAND", caption, text);
  else MessageBoxA(nullptr, text, caption, MB_ICONWARNING);
}

// Three warnings when a work copy cannot be made.
void copy_failed(const char *what, const std::string &copy) {
  char cwd[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof cwd, cwd);
  startup_box(what);
  startup_box(copy.c_str(), "File Destinazione :");
  startup_box(cwd, "Direttorio Corrente :");
}

bool prepare_install() {
  if (!g_state.reload) {
    std::string dir;
    // This also makes the program's directory current, which the relative names install.ini and
    // comandi.ins depend on below. A reload skips it and keeps the variables set on the first
    // pass.
    if (!tk::getPgmDir(&dir, "Install")) {
      startup_box("ERRORE, Determinazione direttorio installatore !!");
      return false;
    }
    set("_PGMDIR", dir.c_str());
    set("_PGMNAME", g_state.program_path.c_str());
  }
  g_state.progress = 0;
  g_state.progress_total = 0;
  g_state.last_percent = 0;
  char temp[261];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n >= sizeof temp) {
    startup_box("Impossibile determinare direttorio temporaneo !!!");
    return false;
  }
  set("_TEMPPATH", temp);
  char script[MAX_PATH], settings[MAX_PATH];
  // With 0 as its number the call creates an empty file to reserve the name, which is why a
  // failure on the second name has to delete the first file.
  if (GetTempFileNameA(temp, "ins", 0, script) == 0) {
    startup_box("Impossibile determinare nome file temporaneo per comandi.ins !!!");
    return false;
  }
  if (GetTempFileNameA(temp, "ini", 0, settings) == 0) {
    DeleteFileA(script);
    startup_box("Impossibile determinare nome file temporaneo per install.ini !!!");
    return false;
  }
  // Both names are held until both are known; the files are then removed and CopyFileA creates
  // them anew.
  DeleteFileA(script);
  DeleteFileA(settings);
  g_state.script_copy = script;
  g_state.settings_copy.clear();  // no settings until the copy exists
  if (!CopyFileA(g_script_name.c_str(), script, FALSE)) {
    copy_failed("Impossibile copiare comandi.ins !", script);
    return false;
  }
  if (!CopyFileA("install.ini", settings, FALSE)) {
    copy_failed("Impossibile copiare install.ini !", settings);
    return false;
  }
  g_state.settings_copy = settings;
  const char *sysop = sysop_code();
  if (std::strcmp(sysop, "???") == 0) {
    startup_box("ERRORE, Sistema Operativo sconosciuto !!");
    return false;
  }
  set("_SYSOP", sysop);
  set("_INSTALL_VER", "20160300");
  // As asctime writes it: "Wed Jan  2 03:04:05 2026" and a line feed.
  char date[64];
  std::time_t now = std::time(nullptr);
  const std::tm *t = std::localtime(&now);
  // Each name is a three-letter slice: tm_wday 3 starts at offset 9, which is "Wed". tm_mon counts
  // from 0, so it indexes the months the same way.
  static const char kDays[] = "SunMonTueWedThuFriSat", kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::snprintf(date, sizeof date, "%.3s %.3s %2d %02d:%02d:%02d %04d\n", kDays + 3 * t->tm_wday,
                kMonths + 3 * t->tm_mon, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, t->tm_year + 1900);
  set("_DATA", date);
  char user[257];
  DWORD size = sizeof user;
  // The system code is tested first, so for codes starting with "WIN" the user name is not even
  // asked for; a failed query also falls back to "local".
  if (std::strncmp(sysop, "WIN", 3) == 0 || !GetUserNameA(user, &size)) std::strcpy(user, "local");
  set("_USER_ID", user);
  // Only a capital Y switches an option on; an empty value reads as a null character and leaves it
  // off.
  g_state.debug = var("_DEBUG")[0] == 'Y';
  g_state.hide_system_drive = var("_HIDESYSTEMDRIVE")[0] == 'Y';
  g_state.hide_logical_drives = var("_HIDELOGICALDRIVES")[0] == 'Y';
  return true;
}

// Must run before the environment and the arguments are read, since it resets the flags they set.
// Exit code 4 stands until something else replaces it.
void clear_state() {
  g_script_name = "comandi.ins";
  g_state.upgrade = g_state.unattended = g_state.reload = g_state.debug = false;
  g_state.hide_system_drive = g_state.hide_logical_drives = false;
  g_main = nullptr;
  g_state.exit_code = 4;
}

// Unattended implies upgrade, and it is the upgrade flag that makes the dialog start the script
// without a click.
void set_unattended() {
  g_state.upgrade = g_state.unattended = true;
  set("_UPGRADE", "SI");
  set("_UNATTENDED", "SI");
}

}  // namespace

// Returns 5 for the refused system, 1 when preparation fails, 2 when the password gate refuses, 3
// when the dialog cannot be shown, and otherwise g_state.exit_code.
int install_main(HINSTANCE instance) {
  g_instance = instance;
  clear_state();
  g_state.program_path = __argc > 0 ? __argv[0] : "";
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 5 && v.dwMinorVersion == 0) {
    MessageBoxA(nullptr, "ERRORE, Sistema operativo Windows 2000 non supportato !!", "Install", MB_ICONWARNING);
    return 5;
  }
  char flag[8];
  DWORD n = GetEnvironmentVariableA("ORX_UNATTENDED", flag, sizeof flag);
  // A value too long for the buffer returns a size of at least 8 and does not count as "SI".
  if (n > 0 && n < sizeof flag && lstrcmpiA(flag, "SI") == 0) set_unattended();
  for (int i = 1; i < __argc; ++i) {
    const char *a = __argv[i];
    if (lstrcmpiA(a, "upgrade") == 0) {
      g_state.upgrade = true;
      set("_UPGRADE", "SI");
    } else if (lstrcmpiA(a, "unattended") == 0) {
      set_unattended();
    } else if (a[0] != ' ') {
      // Any other argument that does not start with a space names the script; with several, the
      // last one wins.
      g_script_name = std::string(a).substr(0, 287);
    }
  }
  set("_ISUSERADMIN", is_user_admin(true) ? "Y" : "N");
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // Starts from the system's dialog class, so the new class keeps its window procedure and extra
  // bytes, which DialogBoxParamA relies on. CS_NOCLOSE then disables the close button.
  GetClassInfoExA(nullptr, "#32770", &wc);
  wc.cbSize = sizeof wc;
  wc.style |= CS_NOCLOSE;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  RegisterClassExA(&wc);
  for (;;) {
    if (!prepare_install()) return 1;
    if (!g_state.upgrade && var("INSTPATH") == "21" && !password_gate()) return 2;
    INT_PTR r = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, install_dialog_proc, 0);
    g_main = nullptr;
    if (r <= 0) {
      if (g_state.unattended) log_box_line("OK", "Install", "Impossibile visualizzare il dialog MainDlg !!");
      else MessageBoxA(nullptr, "Impossibile visualizzare il dialog MainDlg !!", "Install", MB_OK);
      return 3;
    }
    // Deleted on every pass, reload included, because prepare_install picks new names each time.
    DeleteFileA(g_state.script_copy.c_str());
    DeleteFileA(g_state.settings_copy.c_str());
    // The flag stays set into the next pass: prepare_install and WM_INITDIALOG both read it, and
    // the latter clears it.
    if (!g_state.reload) {
      UnregisterClassA(kClassName, instance);
      return g_state.exit_code;
    }
  }
}

}  // namespace orx

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return orx::install_main(instance); }
