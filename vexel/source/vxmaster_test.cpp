// Master key derivation, master file and password store, on real files.
#include "vexel/vxmaster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vexel/vxcipher.h"

namespace {

using Bytes = std::vector<unsigned char>;
const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

class VxMaster : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxmasterXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const char *n : {"master", "other", "store", "short"}) {
      std::string p = path(n);
      chmod(p.c_str(), 0600);
      unlink(p.c_str());
    }
    rmdir(dir_.c_str());
  }
  std::string path(const char *n) const { return dir_ + "/" + n; }
  static Bytes slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

Bytes md5(const Bytes &b) {
  MD5CTX c;
  MD5Init(&c);
  MD5Update(&c, b.data(), (unsigned)b.size());
  Bytes d(16);
  MD5Final(d.data(), &c);
  return d;
}

TEST_F(VxMaster, KeyDerivation) {
  Bytes pw = {'s', 'e', 'c', 'r', 'e', 't'};
  Bytes k16(16), k20(20), none(4, 0xee);
  GenMasterKey(pw.data(), 6, k16.data(), 16);
  EXPECT_EQ(k16, md5(pw));
  GenMasterKey(pw.data(), 6, k20.data(), 20);
  Bytes next = pw;
  next.insert(next.end(), k16.begin(), k16.end());
  for (unsigned char c : {1, 0, 0, 0}) next.push_back(c);
  Bytes d1 = md5(next);
  EXPECT_TRUE(std::equal(k16.begin(), k16.end(), k20.begin()));
  EXPECT_TRUE(std::equal(d1.begin(), d1.begin() + 4, k20.begin() + 16));
  GenMasterKey(pw.data(), 6, none.data(), 0);
  EXPECT_EQ(none, Bytes(4, 0xee));
}

TEST_F(VxMaster, MasterFileVerifiesItsPasswordOnly) {
  std::string m = path("master");
  char err[200] = "";
  ASSERT_EQ(PXDCreateMasterFile(u("pass1"), 5, m.c_str(), err, 32, sizeof err), 0) << err;
  Bytes file = slurp(m);
  ASSERT_EQ(file.size(), 132u);
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0x20, 0, 0, 0}));
  EXPECT_EQ(PXDVerifyMasterPassword(u("pass1"), 5, m.c_str(), err, sizeof err), 0);
  EXPECT_EQ(PXDVerifyMasterPassword(u("pass2"), 5, m.c_str(), err, sizeof err), 3);
  EXPECT_STREQ(err, "Master password verification failed: Incorrect master password specified.");
  char small[12];
  EXPECT_EQ(PXDVerifyMasterPassword(u("pass2"), 5, m.c_str(), small, sizeof small), 3);
  EXPECT_STREQ(small, "Master pass");
  EXPECT_EQ(PXDVerifyMasterPassword(u("pass2"), 5, m.c_str(), nullptr, 0), 3);
  // 128 bytes without the length stand for 16.
  std::string o = path("other");
  ASSERT_EQ(PXDCreateMasterFile(u("p"), 1, o.c_str(), err, 16, sizeof err), 0);
  ASSERT_EQ(truncate(o.c_str(), 128), 0);
  EXPECT_EQ(PXDVerifyMasterPassword(u("p"), 1, o.c_str(), err, sizeof err), 0);
  ASSERT_EQ(truncate(o.c_str(), 100), 0);
  EXPECT_EQ(PXDVerifyMasterPassword(u("p"), 1, o.c_str(), err, sizeof err), 2);
  unlink(o.c_str());
  EXPECT_EQ(PXDCreateMasterFile(u("p"), 1, o.c_str(), err, 65, sizeof err), 6);
  EXPECT_STREQ(err, "Key length (65) exceeds maximum supported key length (64)");
  EXPECT_NE(access(o.c_str(), F_OK), 0);
  EXPECT_EQ(PXDVerifyMasterPassword(u("p"), 1, o.c_str(), err, sizeof err), 1);
}

TEST_F(VxMaster, PasswordStoreLayoutAndReading) {
  std::string s = path("store");
  char err[200] = "";
  ASSERT_EQ(vxCreateEncryptedStore(u("hunter2"), 7, s.c_str(), err, sizeof err, 0), 0) << err;
  struct stat st;
  ASSERT_EQ(stat(s.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0400u);
  Bytes file = slurp(s);
  ASSERT_EQ(file.size(), 104u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x68, 0, 0, 0}));
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{7, 0, 0, 0}));
  // Bytes 84-99 reversed are the AES-128 key of bytes 4-83 (packed order).
  Bytes key(file.begin() + 84, file.begin() + 100), body(file.begin() + 4, file.begin() + 84);
  PXDCTX c;
  Bytes rk(key.rbegin(), key.rend());
  ASSERT_EQ(PXDInit(&c, CIPHER_AES, CIPHER_ECB, rk.data(), 16, nullptr, 0), 0);
  ASSERT_EQ(PXDDecrypt(&c, body.data(), 80), 0);
  PXDFinal(&c);
  EXPECT_EQ(std::string(body.begin() + 16, body.begin() + 23), "hunter2");
  EXPECT_EQ(body[23], 0);

  unsigned char out[8];
  std::memset(out, 0xee, sizeof out);
  EXPECT_EQ(vxReadEncryptedStore(s.c_str(), nullptr, out, 7, err, sizeof err), 0);
  EXPECT_EQ(std::string(out, out + 7), "hunter2");
  EXPECT_EQ(out[7], 0xee);  // exactly as long: no terminator
  EXPECT_EQ(vxReadEncryptedStore(s.c_str(), nullptr, out, 6, err, sizeof err), 2);
  EXPECT_STREQ(err, "Encrypted store password exceeds buffer size");
  // With a master file: the derived key, or 15 for another password.
  std::string m = path("master");
  ASSERT_EQ(PXDCreateMasterFile(u("hunter2"), 7, m.c_str(), err, 32, sizeof err), 0);
  unsigned char mk[32], want[32];
  EXPECT_EQ(vxReadEncryptedStore(s.c_str(), m.c_str(), mk, 32, err, sizeof err), 0) << err;
  GenMasterKey(u("hunter2"), 7, want, 32);
  EXPECT_EQ(std::memcmp(mk, want, 32), 0);
  std::string o = path("other");
  ASSERT_EQ(PXDCreateMasterFile(u("nope"), 4, o.c_str(), err, 32, sizeof err), 0);
  EXPECT_EQ(vxReadEncryptedStore(s.c_str(), o.c_str(), mk, 32, err, sizeof err), 15);
  EXPECT_STREQ(err, "Master password verification failed: Incorrect master password specified.");
  EXPECT_EQ(vxReadEncryptedStore(path("none").c_str(), nullptr, out, 8, err, sizeof err), 10);
}

TEST_F(VxMaster, DamagedOrUnsupportedStoresAreRefused) {
  char err[200] = "";
  std::string s = path("short");
  EXPECT_EQ(vxCreateEncryptedStore(u("x"), 65, s.c_str(), err, sizeof err, 0), 2);
  EXPECT_STREQ(err, "Key length (65) exceeds maximum key length (64)");
  EXPECT_EQ(vxCreateEncryptedStore(u("x"), 1, s.c_str(), err, sizeof err, 2), 1);
  EXPECT_EQ(vxCreateEncryptedStore(u("x"), 1, s.c_str(), err, sizeof err, 1), 1);
  EXPECT_NE(access(s.c_str(), F_OK), 0);
  EXPECT_EQ(vxCreateEncryptedStore(u("x"), 1, s.c_str(), nullptr, 0, 1), 1);
  // A store one byte short, and one whose password length is out of range.
  std::string full = path("store");
  ASSERT_EQ(vxCreateEncryptedStore(u("abc"), 3, full.c_str(), err, sizeof err, 0), 0);
  Bytes file = slurp(full);
  struct Case {
    size_t keep;
    unsigned char plen;
  } cases[] = {{103, 3}, {104, 65}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keep);
    Bytes bad(file.begin(), file.begin() + (long)c.keep);
    if (c.keep >= 104) bad[100] = c.plen;
    {
      std::ofstream o(s, std::ios::binary | std::ios::trunc);
      o.write(reinterpret_cast<const char *>(bad.data()), (long)bad.size());
    }
    unsigned char out[128];
    std::memset(out, 0xee, sizeof out);
    EXPECT_EQ(vxReadEncryptedStore(s.c_str(), nullptr, out, sizeof out, err, sizeof err), 15);
    EXPECT_EQ(out[0], 0xee);
  }
  char eb[16];
  EXPECT_EQ(vxstrerror_r(ENOENT, eb, sizeof eb), 0);
  EXPECT_STREQ(eb, std::string(strerror(ENOENT)).substr(0, 15).c_str());
  EXPECT_EQ(vxstrerror_r(ENOENT, eb, 0), 34);
}

}  // namespace
