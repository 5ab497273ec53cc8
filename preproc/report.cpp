// The precompiler's diagnostics: every message goes to the error stream
// with the source name and line in front and the current token behind,
// and raises the run's status.
#include <cstdio>

#include "preproc/internal/esql.h"
#include "preproc/internal/tokens.h"

int lineno = 1;
const char *esql_token_text = "";

void report_error(const char *message) {
  FILE *out = yyerr ? yyerr : stderr;
  if (esql_include_path) std::fprintf(out, "%s, line %d: ", esql_include_path, lineno);
  else if (fileAndLineInErrors) std::fprintf(out, "%s, line %d: ", inputfile ? inputfile : "?", lineno);
  std::fprintf(out, "%s at %s\n", message, esql_token_text ? esql_token_text : "");
  if (esql_return_code < 2) esql_return_code = 2;
}

void report_error_with_status(int status, const char *message) {
  if (esql_return_code < status) esql_return_code = status;
  report_error(message);
}
