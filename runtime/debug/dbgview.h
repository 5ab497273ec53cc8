// The debugger's screen: its canvas, the command area with its history
// and the printing routines, and the source view. One process-wide
// screen; the command loop (debugger.cpp) drives it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kelmo/handle.h"
#include "runtime/internal/msgtext.h"

struct OperandRecord;
struct ProgramRecord;

// ---- Window and command area (dbgwindow.cpp) ----
constexpr int kHistoryLines = 50;
constexpr int kDbgColumns = 80;
extern int Ascrn_hght;      // debugger screen rows
extern int AdbgWindSize;    // command-area rows, 2 to 14
extern uint32_t Adbg_canvas;  // 0: not created
extern int AdbgContext;
extern char AdbgCmdChars[kHistoryLines][kDbgColumns];
extern unsigned char AdbgCmdColors[kHistoryLines][kDbgColumns];
extern int AdbgHistoryLine;    // the line printing goes to
extern int AdbgHistoryColumn;
extern int AdbgDialogDepth;    // open dialogs: messages go to boxes

void AdbgPrint(const char *text);
void AdbgPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void AdbgMessage(const char *text);
int AdbgCommandError(const char *text);
void AdbgNewLine(void);
int AdbgNeedSource(int line_feed);
void AdbgCommandWindow(void);
void AdbgOpenWindow(void);
void AdbgShowScreen(OperandRecord *operand);
void DBGclose_windows(int hide);
// The bordered window over the command area closed, so that the next
// AdbgShowScreen draws it again at the area's size.
void AdbgDropCommandWindow(void);
// The canvas that was current when the debugger's window opened.
uint32_t AdbgProgramCanvas(void);
void AdbgFitCanvas(void);
// An event ended the debugger's input (-102): an Ntf-Resized of its window
// lays the window out anew (1); any other event is a close request and runs
// the quit confirmation (0).
int AdbgWindowEvent(void);
// The program's cursor, CRT STATUS and event-status items, put aside while
// the debugger runs so that its own input does not write them: the
// program's words that name them read 0 meanwhile.
struct AdbgSpecialItems {
  ProgramRecord *program;
  unsigned char words[3][2];
};
AdbgSpecialItems AdbgPutSpecialItemsAside(void);
void AdbgGiveSpecialItemsBack(const AdbgSpecialItems *kept);
int AdbgFindText(const char *name, const char *text);
int AdbgLengthPrefix(char *buffer);
// Clears the 50 lines (spaces, colour 7); the line index becomes
// 50 - AdbgWindSize.
void AdbgClearHistory(void);
// Rewrites the command area from the history; the cursor goes to the
// printing position.
void AdbgRedrawCommandArea(void);
// Releases the window, the separator and the canvas (shutdown).
void AdbgDestroyWindow(void);
// The row count of the source view and its first row.
int AdbgSourceRows(void);
int AdbgSourceTop(void);
// The text of a message: the catalogue's or the default.
const char *AdbgText(int number, const char *default_text);
// Message `number` (else `default_text`, whose placeholders are %1 to %6)
// filled with its arguments and printed in the command area.
template <typename... Args>
void AdbgPrintMessage(int number, const char *default_text, const Args &...args) {
  char text[A_MESSAGE_BUFFER];
  cobexec::fill_message(text, AdbgText(number, default_text), args...);
  AdbgPrint(text);
}

// ---- Source view (srcview.cpp) ----
// The view of the running program: -1 unknown (cursor, execution line),
// -2 no top yet.
struct SourceView {
  long top;
  long cursor;
  long execution;
  long last;        // last line index (count - 1), -1 none
  int redraw_all;
  const void *program;  // whose listing the lines are
};
extern SourceView AdbgView;
// The listing line at an index: 1 with its text (leading spaces expanded,
// at most 80 characters) and code address, or 0 past the listing.
int AdbgListingLine(long index, char *text, int *has_code, unsigned long *address);
long AdbgLineCount(void);
long AdbgSourceLine(unsigned long address);
unsigned long AdbgCursorAddress(long line);
void AdbgDrawLines(long top);
void AdbgShowCurrent(void);
void AdbgScrollTo(long top, long cursor);
void AdbgMarkExecution(long line);
void AdbgMarkCursor(long line);
// The letter of a "w" command's argument (upper case), 0 for a paragraph
// name: a letter form stands alone, S and W may have their number right
// after.
char AdbgViewLetter(const char *argument);
// The "w" forms that move the source view (all but S and W).
int AdbgViewSource(const char *argument);
// Forgets the cached listing (program changed or shutdown).
void AdbgForgetSource(void);
// The search commands ("ff", "fb", "ft", "f"): 1 always (the prompt again).
int AdbgFindCommand(char which, const char *text);
extern char *Apattern;
// The highlighted name of the source view: none while column < 0. The
// column is the listing text's (the screen column less one).
struct SourceHighlight {
  char text[61];
  int kind;  // 1 a data item, 2 a paragraph
  long line;
  int column;
  int length;
};
extern SourceHighlight AdbgHighlighted;
// The enabled state of the Selection menu's items 600 to 609 (the menu
// itself is not built; its items follow the highlight).
extern unsigned char AdbgSelectionItems[10];
// Sets AdbgSelectionItems for a name of a kind (1 data, 2 paragraph).
void AdbgEnableSelection(int kind);
// The name at a position of a listing line's text: the word with the
// OF/IN qualifiers after it that still name a symbol of the running
// program, and for an item that occurs its parenthesised subscripts. Mode
// 1 first moves forward to the next word character. 1 a data item, 2 a
// paragraph, 0 none; the name's start in the text in *start.
int AdbgNameAt(const char *text, long column, int mode, char *name, size_t size, long *start);
// Highlights the name at a screen column of the cursor line, or (column
// -1) the first place of the search text in it: 1 highlighted, 0 not.
int AdbgHighlight(int column, const char *search, int mode);
void AdbgClearHighlight(void);
// The command of a Selection item (601 to 609) on the highlighted name:
// 1 and the command text (*name_in_front set for the two displays), 0
// when no name is highlighted or the item is disabled.
int AdbgSelectionCommand(int code, char *command, size_t size, int *name_in_front);
// The cursor keys and the page keys of the source view.
void AdbgMoveCursor(long lines);
void AdbgPage(long direction);

// ---- Command loop (dbgentry.cpp) ----
// The key wait of auto-step speed 1 to 9 in hundredths of a second; -1
// for any other speed.
int AdbgAutoStepWait(int speed);
