// The 39-byte menu configuration record of "W$MENU": bar mode, check mark
// and sub-menu mark as single bytes, then the eighteen colour words
// big-endian.
#pragma once

#include "zakterm/menu.h"

void Wmenu_config_to_record(const W_MENU_OPTIONS &options, unsigned char *record);
void Wmenu_record_to_config(const unsigned char *record, W_MENU_OPTIONS *options);
