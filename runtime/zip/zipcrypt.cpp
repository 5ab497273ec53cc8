// The traditional zip cipher: three keys stirred by each plain byte.
#include "runtime/zip/zipcrypt.h"

#include <stdlib.h>
#include <sys/random.h>
#include <time.h>

#include <zlib.h>

namespace cobexec::zip {

namespace {
// Enciphers and deciphers by XOR with a byte drawn from three running keys, which each plain byte
// then advances through CRC-32 steps and a multiplication. Both directions must feed update the
// same plain bytes in the same order, header first, or the keys drift apart.
uint32_t crc_byte(uint32_t crc, unsigned char b) {
  static const z_crc_t *table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ b) & 0xff]) ^ (crc >> 8);
}
}  // namespace

ZipCipher::ZipCipher(const char *password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  // A null or empty password leaves the starting keys unchanged.
  for (const char *p = password; p && *p; ++p) update(static_cast<unsigned char>(*p));
}

void ZipCipher::update(unsigned char plain) {
  keys_[0] = crc_byte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
  keys_[2] = crc_byte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

unsigned char ZipCipher::stream_byte() const {
  // Keeping 16 bits bounds the product: 0xffff * 0xfffe still fits in 32 bits.
  const uint32_t t = (keys_[2] | 2) & 0xffff;
  return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xff);
}

void ZipCipher::encrypt(unsigned char *data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // The plain byte is saved because the next line overwrites it and update needs it.
    const unsigned char plain = data[i];
    data[i] = plain ^ stream_byte();
    update(plain);
  }
}

void ZipCipher::decrypt(unsigned char *data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    data[i] ^= stream_byte();
    update(data[i]);
  }
}

void ZipCipher::header(uint32_t crc, unsigned char (&out)[kCryptHeaderSize]) {
  if (getrandom(out, kCryptHeaderSize - 1, 0) != static_cast<ssize_t>(kCryptHeaderSize - 1)) {
    srand(static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(clock()));
    for (size_t i = 0; i + 1 < kCryptHeaderSize; ++i) out[i] = static_cast<unsigned char>(rand() >> 7);
  }
  out[kCryptHeaderSize - 1] = static_cast<unsigned char>(crc >> 24);
  // This advances the keys by 12 bytes, so the entry's data must follow through the same object.
  encrypt(out, kCryptHeaderSize);
}

}  // namespace cobexec::zip
