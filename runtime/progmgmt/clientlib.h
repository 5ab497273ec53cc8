// The binding of the remote-access client library: its entry points, kept
// in the Func variables that the remote-call and remote-file code read.
#pragma once

#include "kelmo/fileops.h"
#include "kelmo/shlib.h"

struct KeldraFileOps;

// The client library's handle, 0 when it is not loaded.
extern SharedLibrary hClientDLL;

typedef const char *(*AClRegProcType)(const char *name, void *routine);
typedef int (*AClRegFileType)(FileOps *record);
typedef int (*AClRegKeldraType)(KeldraFileOps *record);
typedef void (*AClVoidType)(void);
typedef int (*AClIntType)(void);
typedef void (*AClSetPwdType)(void *prompt_routine);
typedef int (*AClGenericType)(void);
// The client password buffer's address (65 bytes and a guard byte).
typedef char *(*AClPasswordType)(void);

extern AClRegProcType AClRegProcFunc; // only while binding
extern AClRegKeldraType AClRegRemKeldraFunc;
extern AClRegKeldraType AClDeregRemKeldraFunc;
extern AClVoidType AClDisconnectFunc; // optional
extern AClRegFileType AClRegRemFileFunc;
extern AClRegFileType AClDeregRemFileFunc;
extern AClSetPwdType AClSetGetPwdFunc;
extern AClPasswordType AClPasswordFunc;
extern AClGenericType ZakConnectCallRemoteFunc;
extern AClGenericType ZakConnectCancelRemoteFunc;
extern AClIntType ZakConnectStartupFunc;
extern AClVoidType ZakConnectShutdownFunc;
extern AClGenericType ZakConnectCallASyncFunc;
extern AClGenericType AClPTRTConnectFunc;
extern AClGenericType AClPTRTSendFunc;
extern AClGenericType AClPTRTRecvFunc;
extern AClGenericType AClPTRTStatusFunc;
extern AClGenericType AClPTRTStopFunc;
extern AClGenericType AClPTRTCloseFunc;

// The client library's file name: "libremclnt.so".
extern const char AclientLibraryName[];

// Start-up: binds the client library of the standard name.
void SetClientFunctions(void);
// Binds the library of that name (all entry points or none); 1 when bound.
// Does nothing and answers 1 when a library is bound already.
int Abind_client_library(const char *name);
// The name the bound library was loaded by, or null.
const char *Aclient_library_file(void);
