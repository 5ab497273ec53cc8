// Turning remote mode on and off (AGS_control option 9): the negotiation of
// compression and encryption, the seed exchange under the exchange key, and
// the negotiation records as the decoder meets them.
//
// Full negotiation, initiator I and responder R:
//   I [22 kind]            R [23 kind] (uncompressed), both set the kind
//   I [20 seed of I]       R [21 seed of R]; both make read and write keys
//   I [24 71] [24 74 ping] R [24 73]; both are negotiated
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/rijndael.h"
#include "support/config/internal/store.h"
#include "support/socks/internal/remotemode.h"
#include "support/stdlib/internal/endian.h"
#include "support/stdlib/internal/settings.h"

namespace kelmo::socks {
namespace {

// The exchange key both ends share. Peers of the system have always used
// this value; a site that wants its own sets AGS_EXCHANGE_KEY to 32
// hexadecimal digits on every machine. It is never traced or logged.
constexpr char kDefaultExchangeKey[] = "5f3a9c1e7b2d4086e1c9a7f35b0d2e84";
// ECB does not use it; the cipher call wants one.
constexpr char kExchangeVector[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The handle whose compression answer (type 23) arrived last: an answer of
// "none" leaves the kind at 255, and the initiator must still see it came.
AHandle g_compression_answered = 0;

struct Exchange {
  AHandle cipher = 0, encrypt = 0, decrypt = 0;
  Exchange() {
    const char *key = exchange_key_text();
    cipher = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, kExchangeVector, 128);
    encrypt = ARijndaelKeyInit(RIJNDAEL_DIR_ENCRYPT, 128, key, 128);
    decrypt = ARijndaelKeyInit(RIJNDAEL_DIR_DECRYPT, 128, key, 128);
  }
  ~Exchange() {
    if (cipher) ARijndaelCipherDelete(cipher);
    if (encrypt) ARijndaelKeyDelete(encrypt);
    if (decrypt) ARijndaelKeyDelete(decrypt);
  }
  Exchange(const Exchange &) = delete;
  Exchange &operator=(const Exchange &) = delete;
  bool ok() const { return cipher && encrypt && decrypt; }
};

// A string handle that is wiped before it is deleted (it holds a seed).
struct SeedString {
  AHandle s;
  explicit SeedString(const char *description)
      : s(ASTRINGNew(description, 128, __FILE__, __LINE__, nullptr)) {}
  ~SeedString() {
    if (!s) return;
    if (char *p = AStringGet(s)) std::memset(p, 0, AStringGetLength(s));
    ASTRINGDelete(s, __FILE__, __LINE__);
  }
  SeedString(const SeedString &) = delete;
  SeedString &operator=(const SeedString &) = delete;
};

// The effective user's name, up to 64 characters.
std::string effective_user_name() {
  struct passwd pw, *found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return "";
  return std::string(found->pw_name).substr(0, 64);
}

// The seed text of one side: host name, the user's name on the initiating
// side, the time of day with microseconds, and ENCRYPTION_SEED.
bool build_seed(bool initiator, AHandle out) {
  char host[255] = {0};
  AGS_gethostname(host, sizeof host);
  long hhmmss = 0, micro = 0;
  clock_time2(&hhmmss, &micro);
  char when[64];
  std::snprintf(when, sizeof when, initiator ? "%08ld.%ld " : "%08ld.%ld", hhmmss, micro);
  const char *extra = encryption_seed();
  std::string seed;
  // One allocation, so that no copy of the seed is left in freed memory.
  seed.reserve(std::strlen(host) + 64 + 64 + (extra ? std::strlen(extra) : 0) + 8);
  seed = host;
  seed += ' ';
  if (initiator) {
    seed += effective_user_name();
    seed += ' ';
  }
  seed += when;
  if (extra && *extra) {
    seed += ' ';
    seed += extra;
  }
  // The length travels in 16 bits.
  if (seed.size() > 60000) seed.resize(60000);
  bool ok = ASTRINGAppendN(out, seed.data(), static_cast<unsigned int>(seed.size()), __FILE__,
                           __LINE__, nullptr) != 0;
  std::fill(seed.begin(), seed.end(), '\0');
  return ok;
}

void free_string(AHandle *s) {
  if (*s) ASTRINGDelete(*s, __FILE__, __LINE__);
  *s = 0;
}

bool make_remote_buffers(Connection *c) {
  struct Slot {
    AHandle *slot;
    const char *description;
  };
  const Slot kSlots[] = {{&c->raw_incoming, "Incoming Raw Data"},
                         {&c->pending_outgoing, "Outgoing App Data"},
                         {&c->temporary, "Temporary Data"},
                         {&c->decompressed, "Decompressed Data"},
                         {&c->decrypted, "Decrypted Data"}};
  for (const Slot &s : kSlots) {
    if (!*s.slot) *s.slot = ASTRINGNew(s.description, kInitialBuffer, __FILE__, __LINE__, nullptr);
    if (*s.slot) continue;
    for (const Slot &t : kSlots) free_string(t.slot);
    return false;
  }
  return true;
}

enum class WaitEnd { GoOn, Gone, Closed, TimedOut, Failed };

// One wait on the connection during a negotiation.
WaitEnd wait_step(AHandle h) {
  Connection *c = get(h);
  if (!c) return WaitEnd::Gone;
  if (c->flags & AGS_FLAG_PEER_CLOSED) return WaitEnd::Closed;
  if (c->flags & AGS_FLAG_SHARED) return WaitEnd::Failed;
  c->last_error = 0;
  int r = wait_for_socket(h);
  c = get(h);
  if (!c) return WaitEnd::Gone;
  if (c->flags & AGS_FLAG_PEER_CLOSED) return WaitEnd::Closed;
  if (c->flags & AGS_FLAG_TIMED_OUT) return WaitEnd::TimedOut;
  // A failed select or receive would only repeat: give up on it.
  if (r == 0 && c->last_error && c->last_error != AGS_EWOULDBLOCK && c->last_error != AGS_EINTR)
    return WaitEnd::Failed;
  return WaitEnd::GoOn;
}

// Waits until done(c) holds or the wait ends otherwise.
template <typename Done>
WaitEnd wait_until(AHandle h, Done done) {
  for (;;) {
    Connection *c = get(h);
    if (!c) return WaitEnd::Gone;
    if (done(c)) return WaitEnd::GoOn;
    if (!(c->flags & AGS_FLAG_REMOTE)) return WaitEnd::Failed;
    WaitEnd e = wait_step(h);
    if (e != WaitEnd::GoOn) return e;
  }
}

int turn_off(AHandle h) {
  Connection *c = get(h);
  WaitEnd e = WaitEnd::GoOn;
  if (c->flags & AGS_FLAG_INITIATOR) {
    send_alert(h, AGSAT_REMOVE_REMOTE);
    while ((c = get(h)) && c->pending_outgoing && AStringGetLength(c->pending_outgoing) +
                                                          AStringGetLength(c->outgoing)) {
      e = wait_step(h);
      if (e != WaitEnd::GoOn) break;
    }
  } else {
    while ((c = get(h)) && (c->flags & AGS_FLAG_REMOTE)) {
      e = wait_step(h);
      if (e != WaitEnd::GoOn) break;
    }
  }
  if (!get(h)) return 0;  // nothing left to clear
  clear_remote_mode(h);
  return e == WaitEnd::TimedOut ? 4 : 0;
}

WaitEnd initiate(AHandle h) {
  Connection *c = get(h);
  long kind = var_long("AGS_SOCKET_COMPRESS", kKindNone);
  if (kind == kCompressZlib && !zlib_available()) kind = kCompressRunLength;
  if (kind == kCompressZlib || kind == kCompressRunLength) {
    AGS_flush(h, nullptr, nullptr);
    if (!(c = get(h))) return WaitEnd::Gone;
    const unsigned char rec[2] = {AGSCT_CHANGE_COMPRESSION_SPEC, static_cast<unsigned char>(kind)};
    ASTRINGAppendN(c->pending_outgoing, rec, 2, __FILE__, __LINE__, nullptr);
    g_compression_answered = 0;
    WaitEnd e = wait_until(h, [h](Connection *k) {
      return k->compression != kKindNone || g_compression_answered == h;
    });
    g_compression_answered = 0;
    if (e != WaitEnd::GoOn) return e;
  }
  if (var_bool("AGS_SOCKET_ENCRYPT", false)) {
    AGS_flush(h, nullptr, nullptr);
    if (!(c = get(h))) return WaitEnd::Gone;
    SeedString seed("Socket write encryption seed");
    if (!seed.s || !build_seed(true, seed.s) ||
        !append_seed_record(c, AGSCT_CHANGE_CIPHER_SPEC, seed.s))
      return WaitEnd::Failed;
    WaitEnd e = wait_until(h, [](Connection *k) { return k->encryption == kEncryptRijndael; });
    if (e != WaitEnd::GoOn) return e;
    if (AGS_control(h, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(seed.s)) != 0)
      return WaitEnd::Failed;
  }
  if (!(c = get(h))) return WaitEnd::Gone;
  send_alert(h, AGSAT_NEGOTIATION_COMPLETE);
  send_alert(h, AGSAT_PROVIDE_PING_TIME);
  return WaitEnd::GoOn;
}

int turn_on(AHandle h, int flags) {
  Connection *c = get(h);
  if (flags & 2)
    c->flags |= AGS_FLAG_INITIATOR;
  else
    c->flags &= static_cast<uint8_t>(~AGS_FLAG_INITIATOR);
  if (!make_remote_buffers(c)) {
    conn_trace(h, "No memory to set up remote connection\n");
    return 3;
  }
  c->compression = kKindNone;
  c->encryption = kKindNone;
  c->records_received = 0;
  c->send_sequence = 0;
  c->flags |= AGS_FLAG_REMOTE;
  WaitEnd e = WaitEnd::GoOn;
  if (c->flags & AGS_FLAG_INITIATOR) e = initiate(h);
  if (e == WaitEnd::GoOn && (c = get(h))) {
    // Records that arrived while this side was still in plain mode.
    if (unsigned int n = AStringGetLength(c->incoming)) {
      ASTRINGAppendN(c->raw_incoming, AStringGet(c->incoming), n, __FILE__, __LINE__, nullptr);
      AStringClear(c->incoming);
      if (decode_ags_incoming(h, c->raw_incoming) == -2) {
        AGS_close_socket(h);
        return 4;
      }
    }
    e = wait_until(h, [](Connection *k) { return (k->flags & AGS_FLAG_NEGOTIATED) != 0; });
  }
  switch (e) {
    case WaitEnd::GoOn:
      return 0;
    case WaitEnd::Closed:
      AGS_close_socket(h);
      return 4;
    case WaitEnd::Failed:
      // The link is of no use half negotiated.
      if (get(h)) clear_remote_mode(h);
      return 4;
    default:
      // Timed out, or released on the way (a send to a closed peer): not done.
      return 4;
  }
}

const ACVarDef kRemoteVariables[] = {
    {"AGS_EXCHANGE_KEY", AC_RAW, AC_TEXT(kDefaultExchangeKey), nullptr, 0, nullptr, 0},
};

}  // namespace

void define_remote_variables() {
  ACDefineVariables(kRemoteVariables, 1, 0);
  kelmo::config::mark_secret("AGS_EXCHANGE_KEY", 0);
}

void remove_remote_variables() { ACUndefineVariables(kRemoteVariables, 1, 0); }

const char *exchange_key_text() {
  const char *text = setting_text("AGS_EXCHANGE_KEY");
  return text && *text ? text : kDefaultExchangeKey;
}

// The seed travels under the exchange key in ECB mode with no integrity
// check: whoever holds that key reads both seeds and can derive both
// session keys. The format stays as it is for the peers that speak it.
bool append_seed_record(Connection *c, int type, AHandle seed) {
  Exchange x;
  if (!x.ok()) return false;
  const unsigned int n = AStringGetLength(seed);
  unsigned char head[3] = {static_cast<unsigned char>(type)};
  store_be16(head + 1, static_cast<uint16_t>(n));
  if (!ASTRINGAppendN(c->pending_outgoing, head, 3, __FILE__, __LINE__, nullptr)) return false;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(AStringGet(seed));
  bool ok = true;
  for (unsigned int at = 0; ok && at < n; at += 16) {
    unsigned char block[16] = {0};
    std::memcpy(block, p + at, n - at < 16 ? n - at : 16);
    ok = ARijndaelBlockEncrypt(x.cipher, x.encrypt, block, 128, block) == 128 &&
         ASTRINGAppendN(c->pending_outgoing, block, 16, __FILE__, __LINE__, nullptr);
  }
  return ok;
}

int decode_seed_record(AHandle h, AHandle buffer, int type) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(AStringGet(buffer));
  const unsigned int len = AStringGetLength(buffer);
  if (len < 3) return -1;
  const unsigned int n = load_be16(p + 1);
  const unsigned int blocks = (n + 15) / 16;
  if (len < 3 + 16 * blocks) return -1;
  if (n == 0) return -2;  // no key can come of an empty seed
  Exchange x;
  SeedString peer("Socket read encryption seed");
  if (!x.ok() || !peer.s) return -2;
  for (unsigned int b = 0; b < blocks; ++b) {
    unsigned char block[16];
    if (ARijndaelBlockDecrypt(x.cipher, x.decrypt, p + 3 + 16 * b, 128, block) != 128) return -2;
    unsigned int k = n - 16 * b < 16 ? n - 16 * b : 16;
    bool ok = ASTRINGAppendN(peer.s, block, k, __FILE__, __LINE__, nullptr) != 0;
    std::memset(block, 0, sizeof block);
    if (!ok) return -2;
  }
  AStringDropHead(buffer, 3 + 16 * blocks);
  if (AGS_control(h, AGS_CTL_READ_SEED, AGS_HANDLE_ARG(peer.s)) != 0) return -2;
  if (type == AGSCT_CHANGE_CIPHER_SPEC) {
    Connection *c = get(h);
    SeedString own("Socket write encryption seed");
    if (!own.s || !build_seed(false, own.s) ||
        !append_seed_record(c, AGSCT_RESPOND_CIPHER_SPEC, own.s))
      return -2;
    if (AGS_control(h, AGS_CTL_WRITE_SEED, AGS_HANDLE_ARG(own.s)) != 0) return -2;
    send_pending_now(h);
  }
  if (Connection *c = get(h)) c->encryption = kEncryptRijndael;
  return 0;
}

int take_compression_spec(AHandle h, int type, int kind) {
  Connection *c = get(h);
  const bool usable = kind == kCompressRunLength || kind == kKindNone ||
                      (kind == kCompressZlib && zlib_available());
  if (type == AGSCT_CHANGE_COMPRESSION_SPEC) {
    if (kind == kCompressZlib && !zlib_available()) kind = kCompressRunLength;
    // A kind this side cannot write is refused with "none" rather than
    // taken on and then never sent.
    else if (!usable)
      kind = kKindNone;
    const unsigned char rec[2] = {AGSCT_RESPOND_COMPRESSION_SPEC, static_cast<unsigned char>(kind)};
    if (!ASTRINGAppendN(c->pending_outgoing, rec, 2, __FILE__, __LINE__, nullptr)) return -2;
    send_pending_now(h);
    if ((c = get(h))) c->compression = kind;
    return 0;
  }
  if (!usable) return -2;
  c->compression = kind;
  g_compression_answered = h;
  return 0;
}

int remote_negotiate(AHandle h, int flags) {
  conn_trace(h, "Remote executable is an ZAKCOBOL-NX product\n");
  if (!get(h)) return 1;
  AGS_flush(h, nullptr, nullptr);
  Connection *c = get(h);
  if (!c) return 4;
  const bool on = flags & 1;
  if (c->flags & AGS_FLAG_REMOTE) {
    if (on) {
      conn_trace(h, "Have already connected to remote\n");
      return 2;
    }
    return turn_off(h);
  }
  if (!on) {
    conn_trace(h, "Have already connected to remote\n");
    return 2;
  }
  return turn_on(h, flags);
}

}  // namespace kelmo::socks
