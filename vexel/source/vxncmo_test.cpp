// Message wrapping, the settings-file scramble, its writer and its reader.
#include "vexel/vxncmo.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "vexel/vxdigest.h"

namespace {

TEST(VxMessage, WrappingSizesAndRefusals) {
  vxgvars *gv = static_cast<vxgvars *>(calloc(1, sizeof(vxgvars)));
  char *out = nullptr;
  int32_t len = 0;
  EXPECT_EQ(encmsgbuf("x", 1, 1, &out, &len, nullptr), 516);
  EXPECT_EQ(encmsgbuf("x", 1, 1, nullptr, &len, gv), 540);
  EXPECT_EQ(encmsgbuf("x", 0, 1, &out, &len, gv), 962);  // plain ones too
  EXPECT_EQ(encmsgbuf("x", 1, 1, &out, &len, gv), 962);
  gv->svxsrbytatr = 0x8;
  for (int i = 0; i < 32; i++) gv->svxurn[i] = (unsigned char)i, gv->svxuhp[i] = (unsigned char)(100 + i);
  ASSERT_EQ(encmsgbuf("0123456789", 0, 10, &out, &len, gv), 0);
  EXPECT_EQ(len, 11);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(std::string(out + 1, 10), "0123456789");
  free(out);
  struct Case {
    int n, len;
  } cases[] = {{16, 65}, {17, 81}, {1, 65}, {32, 81}};
  std::string plain(32, 'p');
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_EQ(encmsgbuf(plain.data(), 1, c.n, &out, &len, gv), 0);
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(std::memcmp(out + 1, gv->svxurn, 32), 0);
    // Decrypt with the library's AES-256-CBC and check the digest block.
    int body = len - 33;
    std::vector<unsigned char> dec(body);
    EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
    unsigned char iv[16] = {};
    EVP_DecryptInit_ex(x, EVP_aes_256_cbc(), nullptr, gv->svxuhp, iv);
    EVP_CIPHER_CTX_set_padding(x, 0);
    int n = 0;
    EVP_DecryptUpdate(x, dec.data(), &n, reinterpret_cast<unsigned char *>(out) + 33, body);
    EVP_CIPHER_CTX_free(x);
    std::vector<unsigned char> padded(body - 16, 0);
    std::memcpy(padded.data(), plain.data(), (size_t)c.n);
    EXPECT_EQ(std::memcmp(dec.data(), padded.data(), padded.size()), 0);
    MD5CTX md;
    MD5Init(&md);
    MD5Update(&md, padded.data(), (unsigned)padded.size());
    unsigned char d[16];
    MD5Final(d, &md);
    EXPECT_EQ(std::memcmp(dec.data() + body - 16, d, 16), 0);
    free(out);
  }
  free(gv);
}

TEST(VxMessage, ScrambleIsItsOwnInverseAtEveryAlignment) {
  alignas(8) unsigned char area[40];
  for (int off = 0; off < 4; off++)
    for (int len : {1, 3, 4, 5, 11, 32}) {
      SCOPED_TRACE(off * 100 + len);
      for (int i = 0; i < 40; i++) area[i] = (unsigned char)i;
      vxncmo_vxenc(area + off, len);
      vxncmo_vxenc(area + off, len);
      for (int i = 0; i < 40; i++) ASSERT_EQ(area[i], i);
    }
  // Fewer than 5 bytes: key bytes 0 on, whatever the alignment.
  unsigned char a[8] = {}, b[8] = {};
  vxncmo_vxenc(a, 3);
  vxncmo_vxenc(b + 1, 3);
  EXPECT_EQ(std::memcmp(a, b + 1, 3), 0);
  unsigned char c1[4] = {}, c2[4] = {}, z[4] = {};
  vxCommEnc(c1, 2, c2, 2);
  EXPECT_EQ(std::memcmp(c1, c2, 2), 0);  // each area starts afresh
  EXPECT_NE(std::memcmp(c1, z, 2), 0);
}

class VxSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxsetXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const char *n : {"auth.txt", "auth.set", "two.txt", "two.set", "a.b.c", "a.set"})
      unlink((dir_ + "/" + n).c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const char *name, const std::string &text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string dir_;
};

TEST_F(VxSettings, AuthFileRoundTripAndLogin) {
  std::string script = write("auth.txt", "; the login\nUSERID alice  \nPASSWD\n");
  char out[256], err[128] = "";
  ASSERT_EQ(vxCreateAuthFile(script.c_str(), out, sizeof out, err, sizeof err), 0) << err;
  EXPECT_EQ(std::string(out), dir_ + "/auth.set");
  std::ifstream in(out, std::ios::binary);
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(stored.size(), std::strlen("; the login\nUSERID alice  \nPASSWD\n") + 4);
  EXPECT_EQ(stored.find("alice"), std::string::npos);  // scrambled
  char uid[32], pwd[32] = "x";
  ASSERT_EQ(vxGetLoginInfo(out, uid, pwd), 0);
  EXPECT_STREQ(uid, "alice");
  EXPECT_STREQ(pwd, "");
  // A second file without PASSWD keeps the first file's password.
  std::string two = write("two.txt", "PASSWD s3cret\n");
  ASSERT_EQ(vxCreateAuthFile(two.c_str(), out, sizeof out, err, sizeof err), 0);
  ASSERT_EQ(vxGetLoginInfo(out, uid, pwd), 0);
  std::string one = dir_ + "/auth.set";
  ASSERT_EQ(vxGetLoginInfo(one.c_str(), uid, pwd), 0);
  EXPECT_STREQ(uid, "alice");
  EXPECT_STREQ(pwd, "");  // the first file sets an empty one
  ASSERT_EQ(vxGetLoginInfo(out, uid, pwd), 0);
  EXPECT_STREQ(pwd, "s3cret");
  EXPECT_EQ(vxGetLoginInfo((dir_ + "/none").c_str(), uid, pwd), 11);
  // Values longer than the 32-character fields are cut to 31.
  std::string longer = write("two.txt", "USERID " + std::string(40, 'u') + "\n");
  ASSERT_EQ(vxCreateAuthFile(longer.c_str(), out, sizeof out, err, sizeof err), 0);
  ASSERT_EQ(vxGetLoginInfo(out, uid, pwd), 0);
  EXPECT_EQ(std::strlen(uid), 31u);
  EXPECT_STREQ(pwd, "s3cret");  // no PASSWD line: the earlier value stays
  EXPECT_EQ(std::strlen(UTILKW[0].argval), 40u);
}

TEST_F(VxSettings, NamesMessagesAndTheCommandLineOption) {
  std::string dotted = write("a.b.c", "USERID bob\n");
  char out[256], err[128] = "";
  // The directory of the test has no dot: the name is cut at the first one.
  ASSERT_EQ(vxCreateAuthFile(dotted.c_str(), out, sizeof out, err, sizeof err), 0);
  EXPECT_EQ(std::string(out), dir_ + "/a.set");
  char tiny[4];
  EXPECT_EQ(vxCreateAuthFile(dotted.c_str(), tiny, sizeof tiny, err, sizeof err), 153);
  EXPECT_STREQ(err, "output buffer too small");
  EXPECT_EQ(vxCreateAuthFile((dir_ + "/none").c_str(), out, sizeof out, err, sizeof err), 12);
  EXPECT_EQ(std::string(err).rfind("could not open script file", 0), 0u);

  std::string set = dir_ + "/a.set";
  std::string joined = "-1 " + set;
  std::vector<std::string> words = {"prog", "-1", set, "x"};
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = 4;
  char **pv = argv.data();
  ASSERT_EQ(util_pre_scan(&argc, &pv), 0);
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(pv[0], "prog");
  EXPECT_STREQ(pv[1], "x");
  EXPECT_EQ(pv[2], nullptr);
  EXPECT_STREQ(UTILKW[0].argval, "bob");
  std::string j = "-1" + std::string("  ") + set;
  char *v2[] = {const_cast<char *>("prog"), j.data(), nullptr};
  argc = 2;
  pv = v2;
  EXPECT_EQ(util_pre_scan(&argc, &pv), 0);
  EXPECT_EQ(argc, 1);
  char *v3[] = {const_cast<char *>("prog"), const_cast<char *>("-1"), nullptr};
  argc = 2;
  pv = v3;
  EXPECT_EQ(util_pre_scan(&argc, &pv), 11);
}

}  // namespace
