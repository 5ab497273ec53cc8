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
#include "zakterm/thinclient.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thinctl.h"
#include "zakterm/thindebug.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thinsettings.h"
#include "zakterm/thintrace.h"

ZAKTERM_BEGIN_DECLS

/* ---- Screen manager ---- */
/* Operation 9 with a keystroke file: 1 when the file can be read. */
ZAKTERM_API int w_keybuf(int operation, const char *name, int argument);
ZAKTERM_API int w_check_message(int process);
/* Non-zero when the event filter lists suppress the event. */
ZAKTERM_API int w_suppress_event(const WEVENT *event);
/* Indicators of the grid cache. */
ZAKTERM_API extern short Agrid_cache_trace;
ZAKTERM_API extern unsigned char Agrid_cache_check;
ZAKTERM_API extern unsigned char Agrid_cache_haltonerr;

/* ---- Thin-client display ---- */
/* Runs a routine on the thin client: name without its display-host prefix,
 * argc arguments (the caller's argument records), sizes their pointer-
 * parameter sizes. Returns -1 when the client has no such routine or the
 * call could not be made (nothing answered: both outputs unchanged), 1 when
 * it ran; another result of the display host's is handed back as it came,
 * the parameters then unchanged. Whenever an answer came, the routine's
 * return code goes into *return_code and the display host's last error into
 * *last_error (either may be null). */
ZAKTERM_API int Athinapp_call(const char *name, int argc, void *args, const long *sizes, long *return_code,
                              uint32_t *last_error);

/* The display host's registry (the RETURN-CODE of the DISPLAY_REG_
 * routines): the registry's status, 1 when the request was not sent or not
 * answered. Keys, types, sizes and dispositions are 64-bit words. */
ZAKTERM_API int Athinapp_RegOpenKey(int64_t key, const char *sub_key, int64_t *result);
ZAKTERM_API int Athinapp_RegCreateKey(int64_t key, const char *sub_key, int64_t *result);
ZAKTERM_API int Athinapp_RegOpenKeyEx(int64_t key, const char *sub_key, int64_t reserved, int64_t access,
                                      int64_t *result);
ZAKTERM_API int Athinapp_RegCreateKeyEx(int64_t key, const char *sub_key, int64_t reserved, const char *class_name,
                                        int64_t options, int64_t access, void *security, int64_t *result,
                                        int64_t *disposition);
ZAKTERM_API int Athinapp_RegCloseKey(int64_t key);
ZAKTERM_API int Athinapp_RegDeleteKey(int64_t key, const char *sub_key);
ZAKTERM_API int Athinapp_RegEnumKey(int64_t key, int64_t index, char *name, int64_t size);
ZAKTERM_API int Athinapp_RegQueryValue(int64_t key, const char *sub_key, char *value, int64_t *size);
ZAKTERM_API int Athinapp_RegSetValue(int64_t key, const char *sub_key, int64_t type, const char *data, int64_t size);
ZAKTERM_API int Athinapp_RegDeleteValue(int64_t key, const char *value_name);
ZAKTERM_API int Athinapp_RegEnumValue(int64_t key, int64_t index, char *name, int64_t *name_size, int64_t reserved,
                                      int64_t *type, unsigned char *data, int64_t *data_size);
ZAKTERM_API int Athinapp_RegQueryValueEx(int64_t key, const char *value_name, int64_t reserved, int64_t *type,
                                         unsigned char *data, int64_t *size);
ZAKTERM_API int Athinapp_RegSetValueEx(int64_t key, const char *value_name, int64_t reserved, int64_t type,
                                       const unsigned char *data, int64_t size);
/* The display host's printer spooler: code, a value, the request's size
 * and address; 0 when this process is not an application host. */
ZAKTERM_API int Awin_spooler(int code, int64_t value, int64_t size, void *request);
/* Sound, help and the display machine's version. */
ZAKTERM_API int Athinapp_play_sound(const char *name, int64_t flags);
ZAKTERM_API int Athinapp_winhelp(const char *file, int64_t command, int kind, int64_t value, const void *data);
ZAKTERM_API void Athinapp_win_version(unsigned char version[4]);
/* Event parameters and data, variants and posted messages: the display
 * host's result, 0 without one (the post-message's -1). get is non-zero
 * for the get direction; variant mode 1 is a new handle, 2 an existing one. */
ZAKTERM_API int Athinapp_SetOrGetEventParam(void *args, int get);
ZAKTERM_API int Athinapp_SetOrGetEventData(int argc, void *args, int get);
ZAKTERM_API int Athinapp_variant(int mode, void *args);
ZAKTERM_API int Athinapp_post_message(const char *text, int length, char *response, int size);
/* The display host's objects: property and method calls (the statement's
 * value list, the control, the object context, operand B for the answer),
 * references, releases and creation. Each answers 0 while no display host
 * is attached. ObjectCreate puts the display host's handle into *handle, 0
 * when none came; create_params is a THIN_CREATE_PARAMS (zakterm/thinpack.h)
 * or null. */
ZAKTERM_API int Athinapp_SetOrGetProp(int property, int mode, int value, int count, const void *params,
                                      const void *extended, uint32_t control, uint32_t context, void *answer,
                                      const char *name, int name_length);
ZAKTERM_API int Athinapp_ObjectAddRef(uint32_t object);
ZAKTERM_API int Athinapp_ObjectRelease(uint32_t object);
ZAKTERM_API int Athinapp_FinalObjectRelease(uint32_t object);
/* TC_SAVE_RESTORE_W_WIND: 1 saves the display host's window record, 0
 * restores it; 1 when queued. */
ZAKTERM_API int Athinapp_save_restore_w_wind(int save);
ZAKTERM_API int Athinapp_ObjectCreate(const char *clsid, int clsid_length, const char *server, int server_length,
                                      const char *license, int license_length, uint32_t *handle, int paragraph,
                                      uint32_t event_chain, const void *create_params, const char *event_id,
                                      int event_id_length);
/* The screen manager's "LPVARIANT" handle class (declared on first use;
 * 16-byte objects), 0 when it cannot be declared. */
ZAKTERM_API int Aui_lpvariant_type(void);
/* The routines the runtime registers as hooks whose forms are not built:
 * each answers 0 and names itself in the thin-client trace. */
#define AUI_STANDIN_THIN(name) ZAKTERM_API int name(void);
#define AUI_STANDIN_CFG(name) ZAKTERM_API void *name(const char *, AHandle, long, int);
#define AUI_STANDIN_PENDING(name) ZAKTERM_API int name(void);
#define AUI_STANDIN_DISP(name)
#define AUI_STANDIN_RUNTIME(name)
#define AUI_STANDIN_BUILT(name)
#define AUI_HOOK(name, kind) AUI_STANDIN_##kind(name)
#include "zakterm/hooks.def"
#undef AUI_HOOK
#undef AUI_STANDIN_THIN
#undef AUI_STANDIN_CFG
#undef AUI_STANDIN_PENDING
#undef AUI_STANDIN_DISP
#undef AUI_STANDIN_RUNTIME
#undef AUI_STANDIN_BUILT

ZAKTERM_END_DECLS

#endif
