// Trace levels and the dumps of the command language: the level line, the
// mode dump at each SORT or MERGE word and the command dump at its end.
#pragma once

#include <cstdint>

#include "sort/model.h"

namespace zaksort {

enum TraceBit : uint32_t {
  TRACE_GENERAL = 0x0001,
  TRACE_IMPORT_EXPORT = 0x0002,
  TRACE_COMPARE = 0x0004,
  TRACE_CONVERT = 0x0008,
  TRACE_BUFFER = 0x0010,
  TRACE_COMMAND = 0x0020,
  TRACE_MODES = 0x0040,
  TRACE_PARSER = 0x0080,
  TRACE_LEXER = 0x0100,
};

extern uint32_t trace_level;

// Takes the level; writes the level line when it changes.
void set_trace_level(uint32_t level);
// "trace level: 0x%04x" and one entry per bit set, whatever the level.
void dump_trace_level();
void dump_modes(CharMode char_mode, SignMode sign_mode, NationalAlphabet alphabet);
void dump_command(const SortCommand *command);
void dump_file_list(const AList *list);

// A parser trace line ("parsed: ...") when the parser bit is set: the time
// stamp, then the formatted text.
void trace_parsed(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zaksort
