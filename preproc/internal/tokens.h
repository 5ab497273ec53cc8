// Token numbers the scanner hands the translator; 0 ends the input.
#ifndef PREPROC_INTERNAL_TOKENS_H
#define PREPROC_INTERNAL_TOKENS_H

enum EsqlToken {
  END_OF_INPUT = 0,
  // Single characters of SQL text stand for themselves (1-255).
  TERMINAL_FORMAT = 258,
  ANSI_FORMAT,
  EXEC_SQL,
  EXEC_SQL_RELAXED,
  BEGIN_DECLARE_SECTION,
  END_DECLARE_SECTION,
  END_EXEC,
  SCAN_ERROR,
  IDENTIFIER,
  RAW_CHAR,
};

// The scanner (scanner.l).
int next_token();
void enter_raw_sql();
void new_output_line();
extern char *yytext;
extern int yyleng;
// The raw text of the line being scanned, as read.
const char *scanner_current_line();

#endif
