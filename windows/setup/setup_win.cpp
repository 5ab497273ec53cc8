// vxsetup9: the setup library the ODBC administrator calls to add, change
// and remove data sources of the engine's Windows ODBC driver, silently
// from an attribute list or through dialog 1001.
#include "windows/setup/dsn_record.h"
#include "windows/setup/resource.h"
#include "windows/tavkit/internal/nocase.h"

#include <windows.h>
#include <odbcinst.h>

#include <cstdio>
#include <cstring>

#define VX_EXPORT extern "C" __declspec(dllexport)

using vxsetup::DSNSetupRecord;

VX_EXPORT void WINAPI CenterDialog(HWND dialog);

namespace {

const char kOdbcIni[] = "ODBC.INI";
const char kCaption[] = "Vexelon ODBC Setup";

HINSTANCE g_module;
// The current record: set by ConfigDSN before the dialog opens, used by the
// dialog procedure while the modal dialog runs inside that call.
DSNSetupRecord *g_record;

// The fields the dialog shows from the entry, with their controls; the two
// cursor lists are selected rather than filled with the text.
struct Field {
  vxsetup::Slot slot;
  int control;
  bool is_list;
};
const Field kFields[] = {
    {vxsetup::kDescription, IDC_DESCRIPTION, false},  {vxsetup::kHost, IDC_HOST, false},
    {vxsetup::kDatabase, IDC_DATABASE, false},        {vxsetup::kUserId, IDC_USERID, false},
    {vxsetup::kPassword, IDC_PASSWORD, false},        {vxsetup::kService, IDC_SERVICE, false},
    {vxsetup::kOptions, IDC_OPTIONS, false},          {vxsetup::kPreserveCursor, IDC_PRESERVE, true},
    {vxsetup::kScrollableCursor, IDC_SCROLLABLE, true}, {vxsetup::kFetchSize, IDC_FETCHSIZE, false},
    {vxsetup::kQueryTimeout, IDC_TIMEOUT, false},     {vxsetup::kSsl, IDC_SSL, false},
};

const char *entry_key(vxsetup::Slot slot) {
  for (int i = 0; i < vxsetup::kEntryKeyCount; ++i)
    if (vxsetup::kEntryKeys[i].slot == slot) return vxsetup::kEntryKeys[i].key;
  return "";
}

void read_stored(const DSNSetupRecord *r, vxsetup::Slot slot, char *out) {
  out[0] = '\0';
  SQLGetPrivateProfileString(r->slot[vxsetup::kDsn].text, entry_key(slot), "", out, vxsetup::kTextSize, kOdbcIni);
}

int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

void select_charset(HWND dialog, const char *value) {
  int index = vxsetup::find_charset(value);
  if (index < 0) return;
  LRESULT item = SendDlgItemMessageA(dialog, IDC_CHARSET, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(vxsetup::kCharsets[index]));
  SendDlgItemMessageA(dialog, IDC_CHARSET, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

void init_dialog(HWND dialog, DSNSetupRecord *r) {
  CenterDialog(dialog);
  SetDlgItemTextA(dialog, IDC_DSN, r->slot[vxsetup::kDsn].text);
  for (const Field &f : kFields) {
    vxsetup::Attribute &a = r->slot[f.slot];
    if (!a.supplied) read_stored(r, f.slot, a.text);
    if (f.is_list)
      SendDlgItemMessageA(dialog, f.control, CB_SETCURSEL, std::strcmp(a.text, "ON") == 0 ? 0 : 1, 0);
    else
      SetDlgItemTextA(dialog, f.control, a.text);
  }
  if (r->is_default)
    EnableWindow(GetDlgItem(dialog, IDC_DSN), FALSE);
  else
    SendDlgItemMessageA(dialog, IDC_DSN, EM_LIMITTEXT, 32, 0);
  SendDlgItemMessageA(dialog, IDC_DESCRIPTION, EM_LIMITTEXT, 255, 0);
  for (int i = 0; i < vxsetup::kCharsetCount; ++i)
    SendDlgItemMessageA(dialog, IDC_CHARSET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(vxsetup::kCharsets[i]));
  // A supplied character set selects the first entry it begins, as a
  // stored one does, so that OK never stores an empty set.
  vxsetup::Attribute &cs = r->slot[vxsetup::kCharacterSet];
  if (!cs.supplied) read_stored(r, vxsetup::kCharacterSet, cs.text);
  if (cs.supplied && vxsetup::find_charset(cs.text) < 0)
    select_charset(dialog, "");
  else
    select_charset(dialog, cs.text);
  EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLengthA(GetDlgItem(dialog, IDC_DSN)) > 0);
}

void take_text(HWND dialog, int control, vxsetup::Attribute &a) {
  GetDlgItemTextA(dialog, control, a.text, vxsetup::kTextSize);
}

// OK: false when the name is refused and the dialog stays open.
bool take_dialog(HWND dialog, DSNSetupRecord *r) {
  if (!r->is_default) {
    take_text(dialog, IDC_DSN, r->slot[vxsetup::kDsn]);
    if (!SQLValidDSN(r->slot[vxsetup::kDsn].text)) {
      MessageBoxA(dialog, "Invalid character entered in data source name.", kCaption, MB_ICONEXCLAMATION | MB_OK);
      return false;
    }
  }
  for (const Field &f : kFields) {
    vxsetup::Attribute &a = r->slot[f.slot];
    if (f.is_list)
      std::strcpy(a.text, SendDlgItemMessageA(dialog, f.control, CB_GETCURSEL, 0, 0) == 0 ? "ON" : "OFF");
    else
      take_text(dialog, f.control, a);
  }
  vxsetup::Attribute &cs = r->slot[vxsetup::kCharacterSet];
  cs.text[0] = '\0';
  LRESULT sel = SendDlgItemMessageA(dialog, IDC_CHARSET, CB_GETCURSEL, 0, 0);
  if (sel != CB_ERR &&
      SendDlgItemMessageA(dialog, IDC_CHARSET, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < vxsetup::kTextSize)
    SendDlgItemMessageA(dialog, IDC_CHARSET, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(cs.text));
  return true;
}

}  // namespace

VX_EXPORT void WINAPI ParseAttributes(LPCSTR attributes, DSNSetupRecord *record) {
  vxsetup::parse_attributes(attributes, record);
}

VX_EXPORT BOOL WINAPI SetDSNAttributes(HWND window, DSNSetupRecord *r) {
  if (r == nullptr) return FALSE;
  const char *name = r->slot[vxsetup::kDsn].text;
  if (r->is_new && name[0] == '\0') return FALSE;
  if (!SQLWriteDSNToIni(name, r->driver)) {
    if (window != nullptr) {
      char caption[128], format[256], text[256 + vxsetup::kTextSize];
      LoadStringA(g_module, IDS_REGISTER_CAPTION, caption, sizeof caption);
      LoadStringA(g_module, IDS_REGISTER_TEXT, format, sizeof format);
      std::snprintf(text, sizeof text, format, name);
      MessageBoxA(window, text, caption, MB_ICONEXCLAMATION | MB_OK);
    }
    return FALSE;
  }
  for (int i = 0; i < vxsetup::kEntryKeyCount; ++i) {
    const vxsetup::Attribute &a = r->slot[vxsetup::kEntryKeys[i].slot];
    if (window != nullptr || a.supplied) SQLWritePrivateProfileString(name, vxsetup::kEntryKeys[i].key, a.text, kOdbcIni);
  }
  // A renamed data source keeps only its new section; the whole previous
  // name is compared, never a prefix of it.
  if (r->slot[vxsetup::kDsn].supplied && r->previous[0] != '\0' && !tkos::equal_nocase(name, r->previous))
    SQLRemoveDSNFromIni(r->previous);
  return TRUE;
}

VX_EXPORT void WINAPI CenterDialog(HWND dialog) {
  RECT d, p, desk;
  GetWindowRect(dialog, &d);
  HWND parent = GetParent(dialog);
  if (parent == nullptr) parent = GetDesktopWindow();
  GetClientRect(parent, &p);
  POINT corner = {p.left, p.top};
  ClientToScreen(parent, &corner);
  int width = d.right - d.left, height = d.bottom - d.top;
  int x = corner.x + floor_half((p.right - p.left) - width);
  int y = corner.y + floor_half((p.bottom - p.top) - height);
  GetWindowRect(GetDesktopWindow(), &desk);
  if (x + width > desk.right) x = desk.right - width;
  if (y + height > desk.bottom) y = desk.bottom - height;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const int kLists[] = {IDC_PRESERVE, IDC_SCROLLABLE};
  for (int list : kLists) {
    SendDlgItemMessageA(dialog, list, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(dialog, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ON"));
    SendDlgItemMessageA(dialog, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("OFF"));
    SendDlgItemMessageA(dialog, list, CB_SETCURSEL, 0, 0);
  }
}

VX_EXPORT INT_PTR WINAPI ConfigDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (g_record == nullptr) return FALSE;
      init_dialog(dialog, g_record);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_DSN:
          if (HIWORD(wparam) != EN_CHANGE) return FALSE;
          EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLengthA(GetDlgItem(dialog, IDC_DSN)) > 0);
          return TRUE;
        case IDOK:
          if (g_record == nullptr || !take_dialog(dialog, g_record)) return TRUE;
          SetDSNAttributes(dialog, g_record);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

VX_EXPORT BOOL WINAPI ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DSNSetupRecord));
  if (handle == nullptr) return FALSE;
  auto *r = static_cast<DSNSetupRecord *>(GlobalLock(handle));
  if (r == nullptr) {
    GlobalFree(handle);
    return FALSE;
  }
  if (attributes != nullptr && attributes[0] != '\0') vxsetup::parse_attributes(attributes, r);
  g_record = r;
  const vxsetup::Attribute &dsn = r->slot[vxsetup::kDsn];
  if (dsn.supplied) std::memcpy(r->previous, dsn.text, sizeof r->previous);
  BOOL ok = FALSE;
  if (request == ODBC_REMOVE_DSN) {
    ok = dsn.supplied ? SQLRemoveDSNFromIni(dsn.text) : FALSE;
  } else {
    r->parent = parent;
    r->driver = driver;
    r->is_new = request == ODBC_ADD_DSN;
    r->is_default = tkos::equal_nocase(dsn.text, "Default");
    if (parent != nullptr)
      ok = DialogBoxParamA(g_module, MAKEINTRESOURCEA(IDD_SETUP), parent, ConfigDlgProc,
                           reinterpret_cast<LPARAM>(r)) == IDOK;
    else
      ok = dsn.supplied ? SetDSNAttributes(nullptr, r) : FALSE;
  }
  GlobalUnlock(handle);
  GlobalFree(handle);
  return ok;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
  g_module = module;
  return TRUE;
}
