// Request 205, the remote configuration: list, read and set the server's
// configuration variables. Served only to a login mapped to root
// (validate_auth): these settings decide who logs in and what runs as whom.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/trace.h"
#include "srvmgmt/include/srvadmin/access.h"
#include "support/stdlib/internal/endian.h"

namespace srvadmin {
namespace {

constexpr char kOutOfMemory[] = "Out of memory in server\n";

// The reply text of one request; null when it could not be had.
std::string *g_reply = nullptr;

// Texts of the values the store marks secret never leave the server.
constexpr char kMasked[] = "********";

std::string text_or_default(const char *text) { return text && *text ? text : "default value"; }

}  // namespace

// "NAME: value\n" by the variable's kind.
std::string config_line(const char *name) {
  std::string line = name;
  line += ": ";
  const ACVariable *v = ACGetDefVar(name, 0);
  char number[32];
  if (v && (v->flags & AC_VAR_SECRET) && v->kind != AC_FUNC) {
    line += kMasked;
  } else if (!v) {
    line += "Unknown type, unknown value";
  } else {
    switch (v->kind) {
      case AC_RAW: line += text_or_default(ACGetValueRaw(name, 0)); break;
      case AC_STRING16:
      case AC_STRING65:
      case AC_STRING256: line += text_or_default(ACGetValueString(name, 0)); break;
      case AC_BOOL: line += ACGetValueBool(name, 0) ? "TRUE" : "FALSE"; break;
      case AC_TINYINT:
        snprintf(number, sizeof number, "%d", static_cast<int>(ACGetValueTinyint(name, 0)));
        line += number;
        break;
      case AC_SHORT:
        snprintf(number, sizeof number, "%d", static_cast<int>(ACGetValueShort(name, 0)));
        line += number;
        break;
      case AC_BYTE:
        line += '\'';
        line += ACGetValueByte(name, 0);
        line += '\'';
        break;
      case AC_LONG:
        snprintf(number, sizeof number, "%ld", static_cast<long>(ACGetValueLong(name, 0)));
        line += number;
        break;
      case AC_FUNC: line += "Can't get value of func type variables"; break;
      default: line += "Unknown type, unknown value"; break;
    }
  }
  line += "\n";
  return line;
}

namespace {

void list_one(const char *name) {
  if (g_reply) *g_reply += config_line(name);
}

// Reads the NUL-terminated text at *at; false when it does not end in the
// payload.
bool take_text(const char *payload, long length, long *at, std::string *out) {
  if (*at >= length) return false;
  const void *end = memchr(payload + *at, '\0', static_cast<size_t>(length - *at));
  if (!end) return false;
  *out = payload + *at;
  *at = static_cast<const char *>(end) - payload + 1;
  return true;
}

// The effect a few names have at once, and their notice.
void after_set(const std::string &name, std::string *reply) {
  if (name == "ACCESS_FILE") {
    saf_close();
    if (saf_open(0))
      *reply = "New ACCESS_FILE is now being used.  Newly connecting\nclients will use the data in this file.\n";
    else
      *reply =
          "Unable to open the new ACCESS_FILE.  New clients will\nnot be able to connect until an existing "
          "correct ACCESS_FILE\nis named.\n";
  } else if (name == "ZAKSERVER_PORT" || name == "SERVER_IP" || name == "SERVER_NAME") {
    *reply = "Setting the " + name + " has no effect\n";
  } else if (name == "FILE_TRACE") {
    srv_debug = ACGetValueShort("FILE_TRACE", 0);
    f_trace = (srv_debug & SRV_TRACE_FILE_IO) ? 1 : 0;
    if (srv_debug & 4) ACSetValueBool("FILE_TRACE_FLUSH", 0, 1);
  }
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

extern "C" {

SRVADMIN_API int srv_config(AHandle connection, const char *payload, long length) {
  std::string *reply = new (std::nothrow) std::string;
  if (!reply) {
    send_ok(connection, kOutOfMemory, -1);
    return 0;
  }
  const int command = length >= 2 ? kelmo::load_be16(payload) : 0;
  long at = 2;
  std::string name, value;
  try {
    switch (command) {
      case 1:
        SRVADMIN_TRACE("%ld - CONFIG request - LIST\n", os_time());
        g_reply = reply;
        ACTraverseTree(list_one, 0);
        g_reply = nullptr;
        break;
      case 2:
        if (!take_text(payload, length, &at, &name)) name.clear();
        SRVADMIN_TRACE("%ld - CONFIG request - GET %s\n", os_time(), name.c_str());
        if (!name.empty()) *reply = config_line(name.c_str());
        break;
      case 3: {
        if (!take_text(payload, length, &at, &name) || name.empty()) break;
        if (!take_text(payload, length, &at, &value)) break;  // cut short: nothing is set
        const ACVariable *v = ACGetDefVar(name.c_str(), 0);
        const bool secret = v && (v->flags & AC_VAR_SECRET);
        SRVADMIN_TRACE("%ld - CONFIG request - SET %s to %s\n", os_time(), name.c_str(),
                       secret ? kMasked : value.c_str());
        if (!ACPutEnvironment(name.c_str(), -1, value.c_str(), -1, 0)) ACSetValueRaw(name.c_str(), 0, value.c_str());
        after_set(name, reply);
        break;
      }
      default:
        SRVADMIN_TRACE("%ld - CONFIG request - unknown command: %d\n", os_time(), command);
        *reply = "Unknown command\n";
        break;
    }
  } catch (const std::bad_alloc &) {
    g_reply = nullptr;
    *reply = kOutOfMemory;
  }
  send_ok(connection, reply->data(), static_cast<long>(reply->size()));
  delete reply;
  return 0;
}

}  // extern "C"
