// The debugger's screen as a whole (layout.cpp).
#pragma once

// The "w" command's size form: the command area's rows (2 to 14), the
// screen laid out again; 1 always.
int AdbgSetCommandSize(const char *argument);
// The debugger's canvas has a new size (an Ntf-Resized): its rows and the
// layout follow.
void AdbgCanvasResized(void);
// The "v" command: the program's own screen (in program_context, 0 for the
// current one) until a key, then the debugger's again; 0 when the program
// has no screen of its own.
int AdbgViewProgramScreen(int program_context);
// The whole debugger screen drawn again (after a box, a dialog, a shell).
void AdbgRedrawScreen(void);
// The "w" command.
int AdbgViewCommand(const char *argument);
