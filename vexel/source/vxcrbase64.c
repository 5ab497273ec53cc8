/* Base64 with the standard alphabet and "=" padding. Decoding passes over
 * characters outside the alphabet between groups (line breaks), but not
 * inside one. */
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxdigest.h"

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum { PAD = 254, NOT_B64 = 255 };

static unsigned char value_of(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return (unsigned char)(ch - 'A');
  if (ch >= 'a' && ch <= 'z') return (unsigned char)(ch - 'a' + 26);
  if (ch >= '0' && ch <= '9') return (unsigned char)(ch - '0' + 52);
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return ch == '=' ? PAD : NOT_B64;
}

VX_API char *Base64Encode(const unsigned char *in, unsigned int inlen, char *out,
                          unsigned int *outlen) {
  unsigned long long need = 4ULL * ((inlen + 2ULL) / 3) + 1;
  if (!outlen || *outlen < need || need > 0xffffffffULL) {
    if (outlen) *outlen = (unsigned int)need;
    return NULL;
  }
  char *o = out;
  for (unsigned int i = 0; i < inlen; i += 3) {
    unsigned int n = inlen - i < 3 ? inlen - i : 3;
    uint32_t v = (uint32_t)in[i] << 16 | (n > 1 ? (uint32_t)in[i + 1] << 8 : 0) |
                 (n > 2 ? in[i + 2] : 0);
    *o++ = alphabet[v >> 18];
    *o++ = alphabet[(v >> 12) & 63];
    *o++ = n > 1 ? alphabet[(v >> 6) & 63] : '=';
    *o++ = n > 2 ? alphabet[v & 63] : '=';
  }
  *o++ = 0;
  *outlen = (unsigned int)(o - out);
  return o;
}

VX_API unsigned char *Base64Decode(const char *text, unsigned char *out, unsigned int *outsize) {
  if (!text || !*text || !outsize) return NULL;
  const unsigned char *t = (const unsigned char *)text;
  unsigned long long count = 0, pads = 0;
  for (const unsigned char *p = t; *p; p++) {
    unsigned char v = value_of(*p);
    if (v == PAD) pads++;
    if (v != NOT_B64) count++;
  }
  if (count == 0 || count % 4 || pads > 2) return NULL;
  unsigned long long need = count / 4 * 3 - pads;
  if (*outsize < need) {
    *outsize = (unsigned int)need;
    return NULL;
  }
  unsigned int written = 0;
  size_t len = strlen(text);
  for (size_t pos = 0; pos < len;) {
    unsigned char v0 = value_of(t[pos]);
    if (v0 >= 64) {
      pos++;
      continue;
    }
    uint32_t bits = v0;
    int k = 1, ended = 0;
    for (int j = 1; j < 4; j++) {
      if (pos + j >= len || t[pos + j] == '=') {
        ended = 1;
        break;
      }
      unsigned char v = value_of(t[pos + j]);
      if (v == NOT_B64) return NULL;
      bits = bits << 6 | v;
      k++;
    }
    bits <<= 6 * (4 - k);
    if (written + (unsigned)(k - 1) > *outsize) return NULL;
    for (int b = 0; b < k - 1; b++) out[written++] = (unsigned char)(bits >> (16 - 8 * b));
    if (ended) break;
    pos += 4;
  }
  *outsize = written;
  return out + written;
}
