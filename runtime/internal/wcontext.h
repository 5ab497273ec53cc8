// The screen manager's window contexts as the COBOL threads use them.
#pragma once

// Context operations: 100 makes a context (its number, 0 on failure), 101
// destroys one, 102 makes it the used one, 103 activates it.
enum : int { kContextCreate = 100, kContextDestroy = 101, kContextUse = 102, kContextActivate = 103 };
int Athread_context(int operation, int context);
// The canvas the screen manager has active now (0 none).
int Athread_active_canvas(void);
