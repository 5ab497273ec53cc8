// CALL and CANCEL of programs that run on a remote call server, through
// the remote-access client's entry points (remotecall.cpp).
#pragma once

struct CallParameter;

// Result of the client's call entry for a joined CODE_PREFIX path, or -1
// (not handled remotely) when the entry is not bound or ZAKCONNECT is off.
int Aremote_call(const char *path, int argc, const CallParameter *args);
// The client's cancel entry for a name (null: every remote program); -1
// when it is not bound or ZAKCONNECT is off.
int Aremote_cancel(const char *name);
