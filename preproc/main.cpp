// zaksql: the embedded-SQL precompiler's command.
#include "preproc/internal/esql.h"

int main(int argc, char **argv) { return esql_main(argc, argv); }
