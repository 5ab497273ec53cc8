// The OS-file requests of a logged-in client: each handler reads its
// payload with bounds, does its file calls as the mapped user and answers
// once. Open files and listings are handles that belong to the connection
// that opened them.
#include "server/include/srvadmin/fileserv.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dirlist.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "kelmo/ldesc.h"
#include "kelmo/lstream.h"
#include "kelmo/pathlist.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace srvadmin {
namespace {

// Zero is left out on purpose as a value: an object whose kind is 0 has nothing open, so
// release_object closes nothing for it and object_of matches it to no request.
enum Kind { kDescriptor = 1, kStream = 2, kListing = 3 };

// Lives in the memory of a handle of type g_type, and the handle's number is what the client
// holds. The kind tells which of descriptor, stream and listing is in use; the others keep the
// empty values that new_object gave them.
struct FileObject {
  int kind;
  AHandle owner;  // the connection that opened it
  int descriptor;
  void *stream;
  AHandle listing;
  // The opened file's identity, for the clients' lock ranges (a status of
  // the name just opened; both 0 when it could not be had).
  dev_t device;
  ino_t inode;
};

// The handle type that srv_files_start declares, 0 while there is none. new_object and object_of
// test it first, so without it an open request is answered with ENOMEM and a request on a file
// number with EBADF.
int g_type = 0;

// Limits of what one request may make the server read or hold.
constexpr long kStreamReadMax = 32768;
// A longer line is not refused: line_stream lowers the requested size to this. The count sent
// before the line has 16 bits, and 32768 still fits.
constexpr long kLineMax = 32768;
// A larger request is refused with EINVAL instead of being cut down, because the entry's details
// follow the name at exactly the offset the client asked for.
constexpr long kEntryNameMax = 4096;
// One type byte, three times of 8 bytes and two size halves of 4 bytes: 1 + 24 + 8 = 33.
// next_entry fills these bytes by fixed offsets, so the two must change together.
constexpr int kWireEntrySize = 33;

bool traced() { return (srv_debug & SRV_TRACE_FILE_IO) != 0; }
bool traced_checks() { return (srv_debug & SRV_TRACE_MESSAGES) != 0; }

// Declared ahead because release_object needs it before the table of held ranges is defined.
void forget_file_ranges(const FileObject &f);

// The release function named in the handle type's declaration, so freeing a handle closes what it
// still has open. This covers files that a client leaves open when its connection ends.
void release_object(AHandle handle) {
  auto *f = static_cast<FileObject *>(H_get(handle, g_type));
  if (!f) return;
  switch (f->kind) {
    case kDescriptor:
      forget_file_ranges(*f);
      os_close(f->descriptor);
      break;
    case kStream: os_fclose(f->stream); break;
    case kListing: Aclosedir(f->listing); break;
    default: break;
  }
  // A second call for the same object then finds nothing to close.
  f->kind = 0;
}

// A new handle of a kind for the connection, or 0.
AHandle new_object(AHandle connection, int kind, FileObject **object) {
  if (!g_type) return 0;
  AHandle h = HBUILDV(g_type, sizeof(FileObject), nullptr, __FILE__, __LINE__, "client file", nullptr);
  if (!h) return 0;
  auto *f = static_cast<FileObject *>(H_get(h, g_type));
  *f = FileObject{kind, connection, -1, nullptr, 0, 0, 0};
  f->kind = 0;  // not open yet: a release does nothing
  *object = f;
  return h;
}

// Accepts 0. The release that runs inside may close a file and change errno, so callers that still
// have to report an error save errno before the call and put it back after it.
void free_object(AHandle h) {
  if (h) H_FREE(h, __FILE__, __LINE__, nullptr);
}

// The payload of one request, read front to back; every read checks that
// the bytes are there.
class Payload {
 public:
  // Copies nothing: the texts and bytes handed out point into the request itself and last no
  // longer than it does. A negative length counts as empty, so the first read fails and the
  // handler answers with malformed.
  Payload(const char *data, long n) : p_(reinterpret_cast<const unsigned char *>(data)), left_(n > 0 ? n : 0) {}
  bool u8(unsigned *v) {
    if (left_ < 1) return false;
    *v = *p_;
    skip(1);
    return true;
  }
  bool u16(unsigned *v) {
    if (left_ < 2) return false;
    *v = kelmo::load_be16(p_);
    skip(2);
    return true;
  }
  bool u32(uint32_t *v) {
    if (left_ < 4) return false;
    *v = kelmo::load_be32(p_);
    skip(4);
    return true;
  }
  // High half first: the words 1 and 5 give 4294967301. All eight bytes are asked for before the
  // first half is read, so a short payload does not leave the position in the middle of the
  // number.
  bool u64(uint64_t *v) {
    uint32_t hi, lo;
    if (left_ < 8 || !u32(&hi) || !u32(&lo)) return false;
    *v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }
  // A handle number in its eight-byte form, as reply_handle sends it. Listings differ:
  // open_listing answers with four bytes, and next_entry and close_listing read their number with
  // u32.
  bool field(int32_t *handle) {
    if (left_ < 8) return false;
    *handle = unpack_ptr(p_);
    skip(8);
    return true;
  }
  // A text ending with a NUL inside the payload.
  bool text(const char **s) {
    // The search stops at the end of the payload, so a text without its NUL makes the request
    // malformed instead of running on into other memory.
    const void *nul = memchr(p_, 0, static_cast<size_t>(left_));
    if (!nul) return false;
    *s = reinterpret_cast<const char *>(p_);
    // The NUL is passed over too: after "ab" the position has moved by 3 and stands on the next
    // field.
    skip(static_cast<const unsigned char *>(nul) - p_ + 1);
    return true;
  }
  // What follows the fixed fields, for the write requests. The position does not move, and the
  // length is the number of bytes that really arrived, which may differ from the count the client
  // stated.
  const unsigned char *rest(long *n) const {
    *n = left_;
    return p_;
  }

 private:
  void skip(long n) {
    p_ += n;
    left_ -= n;
  }
  const unsigned char *p_;
  long left_;
};

// A request whose payload is shorter than its layout.
void malformed(AHandle connection) {
  if (traced()) eputs("malformed request\n");
  errno = EINVAL;
  send_errno(connection, EINVAL);
}

// The connection's open object of a kind, or null after answering
// "invalid file ID".
FileObject *object_of(AHandle connection, int32_t number, int kind) {
  // The number comes from the client, so being a live handle is not enough. The kind must fit,
  // since a stream's object, for one, has -1 as its descriptor, and the owner must be this
  // connection, so that no client works on a file another one opened.
  auto *f = g_type && number > 0 ? static_cast<FileObject *>(H_get(static_cast<AHandle>(number), g_type)) : nullptr;
  if (f && f->kind == kind && f->owner == connection) return f;
  if (traced()) eputs("invalid file ID\n");
  *Astdlib_f_errno() = 1;
  errno = EBADF;
  send_errno(connection, EBADF);
  return nullptr;
}


// Reads errno at the moment of the call, so nothing that could change it may come between the
// failing call and this one. An errno of 0 is sent as EIO, because an error reply with 0 would
// name no error.
void failed(AHandle connection) { send_errno(connection, errno ? errno : EIO); }

client_info *info_of(AHandle connection) { return reinterpret_cast<client_info *>(AGS_get_user_data(connection)); }

// A setting, else the environment variable of that name.
const char *setting(const char *name) {
  if (ACGetDefVar(name, 0)) return ACGetValueRaw(name, 0);
  return getenv(name);
}

bool setting_true(const char *name) {
  if (ACGetDefVar(name, 0)) return ACGetValueBool(name, 0) != 0;
  // Of an environment value only the first character counts, except for "on", which must be the
  // whole word in either case: "yes" and "True" are true, "off" and "2" are false.
  const char *v = getenv(name);
  return v && (*v == '1' || *v == 'y' || *v == 'Y' || *v == 't' || *v == 'T' || !strcasecmp(v, "on"));
}

// A created file or directory gets the client's file mode (plus extra
// bits) and owner.
void give_to_client(AHandle connection, const char *path, int descriptor, unsigned extra) {
  // Without client data there is neither mode nor owner to give, and the file stays as it was
  // created.
  client_info *info = info_of(connection);
  if (!info) return;
  const uint16_t mode = info->file_mode;
  // The extra bits stand in the client's shared record while the permissions are set: 0644 with
  // 0111 becomes 0755. The old mode is put back at the end, and a return added in between would
  // leave the extra bits for the files created later.
  info->file_mode = static_cast<uint16_t>(mode | extra);
  // An open descriptor is preferred to the path, since it stays with the created file even if the
  // name has come to mean another one. A failure on either way does not fail the request.
  if (descriptor >= 0) {
    if (set_file_perms_fd(connection, descriptor) != 0 && traced_checks())
      eprintf("Cannot set permissions of '%s', errno %d\n", path, errno);
  } else {
    set_file_perms(connection, path);
  }
  info->file_mode = mode;
}

// Builds a name from device, inode, size and modification time in hexadecimal, so that a file
// whose size or time has changed gets a different name. A failed stat gives an empty string, which
// reply_handle leaves out of the reply.
std::string cache_name(const char *opened) {
  struct stat st;
  if (stat(opened, &st) != 0) return std::string();
  // Room for four numbers of up to 16 hexadecimal digits, three underscores and the NUL, 68 bytes
  // in all.
  char text[96];
  snprintf(text, sizeof text, "%lX_%lX_%lX_%lX", static_cast<unsigned long>(st.st_dev),
           static_cast<unsigned long>(st.st_ino), static_cast<unsigned long>(st.st_size),
           static_cast<unsigned long>(st.st_mtime));
  std::string name = text;
  // The extension of the last path component only: a "." in a directory
  // name gives none.
  const char *base = strrchr(opened, '/');
  base = base ? base + 1 : opened;
  // From the last dot on: "lib/a.tar.gz" adds ".gz", while "lib.d/prog" adds nothing.
  if (const char *dot = strrchr(base, '.')) name += dot;
  return name;
}

void reply_u16(AHandle connection, unsigned v) {
  unsigned char b[2];
  kelmo::store_be16(b, static_cast<uint16_t>(v));
  send_ok(connection, b, 2);
}

void reply_u32(AHandle connection, uint32_t v) {
  unsigned char b[4];
  kelmo::store_be32(b, v);
  send_ok(connection, b, 4);
}

// Eight bytes of handle, then the extra text with its NUL if there is one. A reply of exactly
// eight bytes therefore means that no text was given.
void reply_handle(AHandle connection, AHandle h, const std::string &extra = std::string()) {
  std::vector<unsigned char> out(8);
  pack_ptr(out.data(), static_cast<int32_t>(h));
  if (!extra.empty()) {
    out.insert(out.end(), extra.begin(), extra.end());
    out.push_back(0);
  }
  send_ok(connection, out.data(), static_cast<long>(out.size()));
}

// ---- Descriptors -------------------------------------------------------

// Opens path with flags as the user; -1 with errno.
int open_as_user(AHandle connection, const char *path, int flags) {
  // The guard lasts until the end of its block, here until the open is done. Its ok() has to be
  // asked before the file call, which would otherwise run without the change to the client's user.
  SrvAsUser as(connection);
  if (!as.ok()) return -1;
  return os_open(path, flags);
}

// Finds out by opening the file and closing it again. False covers a missing file and an
// unreadable one alike, and errno is then that of the failed open.
bool readable_as_user(AHandle connection, const char *path) {
  int d = open_as_user(connection, path, OS_OPEN_READ);
  if (d < 0) return false;
  os_close(d);
  return true;
}

// Builds the handle, opens the file by name or along the search path, and then fills in what
// depends on the opened name: the identity for locks, the permissions of a new file and the cache
// name. The reply goes out last, when nothing can fail any more.
void open_descriptor(AHandle connection, Payload &in) {
  const char *name;
  unsigned flags;
  if (!in.text(&name) || !in.u16(&flags)) return malformed(connection);
  if (traced()) eprintf("open: %u, %s, %d\n", connection, name, static_cast<int>(flags));
  FileObject *f;
  // Built before the file is opened: if there is no memory for it, no open file has to be undone.
  AHandle h = new_object(connection, kDescriptor, &f);
  if (!h) return (void)send_errno(connection, ENOMEM);
  // The low two bits are the mode in the numbering rcl_check_access uses.
  const int mode = static_cast<int>(flags & 3);
  // Must be found out before the open, which may itself create the file. Mode 1 counts as new in
  // any case; mode 3 only if the file could not be read before.
  const bool is_new = mode == 1 || (mode == 3 && !readable_as_user(connection, name));
  // Bit 0x20 is the client's wish for a cache name in the reply and is not passed to the open:
  // flags of 0x21 give mode 1 and open flags 1.
  const int open_flags = static_cast<int>(flags & ~0x20u);
  int d = -1;
  std::string opened;
  const char *prefix = setting("CODE_PREFIX");
  // The search path is used only for names that use_path accepts and when CODE_PREFIX is set and
  // not empty. Other names are tried once, just as they are.
  if (use_path(name) && prefix && *prefix) {
    char element[A_PATH_ELEMENT_SIZE];
    const char *cursor = nullptr;
    // first is 1 on the first pass and 0 after it, and the cursor carries the place in the prefix
    // from pass to pass. The first element whose file opens ends the search; one that access rules
    // refuse is passed over and the next is tried.
    for (int first = 1; d < 0 && Aget_path_element(element, name, prefix, first, &cursor); first = 0) {
      std::string path = element;
      // "lib" and "a" give "lib/a", "lib/" gets no second slash, and an empty element leaves the
      // name alone, without a slash that would move it to the root.
      if (!path.empty() && path.back() != '/') path += '/';
      path += name;
      if (!rcl_check_access(connection, path.c_str(), mode)) continue;
      d = open_as_user(connection, path.c_str(), open_flags);
      if (d >= 0) opened = path;
    }
  } else if (rcl_check_access(connection, name, mode)) {
    d = open_as_user(connection, name, open_flags);
    opened = name;
  }
  if (d < 0) {
    // Freeing the handle may change errno, and the client is to get the error of the open.
    int e = errno;
    free_object(h);
    errno = e;
    return failed(connection);
  }
  // From here on the object counts as open: freeing the handle closes the descriptor, and requests
  // can find it by its number.
  f->kind = kDescriptor;
  f->descriptor = d;
  {
    SrvAsUser as(connection);
    struct stat st;
    // A failure here is not reported to the client. The inode stays 0, and locks on this file are
    // then left to the system alone.
    if (as.ok() && stat(opened.c_str(), &st) == 0) {
      f->device = st.st_dev;
      f->inode = st.st_ino;
    }
  }
  if (is_new) {
    SrvAsUser as(connection);
    give_to_client(connection, opened.c_str(), -1, 0);
  }
  std::string extra;
  // The cache name is sent only if the client asked for it and NO_LOCAL_CACHE is not true. If it
  // cannot be had, the open still succeeds and the reply is just the handle.
  if ((flags & 0x20) && !setting_true("NO_LOCAL_CACHE")) {
    SrvAsUser as(connection);
    if (as.ok()) extra = cache_name(opened.c_str());
  }
  if (traced()) eprintf("returned: %u\n", h);
  reply_handle(connection, h, extra);
}

void read_descriptor(AHandle connection, Payload &in) {
  int32_t id;
  unsigned count;
  if (!in.field(&id) || !in.u16(&count)) return malformed(connection);
  if (traced()) eprintf("read: %u, %u, %u - ", connection, static_cast<unsigned>(id), count);
  FileObject *f = object_of(connection, id, kDescriptor);
  if (!f) return;
  // The count has 16 bits, so the client cannot ask for more than 65537 bytes here. The first two
  // are for the number of bytes read, which is known only after the read.
  std::vector<unsigned char> out(2 + count);
  long n;
  {
    SrvAsUser as(connection);
    n = as.ok() ? os_read(f->descriptor, out.data() + 2, count) : -1;
  }
  if (n < 0) return failed(connection);
  if (traced()) eprintf("read %d bytes\n", static_cast<int>(n));
  kelmo::store_be16(out.data(), static_cast<uint16_t>(n));
  // Sends just the bytes that were read. At the end of the file that is a count of 0 and no data,
  // which is a normal reply and no error.
  send_ok(connection, out.data(), 2 + n);
}

// Ranges the clients hold. The system's record locks belong to the
// process, so between two connections of this server they would never
// conflict: the server keeps who holds what itself.
struct HeldRange {
  dev_t device;
  ino_t inode;
  long offset;
  long length;  // 0: to the end of the file and beyond
  AHandle connection;
};
// One table for all connections. Its order has no meaning, which is what allows a removal to fill
// the gap with the last element.
std::vector<HeldRange> g_held;

// Ranges are half open, so neighbours do not collide: [0, 10) and [10, 15) fail the second test,
// as 10 < 10 is false. Length 0 has no end to compare with, so a range from 100 with length 0
// overlaps a byte at 5000. That is why each sum is guarded by its "open" flag.
bool overlap(const HeldRange &r, long offset, long length) {
  const bool r_open = r.length == 0, open = length == 0;
  const bool starts_before_end = open || r.offset < offset + length;
  const bool ends_after_start = r_open || offset < r.offset + r.length;
  return starts_before_end && ends_after_start;
}

// Another connection's range overlapping [offset, offset + length).
bool held_by_another(dev_t dev, ino_t ino, long offset, long length, AHandle connection) {
  if (!ino) return false;  // no identity: only the system's locks count
  for (const HeldRange &r : g_held)
    if (r.device == dev && r.inode == ino && r.connection != connection && overlap(r, offset, length)) return true;
  return false;
}

// A connection's range is recognised by its start alone, without its length, and forget_ranges
// uses the same key. A lock taken at 0 for 10 bytes is not found by asking for offset 5.
bool held_by_this(dev_t dev, ino_t ino, long offset, AHandle connection) {
  if (!ino) return false;
  for (const HeldRange &r : g_held)
    if (r.device == dev && r.inode == ino && r.connection == connection && r.offset == offset) return true;
  return false;
}

void forget_ranges(dev_t dev, ino_t ino, long offset, AHandle connection) {
  for (size_t i = 0; i < g_held.size();) {
    const HeldRange &r = g_held[i];
    if (r.device == dev && r.inode == ino && r.connection == connection && r.offset == offset) {
      // The last element moves into the gap, so the index stays where it is: the moved element has
      // not been looked at yet. The other two removal loops work the same way.
      g_held[i] = g_held.back();
      g_held.pop_back();
    } else {
      ++i;
    }
  }
}

// A closed descriptor's ranges go with it (the system drops its open
// file's locks too).
void forget_file_ranges(const FileObject &f) {
  for (size_t i = 0; i < g_held.size();) {
    const HeldRange &r = g_held[i];
    if (r.connection == f.owner && r.device == f.device && r.inode == f.inode) {
      g_held[i] = g_held.back();
      g_held.pop_back();
    } else {
      ++i;
    }
  }
}

// Needs no file identity, so it clears the connection's ranges on every file at once.
void forget_connection_ranges(AHandle connection) {
  for (size_t i = 0; i < g_held.size();) {
    if (g_held[i].connection == connection) {
      g_held[i] = g_held.back();
      g_held.pop_back();
    } else {
      ++i;
    }
  }
}

// One lock request, never waiting: the server serves every client on one
// thread, so a lock held elsewhere answers 1234 at once (the client's
// waiting lock asks again until it is granted or its time is up). The locks
// belong to the client's open file, not to the server process, so that one
// client's close releases its own locks only.
int lock_range(AHandle connection, const FileObject &file, long offset, long length, int mode) {
  const int descriptor = file.descriptor;
  switch (mode) {
    case OS_LOCK_UNLOCK:
      forget_ranges(file.device, file.inode, offset, connection);
      return os_owned_lock(descriptor, offset, length, OS_LOCK_UNLOCK);
    case OS_LOCK_TEST:
      // A test reports a conflict as -1 with EACCES, which the client gets as an error. The
      // locking modes below return OS_LOCK_HELD instead, which goes out in an ordinary reply.
      if (held_by_another(file.device, file.inode, offset, length, connection)) {
        errno = EACCES;
        return -1;
      }
      return os_owned_lock(descriptor, offset, length, OS_LOCK_TEST);
    case OS_LOCK_WAIT:
    case OS_LOCK_UNLESS_HELD: {
      // The one difference between the two modes: a range starting at an offset this connection
      // already holds answers OS_LOCK_HELD, while the waiting mode goes on and asks the system
      // again.
      if (mode == OS_LOCK_UNLESS_HELD && held_by_this(file.device, file.inode, offset, connection)) return OS_LOCK_HELD;
      if (held_by_another(file.device, file.inode, offset, length, connection)) return OS_LOCK_HELD;
      // Asked for in the mode that does not wait, even for a waiting client. The table above
      // answers for the other connections, this call for other processes.
      const int rc = os_owned_lock(descriptor, offset, length, OS_LOCK_UNLESS_HELD);
      if (rc != 0) return rc;
      // The system's lock and the table entry belong together. If the table cannot grow, the lock
      // is given back, so that the client is not told of a failure while its range stays locked.
      try {
        if (file.inode) g_held.push_back({file.device, file.inode, offset, length, connection});
      } catch (...) {
        os_owned_lock(descriptor, offset, length, OS_LOCK_UNLOCK);
        // Set after the unlock, which may change errno itself.
        errno = ENOLCK;
        return -1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void lock_descriptor(AHandle connection, Payload &in) {
  int32_t id;
  uint32_t offset;
  unsigned length, mode;
  // The offset is unsigned with 32 bits, the length has 16. One request thus covers at most 65535
  // bytes, or with length 0 everything from the offset on.
  if (!in.field(&id) || !in.u32(&offset) || !in.u16(&length) || !in.u16(&mode)) return malformed(connection);
  if (traced())
    eprintf("lock: %u %u, %ld, %d, %d - ", connection, static_cast<unsigned>(id), static_cast<long>(offset),
            static_cast<int>(length), static_cast<int>(mode));
  FileObject *f = object_of(connection, id, kDescriptor);
  if (!f) return;
  int rc;
  {
    SrvAsUser as(connection);
    rc = as.ok() ? lock_range(connection, *f, static_cast<long>(offset), static_cast<long>(length),
                              static_cast<int>(mode))
                 : -1;
  }
  // Only -1 is a failure. OS_LOCK_HELD is a result like 0 and is sent as the reply's number, which
  // the client needs to tell "ask again" from an error.
  if (rc == -1) return failed(connection);
  if (traced()) eputs("locked\n");
  reply_u16(connection, static_cast<unsigned>(rc));
}

void write_descriptor(AHandle connection, Payload &in) {
  int32_t id;
  unsigned count;
  if (!in.field(&id) || !in.u16(&count)) return malformed(connection);
  long present;
  const unsigned char *bytes = in.rest(&present);
  if (traced()) eprintf("write: %u, %u, %u - ", connection, static_cast<unsigned>(id), count);
  FileObject *f = object_of(connection, id, kDescriptor);
  if (!f) return;
  // The stated count is a claim, and no more is written than the payload holds: a count of 100
  // with 60 bytes present writes 60, and the reply says so.
  long n = count < present ? count : present;
  long w;
  {
    SrvAsUser as(connection);
    w = as.ok() ? os_write(f->descriptor, bytes, n) : -1;
  }
  // Writing nothing is a failure when there was something to write. A request for 0 bytes succeeds
  // and is answered with 0.
  if (w < 0 || (w == 0 && n > 0)) return failed(connection);
  if (traced()) eprintf("wrote %d bytes\n", static_cast<int>(w));
  reply_u16(connection, static_cast<unsigned>(w));
}

void seek_descriptor(AHandle connection, Payload &in, bool large) {
  int32_t id;
  uint32_t off32 = 0;
  uint64_t off64 = 0;
  unsigned whence;
  if (!in.field(&id) || !(large ? in.u64(&off64) : in.u32(&off32)) || !in.u16(&whence)) return malformed(connection);
  // The 32-bit offset is unsigned on the wire but signed in meaning, so it is sign-extended for
  // seeking backwards: 0xFFFFFFF6 becomes -10. Without the inner cast it would be 4294967286.
  const long long offset = large ? static_cast<long long>(off64) : static_cast<int32_t>(off32);
  if (traced()) {
    if (large)
      eprintf("seek: %u, %u, %lld, %d - ", connection, static_cast<unsigned>(id), offset, static_cast<int>(whence));
    else
      eprintf("seek: %u, %u, %ld, %d - ", connection, static_cast<unsigned>(id), static_cast<long>(offset),
              static_cast<int>(whence));
  }
  FileObject *f = object_of(connection, id, kDescriptor);
  if (!f) return;
  long long at;
  {
    SrvAsUser as(connection);
    at = !as.ok() ? -1
         : large  ? os_seek_large(f->descriptor, offset, static_cast<int>(whence))
                  : os_seek(f->descriptor, static_cast<long>(offset), static_cast<int>(whence));
  }
  if (at < 0) return failed(connection);
  if (large) {
    if (traced()) eprintf("succeeded: %lld\n", at);
    unsigned char b[8];
    // High half first, as u64 reads it: position 4294967301 is sent as 1 and 5.
    kelmo::store_be32(b, static_cast<uint32_t>(static_cast<uint64_t>(at) >> 32));
    kelmo::store_be32(b + 4, static_cast<uint32_t>(at));
    send_ok(connection, b, 8);
  } else {
    if (traced()) eprintf("succeeded: %ld\n", static_cast<long>(at));
    reply_u32(connection, static_cast<uint32_t>(at));
  }
}

void close_object(AHandle connection, Payload &in, int kind) {
  int32_t id;
  if (!in.field(&id)) return malformed(connection);
  if (traced()) eprintf(kind == kDescriptor ? "close: %u, %u - " : "fclose: %u, %u - ", connection, static_cast<unsigned>(id));
  FileObject *f = object_of(connection, id, kind);
  if (!f) return;
  int rc;
  {
    SrvAsUser as(connection);
    // Closes without asking ok(), so a failed change of user does not leave the file open.
    rc = kind == kDescriptor ? os_close(f->descriptor) : os_fclose(f->stream);
  }
  const int e = errno;
  // Keeps the release that runs inside free_object from closing the same descriptor or stream a
  // second time. The handle goes even when the close failed, and the client cannot use the number
  // again.
  f->kind = 0;  // closed either way
  free_object(static_cast<AHandle>(id));
  errno = e;
  if (rc != 0) return failed(connection);
  // The two replies differ in layout: a descriptor's has a 16-bit result, 0 at this point, and a
  // stream's is empty.
  if (kind == kDescriptor) {
    if (traced()) eprintf("closed: %d\n", rc);
    reply_u16(connection, static_cast<unsigned>(rc));
  } else {
    if (traced()) eputs("Closed\n");
    send_ok(connection, nullptr, 0);
  }
}

void size_descriptor(AHandle connection, Payload &in) {
  int32_t id;
  if (!in.field(&id)) return malformed(connection);
  if (traced()) eprintf("size: %u, %u - ", connection, static_cast<unsigned>(id));
  FileObject *f = object_of(connection, id, kDescriptor);
  if (!f) return;
  long size;
  {
    SrvAsUser as(connection);
    size = as.ok() ? os_size(f->descriptor) : -1;
  }
  if (size < 0) return failed(connection);
  if (traced()) eprintf("%d bytes\n", static_cast<int>(size));
  reply_u32(connection, static_cast<uint32_t>(size));
}

// ---- Names -------------------------------------------------------------

void file_information(AHandle connection, Payload &in) {
  unsigned size;
  const char *name;
  if (!in.u16(&size) || !in.text(&name)) return malformed(connection);
  // A client may ask for less than the whole structure and gets its first bytes. A larger wish is
  // lowered, which keeps the reply inside the buffer.
  if (size > OS_FILEINFO_SIZE) size = OS_FILEINFO_SIZE;
  if (traced()) eprintf("fileinfo: %u, %d, %s - ", connection, static_cast<int>(size), name);
  unsigned char out[2 + OS_FILEINFO_SIZE] = {};
  int rc;
  {
    // As the user: the kernel wants search rights on every parent.
    SrvAsUser as(connection);
    errno = 0;
    rc = as.ok() ? os_fileinfo(name, out + 2) : 0;
  }
  // os_fileinfo reports success with 1, unlike the calls here that return 0. errno was cleared
  // before it, so a 0 now means that no reason was given, and ENOENT is sent.
  if (rc != 1) {
    if (!errno) errno = ENOENT;
    return failed(connection);
  }
  if (traced()) eputs("succeeded\n");
  kelmo::store_be16(out, static_cast<uint16_t>(size));
  send_ok(connection, out, 2 + size);
}

void open_listing(AHandle connection, Payload &in) {
  const char *pattern, *directory;
  if (!in.text(&pattern) || !in.text(&directory)) return malformed(connection);
  FileObject *f;
  AHandle h = new_object(connection, kListing, &f);
  if (!h) return (void)send_errno(connection, ENOMEM);
  AHandle listing = 0;
  {
    SrvAsUser as(connection);
    if (as.ok()) {
      // Reading the names needs read rights, their details search rights.
      const char *dir = *directory ? directory : ".";
      // AT_EACCESS asks for the rights of the effective user, where a plain access check would
      // take the real one. An empty directory is checked as ".", and an empty pattern is passed on
      // as null.
      if (faccessat(AT_FDCWD, dir, R_OK | X_OK, AT_EACCESS) == 0) listing = Aopendir(*pattern ? pattern : nullptr, directory);
    }
  }
  if (!listing) {
    // Copied before the handle is freed, with EACCES standing in when no reason was left behind.
    int e = errno ? errno : EACCES;
    free_object(h);
    errno = e;
    return failed(connection);
  }
  f->kind = kListing;
  f->listing = listing;
  // Four bytes, not the eight of reply_handle: the listing requests read their number back with
  // u32.
  reply_u32(connection, h);
}

// Eight bytes: the year in two, high byte first, then one for each of the other fields. next_entry
// relies on this width for its offsets.
void store_time(unsigned char *out, const ADirEntryTime &t) {
  kelmo::store_be16(out, t.year);
  out[2] = t.month;
  out[3] = t.day;
  out[4] = t.hour;
  out[5] = t.minute;
  out[6] = t.second;
  out[7] = t.zero;
}

// Every successful reply has the same layout: as many name bytes as the client asked for, then the
// 33 bytes of details. With a size of 256 the details start at byte 256 and the reply has 289
// bytes.
void next_entry(AHandle connection, Payload &in) {
  uint32_t id, size;
  if (!in.u32(&id) || !in.u32(&size)) return malformed(connection);
  FileObject *f = object_of(connection, static_cast<int32_t>(id), kListing);
  if (!f) return;
  // The client chooses the size: bounded before it sizes an allocation.
  if (size > kEntryNameMax) {
    errno = EINVAL;
    return (void)send_errno(connection, EINVAL);
  }
  std::vector<unsigned char> out;
  try {
    // The zeros matter: when Areaddir is not called or writes nothing, the reply carries an empty
    // name and zero details, not leftover memory.
    out.assign(size + kWireEntrySize, 0);
  } catch (...) {
    return (void)send_errno(connection, ENOMEM);
  }
  DirEntryInfo info{};
  {
    SrvAsUser as(connection);
    if (as.ok() && size > 0) Areaddir(f->listing, reinterpret_cast<char *>(out.data()), static_cast<int>(size), &info);
  }
  unsigned char *e = out.data() + size;
  // The offsets from here: the type at 0, the times at 1, 9 and 17, the size's high half at 25 and
  // its low half at 29, ending at 33.
  e[0] = static_cast<unsigned char>(info.type);
  store_time(e + 1, info.changed);
  store_time(e + 9, info.accessed);
  store_time(e + 17, info.modified);
  kelmo::store_be32(e + 25, info.size_high);
  kelmo::store_be32(e + 29, info.size_low);
  send_ok(connection, out.data(), static_cast<long>(out.size()));
}

void close_listing(AHandle connection, Payload &in) {
  uint32_t id;
  if (!in.u32(&id)) return malformed(connection);
  // Called for its checks and its error reply; the object itself is not needed.
  if (!object_of(connection, static_cast<int32_t>(id), kListing)) return;
  free_object(static_cast<AHandle>(id));  // the release closes the listing
  send_ok(connection, nullptr, 0);
}

void directory(AHandle connection, Payload &in) {
  unsigned op;
  const char *name;
  if (!in.u8(&op) || !in.text(&name)) return malformed(connection);
  // 0 makes a directory, any other value removes one.
  const bool remove = op != 0;
  if (traced()) eprintf("%s dir: %u, %s\n", remove ? "remove" : "make", connection, name);
  // Mode 1 asks for both the write and the create right, for removing as well as for making.
  if (!rcl_check_access(connection, name, 1)) return failed(connection);
  {
    SrvAsUser as(connection);
    if (!as.ok() || Aremove_or_makedir(remove ? 1 : 0, name) != 0) return failed(connection);
    // A directory needs execute bits to be entered, which a file mode such as 0644 lacks. This
    // happens before the guard ends, so still as the user.
    if (!remove) give_to_client(connection, name, -1, 0111);
  }
  if (traced()) eprintf("%s\n", remove ? "removed" : "created");
  send_ok(connection, nullptr, 0);
}

void unlink_name(AHandle connection, Payload &in) {
  const char *name;
  if (!in.text(&name)) return malformed(connection);
  if (traced()) eprintf("unlink: %u, %s\n", connection, name);
  {
    SrvAsUser as(connection);
    if (!as.ok() || os_unlink(name) != 0) return failed(connection);
  }
  if (traced()) eputs("unlinked\n");
  send_ok(connection, nullptr, 0);
}

// ---- Streams -----------------------------------------------------------

void open_stream(AHandle connection, Payload &in) {
  const char *name, *mode;
  if (!in.text(&name) || !in.text(&mode)) return malformed(connection);
  if (traced()) eprintf("fopen: %u, %s, %s\n", connection, name, mode);
  FileObject *f;
  AHandle h = new_object(connection, kStream, &f);
  if (!h) return (void)send_errno(connection, ENOMEM);
  // The mode text is turned into the numbers of rcl_check_access: "r" is 0, "w" 1 and "a" 3. A "+"
  // anywhere overrides them with 2, read and write, but leaves is_new as the first letter set it.
  int access = 0;
  bool is_new = false;
  if (mode[0] == 'a') {
    access = 3;
    // Has to be asked before os_fopen, after which an appended file exists in any case.
    is_new = !readable_as_user(connection, name);
  } else if (mode[0] == 'w') {
    access = 1;
    is_new = true;
  }
  if (strchr(mode, '+')) access = 2;
  void *s = nullptr;
  if (rcl_check_access(connection, name, access)) {
    SrvAsUser as(connection);
    if (as.ok()) s = os_fopen(name, mode, 0);
    if (s && is_new) give_to_client(connection, name, os_fileno(s), 0);
  }
  if (!s) {
    // Either the error of os_fopen or, when access was refused, the ENOENT or EACCES that
    // rcl_check_access left.
    int e = errno;
    free_object(h);
    errno = e;
    return failed(connection);
  }
  f->kind = kStream;
  f->stream = s;
  if (traced()) eprintf("fopen returned %u\n", h);
  reply_handle(connection, h);
}

void read_stream(AHandle connection, Payload &in) {
  int32_t id;
  unsigned size, count;
  if (!in.field(&id) || !in.u16(&size) || !in.u16(&count)) return malformed(connection);
  if (traced()) eprintf("fread: %u, %u, %u, %u - ", connection, static_cast<unsigned>(id), size, count);
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  // Lowers the number of items, never their size: 100 items of 1000 bytes exceed 32768 and become
  // 32. An item that is larger than the limit by itself gives a count of 0, and nothing is read.
  // The test for size 0 also protects the division.
  if (size > 0 && static_cast<long>(size) * count > kStreamReadMax) count = static_cast<unsigned>(kStreamReadMax / size);
  std::vector<unsigned char> out(4 + static_cast<size_t>(size) * count);
  long items = 0;
  int e = 0;
  {
    SrvAsUser as(connection);
    // Cleared first and copied before the guard ends, so the reply carries the errno of this read
    // or 0. A read error is not an error reply here: the client gets the items that were read
    // together with that number.
    errno = 0;
    if (as.ok() && size > 0 && count > 0) items = os_fread(out.data() + 4, size, count, f->stream);
    e = errno;
  }
  if (items < 0) items = 0;
  if (traced()) eprintf("fread %d items (errno: %d)\n", static_cast<int>(items), e);
  kelmo::store_be16(out.data(), static_cast<uint16_t>(items));
  kelmo::store_be16(out.data() + 2, static_cast<uint16_t>(e));
  // Only complete items are sent; with 3 items of 10 bytes the reply has 34 bytes.
  send_ok(connection, out.data(), 4 + items * static_cast<long>(size));
}

void write_stream(AHandle connection, Payload &in) {
  int32_t id;
  unsigned size, count;
  if (!in.field(&id) || !in.u16(&size) || !in.u16(&count)) return malformed(connection);
  long present;
  const unsigned char *bytes = in.rest(&present);
  if (traced()) eprintf("fwrite: %u, %u, %u, %u - ", connection, static_cast<unsigned>(id), size, count);
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  // What the client announced against what arrived. With 10 items of 4 bytes and only 30 bytes
  // present, the 30 are written, but 30 < 40 makes the request fail.
  const long wanted = static_cast<long>(size) * count;
  const long n = wanted < present ? wanted : present;
  long written = 0;
  {
    SrvAsUser as(connection);
    // Written as items of one byte, so the result counts bytes and can be compared with the wanted
    // length.
    if (as.ok() && n > 0) written = os_fwrite(bytes, 1, n, f->stream);
  }
  if (written < wanted) {
    if (!errno) errno = EIO;
    return failed(connection);
  }
  // A size of 0 wants nothing and succeeds with 0 items; the test avoids dividing by it.
  const long items = size ? written / size : 0;
  if (traced()) eprintf("wrote %d items\n", static_cast<int>(items));
  reply_u16(connection, static_cast<unsigned>(items));
}

void seek_stream(AHandle connection, Payload &in) {
  int32_t id;
  uint32_t offset;
  unsigned whence;
  if (!in.field(&id) || !in.u32(&offset) || !in.u16(&whence)) return malformed(connection);
  if (traced())
    eprintf("fseek: %u, %u, %ld, %d - ", connection, static_cast<unsigned>(id),
            static_cast<long>(static_cast<int32_t>(offset)), static_cast<int>(whence));
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  {
    SrvAsUser as(connection);
    // Signed, as in seek_descriptor, so that a client can move backwards.
    if (!as.ok() || os_fseek(f->stream, static_cast<int32_t>(offset), static_cast<int>(whence)) != 0)
      return failed(connection);
  }
  if (traced()) eputs("Seeked\n");
  send_ok(connection, nullptr, 0);
}

void tell_stream(AHandle connection, Payload &in) {
  int32_t id;
  if (!in.field(&id)) return malformed(connection);
  if (traced()) eprintf("ftell: %u, %u - ", connection, static_cast<unsigned>(id));
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  long at = os_ftell(f->stream);
  if (at < 0) return failed(connection);
  if (traced()) eprintf("at location %ld\n", at);
  reply_u32(connection, static_cast<uint32_t>(at));
}

void flush_stream(AHandle connection, Payload &in) {
  int32_t id;
  if (!in.field(&id)) return malformed(connection);
  if (traced()) eprintf("fflush: %u, %u - ", connection, static_cast<unsigned>(id));
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  {
    SrvAsUser as(connection);
    if (!as.ok() || os_fflush(f->stream) != 0) return failed(connection);
  }
  if (traced()) eputs("flushed\n");
  send_ok(connection, nullptr, 0);
}

void stream_over_descriptor(AHandle connection, Payload &in) {
  int32_t id;
  const char *mode;
  if (!in.field(&id) || !in.text(&mode)) return malformed(connection);
  if (traced()) eprintf("fdopen: %u, %u, %s - ", connection, static_cast<unsigned>(id), mode);
  FileObject *d = object_of(connection, id, kDescriptor);
  if (!d) return;
  FileObject *f;
  AHandle h = new_object(connection, kStream, &f);
  if (!h) return (void)send_errno(connection, ENOMEM);
  void *s = os_fdopen(d->descriptor, mode);
  if (!s) {
    int e = errno;
    free_object(h);
    errno = e;
    return failed(connection);
  }
  f->kind = kStream;
  f->stream = s;
  if (traced()) eprintf("new file: %u\n", h);
  reply_handle(connection, h);
}

void line_stream(AHandle connection, Payload &in) {
  int32_t id;
  unsigned size;
  if (!in.field(&id) || !in.u16(&size)) return malformed(connection);
  if (traced()) eprintf("fgets: %u, %u, %d - ", connection, static_cast<unsigned>(id), static_cast<int>(size));
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  if (size > kLineMax) size = kLineMax;
  // A size of 0 would make size - 1 below wrap around to a huge limit. With 1 there is room for
  // the NUL alone.
  if (size < 1) size = 1;
  std::vector<char> out(2 + size, 0);
  char *line;
  {
    SrvAsUser as(connection);
    errno = 0;
    line = as.ok() ? os_fgets(out.data() + 2, static_cast<int>(size), f->stream) : nullptr;
  }
  if (!line) {
    // errno was cleared before the read, so 0 here means that no error happened and the data has
    // ended. The client sees the end of the file as EIO.
    if (!errno) errno = EIO;  // the end of the file
    return failed(connection);
  }
  // Counts the ending NUL: the line "ab" with its newline gives 4, and the reply has 6 bytes. The
  // line ends at the first NUL, even one that came from the file.
  const long n = static_cast<long>(strnlen(out.data() + 2, size - 1)) + 1;
  if (traced()) eprintf("read %d bytes\n", static_cast<int>(n));
  kelmo::store_be16(reinterpret_cast<unsigned char *>(out.data()), static_cast<uint16_t>(n));
  out[2 + n - 1] = '\0';
  send_ok(connection, out.data(), 2 + n);
}

void truncate_stream(AHandle connection, Payload &in) {
  int32_t id;
  uint32_t length;
  if (!in.field(&id) || !in.u32(&length)) return malformed(connection);
  if (traced()) eprintf("ftruncate: %u, %u, %ld - ", connection, static_cast<unsigned>(id), static_cast<long>(length));
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  int rc;
  {
    SrvAsUser as(connection);
    rc = as.ok() ? os_ftruncate(f->stream, static_cast<long>(length)) : -1;
  }
  if (rc != 0) return failed(connection);
  if (traced()) eputs("truncated\n");
  reply_u16(connection, static_cast<unsigned>(rc));
}

void control_stream(AHandle connection, Payload &in) {
  int32_t id;
  uint32_t selector, value;
  if (!in.field(&id) || !in.u32(&selector) || !in.u32(&value)) return malformed(connection);
  FileObject *f = object_of(connection, id, kStream);
  if (!f) return;
  // Selectors 0 to 3 are passed on; a larger one never reaches os_fcontrol.
  if (selector > 3) {
    errno = EBADF;
    return (void)send_errno(connection, EBADF);
  }
  // Goes in as the client's value and may come back changed, so it is sent in the reply before the
  // result. A failing os_fcontrol gives a normal reply as well, and the client has to look at the
  // second number.
  int v = static_cast<int32_t>(value);
  int rc = os_fcontrol(f->stream, static_cast<int>(selector), &v);
  unsigned char out[8];
  kelmo::store_be32(out, static_cast<uint32_t>(v));
  kelmo::store_be32(out + 4, static_cast<uint32_t>(rc));
  send_ok(connection, out, 8);
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

extern "C" {

// Must have succeeded before a client can open anything. A second call changes nothing and returns
// 1; 0 means that the handle type could not be declared.
SRVADMIN_API int srv_files_start(void) {
  if (g_type) return 1;
  static const AHandleType kFiles = {0, {0, 0}, 2, nullptr, release_object};
  g_type = H_declare(&kFiles);
  return g_type ? 1 : 0;
}

SRVADMIN_API void srv_files_end(void) {
  if (g_type) H_undeclare(g_type);
  // Makes later requests be refused and lets srv_files_start declare the type anew.
  g_type = 0;
}

// Gives up what one connection still holds, its lock ranges and open objects, and leaves those of
// the others alone. A connection of 0 is ignored.
SRVADMIN_API void srv_files_release(AHandle connection) {
  if (!connection) return;
  // Comes before the test of g_type, because the table of ranges exists without the handle type.
  forget_connection_ranges(connection);
  if (!g_type) return;
  for (AHandle h = H_next(0, g_type); h;) {
    // Fetched before the handle may be freed, since a freed handle is no place to continue from.
    AHandle next = H_next(h, g_type);
    auto *f = static_cast<FileObject *>(H_get(h, g_type));
    if (f && f->owner == connection) H_FREE(h, __FILE__, __LINE__, nullptr);
    h = next;
  }
}

// Returns 1 if the mode is allowed. Otherwise it returns 0 with errno set to ENOENT or EACCES and
// the file error to match, so callers can go straight on to their error reply.
SRVADMIN_API int rcl_check_access(AHandle connection, const char *path, int mode) {
  client_info *info = reinterpret_cast<client_info *>(AGS_get_user_data(connection));
  const bool as_user = info && (info->flags_a & CLIENT_FLAG_RUNS_AS_USER);
  if (srv_debug & SRV_TRACE_MESSAGES) eprintf("Are we running as a different user: %d\n", as_user ? 1 : 0);
  // For such a client no permission bits are looked up: its file calls run as its own user, and
  // the system decides on them.
  if (as_user) return 1;
  errno = 0;
  int bits = get_file_perms(connection, path);
  // Kept because the trace output below may change errno before the refusal is worked out.
  const int saved = errno;
  // Applies only when the create right is the whole result; together with other bits the result
  // stays as it is.
  if (bits == SRV_PERM_CREATE) bits = 15;
  if (srv_debug & SRV_TRACE_MESSAGES) eprintf("Checking access for '%s': 0x%x, %d\n", path, bits, mode);
  bool allow = false;
  // Mode 0 needs read, 1 write and create, 2 read and write, 3 write alone. Another number is
  // refused.
  switch (mode) {
    case 0: allow = bits & SRV_PERM_READ; break;
    case 1: allow = (bits & SRV_PERM_WRITE) && (bits & SRV_PERM_CREATE); break;
    case 2: allow = (bits & SRV_PERM_READ) && (bits & SRV_PERM_WRITE); break;
    case 3: allow = bits & SRV_PERM_WRITE; break;
    default: break;
  }
  if (allow) return 1;
  // A missing file or directory keeps its ENOENT; any other refusal is
  // one of rights.
  errno = saved == ENOENT ? ENOENT : EACCES;
  if (srv_debug & SRV_TRACE_MESSAGES) eprintf("Cannot access file: errno %d\n", errno);
  *Astdlib_f_errno() = errno == ENOENT ? 15 : 16;
  return 0;
}

// Hands the request to its handler, which sends the reply itself, for errors too. The result 1
// means that the code was one of these, not that the request succeeded. With 0 nothing has been
// sent, and the answer is up to the caller.
SRVADMIN_API int srv_file_request(AHandle connection, int code, const char *payload, long length) {
  Payload in(payload, length);
  switch (code) {
    case 101: open_descriptor(connection, in); break;
    case 102: read_descriptor(connection, in); break;
    case 103: lock_descriptor(connection, in); break;
    case 104: write_descriptor(connection, in); break;
    case 105: seek_descriptor(connection, in, false); break;
    case 106: close_object(connection, in, kDescriptor); break;
    case 107: file_information(connection, in); break;
    case 108: size_descriptor(connection, in); break;
    case 109: open_listing(connection, in); break;
    case 110: next_entry(connection, in); break;
    case 111: close_listing(connection, in); break;
    case 112: directory(connection, in); break;
    case 113: seek_descriptor(connection, in, true); break;
    case 121: open_stream(connection, in); break;
    case 122: read_stream(connection, in); break;
    case 123: write_stream(connection, in); break;
    case 124: seek_stream(connection, in); break;
    case 125: close_object(connection, in, kStream); break;
    case 126: tell_stream(connection, in); break;
    case 127: flush_stream(connection, in); break;
    case 128: stream_over_descriptor(connection, in); break;
    case 129: line_stream(connection, in); break;
    case 130: unlink_name(connection, in); break;
    case 131: truncate_stream(connection, in); break;
    case 132: control_stream(connection, in); break;
    default: return 0;
  }
  return 1;
}

}  // extern "C"
