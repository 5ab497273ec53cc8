// The debugger's menus beyond the bar, the codes of its keys and menu
// items, and its dialogs (menus.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/debug/menubar.h"

// At each entry: the items that follow the program; at each pass of the
// command loop: the breakpoint and Selection items.
void AdbgMenuEntry(void);
void AdbgMenuPass(void);

// A field of an entry dialog: its label, width, kind (2 labelled entry
// field, 4 check box), keyword, value and check state.
struct DialogField {
  char label[41];
  int width;
  int kind;
  const char *keyword;
  char value[201];
  int checked;
};
// Runs the dialog; 1 and the composed text, 0 when cancelled or the first
// field is empty. Kind 99 or the highlighted name's kind (1 data, 2
// paragraph) takes that name as the first field's start value.
int AdbgEntryDialog(const char *title, DialogField *fields, int count, int kind, char *result, size_t size);
// The fields in order, trailing empty ones dropped, a comma before every
// field after the first, a keyword and a blank before a non-empty value.
int AdbgComposeFields(const DialogField *fields, int count, char *result, size_t size);
// The Set Breakpoint dialog's location: the highlighted paragraph, else
// the address of the cursor line's statement (back over at most ten
// records). 1 filled, 0 none.
int AdbgSetBreakpointPrefill(char *location, size_t size);
int AdbgSetBreakpointDialog(char *result, size_t size);
// The Breakpoints dialog ("b" alone at the keyboard): the table's lines,
// Close, Modify, New, View, Disable or Enable, Clear.
void AdbgBreakpointsDialog(void);
// The quit confirmation; returns only when the answer was No.
void AdbgQuitConfirm(void);
// A menu or key code as a command: 1 the command in line (*with_name set
// when the value shows with its name), 0 nothing to run, -1 not a code of
// this table.
int AdbgMenuCommand(int code, char *line, size_t size, int *with_name);
