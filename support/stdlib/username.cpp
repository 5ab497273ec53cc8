// Names of the user, the terminal and the host, kept once per process in a
// small name pool, and the per-terminal pipe name.
#include "kelmo/username.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kelmo/alloc.h"
#include "kelmo/hostmode.h"

namespace {

// One 2048-byte pool holds the names found once, each after the previous
// with its terminator; a name that does not fit is not kept.
constexpr size_t kPoolSize = 2048;
char g_pool[kPoolSize];
size_t g_pool_used = 0;
const char *g_login = nullptr;
const char *g_effective = nullptr;
const char *g_terminal = nullptr;

const char *pool_keep(const char *name) {
  size_t n = std::strlen(name) + 1;
  if (g_pool_used + n > kPoolSize) return nullptr;
  char *at = g_pool + g_pool_used;
  std::memcpy(at, name, n);
  g_pool_used += n;
  return at;
}

// The copy rule shared by the three name calls.
int give(const char *name, char *buffer, int *size) {
  if (!name) name = "";
  int len = static_cast<int>(std::strlen(name));
  int room = *size;
  int whole = len + 2 <= room;
  if (buffer && room > 0) {
    int n = whole ? len : room - 1;
    std::memcpy(buffer, name, static_cast<size_t>(n));
    buffer[n] = '\0';
  }
  *size = len + 2;
  return whole;
}

const char *passwd_name(uid_t uid) {
  struct passwd *pw = getpwuid(uid);
  return (pw && pw->pw_name) ? pw->pw_name : nullptr;
}

const char *strip_dev(const char *name) {
  return std::strncmp(name, "/dev/", 5) == 0 ? name + 5 : name;
}

}  // namespace

extern "C" {

KELMO_API int os_username(char *buffer, int *size) {
  if (!size) return 0;
  if (!g_login) {
    const char *name = HostModeIs(7) ? nullptr : getlogin();
    if (!name || !*name) name = passwd_name(getuid());
    char digits[24];
    if (!name) {
      std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(getuid()));
      name = digits;
    }
    g_login = pool_keep(name);
    if (!g_login) return give(name, buffer, size);
  }
  return give(g_login, buffer, size);
}

KELMO_API int os_eusername(char *buffer, int *size) {
  if (!size) return 0;
  if (!g_effective) {
    const char *name = passwd_name(geteuid());
    if (!name) {
      char digits[24];
      std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(geteuid()));
      return give(digits, buffer, size);
    }
    g_effective = pool_keep(name);
    if (!g_effective) return give(name, buffer, size);
  }
  return give(g_effective, buffer, size);
}

KELMO_API int os_termname(char *buffer, int *size) {
  if (!size) return 0;
  if (!g_terminal) {
    const char *name = nullptr;
    if (!HostModeIs(7)) {
      for (int fd : {STDERR_FILENO, STDIN_FILENO, STDOUT_FILENO}) {
        if (isatty(fd)) {
          name = ttyname(fd);
          break;
        }
      }
    }
    name = name ? strip_dev(name) : "(none)";
    g_terminal = pool_keep(name);
    if (!g_terminal) return give(name, buffer, size);
  }
  return give(g_terminal, buffer, size);
}

KELMO_API int os_pipename_from_ttyname(const char *terminal, char *buffer, int *size) {
  if (!size) return 0;
  if (*size > 0 && buffer) buffer[0] = '\0';
  const char *dir = std::getenv("A_TMPDIR");
  if (!dir) dir = std::getenv("TMPDIR");
  if (!dir) dir = "/tmp";
  const char *term = strip_dev(terminal ? terminal : "");
  size_t dlen = std::strlen(dir);
  size_t cap = dlen + 1 + 3 + std::strlen(term) + 1;
  char *name = static_cast<char *>(
      Amalloc(static_cast<unsigned>(cap), 0, __FILE__, __LINE__, "Unique pipe name", nullptr));
  if (!name) return 0;
  std::memcpy(name, dir, dlen);
  size_t len = dlen;
  if (dlen == 0 || dir[dlen - 1] != '/') name[len++] = '/';
  std::memcpy(name + len, "zak", 3);
  len += 3;
  for (const char *p = term; *p; ++p)
    if (*p != '/') name[len++] = *p;
  name[len] = '\0';
  if (buffer && *size > 0) {
    size_t n = len < static_cast<size_t>(*size) - 1 ? len : static_cast<size_t>(*size) - 1;
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
  }
  *size = static_cast<int>(len) + 1;
  Afree(name, __FILE__, __LINE__, nullptr);
  return 1;
}

KELMO_API int os_hostname(char *buffer, int size) {
  struct utsname u;
  if (uname(&u) != 0) return -1;
  if (!buffer || size <= 0) return 0;
  size_t n = std::strcspn(u.nodename, ".");
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  std::memcpy(buffer, u.nodename, n);
  buffer[n] = '\0';
  return 0;
}

}  // extern "C"
