// vexel-standin: encmsgbuf blocks opened (fileblock.h).
#include "fileblock.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace vexelsrv {

// Mode 1 is a plain copy; mode 2 decrypts into a scratch buffer, and plain and used are set only
// once the digest matches, so a false return leaves both as the caller passed them.
bool open_block(const Bytes &in, size_t len, const Bytes &h, Bytes &plain, size_t &used) {
  if (in.empty()) return false;
  if (in[0] == 1) {
    if (in.size() < 1 + len) return false;
    plain.assign(in.begin() + 1, in.begin() + 1 + (long)len);
    used = 1 + len;
    return true;
  }
  // Whole 16-byte pieces plus one for the MD5: a len of 20 gives 2 blocks and clen 48, so in must
  // hold 33 + 48 = 81 bytes.
  size_t blocks = (len + 15) / 16, clen = 16 * blocks + 16;
  if (in[0] != 2 || h.size() != 64 || in.size() < 33 + clen) return false;
  unsigned char d[64], key[32];
  unsigned int dl = 0;
  Bytes seed(in.begin() + 1, in.begin() + 33);
  seed.insert(seed.end(), h.begin(), h.end());
  bool ok = EVP_Digest(seed.data(), seed.size(), d, &dl, EVP_sha512(), nullptr) == 1;
  std::memcpy(key, d, 32);
  unsigned char iv[16] = {};
  Bytes out(clen + 16);
  int n = 0;
  EVP_CIPHER_CTX *cx = EVP_CIPHER_CTX_new();
  // With padding left on, the update would hold back the last piece and n would fall short of
  // clen.
  ok = ok && cx && EVP_DecryptInit_ex(cx, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
       EVP_CIPHER_CTX_set_padding(cx, 0) == 1 &&
       EVP_DecryptUpdate(cx, out.data(), &n, &in[33], (int)clen) == 1 && n == (int)clen;
  EVP_CIPHER_CTX_free(cx);
  unsigned char md[16];
  unsigned int ml = 0;
  // The digest covers the whole pieces, including the filler past len that the copy below cuts
  // off.
  ok = ok && EVP_Digest(out.data(), 16 * blocks, md, &ml, EVP_md5(), nullptr) == 1 &&
       CRYPTO_memcmp(md, &out[16 * blocks], 16) == 0;
  if (ok) {
    plain.assign(out.begin(), out.begin() + (long)len);
    used = 33 + clen;
  }
  OPENSSL_cleanse(out.data(), out.size());
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(d, sizeof d);
  OPENSSL_cleanse(seed.data(), seed.size());
  return ok;
}

namespace {
// Sealing and checking both hash through here, so a change to the order of salt and word would
// stop kept seals from matching.
Bytes salted(const unsigned char *salt, const std::string &word) {
  Bytes in(salt, salt + 16);
  in.insert(in.end(), word.begin(), word.end());
  Bytes d(64);
  unsigned int dl = 0;
  EVP_Digest(in.data(), in.size(), d.data(), &dl, EVP_sha512(), nullptr);
  OPENSSL_cleanse(in.data(), in.size());
  return d;
}
}  // namespace

Bytes fileword_seal(const std::string &word) {
  if (word.empty()) return {};
  Bytes s(16);
  if (RAND_bytes(s.data(), 16) != 1) return {};
  Bytes d = salted(s.data(), word);
  s.insert(s.end(), d.begin(), d.end());
  return s;
}

bool fileword_check(const Bytes &sealed, const std::string &word) {
  if (sealed.empty()) return true;
  // 16 bytes of salt and 64 of digest; the reads below rely on this size.
  if (sealed.size() != 80) return false;
  Bytes d = salted(sealed.data(), word);
  return CRYPTO_memcmp(d.data(), &sealed[16], 64) == 0;
}

}  // namespace vexelsrv
