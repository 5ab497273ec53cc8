// The PERFORM stack window and the frames' texts (perfstack.cpp).
#pragma once

#include <stddef.h>

// "vp": the PERFORM stack window.
int AdbgPerformStackCommand(void);
// A PERFORM stack frame's kind by its mark: the list's text ("(perform)",
// "(before proc)", ...) and the number the IDE's stack query sends.
const char *AdbgFrameKindText(int mark);
int AdbgFrameQueryKind(int mark);
// The status text of a frame of that mark with its value ("File status =
// 05", "Event = ..."); empty for kinds without one. Its length.
int AdbgFrameStatusText(int mark, int value, char *out, size_t size);
// The status text of the entry at depth below the PERFORM stack's top.
int AdbgStatusText(int depth, char *out, size_t size);
// The IDE's query "stack": counted strings, each line printed too.
int AdbgStackQuery(void);
