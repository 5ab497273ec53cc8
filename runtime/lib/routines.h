// The library routines of this folder that the tables of stdlib.cpp bind:
// ordinary routines take (name, argc, args, cancel_state), direct routines
// plain machine words.
#pragma once

#include "cobexec/libcall.h"

#define LIB_ROUTINE(fn) int fn(const char *name, int argc, ArgumentDescriptor *args, int cancel_state)

// Whether an item type is of a numeric class (1 to 14, 23, 30 to 33, 35 to
// 39): routines that take a command line refuse those.
bool Anumeric_type(int type);
// Around a command run from a screen: the terminal's own modes and the
// colour map's colours, then screen mode again.
void Aleave_screen_for_command();
void Areturn_to_screen();

// ---- Intrinsic functions (intrinsics.cpp) ----
LIB_ROUTINE(Ai_abs);
LIB_ROUTINE(Ai_acos);
LIB_ROUTINE(Ai_annuity);
LIB_ROUTINE(Ai_asin);
LIB_ROUTINE(Ai_atan);
LIB_ROUTINE(Ai_char);
LIB_ROUTINE(Ai_cos);
LIB_ROUTINE(Ai_current_date);
LIB_ROUTINE(Ai_date_of_integer);
LIB_ROUTINE(Ai_day_of_integer);
LIB_ROUTINE(Ai_display_of);
LIB_ROUTINE(Ai_factorial);
LIB_ROUTINE(Ai_hp_current_date);
LIB_ROUTINE(Ai_hp_time_of_day);
LIB_ROUTINE(Ai_integer);
LIB_ROUTINE(Ai_integer_of_date);
LIB_ROUTINE(Ai_integer_of_day);
LIB_ROUTINE(Ai_integer_part);
LIB_ROUTINE(Ai_length);
LIB_ROUTINE(Ai_log);
LIB_ROUTINE(Ai_log10);
LIB_ROUTINE(Ai_lower_case);
LIB_ROUTINE(Ai_max);
LIB_ROUTINE(Ai_mean);
LIB_ROUTINE(Ai_median);
LIB_ROUTINE(Ai_midrange);
LIB_ROUTINE(Ai_min);
LIB_ROUTINE(Ai_mod);
LIB_ROUTINE(Ai_national_of);
LIB_ROUTINE(Ai_numval);
LIB_ROUTINE(Ai_ord);
LIB_ROUTINE(Ai_ord_max);
LIB_ROUTINE(Ai_ord_min);
LIB_ROUTINE(Ai_present_value);
LIB_ROUTINE(Ai_random);
LIB_ROUTINE(Ai_range);
LIB_ROUTINE(Ai_rem);
LIB_ROUTINE(Ai_reverse);
LIB_ROUTINE(Ai_sin);
LIB_ROUTINE(Ai_sqrt);
LIB_ROUTINE(Ai_standard_deviation);
LIB_ROUTINE(Ai_sum);
LIB_ROUTINE(Ai_tan);
LIB_ROUTINE(Ai_upper_case);
LIB_ROUTINE(Ai_variance);
LIB_ROUTINE(Ai_when_compiled);

// ---- Text, code and bit conversions (codeconv.cpp) ----
LIB_ROUTINE(c_justify);
LIB_ROUTINE(c_hex_octal);  // HEX2ASCII, ASCII2HEX, OCTAL2ASCII, ASCII2OCTAL
LIB_ROUTINE(c_tojis);
LIB_ROUTINE(c_convert);  // C$LCONVERT, C$RCONVERT
LIB_ROUTINE(c_charset);  // C$LAT1-TO-UTF8, C$UTF8-TO-LAT1, C$ANSI-TO-UTF8, C$UTF8-TO-ANSI
LIB_ROUTINE(c_codeset);  // CODESET, C$CODESET
LIB_ROUTINE(c_bits);     // CBL_AND, CBL_OR, CBL_XOR, CBL_NOT, CBL_EQ
// Direct routines: the text's address and its length passed BY VALUE.
long c_toupper(char *text, long length);
long c_tolower(char *text, long length);

// ---- I/O handler programs (redirect.cpp) ----
LIB_ROUTINE(c_redirect);

// ---- Memory blocks (memblock.cpp) ----
LIB_ROUTINE(m_alloc);
LIB_ROUTINE(m_free);
LIB_ROUTINE(m_get);
LIB_ROUTINE(m_put);
LIB_ROUTINE(m_copy);
LIB_ROUTINE(m_fill);

// ---- Length-limited strings (lstring.cpp) ----
LIB_ROUTINE(l_strnlen);
LIB_ROUTINE(l_strnlen_s);
LIB_ROUTINE(l_snprintf);
LIB_ROUTINE(l_strncat);
LIB_ROUTINE(l_strnqt);
LIB_ROUTINE(l_strnqt_s);

// ---- The SQL bridge (sqlbridge.cpp) ----
LIB_ROUTINE(c_sql_open);
LIB_ROUTINE(c_sql_close);
LIB_ROUTINE(c_sql_load);
LIB_ROUTINE(c_sql_unload);
LIB_ROUTINE(c_sql_begin);
LIB_ROUTINE(c_sql_commit);
LIB_ROUTINE(c_sql_rollback);
LIB_ROUTINE(c_sql_bind);
LIB_ROUTINE(c_sql_fetch);
LIB_ROUTINE(c_sql_exec);
LIB_ROUTINE(c_sql_clear);
LIB_ROUTINE(c_sql_schema);
// The address of the status word, for the "SQL-CODE" data entry.
void *sql_code_word(void);

// ---- Process and run unit (process.cpp) ----
LIB_ROUTINE(c_system);
LIB_ROUTINE(c_run);
LIB_ROUTINE(c_chain);
LIB_ROUTINE(c_getpid);
LIB_ROUTINE(c_lockpid);
LIB_ROUTINE(c_narg);
LIB_ROUTINE(c_paramsize);
LIB_ROUTINE(c_calledby);  // C$CALLEDBY, C$CALLERFILENAME
LIB_ROUTINE(c_myfile);
LIB_ROUTINE(c_list_calledobj);
LIB_ROUTINE(cbl_subsystem);
LIB_ROUTINE(c_config);
LIB_ROUTINE(c_asyncrun);  // C$ASYNCRUN, C$ASYNCPOLL
LIB_ROUTINE(c_java);
LIB_ROUTINE(c_morva);  // C$MORVA, C$PYTHON

// ---- Files and directories (filedir.cpp) ----
LIB_ROUTINE(c_copy);
LIB_ROUTINE(cbl_copy_file);
LIB_ROUTINE(c_delete);
LIB_ROUTINE(cbl_delete_file);
LIB_ROUTINE(c_rename);
LIB_ROUTINE(c_fileinfo);
LIB_ROUTINE(c_fullname);
LIB_ROUTINE(c_makedir);  // C$MAKEDIR, CBL_CREATE_DIR
LIB_ROUTINE(cbl_delete_dir);
LIB_ROUTINE(c_chdir);
LIB_ROUTINE(c_list_directory);
LIB_ROUTINE(c_filesys);
LIB_ROUTINE(c_resource);

// ---- Error status and diagnostics (errstatus.cpp) ----
LIB_ROUTINE(c_rerr);
LIB_ROUTINE(c_rerrname);
LIB_ROUTINE(c_getlastfileop);
LIB_ROUTINE(c_callerr);
LIB_ROUTINE(c_excepinfo);
LIB_ROUTINE(c_geterrorfile);
LIB_ROUTINE(c_seterrorfile);
LIB_ROUTINE(c_syslog);
LIB_ROUTINE(c_recover);

// ---- Registry of the display host (registry.cpp) ----
LIB_ROUTINE(c_registry);  // the 13 "REG_" and "DISPLAY_REG_" pairs

// ---- Display-host services (hostsvc.cpp) ----
LIB_ROUTINE(win_printer);
LIB_ROUTINE(win_playsound);
LIB_ROUTINE(win_help);
LIB_ROUTINE(win_version);
LIB_ROUTINE(w_status);
LIB_ROUTINE(w_progressdialog);
LIB_ROUTINE(w_menu_routine);
LIB_ROUTINE(w_url);  // W$GETURL, W$POSTURL
LIB_ROUTINE(w_browserinfo);
LIB_ROUTINE(c_keyprogress);

// ---- Sockets and the remote-access client (socket.cpp) ----
LIB_ROUTINE(c_socket);
LIB_ROUTINE(c_ping);
LIB_ROUTINE(c_disconnect);

// ---- Display-host exchanges (hostexchange.cpp) ----
LIB_ROUTINE(c_eventparam);  // C$GETEVENTPARAM, C$SETEVENTPARAM
LIB_ROUTINE(c_eventdata);   // C$GETEVENTDATA, C$SETEVENTDATA, C$GETNETEVENTDATA
LIB_ROUTINE(c_setvariant);
LIB_ROUTINE(c_getvariant);
LIB_ROUTINE(c_postmsg);

// ---- Miscellaneous routines (misc.cpp) ----
LIB_ROUTINE(c_regexp);
LIB_ROUTINE(c_sgd_crypt);
LIB_ROUTINE(c_scd_dblog);

// ---- Screen buffers (scrbuf.cpp): direct routines, addresses in ----
long cbl_read_scr_chars(long position, long chars, long length);
long cbl_read_scr_attrs(long position, long attrs, long length);
long cbl_read_scr_chattrs(long position, long chars, long attrs, long length);
long cbl_write_scr_chars(long position, long chars, long length);
long cbl_write_scr_attrs(long position, long attrs, long length);
long cbl_write_scr_chattrs(long position, long chars, long attrs, long length);
long cbl_write_scr_chars_attr(long position, long chars, long attr, long length);
long cbl_write_scr_n_char(long position, long character, long length);
long cbl_write_scr_n_attr(long position, long attr, long length);
long cbl_write_scr_n_chattr(long position, long character, long attr, long length);
long cbl_swap_scr_chattrs(long position, long chars, long attrs, long length);
long cbl_write_scr_tty(long chars, long length);
long cbl_clear_scr(long character, long attr);
long cbl_get_csr_pos(long position);
long cbl_set_csr_pos(long position);
long cbl_get_scr_size(long rows, long columns);

// ---- Window routines (winroutines.cpp) and local printing ----
LIB_ROUTINE(w_flush_routine);
LIB_ROUTINE(w_getc_routine);
LIB_ROUTINE(w_keybuf_routine);
LIB_ROUTINE(c_keymap);
LIB_ROUTINE(w_inputmode_routine);
LIB_ROUTINE(w_mouse_routine);
LIB_ROUTINE(w_bitmap_routine);
LIB_ROUTINE(w_palette_routine);
LIB_ROUTINE(w_font_routine);
LIB_ROUTINE(w_textsize);
LIB_ROUTINE(c_opensavebox);
LIB_ROUTINE(c_localprint);
