// The kinds of the runtime's marked jump points (kelmo/jumpmark.h), kept in
// one list so that every jump and the frame it means agree on the number.
#pragma once

// EXIT PROGRAM of a nested paragraph run at its marked depth ends the run.
constexpr int kExitMarkFrame = 1;
// The run loop's thread switch.
constexpr int kThreadSwitchFrame = 2;
// The run unit's restart (value 2: STOP RUN ended a nested run).
constexpr int kRestartFrame = 3;
// Where a procedure's exit from its program (CHAIN, a nested run unit's
// STOP RUN) comes back to: the restart frame.
constexpr int kEventExitFrame = kRestartFrame;
// The main loop's stop point.
constexpr int kStopFrame = 4;
// A CALL RUN's nested run.
constexpr int kCallRunFrame = 5;
// An item load that may stop the statement (the debugger's data
// references, the screen's field shapes): the stop comes back here.
constexpr int kRecoveryFrame = 6;
// The XML parser's callbacks.
constexpr int kXmlFrame = 7;
