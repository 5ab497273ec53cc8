// Cipher contexts: published AES vectors on the built-in and TLS-library
// paths, word orders, chaining across calls, and the result codes.
#include "vexel/vxcipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes two characters a byte and drops an odd one at the end. std::stoi throws if a pair does not
// begin with a hex digit.
Bytes unhex(const std::string &h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back((unsigned char)std::stoi(h.substr(i, 2), nullptr, 16));
  return b;
}
// Writes lower case, so the expected strings in the tests have to be lower case as well.
std::string hex(const Bytes &b) {
  static const char *d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) s += d[c >> 4], s += d[c & 15];
  return s;
}
// Works on its own copy, so the caller's bytes stay as they are.
Bytes rev(Bytes b) {
  std::reverse(b.begin(), b.end());
  return b;
}

const Bytes kKey = unhex("000102030405060708090a0b0c0d0e0f");
const Bytes kPlain = unhex("00112233445566778899aabbccddeeff");
const char *kCipher = "69c4e0d86a7b0430d8cdb78070b4c55a";  // FIPS 197 C.1

// Sets up a context, converts the data in one call and closes it. The conversion is in place on
// the by-value copy, which is then returned, so callers can compare it with their input. No iv
// means a null pointer with length 0.
Bytes run(int type, int mode, const Bytes &key, Bytes data, bool enc = true,
          const Bytes *iv = nullptr) {
  PXDCTX c;
  // EXPECT and not ASSERT, because a fatal googletest assertion can stand only in a function that
  // returns void.
  EXPECT_EQ(PXDInit(&c, type, mode, key.data(), (int)key.size(), iv ? iv->data() : nullptr,
                    iv ? (int)iv->size() : 0),
            0);
  EXPECT_EQ(enc ? PXDEncrypt(&c, data.data(), (int)data.size())
                : PXDDecrypt(&c, data.data(), (int)data.size()),
            0);
  PXDFinal(&c);
  return data;
}

TEST(VxCipher, AesGivesTheFips197Block) {
  // The same block goes through both paths; the CIPHER_OPENSSL flag is combined with the mode to
  // select the library.
  for (int mode : {0, 0 | CIPHER_OPENSSL}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(hex(run(CIPHER_AES, mode, kKey, kPlain)), kCipher);
    EXPECT_EQ(run(CIPHER_AES, mode, kKey, unhex(kCipher), false), kPlain);
  }
  EXPECT_EQ(hex(run(CIPHER_AES_2, CIPHER_ECB, kKey, kPlain)), kCipher);
  // Packed order: the key, the block and the result reversed end to end.
  EXPECT_EQ(hex(rev(run(CIPHER_RIJ, CIPHER_ECB, rev(kKey), rev(kPlain)))), kCipher);
  // 192- and 256-bit keys (FIPS 197 C.2 and C.3).
  Bytes k24 = unhex("000102030405060708090a0b0c0d0e0f1011121314151617");
  // The key length picks the AES variant: 24 and 32 bytes here, against the 16 of kKey.
  Bytes k32 = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(hex(run(CIPHER_AES, CIPHER_ECB, k24, kPlain)), "dda97ca4864cdfe06eaf70a0ec0d7191");
  EXPECT_EQ(hex(run(CIPHER_AES, CIPHER_ECB, k32, kPlain)), "8ea2b7ca516745bfeafc49904b496089");
  EXPECT_EQ(run(CIPHER_AES, CIPHER_ECB, k32, unhex("8ea2b7ca516745bfeafc49904b496089"), false),
            kPlain);
}

TEST(VxCipher, DesAndTripleDes) {
  Bytes k = unhex("133457799bbcdff1");
  // The halves of the published block exchanged, and of the result.
  EXPECT_EQ(hex(run(CIPHER_DES, CIPHER_ECB, k, unhex("89abcdef01234567"))), "0f0ab40585e81354");
  EXPECT_EQ(hex(run(CIPHER_DES, CIPHER_ECB, k, unhex("0f0ab40585e81354"), false)),
            "89abcdef01234567");
  // K||K and K||K||K equal single DES.
  Bytes kk = k, kkk = k;
  // With equal keys the decryption in the middle of encrypt-decrypt-encrypt cancels one
  // encryption, which leaves single DES. The lengths here are 16 and 24 bytes.
  kk.insert(kk.end(), k.begin(), k.end());
  kkk.insert(kkk.end(), kk.begin(), kk.end());
  Bytes p = unhex("0011223344556677");
  EXPECT_EQ(run(CIPHER_DES, CIPHER_ECB, kk, p), run(CIPHER_DES, CIPHER_ECB, k, p));
  EXPECT_EQ(run(CIPHER_DES, CIPHER_ECB, kkk, p), run(CIPHER_DES, CIPHER_ECB, k, p));
  // Two-key triple DES against the library's EDE in ECB.
  Bytes k2 = unhex("0123456789abcdeffedcba9876543210");
  Bytes mine = run(CIPHER_DES, CIPHER_ECB, k2, p);
  // The library takes the block in plain order, so the halves of p are exchanged before the call
  // and those of its result afterwards: 00112233 44556677 goes in as 44556677 00112233.
  Bytes h = {p[4], p[5], p[6], p[7], p[0], p[1], p[2], p[3]};
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(x, EVP_des_ede_ecb(), nullptr, k2.data(), nullptr);
  // With padding off, the whole block comes out of the update call and no final call is needed.
  // The setting has to follow the init call, which sets up the context.
  EVP_CIPHER_CTX_set_padding(x, 0);
  Bytes theirs(8);
  int n = 0;
  EVP_EncryptUpdate(x, theirs.data(), &n, h.data(), 8);
  EVP_CIPHER_CTX_free(x);
  EXPECT_EQ(mine, (Bytes{theirs[4], theirs[5], theirs[6], theirs[7], theirs[0], theirs[1], theirs[2], theirs[3]}));
  EXPECT_EQ(run(CIPHER_DES, CIPHER_ECB, k2, mine, false), p);
  PXDCTX c;
  Bytes k12(12, 1), iv8(8, 0);
  // Twelve bytes is none of the key lengths used above (8, 16 and 24) and gives 4, the code for a
  // bad key.
  EXPECT_EQ(PXDInit(&c, CIPHER_DES, CIPHER_ECB, k12.data(), 12, nullptr, 0), 4);
  EXPECT_EQ(PXDInit(&c, CIPHER_DES, CIPHER_CBC, k.data(), 8, iv8.data(), 8), 0);
  PXDFinal(&c);
}

// Blowfish vectors: the published ECB set of the algorithm's designer
// (key, plain, cipher; the left half first), and its variable-key-length
// set (prefixes of one 24-byte key, plain FEDCBA9876543210).
TEST(VxCipher, BlowfishGivesThePublishedBlocks) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
      {"f0", "fedcba9876543210", "f9ad597c49db005e"},
      {"f0e1d2c3b4a59687", "fedcba9876543210", "e87a244e2cc85e82"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
  };
  // On an 8-byte block, rotating by four exchanges the halves, and doing it twice restores the
  // block. The same helper therefore serves input and output.
  auto swap = [](Bytes b) {
    std::rotate(b.begin(), b.begin() + 4, b.end());
    return b;
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.key);
    Bytes k = unhex(t.key), p = unhex(t.plain);
    BLFCTX s;
    // BLFInit and TWFInit return 1 for success and 0 for refusal, while PXDInit returns 0 for
    // success.
    ASSERT_EQ(BLFInit(&s, k.data(), (int)k.size()), 1);
    uint32_t in[2], out[2], back[2];
    // The raw functions take two words with the first byte on top, so 01 23 45 67 becomes
    // 0x01234567. The cast keeps a first byte of 0x80 or more from being shifted into the sign bit
    // of an int.
    in[0] = (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
    in[1] = (uint32_t)p[4] << 24 | p[5] << 16 | p[6] << 8 | p[7];
    BLFEncrypt(&s, in, out);
    char got[17];
    std::snprintf(got, sizeof got, "%08x%08x", out[0], out[1]);
    EXPECT_STREQ(got, t.cipher);
    BLFDecrypt(&s, out, back);
    EXPECT_EQ(back[0], in[0]);
    EXPECT_EQ(back[1], in[1]);
    // A context takes the block in packed order: its halves exchanged.
    if (k.size() >= 8) {
      // The one-byte key is tried on the raw functions alone, since a context refuses Blowfish
      // keys shorter than 8 bytes, as ResultCodes shows for 7.
      EXPECT_EQ(hex(swap(run(CIPHER_BLF, CIPHER_ECB, k, swap(p)))), t.cipher);
      EXPECT_EQ(swap(run(CIPHER_BLF, CIPHER_ECB, k, swap(unhex(t.cipher)), false)), p);
    }
  }
  // The expected text is the first row's 4ef997456198dd78 with its halves exchanged.
  EXPECT_EQ(hex(run(CIPHER_BLF, CIPHER_ECB, Bytes(8, 0), Bytes(8, 0))), "6198dd784ef99745");
  BLFCTX s;
  unsigned char k57[57] = {};
  // The row with key "f0" shows that one byte is enough for the raw set-up; 0 and 57 lie just
  // outside the accepted lengths.
  EXPECT_EQ(BLFInit(&s, k57, 0), 0);
  EXPECT_EQ(BLFInit(&s, k57, 57), 0);
  EXPECT_EQ(BLFInit(&s, nullptr, 8), 0);
  EXPECT_EQ(BLFInit(nullptr, k57, 8), 0);
}

// Twofish vectors from the algorithm's paper and its ECB tables (block and
// key bytes as printed there: word i of a block is bytes 4i..4i+3,
// little-endian). The 128-bit chain is the first three steps of its
// "ecb_tbl" iteration, where each key is the cipher block of two steps back.
TEST(VxCipher, TwofishGivesThePublishedBlocks) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"00000000000000000000000000000000", "00000000000000000000000000000000",
       "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a",
       "d491db16e7b1c39e86cb086b789f5419"},
      {"9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419",
       "019f9809de1711858faac3a3ba20fbc3"},
      {"0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
       "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
       "00000000000000000000000000000000", "37527be0052334b89f0cfccae87cfa20"},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.key);
    Bytes k = unhex(t.key), p = unhex(t.plain);
    TWFCTX s;
    ASSERT_EQ(TWFInit(&s, k.data(), (int)k.size()), 1);
    uint32_t in[4], out[4], back[4];
    // Copying the bytes straight into words gives the little-endian words that the vectors use,
    // without any shifting. On a big-endian host this step and the copy back would need a byte
    // swap.
    std::memcpy(in, p.data(), 16);  // the test host is little-endian
    TWFEncrypt(&s, in, out);
    Bytes c(16);
    std::memcpy(c.data(), out, 16);
    EXPECT_EQ(hex(c), t.cipher);
    TWFDecrypt(&s, out, back);
    EXPECT_EQ(std::memcmp(back, in, 16), 0);
    // A context takes the block in packed order: reversed end to end.
    EXPECT_EQ(hex(rev(run(CIPHER_TWF, CIPHER_ECB, k, rev(p)))), t.cipher);
    // The key goes in as printed and just the block is reversed, unlike CIPHER_RIJ above, where
    // the key is reversed too.
    EXPECT_EQ(rev(run(CIPHER_TWF, CIPHER_ECB, k, rev(unhex(t.cipher)), false)), p);
  }
  EXPECT_EQ(hex(run(CIPHER_TWF, CIPHER_ECB, Bytes(16, 0), Bytes(16, 0))),
            "5ac3e82a2fecbfb6322c12f65c9f589f");
  // Two contexts with different keys used alternately.
  Bytes k1(16, 0), k2 = unhex("9f589f5cf6122c32b6bfec2f2ae8c35a");
  // Reference results, each from a context used alone over three blocks.
  Bytes a1 = run(CIPHER_TWF, CIPHER_CBC, k1, Bytes(48, 3)), a2 = run(CIPHER_TWF, CIPHER_CBC, k2, Bytes(48, 3));
  PXDCTX c1, c2;
  ASSERT_EQ(PXDInit(&c1, CIPHER_TWF, CIPHER_CBC, k1.data(), 16, nullptr, 0), 0);
  ASSERT_EQ(PXDInit(&c2, CIPHER_TWF, CIPHER_CBC, k2.data(), 16, nullptr, 0), 0);
  Bytes b1(48, 3), b2(48, 3);
  // Alternating after each block would expose key tables or a chaining value shared between
  // contexts, as one context's call would disturb the other's next block.
  for (int i = 0; i < 48; i += 16) {
    ASSERT_EQ(PXDEncrypt(&c1, b1.data() + i, 16), 0);
    ASSERT_EQ(PXDEncrypt(&c2, b2.data() + i, 16), 0);
  }
  PXDFinal(&c1);
  PXDFinal(&c2);
  EXPECT_EQ(b1, a1);
  EXPECT_EQ(b2, a2);
  // Makes the two comparisons above meaningful: had both keys given the same bytes, a mix-up of
  // the contexts would go unnoticed.
  EXPECT_NE(a1, a2);
  TWFCTX s;
  // The lengths accepted above are 16, 24 and 32 bytes. These lie below, between and beyond them.
  for (int len : {0, 8, 15, 20, 33}) EXPECT_EQ(TWFInit(&s, k2.data(), len), 0) << len;
  EXPECT_EQ(TWFInit(&s, nullptr, 16), 0);
}

TEST(VxCipher, CbcAndOfbContinueAcrossCalls) {
  Bytes iv = unhex("f0e0d0c0b0a090807060504030201000");
  Bytes data(32);
  // The largest value is 31 * 7 = 217, so no byte wraps and no two are equal. The two 16-byte
  // halves therefore differ.
  for (int i = 0; i < 32; i++) data[i] = (unsigned char)(i * 7);
  struct Case {
    int type, mode;
  } cases[] = {{CIPHER_AES, CIPHER_CBC}, {CIPHER_AES, CIPHER_CBC | CIPHER_OPENSSL},
               {CIPHER_RIJ, CIPHER_CBC}, {CIPHER_MDC, CIPHER_CBC},
               {CIPHER_AES, CIPHER_OFB}, {CIPHER_AES, CIPHER_OFB | CIPHER_OPENSSL},
               {CIPHER_RIJ, CIPHER_OFB}, {CIPHER_MDC, CIPHER_OFB}, {CIPHER_AES_2, CIPHER_OFB},
               {CIPHER_DES, CIPHER_CBC}, {CIPHER_DES, CIPHER_OFB},
               {CIPHER_BLF, CIPHER_CBC}, {CIPHER_BLF, CIPHER_OFB},
               {CIPHER_TWF, CIPHER_CBC}, {CIPHER_TWF, CIPHER_OFB}};
  for (const Case &c : cases) {
    // Builds a label from type, mode and path so that a failure names its row: the 10 tells the
    // library path from the built-in one.
    SCOPED_TRACE(c.type * 100 + (c.mode & 0xff) + (c.mode & CIPHER_OPENSSL ? 10 : 0));
    // One call over all 32 bytes is the reference for the split conversion below. The 16-byte iv
    // is also accepted by the types with 8-byte blocks.
    Bytes whole = run(c.type, c.mode, kKey, data, true, &iv);
    EXPECT_NE(whole, data);
    PXDCTX x;
    ASSERT_EQ(PXDInit(&x, c.type, c.mode, kKey.data(), 16, iv.data(), 16), 0);
    Bytes parts = data;
    // The mask drops the path flag, so that OFB is recognised on both paths.
    bool ofb = (c.mode & 0xff) == CIPHER_OFB;
    // OFB can stop inside a block, so the cut at 5 leaves 27 bytes and checks that the unused key
    // stream is carried over. CBC needs whole blocks and is cut at 16.
    int first = ofb ? 5 : 16;
    ASSERT_EQ(PXDEncrypt(&x, parts.data(), first), 0);
    ASSERT_EQ(PXDEncrypt(&x, parts.data() + first, 32 - first), 0);
    PXDFinal(&x);
    EXPECT_EQ(parts, whole);
    // Decrypts in one call from a fresh context, which starts again from the same iv.
    EXPECT_EQ(run(c.type, c.mode, kKey, whole, false, &iv), data);
  }
  // The built-in and the library's AES agree in every mode.
  for (int mode : {0, 1, 2})
    EXPECT_EQ(run(CIPHER_AES, mode, kKey, data, true, &iv),
              run(CIPHER_AES, mode | CIPHER_OPENSSL, kKey, data, true, &iv));
}

TEST(VxCipher, GcmMatchesTheLibrarysAesGcm) {
  // The 40 bytes are two and a half blocks, which checks that GCM takes a length that is no
  // multiple of 16. The iv has 12 bytes, the library's default for GCM, so no call to set its
  // length is needed.
  Bytes key(32, 0x42), iv = unhex("cafebabefacedbaddecaf888"), data(40, 0x5a);
  Bytes mine = run(CIPHER_AES, CIPHER_OPENSSL | CIPHER_GCM, key, data, true, &iv);
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  // The 32-byte key calls for the 256-bit variant here, while run gets the key length as an
  // argument.
  EVP_EncryptInit_ex(x, EVP_aes_256_gcm(), nullptr, key.data(), iv.data());
  Bytes theirs(40);
  int n = 0;
  // GCM encrypts as a stream, so the update call already delivers the 40 bytes. The comparison
  // covers the ciphertext and no tag is fetched.
  EVP_EncryptUpdate(x, theirs.data(), &n, data.data(), 40);
  EVP_CIPHER_CTX_free(x);
  EXPECT_EQ(mine, theirs);
  EXPECT_EQ(run(CIPHER_AES, CIPHER_OPENSSL | CIPHER_GCM, key, mine, false, &iv), data);
}

TEST(VxCipher, ResultCodes) {
  PXDCTX c{};  // a refused set-up leaves the context as it was: start from a clean one
  const unsigned char *k = kKey.data();
  // Keys filled with constant bytes: what matters here is their length. They lie at or just beyond
  // the limits of the ciphers below.
  Bytes k20(20, 1), k12(12, 1), k56(56, 2), k57(57, 2);
  // The rows fix the set-up codes: 2 for a type that is not served, 3 for a mode, 4 for a missing
  // key or a wrong key length, 5 for an iv length and 0 for success. An ivlen of 0 passes a null
  // iv.
  struct Case {
    int type, mode;
    const unsigned char *key;
    int keylen;
    int ivlen;
    int want;
  } cases[] = {
      {CIPHER_CAM, 0, k, 16, 0, 2},
      {CIPHER_LAST, 0, k, 16, 0, 2},
      {CIPHER_AES, 0, nullptr, 16, 0, 4},
      {CIPHER_AES, CIPHER_GCM, k, 16, 0, 3},
      {CIPHER_AES, 7, k, 16, 0, 3},
      {CIPHER_AES, CIPHER_OPENSSL | CIPHER_OFB, k, 16, 0, 0},
      {CIPHER_AES, CIPHER_OPENSSL | CIPHER_CBC, k20.data(), 20, 0, 4},
      {CIPHER_AES, CIPHER_ECB, k20.data(), 20, 0, 4},
      {CIPHER_RIJ, CIPHER_OPENSSL | CIPHER_CBC, k, 16, 0, 0},
      {CIPHER_MDC, CIPHER_ECB, k, 8, 0, 0},
      {CIPHER_MDC, CIPHER_ECB, k12.data(), 12, 0, 4},
      {CIPHER_AES, CIPHER_CBC, k, 16, 8, 5},
      {CIPHER_AES, CIPHER_CBC, k, 16, 16, 0},
      {CIPHER_BLF, CIPHER_ECB, k, 8, 0, 0},
      {CIPHER_BLF, CIPHER_ECB, k56.data(), 56, 0, 0},
      {CIPHER_BLF, CIPHER_ECB, k, 7, 0, 4},
      {CIPHER_BLF, CIPHER_ECB, k57.data(), 57, 0, 4},
      {CIPHER_BLF, CIPHER_CBC, k, 16, 8, 0},
      {CIPHER_BLF, CIPHER_CBC, k, 16, 7, 5},
      {CIPHER_TWF, CIPHER_ECB, k, 16, 0, 0},
      {CIPHER_TWF, CIPHER_ECB, k20.data(), 20, 0, 4},
      {CIPHER_TWF, CIPHER_OPENSSL | CIPHER_CBC, k, 16, 0, 0},
      {CIPHER_TWF, CIPHER_CBC, k, 16, 8, 5},
  };
  // Has 16 bytes, the largest ivlen in the table. Shorter lengths use its beginning.
  Bytes iv(16, 9);
  for (const Case &t : cases) {
    SCOPED_TRACE(t.type * 1000 + t.keylen);
    EXPECT_EQ(PXDInit(&c, t.type, t.mode, t.key, t.keylen, t.ivlen ? iv.data() : nullptr, t.ivlen),
              t.want);
    // Runs after refused set-ups as well, which is why c has to start zeroed, and leaves a clean
    // context for the next row.
    PXDFinal(&c);
  }
  EXPECT_EQ(PXDInit(nullptr, CIPHER_AES, 0, k, 16, nullptr, 0), 1);
  // A GCM context of a type the library does not serve: every conversion 3.
  unsigned char buf[16] = {};
  for (int type : {CIPHER_RIJ, CIPHER_TWF}) {
    // The set-up itself succeeds; the refusal comes with the first conversion.
    ASSERT_EQ(PXDInit(&c, type, CIPHER_OPENSSL | CIPHER_GCM, k, 16, nullptr, 0), 0);
    EXPECT_EQ(PXDEncrypt(&c, buf, 16), 3);
    EXPECT_EQ(PXDDecrypt(&c, buf, 16), 3);
    PXDFinal(&c);
  }
  // CBC accepts a missing iv. This context serves the argument checks below, where length 0 gives
  // 6, null data 7 and a null context 1.
  ASSERT_EQ(PXDInit(&c, CIPHER_AES, CIPHER_CBC, k, 16, nullptr, 0), 0);
  EXPECT_EQ(PXDEncrypt(&c, buf, 0), 6);
  EXPECT_EQ(PXDEncrypt(&c, nullptr, 16), 7);
  EXPECT_EQ(PXDEncrypt(nullptr, buf, 16), 1);
  unsigned char fifteen[15] = {1, 2, 3};
  // CBC refuses a length that is not a multiple of the block, and the next line checks that the
  // data was left alone.
  EXPECT_EQ(PXDEncrypt(&c, fifteen, 15), 6);
  EXPECT_EQ(fifteen[0], 1);
  EXPECT_EQ(PXDFinal(nullptr), 1);
  EXPECT_EQ(PXDFinal(&c), 0);
  PXDCTX zero;
  // Clears padding bytes too, which an initialiser need not do, so that memcmp can compare the
  // whole object. PXDFinal has to wipe the context completely, key material included, to pass.
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
}

TEST(VxCipher, ResetIvTakesAtMost16BytesAndOfbWaitsForTheBlockEnd) {
  PXDCTX c;
  ASSERT_EQ(PXDInit(&c, CIPHER_AES, CIPHER_OFB, kKey.data(), 16, nullptr, 0), 0);
  // As long as the length passed to PXDResetIV, so the call stays inside the buffer whatever it
  // reads. The stored length must come out as 16.
  unsigned char big[32];
  std::memset(big, 0xab, sizeof big);
  PXDResetIV(&c, big, 32);
  EXPECT_EQ(c.ivlen, 16);
  PXDFinal(&c);
  // Reset in the middle of a key-stream block changes nothing until its end.
  Bytes zero(16, 0), data(20, 0x11), other(16, 0x77);
  Bytes plain = data;
  ASSERT_EQ(PXDInit(&c, CIPHER_RIJ, CIPHER_OFB, kKey.data(), 16, zero.data(), 16), 0);
  // Uses 4 bytes of the first key-stream block. The 16 bytes converted after the reset are the
  // other 12 of that block and 4 of the next.
  ASSERT_EQ(PXDEncrypt(&c, data.data(), 4), 0);
  PXDResetIV(&c, other.data(), 16);
  ASSERT_EQ(PXDEncrypt(&c, data.data() + 4, 16), 0);
  PXDFinal(&c);
  // The reference uses the old iv without a reset, over the first 16 bytes, where the reset must
  // not show.
  Bytes ref = run(CIPHER_RIJ, CIPHER_OFB, kKey, Bytes(plain.begin(), plain.begin() + 16), true, &zero);
  // The range ends with ref, so data's last 4 bytes, which lie past the block end, are not
  // compared.
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), data.begin()));
}

TEST(VxCipher, WordOrderAndModeNames) {
  const unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t w[2];
  // The words are taken from the end of the bytes, with the high byte first inside a word. For an
  // 8-byte block this is the exchange of halves that the DES and Blowfish tests make.
  _pack32(b, w, 2);
  EXPECT_EQ(w[0], 0x05060708u);
  EXPECT_EQ(w[1], 0x01020304u);
  unsigned char back[8];
  // Undoes _pack32. The count comes before the destination here, while _pack32 takes it last.
  _unpack32(w, 2, back);
  EXPECT_EQ(std::memcmp(back, b, 8), 0);
  int n = 0, blowfish = 0;
  // The table ends at the entry whose str is null, so n finishes as the index of that entry.
  for (const VXCONFMODE *m = encryptTYPES; m->str; m++, n++)
    if (std::strncmp(m->str, "blowfish", 8) == 0) {
      blowfish++;
      // The number in the name starts after the eight letters of "blowfish", and the mode is that
      // number plus 2: "blowfish16" would have mode 18.
      EXPECT_EQ(m->mode, std::atoi(m->str + 8) + 2);
    }
  EXPECT_EQ(blowfish, 49);
  // The closing entry carries mode -1 besides its null name, so a search by name that runs off the
  // end lands on a value no listed Blowfish entry has.
  EXPECT_EQ(encryptTYPES[n].mode, -1);
  EXPECT_STREQ(encryptTYPES[n - 1].str, "aes32");
  EXPECT_EQ(encryptTYPES[n - 1].mode, 62);
}

}  // namespace
