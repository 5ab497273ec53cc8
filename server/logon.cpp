// System logons and user mapping: the password check against the shadow
// and password databases, the local account a connection is mapped to, the
// guard of the administrative options, and the start options they read.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "server/include/srvadmin/srvadmin.h"
#include "server/internal/sysdb.h"
#include "server/internal/trace.h"

extern "C" {
SRVADMIN_API int rcl_debug = 0;
SRVADMIN_API int bypass_security = 0;
SRVADMIN_API int srv_debug = 0;
}

namespace srvadmin {
namespace {

// Overwrites a copy of a secret before it is freed.
void wipe(char *text) {
  if (!text) return;
  volatile char *p = text;
  while (*p) *p++ = '\0';
}

char *copy_or_null(const char *text) { return text ? strdup(text) : nullptr; }

// Equal texts, compared in full whatever the first difference.
bool same_text(const char *a, const char *b) {
  const size_t la = strlen(a), lb = strlen(b);
  unsigned char diff = la == lb ? 0 : 1;
  for (size_t i = 0; i < la && i < lb; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The hash a password entry gives, or null with the reason traced.
bool verify(const char *password, const char *stored) {
  if (!stored || !*stored) {
    // An empty stored hash would admit any password from the network.
    trace("Invalid password\n");
    return false;
  }
  const char *result = sysdb.crypt(password ? password : "", stored);
  // crypt answers null, or a short text starting with '*', when it cannot
  // use the stored hash: neither is a match.
  if (!result || result[0] != stored[0] || !same_text(result, stored)) {
    trace("Invalid password\n");
    return false;
  }
  return true;
}

}  // namespace
}  // namespace srvadmin

using srvadmin::sysdb;
using srvadmin::trace;

extern "C" {

SRVADMIN_API void client_info_init(client_info *info) {
  if (!info) return;
  free(info->shell);
  free(info->home);
  info->shell = nullptr;
  info->home = nullptr;
  info->uid = CLIENT_NO_USER;
  info->gid = CLIENT_NO_USER;
}

SRVADMIN_API int client_info_mapped(const client_info *info) {
  return info && info->uid != CLIENT_NO_USER && info->gid != CLIENT_NO_USER;
}

SRVADMIN_API int os_logon_user(const char *name, const char *password, int32_t *uid) {
  if (!name) return 0;
  bool known = false;
  uid_t user_uid = 0;
  char *stored = nullptr;
  if (struct passwd *pw = sysdb.getpwnam(name)) {
    known = true;
    user_uid = pw->pw_uid;
    stored = srvadmin::copy_or_null(pw->pw_passwd);
  }
  sysdb.setspent();
  struct spwd *sp = sysdb.getspnam(name);
  if (sp) {
    trace("Trying to verify password from /etc/shadow\n");
    char *shadow = srvadmin::copy_or_null(sp->sp_pwdp);
    srvadmin::wipe(stored);
    free(stored);
    stored = shadow;
    sysdb.endspent();
    if (!known) {
      srvadmin::wipe(stored);
      free(stored);
      trace("Invalid user\n");
      return 0;
    }
  } else {
    trace("getspnam() failed\n");
    trace("Trying to verify password from /etc/passwd\n");
    sysdb.endspent();
    if (!known) {
      trace("Invalid user\n");
      return 0;
    }
  }
  if (uid) *uid = static_cast<int32_t>(user_uid);
  const bool good = srvadmin::verify(password, stored);
  srvadmin::wipe(stored);
  free(stored);
  if (!good) return 0;
  trace("Login succeeded\n");
  return 1;
}

SRVADMIN_API int set_socket_user_info(AHandle connection, const char *name) {
  client_info *info = reinterpret_cast<client_info *>(AGS_get_user_data(connection));
  if (!info || !name) return 0;
  struct passwd *pw = sysdb.getpwnam(name);
  if (!pw) return 0;
  char *home = strdup(pw->pw_dir && *pw->pw_dir ? pw->pw_dir : "/");
  char *shell = strdup(pw->pw_shell && *pw->pw_shell ? pw->pw_shell : "/bin/sh");
  if (!home || !shell) {
    free(home);
    free(shell);
    return 0;
  }
  free(info->home);
  free(info->shell);
  info->home = home;
  info->shell = shell;
  info->uid = static_cast<int32_t>(pw->pw_uid);
  info->gid = static_cast<int32_t>(pw->pw_gid);
  return 1;
}

SRVADMIN_API int check_execute_perms(int also_syslog) {
  if (bypass_security || rcl_debug || getuid() == 0) return 1;
  const char *text = message_get(1144, 0, "You must be 'root' to use this option\n");
  eputs(text);
  if (also_syslog) Asyslog(3, "%s", text);
  return 0;
}

SRVADMIN_API int root_owned_and_writable(const struct stat *status) {
  if (bypass_security || rcl_debug) return 1;
  return status && status->st_uid == 0 && (status->st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

SRVADMIN_API int os_init_server(void) { return 1; }
SRVADMIN_API int os_cleanup_server(void) { return 1; }
SRVADMIN_API int os_pre_command(AHandle) { return 1; }
SRVADMIN_API int os_post_command(AHandle) { return 1; }

}  // extern "C"
