// The remote file handles of indexed, relative and sequential files and the
// 45 slots of the indexed-file library's record: each slot turns one library
// call into one request (11 to 27, 41 to 55, 72 to 80), with read-ahead
// batches for next requests and translation through a character map.
#include "client/internal/remkeldra.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/include/remclnt/intlmap.h"
#include "client/include/remclnt/remclnt.h"
#include "client/internal/remfile.h"
#include "client/internal/wire.h"
#include "cobexec/xfd.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

// Callers reach this code through the slot table that install_keldra_slots copies into their
// record, and each slot function turns its arguments into big-endian pieces, sends them and
// unpacks the reply. An open builds a RemHandle that the later calls pass back, and a close frees
// it. Failures come back as 0 or null, with the reason in the three Astdlib error variables that
// the calls share. Most requests run under a Busy object and give up when it is not held. Records
// pass through one scratch buffer per handle when a character map and a dictionary were found at
// open, so a translated record must be sent before the next translation.
extern "C" void Aremote_stderr_close(void);

namespace remclnt {
namespace {

// The kind picks the request codes for closing and querying, whether a next request carries lock
// bytes, and whether lengths are returned plus 1.
enum class Kind { kIndexed, kRelative, kSequential };

// One open remote file (zero-filled when made).
struct RemHandle {
  // Set to 1 as soon as the server's handle has been read, even if the rest of the open then
  // fails, so that open_file knows it must send a close.
  int open_state;
  int table_index;
  // Stays 0 for sequential files, whose open never sets it.
  int min_rec;
  int max_rec;
  unsigned char *map;  // 512 bytes, or null
  XfdRecord *dictionary;
  // Doubles as the switch for record translation: outgoing, incoming and fixed_record translate
  // only when it is not null, and it is allocated only after both map and dictionary were found.
  unsigned char *local;  // max_rec bytes for translating, or null
  // The number of records per batch; 0 means no read-ahead, and finish_open turns a grant of 1
  // into 0.
  int granted;
  // With read-ahead on, delivered == received == granted means the batch is used up and the next
  // call asks the server, while delivered == received < granted means the batch ended early and
  // the saved error is due.
  int received;
  int delivered;
  // The error the server sent behind a short batch, held back until the records before it have
  // been handed out.
  short saved_f_errno;
  long saved_int_errno;
  long saved_int2_errno;
  // Offset in buffer of the next record's 4-byte length; records are packed one after another, not
  // at fixed distances.
  size_t cursor;
  unsigned char *buffer;  // granted x (max_rec + 4)
  size_t buffer_size;
  size_t buffer_used;
  ServerConnection *conn;
  // The server's own identifier for the file, kept as raw bytes and sent back unchanged as the
  // first piece of each request on this handle.
  unsigned char handle[8];
  int flags;  // bit 0: sequential ".xfd" file
  Kind kind;
};

constexpr int kXfdFile = 1;
// Added to the mode sent to the server when a read-ahead count is asked for.
constexpr int kReadAheadBit = 0x20;
constexpr int kMaxRecord = 16 * 1024 * 1024;  // a larger size from a server is damage

// Calls clear all three values first, so that whatever is set afterwards belongs to the current
// call and not to an earlier one.
void clear_errors() {
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  *Astdlib_f_int2_errno() = 0;
}

// Reports a reply that does not fit what was expected. The 0 it returns is the failure value of
// the int slots, so they can return it directly; the open functions call it and return false
// themselves.
int inconsistent() {
  cl_set_ferrno(104);
  return 0;
}

// Negative values travel as two's complement: -1 becomes FF FF FF FF here, and -8 becomes FF F8 in
// be16. Bits above the field's width are lost.
void be32(unsigned char *b, long v) { kelmo::store_be32(b, static_cast<std::uint32_t>(v)); }
void be16(unsigned char *b, int v) { kelmo::store_be16(b, static_cast<std::uint16_t>(v)); }

SrvCommandPiece piece(const void *data, std::int64_t n) { return SrvCommandPiece{data, n}; }
// The closing NUL is counted and sent, so "abc" takes 4 bytes and a null or empty text takes 1.
// The piece only points at the text, which must live until the request is sent.
SrvCommandPiece text(const char *t) {
  static const char kEmpty[] = "";
  if (!t) t = kEmpty;
  return SrvCommandPiece{t, static_cast<std::int64_t>(std::strlen(t)) + 1};
}

// The file's base name: its last component up to the first "." (a leading
// "." skipped).
std::string base_name(const char *path, bool keep_extension) {
  const char *slash = std::strrchr(path, '/');
  std::string base = slash ? slash + 1 : path;
  if (keep_extension) return base;
  const size_t dot = base.find('.', base[0] == '.' ? 1 : 0);
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// The read-ahead count asked for: <BASE>_MRC (decimal).
int read_ahead_asked(const char *path, int mode) {
  const int low = mode & 3;
  if (!(low == 0 || (low == 2 && (mode & 0x600)))) return 0;
  std::string name = base_name(path, false);
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  // An environment variable name cannot sensibly hold "-", so it becomes "_":
  // "/data/cust-file.dat" is looked up as CUST_FILE_MRC. The cast to unsigned char is needed
  // because toupper is undefined for negative char values.
  for (char &c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char *value = Agetenv((name + "_MRC").c_str());
  if (!value) return 0;
  const long n = std::strtol(value, nullptr, 10);
  // The count travels in 16 bits, so it is held to 0..65535; text that does not start with a
  // number gives 0.
  return n < 0 ? 0 : n > 65535 ? 65535 : static_cast<int>(n);
}

bool ends_with_xfd(const char *path) {
  const size_t n = std::strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".xfd") == 0;
}

// Accepts null and a handle filled only in part, since an open can fail at any step. The
// connection is not touched, because other handles may use it; s_disconnect takes connections
// down.
void free_handle(RemHandle *h) {
  if (!h) return;
  if (h->dictionary && A4XFDFreeFunc) reinterpret_cast<void (*)(XfdRecord *)>(A4XFDFreeFunc)(h->dictionary);
  std::free(h->map);
  std::free(h->local);
  std::free(h->buffer);
  // 0 is a valid index, so a failed claim is told apart by its negative value.
  if (h->table_index >= 0) Akeldra_release_file_entry(h->table_index);
  std::free(h);
}

// One request on an open file: the reply's data count, or -1.
int request(RemHandle *h, int code, SrvCommandPiece *pieces, int count) {
  return send_command(h->conn->socket, code, pieces, count);
}

// A request whose reply carries nothing the caller needs: 1 or 0.
int plain(RemHandle *h, int code, SrvCommandPiece *pieces, int count) {
  const int n = request(h, code, pieces, count);
  if (n < 0) return 0;
  Reply(h->conn->socket, n).finish();
  return 1;
}

// The record to send: the caller's, or the local record after translation.
const char *outgoing(RemHandle *h, const char *record, int length) {
  if (!h->local || !record || length <= 0) return record;
  map_intl_rec(h->local, reinterpret_cast<const unsigned char *>(record), length, h->dictionary,
               h->map + INTL_MAP_TO_SERVER);
  return reinterpret_cast<const char *>(h->local);
}

// An incoming record of length bytes at data into the caller's record.
void incoming(RemHandle *h, char *record, const unsigned char *data, int length) {
  if (h->local) {
    std::memcpy(h->local, data, static_cast<size_t>(length));
    map_intl_rec(reinterpret_cast<unsigned char *>(record), h->local, length, h->dictionary,
                 h->map + INTL_MAP_TO_CLIENT);
  } else {
    // memmove, because read_record without a local buffer has already read the bytes straight into
    // record, so source and target are then the same.
    std::memmove(record, data, static_cast<size_t>(length));
    // A sequential ".xfd" file has a map but no dictionary, so every character is mapped, in
    // place.
    if ((h->flags & kXfdFile) && h->map)
      map_intl_char(reinterpret_cast<unsigned char *>(record), reinterpret_cast<unsigned char *>(record), length,
                    h->map + INTL_MAP_TO_CLIENT);
  }
}

// Reads "length (4), record" of a reply into the caller's record of size
// bytes: the length, or -1 (104) when it is missing, longer than the
// file's records, the caller's buffer or the data that came.
int read_record(RemHandle *h, Reply &reply, char *record, int size) {
  // The check against max_rec comes before the signed cast: max_rec is at most 16 MB, so a length
  // that passes it cannot turn negative.
  std::uint32_t length;
  if (!reply.u32(&length) || length > static_cast<std::uint32_t>(h->max_rec) ||
      length > static_cast<std::uint32_t>(size) || static_cast<std::int32_t>(length) > reply.left())
    return -1;
  // With translation on, the bytes land in the scratch buffer first and only the translated record
  // reaches the caller.
  unsigned char *into = h->local ? h->local : reinterpret_cast<unsigned char *>(record);
  if (!reply.bytes(into, static_cast<size_t>(h->local ? h->max_rec : size), static_cast<std::int32_t>(length)))
    return -1;
  incoming(h, record, into, static_cast<int>(length));
  return static_cast<int>(length);
}

// A read request answered by one record: the length (plus 1 for relative
// and sequential files), 0 on failure. number: where a relative next or
// previous stores the record number sent before the record.
int read_reply(RemHandle *h, int code, SrvCommandPiece *pieces, int count, char *record, int size, bool number) {
  const int n = request(h, code, pieces, count);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  if (number) {
    std::uint32_t recno;
    if (!reply.u32(&recno)) return inconsistent();
    *Astdlib_r_recno() = static_cast<std::int32_t>(recno);
  }
  const int length = read_record(h, reply, record, size);
  if (length < 0) return inconsistent();
  // The extra 1 keeps an empty relative or sequential record apart from the 0 of a failure: 80
  // bytes give 81 and an empty record gives 1.
  return h->kind == Kind::kIndexed ? length : length + 1;
}

// Drops the rest of a batch: the next next asks the server.
void drop_batch(RemHandle *h) {
  if (h->granted) h->received = h->delivered = h->granted;
}

// The next record of the batch, asking the server for a new batch when the
// last one is used up.
int next_batched(RemHandle *h, int code, SrvCommandPiece *pieces, int count, char *record, int size) {
  if (h->delivered >= h->granted) {
    const int n = request(h, code, pieces, count);
    if (n < 0) return 0;
    Reply reply(h->conn->socket, n);
    std::uint16_t r;
    // The buffer was sized for granted records, so a larger count is refused before anything is
    // stored.
    if (!reply.u16(&r) || r > h->granted) {
      // Leaves the batch marked as used up, so a reply that broke off halfway is never served from
      // and the next call asks again.
      drop_batch(h);
      return inconsistent();
    }
    size_t used = 0;
    for (int i = 0; i < r; ++i) {
      std::uint32_t length;
      // The bound covers the 4-byte length as well as the record. max_rec is tested first, which
      // also keeps the sum small.
      if (!reply.u32(&length) || length > static_cast<std::uint32_t>(h->max_rec) ||
          used + 4 + length > h->buffer_size) {
        drop_batch(h);
        return inconsistent();
      }
      // The length is stored again in wire order, so each buffer entry has the same form as in the
      // reply and is read back with load_be32.
      be32(h->buffer + used, static_cast<long>(length));
      if (!reply.bytes(h->buffer + used + 4, h->buffer_size - used - 4, static_cast<std::int32_t>(length))) {
        drop_batch(h);
        return inconsistent();
      }
      used += 4 + length;
    }
    h->saved_f_errno = 0;
    h->saved_int_errno = h->saved_int2_errno = 0;
    // Only a batch shorter than the grant carries error values after its records; a full one ends
    // with its last record.
    if (r < h->granted) {
      std::uint16_t f;
      std::uint32_t ie, ie2;
      if (!reply.u16(&f) || !reply.u32(&ie) || !reply.u32(&ie2)) {
        drop_batch(h);
        return inconsistent();
      }
      h->saved_f_errno = static_cast<short>(f);
      h->saved_int_errno = static_cast<std::int32_t>(ie);
      h->saved_int2_errno = static_cast<std::int32_t>(ie2);
    }
    // The counters are set only after the whole reply has been read, so a failure on the way
    // cannot leave a half-valid batch current.
    h->received = r;
    h->delivered = 0;
    h->cursor = 0;
    h->buffer_used = used;
  }
  if (h->delivered >= h->received) {
    // The batch ended early and all of it is delivered: its error.
    *Astdlib_f_errno() = h->saved_f_errno;
    *Astdlib_f_int_errno() = h->saved_int_errno;
    *Astdlib_f_int2_errno() = h->saved_int2_errno;
    // No counter moves here, which is why the same result comes again on the next call.
    return 0;
  }
  const int length = static_cast<int>(kelmo::load_be32(h->buffer + h->cursor));
  // The cursor has not moved yet, so the record stays in the batch, and a later call with a large
  // enough size can still get it.
  if (length > size) return inconsistent();
  incoming(h, record, h->buffer + h->cursor + 4, length);
  h->cursor += 4 + static_cast<size_t>(length);
  ++h->delivered;
  return h->kind == Kind::kIndexed ? length : length + 1;
}

// Steps 4 to 6 of an open after the server's reply: the read-ahead buffer,
// the map and the dictionary. False when the file must be closed again.
bool finish_open(RemHandle *h, const ServerSpec *spec, Busy &busy, int code) {
  if (h->granted < 2) {
    h->granted = 0;
  } else {
    // The product is formed in long long, since 65535 records of up to 16 MB would overflow an
    // int. After this test the size_t product below is within kMaxReadAheadBytes.
    if (h->granted > kMaxReadAhead ||
        static_cast<long long>(h->granted) * (h->max_rec + 4) > kMaxReadAheadBytes) {
      inconsistent();
      return false;
    }
    h->buffer_size = static_cast<size_t>(h->granted) * static_cast<size_t>(h->max_rec + 4);
    h->buffer = static_cast<unsigned char *>(std::malloc(h->buffer_size));
    if (!h->buffer) {
      *Astdlib_f_errno() = 14;
      return false;
    }
    // Starts as a used-up batch, so the first next goes to the server instead of reading the
    // uninitialised buffer.
    h->received = h->delivered = h->granted;
  }
  // The map and the dictionary may be files on a server themselves.
  busy.release();
  h->map = ParseIntlCharFile(spec->host, spec->path);
  // Only tests that Busy can be had again after the lookup. The temporary ends with the condition,
  // so it is not in the way of the dictionary lookup below.
  if (!Busy(code).held()) return false;
  if (!h->map) {
    // The failed lookup may have set errors, which would make a successful open look like a failed
    // one.
    clear_errors();
    return true;
  }
  // Keeps the map but makes no dictionary or local buffer: incoming maps such a file character by
  // character, and what is written goes out untranslated.
  if (h->flags & kXfdFile) return true;
  using Parse = XfdRecord *(*)(const char *, int, int);
  auto parse = reinterpret_cast<Parse>(A4ParseXFDFunc);
  // Record translation needs the dictionary, so without a parser the map is given up too, leaving
  // the file untranslated.
  if (!parse) {
    std::free(h->map);
    h->map = nullptr;
    return true;
  }
  h->dictionary = parse(base_name(spec->path, false).c_str(), 0, 0);
  if (!Busy(code).held()) return false;
  if (!h->dictionary) {
    std::free(h->map);
    h->map = nullptr;
    clear_errors();
    return true;
  }
  // From here on records are translated in both directions, because the other functions test this
  // pointer.
  h->local = static_cast<unsigned char *>(std::calloc(1, static_cast<size_t>(h->max_rec) + 1));
  if (!h->local) {
    *Astdlib_f_errno() = 14;
    return false;
  }
  return true;
}

// The common part of the three opens. send() makes the request and reads
// the reply into h (the handle and the sizes); false on failure.
template <typename Send>
void *open_file(const char *name, int code, Kind kind, Send send) {
  clear_errors();
  ServerSpec *spec = name ? parse_protocol(name) : nullptr;
  if (!spec) return nullptr;
  // The name was understood but belongs to another kind of server, which counts as a name error
  // here.
  if (spec->kind != SERVER_KIND_IDX) {
    free_protocol(spec);
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return nullptr;
  }
  Busy busy(code);
  if (!busy.held()) {
    free_protocol(spec);
    return nullptr;
  }
  auto *h = static_cast<RemHandle *>(std::calloc(1, sizeof(RemHandle)));
  if (!h) {
    free_protocol(spec);
    *Astdlib_f_errno() = 14;
    return nullptr;
  }
  h->kind = kind;
  // Must precede any call of free_handle: the zero-filled handle holds 0, a valid index, which
  // free_handle would release.
  h->table_index = Akeldra_claim_file_entry(name);
  if (h->table_index < 0) {
    free_handle(h);
    free_protocol(spec);
    return nullptr;
  }
  // Set before the connection is made, since finish_open and incoming decide by this flag how the
  // file is translated.
  if (kind == Kind::kSequential && ends_with_xfd(spec->path)) h->flags |= kXfdFile;
  h->conn = connect_host(spec);
  // When there is no connection, send is not called, so open_state stays 0 and no close is tried.
  bool ok = h->conn && send(h, spec);
  if (ok) {
    h->open_state = 1;
    ok = finish_open(h, spec, busy, code);
  }
  if (!ok) {
    if (h->open_state) {
      // The server opened the file: close it again, keeping our error.
      const short f = *Astdlib_f_errno();
      const long ie = *Astdlib_f_int_errno(), ie2 = *Astdlib_f_int2_errno();
      // finish_open can fail before or after giving busy up, so it is released here before the
      // close takes its own.
      busy.release();
      unsigned char mode[2] = {0, 0};
      SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(mode, 2)};
      const int close_code = kind == Kind::kIndexed ? 13 : kind == Kind::kRelative ? 44 : 74;
      Busy closing(close_code);
      // Only the sequential close carries the 2-byte mode, sent here as 0; the other two kinds
      // send just the handle.
      if (closing.held()) plain(h, close_code, pieces, kind == Kind::kSequential ? 2 : 1);
      *Astdlib_f_errno() = f;
      *Astdlib_f_int_errno() = ie;
      *Astdlib_f_int2_errno() = ie2;
    }
    free_handle(h);
    free_protocol(spec);
    return nullptr;
  }
  free_protocol(spec);
  return h;
}

// Closes and frees (requests 13, 44, 74): 1 whatever the server answers.
int close_file(void *handle, int code, const void *mode) {
  auto *h = static_cast<RemHandle *>(handle);
  if (!h) return 0;
  clear_errors();
  {
    // The inner block ends this object and the reply before the handle is freed and the errors are
    // cleared for the last time.
    Busy busy(code);
    if (busy.held()) {
      SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(mode, 2)};
      // A null mode is left out through the count; the piece built for it is never looked at.
      const int n = request(h, code, pieces, mode ? 2 : 1);
      if (n >= 0) Reply(h->conn->socket, n).finish();
    }
  }
  free_handle(h);
  clear_errors();
  return 1;
}

// A name request (make, remove, rename, copy): path, then the texts.
int name_request(const char *name, int code, const char *const *texts, int count, const void *tail,
                 int tail_length) {
  clear_errors();
  Busy busy(code);
  if (!busy.held()) return 0;
  ServerSpec *spec;
  ServerConnection *conn = connection_for(name, &spec);
  if (!conn) return 0;
  SrvCommandPiece pieces[8];
  int n = 0;
  pieces[n++] = text(spec->path);
  for (int i = 0; i < count; ++i) pieces[n++] = text(texts[i]);
  if (tail) pieces[n++] = piece(tail, tail_length);
  const int got = send_command(conn->socket, code, pieces, n);
  // Only now, because the first piece points at the path inside spec.
  free_protocol(spec);
  if (got < 0) return 0;
  Reply(conn->socket, got).finish();
  return 1;
}

// The second name of a rename or copy: its path when it is on a server.
std::string second_path(const char *name) {
  if (!name) return "";
  ServerSpec *spec = parse_protocol(name);
  // A plain local name may set an error in the parse, which is not a failure of this call.
  clear_errors();
  std::string result = spec && spec->kind == SERVER_KIND_IDX && spec->path ? spec->path : name;
  free_protocol(spec);
  return result;
}

// The first name alone decides which server gets the request. The string second must stay in scope
// until the request is sent, since texts points into it.
int two_names(const char *a, const char *b, int code) {
  const std::string second = second_path(b);
  const char *texts[] = {second.c_str()};
  return name_request(a, code, texts, 1, nullptr, 0);
}

// A block answer (18, 50, 51): length (4) and the block into the caller's
// buffer, cut to its size (or dropped).
bool read_block(Reply &reply, char *block, int block_size, int *kept) {
  std::uint32_t length;
  if (!reply.u32(&length) || static_cast<std::int32_t>(length) > reply.left() || length > 0x7FFFFFFF) return false;
  int keep = block ? (static_cast<int>(length) < block_size ? static_cast<int>(length) : block_size) : 0;
  if (keep > 0 && !reply.bytes(block, static_cast<size_t>(block_size), keep)) return false;
  if (kept) *kept = keep;
  // The rest of a block longer than the buffer is dropped with the reply.
  std::int32_t skip = static_cast<std::int32_t>(length) - keep;
  char sink[256];
  while (skip > 0) {
    const std::int32_t part = skip < 256 ? skip : 256;
    if (!reply.bytes(sink, sizeof sink, part)) return false;
    skip -= part;
  }
  return true;
}

// A text answer (2-byte length, text) into buffer of size bytes, cut to it;
// terminate keeps room for a NUL after the text.
bool read_text(Reply &reply, char *buffer, int size, bool terminate) {
  std::uint16_t length;
  if (!reply.u16(&length) || length > reply.left()) return false;
  const int room = terminate ? size - 1 : size;
  const int keep = buffer && room > 0 ? (length < room ? length : room) : 0;
  if (keep > 0 && !reply.bytes(buffer, static_cast<size_t>(size), keep)) return false;
  // Also runs when terminate is false, so a shorter text still ends in a NUL; a text that fills
  // the buffer then has none.
  if (buffer && keep < size) buffer[keep] = '\0';
  std::int32_t skip = length - keep;
  char sink[256];
  while (skip > 0) {
    const std::int32_t part = skip < 256 ? skip : 256;
    if (!reply.bytes(sink, sizeof sink, part)) return false;
    skip -= part;
  }
  return true;
}

// Clears the errors before the null test, so a null handle leaves exactly error 2 and the caller
// just returns 0.
RemHandle *as_handle(void *handle) {
  clear_errors();
  if (!handle) *Astdlib_f_errno() = 2;
  return static_cast<RemHandle *>(handle);
}

// The record of a fixed-length send (14, 19, 20): the first minimum-size
// bytes translated, the maximum size sent.
SrvCommandPiece fixed_record(RemHandle *h, const char *record, int size) {
  const int n = size < h->max_rec ? size : h->max_rec;
  if (h->local && record) {
    // Clearing first means that no bytes of an earlier record remain in the scratch buffer.
    std::memset(h->local, 0, static_cast<size_t>(h->max_rec));
    std::memcpy(h->local, record, static_cast<size_t>(n));
    const int translated = h->min_rec < n ? h->min_rec : n;
    map_intl_rec(h->local, reinterpret_cast<const unsigned char *>(record), translated, h->dictionary,
                 h->map + INTL_MAP_TO_SERVER);
    return piece(h->local, n);
  }
  return piece(record, record ? n : 0);
}

// The record of a write: length 0 sends the maximum size.
SrvCommandPiece sized_record(RemHandle *h, const char *record, int *length) {
  if (*length <= 0 || *length > h->max_rec) *length = h->max_rec;
  return piece(outgoing(h, record, *length), record ? *length : 0);
}

// --- Slots 0, 13, 19, 20 ----------------------------------------------------

void s_disconnect() {
  traverse_all_hosts([](ServerConnection *c, void *) { disconnect_host(c); }, nullptr);
  free_failed_hosts();
}

// Aremote_stderr_close runs first, while the connections are still up.
void s_shutdown() {
  Aremote_stderr_close();
  s_disconnect();
}

// Sends nothing and needs no connection or handle.
int s_answer() { return 1; }

// One Busy covers the whole round, and a server that fails does not stop the others. The result is
// 0 in any case, so it tells the caller nothing.
int s_send_all(int value) {
  clear_errors();
  Busy busy(23);
  if (!busy.held()) return 0;
  unsigned char v[2];
  be16(v, value);
  traverse_all_hosts(
      [](ServerConnection *c, void *arg) {
        // Connections of other server kinds can be in the same list, and this request is not for
        // them.
        if (c->server_kind != SERVER_KIND_IDX) return;
        SrvCommandPiece p = piece(arg, 2);
        const int n = send_command(c->socket, 23, &p, 1);
        if (n >= 0) Reply(c->socket, n).finish();
      },
      v);
  return 0;
}

// --- Indexed files ----------------------------------------------------------

int k_make(const char *name, const char *comment, const char *storage, const char *params, const char *keys,
           const unsigned char *table) {
  const char *texts[] = {comment, storage, params, keys};
  if (!table) return name_request(name, 11, texts, 4, "0", 1);
  unsigned char tail[257];
  tail[0] = '1';
  std::memcpy(tail + 1, table, 256);
  return name_request(name, 11, texts, 4, tail, sizeof tail);
}

// The record sizes come from the server here, unlike in the relative and sequential opens, where
// the caller gives them.
void *k_open(const char *name, int mode, const char *params) {
  return open_file(name, 12, Kind::kIndexed, [&](RemHandle *h, const ServerSpec *spec) {
    const int asked = read_ahead_asked(spec->path, mode);
    unsigned char m[4], count[2];
    // The read-ahead bit goes with a count above 0; without one the count is still sent, as 0.
    be32(m, asked ? (mode | kReadAheadBit) : mode);
    be16(count, asked);
    SrvCommandPiece pieces[] = {text(spec->path), piece(m, 4), text(params), piece(count, 2)};
    const int n = request(h, 12, pieces, 4);
    if (n < 0) return false;
    Reply reply(h->conn->socket, n);
    std::uint32_t max, min;
    std::uint16_t granted;
    if (!reply.bytes(h->handle, 8, 8) || !reply.u32(&max) || !reply.u32(&min) || !reply.u16(&granted)) {
      inconsistent();
      return false;
    }
    // Set before the sizes are tested, so that a file refused for its sizes is closed on the
    // server again.
    h->open_state = 1;
    // The sizes are tested while still unsigned: they later become ints and set how much memory is
    // allocated.
    if (max == 0 || max > static_cast<std::uint32_t>(kMaxRecord) || min > max) {
      inconsistent();
      return false;
    }
    h->max_rec = static_cast<int>(max);
    h->min_rec = static_cast<int>(min);
    h->granted = granted;
    return true;
  });
}

int k_close(void *handle) { return close_file(handle, 13, nullptr); }

// The record travels both ways: its leading bytes go out with the request, and the record found
// then overwrites it.
int k_read(void *handle, char *record, int size, int key, int lock) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  drop_batch(h);
  Busy busy(14);
  if (!busy.held()) return 0;
  unsigned char args[4];
  be16(args, key);
  args[2] = 0;
  args[3] = lock ? 1 : 0;
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 4), fixed_record(h, record, size)};
  return read_reply(h, 14, pieces, 3, record, size, false);
}

int next_common(void *handle, char *record, int size, int lock, int code, bool previous) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  // A batch holds records ahead of the caller's place, so going back is refused with error 17
  // while read-ahead is on, without asking the server.
  if (previous && h->granted) {
    *Astdlib_f_errno() = 17;
    return 0;
  }
  Busy busy(code);
  if (!busy.held()) return 0;
  unsigned char args[2] = {0, static_cast<unsigned char>(lock ? 1 : 0)};
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 2)};
  // A sequential next sends only the handle; the lock bytes are left out through the count.
  const int count = h->kind == Kind::kSequential ? 1 : 2;
  // Within a batch the arguments have no effect, as they are sent only when a new batch is asked
  // for. The record number of a relative file is read only on the other path.
  if (!previous && h->granted) return next_batched(h, code, pieces, count, record, size);
  return read_reply(h, code, pieces, count, record, size, h->kind == Kind::kRelative);
}

int k_next(void *handle, char *record, int size, int lock) { return next_common(handle, record, size, lock, 15, false); }
int k_previous(void *handle, char *record, int size, int lock) {
  return next_common(handle, record, size, lock, 16, true);
}

int k_start(void *handle, char *record, int size, int key, int key_size, int mode) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  // The start sets a new position, so records already fetched from the old one must go.
  drop_batch(h);
  Busy busy(20);
  if (!busy.held()) return 0;
  unsigned char args[6];
  be16(args, key);
  be16(args + 2, key_size);
  be16(args + 4, mode);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 6), fixed_record(h, record, size)};
  return plain(h, 20, pieces, 3);
}

int k_write(void *handle, const char *record, int length, int arg1, int arg2) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(17);
  if (!busy.held()) return 0;
  // Comes before the arguments are filled because it may change length: with max_rec 80, a length
  // of 0 is sent as 80.
  SrvCommandPiece rec = sized_record(h, record, &length);
  unsigned char args[8];
  be32(args, length);
  be16(args + 4, arg1);
  be16(args + 6, arg2);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 8), rec};
  return plain(h, 17, pieces, 3);
}

// Sends the same pieces as k_write, but the answer is a block that is copied to the caller.
int k_op18(void *handle, const char *record, int length, int arg1, int arg2, char *block, int block_size,
           int *block_length) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(18);
  if (!busy.held()) return 0;
  SrvCommandPiece rec = sized_record(h, record, &length);
  unsigned char args[8];
  be32(args, length);
  be16(args + 4, arg1);
  be16(args + 6, arg2);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 8), rec};
  const int n = request(h, 18, pieces, 3);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  if (!read_block(reply, block, block_size, block_length)) return inconsistent();
  return 1;
}

// There is no size parameter for the record: unless null, it must have max_rec readable bytes.
int k_op19(void *handle, const char *record, int arg1, int arg2, char *block, int block_size, int *block_length,
           char *txt, int text_size) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(19);
  if (!busy.held()) return 0;
  unsigned char args[4];
  be16(args, arg1);
  be16(args + 2, arg2);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 4), fixed_record(h, record, h->max_rec)};
  const int n = request(h, 19, pieces, 3);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  if (!read_block(reply, block, block_size, block_length) || !read_text(reply, txt, text_size, true)) return inconsistent();
  return 1;
}

int handle_only(void *handle, int code) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(code);
  if (!busy.held()) return 0;
  SrvCommandPiece p = piece(h->handle, 8);
  return plain(h, code, &p, 1);
}

// Sent without a Busy of its own, as is request 27, unlike the requests that go through
// handle_only.
int k_op26(void *handle) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  SrvCommandPiece p = piece(h->handle, 8);
  return plain(h, 26, &p, 1);
}

// Serves all three kinds of file from two slots; the handle's kind, not the slot, picks request 21
// or 55. A null buffer or a size of 0 or less gives 0 with the errors left clear.
int k_query(void *handle, int code, char *buffer, int size) {
  RemHandle *h = as_handle(handle);
  if (!h || !buffer || size <= 0) return 0;
  Busy busy(h->kind == Kind::kIndexed ? 21 : 55);
  if (!busy.held()) return 0;
  unsigned char c[2];
  be16(c, code);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(c, 2)};
  const int req = h->kind == Kind::kIndexed ? 21 : 55;
  const int n = request(h, req, pieces, 2);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  if (req == 21 && code == -8) {
    // A 2-byte value, two texts (128 and 12 bytes kept, the second at most
    // 11 characters) and two 16-bit values, as one record.
    unsigned char out[144] = {};
    // The first value is not passed on, but it has to be read so that the texts after it are found
    // at the right place.
    std::uint16_t unused, v1, v2;
    char second[12] = {};
    if (!reply.u16(&unused) || !read_text(reply, reinterpret_cast<char *>(out), 128, false) ||
        !read_text(reply, second, sizeof second, true) || !reply.u16(&v1) || !reply.u16(&v2))
      return inconsistent();
    // The result is laid out as 128 + 12 + 2 + 2 = 144 bytes, so the second text is at 128 and the
    // two values are at 140 and 142.
    std::memcpy(out + 128, second, 12);
    // The values go from wire order into the machine's own order, as signed 16-bit numbers.
    const std::int16_t values[2] = {static_cast<std::int16_t>(v1), static_cast<std::int16_t>(v2)};
    std::memcpy(out + 140, values, 4);
    // A smaller buffer gets the leading part only: with size 130, the first text and 2 bytes of
    // the second.
    std::memcpy(buffer, out, static_cast<size_t>(size < 144 ? size : 144));
    return 1;
  }
  // A text is handed on as a C string; the collating table (-5) is bytes.
  if (!read_text(reply, buffer, size, !(req == 21 && code == -5))) return inconsistent();
  return 1;
}

// 0 can be the server's value or a failure, so a caller has to look at the error variables to tell
// them apart.
int k_op27(void *handle) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  SrvCommandPiece p = piece(h->handle, 8);
  const int n = request(h, 27, &p, 1);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  std::uint16_t v;
  if (!reply.u16(&v)) return inconsistent();
  // The 16 bits are taken as signed, so FF FF comes back as -1.
  return static_cast<std::int16_t>(v);
}

int k_remove(const char *name) { return name_request(name, 22, nullptr, 0, nullptr, 0); }
int k_op24(const char *a, const char *b) { return two_names(a, b, 24); }
int k_op25(const char *a, const char *b) { return two_names(a, b, 25); }

// --- Relative files ---------------------------------------------------------

int r_make(const char *name, const char *params) {
  const char *texts[] = {params};
  return name_request(name, 41, texts, 1, nullptr, 0);
}

void *r_open(const char *name, int mode, int max, int min) {
  return open_file(name, 42, Kind::kRelative, [&](RemHandle *h, const ServerSpec *spec) {
    const int asked = read_ahead_asked(spec->path, mode);
    unsigned char args[14];
    // Four fields make up the 14 bytes: mode at 0, maximum size at 4, minimum size at 8 and the
    // read-ahead count at 12.
    be32(args, asked ? (mode | kReadAheadBit) : mode);
    be32(args + 4, max);
    be32(args + 8, min);
    be16(args + 12, asked);
    SrvCommandPiece pieces[] = {text(spec->path), piece(args, 14)};
    const int n = request(h, 42, pieces, 2);
    if (n < 0) return false;
    Reply reply(h->conn->socket, n);
    std::uint16_t granted;
    if (!reply.bytes(h->handle, 8, 8) || !reply.u16(&granted)) {
      inconsistent();
      return false;
    }
    h->open_state = 1;
    // The caller's maximum is tested only after the server has opened the file, so a bad one leads
    // to a close through open_state.
    if (max <= 0 || max > kMaxRecord) {
      inconsistent();
      return false;
    }
    h->max_rec = max;
    // The minimum is brought into 0..max rather than refused: with max 80, a minimum of 100
    // becomes 80 and -5 becomes 0. The server has already received the caller's value.
    h->min_rec = min < 0 ? 0 : min > max ? max : min;
    h->granted = granted;
    return true;
  });
}

int r_op43(void *handle) { return handle_only(handle, 43); }
int r_close(void *handle) { return close_file(handle, 44, nullptr); }

// Only the number goes out, so record is output alone. The result is the length plus 1, as for
// next.
int r_read(void *handle, char *record, int size, long number, int lock) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  drop_batch(h);
  Busy busy(45);
  if (!busy.held()) return 0;
  unsigned char args[6];
  be32(args, number);
  args[4] = 0;
  args[5] = lock ? 1 : 0;
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 6)};
  return read_reply(h, 45, pieces, 2, record, size, false);
}

int r_next(void *handle, char *record, int size, int lock) { return next_common(handle, record, size, lock, 46, false); }
int r_previous(void *handle, char *record, int size, int lock) {
  return next_common(handle, record, size, lock, 47, true);
}

// Drops the batch before anything can fail, so even a start that is refused makes the next call
// ask the server again.
int r_start(void *handle, long number, int mode) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  drop_batch(h);
  Busy busy(48);
  if (!busy.held()) return 0;
  unsigned char args[6];
  be32(args, number);
  be16(args + 4, mode);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 6)};
  return plain(h, 48, pieces, 2);
}

int r_write(void *handle, const char *record, int length, long number, int arg1, int arg2, long *number_out) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(49);
  if (!busy.held()) return 0;
  SrvCommandPiece rec = sized_record(h, record, &length);
  unsigned char args[12];
  be32(args, length);
  be32(args + 4, number);
  be16(args + 8, arg1);
  be16(args + 10, arg2);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 12), rec};
  const int n = request(h, 49, pieces, 3);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  std::uint32_t written;
  if (!reply.u32(&written)) return inconsistent();
  // The number comes from the server's answer, not from the number passed in; number_out may be
  // null when the caller does not need it.
  if (number_out) *number_out = static_cast<std::int32_t>(written);
  return 1;
}

// Carries no record, so no translation takes place, and the block is returned as the server sent
// it.
int r_op50(void *handle, long arg, int arg1, int arg2, char *block, int block_size, int *block_length) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(50);
  if (!busy.held()) return 0;
  unsigned char args[8];
  be32(args, arg);
  be16(args + 4, arg1);
  be16(args + 6, arg2);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 8)};
  const int n = request(h, 50, pieces, 2);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  return read_block(reply, block, block_size, block_length) ? 1 : inconsistent();
}

int r_op51(void *handle, const char *record, int length, long arg, int arg1, int arg2, char *block, int block_size,
           int *block_length) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(51);
  if (!busy.held()) return 0;
  // After this, length holds the size really sent, which is what the first argument field must
  // say.
  SrvCommandPiece rec = sized_record(h, record, &length);
  unsigned char args[12];
  be32(args, length);
  be32(args + 4, arg);
  be16(args + 8, arg1);
  be16(args + 10, arg2);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 12), rec};
  const int n = request(h, 51, pieces, 3);
  if (n < 0) return 0;
  Reply reply(h->conn->socket, n);
  return read_block(reply, block, block_size, block_length) ? 1 : inconsistent();
}

int r_remove(const char *name) { return name_request(name, 52, nullptr, 0, nullptr, 0); }
int r_op53(const char *a, const char *b) { return two_names(a, b, 53); }
int r_op54(const char *a, const char *b) { return two_names(a, b, 54); }

// --- Sequential files -------------------------------------------------------

int s_make(const char *name, const char *params) {
  const char *texts[] = {params};
  return name_request(name, 72, texts, 1, nullptr, 0);
}

// The 18 argument bytes are two 32-bit fields and five 16-bit ones. min_rec is not set, as no size
// but the maximum is given.
void *s_open(const char *name, const char *params, int mode, int max, int kind, int block, int padding, int flags) {
  return open_file(name, 73, Kind::kSequential, [&](RemHandle *h, const ServerSpec *spec) {
    const int asked = read_ahead_asked(spec->path, mode);
    unsigned char args[18];
    be32(args, asked ? (mode | kReadAheadBit) : mode);
    be32(args + 4, max);
    be16(args + 8, kind);
    be16(args + 10, block);
    be16(args + 12, padding);
    be16(args + 14, flags);
    be16(args + 16, asked);
    SrvCommandPiece pieces[] = {text(spec->path), text(params), piece(args, 18)};
    const int n = request(h, 73, pieces, 3);
    if (n < 0) return false;
    Reply reply(h->conn->socket, n);
    std::uint16_t granted;
    if (!reply.bytes(h->handle, 8, 8) || !reply.u16(&granted)) {
      inconsistent();
      return false;
    }
    // Must stand before the check of max, so that a refused size still closes the file on the
    // server.
    h->open_state = 1;
    if (max <= 0 || max > kMaxRecord) {
      inconsistent();
      return false;
    }
    h->max_rec = max;
    h->granted = granted;
    return true;
  });
}

int s_close(void *handle, int mode) {
  unsigned char m[2];
  be16(m, mode);
  return close_file(handle, 74, m);
}

// The lock value 0 is only a filler, since a sequential next sends no lock bytes. An empty record
// gives 1.
int s_read(void *handle, char *record, int size) { return next_common(handle, record, size, 0, 75, false); }

// A null record and a length of 0 are different cases: null sends length 0 and no bytes, while a
// record with length 0 is sent at max_rec bytes by sized_record.
int s_write(void *handle, const char *record, int length, int advance) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(76);
  if (!busy.held()) return 0;
  // A print file's advance alone is a write of length 0 with no record.
  SrvCommandPiece rec = record ? sized_record(h, record, &length) : piece(nullptr, 0);
  unsigned char args[6];
  be32(args, record ? length : 0);
  be16(args + 4, advance);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 6), rec};
  return plain(h, 76, pieces, 3);
}

int s_rewrite(void *handle, const char *record, int length) {
  RemHandle *h = as_handle(handle);
  if (!h) return 0;
  Busy busy(77);
  if (!busy.held()) return 0;
  SrvCommandPiece rec = sized_record(h, record, &length);
  unsigned char args[4];
  be32(args, length);
  SrvCommandPiece pieces[] = {piece(h->handle, 8), piece(args, 4), rec};
  return plain(h, 77, pieces, 3);
}

int s_remove(const char *name) { return name_request(name, 78, nullptr, 0, nullptr, 0); }
int s_op79(const char *a, const char *b) { return two_names(a, b, 79); }
int s_op80(const char *a, const char *b) { return two_names(a, b, 80); }

// The slot type is named at each use, so the compiler checks that the function has exactly that
// signature before the cast hides it.
template <typename F>
void *as_slot(F f) {
  return reinterpret_cast<void *>(f);
}

// The record's 45 slots in order.
void *const kSlots[KELDRA_REMOTE_SLOT_COUNT] = {
    as_slot<KeldraDisconnectSlot>(s_disconnect), as_slot<KeldraMakeSlot>(k_make),
    as_slot<KeldraOpenSlot>(k_open),             as_slot<KeldraHandleSlot>(k_close),
    as_slot<KeldraReadSlot>(k_read),             as_slot<KeldraNextSlot>(k_next),
    as_slot<KeldraNextSlot>(k_previous),         as_slot<KeldraStartSlot>(k_start),
    as_slot<KeldraWriteSlot>(k_write),           as_slot<KeldraOp19Slot>(k_op19),
    as_slot<KeldraOp18Slot>(k_op18),             as_slot<KeldraHandleSlot>(k_op26),
    as_slot<KeldraQuerySlot>(k_query),           as_slot<KeldraSendAllSlot>(s_send_all),
    as_slot<KeldraNameSlot>(k_remove),           as_slot<KeldraTwoNameSlot>(k_op24),
    as_slot<KeldraTwoNameSlot>(k_op25),          as_slot<KeldraHandleSlot>(k_op27),
    as_slot<KeldraNextSlot>(k_next),             as_slot<KeldraAnswerSlot>(s_answer),
    as_slot<KeldraDisconnectSlot>(s_shutdown),   as_slot<KeldraTextMakeSlot>(r_make),
    as_slot<KeldraRelOpenSlot>(r_open),          as_slot<KeldraHandleSlot>(r_op43),
    as_slot<KeldraHandleSlot>(r_close),          as_slot<KeldraRelReadSlot>(r_read),
    as_slot<KeldraNextSlot>(r_next),             as_slot<KeldraNextSlot>(r_previous),
    as_slot<KeldraRelStartSlot>(r_start),        as_slot<KeldraRelWriteSlot>(r_write),
    as_slot<KeldraRelOp50Slot>(r_op50),          as_slot<KeldraRelOp51Slot>(r_op51),
    as_slot<KeldraNameSlot>(r_remove),           as_slot<KeldraTwoNameSlot>(r_op53),
    as_slot<KeldraTwoNameSlot>(r_op54),          as_slot<KeldraQuerySlot>(k_query),
    as_slot<KeldraTextMakeSlot>(s_make),         as_slot<KeldraSeqOpenSlot>(s_open),
    as_slot<KeldraSeqCloseSlot>(s_close),        as_slot<KeldraSeqReadSlot>(s_read),
    as_slot<KeldraSeqWriteSlot>(s_write),        as_slot<KeldraSeqRewriteSlot>(s_rewrite),
    as_slot<KeldraNameSlot>(s_remove),           as_slot<KeldraTwoNameSlot>(s_op79),
    as_slot<KeldraTwoNameSlot>(s_op80),
};

}  // namespace

// Slots are called by position, so the order of kSlots must match the record's layout; it does not
// follow the request codes, as k_op19 stands before k_op18. k_next and k_query each fill two
// slots.
void install_keldra_slots(KeldraFileOps *ops) {
  for (int i = 0; i < KELDRA_REMOTE_SLOT_COUNT; ++i) ops->slots[i] = kSlots[i];
}

// Clears the whole slots array of the record, whatever its length, where install_keldra_slots
// writes KELDRA_REMOTE_SLOT_COUNT entries.
void empty_keldra_slots(KeldraFileOps *ops) {
  for (void *&slot : ops->slots) slot = nullptr;
}

}  // namespace remclnt
