// Under wine: orx_inst.exe run as a user would, each case in a folder of
// its own on C: with its copy of the program, a script and "install.ini"
// written here, unattended (or driven by a thread here where a box is
// shown); exit codes, the log beside the program and the files the script
// leaves are checked. Every wait is bounded.
#include "windows/tavkit/internal/wine_check.h"

#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using wine_check::exists;
using wine_check::read_file;
using wine_check::section;
using wine_check::write_file;

namespace {

std::string g_build;  // the folder of this harness, orx_inst.exe and the child

struct Run {
  std::string dir;
  int exit_code;
  std::string log;
};

std::string child() { return g_build + "\\orx_child_wine.exe"; }

// Writes the case's files, runs the installer with args and waits.
Run run_case(const char *name, const std::string &script, const char *ini, const char *args = "unattended") {
  Run r{std::string("C:\\orx\\") + name, -1, ""};
  CreateDirectoryA("C:\\orx", nullptr);
  CreateDirectoryA(r.dir.c_str(), nullptr);
  std::string exe = r.dir + "\\orx_inst.exe";
  CHECK(CopyFileA((g_build + "\\orx_inst.exe").c_str(), exe.c_str(), FALSE));
  write_file((r.dir + "\\comandi.ins").c_str(), script);
  if (ini != nullptr) write_file((r.dir + "\\install.ini").c_str(), ini);
  std::string line = "\"" + exe + "\" " + args;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Started from elsewhere: the installer makes its own folder current.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, "C:\\", &si, &pi)) {
    CHECK(!"orx_inst.exe started");
    return r;
  }
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    CHECK(!"orx_inst.exe ended within 60 s");
    TerminateProcess(pi.hProcess, 99);
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  r.exit_code = static_cast<int>(code);
  r.log = read_file((r.dir + "\\orx_inst.log").c_str());
  return r;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Every log line begins with "[yyyy-mm-dd hh:mm:ss] ".
bool stamped(const std::string &log, const std::string &text) {
  size_t at = log.find("] " + text);
  if (at == std::string::npos || at < 20) return false;
  const char *p = log.c_str() + at - 20;
  return p[0] == '[' && p[5] == '-' && p[8] == '-' && p[11] == ' ' && p[14] == ':' && p[17] == ':' &&
         (at == 20 || p[-1] == '\n');
}

const char kIni[] = "[VARIABILI]\r\n_TITOLO=Prova\r\n";

void startup_and_ends() {
  section("start-up and the ends of a run");
  Run r = run_case("noini", "MESSAGGIO mai\r\n", nullptr);
  CHECK_EQ(r.exit_code, 1);
  CHECK(stamped(r.log, "MSG-HAND [Install] Impossibile copiare install.ini !"));
  struct Case {
    const char *name, *script;
    int exit_code;
    const char *log_line;
  } const kCases[] = {
      {"ok", "MESSAGGIO passo uno\r\nFINE\r\nMESSAGGIO mai\r\n", 0, "passo uno"},
      {"errore", "ERRORE boom\r\n", 5, "MSG-HAND [INSTALL - ERRORE ( riga n. 1 )] boom"},
      {"noendif", "IF a b\r\nMESSAGGIO mai\r\n", 5, "MSG-HAND [INSTALL - ERRORE ( riga n. 2 )] IF senza ENDIF !"},
      {"lower", "messaggio x\r\n", 5,
       "MSG-HAND [INSTALL - ERRORE ( riga n. 1 )] Errore di sintassi nel file comandi.ins !"},
      {"domanda", "DOMANDA davvero?\r\nMESSAGGIO mai\r\n", 5, ""},
  };
  for (const Case &c : kCases) {
    section(c.name);
    Run r = run_case(c.name, c.script, kIni);
    CHECK_EQ(r.exit_code, c.exit_code);
    if (*c.log_line != '\0') CHECK(stamped(r.log, c.log_line));
    CHECK(!has(r.log, "mai"));
  }
  // The arguments in any case; the later file name is the script.
  section("arguments");
  write_file("C:\\orx\\other.ins", "MESSAGGIO altro\r\n");
  r = run_case("args", "MESSAGGIO primo\r\n", kIni, "UnAttended first.ins C:\\orx\\other.ins");
  CHECK_EQ(r.exit_code, 0);
  CHECK(stamped(r.log, "altro"));
  CHECK(!has(r.log, "primo"));
}

void variables_and_programs() {
  section("variables, ECHO and programs");
  std::string script = "ASSEGNA ORX_SEEN visto  da figlio\r\n"
                       "ESEGUI " + child() + " env ORX_SEEN C:\\orx\\vars\\child.txt\r\n"
                       "ECHO uno|>|C:\\orx\\vars\\echo.txt\r\n"
                       "ECHO due|>>|C:\\orx\\vars\\echo.txt\r\n"
                       "MESSAGGIO [<NONCE_UNSET>] [<_TITOLO>] [<_UNATTENDED>]\r\n"
                       "EXEC HIDE " + child() + " exit 3\r\n"
                       "MESSAGGIO mai\r\n";
  Run r = run_case("vars", script, kIni);
  CHECK_STR(read_file("C:\\orx\\vars\\child.txt"), "visto da figlio");
  CHECK_STR(read_file("C:\\orx\\vars\\echo.txt"), "uno\r\ndue\r\n");
  CHECK(stamped(r.log, "[*] [Prova] [SI]"));
  // EXEC of a program that ends with 3 is fatal; _EXEC_ERR holds 3.
  CHECK_EQ(r.exit_code, 5);
  CHECK(has(r.log, "Impossibile eseguire il comando specificato !!"));
  CHECK(!has(r.log, "mai"));
}

void registry_mutex_and_shortcuts() {
  section("registry, mutex and shortcuts");
  HANDLE held = CreateMutexA(nullptr, TRUE, "orx_test_mutex");
  char desktop[MAX_PATH] = "";
  CHECK(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_DEFAULT, desktop)));
  std::string link = std::string(desktop) + "\\Prova orx.lnk";
  DeleteFileA(link.c_str());
  std::string script =
      "SCRIVIREG HKEY_CURRENT_USER\\Software\\OrxTest\\Valore|testo letto\r\n"
      "LEGGIREG HKEY_CURRENT_USER\\Software\\OrxTest\\Valore|LETTO\r\n"
      "LEGGIREG HKEY_CURRENT_USER\\Software\\OrxTest\\Manca|MANCA\r\n"
      "GETMUTEX M1 ORX_TEST_MUTEX\r\n"
      "GETMUTEX M2 orx_no_such_mutex\r\n"
      "ECHO <LETTO>;<MANCA>;<M1>;<M2>|>|C:\\orx\\sys\\out.txt\r\n"
      "ICON create|USER|_DESKTOP|C:\\orx\\sys\\orx_inst.exe||Prova orx\r\n"
      "IF EXIST " + link + "\r\nECHO creato|>>|C:\\orx\\sys\\out.txt\r\nENDIF\r\n"
      "ICON REMOVE|USER|_DESKTOP|C:\\orx\\sys\\orx_inst.exe||Prova orx\r\n"
      "ICON CREATE|USER|_DESKTOP|C:\\orx\\sys\\none.exe||Nessuno\r\n";
  Run r = run_case("sys", script, kIni);
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(read_file("C:\\orx\\sys\\out.txt"), "testo letto;*;TRUE;FALSE\r\ncreato\r\n");
  CHECK(!exists(link.c_str()));
  CHECK(has(r.log, "] Impossibile leggere chiave registry !!"));
  CHECK(has(r.log, "] Errore gestione ICONA !"));
  CloseHandle(held);
}

// Presses Yes on the box captioned "cap", from any process, and watches
// for a box captioned "campi" that must never come.
struct Watch {
  bool yes_pressed = false;
  bool odd_box = false;
  volatile bool done = false;
};

DWORD WINAPI watch_boxes(LPVOID p) {
  auto *w = static_cast<Watch *>(p);
  for (int i = 0; i < 1200 && !w->done; ++i) {  // at most 60 s
    if (HWND box = FindWindowA("#32770", "cap"); box != nullptr && !w->yes_pressed) {
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
      w->yes_pressed = true;
    }
    if (FindWindowA("#32770", "campi") != nullptr) w->odd_box = true;
    Sleep(50);
  }
  return 0;
}

void protocol() {
  section("window protocol");
  Watch w;
  HANDLE t = CreateThread(nullptr, 0, watch_boxes, &w, 0, nullptr);
  std::string script = "EXEC HIDE " + child() + " progress 500 C:\\orx\\proto\\bar.txt\r\n"
                       "EXEC HIDE " + child() + " ask p1 C:\\orx\\proto\\answer.txt\r\n"
                       "EXEC HIDE " + child() + " odd\r\n";
  Run r = run_case("proto", script, "[VARIABILI]\r\n_SPAZIO_RICHIESTO=1000\r\n");
  w.done = true;
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(read_file("C:\\orx\\proto\\bar.txt"), "50");
  CHECK(w.yes_pressed);
  CHECK_STR(read_file("C:\\orx\\proto\\answer.txt"), "yes");
  CHECK(!w.odd_box);
  CHECK(stamped(r.log, "dopo"));
  CHECK(!has(r.log, "nozero"));
}

// Drives the password dialog and then the main dialog of an installer
// started without "unattended": types the password (or cancels), answers
// the refusal box, presses "Installa".
struct Gate {
  const char *typed;  // null: Annulla
  std::string refusal = "<none>";
  bool started = false;
};

HWND wait_any(const char *caption, int ms) {
  for (int waited = 0; waited <= ms; waited += 50) {
    HWND w = FindWindowA("#32770", caption);
    if (w == nullptr) w = FindWindowA("ORX_INST_CNAME", caption);
    if (w != nullptr && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

DWORD WINAPI drive_gate(LPVOID p) {
  auto *g = static_cast<Gate *>(p);
  HWND dlg = wait_any("Inserire la password", 20000);
  if (dlg == nullptr) return 0;
  if (g->typed != nullptr) {
    SetDlgItemTextA(dlg, 1009, g->typed);
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  } else {
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  for (int i = 0; i < 400; ++i) {  // at most 20 s
    if (HWND main = FindWindowA("ORX_INST_CNAME", "Prova"); main != nullptr && IsWindowVisible(main)) {
      PostMessageA(main, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
      g->started = true;
      return 0;
    }
    if (HWND box = FindWindowA("#32770", "Install"); box != nullptr && IsWindowVisible(box)) {
      char text[256] = "";
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
      g->refusal = text;
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return 0;
    }
    Sleep(50);
  }
  return 0;
}

void password_gate() {
  section("password gate and the main dialog");
  SetEnvironmentVariableA("ORX_INST_PASSWORD", "Segreta 1");
  struct Case {
    const char *name, *typed;
    int exit_code;
    const char *refusal;
    bool started;
  } const kCases[] = {
      {"pwok", "Segreta 1", 0, "<none>", true},
      {"pwcase", "segreta 1", 2, "Password errata!!", false},
      {"pwcancel", nullptr, 2, "Password errata!!", false},
  };
  for (const Case &c : kCases) {
    section(c.name);
    Gate g{c.typed};
    HANDLE t = CreateThread(nullptr, 0, drive_gate, &g, 0, nullptr);
    Run r = run_case(c.name, "ECHO corsa|>|C:\\orx\\ran.txt\r\n",
                     "[VARIABILI]\r\nINSTPATH=21\r\n_TITOLO=Prova\r\n", "");
    WaitForSingleObject(t, 30000);
    CloseHandle(t);
    CHECK_EQ(r.exit_code, c.exit_code);
    CHECK_STR(g.refusal, c.refusal);
    CHECK_EQ(g.started, c.started);
    CHECK_EQ(exists("C:\\orx\\ran.txt"), c.started);
    CHECK(!has(r.log, "Segreta"));
    DeleteFileA("C:\\orx\\ran.txt");
  }
  // Without the deployment's password the gate refuses whatever is typed.
  SetEnvironmentVariableA("ORX_INST_PASSWORD", nullptr);
  Gate g{""};
  HANDLE t = CreateThread(nullptr, 0, drive_gate, &g, 0, nullptr);
  Run r = run_case("pwnone", "MESSAGGIO x\r\n", "[VARIABILI]\r\nINSTPATH=21\r\n_TITOLO=Prova\r\n", "");
  WaitForSingleObject(t, 30000);
  CloseHandle(t);
  CHECK_EQ(r.exit_code, 2);
  CHECK_STR(g.refusal, "Password errata!!");
}

// The questions of a script run interactively: CHIEDI types a text into
// dialog 121; CHIEDIDIRDRIVE confirms a drive, then a local directory on
// the first free letter.
DWORD WINAPI drive_questions(LPVOID) {
  HWND main = nullptr;
  for (int i = 0; i < 400 && main == nullptr; ++i, Sleep(50)) {
    main = FindWindowA("ORX_INST_CNAME", "Prova");
    if (main != nullptr && !IsWindowVisible(main)) main = nullptr;
  }
  if (main == nullptr) return 0;
  PostMessageA(main, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
  if (HWND ask = wait_any("Richiesta", 20000)) {
    SetDlgItemTextA(ask, 1009, "scritto");
    PostMessageA(ask, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  if (HWND dd = wait_any("Scegli disco", 20000)) PostMessageA(dd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  for (int i = 0; i < 100 && FindWindowA("#32770", "Scegli disco") != nullptr; ++i) Sleep(50);
  if (HWND dd = wait_any("Scegli disco", 20000)) {
    PostMessageA(dd, WM_COMMAND, MAKEWPARAM(1029, BN_CLICKED), 0);
    SetDlgItemTextA(dd, 1031, "C:\\orx\\ask\\sub");
    PostMessageA(dd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  return 0;
}

void questions() {
  section("questions");
  CreateDirectoryA("C:\\orx", nullptr);
  CreateDirectoryA("C:\\orx\\ask", nullptr);
  CreateDirectoryA("C:\\orx\\ask\\sub", nullptr);
  HANDLE t = CreateThread(nullptr, 0, drive_questions, nullptr, 0, nullptr);
  Run r = run_case("ask",
                   "CHIEDI RISPOSTA iniziale Che cosa ?\r\n"
                   "CHIEDIDIRDRIVE LOCALE Scegli disco\r\n"
                   "ECHO <RISPOSTA>;<_LOCALDRIVE>;<_SUBSTDIR>|>|C:\\orx\\ask\\out.txt\r\n"
                   "CHIEDIDIRDRIVE LOCALE Scegli disco\r\n"
                   "ECHO <_LOCALDRIVE>;<_SUBSTDIR>|>>|C:\\orx\\ask\\out.txt\r\n",
                   kIni, "");
  WaitForSingleObject(t, 30000);
  CloseHandle(t);
  CHECK_EQ(r.exit_code, 0);
  std::string out = read_file("C:\\orx\\ask\\out.txt");
  CHECK_STR(out.substr(0, out.find('\n') + 1), "scritto;C:;*\r\n");
  // The directory on a free letter: F: unless the prefix uses it.
  size_t second = out.find('\n') + 1;
  CHECK(out.size() > second + 3 && out[second + 1] == ':');
  CHECK_STR(out.substr(second + 2), ";C:\\orx\\ask\\sub\r\n");
  if (out.size() > second) {
    char device[3] = {out[second], ':', '\0'};
    DefineDosDeviceA(DDD_REMOVE_DEFINITION, device, nullptr);
  }
}

// Program groups, an ICON into a group that does not exist yet, the
// load= entry of the profile, ISRWDRIVE and CHECKADMIN.
void groups_and_profile() {
  section("groups and profile");
  char programs[MAX_PATH] = "";
  CHECK(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_DEFAULT, programs)));
  std::string group = std::string(programs) + "\\OrxGruppo", fresh = std::string(programs) + "\\OrxNuovo";
  WriteProfileStringA("windows", "load", "uno.exe,orx.exe,due.exe");
  CreateDirectoryA("C:\\orx", nullptr);
  CreateDirectoryA("C:\\orx\\grp", nullptr);
  std::string script = "GROUP CREATE|USER|OrxGruppo\r\n"
                       "ECHO x|>|" + group + "\\dentro.txt\r\n"
                       "GROUP REMOVE|USER|OrxGruppo\r\n"
                       "IF EXIST " + group + "\r\nECHO resta|>|C:\\orx\\grp\\out.txt\r\nENDIF\r\n"
                       "GROUP REMOVEALL|USER|OrxGruppo\r\n"
                       "GROUP CREATE|NESSUNO|OrxGruppo\r\n"
                       "ICON CREATE|USER|OrxNuovo|C:\\orx\\grp\\orx_inst.exe|-x|Voce\r\n"
                       "DELAUTOSTART orx.exe\r\n"
                       "ISRWDRIVE C:\\orx\\grp non scrivibile\r\n"
                       "CHECKADMIN\r\n";
  Run r = run_case("grp", script, kIni);
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(read_file("C:\\orx\\grp\\out.txt"), "resta\r\n");
  CHECK(!exists(group.c_str()));
  CHECK(has(r.log, "] Impossibile eliminare il gruppo !"));
  CHECK(has(r.log, "] Scope non valido !"));
  CHECK(exists((fresh + "\\Voce.lnk").c_str()));
  char load[256] = "";
  GetProfileStringA("windows", "load", "", load, sizeof load);
  CHECK_STR(load, "uno.exe        ,due.exe");
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA("C:\\orx\\grp\\tmp*", &d);
  CHECK(h == INVALID_HANDLE_VALUE);  // ISRWDRIVE left nothing
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  DeleteFileA((fresh + "\\Voce.lnk").c_str());
  RemoveDirectoryA(fresh.c_str());
}

// DELAUTOEXEC rewrites c:\autoexec.bat (the prefix's own) without the
// lines that begin with the text, in any case.
void autoexec() {
  section("DELAUTOEXEC");
  write_file("C:\\autoexec.bat", "@echo off\r\nSET ORX=1\r\nrem tieni\r\nset orx=2\r\n");
  Run r = run_case("autoexec", "DELAUTOEXEC SET ORX\r\n", kIni);
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(read_file("C:\\autoexec.bat"), "@echo off\r\nrem tieni\r\n");
  CHECK_STR(read_file("C:\\auto_exe"), "@echo off\r\nrem tieni\r\n");
  DeleteFileA("C:\\autoexec.bat");
}

// The archives made by make-test-archives, found through the environment
// as a host path (wine's Z: is the host's root).
std::string archives() {
  char unix_path[MAX_PATH] = "";
  DWORD n = GetEnvironmentVariableA("ORX_TEST_ARCHIVES", unix_path, sizeof unix_path);
  if (n == 0 || n >= sizeof unix_path) return "";
  std::string p = std::string("Z:") + unix_path;
  for (char &c : p)
    if (c == '/') c = '\\';
  return p;
}

void unzip() {
  section("UNZIP");
  std::string a = archives();
  CHECK(!a.empty());
  std::string script = "UNZIP " + a + "\\p.zip C:\\orx\\zip\\out\r\n"
                       "MKDIR C:\\orx\\zip\\h\r\nMKDIR C:\\orx\\zip\\h\\out\r\n"
                       "UNZIP " + a + "\\e.zip C:\\orx\\zip\\h\\out\r\n"
                       "MKDIR C:\\orx\\zip\\s\r\nMKDIR C:\\orx\\zip\\h\\out7\r\n"
                       "UN7ZIP " + a + "\\p.7z C:\\orx\\zip\\s\r\n"
                       "UN7ZIP " + a + "\\l.7z C:\\orx\\zip\\s\r\n"
                       "UN7ZIP " + a + "\\e.7z C:\\orx\\zip\\h\\out7\r\n"
                       "ECHO <_BYTE_WRITE>|>|C:\\orx\\zip\\bytes.txt\r\n"
                       "EXEC HIDE " + child() + " bar C:\\orx\\zip\\bar.txt\r\n";
  Run r = run_case("zip", script, "[VARIABILI]\r\n_SPAZIO_RICHIESTO=1000\r\n");
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(read_file("C:\\orx\\zip\\out\\uno\\due\\a.txt"), std::string(400, 'a'));
  CHECK_STR(read_file("C:\\orx\\zip\\out\\b.bin"), "bb");
  CHECK(GetFileAttributesA("C:\\orx\\zip\\out\\vuota") & FILE_ATTRIBUTE_DIRECTORY);
  CHECK(!exists("C:\\orx\\zip\\h\\evil.txt"));
  CHECK(!exists("C:\\orx\\zip\\h\\evil2.txt"));
  CHECK_STR(read_file("C:\\orx\\zip\\h\\out\\good.txt"), "good");
  CHECK(stamped(r.log, "Voce saltata, il nome esce dalla directory: ../evil.txt"));
  CHECK(stamped(r.log, "Voce saltata, il nome esce dalla directory: ..\\evil2.txt"));
  // UN7ZIP: the two-level path, the empty directory, attributes, names
  // leaving the directory skipped.
  CHECK_STR(read_file("C:\\orx\\zip\\s\\uno\\due\\a.txt"), std::string(400, 'a'));
  CHECK_STR(read_file("C:\\orx\\zip\\s\\b.bin"), "bb");
  CHECK(GetFileAttributesA("C:\\orx\\zip\\s\\vuota") & FILE_ATTRIBUTE_DIRECTORY);
  CHECK_STR(read_file("C:\\orx\\zip\\s\\ro.txt"), "ro");
  CHECK(GetFileAttributesA("C:\\orx\\zip\\s\\ro.txt") & FILE_ATTRIBUTE_READONLY);
  CHECK_STR(read_file("C:\\orx\\zip\\h\\out7\\good.txt"), "good");
  CHECK(!exists("C:\\orx\\zip\\h\\evil.txt"));
  CHECK(!exists("C:\\orx\\zip\\h\\evil2.txt"));
  // After both, the sum of the entries' sizes: 406 by UNZIP, 402 + 2 + 4
  // by UN7ZIP.
  CHECK_STR(read_file("C:\\orx\\zip\\bytes.txt"), "814\r\n");
  CHECK_STR(read_file("C:\\orx\\zip\\bar.txt"), "81");  // 814 of 1000
}

// The first visible window of the caption other than `old`, after `old`
// has gone.
HWND wait_next(const char *caption, HWND old, int ms) {
  for (int i = 0; i < 100 && old != nullptr && IsWindow(old); ++i) Sleep(50);
  return wait_any(caption, ms);
}

std::string box_text(HWND box) {
  char text[512] = "";
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  return text;
}

// Waits for the interactive main dialog and presses "Installa".
bool press_install() {
  HWND main = wait_any("Prova", 20000);
  if (main == nullptr) return false;
  PostMessageA(main, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
  return true;
}

// What a user sees of dialog 122 and what was chosen.
struct DriveSeen {
  std::string caption, entries, selected, no_disk = "<none>";
};

DWORD WINAPI drive_drive_list(LPVOID p) {
  auto *seen = static_cast<DriveSeen *>(p);
  if (!press_install()) return 0;
  HWND dlg = wait_any("Scegli unita", 20000);
  if (dlg == nullptr) return 0;
  seen->caption = "Scegli unita";
  HWND list = GetDlgItem(dlg, 1025);
  LRESULT n = SendMessageA(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n && i < 26; ++i) {
    // Read as wide text: between processes the ANSI form of this message
    // gives back only the first character under wine.
    wchar_t text[16] = L"";
    if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) < 16) SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    for (const wchar_t *c = text; *c != 0; ++c) seen->entries += static_cast<char>(*c);
    seen->entries += ";";
  }
  char sel[16] = "";
  GetDlgItemTextA(dlg, 1025, sel, sizeof sel);
  seen->selected = sel;
  SendMessageA(list, CB_SETCURSEL, 0, 0);  // the first entry, C:
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The second question is cancelled.
  if (HWND again = wait_next("Scegli ancora", dlg, 20000))
    PostMessageA(again, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return 0;
}

DWORD WINAPI drive_no_disk(LPVOID p) {
  auto *seen = static_cast<DriveSeen *>(p);
  if (!press_install()) return 0;
  if (HWND box = wait_any("Install", 20000)) {
    seen->no_disk = box_text(box);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  return 0;
}

// CHIEDIDRIVE: the fixed drives of the prefix listed in order, the entry
// of _DRV selected, "&Conferma" setting the variable, "&Annulla" ending the
// script; no drive of the kind: "Nessun disco disponibile !!".
void drive_list() {
  section("CHIEDIDRIVE");
  std::string fixed, last;
  char roots[512] = "";
  GetLogicalDriveStringsA(sizeof roots, roots);
  for (const char *r = roots; *r != '\0'; r += std::strlen(r) + 1)
    if (r[0] != 'A' && r[0] != 'B' && GetDriveTypeA(r) == DRIVE_FIXED) fixed += std::string(r) + ";", last = r;
  CHECK(fixed.size() > 4);  // C: and at least Z: under wine
  DriveSeen seen;
  HANDLE t = CreateThread(nullptr, 0, drive_drive_list, &seen, 0, nullptr);
  std::string ini = std::string(kIni) + "_DRV=" + last.substr(0, 1) + "\r\n";
  Run r = run_case("drv",
                   "CHIEDIDRIVE LOCALE DISCO Scegli unita\r\n"
                   "ECHO <DISCO>|>|C:\\orx\\drv\\out.txt\r\n"
                   "CHIEDIDRIVE TUTTO ALTRO Scegli ancora\r\n"
                   "ECHO mai|>>|C:\\orx\\drv\\out.txt\r\n",
                   ini.c_str(), "");
  WaitForSingleObject(t, 30000);
  CloseHandle(t);
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(seen.caption, "Scegli unita");
  CHECK_STR(seen.entries, fixed);
  CHECK_STR(seen.selected, last);
  CHECK_STR(read_file("C:\\orx\\drv\\out.txt"), "C:\r\n");
  DriveSeen none;
  t = CreateThread(nullptr, 0, drive_no_disk, &none, 0, nullptr);
  r = run_case("drvnone", "CHIEDIDRIVE REMOTO DISCO Rete\r\nECHO mai|>|C:\\orx\\drvnone\\out.txt\r\n", kIni, "");
  WaitForSingleObject(t, 30000);
  CloseHandle(t);
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(none.no_disk, "Nessun disco disponibile !!");
  CHECK(!exists("C:\\orx\\drvnone\\out.txt"));
}

// Selects a folder in the shell folder dialog of another process: the
// path is written into that process for BFFM_SETSELECTIONA. The dialog
// fills its tree after it shows, which can move the selection back to the
// top, so the selection is made once the process is idle and again after
// a pause.
bool select_folder(HWND browse, const char *path) {
  DWORD pid = 0;
  GetWindowThreadProcessId(browse, &pid);
  HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (proc == nullptr) return false;
  size_t n = std::strlen(path) + 1;
  void *remote = VirtualAllocEx(proc, nullptr, n, MEM_COMMIT, PAGE_READWRITE);
  bool ok = remote != nullptr && WriteProcessMemory(proc, remote, path, n, nullptr);
  for (int round = 0; ok && round < 2; ++round) {
    WaitForInputIdle(proc, 5000);
    Sleep(300);
    DWORD_PTR res = 0;
    ok = SendMessageTimeoutA(browse, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000, &res) != 0;
  }
  WaitForInputIdle(proc, 5000);
  if (remote != nullptr) VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  CloseHandle(proc);
  return ok;
}

BOOL CALLBACK find_text(HWND w, LPARAM p) {
  auto *want = reinterpret_cast<std::pair<const char *, bool> *>(p);
  char text[256] = "";
  GetWindowTextA(w, text, sizeof text);
  if (std::strcmp(text, want->first) == 0) want->second = true;
  return !want->second;
}

bool shows_text(HWND w, const char *text) {
  std::pair<const char *, bool> want{text, false};
  EnumChildWindows(w, find_text, reinterpret_cast<LPARAM>(&want));
  return want.second;
}

struct FolderSeen {
  bool titled = false, selected = false;
  std::string blank_refusal = "<none>", not_fixed_refusal = "<none>", sure = "<none>", sure_again = "<none>";
};

DWORD WINAPI drive_folder(LPVOID p) {
  auto *seen = static_cast<FolderSeen *>(p);
  if (!press_install()) return 0;
  HWND b = wait_any("Browse for Folder", 20000);
  if (b == nullptr) return 0;
  seen->titled = shows_text(b, "Scegli cartella");
  // A folder with a blank is refused and the folder dialog comes again.
  seen->selected = select_folder(b, "C:\\orx\\dir\\con blank");
  PostMessageA(b, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  HWND box = wait_next("Install", b, 20000);
  if (box == nullptr) return 0;
  seen->blank_refusal = box_text(box);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // A folder on a drive that is not a fixed one (a substituted drive, which
  // wine gives no drive type) is refused too.
  if ((b = wait_next("Browse for Folder", box, 20000)) == nullptr) return 0;
  seen->selected = seen->selected && select_folder(b, "T:\\");
  PostMessageA(b, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  if ((box = wait_next("Install", b, 20000)) == nullptr) return 0;
  seen->not_fixed_refusal = box_text(box);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // Cancelled, "Sei sicuro ?" answered No: the folder dialog again.
  if ((b = wait_next("Browse for Folder", box, 20000)) == nullptr) return 0;
  PostMessageA(b, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  if ((box = wait_next("Install", b, 20000)) == nullptr) return 0;
  seen->sure = box_text(box);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
  if ((b = wait_next("Browse for Folder", box, 20000)) == nullptr) return 0;
  seen->selected = seen->selected && select_folder(b, "C:\\orx\\dir\\buona");
  PostMessageA(b, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The second question: cancelled and confirmed, the script ends.
  if ((b = wait_next("Browse for Folder", b, 20000)) == nullptr) return 0;
  PostMessageA(b, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  if ((box = wait_next("Install", b, 20000)) == nullptr) return 0;
  seen->sure_again = box_text(box);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  return 0;
}

// CHIEDIDIR: the shell folder dialog with the title, the blank refusal,
// cancel with "Sei sicuro ?" either way, the accepted folder stored.
void folder_question() {
  section("CHIEDIDIR");
  CreateDirectoryA("C:\\orx", nullptr);
  CreateDirectoryA("C:\\orx\\dir", nullptr);
  CreateDirectoryA("C:\\orx\\dir\\con blank", nullptr);
  CreateDirectoryA("C:\\orx\\dir\\buona", nullptr);
  CreateDirectoryA("C:\\orx\\dir\\subst", nullptr);
  CHECK(DefineDosDeviceA(0, "T:", "C:\\orx\\dir\\subst"));
  FolderSeen seen;
  HANDLE t = CreateThread(nullptr, 0, drive_folder, &seen, 0, nullptr);
  Run r = run_case("dir",
                   "CHIEDIDIR CARTELLA Scegli cartella\r\n"
                   "ECHO <CARTELLA>|>|C:\\orx\\dir\\out.txt\r\n"
                   "CHIEDIDIR ALTRA Ancora\r\n"
                   "ECHO mai|>>|C:\\orx\\dir\\out.txt\r\n",
                   kIni, "");
  WaitForSingleObject(t, 60000);
  CloseHandle(t);
  CHECK_EQ(r.exit_code, 0);
  CHECK(seen.titled);
  CHECK(seen.selected);
  CHECK_STR(seen.blank_refusal, "Non e' consentito l'utilizzo di direttori con blank !");
  CHECK_STR(seen.not_fixed_refusal, "Selezionare solamente direttori locali !");
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, "T:", nullptr);
  CHECK_STR(seen.sure, "Sei sicuro ?");
  CHECK_STR(seen.sure_again, "Sei sicuro ?");
  CHECK_STR(read_file("C:\\orx\\dir\\out.txt"), "C:\\orx\\dir\\buona\r\n");
}

// The retry box of a copy whose destination is held open: Retry after
// the file is let go copies; Cancel is fatal.
struct CopySeen {
  HANDLE held[2];
  std::string first = "<none>", second = "<none>", fatal = "<none>";
};

DWORD WINAPI drive_copy(LPVOID p) {
  auto *seen = static_cast<CopySeen *>(p);
  if (!press_install()) return 0;
  HWND box = wait_any("Install", 20000);
  if (box == nullptr) return 0;
  seen->first = box_text(box);
  CloseHandle(seen->held[0]);
  seen->held[0] = nullptr;
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED), 0);
  HWND next = wait_next("Install", box, 20000);
  if (next == nullptr) return 0;
  seen->second = box_text(next);
  PostMessageA(next, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  if (HWND err = wait_next("INSTALL - ERRORE ( riga n. 3 )", next, 20000)) {
    seen->fatal = box_text(err);
    PostMessageA(err, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  return 0;
}

HANDLE hold(const char *path) {
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void copy_retry() {
  section("COPIA retry box");
  CreateDirectoryA("C:\\orx", nullptr);
  CreateDirectoryA("C:\\orx\\cp", nullptr);
  write_file("C:\\orx\\cp\\src.txt", "hello");
  CopySeen seen{{hold("C:\\orx\\cp\\dst.txt"), hold("C:\\orx\\cp\\dst2.txt")}};
  CHECK(seen.held[0] != INVALID_HANDLE_VALUE && seen.held[1] != INVALID_HANDLE_VALUE);
  HANDLE t = CreateThread(nullptr, 0, drive_copy, &seen, 0, nullptr);
  Run r = run_case("cp",
                   "COPIA C:\\orx\\cp\\src.txt C:\\orx\\cp\\dst.txt\r\n"
                   "ECHO <_BYTE_WRITE>|>|C:\\orx\\cp\\out.txt\r\n"
                   "COPIA C:\\orx\\cp\\src.txt C:\\orx\\cp\\dst2.txt\r\n"
                   "ECHO mai|>>|C:\\orx\\cp\\out.txt\r\n",
                   kIni, "");
  WaitForSingleObject(t, 60000);
  CloseHandle(t);
  CHECK_EQ(r.exit_code, 5);
  auto shaped = [](const std::string &text, const char *dst) {
    std::string tail = std::string(" in copia C:\\orx\\cp\\src.txt -> ") + dst;
    return text.rfind("Errore ", 0) == 0 && text.size() > tail.size() + 7 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  CHECK(shaped(seen.first, "C:\\orx\\cp\\dst.txt"));
  CHECK(shaped(seen.second, "C:\\orx\\cp\\dst2.txt"));
  CHECK(seen.fatal != "<none>");
  CHECK_STR(read_file("C:\\orx\\cp\\dst.txt"), "hello");
  CHECK_STR(read_file("C:\\orx\\cp\\out.txt"), "5\r\n");
  // Unattended the box is a log line and the copy fails.
  r = run_case("cpu", "COPIA C:\\orx\\cp\\src.txt C:\\orx\\cp\\dst2.txt\r\nMESSAGGIO mai\r\n", kIni);
  CHECK_EQ(r.exit_code, 5);
  CHECK(has(r.log, "MSG-HAND [Install] Errore "));
  CHECK(has(r.log, " in copia C:\\orx\\cp\\src.txt -> C:\\orx\\cp\\dst2.txt"));
  CHECK(!has(r.log, "mai"));
  CloseHandle(seen.held[1]);
  CHECK_STR(read_file("C:\\orx\\cp\\dst2.txt"), "");
}

// The receiver of SENDWMSG: a window of class "OrxRecv" on a thread of its
// own, so that the installer's SendMessage is answered while the harness
// waits for the installer.
struct Received {
  std::string text = "<none>";
  HWND window = nullptr;
  HANDLE ready = nullptr;
};

LRESULT CALLBACK receiver_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    auto *seen = reinterpret_cast<Received *>(GetWindowLongPtrA(w, GWLP_USERDATA));
    const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lp);
    if (seen != nullptr && data->lpData != nullptr && data->cbData > 0)
      seen->text.assign(static_cast<const char *>(data->lpData), strnlen(static_cast<const char *>(data->lpData), data->cbData));
    return TRUE;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

DWORD WINAPI run_receiver(LPVOID p) {
  auto *seen = static_cast<Received *>(p);
  WNDCLASSA wc{};
  wc.lpfnWndProc = receiver_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "OrxRecv";
  RegisterClassA(&wc);
  seen->window = CreateWindowA("OrxRecv", "receiver", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (seen->window != nullptr) SetWindowLongPtrA(seen->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(seen));
  SetEvent(seen->ready);
  MSG m;
  while (seen->window != nullptr && GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

// The file, drive and message commands, unattended: what each leaves in
// the variables (written out with ECHO), the files it copies or removes,
// its fatal errors and warnings, and where the script goes on or ends.
void files_drives_and_messages() {
  section("files, drives and messages");
  CreateDirectoryA("C:\\orx", nullptr);
  CreateDirectoryA("C:\\orx\\fd", nullptr);
  CreateDirectoryA("C:\\orx\\fd\\tree", nullptr);
  CreateDirectoryA("C:\\orx\\fd\\tree\\sotto", nullptr);
  write_file("C:\\orx\\fd\\tree\\a.txt", "primo");
  write_file("C:\\orx\\fd\\tree\\sotto\\b.txt", "secondo");
  write_file("C:\\orx\\fd\\here.txt", "c'e'");
  write_file("C:\\orx\\fd\\free.txt", "libero");
  CreateDirectoryA("C:\\orx\\fd\\subst", nullptr);
  bool subst = DefineDosDeviceA(0, "T:", "C:\\orx\\fd\\subst") != 0;
  CHECK(subst);
  HANDLE held = CreateFileA("C:\\orx\\fd\\held.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(held != INVALID_HANDLE_VALUE);
  Received got;
  got.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE receiver = CreateThread(nullptr, 0, run_receiver, &got, 0, nullptr);
  WaitForSingleObject(got.ready, 10000);
  CHECK(got.window != nullptr);

  // Each case's script runs in its own folder; "out" is what it wrote to
  // C:\orx\<name>\out.txt ("<missing>" when it ended before the ECHO).
  struct Case {
    const char *name, *script;
    int exit_code;
    const char *out, *log_part;  // log_part: a line the log must hold ("" none)
  } const kCases[] = {
      {"present", "CONTROLLA C:\\orx\\fd\\here.txt\r\nFLOPPY C:\\orx\\fd\\here.txt Inserire il disco\r\n"
                  "ECHO avanti|>|C:\\orx\\present\\out.txt\r\n",
       0, "avanti\r\n", ""},
      // A missing path is a cancelled question when nobody can answer: the
      // script ends without an error.
      {"controlla", "CONTROLLA C:\\orx\\fd\\manca.txt\r\nECHO mai|>|C:\\orx\\controlla\\out.txt\r\n", 0, "<missing>", ""},
      {"floppy", "FLOPPY C:\\orx\\fd\\manca.txt Inserire il disco\r\nECHO mai|>|C:\\orx\\floppy\\out.txt\r\n", 0,
       "<missing>", ""},
      {"lockfree", "IS_LOCK C:\\orx\\fd\\free.txt,Chiudere il file\r\nIS_LOCK C:\\orx\\fd\\manca.txt,Chiudere\r\n"
                   "ECHO avanti|>|C:\\orx\\lockfree\\out.txt\r\n",
       0, "avanti\r\n", ""},
      {"lockheld", "IS_LOCK C:\\orx\\fd\\held.txt,Chiudere il file\r\nECHO mai|>|C:\\orx\\lockheld\\out.txt\r\n", 5,
       "<missing>", "] Installazione interrotta !!"},
      {"locksilent", "!IS_LOCK C:\\orx\\fd\\held.txt,Chiudere il file\r\nECHO avanti|>|C:\\orx\\locksilent\\out.txt\r\n",
       0, "avanti\r\n", ""},
      {"xcopy", "XCOPY C:\\orx\\fd\\tree,C:\\orx\\fd\\copia\r\nECHO avanti|>|C:\\orx\\xcopy\\out.txt\r\n", 0,
       "avanti\r\n", ""},
      {"xcopyfail", "XCOPY C:\\orx\\fd\\nessuno,C:\\orx\\fd\\copia2\r\nECHO mai|>|C:\\orx\\xcopyfail\\out.txt\r\n", 5,
       "<missing>", "] Impossibile copiare il direttorio !"},
      {"deltree", "DELTREE C:\\orx\\fd\\copia\r\nECHO avanti|>|C:\\orx\\deltree\\out.txt\r\n", 0, "avanti\r\n", ""},
      // Enough room, and a drive whose free space cannot be read: both pass.
      {"spazio", "SPAZIO C:\\orx 1000\r\nSPAZIO Q:\\nessuno 2147483647\r\nECHO avanti|>|C:\\orx\\spazio\\out.txt\r\n", 0,
       "avanti\r\n", ""},
      {"realpath", "GETREALPATH T: REALE\r\nGETREALPATH C: NONSUBST\r\n"
                   "ECHO <REALE>;<NONSUBST>|>|C:\\orx\\realpath\\out.txt\r\n",
       0, "C:\\orx\\fd\\subst;*\r\n", ""},
      // (Wine names a substituted drive but gives it no drive type, so
      // "LOGICO" is not seen here.)
      {"drivetype", "GETDRIVETYPE C:\\orx TIPO\r\nGETDRIVETYPE Q: NESSUNO\r\n"
                    "ECHO <TIPO>;<NESSUNO>|>|C:\\orx\\drivetype\\out.txt\r\n",
       0, "LOCALE;*\r\n", ""},
      {"sendwmsg", "SENDWMSG OrxRecv,ciao dal setup\r\n!SENDWMSG OrxNessuno,perso\r\n"
                   "ECHO avanti|>|C:\\orx\\sendwmsg\\out.txt\r\nSENDWMSG OrxNessuno,perso\r\n"
                   "ECHO mai|>>|C:\\orx\\sendwmsg\\out.txt\r\n",
       5, "avanti\r\n", "] Impossibile inviare messaggio !"},
      // No "\MERVAN\pdev" on the current drive: _TE is 0, with a warning.
      {"tenone", "GETNEXTTE\r\nECHO <_TE>|>|C:\\orx\\tenone\\out.txt\r\n", 0, "0\r\n",
       "] Impossibile determinare il prossimo TE !"},
  };
  for (const Case &c : kCases) {
    section(c.name);
    Run r = run_case(c.name, c.script, kIni);
    CHECK_EQ(r.exit_code, c.exit_code);
    CHECK_STR(read_file((r.dir + "\\out.txt").c_str()), c.out);
    if (*c.log_part != '\0') CHECK(has(r.log, c.log_part));
    CHECK(!has(r.log, "mai"));
    if (std::strcmp(c.name, "xcopy") == 0) {
      CHECK_STR(read_file("C:\\orx\\fd\\copia\\a.txt"), "primo");
      CHECK_STR(read_file("C:\\orx\\fd\\copia\\sotto\\b.txt"), "secondo");
    }
    if (std::strcmp(c.name, "deltree") == 0) CHECK(!exists("C:\\orx\\fd\\copia"));
    if (std::strcmp(c.name, "sendwmsg") == 0) CHECK_STR(got.text, "ciao dal setup");
  }
  // The next TE number: one more than the highest of the "*.par" names,
  // read from their third character.
  section("GETNEXTTE");
  CreateDirectoryA("C:\\MERVAN", nullptr);
  CreateDirectoryA("C:\\MERVAN\\pdev", nullptr);
  write_file("C:\\MERVAN\\pdev\\TE3.par", "");
  write_file("C:\\MERVAN\\pdev\\TE12.par", "");
  write_file("C:\\MERVAN\\pdev\\TE40.txt", "");
  Run r = run_case("tenext", "GETNEXTTE\r\nECHO <_TE>|>|C:\\orx\\tenext\\out.txt\r\n", kIni);
  CHECK_EQ(r.exit_code, 0);
  CHECK_STR(read_file("C:\\orx\\tenext\\out.txt"), "13\r\n");
  CHECK(!has(r.log, "Impossibile determinare il prossimo TE !"));
  // DELAY waits its seconds.
  section("DELAY");
  DWORD start = GetTickCount();
  r = run_case("delay", "DELAY 2\r\nECHO avanti|>|C:\\orx\\delay\\out.txt\r\n", kIni);
  DWORD waited = GetTickCount() - start;
  CHECK_EQ(r.exit_code, 0);
  CHECK(waited >= 2000);
  CHECK_STR(read_file("C:\\orx\\delay\\out.txt"), "avanti\r\n");

  PostMessageA(got.window, WM_QUIT, 0, 0);
  WaitForSingleObject(receiver, 10000);
  CloseHandle(receiver);
  CloseHandle(got.ready);
  CloseHandle(held);
  if (subst) DefineDosDeviceA(DDD_REMOVE_DEFINITION, "T:", nullptr);
}

// STOPSYS asks first, also unattended; with the test hook set the request
// is logged instead of made, so nothing outside the prefix is touched.
struct StopSeen {
  int answer;
  std::string text = "<none>";
};

DWORD WINAPI drive_stop(LPVOID p) {
  auto *seen = static_cast<StopSeen *>(p);
  if (HWND box = wait_any("STOPSYS", 20000)) {
    seen->text = box_text(box);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(seen->answer, BN_CLICKED), 0);
  }
  return 0;
}

void stopsys() {
  section("STOPSYS");
  SetEnvironmentVariableA("ORX_INST_TEST_NO_HALT", "1");
  struct Case {
    const char *name, *mode;
    int answer;
    bool requested;
  } const kCases[] = {{"stopyes", "Reboot", IDYES, true}, {"stopno", "logoff", IDNO, false}};
  for (const Case &c : kCases) {
    section(c.name);
    StopSeen seen{c.answer};
    HANDLE t = CreateThread(nullptr, 0, drive_stop, &seen, 0, nullptr);
    std::string dir = std::string("C:\\orx\\") + c.name;
    Run r = run_case(c.name, std::string("STOPSYS ") + c.mode + "\r\nECHO dopo|>|" + dir + "\\out.txt\r\n", kIni);
    WaitForSingleObject(t, 30000);
    CloseHandle(t);
    CHECK_EQ(r.exit_code, 0);
    CHECK_STR(seen.text, "Sei sicuro di uscire da windows ?");
    CHECK_EQ(stamped(r.log, std::string("STOPSYS richiesto: ") + c.mode), c.requested);
    CHECK_EQ(exists((dir + "\\out.txt").c_str()), !c.requested);
  }
  SetEnvironmentVariableA("ORX_INST_TEST_NO_HALT", nullptr);
}

}  // namespace

int main() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  g_build.assign(path, n);
  g_build.resize(g_build.rfind('\\'));
  startup_and_ends();
  variables_and_programs();
  registry_mutex_and_shortcuts();
  protocol();
  unzip();
  password_gate();
  autoexec();
  questions();
  groups_and_profile();
  drive_list();
  folder_question();
  copy_retry();
  files_drives_and_messages();
  stopsys();
  return wine_check::finish("orx_inst_wine");
}
