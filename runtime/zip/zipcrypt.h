// The zip format's traditional password encryption. Debian's minizip is
// built without it (it marks entries encrypted and writes them in the
// clear, and refuses passwords when reading), so entries with a password
// go through minizip raw and are enciphered and compressed here.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace cobexec::zip {

// The bytes before an entry's enciphered data.
constexpr size_t kCryptHeaderSize = 12;

class ZipCipher {
 public:
  explicit ZipCipher(const char *password);
  void encrypt(unsigned char *data, size_t n);
  void decrypt(unsigned char *data, size_t n);
  // The enciphered header of an entry whose CRC-32 is crc: random bytes
  // and the CRC's high byte, which a reader checks the password against.
  void header(uint32_t crc, unsigned char (&out)[kCryptHeaderSize]);

 private:
  void update(unsigned char plain);
  unsigned char stream_byte() const;
  uint32_t keys_[3];
};

}  // namespace cobexec::zip
