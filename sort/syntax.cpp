// The syntax-error report of the parser.
#include <cstdio>
#include <cstring>

#include "kelmo/message.h"
#include "sort/driver.h"
#include "sort/location.h"
#include "sort/messages.h"
#include "sort/take.h"

namespace zaksort {

void report_syntax_error(const char *text) {
  // A stop for a signal is not the user's mistake.
  if (signal_caught) return;
  // The parser's own words for its two failures.
  const char *what = text_of(std::strcmp(text, "memory exhausted") == 0 ? msg::kStackOverflow
                                                                         : msg::kParseError);
  LocationEntry e;
  const Message *form = &msg::kLocation;
  if (!location_get(-1, &e)) {
    form = &msg::kBeforeLocation;
    e = scanner_position();
  }
  char line[16], column[16];
  std::snprintf(line, sizeof line, "%u", e.line);
  std::snprintf(column, sizeof column, "%u", e.column);
  mprintf(text_of(*form), 4, take_source_name(), line, column, what);
  mprintf("\n", 0);
  set_exit_status(1);
}

}  // namespace zaksort
