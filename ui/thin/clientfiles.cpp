// Files of the display host's machine: the client copy in its three
// directions, the directory forms, and the files the display host asks for
// its cache. Files move in TC_CACHE_BLOCK pieces of at most 14336 bytes
// without an answer per block.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "kelmo/libfile.h"
#include "ui/thin/internal/clientcopy.h"
#include "ui/thin/internal/form.h"
#include "zakterm/control.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"
#include "zakterm/thintrace.h"

namespace thin {
namespace {

// Code of the last copy: 1 for bad arguments, a busy form or a request that could not be queued, 2
// when the display host answered status 0, 3 for a missing or malformed answer or block, 4 when
// the local destination cannot be opened or written, 5 for cancel, 6 when stat fails on the
// source, 7 when the source cannot be opened or read, 9 for a name that is too long. 0 means no
// error.
int s_nCopyError = 0;
// Written by final_answer() alone, and only on success. An upload or a failed copy leaves the
// value of an earlier copy here.
int s_lastStatus = 0;
// The names this run gave the display host, which it may ask for again.
std::set<std::string> s_offered;
// The directory the display host last reported.
std::string s_clientDirectory;

// The format may hold up to two %s and no other conversions. Null arguments print as empty text,
// and a line past 511 characters is cut.
void trace(const char *format, const char *a = nullptr, const char *b = nullptr) {
  if (g_nTraceLevel <= 0) return;
  char buf[512];
  snprintf(buf, sizeof buf, format, a ? a : "", b ? b : "");
  Athin_trace(buf, 1);
}

// Rounds up: 14336 bytes give 1 block, 14337 give 2 and 0 give 0. The sum is done in 64 bits, so a
// size near INT32_MAX does not overflow before the division.
int32_t block_count(int64_t size) { return static_cast<int32_t>((size + kCacheBlock - 1) / kCacheBlock); }

// The copy dialog's progress and its cancel button.
bool progress_and_cancel(uint32_t dialog, int32_t done, int32_t count, bool ask) {
  // The message goes without an answer, so progress never holds up the copy. A cancel counts only
  // when ask is true; the closing report passes false, so a cancel that comes after the last block
  // cannot fail a finished copy.
  Pack p;
  p.u32(dialog).i32(done).i32(count);
  if (request(TC_W_PROGRESS_DIALOG, PROGRESS_DIALOG_SET_PROGRESS, p, false)) Athin_flush();
  return ask && progress_cancelled;
}

// One block as the display host expects it: int16 length and the bytes.
bool send_block(int id, const unsigned char *data, int32_t n) {
  // Two bytes more than a block, for the length word in front. Callers keep n between 1 and 14336,
  // which also fits the int16.
  unsigned char buf[kCacheBlock + 2];
  unsigned char *at = buf;
  if (!Athin_pack_int16_t(&at, buf + sizeof buf, static_cast<int16_t>(n))) return false;
  memcpy(at, data, static_cast<size_t>(n));
  const int32_t length = n + 2;
  // A nonzero id sends the block as a response to the display host's cache request; 0 sends it as
  // a request of this side, as a download does.
  return id ? Athin_queue_response(TC_CACHE_BLOCK, 0, id, buf, length) != 0
            : Athin_queue_request(TC_CACHE_BLOCK, 0, buf, length, 0) != 0;
}

// The final answer of a copy on the client or a download: one byte. An
// answer that does not come is a failure, never a success.
int final_answer() {
  int8_t status = 0;
  // A negative result ends the session through Athinapp_quit(); 0 or a wrong length below fails
  // just this copy.
  const int r = Athin_wait_response(TC_C_COPY, 0, &status, 1);
  if (r < 0) {
    Athinapp_quit();
    s_nCopyError = 3;
    return 0;
  }
  // The length must be exactly 1. A two-byte answer of 1, 1 is refused with error 3 although its
  // first byte alone would read as success.
  if (r == 0 || Athin_last_response_length() != 1) {
    s_nCopyError = 3;
    trace(">>Copy failed");
    return 0;
  }
  Athin_note_activity();
  if (status == 0) {
    s_nCopyError = 2;
    trace(">>Copy failed");
    return 0;
  }
  trace(">>Copy successful");
  // Widened through uint8_t, so a status byte of -1 is kept as 255 and not as a negative number.
  s_lastStatus = static_cast<uint8_t>(status);
  return 1;
}

// The flags that begin every copy request.
void flags(Pack &p, const ClientCopy &c) {
  // Four bytes in this order. A download with flag4 of 3 and no delete begins 0, 1, 0, 3.
  p.i8(c.source_on_client).i8(c.destination_on_client).i8(c.delete_source).i8(c.flag4);
}

// Where an upload's answer goes (the TC_C_COPY message of the display host).
struct UploadAnswer {
  // The pointers lead to locals of upload(), so they are good only while upload() is still
  // waiting. Athinapp_c_copy_answer() fetches them by the response id and writes through them.
  int32_t *count;
  int64_t *size;
  int32_t *status;
};

// Sends the name, waits until the answer has filled count, size and status, then reads that many
// blocks into the local file. The error code decides the result at the end, so a failure inside
// the loop need not leave it.
int upload(const ClientCopy &c) {
  trace(">>Uploading %s to %s", c.source, c.destination);
  if (strlen(c.source) + 5 > static_cast<size_t>(kNameLimit)) {
    trace(">>Source filename too long for message buffer");
    s_nCopyError = 9;
    return 0;
  }
  Pack p;
  flags(p, c);
  p.sz(c.source);
  if (!p.ok()) {
    s_nCopyError = 9;
    return 0;
  }
  // These starting values describe a failure. If the answer is cut short and nothing gets written
  // through the places, status is still 0 and the copy ends with error 2.
  int32_t count = -1, status = 0;
  int64_t size = -1;
  const UploadAnswer places{&count, &size, &status};
  const int id = Athin_queue_response_request(TC_C_COPY, 0, p.data(), p.length(), &places, sizeof places);
  if (!id) {
    trace(">>Request to upload failed");
    s_nCopyError = 1;
    return 0;
  }
  if (Athin_wait_for_response(id, 1) < 0) {
    s_nCopyError = 3;
    return 0;
  }
  Athin_note_activity();
  if (status == 0) {
    trace(">>Copy failed");
    s_nCopyError = 2;
    return 0;
  }
  // The display host's count must match its size; what it announced is
  // still read so that the connection stays in step.
  const bool sound = size >= 0 && size <= INT32_MAX && count == block_count(size);
  // Three blocks announced for 100 bytes do not match block_count(100), which is 1. The error is
  // noted here, but the loop still reads the three blocks.
  if (!sound) s_nCopyError = 3;
  FILE *out = nullptr;
  if (sound) {
    // The file is opened only after the display host has accepted the copy and its numbers agree,
    // so a refused upload does not truncate an existing destination. If opening fails, out stays
    // null and the blocks are read and dropped.
    out = fopen(c.destination, "wb");
    if (!out) {
      trace(">>Can't open %s", c.destination);
      s_nCopyError = 4;
    }
  }
  // Holds the larger of the message limit and one full block with its length word.
  std::vector<unsigned char> buf(static_cast<size_t>(g_nThinMaxMessageSize > kCacheBlock + 2 ? g_nThinMaxMessageSize
                                                                                             : kCacheBlock + 2));
  const uint32_t dialog = copy_progress_dialog();
  int64_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int r = Athin_read(TC_CACHE_BLOCK, 0, buf.data(), 0);
    if (r < 0) {
      s_nCopyError = 3;
      break;
    }
    // With no message (r is 0) the reader gets length 0, so the checks below fail and nothing left
    // in buf from the previous block is taken for data.
    Unpack u(buf.data(), r > 0 ? Athin_last_response_length() : 0);
    int16_t n = 0;
    const unsigned char *data = nullptr;
    // A block counts only if its length is 1 to 14336, its bytes are really in the message and the
    // total stays within the announced size. A 200-byte block for a 100-byte file is refused
    // before it is written.
    const bool block = r > 0 && u.i16(&n) && n >= 1 && n <= kCacheBlock &&
                       Athin_unpack_bytes(&u.position(), u.end(), n, &data) && written + n <= size;
    if (!block) {
      // The first error is kept: after a failed open (4), a bad block does not turn the code into
      // 3.
      if (!s_nCopyError) s_nCopyError = 3;
    } else if (out && !s_nCopyError) {
      if (fwrite(data, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) s_nCopyError = 4;
      written += n;
    }
    // Reports after blocks 1, 21, 41 and so on. The cancel button is looked at only at these
    // points, so up to 19 more blocks can be read after it is pressed.
    if (dialog && i % 20 == 0 && progress_and_cancel(dialog, i + 1, count, true)) {
      trace(">>Copy canceled");
      s_nCopyError = 5;
      break;
    }
  }
  // Catches blocks that were valid one by one but shorter than needed, so that the sum falls below
  // the announced size.
  if (!s_nCopyError && written != size) s_nCopyError = 3;
  if (dialog && !s_nCopyError) progress_and_cancel(dialog, count, count, false);
  // Buffered bytes may reach the disk only in fclose, so its failure counts as a write error too.
  // The call comes first in the condition after the null test, so the file is closed whatever the
  // error code is.
  if (out && fclose(out) != 0 && !s_nCopyError) s_nCopyError = 4;
  trace(s_nCopyError ? ">>Copy failed" : ">>Copy successful");
  return s_nCopyError ? 0 : 1;
}

// Both files are on the display host, so only the two names travel and no blocks follow. The
// result is the single byte read by final_answer().
int copy_on_client(const ClientCopy &c) {
  trace(">>Copying %s to %s", c.source, c.destination);
  if (strlen(c.source) + strlen(c.destination) + 6 > static_cast<size_t>(kNameLimit)) {
    trace(">>Source and/or destination filename too long for message buffer");
    s_nCopyError = 9;
    return 0;
  }
  Pack p;
  flags(p, c);
  p.sz(c.source).sz(c.destination);
  if (!p.ok() || !Athin_queue_request(TC_C_COPY, 0, p.data(), p.length(), 1)) {
    trace(">>Request to copy failed");
    s_nCopyError = 1;
    return 0;
  }
  return final_answer();
}

// Announces name, block count and size, sends the blocks without waiting in between, and only then
// waits for the one-byte verdict. Any local failure skips that wait.
int download(const ClientCopy &c) {
  trace(">>Downloading %s to %s", c.source, c.destination);
  if (strlen(c.destination) + 5 > static_cast<size_t>(kNameLimit)) {
    trace(">>Destination filename too long for message buffer");
    s_nCopyError = 9;
    return 0;
  }
  struct stat st;
  // Asked before opening so that a source that cannot be found gets code 6, apart from code 7 for
  // one that exists but cannot be used.
  if (stat(c.source, &st) != 0) {
    trace(">>%s does not exist", c.source);
    s_nCopyError = 6;
    return 0;
  }
  FILE *in = fopen(c.source, "rb");
  // The size comes from the opened file, not from the earlier stat, so it belongs to the file that
  // is read even if the name was replaced in between. It travels as an int32, hence the upper
  // limit.
  if (!in || fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
    if (in) fclose(in);
    trace(">>Can't open %s", c.source);
    s_nCopyError = 7;
    return 0;
  }
  offer_file(c.source);
  const int64_t size = st.st_size;
  const int32_t count = block_count(size);
  Pack p;
  flags(p, c);
  p.sz(c.destination).i32(count).i32(size);
  if (!p.ok() || !Athin_queue_request(TC_C_COPY, 0, p.data(), p.length(), 1)) {
    fclose(in);
    trace(">>Request to copy failed");
    s_nCopyError = 1;
    return 0;
  }
  // Taken right after the copy request, before progress or block messages are queued, because it
  // must name the copy's own answer for Athin_forget_response() below.
  const int id = Athin_last_response_id();
  const uint32_t dialog = copy_progress_dialog();
  std::vector<unsigned char> block(kCacheBlock);
  // The size splits into whole blocks and a remainder: 14337 gives full 1 and rest 1, while 14336
  // gives full 1 and rest 0, so no empty block is sent.
  const int32_t full = static_cast<int32_t>(size / kCacheBlock);
  const int32_t rest = static_cast<int32_t>(size % kCacheBlock);
  for (int32_t i = 0; i < full && !s_nCopyError; ++i) {
    // The sending loop does not read from the connection by itself. Incoming messages are handled
    // here so that a cancel can be noticed while blocks go out.
    if (dialog && Athin_process_all_socket_requests() < 0) {
      s_nCopyError = 3;
      break;
    }
    // The announced size is fixed by now. If the file shrank meanwhile, the short read stops the
    // copy with error 7 instead of sending leftover buffer contents.
    if (fread(block.data(), 1, kCacheBlock, in) != static_cast<size_t>(kCacheBlock)) {
      s_nCopyError = 7;
    } else if (!send_block(0, block.data(), kCacheBlock)) {
      s_nCopyError = 1;
    } else if (dialog && i % 20 == 0 && progress_and_cancel(dialog, i + 1, count, true)) {
      trace(">>Copy canceled");
      s_nCopyError = 5;
    }
  }
  if (!s_nCopyError && rest) {
    if (fread(block.data(), 1, static_cast<size_t>(rest), in) != static_cast<size_t>(rest)) s_nCopyError = 7;
    else if (!send_block(0, block.data(), rest)) s_nCopyError = 1;
    else if (dialog) progress_and_cancel(dialog, count, count, false);
  }
  fclose(in);
  if (s_nCopyError) {
    // Nobody waits for the display host's answer any more.
    Athin_forget_response(id);
    trace(">>Copy failed");
    return 0;
  }
  const int ok = final_answer();
  // The source goes only after the display host has confirmed the copy; a refusal or a missing
  // answer leaves it in place.
  if (ok && c.delete_source) unlink(c.source);
  return ok;
}

}  // namespace

int client_copy(const ClientCopy &c) {
  s_nCopyError = 0;
  // At least one end must be on the display host. A copy between two files of this side is refused
  // with error 1.
  if (!c.source || !c.destination || (!c.source_on_client && !c.destination_on_client)) {
    s_nCopyError = 1;
    return 0;
  }
  // The form stays busy for the whole copy, which keeps a second one from starting in the middle
  // of it. The three copy functions return here on failure as well, so the mark is cleared on one
  // path.
  if (!Athin_set_busy(TC_C_COPY, 0)) {
    s_nCopyError = 1;
    return 0;
  }
  int r;
  if (c.source_on_client && !c.destination_on_client) r = upload(c);
  else if (c.source_on_client) r = copy_on_client(c);
  else r = download(c);
  Athin_clear_busy(TC_C_COPY, 0);
  return r;
}

int copy_error() { return s_nCopyError; }
int last_copy_status() { return s_lastStatus; }
void set_copy_error(int code) { s_nCopyError = code; }

// Names are kept as spelled, and Athinapp_cache_file() compares them exactly: another spelling of
// the same path does not match. Repeats take no room. At 100000 names further ones are dropped,
// and a request for such a file is answered 0 and 0.
void offer_file(const char *name) {
  if (name && *name && s_offered.size() < 100000) s_offered.insert(name);
}
void forget_offered_files() { s_offered.clear(); }

}  // namespace thin

using thin::Pack;
using thin::Unpack;

namespace {

void trace(const char *format, const char *a = nullptr) {
  if (g_nTraceLevel <= 0) return;
  char buf[512];
  snprintf(buf, sizeof buf, format, a ? a : "");
  Athin_trace(buf, 1);
}

// A request whose reply comes back with another method than it went with.
bool ask(int code, int method, int reply_method, const Pack &p, unsigned char *reply, int32_t capacity,
         int32_t *got) {
  // Fails before anything is sent if the packed data did not fit or the form is already in use.
  // Past this point the busy mark is cleared on both ways out, and in the error case before
  // Athinapp_quit() runs.
  if (!p.ok() || !Athin_set_busy(code, method)) return false;
  bool ok = false;
  if (Athin_queue_request(code, method, p.data(), p.length(), 1)) {
    const int r = Athin_wait_large_response(code, reply_method, reply, 0, capacity, nullptr, nullptr);
    if (r < 0) {
      Athin_clear_busy(code, method);
      Athinapp_quit();
      return false;
    }
    if (r > 0) {
      Athin_note_activity();
      *got = Athin_last_response_length();
      ok = true;
    }
  }
  Athin_clear_busy(code, method);
  return ok;
}

// A null name fits. The test is the same limit as the text in too_long(): length + 2 <= limit
// means less than limit - 1 characters.
bool name_fits(const char *name) { return !name || strlen(name) + 2 <= static_cast<size_t>(thin::kNameLimit); }

void too_long(const char *what) {
  if (g_nTraceLevel <= 0) return;
  char buf[96];
  snprintf(buf, sizeof buf, ">>%s too long - must be less than %d characters", what, thin::kNameLimit - 1);
  Athin_trace(buf, 1);
}

// Delete, make and remove directory: flag, name; one byte back.
int one_byte(int code, const char *name, int flag, const char *doing, const char *done, const char *failed,
             const char *not_sent) {
  // Returns the display host's byte, where nonzero is success. A name that is too long and a
  // request without an answer both give 0, so only the trace tells these apart from a refusal.
  trace(doing, name);
  if (!name_fits(name)) {
    too_long("FileName");
    return 0;
  }
  Pack p;
  p.i8(flag).sz(name);
  int8_t result = 0;
  if (!p.ok() || !thin::request(code, 0, p, true, &result, 1, 1)) {
    trace(not_sent);
    return 0;
  }
  trace(result ? done : failed);
  return result;
}

}  // namespace

extern "C" {

int Athinapp_c_copy(const char *source, const char *destination, int source_on_client, int destination_on_client,
                    int delete_source, int flag4) {
  thin::ClientCopy c;
  c.source = source;
  c.destination = destination;
  c.source_on_client = source_on_client != 0;
  c.destination_on_client = destination_on_client != 0;
  // The three switches are reduced to 0 or 1 before they are packed; flag4 passes through with its
  // value.
  c.delete_source = delete_source != 0;
  c.flag4 = flag4;
  return thin::client_copy(c);
}

int Athinapp_copy_error(void) { return thin::copy_error(); }

void Athinapp_c_copy_answer(int responseId, const unsigned char *payload, int32_t length) {
  thin::UploadAnswer places{};
  // No pending request with this id means nobody is waiting for the answer, and it is ignored.
  if (!Athin_get_response_data(responseId, &places, sizeof places)) return;
  Unpack u(payload, length);
  int32_t count = 0, size = 0;
  int8_t status = 0;
  // A cut answer leaves the places as they were: the upload then fails.
  if (!u.i32(&count) || !u.i32(&size) || !u.i8(&status)) return;
  if (places.count) *places.count = count;
  if (places.size) *places.size = size;
  if (places.status) *places.status = status;
}

// A name asks for a change with method 0; a null name asks for the current directory with method 1
// and an empty payload. The result is the display host's int32 status, or -1 when the request or
// its answer fails on this side.
int Athinapp_c_chdir(const char *name, const char **output) {
  if (name) trace(">>Changing directory to %s", name);
  else trace(">>Get current directory");
  if (!name_fits(name)) {
    too_long("Directory name");
    return -1;
  }
  Pack p;
  if (name) p.sz(name);
  unsigned char reply[thin::kFixed];
  int32_t got = 0;
  if (!ask(TC_C_CHDIR, name ? 0 : 1, 0, p, reply, sizeof reply, &got)) {
    trace(">>--fail--");
    return -1;
  }
  Unpack u(reply, got);
  int32_t status = -1;
  if (!u.i32(&status)) return -1;
  if (status == 0 && !name) {
    const char *dir = nullptr;
    if (!u.sz(&dir)) return -1;
    // The reply buffer is gone when the caller reads the text: keep a copy.
    thin::s_clientDirectory = dir ? dir : "";
    // The caller gets a pointer into s_clientDirectory. The text holds until the next successful
    // query of the current directory replaces it, so a caller that needs it longer must copy it.
    if (output) *output = thin::s_clientDirectory.c_str();
  }
  trace(status == 0 ? ">>--success--" : ">>--fail--");
  return status;
}

// The answer is an int32 status and, when that is 0, a counted byte string. A nonzero status is
// handed on unchanged.
int Athinapp_c_fileinfo(const char *name, void *information) {
  if (!name_fits(name)) {
    too_long("FileName");
    return -1;
  }
  Pack p;
  p.sz(name);
  unsigned char reply[thin::kFixed];
  int32_t got = 0;
  if (!thin::request(TC_C_FILEINFO, 0, p, true, reply, 0, sizeof reply, &got)) return -1;
  Unpack u(reply, got);
  int32_t status = -1;
  if (!u.i32(&status)) return -1;
  if (status != 0) return status;
  int32_t n = 0;
  const unsigned char *data = nullptr;
  // Fewer than 16 bytes are refused, since the copy below takes exactly 16. Longer data is
  // accepted and its tail ignored.
  if (!Athin_unpack_n_bytes(&u.position(), u.end(), &n, &data) || n < 16 || !data) return -1;
  if (information) memcpy(information, data, 16);
  return 0;
}

int Athinapp_c_del_file(const char *name, int flag) {
  return one_byte(TC_C_DEL_FILE, name, flag, ">>Deleting %s", ">>Delete successful", ">>Delete failed",
                  ">>Request to delete file failed");
}
int Athinapp_c_mkdir(const char *name, int flag) {
  return one_byte(TC_C_MKDIR, name, flag, ">>Making directory %s", ">>MkDir successful", ">>MkDir failed",
                  ">>Request to make directory failed");
}
int Athinapp_c_rmdir(const char *name, int flag) {
  return one_byte(TC_C_RMDIR, name, flag, ">>Removing directory %s", ">>RmDir successful", ">>RmDir failed",
                  ">>Request to remove directory failed");
}

// Returns the listing's handle for the next and close calls, or 0 on failure. The two names share
// one message, so their lengths are tested as a sum.
uint32_t Athinapp_c_listdir_open(const char *directory, const char *pattern) {
  trace(">>Opening client directory %s", directory);
  if ((directory ? strlen(directory) : 0) + (pattern ? strlen(pattern) : 0) + 4 > static_cast<size_t>(thin::kNameLimit)) {
    too_long("Directory name");
    return 0;
  }
  Pack p;
  p.sz(directory).sz(pattern);
  unsigned char reply[64];
  int32_t got = 0;
  if (!ask(TC_C_LISTDIR, 1, 0, p, reply, sizeof reply, &got)) {
    trace(">>Request to open directory failed");
    return 0;
  }
  Unpack u(reply, got);
  int8_t status = -1;
  uint32_t handle = 0;
  // In the listing replies status 0 means success, the reverse of the byte that delete, make and
  // remove directory return.
  if (!u.i8(&status) || status != 0 || !Athin_unpack_handle(&u.position(), u.end(), &handle)) {
    trace(">>Opening client directory failed");
    return 0;
  }
  trace(">>Opening client directory successful");
  return handle;
}

// Returns 1 with one entry and 0 at the end or on failure. The outputs are filled only after the
// whole reply has been read, so a cut reply leaves the name and entry of the caller untouched.
int Athinapp_c_listdir_next(uint32_t handle, char *name, int name_size, void *entry) {
  trace(">>Reading client directory");
  Pack p;
  p.handle(handle).i16(name_size);
  unsigned char reply[thin::kFixed];
  int32_t got = 0;
  // Without an answer the listing ends: a caller reading until the end
  // must not loop on a display host that stopped answering.
  if (!ask(TC_C_LISTDIR, 2, 0, p, reply, sizeof reply, &got)) {
    trace(">>Error while waiting for response from client");
    return 0;
  }
  Unpack u(reply, got);
  int8_t status = -1;
  const char *text = nullptr;
  uint8_t kind = 0;
  if (!u.i8(&status) || status != 0 || !u.sz(&text) || !u.u8(&kind)) {
    trace(">>Reading client directory failed");
    return 0;
  }
  // The layout is: kind at byte 0, three times of 8 bytes at 2, 10 and 18, the high size word at
  // 28 and the low one at 32. Bytes 1, 26 and 27 stay zero.
  unsigned char record[36] = {};
  record[0] = kind;
  for (int t = 0; t < 3; ++t) {
    uint16_t year = 0;
    if (!Athin_unpack_uint16_t(&u.position(), u.end(), &year)) return 0;
    // Each time is a two-byte year followed by six single bytes. memcpy is used because the
    // offsets are fixed bytes of the record, not members of a struct.
    unsigned char *at = record + 2 + 8 * t;
    memcpy(at, &year, 2);
    for (int i = 0; i < 6; ++i) {
      uint8_t b = 0;
      if (!u.u8(&b)) return 0;
      at[2 + i] = b;
    }
  }
  uint32_t high = 0, low = 0;
  if (!u.u32(&high) || !u.u32(&low)) return 0;
  memcpy(record + 28, &high, 4);
  memcpy(record + 32, &low, 4);
  // A long name is cut to the buffer and still ends with a zero: readme.txt in 8 bytes becomes
  // "readme.".
  if (name && name_size > 0) snprintf(name, static_cast<size_t>(name_size), "%s", text ? text : "");
  if (entry) memcpy(entry, record, sizeof record);
  trace(">>Reading client directory successful");
  trace(">>Filename: %s", text);
  return 1;
}

int Athinapp_c_listdir_close(uint32_t handle) {
  if (g_nTraceLevel > 0) {
    char line[64];
    snprintf(line, sizeof line, ">>Closing client directory - handle: %0X", handle);
    Athin_trace(line, 1);
  }
  Pack p;
  p.handle(handle);
  unsigned char reply[16];
  int32_t got = 0;
  if (!ask(TC_C_LISTDIR, 3, 0, p, reply, sizeof reply, &got)) {
    trace(">>Request to close directory failed");
    return 1;
  }
  Unpack u(reply, got);
  int8_t status = -1;
  const bool ok = u.i8(&status) && status == 0;
  trace(ok ? ">>Closing client directory successful" : ">>Closing client directory failed");
  return ok ? 1 : 0;
}

// The request carries the time and size of the cached copy and a name. The answer is a block count
// and a size, followed by the blocks; 0 and 0 tells the display host that no blocks will come.
void Athinapp_cache_file(int responseId, unsigned char *payload, int32_t length) {
  Unpack u(payload, length);
  int32_t cached_time = 0, cached_size = 0;
  const char *name = nullptr;
  auto answer = [&](int32_t count, int32_t size) {
    unsigned char buf[8];
    unsigned char *at = buf;
    Athin_pack_int32_t(&at, buf + 8, count);
    Athin_pack_int32_t(&at, buf + 8, size);
    return Athin_queue_response(TC_CACHE_FILE, 0, responseId, buf, 8) != 0;
  };
  if (!u.i32(&cached_time) || !u.i32(&cached_size) || !u.sz(&name) || !name || !*name) {
    answer(0, 0);
    return;
  }
  // Without the library lookup the request ends here, so even a file that was offered is not sent.
  if (!Athin_find_pgm_link_entry) {
    answer(0, 0);
    return;
  }
  char library[4096];
  int32_t time = 0, size = 0;
  bool send = false;
  if (Athin_find_pgm_link_entry(name, library, sizeof library, &time, &size)) {
    // A member is sent when the cached copy is older or has another size. Cached time 2000 and
    // size 50 against a member of time 1000 and size 50 sends nothing.
    send = cached_time < time || cached_size != size;
  } else if (thin::s_offered.count(name)) {
    // Only a file this run named to the display host: the display host's
    // word alone never reaches configuration, keys or data files.
    struct stat st;
    if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= INT32_MAX) {
      time = static_cast<int32_t>(st.st_mtime);
      size = static_cast<int32_t>(st.st_size);
      // The same rule as for members: a cached copy that is at least as new and equally large is
      // current.
      send = !(cached_time >= time && cached_size == size);
    }
  }
  if (!send || size < 0) {
    answer(0, 0);
    return;
  }
  const H_LIBFILE f = Alib_open(name, O_RDONLY, 0);
  if (!f) {
    answer(0, 0);
    return;
  }
  // The count and size must go out before the first block, as they tell the display host how many
  // blocks to read.
  if (!answer(thin::block_count(size), size)) {
    Alib_close(f);
    return;
  }
  std::vector<unsigned char> block(thin::kCacheBlock);
  for (int32_t left = size; left > 0;) {
    // The last piece may be shorter: 14341 bytes go as 14336 and 5. A size of 0 sends no block.
    const int32_t n = left < thin::kCacheBlock ? left : thin::kCacheBlock;
    if (Alib_read(f, block.data(), static_cast<unsigned>(n)) != n) break;
    if (!thin::send_block(responseId, block.data(), n)) break;
    left -= n;
  }
  Alib_close(f);
}

}  // extern "C"
