// The printed form of a status code.
#include "plindor/status.h"

#include <stdio.h>

namespace plindor {

std::string status_text(int code) {
  // Codes 4 and 9 have names but print as unknown, as peers expect.
  static const char *const kNames[] = {
      "PLINDOR_STATUS_SUCCESS",
      "PLINDOR_INITIALIZATION_ERROR",
      "PLINDOR_ARG_ERROR",
      "PLINDOR_ARG_FINISHED",
      nullptr,
      "PLINDOR_CONNECTION_ERROR",
      "PLINDOR_STATUS_PRECOMPILER_ERROR_OPENING_ALIAS_FILE",
      "PLINDOR_STATUS_PRECOMPILER_ALIAS_NOT_FOUND",
      "PLINDOR_STATUS_PRECOMPILED_SOURCE_NOT_FOUND",
      nullptr,
      "PLINDOR_STATUS_LINE_DIRECTIVE_PROCESSING_ERROR",
  };
  if (code >= 0 && code <= 10 && kNames[code]) return std::string("  ") + kNames[code] + "\n";
  char line[64];
  snprintf(line, sizeof line, "  PLINDOR_STATUS_UNKNOWN_ERROR: %d\n", code);
  return line;
}

}  // namespace plindor
