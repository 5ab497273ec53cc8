// Fuzz target: what the ODBC drivers read when an application connects.
// An input is a control byte, a connection string, and (after a zero byte)
// the text of a data-source file.
//
// Bit 0 clear: the ODBC driver's connection-string layer, without the
// connect itself (which would reach the server the string names): the
// pairs parsed (`odbc_parse_connstr`), taken by each attribute, the server
// database name and the option string built, and the string written back
// and browsed into a buffer of the size bits 4-7 choose. The data-source
// entries that driver reads come through the driver manager's installer
// library, which is not ours.
//
// Bit 0 set: one of the two middleware ODBC 2 drivers (bit 1: libqod32kel,
// else libqod32), loaded once: the data-source file is the home's
// lib/odbc.ini, read by `SQLDriverConnect` (without prompting), which
// connects as its template says through the engine to the read-only data
// source over the targets' catalog, then disconnects.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include "fuzz/mwhome.h"
#include "fuzz/scratch.h"
#include "fuzz/unsound.h"
#include "odbc/internal/connstr.h"
#include "odbc/internal/handles.h"

namespace {

using fuzz::unsound;

void connection_string(std::uint8_t control, const std::string &text) {
  vxodbc::ConnPairs pairs;
  char first_key[8] = "";
  int file_dsn = 0;
  if (vxodbc::odbc_parse_connstr(text.data(), static_cast<int>(text.size()), &pairs, first_key, &file_dsn) != 0)
    return;
  if (pairs.count > vxodbc::kMaxPairs + 1) unsound("more pairs than the table");
  auto *dbc = new (std::nothrow) vxodbc::odbc_dbc_t{};
  if (!dbc) return;
  if (vxodbc::odbc_attrs_create(dbc) == 0) {
    for (int i = 0; i < vxodbc::kAttrCount; ++i) vxodbc::odbc_attr_take_pair(dbc->attrs[i], &pairs, first_key);
    char dbname[101];
    (void)vxodbc::odbc_build_dbname(dbc, dbname, 100);
    if (std::strlen(dbname) > 100) unsound("a database name past its room");
    char options[512];
    (void)vxodbc::odbc_build_options(dbc, options);
    if (std::strlen(options) >= sizeof options) unsound("an option string past its room");
    const int size = 1 + (control >> 4) * 64;
    std::string out(static_cast<std::size_t>(size) + 8, '#');
    out[0] = '\0';
    for (int i = 0; i < vxodbc::kAttrCount; ++i)
      if (vxodbc::odbc_attr_out_entry(dbc->attrs[i], out.data(), size, first_key, file_dsn) != 0) break;
    std::string browse(static_cast<std::size_t>(size) + 8, '#');
    browse[0] = '\0';
    int running = 0;
    for (int i = 0; i < vxodbc::kAttrCount; ++i)
      if (vxodbc::odbc_attr_browse_entry(dbc->attrs[i], browse.data(), size, &running, first_key) != 0) break;
    for (std::size_t i = static_cast<std::size_t>(size); i < out.size(); ++i)
      if (out[i] != '#' || browse[i] != '#') unsound("a connection string written past its buffer");
  }
  vxodbc::odbc_attrs_free(dbc);
  delete dbc;
}

// The entry points of one middleware driver.
struct Qod {
  decltype(&SQLAllocEnv) alloc_env;
  decltype(&SQLAllocConnect) alloc_connect;
  decltype(&SQLDriverConnect) driver_connect;
  decltype(&SQLDisconnect) disconnect;
  decltype(&SQLFreeConnect) free_connect;
  decltype(&SQLFreeEnv) free_env;
};

const Qod *qod(bool keldra) {
  static Qod drivers[2];
  static bool loaded[2];
  static const std::string home = [] {
    const std::string h = fuzz::scratch_dir() + "/qodhome";
    fuzz::middleware_home(h);
    setenv("ZELTRA_HOME", h.c_str(), 1);
    if (!dlopen(COBENV_ZLR4, RTLD_NOW)) std::fprintf(stderr, "fuzz: %s\n", dlerror());
    return h;
  }();
  Qod &d = drivers[keldra];
  if (!loaded[keldra]) {
    loaded[keldra] = true;
    void *lib = dlopen(keldra ? COBENV_QOD32KEL : COBENV_QOD32, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      std::fprintf(stderr, "fuzz: %s\n", dlerror());
      return nullptr;
    }
    d.alloc_env = reinterpret_cast<decltype(d.alloc_env)>(dlsym(lib, "SQLAllocEnv"));
    d.alloc_connect = reinterpret_cast<decltype(d.alloc_connect)>(dlsym(lib, "SQLAllocConnect"));
    d.driver_connect = reinterpret_cast<decltype(d.driver_connect)>(dlsym(lib, "SQLDriverConnect"));
    d.disconnect = reinterpret_cast<decltype(d.disconnect)>(dlsym(lib, "SQLDisconnect"));
    d.free_connect = reinterpret_cast<decltype(d.free_connect)>(dlsym(lib, "SQLFreeConnect"));
    d.free_env = reinterpret_cast<decltype(d.free_env)>(dlsym(lib, "SQLFreeEnv"));
  }
  return d.driver_connect ? &d : nullptr;
}

void middleware_connect(bool keldra, const std::string &text, const std::string &ini) {
  const Qod *d = qod(keldra);
  if (!d) return;
  fuzz::write_file(fuzz::scratch_dir() + "/qodhome/lib/odbc.ini", ini);
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  if (d->alloc_env(&env) != SQL_SUCCESS) return;
  if (d->alloc_connect(env, &dbc) == SQL_SUCCESS) {
    SQLCHAR out[256];
    SQLSMALLINT len = 0;
    const SQLRETURN rc = d->driver_connect(dbc, nullptr, (SQLCHAR *)text.data(), static_cast<SQLSMALLINT>(text.size()),
                                           out, sizeof out, &len, SQL_DRIVER_NOPROMPT);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) d->disconnect(dbc);
    d->free_connect(dbc);
  }
  d->free_env(env);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1 || size > 30000) return 0;
  const std::uint8_t control = data[0];
  const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string text = rest.substr(0, nul);
  if (!(control & 1))
    connection_string(control, text);
  else
    middleware_connect(control & 2, text, nul == std::string::npos ? std::string() : rest.substr(nul + 1));
  return 0;
}
