// The password exchange's key agreement against a scripted server on the
// test pipe: the message the server receives decrypts to the password and
// its digest, and the server's parameters are checked before they are used.
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdigest.h"
#include "vxtestpipe.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

namespace {

using vxtest::Bytes;

// The 2048-bit group with generator 2 and a server key pair in it.
struct Group {
  BN_CTX *bc = BN_CTX_new();
  BIGNUM *p = BN_get_rfc3526_prime_2048(nullptr), *x = BN_new(), *y = BN_new();
  Group() {
    BIGNUM *g = BN_new();
    BN_set_word(g, 2);
    BN_rand_range(x, p);
    BN_mod_exp(y, g, x, p, bc);
    BN_free(g);
  }
  ~Group() {
    BN_free(p), BN_free(x), BN_free(y);
    BN_CTX_free(bc);
  }
  static Bytes bytes(const BIGNUM *v, size_t len) {
    Bytes b(len);
    BN_bn2binpad(v, b.data(), (int)len);
    return b;
  }
};

Bytes challenge(unsigned char flags, unsigned char version, uint32_t n, bool big) {
  Bytes ch(68, 0x5A);
  ch[0] = 2, ch[1] = flags;
  ch[4] = big ? 1 : 2, ch[5] = version;
  vxtest::put32(ch, 6, n, big);
  return ch;
}

Bytes params(const BIGNUM *p, const BIGNUM *y, size_t L) {
  Bytes b(1, 2), pb = Group::bytes(p, L), yb = Group::bytes(y, L);
  b.insert(b.end(), pb.begin(), pb.end());
  b.insert(b.end(), yb.begin(), yb.end());
  return b;
}

class VxKeyAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    vxtest::pipe_now = &pipe;
    q.lcommcmds = &vxtest::kPipeOps;
    std::memcpy(lb + 16, "alice", 5);
    std::memcpy(lb + 48, "secret", 6);
  }
  void TearDown() override { vxThrdTerm(); }
  int16_t run() { return logonhash(&G, &q, lb, g); }

  vxgvars *g = nullptr;
  vxtest::Pipe pipe;
  SrvrGbls G{};  // not TCP: no -941 word first
  lqmsg q{};
  unsigned char lb[372] = {};
};

TEST_F(VxKeyAgreement, TheServerDecryptsThePasswordAndItsDigest) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "server of the other order" : "same order");
    pipe.sent.clear();
    Group grp;
    const size_t L = 256, N = 1 + 2 * L;
    pipe.replies.push_back(challenge(0x20, 3, N, big));
    pipe.replies.push_back(params(grp.p, grp.y, L));
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(pipe.sent.size(), 2u);
    // The S word, in the server's order: 144 without an identification block.
    ASSERT_EQ(pipe.sent[0].size(), 4u);
    EXPECT_EQ(big ? vxtest::be32(pipe.sent[0], 0) : vxtest::le32(pipe.sent[0], 0), 144u);
    const Bytes &m = pipe.sent[1];
    const size_t E = 144;
    ASSERT_EQ(m.size(), L + E + 77);
    EXPECT_EQ(m[L + E + 64], 2);
    EXPECT_EQ(std::string(m.begin(), m.end()).find("secret"), std::string::npos);
    // What the server computes: the secret from our public value.
    BIGNUM *cy = BN_bin2bn(m.data(), (int)L, nullptr), *sec = BN_new();
    ASSERT_TRUE(BN_mod_exp(sec, cy, grp.x, grp.p, grp.bc));
    Bytes s = Group::bytes(sec, L);
    BN_free(cy), BN_free(sec);
    unsigned char key[32];
    unsigned kl = 0;
    EVP_Digest(s.data(), s.size(), key, &kl, EVP_sha256(), nullptr);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes plain(E + 64);
    int outl = 0;
    ASSERT_TRUE(EVP_DecryptInit_ex(cx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(EVP_CIPHER_CTX_ctrl(cx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr));
    ASSERT_TRUE(EVP_DecryptInit_ex(cx.get(), nullptr, nullptr, key, &m[L + E + 65]));
    ASSERT_TRUE(EVP_DecryptUpdate(cx.get(), plain.data(), &outl, &m[L], (int)(E + 64)));
    EXPECT_EQ(std::string((const char *)plain.data()), "secret");
    EXPECT_EQ(vxtest::le32(plain, 64), 0x01000774u);
    EXPECT_EQ(plain[68], 12);
    EXPECT_EQ(plain[70], 2);
    unsigned char h[64];
    SHA2CTX d;
    SHA2Init(&d, 64);
    SHA2Update(&d, plain.data(), (unsigned)E);
    SHA2Final(h, &d);
    EXPECT_EQ(std::memcmp(h, &plain[E], 64), 0);
    // The session secret: SHA-512(R || SHA-512(secret || password)).
    unsigned char H[64], uhp[64];
    SHA2Init(&d, 64);
    SHA2Update(&d, s.data(), (unsigned)L);
    SHA2Update(&d, (const unsigned char *)"secret", 6);
    SHA2Final(H, &d);
    SHA2Init(&d, 64);
    SHA2Update(&d, g->svxurn, 32);
    SHA2Update(&d, H, 64);
    SHA2Final(uhp, &d);
    EXPECT_EQ(std::memcmp(uhp, g->svxuhp, 64), 0);
  }
}

// The server's lengths and values are checked before they are used; the
// expected numbers are the client's refusals of the logon.
TEST_F(VxKeyAgreement, BadParametersAreRefused) {
  Group grp;
  BIGNUM *one = BN_new(), *pm1 = BN_new(), *zero = BN_new();
  BN_one(one), BN_zero(zero);
  BN_sub(pm1, grp.p, one);
  struct Case {
    const char *what;
    unsigned char flags, version;
    uint32_t n;
    const BIGNUM *y;  // null: no parameters are served
    int16_t want;
    size_t sent;      // messages the client got out
  };
  const Case kCases[] = {
      {"prime of 127 bytes", 0x20, 3, 1 + 2 * 127, nullptr, 959, 0},
      {"prime of 1025 bytes", 0x20, 3, 1 + 2 * 1025, nullptr, 959, 0},
      {"length not 1 + 2L", 0x20, 3, 514, nullptr, 959, 0},
      {"a length of 4 GiB", 0x20, 3, 0xFFFFFFFFu, nullptr, 959, 0},
      {"server value 0", 0x20, 3, 513, zero, 980, 1},
      {"server value 1", 0x20, 3, 513, one, 980, 1},
      {"server value p - 1", 0x20, 3, 513, pm1, 980, 1},
      {"server value p", 0x20, 3, 513, grp.p, 980, 1},
      {"key-agreement version 2", 0x20, 2, 513, nullptr, 1179, 0},
      {"no method the client has", 0x00, 3, 513, nullptr, 959, 0},
      {"a method the client lacks", 0x10, 3, 513, nullptr, 1160, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    pipe.sent.clear(), pipe.replies.clear();
    pipe.replies.push_back(challenge(c.flags, c.version, c.n, false));
    if (c.y) pipe.replies.push_back(params(grp.p, c.y, 256));
    EXPECT_EQ(run(), c.want);
    EXPECT_EQ(pipe.sent.size(), c.sent);
  }
  // Parameters shorter than announced: the stream is out of step.
  pipe.sent.clear(), pipe.replies.clear();
  pipe.replies.push_back(challenge(0x20, 3, 513, false));
  Bytes shortp = params(grp.p, grp.y, 256);
  shortp.pop_back();
  pipe.replies.push_back(shortp);
  EXPECT_EQ(run(), 128);
  BN_free(one), BN_free(pm1), BN_free(zero);
}

}  // namespace

namespace {

// Protocol names are whole and case-sensitive; the rows of the name table.
TEST(VxCommLoad, ProtocolNamesGiveTheirNumbersAndTexts) {
  struct Case {
    const char *name;
    int32_t protocol;
    const char *text;  // null: the name itself
  };
  const Case kCases[] = {
      {"F_TCPIP", 100, nullptr}, {"FSTCPIP", 100, nullptr},      {"FSHAREMM", 400, nullptr},
      {"FUNXMSGS", 500, nullptr}, {"SHM", 4, "SHARED_MEMORY"},   {"SM", 4, "SHARED_MEMORY"},
      {"NB", 3, "NETBIOS"},      {"TCP/IP", 1, "TCPIP"},         {"TCP", 1, "TCPIP"},
      {"SPX", 2, "SPX"},         {"FNVEXELP", 1, "TCPIP"},       {"TCPX", 0, nullptr},
      {"tcp", 0, nullptr},       {"SMALL", 0, nullptr},          {"f_tcpip", 0, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    void *slot = nullptr;
    SrvrGbls *G = vxCommLoad(&slot, c.name);
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(slot, G);
    EXPECT_EQ(G->ntpProtocol, c.protocol);
    EXPECT_STREQ(G->ProtocolText, c.text ? c.text : c.name);
    ASSERT_NE(G->com_cmds, nullptr);
    ASSERT_NE(G->srv_callBackCmds, nullptr);
    EXPECT_NE(G->srv_callBackCmds->SvREVOBJ, nullptr);
    EXPECT_EQ(G->ntDllLoadHandle, nullptr);
    vxCommUnload(&slot);
    EXPECT_EQ(slot, nullptr);
  }
  vxCommUnload(nullptr);
  vxThrdTerm();
}

}  // namespace
