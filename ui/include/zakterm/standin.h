/* The least forms of the screen manager's routines that the runtime calls
 * and whose parts are not built yet, and of the thin-client routines, which
 * send nothing while no display host can be attached. Each keeps its name
 * and the form its callers use until the real routine replaces it. */
#ifndef ZAKTERM_STANDIN_H
#define ZAKTERM_STANDIN_H

#include "kelmo/handle.h"
#include "zakterm/accept.h"
#include "zakterm/mouse.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/export.h"
#include "zakterm/font.h"
#include "zakterm/output.h"
#include "zakterm/scrfield.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

ZAKTERM_BEGIN_DECLS

/* ---- Screen manager ---- */
/* Operation 9 with a keystroke file: 1 when the file can be read. */
ZAKTERM_API int w_keybuf(int operation, const char *name, int argument);
ZAKTERM_API int w_menu(int operation, void *argument);
ZAKTERM_API int w_check_message(int process);
ZAKTERM_API int wb_input_to_pipe(void);
/* Non-zero when the event filter lists suppress the event. */
ZAKTERM_API int w_suppress_event(const WEVENT *event);
/* Indicators of the grid cache, the response wait and the thin-client
 * trace. */
ZAKTERM_API extern short Agrid_cache_trace;
ZAKTERM_API extern unsigned char Agrid_cache_check;
ZAKTERM_API extern unsigned char Agrid_cache_haltonerr;
ZAKTERM_API extern unsigned char ArespId_wait;
ZAKTERM_API extern short Atc_trace;

/* ---- Thin-client display ---- */
ZAKTERM_API void Athin_set_socket(void *socket);
ZAKTERM_API void Athin_send_saved_config_settings(void);
ZAKTERM_API int Athin_is_socket_ready(void);
ZAKTERM_API void Athin_send_host_info(void);
/* Runs a routine on the thin client: name without its display-host prefix,
 * argc arguments (the caller's argument records), sizes their pointer-
 * parameter sizes, depth the COBOL thread's call depth + 1. Returns -1 when
 * the client has no such routine or the call could not be made, 1 when it
 * ran (its return code in *return_code). No client exists yet: always -1. */
ZAKTERM_API int Athinapp_call(const char *name, int argc, void *args, const long *sizes, long *return_code,
                              int depth);
/* The routines the runtime registers as hooks: the configuration mirrors
 * in the form of a change routine, the others with nothing to pass. */
#define AUI_STANDIN_THIN(name) ZAKTERM_API void name(void);
#define AUI_STANDIN_CFG(name) ZAKTERM_API void *name(const char *, AHandle, long, int);
#define AUI_STANDIN_PENDING(name) ZAKTERM_API int name(void);
#define AUI_STANDIN_DISP(name)
#define AUI_STANDIN_RUNTIME(name)
#define AUI_HOOK(name, kind) AUI_STANDIN_##kind(name)
#include "zakterm/hooks.def"
#undef AUI_HOOK
#undef AUI_STANDIN_THIN
#undef AUI_STANDIN_CFG
#undef AUI_STANDIN_PENDING
#undef AUI_STANDIN_DISP
#undef AUI_STANDIN_RUNTIME

ZAKTERM_END_DECLS

#endif
