/* The configuration values the display host keeps a copy of: each change is
 * sent to it, and changes made before the connection (while the
 * configuration file is read) are saved and sent once it stands. */
#ifndef ZAKTERM_THINSETTINGS_H
#define ZAKTERM_THINSETTINGS_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The change routines of the five variable types (the configuration
 * store's form: name, value text handle, number, show); each returns null.
 * With a connection the change is sent, else saved. */
ZAKTERM_API void *Athinapp_cfg_short(const char *name, AHandle value, long number, int show);
ZAKTERM_API void *Athinapp_cfg_bool(const char *name, AHandle value, long number, int show);
ZAKTERM_API void *Athinapp_cfg_tinyint(const char *name, AHandle value, long number, int show);
ZAKTERM_API void *Athinapp_cfg_byte(const char *name, AHandle value, long number, int show);
ZAKTERM_API void *Athinapp_cfg_raw(const char *name, AHandle value, long number, int show);

/* A screen request made before the connection, replayed with it: code 53
 * (data: three int16, key, action, exception), 85 (data: the font
 * description and its zero) or 96 (no data). 1 when saved. */
ZAKTERM_API int Athin_save_screen_request(int code, const void *data, int32_t length);

/* Replays every saved entry, oldest first, then forgets them. */
ZAKTERM_API void Athin_send_saved_config_settings(void);
/* The number of saved entries (0 when no list exists). */
ZAKTERM_API int Athin_saved_settings_count(void);

ZAKTERM_END_DECLS

#endif
