// The error file: its choice at start-up, opening (plain, appended, gzip or
// in place of standard error), renaming and removing it in the directory it
// was opened in, and the receiver of all error output.
#include "runtime/progmgmt/errfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "cobexec/osrt.h"
#include "cobexec/xconfig.h"
#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/filename.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "kelmo/syserr.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"

char *AerrorFileName = nullptr;
long Aeprintf_count = 0;

namespace {

constexpr int kNameSize = PATH_MAX;
// The file error class with which the remote-access client reports a failed
// remote open; its text is then the file layer's, not the system's.
constexpr short kRemoteFileError = 19;

struct ErrorFile {
  void *stream = nullptr;  // null: the standard error stream
  bool opened = false;     // an error file was opened
  char name[kNameSize];    // the name it was opened with
  int directory = -1;      // the working directory at that moment
  char directory_path[kNameSize];
  int terminal = -1;       // -1 unknown, 1 yes, 0 no
};
ErrorFile g_err;

void *current_stream() { return g_err.stream ? g_err.stream : static_cast<void *>(stderr); }

void set_terminal_flag() {
  const int fd = os_fileno(current_stream());
  g_err.terminal = fd >= 0 && isatty(fd) ? 1 : 0;
}

void drop_stream() {
  if (g_err.stream && !os_is_stderr(g_err.stream)) os_fclose(g_err.stream);
  g_err.stream = nullptr;
}

void keep_directory() {
  if (g_err.directory >= 0) close(g_err.directory);
  g_err.directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!getcwd(g_err.directory_path, sizeof g_err.directory_path)) g_err.directory_path[0] = '\0';
}

int at_directory() { return g_err.directory >= 0 ? g_err.directory : AT_FDCWD; }

// name, or the name in the directory the error file was opened in.
const char *in_error_directory(const char *name, char (&buffer)[kNameSize]) {
  if (name[0] == '/' || !g_err.directory_path[0]) return name;
  const int n = snprintf(buffer, sizeof buffer, "%s/%s", g_err.directory_path, name);
  return n > 0 && n < static_cast<int>(sizeof buffer) ? buffer : name;
}

// The program's path with its last three-letter extension replaced by
// ".err", or ".err" appended; false when it does not fit.
bool fallback_name(const char *argv0, char (&out)[kNameSize]) {
  if (!argv0) return false;
  size_t n = strlen(argv0);
  const char *base = strrchr(argv0, '/');
  base = base ? base + 1 : argv0;
  const char *dot = strrchr(base, '.');
  if (dot && strlen(dot) == 4) n = static_cast<size_t>(dot - argv0);
  if (n + 5 > sizeof out) return false;
  memcpy(out, argv0, n);
  memcpy(out + n, ".err", 5);
  return true;
}

}  // namespace

void *Aerror_stream(void) { return current_stream(); }

int eopen(const char *name, int append) {
  if (name) {
    const size_t length = strlen(name);
    if (length >= sizeof g_err.name) {
      eprintf("Error file name of %zu bytes is longer than %zu\n", length, sizeof g_err.name - 1);
      return 0;
    }
    char mode[4] = {append ? 'a' : 'w', '\0', '\0', '\0'};
    if (Xconfig.compressed_errors) mode[1] = 'z';
    void *stream = nullptr;
    if (Xconfig.error_replaces_stderr) {
      // A failed reopen would leave no standard error to report on: try the
      // name on a stream of its own first.
      void *probe = os_fopen(name, mode, 1);
      if (probe) {
        os_fclose(probe);
        stream = os_freopen(name, mode, stderr);
      }
    } else {
      stream = os_fopen(name, mode, 1);
    }
    if (!stream) {
      if (IsRemoteFilename(name) && *Astdlib_f_errno() == kRemoteFileError) {
        // The client's text when it has one; a server that could not open
        // the file sends its system error number, whose text says why.
        const char *detail = *Astdlib_f_errmsg();
        if (!detail || !*detail) detail = Asystem_error_text(static_cast<int>(*Astdlib_f_int_errno()), 0);
        printf("%s: %s\n", name, detail ? detail : "");
        fflush(stdout);
      } else {
        os_perror(name);
      }
      return 0;
    }
    if (stream != g_err.stream) drop_stream();
    g_err.stream = stream;
    memcpy(g_err.name, name, length + 1);
    g_err.opened = true;
    keep_directory();
  }
  set_terminal_flag();
  return 1;
}

void erename(const char *new_name) {
  if (!g_err.opened || !new_name) return;
  const size_t length = strlen(new_name);
  if (length >= sizeof g_err.name) return;
  const int dir = at_directory();
  unlinkat(dir, new_name, 0);
  if (renameat(dir, g_err.name, dir, new_name) == 0) memcpy(g_err.name, new_name, length + 1);
}

void ecleanup(void) {
  if (!g_err.opened || Aeprintf_count != 0) return;
  if (!ACGetValueBool("A_REMOVE_EMPTY_ERROR_FILE", 0)) return;
  drop_stream();
  unlinkat(at_directory(), g_err.name, 0);
  g_err.opened = false;
  if (g_err.directory >= 0) close(g_err.directory);
  g_err.directory = -1;
}

void Aide_error_text(const char *text) {
  if (!text || !dbginfo.ide_socket || !(dbginfo.link_flags & 4) || (dbginfo.link_flags & 1)) return;
  // The IDE's copy: an event of kind 6, sent at once.
  const size_t n = strlen(text) > 0xFFFF ? 0xFFFF : strlen(text);
  const unsigned char header[6] = {'N', '!', 0, 6, static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n & 0xFF)};
  const AHandle link = static_cast<AHandle>(dbginfo.ide_socket);
  (void)AGS_write(link, header, sizeof header);
  (void)AGS_write(link, text, static_cast<int>(n));
  (void)AGS_write_flush(link, nullptr);
}

int runtime_eprintf(const char *text) {
  if (!text) return 0;
  ++Aeprintf_count;
  const int saved_errno = errno;
  Aide_error_text(text);
  if (g_err.terminal < 0) set_terminal_flag();
  int result;
  if (g_err.terminal == 1 && Aterminal_open) {
    w_canvas(8, nullptr, nullptr);
    w_puts(text);
    w_flush(1);
    result = static_cast<int>(strlen(text));
  } else {
    result = Awrite_to_errorfile(current_stream(), text, g_err.terminal);
  }
  errno = saved_errno;
  return result;
}

namespace {

// A name that the remote-access client may take for a file on a server:
// "@host:path" (not the display host's prefix) or a "zakrfap://" address.
// Whether it is remote depends on settings (USE_LOCAL_SERVER,
// USE_BASE_HOSTNAME, the ports) that are not read before the
// configuration, so such a name is opened only after it.
bool may_name_a_server(const char *name) {
  if (!name || !IsZaknetEnabled() || IsDisplayHostFilename(name)) return false;
  if (name[0] == '@') return name[1] != '\0' && name[1] != ':' && strchr(name + 1, ':') != nullptr;
  return strncasecmp(name, "zakrfap://", 10) == 0;
}

bool g_deferred = false;

int open_chosen_error_file(const char *argv0, const char *name) {
  if (Aeopen(name, Xconfig.error_append)) return 1;
  if (!Aoptions.thin_socket) {
    Xconfig.error_file = nullptr;
    Xconfig.error_file_given = 0;
    Xconfig.error_append = 0;
    eputs(message_get(1461, 0, "Invalid error output file specifications\n"));
    os_stop(255);
  }
  char fallback[kNameSize];
  if (!fallback_name(argv0, fallback) || !Aeopen(fallback, 0)) os_stop(255);
  runtime_eprintf(message_get(1461, 0, "Invalid error output file specifications\n"));
  return 1;
}

}  // namespace

int Aopen_error_file(const char *argv0) {
  const char *name = Xconfig.error_file;
  if (Aoptions.app_host && !Xconfig.error_file_given) name = "cobexec.%p.log";
  if (name && (IsRemoteFilename(name) || may_name_a_server(name))) {
    g_deferred = true;  // opened once the configuration is read
    return 1;
  }
  return open_chosen_error_file(argv0, name);
}

int Aopen_deferred_error_file(const char *argv0) {
  if (!g_deferred) return 1;
  g_deferred = false;
  const char *name = Xconfig.error_file;
  if (Aoptions.app_host && !Xconfig.error_file_given) name = "cobexec.%p.log";
  // A remote name failing to open stops the run: there is no local file to
  // fall back on that the user asked for.
  if (IsRemoteFilename(name)) return Aeopen(name, Xconfig.error_append);
  return open_chosen_error_file(argv0, name);
}

extern "C" {

COBEXEC_API int Aeopen(const char *name, int append) {
  if (!name) return eopen(nullptr, append);
  char formatted[kNameSize];
  AformatFileName(formatted, name, 0, sizeof formatted);
  char *copy = ASTRDUP(formatted, __FILE__, __LINE__);
  Afree(AerrorFileName, __FILE__, __LINE__, nullptr);
  AerrorFileName = copy;
  return eopen(formatted, append);
}

COBEXEC_API int ArenameErrorFile(const char *name) {
  eopen(nullptr, 0);
  if (!name) return 0;
  char formatted[kNameSize];
  AformatFileName(formatted, name, 0, sizeof formatted);
  char *copy = ASTRDUP(formatted, __FILE__, __LINE__);
  Afree(AerrorFileName, __FILE__, __LINE__, nullptr);
  AerrorFileName = copy;
  erename(formatted);
  char buffer[kNameSize];
  const int result = eopen(in_error_directory(formatted, buffer), 1);
  if (result) {
    Xconfig.error_file_given = 1;
    Xconfig.error_file = AerrorFileName;
  }
  return result;
}

}  // extern "C"

namespace cobexec::testing {
void reset_error_file() {
  drop_stream();
  if (g_err.directory >= 0) close(g_err.directory);
  g_err.directory = -1;
  g_err.opened = false;
  g_err.name[0] = '\0';
  g_err.directory_path[0] = '\0';
  g_err.terminal = -1;
  Aeprintf_count = 0;
  g_deferred = false;
}
}  // namespace cobexec::testing
