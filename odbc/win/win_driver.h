// What the Windows-only units of the driver share: the module handle the
// entry routine keeps (the dialog resource is loaded through it) and the
// login dialog's prompt.
#pragma once
#include <sql.h>
#include <sqlext.h>

HINSTANCE odbc_module_handle();
namespace vxodbc {

struct odbc_dbc_t;

// The window that owns the dialog and its message boxes (SQLDriverConnect's).
void odbc_set_prompt_parent(HWND parent);
// The prompt loop of SQLDriverConnect by completion type, under the
// connection's lock after the connection string was parsed.
SQLRETURN driver_connect_prompt(odbc_dbc_t *dbc, SQLUSMALLINT completion);
// connect.cpp's connection worker.
SQLRETURN odbc_connect(odbc_dbc_t *dbc, const SQLCHAR *dsn, SQLSMALLINT dsn_len, const SQLCHAR *uid,
                       SQLSMALLINT uid_len, const SQLCHAR *pwd, SQLSMALLINT pwd_len, bool have_attrs);

}  // namespace vxodbc
