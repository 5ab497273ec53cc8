// The binding of the remote-access client library: its entry points, kept
// in the Func variables that the remote-call and remote-file code read.
#pragma once

#include "kelmo/fileops.h"
#include "kelmo/shlib.h"

struct KeldraFileOps;

// The client library's handle, 0 when it is not loaded.
extern SharedLibrary hClientDLL;

// The client's parameter of a remote program call (its own name for the
// layout of the argument descriptors, see clientparam.h).
struct ZakConnectParam;

// Each entry is kept and called as the type the client defines it with: a
// call through a pointer of another function type is undefined, whatever
// the machine makes of it.
typedef void *(*AClRegProcType)(const char *name, void *routine);
typedef int (*AClRegFileType)(FileOps *record);
typedef int (*AClRegKeldraType)(KeldraFileOps *record);
typedef void (*AClVoidType)(void);
typedef int (*AClIntType)(void);
typedef int (*AClDisconnectType)(const char *host, int port);
// The password prompt the client calls: (title, message, prompt, buffer of
// 65 bytes); -1 cancels.
typedef int (*AClGetPwdType)(const char *title, const char *message, const char *prompt, char *password);
// Installs the prompt; returns the previous one.
typedef AClGetPwdType (*AClSetPwdType)(AClGetPwdType prompt_routine);
// The client password buffer's address (65 bytes and a guard byte).
typedef char *(*AClPasswordType)(void);
typedef int (*AClCallType)(const char *name, int count, ZakConnectParam *params);
typedef int (*AClCancelType)(const char *name);
typedef int (*AClPTRTConnectType)(int port);
typedef int (*AClPTRTSendType)(const void *data, int length);
typedef int (*AClPTRTRecvType)(void *buffer, int length);
typedef int (*AClPTRTStatusType)(const void *data, int length, int replace);
typedef int (*AClPTRTStopType)(const void *data, int length);

extern AClRegProcType AClRegProcFunc; // only while binding
extern AClRegKeldraType AClRegRemKeldraFunc;
extern AClRegKeldraType AClDeregRemKeldraFunc;
extern AClDisconnectType AClDisconnectFunc; // optional
extern AClRegFileType AClRegRemFileFunc;
extern AClRegFileType AClDeregRemFileFunc;
extern AClSetPwdType AClSetGetPwdFunc;
extern AClPasswordType AClPasswordFunc;
extern AClCallType ZakConnectCallRemoteFunc;
extern AClCancelType ZakConnectCancelRemoteFunc;
extern AClIntType ZakConnectStartupFunc;
extern AClVoidType ZakConnectShutdownFunc;
extern AClCallType ZakConnectCallASyncFunc;
extern AClPTRTConnectType AClPTRTConnectFunc;
extern AClPTRTSendType AClPTRTSendFunc;
extern AClPTRTRecvType AClPTRTRecvFunc;
extern AClPTRTStatusType AClPTRTStatusFunc;
extern AClPTRTStopType AClPTRTStopFunc;
extern AClVoidType AClPTRTCloseFunc;

// The client library's file name: "libremclnt.so".
extern const char AclientLibraryName[];

// Start-up: binds the client library of the standard name.
void SetClientFunctions(void);
// Binds the library of that name (all entry points or none); 1 when bound.
// Does nothing and answers 1 when a library is bound already.
int Abind_client_library(const char *name);
// The name the bound library was loaded by, or null.
const char *Aclient_library_file(void);
