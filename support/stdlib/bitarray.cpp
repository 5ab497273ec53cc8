// Bit arrays in byte arrays, least significant bit first within a byte.
#include "kelmo/bitarray.h"

extern "C" {

KELMO_API void Aset_bit(unsigned char *bytes, long n) {
  bytes[n / 8] = static_cast<unsigned char>(bytes[n / 8] | (1u << (n % 8)));
}

KELMO_API void Azero_bit(unsigned char *bytes, long n) {
  bytes[n / 8] = static_cast<unsigned char>(bytes[n / 8] & ~(1u << (n % 8)));
}

KELMO_API int Atest_bit(const unsigned char *bytes, long n) {
  return (bytes[n / 8] >> (n % 8)) & 1;
}

KELMO_API void Aset_bits(unsigned char *bytes, long position, unsigned long value, int count) {
  if (count <= 0 || count > 32) return;
  for (int i = 0; i < count; ++i) {
    if ((value >> (count - 1 - i)) & 1)
      Aset_bit(bytes, position + i);
    else
      Azero_bit(bytes, position + i);
  }
}

KELMO_API unsigned long Aget_bits(const unsigned char *bytes, long position, int count) {
  if (count <= 0 || count > 32) return 0;
  unsigned long v = 0;
  for (int i = 0; i < count; ++i) v = (v << 1) | static_cast<unsigned long>(Atest_bit(bytes, position + i));
  return v;
}

}  // extern "C"
