// The debugger's menu bar: the bar and the Cancel menu built at start-up,
// the enabled, checked and caption state of its items as last shown, the
// bar on the debugger's canvas and the Run menu's thread items.
#include "runtime/debug/menubar.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/keymap.h"
#include "zakterm/menu.h"
#include "zakterm/output.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

// Static tables become one menu bar with its submenus and a separate Cancel menu, and a small
// cache by item id remembers what w_menu was last told. AdbgBuildMenus has to run first: it fills
// the cache from the tables, so that AdbgMenuEnable reaches w_menu only on a change. While
// Adebug_menu is 0 the state, caption and bar functions return at once, so callers need no check
// of their own. AdbgShowMenuBar notes that the bar took a row, which AdbgMenuRows hands to the
// layout. AdbgThreadsMenu replaces the thread items of the Run menu on each call.
uint32_t Adebug_menu = 0;
uint32_t Acancel_menu = 0;
uint32_t ArunMenu = 0;
W_MENU_OPTIONS Adbgmenu_config;

namespace {

constexpr int kSeparator = -1;
struct MenuItem {
  const char *caption;
  int id;  // kSeparator: a separator
  bool disabled;
};

const MenuItem kFile[] = {
    {"Trace &Files\ttf", 1001, false}, {"Trace &Paragraphs\ttp", 1002, false}, {nullptr, kSeparator, false},
    {"&Shell\t!", 706, false},          {nullptr, kSeparator, false},           {"Re&cord Script...", 805, false},
    {"&Run Script...", 707, false},     {nullptr, kSeparator, false},           {"&Exit Debugger\te", 704, false},
    {"&Quit\tq!", 705, false},
};
const MenuItem kView[] = {
    {"&Screen\tv", 701, true},        {"&Perform Stack...\tvp", 201, false}, {"&Breakpoints...\tb", 403, false},
    {"&Monitors\tm", 1110, false},    {"Memory &Usage\tu", 702, false},
};
const MenuItem kRun[] = {
    {"&Continue\tg", 101, false},
    {"&Go to Cursor Line\tF3", 3, false},
    {"Go until &Paragraph Returns\tgp", 103, false},
    {"Go until Program E&xits\tge", 104, false},
    {"&Auto Step\tsa", 107, false},
    {nullptr, kSeparator, false},
    {"&Skip to Cursor Line\t@!", 105, false},
    {nullptr, kSeparator, false},
    {"&Run all Threads\tra", 106, false},
    {nullptr, kSeparator, false},
};
const MenuItem kSource[] = {
    {"Line &1\twt", 301, false},         {"&Last Line\twb", 302, false},     {"&Current Line\tw@", 303, false},
    {"&Paragraph...", 304, false},       {nullptr, kSeparator, false},       {"Find &Forwards...", 305, false},
    {"Find &Backwards...", 306, false},  {"Find from &Top...", 309, false},  {"&Repeat Find\tf", 307, true},
    {nullptr, kSeparator, false},        {"&Window Size...", 308, false},    {"W&atch size...", 1102, false},
};
const MenuItem kMonitor[] = {{"&Set...", 1101, false}};
const MenuItem kData[] = {
    {"&Display...", 501, false}, {"Display in &Hex...", 502, false}, {nullptr, kSeparator, false},
    {"&Accept...", 503, false},  {"Accept in He&x...", 504, false},  {nullptr, kSeparator, false},
    {"&Monitor", 505, false},  // its submenu
    {nullptr, kSeparator, false}, {"&List\tm", 1110, false},        {nullptr, kSeparator, false},
    {"&Clear...", 1120, false},   {"Clear &All\tcma", 1121, false},
};
const MenuItem kBreakpoints[] = {
    {"&Set...", 402, false},
    {"Toggle at Cursor &Line\tF4", 4, false},
    {"&Disable/enable at Cursor Line", 1503, false},
    {nullptr, kSeparator, false},
    {"&View...\tb", 403, false},
    {nullptr, kSeparator, false},
    {"&Clear...", 404, false},
    {"Clear &All\tca", 405, false},
};
const MenuItem kSelection[] = {
    {"&Display", 601, false},         {"Display in &Hex", 602, false},   {"&Monitor", 603, false},
    {"&Watch", 604, false},           {"&Accept", 605, false},           {"&Accept in He&x", 606, false},
    {nullptr, kSeparator, false},     {"&View Procedure", 607, false},   {"&Run to Procedure", 608, false},
    {"Set Procedure &Breakpoint", 609, false},
};

struct Submenu {
  const char *caption;
  int id;
  const MenuItem *items;
  int count;
  bool disabled;
};
// Expands to two initializers or arguments, the table and its length, so it fits both kBar and the
// calls of fill. It needs a real array: with a pointer the division would give a wrong count.
#define ITEMS(a) a, static_cast<int>(sizeof a / sizeof a[0])
const Submenu kBar[] = {
    {"&File", 700, ITEMS(kFile), false},       {"&View", 200, ITEMS(kView), false},
    {"&Run", 100, ITEMS(kRun), false},         {"S&ource", 300, ITEMS(kSource), false},
    {"&Data", 500, ITEMS(kData), false},       {"&Breakpoints", 400, ITEMS(kBreakpoints), false},
    {"Se&lection", 600, ITEMS(kSelection), true},
};

// The enabled and checked state last shown, by item number, so that the
// menu is told only of changes.
struct Shown {
  int id;
  // Starts from the table's disabled flag for items added by fill; other ids begin at -1, which
  // equals neither 0 nor 1, so their first change is passed on.
  signed char enabled;  // -1 unknown
  signed char checked;
};
// The tables above hold 51 different ids and the bar's titles make it 58; 1110 and 403 each stand
// in two menus and share one record. Ids met later, such as 998 or 401, take further places.
Shown g_shown[64];
int g_shown_count = 0;
// Finds the record of an id or adds one. Once the table is full the caller gets a shared spare
// that is reset to unknown each time, so such an item still works but its every change goes to
// w_menu. Use the reference before asking for another id.
Shown &shown(int id) {
  for (int i = 0; i < g_shown_count; ++i)
    if (g_shown[i].id == id) return g_shown[i];
  if (g_shown_count < static_cast<int>(sizeof g_shown / sizeof g_shown[0])) {
    g_shown[g_shown_count] = {id, -1, -1};
    return g_shown[g_shown_count++];
  }
  static Shown spare;
  spare = {id, -1, -1};
  return spare;
}

int g_thread_items = 0;  // thread items 120... in the Run menu now
// Stays true while AdbgHideMenuBar has the bar off, so the row count the layout works with does
// not change under a full-screen window.
bool g_bar_shown = false;

uint32_t new_menu() { return static_cast<uint32_t>(w_menu(WMENU_NEW, 0, 0, 0, nullptr, 0, 0)); }
int add(uint32_t menu, const char *caption, int id, uint32_t sub, bool disabled) {
  if (id == kSeparator) return w_menu(WMENU_ADD, menu, 0, WMENU_SEPARATOR, nullptr, 0, 0);
  return w_menu(WMENU_ADD, menu, 0, disabled ? WMENU_DISABLED : 0, caption, id, sub);
}
// Adds a table's items in order and stops at the first that w_menu refuses. The cache is set as
// the item was created, so a first AdbgMenuEnable(307, 0) sends nothing, while AdbgMenuEnable(307,
// 1) does.
bool fill(uint32_t menu, const MenuItem *items, int count, uint32_t monitor_sub) {
  for (int i = 0; i < count; ++i) {
    // The Data menu's Monitor item is the one entry that opens a submenu of its own; the other
    // items pass 0.
    const uint32_t sub = items[i].id == 505 ? monitor_sub : 0;
    if (!add(menu, items[i].caption, items[i].id, sub, items[i].disabled)) return false;
    // Separators carry id -1 and have no state to remember.
    if (items[i].id > 0) shown(items[i].id).enabled = items[i].disabled ? 0 : 1;
  }
  return true;
}

}  // namespace

// Each step runs only while ok holds, so one refused menu or item skips the rest and leads to the
// clean-up at the end. The handles are then 0, which switches the other functions here off.
void AdbgBuildMenus(void) {
  // The screen layer's menu configuration as it was, put back after each
  // command read.
  w_menu(WMENU_GET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&Adbgmenu_config), 0, 0);
  // States remembered from an earlier build would hold back calls that the new menus need.
  g_shown_count = 0;
  g_thread_items = 0;
  Acancel_menu = new_menu();
  bool ok = Acancel_menu && add(Acancel_menu, "&Cancel", 27, 0, false);
  Adebug_menu = ok ? new_menu() : 0;
  ok = ok && Adebug_menu;
  // Made before the bar's loop, because filling the Data table needs this handle for item 505.
  const uint32_t monitor = ok ? new_menu() : 0;
  ok = ok && monitor && fill(monitor, ITEMS(kMonitor), 0);
  for (const Submenu &s : kBar) {
    if (!ok) break;
    const uint32_t sub = new_menu();
    ok = sub && fill(sub, s.items, s.count, monitor);
    // Kept because the thread items are added to and deleted from this submenu long after the
    // build.
    if (ok && s.id == 100) ArunMenu = sub;
    ok = ok && add(Adebug_menu, s.caption, s.id, sub, s.disabled);
    if (ok) shown(s.id).enabled = s.disabled ? 0 : 1;
  }
  // A character terminal pages the source view from the bar.
  ok = ok && add(Adebug_menu, "&Up", 998, 0, false) && add(Adebug_menu, "Do&wn", 999, 0, false);
  if (!ok) {
    // Without its menus the debugger runs on without them.
    if (Adebug_menu) w_menu(WMENU_DESTROY, Adebug_menu, 0, 0, nullptr, 0, 0);
    if (Acancel_menu) w_menu(WMENU_DESTROY, Acancel_menu, 0, 0, nullptr, 0, 0);
    Adebug_menu = Acancel_menu = ArunMenu = 0;
  }
}

// Also empties the cache and the thread count, which describe menus that are gone, and makes
// AdbgMenuRows return 0 until a bar is shown again.
void AdbgDestroyMenus(void) {
  if (Adebug_menu) w_menu(WMENU_DESTROY, Adebug_menu, 0, 0, nullptr, 0, 0);
  if (Acancel_menu) w_menu(WMENU_DESTROY, Acancel_menu, 0, 0, nullptr, 0, 0);
  Adebug_menu = Acancel_menu = ArunMenu = 0;
  g_shown_count = 0;
  g_thread_items = 0;
  g_bar_shown = false;
}

uint32_t AdbgMenuBar(void) { return Adebug_menu; }

// Any non-zero value of on counts as 1 before the comparison, so 1 followed by 4 sends a single
// WMENU_ENABLE.
void AdbgMenuEnable(int id, int on) {
  if (!Adebug_menu) return;
  Shown &s = shown(id);
  if (s.enabled == (on ? 1 : 0)) return;
  s.enabled = on ? 1 : 0;
  w_menu(on ? WMENU_ENABLE : WMENU_DISABLE, Adebug_menu, id, 0, nullptr, 0, 0);
}

// The build leaves the checked state unknown, so the first call for an item is sent even when it
// unchecks.
void AdbgMenuCheck(int id, int on) {
  if (!Adebug_menu) return;
  Shown &s = shown(id);
  if (s.checked == (on ? 1 : 0)) return;
  s.checked = on ? 1 : 0;
  w_menu(on ? WMENU_CHECK : WMENU_UNCHECK, Adebug_menu, id, 0, nullptr, 0, 0);
}

// Captions are not cached: each call goes to w_menu. The change carries the item's flags as well,
// so a disabled item has to be given WMENU_DISABLED again or it would lose that state; an unknown
// state counts as enabled.
void AdbgMenuCaption(int id, const char *caption) {
  if (!Adebug_menu) return;
  const Shown &s = shown(id);
  w_menu(WMENU_CHANGE, Adebug_menu, id, s.enabled == 0 ? WMENU_DISABLED : 0, caption, id, 0);
}

void AdbgShowMenuBar(void) {
  if (!Adebug_menu || !Adbg_canvas) return;
  // The flag is set only when w_menu accepts the bar, since a row counted without a bar would
  // shorten the debugger's screen for nothing.
  if (w_menu(WMENU_SHOW, Adebug_menu, 0, 0, nullptr, 0, 0)) g_bar_shown = true;
}

void AdbgHideMenuBar(int hide) {
  if (!Adebug_menu) return;
  w_menu(WMENU_SHOW, hide ? 0 : Adebug_menu, 0, 0, nullptr, 0, 0);
}

int AdbgMenuRows(void) { return g_bar_shown ? 1 : 0; }

// Deletes the items of the previous call by id, then adds one for each thread that is not
// internal, up to ten. The nth listed thread gets id 119 + n, the relation AdbgMenuCommand uses to
// turn the id back into a thread number.
void AdbgThreadsMenu(void) {
  if (!ArunMenu) return;
  for (int i = 0; i < g_thread_items; ++i) w_menu(WMENU_DELETE, ArunMenu, 120 + i, 0, nullptr, 0, 0);
  g_thread_items = 0;
  if (!AThreadList) return;
  int number = 0;
  for (AListNode *node = AThreadList->first; node && g_thread_items < 10; node = node->next) {
    const AHandle h = *static_cast<AHandle *>(node->data);
    const ThreadRecord *t = Athread_of(h);
    if (!t || (t->state_flags & kThreadInternal)) continue;
    ++number;
    const auto *r = static_cast<const ProgramThreadInfo *>(t->call_list);
    const char *name = r && r->program ? r->program->name : "";
    // An address is looked up for the current thread alone; the others show 000000, as in "Thread
    // &2 - PROG1:000000".
    unsigned long address = 0;
    if (h == AhCurThread) address = AgetCurrentAddr();
    char caption[80];
    snprintf(caption, sizeof caption, "Thread &%d - %s:%06lX", number, name, address & 0xFFFFFFul);
    const int id = 120 + g_thread_items;
    // On a refusal the count covers just the items really added, so the next call deletes no
    // others.
    if (!w_menu(WMENU_ADD, ArunMenu, 0, 0, caption, id, 0)) break;
    if (h == AhCurThread) w_menu(WMENU_CHECK, ArunMenu, id, 0, nullptr, 0, 0);
    ++g_thread_items;
  }
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  dbginfo.traced_program = Apgm;
}
