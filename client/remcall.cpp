// Remote COBOL program calls: the program-call connections (one per
// server, a runtime started on it with request 141), the call, cancel and
// asynchronous-run messages, and the runtime-flags setting.
//
// Every message, both ways: type (1 byte), payload length (4 bytes,
// big-endian, unsigned), payload. What the remote runtime sends is read
// only within the length it announced and within the caller's items.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/include/remclnt/remcall.h"
#include "cobexec/libcall.h"
#include "client/internal/login.h"
#include "client/internal/owned.h"
#include "client/internal/remcall.h"
#include "client/internal/remfile.h"
#include "client/internal/settings.h"
#include "client/internal/wire.h"
#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/cmdsplit.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "remclnt/intlmap.h"
#include "kelmo/fileops.h"
#include "kelmo/filename.h"
#include "kelmo/message.h"
#include "kelmo/pathlist.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"


namespace remclnt {

namespace {

// Types 1 to 4 and 11 go to the remote runtime, 21 to 25 come back: 21 acknowledges an
// asynchronous start, 23 carries results, 24 a two-byte call error code, 25 a message text.
enum : int {
  kCall = 1,
  kCancel = 2,
  kCancelAll = 3,
  kCallAsync = 4,
  kEnd = 11,
  kDone = 21,
  kResult = 23,
  kError = 24,
  kRuntimeEnds = 25,
};
constexpr int kHeader = 5;
constexpr int kDescriptor = 10;
constexpr long kWaitMillis = 3000;
// Bounds the memory taken for a type-25 text, whose announced length can be anything up to 4 GiB;
// the rest is read and dropped.
constexpr std::uint32_t kMaxShutdownText = 64 * 1024;
constexpr int kMaxFlagWords = 100;
constexpr int kAsyncRunning = 1;  // CallData::flags

// The client data of a program-call connection.
struct CallData {
  void *map = nullptr;  // character map (512 bytes) or null
  unsigned flags = 0;
  std::uint64_t id = 0;  // the handle an asynchronous run gives the program
};

struct FlagsEntry {
  std::string host;
  std::string text;
  std::vector<std::string> words;
};

ServerConnection *g_head;  // newest first
// Handles start at 1 and count up, so 0 can mean that a connection has no handle yet.
std::uint64_t g_next_id = 1;
// Holds names as given to ZakConnectCallRemote, without duplicates; cancel_one accepts only names
// found here.
std::vector<std::string> *g_active;  // "Active ZakConnect program list"
std::vector<FlagsEntry> g_flags;
// One buffer serves all calls. The next build_parameters overwrites it and may move it, so no
// pointer into it may be kept across calls.
unsigned char *g_buffer;  // "ZakConnect parameters"
std::uint32_t g_capacity;

CallData *data_of(ServerConnection *c) { return static_cast<CallData *>(c->client_data); }

void release_map(void *map) { std::free(map); }

// Unlinks the node; its socket closed, map and client data freed.
void remove_connection(ServerConnection *c) {
  // link points at the pointer that leads to the node, so removing the head needs no special case.
  // Callers must not touch c afterwards. g_active keeps its program names, so a later cancel of
  // one may find no connection and give 23.
  for (ServerConnection **link = &g_head; *link; link = &(*link)->next) {
    if (*link != c) continue;
    *link = c->next;
    break;
  }
  if (CallData *d = data_of(c)) {
    release_map(d->map);
    delete d;
  }
  // make_connection zeroes the socket when it has already been released, which prevents a second
  // close here.
  if (c->socket) AGS_close_socket(c->socket);
  std::free(c);
}

bool write_message(AHandle h, int type, const SrvCommandPiece *pieces, int count) {
  std::uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += static_cast<std::uint64_t>(pieces[i].length);
  // The length field has four bytes; the sum is kept in 64 bits so that too large a payload is
  // refused before its header is written.
  if (total > 0xFFFFFFFFu) return false;
  unsigned char header[kHeader];
  header[0] = static_cast<unsigned char>(type);
  kelmo::store_be32(header + 1, static_cast<std::uint32_t>(total));
  if (AGS_write(h, header, kHeader) < 0) return false;
  for (int i = 0; i < count; ++i)
    if (pieces[i].length > 0 && AGS_write(h, pieces[i].data, static_cast<int>(pieces[i].length)) < 0)
      return false;
  return AGS_write_flush(h, nullptr) >= 0;
}

bool read_exact(AHandle h, void *to, std::uint32_t n) {
  auto *p = static_cast<unsigned char *>(to);
  std::uint32_t done = 0;
  // AGS_read may return fewer bytes than asked for, so the loop goes on until n are there. Each
  // request is capped at 0x40000000 because its size is an int; an n of 0 succeeds without
  // touching the socket.
  while (done < n) {
    const std::uint32_t left = n - done;
    const int got = AGS_read(h, p + done, left > 0x40000000u ? 0x40000000 : static_cast<int>(left), 0);
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

// Keeps the stream in step: a payload that is not wanted must still be read, or the next
// read_header would take it for a header. With n 4464, it reads 4096 and then 368 bytes.
bool discard(AHandle h, std::uint32_t n) {
  unsigned char chunk[4096];
  while (n > 0) {
    const std::uint32_t piece = n < sizeof chunk ? n : static_cast<std::uint32_t>(sizeof chunk);
    if (!read_exact(h, chunk, piece)) return false;
    n -= piece;
  }
  return true;
}

// Waits (3 seconds at a time) until an answer is there; false when the
// link failed.
bool wait_answer(AHandle h) {
  for (;;) {
    // A read of zero bytes into null is used as a question: a negative result means a failed link,
    // a positive one that data is waiting, and 0 sends the loop on to AGS_input.
    const int waiting = AGS_read(h, nullptr, 0, 0);
    if (waiting < 0) return false;
    if (waiting > 0) return true;
    // A wait that ends without data is no error, just another round; the total wait has no limit,
    // so a long-running program is waited for.
    if (AGS_input(-1, kWaitMillis) < 0) return false;
  }
}

bool read_header(AHandle h, int *type, std::uint32_t *length) {
  unsigned char header[kHeader];
  if (!read_exact(h, header, kHeader)) return false;
  *type = header[0];
  *length = kelmo::load_be32(header + 1);
  return true;
}

// These types are sent and stored byte for byte; every other type number counts as text and goes
// through the character map. The tests' type 11 (binary) passes, their type 16 (text) is mapped.
bool passes_as_is(unsigned type) {
  return (type >= 1 && type <= 14) || type == 23 || (type >= 30 && type <= 33) ||
         (type >= 35 && type <= 39);
}

// Only the low 16 bits tell the passing mode, the same bits that build_parameters sends. By-value
// items have no data in a type-23 answer.
bool by_reference(const ZakConnectParam &p) { return (p.passing & 0xFFFF) == 0; }

// Null, empty and negative-length items all count as 0 bytes. build_parameters and read_results
// must use the same figure, since the answer carries no item lengths and one differing item would
// shift all that follow.
std::int64_t usable_length(const ZakConnectParam &p) {
  return p.address && p.length > 0 ? p.length : 0;
}

bool same_host(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// The first entry for the host wins. The pointer leads into g_flags and lasts only until
// set_runtime_flags or ZakConnectShutdown changes the table.
const FlagsEntry *flags_for(const char *host) {
  for (const FlagsEntry &e : g_flags)
    if (same_host(e.host.c_str(), host)) return &e;
  return nullptr;
}

bool grow_buffer(std::uint64_t size) {
  if (size <= g_capacity) return true;
  if (size > 0xFFFFFFFFu) return false;
  // Capacity starts at 100 and doubles: for a first size of 250 it goes 100, 200, 400. Doubling
  // past what 32 bits hold falls back to the exact size, which was checked above.
  std::uint64_t want = g_capacity ? g_capacity : 100;
  while (want < size) want *= 2;
  if (want > 0xFFFFFFFFu) want = size;
  void *p = g_buffer ? Arealloc(g_buffer, static_cast<unsigned>(want), __FILE__, __LINE__, "ZakConnect parameters")
                     : Amalloc(static_cast<unsigned>(want), 0, __FILE__, __LINE__, "ZakConnect parameters", nullptr);
  if (!p) return false;
  g_buffer = static_cast<unsigned char *>(p);
  g_capacity = static_cast<std::uint32_t>(want);
  return true;
}

short debug_method() { return ACGetDefVar("ZAKCONNECT_DEBUG_METHOD", 0) ? ACGetValueTinyint("ZAKCONNECT_DEBUG_METHOD", 0) : 0; }

// Builds the call payload's parameter block (count, descriptors, data) in
// the text buffer; its length, or -1 when the buffer cannot grow.
std::int64_t build_parameters(void *map, int count, const ZakConnectParam *params) {
  // Two bytes for the count, then 10 bytes and the data for each parameter: two 4-byte items need
  // 2 + 14 + 14 = 30. The whole size is reserved first, so the writes below need no checks of
  // their own.
  std::uint64_t size = 2;
  for (int i = 0; i < count; ++i) size += kDescriptor + static_cast<std::uint64_t>(usable_length(params[i]));
  // The count travels in 16 bits, so more than 65535 parameters are refused.
  if (count > 0xFFFF || !grow_buffer(size)) return -1;
  unsigned char *p = g_buffer;
  kelmo::store_be16(p, static_cast<std::uint16_t>(count));
  p += 2;
  for (int i = 0; i < count; ++i) {
    const ZakConnectParam &a = params[i];
    const std::int64_t n = usable_length(a);
    kelmo::store_be16(p, a.type);
    kelmo::store_be32(p + 2, static_cast<std::uint32_t>(n));
    p[6] = a.digits;
    p[7] = static_cast<unsigned char>(a.scale);
    kelmo::store_be16(p + 8, static_cast<std::uint16_t>(a.passing & 0xFFFF));
    p += kDescriptor;
    if (n > 0) {
      // Translation works on this copy, so the caller's item keeps its own bytes.
      std::memcpy(p, a.address, static_cast<size_t>(n));
      if (!passes_as_is(a.type)) translate_text(map, p, static_cast<size_t>(n), true);
      p += n;
    }
  }
  return static_cast<std::int64_t>(size);
}

// Sends a call (type 1 or 4) of path with the parameters; 0, 4 when the
// payload could not be built, -1 when the link failed.
int send_call(ServerConnection *c, int type, const char *path, int count, const ZakConnectParam *params) {
  // The block must be built before pieces takes g_buffer, because growing may move the buffer.
  const std::int64_t block = build_parameters(data_of(c)->map, count, params);
  if (block < 0) return 4;
  const short method = debug_method();
  const unsigned char method_byte = static_cast<unsigned char>(method);
  const char *text = ACGetValueString("ZAKCONNECT_DEBUG_METHOD_STRING", 0);
  SrvCommandPiece pieces[4];
  int n = 0;
  pieces[n++] = {path, static_cast<std::int64_t>(std::strlen(path) + 1)};
  pieces[n++] = {g_buffer, block};
  // Method 0 adds nothing, and the string goes only along with a method. With method 3 and the
  // string dbg, the payload is path, NUL, block, 03, dbg, NUL.
  if (method != 0) {
    pieces[n++] = {&method_byte, 1};
    if (text && *text) pieces[n++] = {text, static_cast<std::int64_t>(std::strlen(text) + 1)};
  }
  return write_message(c->socket, type, pieces, n) ? 0 : -1;
}

// Reads a type-23 answer of length bytes into the by-reference parameters
// and the return-code word; false when the link failed.
bool read_results(ServerConnection *c, std::uint32_t length, int count, ZakConnectParam *params) {
  std::uint32_t left = length;
  bool whole = true;
  // The answer holds the by-reference items back to back in parameter order, without descriptors,
  // then a 4-byte return code.
  for (int i = 0; i < count && whole; ++i) {
    ZakConnectParam &a = params[i];
    if (!by_reference(a)) continue;
    const std::int64_t n = usable_length(a);
    // An item that the remaining bytes cannot fill ends the storing: it and those after it stay
    // unchanged, and the return code is not set. An answer of 2 bytes for a 4-byte item still
    // returns true once those bytes are discarded, because the link has not failed.
    if (n > left) {
      whole = false;
      break;
    }
    if (n > 0) {
      if (!read_exact(c->socket, a.address, static_cast<std::uint32_t>(n))) return false;
      left -= static_cast<std::uint32_t>(n);
      if (!passes_as_is(a.type)) translate_text(data_of(c)->map, a.address, static_cast<size_t>(n), false);
    }
  }
  if (whole && left >= 4) {
    unsigned char rc[4];
    if (!read_exact(c->socket, rc, 4)) return false;
    left -= 4;
    *Astdlib_return_code() = static_cast<std::int32_t>(kelmo::load_be32(rc));
  }
  return discard(c->socket, left);
}

// Message 11, the answer left unread, then the connection removed.
void end_connection(ServerConnection *c) {
  // The outcome is not looked at, since the connection goes away in either case.
  write_message(c->socket, kEnd, nullptr, 0);
  remove_connection(c);
}

ServerConnection *find_connection(const ServerSpec *spec, bool taken) {
  for (ServerConnection *c = g_head; c; c = c->next) {
    // The taken state must match too: ordinary calls and cancels ask for free connections,
    // asynchronous runs for taken ones.
    if (c->port != spec->port || ((c->flags & SERVER_CONN_TAKEN) != 0) != taken) continue;
    if (same_host(c->host, spec->host)) return c;
  }
  return nullptr;
}

int start_failure() { return *Astdlib_f_int_errno() == REMCLNT_EUSERS ? 29 : 25; }

// A new connection at the list's head with the remote runtime started; null
// with *result the call's result (4, 23, 25, 29).
// The handshake and login of a new program-call connection (never cached,
// no redirects). A login the server refuses, for its password or by its
// access rules, is 23; a refused or failed connection is 25, not a login.
ServerConnection *open_connection(ServerSpec *spec, int *result) {
  *result = 25;
  int kind = 0;
  AHandle conn = open_server_socket(spec->port, spec->host, &kind);
  if (!conn) return nullptr;
  std::uint32_t version = 0, runtime_version = 0;
  if (!exchange_versions(conn, &version, &runtime_version)) return nullptr;
  if (!connect_host_login(conn, spec)) {
    // The error is read before the disconnect exchange, which could replace it.
    const long e = *Astdlib_f_int_errno();
    *result = e == REMCLNT_EPASSWORD || e == REMCLNT_EREFUSED ? 23 : e == REMCLNT_EUSERS ? 29 : 25;
    const int n = send_command(conn, SRVOP_DISCONNECT, nullptr, 0);
    if (n >= 0) Reply(conn, n).finish();
    close_client_socket(conn);
    return nullptr;
  }
  // calloc leaves next, flags and client_data zero, so the connection starts out unlinked and not
  // taken. remove_connection releases it with free.
  auto *c = static_cast<ServerConnection *>(std::calloc(1, sizeof(ServerConnection)));
  if (!c) {
    close_client_socket(conn);
    *result = 4;
    return nullptr;
  }
  std::snprintf(c->host, sizeof c->host, "%s", spec->host);
  c->socket = conn;
  c->server_version = version;
  c->server_runtime_version = runtime_version;
  c->port = spec->port;
  c->server_kind = kind;
  return c;
}

ServerConnection *make_connection(ServerSpec *spec, int *result) {
  ServerConnection *c = open_connection(spec, result);
  if (!c) return nullptr;
  CallData *d = new (std::nothrow) CallData;
  if (!d) {
    cl_close_host(c);
    *result = 4;
    return nullptr;
  }
  c->client_data = d;
  // Linked before the runtime is started; from here on every failure goes through
  // remove_connection, which takes it out of the list again.
  c->next = g_head;
  g_head = c;
  d->map = ParseIntlCharFile(c->host, nullptr);

  // Request 141: the host's flag words, then the debug method.
  const FlagsEntry *flags = flags_for(c->host);
  const int words = flags ? static_cast<int>(flags->words.size()) : 0;
  std::vector<SrvCommandPiece> pieces;
  unsigned char count[2], method[2];
  // Payload layout: word count, each word with its NUL, debug method. The words -x and -y with
  // method 0 give 00 02, -x, NUL, -y, NUL, 00 00, which is 10 bytes.
  kelmo::store_be16(count, static_cast<std::uint16_t>(words));
  kelmo::store_be16(method, static_cast<std::uint16_t>(debug_method()));
  pieces.push_back({count, 2});
  for (int i = 0; i < words; ++i)
    pieces.push_back({flags->words[i].c_str(), static_cast<std::int64_t>(flags->words[i].size() + 1)});
  pieces.push_back({method, 2});
  // pieces only points at count, method and the words in g_flags, so all of them must stay alive
  // and unchanged until this returns.
  const int n = send_command(c->socket, 141, pieces.data(), static_cast<int>(pieces.size()));
  if (n < 0) {
    *result = start_failure();
    ServerInfo *info = reinterpret_cast<ServerInfo *>(AGS_get_user_data(c->socket));
    if (!info) c->socket = 0;  // a failed link released the handle with its record
    else {
      close_client_socket(c->socket);
      c->socket = 0;
    }
    remove_connection(c);
    return nullptr;
  }
  // The reply has to be taken off the socket first, since the byte after it belongs to the
  // runtime.
  const bool read = Reply(c->socket, n).finish();
  // From here the socket carries the runtime's messages, not requests.
  int off = 0;
  AGS_control(c->socket, AGS_CTL_REMOTE, &off);
  hand_over(c->socket);
  // Only the arrival of this byte counts; its value is not examined. Left unread, it would be
  // taken for the type of the first answer.
  unsigned char ready = 0;
  if (!read || !read_exact(c->socket, &ready, 1)) {
    *result = 25;
    remove_connection(c);
    return nullptr;
  }
  return c;
}

// Cuts the padding of a COBOL item, spaces and NULs, from the end only. A null or blank item gives
// an empty string.
std::string trimmed(const ZakConnectParam &p) {
  std::int64_t n = usable_length(p);
  const auto *s = reinterpret_cast<const char *>(p.address);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return std::string(s ? s : "", static_cast<size_t>(n));
}

const char *code_suffix() {
  const char *s = ACGetValueString("CODE_SUFFIX", 0);
  return s ? s : ".zak";
}

// name with the suffix when its last part has no extension.
std::string with_suffix(const std::string &name) {
  // A colon counts as a separator too. In /objs/v1.2/SUB the dot (position 8) lies before the last
  // slash (position 10), so the suffix is added; /objs/SUB.zak is returned unchanged.
  const size_t slash = name.find_last_of("/:");
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + code_suffix();
}

// Each CODE_PREFIX element joined with the name.
std::vector<std::string> joined_prefix(const char *name) {
  std::vector<std::string> out;
  const char *prefix = ACGetValueRaw("CODE_PREFIX", 0);
  if (!prefix || !*prefix) return out;
  char element[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  // first is 1 only in the first round; after that, cursor carries the position. Empty elements
  // and joins that AconcatPath reports as failed are skipped, and list order is kept, so a caller
  // that stops at its first match follows the search order.
  for (int first = 1; Aget_path_element(element, nullptr, prefix, first, &cursor); first = 0) {
    if (!element[0]) continue;
    char path[1024];
    std::snprintf(path, sizeof path, "%s", element);
    if (!AconcatPath(path, name, sizeof path)) continue;
    out.emplace_back(path);
  }
  return out;
}

void set_words(long value) {
  *Astdlib_A_call_err() = static_cast<short>(value);
  *Astdlib_return_code() = value;
}

// Hands the flag to the registered conversion as a 4-byte big-endian binary item, so the program's
// item need not be one itself. A null or empty item is left alone.
void store_flag(ZakConnectParam *target, int flag) {
  if (!target->address || target->length <= 0) return;
  // The runtime's conversion takes its own descriptors (our parameters'
  // layout under its name): called through its own type.
  using ConvertFunc = int (*)(ArgumentDescriptor *, ArgumentDescriptor *, int);
  if (AconvertFunc) {
    unsigned char word[4];
    kelmo::store_be32(word, static_cast<std::uint32_t>(flag));
    ArgumentDescriptor source{}, to{};
    source.a_address = word;
    source.a_size = 4;
    source.a_type = 11;  // binary, signed
    source.a_digits = 9;
    to.a_address = target->address;
    to.a_size = target->length;
    to.a_type = target->type;
    to.a_digits = target->digits;
    to.a_scale = target->scale;
    to.a_passing = target->passing;
    reinterpret_cast<ConvertFunc>(AconvertFunc)(&to, &source, 0);
  } else {
    std::memset(target->address, 0, static_cast<size_t>(target->length));
  }
}

// params[0] receives the 8-byte handle, params[1] holds the program name, and the rest are the
// program's own arguments. Refusals up to a busy connection return -1; from send_call on the
// result is 0 and the return code tells the outcome, 0 for a started run.
int async_run(int count, ZakConnectParam *params) {
  if (count < 2 || !params[0].address || params[0].length < 8) {
    *Astdlib_A_call_err() = 25;
    return -1;
  }
  std::string name = trimmed(params[1]);
  if (ACGetDefVar("CODE_MAPPING", 0) && ACGetValueBool("CODE_MAPPING", 0)) {
    int kind = 0;
    const char *to = ACGetValueTrans(name.c_str(), &kind);
    if (to && *to && name != to) {
      if (tracing()) eprintf("ASYNC_RUN: Translate '%s' to '%s'\n", name.c_str(), to);
      name = to;
    }
  }
  if (!IsRemoteObjectCall(name.c_str())) {
    std::string found;
    // A name that is not remote as it stands is tried under each CODE_PREFIX element, and the
    // first remote one is taken.
    for (const std::string &joined : joined_prefix(name.c_str())) {
      const std::string candidate = with_suffix(joined);
      if (IsRemoteObjectCall(candidate.c_str())) {
        found = candidate;
        break;
      }
    }
    if (found.empty()) {
      *Astdlib_A_call_err() = -1;
      return -1;
    }
    name = found;
  }
  ServerSpec *spec = parse_protocol(name.c_str());
  if (!spec || spec->kind != SERVER_KIND_RCL) {
    if (spec) set_interface_errno(REMCLNT_ESYNTAX, 0);
    free_protocol(spec);
    set_words(*Astdlib_f_int_errno());
    return -1;
  }
  // Only taken connections are searched, and a taken one carries its run until the poll that ends
  // it. So a host and port have one run at a time: a second request finds the connection and is
  // refused below. A free connection used by ordinary calls is left alone and a new one is opened.
  ServerConnection *c = find_connection(spec, true);
  int result = 0;
  if (!c) c = make_connection(spec, &result);
  if (!c) {
    free_protocol(spec);
    set_words(result);
    return -1;
  }
  if (data_of(c)->flags & kAsyncRunning) {
    free_protocol(spec);
    set_words(-1);
    return -1;
  }
  // The handle and the name stay local: five items here are sent as a count of 3.
  const int sent = send_call(c, kCallAsync, spec->path, count - 2, params + 2);
  free_protocol(spec);
  int type = 0;
  std::uint32_t length = 0;
  if (sent != 0 || !wait_answer(c->socket) || !read_header(c->socket, &type, &length)) {
    set_words(sent == 4 ? 4 : -1);
    return 0;
  }
  if (type != kDone) {
    discard(c->socket, length);
    set_words(25);
    return 0;
  }
  discard(c->socket, length);
  CallData *d = data_of(c);
  d->flags |= kAsyncRunning;
  if (!d->id) d->id = g_next_id++;
  // Copied bytewise, as the program's item need not be aligned for a 64-bit number.
  std::memcpy(params[0].address, &d->id, 8);
  // Marked only after the acknowledgement. From now on ordinary calls and cancels pass this
  // connection by, which keeps their answers apart from the run's result.
  c->flags |= SERVER_CONN_TAKEN;
  *Astdlib_return_code() = 0;
  return 0;
}

// Reads a type-24 or type-25 answer: the call error code (-1 when it is
// missing), or -2 after the runtime's message was shown.
long finished_badly(ServerConnection *c, int type, std::uint32_t length) {
  if (type == kRuntimeEnds) {
    // For a length of 70000, keep is 65536 and the other 4464 bytes are discarded. The text is
    // then cut at its first NUL, if it has one.
    const std::uint32_t keep = length < kMaxShutdownText ? length : kMaxShutdownText;
    std::string text(keep, '\0');
    if (keep && !read_exact(c->socket, text.data(), keep)) return -2;
    discard(c->socket, length - keep);
    text.resize(std::strlen(text.c_str()));
    using PrintFunc = void (*)(const char *);
    if (AprintShutdownErrorFunc) reinterpret_cast<PrintFunc>(AprintShutdownErrorFunc)(text.c_str());
    return -2;
  }
  unsigned char code[2] = {0, 0};
  // The code is an unsigned 16-bit number, so a real one cannot be mistaken for -1 or -2.
  const bool have = length >= 2 && read_exact(c->socket, code, 2);
  discard(c->socket, have ? length - 2 : length);
  return have ? kelmo::load_be16(code) : -1;
}

int async_poll(int count, ZakConnectParam *params) {
  ServerConnection *c = nullptr;
  if (count >= 1 && params[0].address && params[0].length >= 8) {
    std::uint64_t id = 0;
    std::memcpy(&id, params[0].address, 8);
    // The handle is only compared with those of listed connections, never used as an address. A
    // zero handle ends the search at once.
    for (ServerConnection *p = g_head; p && id; p = p->next)
      if ((p->flags & SERVER_CONN_TAKEN) && data_of(p)->id == id) c = p;
  }
  // A handle that names no running asynchronous call is never used.
  if (!c) {
    *Astdlib_return_code() = -1;
    return 0;
  }
  int flag = 0;
  // The zero timeout keeps the poll from waiting for a program that is still running.
  AGS_input(-1, 0);
  const int waiting = AGS_read(c->socket, nullptr, 0, 0);
  if (waiting < 0) {
    *Astdlib_return_code() = -2;
    remove_connection(c);
    return 0;
  }
  if (waiting > 2) {
    int type = 0;
    std::uint32_t length = 0;
    if (!read_header(c->socket, &type, &length)) {
      *Astdlib_return_code() = -2;
      remove_connection(c);
      return 0;
    }
    if (type == kResult) {
      // Results go by position, so the items after the flag must match, in number, passing and
      // length, those that followed the name in the run.
      if (!read_results(c, length, count > 2 ? count - 2 : 0, params + 2)) {
        *Astdlib_return_code() = -2;
        remove_connection(c);
        return 0;
      }
      data_of(c)->flags &= ~static_cast<unsigned>(kAsyncRunning);
      flag = 1;
      // Frees c; the code below works on params alone.
      end_connection(c);
    } else if (type == kError || type == kRuntimeEnds) {
      // The run is over all the same: its error code, or the runtime's
      // message; a poll that never completed would hold the connection.
      const long code = finished_badly(c, type, length);
      flag = 1;
      if (type == kError) end_connection(c);
      else remove_connection(c);
      *Astdlib_return_code() = code;
    } else if (!discard(c->socket, length)) {
      *Astdlib_return_code() = -2;
      remove_connection(c);
      return 0;
    }
  }
  // The flag is 1 for an ended run, failed or not; the return code tells the difference. Polls
  // that failed on the handle or the link have returned above and leave the item unchanged.
  if (count >= 2) store_flag(&params[1], flag);
  return 0;
}

void remember_program(const char *name) {
  if (!g_active) return;
  for (const std::string &s : *g_active)
    if (s == name) return;
  g_active->emplace_back(name);
}

// Asks for one answer after a message; its type, or 0 when none came. The
// payload is discarded.
int exchange(ServerConnection *c, int type, const SrvCommandPiece *pieces, int count) {
  // 0 can stand for failure because none of the message types is 0.
  int answer = 0;
  std::uint32_t length = 0;
  if (!write_message(c->socket, type, pieces, count) || !wait_answer(c->socket) ||
      !read_header(c->socket, &answer, &length))
    return 0;
  discard(c->socket, length);
  return answer;
}

bool close_after_cancel() {
  return ACGetDefVar("ZAKCONNECT_CLOSE_AFTER_CANCEL", 0) && ACGetValueBool("ZAKCONNECT_CLOSE_AFTER_CANCEL", 0);
}

int cancel_all() {
  // Taken connections are left out: their next message is the run's result, which exchange would
  // swallow as the answer to the cancel. A connection that does not answer does not stop the loop.
  for (ServerConnection *c = g_head; c; c = c->next)
    if (!(c->flags & SERVER_CONN_TAKEN)) exchange(c, kCancelAll, nullptr, 0);
  if (close_after_cancel())
    for (ServerConnection *c = g_head; c;) {
      // end_connection frees c, so the next pointer is fetched first.
      ServerConnection *next = c->next;
      if (!(c->flags & SERVER_CONN_TAKEN) && c->server_kind == SERVER_KIND_RCL) end_connection(c);
      c = next;
    }
  return 0;
}

// Gives 0 when the server answered, -1 when the name is not listed or the exchange failed, and 23
// when the program is listed but has no free connection. The name is compared as it stands first,
// then under each CODE_PREFIX element, without and with the suffix.
int cancel_one(const char *name) {
  if (!g_active) return -1;
  std::string listed;
  for (const std::string &s : *g_active)
    if (s == name) listed = s;
  if (listed.empty()) {
    for (const std::string &joined : joined_prefix(name)) {
      for (const std::string &candidate : {joined, with_suffix(joined)})
        for (const std::string &s : *g_active)
          if (listed.empty() && s == candidate) listed = s;
      if (!listed.empty()) break;
    }
  }
  if (listed.empty()) return -1;
  ServerSpec *spec = parse_protocol(listed.c_str());
  if (!spec || spec->kind != SERVER_KIND_RCL) {
    free_protocol(spec);
    return -1;
  }
  ServerConnection *c = find_connection(spec, false);
  if (!c) {
    free_protocol(spec);
    return 23;
  }
  const SrvCommandPiece piece{spec->path, static_cast<std::int64_t>(std::strlen(spec->path) + 1)};
  const int answer = exchange(c, kCancel, &piece, 1);
  free_protocol(spec);
  if (answer == 0) return -1;
  // The name leaves the list only after an answer, so a failed cancel can be repeated. erase
  // invalidates the iterator, hence the break.
  for (auto it = g_active->begin(); it != g_active->end(); ++it)
    if (*it == listed) {
      g_active->erase(it);
      break;
    }
  if (close_after_cancel() && c->server_kind == SERVER_KIND_RCL) end_connection(c);
  return 0;
}

// The change callback of ZAKCONNECT_RUNTIME_FLAGS: one entry per "*".
void *runtime_flags_changed(const char *name, AHandle value, long, int show) {
  const char *text = value ? AStringGet(value) : nullptr;
  // A null value clears the table. The words are sent only when a connection is made, so runtimes
  // already started keep theirs.
  set_runtime_flags(text);
  if (show)
    mfprintf(nullptr, message_get(706, 0, "Set parameter '%1' to '%2'\n"), 2, name, text ? text : "");
  return nullptr;
}

const ACKeyword kDebugMethods[] = {{"XTERM", 1}, {"TERMINAL", 2}, {"THIN", 3}, {"THINCLIENT", 3}};

// The 4 next to kDebugMethods is its entry count and has to follow when a keyword is added.
const ACVarDef kCallVariables[] = {
    {"ZAKCONNECT_DEBUG_METHOD_STRING", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"ZAKCONNECT_DEBUG_METHOD", AC_TINYINT, 0, kDebugMethods, 4, nullptr, 0},
    {"ZAKCONNECT_CLOSE_AFTER_CANCEL", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ZAKCONNECT_RUNTIME_FLAGS", AC_FUNC, AC_TEXT(""), nullptr, 0, runtime_flags_changed, 0},
};
constexpr int kCallVariableCount = sizeof kCallVariables / sizeof kCallVariables[0];

}  // namespace

void translate_text(void *map, unsigned char *data, size_t length, bool outgoing) {
  if (!map) return;
  // The map holds two tables of 256 bytes, one for each direction. Translation is done in place:
  // 25 bytes go as pieces of 10, 10 and 5.
  const unsigned char *table =
      static_cast<const unsigned char *>(map) + (outgoing ? INTL_MAP_TO_SERVER : INTL_MAP_TO_CLIENT);
  for (size_t at = 0; at < length; at += 10) {
    const int piece = static_cast<int>(length - at < 10 ? length - at : 10);
    map_intl_char(data + at, data + at, piece, table);
  }
}

void set_runtime_flags(const char *value) {
  g_flags.clear();
  if (!value) return;
  // Text before the first star is ignored. The value *hostA: -x -y*hostB:-z gives hostA the words
  // -x and -y, and hostB the word -z.
  const char *star = std::strchr(value, '*');
  while (star) {
    const char *next = std::strchr(star + 1, '*');
    const std::string entry(star + 1, next ? static_cast<size_t>(next - star - 1) : std::strlen(star + 1));
    star = next;
    // Without a colon, the whole entry is the host and it gets no words.
    const size_t colon = entry.find(':');
    FlagsEntry e;
    e.host = entry.substr(0, colon);
    if (colon != std::string::npos) {
      size_t from = colon + 1;
      while (from < entry.size() && (entry[from] == ' ' || entry[from] == '\t')) ++from;
      e.text = entry.substr(from);
    }
    // The splitter gets a writable, NUL-ended copy, and the words are copied into strings before
    // that copy is gone.
    std::vector<char> line(e.text.begin(), e.text.end());
    line.push_back('\0');
    char *argv[kMaxFlagWords + 1] = {};
    const int argc = ConvertCmdlineToArgcArgv(line.data(), argv, kMaxFlagWords + 1);
    // The words start at index 1, so the array has one slot more than kMaxFlagWords.
    for (int i = 1; i < argc; ++i) e.words.emplace_back(argv[i]);
    g_flags.push_back(std::move(e));
  }
}

std::vector<std::string> runtime_flag_words(const char *host) {
  const FlagsEntry *e = flags_for(host);
  return e ? e->words : std::vector<std::string>{};
}

}  // namespace remclnt

using namespace remclnt;

extern "C" {

REMCLNT_API int ZakConnectStartup(void) {
  // A repeated call keeps the existing list. Below, one defined variable stands for the whole
  // table, so the set is not defined twice.
  if (!g_active) g_active = new (std::nothrow) std::vector<std::string>;
  ACInit();
  if (!ACGetDefVar("ZAKCONNECT_RUNTIME_FLAGS", 0)) ACDefineVariables(kCallVariables, kCallVariableCount, 0);
  return 0;
}

REMCLNT_API void ZakConnectShutdown(void) {
  if (g_buffer) Afree(g_buffer, __FILE__, __LINE__, nullptr);
  g_buffer = nullptr;
  g_capacity = 0;
  for (ServerConnection *c = g_head; c;) {
    ServerConnection *next = c->next;
    if (c->server_kind == SERVER_KIND_RCL && !(c->flags & SERVER_CONN_TAKEN)) end_connection(c);
    else remove_connection(c);  // an unfinished run's runtime sees the link close
    c = next;
  }
  if (ACGetDefVar("ZAKCONNECT_RUNTIME_FLAGS", 0)) ACUndefineVariables(kCallVariables, kCallVariableCount, 0);
  g_flags.clear();
  delete g_active;
  g_active = nullptr;
}

// Returns 0 when a type-23 answer was read; 4, 23, 25 or 29 when no connection or payload could be
// had; -1 for bad arguments or a failed link; the remote code of a type-24 answer; -2 after a
// type-25 one. A name that is no program call returns the interface error, which also goes into
// both runtime words.
REMCLNT_API int ZakConnectCallRemote(const char *name, int count, ZakConnectParam *params) {
  if (count < 0 || (count > 0 && !params)) return -1;
  ServerSpec *spec = parse_protocol(name);
  if (!spec || spec->kind != SERVER_KIND_RCL) {
    // Another kind parses, but is no program-call name all the same.
    if (spec) set_interface_errno(REMCLNT_ESYNTAX, 0);
    free_protocol(spec);
    const long e = *Astdlib_f_int_errno();
    *Astdlib_return_code() = e;
    *Astdlib_A_call_err() = static_cast<short>(e);
    return static_cast<int>(e);
  }
  ServerConnection *c = find_connection(spec, false);
  int result = 0;
  if (!c) c = make_connection(spec, &result);
  if (!c) {
    free_protocol(spec);
    return result;
  }
  if (data_of(c)->flags & kAsyncRunning) {
    free_protocol(spec);
    return -1;
  }
  // Listed before sending and as the caller wrote it, so a later cancel must give the same
  // spelling or one that CODE_PREFIX completes to it.
  remember_program(name);
  const int sent = send_call(c, kCall, spec->path, count, params);
  free_protocol(spec);
  if (sent != 0) return sent;
  int type = 0;
  std::uint32_t length = 0;
  if (!wait_answer(c->socket) || !read_header(c->socket, &type, &length)) return -1;
  c->flags &= static_cast<std::uint8_t>(~SERVER_CONN_TAKEN);
  switch (type) {
    case kResult:
      return read_results(c, length, count, params) ? 0 : -1;
    case kRuntimeEnds:
    case kError:
      return static_cast<int>(finished_badly(c, type, length));
    default:
      // Dropping the payload keeps the connection usable for the next call.
      discard(c->socket, length);
      return -1;
  }
}

REMCLNT_API int ZakConnectCancelRemote(const char *name) { return name ? cancel_one(name) : cancel_all(); }

// A result of 1 means that the name is neither of these two or that the arguments are unusable; 0
// and -1 come from the run or poll itself.
REMCLNT_API int ZakConnectCallASync(const char *name, int count, ZakConnectParam *params) {
  if (!name || count < 0 || (count > 0 && !params)) return 1;
  if (std::strcmp(name, "C$ASYNCRUN") == 0) return async_run(count, params);
  if (std::strcmp(name, "C$ASYNCPOLL") == 0) return async_poll(count, params);
  return 1;
}

}  // extern "C"
