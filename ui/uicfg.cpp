// The screen manager's configuration variables: the main table, the
// thin-client table, the indicators and the change routines.
#include "ui/internal/uicfg.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/standin.h"
#include "ui/term/internal/termbase.h"
#include "zakterm/scrinit.h"
#include "zakterm/thinconn.h"

namespace {
// The text that clearing GUI_CHARS goes back to. w_box_chars starts with the same characters in a
// literal of its own, so a change to one has to be made in both.
constexpr char kDefaultBoxChars[] = "-|++*++=.^^v<> #[]";
static_assert(sizeof kDefaultBoxChars == kBoxChars + 1, "18 box characters");
}  // namespace

char w_box_chars[kBoxChars + 1] = "-|++*++=.^^v<> #[]";
short WscreenMgrMode = 1;
// The three font arrays are parallel: one index is one font slot. The names are allocated by
// Wfont_changed, which frees the old one when it replaces or clears a slot; a null name is a slot
// without a font. Pitches are in tenths, so 105 means 10.5.
char *w_font_name[kFontSlots] = {};
short w_font_pitch[kFontSlots] = {};
unsigned char w_font_bold[kFontSlots] = {};
// Set when the FONT value starts with a digit instead of a font keyword; the slots are then left
// as they are.
int w_font_config = 0;

// From here to Wwindow_intensity the variables are registered in kIndicators under the names of
// their settings. Until w_init_cfg has run they hold just these initial values.
short Wintensity_flags = 0;
short Wbg_inten = 0;
short Wfg_inten = 0;
short Wcolor_trans = 0;
short Wcurmode = 3;
unsigned char Wmonochrome = 0;
unsigned char Wform_feed = 0;
unsigned char Wthai = 0;
unsigned char Wwindow_intensity = 0;

namespace {

// Takes the length from the array's type, so a keyword list can grow without a count to keep in
// step, and a plain pointer doesn't compile here.
template <size_t N>
constexpr long kCount(const ACKeyword (&)[N]) {
  return static_cast<long>(N);
}

// The values serve two readers. DEFAULT_FONT stores them as they are, and Wfont_changed subtracts
// one to get a slot: "SMALL" is 4, thus slot 3. The largest value therefore must not exceed
// kFontSlots.
const ACKeyword kFontKeywords[] = {
    {"TRADITIONAL", 1}, {"TRADITIONAL_FONT", 1}, {"FIXED", 2},  {"FIXED_FONT", 2},
    {"LARGE", 3},       {"LARGE_FONT", 3},       {"SMALL", 4},  {"SMALL_FONT", 4},
    {"MEDIUM", 5},      {"MEDIUM_FONT", 5}};
// Three states and not a plain switch: the usual words for on and off give 1 and 0, while AUTO
// gives 2. The digits are listed as keywords too.
const ACKeyword kInsertModeKeywords[] = {{"2", 2},    {"AUTO", 2}, {"1", 1},     {"ON", 1},
                                         {"TRUE", 1}, {"YES", 1},  {"0", 0},     {"OFF", 0},
                                         {"FALSE", 0}, {"NO", 0}};
// The empty keyword is the style of an empty value; a word that names no
// style is read as a number (and warned about), not taken as BLACK.
const ACKeyword kShadowStyleKeywords[] = {{"", 2},     {"NONE", 0}, {"DIM", 1},
                                          {"LINES", 3}, {"TALL", 4}, {"BLACK", 2}};
// DEFAULT is another word for INTERACTIVE, and its 2 is also the default in the
// TC_INSTALLER_UI_LEVEL row. The three have to be changed together.
const ACKeyword kInstallerUiKeywords[] = {
    {"NONE", 0}, {"UNATTENDED", 1}, {"INTERACTIVE", 2}, {"REDUCED", 3}, {"DEFAULT", 2}};

// A variable whose changes go to the display on an application host holds
// the code of its mirror routine in its change word until w_init_cfg puts
// the routine itself there: 1 short, 2 bool, 3 byte, 4 tinyint, 5 raw.
ACChangeFunc mirror(intptr_t code) { return reinterpret_cast<ACChangeFunc>(code); }

// Declared ahead because the table below needs the addresses of both routines, whose bodies come
// after it.
void *quit_mode_changed(const char *name, AHandle value, long number, int show);
void *screen_manager_mode_changed(const char *name, AHandle value, long number, int show);

// Not const: w_init_cfg replaces the mirror codes in place, once.
ACVarDef kMainVariables[] = {
    {"COLUMN_SEPARATION", AC_SHORT, 5, nullptr, 0, mirror(1), 0},
    {"FAST_ESCAPE", AC_SHORT, 25, nullptr, 0, mirror(1), 0},
    {"SCRN_SIZE_ROWS", AC_SHORT, 25, nullptr, 0, nullptr, 0},
    {"SCRN_SIZE_COLS", AC_SHORT, 80, nullptr, 0, nullptr, 0},
    {"INTENSITY_FLAGS", AC_SHORT, 0, nullptr, 0, mirror(1), 0},
    {"SCRN_WINDOW_X", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"SCRN_WINDOW_Y", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"QUIT_MODE", AC_SHORT, 0, nullptr, 0, quit_mode_changed, 0},
    {"DEFAULT_FONT", AC_SHORT, 0, kFontKeywords, kCount(kFontKeywords), mirror(1), 0},
    {"MOUSE_FLAGS", AC_SHORT, 1, nullptr, 0, mirror(1), 0},
    {"TC_TV_SELCHANGING", AC_SHORT, 1, nullptr, 0, mirror(1), 0},
    {"MIN_REC_SIZE", AC_SHORT, 1, nullptr, 0, mirror(1), 0},
    {"SCRN_REFRESH_LINES", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"V52_GRID_GOTO", AC_SHORT, -1, nullptr, 0, mirror(1), 0},
    {"V60_LIST_VALUE", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"PAGED_LIST_SCROLL_BAR", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"TC_QUIT_MODE", AC_SHORT, -1, nullptr, 0, quit_mode_changed, 0},
    {"DOUBLE_CLICK_TIME", AC_SHORT, 50, nullptr, 0, nullptr, 0},
    {"TREE_ROOT_SPACE", AC_SHORT, 2, nullptr, 0, nullptr, 0},
    {"TREE_TAB_SIZE", AC_SHORT, 3, nullptr, 0, nullptr, 0},
    {"TC_SERVER_TIMEOUT", AC_SHORT, 20, nullptr, 0, mirror(1), 0},
    {"TC_CHECK_ALIVE_INTERVAL", AC_SHORT, 300, nullptr, 0, mirror(1), 0},
    {"ACTIVE_BORDER_COLOR", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"INACTIVE_BORDER_COLOR", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"MESSAGE_BOX_COLOR", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"BACKGROUND_INTENSITY", AC_TINYINT, 0, nullptr, 0, mirror(4), 0},
    {"FOREGROUND_INTENSITY", AC_TINYINT, 0, nullptr, 0, mirror(4), 0},
    {"COLOR_TRANS", AC_TINYINT, 0, nullptr, 0, mirror(4), 0},
    {"RESTRICTED_VIDEO_MODE", AC_TINYINT, 0, nullptr, 0, nullptr, 0},
    {"CURSOR_MODE", AC_TINYINT, 3, nullptr, 0, mirror(4), 0},
    {"CURSOR_TYPE", AC_TINYINT, 3, nullptr, 0, mirror(4), 0},
    {"SCRN_SHADOW_STYLE", AC_TINYINT, 2, kShadowStyleKeywords, kCount(kShadowStyleKeywords), nullptr, 0},
    {"MOUSE_CURRENT_SHAPE", AC_TINYINT, 2, nullptr, 0, nullptr, 0},
    {"SCRN_REFRESH_MODE", AC_TINYINT, 1, nullptr, 0, nullptr, 0},
    {"SCREEN_MANAGER_MODE", AC_TINYINT, 1, nullptr, 0, screen_manager_mode_changed, 0},
    {"INSERT_MODE", AC_TINYINT, 0, kInsertModeKeywords, kCount(kInsertModeKeywords), nullptr, 0},
    {"KBD_DATA_RANGE_HIGH", AC_BYTE, 255, nullptr, 0, nullptr, 0},
    {"KBD_DATA_RANGE_LOW", AC_BYTE, 32, nullptr, 0, nullptr, 0},
    {"KBD_EXCEPTION_RANGE_HIGH", AC_BYTE, 31, nullptr, 0, nullptr, 0},
    {"KBD_EXCEPTION_RANGE_LOW", AC_BYTE, 1, nullptr, 0, nullptr, 0},
    {"SCRN_PROMPT", AC_BYTE, 95, nullptr, 0, mirror(3), 0},
    {"FONT", AC_FUNC, 0, nullptr, 0, Wfont_changed, 0},
    {"COLOR_MODEL", AC_FUNC, 0, nullptr, 0, Wcolor_model_changed, 0},
    {"COLOR_TABLE", AC_FUNC, 0, nullptr, 0, Wcolor_table_changed, 0},
    {"GUI_CHARS", AC_FUNC, 0, nullptr, 0, Wgui_chars_changed, 0},
    {"TC_MAP_FILE", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"TC_EVENT_LIST", AC_RAW, 0, nullptr, 0, mirror(5), 0},
    {"TC_AX_EVENT_LIST", AC_RAW, 0, nullptr, 0, mirror(5), 0},
    {"WIN_SPOOLER_PORT", AC_RAW, 0, nullptr, 0, mirror(5), 0},
    {"CONTROL_CREATION_EVENTS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"3D_LINES", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"AUTO_PROMPT", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"BOXED_FLOATING_WINDOWS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ECN_1620", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"ECN_1722", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ECN_2136", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ECN_3083", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ECN_3394", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"FIELDS_UNBOXED", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"KBD_CURSOR_PAST_END", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"LISTS_UNBOXED", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"MONOCHROME", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"RENEW_TIMEOUT", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"SCRN_FORM_FEED", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"SCRN_WARN", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"TC_CONTINUITY_WINDOW", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TC_DELAY_PRE_EVENT_OPS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TEMPORARY_CONTROLS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"THAI", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"KEISEN_CLEAR_MODE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"BUFFERED_SCREEN", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"FULL_BOXES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"LINE_OUTPUT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"TC_EXCLUDE_EVENT_LIST", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"V71_ALIGNED_ENTRY_FIELD", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"ECN_2160", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"ECN_1736", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_1749", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2016", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2032", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2061", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2122", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2186", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2227", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2228", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2231", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2253", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2257", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2302", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2340", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2343", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2375", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2381", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2385", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2413", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2425", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2445", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2481", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2483", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2485", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2543", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2739", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2793", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2993", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3023", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3123", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3314", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3377", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3544", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"NESTED_AX_EVENTS", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SCROLL", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"WINDOW_INTENSITY", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"WRAP", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"OPTIMIZE_CONTROL_RESIZE", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"PROMPTING", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"RESIZE_FRAMES", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"USE_WINSYSFILES", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
};
// Adding or removing a row stops the build until this number is changed too, so a row can't get
// lost unnoticed.
static_assert(sizeof kMainVariables / sizeof kMainVariables[0] == 117, "117 main variables");

// Defined on an application host only; elsewhere w_init_cfg calls wb_init_cfg in its place. The
// code given to mirror has to fit the row's type: 1 for AC_SHORT, 2 for AC_BOOL, 4 for AC_TINYINT,
// 5 for AC_RAW. A null change word, as TC_SERVER_LOG_FILE has, means that a change runs no mirror
// routine. The rows are writable for the same reason as in the main table.
ACVarDef kThinVariables[] = {
    {"CELL_SEPARATION", AC_SHORT, -1, nullptr, 0, mirror(1), 0},
    {"ECN_1660", AC_SHORT, -1, nullptr, 0, mirror(1), 0},
    {"V52_BITMAPS", AC_SHORT, -1, nullptr, 0, mirror(1), 0},
    {"V71_FONT_WIDTHS", AC_SHORT, -1, nullptr, 0, mirror(1), 0},
    {"STD_FIXED_FONT", AC_SHORT, -1, nullptr, 0, mirror(1), 0},
    {"EF_WIDE_SIZE", AC_SHORT, 5, nullptr, 0, mirror(1), 0},
    {"HINTS_OFF", AC_SHORT, 400, nullptr, 0, mirror(1), 0},
    {"HINTS_ON", AC_SHORT, 75, nullptr, 0, mirror(1), 0},
    {"FONT_SIZE_ADJUST", AC_SHORT, 0, nullptr, 0, mirror(1), 0},
    {"FONT_WIDE_SIZE_ADJUST", AC_SHORT, 0, nullptr, 0, mirror(1), 0},
    {"WIN3_GRID", AC_SHORT, 0, nullptr, 0, mirror(1), 0},
    {"TC_REQUIRES_BUILD_NUMBER", AC_SHORT, 0, nullptr, 0, mirror(1), 0},
    {"AC_GRID_USE_COMPATIBLE_BITMAP", AC_SHORT, 0, nullptr, 0, mirror(1), 0},
    {"EF_UPPER_WIDE", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"F10_IS_MENU", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"FONT_AUTO_ADJUST", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"FREEZE_AX_EVENTS", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"WIN3_EF_PADDED", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"WIN_F4_DROPS_COMBOBOX", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_1803", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_1872", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2305", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2336", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_2791", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3167", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3474", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"ECN_3521", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_QA043", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"TC_DELAY_ACTIVATE", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"TC_AUTO_UPDATE_QUERY", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"TC_AUTO_UPDATE_NOTIFY_FAIL", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"TC_DOWNLOAD_DIALOG", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3699", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"GW_ECN_001", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"GW_ECN_002", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"GW_ECN_003", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"GW_ECN_004", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"GW_ECN_005", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"GW_ECN_006", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"GW_ECN_007", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"AC_IGNORE_CHECK_WSEMANTICS", AC_BOOL, 1, nullptr, 0, mirror(2), 0},
    {"OLD_ARIAL_DIMENSIONS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"RESIZE_FREELY", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TRANSLATE_TO_ANSI", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"V30_MEASUREMENTS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"V31_MEASUREMENTS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"V32_MEASUREMENTS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"WHITE_FILL", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"WIN32_3D", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"WIN32_NATIVECTLS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"WIN3_CLIP_CONTROLS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"WINPRINT_NAMES_ONLY", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"ECN_2074", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"ECN_2210", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ECN_3084", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"CONVERT_WINDOW_DEFAULT", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TC_RESTRICT_AX_EVENTS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TC_NESTED_AX_EVENTS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"WM_MOUSEACTIVATE_CALLS_GRIDSETFOCUS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TC_DISABLE_AUTO_UPDATE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"TC_INSTALLER_RUN_ASYNC", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TC_CHECK_INSTALLER_TIMESTAMP", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"GRID_NO_CELL_DRAG", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TC_DISABLE_SERVER_LOG", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TV_EDITLABELS", AC_BOOL, 0, nullptr, 0, mirror(2), 0},
    {"TC_AUTO_UPDATE_QUERY_TITLE", AC_RAW, AC_TEXT("ZAKCOBOL-NX Thin Client"), nullptr, 0, mirror(5), 0},
    {"TC_AUTO_UPDATE_QUERY_MESSAGE", AC_RAW, AC_TEXT(""), nullptr, 0, mirror(5), 0},
    {"TC_AUTO_UPDATE_FAILED_MESSAGE", AC_RAW, AC_TEXT(""), nullptr, 0, mirror(5), 0},
    {"TC_AUTO_UPDATE_FAILED_TITLE", AC_RAW, AC_TEXT(""), nullptr, 0, mirror(5), 0},
    {"TC_INSTALLER_TARGET_DIR", AC_RAW, AC_TEXT(""), nullptr, 0, mirror(5), 0},
    {"TC_INSTALLER_ARGS", AC_RAW, AC_TEXT(""), nullptr, 0, mirror(5), 0},
    {"TC_DOWNLOAD_CANCEL_MESSAGE", AC_RAW, AC_TEXT("Please wait while the download is being cancelled..."), nullptr, 0, nullptr, 0},
    {"TC_DOWNLOAD_DIALOG_TITLE", AC_RAW, AC_TEXT("ZAKCOBOL-NX Thin Client Automatic Update"), nullptr, 0, nullptr, 0},
    {"TC_DOWNLOAD_DESCRIPTION", AC_RAW, AC_TEXT("Downloading installation file..."), nullptr, 0, nullptr, 0},
    {"TC_SERVER_LOG_FILE", AC_RAW, AC_TEXT("autoupdate.%c.%p.log"), nullptr, 0, nullptr, 0},
    {"TC_INSTALLER_SERVER_FILE", AC_RAW, 0, nullptr, 0, mirror(5), 0},
    {"TC_INSTALLER_CLIENT_FILE", AC_RAW, 0, nullptr, 0, mirror(5), 0},
    {"TC_INSTALLER_UI_LEVEL", AC_TINYINT, 2, kInstallerUiKeywords, kCount(kInstallerUiKeywords), mirror(4), 0},
};
// The same guard for this table; the count has to follow when a row is added or removed.
static_assert(sizeof kThinVariables / sizeof kThinVariables[0] == 78, "78 thin-client variables");

// The address has no type, so the compiler can't check it against the setting. Rows of type
// AC_SHORT and AC_TINYINT point to a short here, and AC_BOOL rows to an unsigned char; a new entry
// has to keep to that.
struct Indicator {
  const char *name;
  void *address;
};
// Every name is a row of kMainVariables. That is why the indicators are registered after that
// table, and again whenever it is defined again.
const Indicator kIndicators[] = {
    {"INTENSITY_FLAGS", &Wintensity_flags}, {"BACKGROUND_INTENSITY", &Wbg_inten},
    {"FOREGROUND_INTENSITY", &Wfg_inten},   {"COLOR_TRANS", &Wcolor_trans},
    {"CURSOR_MODE", &Wcurmode},             {"MONOCHROME", &Wmonochrome},
    {"SCRN_FORM_FEED", &Wform_feed},        {"THAI", &Wthai},
    {"WINDOW_INTENSITY", &Wwindow_intensity},
};

// Looks the routine up when it is called, which w_init_cfg does after Athin_initFunc has had its
// turn. The tables are initialised long before that, so they can hold only a code.
ACChangeFunc mirror_routine(intptr_t code) {
  switch (code) {
    case 1: return reinterpret_cast<ACChangeFunc>(Athinapp_cfg_shortFunc);
    case 2: return reinterpret_cast<ACChangeFunc>(Athinapp_cfg_boolFunc);
    case 3: return reinterpret_cast<ACChangeFunc>(Athinapp_cfg_byteFunc);
    case 4: return reinterpret_cast<ACChangeFunc>(Athinapp_cfg_tinyintFunc);
    case 5: return reinterpret_cast<ACChangeFunc>(Athinapp_cfg_rawFunc);
    default: return nullptr;
  }
}

// Turns the codes in the change words into routines, or into null where there is no display host
// to tell. Left in place, a code such as 2 would be called as an address.
void bind_mirrors(ACVarDef *table, size_t count, bool application_host) {
  for (size_t i = 0; i < count; ++i) {
    const intptr_t code = reinterpret_cast<intptr_t>(table[i].onChange);
    // Null and the real routines, such as Wfont_changed, lie outside 1 to 5 and stay as they are.
    // For the same reason a second pass over a table that is already bound changes nothing.
    if (code < 1 || code > 5) continue;
    table[i].onChange = application_host ? mirror_routine(code) : nullptr;
    if (application_host)
      assert(table[i].onChange && "configuration mirror not registered on an application host");
  }
}

// The value text of a change, or null when the variable was cleared.
const char *text_of(AHandle value) { return value ? AStringGet(value) : nullptr; }

// Reads an unsigned decimal number; false when no digit follows.
bool read_number(const char *&p, long &out) {
  // The cast matters for characters above 127: where char is signed they would reach isdigit as
  // negative numbers, for which its result is undefined.
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  long n = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    if (n < 100000) n = n * 10 + (*p - '0');  // large enough to fail every range test
    ++p;
  }
  out = n;
  return true;
}

void skip_blanks(const char *&p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// The texts name their arguments by position, %1 and %2, and the 2 tells msprintf how many follow.
// Callers therefore pass numbers already turned into text.
void trace2(int number, const char *fallback, const char *first, const char *second) {
  char line[A_MESSAGE_BUFFER];
  msprintf(line, message_get(number, 0, fallback), 2, first, second);
  eputs(line);
}

// Serves both quit mode rows. They carry this routine instead of mirror code 1 because a change
// has work to do on this side first; the mirror routine for shorts is then called from here with
// the same arguments.
void *quit_mode_changed(const char *name, AHandle value, long number, int show) {
  if (strcmp(name, "QUIT_MODE") != 0 && strcmp(name, "TC_QUIT_MODE") != 0) return nullptr;
  w_signal(0, W_SIGNAL_RESEND);
  if (Whost().thin)
    Whost().hook<ACChangeFunc>(Athinapp_cfg_shortFunc)(name, value, number, show);
  return nullptr;
}

// The mode is kept in WscreenMgrMode for the rest of the screen manager. 99 is a command rather
// than a lasting mode: it calls w_forget and then sets the variable itself to 0, so that 99
// doesn't stay behind as its value.
void *screen_manager_mode_changed(const char *, AHandle, long number, int) {
  WscreenMgrMode = static_cast<short>(number);
  if (number == 99) {
    w_forget();
    ACSetValueTinyint("SCREEN_MANAGER_MODE", 0, 0);
  }
  return nullptr;
}

}  // namespace

// ---- COLOR_TABLE: "a,b=c,d" entries, colours counted from 1 ----

void *Wcolor_table_changed(const char *, AHandle value, long, int show) {
  unsigned char *table = *Aui_w_clr_tbl();
  const char *p = text_of(value);
  if (!p) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  } else {
    for (;;) {
      skip_blanks(p);
      long a = 0, b = 0, c = 0, d = 0;
      // A zero, a missing number or a wrong separator ends the reading, and the entries before it
      // stay in force. At the end of the text p++ steps beyond the closing zero, but the break
      // follows at once and p isn't read again.
      if (!read_number(p, a) || a == 0 || *p++ != ',') break;
      if (!read_number(p, b) || b == 0 || *p++ != '=') break;
      if (!read_number(p, c) || c == 0 || *p++ != ',') break;
      if (!read_number(p, d) || d == 0) break;
      const long from = (a - 1) + 16 * (b - 1);
      const long to = (c - 1) + 16 * (d - 1);
      // The check is made on the finished index: "16,16" is 15 + 240 = 255 and just fits, while
      // "17,16" is 256. Such an entry is passed over and reading goes on with the next one, unlike
      // after a syntax error.
      if (from > 255 || to > 255) continue;
      table[from] = static_cast<unsigned char>(to);
      if (show) {
        char f[8], t[8];
        snprintf(f, sizeof f, "%02lX", from);
        snprintf(t, sizeof t, "%02lX", to);
        trace2(718, "Set color 0x%1 to 0x%2\n", f, t);
      }
    }
  }
  // Runs after a cleared value and after a text that broke off midway too, since the table may
  // have changed in both cases.
  if (Whost().thin) Whost().hook<void (*)(void)>(Athinapp_w_clr_tblFunc)();
  return nullptr;
}

// ---- GUI_CHARS: up to 14 words for entries 5 to 18 ----

void *Wgui_chars_changed(const char *, AHandle value, long, int show) {
  const char *p = text_of(value);
  if (!p) {
    // Entries 1 to 4 are never changed by this variable, so the copy starts behind them. It covers
    // 14 characters and leaves the closing zero alone.
    memcpy(w_box_chars + 4, kDefaultBoxChars + 4, kBoxChars - 4);
  } else {
    for (int position = 4; position < kBoxChars; ++position) {
      skip_blanks(p);
      if (!*p) break;
      if (isdigit(static_cast<unsigned char>(*p))) {
        long code = 0;
        read_number(p, code);
        // Code 0 skips an entry: the position is used up but its character stays. Storing the zero
        // would also end w_box_chars early as a string.
        if (code != 0) w_box_chars[position] = static_cast<char>(code);
      } else {
        w_box_chars[position] = *p;
      }
      while (*p && *p != ' ' && *p != '\t') ++p;
    }
  }
  if (show) eputs(message_get(1275, 0, "Define GUI characters\n"));
  return nullptr;
}

// ---- FONT: keyword, quoted name, size, optional BOLD ----

namespace {

// p points into a longer text with no zero after the word, so the lengths are compared first. That
// also rejects beginnings and extensions: neither "LARG" nor "LARGER" is "LARGE". Case doesn't
// matter.
bool word_is(const char *p, size_t length, const char *word) {
  return strlen(word) == length && strncasecmp(p, word, length) == 0;
}

}  // namespace

// Takes a text such as: FIXED "Courier New" 10.5 BOLD. Nothing is stored until the name and the
// size have been read and the copy allocated, so a malformed value leaves the slot as it was,
// without a message.
void *Wfont_changed(const char *name, AHandle value, long, int show) {
  const char *text = text_of(value);
  // On an application host a text goes to the hook unparsed, and the slots here aren't touched. A
  // cleared variable doesn't take this path; it empties the local slots below.
  if (text && Whost().thin) {
    Whost().hook<void (*)(const char *)>(Athinapp_set_picn_fontFunc)(text);
    return nullptr;
  }
  if (!text) {
    for (int i = 0; i < kFontSlots; ++i) {
      Afree(w_font_name[i], __FILE__, __LINE__, nullptr);
      w_font_name[i] = nullptr;
      w_font_pitch[i] = 0;
      w_font_bold[i] = 0;
    }
    return nullptr;
  }
  const char *p = text;
  skip_blanks(p);
  // Must come before the keyword search, because a number alone isn't a font keyword. Whatever
  // follows the number is ignored.
  if (isdigit(static_cast<unsigned char>(*p))) {
    long n = 0;
    read_number(p, n);
    w_font_config = static_cast<int>(n);
    if (show) trace2(724, "Assign '%1' to '%2'\n", text, name);
    return nullptr;
  }
  const char *word = p;
  while (*p && *p != ' ' && *p != '\t' && *p != '"' && *p != '\'') ++p;
  const size_t word_length = static_cast<size_t>(p - word);
  int slot = -1;
  for (const ACKeyword &k : kFontKeywords)
    if (word_is(word, word_length, k.keyword)) slot = k.value - 1;
  // Only the five fonts and their _FONT forms are known. Any other word ends here, before the name
  // is looked at.
  if (slot < 0) return nullptr;
  skip_blanks(p);
  // Either quote opens the name and only the same one closes it, so a name in double quotes may
  // contain an apostrophe. The blanks before the quote are optional.
  const char quote = *p;
  if (quote != '"' && quote != '\'') return nullptr;
  const char *font = ++p;
  const char *close = strchr(font, quote);
  if (!close) return nullptr;
  p = close + 1;
  skip_blanks(p);
  // The size in tenths: "10.5" is 105, ".5" is 5; one decimal is kept.
  long whole = 0;
  const bool has_whole = read_number(p, whole);
  long tenths = 0;
  bool has_tenths = false;
  // A comma works as the decimal sign too. Further decimals are dropped and not rounded: "10.58"
  // gives 105. The point counts only with a digit after it.
  if ((*p == '.' || *p == ',') && isdigit(static_cast<unsigned char>(p[1]))) {
    tenths = p[1] - '0';
    has_tenths = true;
    p += 2;
    while (isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  // The size is required, but its whole part or its decimal is enough by itself.
  if (!has_whole && !has_tenths) return nullptr;
  const long size = whole * 10 + tenths;
  skip_blanks(p);
  const char *rest = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  // The word after the size has to be exactly BOLD, in any case. Anything else, or nothing, gives
  // a normal weight and isn't an error.
  const bool bold = word_is(rest, static_cast<size_t>(p - rest), "BOLD");

  const size_t font_length = static_cast<size_t>(close - font);
  // The new name is allocated before the old one is freed, so if memory runs out the slot keeps
  // its font. The name has to be copied because it lies inside the variable's own text, between
  // the quotes.
  char *copy = static_cast<char *>(Amalloc(static_cast<unsigned int>(font_length + 1), 0,
                                           __FILE__, __LINE__, "font name", nullptr));
  if (!copy) return nullptr;
  memcpy(copy, font, font_length);
  copy[font_length] = '\0';
  Afree(w_font_name[slot], __FILE__, __LINE__, nullptr);
  w_font_name[slot] = copy;
  // The pitch is a short, so sizes above 3276.7 are held at 32767 instead of wrapping to a
  // negative number.
  w_font_pitch[slot] = static_cast<short>(size > 32767 ? 32767 : size);
  w_font_bold[slot] = bold ? 1 : 0;
  if (show) {
    char keyword[32], pitch[16];
    snprintf(keyword, sizeof keyword, "%.*s", static_cast<int>(word_length), word);
    // Shown as it is stored, in tenths: a size of 10.5 appears as 105.
    snprintf(pitch, sizeof pitch, "%d", w_font_pitch[slot]);
    char line[A_MESSAGE_BUFFER];
    msprintf(line, message_get(1278, 0, "Set %1 font to \"%2\", %3, %4\n"), 4, keyword, copy, pitch,
             bold ? "BOLD" : "");
    eputs(line);
  }
  return nullptr;
}

// ---- COLOR_MODEL: one of eleven models ----

namespace {

// One row gives the values for COLOR_TRANS, INTENSITY_FLAGS, BACKGROUND_INTENSITY and
// FOREGROUND_INTENSITY, in this order.
struct ColorModel {
  short trans, flags, background, foreground;
};
// The position in the array is the model number. Model 0 sets all four settings to zero, and model
// 1 gives 5, 34, 1 and 1. The 11 is also the divisor in Wcolor_model_changed, so both change
// together when a model is added.
const ColorModel kColorModels[11] = {
    {0, 0, 0, 0},   {5, 34, 1, 1},  {4, 34, 1, 1},  {3, 34, 2, 1},  {1, 34, 2, 1},  {3, 129, 2, 1},
    {1, 129, 2, 1}, {3, 161, 2, 1}, {1, 161, 2, 1}, {3, 193, 2, 1}, {1, 193, 2, 1},
};

}  // namespace

void *Wcolor_model_changed(const char *, AHandle value, long, int show) {
  const char *p = text_of(value);
  // Clearing COLOR_MODEL doesn't undo a model: the four settings stay as the last one left them.
  // Setting model 0 is the way to zero them.
  if (!p) return nullptr;
  skip_blanks(p);
  long n = 0;
  if (!read_number(p, n)) return nullptr;
  // The remainder keeps the index inside the table for every number: 10 is the last model, 11 is
  // model 0 again and 12 is model 1. The trace below shows the reduced number.
  const long model = n % 11;
  const ColorModel &m = kColorModels[model];
  // The model is applied by setting four ordinary variables, not by writing to globals such as
  // Wcolor_trans. A later change to one of those variables therefore overrides that part of the
  // model.
  ACSetValueTinyint("COLOR_TRANS", 0, m.trans);
  ACSetValueShort("INTENSITY_FLAGS", 0, m.flags);
  ACSetValueTinyint("BACKGROUND_INTENSITY", 0, m.background);
  ACSetValueTinyint("FOREGROUND_INTENSITY", 0, m.foreground);
  if (show) {
    char number[16];
    snprintf(number, sizeof number, "%ld", model);
    char line[A_MESSAGE_BUFFER];
    msprintf(line, message_get(713, 0, "Set color model to '%1'\n"), 1, number);
    eputs(line);
  }
  return nullptr;
}

// ---- Definition ----

namespace {
// Follows the main table itself, whereas Wcfg_defined stays true once w_init_cfg has run.
// Wcfg_defined true with this one false is the state after Wundefine_main_cfg, and the only one in
// which Wredefine_main_cfg acts.
bool g_main_defined = false;
}

void w_init_cfg(void) {
  // Once only: later calls return here, even after the main table has been taken away. Getting it
  // back is the work of Wredefine_main_cfg.
  if (Wcfg_defined) return;
  // Called as the type it is defined with (its answer, always 1, unused).
  if (Athin_initFunc) reinterpret_cast<decltype(&Athin_init)>(Athin_initFunc)();
  // Read once, after the call above, and used for every choice that follows, so both tables are
  // bound for the same kind of host.
  const bool host = Whost().thin;
  // Has to come before the table is defined, so that no definition is made with a bare code in a
  // change word.
  bind_mirrors(kMainVariables, sizeof kMainVariables / sizeof kMainVariables[0], host);
  ACDefineVariables(kMainVariables, sizeof kMainVariables / sizeof kMainVariables[0], 0);
  for (const Indicator &i : kIndicators) ACDefineIndicator(i.name, 0, i.address);
  // Bound on every host, though the table is defined on an application host only. Elsewhere this
  // just clears the codes.
  bind_mirrors(kThinVariables, sizeof kThinVariables / sizeof kThinVariables[0], host);
  if (host) ACDefineVariables(kThinVariables, sizeof kThinVariables / sizeof kThinVariables[0], 0);
  else wb_init_cfg();
  Wcfg_defined = true;
  g_main_defined = true;
}

// Takes away the main table alone; the thin-client variables and Wcfg_defined stay. Without a
// defined table, and on a second call in a row, it does nothing.
void Wundefine_main_cfg(void) {
  if (!g_main_defined) return;
  ACUndefineVariables(kMainVariables, sizeof kMainVariables / sizeof kMainVariables[0], 0);
  g_main_defined = false;
}

// After w_exit the configuration stays marked as defined, but the main
// table is gone: a later start of the screen manager defines it again, with
// the backend's settings, so that its settings read their defaults.
void Wredefine_main_cfg(void) {
  // Does nothing before the first w_init_cfg, which has to bind the change words first, and
  // nothing while the table is still defined.
  if (!Wcfg_defined || g_main_defined) return;
  // No binding is needed here: w_init_cfg replaced the codes in the table itself, and that
  // outlasts the undefining. The thin-client table isn't defined again because Wundefine_main_cfg
  // never removed it.
  ACDefineVariables(kMainVariables, sizeof kMainVariables / sizeof kMainVariables[0], 0);
  for (const Indicator &i : kIndicators) ACDefineIndicator(i.name, 0, i.address);
  if (!Whost().thin) wb_init_cfg();
  g_main_defined = true;
}
