// Registry, system identification and processes: the version record, keys
// and values named by one text, logging off and shutting down, the
// single-instance guard, the program's directory, starting commands and
// documents, and library versions.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/nocase.h"
#include "windows/tavkit/internal/tkwin.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
char SYSOP_TABLE[12][8] = {"???",  "WIN95",   "WIN98", "WINME", "WNT3",   "WNT4",
                           "WNT4TS", "WNT4TSC", "W2KP",  "W2KS",  "W2KSTS", "W2KSTSC"};
}

namespace {

typedef ULONGLONG(WINAPI *VerSetConditionMaskFn)(ULONGLONG, DWORD, BYTE);
typedef BOOL(WINAPI *VerifyVersionInfoFn)(LPOSVERSIONINFOEXA, DWORD, DWORDLONG);

// The terminal-services suite, asked of the system's version check; both
// functions are looked up when called, and a missing one counts as absent.
bool terminal_suite() {
  HMODULE nt = GetModuleHandleA("ntdll.dll");
  HMODULE k32 = GetModuleHandleA("KERNEL32.DLL");
  if (nt == nullptr || k32 == nullptr) return false;
  auto mask_fn = reinterpret_cast<VerSetConditionMaskFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(nt, "VerSetConditionMask")));
  auto verify_fn = reinterpret_cast<VerifyVersionInfoFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(k32, "VerifyVersionInfoA")));
  if (mask_fn == nullptr || verify_fn == nullptr) return false;
  OSVERSIONINFOEXA v{};
  v.dwOSVersionInfoSize = sizeof v;
  v.wSuiteMask = VER_SUITE_TERMINAL;
  return verify_fn(&v, VER_SUITENAME, mask_fn(0, VER_SUITENAME, VER_AND)) != 0;
}

struct Root {
  const char *name;
  HKEY key;
};

// Names compared exactly; any other name is the local machine.
HKEY root_key(const std::string &name) {
  static const Root kRoots[] = {
      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
      {"HKEY_USERS", HKEY_USERS},
  };
  for (const Root &r : kRoots)
    if (name == r.name) return r.key;
  if (name == "HKEY_AUTODETECT")
    return std::strncmp(SYSOP_TABLE[tk_getsysop()], "WIN", 3) == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return HKEY_LOCAL_MACHINE;
}

// Root key and key path of a key location; false without "\".
bool split_key(const std::string &location, HKEY *root, std::string *path) {
  size_t first = location.find('\\');
  if (first == std::string::npos) return false;
  *root = root_key(location.substr(0, first));
  *path = location.substr(first + 1);
  return true;
}

HKEY open_key(HKEY root, const std::string &path, int mode) {
  HKEY k = nullptr;
  LONG rc;
  switch (mode) {
    case 1: rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k); break;
    case 2:
      rc = RegCreateKeyExA(root, path.c_str(), 0, const_cast<char *>(""), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, &k, nullptr);
      break;
    case 3: rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_WRITE, &k); break;
    case 4: rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &k); break;
    default: return nullptr;
  }
  return rc == ERROR_SUCCESS ? k : nullptr;
}

HKEY open_value_key(const char *location, int mode, const char **value_name) {
  char *name = nullptr;
  HKEY k = tk_RegOpenKey(const_cast<char *>(location), mode, &name);
  *value_name = name;
  return k;
}

// Default value of a key location, or a named one, read into buf.
bool read_string(const char *location, char *buf, DWORD size) {
  if (tk_SZRegistry(location, buf, static_cast<int>(size), 1) != 1) return false;
  buf[size - 1] = '\0';
  return true;
}

bool enable_shutdown_privilege() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool ok = LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
  CloseHandle(token);
  return ok;
}

// Starts a command line; the result of a failed start: -4 for a missing
// file, else the system's error number.
int start(char *line, int show, const char *directory, bool inherit, HANDLE in, HANDLE out, HANDLE err,
          PROCESS_INFORMATION *pi) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  if (inherit) {
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
  }
  if (CreateProcessA(nullptr, line, nullptr, nullptr, inherit, 0, nullptr, directory, &si, pi)) return 0;
  DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND ? -4 : static_cast<int>(e);
}

// Waits for the process and takes its exit code: 0, or -3.
int wait_for(PROCESS_INFORMATION *pi, DWORD *exit_code) {
  WaitForSingleObject(pi->hProcess, INFINITE);
  DWORD code;
  int rc = GetExitCodeProcess(pi->hProcess, &code) ? 0 : -3;
  if (rc == 0 && exit_code != nullptr) *exit_code = code;
  return rc;
}

void close_process(PROCESS_INFORMATION *pi) {
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
}

HANDLE open_redirect(const char *path, bool fresh) {
  if (path == nullptr) return nullptr;
  if (fresh) DeleteFileA(path);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, &sa, fresh ? CREATE_ALWAYS : OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void close_if(HANDLE h) {
  if (h != nullptr) CloseHandle(h);
}

void warn(const char *text, const char *caption) { tk_OK(nullptr, 0, text, caption, 1); }

}  // namespace

extern "C" {

int TK_API tk_isRemoteSession(void) { return GetSystemMetrics(SM_REMOTESESSION); }

int TK_API tk_getsysop(void) {
  OSVERSIONINFOEXA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&v))) return 0;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return v.dwMinorVersion < 10 ? 0 : v.dwMinorVersion < 90 ? 2 : 3;
  if (v.dwPlatformId != VER_PLATFORM_WIN32_NT || v.dwMajorVersion < 5) return 0;
  if (tk_isRemoteSession()) return 11;
  if (v.wProductType == VER_NT_WORKSTATION) return 8;
  return terminal_suite() ? 10 : 9;
}

HKEY TK_API tk_RegOpenKey(char *location, int mode, char **value_name) {
  if (location == nullptr) return nullptr;
  std::string copy = location;
  if (value_name != nullptr) {
    char *last = std::strrchr(location, '\\');
    if (last == nullptr || last - location < 2) return nullptr;
    *value_name = last + 1;
    copy.resize(static_cast<size_t>(last - location));
  }
  HKEY root;
  std::string path;
  if (!split_key(copy, &root, &path)) return nullptr;
  return open_key(root, path, mode);
}

long TK_API tk_SZRegistrySize(const char *location) {
  const char *name;
  HKEY k = open_value_key(location, 1, &name);
  if (k == nullptr) return -1;
  DWORD size = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, nullptr, nullptr, &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? static_cast<long>(size) : -1;
}

int TK_API tk_SZRegistry(const char *location, char *buffer, int size, int mode) {
  if (mode < 1 || mode > 5) return 0;
  const char *name;
  HKEY k = open_value_key(location, mode == 5 ? 2 : mode, &name);
  if (k == nullptr) return 0;
  LONG rc = ERROR_INVALID_FUNCTION;
  switch (mode) {
    case 1: {
      DWORD n = size > 0 ? static_cast<DWORD>(size) : 0;
      rc = buffer != nullptr ? RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &n)
                             : ERROR_INVALID_PARAMETER;
      break;
    }
    case 2: {
      const char *text = buffer != nullptr ? buffer : "";
      rc = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
      break;
    }
    case 3: rc = RegDeleteValueA(k, name); break;
    case 4: break;  // nothing
    case 5: {
      DWORD n = buffer != nullptr ? static_cast<DWORD>(std::strtol(buffer, nullptr, 10)) : 0;
      rc = RegSetValueExA(k, name, 0, REG_DWORD, buffer != nullptr ? reinterpret_cast<const BYTE *>(&n) : nullptr,
                          buffer != nullptr ? sizeof n : 0);
      break;
    }
  }
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

int TK_API tk_SZRegistry2(const char *location, char *buffer, int size, int mode) {
  if (mode < 1 || mode > 3 || (mode == 2 && buffer == nullptr)) return 0;
  HKEY k = tk_RegOpenKey(const_cast<char *>(location), mode, nullptr);
  if (k == nullptr) return 0;
  LONG rc = ERROR_INVALID_PARAMETER;
  if (mode == 1) {
    DWORD n = size > 0 ? static_cast<DWORD>(size) : 0;
    if (buffer != nullptr) rc = RegQueryValueExA(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &n);
  } else if (mode == 2) {
    rc = RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(buffer),
                        static_cast<DWORD>(std::strlen(buffer) + 1));
  } else {
    rc = RegDeleteValueA(k, nullptr);
  }
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

int TK_API tkb_DelReg(const char *location) {
  HKEY root;
  std::string path;
  if (location == nullptr || !split_key(location, &root, &path)) return 0;
  return RegDeleteKeyA(root, path.c_str()) == ERROR_SUCCESS;
}

int TK_API tk_GetProgramFilesPath(char **out) {
  static const char kLocation[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir";
  long size = tk_SZRegistrySize(kLocation);
  if (out == nullptr || size <= 0 || !tk_CharMalloc(out, static_cast<int>(size))) return 0;
  if (tk_SZRegistry(kLocation, *out, static_cast<int>(size), 1) != 1) {
    tk_CharFree(out);
    return 0;
  }
  return 1;
}

int TK_API tk_yeld(void) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

void TK_API tk_sleep(int seconds) {
  // Messages are served as they arrive, without spinning in between.
  DWORD start = GetTickCount();
  DWORD total = seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : 0;
  for (;;) {
    tk_yeld();
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= total) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, total - elapsed, QS_ALLINPUT);
  }
}

int TK_API tk_halt(const char *mode) {
  const char *m = mode != nullptr ? mode : "";
  UINT flags;
  if (tkos::equal_nocase(m, "logoff")) {
    ExitWindowsEx(EWX_LOGOFF, 0);
    return 1;
  }
  if (tkos::equal_nocase(m, "reboot"))
    flags = EWX_REBOOT;
  else if (tkos::equal_nocase(m, "poweroff"))
    flags = EWX_SHUTDOWN | EWX_POWEROFF;
  else
    flags = EWX_SHUTDOWN;
  enable_shutdown_privilege();
  ExitWindowsEx(flags, 0);
  return 1;
}

int TK_API tk_PrevInstance(const char *name) {
  if (name == nullptr) return 0;
  char *text = nullptr;
  // "Errore " and " già attivo" are 18 characters; tk_CharMalloc adds the
  // byte of the terminating zero.
  if (!tk_CharMalloc(&text, static_cast<int>(std::strlen(name)) + 18)) return 0;
  HANDLE m = CreateMutexA(nullptr, FALSE, name);
  int rc = 0;
  if (m != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    std::sprintf(text, "Errore %s gi\xE0 attivo", name);
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBoxA(nullptr, text, tkos::host_name(), MB_ICONWARNING | MB_OK);
    rc = 1;
  } else if (m == nullptr) {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBoxA(nullptr, "Errore creazione MUTEX !!", tkos::host_name(), MB_ICONWARNING | MB_OK);
  }
  // The mutex stays open: it marks this process as the running instance.
  tk_CharFree(&text);
  return rc;
}

int TK_API tk_getPgmDir(HMODULE module, const char *caption, int change_dir, char **out) {
  if (out == nullptr || !tk_CharMalloc(out, MAX_PATH)) return 0;
  if (GetModuleFileNameA(module, *out, MAX_PATH) == 0) {
    warn("Impossibile determinare la directory dell'eseguibile.", caption);
    tk_CharFree(out);
    return 0;
  }
  if ((*out)[1] != ':') {
    warn("Directory di lavoro non valido.", caption);
    tk_CharFree(out);
    return 0;
  }
  char *last = std::strrchr(*out, '\\');
  if (last != nullptr) *last = '\0';
  if (change_dir && tk_chdir(*out) != 1) {
    warn("Impossibile posizionarsi nella directory dell'eseguibile.", caption);
    tk_CharFree(out);
    return 0;
  }
  return 1;
}

int TK_API tk_exec(const char *command, int show, DWORD *exit_code, const char *directory) {
  if (command == nullptr) return -1;
  char *line = nullptr;
  if (tk_CharDup(&line, command) == -1) return -2;
  if (line == nullptr) return -4;  // an empty command line names no program
  tk_RTrim(line);
  size_t n = std::strlen(line);
  bool wait = !(n > 0 && line[n - 1] == '&');
  if (!wait) {
    line[n - 1] = '\0';
    tk_RTrim(line);
  }
  PROCESS_INFORMATION pi{};
  int rc = start(line, show, directory, false, nullptr, nullptr, nullptr, &pi);
  tk_CharFree(&line);
  if (rc != 0) return rc;
  if (wait) {
    rc = wait_for(&pi, exit_code);
  } else if (exit_code != nullptr) {
    *exit_code = 0;
  }
  close_process(&pi);
  return rc;
}

int TK_API tk_exec2(const char *command, int show, DWORD *exit_code, const char *directory, const char *input,
                    const char *output, const char *error) {
  if (command == nullptr) return -1;
  char *line = nullptr;
  if (tk_CharDup(&line, command) == -1) return -2;
  if (line == nullptr) return -4;
  size_t n = std::strlen(line);
  bool wait = !(n > 0 && line[n - 1] == '&');
  if (!wait) line[n - 1] = '\0';
  HANDLE in = open_redirect(input, false);
  HANDLE out = open_redirect(output, true);
  HANDLE err = open_redirect(error, true);
  PROCESS_INFORMATION pi{};
  int rc = start(line, show, directory, true, in, out, err, &pi);
  tk_CharFree(&line);
  if (rc == 0) {
    if (wait) rc = wait_for(&pi, exit_code);
    close_process(&pi);
  }
  // Not waiting, the started process holds its own copies of the handles:
  // ours are closed at once, as after a wait.
  close_if(in);
  close_if(out);
  close_if(err);
  return rc;
}

int TK_API tk_WaitShellExecute(const char *verb, const char *document) {
  if (verb == nullptr || document == nullptr) return -5;
  const char *ext = std::strrchr(document, '.');
  if (ext == nullptr) return -5;
  char type[256], command[256];
  std::string loc = std::string("HKEY_CLASSES_ROOT\\") + ext + "\\";
  if (!read_string(loc.c_str(), type, sizeof type)) return -6;
  loc = std::string("HKEY_CLASSES_ROOT\\") + type + "\\shell\\" + verb + "\\command\\";
  if (!read_string(loc.c_str(), command, sizeof command)) return -7;
  std::string cmd = command;
  size_t sr = cmd.find("%SystemRoot%");
  if (sr != std::string::npos) {
    const char *root = std::getenv("SystemRoot");
    if (root == nullptr) return -8;
    cmd.replace(sr, 12, root);
    if (cmd.size() > 255) cmd.resize(255);
  }
  size_t size = std::strlen(document) + cmd.size() + 22;
  char *line = static_cast<char *>(std::malloc(size));
  if (line == nullptr) return -9;
  enum { kN, kQ, kP } form = kN;
  size_t at;
  if ((at = cmd.find("\"%1\"")) != std::string::npos) {
    cmd.resize(at);
    form = kQ;
  } else if ((at = cmd.find("%1")) != std::string::npos) {
    cmd.resize(at);
    form = kP;
  }
  bool slash_n = false;
  if (std::getenv("ORXWINE_DIR") != nullptr) {
    form = kQ;  // under Wine the quoted form whatever was found
  } else {
    std::string lower = cmd;
    for (char &c : lower) c = tkos::fold(c);
    slash_n = (lower.find("\\acro") != std::string::npos && tkos::equal_nocase_n(ext, ".pdf", 4)) ||
              lower.find("\\winword") != std::string::npos;
  }
  static const char *const kFormats[3][2] = {
      {"%s \"%s\"", "%s /n \"%s\""},
      {"%s\"%s\"", "%s/n \"%s\""},
      {"%s%s", "%s/n %s"},
  };
  std::snprintf(line, size, kFormats[form][slash_n ? 1 : 0], cmd.c_str(), document);
  int rc = tk_exec(line, SW_SHOWNORMAL, nullptr, nullptr);
  std::free(line);
  return rc;
}

int TK_API tk_CheckDll(const char *library, const char *minimum) {
  if (library == nullptr || minimum == nullptr) return 0;
  HMODULE m = LoadLibraryA(library);
  if (m == nullptr) return 0;
  auto get_version =
      reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void (*)()>(GetProcAddress(m, "DllGetVersion")));
  int rc = 0;
  DLLVERSIONINFO v{};
  v.cbSize = sizeof v;
  static_assert(sizeof(DLLVERSIONINFO) == 20, "the version record is 20 bytes");
  if (get_version != nullptr && SUCCEEDED(get_version(&v))) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", static_cast<int>(v.dwMajorVersion), static_cast<int>(v.dwMinorVersion));
    rc = std::strtod(text, nullptr) >= std::strtod(minimum, nullptr);
  }
  FreeLibrary(m);
  return rc;
}

}  // extern "C"
