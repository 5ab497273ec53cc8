// The translation routines the grammar's actions call (translate.cpp),
// and the prepare check (prepare.cpp).
#ifndef PREPROC_INTERNAL_TRANSLATE_H
#define PREPROC_INTERNAL_TRANSLATE_H

int esql_parse();

// Token values: a stable copy of the token's text (host variables as
// host_variable_text, names as latest_name).
const char *tr_token_value(int token);
int tr_map_token(int token);
const char *tr_keep_text(const char *text);
void tr_syntax_error(const char *message);
void tr_recovered();
// Starts every precompilation afresh: statement counter, flags, WHENEVER
// actions, the host-variable tree and the cursor table.
void translate_reset();

void tr_statement_begin();
void tr_statement_end();
void tr_section_bracket();

// A name as an apostrophe literal takes it: without its double quotes, with
// its apostrophes doubled; null (reported) when longer than max.
const char *tr_quoted_name(const char *name, unsigned max, const char *what);

void tr_executable();
void tr_select_into();
void tr_cursor_kind(int kind);
void tr_declare_cursor_begin();
void tr_declare_cursor_select(const char *cursor);
void tr_declare_cursor_statement(const char *cursor, const char *statement);
void tr_declare_cursor_procedure(const char *cursor);
void tr_open(const char *cursor);
void tr_open_descriptor(const char *cursor, const char *descriptor);
void tr_close(const char *cursor);
void tr_fetch_begin();
void tr_fetch_orientation(const char *code, const char *value);
void tr_fetch_cursor(const char *cursor);
void tr_fetch_into();
void tr_refetch();
void tr_fetch_descriptor(const char *descriptor);
void tr_execute(const char *statement);
void tr_reexecute(const char *statement);
void tr_execute_descriptor(const char *statement, const char *descriptor);
void tr_execute_immediate(const char *variable);
void tr_keep_prepare_target(const char *descriptor);
void tr_prepare(const char *statement, const char *into, const char *variable);
void tr_describe(const char *statement, const char *descriptor);
void tr_call_descriptor(const char *procedure, int is_variable);
void tr_procedure_exec();
void tr_commit(int rollback);
void tr_transaction(int kind, const char *name);
void tr_connect(const char *server);
void tr_connect_reset();
void tr_connect_without_to();
void tr_connect_mode();
const char *tr_connection_name(const char *name, int is_variable);
void tr_connection_as(const char *connection);
void tr_user(const char *user, int is_variable);
void tr_password(const char *password, int is_variable);
void tr_disconnect(int kind, const char *connection);
void tr_set_connection(const char *connection);
void tr_whenever_condition(int condition);
void tr_whenever(int action, const char *target);
void tr_include(int what);

// The prepare check (prepare.cpp): null when accepted or off, else the
// message to report.
const char *prepare_check_connect(const char *dsn, const char *user, const char *password);
const char *prepare_check_statement(const char *text);
void prepare_check_disconnect();
// The driver manager's library name; the next connect loads it (tests name
// a missing one to get the inert calls).
void prepare_check_library(const char *name);

#endif
