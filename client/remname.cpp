// Remote names: which names are remote, their local part, removal, file
// information, directory listings (requests 107, 109 to 112, 130) and
// the ping slot.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "client/internal/remfile.h"
#include "client/internal/wire.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/dirlist.h"
#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

namespace remclnt {
namespace {

// One listing entry as sent: a type byte, three 8-byte times at offsets 1, 9 and 17, then the two
// halves of the size at 25 and 29. That is 1 + 24 + 8 = 33 bytes with no padding, so it is decoded
// field by field.
constexpr int kWireEntrySize = 33;
constexpr size_t kInfoPathMax = 1000;

// The opaque pointer that rf_opendir returns and the other directory calls cast back. The handle
// came from the server on this connection, so both are kept together. The connection is borrowed:
// rf_closedir deletes only the Listing.
struct Listing {
  std::uint32_t handle;
  ServerConnection *conn;
};

// Holds the message pointer, not a copy of its text.
struct SavedWords {
  short f;
  long i;
  long i2;
  char *message;
  int system;
};

SavedWords save_words() {
  return {*Astdlib_f_errno(), *Astdlib_f_int_errno(), *Astdlib_f_int2_errno(), *Astdlib_f_errmsg(), errno};
}

void restore_words(const SavedWords &w) {
  *Astdlib_f_errno() = w.f;
  *Astdlib_f_int_errno() = w.i;
  *Astdlib_f_int2_errno() = w.i2;
  *Astdlib_f_errmsg() = w.message;
  errno = w.system;
}

// Four numbers below 256 joined by dots.
bool dotted_address(const char *host) {
  int parts = 0;
  const char *p = host;
  while (*p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long v = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
      // Stopping at the fourth digit bounds v at 999 before the range test, so a long run of
      // digits cannot overflow it. "0255" is refused too.
      if (++digits > 3) return false;
    }
    if (v > 255) return false;
    ++parts;
    if (*p == '.') {
      ++p;
      if (!*p) return false;
    } else if (*p) {
      return false;
    }
  }
  // Groups are not limited while scanning, so "1.2.3" (three), "1.2.3.4.5" (five) and an empty
  // host (none) are all turned down here.
  return parts == 4;
}

std::string base_name(const char *host, bool cut) {
  std::string h = host;
  if (cut) {
    size_t dot = h.find('.');
    if (dot != std::string::npos) h.resize(dot);
  }
  return h;
}

// Decides whether the host is another machine. This machine's own address or name counts as remote
// only when USE_LOCAL_SERVER is set. Names compare without regard to case, and with
// USE_BASE_HOSTNAME only up to the first dot, so "alpha.north" equals "ALPHA".
bool remote_spec(const ServerSpec *spec) {
  if (spec->kind != SERVER_KIND_IDX || !spec->host) return false;
  const bool use_local = ACGetValueBool("USE_LOCAL_SERVER", 0) != 0;
  if (dotted_address(spec->host)) {
    char own[32] = "";
    AGS_gethostaddr(own);
    if (!std::strcmp(own, spec->host) && !use_local) return false;
  }
  char own[256] = "";
  AGS_gethostname(own, sizeof own);
  const bool cut = ACGetValueBool("USE_BASE_HOSTNAME", 0) != 0;
  if (strcasecmp(base_name(own, cut).c_str(), base_name(spec->host, cut).c_str()) != 0) return true;
  return use_local;
}

// A request on a name that carries nothing back but success: 0 or -1.
int name_request(const char *name, int code, const void *head, int head_length) {
  Busy busy(code);
  if (!busy.held()) return -1;
  ServerSpec *spec;
  ServerConnection *conn = connection_for(name, &spec);
  if (!conn) return -1;
  SrvCommandPiece pieces[] = {{head, head_length},
                              {spec->path, static_cast<std::int64_t>(std::strlen(spec->path)) + 1}};
  // Without a head the array is entered at its second piece, so the request holds just the path
  // and its terminating zero. The spec owns that path and must live until the send returns.
  int n = send_command(conn->socket, code, head_length ? pieces : pieces + 1, head_length ? 2 : 1);
  free_protocol(spec);
  if (n < 0) return -1;
  Reply(conn->socket, n).finish();
  return 0;
}

// Only the year needs its byte order changed: 07 E8 becomes a native 2024. The other six bytes are
// copied as they stand. memcpy is used because the wire offsets are odd.
void load_time(const unsigned char *in, unsigned char *out) {
  const std::uint16_t year = kelmo::load_be16(in);
  std::memcpy(out, &year, 2);
  std::memcpy(out + 2, in + 2, 6);
}

}  // namespace

// The entry is built in a local and copied out whole, so info36 needs no alignment, only room for
// a DirEntryInfo.
void rf_wire_entry(const unsigned char *wire, unsigned char *info36) {
  DirEntryInfo info{};
  info.type = static_cast<char>(wire[0]);
  load_time(wire + 1, reinterpret_cast<unsigned char *>(&info.changed));
  load_time(wire + 9, reinterpret_cast<unsigned char *>(&info.accessed));
  load_time(wire + 17, reinterpret_cast<unsigned char *>(&info.modified));
  info.size_high = kelmo::load_be32(wire + 25);
  info.size_low = kelmo::load_be32(wire + 29);
  std::memcpy(info36, &info, sizeof info);
}

int rf_is_remote(const char *name) {
  if (!name) return 0;
  // Parsing and the host lookups may change the error words. Asking about a name must not disturb
  // the error of an earlier operation, so they are put back before returning.
  SavedWords words = save_words();
  ServerSpec *spec = parse_protocol(name);
  int remote = spec && remote_spec(spec) ? 1 : 0;
  free_protocol(spec);
  restore_words(words);
  return remote;
}

// Returns a pointer into the caller's name, never new memory, so it lives only as long as that
// name. A 9-character path in a 30-character name gives name + 21. Whether the host is this
// machine is not asked.
const char *rf_localize(const char *name) {
  if (!name) return name;
  SavedWords words = save_words();
  const char *result = name;
  if (ServerSpec *spec = parse_protocol(name)) {
    if (spec->kind == SERVER_KIND_IDX && spec->path) {
      const size_t whole = std::strlen(name), part = std::strlen(spec->path);
      // The test keeps the unsigned subtraction from wrapping.
      if (part <= whole) result = name + (whole - part);
    }
    free_protocol(spec);
  }
  restore_words(words);
  return result;
}

int rf_unlink(const char *name) { return name_request(name, 130, nullptr, 0); }

int rf_remove_or_makedir(int remove, const char *directory) {
  unsigned char op = remove ? 1 : 0;
  return name_request(directory, 112, &op, 1);
}

int rf_fileinfo(const char *name, unsigned char *record16) {
  if (!name || !record16) return 0;
  // The limit applies to the whole name, server part included; exactly 1000 characters still pass.
  if (std::strlen(name) > kInfoPathMax) {
    *Astdlib_f_errno() = 14;
    return 0;
  }
  Busy busy(107);
  if (!busy.held()) return 0;
  ServerSpec *spec;
  ServerConnection *conn = connection_for(name, &spec);
  if (!conn) return 0;
  unsigned char size[2];
  kelmo::store_be16(size, OS_FILEINFO_SIZE);
  SrvCommandPiece pieces[] = {{size, 2}, {spec->path, static_cast<std::int64_t>(std::strlen(spec->path)) + 1}};
  int n = send_command(conn->socket, 107, pieces, 2);
  free_protocol(spec);
  if (n < 0) return 0;
  Reply reply(conn->socket, n);
  // The answer must hold the 2-byte length and a full record before anything is written to
  // record16.
  if (n < 2 + OS_FILEINFO_SIZE) {
    short_reply();
    return 0;
  }
  std::uint16_t length;
  if (!reply.u16(&length) || length < OS_FILEINFO_SIZE) return 0;
  // Never more than the record holds, whatever the reply announces.
  if (!reply.bytes(record16, OS_FILEINFO_SIZE, OS_FILEINFO_SIZE)) {
    short_reply();
    return 0;
  }
  return 1;
}

void *rf_opendir(const char *pattern, const char *directory) {
  Busy busy(109);
  if (!busy.held()) return nullptr;
  ServerSpec *spec;
  ServerConnection *conn = connection_for(directory, &spec);
  if (!conn) return nullptr;
  const char *p = pattern ? pattern : "*";
  SrvCommandPiece pieces[] = {{p, static_cast<std::int64_t>(std::strlen(p)) + 1},
                              {spec->path, static_cast<std::int64_t>(std::strlen(spec->path)) + 1}};
  int n = send_command(conn->socket, 109, pieces, 2);
  free_protocol(spec);
  if (n < 0) return nullptr;
  Reply reply(conn->socket, n);
  std::uint32_t handle;
  if (!reply.u32(&handle)) {
    short_reply();
    return nullptr;
  }
  auto *l = new (std::nothrow) Listing{handle, conn};
  if (!l) errno = ENOMEM;
  return l;
}

// There is no result value: both outputs are cleared first, so a failure shows as an empty name.
void rf_readdir(void *dv, char *name, int size, unsigned char *info36) {
  auto *l = static_cast<Listing *>(dv);
  if (name && size > 0) std::memset(name, 0, static_cast<size_t>(size));
  if (info36) std::memset(info36, 0, sizeof(DirEntryInfo));
  if (!l || !name || size <= 0) return;
  Busy busy(110);
  if (!busy.held()) return;
  unsigned char args[8];
  kelmo::store_be32(args, l->handle);
  kelmo::store_be32(args + 4, static_cast<std::uint32_t>(size));
  SrvCommandPiece piece{args, 8};
  int n = send_command(l->conn->socket, 110, &piece, 1);
  if (n < 0) return;
  Reply reply(l->conn->socket, n);
  // The name field takes exactly the size sent in the request, padding included, and the entry
  // follows it.
  if (reply.left() < size || !reply.bytes(name, static_cast<size_t>(size), size)) {
    std::memset(name, 0, static_cast<size_t>(size));
    short_reply();
    return;
  }
  // A name that fills the whole field may lack a terminator, so its last byte is given up.
  name[size - 1] = '\0';
  unsigned char wire[kWireEntrySize];
  // The entry is optional: with fewer than 33 bytes left the name still stands and info36 stays
  // zero.
  if (info36 && reply.left() > 32 && reply.bytes(wire, sizeof wire, kWireEntrySize)) rf_wire_entry(wire, info36);
}

// The Listing is deleted even if the request cannot be sent, so the pointer is dead after this
// call.
void rf_closedir(void *dv) {
  auto *l = static_cast<Listing *>(dv);
  if (!l) return;
  Busy busy(111);
  if (busy.held()) {
    unsigned char args[4];
    kelmo::store_be32(args, l->handle);
    SrvCommandPiece piece{args, 4};
    int n = send_command(l->conn->socket, 111, &piece, 1);
    if (n >= 0) Reply(l->conn->socket, n).finish();
  }
  delete l;
}

int rf_ping(const char *host, int port, unsigned char *result8, void *buffer, void *length) {
  long when = 0;
  // The length argument is a number carried in a pointer and is never dereferenced.
  int rc = std_ping(host, port, &when, buffer, static_cast<int>(reinterpret_cast<intptr_t>(length)));
  if (result8) {
    // The 32-bit server time as an 8-byte native value.
    std::int64_t value = static_cast<std::int64_t>(static_cast<std::uint32_t>(when));
    // Going through unsigned keeps times from 0x80000000 up positive instead of sign-extending
    // them. The value is stored whatever rc says, and is 0 if the ping set no time.
    std::memcpy(result8, &value, 8);
  }
  return rc;
}

}  // namespace remclnt
