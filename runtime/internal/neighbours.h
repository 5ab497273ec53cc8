// Routines and data of neighbouring subsystems that program management calls.
// Until those subsystems are built, minimal stand-ins with these names live
// in runtime/ files named after the subsystem (see runtime/README.md); each
// stand-in is replaced by the real routine, with the same name and form.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "runtime/internal/cvtinfo.h"  // set_convert_vars
#include "runtime/internal/stop.h"

// ---- Interpreter core (interp.cpp) ----
void *ASetSwitchPeriods(const char *name, AHandle value, long number, int show);

// ---- File I/O layer (fsi/) ----
#include "cobexec/fsi.h"           // i_version, i_exit, FSI_r_exit and the rest
#include "runtime/fsi/filestart.h"  // Ainit_files, Afiles_started, ASetFileVariables

// ---- Screen manager and thin-client display (libzakterm) ----
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

// ---- Runtime screen handling (rtscreen.cpp) ----
void *set_colormap(const char *name, AHandle value, long number, int show);
void *set_hot_key(const char *name, AHandle value, long number, int show);
void *set_keys_and_menu(const char *name, AHandle value, long number, int show);
void *set_keyboard_mouse_screen(const char *name, AHandle value, long number, int show);
// Non-zero when the CGI server-extension connection opened.
int ACSEConnect(void);

// ---- Debugger and diagnostics (debugger.cpp) ----
void *Aset_trace_vars(const char *name, AHandle value, long number, int show);

// The debugger record dbginfo and its exported state.
#include "runtime/debug/dbgstate.h"

// ---- Other Parts of program management not built yet ----
void *ASetCallVariables(const char *name, AHandle value, long number, int show);   // call.cpp
void *ASetEntryVariables(const char *name, AHandle value, long number, int show);  // entry.cpp
// Ashare_config_set: cobexec/share.h.

// Stop and shut-down: runtime/internal/stop.h.

// Start-up state (startup.cpp).
extern int Aruntime_initialized;
extern int Aterminal_open; // the screen manager owns the terminal

// The CALL name index (call.cpp): built-in routines CALL finds by name.
enum CallIndexKind {
  CALL_INDEX_NONE = 0,
  CALL_INDEX_STD_DIRECT,  // standard direct routine (STDDIRECT)
  CALL_INDEX_STDLIB,      // library routine of the runtime's own table
  CALL_INDEX_LIBTABLE,    // user routine of the relinkable table
  CALL_INDEX_LIB_DIRECT,  // library direct routine (LIBDIRECT)
};
struct CallIndexEntry {
  const char *name; // "" once taken out of the index
  void *routine;
  CallIndexKind kind;
};
// The entry of that name, or null.
CallIndexEntry *Acall_index_find(const char *name);
// Installs the entries CALL finds (the table stays the caller's).
void Acall_index_set(CallIndexEntry *entries, int count);

// ---- Support-library pieces not in libkelmo yet (hostid.cpp) ----
// The display-host client id kept for the support library's users.
void SetClientID(const char *text);
const char *GetClientID(void);
// The port configuration lines the banner prints (libkelmo).
#include "kelmo/portconfig.h"

// ---- Sockets handed to the runtime (sockets.cpp) ----
// A connected socket given to the runtime, kept as a socket-layer connection
// over a copy of its descriptor.
void *Asocket_from_descriptor(int descriptor);
// A connection the runtime made itself (it counted one AGS_startup for it):
// the record owns it, and its release closes it.
void *Asocket_from_connection(AHandle connection);
int Asocket_descriptor(void *socket);
// The socket-layer connection, or 0.
AHandle Asocket_connection(void *socket);
// Writes the whole buffer; the bytes written or -1.
int Asocket_write(void *socket, const void *buffer, int length);
// Shuts the link down and closes the descriptor (the record stays, marked
// closed); only system calls, for signal handlers.
void Asocket_close(void *socket);
// Closes and releases the record.
void Asocket_free(void *socket);
// Releases the record and leaves the descriptor open: the process was handed
// it (USE_SOCKET) and a runtime started again takes it up once more.
void Asocket_release(void *socket);
