// The debugger's menu bar and the state of its items (menubar.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zakterm/menu.h"

extern uint32_t Adebug_menu;  // the menu bar, 0 without menus
extern uint32_t Acancel_menu; // "&Cancel" (code 27)
extern uint32_t ArunMenu;     // the "&Run" menu with the thread items
// The screen layer's menu configuration at start-up.
extern W_MENU_OPTIONS Adbgmenu_config;

// Builds both menus (both handles 0 when one cannot be made) and destroys
// them.
void AdbgBuildMenus(void);
void AdbgDestroyMenus(void);
uint32_t AdbgMenuBar(void);
// An item's state and caption; each change is passed on only when the
// state differs from the one last shown.
void AdbgMenuEnable(int id, int on);
void AdbgMenuCheck(int id, int on);
void AdbgMenuCaption(int id, const char *caption);
// The bar on the debugger's canvas (it takes the canvas's top line), taken
// off while a full-screen window shows.
void AdbgShowMenuBar(void);
void AdbgHideMenuBar(int hide);
// Rows the bar takes from the debugger's canvas.
int AdbgMenuRows(void);
// The Run menu's thread items 120 to 129.
void AdbgThreadsMenu(void);
