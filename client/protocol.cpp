// Server addresses: "@host:path", "*host:path" and the
// "zakrfap://", "zakrccp://", "zakrcep://", "zakrpp://" forms.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/settings.h"
#include "kelmo/dbcs.h"

namespace {

// Backslashes become slashes, but the second byte of a double-byte
// character is never a separator.
void slash_path(char *path) {
  bool dbcs = Aget_dbc_set() > 0;  // -1: no set chosen yet
  for (char *p = path; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (dbcs && dbc_high(c) && p[1] && dbc_low(static_cast<unsigned char>(p[1]))) {
      ++p;
      continue;
    }
    if (c == '\\') *p = '/';
  }
}

ServerSpec *fail(ServerSpec *spec) {
  std::free(spec);
  set_interface_errno(REMCLNT_ESYNTAX, 0);
  return nullptr;
}

// Decimal port of [from, to); false for an empty run, a non-digit or a
// value beyond 16 bits.
bool parse_port(const char *from, const char *to, unsigned short *port) {
  if (from == to) return false;
  unsigned long value = 0;
  for (const char *p = from; p < to; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > 65535) return false;
  }
  *port = static_cast<unsigned short>(value);
  return true;
}

struct Protocol {
  const char *name;
  int kind;
};

const Protocol kProtocols[] = {
    {"zakrfap", SERVER_KIND_IDX},
    {"zakrccp", SERVER_KIND_RCL},
    {"zakrcep", SERVER_KIND_EXEC},
    {"zakrpp", SERVER_KIND_PRECOMP},
};

}  // namespace

extern "C" {

REMCLNT_API ServerSpec *parse_protocol(const char *text) {
  if (!text) {
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return nullptr;
  }
  size_t length = std::strlen(text);
  // One zero-filled block: the record, then its copy of the text.
  ServerSpec *spec = static_cast<ServerSpec *>(std::calloc(1, sizeof(ServerSpec) + length + 1));
  if (!spec) {
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return nullptr;
  }
  char *copy = reinterpret_cast<char *>(spec + 1);
  std::memcpy(copy, text, length + 1);

  if (copy[0] == '@' || copy[0] == '*') {
    spec->kind = copy[0] == '@' ? SERVER_KIND_IDX : SERVER_KIND_RCL;
    spec->port = copy[0] == '@' ? remclnt::zakserver_port() : remclnt::zakrcl_port();
    char *colon = std::strchr(copy + 1, ':');
    if (!colon) return fail(spec);
    *colon = '\0';
    spec->host = copy + 1;
    spec->path = colon + 1;
    slash_path(spec->path);
    return spec;
  }

  char *rest = nullptr;
  for (const Protocol &p : kProtocols) {
    size_t n = std::strlen(p.name);
    if (strncasecmp(copy, p.name, n) == 0 && std::strncmp(copy + n, "://", 3) == 0) {
      spec->kind = p.kind;
      rest = copy + n + 3;
      break;
    }
  }
  if (!rest) return fail(spec);

  switch (spec->kind) {
    case SERVER_KIND_IDX:
    case SERVER_KIND_RCL: {
      char *colon = std::strchr(rest, ':');
      if (!colon) return fail(spec);
      char *port_end = std::strchr(colon + 1, ':');
      if (!port_end) return fail(spec);
      if (port_end == colon + 1) {
        spec->port =
            spec->kind == SERVER_KIND_IDX ? remclnt::zakserver_port() : remclnt::zakrcl_port();
      } else if (!parse_port(colon + 1, port_end, &spec->port)) {
        return fail(spec);
      }
      *colon = '\0';
      spec->host = rest;
      spec->path = port_end + 1;
      slash_path(spec->path);
      return spec;
    }
    case SERVER_KIND_EXEC: {
      char *slash = std::strchr(rest, '/');
      if (!slash) return fail(spec);
      char *colon = static_cast<char *>(std::memchr(rest, ':', static_cast<size_t>(slash - rest)));
      spec->port = remclnt::zakrcl_port();
      if (colon && !parse_port(colon + 1, slash, &spec->port)) return fail(spec);
      *(colon ? colon : slash) = '\0';
      spec->host = rest;
      spec->path = slash + 1;
      for (char *p = spec->path; *p; ++p)
        if (*p == '&' || *p == '?') *p = ' ';
      return spec;
    }
    default:  // the precompile client fills host, port, user and password
      return spec;
  }
}

REMCLNT_API void free_protocol(ServerSpec *spec) { std::free(spec); }

REMCLNT_API ServerSpec *AClientParseProtocol(const char *text) { return parse_protocol(text); }

REMCLNT_API void AClientFreeProtocol(ServerSpec *spec) { free_protocol(spec); }

}  // extern "C"
