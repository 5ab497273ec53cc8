// What the installer's Windows units share: its state, the host of the
// interpreter, the log and boxes, drawing, and its own build of the
// utility routines whose arguments differ from the library's.
#ifndef WINDOWS_INSTALLER_INST_WIN_H
#define WINDOWS_INSTALLER_INST_WIN_H

#include <windows.h>

#include <string>

#include "windows/installer/resource.h"
#include "windows/installer/script.h"

namespace orx {

extern InstallerState g_state;
extern HWND g_main;  // the main dialog, null outside it
extern HINSTANCE g_instance;
extern std::string g_script_name;
extern const ScriptHost g_host;

int install_main(HINSTANCE instance);

// One log line beside the program: "[date time] text".
void write_log_line(const char *text);
// "MSG-type [caption] text".
void log_box_line(const char *type, const char *caption, const char *text);
// A box of the installer's own code; unattended, its log line (and
// IDCANCEL as the answer).
int installer_box(HWND owner, const char *caption, const char *text, UINT style);
// Dispatches the window messages that are waiting.
void pump_messages();

// The commands of the host (inst_commands_win.cpp).
OsResult os_command(void *ctx, Script &script, Cmd cmd, bool bang, bool caret, const char *args);
// Membership of the Administrators group; with report, the failures of the
// check are shown (or logged).
bool is_user_admin(bool report);
const char *sysop_code();
bool password_gate();

// The questions (inst_dialogs_win.cpp): the text dialog (false when it
// cannot be created) and CHIEDIDRIVE, CHIEDIDIRDRIVE, CHIEDIDIR.
bool ask_text(const std::string &title, const std::string &initial, std::string *out);
OsResult ask_drive_command(Script &s, Cmd cmd, const char *args);

// Drawing of the dialogs (inst_dialogs_win.cpp).
void center_window(HWND window);
void draw_step_line(const DRAWITEMSTRUCT *di);
void draw_banner(const DRAWITEMSTRUCT *di, int icon, const char *text);
void draw_band(const DRAWITEMSTRUCT *di);

// The installer's build of the utility routines that differ from the
// library's: fewer arguments, one level of directory, a lock test that
// keeps the window working.
namespace tk {
bool getPgmDir(std::string *out, const char *caption);  // also makes it current
int exec(const char *command, int show);                 // tk_exec's results
bool mkdir(const char *path);                            // the last level only
int IsLock(const char *path);                            // 1 locked, 0 free or missing
int xcopy(HWND window, const char *source, const char *target, int confirm);
bool BrowseFolder(const char *title, HWND window, std::string *out);
}  // namespace tk

}  // namespace orx

#endif
