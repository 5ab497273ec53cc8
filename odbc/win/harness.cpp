// vxodbc-harness DLL SCENARIO ARG...: drives vxodbc9.dll the way a driver
// manager does (LoadLibrary, the exports by name, environment, connection,
// statement in that order), since wine's own manager cannot load a Windows
// driver. Prints what a test checks, one fact a line; exit code 0 when the
// scenario went as it should.
//
//   sql CONNSTR           connect (no prompt), create, insert, fetch
//   dsn DSN UID PWD       SQLConnect to a data source of the registry
//   long CONNSTR N        a value of N characters written and read back
//   fail CONNSTR          a connect that must fail: "native N" "state S"
//   completion CONNSTR N  SQLDriverConnect with completion N: "result R"
//   timeout CONNSTR SQL   connection time-out 1 s, then SQL: "native N" "elapsed MS"
//   dialog CONNSTR ANSWER...  SQL_DRIVER_PROMPT with a thread answering the
//                         dialogs (a password, or CANCEL) and message boxes
//   dialog_complete CONNSTR ANSWER...  the same with SQL_DRIVER_COMPLETE
//   entry                 the DLL's entry routine for a thread's attach, detach
//   wep REPORT            WEP, then writes to standard output and error must
//                         fail (the results go to the file REPORT)
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

HMODULE g_dll;

template <typename F>
F fn(const char *name) {
  FARPROC p = GetProcAddress(g_dll, name);
  if (!p) {
    fprintf(stderr, "harness: %s not exported\n", name);
    exit(2);
  }
  return reinterpret_cast<F>(reinterpret_cast<void *>(p));
}

using AllocHandle = SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandle = SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE);
using SetEnvAttr = SQLRETURN(SQL_API *)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using SetConnectAttr = SQLRETURN(SQL_API *)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using DriverConnect = SQLRETURN(SQL_API *)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                           SQLSMALLINT *, SQLUSMALLINT);
using Connect = SQLRETURN(SQL_API *)(SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                     SQLSMALLINT);
using Disconnect = SQLRETURN(SQL_API *)(SQLHDBC);
using ExecDirect = SQLRETURN(SQL_API *)(SQLHSTMT, SQLCHAR *, SQLINTEGER);
using Fetch = SQLRETURN(SQL_API *)(SQLHSTMT);
using GetData = SQLRETURN(SQL_API *)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *);
using GetDiagRec = SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *,
                                        SQLSMALLINT, SQLSMALLINT *);
using Wep = int (*)(void);

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Prints the diagnostics of a handle, each as "native N", "state S",
// "text T".
void diag(SQLSMALLINT type, SQLHANDLE h) {
  SQLSMALLINT rec = 1;
  for (; rec <= 10; rec++) {
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!ok(fn<GetDiagRec>("SQLGetDiagRec")(type, h, rec, state, &native, text, sizeof text, &len))) break;
    printf("native %d\nstate %s\ntext %s\n", static_cast<int>(native), state, text);
  }
  if (rec == 1) printf("no diagnostic\n");
  fflush(stdout);
}

struct Session {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  Session() {
    auto alloc = fn<AllocHandle>("SQLAllocHandle");
    if (!ok(alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
        !ok(fn<SetEnvAttr>("SQLSetEnvAttr")(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !ok(alloc(SQL_HANDLE_DBC, env, &dbc))) {
      fprintf(stderr, "harness: no environment or connection handle\n");
      exit(2);
    }
  }
  ~Session() {
    auto free_handle = fn<FreeHandle>("SQLFreeHandle");
    free_handle(SQL_HANDLE_DBC, dbc);
    free_handle(SQL_HANDLE_ENV, env);
  }
  SQLRETURN driver_connect(const char *in, SQLUSMALLINT completion) {
    SQLCHAR out[1024];
    SQLSMALLINT n = 0;
    return fn<DriverConnect>("SQLDriverConnect")(dbc, nullptr, (SQLCHAR *)in, SQL_NTS, out, sizeof out, &n,
                                                 completion);
  }
  // Runs one statement; with `rows` the result's rows are printed
  // "row V1 V2 ...". False (with the diagnostic printed) on failure.
  bool exec(const char *sql, bool rows) {
    SQLHSTMT st;
    if (!ok(fn<AllocHandle>("SQLAllocHandle")(SQL_HANDLE_STMT, dbc, &st))) return false;
    SQLRETURN rc = fn<ExecDirect>("SQLExecDirect")(st, (SQLCHAR *)sql, SQL_NTS);
    bool good = ok(rc);
    if (!good) diag(SQL_HANDLE_STMT, st);
    while (good && rows && ok(fn<Fetch>("SQLFetch")(st))) {
      printf("row");
      for (SQLUSMALLINT c = 1; c <= 2; c++) {
        char v[256] = {};
        SQLLEN ind = 0;
        if (ok(fn<GetData>("SQLGetData")(st, c, SQL_C_CHAR, v, sizeof v, &ind))) printf(" %s", ind < 0 ? "NULL" : v);
      }
      printf("\n");
    }
    fflush(stdout);
    fn<FreeHandle>("SQLFreeHandle")(SQL_HANDLE_STMT, st);
    return good;
  }
};

int scenario_sql(const char *connstr) {
  Session s;
  if (!ok(s.driver_connect(connstr, SQL_DRIVER_NOPROMPT))) {
    diag(SQL_HANDLE_DBC, s.dbc);
    return 1;
  }
  printf("connected\n");
  bool good = s.exec("create table t (id integer, name varchar(20))", false) &&
              s.exec("insert into t values (1, 'one')", false) && s.exec("insert into t values (2, 'two')", false) &&
              s.exec("select id, name from t order by id", true);
  fn<Disconnect>("SQLDisconnect")(s.dbc);
  return good ? 0 : 1;
}

// A value of n characters inserted and read back through SQLGetData.
int scenario_long(const char *connstr, int n) {
  Session s;
  if (n < 1 || n > 100000 || !ok(s.driver_connect(connstr, SQL_DRIVER_NOPROMPT))) {
    diag(SQL_HANDLE_DBC, s.dbc);
    return 1;
  }
  std::string value(static_cast<size_t>(n), 'x');
  for (int i = 0; i < n; i += 7) value[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
  const std::string create = "create table big (id integer, v varchar(" + std::to_string(n) + "))";
  const std::string insert = "insert into big values (1, '" + value + "')";
  if (!s.exec(create.c_str(), false) || !s.exec(insert.c_str(), false)) return 1;
  SQLHSTMT st;
  if (!ok(fn<AllocHandle>("SQLAllocHandle")(SQL_HANDLE_STMT, s.dbc, &st))) return 1;
  std::vector<char> back(static_cast<size_t>(n) + 1);
  SQLLEN ind = 0;
  const bool good = ok(fn<ExecDirect>("SQLExecDirect")(st, (SQLCHAR *)"select v from big", SQL_NTS)) &&
                    ok(fn<Fetch>("SQLFetch")(st)) &&
                    ok(fn<GetData>("SQLGetData")(st, 1, SQL_C_CHAR, back.data(), static_cast<SQLLEN>(back.size()), &ind)) &&
                    ind == n && value == back.data();
  if (!good) diag(SQL_HANDLE_STMT, st);
  printf(good ? "long ok %d\n" : "long differs %d\n", n);
  fn<FreeHandle>("SQLFreeHandle")(SQL_HANDLE_STMT, st);
  fn<Disconnect>("SQLDisconnect")(s.dbc);
  return good ? 0 : 1;
}

int scenario_dsn(const char *dsn, const char *uid, const char *pwd) {
  Session s;
  if (!ok(fn<Connect>("SQLConnect")(s.dbc, (SQLCHAR *)dsn, SQL_NTS, (SQLCHAR *)uid, SQL_NTS, (SQLCHAR *)pwd,
                                   SQL_NTS))) {
    diag(SQL_HANDLE_DBC, s.dbc);
    return 1;
  }
  printf("connected\n");
  bool good = s.exec("select 7, 'seven'", true);
  fn<Disconnect>("SQLDisconnect")(s.dbc);
  return good ? 0 : 1;
}

int scenario_fail(const char *connstr) {
  Session s;
  if (ok(s.driver_connect(connstr, SQL_DRIVER_NOPROMPT))) {
    printf("connected\n");
    return 1;
  }
  diag(SQL_HANDLE_DBC, s.dbc);
  return 0;
}

// SQLDriverConnect with a completion type given as a number: "result R"
// and the diagnostics.
int scenario_completion(const char *connstr, int completion) {
  Session s;
  const SQLRETURN rc = s.driver_connect(connstr, static_cast<SQLUSMALLINT>(completion));
  printf("result %d\n", static_cast<int>(rc));
  if (!ok(rc)) diag(SQL_HANDLE_DBC, s.dbc);
  else fn<Disconnect>("SQLDisconnect")(s.dbc);
  fflush(stdout);
  return 0;
}

int scenario_timeout(const char *connstr, const char *sql) {
  Session s;
  fn<SetConnectAttr>("SQLSetConnectAttr")(s.dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
  if (!ok(s.driver_connect(connstr, SQL_DRIVER_NOPROMPT))) {
    diag(SQL_HANDLE_DBC, s.dbc);
    return 1;
  }
  printf("connected\n");
  const DWORD t0 = GetTickCount();
  const bool good = s.exec(sql, true);
  printf("elapsed %lu\n", static_cast<unsigned long>(GetTickCount() - t0));
  fflush(stdout);
  return good ? 1 : 0;
}

// The DLL's entry routine answers TRUE for a thread's attach and detach.
int scenario_entry() {
  auto *base = reinterpret_cast<unsigned char *>(g_dll);
  auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
  auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  using Entry = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);
  auto entry = reinterpret_cast<Entry>(base + nt->OptionalHeader.AddressOfEntryPoint);
  const BOOL attach = entry(g_dll, DLL_THREAD_ATTACH, nullptr), detach = entry(g_dll, DLL_THREAD_DETACH, nullptr);
  printf("thread attach %d\nthread detach %d\n", attach, detach);
  return attach && detach ? 0 : 1;
}

int scenario_wep(const char *report) {
  const int rc = fn<Wep>("WEP")();
  // Both streams are closed: writes to them must fail.
  const int out = fputs("still open\n", stdout);
  const int outf = fflush(stdout);
  const int err = fputs("still open\n", stderr);
  FILE *f = fopen(report, "w");
  if (!f) return 2;
  fprintf(f, "wep %d\nstdout %d %d\nstderr %d\n", rc, out, outf, err);
  fclose(f);
  return (out < 0 || outf != 0) && err < 0 ? 0 : 1;
}

// The dialog driver: a thread that waits for the login dialog or a message
// box (both top-level windows captioned as the dialog), prints what it
// shows and answers it: the n-th dialog gets the n-th answer (a password
// typed before OK, or CANCEL), a message box its OK. At most 30 s.
struct DialogScript {
  char **answers;
  int count;
};

const char kCaption[] = "vexelSQL Data Source Login";

void print_field(HWND w, const char *name, int id) {
  char text[1024] = {};
  GetDlgItemTextA(w, id, text, sizeof text);
  printf(" %s=%s", name, text);
}

DWORD WINAPI drive_dialogs(LPVOID arg) {
  auto *script = static_cast<DialogScript *>(arg);
  int shown = 0;
  HWND last = nullptr;
  for (int tick = 0; tick < 600; tick++) {
    Sleep(50);
    HWND w = FindWindowA(nullptr, kCaption);
    if (!w || w == last || !IsWindowVisible(w)) continue;
    last = w;
    if (GetDlgItem(w, 103)) {
      printf("dialog");
      print_field(w, "host", 103);
      print_field(w, "database", 104);
      print_field(w, "uid", 100);
      print_field(w, "pwd", 101);
      print_field(w, "service", 107);
      printf("\n");
      fflush(stdout);
      const char *answer = shown < script->count ? script->answers[shown] : "CANCEL";
      shown++;
      if (strcmp(answer, "CANCEL") == 0) {
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      } else {
        SetDlgItemTextA(w, 101, answer);
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
    } else {
      char text[256] = {};
      GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
      printf("box %s\n", text);
      fflush(stdout);
      PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  }
  return 0;
}

int scenario_dialog(const char *connstr, SQLUSMALLINT completion, char **answers, int count) {
  Session s;
  DialogScript script = {answers, count};
  HANDLE t = CreateThread(nullptr, 0, drive_dialogs, &script, 0, nullptr);
  const SQLRETURN rc = s.driver_connect(connstr, completion);
  printf("result %d\n", static_cast<int>(rc));
  if (ok(rc)) {
    printf("connected\n");
    s.exec("select 1, 'one'", true);
    fn<Disconnect>("SQLDisconnect")(s.dbc);
  } else {
    diag(SQL_HANDLE_DBC, s.dbc);
  }
  fflush(stdout);
  (void)t;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: vxodbc-harness DLL SCENARIO ARG...\n");
    return 2;
  }
  g_dll = LoadLibraryA(argv[1]);
  if (!g_dll) {
    fprintf(stderr, "harness: cannot load %s: %lu\n", argv[1], GetLastError());
    return 2;
  }
  const char *what = argv[2];
  if (strcmp(what, "sql") == 0 && argc == 4) return scenario_sql(argv[3]);
  if (strcmp(what, "dsn") == 0 && argc == 6) return scenario_dsn(argv[3], argv[4], argv[5]);
  if (strcmp(what, "long") == 0 && argc == 5) return scenario_long(argv[3], atoi(argv[4]));
  if (strcmp(what, "fail") == 0 && argc == 4) return scenario_fail(argv[3]);
  if (strcmp(what, "completion") == 0 && argc == 5) return scenario_completion(argv[3], atoi(argv[4]));
  if (strcmp(what, "timeout") == 0 && argc == 5) return scenario_timeout(argv[3], argv[4]);
  if (strcmp(what, "dialog") == 0 && argc >= 4) return scenario_dialog(argv[3], SQL_DRIVER_PROMPT, argv + 4, argc - 4);
  if (strcmp(what, "dialog_complete") == 0 && argc >= 4)
    return scenario_dialog(argv[3], SQL_DRIVER_COMPLETE, argv + 4, argc - 4);
  if (strcmp(what, "entry") == 0) return scenario_entry();
  if (strcmp(what, "wep") == 0 && argc == 4) return scenario_wep(argv[3]);
  fprintf(stderr, "harness: unknown scenario or arguments: %s\n", what);
  return 2;
}
