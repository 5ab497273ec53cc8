// The symbol dump of the debugger's dump-symbols command.
#pragma once

struct ProgramRecord;

// Writes one program's header and data items to a stream of the support
// library's stream layer.
void Adump_sym_table(void *stream, ProgramRecord *program);
// Writes every loaded program to the file: 1, or 0 when it cannot be made.
int Adump_all_symbols(const char *file);
