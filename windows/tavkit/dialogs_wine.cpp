// Under wine and xvfb: tavkit's message boxes, choosers, window placement,
// splash dialog, button image, window messages, log and the boxes of the
// out-of-memory and single-instance guards. A driver thread finds each box
// or dialog by caption and answers it by control id.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/wine_check.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstring>
#include <string>

using wine_check::answer_box;
using wine_check::drive;
using wine_check::exists;
using wine_check::press;
using wine_check::read_file;
using wine_check::section;
using wine_check::wait_window;
using wine_check::write_file;

namespace {

std::string g_host;  // the caption of the library's own boxes

// The box's default button: the one with the default push-button style.
DWORD default_button(HWND box) {
  const int kButtons[] = {IDYES, IDNO};
  for (int id : kButtons)
    if ((GetWindowLongA(GetDlgItem(box, id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) return id;
  return 0;
}

void message_boxes() {
  section("message boxes");
  CHECK_EQ(tk_OK(nullptr, 1, "never", "Tk Cap", 1), 1);
  CHECK_EQ(tk_OK(nullptr, 0, "never", "Tk Cap", 0), 0);
  std::string text;
  {
    auto *d = drive([&] { text = answer_box("Tk Cap", IDOK); });
    CHECK_EQ(tk_OK(nullptr, 0, "warn text", "Tk Cap", 1), 0);
    delete d;
  }
  CHECK_STR(text, "warn text");
  // The question boxes: Yes the default of tk_yesno, No of tk_noyes.
  typedef int(WINAPI * Ask)(HWND, const char *, const char *);
  struct AskCase {
    Ask ask;
    int default_id, press_id, result;
  };
  const AskCase kAsks[] = {{tk_yesno, IDYES, IDYES, 1}, {tk_noyes, IDNO, IDNO, 0}, {tk_noyes, IDNO, IDYES, 1}};
  for (const AskCase &c : kAsks) {
    DWORD def = 0;
    auto *d = drive([&] {
      HWND box = wait_window("Tk Ask", 10000, wine_check::kBoxText);
      def = box != nullptr ? default_button(box) : 0;
      if (box != nullptr) press(box, c.press_id);
    });
    CHECK_EQ(c.ask(nullptr, "?", "Tk Ask"), c.result);
    delete d;
    CHECK_EQ(def, c.default_id);
  }
  {
    auto *d = drive([&] { text = answer_box("Tk Msg", IDOK); });
    CHECK_EQ(tk_msgbox(nullptr, "box", "Tk Msg", MB_OK | MB_ICONERROR), IDOK);
    delete d;
  }
  CHECK_STR(text, "box");
  CHECK_EQ(tk_CheckError(nullptr, 4, 4, "never", "Tk Err", 1, -9), 0);
  CHECK_EQ(tk_CheckError(nullptr, 4, 5, "never", "Tk Err", 0, -9), -9);
  {
    auto *d = drive([&] { text = answer_box("Tk Err", IDOK); });
    CHECK_EQ(tk_CheckError(nullptr, 4, 5, "differs", "Tk Err", 1, -9), -9);
    delete d;
  }
  CHECK_STR(text, "differs");
}

void guards() {
  section("guards");
  std::string text;
  char *p = nullptr;
  {
    auto *d = drive([&] { text = answer_box(g_host.c_str(), IDOK); });
    CHECK_EQ(tk_CharMalloc(&p, 0x7FFFFFF0), 0);
    delete d;
  }
  CHECK(p == nullptr);
  CHECK_STR(text, "Errore allocazione memoria !!");
  CHECK_EQ(tk_PrevInstance("TkHarnessMutex"), 0);
  {
    auto *d = drive([&] { text = answer_box(g_host.c_str(), IDOK); });
    CHECK_EQ(tk_PrevInstance("TkHarnessMutex"), 1);
    delete d;
  }
  CHECK_STR(text, "Errore TkHarnessMutex gi\xE0 attivo");
}

std::string g_received;
DWORD g_received_size, g_received_kind;

LRESULT CALLBACK receiver(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COPYDATA) {
    auto *cd = reinterpret_cast<COPYDATASTRUCT *>(lp);
    g_received = static_cast<const char *>(cd->lpData);
    g_received_size = cd->cbData;
    g_received_kind = static_cast<DWORD>(cd->dwData);
    return g_received != "refuse";
  }
  return DefWindowProcA(w, m, wp, lp);
}

void window_messages() {
  section("window messages");
  HWND w = wine_check::make_window("TkRecv", receiver, nullptr, nullptr);
  CHECK_EQ(tk_SendWmsg("TkRecv", "hello"), 1);
  CHECK_STR(g_received, "hello");
  CHECK_EQ(g_received_size, 6);
  CHECK_EQ(g_received_kind, 0);
  CHECK_EQ(tk_SendWmsg("TkRecv", "refuse"), 0);
  DestroyWindow(w);
  DWORD start = GetTickCount();
  CHECK_EQ(tk_SendWmsg("TkNoSuchClass", "x"), 0);
  DWORD elapsed = GetTickCount() - start;
  CHECK(elapsed >= 4500 && elapsed < 8000);
}

void log_lines() {
  section("log");
  const char *log = "C:\\tkwork\\tk.log";
  CHECK_EQ(tk_ScriviLog(log, "FIELD", "never", 7, ';', 0), 0);
  CHECK(!exists(log));
  CHECK_EQ(tk_ScriviLog(log, "FIELD", "hello", 7, ';', 1), 0);
  CHECK_EQ(tk_ScriviLog(log, "F2", "again", 1234, '|', 1), 0);
  std::string all = read_file(log);
  int d, mo, y, h, mi, s, n1, n2;
  char field[16], msg[16];
  int got = std::sscanf(all.c_str(), "%2d/%2d/%4d;%2d:%2d:%2d;%15[^;];%d;%15[^\r]", &d, &mo, &y, &h, &mi, &s, field,
                        &n1, msg);
  CHECK_EQ(got, 9);
  CHECK_STR(field, "FIELD");
  CHECK_STR(msg, "hello");
  CHECK(all.find(";007;hello\r\n") == 19 + 6);
  CHECK(all.find("|F2|1234|again\r\n") != std::string::npos);
  CHECK(all.size() > 2 && all[2] == '/' && all[5] == '/' && all[10] == ';');
  (void)n2;
}

void placement() {
  section("placement");
  HWND w = CreateWindowA("STATIC", "Tk Place", WS_POPUP | WS_VISIBLE, 5, 5, 200, 100, nullptr, nullptr, nullptr,
                         nullptr);
  tk_CentraWin(w);
  RECT r, desk;
  GetWindowRect(w, &r);
  GetWindowRect(GetDesktopWindow(), &desk);
  CHECK_EQ(r.left, (desk.right - desk.left - 200) / 2);
  CHECK_EQ(r.top, (desk.bottom - desk.top - 100) / 2);
  CHECK_EQ(r.right - r.left, 200);
  tk_CentraWin(nullptr);
  tk_BringToTop(w);
  CHECK(GetForegroundWindow() == w);
  DestroyWindow(w);

  RECT splash{};
  auto *d = drive([&] {
    HWND s = wait_window("Tk Splash", 10000);
    if (s != nullptr) GetWindowRect(s, &splash);
  });
  DWORD start = GetTickCount();
  CHECK_EQ(tk_DlgAbout(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(100), nullptr, 1), 0);
  DWORD elapsed = GetTickCount() - start;
  delete d;
  CHECK(elapsed >= 900 && elapsed < 5000);
  CHECK_EQ(splash.left, (desk.right - desk.left - (splash.right - splash.left)) / 2);

  HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101), nullptr, nullptr, 0);
  CHECK(dlg != nullptr);
  tk_SetImageButton(dlg, "NOSUCHIMAGE", 200, GetModuleHandleA(nullptr));
  CHECK(SendDlgItemMessageA(dlg, 200, BM_GETIMAGE, IMAGE_BITMAP, 0) == 0);
  tk_SetImageButton(dlg, "TKIMAGE", 200, GetModuleHandleA(nullptr));
  CHECK(SendDlgItemMessageA(dlg, 200, BM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
  tk_SetImageButton(nullptr, "TKIMAGE", 200, GetModuleHandleA(nullptr));
  DestroyWindow(dlg);
}

// Whether the folder chooser's tree has the item named TEXT selected.
bool tree_selection_is(HWND dlg, const char *text) {
  HWND tree = FindWindowExA(dlg, nullptr, WC_TREEVIEWA, nullptr);
  if (tree == nullptr) return false;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item == nullptr) return false;
  char name[MAX_PATH] = "";
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = name;
  tv.cchTextMax = sizeof name;
  return SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv)) && strcmp(name, text) == 0;
}

void choosers() {
  section("choosers");
  char out[MAX_PATH] = "x";
  // "Files (%s):%s:" of this pattern passes 64 bytes: refused, no dialog.
  CHECK_EQ(tk_browse(nullptr, "C:/tkwork", "*.averyveryveryverylongextension", "Tk Pick", out, sizeof out), 0);
  write_file("C:\\tkwork\\pick.txt", "p");
  bool shown = false;
  {
    auto *d = drive([&] {
      HWND dlg = wait_window("Tk Pick", 15000);
      shown = dlg != nullptr;
      if (dlg == nullptr) return;
      SetDlgItemTextA(dlg, cmb13, "pick.txt");
      SetDlgItemTextA(dlg, edt1, "pick.txt");
      press(dlg, IDOK);
    });
    CHECK(tk_browse(nullptr, "C:/tkwork", "*.txt", "Tk Pick", out, sizeof out) != 0);
    delete d;
  }
  CHECK(shown);
  CHECK_STR(out, "C:\\tkwork\\pick.txt");
  {
    auto *d = drive([&] {
      HWND dlg = wait_window("Tk Pick", 15000);
      if (dlg != nullptr) press(dlg, IDCANCEL);
    });
    CHECK_EQ(tk_browse(nullptr, nullptr, "*.txt", "Tk Pick", out, sizeof out), 0);
    delete d;
  }
  // The folder chooser, its start folder selected, accepted. On a heavily
  // loaded machine wine now and then leaves the tree on the desktop after
  // the start folder was asked for; the chooser is then opened again (at
  // most three times), so one run that selects it is needed.
  CreateDirectoryA("C:\\tkwork\\chosen", nullptr);
  for (int attempt = 0; attempt < 3 && strcmp(out, "C:\\tkwork\\chosen") != 0; ++attempt) {
    auto *d = drive([&] {
      HWND dlg = wait_window("Browse for Folder", 15000);
      if (dlg == nullptr) return;
      // The start folder is selected once the tree is filled, which on a
      // busy machine takes a while.
      for (int waited = 0; waited < 15000 && !tree_selection_is(dlg, "chosen"); waited += 50) Sleep(50);
      press(dlg, IDOK);
    });
    CHECK_EQ(tk_BrowseFolder2(nullptr, "Tk Folder", BIF_RETURNONLYFSDIRS, "C:\\tkwork\\chosen", out), 1);
    delete d;
  }
  CHECK_STR(out, "C:\\tkwork\\chosen");
  {
    auto *d = drive([&] {
      HWND dlg = wait_window("Browse for Folder", 15000);
      if (dlg != nullptr) press(dlg, IDCANCEL);
    });
    CHECK_EQ(tk_BrowseFolder(nullptr, "Tk Folder", BIF_RETURNONLYFSDIRS, out), 0);
    delete d;
  }
}

}  // namespace

int main(int argc, char **argv) {
  (void)argc;
  setvbuf(stdout, nullptr, _IONBF, 0);
  g_host = argv[0];
  CoInitialize(nullptr);
  CreateDirectoryA("C:\\tkwork", nullptr);
  message_boxes();
  guards();
  window_messages();
  log_lines();
  placement();
  choosers();
  return wine_check::finish("tavkit dialogs");
}
