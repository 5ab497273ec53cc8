// The login dialog of SQLDriverConnect: the rules by completion type for
// showing EDRIVERCONNECT, its window procedure FDriverConnectProc, the
// retry after an authorization failure, and the connect call. What the
// user types goes only into the connection's attributes in memory.
#include <string.h>

#include "odbc/internal/connstr.h"
#include "odbc/internal/handles.h"
#include "odbc/win/login_dialog_ids.h"
#include "odbc/win/win_driver.h"

namespace vxodbc {

namespace {

constexpr int32_t kErrCancelled = -300;
constexpr int32_t kAccessDenied = -20228;
const char kTitle[] = "vexelSQL Data Source Login";

// The connection whose dialog is shown; set for one prompt, cleared on
// every way out.
odbc_dbc_t *g_dialog_dbc = nullptr;
HWND g_parent = nullptr;

struct Field {
  int id;
  int slot;
  int read_size;  // the buffer the text is read with
  int limit;      // the text limit set at start, 0 none
};
const Field kFields[] = {
    {IDC_HOST, kHost, 64, 64},          {IDC_DATABASE, kDatabase, 64, 64}, {IDC_UID, kUid, 64, 64},
    {IDC_PWD, kPwd, 64, 64},            {IDC_SERVICE, kService, 64, 0},    {IDC_CHARSET, kCharset, 999, 1000},
    {IDC_OPTIONS, kOptions, 999, 1000},
};

void set_attr(odbc_attr_t *a, const char *text) {
  odbc_attr_set_value(a, text, static_cast<int>(strnlen(text, kValueSize - 1)));
  a->state = 1;
}

SQLRETURN fail(odbc_dbc_t *dbc, int32_t code) {
  odbc_attrs_free(dbc);
  dbc->error = code;
  g_dialog_dbc = nullptr;
  return SQL_ERROR;
}

// A message box with the dialog's title and an OK button; false when it
// cannot be shown.
bool message(const char *text) { return MessageBoxA(g_parent, text, kTitle, MB_OK) != 0; }

}  // namespace

void odbc_set_prompt_parent(HWND parent) { g_parent = parent; }

}  // namespace vxodbc

using namespace vxodbc;

extern "C" INT_PTR CALLBACK FDriverConnectProc(HWND window, UINT msg, WPARAM wparam, LPARAM) {
  odbc_dbc_t *dbc = g_dialog_dbc;
  switch (msg) {
    case WM_INITDIALOG: {
      if (!dbc || !dbc->attrs) return FALSE;
      odbc_attr_t **a = dbc->attrs;
      if (a[kDsn]->state) {
        char desc[64] = "";
        (void)dsn_read(a[kDsn]->value, "Description", desc, sizeof desc);
        SetDlgItemTextA(window, IDC_DSN, a[kDsn]->value);
        SetDlgItemTextA(window, IDC_DESC, desc);
      }
      for (const Field &f : kFields) {
        SetDlgItemTextA(window, f.id, a[f.slot]->value);
        if (f.limit) SendDlgItemMessageA(window, f.id, EM_LIMITTEXT, static_cast<WPARAM>(f.limit), 0);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (!dbc || !dbc->attrs) return FALSE;
      if (LOWORD(wparam) == IDOK) {
        odbc_attr_t **a = dbc->attrs;
        char text[1000];
        if (!a[kDsn]->state) {
          // The template has no DSN field: the value stays empty.
          text[0] = 0;
          GetDlgItemTextA(window, IDC_DSN, text, 64);
          set_attr(a[kDsn], text);
        }
        for (const Field &f : kFields) {
          text[0] = 0;
          GetDlgItemTextA(window, f.id, text, f.read_size);
          set_attr(a[f.slot], text);
        }
        EndDialog(window, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

SQLRETURN vxodbc::driver_connect_prompt(odbc_dbc_t *dbc, SQLUSMALLINT completion) {
  g_dialog_dbc = dbc;
  // Set after "Datasource name required": the loop then shows the dialog
  // whatever the completion type, since with every field given the
  // completion rules would bring the same box back without end.
  bool ask = false;
  for (;;) {
    odbc_attr_t **a = dbc->attrs;
    bool show = ask;
    switch (completion) {
      case SQL_DRIVER_NOPROMPT:
        if (!a[kDsn]->state && !a[kDriver]->state) return fail(dbc, kErrNoDsnNoPrompt);
        if (!a[kHost]->state || !a[kDatabase]->state) return fail(dbc, kErrHostDatabase);
        break;
      case SQL_DRIVER_COMPLETE:
      case SQL_DRIVER_COMPLETE_REQUIRED:
        show = show || !a[kHost]->state || !a[kUid]->state || !a[kPwd]->state || !a[kDatabase]->state;
        break;
      case SQL_DRIVER_PROMPT:
        show = true;
        break;
      default:
        return fail(dbc, kErrCompletion);
    }
    if (show) {
      const INT_PTR r = DialogBoxParamA(odbc_module_handle(), "EDRIVERCONNECT", g_parent, FDriverConnectProc, 0);
      if (r == IDCANCEL) {
        odbc_attrs_free(dbc);
        dbc->error = kErrCancelled;
        g_dialog_dbc = nullptr;
        return SQL_NO_DATA;
      }
      if (r != IDOK) return fail(dbc, kErrDialog);
    }
    a = dbc->attrs;
    if (a[kDsn]->state || a[kDriver]->state || completion == SQL_DRIVER_NOPROMPT) {
      const SQLRETURN rc = odbc_connect(dbc, nullptr, 0, nullptr, 0, nullptr, 0, true);
      if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        driver_connect_count_add(1);
        g_dialog_dbc = nullptr;
        return rc;
      }
      if ((dbc->error == kAccessDenied || dbc->ca.sqlcode == kAccessDenied) && completion != SQL_DRIVER_NOPROMPT && dbc->attrs) {
        // Ask again, with the password emptied.
        dbc->ca.sqlcode = 0;
        dbc->error = 0;
        if (!message("Authorization failure")) return fail(dbc, kErrDialog);
        odbc_attr_set_value(dbc->attrs[kPwd], "", 0);
        dbc->attrs[kPwd]->state = 0;
        continue;
      }
      odbc_attrs_free(dbc);
      g_dialog_dbc = nullptr;
      return rc;
    }
    if (!message("Datasource name required")) return fail(dbc, kErrDialog);
    ask = true;
  }
}
