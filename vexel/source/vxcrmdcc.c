/* MDC: a stream construction over MD5. Each block's key stream is the MD5
 * state after a padding round; the state then absorbs the cipher block. */
#include "internal/vxlocal.h"
#include "vexel/vxcipher.h"

VX_API int MDCInit(MDCCTX *c, const unsigned char *key, int32_t keylen) {
  MD5Init(&c->mdx);
  if (key && keylen > 0) MD5Update(&c->mdx, key, (unsigned)keylen);
  return 1;
}

static void absorb(MDCCTX *c, const uint32_t *w) {
  unsigned char b[16];
  for (int i = 0; i < 16; i++) b[i] = (unsigned char)(w[i / 4] >> (8 * (i % 4)));
  MD5Update(&c->mdx, b, 16);
}

VX_API int MDCEncrypt(void *state, const uint32_t *in, uint32_t *out) {
  MDCCTX *c = state;
  MD5Round(&c->mdx);
  for (int i = 0; i < 4; i++) out[i] = c->mdx.state[i] ^ in[i];
  absorb(c, out);
  return 0;
}

VX_API int MDCDecrypt(void *state, const uint32_t *in, uint32_t *out) {
  MDCCTX *c = state;
  uint32_t cipher[4] = {in[0], in[1], in[2], in[3]};
  MD5Round(&c->mdx);
  for (int i = 0; i < 4; i++) out[i] = c->mdx.state[i] ^ cipher[i];
  absorb(c, cipher);
  return 0;
}
