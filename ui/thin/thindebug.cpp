// Debugging through the thin client: the two notices around each stay in
// the debugger, and the one file exchange the debugger needs (its settings
// file, to and from the display host's machine) in the client copy's
// messages: TC_C_COPY, then the data in TC_CACHE_BLOCK messages.
#include "zakterm/thindebug.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "ui/thin/internal/form.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thintrace.h"

using thin::Pack;
using thin::Unpack;

namespace {

// The file data of one TC_CACHE_BLOCK; a name must leave room for the
// message's packing.
constexpr int32_t kBlock = 14336;
constexpr size_t kNameRoom = 14464 - 5;

void trace(const char *format, const char *a, const char *b = "") {
  if (g_nTraceLevel <= 0) return;
  char line[1024];
  snprintf(line, sizeof line, format, a, b);
  Athin_trace(line, 1);
}

// The places the display host's TC_C_COPY answer fills.
struct CopyAnswer {
  int32_t *blocks;
  int64_t *size;
  int32_t *status;
};

// This machine's file to the display host: the request with the block
// count and the size, the blocks without replies, then the final answer.
int send_to_client(const char *local, const char *client) {
  trace(">>Downloading %s to %s", local, client);
  if (strlen(client) > kNameRoom) {
    trace(">>Destination filename too long for message buffer", "");
    return 0;
  }
  FILE *f = fopen(local, "rb");
  struct stat st;
  if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX - kBlock) {
    if (f) fclose(f);
    trace(">>Can't open %s", local);
    return 0;
  }
  const int32_t size = static_cast<int32_t>(st.st_size);
  const int32_t blocks = (size + kBlock - 1) / kBlock;
  Pack p;
  p.i8(0).i8(1).i8(0).i8(0).sz(client).i32(blocks).i32(size);
  bool ok = p.ok() && Athin_set_busy(TC_C_COPY, 0) && Athin_queue_request(TC_C_COPY, 0, p.data(), p.length(), 1);
  static unsigned char block[2 + kBlock];
  for (int32_t i = 0; ok && i < blocks; ++i) {
    const int32_t n = i + 1 < blocks ? kBlock : size - kBlock * (blocks - 1);
    block[0] = static_cast<unsigned char>(n >> 8);
    block[1] = static_cast<unsigned char>(n);
    ok = fread(block + 2, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n) &&
         Athin_queue_request(TC_CACHE_BLOCK, 0, block, n + 2, 0);
  }
  fclose(f);
  int8_t status = 0;
  // The final answer: one byte, the display host's status. None is a
  // failure.
  if (ok) {
    const int r = Athin_wait_response(TC_C_COPY, 0, &status, 1);
    if (r < 0) {
      Athin_clear_busy(TC_C_COPY, 0);
      Athinapp_quit();
      return 0;
    }
    ok = r > 0 && Athin_last_response_length() == 1 && status != 0;
    if (r > 0) Athin_note_activity();
  }
  Athin_clear_busy(TC_C_COPY, 0);
  trace(ok ? ">>Copy successful" : ">>Copy failed", "");
  return ok ? 1 : 0;
}

// The display host's file to this machine: its answer names the block
// count, the size and the status, then the blocks follow unasked.
int fetch_from_client(const char *local, const char *client) {
  trace(">>Uploading %s to %s", client, local);
  if (strlen(client) > kNameRoom) {
    trace(">>Source filename too long for message buffer", "");
    return 0;
  }
  Pack p;
  p.i8(1).i8(0).i8(0).i8(0).sz(client);
  int32_t blocks = 0, status = 0;
  int64_t size = 0;
  const CopyAnswer places{&blocks, &size, &status};
  if (!p.ok() || !Athin_set_busy(TC_C_COPY, 0)) return 0;
  const int id = Athin_queue_response_request(TC_C_COPY, 0, p.data(), p.length(), &places, sizeof places);
  if (!id) {
    Athin_clear_busy(TC_C_COPY, 0);
    trace(">>Request to upload failed", "");
    return 0;
  }
  if (Athin_wait_for_response(id, 1) != 0) {
    Athin_clear_busy(TC_C_COPY, 0);
    return 0;
  }
  Athin_note_activity();
  // The count must be the one the size gives; what does not fit is never
  // read into the file.
  bool ok = status != 0 && size >= 0 && size <= INT32_MAX - kBlock && blocks == (size + kBlock - 1) / kBlock;
  FILE *f = ok ? fopen(local, "wb") : nullptr;
  if (ok && !f) trace(">>Can't open %s", local);
  ok = ok && f;
  static unsigned char block[14464];
  int64_t left = size;
  for (int32_t i = 0; ok && i < blocks; ++i) {
    if (Athin_read(TC_CACHE_BLOCK, 0, block, 0) <= 0) {
      ok = false;
      break;
    }
    const int32_t got = Athin_last_response_length();
    const int32_t n = got >= 2 ? (block[0] << 8 | block[1]) : 0;
    ok = n >= 1 && n <= kBlock && n <= got - 2 && n <= left &&
         fwrite(block + 2, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
    left -= n;
  }
  ok = ok && left == 0;
  if (f && fclose(f) != 0) ok = false;
  Athin_clear_busy(TC_C_COPY, 0);
  trace(ok ? ">>Copy successful" : ">>Copy failed", "");
  return ok ? 1 : 0;
}

}  // namespace

extern "C" {

int Athinapp_enter_debug(void) { return thin::request(TC_ENTER_DEBUG, 0, Pack(), false); }

int Athinapp_exit_debug(void) { return thin::request(TC_EXIT_DEBUG, 0, Pack(), false); }

int Athinapp_debug_copy(const char *local, const char *client, int to_client) {
  if (!local || !client || !g_hThinSocket) return 0;
  return to_client ? send_to_client(local, client) : fetch_from_client(local, client);
}

void Athinapp_c_copy_answer(int responseId, const unsigned char *payload, int32_t length) {
  CopyAnswer places{};
  if (!Athin_get_response_data(responseId, &places, sizeof places)) return;
  Unpack u(payload, length);
  int32_t blocks = 0, size = 0;
  int8_t status = 0;
  if (!u.i32(&blocks) || !u.i32(&size) || !u.i8(&status)) return;
  if (places.blocks) *places.blocks = blocks;
  if (places.size) *places.size = size;
  if (places.status) *places.status = status;
}

}  // extern "C"
