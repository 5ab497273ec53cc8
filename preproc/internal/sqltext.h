// The output layer: generated text laid out as fixed-format COBOL on
// yyout, the per-statement buffers (save buffer, name arrays, echo list)
// and the WHENEVER actions.
#ifndef PREPROC_INTERNAL_SQLTEXT_H
#define PREPROC_INTERNAL_SQLTEXT_H

void put_cobol_char(int c);
void write_cobol_text(const char *text);
void write_cobol_literal(const char *text);
void write_call_head(const char *routine, int using_flag);
void end_output_line();
void start_statement_line(int format);
void set_output_format(int flag);
int get_output_format();
void write_copy_line(const char *text);
void end_statement_output(int keep_line);
// Resets the layout state (column 0, no open quote, last character blank).
void reset_output_state();

void begin_statement_text();
void saving_off();
void saving_on();
int saving_is_on();
void save_statement_text(const char *text);
const char *statement_text();
void drop_trailing_into();
const char *strip_host_colon(const char *name);

// Name arrays. add_name_entry adds a reference to the parameter array while
// saving is on, else to the into column array, with an empty indicator
// entry at the same index; set_indicator_entry fills the current one.
void add_name_entry(const char *name);
void set_indicator_entry(const char *name);
// Takes back the INTO column just added (a FETCH orientation's variable).
void drop_last_into_column();
int parameter_count();
int into_column_count();
const char *parameter_name(int index);
const char *into_column_name(int index);
const char *indicator_name(int index);
void mark_return_parameter();
void mark_output_parameter();
int is_return_parameter(int index);
int is_output_parameter(int index);

// The echo list: copies of the current statement's source lines.
void clear_echo_list();
// A line offered twice under the same number is kept once; at most 128.
void add_echo_line(int line_number, const char *line);
int echo_line_count();

// WHENEVER: condition 0 NOT FOUND, 1 SQLWARNING, 2 SQLERROR; action 0 GO
// TO, 1 PERFORM with its target, 2 CONTINUE (clears both).
enum { WHENEVER_GOTO = 0, WHENEVER_PERFORM = 1, WHENEVER_CONTINUE = 2 };
void set_whenever_action(int condition, int action, const char *target);
void emit_sql_checks();

// The built-in SQLCA and SQLDA record texts, each a null-ended list of
// lines in the ANSI layout.
const char *const *sqlca_lines();
const char *const *sqlda_lines();
void write_sqlca();
void write_sqlda();

#endif
