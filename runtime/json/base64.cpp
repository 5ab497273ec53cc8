// Base64: the encoder writes the URL-safe alphabet, the decoder reads both.
#include "cobexec/json.h"

extern "C" {

// Turns bytes into Base64 text and back, four characters for three bytes. Encoding indexes the
// table below, while decoding maps each character by arithmetic and does not use the table.
COBEXEC_API extern const char b64_chr[65];
const char b64_chr[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The result 64 for the padding sign lies outside the range 0 to 63, so the decoder can tell it
// from data. An unknown character gives 0, the same as A.
COBEXEC_API unsigned int b64_int(unsigned int ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  if (ch == '=') return 64;
  return 0;
}

// The zero byte that b64_encode appends is not counted: n = 4 gives 8, but the output buffer needs
// 9 bytes.
COBEXEC_API unsigned int b64e_size(unsigned int n) { return (n + 2) / 3 * 4; }

COBEXEC_API unsigned int b64d_size(unsigned int n) { return n * 3 / 4; }

COBEXEC_API unsigned int b64_encode(const unsigned char *in, unsigned int len, unsigned char *out) {
  unsigned int k = 0;
  for (unsigned int i = 0; i < len; i += 3) {
    const unsigned a = in[i], b = i + 1 < len ? in[i + 1] : 0, c = i + 2 < len ? in[i + 2] : 0;
    out[k++] = static_cast<unsigned char>(b64_chr[a >> 2]);
    out[k++] = static_cast<unsigned char>(b64_chr[(a & 3) << 4 | b >> 4]);
    out[k++] = i + 1 < len ? static_cast<unsigned char>(b64_chr[(b & 15) << 2 | c >> 6]) : '=';
    out[k++] = i + 2 < len ? static_cast<unsigned char>(b64_chr[c & 63]) : '=';
  }
  out[k] = '\0';
  return k;
}

COBEXEC_API unsigned int b64_decode(const unsigned char *in, unsigned int len, unsigned char *out) {
  unsigned int k = 0;
  for (unsigned int i = 0; i + 3 < len; i += 4) {
    unsigned v[4];
    for (int j = 0; j < 4; ++j) {
      unsigned ch = in[i + j];
      // Without this mapping b64_int would return 0 for both URL-safe characters.
      if (ch == '-') ch = '+';
      if (ch == '_') ch = '/';
      v[j] = b64_int(ch);
    }
    out[k++] = static_cast<unsigned char>((v[0] * 4 + (v[1] / 16 % 4)) % 256);
    if (v[2] != 64) out[k++] = static_cast<unsigned char>((v[1] * 16 + (v[2] / 4 % 16)) % 256);
    if (v[3] != 64) out[k++] = static_cast<unsigned char>((v[2] * 64 + v[3]) % 256);
  }
  return k;
}

}  // extern "C"
