// The runtime library's tables that CALL searches (library routines and
// direct routines) and that EXTERNAL names resolve through (predefined
// data), with the routines start-up and shut-down call.
//
// A name whose routine does not exist yet stays in STDLIB with a null
// routine: the CALL name index leaves such entries out, so CALL goes on to
// look for a program of that name. The direct tables and the data tables
// hold only what exists.
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "cobexec/json.h"
#include "cobexec/xml.h"
#include "kelmo/errout.h"
#include "kelmo/memhelp.h"
#include "kelmo/statusw.h"
#include "cobexec/xfd.h" /* a4gl_where_constraint */
#include "runtime/fsi/bytestream.h"
#include "runtime/internal/command.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/services.h"
#include "runtime/json/jsonroutines.h"
#include "runtime/lib/csleep.h"
#include "runtime/lib/directio.h"
#include "runtime/lib/routines.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/screen/cgi/cgi.h"
#include "runtime/zip/zipcalls.h"
#include "runtime/internal/sortstmt.h"
#include "zakterm/font.h"
#include "zakterm/scrinit.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

#define R(name) {name, nullptr}
#define F(name, routine) {name, reinterpret_cast<void *>(routine)}
StdlibEntry STDLIB[] = {
    // Intrinsic functions.
    F("$ABS", Ai_abs), F("$ABSOLUTE-VALUE", Ai_abs), F("$ACOS", Ai_acos), F("$ANNUITY", Ai_annuity), F("$ASIN", Ai_asin), F("$ATAN", Ai_atan), F("$CHAR", Ai_char),
    F("$COS", Ai_cos), F("$CURRENT-DATE", Ai_current_date), F("$DATE-OF-INTEGER", Ai_date_of_integer), F("$DAY-OF-INTEGER", Ai_day_of_integer), F("$DISPLAY-OF", Ai_display_of),
    F("$FACTORIAL", Ai_factorial), F("$HP-CURRENT-DATE", Ai_hp_current_date), F("$HP-TIME-OF-DAY", Ai_hp_time_of_day), F("$INTEGER", Ai_integer),
    F("$INTEGER-OF-DATE", Ai_integer_of_date), F("$INTEGER-OF-DAY", Ai_integer_of_day), F("$INTEGER-PART", Ai_integer_part), F("$LENGTH", Ai_length), F("$LOG", Ai_log),
    F("$LOG10", Ai_log10), F("$LOWER-CASE", Ai_lower_case), F("$MAX", Ai_max), F("$MEAN", Ai_mean), F("$MEDIAN", Ai_median), F("$MIDRANGE", Ai_midrange), F("$MIN", Ai_min),
    F("$MOD", Ai_mod), F("$NATIONAL-OF", Ai_national_of), F("$NUMVAL", Ai_numval), F("$NUMVAL-C", Ai_numval), F("$ORD", Ai_ord), F("$ORD-MAX", Ai_ord_max),
    F("$ORD-MIN", Ai_ord_min), F("$PRESENT-VALUE", Ai_present_value), F("$RANDOM", Ai_random), F("$RANGE", Ai_range), F("$REM", Ai_rem), F("$REVERSE", Ai_reverse),
    F("$SIN", Ai_sin), F("$SQRT", Ai_sqrt), F("$STANDARD-DEVIATION", Ai_standard_deviation), F("$SUM", Ai_sum), F("$TAN", Ai_tan), F("$UPPER-CASE", Ai_upper_case),
    F("$VARIANCE", Ai_variance), F("$WHEN-COMPILED", Ai_when_compiled),
    // Text, code and bit conversions.
    F("C$JUSTIFY", c_justify), F("HEX2ASCII", c_hex_octal), F("ASCII2HEX", c_hex_octal), F("OCTAL2ASCII", c_hex_octal), F("ASCII2OCTAL", c_hex_octal), F("C$TOJIS", c_tojis),
    F("C$LCONVERT", c_convert), F("C$RCONVERT", c_convert), F("C$LAT1-TO-UTF8", c_charset), F("C$UTF8-TO-LAT1", c_charset), F("C$ANSI-TO-UTF8", c_charset),
    F("C$UTF8-TO-ANSI", c_charset), F("CODESET", c_codeset), F("C$CODESET", c_codeset), F("CBL_AND", c_bits), F("CBL_OR", c_bits), F("CBL_XOR", c_bits),
    F("CBL_NOT", c_bits), F("CBL_EQ", c_bits),
    // Registry.
    F("REG_OPEN_KEY", c_registry), F("DISPLAY_REG_OPEN_KEY", c_registry), F("REG_CLOSE_KEY", c_registry), F("DISPLAY_REG_CLOSE_KEY", c_registry),
    F("REG_CREATE_KEY", c_registry), F("DISPLAY_REG_CREATE_KEY", c_registry), F("REG_DELETE_KEY", c_registry), F("DISPLAY_REG_DELETE_KEY", c_registry),
    F("REG_ENUM_KEY", c_registry), F("DISPLAY_REG_ENUM_KEY", c_registry), F("REG_QUERY_VALUE", c_registry), F("DISPLAY_REG_QUERY_VALUE", c_registry),
    F("REG_SET_VALUE", c_registry), F("DISPLAY_REG_SET_VALUE", c_registry), F("REG_OPEN_KEY_EX", c_registry), F("DISPLAY_REG_OPEN_KEY_EX", c_registry),
    F("REG_CREATE_KEY_EX", c_registry), F("DISPLAY_REG_CREATE_KEY_EX", c_registry), F("REG_DELETE_VALUE", c_registry),
    F("DISPLAY_REG_DELETE_VALUE", c_registry), F("REG_ENUM_VALUE", c_registry), F("DISPLAY_REG_ENUM_VALUE", c_registry),
    F("REG_QUERY_VALUE_EX", c_registry), F("DISPLAY_REG_QUERY_VALUE_EX", c_registry), F("REG_SET_VALUE_EX", c_registry),
    F("DISPLAY_REG_SET_VALUE_EX", c_registry),
    // Process and run unit.
    F("C$CHAIN", c_chain), F("C$NARG", c_narg), {"C$SLEEP", reinterpret_cast<void *>(Acsleep)}, F("C$CALLEDBY", c_calledby), F("C$CALLERFILENAME", c_calledby), F("C$MYFILE", c_myfile),
    F("C$RUN", c_run), F("C$JAVA", c_java), F("C$SYSTEM", c_system), F("C$MORVA", c_morva), F("C$PARAMSIZE", c_paramsize),
    {"CBL_ERROR_PROC", reinterpret_cast<void *>(Alib_cbl_error_proc)},
    {"CBL_EXIT_PROC", reinterpret_cast<void *>(Alib_cbl_exit_proc)},
    {"CBL_GET_EXIT_INFO", reinterpret_cast<void *>(Alib_cbl_get_exit_info)}, F("C$ASYNCRUN", c_asyncrun), F("C$ASYNCPOLL", c_asyncrun), F("C$GETPID", c_getpid),
    F("C$LOCKPID", c_lockpid), F("C$REDIRECT", c_redirect), F("C$LIST-CALLEDOBJ", c_list_calledobj), F("C$CONFIG", c_config),
    {"C$EXITINFO", reinterpret_cast<void *>(Alib_c_exitinfo)},
    F("CBL_SUBSYSTEM", cbl_subsystem),
    // Files and directories, direct file I/O.
    F("C$CHDIR", c_chdir), F("RENAME", c_rename), F("C$COPY", c_copy), F("C$DELETE", c_delete), F("C$FILEINFO", c_fileinfo), F("C$FULLNAME", c_fullname),
    F("C$MAKEDIR", c_makedir), F("CBL_CREATE_DIR", c_makedir), F("CBL_COPY_FILE", cbl_copy_file), F("CBL_DELETE_FILE", cbl_delete_file), F("CBL_DELETE_DIR", cbl_delete_dir),
    F("C$LIST-DIRECTORY", c_list_directory), F("C$FILESYS", c_filesys), F("C$RESOURCE", c_resource), F("I$IO", lib_i_io), F("S$IO", lib_s_io), F("R$IO", lib_r_io),
    // Sockets, network and events.
    F("C$SOCKET", c_socket), F("C$PING", c_ping), F("C$DISCONNECT", c_disconnect), F("C$POSTMSG", c_postmsg), F("C$GETEVENTDATA", c_eventdata),
    F("C$SETEVENTDATA", c_eventdata), F("C$GETNETEVENTDATA", c_eventdata), F("C$GETEVENTPARAM", c_eventparam), F("C$SETEVENTPARAM", c_eventparam),
    F("C$GETVARIANT", c_getvariant), F("C$SETVARIANT", c_setvariant),
    // Windows and controls.
    F("W$FLUSH", w_flush_routine), F("W$GETC", w_getc_routine), F("W$KEYBUF", w_keybuf_routine), F("W$MOUSE", w_mouse_routine),
    F("W$MENU", w_menu_routine), F("W$BITMAP", w_bitmap_routine), F("W$PALETTE", w_palette_routine), F("W$TEXTSIZE", w_textsize),
    F("W$FONT", w_font_routine), F("W$INPUTMODE", w_inputmode_routine), F("W$PROGRESSDIALOG", w_progressdialog), F("W$NG-COMPONENT", w_ng_component),
    F("C$OPENSAVEBOX", c_opensavebox), F("C$KEYMAP", c_keymap),
    // Printing, help and display-host services.
    F("C$LOCALPRINT", c_localprint), F("WIN$PRINTER", win_printer), F("WIN$PLAYSOUND", win_playsound), F("WIN$VERSION", win_version), F("$WINHELP", win_help),
    F("W$STATUS", w_status), F("W$GETURL", w_url), F("W$POSTURL", w_url), F("W$BROWSERINFO", w_browserinfo), F("C$GETCGI", c_getcgi), F("C$KEYPROGRESS", c_keyprogress),
    // Miscellaneous, XFD descriptions, error status, memory blocks.
    F("C$REGEXP", c_regexp), F("C$SCD-DBLOG", c_scd_dblog), F("C$SGD-CRYPT", c_sgd_crypt), F("L$JSMN", l_jsmn), F("C$PARSEXFD", c_parsexfd), F("C$RERR", c_rerr),
    F("C$RERRNAME", c_rerrname), F("C$CALLERR", c_callerr), F("C$EXCEPINFO", c_excepinfo), F("C$GETERRORFILE", c_geterrorfile), F("C$SETERRORFILE", c_seterrorfile),
    F("C$SYSLOG", c_syslog), F("C$RECOVER", c_recover), F("C$GETLASTFILEOP", c_getlastfileop), F("M$ALLOC", m_alloc), F("M$FREE", m_free), F("M$GET", m_get),
    F("M$PUT", m_put), F("M$COPY", m_copy), F("M$FILL", m_fill),
    // XML, JSON, the SQL bridge, length-limited strings, zip archives.
    F("$PARSEXML", c_parse_xml), F("$GENXML", c_gen_xml), F("C$XML", c_read_xml), F("$PARSEJSON", c_parse_json), F("$GENJSON", c_gen_json), F("$SQLOPEN", c_sql_open),
    F("$SQLCLOSE", c_sql_close), F("$SQLLOAD", c_sql_load), F("$SQLUNLOAD", c_sql_unload), F("$SQLBEGIN", c_sql_begin),
    F("$SQLCOMMIT", c_sql_commit), F("$SQLROLLBACK", c_sql_rollback), F("$SQLBIND", c_sql_bind), F("$SQLFETCH", c_sql_fetch),
    F("$SQLEXEC", c_sql_exec), F("$SQLCLEAR", c_sql_clear), F("$SQLSCHEMA", c_sql_schema), F("L$STRNLEN", l_strnlen),
    F("L$STRNLEN_S", l_strnlen_s), F("L$SNPRINTF", l_snprintf), F("L$STRNCAT", l_strncat), F("L$STRNQT", l_strnqt), F("L$STRNQT_S", l_strnqt_s), F("C$ZIP", c_zip),
    F("C$UNZIP", c_unzip),
    // Routines of other subsystems.
    F("C$PYTHON", c_morva), F("$SORTTABLE", c_sort_table), F("C$SERVER-EXTENSION", Ac_server_extension), F("KEISEN", Akeisen), F("KEISEN1", Akeisen1),
    F("KEISEN2", Akeisen2), F("KEISEN-SELECT", Akeisen_select), F("SYSID", Akeisen_sysid),
    {nullptr, nullptr}};
#undef R
#undef F
#define D(name, routine, kind) {name, reinterpret_cast<void *>(routine), kind}
DirectEntry STDDIRECT[] = {
    D("WGETCHAR", Wgetchar, 0),
    D("W$FORGET", w_forget, 6),
    D("W$MESSAGEBOX", w_message_box, 0),
    D("C$TOLOWER", c_tolower, 6),
    D("C$TOUPPER", c_toupper, 6),
    D("C$MEMCPY", A_moveleft, 6),
    // Byte-stream files (runtime/fsi/bytestream.cpp).
    D("CBL_CREATE_FILE", cbl_create_file, 0),
    D("CBL_OPEN_FILE", cbl_open_file, 0),
    D("CBL_READ_FILE", cbl_read_file, 0),
    D("CBL_WRITE_FILE", cbl_write_file, 0),
    D("CBL_CLOSE_FILE", cbl_close_file, 0),
    D("CBL_FLUSH_FILE", cbl_flush_file, 0),
    D("CBL_GET_RECORD_LOCK", cbl_get_rec_lock, 0),
    D("CBL_FREE_RECORD_LOCK", cbl_free_rec_lock, 0),
    D("CBL_TEST_RECORD_LOCK", cbl_test_rec_lock, 0),
    // Screen buffers (scrbuf.cpp).
    D("CBL_CLEAR_SCR", cbl_clear_scr, 0),
    D("CBL_GET_CSR_POS", cbl_get_csr_pos, 0),
    D("CBL_GET_SCR_SIZE", cbl_get_scr_size, 0),
    D("CBL_READ_SCR_ATTRS", cbl_read_scr_attrs, 0),
    D("CBL_READ_SCR_CHARS", cbl_read_scr_chars, 0),
    D("CBL_READ_SCR_CHATTRS", cbl_read_scr_chattrs, 0),
    D("CBL_SET_CSR_POS", cbl_set_csr_pos, 0),
    D("CBL_SWAP_SCR_CHATTRS", cbl_swap_scr_chattrs, 0),
    D("CBL_WRITE_SCR_ATTRS", cbl_write_scr_attrs, 0),
    D("CBL_WRITE_SCR_CHARS", cbl_write_scr_chars, 0),
    D("CBL_WRITE_SCR_CHARS_ATTR", cbl_write_scr_chars_attr, 0),
    D("CBL_WRITE_SCR_CHATTRS", cbl_write_scr_chattrs, 0),
    D("CBL_WRITE_SCR_N_ATTR", cbl_write_scr_n_attr, 0),
    D("CBL_WRITE_SCR_N_CHAR", cbl_write_scr_n_char, 0),
    D("CBL_WRITE_SCR_N_CHATTR", cbl_write_scr_n_chattr, 0),
    D("CBL_WRITE_SCR_TTY", cbl_write_scr_tty, 0),
    {nullptr, nullptr, 0}};
#undef D

// ---- Predefined EXTERNAL data ----
namespace {
int64_t g_exception_object;
int32_t g_zak_socket;
int32_t g_hp_cc;
char g_transaction_status[2] = {'0', '0'};
// Without a remote-access client: eight spaces.
char g_client_password[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

void *f_errmsg() { return Astdlib_f_errmsg(); }
void *f_errno() { return Astdlib_f_errno(); }
void *f_int_errno() { return Astdlib_f_int_errno(); }
void *f_int2_errno() { return Astdlib_f_int2_errno(); }
void *f_log_errno() { return Astdlib_f_log_errno(); }
void *f_no_lock() { return Astdlib_f_no_lock(); }
void *f_upgrade_rlock() { return Astdlib_f_upgrade_rlock(); }
void *return_code() { return Astdlib_return_code(); }
// With the client bound, its password buffer (65 bytes and a guard byte).
void *client_password() {
  if (AClPasswordFunc) {
    if (char *buffer = AClPasswordFunc()) return buffer;
  }
  return g_client_password;
}
// The screen manager's words: the spooler's device context, the colour
// table in use and the default one.
void *spooler_dc() { return Aui_w_hZakSpoolerDC(); }
// The member holds the table's address: the item is the 256 bytes it
// points to (the default table while none is set).
void *color_table() {
  unsigned char *table = *Aui_w_clr_tbl();
  return table ? table : Aui_w_default_tbl();
}
void *default_color_table() { return Aui_w_default_tbl(); }
void *xml_code() { return Axmlparse_get_xml_code(); }
void *xml_event() { return Axmlparse_get_xml_event(); }
void *xml_text_len() { return Axmlparse_get_xml_text_len(); }
}  // namespace

StdDataEntry STDDATA[] = {
    {"A4GL-WHERE-CONSTRAINT", a4gl_where_constraint}, {"EXCEPTION-OBJECT", &g_exception_object},
    {"H-ZAK-SOCKET", &g_zak_socket},         {"HP$CC", &g_hp_cc},
    {"SORT-RETURN", &Asort_return},         {"TRANSACTION-STATUS", g_transaction_status},
    {nullptr, nullptr}};
// The accessors of the screen manager, XML, JSON and the SQL bridge answer
// with words of this file until those exist; the order is the names' byte
// order.
StdData2Entry STDDATA2[] = {{"F-ERRMSG", f_errmsg},
                            {"F-ERRNO", f_errno},
                            {"F-INT-ERRNO", f_int_errno},
                            {"F-INT2-ERRNO", f_int2_errno},
                            {"F-LOG-ERRNO", f_log_errno},
                            {"F-NO-LOCK", f_no_lock},
                            {"F-UPGRADE-RLOCK", f_upgrade_rlock},
                            {"H-ZAK-SPOOLER-DC", spooler_dc},
                            {"JSON-CODE", []() -> void * { return Ajson_get_code(); }},
                            {"RETURN-CODE", return_code},
                            {"SQL-CODE", sql_code_word},
                            {"W-COLOR-TABLE", color_table},
                            {"W-DEFAULT-COLOR-TABLE", default_color_table},
                            {"XML-CODE", xml_code},
                            {"XML-EVENT", xml_event},
                            {"XML-TEXT-LEN$", xml_text_len},
                            {"ZAK-CLIENT-PASSWORD", client_password},
                            {nullptr, nullptr}};

namespace {

// The size of the area behind each standard item, which bounds the item a
// program may declare over it. The client's password field is 65 bytes and
// its guard byte; without a client the runtime's own field is 8 bytes.
constexpr uint32_t kClientPasswordField = 66;
struct AreaSize {
  const char *name;
  uint32_t size;
};
const AreaSize kAreaSizes[] = {
    {"A4GL-WHERE-CONSTRAINT", sizeof a4gl_where_constraint},
    {"EXCEPTION-OBJECT", sizeof g_exception_object},
    {"H-ZAK-SOCKET", sizeof g_zak_socket},
    {"HP$CC", sizeof g_hp_cc},
    {"SORT-RETURN", sizeof Asort_return},
    {"TRANSACTION-STATUS", sizeof g_transaction_status},
    {"F-ERRMSG", sizeof(char *)},
    {"F-ERRNO", sizeof(short)},
    {"F-INT-ERRNO", sizeof(long)},
    {"F-INT2-ERRNO", sizeof(long)},
    {"F-LOG-ERRNO", sizeof(short)},
    {"F-NO-LOCK", sizeof(short)},
    {"F-UPGRADE-RLOCK", sizeof(short)},
    {"H-ZAK-SPOOLER-DC", sizeof(int32_t)},
    {"JSON-CODE", sizeof(int32_t)},
    {"RETURN-CODE", sizeof(int64_t)},
    {"SQL-CODE", sizeof(int32_t)},
    {"W-COLOR-TABLE", 256},
    {"W-DEFAULT-COLOR-TABLE", 256},
    {"XML-CODE", sizeof(int32_t)},
    {"XML-EVENT", XML_EVENT_SIZE + 1},  // the event's characters and the zero byte after them
    {"XML-TEXT-LEN$", sizeof(uint64_t)},
};

uint32_t area_size(const char *name, const void *address) {
  if (strcmp(name, "ZAK-CLIENT-PASSWORD") == 0)
    return address == g_client_password ? sizeof g_client_password : kClientPasswordField;
  for (const AreaSize &a : kAreaSizes)
    if (strcmp(a.name, name) == 0) return a.size;
  return 0;
}

}  // namespace

void *Astd_data_item(const char *name, uint32_t *size) {
  *size = 0;
  if (!name) return nullptr;
  for (const StdDataEntry *e = EXTDATA; e->name; ++e) {
    const int c = strcmp(e->name, name);
    if (c == 0) return e->address;  // the embedding application's: its size unknown
    if (c > 0) break;
  }
  if (strcmp(name, "ERRNO") == 0) {
    *size = sizeof errno;
    return &errno;
  }
  void *address = nullptr;
  for (const StdDataEntry *e = STDDATA; e->name && !address; ++e) {
    const int c = strcmp(e->name, name);
    if (c == 0) address = e->address;
    if (c > 0) break;
  }
  for (const StdData2Entry *e = STDDATA2; e->name && !address; ++e) {
    const int c = strcmp(e->name, name);
    if (c == 0) address = e->accessor();
    if (c > 0) break;
  }
  if (address) *size = area_size(name, address);
  return address;
}

void *Astd_data_address(const char *name) {
  uint32_t size;
  return Astd_data_item(name, &size);
}

