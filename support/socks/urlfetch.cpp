// Fetching a document with one HTTP/1.0 GET into a temporary file: the
// request, the status line, the headers that matter, and the body.
#include "kelmo/urlfetch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/casemap.h"
#include "kelmo/filename.h"
#include "kelmo/lstream.h"
#include "kelmo/statusw.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/urlfetch.h"

namespace kelmo::socks {
namespace {

constexpr size_t kMaxUrl = 32767;
constexpr int kPiece = 32767;  // line buffer and body pieces

// The runtime's version text, kept in step with its banner.
constexpr char kVersionText[] = "1.0.0";

constexpr short kFileErrorTooLong = 14;
constexpr short kFileErrorFailed = 19;
constexpr long kInternalNoTempFile = 23;

char g_open_temp_message[] = "Unable to open temp file";
char g_write_temp_message[] = "Unable to write temp file";
char g_short_message[] = "Response ended early";

void set_file_error(short error, long internal, char *message) {
  *Astdlib_f_errno() = error;
  *Astdlib_f_int_errno() = internal;
  if (message) *Astdlib_f_errmsg() = message;
}

// Bytes that would change what the request says, or end it early.
bool unsafe_byte(unsigned char c) { return c < 0x21 || c == 0x7f; }

// The status code: the number after the first white space of the line.
long status_code(const char *line) {
  const char *p = line;
  while (*p && *p != ' ' && *p != '\t') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  return std::strtol(p, nullptr, 10);
}

bool header_is(const char *line, const char *name) {
  return strnicmp(line, name, static_cast<int>(std::strlen(name))) == 0;
}

bool write_request(AHandle h, const UrlParts &u) {
  const char *pieces[] = {"GET ",
                          u.path.c_str(),
                          " HTTP/1.0\r\n",
                          "Accept: text/xml\r\n",
                          "Host: ",
                          u.host.c_str(),
                          "\r\nUser-Agent: ZAKCOBOL-NX runtime/",
                          kVersionText,
                          "\r\n\r\n"};
  for (const char *piece : pieces) {
    const int n = static_cast<int>(std::strlen(piece));
    if (AGS_write(h, piece, n) != n) return false;
  }
  return true;
}

// The temporary file's name in a new block, or null.
char *new_temp_name() {
  char name[1025];
  if (!Atemp_filename(nullptr, "AX", ".xml", name, sizeof name)) return nullptr;
  return ASTRDUP(name, __FILE__, __LINE__);
}

enum class Body { Complete, Short, WriteFailed };

// Copies the body into the stream: length bytes, or (length < 0) all until
// the server closes.
Body copy_body(AHandle h, void *out, long long length, char *buf) {
  long long left = length;
  while (length < 0 || left > 0) {
    int want = length < 0 || left > kPiece ? kPiece : static_cast<int>(left);
    int got = AGS_read(h, buf, want, 0);
    if (got <= 0) break;
    if (os_fwrite(buf, 1, got, out) != got) return Body::WriteFailed;
    if (length >= 0) left -= got;
  }
  return length >= 0 && left > 0 ? Body::Short : Body::Complete;
}

}  // namespace

bool parse_url(const char *url, UrlParts *parts) {
  *parts = UrlParts{};
  if (!url || std::strlen(url) < 6) return false;
  for (const char *p = url; *p; ++p)
    if (unsafe_byte(static_cast<unsigned char>(*p))) return false;
  const char *p = url + 5;
  if (*p >= '0' && *p <= '9') {
    long port = 0;
    while (*p >= '0' && *p <= '9') {
      port = port * 10 + (*p++ - '0');
      if (port > 65535) return false;
    }
    if (port < 1) return false;
    parts->port = static_cast<unsigned short>(port);
  }
  while (*p == ':' || *p == '/') ++p;
  const char *slash = std::strchr(p, '/');
  parts->host.assign(p, slash ? static_cast<size_t>(slash - p) : std::strlen(p));
  parts->path = slash ? slash : "/";
  return !parts->host.empty();
}

}  // namespace kelmo::socks

using namespace kelmo::socks;

extern "C" {

KELMO_API char *AGS_file_from_url(const char *url) {
  if (!url) return nullptr;
  if (std::strlen(url) >= kMaxUrl) {
    set_file_error(kFileErrorTooLong, 0, nullptr);
    return nullptr;
  }
  UrlParts u;
  if (!parse_url(url, &u)) {
    // Refused before anything is sent.
    kelmo::socks::set_error(0, AGS_EINVAL);
    return nullptr;
  }
  AHandle h = AGS_clnt_make_conn(u.port, u.host.c_str(), nullptr);
  if (!h) return nullptr;
  char *buf = static_cast<char *>(
      Amalloc(kPiece, A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__, "URL fetch buffer", nullptr));
  char *name = nullptr;
  void *out = nullptr;
  auto fail = [&](short error, long internal, char *message) -> char * {
    if (error) set_file_error(error, internal, message);
    if (out) os_fclose(out);
    if (name) {
      ::unlink(name);
      Afree(name, __FILE__, __LINE__, nullptr);
    }
    Afree(buf, __FILE__, __LINE__, nullptr);
    AGS_close_socket(h);
    return nullptr;
  };
  if (!buf || !write_request(h, u)) return fail(0, 0, nullptr);

  // Status line; interim answers 100 and 101 are passed over.
  long code;
  for (;;) {
    std::memset(buf, 0, kPiece);
    if (AGS_read(h, buf, kPiece, AGS_READ_LINE) < 0) return fail(0, 0, nullptr);
    code = status_code(buf);
    if (code != 100 && code != 101) break;
  }
  if (code != 200 && code != 201 && code != 203 && code != 205)
    return fail(kFileErrorFailed, code, nullptr);

  // Headers, up to the empty line.
  long long length = -1;
  for (;;) {
    std::memset(buf, 0, kPiece);
    int n = AGS_read(h, buf, kPiece, AGS_READ_LINE);
    if (n < 0) return fail(kFileErrorFailed, 0, g_short_message);
    if (n == 0) break;
    if (header_is(buf, "content-length: ")) {
      const char *digits = buf + std::strlen("content-length: ");
      char *end = nullptr;
      errno = 0;
      long long v = std::strtoll(digits, &end, 10);
      if (end != digits && v >= 0 && errno == 0) length = v;
    }
    // "connection: " and "content-type: " are read and not used; so is
    // every other header.
  }

  name = new_temp_name();
  if (name) out = os_fopen(name, "w", 0);
  if (!out) return fail(kFileErrorFailed, kInternalNoTempFile, g_open_temp_message);
  switch (copy_body(h, out, length, buf)) {
    case Body::Short:
      return fail(kFileErrorFailed, 0, g_short_message);
    case Body::WriteFailed:
      return fail(kFileErrorFailed, kInternalNoTempFile, g_write_temp_message);
    case Body::Complete:
      break;
  }
  const int closed = os_fclose(out);
  out = nullptr;
  if (closed != 0) return fail(kFileErrorFailed, kInternalNoTempFile, g_write_temp_message);
  Afree(buf, __FILE__, __LINE__, nullptr);
  AGS_close_socket(h);
  return name;
}

}  // extern "C"
