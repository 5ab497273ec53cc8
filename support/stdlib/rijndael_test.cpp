// Tests of the Rijndael cipher: published AES vectors, wide blocks, modes and
// the handle life cycle.
#include "kelmo/rijndael.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the cipher through its public calls: from_hex turns test vectors into bytes, the block
// calls process them, and to_hex gives text to compare. The Rijndael fixture starts the module
// before each of its tests and ends it afterwards; that end also removes leftover handles, so
// several tests do not delete theirs. The last test works without the fixture because it examines
// the module before its first start and after its last end.
std::vector<unsigned char> from_hex(const std::string &hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Writes lower-case digits, so the expected strings must be lower case as well.
std::string to_hex(const unsigned char *p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// Each test gets a start and an end of its own, so the count returns to 0 and no handle types
// carry over from one test to the next.
class Rijndael : public ::testing::Test {
 protected:
  void SetUp() override { ARijndaelInit(); }
  void TearDown() override { ARijndaelShutdown(); }
};

// FIPS-197 appendix C (C.1-C.3) and appendix B; SP 800-38A F.1.1 (first block).
TEST_F(Rijndael, AesVectorsEncryptAndDecryptInEcb) {
  struct Case {
    int key_bits;
    const char *key, *plain, *cipher;
  };
  // The three key lengths cover 10, 12 and 14 rounds. One key is written in upper case to exercise
  // that branch of the hexadecimal reader.
  const Case kCases[] = {
      {128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {192, "000102030405060708090a0b0c0d0e0f1011121314151617",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {128, "2B7E151628AED2A6ABF7158809CF4F3C", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {128, "2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a",
       "3ad77bb40d7a3660a89ecaf32466ef97"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    AHandle enc = ARijndaelKeyInit(RIJNDAEL_DIR_ENCRYPT, c.key_bits, c.key, 128);
    AHandle dec = ARijndaelKeyInit(RIJNDAEL_DIR_DECRYPT, c.key_bits, c.key, 128);
    AHandle cipher = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 128);
    ASSERT_NE(enc, 0u);
    ASSERT_NE(dec, 0u);
    ASSERT_NE(cipher, 0u);
    std::vector<unsigned char> buf = from_hex(c.plain);
    // Input and output are the same buffer, so this also checks that a block is read completely
    // before it is written. The decryption below starts from that result.
    EXPECT_EQ(ARijndaelBlockEncrypt(cipher, enc, buf.data(), 128, buf.data()), 128);
    EXPECT_EQ(to_hex(buf.data(), 16), c.cipher);
    EXPECT_EQ(ARijndaelBlockDecrypt(cipher, dec, buf.data(), 128, buf.data()), 128);
    EXPECT_EQ(to_hex(buf.data(), 16), c.plain);
    ARijndaelKeyDelete(enc);
    ARijndaelKeyDelete(dec);
    ARijndaelCipherDelete(cipher);
  }
}

// SP 800-38A F.2.1 and F.2.2: CBC-AES128, first two blocks.
TEST_F(Rijndael, CbcMatchesPublishedVectorsAndLeavesTheVectorAlone) {
  const char *key = "2b7e151628aed2a6abf7158809cf4f3c";
  const char *iv = "000102030405060708090a0b0c0d0e0f";
  // One key handle serves for both encryption and decryption in this test.
  AHandle k = ARijndaelKeyInit(0, 128, key, 128);
  AHandle c = ARijndaelCipherInit(RIJNDAEL_MODE_CBC, iv, 128);
  std::vector<unsigned char> plain =
      from_hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  std::vector<unsigned char> out(32);
  // 256 bits are two blocks: the first depends on the vector, the second on the first cipher
  // block, so both sources of the chaining value are covered.
  ASSERT_EQ(ARijndaelBlockEncrypt(c, k, plain.data(), 256, out.data()), 256);
  EXPECT_EQ(to_hex(out.data(), 32),
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  // A second call starts again from the vector.
  std::vector<unsigned char> again(32);
  ASSERT_EQ(ARijndaelBlockEncrypt(c, k, plain.data(), 256, again.data()), 256);
  // Would fail if a call stored its last chaining value back in the cipher object.
  EXPECT_EQ(again, out);
  // Decrypt in place.
  ASSERT_EQ(ARijndaelBlockDecrypt(c, k, out.data(), 256, out.data()), 256);
  EXPECT_EQ(out, plain);
}

TEST_F(Rijndael, EveryBlockAndKeyLengthRoundTripsInBothModes) {
  // 64 digits, enough for the longest key and the widest vector; shorter lengths use just the
  // front part.
  const char *kHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f00123456789abcdefFEDCBA9876543210";
  for (int block : {128, 192, 256}) {
    // 64 bits is accepted as a key length but not as a block length, so it appears only in this
    // loop.
    for (int key_bits : {64, 128, 192, 256}) {
      for (int mode : {RIJNDAEL_MODE_ECB, RIJNDAEL_MODE_CBC}) {
        SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(key_bits) + "/" +
                     std::to_string(mode));
        AHandle k = ARijndaelKeyInit(0, key_bits, kHex, block);
        // The vector is passed in ECB mode too, where it is parsed and stored but has no effect on
        // the result.
        AHandle c = ARijndaelCipherInit(mode, kHex, block);
        ASSERT_NE(k, 0u);
        ASSERT_NE(c, 0u);
        // Three blocks, so that chaining runs past the first step; for 192-bit blocks this is 72
        // bytes.
        const int bytes = block / 8 * 3;
        std::vector<unsigned char> plain(static_cast<size_t>(bytes));
        // The values wrap at 256 but do not repeat within the 96 bytes used at most, so blocks
        // that were swapped or written twice would show.
        for (int i = 0; i < bytes; ++i) plain[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7);
        std::vector<unsigned char> enc(plain.size()), dec(plain.size());
        EXPECT_EQ(ARijndaelBlockEncrypt(c, k, plain.data(), bytes * 8, enc.data()), bytes * 8);
        EXPECT_NE(enc, plain);
        // Equal plain blocks are not equal cipher blocks in CBC.
        EXPECT_EQ(ARijndaelBlockDecrypt(c, k, enc.data(), bytes * 8, dec.data()), bytes * 8);
        EXPECT_EQ(dec, plain);
        ARijndaelKeyDelete(k);
        ARijndaelCipherDelete(c);
      }
    }
  }
}

TEST_F(Rijndael, WideBlockDiffersFromNarrowAndEcbBlocksAreIndependent) {
  const char *key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  AHandle k = ARijndaelKeyInit(0, 256, key, 256);
  AHandle c = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 256);
  // Both 32-byte halves are equal, which is what makes the ECB comparison below meaningful.
  std::vector<unsigned char> two(64, 0xa5), out(64);
  ASSERT_EQ(ARijndaelBlockEncrypt(c, k, two.data(), 512, out.data()), 512);
  // Two equal 32-byte blocks give two equal cipher blocks in ECB.
  EXPECT_EQ(std::memcmp(out.data(), out.data() + 32, 32), 0);
  EXPECT_NE(std::memcmp(out.data(), two.data(), 32), 0);
  // The same key and bytes with a 128-bit block give another result.
  AHandle k128 = ARijndaelKeyInit(0, 256, key, 128);
  AHandle c128 = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 128);
  std::vector<unsigned char> narrow(32);
  // The same 256 bits are now two narrow blocks. A 256-bit key gives 14 rounds at either width, so
  // the difference comes from the block width and not from the number of rounds.
  ASSERT_EQ(ARijndaelBlockEncrypt(c128, k128, two.data(), 256, narrow.data()), 256);
  EXPECT_NE(std::memcmp(narrow.data(), out.data(), 32), 0);
}

TEST_F(Rijndael, LengthsThatAreNotWholeBlocks) {
  AHandle k = ARijndaelKeyInit(0, 128, "000102030405060708090a0b0c0d0e0f", 128);
  AHandle c = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 128);
  struct Case {
    int bits;
    int result;
    size_t changed;  // bytes of output written
  };
  // 100 bits hold no whole block and 200 hold one, whose 72 surplus bits must be neither processed
  // nor counted. The negative length must act like zero rather than as an error.
  const Case kCases[] = {{100, 0, 0}, {0, 0, 0}, {-8, 0, 0}, {128, 128, 16},
                         {200, 128, 16}, {256, 256, 32}};
  for (const Case &cs : kCases) {
    SCOPED_TRACE(cs.bits);
    // The 0xee filler marks untouched output; 48 bytes leave room to notice a write past the 32 of
    // the longest case.
    std::vector<unsigned char> in(48, 0), out(48, 0xee);
    EXPECT_EQ(ARijndaelBlockEncrypt(c, k, in.data(), cs.bits, out.data()), cs.result);
    // Only bytes from changed onward are checked; the cipher bytes themselves are covered by the
    // vector tests.
    for (size_t i = 0; i < out.size(); ++i)
      if (i >= cs.changed) {
        EXPECT_EQ(out[i], 0xee) << i;
      }
  }
}

TEST_F(Rijndael, BadInputsAreRefused) {
  const char *good = "000102030405060708090a0b0c0d0e0f";
  struct KeyCase {
    int key_bits;
    const char *material;
    int block;
  };
  // Each row spoils one argument and keeps the others valid, so a refusal can be traced to that
  // argument. The short text must stop at its terminator instead of reading on.
  const KeyCase kKeys[] = {
      {128, "000102030405060708090a0b0c0d0e0g", 128},  // not hexadecimal
      {128, "00010203", 128},                          // too short
      {96, good, 128},
      {128, good, 64},
      {128, nullptr, 128},
  };
  for (const KeyCase &kc : kKeys) {
    SCOPED_TRACE(kc.key_bits);
    EXPECT_EQ(ARijndaelKeyInit(0, kc.key_bits, kc.material, kc.block), 0u);
  }
  EXPECT_EQ(ARijndaelCipherInit(RIJNDAEL_MODE_CBC, "zz0102030405060708090a0b0c0d0e0f", 128), 0u);
  // The vector text is good here; the length of 100 bits is what gets refused.
  EXPECT_EQ(ARijndaelCipherInit(RIJNDAEL_MODE_CBC, good, 100), 0u);

  // A mode other than ECB or CBC writes nothing.
  AHandle k = ARijndaelKeyInit(0, 128, good, 128);
  // An unknown mode still yields a handle, because the mode is examined only by the block calls.
  AHandle bad_mode = ARijndaelCipherInit(3, nullptr, 128);
  ASSERT_NE(bad_mode, 0u);
  unsigned char in[16] = {}, out[16];
  std::memset(out, 0xee, sizeof out);
  EXPECT_EQ(ARijndaelBlockEncrypt(bad_mode, k, in, 128, out), -1);
  EXPECT_EQ(ARijndaelBlockDecrypt(bad_mode, k, in, 128, out), -1);
  EXPECT_EQ(out[0], 0xee);
  // Swapped handles, and a key made for another block length.
  AHandle c = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 128);
  // Both handles are live but of the wrong type for their position, so the typed lookup must
  // reject them.
  EXPECT_EQ(ARijndaelBlockEncrypt(k, c, in, 128, out), -1);
  // A valid key in itself: its schedule is laid out in 8 columns and cannot serve a 4-column
  // cipher.
  AHandle wide = ARijndaelKeyInit(0, 128, good, 256);
  EXPECT_EQ(ARijndaelBlockEncrypt(c, wide, in, 128, out), -1);
  EXPECT_EQ(out[0], 0xee);
}

TEST(RijndaelModule, CountedStartKeepsTypesUntilTheLastEnd) {
  // Nothing is started yet, so even good arguments must give 0. This relies on earlier tests
  // having ended every start they made.
  EXPECT_EQ(ARijndaelKeyInit(0, 128, "000102030405060708090a0b0c0d0e0f", 128), 0u);
  ARijndaelInit();
  ARijndaelInit();
  AHandle k = ARijndaelKeyInit(0, 128, "000102030405060708090a0b0c0d0e0f", 128);
  ASSERT_NE(k, 0u);
  // The count drops from 2 to 1, so the types stay: the key made before still works, and a new
  // cipher can be created.
  ARijndaelShutdown();
  AHandle c = ARijndaelCipherInit(RIJNDAEL_MODE_ECB, nullptr, 128);
  ASSERT_NE(c, 0u);
  unsigned char b[16] = {};
  EXPECT_EQ(ARijndaelBlockEncrypt(c, k, b, 128, b), 128);
  ARijndaelShutdown();
  // The last end removed the types and the handles left in them.
  EXPECT_EQ(H_type(k), 0);
  EXPECT_EQ(ARijndaelBlockEncrypt(c, k, b, 128, b), -1);
  // The count must stay at 0 here. Had it dropped to -1, the next start would not see 0, would
  // declare no types, and the key creation below would fail.
  ARijndaelShutdown();  // not started: ignored
  ARijndaelInit();
  EXPECT_NE(ARijndaelKeyInit(0, 128, "000102030405060708090a0b0c0d0e0f", 128), 0u);
  ARijndaelShutdown();
}

}  // namespace
