// Fuzz target: the remote-mode record decoder. The first byte of an input
// chooses plain or encrypted records; the rest arrives on a connection in
// remote mode and is decoded as the reader would, in two pieces so that
// records cut across reads are met too.
#include <cstdint>
#include <initializer_list>
#include <thread>

#include "fuzz/loopback.h"
#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/remotemode.h"

namespace {

using kelmo::socks::Connection;

AHandle new_buffer() { return ASTRINGNew("fuzz remote buffer", 128, __FILE__, __LINE__, nullptr); }

// One connection in remote mode, kept for the whole run; each input starts
// with empty buffers.
struct Remote {
  AHandle h = 0;
  bool encrypted_ready = false;
  Remote() {
    if (AGS_startup() != 1) return;
    unsigned short port = 0;
    const int listener = fuzz::listen_loopback(&port);
    if (listener < 0) return;
    h = AGS_clnt_make_conn(port, "127.0.0.1", nullptr);
    peer = accept(listener, nullptr, nullptr);
    close(listener);
    // Whatever the decoder answers (alerts, negotiation records) is read
    // and dropped, so that its sends never wait on a full socket.
    if (peer >= 0) std::thread([fd = peer] {
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
      }).detach();
    Connection *c = kelmo::socks::get(h);
    if (!c) {
      h = 0;
      return;
    }
    AHandle seed = new_buffer();
    ASTRINGAppendN(seed, "fuzz seed text", 14, __FILE__, __LINE__, nullptr);
    encrypted_ready = AGS_control(h, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(seed)) == 0 &&
                      AGS_control(h, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(seed)) == 0;
    ASTRINGDelete(seed, __FILE__, __LINE__);
  }
  int peer = -1;
};

void reset(Connection *c, bool encrypted) {
  c->flags |= AGS_FLAG_REMOTE;
  for (AHandle *slot : {&c->raw_incoming, &c->pending_outgoing, &c->temporary, &c->decompressed,
                        &c->decrypted}) {
    if (*slot) ASTRINGDelete(*slot, __FILE__, __LINE__);
    *slot = new_buffer();
  }
  if (c->incoming) AStringClear(c->incoming);
  c->compression = kelmo::socks::kKindNone;
  c->encryption = encrypted ? kelmo::socks::kEncryptRijndael : kelmo::socks::kKindNone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Remote remote;
  Connection *c = remote.h ? kelmo::socks::get(remote.h) : nullptr;
  if (!c || size < 1) return 0;
  reset(c, (data[0] & 1) && remote.encrypted_ready);
  const std::size_t half = (size - 1) / 2;
  const std::uint8_t *p = data + 1;
  for (std::size_t piece : {half, size - 1 - half}) {
    ASTRINGAppendN(c->raw_incoming, reinterpret_cast<const char *>(p), static_cast<unsigned int>(piece),
                   __FILE__, __LINE__, nullptr);
    p += piece;
    if (kelmo::socks::decode_ags_incoming(remote.h, c->raw_incoming) == -2) break;
  }
  return 0;
}
