// The debugger's settings file: the breakpoints, the thread mode, the
// window size and the command-area lines kept from one debugging run to
// the next, in a little-endian file named after the user.
#include "runtime/debug/settings.h"
#include "runtime/debug/tools.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/username.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/idelink.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/options.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/endian.h"
#include "zakterm/thindebug.h"
#include "zakterm/uivars.h"

unsigned char AdebugAdbFile = 1;

namespace {

constexpr char kMagic[4] = {'D', 'B', 'G', 'S'};
constexpr size_t kHead = 8;
constexpr size_t kTail = 9;

bool enabled() { return AdebugAdbFile && !Aoptions.no_save_debug; }

const char *env(const char *name) {
  const char *v = getenv(name);
  return v && *v ? v : nullptr;
}
const char *config(const char *name) {
  const char *v = ACGetValueString(name, 0);
  if (v && *v) return v;
  return env(name);
}

// The record's bytes at its fixed offsets.
void encode_record(const BreakpointRecord &b, unsigned char *out) {
  memset(out, 0, kSettingsRecord);
  kelmo::store_le64(out, static_cast<uint64_t>(b.line_index));
  kelmo::store_le16(out + 8, b.offset);
  kelmo::store_le16(out + 10, static_cast<uint16_t>(b.segment));
  kelmo::store_le16(out + 12, static_cast<uint16_t>(b.skip));
  memcpy(out + 75, b.condition, sizeof b.condition);
  out[75 + 200] = '\0';
  out[276] = b.has_line;
  out[278] = b.disabled;
  memcpy(out + 279, b.program, sizeof b.program);
  out[279 + 32] = '\0';
  // file_line and file_name stay 0: the string handle means nothing to
  // another run.
}

void decode_record(const unsigned char *in, BreakpointRecord &b) {
  memset(&b, 0, sizeof b);
  b.line_index = static_cast<int64_t>(kelmo::load_le64(in));
  b.offset = kelmo::load_le16(in + 8);
  b.segment = static_cast<int16_t>(kelmo::load_le16(in + 10));
  b.skip = static_cast<int16_t>(kelmo::load_le16(in + 12));
  // The texts are taken only up to the ends of their fields.
  memcpy(b.condition, in + 75, sizeof b.condition - 1);
  b.has_line = in[276];
  b.disabled = in[278];
  memcpy(b.program, in + 279, sizeof b.program - 1);
  if (b.skip < 0) b.skip = 0;
}

// Through a display host the settings live on the user's machine, named
// after this one; here they pass through a temporary file.
bool thin_mode() { return *Aui_wb_background_debugging() == 3 || *Aui_w_application_host(); }

bool client_settings_name(char *buffer, size_t size) {
  char host[257];
  if (AGS_gethostname(host, sizeof host) != 0) host[0] = '\0';
  host[sizeof host - 1] = '\0';
  const int n = snprintf(buffer, size, "<APPDATA>/ZAKCOBOL-NX/thin_%s.adb", host);
  return n > 0 && static_cast<size_t>(n) < size;
}

// A new empty file "ADB....adb" of the user's (0600) in the temporary
// directory; its name in buffer.
bool make_temp_settings(char *buffer, size_t size) {
  const char *dir = config("TEMP_DIR");
  if (!dir) dir = env("TMPDIR");
  if (!dir) dir = "/tmp";
  const size_t d = strlen(dir);
  const int n = snprintf(buffer, size, "%s%sADBXXXXXX.adb", dir, d > 0 && dir[d - 1] == '/' ? "" : "/");
  if (n < 0 || static_cast<size_t>(n) >= size) return false;
  const int fd = mkstemps(buffer, 4);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void save_through_client() {
  char temp[kSettingsPathSize], client[kSettingsPathSize];
  if (!client_settings_name(client, sizeof client) || !make_temp_settings(temp, sizeof temp)) return;
  if (AdbgWriteSettingsFile(temp) && !Athinapp_debug_copy(temp, client, 1))
    eprintf("Unable to copy temp debugger settings file (%s) to display host at (%s)\n", temp, client);
  unlink(temp);
}

void load_through_client() {
  char temp[kSettingsPathSize], client[kSettingsPathSize];
  if (!client_settings_name(client, sizeof client) || !make_temp_settings(temp, sizeof temp)) return;
  // A copy that fails leaves the file empty: no settings are read.
  (void)Athinapp_debug_copy(temp, client, 0);
  (void)AdbgReadSettingsFile(temp);
  unlink(temp);
}

}  // namespace

int AdbgSettingsPath(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  const int mode = *Aui_wb_background_debugging();
  char user[128];
  const char *name = nullptr;
  if (mode == 2) name = env("ZAKDEBUG_USER");
  if (!name) {
    int n = static_cast<int>(sizeof user);
    os_username(user, &n);
    name = user;
  }
  // A user name that would lead the file elsewhere is not one.
  if (!*name || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  const char *dir = mode == 2 ? env("ZAKDEBUG_DIR") : nullptr;
  if (!dir) dir = config("ZAK_USER_DIR");
  if (!dir) dir = config("ZAKCOBOL");
  if (!dir) dir = ".";
  const size_t d = strlen(dir);
  const char *sep = d > 0 && dir[d - 1] == '/' ? "" : "/";
  const int n = snprintf(buffer, size, "%s%s%s.adb", dir, sep, name);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = '\0';
    return 0;
  }
  return 1;
}

int AdbgWriteSettingsFile(const char *path) {
  // A link, or a file that is not the user's own, keeps its place: nothing
  // is written.
  struct stat st;
  if (lstat(path, &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) return 0;
  const int count = dbginfo.breakpoints && dbginfo.breakpoint_count > 0 ? dbginfo.breakpoint_count : 1;
  std::string bytes(kHead + kSettingsRecord * static_cast<size_t>(count - 1) + kTail, '\0');
  unsigned char *out = reinterpret_cast<unsigned char *>(bytes.data());
  memcpy(out, kMagic, 4);
  out[4] = 3;
  out[5] = 8;
  kelmo::store_le16(out + 6, static_cast<uint16_t>(count));
  unsigned char *p = out + kHead;
  for (int i = 1; i < count; ++i, p += kSettingsRecord) {
    BreakpointRecord &b = dbginfo.breakpoints[i];
    if (b.file_name) ASTRINGDelete(b.file_name, __FILE__, __LINE__);
    b.file_name = 0;
    b.file_line = 0;
    encode_record(b, p);
  }
  p[0] = dbginfo.all_threads;
  kelmo::store_le16(p + 1, static_cast<uint16_t>(dbginfo.window_lines));
  kelmo::store_le16(p + 3, static_cast<uint16_t>(dbginfo.window_columns));
  kelmo::store_le32(p + 5, static_cast<uint32_t>(AdbgWindSize));
  // A new file beside the old one (created exclusively, 0600), renamed over
  // it once complete.
  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  const bool ok = done == bytes.size() && fchmod(fd, 0600) == 0;
  if (close(fd) != 0 || !ok || rename(temp.c_str(), path) != 0) {
    unlink(temp.c_str());
    return 0;
  }
  return 1;
}

int AdbgReadSettingsFile(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  struct stat st;
  unsigned char head[kHead];
  const bool good = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fread(head, 1, kHead, f) == kHead &&
                    memcmp(head, kMagic, 4) == 0 && head[4] == 3 && head[5] == 8;
  const unsigned count = good ? kelmo::load_le16(head + 6) : 0;
  // The count must be one the file holds, entry 0 and the tail included.
  if (!good || count < 1 ||
      static_cast<uint64_t>(st.st_size) < kHead + kSettingsRecord * (count - 1) + kTail) {
    fclose(f);
    return 0;
  }
  std::string records(kSettingsRecord * (count - 1), '\0');
  unsigned char tail[kTail];
  if ((count > 1 && fread(records.data(), 1, records.size(), f) != records.size()) ||
      fread(tail, 1, kTail, f) != kTail) {
    fclose(f);
    return 0;
  }
  fclose(f);
  AdbgInitBreakpoints();
  for (unsigned i = 1; i < count; ++i) {
    BreakpointRecord b;
    decode_record(reinterpret_cast<const unsigned char *>(records.data()) + kSettingsRecord * (i - 1), b);
    if (!AdbgAppendBreakpoint(b)) break;
  }
  dbginfo.all_threads = tail[0] ? 1 : 0;
  AlockAllThreads = !dbginfo.all_threads;
  dbginfo.window_lines = static_cast<int16_t>(kelmo::load_le16(tail + 1));
  dbginfo.window_columns = static_cast<int16_t>(kelmo::load_le16(tail + 3));
  const int32_t lines = static_cast<int32_t>(kelmo::load_le32(tail + 5));
  if (lines >= 2 && lines <= 14) AdbgWindSize = lines;
  // A character terminal has no window of its own to size.
  dbginfo.window_lines = 0;
  dbginfo.window_columns = 0;
  return 1;
}

void AsaveDebuggerSettings(void) {
  if (dbginfo.ide_socket || dbginfo.ide_link) {
    AdbgIdeClose();
    return;
  }
  AdbgRecorderFlush();
  if (!enabled()) return;
  if (thin_mode()) {
    save_through_client();
    return;
  }
  char path[kSettingsPathSize];
  if (!AdbgSettingsPath(path, sizeof path)) return;
  (void)AdbgWriteSettingsFile(path);
}

void AloadDebuggerSettings(void) {
  if (dbginfo.ide_port || !enabled()) return;
  if (thin_mode()) {
    load_through_client();
    return;
  }
  char path[kSettingsPathSize];
  if (!AdbgSettingsPath(path, sizeof path)) return;
  (void)AdbgReadSettingsFile(path);
}
