// The installer's question and password dialogs, the drive lists, the
// folder question and the drawing of banners, bands and step lines.
#include "windows/installer/inst_win.h"

#include "windows/tavkit/include/tavkit/tavkit.h"

#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orx {

namespace {

std::string var(const char *name) { return read_variable(g_host, g_state, name); }
void set(const char *name, const char *value) { set_variable(g_host, g_state, name, value); }

void etched_line(HDC dc, const RECT &r, bool bottom) {
  RECT line = r;
  if (bottom) line.top = line.bottom - 2;
  else line.bottom = line.top + 2;
  DrawEdge(dc, &line, EDGE_ETCHED, bottom ? BF_BOTTOM : BF_TOP);
}

void set_window_icons(HWND dlg) {
  HICON big = static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 32, 32, 0));
  HICON small = static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0));
  SendMessageA(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageA(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

// What a question dialog knows while it runs.
struct Ask {
  std::string title, initial, banner;
  int banner_icon = IDI_DRIVE;
  std::vector<std::string> drives;
  std::string *out;
};

INT_PTR common_messages(HWND, UINT msg, WPARAM wp, LPARAM lp, const Ask *ask) {
  switch (msg) {
    case WM_DRAWITEM: {
      auto *di = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
      if (di->CtlID == IDC_BANNER && ask != nullptr) draw_banner(di, ask->banner_icon, ask->banner.c_str());
      else draw_band(di);
      return TRUE;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    default:
      (void)wp;
      return FALSE;
  }
}

// The start every question dialog shares: its Ask kept with the window,
// the window icons, centred, the title when it has one.
Ask *start_question(HWND dlg, LPARAM lp) {
  SetWindowLongPtrA(dlg, DWLP_USER, lp);
  Ask *ask = reinterpret_cast<Ask *>(lp);
  set_window_icons(dlg);
  center_window(dlg);
  if (!ask->title.empty()) SetWindowTextA(dlg, ask->title.c_str());
  return ask;
}

void fill_combo(HWND dlg, int id, const std::vector<std::string> &items) {
  for (const std::string &d : items) SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
}

INT_PTR CALLBACK ask_text_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Ask *ask = reinterpret_cast<Ask *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      ask = reinterpret_cast<Ask *>(lp);
      SetDlgItemTextA(dlg, IDC_QUESTION, ask->title.c_str());
      ask->title.clear();  // the question, not the caption "Richiesta"
      start_question(dlg, lp);
      SetDlgItemTextA(dlg, IDC_ENTRY, ask->initial.c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        char text[256];
        GetDlgItemTextA(dlg, IDC_ENTRY, text, sizeof text);
        *ask->out = text;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return common_messages(dlg, msg, wp, lp, ask);
  }
}

INT_PTR CALLBACK password_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Ask *ask = reinterpret_cast<Ask *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      start_question(dlg, lp);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        char text[256];
        GetDlgItemTextA(dlg, IDC_ENTRY, text, sizeof text);
        *ask->out = text;
        SecureZeroMemory(text, sizeof text);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return common_messages(dlg, msg, wp, lp, ask);
  }
}

// ---- Drive lists ----

bool system_drive_hidden(char letter) {
  if (!g_state.hide_system_drive) return false;
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v) || v.dwMajorVersion < 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion < 2)) return false;
  char sys[8];
  DWORD n = GetEnvironmentVariableA("SystemDrive", sys, sizeof sys);
  return n > 0 && n < sizeof sys &&
         std::toupper(static_cast<unsigned char>(sys[0])) == std::toupper(static_cast<unsigned char>(letter));
}

std::vector<std::string> fill_drive_list(const std::string &kind) {
  std::vector<std::string> out;
  char roots[512];
  DWORD n = GetLogicalDriveStringsA(sizeof roots, roots);
  if (n == 0 || n >= sizeof roots) return out;
  bool nt = std::strncmp(sysop_code(), "WIN", 3) != 0;
  bool all = kind == "TUTTO";
  for (const char *r = roots; *r != '\0'; r += std::strlen(r) + 1) {
    char letter = static_cast<char>(r[0] | 0x20);
    if (letter == 'a' || letter == 'b' || system_drive_hidden(r[0])) continue;
    bool listed = false;
    switch (GetDriveTypeA(r)) {
      case DRIVE_FIXED: {
        listed = kind == "LOCALE" || all;
        char target[MAX_PATH] = "", device[3] = {r[0], ':', '\0'};
        if (listed && nt && QueryDosDeviceA(device, target, sizeof target) && std::strncmp(target, "\\??\\", 4) == 0) {
          std::string t = target;
          std::transform(t.begin(), t.end(), t.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
          if (t.find("\\mervanc\\") != std::string::npos || g_state.hide_logical_drives) listed = false;
        }
        break;
      }
      case DRIVE_REMOTE: listed = kind == "REMOTO" || all; break;
      case DRIVE_REMOVABLE: listed = all; break;
      default: break;
    }
    if (listed) out.push_back(r);
  }
  std::sort(out.begin(), out.end());
  return out;
}

INT_PTR CALLBACK drive_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Ask *ask = reinterpret_cast<Ask *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      ask = start_question(dlg, lp);
      HWND list = GetDlgItem(dlg, IDC_DRIVE_LIST);
      fill_combo(dlg, IDC_DRIVE_LIST, ask->drives);
      std::string drv = var("_DRV");
      LRESULT at = SendMessageA(list, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(drv.c_str()));
      SendMessageA(list, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
      SetFocus(list);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        char text[8] = "";
        GetDlgItemTextA(dlg, IDC_DRIVE_LIST, text, sizeof text);
        *ask->out = std::string(text).substr(0, 2);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return common_messages(dlg, msg, wp, lp, ask);
  }
}

// The free letters Z down to F whose root is not in use, as "X:\".
std::vector<std::string> free_letters() {
  std::vector<std::string> out;
  DWORD used = GetLogicalDrives();
  for (char c = 'Z'; c >= 'F'; --c) {
    if ((used & (1u << (c - 'A'))) || system_drive_hidden(c)) continue;
    char root[4] = {c, ':', '\\', '\0'};
    out.push_back(root);
  }
  return out;
}

bool is_substituted(char letter) {
  char target[MAX_PATH], device[3] = {letter, ':', '\0'};
  return QueryDosDeviceA(device, target, sizeof target) && std::strncmp(target, "\\??\\", 4) == 0;
}

void dirdrive_mode(HWND dlg, bool drive) {
  CheckRadioButton(dlg, IDC_RADIO_DRIVE, IDC_RADIO_DIR, drive ? IDC_RADIO_DRIVE : IDC_RADIO_DIR);
  EnableWindow(GetDlgItem(dlg, IDC_DIR_DRIVES), drive);
  EnableWindow(GetDlgItem(dlg, IDC_BROWSE), !drive);
  EnableWindow(GetDlgItem(dlg, IDC_DIR_FIELD), !drive);
  EnableWindow(GetDlgItem(dlg, IDC_FREE_LIST), !drive);
}

void dialog_error(HWND dlg, const char *text) { MessageBoxA(dlg, text, "Install", MB_ICONERROR); }

// "&Conferma" of dialog 123: true when the choice is complete.
bool dirdrive_confirm(HWND dlg) {
  char text[MAX_PATH] = "";
  if (IsDlgButtonChecked(dlg, IDC_RADIO_DRIVE) == BST_CHECKED) {
    if (SendDlgItemMessageA(dlg, IDC_DIR_DRIVES, CB_GETCURSEL, 0, 0) == CB_ERR) {
      dialog_error(dlg, "Errore selezioni disco !");
      return false;
    }
    GetDlgItemTextA(dlg, IDC_DIR_DRIVES, text, sizeof text);
    set("_SUBSTDIR", kUnset);
    set("_LOCALDRIVE", std::string(text).substr(0, 2).c_str());
    return true;
  }
  GetDlgItemTextA(dlg, IDC_DIR_FIELD, text, sizeof text);
  if (std::strlen(text) <= 3) {
    dialog_error(dlg, "Direttorio non selezionato !");
    return false;
  }
  set("_SUBSTDIR", text);
  char letter[8] = "";
  if (SendDlgItemMessageA(dlg, IDC_FREE_LIST, CB_GETCURSEL, 0, 0) == CB_ERR) {
    dialog_error(dlg, "Errore selezioni disco virtuale !");
    return false;
  }
  GetDlgItemTextA(dlg, IDC_FREE_LIST, letter, sizeof letter);
  letter[2] = '\0';
  if (!DefineDosDeviceA(0, letter, text)) {
    dialog_error(dlg, "Impossibile fare subst su !");
    return false;
  }
  set("_LOCALDRIVE", letter);
  return true;
}

INT_PTR CALLBACK dirdrive_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Ask *ask = reinterpret_cast<Ask *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      ask = start_question(dlg, lp);
      fill_combo(dlg, IDC_DIR_DRIVES, ask->drives);
      SendDlgItemMessageA(dlg, IDC_DIR_DRIVES, CB_SETCURSEL, 0, 0);
      fill_combo(dlg, IDC_FREE_LIST, free_letters());
      SendDlgItemMessageA(dlg, IDC_FREE_LIST, CB_SETCURSEL, 0, 0);
      dirdrive_mode(dlg, true);
      if (std::strncmp(sysop_code(), "WIN", 3) == 0) EnableWindow(GetDlgItem(dlg, IDC_RADIO_DIR), FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDC_RADIO_DRIVE:
        case IDC_RADIO_DIR:
          dirdrive_mode(dlg, LOWORD(wp) == IDC_RADIO_DRIVE);
          return TRUE;
        case IDC_BROWSE: {
          std::string path;
          if (!tk::BrowseFolder("Selezionare un direttorio locale", dlg, &path)) return TRUE;
          std::string root = path.substr(0, 3);
          if (path.size() <= 3 || GetDriveTypeA(root.c_str()) != DRIVE_FIXED || is_substituted(path[0]))
            dialog_error(dlg, "Selezionare solamente direttori locali !");
          else if (system_drive_hidden(path[0]))
            dialog_error(dlg, "Non e' consentito l'utilizzo del disco di sistema !");
          else
            SetDlgItemTextA(dlg, IDC_DIR_FIELD, path.c_str());
          return TRUE;
        }
        case IDOK:
          if (dirdrive_confirm(dlg)) EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return common_messages(dlg, msg, wp, lp, ask);
  }
}

// CHIEDIDIR: refused folders ask again; cancelling asks "Sei sicuro ?".
bool ask_directory(const std::string &title, std::string *out) {
  for (;;) {
    std::string path;
    if (!tk::BrowseFolder(title.c_str(), g_main, &path)) {
      if (MessageBoxA(g_main, "Sei sicuro ?", "Install", MB_YESNO | MB_ICONQUESTION) == IDYES) return false;
      continue;
    }
    std::string root = path.substr(0, 3);
    const char *refusal = nullptr;
    if (GetDriveTypeA(root.c_str()) != DRIVE_FIXED) refusal = "Selezionare solamente direttori locali !";
    else if (!path.empty() && system_drive_hidden(path[0])) refusal = "Non e' consentito l'utilizzo del disco di sistema !";
    else if (is_substituted(path[0]))
      refusal = "Il direttorio selezionato e' una subst, selezionare solamente direttori locali !";
    else if (path.find(' ') != std::string::npos) refusal = "Non e' consentito l'utilizzo di direttori con blank !";
    if (refusal != nullptr) {
      MessageBoxA(g_main, refusal, "Install", MB_ICONERROR);
      continue;
    }
    if (!path.empty() && path.back() == '\\') path.pop_back();
    *out = path;
    return true;
  }
}

}  // namespace

namespace tk {

bool BrowseFolder(const char *title, HWND window, std::string *out) {
  char path[MAX_PATH] = "";
  if (!tk_BrowseFolder(window, title, BIF_RETURNONLYFSDIRS, path)) return false;
  *out = path;
  return true;
}

}  // namespace tk

void center_window(HWND window) { tk_CentraWin(window); }

void draw_band(const DRAWITEMSTRUCT *di) {
  FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_BTNFACE));
  etched_line(di->hDC, di->rcItem, false);
}

void draw_banner(const DRAWITEMSTRUCT *di, int icon, const char *text) {
  const RECT &r = di->rcItem;
  HBITMAP bmp = LoadBitmapA(g_instance, MAKEINTRESOURCEA(IDB_BANNER));
  if (bmp != nullptr) {
    BITMAP info;
    GetObjectA(bmp, sizeof info, &info);
    HDC mem = CreateCompatibleDC(di->hDC);
    HGDIOBJ old = SelectObject(mem, bmp);
    StretchBlt(di->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
  }
  HICON ic = static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(icon), IMAGE_ICON, 32, 32, 0));
  int ix = r.right - 36, iy = r.top + (r.bottom - r.top - 32) / 2;
  if (ic != nullptr) {
    DrawIconEx(di->hDC, ix, iy, ic, 32, 32, 0, nullptr, DI_NORMAL);
    DestroyIcon(ic);
  }
  RECT t = {r.left + 4, r.top, ix - 4, r.bottom};
  HGDIOBJ font = SelectObject(di->hDC, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(di->hDC, TRANSPARENT);
  RECT measure = t;
  int h = DrawTextA(di->hDC, text, -1, &measure, DT_WORDBREAK | DT_CALCRECT);
  t.top += (t.bottom - t.top - h) / 2;
  DrawTextA(di->hDC, text, -1, &t, DT_WORDBREAK);
  SelectObject(di->hDC, font);
  etched_line(di->hDC, r, true);
}

void draw_step_line(const DRAWITEMSTRUCT *di) {
  if (di->itemID == static_cast<UINT>(-1)) return;
  HWND list = di->hwndItem;
  char text[kLineMax];
  LRESULT len = SendMessageA(list, LB_GETTEXTLEN, di->itemID, 0);
  if (len < 0 || static_cast<size_t>(len) >= sizeof text) return;
  SendMessageA(list, LB_GETTEXT, di->itemID, reinterpret_cast<LPARAM>(text));
  bool last = static_cast<LRESULT>(di->itemID) == SendMessageA(list, LB_GETCOUNT, 0, 0) - 1;
  FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_INFOBK));
  HICON ic = static_cast<HICON>(
      LoadImageA(g_instance, MAKEINTRESOURCEA(last ? IDI_CURRENT : IDI_STEP), IMAGE_ICON, 16, 16, 0));
  int iy = di->rcItem.top + (di->rcItem.bottom - di->rcItem.top - 16) / 2;
  if (ic != nullptr) {
    DrawIconEx(di->hDC, di->rcItem.left + 2, iy, ic, 16, 16, 0, nullptr, DI_NORMAL);
    DestroyIcon(ic);
  }
  HFONT base = reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)), bold = nullptr;
  if (last) {
    LOGFONTA lf;
    GetObjectA(base != nullptr ? static_cast<HGDIOBJ>(base) : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    bold = CreateFontIndirectA(&lf);
  }
  HGDIOBJ old = SelectObject(di->hDC, bold != nullptr ? bold : base);
  SetBkMode(di->hDC, TRANSPARENT);
  SetTextColor(di->hDC, GetSysColor(COLOR_INFOTEXT));
  RECT t = di->rcItem;
  t.left += 22;
  DrawTextA(di->hDC, text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(di->hDC, old);
  if (bold != nullptr) DeleteObject(bold);
}

bool password_gate() {
  // The password is the deployment's: it comes from the environment and
  // is never a constant of the program, shown or logged.
  std::string entered;
  Ask ask{"", "", "\xc8 necessario specificare una password per l'apertura del file.", IDI_PASSWORD, {}, &entered};
  INT_PTR r = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_PASSWORD), nullptr, password_proc,
                              reinterpret_cast<LPARAM>(&ask));
  if (r <= 0) {
    MessageBoxA(nullptr, "Impossibile visualizzare il dialog PwdDlg !!", "Install", MB_ICONERROR);
    return false;
  }
  std::string expected(kLineMax, '\0');
  DWORD n = GetEnvironmentVariableA("ORX_INST_PASSWORD", &expected[0], static_cast<DWORD>(expected.size()));
  bool ok = r == IDOK && n > 0 && n < expected.size() && entered == expected.substr(0, n);
  SecureZeroMemory(&expected[0], expected.size());
  SecureZeroMemory(&entered[0], entered.size());
  if (!ok) MessageBoxA(nullptr, "Password errata!!", "Install", MB_ICONERROR);
  return ok;
}

bool ask_text(const std::string &title, const std::string &initial, std::string *out) {
  Ask ask{title, initial, "", IDI_DRIVE, {}, out};
  return DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_ASK), g_main, ask_text_proc, reinterpret_cast<LPARAM>(&ask)) > 0;
}

OsResult ask_drive_command(Script &s, Cmd cmd, const char *args) {
  std::string f[3];
  char line[kLineMax + 128];
  if (cmd == Cmd::CHIEDIDRIVE) {
    const char *sp1 = std::strchr(args, ' ');
    const char *sp2 = sp1 != nullptr ? std::strchr(sp1 + 1, ' ') : nullptr;
    if (sp2 == nullptr || sp2[1] == '\0') return OsResult::kDone;
    f[0].assign(args, static_cast<size_t>(sp1 - args));
    f[1].assign(sp1 + 1, static_cast<size_t>(sp2 - sp1 - 1));
    f[2] = sp2 + 1;
    if (g_state.unattended) {
      std::snprintf(line, sizeof line, "CHIEDIDRIVE MyDriveType:'%s', g_szNomeVar:'%s', g_szTitolo:'%s'", f[0].c_str(),
                    f[1].c_str(), f[2].c_str());
      write_log_line(line);
      return OsResult::kEndFail;
    }
    std::string chosen;
    Ask ask{f[2], "", "Specificare l'unit\xe0 disco in cui effettuare l'installazione.", IDI_DRIVE,
            fill_drive_list(f[0]), &chosen};
    if (ask.drives.empty()) {
      MessageBoxA(g_main, "Nessun disco disponibile !!", "Install", MB_ICONERROR);
      return OsResult::kEnd;
    }
    if (ask.drives.size() == 1) {
      set(f[1].c_str(), ask.drives[0].substr(0, 2).c_str());
      return OsResult::kDone;
    }
    INT_PTR r = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_DRIVE), g_main, drive_proc, reinterpret_cast<LPARAM>(&ask));
    if (r <= 0) {
      report_script_error(s, "Impossibile creare la dialog ChiediDrive", false);
      return OsResult::kDone;
    }
    if (r != IDOK) return OsResult::kEnd;
    set(f[1].c_str(), chosen.c_str());
    return OsResult::kDone;
  }
  const char *sp = std::strchr(args, ' ');
  if (sp == nullptr || sp[1] == '\0') return OsResult::kDone;
  f[0].assign(args, static_cast<size_t>(sp - args));
  f[1] = sp + 1;
  if (cmd == Cmd::CHIEDIDIR) {
    if (g_state.unattended) {
      std::snprintf(line, sizeof line, "CHIEDIDIR g_szNomeVar:'%s', g_szTitolo:'%s'", f[0].c_str(), f[1].c_str());
      write_log_line(line);
      return OsResult::kEndFail;
    }
    std::string dir;
    if (!ask_directory(f[1], &dir)) return OsResult::kEnd;
    set(f[0].c_str(), dir.c_str());
    return OsResult::kDone;
  }
  if (g_state.unattended) {
    std::snprintf(line, sizeof line, "CHIEDIDIRDRIVE MyDriveType:'%s', g_szTitolo:'%s'", f[0].c_str(), f[1].c_str());
    write_log_line(line);
    return OsResult::kEndFail;
  }
  Ask ask{f[1], "", "Specificare l'unit\xe0 disco o la cartella per l'installazione.", IDI_DRIVE,
          fill_drive_list(f[0]), nullptr};
  if (ask.drives.empty()) {
    MessageBoxA(g_main, "Nessun disco disponibile !!", "Install", MB_ICONERROR);
    return OsResult::kEnd;
  }
  INT_PTR r =
      DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_DIRDRIVE), g_main, dirdrive_proc, reinterpret_cast<LPARAM>(&ask));
  if (r <= 0) {
    report_script_error(s, "Impossibile creare la dialog ChiediDirDrive", false);
    return OsResult::kDone;
  }
  return r == IDOK ? OsResult::kDone : OsResult::kEnd;
}

}  // namespace orx
