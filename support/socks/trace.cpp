// The socket layer's two trace files: the connection trace "socks.<pid>.trc"
// with time-stamped lines, and the data trace named by SOCKET_TRACE_FILENAME.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/lstream.h"
#include "support/socks/internal/conn.h"

namespace kelmo::socks {

bool conn_tracing(AHandle handle) {
  const Layer &L = layer();
  if (!L.conn_trace) return false;
  if (L.global_trace) return true;
  Connection *c = get(handle);
  return c && c->trace;
}

void open_conn_trace() {
  Layer &L = layer();
  if (L.conn_trace) return;
  char name[64];
  std::snprintf(name, sizeof name, "socks.%d.trc", static_cast<int>(::getpid()));
  L.conn_trace = os_fopen(name, "w", 0);
  if (!L.conn_trace) return;  // tracing stays off
  os_setbuf(L.conn_trace, nullptr);
  if (!L.conn_header_written) {
    os_fputs("$Source: support/socks/trace.cpp $\n$Revision: 1 $\n", L.conn_trace);
    L.conn_header_written = true;
  }
}

void close_conn_trace() {
  Layer &L = layer();
  if (L.conn_trace) os_fclose(L.conn_trace);
  L.conn_trace = nullptr;
}

void conn_trace(AHandle handle, const char *fmt, ...) {
  if (!conn_tracing(handle)) return;
  long hhmmss = 0, micro = 0;
  clock_time2(&hhmmss, &micro);
  char line[1024];
  int n = std::snprintf(line, sizeof line, "%02ld:%02ld:%02ld.%06ld - %d: ", hhmmss / 10000,
                        hhmmss / 100 % 100, hhmmss % 100, micro, static_cast<int>(::getpid()));
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line + n, sizeof line - static_cast<size_t>(n), fmt, ap);
  va_end(ap);
  void *f = layer().conn_trace;
  os_fputs(line, f);
  os_fflush(f);
}

void conn_trace_plain(const char *fmt, ...) {
  const Layer &L = layer();
  if (!L.conn_trace || !L.global_trace) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  os_fputs(line, L.conn_trace);
  os_fflush(L.conn_trace);
}

void conn_trace_dump(AHandle handle, const void *data, int length) {
  if (!conn_tracing(handle)) return;
  Afhexdump(layer().conn_trace, static_cast<int>(handle), data, length);
  os_fflush(layer().conn_trace);
}

void open_data_trace() {
  Layer &L = layer();
  const char *pattern = Agetenv("SOCKET_TRACE_FILENAME");
  if (!pattern || !*pattern || L.data_trace) return;
  // The name is a plain text with "%d" standing for the process id; it is
  // never used as a format.
  std::string name(pattern);
  size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(::getpid()));
  L.data_trace = os_fopen(name.c_str(), "w", 0);
  L.data_depth = 0;
}

void close_data_trace() {
  Layer &L = layer();
  if (L.data_trace) os_fclose(L.data_trace);
  L.data_trace = nullptr;
}

}  // namespace kelmo::socks
