// Failover broadcasts opened by the client: the RSA block's length must lie
// inside the datagram and be the key's size, the name and identifier
// lengths must lie inside the opened bytes; the identifier is cut to 36.
// And the reader started and stopped through the client option and the
// thread layer.
#include "internal/vxcluster.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcluster.h"
#include "vexel/vxcrt.h"
#include "vexel/vxopt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const unsigned char kAes[33] = "0123456789abcdef0123456789abcdef";

struct Keys {
  EVP_PKEY *key = EVP_RSA_gen(2048), *other = EVP_RSA_gen(2048);
  ~Keys() {
    EVP_PKEY_free(key);
    EVP_PKEY_free(other);
  }
};
Keys &keys() {
  static Keys *k = new Keys;  // made once: key generation is slow
  return *k;
}

// The plaintext encrypted (zero-padded to whole blocks) and put into an
// RSA block with the private key; the 16-bit length in front.
Bytes seal(Bytes plain, EVP_PKEY *key) {
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  Bytes enc(plain.size());
  int outl = 0;
  EVP_CIPHER_CTX *cc = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(cc, EVP_aes_256_ecb(), nullptr, kAes, nullptr);
  EVP_CIPHER_CTX_set_padding(cc, 0);
  EVP_EncryptUpdate(cc, enc.data(), &outl, plain.data(), (int)plain.size());
  EVP_CIPHER_CTX_free(cc);
  size_t sl = (size_t)EVP_PKEY_get_size(key);
  Bytes out(2 + sl);
  EVP_PKEY_CTX *pc = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(pc);
  EVP_PKEY_CTX_set_rsa_padding(pc, RSA_PKCS1_PADDING);
  EXPECT_GT(EVP_PKEY_sign(pc, &out[2], &sl, enc.data(), enc.size()), 0);
  EVP_PKEY_CTX_free(pc);
  out[0] = (unsigned char)sl, out[1] = (unsigned char)(sl >> 8);
  return out;
}

Bytes event(const std::string &name, const std::string &id) {
  Bytes p(2 + name.size() + id.size());
  p[0] = (unsigned char)name.size();
  p[1] = (unsigned char)(name.size() + id.size());
  std::copy(id.begin(), id.end(), std::copy(name.begin(), name.end(), p.begin() + 2));
  return p;
}

struct Opened {
  int ok;
  std::string name, id;
};
Opened open(Bytes d, int32_t got = -1) {
  d.resize(512, 0);
  char name[128], id[37];
  int ok = vx_bcast_open(d.data(), got < 0 ? 2 + EVP_PKEY_get_size(keys().key) : got, keys().key,
                         kAes, name, id);
  return {ok, name, id};
}

TEST(VxBroadcastOpen, EventsThatOpen) {
  const std::string id36 = "0123456789abcdef0123456789abcdef0123";
  struct Case {
    std::string name, id, want_id;
  };
  const Case kCases[] = {
      {VX_FAILOVER_EVENT_NAME, "7d3f2a", "7d3f2a"},
      {VX_FAILOVER_EVENT_NAME, id36 + "XYZ", id36},  // cut to 36
      {"Plexidor Status Event", "", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name + "/" + c.id);
    Opened o = open(seal(event(c.name, c.id), keys().key));
    EXPECT_EQ(o.ok, 1);
    EXPECT_EQ(o.name, c.name);
    EXPECT_EQ(o.id, c.want_id);
  }
}

TEST(VxBroadcastOpen, DatagramsWithoutInformation) {
  const Bytes good = seal(event(VX_FAILOVER_EVENT_NAME, "abc"), keys().key);
  const int32_t whole = (int32_t)good.size();
  auto with_length = [&](int len) {
    Bytes d = good;
    d[0] = (unsigned char)len, d[1] = (unsigned char)(len >> 8);
    return d;
  };
  struct Case {
    const char *what;
    Bytes d;
    int32_t got;
  };
  const Case kCases[] = {
      {"cut short", good, whole - 1},
      {"length past the datagram", with_length(600), 512},
      {"length shorter than the key", with_length(128), whole},
      {"one byte", good, 1},
      {"another key", seal(event(VX_FAILOVER_EVENT_NAME, "abc"), keys().other), whole},
      {"empty name", seal({0, 3, 'a', 'b', 'c'}, keys().key), whole},
      {"negative name length", seal({0xF0, 3, 'a', 'b', 'c'}, keys().key), whole},
      {"identifier ending before the name", seal({3, 2, 'a', 'b', 'c'}, keys().key), whole},
      // 16 bytes opened: an identifier said to end at 100 reaches past them
      {"identifier past the opened bytes", seal({5, 100, 'a', 'b', 'c', 'd', 'e'}, keys().key), whole},
      {"name with a zero in it", seal({3, 3, 'a', 0, 'c'}, keys().key), whole},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(open(c.d, c.got).ok, 0);
  }
}

// The client option starts the reader on a thread layer that is set up
// and stops it again; the stop does not wait for the reader's 20-second
// wait to run out.
TEST(VxBroadcastReader, OptionStartsAndStops) {
  FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  setVexelSTDOUT(out);
  vxSetCliOptionsValueBit(0x2);  // debug lines
  ASSERT_NE(vxThrdGet(), nullptr);
  ASSERT_EQ(vxSetClientLibraryOption(VXDB_CLIOPT_BROADCAST_READ, "YES"), 0);
  EXPECT_EQ(vxGetCliOptionsValue() & 0x1, 0x1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(vxSetClientLibraryOption(VXDB_CLIOPT_BROADCAST_READ, "NO"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(vxGetCliOptionsValue() & 0x1, 0u);
  // started again by the thread layer, stopped by its end
  vxThrdTerm();
  vxSetCliOptionsValueBit(0x1);
  ASSERT_NE(vxThrdGet(), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(vxThrdTerm(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(vxGetCliOptionsValue() & 0x1, 0u);
  EXPECT_EQ(stopClient_BroadcastRead(), 0);  // nothing running: returns at once
  vxClearCliOptionsValueBit(0x2);
  setVexelSTDOUT(nullptr);
  std::fflush(out);
  std::rewind(out);
  std::string lines;
  char b[4096];
  for (size_t n; (n = std::fread(b, 1, sizeof b, out)) > 0;) lines.append(b, n);
  std::fclose(out);
  size_t first = lines.find("BROADCAST DEBUG: vxThrdCreate 0.");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(lines.find("BROADCAST DEBUG: vxThrdCreate 0.", first + 1), std::string::npos);
}

}  // namespace
