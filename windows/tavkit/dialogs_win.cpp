// Message boxes, file and folder choosers, window placement, the timed
// splash dialog, button images, sending a text to another program's window
// and the log writer.
#include "windows/tavkit/include/tavkit/tavkit.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr size_t kFilterSize = 64;

INT_PTR CALLBACK splash_proc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      tk_CentraWin(dialog);
      SetTimer(dialog, 1, static_cast<UINT>(lparam) * 1000, nullptr);
      return TRUE;
    case WM_TIMER:
      KillTimer(dialog, 1);
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

int CALLBACK select_start(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

int browse_folder(HWND window, const char *title, UINT flags, const char *start, char *out) {
  if (out == nullptr) return 0;
  char display[MAX_PATH];
  BROWSEINFOA bi{};
  bi.hwndOwner = window;
  bi.pszDisplayName = display;
  bi.lpszTitle = title;
  bi.ulFlags = flags;
  if (start != nullptr) {
    bi.lpfn = select_start;
    bi.lParam = reinterpret_cast<LPARAM>(start);
  }
  LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
  if (pidl == nullptr) return 0;
  int rc = SHGetPathFromIDListA(pidl, out) ? 1 : 0;
  CoTaskMemFree(pidl);
  return rc;
}

}  // namespace

extern "C" {

int TK_API tk_yesno(HWND window, const char *text, const char *caption) {
  return MessageBoxA(window, text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) == IDYES;
}

int TK_API tk_noyes(HWND window, const char *text, const char *caption) {
  return MessageBoxA(window, text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

int TK_API tk_msgbox(HWND window, const char *text, const char *caption, UINT type) {
  // The added question bit turns an error icon (0x10) into the exclamation
  // icon (0x30), as the firm's programs are used to.
  return MessageBoxA(window, text, caption, type | MB_ICONQUESTION);
}

int TK_API tk_OK(HWND window, int condition, const char *text, const char *caption, int notify) {
  if (condition != 0) return 1;
  if (notify == 1) {
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBoxA(window, text, caption, MB_ICONEXCLAMATION | MB_OK);
  }
  return 0;
}

int TK_API tk_CheckError(HWND window, int value, int expected, const char *text, const char *caption, int show,
                         int code) {
  if (value == expected) return 0;
  if (show != 0) MessageBoxA(window, text, caption, MB_OK);
  return code;
}

int TK_API tk_browse(HWND window, const char *start, const char *pattern, const char *title, char *out,
                     int out_size) {
  if (pattern == nullptr || out == nullptr || out_size <= 0) return 0;
  // The filter list: one entry named after the pattern that selects it;
  // each ":" becomes a zero byte. What does not fit is refused.
  char filter[kFilterSize];
  int n = std::snprintf(filter, sizeof filter, "Files (%s):%s:", pattern, pattern);
  if (n < 0 || static_cast<size_t>(n) >= sizeof filter) return 0;
  for (char *p = filter; *p != '\0'; ++p)
    if (*p == ':') *p = '\0';
  filter[n] = '\0';
  out[0] = '\0';
  std::string dir = start != nullptr ? start : "";
  for (char &c : dir)
    if (c == '/') c = '\\';
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = out;
  ofn.nMaxFile = static_cast<DWORD>(out_size);
  ofn.lpstrInitialDir = start != nullptr ? dir.c_str() : nullptr;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  return GetOpenFileNameA(&ofn);
}

int TK_API tk_BrowseFolder(HWND window, const char *title, UINT flags, char *out) {
  return browse_folder(window, title, flags, nullptr, out);
}

int TK_API tk_BrowseFolder2(HWND window, const char *title, UINT flags, const char *start, char *out) {
  return browse_folder(window, title, flags, start, out);
}

void TK_API tk_BringToTop(HWND window) {
  HWND fg = GetForegroundWindow();
  DWORD fg_thread = fg != nullptr ? GetWindowThreadProcessId(fg, nullptr) : 0;
  DWORD me = GetCurrentThreadId();
  bool attach = fg_thread != 0 && fg_thread != me;
  if (attach) AttachThreadInput(me, fg_thread, TRUE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  if (attach) AttachThreadInput(me, fg_thread, FALSE);
}

void TK_API tk_CentraWin(HWND window) {
  if (window == nullptr) return;
  RECT w, d;
  GetWindowRect(window, &w);
  GetWindowRect(GetDesktopWindow(), &d);
  int width = w.right - w.left, height = w.bottom - w.top;
  SetWindowPos(window, nullptr, ((d.right - d.left) - width) / 2, ((d.bottom - d.top) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR TK_API tk_DlgAbout(HINSTANCE module, const char *dialog, HWND parent, int seconds) {
  return DialogBoxParamA(module, dialog, parent, splash_proc, static_cast<LPARAM>(seconds));
}

void TK_API tk_SetImageButton(HWND dialog, const char *bitmap, int control, HINSTANCE module) {
  if (dialog == nullptr || bitmap == nullptr) return;
  HANDLE image = LoadImageA(module, bitmap, IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS);
  if (image == nullptr) return;
  SendDlgItemMessageA(dialog, control, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
}

int TK_API tk_SendWmsg(const char *window_class, const char *text) {
  if (window_class == nullptr || text == nullptr) return 0;
  HWND target = nullptr;
  for (int look = 0; look < 5 && target == nullptr; ++look) {
    target = FindWindowA(window_class, nullptr);
    if (target == nullptr) tk_sleep(1);
  }
  if (target == nullptr) return 0;
  COPYDATASTRUCT data{};
  data.dwData = 0;
  data.cbData = static_cast<DWORD>(std::strlen(text) + 1);
  data.lpData = const_cast<char *>(text);
  return SendMessageA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) != 0;
}

int TK_API tk_ScriviLog(const char *file, const char *field, const char *message, int number, char separator,
                        int enabled) {
  if (enabled == 0 || file == nullptr) return 0;
  FILE *f = std::fopen(file, "a");  // text mode: the line ends in CR LF
  if (f == nullptr) return 0;
  std::time_t now = std::time(nullptr);
  struct tm local = *std::localtime(&now);
  char date[16], clock[16];
  std::strftime(date, sizeof date, "%d/%m/%Y", &local);
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  std::fprintf(f, "%s%c%s%c%s%c%3.3d%c%s\n", date, separator, clock, separator, field != nullptr ? field : "",
               separator, number, separator, message != nullptr ? message : "");
  std::fclose(f);
  return 0;
}

}  // extern "C"
