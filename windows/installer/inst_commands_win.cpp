// The script commands that need Windows: questions, programs, registry,
// shortcuts, system changes and probes; and the installer's build of the
// utility routines whose arguments differ from the library's.
#include "windows/installer/inst_win.h"

#include "windows/tavkit/include/tavkit/tavkit.h"

#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace orx {

namespace tk {

bool getPgmDir(std::string *out, const char *caption) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  char *slash = n > 0 && n < sizeof path ? std::strrchr(path, '\\') : nullptr;
  if (slash == nullptr) {
    MessageBoxA(nullptr, "Impossibile determinare il direttorio del programma", caption, MB_ICONERROR);
    return false;
  }
  *slash = '\0';
  if (!SetCurrentDirectoryA(path)) return false;
  *out = path;
  return true;
}

int exec(const char *command, int show) { return tk_exec(command, show, nullptr, nullptr); }

bool mkdir(const char *path) { return CreateDirectoryA(path, nullptr) != 0; }

int IsLock(const char *path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return 0;
    }
    DWORD until = GetTickCount() + 1000;
    while (GetTickCount() < until) {
      pump_messages();
      Sleep(50);
    }
  }
  return 1;
}

int xcopy(HWND window, const char *source, const char *target, int confirm) {
  std::string from = std::string(source) + '\0', to = std::string(target) + '\0';
  SHFILEOPSTRUCTA op{};
  op.hwnd = window;
  op.wFunc = FO_COPY;
  op.pFrom = from.c_str();
  op.pTo = to.c_str();
  op.fFlags = FOF_SILENT | FOF_NOERRORUI | (confirm ? 0 : FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR);
  return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

}  // namespace tk

namespace {

void set(const char *name, const char *value) { set_variable(g_host, g_state, name, value); }

// The command's own error, unless its "!" form silences it.
OsResult fail(Script &s, bool bang, const char *text, bool fatal) {
  if (!bang) report_script_error(s, text, fatal);
  return OsResult::kFailed;
}

bool blank2(const char *args, std::string *a, std::string *b) {
  const char *sp = std::strchr(args, ' ');
  if (*args == '\0' || sp == nullptr || sp[1] == '\0') return false;
  a->assign(args, static_cast<size_t>(sp - args));
  *b = sp + 1;
  return true;
}

int show_mode(const char *word) {
  if (std::strcmp(word, "HIDE") == 0) return SW_HIDE;
  if (std::strcmp(word, "MINIMIZE") == 0) return SW_MINIMIZE;
  return SW_SHOWNORMAL;
}

// EXEC: the program runs while the window keeps working, so that it can
// talk to the installer.
int run_and_wait(const char *command, int show) {
  std::string line = command;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  bool wait = true;
  if (!line.empty() && line.back() == '&') {
    wait = false;
    line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND ? -4 : static_cast<int>(e);
  }
  int rc = 0;
  if (wait) {
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, INFINITE, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) break;
      MSG m;
      if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
    DWORD code;
    rc = GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -3;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return rc;
}

// ---- Registry ----

HKEY root_key(const std::string &name) {
  struct Root {
    const char *name;
    HKEY key;
  } static const kRoots[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                             {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                             {"HKEY_USERS", HKEY_USERS}};
  for (const Root &r : kRoots)
    if (name == r.name) return r.key;
  if (name == "HKEY_AUTODETECT")
    return std::strncmp(sysop_code(), "WIN", 3) == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return HKEY_LOCAL_MACHINE;
}

// Root, key path and value name of "ROOT\key\path\value".
bool split_reg(const std::string &location, HKEY *root, std::string *key, std::string *value) {
  size_t first = location.find('\\'), last = location.rfind('\\');
  if (first == std::string::npos) return false;
  *root = root_key(location.substr(0, first));
  *key = last > first ? location.substr(first + 1, last - first - 1) : std::string();
  *value = location.substr(last + 1);
  return true;
}

OsResult registry(Script &s, Cmd cmd, bool bang, const char *args) {
  std::string f[2];
  int n = split_fields(args, "|", 2, f);
  if (n < 1) return OsResult::kDone;
  HKEY root, k = nullptr;
  std::string key, value;
  bool ok = split_reg(f[0], &root, &key, &value);
  switch (cmd) {
    case Cmd::LEGGIREG: {
      if (n < 2) return OsResult::kDone;
      std::string data(kLineMax, '\0');
      data[0] = '*';
      DWORD size = static_cast<DWORD>(data.size() - 1), type;
      ok = ok && RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS;
      ok = ok && RegQueryValueExA(k, value.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&data[0]), &size) ==
                     ERROR_SUCCESS;
      if (k != nullptr) RegCloseKey(k);
      set(f[1].c_str(), data.c_str());
      return ok ? OsResult::kDone : fail(s, bang, "Impossibile leggere chiave registry !!", false);
    }
    case Cmd::SCRIVIREG:
    case Cmd::SCRIVIREGINT: {
      ok = ok && RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                                 nullptr) == ERROR_SUCCESS;
      if (ok && cmd == Cmd::SCRIVIREG) {
        const std::string &text = n > 1 ? f[1] : std::string();
        ok = RegSetValueExA(k, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
      } else if (ok) {
        DWORD number = static_cast<DWORD>(script_number(n > 1 ? f[1].c_str() : ""));
        ok = RegSetValueExA(k, value.c_str(), 0, REG_DWORD, n > 1 ? reinterpret_cast<const BYTE *>(&number) : nullptr,
                            n > 1 ? sizeof number : 0) == ERROR_SUCCESS;
      }
      if (k != nullptr) RegCloseKey(k);
      return ok ? OsResult::kDone : fail(s, bang, "Impossibile scrivere chiave registry !!", false);
    }
    case Cmd::CANCELLAREG:
      ok = ok && RegOpenKeyExA(root, key.c_str(), 0, KEY_WRITE, &k) == ERROR_SUCCESS;
      ok = ok && RegDeleteValueA(k, value.c_str()) == ERROR_SUCCESS;
      if (k != nullptr) RegCloseKey(k);
      return ok ? OsResult::kDone : fail(s, bang, "Impossibile eliminare valore registry !!", false);
    default: {
      size_t first = f[0].find('\\');
      ok = first != std::string::npos &&
           RegDeleteKeyA(root_key(f[0].substr(0, first)), f[0].substr(first + 1).c_str()) == ERROR_SUCCESS;
      return ok ? OsResult::kDone : fail(s, bang, "Impossibile eliminare chiave registry !!", false);
    }
  }
}

// ---- Shortcuts and groups ----

bool special_folder(bool all_users, int which, std::string *out) {
  static const int kUser[] = {CSIDL_STARTUP, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS};
  static const int kAll[] = {CSIDL_COMMON_STARTUP, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS};
  char path[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, (all_users ? kAll : kUser)[which], nullptr, SHGFP_TYPE_DEFAULT, path)))
    return false;
  *out = path;
  return true;
}

HRESULT create_shell_link(const char *arguments, const char *description, const char *target, const char *link) {
  HRESULT hr = CoInitialize(nullptr);
  bool initialised = SUCCEEDED(hr);
  IShellLinkA *sl = nullptr;
  hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, reinterpret_cast<void **>(&sl));
  if (SUCCEEDED(hr)) {
    sl->SetPath(target);
    sl->SetDescription(description);
    if (arguments != nullptr) sl->SetArguments(arguments);
    IPersistFile *pf = nullptr;
    hr = sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&pf));
    if (SUCCEEDED(hr)) {
      wchar_t wide[MAX_PATH + 1];
      if (MultiByteToWideChar(CP_ACP, 0, link, -1, wide, MAX_PATH) == 0) hr = E_FAIL;
      else hr = pf->Save(wide, TRUE);
      pf->Release();
    }
    sl->Release();
  }
  if (initialised) CoUninitialize();
  return hr;
}

int manage_shortcut(const std::string &args, bool all_users, const std::string &folder, const std::string &target,
                    const std::string &description, bool remove) {
  int which = lstrcmpiA(folder.c_str(), "_START") == 0 ? 0 : lstrcmpiA(folder.c_str(), "_DESKTOP") == 0 ? 1 : 2;
  std::string dir;
  if (!special_folder(all_users, which, &dir)) return 1;
  if (which == 2) {
    dir += "\\" + folder;
    if (!remove && GetFileAttributesA(dir.c_str()) == INVALID_FILE_ATTRIBUTES && !tk::mkdir(dir.c_str())) return 2;
  }
  if (!remove && GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) return 2;
  std::string link = dir + "\\" + description + ".lnk";
  if (remove) {
    if (!DeleteFileA(link.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return 4;
    return 0;
  }
  if (GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
  HRESULT hr = create_shell_link(args.empty() ? nullptr : args.c_str(), description.c_str(), target.c_str(), link.c_str());
  return SUCCEEDED(hr) ? 0 : 3;
}

// ICON action|scope|folder|target|arguments|description, empty fields kept.
OsResult icon(Script &s, const char *args) {
  std::string f[6];
  const char *p = args;
  for (int i = 0; i < 5; ++i) {
    const char *bar = std::strchr(p, '|');
    if (bar == nullptr) {
      f[i] = p;
      p += std::strlen(p);
      break;
    }
    f[i].assign(p, static_cast<size_t>(bar - p));
    p = bar + 1;
  }
  f[5] = p;
  if (f[5].empty()) return fail(s, false, "Descrizione non specificata !", false);
  bool all = lstrcmpiA(f[1].c_str(), "ALLUSER") == 0;
  if (!all && lstrcmpiA(f[1].c_str(), "USER") != 0) return fail(s, false, "Scope icona non valido !", false);
  const char *a = f[0].c_str();
  bool silent = a[0] == '!';
  if (silent) ++a;
  bool remove = lstrcmpiA(a, "REMOVE") == 0;
  if (!remove && lstrcmpiA(a, "CREATE") != 0) return fail(s, false, "Azione non valida !", false);
  if (manage_shortcut(f[4], all, f[2], f[3], f[5], remove) != 0) return fail(s, silent, "Errore gestione ICONA !", false);
  return OsResult::kDone;
}

bool remove_tree(const std::string &dir) {
  std::string from = dir + '\0';
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  return SHFileOperationA(&op) == 0;
}

OsResult group(Script &s, const char *args) {
  std::string f[3];
  int n = split_fields(args, "|", 3, f);
  if (n < 1) return fail(s, false, "Azione non specificata !", false);
  if (n < 2) return fail(s, false, "Scope non specificato !", false);
  if (n < 3) return fail(s, false, "Nome gruppo non specificato !", false);
  bool all = lstrcmpiA(f[1].c_str(), "ALLUSER") == 0;
  if (!all && lstrcmpiA(f[1].c_str(), "USER") != 0) return fail(s, false, "Scope non valido !", false);
  const char *a = f[0].c_str();
  bool silent = a[0] == '!';
  if (silent) ++a;
  bool create = !silent && lstrcmpiA(a, "CREATE") == 0, remove = lstrcmpiA(a, "REMOVE") == 0,
       all_of = lstrcmpiA(a, "REMOVEALL") == 0;
  if (!create && !remove && !all_of) return fail(s, false, "Tipo gruppo non valido !", false);
  std::string dir;
  if (!special_folder(all, 2, &dir))
    return fail(s, false, all ? "Direttorio programmi comuni non trovato !" : "Direttorio programmi non trovato !", false);
  dir += "\\" + f[2];
  if (create) {
    if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return fail(s, false, "Impossibile creare il gruppo !", false);
  } else if (remove) {
    if (!RemoveDirectoryA(dir.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
      return fail(s, silent, "Impossibile eliminare il gruppo !", false);
  } else if (!remove_tree(dir)) {
    return fail(s, silent, "Impossibile eliminare il gruppo !", false);
  }
  return OsResult::kDone;
}

// ---- System changes ----

// The lines of c:\autoexec.bat that begin with text are dropped. The file
// is replaced only by complete content: the new content is written beside
// it and put in its place in one step, so a failure leaves it as it was.
void remove_autoexec_lines(const char *text) {
  const char kFile[] = "c:\\autoexec.bat", kWork[] = "c:\\auto_exe", kNew[] = "c:\\auto_exe.new";
  if (tk_CpFile(kFile, kWork) != 0) return;
  FILE *in = std::fopen(kFile, "r");
  FILE *out = in != nullptr ? std::fopen(kNew, "w") : nullptr;
  bool ok = out != nullptr;
  size_t n = std::strlen(text);
  std::string line(kLineMax, '\0');
  while (ok && std::fgets(&line[0], static_cast<int>(kLineMax), in) != nullptr) {
    if (_strnicmp(line.c_str(), text, n) == 0) continue;
    ok = std::fputs(line.c_str(), out) >= 0;
  }
  if (in != nullptr) ok = ok && !std::ferror(in), std::fclose(in);
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (ok && tk_CpFile(kNew, kWork) == 0 && MoveFileExA(kNew, kFile, MOVEFILE_REPLACE_EXISTING)) return;
  DeleteFileA(kNew);
}

void remove_autostart_entry(const char *text) {
  std::string v(kLineMax, '\0');
  DWORD n = GetProfileStringA("windows", "load", "*", &v[0], static_cast<DWORD>(v.size()));
  v.resize(n);
  size_t at = v.find(text);
  if (at == std::string::npos || *text == '\0') return;
  size_t len = std::strlen(text);
  for (size_t i = 0; i < len; ++i) v[at + i] = ' ';
  if (at >= 3 && v[at - 1] == ',') v[at - 1] = ' ';
  else if (at + len < v.size() && v[at + len] == ',') v[at + len] = ' ';
  WriteProfileStringA("windows", "load", v.c_str());
}

OsResult stopsys(const char *mode) {
  if (MessageBoxA(g_main, "Sei sicuro di uscire da windows ?", "STOPSYS", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return OsResult::kDone;
  // A test run sets ORX_INST_TEST_NO_HALT: the request is logged instead
  // of made, so a test never ends a session or a machine.
  if (GetEnvironmentVariableA("ORX_INST_TEST_NO_HALT", nullptr, 0) > 0) {
    std::string line = std::string("STOPSYS richiesto: ") + mode;
    write_log_line(line.c_str());
    return OsResult::kEnd;
  }
  tk_halt(mode);  // the shutdown privilege first, except for a log-off
  return OsResult::kEnd;
}

// A retry box while a path is missing (CONTROLLA, FLOPPY).
OsResult wait_for_path(const std::string &path, const char *text) {
  while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (g_state.unattended) return OsResult::kEnd;
    if (MessageBoxA(g_main, text, "Install", MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) return OsResult::kEnd;
  }
  update_progress(g_host, g_state);
  return OsResult::kDone;
}

}  // namespace

bool is_user_admin(bool report) {
  const char kCaption[] = "orx_inst:IsUserAdmin";
  HMODULE lib = LoadLibraryA("advapi32.dll");
  if (lib == nullptr) {
    if (report) installer_box(nullptr, kCaption, "Caricamento Advapi32.dll fallito", MB_ICONASTERISK);
    return false;
  }
  typedef BOOL(WINAPI * Membership)(HANDLE, PSID, PBOOL);
  auto check = reinterpret_cast<Membership>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "CheckTokenMembership")));
  if (check == nullptr) {
    if (report) installer_box(nullptr, kCaption, "CheckTokenMembership non presente", MB_ICONASTERISK);
    FreeLibrary(lib);
    return false;
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  BOOL member = FALSE;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins)) {
    if (!check(nullptr, admins, &member)) member = FALSE;
    FreeSid(admins);
  }
  FreeLibrary(lib);
  return member != FALSE;
}

const char *sysop_code() {
  int code = tk_getsysop();
  return code >= 0 && code < 12 ? SYSOP_TABLE[code] : "???";
}

OsResult os_command(void *, Script &s, Cmd cmd, bool bang, bool caret, const char *args) {
  std::string a, b;
  switch (cmd) {
    case Cmd::TITOLO:
      if (g_main != nullptr) SetWindowTextA(g_main, args);
      return OsResult::kDone;
    case Cmd::BEEP:
      MessageBeep(MB_ICONASTERISK);
      return OsResult::kDone;
    case Cmd::DOMANDA:
      if (g_state.unattended) return OsResult::kEndFail;
      set("_RISP", MessageBoxA(g_main, args, "Install", MB_YESNO | MB_ICONQUESTION) == IDYES ? "SI" : "NO");
      return OsResult::kDone;
    case Cmd::CHIEDI: {
      std::string f[3];
      std::string rest;
      if (!blank2(args, &f[0], &rest) || !blank2(rest.c_str(), &f[1], &f[2])) return OsResult::kDone;
      if (g_state.unattended) {
        char line[kLineMax + 128];
        std::snprintf(line, sizeof line, "CHIEDI g_szNomeVar:'%s', g_szDefaultVar:'%s', g_szTitolo:'%s'", f[0].c_str(),
                      f[1].c_str(), f[2].c_str());
        write_log_line(line);
        set(f[0].c_str(), f[1].c_str());
        return OsResult::kDone;
      }
      std::string answer;
      if (!ask_text(f[2], f[1], &answer)) return fail(s, false, "Impossibile creare la dialog AskBox", false);
      set(f[0].c_str(), answer.c_str());
      return OsResult::kDone;
    }
    case Cmd::CHIEDIDRIVE:
    case Cmd::CHIEDIDIRDRIVE:
    case Cmd::CHIEDIDIR:
      return ask_drive_command(s, cmd, args);
    case Cmd::CONTROLLA:
      if (*args == '\0') return OsResult::kDone;
      return wait_for_path(args, "Disco errato !!");
    case Cmd::FLOPPY:
      if (!blank2(args, &a, &b)) return OsResult::kDone;
      return wait_for_path(a, b.c_str());
    case Cmd::IS_LOCK: {
      std::string f[2];
      if (split_fields(args, ",", 2, f) < 2) return OsResult::kDone;
      while (tk::IsLock(f[0].c_str())) {
        if (g_state.unattended ||
            MessageBoxA(g_main, f[1].c_str(), "Install", MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) {
          if (bang) return OsResult::kDone;
          return fail(s, false, "Installazione interrotta !!", true);
        }
      }
      return OsResult::kDone;
    }
    case Cmd::DELTREE:
      if (*args != '\0' && !remove_tree(args)) return fail(s, bang, "Impossibile eliminare la directory !", false);
      return OsResult::kDone;
    case Cmd::XCOPY: {
      std::string f[2];
      if (split_fields(args, ",", 2, f) < 2) return OsResult::kDone;
      if (!tk::xcopy(g_main, f[0].c_str(), f[1].c_str(), caret)) return fail(s, bang, "Impossibile copiare il direttorio !", true);
      return OsResult::kDone;
    }
    case Cmd::SPAZIO: {
      if (!blank2(args, &a, &b)) return OsResult::kDone;
      char root[4] = {a[0], ':', '\\', '\0'};
      ULARGE_INTEGER free_bytes;
      if (GetDiskFreeSpaceExA(root, &free_bytes, nullptr, nullptr) &&
          free_bytes.QuadPart < static_cast<ULONGLONG>(script_number(b.c_str())))
        return fail(s, false, "Spazio su disco insufficiente !!", true);
      return OsResult::kDone;
    }
    case Cmd::ISRWDRIVE: {
      if (!blank2(args, &a, &b)) return OsResult::kDone;
      char name[MAX_PATH];
      if (GetTempFileNameA(a.c_str(), "tmp", 0, name) == 0) return fail(s, false, b.c_str(), true);
      HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      bool ok = h != INVALID_HANDLE_VALUE;
      if (ok) CloseHandle(h);
      DeleteFileA(name);
      return ok ? OsResult::kDone : fail(s, false, b.c_str(), true);
    }
    case Cmd::GETREALPATH: {
      if (!blank2(args, &a, &b)) return OsResult::kDone;
      char real[MAX_PATH] = "";
      set(b.c_str(), tk_GetRealPath(a.c_str(), real) ? real : kUnset);
      return OsResult::kDone;
    }
    case Cmd::GETDRIVETYPE: {
      if (!blank2(args, &a, &b)) return OsResult::kDone;
      std::string root = a.substr(0, 2) + "\\";
      char real[MAX_PATH];
      const char *kind = kUnset;
      switch (GetDriveTypeA(root.c_str())) {
        case DRIVE_FIXED: kind = tk_GetRealPath(a.c_str(), real) ? "LOGICO" : "LOCALE"; break;
        case DRIVE_REMOTE: kind = "REMOTO"; break;
        case DRIVE_REMOVABLE: kind = "RIMUOVIBILE"; break;
        default: break;
      }
      set(b.c_str(), kind);
      return OsResult::kDone;
    }
    case Cmd::ESEGUI:
    case Cmd::ESEGUIHIDE:
    case Cmd::ESEGUIMIN: {
      int show = cmd == Cmd::ESEGUIHIDE ? SW_HIDE : cmd == Cmd::ESEGUIMIN ? SW_MINIMIZE : SW_SHOWNORMAL;
      int rc = tk::exec(args, show);
      if (rc == -1 || rc == -2 || rc == -3 || rc == -4)
        return fail(s, bang, "Impossibile eseguire il comando specificato !!", true);
      return OsResult::kDone;
    }
    case Cmd::EXEC: {
      if (*args == '\0') return fail(s, bang, "EXEC:Modalita' non specificata!", true);
      const char *sp = std::strchr(args, ' ');
      if (sp == nullptr || sp[1] == '\0') {
        if (!bang) report_script_error(s, "EXEC:Comando non specificato!", true);
        set("_EXEC_ERR", "-1");
        return fail(s, bang, "Impossibile eseguire il comando specificato !!", true);
      }
      int rc = run_and_wait(sp + 1, show_mode(std::string(args, static_cast<size_t>(sp - args)).c_str()));
      set("_EXEC_ERR", std::to_string(rc).c_str());
      if (rc != 0) return fail(s, bang, "Impossibile eseguire il comando specificato !!", true);
      return OsResult::kDone;
    }
    case Cmd::CHECKADMIN:
      if (std::strncmp(sysop_code(), "WIN", 3) != 0 && !is_user_admin(true))
        return fail(s, false, "Autorizzazioni di accesso insufficienti per l'installazione !", true);
      return OsResult::kDone;
    case Cmd::GETMUTEX: {
      if (!blank2(args, &a, &b)) return OsResult::kDone;
      std::string name = b;
      CharLowerA(&name[0]);
      std::string sysop = sysop_code();
      if (sysop == "W2KSTSC" || sysop == "WNT4TSC") name = "Global\\" + name;
      HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
      if (m != nullptr) CloseHandle(m);
      set(a.c_str(), m != nullptr ? "TRUE" : "FALSE");
      return OsResult::kDone;
    }
    case Cmd::SENDWMSG: {
      std::string f[2];
      if (split_fields(args, ",", 2, f) < 2) return OsResult::kDone;
      if (!tk_SendWmsg(f[0].c_str(), f[1].c_str())) return fail(s, bang, "Impossibile inviare messaggio !", true);
      return OsResult::kDone;
    }
    case Cmd::DELAY: {
      DWORD until = GetTickCount() + static_cast<DWORD>(script_number(args)) * 1000;
      while (static_cast<LONG>(until - GetTickCount()) > 0) {
        pump_messages();
        Sleep(50);
      }
      return OsResult::kDone;
    }
    case Cmd::LEGGIREG:
    case Cmd::SCRIVIREG:
    case Cmd::SCRIVIREGINT:
    case Cmd::CANCELLAREG:
    case Cmd::CANCELLAREGKEY:
      return registry(s, cmd, bang, args);
    case Cmd::GROUP:
      return group(s, args);
    case Cmd::ICON:
      return icon(s, args);
    case Cmd::DELAUTOEXEC:
      if (*args != '\0') remove_autoexec_lines(args);
      return OsResult::kDone;
    case Cmd::DELAUTOSTART:
      if (*args != '\0') remove_autostart_entry(args);
      return OsResult::kDone;
    case Cmd::STOPSYS:
      return stopsys(args);
    case Cmd::GETNEXTTE: {
      WIN32_FIND_DATAA d;
      HANDLE h = FindFirstFileA("\\MERVAN\\pdev\\*.par", &d);
      if (h == INVALID_HANDLE_VALUE) {
        set("_TE", "0");
        return fail(s, false, "Impossibile determinare il prossimo TE !", false);
      }
      int32_t high = -1;
      do {
        if (std::strlen(d.cFileName) > 2) {
          int32_t v = script_number(d.cFileName + 2);
          if (v > high) high = v;
        }
      } while (FindNextFileA(h, &d));
      FindClose(h);
      set("_TE", std::to_string(high + 1).c_str());
      return OsResult::kDone;
    }
    default:
      return OsResult::kDone;
  }
}

}  // namespace orx
