// The runtime's own configuration variables: the static table registered in
// set 0, the two variables mirrored to a display host, the 26 indicators and
// the change routines this table owns.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "kelmo/config.h"

// The main table and the mirrored pair (static data, never freed). The
// change-routine word of some entries holds a mirroring code (1 short, 2
// bool, 3 byte, 4 tinyint, 5 raw text) until Aset_thin_mirroring resolves it.
extern ACVarDef Aruntime_variables[];
extern const int Aruntime_variable_count;
extern ACVarDef Amirrored_variables[];
extern const int Amirrored_variable_count;

// Replaces every mirroring code of both tables by the thin-client routine
// that sends the value to the display host (application_host non-zero) or
// by null. Runs once; later calls do nothing.
void Aset_thin_mirroring(int application_host);
// Registers both tables in set 0 (resolving the mirroring codes first when
// that has not been done) and binds the 26 indicators.
void Adefine_runtime_variables(void);

// The longest text a TEXT value may give a runtime text.
constexpr int kRuntimeTextMax = 1023;

// Change routines of this table.
void *Aset_icon(const char *name, AHandle value, long number, int show);
void *Aset_code_system(const char *name, AHandle value, long number, int show);
void *Aset_text(const char *name, AHandle value, long number, int show);
void *Aset_ignore_internal_call(const char *name, AHandle value, long number, int show);
void *Aset_lc_all(const char *name, AHandle value, long number, int show);

// Indicators: globals that always hold the current value of their variable.
extern unsigned char A_check_using;        // CHECK_USING
extern unsigned char A_check_using_dbg;    // CHECK_USING_DBG
extern char A_currency;                    // CURRENCY
extern short A_preserve_signal_handlers;   // A_PRESERVE_SIGNAL_HANDLERS
extern int32_t A_dynamic_memory_limit;     // DYNAMIC_MEMORY_LIMIT
extern short A_checkdiv;                   // A_CHECKDIV
extern unsigned char A_ecn_3137, A_ecn_3323, A_ecn_3334, A_ecn_3364, A_ecn_3671, A_ecn_3786;
extern short A_io_flush_count;             // IO_FLUSH_COUNT
extern short A_logical_cancels;            // LOGICAL_CANCELS
extern short A_logical_cancels_trace;      // LOGICAL_CANCELS_TRACE
extern unsigned char A_logical_cancels_stats; // LOGICAL_CANCELS_STATS
extern unsigned char A_call_dll_as_last;   // CALL_DLL_AS_LAST
COBEXEC_API extern unsigned char Adbg_global_monitor; // ORX_DBG_GLOBAL_MONITOR (the debugger's)
extern short A_scd_dblog;                  // ORX_SCD_DBLOG
extern int32_t A_postmsg_log_maxsize;      // POSTMSG_LOG_MAXSIZE

// The current double-byte character set's space characters, as a 16-bit
// value and as two bytes, high byte first (set by CODE_SYSTEM).
extern unsigned short Adbc_space;
extern unsigned char Adbc_space_bytes[2];
extern unsigned short Awide_space;
extern unsigned char Awide_space_bytes[2];
