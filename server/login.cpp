// Logins on the server side: request 2 (who the client is, its access
// entry and local user, a system logon when that is the method) and
// request 3 (a password). Only a completed login marks a record logged in
// with its mapped user; wrong passwords count over all logins of a
// connection, and the clear password of an entry lives only while its
// login is pending.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/scramble.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/trace.h"
#include "support/stdlib/internal/endian.h"
#include "srvmgmt/include/srvadmin/access.h"

namespace srvadmin {
namespace {

// flags B bit 0: request 2 asked for a password and the login waits for it.
constexpr uint8_t kPasswordPending = 0x01;

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

int attempts_allowed() {
  // Zero or less would admit nobody's password check: every wrong password
  // then ends the login at once.
  const int n = ACGetValueTinyint("PASSWORD_ATTEMPTS", 0);
  return n > 0 ? n : 1;
}

void wipe_password(client_info *info) { explicit_bzero(info->stored_password, sizeof info->stored_password); }

// Back to "not logged in, no user".
void clear_login(client_info *info) {
  // wrong_passwords is left as it is, so sending request 2 again does not win a client fresh
  // attempts. The method bits in flags_a stay too.
  info->flags_b &= static_cast<uint8_t>(~(CLIENT_FLAGB_LOGGED_IN | kPasswordPending));
  info->login_kind = 0;
  wipe_password(info);
  client_info_init(info);
}

// send_ferrno takes no code of its own: it reports the two error words, so they must be set first.
void reply_error(AHandle connection, int code) {
  *Astdlib_f_errno() = 19;
  *Astdlib_f_int_errno() = code;
  send_ferrno(connection);
}

void deny(AHandle connection, client_info *info) {
  clear_login(info);
  reply_error(connection, 103);
}

// Runs through all 65 positions and gathers the differences in diff instead of stopping at the
// first one. Both arguments must be NUL-terminated or at least 65 bytes long.
bool texts_equal(const char *a, const char *b) {
  const size_t la = strnlen(a, 65), lb = strnlen(b, 65);
  unsigned char diff = la == lb ? 0 : 1;
  for (size_t i = 0; i < 65; ++i) {
    const unsigned char ca = i < la ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char cb = i < lb ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(ca ^ cb);
  }
  return diff == 0;
}

// Reads the NUL-terminated text at *at; false when it does not end within
// the payload.
bool take_text(const char *payload, long length, long *at, std::string *out) {
  // On success at moves past the NUL. With 4 pid bytes followed by bob and pc, each ended by a
  // NUL, at goes 4, 8, 11, and a payload of length 11 is then used up. On failure at and out are
  // unchanged.
  if (*at >= length) return false;
  const void *end = memchr(payload + *at, '\0', static_cast<size_t>(length - *at));
  if (!end) return false;
  *out = payload + *at;
  *at = static_cast<const char *>(end) - payload + 1;
  return true;
}

// Needs room + 1 bytes in field, since the NUL lands at index room when the text is cut. Callers
// pass 16 for a 17-byte field and 20 for a 21-byte one.
void copy_field(char *field, size_t room, const std::string &text) {
  const size_t n = text.size() < room ? text.size() : room;
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::string trimmed(const char *field, size_t width) {
  std::string s(field, strnlen(field, width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Maps the record to the local user; on success uid, gid, shell and home
// are filled. A name the system does not know falls back to DEFAULT_USER.
bool map_user(AHandle connection, client_info *info, std::string *local, bool *denied_default) {
  *denied_default = false;
  if (set_socket_user_info(connection, local->c_str())) return true;
  SRVADMIN_TRACE("  %s is not a valid username\n", local->c_str());
  // The fallback also replaces the caller's name, so the local_user stored later, which the
  // password check and the second mapping use, is the account really mapped. An empty DEFAULT_USER
  // counts as undefined.
  const char *fallback = ACGetValueString("DEFAULT_USER", 0);
  if (!fallback || !*fallback) {
    trace("  Access denied.  DEFAULT-USER is not defined\n");
    *denied_default = true;
    return false;
  }
  SRVADMIN_TRACE("  Mapping user: %s to DEFAULT-USER: %s\n", info->client_user, fallback);
  *local = fallback;
  if (set_socket_user_info(connection, local->c_str())) return true;
  SRVADMIN_TRACE("  Access denied to user: %s.  %s is not a valid username\n", info->client_user, local->c_str());
  return false;
}

// The record must already be mapped to its user, since this marks it logged in. Earlier wrong
// passwords still count: with 3 allowed and 1 wrong, 2 are left.
void complete_login(AHandle connection, client_info *info) {
  info->flags_b = static_cast<uint8_t>((info->flags_b & ~kPasswordPending) | CLIENT_FLAGB_LOGGED_IN);
  info->attempts_left = static_cast<int16_t>(attempts_allowed() - info->wrong_passwords);
  wipe_password(info);
  const unsigned char zero = 0;
  send_ok(connection, &zero, 1);
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

extern "C" {

// The payload is a 4-byte big-endian pid, then user, machine and an optional extra text, each
// NUL-terminated. The access entry gives local user, umask and password; the login then ends
// refused, completed, or pending until srv_pwd_attempt gets the password.
SRVADMIN_API int srv_connect(AHandle connection, const char *payload, long length) {
  client_info *info = record_of(connection);
  if (!info) return 0;
  // An earlier login is dropped before anything is checked, so a refused request leaves no old
  // user behind.
  clear_login(info);
  info->attempts_left = static_cast<int16_t>(attempts_allowed() - info->wrong_passwords);
  std::string user, machine, extra;
  long at = 4;
  const bool well_formed = length >= 4 && take_text(payload, length, &at, &user) &&
                           take_text(payload, length, &at, &machine) &&
                           (at >= length || take_text(payload, length, &at, &extra));
  if (!well_formed) {
    trace("  Access denied: malformed AUTHORIZATION request\n");
    deny(connection, info);
    return 0;
  }
  info->client_pid = static_cast<int32_t>(kelmo::load_be32(payload));
  copy_field(info->client_user, 16, user);
  copy_field(info->client_machine, 20, machine);
  memset(info->connect_extra, 0, sizeof info->connect_extra);
  memcpy(info->connect_extra, extra.data(), extra.size() < 20 ? extra.size() : 20);
  SRVADMIN_TRACE(
      "%ld - AUTHORIZATION request from user: %s from machine: %s\n  socket: %d, pid: %ld, password attempts: %d\n",
      os_time(), info->client_user, info->client_machine, static_cast<int>(connection),
      static_cast<long>(info->client_pid), info->attempts_left);

  char machine_key[21];
  memcpy(machine_key, info->client_machine, sizeof machine_key);
  SafEntry *entry = saf_find(machine_key, info->client_user);
  if (!entry) {
    SRVADMIN_TRACE("  Access denied to user: %s\n", info->client_user);
    trace("  Could not find entry in ACCESS-FILE\n");
    deny(connection, info);
    return 0;
  }
  // Holds the entry's password in clear, so each return below wipes it first.
  char password[65] = {};
  saf_password(entry, password);
  const std::string entry_local = trimmed(entry->local_user, sizeof entry->local_user);
  char umask_field[3];
  memcpy(umask_field, entry->umask, sizeof umask_field);
  if (strcmp(password, "*") == 0) {
    SRVADMIN_TRACE("  Access denied to user: '%s' - password locked\n", info->client_user);
    explicit_bzero(password, sizeof password);
    deny(connection, info);
    return 0;
  }
  const int method = CLIENT_METHOD(info);
  // Method 2 asks even when the entry has no password, because the system account's own password
  // can answer.
  bool ask = password[0] != '\0' || method == 2;

  std::string local = entry_local;
  const bool own_name = local == "%";
  if (own_name) {
    if (user == "root") {
      const char *fallback = ACGetValueString("DEFAULT_USER", 0);
      if (!fallback || !*fallback) {
        SRVADMIN_TRACE("  Mapping user: %s to DEFAULT-USER", info->client_user);
        trace("  Access denied.  DEFAULT-USER is not defined\n");
        explicit_bzero(password, sizeof password);
        deny(connection, info);
        return 0;
      }
      local = fallback;
      SRVADMIN_TRACE("  Mapping user: %s to DEFAULT-USER: %s\n", info->client_user, local.c_str());
    } else {
      local = info->client_user;
      SRVADMIN_TRACE("  Mapping user: %s to local user: %s\n", info->client_user, local.c_str());
    }
  } else {
    SRVADMIN_TRACE("  Mapping user: %s to local user: %s\n", info->client_user, local.c_str());
  }
  bool denied_default = false;
  // The uid is known only after the mapping, so the test comes last; it also catches a
  // DEFAULT_USER whose uid is 0. An entry that names a uid 0 account outright is not stopped by
  // it.
  if (!map_user(connection, info, &local, &denied_default) || (own_name && info->uid == 0)) {
    // "%" stands for an ordinary account: it never reaches root.
    if (own_name && info->uid == 0) trace("  Access denied.  '%' does not map to root\n");
    explicit_bzero(password, sizeof password);
    deny(connection, info);
    return 0;
  }
  copy_field(info->local_user, 16, local);

  unsigned mask = 0;
  if (umask_field[0] == ' ' || umask_field[0] == '\0') {
    char text[16] = {};
    if (ACGetEnv("DEFAULT_UMASK", text, sizeof text) > 0) mask = static_cast<unsigned>(strtol(text, nullptr, 8));
  } else {
    // Reads up to three octal digits and stops at the first other character. For 022 the mask goes
    // 0, 2, 18, which is octal 022, and file_mode becomes 0644.
    for (int i = 0; i < 3 && umask_field[i] >= '0' && umask_field[i] <= '7'; ++i)
      mask = mask * 8 + static_cast<unsigned>(umask_field[i] - '0');
  }
  info->file_mode = static_cast<uint16_t>(0666 & ~mask);

  // With method 2 the entry's password is first tried as the system password; if it fits, the
  // client is not asked.
  if (method == 2 && password[0]) {
    int32_t uid = -1;
    if (os_logon_user(info->local_user, password, &uid)) {
      info->login_kind = CLIENT_LOGIN_SYSTEM;
      ask = false;
    }
  }
  if (ask) {
    // The user is set only when the password has been given.
    memcpy(info->stored_password, password, sizeof info->stored_password);
    explicit_bzero(password, sizeof password);
    // Undoes the mapping made above but keeps local_user, from which srv_pwd_attempt maps again.
    client_info_init(info);
    info->flags_b |= kPasswordPending;
    // A first byte of 1 asks for a password, where 0 means logged in. With messages on, three
    // NUL-terminated texts follow; an unset text is sent as its NUL alone, so there are still
    // three.
    std::string reply(1, '\1');
    if (ACGetValueBool("PROVIDE_PASSWORD_MESSAGES", 0)) {
      for (const char *name : {"TEXT_015", "TEXT_016", "TEXT_017"}) {
        const char *text = ACGetValueRaw(name, 0);
        reply += text ? text : "";
        reply.push_back('\0');
      }
    }
    send_ok(connection, reply.data(), static_cast<long>(reply.size()));
    return 0;
  }
  explicit_bzero(password, sizeof password);
  complete_login(connection, info);
  return 0;
}

// Under method 2 the system account is tried first; otherwise, or if that fails, the password is
// compared with the one srv_connect stored. The answer is a 0 byte for accepted, a 1 byte for
// another try, or an error reply.
SRVADMIN_API int srv_pwd_attempt(AHandle connection, const char *payload, long length) {
  client_info *info = record_of(connection);
  if (!info) return 0;
  // A logged-in connection may have its password checked again (clients
  // send one after a login that asked for none); it gains nothing by it.
  const bool pending = info->flags_b & kPasswordPending;
  if (!pending && !client_logged_in(info)) {
    trace("  Password request without a login\n");
    reply_error(connection, 103);
    return 0;
  }
  char field[64] = {};
  // The length is held to 0..64 to fit the field, and a short payload leaves the rest of it zero.
  memcpy(field, payload, static_cast<size_t>(length < 64 ? (length > 0 ? length : 0) : 64));
  char given[65] = {};
  ASAFPassword(given, field, 64);
  given[64] = '\0';
  explicit_bzero(field, sizeof field);
  const int method = CLIENT_METHOD(info);
  bool accepted = false;
  if (method == 2) {
    int32_t uid = -1;
    if (os_logon_user(info->local_user, given, &uid)) {
      info->login_kind = CLIENT_LOGIN_SYSTEM;
      accepted = true;
    }
  }
  // Under method 2 an empty password is never compared with the stored one, which is itself empty
  // when the entry has none and would match.
  if (!accepted && !(method == 2 && given[0] == '\0')) accepted = texts_equal(given, info->stored_password);
  explicit_bzero(given, sizeof given);
  if (accepted && !pending) {
    const unsigned char zero = 0;
    send_ok(connection, &zero, 1);
    return 0;
  }
  if (accepted) {
    if (!set_socket_user_info(connection, info->local_user)) {
      SRVADMIN_TRACE("  Access denied to user: %s.  %s is not a valid username\n", info->client_user,
                     info->local_user);
      deny(connection, info);
      return 0;
    }
    complete_login(connection, info);
    return 0;
  }
  ++info->wrong_passwords;
  // With 3 allowed, the first two wrong passwords leave 2 and 1 and are answered with 1; the third
  // leaves 0 and ends the connection. A failed recheck on a logged-in connection counts too.
  info->attempts_left = static_cast<int16_t>(attempts_allowed() - info->wrong_passwords);
  if (info->attempts_left <= 0) {
    SRVADMIN_TRACE("  Password attempts used up by user: %s\n", info->client_user);
    clear_login(info);
    reply_error(connection, 102);
    info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY);
    // The error reply has to be sent before this point. free_client_info finds the record through
    // the connection, so it comes before the close, and info must not be used afterwards.
    free_client_info(connection);
    AGS_close_socket(connection);
    return 0;
  }
  const unsigned char again = 1;
  send_ok(connection, &again, 1);
  return 0;
}

}  // extern "C"
