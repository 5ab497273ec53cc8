// Stand-in for the source scanner and translator: the source is copied to
// the output unchanged until the scanner reads EXEC SQL blocks.
#include <cstdio>

#include "preproc/internal/esql.h"

extern "C" {
FILE *yyin = nullptr, *yyout = nullptr;
}

namespace {
int preset_format = 0;
}

void preset_source_format(int value) { preset_format = value; }
void set_procedure_division() { in_procedure_division = 1; }

void scanner_reset() {
  preset_format = 0;
  lineno = 1;
  in_procedure_division = 0;
}

int esql_translate() {
  if (!yyin || !yyout) return 0;
  int c;
  while ((c = std::fgetc(yyin)) != EOF) {
    std::fputc(c, yyout);
    if (c == '\n') ++lineno;
  }
  return 0;
}

int list_reserved_words(int) { return 0; }
