// The runtime's table of configuration variables, the mirrored pair, the
// indicators and the change routines of ICON, CODE_SYSTEM, TEXT,
// IGNORE_INTERNAL_CALL and LC_ALL.
#include "runtime/internal/rtvars.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/astring.h"
#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/hosttype.h"
#include "kelmo/message.h"
#include "kelmo/casemap.h"
#include "kelmo/statusw.h"
#include "runtime/internal/neighbours.h"
#include "cobexec/share.h"
#include "runtime/internal/msgtext.h"

unsigned char A_check_using = 0;
unsigned char A_check_using_dbg = 0;
char A_currency = 0;
short A_preserve_signal_handlers = 0;
int32_t A_dynamic_memory_limit = 0;
short A_checkdiv = 1;  // a division by zero stops the run unless configured otherwise
unsigned char A_ecn_3137 = 0, A_ecn_3323 = 0, A_ecn_3334 = 0, A_ecn_3364 = 0, A_ecn_3671 = 0,
              A_ecn_3786 = 0;
short A_io_flush_count = 0;
short A_logical_cancels = 0;
short A_logical_cancels_trace = 0;
unsigned char A_logical_cancels_stats = 0;
unsigned char A_call_dll_as_last = 0;
short A_scd_dblog = 0;
int32_t A_postmsg_log_maxsize = 0;

unsigned short Adbc_space = 0;
unsigned char Adbc_space_bytes[2] = {0, 0};
unsigned short Awide_space = 0;
unsigned char Awide_space_bytes[2] = {0, 0};

namespace {

template <size_t N>
constexpr long kCount(const ACKeyword (&)[N]) {
  return static_cast<long>(N);
}

// Keyword lists. The screen settings' first pair has the empty text: an
// empty value takes its number, while any other word that names no keyword
// is read as a number (and warned about when it is none), never caught.
const ACKeyword kFlushAll[] = {{"YES", -1}, {"TRUE", -1}, {"ON", -1},          {"NO", 0},
                               {"FALSE", 0}, {"OFF", 0},  {"ALL", -1},         {"MASS_UPDATE", 1},
                               {"REMOTE", 2}};
const ACKeyword kWaitForFileAccess[] = {{"YES", 2}, {"ASK", 1}, {"NO", 0}};
const ACKeyword kOnOff[] = {{"ON", 1}, {"OFF", 0}, {"TRUE", 1}, {"FALSE", 0}, {"YES", 1}, {"NO", 0}};
const ACKeyword kErrorsOk[] = {{"ON", 1},  {"OFF", 0}, {"TRUE", 1},      {"FALSE", 0},
                               {"YES", 1}, {"NO", 0},  {"FILESTATUS", 2}};
const ACKeyword kCase[] = {
    {"NONE", 0}, {"LOWER", 1}, {"UPPER", 2}, {"LOWER_BASE", 3}, {"UPPER_BASE", 4}};
const ACKeyword kUpdates[] = {
    {"", 0}, {"CONVERTED", 0}, {"LEFT-ADJUST", 1}, {"FORMATTED", 2}, {"UNCHANGED", 3}};
const ACKeyword kInputDisplay[] = {
    {"", 0}, {"NONE", 0}, {"VALUE", 1}, {"SPACES", 2}, {"PROMPT", 3}};
const ACKeyword kInputMode[] = {{"", 0}, {"NORMAL", 0}, {"UPDATE", 1}, {"PREDISPLAY", 2}};
const ACKeyword kJustify[] = {{"", 0}, {"AUTO", 0}, {"LEFT", 1}, {"RIGHT", 2}};
const ACKeyword kPromptAll[] = {{"", 0}, {"NO", 0}, {"YES", 1}, {"PROTECTED", 2}};
const ACKeyword kCheckNumbers[] = {{"NO", 0}, {"YES", 1}, {"VALIDATE", 2}};
const ACKeyword kCodeSystem[] = {{"ASCII", 0}, {"EBCDIC", 0}, {"EUC", 1}, {"SJC", 2},
                                 {"DBC", 3},   {"KSC", 4},    {"GB", 4},  {"BIG5", 5}};
const ACKeyword kCheckDiv[] = {{"NONE", 0},        {"ABEND", 1},      {"STOP", 1},
                               {"ABORT", 1},       {"ZERO_RESULT", 2}, {"MOVE_ZERO", 2},
                               {"MOVE_ZEROES", 2}};
const ACKeyword kPreserveSignals[] = {{"NONE", 0}, {"MAV", 1}, {"ALL", 2}};
const ACKeyword kProfileType[] = {{"ASYNCH", 0}, {"COUNTER", 1}};
const ACKeyword kTraceStyle[] = {{"NONE", 0}, {"TIMESTAMP", 12}, {"APPSERVER", 23}};
const ACKeyword kDllConvention[] = {{"STDC", 0}, {"WINAPI", 1}};

// Mirroring codes held in the change-routine word until start-up knows
// whether a display host is attached.
enum MirrorCode : intptr_t { kMirrorShort = 1, kMirrorBool, kMirrorByte, kMirrorTinyint, kMirrorRaw };
const ACChangeFunc kThinBool = reinterpret_cast<ACChangeFunc>(intptr_t{kMirrorBool});
const ACChangeFunc kThinTinyint = reinterpret_cast<ACChangeFunc>(intptr_t{kMirrorTinyint});
const ACChangeFunc kThinRaw = reinterpret_cast<ACChangeFunc>(intptr_t{kMirrorRaw});

#define set_icon Aset_icon
#define set_code_system Aset_code_system
#define set_text Aset_text
#define set_ignore_internal_call Aset_ignore_internal_call
#define set_lc_all Aset_lc_all

}  // namespace

// The screen settings that the screen manager reads and defines itself
// (SCRN_SIZE_ROWS, SCRN_SIZE_COLS, SCRN_WINDOW_X, SCRN_WINDOW_Y,
// SCRN_REFRESH_LINES, SCRN_REFRESH_MODE, SCRN_SHADOW_STYLE with its keyword
// list, SCRN_FORM_FEED) are not repeated here: the store keeps the words of
// the first definition, so a second one here could only disagree with it.
ACVarDef Aruntime_variables[] = {
    {"JAVA_OPTIONS", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"CLASSPATH", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"A_JAVA_TRACE_FILENAME", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"ZAK_USER_DIR", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"CODE_PREFIX", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"FILE_ALIAS_PREFIX", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"FILE_PREFIX", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"XCD_PREFIX", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"A_SYSLOG_HOSTNAME", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"XFD_PREFIX", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"A_KELDRA_FORCE_CRYPT", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"A_KELDRA_FORCE_COMPRESS", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"TEXT_001", AC_RAW, AC_TEXT("press return"), nullptr, 0, nullptr, 0},
    {"TEXT_002", AC_RAW, AC_TEXT("Number required"), nullptr, 0, nullptr, 0},
    {"TEXT_003", AC_RAW, AC_TEXT("Entry required"), nullptr, 0, nullptr, 0},
    {"TEXT_004", AC_RAW, AC_TEXT("Field must be filled with data"), nullptr, 0, nullptr, 0},
    {"TEXT_005", AC_RAW, AC_TEXT("Too many hot keys active"), nullptr, 0, nullptr, 0},
    {"TEXT_006", AC_RAW, AC_TEXT("Program missing or inaccessible"), nullptr, 0, nullptr, 0},
    {"TEXT_007", AC_RAW, AC_TEXT("Not a COBOL program"), nullptr, 0, nullptr, 0},
    {"TEXT_008", AC_RAW, AC_TEXT("Corrupted program"), nullptr, 0, nullptr, 0},
    {"TEXT_009", AC_RAW, AC_TEXT("Inadequate memory available"), nullptr, 0, nullptr, 0},
    {"TEXT_010", AC_RAW, AC_TEXT("Unsupported version of object code"), nullptr, 0, nullptr, 0},
    {"TEXT_011", AC_RAW, AC_TEXT("Program already in use"), nullptr, 0, nullptr, 0},
    {"TEXT_012", AC_RAW, AC_TEXT("Too many external segments"), nullptr, 0, nullptr, 0},
    {"TEXT_013", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"TEXT_014", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"TEXT_019", AC_RAW, AC_TEXT("Japanese objects are not supported"), nullptr, 0, nullptr, 0},
    {"TEXT_020", AC_RAW, AC_TEXT("Too many lines"), nullptr, 0, nullptr, 0},
    {"TEXT_022", AC_RAW, AC_TEXT("Data must fit this format: "), nullptr, 0, nullptr, 0},
    {"TEXT_023", AC_RAW, AC_TEXT("&Ok"), nullptr, 0, nullptr, 0},
    {"TEXT_024", AC_RAW, AC_TEXT("&Yes"), nullptr, 0, nullptr, 0},
    {"TEXT_025", AC_RAW, AC_TEXT("&No"), nullptr, 0, nullptr, 0},
    {"TEXT_026", AC_RAW, AC_TEXT("&Cancel"), nullptr, 0, nullptr, 0},
    {"TEXT_027", AC_RAW, AC_TEXT("Multithreaded CALL RUN illegal"), nullptr, 0, nullptr, 0},
    {"TEXT_028", AC_RAW, AC_TEXT("Access denied"), nullptr, 0, nullptr, 0},
    {"TEXT_029", AC_RAW, AC_TEXT("Unable to access the file \"%s\" due to heavy usage by other users.\nWould you like to continue waiting for it?"), nullptr, 0, nullptr, 0},
    {"TEXT_030", AC_RAW, AC_TEXT("Connection refused - perhaps ZakConnect is not running."), nullptr, 0, nullptr, 0},
    {"TEXT_031", AC_RAW, AC_TEXT("Please enter a value between %ld and %ld"), nullptr, 0, nullptr, 0},
    {"TEXT_032", AC_RAW, AC_TEXT("Program contains object code for a different processor"), nullptr, 0, nullptr, 0},
    {"TEXT_036", AC_RAW, AC_TEXT("The remote host is not responding.\nPress OK to close this program.\nPress Cancel to wait another %s seconds."), nullptr, 0, kThinRaw, 0},
    {"TEXT_037", AC_RAW, AC_TEXT("XCD missing or inaccessible"), nullptr, 0, kThinRaw, 0},
    {"TEXT_038", AC_RAW, AC_TEXT("The call parameters do not match the XCD description"), nullptr, 0, kThinRaw, 0},
    {"A_OPERATING_SYSTEM", AC_STRING16, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"CODE_SUFFIX", AC_STRING16, AC_TEXT(".zak"), nullptr, 0, nullptr, 0},
    {"FILE_SUFFIX", AC_STRING16, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"DEFAULT_HOST", AC_STRING16, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"DEFAULT_FILESYSTEM", AC_STRING16, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"DEFAULT_IDX_FILESYSTEM", AC_STRING16, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"DEFAULT_REL_FILESYSTEM", AC_STRING16, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"DEFAULT_SEQ_FILESYSTEM", AC_STRING16, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"SHARED_LIBRARY_EXTENSION", AC_STRING16, AC_TEXT(".so"), nullptr, 0, nullptr, 0},
    {"A_JAVA_CHARSET", AC_STRING65, AC_TEXT("ISO-8859-1"), nullptr, 0, nullptr, 0},
    {"LC_ALL", AC_STRING65, AC_TEXT("C"), nullptr, 0, set_lc_all, 0},
    {"LOCK_DIR", AC_STRING65, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"SORT_DIR", AC_STRING65, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"TEMP_DIR", AC_STRING65, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"ZAK_DUMP_FILE", AC_STRING256, AC_TEXT("zakdump.%p"), nullptr, 0, nullptr, 0},
    {"ZAK_MON_FILE", AC_STRING256, 0, nullptr, 0, nullptr, 1},
    {"ZAKCOBOL", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"CGI_CONTENT_TYPE", AC_STRING256, AC_TEXT("text/html"), nullptr, 0, nullptr, 0},
    {"DEFAULT_PROGRAM", AC_STRING256, AC_TEXT("cbl.out"), nullptr, 0, nullptr, 0},
    {"HTML_TEMPLATE_PREFIX", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"ICON", AC_STRING256, AC_TEXT(""), nullptr, 0, set_icon, 0},
    {"WINDOW_TITLE", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"DEFAULT_MAP_FILE", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"XFD_DIRECTORY", AC_STRING256, AC_TEXT("."), nullptr, 0, nullptr, 0},
    {"A_MESSAGE", AC_STRING256, AC_TEXT("/etc/zakcobol.msg"), nullptr, 0, nullptr, 0},
    {"HELP_PROGRAM", AC_STRING256, AC_TEXT("zakhelp"), nullptr, 0, nullptr, 0},
    {"SPOOL_FILE", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"JAVA_LIBRARY_NAME", AC_STRING256, AC_TEXT("libjvm.so"), nullptr, 0, nullptr, 0},
    {"TC_DEBUGGER", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"AC_WRKDIR_FORCE_KELDRA", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"SYSINTR_NAME", AC_STRING256, AC_TEXT("SYSINTR.PUB.SYS"), nullptr, 0, nullptr, 0},
    {"PG_ZAKTHIN_TYPE", AC_STRING256, 0, nullptr, 0, nullptr, 1},
    {"ORX_PREFETCH_TRACE", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"A_SQL_LOGFILE", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 1},
    {"A_SQL_APP_DIR", AC_STRING256, AC_TEXT("sql"), nullptr, 0, nullptr, 1},
    {"COBEXEC_STATS_LOGFILE", AC_STRING256, AC_TEXT("/tmp/cobexec_stats"), nullptr, 0, nullptr, 1},
    {"VELNORIA_FSDIR", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 1},
    {"ZAK_DUMP", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"CALLED_FROM_CICS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"DEBUG_NEWCOPY", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ALLOW_REL_RANDOM_KEY_0", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ZAKCONNECT", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"AUTO_DECIMAL", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"BELL", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"CANCEL_ALL_DLLS", AC_BOOL, 1, nullptr, 0, kThinBool, 0},
    {"CGI", AC_BOOL, 0, nullptr, 0, kThinBool, 0},
    {"CGI_AUTO_HEADER", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"CGI_CLEAR_MISSING_VALUES", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"CGI_NO_CACHE", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"CGI_DEBUG_DISPLAY", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"CGI_SERVER_EXTENSION", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"CGI_STRIP_CR", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"CGI_MAX_CONTENT_LENGTH", AC_LONG, 16777216, nullptr, 0, nullptr, 0},
    {"CHAIN_MENUS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"CHECK_USING", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"CHECK_USING_DBG", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"CALL_DLL_AS_LAST", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ORX_DBG_GLOBAL_MONITOR", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ORX_RESP_ID_WAIT", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ORX_GRID_CACHE_CHECK", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ORX_GRID_CACHE_HALTONERR", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ORX_PREFETCH_OBJ", AC_BOOL, 0, nullptr, 0, nullptr, 1},
    {"CODE_MAPPING", AC_BOOL, 0, nullptr, 0, ASetCallVariables, 0},
    {"COMPRESS_FILES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"COLLECT_CFGMGR_STATS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ECN_1509", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_1895", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_1936", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_1961", AC_BOOL, 1, nullptr, 0, ASetFileVariables, 0},
    {"ECN_2198", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2230", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2380", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2476", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2486", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_2667", AC_BOOL, 1, nullptr, 0, ASetFileVariables, 0},
    {"ECN_3137", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3194", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3214", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3228", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3323", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3334", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3364", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3666", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3671", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3786", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_3823", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ECN_GL443", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"EXIT_CURSOR", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"EXTEND_CREATES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"EXTRA_KEYS_OK", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"FILENAME_SPACES", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"FILE_IO_PEEKS_MESSAGES", AC_BOOL, 0, nullptr, 0, ASetFileVariables, 0},
    {"FAST_SIGN_DECODE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"FILE_IO_PROCESSES_MESSAGES", AC_BOOL, 0, nullptr, 0, ASetFileVariables, 0},
    {"FILE_TRACE_FLUSH", AC_BOOL, 1, nullptr, 0, Aeprintf_config, 0},
    {"FLUSH_ON_ACCEPT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"FLUSH_ON_CLOSE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"FLUSH_ON_COMMIT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"FLUSH_ON_OPEN", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ICOBOL_FILE_SEMANTICS", AC_BOOL, 0, nullptr, 0, ASetFileVariables, 0},
    {"INCLUDE_PGM_INFO", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"IO_CREATES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"IO_READ_LOCK_TEST", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ISOLATE_FILE_CREATES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"JUSTIFY_NUM_FIELDS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"LITERAL_ENTRY", AC_BOOL, 1, nullptr, 0, ASetEntryVariables, 0},
    {"LOCK_OUTPUT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"LOCK_SORT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"MAKE_ZERO", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"MASS_UPDATE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"NO_CONSOLE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"NUMERIC_VALIDATION", AC_BOOL, 0, nullptr, 0, set_convert_vars, 0},
    {"PARAGRAPH_TRACE", AC_BOOL, 0, nullptr, 0, Aset_trace_vars, 0},
    {"PRELOAD_JAVA_LIBRARY", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"RECURSION", AC_BOOL, 0, nullptr, 0, ASetCallVariables, 0},
    {"RECURSION_DATA_GLOBAL", AC_BOOL, 0, nullptr, 0, ASetCallVariables, 0},
    {"SCREEN_TRACE", AC_BOOL, 0, nullptr, 0, Aset_trace_vars, 0},
    {"SCRIPT_STATUS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"SHUTDOWN_DESTROYS_GUI", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SHUTDOWN_FREES_PROGRAMS", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SHUTDOWN_MESSAGE_BOX", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SHUTDOWN_TESTS", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SPACES_ZERO", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"STOP_RUN_ROLLBACK", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"STRIP_TRAILING_SPACES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"TEST_CHAR", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"THIN_CLIENT_ENCRYPT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"USE_CICS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"USE_EXECUTABLE_MEMORY", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"USE_EXTSM", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"USE_MQSERIES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"V24_SCREEN_SECTIONS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"V42_TRANSPARENT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"KBD_KX_2_DEFAULT_HANDLING", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"SCRN_ALPHA_AUTO_PROMPT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"SCRN_EDITED_AUTO_PROMPT", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SCRN_NUMERIC_AUTO_PROMPT", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"KBD_SCREEN_DEFAULT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"SCRN_CONVERT_OUTPUT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"SCRN_ERROR_BELL", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SCRN_COUNT_DECIMAL", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"SCRN_ERROR_BOX", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"KBD_IMPLIED_DECIMAL", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"APPLY_FILE_PATH", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"APPLY_CODE_PATH", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"EXPAND_ENV_VARS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ALLOW_EFD_FILES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"DLL_USE_SYSTEM_DIR", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"ACCEPT_AUTO", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"A_SYSLOG_ON_RUNTIME_ERROR", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"USE_LARGE_FILE_API", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"USE_MPE_REDIRECTION", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"USE_SYSTEM_QSORT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"QUIT_ON_FATAL_ERROR", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"A_REMOVE_EMPTY_ERROR_FILE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"HP_TERMINAL_ATTRIBUTE_HANDLING", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ZAKTHIN_OPTIMIZE_GET_SIZE", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"TC_OPTIMIZE_SET_PROP", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"FILE_TRACE_TIMESTAMP", AC_BOOL, 0, nullptr, 0, Aeprintf_config, 0},
    {"LOGICAL_CANCELS_STATS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"AUTO_INPUT_MODE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ALLOW_FS_OVERRIDE", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"CLOSE_ON_EXIT", AC_TINYINT, 0, kOnOff, kCount(kOnOff), ASetCallVariables, 0},
    {"PAGE_EJECT_ON_CLOSE", AC_TINYINT, 0, kOnOff, kCount(kOnOff), nullptr, 0},
    {"WARNINGS", AC_TINYINT, 1, kOnOff, kCount(kOnOff), nullptr, 0},
    {"CODE_CASE", AC_TINYINT, 0, kCase, kCount(kCase), ASetCallVariables, 0},
    {"FILE_CASE", AC_TINYINT, 0, kCase, kCount(kCase), nullptr, 0},
    {"SCRN_ALPHA_UPDATES", AC_TINYINT, 0, kUpdates, kCount(kUpdates), nullptr, 0},
    {"SCRN_INPUT_DISPLAY", AC_TINYINT, 2, kInputDisplay, kCount(kInputDisplay), nullptr, 0},
    {"SCRN_INPUT_MODE", AC_TINYINT, 0, kInputMode, kCount(kInputMode), nullptr, 0},
    {"SCRN_EDITED_UPDATES", AC_TINYINT, 0, kUpdates, kCount(kUpdates), nullptr, 0},
    {"SCRN_JUSTIFY", AC_TINYINT, 0, kJustify, kCount(kJustify), nullptr, 0},
    {"SCRN_NUMERIC_UPDATES", AC_TINYINT, 0, kUpdates, kCount(kUpdates), nullptr, 0},
    {"SCRN_PROMPT_ALL", AC_TINYINT, 0, kPromptAll, kCount(kPromptAll), nullptr, 0},
    {"MOUSE_ALPHA_SELECT", AC_TINYINT, 2, nullptr, 0, nullptr, 0},
    {"MOUSE_ALPHA_SHAPE", AC_TINYINT, 2, nullptr, 0, nullptr, 0},
    {"MOUSE_EDITED_SELECT", AC_TINYINT, 1, nullptr, 0, nullptr, 0},
    {"MOUSE_EDITED_SHAPE", AC_TINYINT, 1, nullptr, 0, nullptr, 0},
    {"MOUSE_NUMERIC_SELECT", AC_TINYINT, 1, nullptr, 0, nullptr, 0},
    {"MOUSE_NUMERIC_SHAPE", AC_TINYINT, 1, nullptr, 0, nullptr, 0},
    {"KBD_CHECK_NUMBERS", AC_TINYINT, 1, kCheckNumbers, kCount(kCheckNumbers), nullptr, 0},
    {"CODE_SYSTEM", AC_TINYINT, 0, kCodeSystem, kCount(kCodeSystem), set_code_system, 0},
    {"TC_CONTROL_SYNC_LEVEL", AC_TINYINT, 1, nullptr, 0, nullptr, 0},
    {"EOF_ABORTS", AC_TINYINT, 0, nullptr, 0, nullptr, 0},
    {"ERRORS_OK", AC_TINYINT, 0, kErrorsOk, kCount(kErrorsOk), nullptr, 0},
    {"A_CHECKDIV", AC_TINYINT, 1, kCheckDiv, kCount(kCheckDiv), nullptr, 0},
    {"A_PRESERVE_SIGNAL_HANDLERS", AC_TINYINT, 0, kPreserveSignals, kCount(kPreserveSignals), nullptr, 0},
    {"PROFILE_TYPE", AC_TINYINT, 0, kProfileType, kCount(kProfileType), nullptr, 1},
    {"DLL_CONVENTION", AC_TINYINT, 0, kDllConvention, kCount(kDllConvention), kThinTinyint, 0},
    {"CURRENCY", AC_BYTE, 0, nullptr, 0, nullptr, 0},
    {"SCRN_PROMPT_ATTR", AC_BYTE, 0, nullptr, 0, nullptr, 0},
    {"SCRN_PROMPT_DEFAULT", AC_BYTE, 95, nullptr, 0, nullptr, 0},
    {"KBD_CASE", AC_BYTE, 66, nullptr, 0, nullptr, 0},
    {"AC_SKIP_PYFILE_DECREF", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"ACCEPT_TIMEOUT", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"ZAK_DUMP_WIDTH", AC_SHORT, 80, nullptr, 0, nullptr, 0},
    {"A_DEBUG", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"A_SOCKET_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"A_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"A_IGNORE_VERSION", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"DISPLAY_SWITCH_PERIOD", AC_SHORT, 10, nullptr, 0, ASetSwitchPeriods, 0},
    {"EXTERNAL_SIZE", AC_SHORT, 8192, nullptr, 0, nullptr, 0},
    {"FLUSH_ALL", AC_SHORT, 0, kFlushAll, kCount(kFlushAll), nullptr, 0},
    {"FLUSH_COUNT", AC_SHORT, 0, nullptr, 0, ASetFileVariables, 0},
    {"INPUT_STATUS_DEFAULT", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"IO_FLUSH_COUNT", AC_SHORT, 20, nullptr, 0, nullptr, 0},
    {"IO_SWITCH_PERIOD", AC_SHORT, 10, nullptr, 0, ASetSwitchPeriods, 0},
    {"MAX_ERROR_LINES", AC_SHORT, 0, nullptr, 0, Aeprintf_config, 0},
    {"MESSAGE_QUEUE_SIZE", AC_SHORT, 1024, nullptr, 0, nullptr, 1},
    {"PERFORM_STACK", AC_SHORT, 128, nullptr, 0, nullptr, 0},
    {"SORT_FILES", AC_SHORT, 8, nullptr, 0, nullptr, 0},
    {"MAX_ERROR_AND_EXIT_PROCS", AC_SHORT, 64, nullptr, 0, nullptr, 0},
    {"SWITCH_PERIOD", AC_SHORT, 100, nullptr, 0, ASetSwitchPeriods, 0},
    {"WAIT_FOR_FILE_ACCESS", AC_SHORT, 1, kWaitForFileAccess, kCount(kWaitForFileAccess), nullptr, 0},
    {"WAIT_FOR_LOCKS", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"KBD_AUTO_RETURN", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"SCRN_ERROR_LINE", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"SCRN_ERROR_COLOR", AC_SHORT, 4096, nullptr, 0, nullptr, 0},
    {"MAX_CURSORS", AC_SHORT, 50, nullptr, 0, nullptr, 0},
    {"QUIT_TO_EXIT", AC_SHORT, 0, kOnOff, kCount(kOnOff), nullptr, 0},
    {"SCREEN_COL_PLUS_BASE", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"CALL_HASH_SIZE", AC_SHORT, 31, nullptr, 0, ASetCallVariables, 0},
    {"ICACHE_SIZE", AC_SHORT, 4096, nullptr, 0, nullptr, 0},
    {"MAIN_SLEEP_DBG", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"ORX_GRID_CACHE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"ORX_GRID_CACHE_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"ORX_TC_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"ECN_2400", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"TRACE_STYLE", AC_SHORT, 0, kTraceStyle, kCount(kTraceStyle), Aeprintf_config, 0},
    {"LOGICAL_CANCELS", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"LOGICAL_CANCELS_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"A_SQL_LOGLEVEL", AC_SHORT, 0, nullptr, 0, nullptr, 1},
    {"ORX_SCD_DBLOG", AC_SHORT, 1, nullptr, 0, nullptr, 0},
    {"SE_INACTIVITY_TIMEOUT", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"ZAK_DUMP_TABLE_LIMIT", AC_LONG, 1000, nullptr, 0, nullptr, 0},
    {"SORT_MEMORY", AC_LONG, 32, nullptr, 0, nullptr, 0},
    {"DYNAMIC_MEMORY_LIMIT", AC_LONG, -1, nullptr, 0, nullptr, 0},
    {"A_JAVA_TRACE_VALUE", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"A_JAVA_GC_COUNT", AC_LONG, 9883, nullptr, 0, nullptr, 0},
    {"POSTMSG_LOG_MAXSIZE", AC_LONG, 1024, nullptr, 0, nullptr, 0},
    {"DEBUG", AC_FUNC, 0, nullptr, 0, ASetCallVariables, 0},
    {"COLOR_MAP", AC_FUNC, 0, nullptr, 0, set_colormap, 0},
    {"UPPER_LOWER_MAP", AC_FUNC, 0, nullptr, 0, ASetUpLowMap, 0},
    {"FILE_CONDITION", AC_FUNC, 0, nullptr, 0, ASetFileVariables, 0},
    {"FILE_STATUS_CODES", AC_FUNC, 0, nullptr, 0, ASetFileVariables, 0},
    {"HOT_KEY", AC_FUNC, 0, nullptr, 0, set_hot_key, 0},
    {"TEXT", AC_FUNC, 0, nullptr, 0, set_text, 0},
    {"KEYSTROKE", AC_FUNC, 0, nullptr, 0, set_keys_and_menu, 0},
    {"MENU_ITEM", AC_FUNC, 0, nullptr, 0, set_keys_and_menu, 0},
    {"KEYBOARD", AC_FUNC, 0, nullptr, 0, set_keyboard_mouse_screen, 0},
    {"MOUSE", AC_FUNC, 0, nullptr, 0, set_keyboard_mouse_screen, 0},
    {"SCREEN", AC_FUNC, 0, nullptr, 0, set_keyboard_mouse_screen, 0},
    {"SHARED_LIBRARY_LIST", AC_FUNC, 0, nullptr, 0, ASetCallVariables, 0},
    {"DYNAMIC_FUNCTION_CALLS", AC_FUNC, 0, nullptr, 0, ASetCallVariables, 0},
    {"IGNORE_INTERNAL_CALL", AC_FUNC, 0, nullptr, 0, set_ignore_internal_call, 0},
    {"ZAKSHARE_CONNECT_RETRIES", AC_FUNC, 10, nullptr, 0, Ashare_config_set, 0},
    {"ZAKSHARE_TRACE", AC_FUNC, 0, nullptr, 0, Ashare_config_set, 0},
    {"SHARED_CODE", AC_FUNC, 0, nullptr, 0, Ashare_config_set, 0},
};
const int Aruntime_variable_count = static_cast<int>(sizeof Aruntime_variables / sizeof Aruntime_variables[0]);

ACVarDef Amirrored_variables[] = {
    {"ECN_3200", AC_BOOL, 1, nullptr, 0, kThinBool, 0},
    {"ECN_3240", AC_BOOL, 1, nullptr, 0, kThinBool, 0},
};
const int Amirrored_variable_count = static_cast<int>(sizeof Amirrored_variables / sizeof Amirrored_variables[0]);

#undef set_icon
#undef set_code_system
#undef set_text
#undef set_ignore_internal_call
#undef set_lc_all

namespace {

bool g_mirroring_resolved = false;

bool is_application_host() { return Aget_host_type(0) == A_HOST_APPLICATION; }

ACChangeFunc thin_routine(intptr_t code) {
  switch (code) {
    case kMirrorShort: return Athinapp_cfg_short;
    case kMirrorBool: return Athinapp_cfg_bool;
    case kMirrorByte: return Athinapp_cfg_byte;
    case kMirrorTinyint: return Athinapp_cfg_tinyint;
    default: return Athinapp_cfg_raw;
  }
}

void resolve_codes(ACVarDef *table, int count, bool application_host) {
  for (int i = 0; i < count; ++i) {
    const intptr_t code = reinterpret_cast<intptr_t>(table[i].onChange);
    if (code < kMirrorShort || code > kMirrorRaw) continue;
    table[i].onChange = application_host ? thin_routine(code) : nullptr;
  }
}

struct Indicator {
  const char *name;
  void *address;
};

const Indicator kIndicators[] = {
    {"CHECK_USING", &A_check_using},
    {"CHECK_USING_DBG", &A_check_using_dbg},
    {"CURRENCY", &A_currency},
    {"A_PRESERVE_SIGNAL_HANDLERS", &A_preserve_signal_handlers},
    {"DYNAMIC_MEMORY_LIMIT", &A_dynamic_memory_limit},
    {"A_CHECKDIV", &A_checkdiv},
    {"ECN_3137", &A_ecn_3137},
    {"ECN_3323", &A_ecn_3323},
    {"ECN_3334", &A_ecn_3334},
    {"ECN_3364", &A_ecn_3364},
    {"ECN_3671", &A_ecn_3671},
    {"ECN_3786", &A_ecn_3786},
    {"IO_FLUSH_COUNT", &A_io_flush_count},
    {"LOGICAL_CANCELS", &A_logical_cancels},
    {"LOGICAL_CANCELS_TRACE", &A_logical_cancels_trace},
    {"LOGICAL_CANCELS_STATS", &A_logical_cancels_stats},
    {"CALL_DLL_AS_LAST", &A_call_dll_as_last},
    {"ORX_DBG_GLOBAL_MONITOR", &Adbg_global_monitor},
    {"ORX_RESP_ID_WAIT", &ArespId_wait},
    {"ORX_GRID_CACHE_TRACE", &Agrid_cache_trace},
    {"ORX_GRID_CACHE_CHECK", &Agrid_cache_check},
    {"ORX_GRID_CACHE_HALTONERR", &Agrid_cache_haltonerr},
    {"ORX_TC_TRACE", &Atc_trace},
    {"ORX_SCD_DBLOG", &A_scd_dblog},
    {"POSTMSG_LOG_MAXSIZE", &A_postmsg_log_maxsize},
    {"USE_LARGE_FILE_API", &Astdlib_use_large_file_api},
};
static_assert(sizeof kIndicators / sizeof kIndicators[0] == 26);

const char *value_text(AHandle value) {
  if (!value) return nullptr;
  return AStringGet(value);
}

// "TEXT_" and three digits.
void text_name(char (&name)[16], int n) { snprintf(name, sizeof name, "TEXT_%03d", n); }

void reset_runtime_texts() {
  static const char kNoLine[] = "";
  for (int line = 0; line < 36; ++line) {
    const char *text = message_get(1103, line, kNoLine);
    if (text == kNoLine) break; // the catalog hands back the default itself
    char name[16];
    text_name(name, line + 1);
    ACSetValueRaw(name, 0, text);
  }
}

bool all_digits(const char *word) {
  if (!*word) return false;
  for (const char *p = word; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

void Aset_thin_mirroring(int application_host) {
  if (g_mirroring_resolved) return;
  g_mirroring_resolved = true;
  resolve_codes(Aruntime_variables, Aruntime_variable_count, application_host != 0);
  resolve_codes(Amirrored_variables, Amirrored_variable_count, application_host != 0);
}

void Adefine_runtime_variables(void) {
  if (!g_mirroring_resolved) Aset_thin_mirroring(is_application_host());
  ACDefineVariables(Aruntime_variables, Aruntime_variable_count, 0);
  ACDefineVariables(Amirrored_variables, Amirrored_variable_count, 0);
  for (const Indicator &i : kIndicators) ACDefineIndicator(i.name, 0, i.address);
  Ashare_define_variables();
}

void *Aset_icon(const char *, AHandle value, long, int) {
  const char *text = value_text(value);
  if (Aruntime_initialized && text && *text) w_icon(text);
  return nullptr;
}

void *Aset_code_system(const char *name, AHandle value, long number, int show) {
  Aset_dbc_set(static_cast<int>(number));
  Adbc_space = Aget_dbc_space();
  Adbc_space_bytes[0] = static_cast<unsigned char>(Adbc_space >> 8);
  Adbc_space_bytes[1] = static_cast<unsigned char>(Adbc_space & 0xFF);
  Awide_space = Aget_wide_space();
  Awide_space_bytes[0] = static_cast<unsigned char>(Awide_space >> 8);
  Awide_space_bytes[1] = static_cast<unsigned char>(Awide_space & 0xFF);
  if (show) {
    cobexec::eprint_message(1391, "Set variable '%1' to value", name);
    eprintf(" '%d'\n", static_cast<int>(number));
  }
  if (is_application_host()) Athinapp_cfg_tinyint(name, value, number, show);
  return nullptr;
}

void *Aset_text(const char *, AHandle value, long, int show) {
  if (!value) {
    reset_runtime_texts();
    return nullptr;
  }
  const char *text = value_text(value);
  if (!text) return nullptr;
  char word[32];
  const char *after = ACScanWord(word, text, 1000, AC_SCAN_KEEP);
  if (!all_digits(word) || *after != '=') return nullptr;
  const long n = strtol(word, nullptr, 10);
  if (n < 1 || n > 36) return nullptr;
  const char *replacement = after + 1;
  const size_t length = strlen(replacement);
  if (length > static_cast<size_t>(kRuntimeTextMax)) {
    // Runtime texts are shown through message buffers of fixed size.
    eprintf("TEXT %ld: a text of %zu bytes is longer than the %d a runtime text may hold; "
            "ignored\n",
            n, length, kRuntimeTextMax);
    return nullptr;
  }
  char name[16];
  text_name(name, static_cast<int>(n));
  ACSetValueRaw(name, 0, replacement);
  if (show) {
    char number_text[8];
    snprintf(number_text, sizeof number_text, "%ld", n);
    char line[A_MESSAGE_BUFFER];
    msprintf(line, message_get(715, 0, "Set text #%1 to '%2'\n"), 2, number_text, replacement);
    eputs(line);
  }
  return nullptr;
}

void *Aset_ignore_internal_call(const char *name, AHandle value, long, int show) {
  const char *text = value_text(value);
  if (!text) return nullptr;
  char line[A_MESSAGE_BUFFER];
  msprintf(line, message_get(707, 0, "Set parameter '%1' to %2\n"), 2, name, text);
  eputs(line);
  char word[32];
  const char *p = text;
  for (;;) {
    p = ACScanWord(word, p, 31, 0);
    if (!word[0]) break;
    if (strcmp(word, ",") == 0) continue;
    CallIndexEntry *e = Acall_index_find(word);
    if (!e) {
      if (show) eprintf("Internal function %s not found\n", word);
      continue;
    }
    switch (e->kind) {
      case CALL_INDEX_STD_DIRECT:
        e->name = "";
        if (show) eprintf("Ignoring internal direct function %s\n", word);
        break;
      case CALL_INDEX_STDLIB:
        e->name = "";
        if (show) eprintf("Ignoring intrinsic function %s\n", word);
        break;
      case CALL_INDEX_LIBTABLE:
        if (show) eprintf("Not ignoring user-defined intrinsic function %s\n", word);
        break;
      default:
        if (show) eprintf("Not ignoring user-defined direct function %s\n", word);
        break;
    }
  }
  return nullptr;
}

void *Aset_lc_all(const char *, AHandle, long, int) { return nullptr; }
