// Under wine: tavkit's registry, system and process routines. The harness
// is also its own child program (--sleep, --exit, --echo, --cwd, --touch,
// --halt) for tk_exec, tk_exec2 and tk_WaitShellExecute.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/wine_check.h"

#include <cstdlib>

using wine_check::exists;
using wine_check::read_file;
using wine_check::section;
using wine_check::write_file;

namespace {

std::string self() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
}

std::string quoted_self() {
  std::string q(1, '"');
  q.append(self()).push_back('"');
  return q;
}

int child(int argc, char **argv) {
  std::string mode = argv[1];
  if (mode == "--sleep") Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
  if (mode == "--exit") return std::atoi(argv[2]);
  if (mode == "--echo") {
    char buf[256];
    DWORD n;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) WriteFile(out, buf, n, &n, nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "err", 3, &n, nullptr);
  }
  if (mode == "--cwd") {
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), cwd, n, &n, nullptr);
  }
  if (mode == "--touch") write_file(argv[argc - 1], "touched");
  if (mode == "--halt") return tk_halt(argv[2]) == 1 ? 0 : 1;
  return 0;
}

void system_identity() {
  section("system identity");
  CHECK_EQ(tk_getsysop(), 8);
  CHECK_STR(SYSOP_TABLE[8], "W2KP");
  CHECK_EQ(sizeof SYSOP_TABLE, 96);
  CHECK_STR(SYSOP_TABLE[0], "???");
  CHECK_STR(SYSOP_TABLE[11], "W2KSTSC");
  CHECK_EQ(tk_isRemoteSession(), 0);
}

std::string query(HKEY root, const char *path, const char *name, DWORD *type = nullptr) {
  HKEY k;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buf[256] = "";
  DWORD size = sizeof buf, t = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, &t, reinterpret_cast<BYTE *>(buf), &size);
  RegCloseKey(k);
  if (type != nullptr) *type = t;
  if (rc != ERROR_SUCCESS) return "<no value>";
  if (t == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD *>(buf));
  return buf;
}

void registry() {
  section("registry");
  char buf[64] = "abc";
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\tktest\\v", buf, 0, 2), 1);
  CHECK_STR(query(HKEY_CURRENT_USER, "Software\\tktest", "v"), "abc");
  CHECK_EQ(tk_SZRegistrySize("HKEY_CURRENT_USER\\Software\\tktest\\v"), 4);
  char out[64] = "";
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\tktest\\v", out, sizeof out, 1), 1);
  CHECK_STR(out, "abc");
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\tktest\\v", out, sizeof out, 4), 0);
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\tktest\\v", nullptr, 0, 2), 1);
  CHECK_STR(query(HKEY_CURRENT_USER, "Software\\tktest", "v"), "");
  char num[] = "42";
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\tknum\\n", num, 0, 5), 1);
  DWORD type = 0;
  CHECK_STR(query(HKEY_CURRENT_USER, "Software\\tknum", "n", &type), "42");
  CHECK_EQ(type, REG_DWORD);
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\tktest\\v", nullptr, 0, 3), 1);
  CHECK_EQ(tk_SZRegistrySize("HKEY_CURRENT_USER\\Software\\tktest\\v"), -1);
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\none\\v", out, sizeof out, 1), 0);
  CHECK_EQ(tk_SZRegistry("HKEY_CURRENT_USER\\Software\\tktest\\v", out, sizeof out, 9), 0);

  // Root names are compared exactly: another spelling is the local machine.
  char lm[] = "machine";
  CHECK_EQ(tk_SZRegistry2("HKEY_LOCAL_MACHINE\\Software\\tkroot", lm, 0, 2), 1);
  char loc[] = "hkey_current_user\\Software\\tkroot";
  HKEY k = tk_RegOpenKey(loc, 1, nullptr);
  CHECK(k != nullptr);
  if (k != nullptr) RegCloseKey(k);
  char hkcu[] = "HKEY_CURRENT_USER\\Software\\tkroot";
  CHECK(tk_RegOpenKey(hkcu, 1, nullptr) == nullptr);
  char def[64] = "";
  CHECK_EQ(tk_SZRegistry2("hkey_current_user\\Software\\tkroot", def, sizeof def, 1), 1);
  CHECK_STR(def, "machine");
  CHECK_EQ(tk_SZRegistry2("HKEY_LOCAL_MACHINE\\Software\\tkroot", nullptr, 0, 2), 0);
  CHECK_EQ(tk_SZRegistry2("HKEY_LOCAL_MACHINE\\Software\\tkroot", def, sizeof def, 7), 0);
  CHECK_EQ(tk_SZRegistry2("HKEY_LOCAL_MACHINE\\Software\\tkroot", nullptr, 0, 3), 1);
  CHECK_STR(query(HKEY_LOCAL_MACHINE, "Software\\tkroot", nullptr), "<no value>");
  // A value name needs its "\" at position 2 or later; a key needs one "\".
  char *name = nullptr;
  char shortloc[] = "H\\x";
  CHECK(tk_RegOpenKey(shortloc, 1, &name) == nullptr);
  char noroot[] = "HKEY_CURRENT_USER";
  CHECK(tk_RegOpenKey(noroot, 1, nullptr) == nullptr);
  CHECK(tk_RegOpenKey(nullptr, 1, nullptr) == nullptr);
  char withname[] = "HKEY_CURRENT_USER\\Software\\tknum\\n";
  k = tk_RegOpenKey(withname, 4, &name);
  CHECK(k != nullptr && name == withname + 33);
  if (k != nullptr) RegCloseKey(k);
  // Automatic root: not a WIN system, so the current user.
  char autov[] = "auto";
  CHECK_EQ(tk_SZRegistry("HKEY_AUTODETECT\\Software\\tkauto\\a", autov, 0, 2), 1);
  CHECK_STR(query(HKEY_CURRENT_USER, "Software\\tkauto", "a"), "auto");

  CHECK_EQ(tk_SZRegistry2("HKEY_CURRENT_USER\\Software\\tkdel\\sub", lm, 0, 2), 1);
  CHECK_EQ(tkb_DelReg("HKEY_CURRENT_USER\\Software\\tkdel"), 0);  // it has a subkey
  CHECK_EQ(tkb_DelReg("HKEY_CURRENT_USER\\Software\\tkdel\\sub"), 1);
  CHECK_EQ(tkb_DelReg("HKEY_CURRENT_USER\\Software\\tkdel"), 1);
  CHECK_STR(query(HKEY_CURRENT_USER, "Software\\tkdel", nullptr), "<no key>");
  CHECK_EQ(tkb_DelReg("HKEY_CURRENT_USER"), 0);

  char *pf = nullptr;
  CHECK_EQ(tk_GetProgramFilesPath(&pf), 1);
  CHECK(pf != nullptr && std::strncmp(pf, "C:\\Program Files", 16) == 0);
  CHECK_EQ(tk_GetProgramFilesPath(&pf), 0);  // the text is not empty
  tk_CharFree(&pf);
}

void program_directory() {
  section("program directory");
  char *dir = nullptr;
  SetCurrentDirectoryA("C:\\");
  CHECK_EQ(tk_getPgmDir(nullptr, "cap", 1, &dir), 1);
  std::string expect = self();
  expect.resize(expect.rfind('\\'));
  CHECK_STR(dir != nullptr ? dir : "", expect);
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  CHECK_STR(cwd, expect);
  CHECK_EQ(tk_getPgmDir(nullptr, "cap", 0, &dir), 0);  // not empty
  tk_CharFree(&dir);
}

void processes() {
  section("processes");
  CHECK_EQ(tk_exec(nullptr, SW_HIDE, nullptr, nullptr), -1);
  CHECK_EQ(tk_exec("C:\\tkwork\\no-such-program.exe", SW_HIDE, nullptr, nullptr), -4);
  DWORD code = 99;
  CHECK_EQ(tk_exec((quoted_self() + " --exit 7").c_str(), SW_HIDE, &code, nullptr), 0);
  CHECK_EQ(code, 7);
  code = 99;
  DWORD start = GetTickCount();
  CHECK_EQ(tk_exec((quoted_self() + " --sleep 3 &  ").c_str(), SW_HIDE, &code, nullptr), 0);
  CHECK(GetTickCount() - start < 2000);
  CHECK_EQ(code, 0);

  write_file("C:\\tkwork\\in.txt", "input text");
  write_file("C:\\tkwork\\out.txt", "old content that is longer");
  code = 99;
  CHECK_EQ(tk_exec2((quoted_self() + " --echo").c_str(), SW_HIDE, &code, nullptr, "C:\\tkwork\\in.txt",
                    "C:\\tkwork\\out.txt", "C:\\tkwork\\err.txt"),
           0);
  CHECK_EQ(code, 0);
  CHECK_STR(read_file("C:\\tkwork\\out.txt"), "input text");
  CHECK_STR(read_file("C:\\tkwork\\err.txt"), "err");
  CHECK_STR(read_file("C:\\tkwork\\in.txt"), "input text");
  CreateDirectoryA("C:\\tkwork\\sub", nullptr);
  CHECK_EQ(tk_exec2((quoted_self() + " --cwd").c_str(), SW_HIDE, nullptr, "C:\\tkwork\\sub", nullptr,
                    "C:\\tkwork\\out.txt", nullptr),
           0);
  CHECK_STR(read_file("C:\\tkwork\\out.txt"), "C:\\tkwork\\sub");
  code = 99;
  CHECK_EQ(tk_exec2((quoted_self() + " --sleep 3&").c_str(), SW_HIDE, &code, nullptr, nullptr, nullptr, nullptr), 0);
  CHECK_EQ(code, 99);  // not waiting: the out is left as it was
  CHECK_EQ(tk_exec2("C:\\tkwork\\no-such-program.exe", SW_HIDE, nullptr, nullptr, nullptr, nullptr, nullptr), -4);
}

void documents() {
  section("documents");
  CHECK_EQ(tk_WaitShellExecute("open", "C:\\tkwork\\noext"), -5);
  CHECK_EQ(tk_WaitShellExecute("open", "C:\\tkwork\\x.zzzunknown"), -6);
  char type[] = "tkdoc";
  tk_SZRegistry2("HKEY_CLASSES_ROOT\\.tkd", type, 0, 2);
  tk_SZRegistry2("HKEY_CLASSES_ROOT\\.tkq", type, 0, 2);
  CHECK_EQ(tk_WaitShellExecute("print", "C:\\tkwork\\a.tkd"), -7);
  struct Case {
    const char *command;  // the verb's command
    const char *doc;
    bool wine_dir;  // ORXWINE_DIR set
  };
  std::string quoted = quoted_self() + " --touch \"%1\"";
  std::string plain = quoted_self() + " --touch %1";
  std::string none = quoted_self() + " --touch";
  const Case kCases[] = {
      {quoted.c_str(), "C:\\tkwork\\q.tkd", false},
      {plain.c_str(), "C:\\tkwork\\p.tkd", false},
      {none.c_str(), "C:\\tkwork\\n.tkd", false},
      {plain.c_str(), "C:\\tkwork\\w.tkd", true},
      {"%SystemRoot%\\system32\\cmd.exe /c echo x> \"%1\"", "C:\\tkwork\\s.tkd", false},
  };
  for (const Case &c : kCases) {
    std::string cmd = c.command;
    tk_SZRegistry2("HKEY_CLASSES_ROOT\\tkdoc\\shell\\open\\command", cmd.data(), 0, 2);
    SetEnvironmentVariableA("ORXWINE_DIR", c.wine_dir ? "C:\\" : nullptr);
    _putenv(c.wine_dir ? "ORXWINE_DIR=C:\\" : "ORXWINE_DIR=");
    CHECK_EQ(tk_WaitShellExecute("open", c.doc), 0);
    if (!exists(c.doc)) wine_check::fail(__FILE__, __LINE__, std::string("not opened: ") + c.command);
  }
}

void library_versions() {
  section("library versions");
  struct Case {
    const char *version, *minimum;
    int ok;
  };
  // "5.10" reads as the number 5.1, below 5.8.
  const Case kCases[] = {{"6.0", "5.8", 1}, {"5.10", "5.8", 0}, {"5.8", "5.8", 1}, {"5.9", "5.10", 1}};
  for (const Case &c : kCases) {
    SetEnvironmentVariableA("TK_TEST_DLLVER", c.version);
    if (tk_CheckDll("tkver.dll", c.minimum) != c.ok)
      wine_check::fail(__FILE__, __LINE__, std::string("tk_CheckDll ") + c.version + " against " + c.minimum);
  }
  SetEnvironmentVariableA("TK_TEST_DLLVER", "bad");
  CHECK_EQ(tk_CheckDll("tkver.dll", "1.0"), 0);  // the call fails
  CHECK_EQ(tk_CheckDll("tavkit.dll", "1.0"), 0);  // no DllGetVersion
  CHECK_EQ(tk_CheckDll("no-such-library.dll", "1.0"), 0);
}

LRESULT CALLBACK counting_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  static int *count;
  if (m == WM_CREATE) count = static_cast<int *>(reinterpret_cast<CREATESTRUCTA *>(lp)->lpCreateParams);
  if (m == WM_USER) ++*count;
  return DefWindowProcA(w, m, wp, lp);
}

void waiting() {
  section("waiting");
  int count = 0;
  HWND w = wine_check::make_window("TkCount", counting_proc, HWND_MESSAGE, &count);
  PostMessageA(w, WM_USER, 0, 0);
  PostMessageA(w, WM_USER, 0, 0);
  CHECK_EQ(tk_yeld(), 0);
  CHECK_EQ(count, 2);
  DWORD start = GetTickCount();
  SetTimer(w, 1, 100, nullptr);
  PostMessageA(w, WM_USER, 0, 0);
  tk_sleep(1);
  DWORD elapsed = GetTickCount() - start;
  CHECK(elapsed >= 990 && elapsed < 3000);
  CHECK_EQ(count, 3);  // served while waiting
  DestroyWindow(w);
}

void halt() {
  section("halt");
  // In a child, inside this private prefix: logging off reaches only the
  // prefix's own session.
  DWORD code = 99;
  CHECK_EQ(tk_exec((quoted_self() + " --halt LOGOFF").c_str(), SW_HIDE, &code, nullptr), 0);
  CHECK_EQ(code, 0);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1) return child(argc, argv);
  setvbuf(stdout, nullptr, _IONBF, 0);
  CreateDirectoryA("C:\\tkwork", nullptr);
  system_identity();
  registry();
  program_directory();
  processes();
  documents();
  library_versions();
  waiting();
  halt();
  return wine_check::finish("tavkit system");
}
