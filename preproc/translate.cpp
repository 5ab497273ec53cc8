// Statement translation: what each accepted EXEC SQL statement writes.
// Every block becomes one COBOL statement, as a rule an inline PERFORM
// that calls "SQL$START" and then the SQL routines in order, each call
// followed by the WHENEVER checks.
#include "preproc/internal/translate.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>

#include "kelmo/message.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/sqltext.h"
#include "preproc/internal/symbol.h"
#include "preproc/internal/tokens.h"

namespace {

std::deque<std::string> token_texts;
int statement_counter = 0;
int keep_line = 0;
int cursor_kind = 0;
int procedure_cursor = 0;
int fetch_pending = 0;
int whenever_condition = 0;
std::string fetch_call;
std::string fetch_cursor;
std::string connection_text;
std::string user_text, password_text;
int has_user = 0;

const char *kMssqlOnly = "MSSQL syntax found in non-MSSQL mode";

std::string take_id(const char *format) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, statement_counter++);
  return buffer;
}

void text(const std::string &s) { write_cobol_text(s.c_str()); }
void call(const char *routine) { write_call_head(routine, 1); }
void call_plain(const char *routine) { write_call_head(routine, 0); }
void end_call() { write_cobol_text(" END-CALL "); }
void start() { write_cobol_text("PERFORM CALL \"SQL$START\" END-CALL "); }
void checks() { emit_sql_checks(); }

void report1(int number, const char *fallback, const char *arg) {
  char m[1024];
  esql_format1(m, sizeof m, message_get(number, 0, fallback), arg ? arg : "");
  report_error_with_status(2, m);
}

void test(const std::string &statement) {
  if (const char *m = prepare_check_statement(statement.c_str())) report_error_with_status(1, m);
}

void continue_in_procedure() {
  if (in_procedure_division) write_cobol_text("CONTINUE");
}

// One bind call per argument text of each reference: parameters (or INTO
// columns), with or without their indicators. prefix is the statement id
// or the quoted statement name the format puts first.
enum BindKind { PARAMETERS, INTO_COLUMNS };
void bind_loop(BindKind kind, bool indicators, const char *routine, const char *format,
               const std::string &prefix) {
  int n = kind == PARAMETERS ? parameter_count() : into_column_count();
  int k = 1;
  for (int i = 0; i < n; ++i) {
    const char *name = kind == PARAMETERS ? parameter_name(i) : into_column_name(i);
    if (!name) continue;
    Expansion *e = begin_expansion(name, indicators ? indicator_name(i) : nullptr);
    const char *t = next_expansion(e);
    if (!t) report1(1734, "The host variable %s is not declared", name);
    for (; t; t = next_expansion(e)) {
      call(routine);
      char buffer[1200];
      std::snprintf(buffer, sizeof buffer, format, prefix.c_str(), k++, t);
      text(buffer);
      end_call();
      checks();
    }
    end_expansion(e);
  }
}

// Binds of saved parameters (an OPEN of a cursor on a SELECT or a
// procedure, or a procedure EXEC): the return value is number 0, the others
// count from 1; output parameters are marked.
struct ParamSource {
  virtual ~ParamSource() = default;
  virtual int count() = 0;
  virtual const char *name(int i) = 0;
  virtual const char *indicator(int i) = 0;
  virtual int is_return(int i) = 0;
  virtual int is_output(int i) = 0;
};

void bind_numbered(ParamSource &src, const char *format, const std::string &prefix) {
  int k = 1;
  for (int i = 0; i < src.count(); ++i) {
    const char *name = src.name(i);
    if (!name) continue;
    Expansion *e = begin_expansion(name, src.indicator(i));
    const char *t = next_expansion(e);
    if (!t) report1(1734, "The host variable %s is not declared", name);
    for (; t; t = next_expansion(e)) {
      call("SQL$BINDPARAMETER");
      char buffer[1200];
      std::snprintf(buffer, sizeof buffer, format, prefix.c_str(), src.is_return(i) ? 0 : k++, t);
      text(buffer);
      if (src.is_output(i)) text("NULL 'OUTPUT' ");
      text("END-CALL ");
      checks();
    }
    end_expansion(e);
  }
}

struct StatementParams : ParamSource {
  bool with_indicators;
  explicit StatementParams(bool ind) : with_indicators(ind) {}
  int count() override { return parameter_count(); }
  const char *name(int i) override { return parameter_name(i); }
  const char *indicator(int i) override { return with_indicators ? indicator_name(i) : nullptr; }
  int is_return(int i) override { return is_return_parameter(i); }
  int is_output(int i) override { return is_output_parameter(i); }
};

struct CursorParams : ParamSource {
  const char *cursor;
  explicit CursorParams(const char *c) : cursor(c) {}
  int count() override { return cursor_param_count(cursor); }
  const char *name(int i) override { return cursor_param_name(cursor, i); }
  const char *indicator(int i) override { return cursor_param_indicator(cursor, i); }
  int is_return(int i) override { return cursor_param_is_return(cursor, i); }
  int is_output(int i) override { return cursor_param_is_output(cursor, i); }
};

std::string quoted(const char *name) { return std::string("'") + (name ? name : "") + "'"; }

// The statement text of a cursor: what followed FOR.
std::string cursor_statement_text() {
  std::string t = statement_text();
  if (t.size() >= 4 && strncasecmp(t.c_str(), "FOR ", 4) == 0) t.erase(0, 4);
  return t;
}

void store_cursor(const char *cursor, const std::string &statement_name) {
  int n = parameter_count();
  add_cursor(cursor, cursor_statement_text().c_str(), statement_name.c_str());
  set_cursor_param_count(cursor, n);
  for (int i = 0; i < n; ++i) {
    set_cursor_param(cursor, i, parameter_name(i), is_return_parameter(i), is_output_parameter(i));
    set_cursor_param_indicator(cursor, i, indicator_name(i));
  }
}

}  // namespace

void translate_reset() {
  token_texts.clear();
  statement_counter = 0;
  keep_line = 0;
  cursor_kind = 0;
  procedure_cursor = 0;
  fetch_pending = 0;
  for (int c = 0; c < 3; ++c) set_whenever_action(c, WHENEVER_CONTINUE, nullptr);
  symbol_reset();
}

const char *tr_keep_text(const char *s) {
  token_texts.emplace_back(s ? s : "");
  return token_texts.back().c_str();
}

int tr_map_token(int token) {
  // Under the DB2 words the FETCH orientations are names; right after
  // FETCH they are the orientation all the same.
  if (fetch_pending && token == IDENTIFIER) {
    static const struct {
      const char *word;
      int token;
    } kWords[] = {{"NEXT", KW_NEXT},   {"AFTER", KW_AFTER},       {"PRIOR", KW_PRIOR},
                  {"BEFORE", KW_BEFORE}, {"PREVIOUS", KW_PREVIOUS}, {"FIRST", KW_FIRST},
                  {"LAST", KW_LAST},   {"ABSOLUTE", KW_ABSOLUTE}, {"RELATIVE", KW_RELATIVE}};
    for (const auto &w : kWords)
      if (strcasecmp(esql_token_text, w.word) == 0) token = w.token;
  }
  fetch_pending = token == KW_FETCH || token == KW_TSH_REFETCH;
  return token;
}

const char *tr_token_value(int token) {
  switch (token) {
  case HOST_VARIABLE: return tr_keep_text(host_variable_text);
  case STRING_LITERAL: return tr_keep_text(latest_string);
  default: return tr_keep_text(esql_token_text);
  }
}

void tr_syntax_error(const char *message) {
  if (std::strstr(message, "exhausted")) report_error_with_status(2, "parser stack overflow");
  else report_error("parse error");
}

void tr_recovered() { end_statement_output(keep_line); }

void tr_statement_begin() {
  start_statement_line(get_output_format());
  keep_line = 0;
}
void tr_statement_end() { end_statement_output(keep_line); }
void tr_section_bracket() {
  start_statement_line(get_output_format());
  end_statement_output(0);
}

const char *tr_quoted_name(const char *name, unsigned max, const char *what) {
  std::string n = name;
  if (n.size() >= 2 && n.front() == '"' && n.back() == '"') {
    std::string inner;
    for (std::size_t i = 1; i + 1 < n.size(); ++i) {
      if (n[i] == '"' && n[i + 1] == '"') ++i;
      if (n[i] == '\'') inner += '\'';
      inner += n[i];
    }
    n = inner;
  }
  if (n.size() > max) {
    std::string m = std::string("The ") + what + " " + name + " is too long";
    report_error_with_status(2, m.c_str());
    return nullptr;
  }
  return tr_keep_text(n.c_str());
}

// Opens the statement's PERFORM block and prepares its text under a new
// statement id, which it returns for the calls that follow.
std::string prepare_statement() {
  std::string t = statement_text();
  std::string s = take_id(" 'SQLISTM%.04d' ");
  start();
  call("SQL$PREPARE");
  test(t);
  text(s);
  write_cobol_literal(t.c_str());
  end_call();
  checks();
  return s;
}

void tr_executable() {
  std::string s = prepare_statement();
  bind_loop(PARAMETERS, true, "SQL$BINDPARAMETER", "%s%d %s ", s);
  call("SQL$EXECUTE");
  text(s);
  end_call();
  checks();
  call("SQL$UNPREPARE");
  text(s);
  end_call();
  text("END-PERFORM");
}

void tr_select_into() {
  std::string s = prepare_statement();
  bind_loop(INTO_COLUMNS, true, "SQL$BINDCOLUMN", "%s%d %s ", s);
  bind_loop(PARAMETERS, false, "SQL$BINDPARAMETER", "%s%d %s ", s);
  std::string c = take_id(" 'SQLICUR%.04d'");
  text("CALL \"SQL$CURSOR\" USING");
  text(c);
  text(s);
  checks();
  text("CALL \"SQL$OPEN\" USING");
  text(c);
  checks();
  text("CALL \"SQL$FETCH\" USING 1 0");
  text(c);
  checks();
  text("CALL \"SQL$CLOSE\" USING");
  text(c);
  checks();
  call("SQL$UNPREPARE");
  text(s);
  end_call();
  text("END-PERFORM");
}

void tr_cursor_kind(int kind) { cursor_kind = kind; }

void tr_declare_cursor_begin() {
  begin_statement_text();
  procedure_cursor = 0;
  // Each DECLARE starts as a default cursor; its own FOR clause decides.
  cursor_kind = 0;
}

void tr_declare_cursor_select(const char *cursor) {
  if (cursor) {
    const char *kind = cursor_kind == 1 ? "SQLCSTMRO" : cursor_kind == 2 ? "SQLCSTMUP" : "SQLCSTMDF";
    if (cursor_text(cursor)) report1(1736, "The cursor name %s is declared more than once", cursor);
    else store_cursor(cursor, std::string(kind) + cursor);
  }
  continue_in_procedure();
}

void tr_declare_cursor_statement(const char *cursor, const char *statement) {
  if (cursor && statement) add_cursor(cursor, "#", statement);
  continue_in_procedure();
}

void tr_declare_cursor_procedure(const char *cursor) {
  if (key_mode != 2) {
    report_error_with_status(2, kMssqlOnly);
  } else if (cursor) {
    procedure_cursor = 1;
    if (cursor_text(cursor)) {
      report1(1736, "The cursor name %s is declared more than once", cursor);
    } else {
      saving_off();
      store_cursor(cursor, std::string("SQLSPSTM") + cursor);
    }
  }
  continue_in_procedure();
}

void tr_open(const char *cursor) {
  if (!cursor) return;
  const char *q = cursor_statement_name(cursor);
  const char *t = cursor_text(cursor);
  if (!t || !*t || !q || !*q) {
    report1(1738, "The cursor name %s is used but not declared", cursor);
    start();
  } else {
    start();
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "'%s' '%s' ", cursor, q);
    if (std::strcmp(t, "#") != 0) {
      std::string statement = t;
      call("SQL$PREPARE");
      test(statement);
      text("'");
      text(q);
      text("', ");
      write_cobol_literal(statement.c_str());
      if (procedure_cursor) text(", NULL, 'SPCURSOR'");
      end_call();
      checks();
      call("SQL$CURSOR");
      text(buffer);
      end_call();
      checks();
      CursorParams params(cursor);
      bind_numbered(params, "'%s' %d %s ", q);
    } else {
      StatementParams params(false);
      bind_numbered(params, "'%s' %d %s ", q);
      call("SQL$CURSOR");
      text(buffer);
      end_call();
      checks();
    }
  }
  call("SQL$OPEN");
  write_cobol_literal(cursor);
  end_call();
  checks();
  text("END-PERFORM");
}

void tr_open_descriptor(const char *cursor, const char *descriptor) {
  if (!cursor) return;
  const char *q = cursor_statement_name(cursor);
  const char *t = cursor_text(cursor);
  if (t && *t) {
    start();
    if (std::strcmp(t, "#") == 0) {
      char buffer[600];
      call("SQL$BINDPARAMUSING");
      std::snprintf(buffer, sizeof buffer, "'%s' %s ", q, strip_host_colon(descriptor));
      text(buffer);
      end_call();
      call("SQL$CURSOR");
      std::snprintf(buffer, sizeof buffer, "'%s' '%s' ", cursor, q);
      text(buffer);
      end_call();
      checks();
    } else {
      report_error_with_status(2, message_get(1735, 0, "Descriptors can not be used with static statements"));
    }
  } else {
    report1(1738, "The cursor name %s is used but not declared", cursor);
    start();
    report_error_with_status(2, message_get(1735, 0, "Descriptors can not be used with static statements"));
  }
  call("SQL$OPEN");
  write_cobol_literal(cursor);
  end_call();
  checks();
  text("END-PERFORM");
}

void tr_close(const char *cursor) {
  if (!cursor) return;
  start();
  call("SQL$CLOSE");
  write_cobol_literal(cursor);
  end_call();
  checks();
  const char *t = cursor_text(cursor);
  if (!t) {
    report1(1737, "The cursor name %s is not declared", cursor);
  } else if (std::strcmp(t, "#") != 0) {
    text("CALL \"SQL$UNPREPARE\" USING '");
    text(cursor_statement_name(cursor));
    text("' END-CALL ");
  }
  text(" END-PERFORM");
}

void tr_fetch_begin() {
  fetch_call = "CALL \"SQL$FETCH\" USING ";
  fetch_cursor.clear();
}

void tr_fetch_orientation(const char *code, const char *value) {
  fetch_call += code;
  fetch_call += value;
}

void tr_fetch_cursor(const char *cursor) {
  fetch_cursor = cursor ? cursor : "";
  fetch_call += " '" + fetch_cursor + "'" + " END-CALL ";
}

void tr_fetch_into() {
  start();
  const char *q = cursor_statement_name(fetch_cursor.c_str());
  bind_loop(INTO_COLUMNS, true, "SQL$BINDCOLUMN", "'%s' %d %s ", q ? q : "");
  text(fetch_call);
  checks();
  text("END-PERFORM");
}

void tr_refetch() {
  start();
  text(fetch_call);
  checks();
  text("END-PERFORM");
}

void tr_fetch_descriptor(const char *descriptor) {
  start();
  const char *t = cursor_text(fetch_cursor.c_str());
  const char *q = cursor_statement_name(fetch_cursor.c_str());
  if (t && std::strcmp(t, "#") == 0 && q) {
    char buffer[600];
    call("SQL$BINDCOLUSING");
    std::snprintf(buffer, sizeof buffer, "'%s' %s ", q, strip_host_colon(descriptor));
    text(buffer);
    end_call();
    text(fetch_call);
    checks();
  } else {
    report_error_with_status(2, message_get(1735, 0, "Descriptors can not be used with static statements"));
  }
  text("END-PERFORM");
}

void tr_execute(const char *statement) {
  if (!statement) return;
  start();
  bind_loop(PARAMETERS, true, "SQL$BINDPARAMETER", "'%s' %d %s ", statement);
  call("SQL$EXECUTE");
  text(quoted(statement));
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_reexecute(const char *statement) {
  if (!statement) return;
  start();
  call("SQL$EXECUTE");
  text(quoted(statement));
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_execute_descriptor(const char *statement, const char *descriptor) {
  if (!statement) return;
  start();
  call("SQL$BINDPARAMUSING");
  text(quoted(statement) + " " + strip_host_colon(descriptor) + " ");
  end_call();
  checks();
  call("SQL$EXECUTE");
  text(quoted(statement));
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_execute_immediate(const char *variable) {
  std::string s = take_id(" 'SQLISTM%.04d' ");
  start();
  call("SQL$PREPARE");
  text(s);
  text(strip_host_colon(variable));
  end_call();
  checks();
  call("SQL$EXECUTE");
  text(s);
  end_call();
  call("SQL$UNPREPARE");
  text(s);
  end_call();
  text(" END-PERFORM");
}

namespace {
std::string prepare_target;
}

void tr_keep_prepare_target(const char *descriptor) {
  prepare_target.clear();
  if (std::strlen(descriptor) > 63) {
    report_error_with_status(2, "The PREPARE INTO variable is too long");
    return;
  }
  prepare_target = descriptor;
}

void tr_prepare(const char *statement, const char *into, const char *variable) {
  if (!statement) return;
  start();
  call("SQL$PREPARE");
  text(quoted(statement) + " ");
  text(strip_host_colon(variable));
  if (into && !prepare_target.empty()) text(std::string(" ") + strip_host_colon(prepare_target.c_str()));
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_describe(const char *statement, const char *descriptor) {
  if (!statement) return;
  start();
  call("SQL$DESCRIBE");
  text(quoted(statement) + " ");
  text(strip_host_colon(descriptor));
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_call_descriptor(const char *procedure, int is_variable) {
  if (!procedure) return;
  start();
  call("SQL$CALLUSING");
  char buffer[600];
  const char *p0 = parameter_name(0), *p1 = parameter_name(1);
  if (is_variable)
    std::snprintf(buffer, sizeof buffer, "%s %s ", p0 ? p0 : "", p1 ? p1 : "");
  else
    std::snprintf(buffer, sizeof buffer, "'%s' %s ", procedure, p0 ? p0 : "");
  text(buffer);
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_procedure_exec() {
  if (key_mode != 2) {
    report_error_with_status(2, kMssqlOnly);
    return;
  }
  std::string t = statement_text();
  std::string s = take_id("'SQLSPSTM%.04d' ");
  start();
  call("SQL$PREPARE");
  test(t);
  text(s);
  write_cobol_literal(t.c_str());
  text(", NULL, 'SPCURSOR' END-CALL ");
  checks();
  StatementParams params(true);
  bind_numbered(params, "%s%d %s ", s);
  call("SQL$EXECUTE");
  text(s);
  text("END-CALL ");
  call("SQL$UNPREPARE");
  text(s);
  text("END-CALL END-PERFORM");
}

void tr_commit(int rollback) {
  start();
  call_plain(rollback ? "SQL$ROLLBACK" : "SQL$COMMIT");
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_transaction(int kind, const char *name) {
  std::string s = take_id(" 'SQLISTM%.04d' ");
  if (key_mode != 2) {
    report_error_with_status(2, kMssqlOnly);
    return;
  }
  static const char *const kVerbs[3][2] = {{"begin transaction", "save transaction "},
                                           {"commit transaction", "commit transaction "},
                                           {"rollback transaction", "rollback transaction "}};
  start();
  call("SQL$PREPARE");
  text(s);
  if (name) text(std::string("\"") + kVerbs[kind][1] + name + "\" END-CALL ");
  else text(std::string("\"") + kVerbs[kind][0] + "\" END-CALL ");
  checks();
  call("SQL$EXECUTE");
  text(s);
  end_call();
  checks();
  call("SQL$UNPREPARE");
  text(s);
  end_call();
  text(" END-PERFORM");
}

namespace {
// A host variable's name, or else the name as a literal, with a blank after.
// Built by appends: GCC 12 at -O3 mistakes the concatenation of temporaries
// for overlapping copies (-Wrestrict).
std::string quoted_unless_variable(const char *name, int is_variable) {
  if (is_variable) {
    std::string t = strip_host_colon(name);
    t += ' ';
    return t;
  }
  std::string t = "'";
  t += name;
  t += "' ";
  return t;
}
}  // namespace

const char *tr_connection_name(const char *name, int is_variable) {
  if (!name) return nullptr;
  std::string t = quoted_unless_variable(name, is_variable);
  if (t.size() > 31) {
    report_error_with_status(2, "The connection name is too long");
    return nullptr;
  }
  return tr_keep_text(t.c_str());
}

void tr_connection_as(const char *connection) { connection_text = connection ? connection : "'SQLCON' "; }
void tr_connect_mode() {
  report_error_with_status(2, message_get(1739, 0, "CONNECT modes are not yet supported"));
}

void tr_user(const char *user, int is_variable) {
  has_user = user != nullptr;
  user_text.clear();
  if (user) user_text = quoted_unless_variable(user, is_variable);
}

void tr_password(const char *password, int is_variable) {
  (void)is_variable;
  if (!password) password_text = "\"\" ";
  else password_text = std::string(password[0] == ':' ? password + 1 : password) + " ";
}

void tr_connect(const char *server) {
  if (!server) return;
  start();
  call("SQL$CONNECT");
  if (server[0] == ':') text(std::string(server + 1) + " ");
  else text(quoted_unless_variable(server, 0));
  text(connection_text);
  if (has_user) {
    text(user_text);
    text(password_text);
  }
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_connect_without_to() {
  report_error_with_status(2, "CONNECT USER needs TO and the data source");
}

void tr_connect_reset() {
  start();
  call_plain("SQL$COMMIT");
  end_call();
  checks();
  call_plain("SQL$DISCONNECTCURRENT");
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_disconnect(int kind, const char *connection) {
  if (kind == 0 && !connection) return;
  start();
  if (kind == 0) {
    call("SQL$DISCONNECT");
    text(connection);
  } else {
    call_plain(kind == 1 ? "SQL$DISCONNECTCURRENT" : "SQL$DISCONNECTALL");
  }
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_set_connection(const char *connection) {
  if (!connection) connection = "'SQLCON'";
  start();
  call("SQL$SETCONNECTION");
  text(connection);
  end_call();
  checks();
  text(" END-PERFORM");
}

void tr_whenever_condition(int condition) { whenever_condition = condition; }

void tr_whenever(int action, const char *target) {
  if (target && std::strlen(target) > 255) {
    report_error_with_status(2, "The WHENEVER target is too long");
  } else {
    set_whenever_action(whenever_condition, action, target);
  }
  continue_in_procedure();
}

void tr_include(int what) {
  if (what == 1) write_sqlca();
  else if (what == 2) write_sqlda();
  else keep_line = 1;
}

int esql_translate() {
  token_texts.clear();
  return esql_parse();
}
