/* The settings-file marker shared by the writer and the reader. */
#ifndef VEXEL_INTERNAL_VXSETTINGS_H
#define VEXEL_INTERNAL_VXSETTINGS_H

#include <stdint.h>

extern const uint32_t vx_settings_marker;

#endif
