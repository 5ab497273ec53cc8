// Digests, CRC-32 and Base64 against published vectors and the TLS
// library's own answers.
#include "vexel/vxdigest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Two lower-case digits for each byte, high half first, so 0xd4 becomes "d4" and a digest can be
// compared as text with the published strings.
std::string hex(const unsigned char *p, size_t n) {
  static const char *d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}

const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// A chunk of 0 sends the whole text in one update. Otherwise the text goes in pieces, the last one
// cut to what is left: "message digest" (14 bytes) with chunk 7 makes two updates. For an empty
// text the loop makes no update at all.
std::string md5(const std::string &in, size_t chunk = 0) {
  MD5CTX c;
  MD5Init(&c);
  if (!chunk) chunk = in.size() + 1;
  for (size_t i = 0; i < in.size(); i += chunk)
    MD5Update(&c, u(in.data()) + i, (unsigned)std::min(chunk, in.size() - i));
  // A zero-length update after the data must leave the digest as it was.
  MD5Update(&c, u(""), 0);
  unsigned char d[16];
  MD5Final(d, &c);
  return hex(d, 16);
}

// `len` is the digest length in bytes, 32 or 64 here. It picks the variant in SHA2Init and also
// how many bytes of `d` are turned into hex.
std::string sha2(int len, const std::string &in, size_t chunk = 0) {
  SHA2CTX c;
  EXPECT_EQ(SHA2Init(&c, len), 0);
  if (!chunk) chunk = in.size() + 1;
  for (size_t i = 0; i < in.size(); i += chunk)
    SHA2Update(&c, u(in.data()) + i, (unsigned)std::min(chunk, in.size() - i));
  unsigned char d[64];
  SHA2Final(d, &c);
  return hex(d, (size_t)len);
}

// The reference answer from OpenSSL, used where no published vector exists. `n` receives the
// digest length, so one helper serves MD5, SHA-256 and SHA-512.
std::string evp(const EVP_MD *md, const std::string &in) {
  unsigned char d[64];
  unsigned n = 0;
  EVP_Digest(in.data(), in.size(), d, &n, md, nullptr);
  return hex(d, n);
}

TEST(VxDigest, Md5GivesTheRfc1321Suite) {
  struct Case {
    const char *in, *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(md5(c.in), c.digest);
    // Seven does not divide the 64-byte block, so the 80-character text has a piece (bytes 63 to
    // 69) that crosses a block boundary and must be split inside the context.
    EXPECT_EQ(md5(c.in, 7), c.digest);
  }
  std::string big(1000, 'q');
  // Pieces of 63 bytes, one short of a block, make the buffered remainder differ from one update
  // to the next.
  EXPECT_EQ(md5(big, 63), evp(EVP_md5(), big));
}

TEST(VxDigest, Md5FinalWithoutDigestClearsAndRoundKeepsGoing) {
  MD5CTX c;
  MD5Init(&c);
  MD5Update(&c, u("abc"), 3);
  MD5Final(nullptr, &c);
  MD5CTX zero;
  std::memset(&zero, 0, sizeof zero);
  // The comparison covers the whole context, so buffer, state and count must all be zero after
  // MD5Final, even though no digest was asked for.
  EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
  MD5Init(&c);
  MD5Update(&c, u("abc"), 3);
  // Unlike MD5Final, this pads and finishes the block but leaves the context usable, with the
  // result in its state.
  MD5Round(&c);
  uint32_t first[4];
  std::memcpy(first, c.state, sizeof first);
  // The first round's state is the digest of "abc".
  unsigned char d[16];
  std::memcpy(d, first, 16);
  EXPECT_EQ(hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");
  // "abc" is padded to one block of 64 bytes, and the count is in bits: 64 * 8 = 512.
  EXPECT_EQ(c.count[0], 512u);  // the count goes on growing
  MD5Update(&c, u("0123456789abcdef"), 16);
  MD5Round(&c);
  EXPECT_NE(std::memcmp(first, c.state, sizeof first), 0);
}

TEST(VxDigest, Sha2GivesTheFips180Examples) {
  // This text has 56 bytes. With the 0x80 byte and the 8-byte length it no longer fits one 64-byte
  // block, so the padding takes a second one. The 112-byte text below does the same for the
  // 128-byte blocks of SHA-512.
  const std::string two =
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string two512 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
      "nopqrsmnopqrstnopqrstu";
  EXPECT_EQ(sha2(32, "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha2(32, two, 5), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha2(64, "abc"),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
            "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(sha2(64, two512, 3),
            "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99d"
            "ec4b5433ac7d329eeb6dd26545e96e55b874be909");
  // The sizes sit on the padding edges. 55 is the longest text whose padding still fits one
  // SHA-256 block (55 + 1 + 8 = 64) and 56 the first that needs another; 111 and 112 are the same
  // pair for SHA-512 (111 + 1 + 16 = 128).
  for (size_t n : {0, 55, 56, 64, 111, 112, 128, 1000}) {
    SCOPED_TRACE(n);
    std::string in(n, 'x');
    EXPECT_EQ(sha2(32, in, 13), evp(EVP_sha256(), in));
    EXPECT_EQ(sha2(64, in, 13), evp(EVP_sha512(), in));
  }
  SHA2CTX c;
  // A digest length of 48 is refused with 1.
  EXPECT_EQ(SHA2Init(&c, 48), 1);
}

TEST(VxDigest, Crc32FormsAndExpansion) {
  EXPECT_EQ(crc32buffer("123456789", 9, 0), 0xCBF43926u);
  // The result of one call is the start value of the next, so a text checked in two parts gives
  // the CRC of the whole. A new text starts with 0.
  EXPECT_EQ(crc32buffer("6789", 4, crc32buffer("12345", 5, 0)), 0xCBF43926u);
  // The word forms make no inversion: four byte steps, least significant first.
  uint32_t crc = 0x12345678;
  for (unsigned char ch : {0x44, 0x33, 0x22, 0x11}) crc = vxcrc32(ch, crc);
  EXPECT_EQ(crc32uint(0x11223344u, 0x12345678), crc);
  uint32_t words[2] = {0x11223344u, 0xdeadbeefu};
  // The block form chains its words in order: the CRC of the first word, started with 7, is the
  // start value for the second.
  EXPECT_EQ(vxc32block(words, 2, 7), crc32uint(0xdeadbeefu, crc32uint(0x11223344u, 7)));
  uint32_t iv[2];
  _expand32(0x04030201u, iv, 2);
  const unsigned char once[] = {1, 2, 3, 4}, twice[] = {1, 2, 3, 4, 1, 2, 3, 4};
  // The bytes of 0x04030201, least significant first, are 1, 2, 3, 4. Output word 0 is the CRC of
  // one copy of them and word 1 the CRC of two copies.
  EXPECT_EQ(iv[0], crc32buffer(once, 4, 0));
  EXPECT_EQ(iv[1], crc32buffer(twice, 8, 0));
}

TEST(VxDigest, Base64Encode) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"foobar", "Zm9vYmFy"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    char buf[16];
    // `len` goes in as the room in `buf` and comes back as the bytes written with the terminator,
    // 5 for "YWJj". The returned pointer is one past that terminator.
    unsigned len = sizeof buf;
    char *end = Base64Encode(u(c.in), (unsigned)std::strlen(c.in), buf, &len);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(buf, c.out);
    EXPECT_EQ(len, std::strlen(c.out) + 1);
    EXPECT_EQ(end, buf + len);
  }
  // Four bytes hold "YWJj" but not its terminator. The call fails, yet `len` still reports the 5
  // bytes needed.
  char small[4];
  unsigned len = sizeof small;
  EXPECT_EQ(Base64Encode(u("abc"), 3, small, &len), nullptr);
  EXPECT_EQ(len, 5u);
}

TEST(VxDigest, Base64Decode) {
  struct Case {
    const char *text;
    const char *bytes;  // null: refused
  } cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YQ==", "a"},
      {"YWJ", nullptr},             // count not a multiple of 4
      {"YW*Jj", nullptr},           // outside the alphabet inside a group
      {"YWJj\nZGVm", "abcdef"},     // a line break between groups
      {"YW\nJj", nullptr},          // a line break inside a group
      {"", nullptr},
      {"****", nullptr},
      {"Y===", nullptr},            // three "="
      {"YQ==YWJj", "a"},            // "=" ends the decoding
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char out[16];
    unsigned size = sizeof out;
    unsigned char *end = Base64Decode(c.text, out, &size);
    if (!c.bytes) {
      EXPECT_EQ(end, nullptr);
      // Malformed text leaves the size as the caller set it.
      EXPECT_EQ(size, sizeof out);
      continue;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), size), c.bytes);
    EXPECT_EQ(end, out + size);
  }
  unsigned char two[2];
  unsigned size = sizeof two;
  // A buffer that is too small also gives null, but here the size changes to the 3 bytes needed,
  // which tells this failure from malformed text.
  EXPECT_EQ(Base64Decode("YWJj", two, &size), nullptr);
  EXPECT_EQ(size, 3u);
  // Round trip over every byte value.
  std::vector<unsigned char> all(256);
  for (int i = 0; i < 256; i++) all[i] = (unsigned char)i;
  // 256 bytes make 86 groups, the last one padded: 344 characters and a terminator, within the
  // 400.
  char text[400];
  unsigned tl = sizeof text;
  ASSERT_NE(Base64Encode(all.data(), 256, text, &tl), nullptr);
  unsigned char back[256];
  size = sizeof back;
  ASSERT_NE(Base64Decode(text, back, &size), nullptr);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(std::memcmp(back, all.data(), 256), 0);
}

}  // namespace
