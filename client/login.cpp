// Logging in: request 2, the transfer-option switch, and request 3 with a
// password from the first source that has one.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/internal/login.h"
#include "client/internal/settings.h"
#include "client/internal/wire.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/scramble.h"
#include "kelmo/statusw.h"
#include "kelmo/stdzname.h"
#include "kelmo/username.h"
#include "support/stdlib/internal/endian.h"

extern "C" AClientGetPwdFunc remclnt_prompt_callback(void);

namespace remclnt {

std::string format_with_host(const char *text, const char *host) {
  std::string out;
  bool placed = false;
  for (const char *p = text; *p; ++p) {
    if (!placed && p[0] == '%' && p[1] == 's') {
      out += host ? host : "";
      placed = true;
      ++p;
      continue;
    }
    out.push_back(*p);
  }
  return out;
}

namespace {

constexpr int kPasswordField = 64;
// Sent after an accepted empty password for a named user: a server that
// accepts anything accepts this too, one that checks refuses it.
constexpr char kProbePassword[] = "\x01\x02";

// Wipes a password copy so it does not linger in memory.
void wipe(void *p, std::size_t n) { explicit_bzero(p, n); }

// Request 3; 0 accepted, 1 try again, -1 no answer.
int send_password(AHandle conn, const char *password) {
  char field[kPasswordField] = {};
  std::size_t n = std::strlen(password);
  if (n > kPasswordField) n = kPasswordField;
  std::memcpy(field, password, n);
  ASAFPassword(field, field, kPasswordField);
  SrvCommandPiece piece{field, kPasswordField};
  int count = send_command(conn, SRVOP_PASSWORD, &piece, 1);
  wipe(field, sizeof field);
  if (count < 0) return -1;
  Reply reply(conn, count);
  std::uint8_t answer = 0;
  bool got = reply.u8(&answer);
  if (!reply.finish() || !got) return -1;
  return answer == 0 ? 0 : 1;
}

// The text of a setting or, without one, of the environment, at most 64
// characters; empty when neither has it.
std::string setting_password(const std::string &name) {
  std::string copy = name;
  const char *normal = stdz_name(copy.data(), -1, STDZ_UPPER);
  if (!normal) return {};
  std::string key = normal;
  const char *value = ACGetValueRaw(key.c_str(), 0);
  std::string text;
  if (value) {
    text = value;
  } else {
    char buffer[kPasswordField + 2] = {};
    int n = ACGetEnv(key.c_str(), buffer, sizeof buffer);
    if (n > 0 && n < static_cast<int>(sizeof buffer)) text = buffer;
    wipe(buffer, sizeof buffer);
  }
  if (text.size() > kPasswordField) text.resize(kPasswordField);
  return text;
}

// The client password buffer up to the first blank or NUL (a blank inside
// a double-byte character does not end it).
std::string buffer_password() {
  const char *buffer = AClientPassword();
  if (buffer[65] != 'Z') std::fputs("Client password buffer overflow\n", stderr);
  bool dbcs = Aget_dbc_set() > 0;  // -1: no set chosen yet
  std::string text;
  for (int i = 0; i < kPasswordField && buffer[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (dbcs && dbc_high(c) && i + 1 < kPasswordField && buffer[i + 1] &&
        dbc_low(static_cast<unsigned char>(buffer[i + 1]))) {
      text.push_back(buffer[i]);
      text.push_back(buffer[++i]);
      continue;
    }
    if (c == ' ') break;
    text.push_back(buffer[i]);
  }
  return text;
}

// The texts after request 2's first byte: each stored only when it ends
// within the reply.
void store_texts(const char *data, std::size_t size) {
  const char *names[] = {"TEXT_015", "TEXT_016", "TEXT_017"};
  std::size_t at = 0;
  for (const char *name : names) {
    const void *end = at < size ? std::memchr(data + at, '\0', size - at) : nullptr;
    if (!end) return;
    ACSetValueRaw(name, 0, data + at);
    at = static_cast<std::size_t>(static_cast<const char *>(end) - data) + 1;
  }
}

bool fail_password() {
  set_interface_errno(REMCLNT_EPASSWORD, 0);
  return false;
}

bool prompt_loop(AHandle conn, ServerSpec *spec, bool named_user) {
  AClientGetPwdFunc callback = remclnt_prompt_callback();
  if (!callback) return fail_password();
  const char *raw15 = ACGetValueRaw("TEXT_015", 0);
  std::string message = format_with_host(raw15 ? raw15 : "", spec->host);
  for (;;) {
    const char *raw16 = ACGetValueRaw("TEXT_016", 0);
    std::string prompt = raw16 ? raw16 : "";
    char password[65] = {};
    *Astdlib_f_errno() = 0;
    int rc = callback("Password Validation", message.c_str(), prompt.c_str(), password);
    password[64] = '\0';
    if (rc == -1 || *Astdlib_f_errno() != 0) {
      wipe(password, sizeof password);
      if (*Astdlib_f_errno() == 0) set_interface_errno(REMCLNT_EPASSWORD, 0);
      return false;
    }
    int answer = send_password(conn, password);
    bool empty = password[0] == '\0';
    wipe(password, sizeof password);
    if (answer < 0) return false;
    if (answer == 0) {
      if (!empty || !named_user) return true;
      int probe = send_password(conn, kProbePassword);
      if (probe < 0) return false;
      if (probe == 0) return true;
    }
    const char *raw17 = ACGetValueRaw("TEXT_017", 0);
    message = format_with_host(raw17 ? raw17 : "", spec->host);
  }
}

}  // namespace

bool connect_host_login(AHandle conn, ServerSpec *spec) {
  define_settings();
  // The precompile client puts its user in the path and its password in
  // the user field.
  const char *user = spec->kind == SERVER_KIND_PRECOMP ? spec->path : spec->user;
  const char *given_password = spec->kind == SERVER_KIND_PRECOMP ? spec->user : spec->password;
  const bool named_user = user && *user;
  char own[256] = {};
  if (!named_user) {
    int size = sizeof own;
    os_eusername(own, &size);
    user = own;
  }
  char machine[65] = {};
  AGS_gethostname(machine, 65);
  machine[64] = '\0';
  unsigned char pid[4];
  kelmo::store_be32(pid, static_cast<std::uint32_t>(getpid()));
  SrvCommandPiece pieces[] = {{pid, 4},
                              {user, static_cast<std::int64_t>(std::strlen(user) + 1)},
                              {machine, static_cast<std::int64_t>(std::strlen(machine) + 1)}};
  int n = send_command(conn, SRVOP_CONNECT, pieces, 3);
  if (n < 0) return false;
  std::uint8_t required = 0;
  {
    Reply reply(conn, n);
    (void)reply.u8(&required);
    if (reply.left() < 1024) {
      std::string rest(static_cast<std::size_t>(reply.left()), '\0');
      if (!reply.bytes(rest.data(), rest.size(), reply.left())) return false;
      store_texts(rest.data(), rest.size());
    }
    if (!reply.finish()) return false;
  }

  // A password travels in the encrypted record mode when one is needed.
  if (ACGetValueBool("AS_CLIENT_ENCRYPT", 0) || required == 1)
    ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, 1);
  if (!cl_negotiate_remote_AGS(conn)) return false;

  if (required != 0 && required != 1) {
    set_interface_errno(REMCLNT_EVERSION, 0);
    return false;
  }
  if (required == 0 && !named_user) return true;

  std::string password;
  if (given_password) {
    password.assign(given_password, strnlen(given_password, kPasswordField));
  } else if (AClientPassword()[0] != '\0') {
    password = buffer_password();
  } else {
    char name[128];
    std::snprintf(name, sizeof name, "%s_%d_PASSWORD", spec->host, spec->port);
    password = setting_password(name);
    if (password.empty()) {
      std::snprintf(name, sizeof name, "%s_PASSWORD", spec->host);
      password = setting_password(name);
    }
    if (password.empty()) return prompt_loop(conn, spec, named_user);
  }
  int answer = send_password(conn, password.c_str());
  bool empty = password.empty();
  wipe(password.data(), password.size());
  if (answer != 0) {
    if (*Astdlib_f_errno() == 0 || answer == 1) set_interface_errno(REMCLNT_EPASSWORD, 0);
    return false;
  }
  if (empty && named_user) return fail_password();
  return true;
}

}  // namespace remclnt
