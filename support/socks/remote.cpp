// Remote mode as the plain paths see it: the buffer a send takes, the decode
// of received bytes, alerts, the seed keys and leaving remote mode. The
// framed records themselves are in remotemode.cpp and negotiate.cpp.
#include <cstring>

#include "kelmo/astring.h"
#include "kelmo/rijndael.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/remotemode.h"

namespace kelmo::socks {
namespace {

void free_string(AHandle *s) {
  if (*s) ASTRINGDelete(*s, __FILE__, __LINE__);
  *s = 0;
}

// Key material from a seed text: bit i of the 128 is bit (i mod 7) of seed
// byte i (byte 0 once the seed is used up), gathered most significant first
// into 32 lower-case hexadecimal digits.
void seed_to_key_text(const char *seed, unsigned int length, char out[33]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int digit = 0; digit < 32; ++digit) {
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned int i = static_cast<unsigned int>(digit * 4 + k);
      unsigned char byte = static_cast<unsigned char>(i < length ? seed[i] : seed[0]);
      v = v << 1 | ((byte >> (i % 7)) & 1);
    }
    out[digit] = kDigits[v];
  }
  out[32] = '\0';
}

}  // namespace

AHandle remote_outgoing_buffer(Connection *c) {
  return transform_outgoing(c);
}

int remote_decode(AHandle handle) {
  Connection *c = get(handle);
  if (!c || !(c->flags & AGS_FLAG_REMOTE) || !c->raw_incoming) return 0;
  return decode_ags_incoming(handle, c->raw_incoming);
}

void clear_remote_mode(AHandle handle) {
  Connection *c = get(handle);
  if (!c) return;
  free_string(&c->raw_incoming);
  free_string(&c->pending_outgoing);
  free_string(&c->temporary);
  free_string(&c->decompressed);
  free_string(&c->decrypted);
  c->flags &= static_cast<uint8_t>(~(AGS_FLAG_REMOTE | AGS_FLAG_INITIATOR));
  clear_encryption(c);
  c->compression = 255;
  c->encryption = 255;
}

int remote_control(AHandle handle, int flags) {
  return remote_negotiate(handle, flags);
}

void send_alert(AHandle handle, int code) {
  Connection *c = get(handle);
  if (!c || !c->pending_outgoing) return;
  conn_trace(handle, "send_alert %d\n", code);
  unsigned char rec[4] = {24, static_cast<unsigned char>(code), 0, 0};
  unsigned int n = 2;
  if (code == 74) {
    uint16_t ping = static_cast<uint16_t>(c->ping_time);
    rec[2] = static_cast<unsigned char>(ping >> 8);
    rec[3] = static_cast<unsigned char>(ping & 0xff);
    n = 4;
  }
  ASTRINGAppendN(c->pending_outgoing, rec, n, __FILE__, __LINE__, nullptr);
}

bool set_seed_key(Connection *c, AHandle seed, bool write_key) {
  const char *text = AStringGet(seed);
  if (!text) return false;
  char material[33];
  seed_to_key_text(text, AStringGetLength(seed), material);
  AHandle key = ARijndaelKeyInit(write_key ? RIJNDAEL_DIR_ENCRYPT : RIJNDAEL_DIR_DECRYPT, 128,
                                 material, 128);
  std::memset(material, 0, sizeof material);
  if (!key) return false;
  AHandle &slot = write_key ? c->write_key : c->read_key;
  if (slot) ARijndaelKeyDelete(slot);
  slot = key;
  if (!c->cipher) c->cipher = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 128);
  return true;
}

void clear_encryption(Connection *c) {
  if (c->cipher) ARijndaelCipherDelete(c->cipher);
  if (c->write_key) ARijndaelKeyDelete(c->write_key);
  if (c->read_key) ARijndaelKeyDelete(c->read_key);
  c->cipher = c->write_key = c->read_key = 0;
}

}  // namespace kelmo::socks
