// The server access file over libkeldra: making it, opening it (an older
// file of 128-byte records is converted in place), lookups with their
// fallbacks, adding and removing records, and the ownership check.
#include "srvmgmt/include/srvadmin/access.h"
#include "srvmgmt/internal/access.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "keldra/k5.h"
#include "keldra/format.h"
#include "kelmo/cds.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "kelmo/scramble.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/srvadmin.h"

static_assert(sizeof(SafEntry) == SAF_RECORD_SIZE);
static_assert(offsetof(SafEntry, user) == 20);
static_assert(offsetof(SafEntry, local_user) == 36);
static_assert(offsetof(SafEntry, password) == 52);
static_assert(offsetof(SafEntry, umask) == 116);

namespace {

// The older form: 128-byte records with a 12-byte password field.
constexpr int kOldRecordSize = 128;
constexpr int kOldPassword = 52, kOldPasswordSize = 12, kOldUmask = 64;

const ACVarDef kAccessVariables[] = {
    {"ACCESS_FILE", AC_STRING256, AC_TEXT("/etc/ZakAccess"), nullptr, 0, nullptr, 0},
};

bool g_started = false;
void *g_handle = nullptr;
// Large enough for a record of either form, whatever the file holds.
union {
  SafEntry entry;
  char bytes[512];
} g_record;

void define_settings() {
  ACInit();
  if (!ACGetDefVar("ACCESS_FILE", 0)) ACDefineVariables(kAccessVariables, 1, 0);
}

void wipe(void *p, size_t n) {
  volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
  while (n--) *b++ = 0;
}

void put_field(char *field, size_t width, const char *text) {
  memset(field, ' ', width);
  if (!text) return;
  const size_t n = strnlen(text, width);
  memcpy(field, text, n);
}

void make_key(char *record, const char *machine, const char *user) {
  put_field(record, 20, machine);
  put_field(record + 20, 16, user);
}

bool start_library() {
  if (!g_started) g_started = k5_init() != 0;
  return g_started;
}

void report(const std::string &text) { ki_error(text.c_str()); }

// Makes the access file under name, mode 0600, created under umask 077 so
// that it is never readable by others on the way.
bool make_file(const std::string &name, bool *mode_failed) {
  *mode_failed = false;
  char sizes[32], keys[32];
  snprintf(sizes, sizeof sizes, "%d,%d,1", SAF_RECORD_SIZE, SAF_RECORD_SIZE);
  snprintf(keys, sizeof keys, "1,0,%d,0", SAF_KEY_SIZE);
  const mode_t previous = umask(077);
  const int made = k5_make(name.c_str(), "ZakAccess", "0,0,0,0,1", sizes, keys, nullptr);
  umask(previous);
  if (!made) return false;
  if (chmod(name.c_str(), 0600) != 0) {
    *mode_failed = true;
    return false;
  }
  return true;
}

// The sizes text of an open file: 0 when it cannot be read.
bool file_form(void *h, unsigned *largest, unsigned *smallest, short *keys) {
  char info[256] = {};
  return k5_info(h, -1, info) && sscanf(info, "%u,%u,%hd", largest, smallest, keys) == 3;
}

// Writes the records of the open file of the older form into a new file
// "<name>_cvt"; false (the new file removed) when that cannot be done.
bool convert_records(void *old, const std::string &name) {
  const std::string cvt = name + "_cvt";
  bool mode_failed = false;
  k5_remove(cvt.c_str());
  if (!make_file(cvt, &mode_failed)) {
    if (mode_failed) k5_remove(cvt.c_str());
    report("\n" + cvt);
    return false;
  }
  void *fresh = k5_open(cvt.c_str(), 2, nullptr);
  if (!fresh) {
    report("\n" + cvt);
    k5_remove(cvt.c_str());
    return false;
  }
  char in[512];
  bool good = true;
  while (good && k5_next(old, in) > 0) {
    SafEntry out;
    memcpy(out.machine, in, 20);
    memcpy(out.user, in + 20, 16);
    memcpy(out.local_user, in + 36, 16);
    memcpy(out.umask, in + kOldUmask, 3);
    char text[65];
    memset(text, 0, sizeof text);
    bool blank = true;
    for (int i = 0; i < kOldPasswordSize; ++i)
      if (in[kOldPassword + i] != ' ') blank = false;
    if (!blank) {
      char field[kOldPasswordSize];
      memcpy(field, in + kOldPassword, kOldPasswordSize);
      Ashufflepass(field, text, 0);
      text[8] = '\0';
      wipe(field, sizeof field);
    }
    put_field(out.password, 64, text);
    wipe(text, sizeof text);
    ASAFPassword(out.password, out.password, 64);
    good = k5_write(fresh, reinterpret_cast<char *>(&out), 0) != 0;
    wipe(&out, sizeof out);
  }
  wipe(in, sizeof in);
  k5_close(fresh);
  if (!good) {
    // The old file stays as it was; the half-made one goes.
    report("\n" + cvt);
    k5_remove(cvt.c_str());
    return false;
  }
  return true;
}

// The converted file takes the old one's name.
bool rename_converted(const std::string &name) {
  const std::string cvt = name + "_cvt";
  if (!k5_remove(name.c_str()) || !k5_rename(cvt.c_str(), name.c_str())) {
    report("\n" + name);
    return false;
  }
  return true;
}

// Converts the open file of the older form at name into the current one;
// closes old in every case.
bool convert(void *old, const std::string &name) {
  const bool done = convert_records(old, name);
  if (old) k5_close(old);
  return done && rename_converted(name);
}

SafEntry *found(int length) { return length > 0 ? &g_record.entry : nullptr; }

SafEntry *read_key(const char *machine, const char *user) {
  if (!g_handle) return nullptr;
  memset(g_record.bytes, 0, sizeof g_record.bytes);
  make_key(g_record.bytes, machine, user);
  return found(k5_read(g_handle, g_record.bytes, 0));
}

int check_one(const char *name, char *message, int size) {
  struct stat st;
  const char *format = nullptr;
  if (stat(name, &st) != 0) format = "Access file (segment) '%s' not found";
  else if (!root_owned_and_writable(&st)) format = "Access file (segment) '%s' is writable by someone other than root";
  if (!format) return 0;
  if (message && size > 0) snprintf(message, static_cast<size_t>(size), format, name);
  Asyslog(3, format, name);
  return 1;
}

}  // namespace

bool saf_rewrite(const SafEntry *e) {
  if (!g_handle || !e) return false;
  char record[512] = {};
  memcpy(record, e, sizeof *e);
  const bool done = k5_rewrite(g_handle, record, 0) != 0;
  wipe(record, sizeof record);
  return done;
}

extern "C" {

SRVADMIN_API const char *saf_file_name(void) {
  define_settings();
  const char *name = ACGetValueString("ACCESS_FILE", 0);
  return name ? name : "/etc/ZakAccess";
}

SRVADMIN_API int saf_create(void) {
  const std::string name = saf_file_name();
  bool mode_failed = false;
  if (make_file(name, &mode_failed)) return 0;
  if (mode_failed) {
    const int e = errno;
    k5_remove(name.c_str());
    eprintf("\n%s: %s\n", name.c_str(), strerror(e));
  } else {
    report("\n" + name);
  }
  exit(1);
}

SRVADMIN_API int saf_open(int mode) {
  if (g_handle) saf_close();
  if (!start_library()) {
    eputs("\nError initializing");
    return 0;
  }
  const std::string name = saf_file_name();
  void *h = k5_open(name.c_str(), mode, nullptr);
  if (!h) {
    report("\n" + name);
    return 0;
  }
  unsigned largest = 0, smallest = 0;
  short keys = 0;
  const bool known = file_form(h, &largest, &smallest, &keys);
  if (known && largest == SAF_RECORD_SIZE && smallest == SAF_RECORD_SIZE && keys == 1) {
    g_handle = h;
    return 1;
  }
  if (known && largest == kOldRecordSize && smallest == kOldRecordSize && keys == 1) {
    if (!convert(h, name)) return 0;
    // The file under the old name is now of the current form.
    return saf_open(mode);
  }
  k5_close(h);
  return 0;
}

SRVADMIN_API void saf_close(void) {
  if (g_handle) k5_close(g_handle);
  g_handle = nullptr;
  wipe(&g_record, sizeof g_record);
}

SRVADMIN_API int saf_add(const char *machine, const char *user, const char *local_user, const char *password,
                         const char *umask_text) {
  SafEntry e;
  make_key(reinterpret_cast<char *>(&e), machine, user);
  put_field(e.local_user, 16, local_user);
  put_field(e.password, 64, password);
  ASAFPassword(e.password, e.password, 64);
  put_field(e.umask, 3, umask_text);
  if (!saf_open(2)) {
    wipe(&e, sizeof e);
    return 0;
  }
  int result = 0;
  if (k5_write(g_handle, reinterpret_cast<char *>(&e), 0)) {
    fputs("\nRecord added\n", stdout);
  } else {
    result = *Astdlib_f_errno() ? *Astdlib_f_errno() : 1;
    report("\nError adding record");
  }
  wipe(&e, sizeof e);
  saf_close();
  return result;
}

SRVADMIN_API SafEntry *saf_read(const char *machine, const char *user) { return read_key(machine, user); }

SRVADMIN_API SafEntry *saf_find(char *machine, const char *user) {
  if (!g_handle || !machine) return nullptr;
  if (char *dot = strchr(machine, '.')) *dot = '\0';
  const char *const machines[] = {machine, machine, "*", "*"};
  const char *const users[] = {user, "", user, ""};
  for (int i = 0; i < 4; ++i)
    if (SafEntry *e = read_key(machines[i], users[i] ? users[i] : "")) return e;
  return nullptr;
}

SRVADMIN_API SafEntry *saf_next(void) {
  if (!g_handle) return nullptr;
  return found(k5_next(g_handle, g_record.bytes));
}

SRVADMIN_API int saf_remove(const char *machine, const char *user) {
  if (!saf_open(2)) return 0;
  char key[512] = {};
  make_key(key, machine, user);
  int result = 0;
  if (k5_delete(g_handle, key)) {
    fputs("\nRecord removed\n", stdout);
  } else {
    result = *Astdlib_f_errno() ? *Astdlib_f_errno() : 1;
    report("\nError removing record");
  }
  saf_close();
  return result;
}

SRVADMIN_API int saf_check_access_file(char *message, int size) {
  const std::string name = saf_file_name();
  if (message && size > 0) message[0] = '\0';
  void *h = start_library() ? k5_open(name.c_str(), 0, nullptr) : nullptr;
  if (h) {
    char info[256] = {};
    int data = 0, index = 0;
    bool segmented = false;
    if (k5_info(h, -10, info) && atoi(info) > 3) {
      memset(info, 0, sizeof info);
      if (k5_info(h, -7, info)) {
        AHandle cds = Acds_new(info);
        if (cds) {
          data = Acds_get_int_value(cds, 0);
          index = Acds_get_int_value(cds, 1);
          H_FREE(cds, __FILE__, __LINE__, nullptr);
          segmented = true;
        }
      }
    }
    const int total = data + index;
    if (segmented && total > 1) {
      const struct {
        unsigned char kind;
        int count;
      } kinds[] = {{K_SEGMENT_INDEX, index}, {K_SEGMENT_DATA, data}};
      for (const auto &k : kinds) {
        for (int n = 1; n <= k.count; ++n) {
          char segment[256] = {};
          segment[0] = static_cast<char>(k.kind);
          snprintf(segment + 1, sizeof segment - 1, "%d", n);
          if (!k5_info(h, -8, segment)) continue;
          if (check_one(segment, message, size)) {
            k5_close(h);
            return 1;
          }
        }
      }
      k5_close(h);
      return 0;
    }
    k5_close(h);
    if (segmented && total < 1) return 0;
  }
  return check_one(name.c_str(), message, size);
}

SRVADMIN_API void saf_password(const SafEntry *entry, char *out) {
  if (!out) return;
  memset(out, 0, 65);
  if (!entry) return;
  memcpy(out, entry->password, 64);
  ASAFPassword(out, out, 64);
  int n = 64;
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = '\0';
}

}  // extern "C"
